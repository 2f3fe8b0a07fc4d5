/*
 * Turns a host name or dotted address and a port into the IPv4 socket address a stream connects
 * to.
 */
#include "NetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cctype>
#include <cstring>

CNetworkAddress::CNetworkAddress() {
  Clear();
}

void CNetworkAddress::Clear() {
  std::memset(&m_sockAddrIn, 0, sizeof(m_sockAddrIn));
  m_sockAddrIn.sin_family = AF_INET;
}

bool CNetworkAddress::Set(const char* host, int port) {
  if (!host) return false;
  in_addr_t address;
  // The cast is needed because isdigit is undefined for a negative char.
  if (std::isdigit(static_cast<unsigned char>(host[0]))) {
    address = inet_addr(host);
  } else {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Limits the results to IPv4, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    // getaddrinfo allocated the list; the address has been copied out by now.
    freeaddrinfo(found);
  }
  m_sockAddrIn.sin_family = AF_INET;
  m_sockAddrIn.sin_addr.s_addr = address;
  m_sockAddrIn.sin_port = htons(static_cast<uint16_t>(port));
  return true;
}

int CNetworkAddress::GetPort() const {
  return ntohs(m_sockAddrIn.sin_port);
}
