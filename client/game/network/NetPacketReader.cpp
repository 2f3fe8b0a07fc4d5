#include "NetPacketReader.h"

#include <cstring>

#include "NetStream.h"

bool CNetworkPacketReader::Read(int len, void* dst) {
  const BYTE* bytes = Look(len);
  if (!bytes) return false;
  if (dst && len > 0) std::memcpy(dst, bytes, static_cast<size_t>(len));
  m_pos += len;
  return true;
}
