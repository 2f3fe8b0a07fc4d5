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

bool CNetworkPacketReader::IsValid() const {
  return m_stream && m_stream->GetRecvEpoch() == m_epoch && m_start >= 0 && m_total >= 0 &&
         m_start + m_total <= m_stream->GetRecvFillPos();
}

const BYTE* CNetworkPacketReader::Look(int len) const {
  if (len < 0 || len > m_total - m_pos || !IsValid()) return nullptr;
  return m_stream->GetRecvBufferData() + m_start + m_pos;
}

bool CNetworkPacketReader::Read(int len, void* dst) {
  const BYTE* bytes = Look(len);
  if (!bytes) return false;
  if (dst && len > 0) std::memcpy(dst, bytes, static_cast<size_t>(len));
  m_pos += len;
  return true;
}
