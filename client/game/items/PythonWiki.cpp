/*
 * Builds the encyclopedia's lists from the locale's files and then serves them through read-only
 * lookups. ReadData fills the recipes, blacklists, item categories and drop maps in a fixed order,
 * because the item table is filtered by its blacklist while it is read. LoadMonster then sorts
 * each monster record into the stone, boss or monster list of its level band, and it accepts only
 * monsters that already have an entry in the drop map. ListReverse puts those lists in order once
 * the records are in. A bad line or entry is passed over, so one mistake does not cost the rest of
 * a file.
 */
#include "PythonWiki.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "ItemTableBlock.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "Stl.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace python_wiki {

constexpr const char* kRefineTableFile = "locale/common/refine_table.txt";
constexpr const char* kSpecialDropFile = "locale/common/special_item_group.txt";
constexpr const char* kMobDropFile = "locale/common/mob_drop_item.txt";
constexpr const char* kItemBlackListFile = "locale/common/wiki_item_blacklist.txt";
constexpr const char* kMobBlackListFile = "locale/common/wiki_mob_blacklist.txt";

// Column 0 is the id, columns 1 to 10 are five pairs of material and count, 11 is the cost and 14
// the probability. Columns 12 and 13 are not read, but they must be present for the line to be
// accepted.
constexpr size_t kRefineColumns = 15;
enum ERefineColumn { REFINE_ID = 0, REFINE_FIRST_MATERIAL = 1, REFINE_COST = 11, REFINE_PROBABILITY = 14 };

// The item table's record as this reader takes it, in either form of the file.
constexpr uint32_t kItemRecordSize = sizeof(CItemData::SItemTable_r156);
static_assert(kItemRecordSize == 156);

// Item types, armour sub-types, limit types and anti-flags, as the item module numbers them.
constexpr BYTE kItemTypeWeapon = 1;
constexpr BYTE kItemTypeArmor = 2;
constexpr BYTE kItemTypeBelt = 34;
enum { ARMOR_BODY, ARMOR_HEAD, ARMOR_SHIELD, ARMOR_WRIST, ARMOR_FOOTS, ARMOR_NECK, ARMOR_EAR };
constexpr BYTE kLimitLevel = 1;
// The anti-flag that keeps an item out of each class's lists: warrior, assassin, shaman, sura.
constexpr DWORD kClassAntiFlags[CPythonWiki::CLASS_COUNT] = {4, 8, 32, 16};

constexpr BYTE kMobTypeMonster = 0;
constexpr BYTE kMobTypeStone = 2;
constexpr BYTE kMobRankBoss = 4;

// The decimal number at the start of text as the tables have always been read (blanks, a sign,
// digits; 0 when there is none), held to [min, max]: false for a number outside it, which would
// otherwise wrap.
bool ReadLeadingInteger(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // 2^63, the magnitude of INT64_MIN, which is one more than the largest positive value. That is
  // why this exact magnitude is refused below unless the sign is negative.
  constexpr uint64_t kLimit = uint64_t{INT64_MAX} + 1;
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > kLimit) return false;
  }
  if (!negative && magnitude == kLimit) return false;
  // The negation is done on the unsigned value, since 2^63 has no positive int64_t to negate.
  const int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

bool ReadInt(const std::string& text, int* out) {
  int64_t value = 0;
  if (!ReadLeadingInteger(text, INT_MIN, INT_MAX, &value)) return false;
  *out = static_cast<int>(value);
  return true;
}

// A negative number is refused rather than wrapped: "-5" gives false and leaves *out untouched.
bool ReadUnsigned(const std::string& text, DWORD* out) {
  int64_t value = 0;
  if (!ReadLeadingInteger(text, 0, UINT32_MAX, &value)) return false;
  *out = static_cast<DWORD>(value);
  return true;
}

