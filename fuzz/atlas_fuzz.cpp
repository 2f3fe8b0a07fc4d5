// Arbitrary bytes as the atlas: the lines appended to a map manager's list, then the first map of
// some positions found; every kept line's end fits 32 bits and lies past its base.
#include <cstdint>
#include <cstdlib>

#include "MapManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  CMapManager manager;
  manager.AppendMapInfo(data, static_cast<int>(size));
  for (const CMapManager::SMapInfo& info : manager.GetMapInfoVector()) {
    if (info.m_strName.empty() || info.m_dwSizeX < 1 || info.m_dwSizeY < 1) std::abort();
    if (info.m_dwEndX <= info.m_dwBaseX || info.m_dwEndY <= info.m_dwBaseY) std::abort();
    if (uint64_t(info.m_dwEndX) != uint64_t(info.m_dwBaseX) + uint64_t(info.m_dwSizeX) * 25600) std::abort();
    const CMapManager::SMapInfo* found = manager.FindMapInfo(info.m_dwBaseX, info.m_dwBaseY);
    if (!found || found->m_dwBaseX > info.m_dwBaseX || found->m_dwEndX <= info.m_dwBaseX) std::abort();
    (void)manager.FindMapInfo(info.m_dwEndX, info.m_dwEndY);
  }
  return 0;
}
