#pragma once

// An IPv4 socket address: the address a stream connects to.

#include <netinet/in.h>

#include <cstdint>

class CNetworkAddress {
 public:
  CNetworkAddress();

  // A host whose first character is a decimal digit is taken as a dotted address as it stands;
  // any other is resolved, its first IPv4 address used. False, and nothing changed, when the
  // name does not resolve. The port is kept in network byte order.
  bool Set(const char* host, int port);
  void Clear();

  int GetSize() const { return static_cast<int>(sizeof(m_sockAddrIn)); }
  const sockaddr* GetSockAddrPointer() const { return reinterpret_cast<const sockaddr*>(&m_sockAddrIn); }
  // The address in network byte order (its first byte is the first number of the dotted form).
  uint32_t GetIP() const { return m_sockAddrIn.sin_addr.s_addr; }
  int GetPort() const;

 private:
  sockaddr_in m_sockAddrIn;
};

static_assert(sizeof(sockaddr_in) == 16, "the IPv4 socket address is 16 bytes");