// The text without the blanks around it.
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A whole decimal number of 32 bits (the group's number key).
bool ReadWholeUnsigned(const std::string& text, DWORD* out) {
  // UINT32_MAX has ten digits, and ten digits cannot overflow the 64-bit sum. Unlike
  // ReadLeadingInteger, this takes no sign, blanks or trailing text, so "12a" fails here but reads
  // as 12 there.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  *out = static_cast<DWORD>(value);
  return true;
}

// The upper bounds are inclusive: 75 is band 0, 76 and 100 are band 1, 101 is band 2.
int LevelBand(BYTE level) {
  if (level <= 75) return 0;
  return level <= 100 ? 1 : 2;
}

// The category of an item by type and sub-type; -1 for an item of no category.
int ItemCategory(BYTE type, BYTE subType) {
  if (type == kItemTypeWeapon) return 0;
  if (type == kItemTypeBelt) return 8;
  if (type != kItemTypeArmor) return -1;
  // The category numbers do not follow the sub-type numbers: ARMOR_WRIST is sub-type 3 but
  // category 5, and ARMOR_EAR is sub-type 6 but category 4.
  switch (subType) {
    case ARMOR_BODY:
      return 1;
    case ARMOR_HEAD:
      return 2;
    case ARMOR_SHIELD:
      return 3;
    case ARMOR_EAR:
      return 4;
    case ARMOR_WRIST:
      return 5;
    case ARMOR_NECK:
      return 6;
    case ARMOR_FOOTS:
      return 7;
    default:
      return -1;
  }
}

// The getters return references, so a lookup that finds nothing needs an empty list that outlives
// the call.
const CPythonWiki::TRefineList kNoEntries;
const CPythonWiki::TDropList kNoDrops;

}  // namespace python_wiki

CPythonWiki::CPythonWiki() = default;

CPythonWiki::~CPythonWiki() = default;

// ---- the files

void CPythonWiki::ReadData(const char* localeDirectory) {
  // A second pass would append every item and drop again, because LoadItem and ReadDropFile add to
  // the lists without clearing them.
  if (m_bLoaded) return;
  m_bLoaded = true;

  // A failed table is only traced, and the remaining files are still read.
  if (!LoadRefineTable(python_wiki::kRefineTableFile))
    TraceError("CPythonApplication - CPythonWiki::LoadRefineTable(%s)", python_wiki::kRefineTableFile);

  // The blacklists come before the item table and the monster table, which they filter.
  ReadItemBlackListFile(python_wiki::kItemBlackListFile);
  ReadMobBlackListFile(python_wiki::kMobBlackListFile);

  char itemTable[256];
  std::snprintf(itemTable, sizeof itemTable, "%s/item_proto", localeDirectory ? localeDirectory : "");
  if (!LoadItemTable(itemTable)) TraceError("CPythonWiki - LoadItemTable(%s) Error", itemTable);

  ReadSpecialDropItemFile(python_wiki::kSpecialDropFile);
  ReadMobDropItemFile(python_wiki::kMobDropFile);
}

bool CPythonWiki::LoadRefineTable(const char* fileName) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;
  CMemoryTextFileLoader lines;
  // Bind takes an int, so a larger size is held to INT_MAX instead of turning negative.
  lines.Bind(static_cast<int>(std::min<size_t>(file.Size(), INT_MAX)), data);

  std::vector<std::string> fields;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    const std::string& line = lines.GetLineString(i);
    if (!line.empty() && line[0] == '#') continue;
    if (!lines.SplitLineByTab(i, &fields)) continue;
    if (fields.size() != python_wiki::kRefineColumns) {
      TraceError("CPythonWiki::LoadRefineTable(%s) - StrangeLine in %d\n", fileName, static_cast<int>(i));
      continue;
    }

    r_table recipe = {};
    bool numbers = python_wiki::ReadUnsigned(fields[python_wiki::REFINE_ID], &recipe.id);
    for (int m = 0; m < MATERIAL_COUNT; ++m) {
      // Material m sits in columns 1 + 2m and 2 + 2m, so m = 2 reads columns 5 and 6. After the
      // first failure the && chain reads no further number, and the whole recipe is dropped below.
      numbers = numbers &&
                python_wiki::ReadInt(fields[python_wiki::REFINE_FIRST_MATERIAL + 2 * m],
                                     &recipe.material_vnum[m]) &&
                python_wiki::ReadInt(fields[python_wiki::REFINE_FIRST_MATERIAL + 2 * m + 1],
                                     &recipe.material_count[m]);
      // This keeps the position of the last material, not how many there are: with only the first
      // and third set, material_total is 3. A reader that loops up to it must expect a material of
      // 0 in between.
      if (recipe.material_vnum[m] != 0) recipe.material_total = m + 1;
    }
    numbers = numbers &&
              python_wiki::ReadLeadingInteger(fields[python_wiki::REFINE_COST], INT64_MIN, INT64_MAX,
                                              &recipe.cost) &&
              python_wiki::ReadInt(fields[python_wiki::REFINE_PROBABILITY], &recipe.prob);
    if (!numbers) {
      TraceError("CPythonWiki::LoadRefineTable(%s) - number out of range in %d\n", fileName,
                 static_cast<int>(i));
      continue;
    }
    // The first line with an id wins; try_emplace ignores later ones.
    m_RefineTable.try_emplace(recipe.id, recipe);
  }
  return true;
}

