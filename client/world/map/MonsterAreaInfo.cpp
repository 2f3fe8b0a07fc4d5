/*
 * Puts a monster area record into its cleared state. The constructor runs Clear, which resets the
 * bounds and leaves the rest to RemoveAllMonsters, so a new record and a cleared one hold the same
 * values.
 */
#include "MonsterAreaInfo.h"

namespace {
constexpr const char* kMonsterAreaNoName = "Noname";
}

CMonsterAreaInfo::CMonsterAreaInfo() {
  Clear();
}

CMonsterAreaInfo::~CMonsterAreaInfo() = default;

void CMonsterAreaInfo::Clear() {
  m_lLeft = m_lTop = m_lRight = m_lBottom = -1;
  m_lOriginX = 0;
  m_lOriginY = -2;
  m_lSizeX = 0;
  m_lSizeY = -2;
  RemoveAllMonsters();
}

void CMonsterAreaInfo::RemoveAllMonsters() {
  m_lID = 0;
  m_strGroupName = kMonsterAreaNoName;
  m_strLeaderName = kMonsterAreaNoName;
  m_lGroupID = 0;
  m_strMonsterName = kMonsterAreaNoName;
  m_dwMonsterCount = 0;
  m_dwValue = 1;
  m_v2Direction = D3DXVECTOR2(0.0f, 1.0f);
  m_MonsterVector.clear();
}
