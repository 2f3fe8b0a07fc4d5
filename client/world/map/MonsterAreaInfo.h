#pragma once

// A record of the monster areas an outdoor map can keep. Nothing in the client creates these
// records; the map only clears them and gives them back to its pool, so only their cleared values
// are settled.

#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9.h"

class CMonsterAreaInfo {
 public:
  CMonsterAreaInfo();
  virtual ~CMonsterAreaInfo();

  // The area's bounds back to their cleared values, then RemoveAllMonsters.
  void Clear();
  // Names, numbers, direction and monster list back to their cleared values.
  void RemoveAllMonsters();

  int64_t m_lID = 0;
  std::string m_strGroupName;
  std::string m_strLeaderName;
  int64_t m_lGroupID = 0;
  std::string m_strMonsterName;
  uint32_t m_dwMonsterCount = 0;
  uint32_t m_dwValue = 1;
  D3DXVECTOR2 m_v2Direction = D3DXVECTOR2(0.0f, 1.0f);
  int64_t m_lLeft = -1, m_lTop = -1, m_lRight = -1, m_lBottom = -1;
  int64_t m_lOriginX = 0, m_lOriginY = -2, m_lSizeX = 0, m_lSizeY = -2;
  std::vector<uint32_t> m_MonsterVector;
};