bool CPythonWiki::LoadItemTable(const char* fileName) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;

  // A count beyond the block reads the records that are there.
  const SItemTableBlockRule rule = {[](uint32_t size) { return size == python_wiki::kItemRecordSize; },
                                    python_wiki::kItemRecordSize, true};
  SItemTableBlock table;
  if (!ReadItemTableBlock(static_cast<const BYTE*>(data), file.Size(), fileName, rule, &table)) return false;

  CItemData::SItemTable_r156 item;
  for (uint32_t i = 0; i < table.count; ++i) {
    CItemData::SItemTableAll::Process(table.block.GetBuffer() + size_t{i} * python_wiki::kItemRecordSize,
                                      python_wiki::kItemRecordSize, &item);
    LoadItem(item);
  }
  // Highest level first. The sort is stable, so items of equal level stay in the order of the item
  // table.
  for (auto& category : m_ItemCategory)
    for (TRefineList& list : category) std::stable_sort(list.begin(), list.end(), CompareLevel);
  return true;
}

void CPythonWiki::LoadItem(const CItemData::SItemTable_r156& item) {
  if (!isLastItem(item.dwVnum, item.szLocaleName) || IsBlackListedItem(item.dwVnum)) return;
  // The first of the two limits that is a level limit counts; an item with neither gets level 0
  // and ends up at the bottom of its list.
  int level = 0;
  if (item.aLimits[0].bType == python_wiki::kLimitLevel)
    level = item.aLimits[0].lValue;
  else if (item.aLimits[1].bType == python_wiki::kLimitLevel)
    level = item.aLimits[1].lValue;
  const int category = python_wiki::ItemCategory(item.bType, item.bSubType);
  if (category < 0) return;
  for (int characterClass = 0; characterClass < CLASS_COUNT; ++characterClass) {
    // Each flag bars one class, so an item with anti-flags 12 (4 + 8) is left out for warrior and
    // assassin and listed for shaman and sura.
    if (item.dwAntiFlags & python_wiki::kClassAntiFlags[characterClass]) continue;
    m_ItemCategory[category][characterClass].push_back({item.dwVnum, level});
  }
}

void CPythonWiki::ReadSpecialDropItemFile(const char* fileName) {
  ReadDropFile(fileName, "vnum", "ReadSpecialDropItemFile", &m_ChestDropMap);
}

void CPythonWiki::ReadMobDropItemFile(const char* fileName) {
  ReadDropFile(fileName, "mob", "ReadMobDropItemFile", &m_MobDropMap);
}

// Each child group names its owner under keyName and its drops under the keys "1", "2" and so on.
// The drops are collected in entries first and reach the map only when the group is done.
void CPythonWiki::ReadDropFile(const char* fileName, const char* keyName, const char* reader, TDropMap* map) {
  CTextFileLoader loader;
  if (!fileName || !loader.Load(fileName)) return;

  const DWORD groups = loader.GetChildNodeCount();
  TDropList entries;
  for (DWORD g = 0; g < groups; ++g) {
    // Each selected group must be left again with SelectParentNode, on the error path too.
    // Otherwise the next index would be looked up inside this group instead of beside it.
    if (!loader.SelectChildNodeAt(g)) break;
    const std::string& group = loader.GetCurrentGroupName();
    const CTokenVector* values = nullptr;
    DWORD owner = 0;
    if (!loader.GetTokenVector(keyName, &values) || values->empty() ||
        !python_wiki::ReadWholeUnsigned(values->front(), &owner)) {
      TraceError("%s:Syntax error %s : no vnum, node %s", reader, fileName, group.c_str());
      loader.SelectParentNode();
      continue;
    }

    entries.clear();
    for (int n = 1; n <= DROP_KEY_MAX; ++n) {
      // The first missing number ends the group: with keys 1, 2 and 4, the entry under 4 is not
      // read. An entry that is present but faulty is merely skipped.
      if (!loader.GetTokenVector(std::to_string(n), &values)) break;
      if (values->size() < 2) continue;
      special_map drop = {};
      if (!python_wiki::ReadUnsigned((*values)[0], &drop.vnum) ||
          !python_wiki::ReadUnsigned((*values)[1], &drop.count)) {
        TraceError("%s:Syntax error %s : number out of range in %d, node %s", reader, fileName, n,
                   group.c_str());
        continue;
      }
      // ReadUnsigned gives 0 for text without leading digits, so an entry with a word in place of
      // the item number is dropped here without a trace.
      if (drop.vnum == 0) continue;
      entries.push_back(drop);
    }
    // An owner without usable drops gets no key in the map. LoadMonster depends on this, as it
    // takes the presence of a key to mean that the monster drops something.
    if (!entries.empty()) {
      TDropList& list = (*map)[owner];
      // Several groups may name the same owner; their drops are joined in file order, and
      // duplicates are kept.
      list.insert(list.end(), entries.begin(), entries.end());
    }
    loader.SelectParentNode();
  }
}

