/*
 * Keeps each row in a map and, for headers 0 to 255, also in an array that Get reads without a
 * tree search.
 */
#include "NetPacketHeaderMap.h"

void CNetworkPacketHeaderMap::Set(int header, const SPacketType& type) {
  m_headerMap[header] = type;
  if (header >= 0 && header < 256) {
    m_byteRows[header] = type;
    m_byteKnown[header] = true;
  }
}

bool CNetworkPacketHeaderMap::Get(int header, SPacketType* type) const {
  if (header >= 0 && header < 256) {
    if (!m_byteKnown[header]) return false;
    // A null type just asks whether the header is known.
    if (type) *type = m_byteRows[header];
    return true;
  }
  const auto found = m_headerMap.find(header);
  if (found == m_headerMap.end()) return false;
  if (type) *type = found->second;
  return true;
}
