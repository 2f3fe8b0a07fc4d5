#pragma once

// The in-game encyclopedia's data: the refine recipes, the best (fully refined) version of every
// weapon, armour piece and belt per character class, the monsters, bosses and stones that drop
// something, what each chest and each monster can drop, and fixed lists of chests, bosses and
// costumes. ReadData reads the locale's files once (the refine table, the item and monster
// blacklists, the item table a second time with a reader of its own, the chests' and the monsters'
// drop files); the monster table's loader hands it every record (IAbstractWiki), so ReadData runs
// first. The wiki module reads the result. Game thread only.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractWiki.h"
#include "ItemData.h"
#include "Singleton.h"

class CPythonWiki : public CSingleton<CPythonWiki>, public IAbstractWiki {
 public:
  enum {
    BAND_COUNT = 3,       // levels 1-75, 76-100, 101 and above
    CATEGORY_COUNT = 10,  // weapons, seven armour kinds, belts, and one always empty
    CLASS_COUNT = 4,      // warrior, assassin, shaman, sura
    MATERIAL_COUNT = 5,
    DROP_KEY_MAX = 255,
    ITEM_BLACKLIST_MAX = 285,  // the numbers a locale's item blacklist may give
    MOB_BLACKLIST_MAX = 135,   // and its monster blacklist
  };

  // One list entry: an item or a monster and its level.
  struct refine_map {
    DWORD vnum;
    int level;  // compared as unsigned
  };
  // One possible drop.
  struct special_map {
    DWORD vnum;
    DWORD count;
  };
  // One refine recipe.
  struct r_table {
    DWORD id;
    int material_vnum[MATERIAL_COUNT];
    int material_count[MATERIAL_COUNT];
    int64_t cost;
    int prob;
    int material_total;  // the number (1-5) of the last material set, 0 for none
  };
  typedef std::vector<refine_map> TRefineList;
  typedef std::vector<special_map> TDropList;
  typedef std::unordered_map<DWORD, TDropList> TDropMap;

  // The built-in tables (PythonWikiTables.cpp). The two blacklists are the defaults, in effect until
  // a locale's file gives the whole list.
  struct SRange {
    DWORD first, last;  // inclusive
  };
  struct SChest {
    DWORD chest, monster;
  };
  static const std::vector<DWORD> s_adwItemBlackList;
  static const std::vector<DWORD> s_adwMobBlackList;
  static const std::vector<SRange> s_akMobBlackRange;
  static const std::vector<DWORD> s_adwRefine15Base;  // each base b covers b to b + 15
  static const std::vector<SChest> s_akChestGroup[2];
  static const std::vector<DWORD> s_adwSpecialBoss;

  CPythonWiki();
  ~CPythonWiki() override;

  // The locale's files, once (later calls do nothing, also after a failed load).
  void ReadData(const char* localeDirectory);
  // False only when the file cannot be opened.
  bool LoadRefineTable(const char* fileName);
  // False on a missing file, a bad head or a block that does not expand.
  bool LoadItemTable(const char* fileName);
  void LoadItem(const CItemData::SItemTable_r156& item);
  void ReadSpecialDropItemFile(const char* fileName);
  void ReadMobDropItemFile(const char* fileName);
  // A blacklist file in place of the default list: one number a line (a line starting with the
  // number sign and an empty line are passed over), at most ITEM_BLACKLIST_MAX or MOB_BLACKLIST_MAX
  // of them. A line that is no number, and the lines past the limit, are traced and passed over. A
  // missing (or empty) file keeps the list in effect.
  void ReadItemBlackListFile(const char* fileName);
  void ReadMobBlackListFile(const char* fileName);
  void LoadMonster(const CPythonNonPlayer::SMobTable_r255& record) override;
  // Sorts the boss, monster and stone lists by level, lowest first.
  void ListReverse() override;

  // Whether the name holds the item's last refine level: "+15" for the items of the +15 ranges,
  // else "+9".
  static bool isLastItem(DWORD vnum, const char* name);
  static bool IsRefine15Item(DWORD vnum);
  bool IsBlackListedItem(DWORD vnum) const;
  bool IsBlackListedMonster(DWORD vnum) const;
  static bool CompareLevel(const refine_map& a, const refine_map& b);
  static bool CompareLevelLow(const refine_map& a, const refine_map& b);

  // ---- what the module reads; a band, category or class out of range gives an empty list
  const TRefineList& GetBossList(int band) const;
  const TRefineList& GetMonsterList(int band) const;
  const TRefineList& GetStoneList(int band) const;
  const TRefineList& GetCategoryList(int category, int characterClass) const;
  // The recipe of that id, or null.
  const r_table* GetRefine(DWORD id) const;
  const TDropMap& GetChestDropMap() const { return m_ChestDropMap; }
  const TDropMap& GetMobDropMap() const { return m_MobDropMap; }
  // The drops of a chest or a monster; an empty list when it has none.
  const TDropList& GetChestDrops(DWORD chest) const;
  const TDropList& GetMobDrops(DWORD monster) const;
  bool IsLoaded() const { return m_bLoaded; }

  // The keys of the map whose drops hold the item, or (allLevels) any of its refine levels: the
  // item number to the number + 15 or + 9. Each key once, ascending.
  static std::vector<DWORD> FindDroppers(const TDropMap& map, DWORD vnum, bool allLevels);

 private:
  void ReadDropFile(const char* fileName, const char* keyName, const char* reader, TDropMap* map);
  static void ReadBlackListFile(const char* fileName, size_t limit, std::vector<DWORD>* list);

  TRefineList m_BossList[BAND_COUNT];
  TRefineList m_MonsterList[BAND_COUNT];
  TRefineList m_StoneList[BAND_COUNT];
  TRefineList m_ItemCategory[CATEGORY_COUNT][CLASS_COUNT];
  TDropMap m_ChestDropMap;
  TDropMap m_MobDropMap;
  bool m_bLoaded = false;
  std::unordered_map<DWORD, r_table> m_RefineTable;
  std::vector<DWORD> m_ItemBlackList = s_adwItemBlackList;
  std::vector<DWORD> m_MobBlackList = s_adwMobBlackList;
};