void CPythonWiki::ReadItemBlackListFile(const char* fileName) {
  ReadBlackListFile(fileName, ITEM_BLACKLIST_MAX, &m_ItemBlackList);
}

void CPythonWiki::ReadMobBlackListFile(const char* fileName) {
  ReadBlackListFile(fileName, MOB_BLACKLIST_MAX, &m_MobBlackList);
}

void CPythonWiki::ReadBlackListFile(const char* fileName, size_t limit, std::vector<DWORD>* list) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(std::min<size_t>(file.Size(), INT_MAX)), data);

  // The numbers are gathered apart and swapped in at the end, so the early return above leaves the
  // current list in effect. A file that opens but holds only comment lines does replace it, with
  // an empty list.
  std::vector<DWORD> numbers;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    const std::string line = python_wiki::Trimmed(lines.GetLineString(i));
    if (line.empty() || line[0] == '#') continue;
    DWORD number = 0;
    if (!python_wiki::ReadWholeUnsigned(line, &number)) {
      TraceError("CPythonWiki::ReadBlackList(%s) - not a number in %d\n", fileName, static_cast<int>(i));
      continue;
    }
    // Tested before the number is added: exactly limit numbers are accepted, and one more valid
    // number ends the reading. Comment lines and bad lines do not count towards the limit.
    if (numbers.size() == limit) {
      TraceError("CPythonWiki::ReadBlackList(%s) - more than %u numbers: line %d and after passed over\n",
                 fileName, static_cast<unsigned>(limit), static_cast<int>(i));
      break;
    }
    numbers.push_back(number);
  }
  list->swap(numbers);
}

// ---- the monster table's records

void CPythonWiki::LoadMonster(const CPythonNonPlayer::SMobTable_r255& record) {
  // Every test below only passes a monster over, so the cheap ones come first.
  if (record.bType != python_wiki::kMobTypeMonster && record.bType != python_wiki::kMobTypeStone) return;
  if (record.bLevel == 0) return;
  const DWORD vnum = record.dwVnum;
  // The drop file must have been read before the monster table; with an empty map every monster
  // would be turned away here.
  if (m_MobDropMap.count(vnum) == 0) return;
  if (IsBlackListedMonster(vnum)) return;
  for (const SRange& range : s_akMobBlackRange)
    if (vnum >= range.first && vnum <= range.last) return;

  // The type is tested before the rank, so a stone goes to the stone list whatever its rank. Of
  // the others, rank 4 and above are bosses: one of level 100 lands in m_BossList[1].
  const int band = python_wiki::LevelBand(record.bLevel);
  const refine_map entry = {vnum, record.bLevel};
  if (record.bType == python_wiki::kMobTypeStone)
    m_StoneList[band].push_back(entry);
  else if (record.bRank >= python_wiki::kMobRankBoss)
    m_BossList[band].push_back(entry);
  else
    m_MonsterList[band].push_back(entry);
}

// Call this after the last LoadMonster, since that method appends and a later record would stand
// unsorted at the end of its list. Records of equal level keep the order in which they arrived.
void CPythonWiki::ListReverse() {
  for (int band = 0; band < BAND_COUNT; ++band) {
    for (TRefineList* list : {&m_StoneList[band], &m_BossList[band], &m_MonsterList[band]})
      std::stable_sort(list->begin(), list->end(), CompareLevelLow);
  }
}

// ---- rules

bool CPythonWiki::IsRefine15Item(DWORD vnum) {
  // vnum >= base must come first, because the unsigned difference would wrap for a smaller vnum. A
  // base of 100 covers 100 to 115, and 116 is outside.
  for (DWORD base : s_adwRefine15Base)
    if (vnum >= base && vnum - base <= 15) return true;
  return false;
}

