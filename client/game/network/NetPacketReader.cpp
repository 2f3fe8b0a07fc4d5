/*
 * Copies bytes out of a framed packet, which Begin ties to the stream's current epoch.
 */
#include "NetPacketReader.h"

#include <cstring>

#include "NetStream.h"

void CNetworkPacketReader::Begin(const CNetworkStream& stream, int start, int total) {
  m_stream = &stream;
  m_epoch = stream.GetRecvEpoch();
  m_start = start;
  m_total = total;
  m_pos = 0;
}

bool CNetworkPacketReader::Read(int len, void* dst) {
  const BYTE* bytes = Look(len);
  // A failed read leaves m_pos where it was.
  if (!bytes) return false;
  if (dst && len > 0) std::memcpy(dst, bytes, static_cast<size_t>(len));
  m_pos += len;
  return true;
}
