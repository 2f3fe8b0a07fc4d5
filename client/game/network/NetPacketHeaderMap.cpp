#include "NetPacketHeaderMap.h"

bool CNetworkPacketHeaderMap::Get(int header, SPacketType* type) const {
  const auto found = m_headerMap.find(header);
  if (found == m_headerMap.end()) return false;
  if (type) *type = found->second;
  return true;
}