bool CPythonWiki::isLastItem(DWORD vnum, const char* name) {
  if (!name) return false;
  // The text may stand anywhere in the name. An item inside a +15 range is not taken at "+9", so
  // its lower levels stay out of the lists.
  return std::strstr(name, IsRefine15Item(vnum) ? "+15" : "+9") != nullptr;
}

bool CPythonWiki::IsBlackListedItem(DWORD vnum) const {
  return std::find(m_ItemBlackList.begin(), m_ItemBlackList.end(), vnum) != m_ItemBlackList.end();
}

bool CPythonWiki::IsBlackListedMonster(DWORD vnum) const {
  return std::find(m_MobBlackList.begin(), m_MobBlackList.end(), vnum) != m_MobBlackList.end();
}

// Through the unsigned comparison a negative level counts as very large: -1 becomes 4294967295 and
// sorts to the front here, while CompareLevelLow puts it at the back. The comparison must stay
// strict, as the sort needs equal levels to compare false both ways.
bool CPythonWiki::CompareLevel(const refine_map& a, const refine_map& b) {
  return static_cast<unsigned>(a.level) > static_cast<unsigned>(b.level);
}

bool CPythonWiki::CompareLevelLow(const refine_map& a, const refine_map& b) {
  return static_cast<unsigned>(a.level) < static_cast<unsigned>(b.level);
}

// ---- reads

const CPythonWiki::TRefineList& CPythonWiki::GetBossList(int band) const {
  return band >= 0 && band < BAND_COUNT ? m_BossList[band] : python_wiki::kNoEntries;
}

const CPythonWiki::TRefineList& CPythonWiki::GetMonsterList(int band) const {
  return band >= 0 && band < BAND_COUNT ? m_MonsterList[band] : python_wiki::kNoEntries;
}

const CPythonWiki::TRefineList& CPythonWiki::GetStoneList(int band) const {
  return band >= 0 && band < BAND_COUNT ? m_StoneList[band] : python_wiki::kNoEntries;
}

const CPythonWiki::TRefineList& CPythonWiki::GetCategoryList(int category, int characterClass) const {
  if (category < 0 || category >= CATEGORY_COUNT || characterClass < 0 || characterClass >= CLASS_COUNT)
    return python_wiki::kNoEntries;
  return m_ItemCategory[category][characterClass];
}

// The pointer leads into the map itself. Adding other recipes does not invalidate it, as
// unordered_map keeps its elements in place when it grows.
const CPythonWiki::r_table* CPythonWiki::GetRefine(DWORD id) const {
  const auto found = m_RefineTable.find(id);
  return found == m_RefineTable.end() ? nullptr : &found->second;
}

// Uses find because operator[] would insert an empty list for an unknown chest, and
// GetChestDropMap would then show a chest that has no drops.
const CPythonWiki::TDropList& CPythonWiki::GetChestDrops(DWORD chest) const {
  const auto found = m_ChestDropMap.find(chest);
  return found == m_ChestDropMap.end() ? python_wiki::kNoDrops : found->second;
}

const CPythonWiki::TDropList& CPythonWiki::GetMobDrops(DWORD monster) const {
  const auto found = m_MobDropMap.find(monster);
  return found == m_MobDropMap.end() ? python_wiki::kNoDrops : found->second;
}

std::vector<DWORD> CPythonWiki::FindDroppers(const TDropMap& map, DWORD vnum, bool allLevels) {
  // The range starts at vnum itself, so pass the lowest refine level to cover them all. Outside
  // the +15 ranges, 10 with allLevels matches drops 10 to 19; without it the width is 0 and only
  // 10 matches.
  const DWORD width = allLevels ? (IsRefine15Item(vnum) ? 15 : 9) : 0;
  std::vector<DWORD> found;
  for (const auto& [owner, drops] : map) {
    for (const special_map& drop : drops) {
      // The item itself, or one of the refine levels above it.
      if (drop.vnum >= vnum && drop.vnum - vnum <= width) {
        found.push_back(owner);
        // One match is enough; going on would list the owner once for each matching drop.
        break;
      }
    }
  }
  // An unordered_map has no defined order of iteration, so the sort is what makes the result
  // ascending and repeatable.
  std::sort(found.begin(), found.end());
  return found;
}
