#pragma once

// The client's table of monsters and NPCs by their number (vnum): names, type, rank, level, points,
// damage, resistances, colour and flags, loaded from the locale's compressed, encrypted "mob_proto" in
// any of its five record sizes; and the per-monster model scales of a small text table.
//
// Game thread only; no locks.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>

#include "Singleton.h"

class CPythonNonPlayer : public CSingleton<CPythonNonPlayer> {
 public:
  enum {
    CHARACTER_NAME_MAX_LEN = 24,
    MOB_FOLDER_MAX_LEN = 64,
    MOB_RESISTS_MAX_NUM = 11,
    MOB_ITEM_GROUP_MAX_NUM = 5,
  };
  enum { MOB_TYPE_STONE = 2 };
  enum { AIFLAG_AGGRESSIVE = 1 << 0 };

#pragma pack(push, 1)
  struct SMobItemGroup {
    DWORD dwVnum;
    BYTE bCount;
  };

  // The current record (255 bytes, no padding). The fields named ...Reserved... are held as loaded and
  // read by no code of the client.
  struct SMobTable_r255 {
    DWORD dwVnum;
    char szName[CHARACTER_NAME_MAX_LEN + 1];
    char szLocaleName[CHARACTER_NAME_MAX_LEN + 1];  // the name shown to the player
    BYTE bType;
    BYTE bRank;
    BYTE bReserved56;
    BYTE bLevel;
    BYTE bReserved58;
    DWORD dwGoldMin;
    DWORD dwGoldMax;
    DWORD dwExp;
    DWORD dwMaxHP;
    BYTE bRegenCycle;
    BYTE bRegenPercent;
    WORD wDef;
    DWORD dwAIFlag;
    DWORD dwRaceFlag;
    DWORD dwImmuneFlag;
    BYTE bStr;
    BYTE bDex;
    BYTE bCon;
    BYTE bInt;
    DWORD dwDamageRange[2];
    DWORD dwReserved103;
    BYTE bReserved107;
    DWORD dwReserved108;
    BYTE abReserved112[6];
    BYTE cResists[MOB_RESISTS_MAX_NUM];
    BYTE abReserved129[8];
    BYTE bReserved137;
    BYTE bOnClickType;  // the event type
    BYTE bReserved139;
    char szFolder[MOB_FOLDER_MAX_LEN + 1];
    float fDamMultiply;
    BYTE abReserved209[8];
    DWORD dwMonsterColor;
    DWORD dwReserved221;
    SMobItemGroup aItemGroups[MOB_ITEM_GROUP_MAX_NUM];
    BYTE abReserved250[5];
  };
#pragma pack(pop)

  struct SMobScaleTable {
    DWORD dwMobNum;
    float fScaleX;
    float fScaleY;
    float fScaleZ;
  };

  // The record sizes the table comes in; 255 is the current one.
  static bool IsKnownRecordSize(DWORD size);
  // Record bytes of one of the known sizes, field by field into the current record (zeroed first);
  // names and the folder end at their first NUL, 24 (64) characters at most. Other sizes leave it zero.
  static void ConvertRecord(const BYTE* record, DWORD size, SMobTable_r255* out);

  CPythonNonPlayer();
  ~CPythonNonPlayer() override;

  // Deletes every monster record; the scales stay.
  void Destroy();

  // The monster table (through the pack manager), opened with the monster table key. A second load adds
  // the records of new vnums only; a failure leaves the table as it was. Each record read goes to the
  // encyclopedia (IAbstractWiki) in file order, and after the last its lists are sorted.
  bool LoadNonPlayerData(const char* fileName);
  // True when the file was found. The first scale of a vnum stays.
  bool LoadMobScale(const char* fileName);

  const SMobTable_r255* GetTable(DWORD vnum) const;
  bool GetName(DWORD vnum, const char** name) const;
  // The locale name, "" when unknown.
  const char* GetMonsterName(DWORD vnum) const;
  bool GetInstanceType(DWORD vnum, BYTE* type) const;
  bool IsMonsterStone(DWORD vnum) const;
  bool IsAggressive(DWORD vnum) const;

  // The field, 0 when the vnum is unknown.
  BYTE GetEventType(DWORD vnum) const;
  DWORD GetMonsterLevel(DWORD vnum) const;
  DWORD GetMonsterColor(DWORD vnum) const;
  DWORD GetMonsterMaxHP(DWORD vnum) const;
  DWORD GetMonsterDamage1(DWORD vnum) const;
  DWORD GetMonsterDamage2(DWORD vnum) const;
  DWORD GetMonsterExp(DWORD vnum) const;
  float GetMonsterDamageMultiply(DWORD vnum) const;
  DWORD GetMonsterST(DWORD vnum) const;
  DWORD GetMonsterDX(DWORD vnum) const;
  BYTE GetMobRegenCycle(DWORD vnum) const;
  BYTE GetMobRegenPercent(DWORD vnum) const;
  DWORD GetMobGoldMin(DWORD vnum) const;
  DWORD GetMobGoldMax(DWORD vnum) const;
  DWORD GetMonsterPrice1(DWORD vnum) const;
  DWORD GetMonsterPrice2(DWORD vnum) const;
  // Resistance index 0..10; 0 for an unknown vnum or a larger index.
  BYTE GetMobResist(DWORD vnum, BYTE index) const;
  BYTE GetMonsterResist(DWORD vnum, BYTE index) const;

  // Always true: the vnum's scale, or 1, 1, 1.
  bool GetScale(DWORD vnum, float& x, float& y, float& z) const;

  size_t GetMonsterCount() const {
    return m_NonPlayerDataMap.size();
  }
  // Every record, in ascending vnum order.
  const std::map<DWORD, SMobTable_r255>& GetMonsterTables() const {
    return m_NonPlayerDataMap;
  }
  size_t GetScaleCount() const {
    return m_MobScaleMap.size();
  }

 private:
  std::map<DWORD, SMobTable_r255> m_NonPlayerDataMap;  // records keep their place while the map lives
  std::map<DWORD, SMobScaleTable> m_MobScaleMap;
};

static_assert(sizeof(CPythonNonPlayer::SMobTable_r255) == 255);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, dwGoldMin) == 59);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, dwAIFlag) == 79);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, dwDamageRange) == 95);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, cResists) == 118);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, bOnClickType) == 138);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, szFolder) == 140);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, fDamMultiply) == 205);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, dwMonsterColor) == 217);
static_assert(offsetof(CPythonNonPlayer::SMobTable_r255, aItemGroups) == 225);
