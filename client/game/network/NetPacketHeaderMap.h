#pragma once

// Server header byte -> how long its packet is: a fixed size, or where its total length lies.

#include <cstddef>
#include <map>

class CNetworkPacketHeaderMap {
 public:
  enum EKind {
    KIND_FIXED = 0,       // size is the whole packet, header included
    KIND_DYNAMIC_16 = 1,  // the total (header included) is a 16-bit field at offset 1
    KIND_DYNAMIC_32 = 2,  // the total is a 32-bit field at offset 1
  };

  struct SPacketType {
    SPacketType(int size = 0, int kind = KIND_FIXED) : iPacketSize(size), iKind(kind) {}
    int iPacketSize;  // for a dynamic kind the length of its fixed head, which framing does not use
    int iKind;
  };

  virtual ~CNetworkPacketHeaderMap() = default;

  void Set(int header, const SPacketType& type);
  bool Get(int header, SPacketType* type) const;
  size_t Size() const { return m_headerMap.size(); }
  const std::map<int, SPacketType>& Rows() const { return m_headerMap; }

 protected:
  std::map<int, SPacketType> m_headerMap;

 private:
  // The rows of the byte headers again, indexed by header: framing looks one up per packet.
  SPacketType m_byteRows[256];
  bool m_byteKnown[256] = {};
};
