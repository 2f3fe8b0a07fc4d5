/*
 * Stateless helpers for the game layer. The two table lookups read their manager's singleton on
 * each call and answer null or false while it does not exist, so they can be called before the
 * managers are created.
 */
#include "GameUtil.h"

#include <cmath>
#include <cstring>

#include "ItemManager.h"
#include "PythonNonPlayer.h"

float GetDistanceNew(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

CItemData* FindItemData(DWORD vnum) {
  CItemManager* items = CItemManager::ms_singleton;
  CItemData* item = nullptr;
  return items && items->GetItemDataPointer(vnum, &item) ? item : nullptr;
}

void split_argument(const std::string& text, std::vector<std::string>& pieces, const char* delimiters) {
  pieces.clear();
  const char* delims = delimiters ? delimiters : "";
  std::string piece;
  for (char c : text) {
    // strchr also finds the closing NUL of delims, so a NUL inside text is tested first and stays
    // an ordinary character of its piece.
    if (c != '\0' && std::strchr(delims, c)) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  pieces.push_back(piece);
}

bool GetDungeonNPC(unsigned int number) {
  if (number >= 9860 && number <= 9871) return true;
  switch (number) {
    case 9257:
    case 20348:
    case 20367:
    case 20394:
    case 20395:
      return true;
    default:
      return false;
  }
}

bool IsBoss(unsigned int race) {
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  const CPythonNonPlayer::SMobTable_r255* table = mobs ? mobs->GetTable(race) : nullptr;
  return table && table->bRank > 3;
}
