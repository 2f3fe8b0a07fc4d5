/*
 * Builds the map of items from a binary table and four text tables, and answers lookups by vnum.
 * The item table, the item list and the scale table make the items they lack, while descriptions
 * and shining effects reach only items already in the map, so those two load last. Setting an
 * item's list files empties its description, which is another reason for descriptions to follow
 * the list. The map owns the items; the range list and the selection only borrow them, so all
 * three are emptied together.
 */
#include "ItemManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "ItemTableBlock.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Stl.h"
#include "TableText.h"
#include "VornPackManager.h"
#include "lzo.h"

namespace item_manager {

// The last resort of FindIconFileName, handed out without a check that the file exists.
constexpr DWORD kFallbackIconVnum = 27995;
// An item scale line sets its vnum and the four after it.
constexpr DWORD kScaleVnumSpan = 5;
// The vnum and one effect file for each of the three shining slots.
constexpr size_t kShiningMaxColumns = 4;

// Pads to five digits: vnum 19 gives "icon/item/00019.tga", and a longer vnum keeps all its
// digits.
std::string IconFileName(DWORD vnum) {
  char name[32];
  std::snprintf(name, sizeof name, "icon/item/%05u", static_cast<unsigned>(vnum));
  return std::string(name) + ".tga";
}

// Without a resource manager no icon counts as existing, so each new item then gets the common
// icon.
bool IconExists(const std::string& fileName) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  return resources && resources->IsFileExist(fileName.c_str());
}

// The hash that finds an earlier item of the same name: 5381, then x 33 + each character taken as a
// signed byte, in 32 bits.
DWORD NameHash(const char* name) {
  // For "A" (65) the result is 5381 x 33 + 65 = 177638. A byte of 0x80 or more is negative and
  // lowers the sum: 0xC4 adds -60. The explicit cast keeps this the same whatever the sign of
  // plain char.
  DWORD hash = 5381;
  for (const char* c = name; *c; ++c) hash = hash * 33 + static_cast<DWORD>(static_cast<signed char>(*c));
  return hash;
}

// The icon of a new item: its own, else the icon of the first item of the same name, else that of the
// vnum rounded down to ten, else the common one.
std::string FindIconFileName(DWORD vnum, const char* name,
                             const std::unordered_map<DWORD, DWORD>& firstOfName) {
  std::string icon = IconFileName(vnum);
  if (IconExists(icon)) return icon;
  const auto found = firstOfName.find(NameHash(name));
  // Only one of the two is tried: when the name was met before, its vnum is used and the rounded
  // one is not, even if that icon turns out missing. Without a name match, 1239 looks for the icon
  // of 1230.
  icon = IconFileName(found != firstOfName.end() ? found->second : vnum - vnum % 10);
  if (IconExists(icon)) return icon;
  return IconFileName(kFallbackIconVnum);
}

// A description column: a value of two or more characters opened by a double quote loses it, and its
// closing one when it ends with one.
std::string SnapQuotes(const std::string& value) {
  // Both "abc" in quotes and "abc with only the opening quote become abc, and a pair of quotes
  // alone becomes empty. A lone quote character stays, as does a closing quote without an opening
  // one.
  if (value.size() < 2 || value.front() != '"') return value;
  return value.back() == '"' ? value.substr(1, value.size() - 2) : value.substr(1);
}

// The text table of a file through the pack manager; false when it cannot be read.
bool ReadTextTable(const char* fileName, CMemoryTextFileLoader* lines) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;
  lines->Bind(static_cast<int>(file.Size()), data);
  return true;
}

}  // namespace item_manager

CItemManager::CItemManager() = default;

CItemManager::~CItemManager() {
  Destroy();
}

// Pointers handed out earlier by the lookups are no longer valid afterwards, since the items go
// back to the pool. A second call finds an empty map and does nothing, so the destructor may
// follow an explicit call.
void CItemManager::Destroy() {
  for (auto& [vnum, item] : m_ItemMap) CItemData::Delete(item);
  m_ItemMap.clear();
  m_vec_ItemRange.clear();
  m_pSelectedItemData = nullptr;
}

// The vnum is only the map key here: a new item's own GetIndex stays 0 until the item table gives
// it a record.
CItemData* CItemManager::MakeItemData(DWORD vnum) {
  auto found = m_ItemMap.find(vnum);
  if (found != m_ItemMap.end()) return found->second;
  CItemData* item = CItemData::New();
  m_ItemMap.emplace(vnum, item);
  return item;
}

// An exact entry wins over any range that covers the vnum. Ranges are walked in table order, so
// where two overlap the earlier one answers.
CItemData* CItemManager::__FindItemData(DWORD vnum) const {
  const auto found = m_ItemMap.find(vnum);
  if (found != m_ItemMap.end()) return found->second;
  for (CItemData* item : m_vec_ItemRange) {
    const DWORD first = item->GetIndex();
    const DWORD range = item->GetTable()->dwVnumRange;
    // For a first vnum of 50000 and a range of 10 this matches 50001 to 50009; 50000 itself is a
    // map key and was found above. A range of 0 matches nothing.
    if (first < vnum && vnum < first + range) return item;
  }
  return nullptr;
}

// The item pointer may be null when the caller only asks whether the vnum exists. On false it is
// left as it was, so callers must test the answer before using it.
bool CItemManager::GetItemDataPointer(DWORD vnum, CItemData** item) {
  if (vnum == 0) return false;
  CItemData* found = __FindItemData(vnum);
  if (!found) {
    Tracef(" CItemManager::GetItemDataPointer - FIND ERROR [%d]\n", static_cast<int>(vnum));
    return false;
  }
  if (item) *item = found;
  return true;
}

// Vnum 0 is looked up like any other here; the all-zero record of the older table form is stored
// under that key.
bool CItemManager::SelectItemData(DWORD vnum) {
  CItemData* found = __FindItemData(vnum);
  if (!found) {
    Tracef(" CItemManager::SelectItemData - FIND ERROR [%d]\n", static_cast<int>(vnum));
    return false;
  }
  m_pSelectedItemData = found;
  return true;
}

void CItemManager::GetItemsNameMap(std::map<DWORD, std::string>& out) const {
  out.clear();
  // The source map is walked in ascending order, so the end is always the right hint and each
  // insertion takes constant time.
  for (const auto& [vnum, item] : m_ItemMap) out.emplace_hint(out.end(), vnum, item->GetName());
}

// ---- the item table ----

bool CItemManager::LoadItemTable(const char* fileName) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;
  // The older form is given a record size of 0, and readsRecordsPresent keeps its default of
  // false, so a block too short for its count refuses the whole table.
  const SItemTableBlockRule rule = {[](uint32_t size) { return CItemData::SItemTableAll::IsValidStruct(size); },
                                     0};
  SItemTableBlock read;
  // Nothing has been added to the map yet, so a refused file leaves the items as they were.
  if (!ReadItemTableBlock(static_cast<const BYTE*>(data), file.Size(), fileName, rule, &read)) return false;
  const uint32_t stride = read.recordSize;
  const uint32_t count = read.count;
  const CLZObject& block = read.block;

  // The older form copies nothing from its records: every pass would make the same all-zero record,
  // so one pass stands for them all.
  const uint32_t passes = stride != 0 ? count : std::min<uint32_t>(count, 1);
  // Name hash to the vnum of the first record with that name, kept for this load only.
  std::unordered_map<DWORD, DWORD> firstOfName;
  CItemData::SItemTable_r156 table;
  for (uint32_t i = 0; i < passes; ++i) {
    // The offset is computed as size_t, so it is not cut to 32 bits where size_t is wider.
    CItemData::SItemTableAll::Process(stride ? block.GetBuffer() + size_t{i} * stride : nullptr, stride,
                                      &table);

    CItemData* item;
    const auto found = m_ItemMap.find(table.dwVnum);
    if (found == m_ItemMap.end()) {
      // The icon search runs for new items only. An item already made by another table keeps
      // whatever icon it has, even none, so a scale table loaded first would leave its items
      // without one.
      const std::string icon = item_manager::FindIconFileName(table.dwVnum, table.szName, firstOfName);
      item = CItemData::New();
      item->SetDefaultItemData(icon.c_str(), nullptr);
      m_ItemMap.emplace(table.dwVnum, item);
    } else {
      // Made by the item list (or an earlier record): its icon and model stay.
      item = found->second;
    }
    // emplace does not overwrite, so the first vnum of a name stands for all later ones. Items
    // that were already in the map are entered too and can lend their icon.
    firstOfName.emplace(item_manager::NameHash(table.szName), table.dwVnum);
    item->SetItemTableData(&table);
    // A lookup inside the range can only find the item through this list, as the map holds just
    // its first vnum.
    if (table.dwVnumRange != 0) m_vec_ItemRange.push_back(item);
  }
  return true;
}

// ---- the text tables ----

bool CItemManager::LoadItemList(const char* fileName) {
  CMemoryTextFileLoader lines;
  if (!item_manager::ReadTextTable(fileName, &lines)) return false;

  std::vector<std::string> columns;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLine(i, &columns, "\t")) continue;
    // The columns are vnum, one that is not read, icon file and, optionally, model file.
    if (columns.size() != 3 && columns.size() != 4) {
      TraceError(" CItemManager::LoadItemList(%s) - StrangeLine in %d\n", fileName, static_cast<int>(i));
      continue;
    }
    DWORD vnum = 0;
    if (!table_text::ReadLeadingVnum(columns[0], &vnum)) {
      TraceError(" CItemManager::LoadItemList(%s) - vnum out of range in %d\n", fileName,
                 static_cast<int>(i));
      continue;
    }
    CItemData* item = MakeItemData(vnum);
    // Three columns pass a null model, which gives the item no worn model and the item bag on the
    // ground.
    item->SetDefaultItemData(columns[2].c_str(), columns.size() == 4 ? columns[3].c_str() : nullptr);
  }
  return true;
}

bool CItemManager::LoadItemDesc(const char* fileName) {
  CMemoryTextFileLoader lines;
  if (!item_manager::ReadTextTable(fileName, &lines)) {
    Tracenf("CItemManager::LoadItemDesc(c_szFileName=%s) - Load Error", fileName);
    return false;
  }

  enum { DESC_VNUM, DESC_NAME, DESC_DESC, DESC_SUMMARY, DESC_COLUMNS };
  std::vector<std::string> columns;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLineByTab(i, &columns)) continue;
    // A short line is filled up with empty columns, so a missing description or summary is set to
    // empty text instead of being read past the end.
    if (columns.size() < DESC_COLUMNS) columns.resize(DESC_COLUMNS);
    DWORD vnum = 0;
    if (!table_text::ReadLeadingVnum(columns[DESC_VNUM], &vnum)) {
      TraceError("CItemManager::LoadItemDesc(%s) - vnum out of range at line %u", fileName, i);
      continue;
    }
    const auto found = m_ItemMap.find(vnum);
    // Unknown vnums are passed over without a trace: a description alone does not make an item.
    if (found == m_ItemMap.end()) continue;
    found->second->SetDescription(item_manager::SnapQuotes(columns[DESC_DESC]));
    found->second->SetSummary(item_manager::SnapQuotes(columns[DESC_SUMMARY]));
  }
  return true;
}

bool CItemManager::LoadItemScale(const char* fileName) {
  CMemoryTextFileLoader lines;
  if (!item_manager::ReadTextTable(fileName, &lines)) return false;

  enum { SCALE_VNUM, SCALE_JOB, SCALE_SEX, SCALE_X, SCALE_Y, SCALE_Z, SCALE_PARTICLE };
  // The percent factor as the table was always read: the single-precision 0.01 widened to double.
  const double percent = static_cast<double>(0.01f);
  std::vector<std::string> columns;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLine(i, &columns, "\t")) continue;
    if (columns.size() != 6 && columns.size() != 7) {
      TraceError(" CItemManager::LoadItemScale(%s) - Error on line %d\n", fileName, static_cast<int>(i));
      continue;
    }
    DWORD vnum = 0;
    if (!table_text::ReadLeadingVnum(columns[SCALE_VNUM], &vnum)) {
      TraceError(" CItemManager::LoadItemScale(%s) - vnum out of range on line %d\n", fileName,
                 static_cast<int>(i));
      continue;
    }
    const std::string& jobName = columns[SCALE_JOB];
    // Any job name not listed below counts as job 0.
    BYTE job = 0;
    if (jobName == "JOB_SHAMAN") {
      job = 3;
    } else if (jobName == "JOB_SURA") {
      job = 2;
    } else if (jobName == "JOB_ASSASSIN") {
      job = 1;
    }
    // Only the first character counts, and only a capital M gives 1; an empty column gives 0.
    const BYTE sex = !columns[SCALE_SEX].empty() && columns[SCALE_SEX].front() == 'M' ? 1 : 0;
    // A column of 150 becomes a scale of about 1.5. The product is formed in double and narrowed
    // once.
    const float x = static_cast<float>(table_text::ReadLeadingValue(columns[SCALE_X]) * percent);
    const float y = static_cast<float>(table_text::ReadLeadingValue(columns[SCALE_Y]) * percent);
    const float z = static_cast<float>(table_text::ReadLeadingValue(columns[SCALE_Z]) * percent);
    // Unlike the three axes this is a plain factor, not a percentage.
    const float particle = columns.size() == 7
                               ? static_cast<float>(table_text::ReadLeadingValue(columns[SCALE_PARTICLE]))
                               : 1.0f;

    // The last vnums of the range end the span: it never wraps onto vnum 0. Counted in 64 bits, where
    // the room above vnum 0 (2^32) does not wrap to nothing.
    const DWORD span =
        static_cast<DWORD>(std::min<uint64_t>(item_manager::kScaleVnumSpan, uint64_t(UINT32_MAX) - vnum + 1));
    // Vnum 1000 sets 1000 to 1004, while 4294967294 has room for two and stops there. Vnums
    // without an item get one, and a later line for the same job and sex replaces the values.
    for (DWORD k = 0; k < span; ++k)
      MakeItemData(vnum + k)->SetItemTableScaleData(job, sex, x, y, z, particle);
  }
  return true;
}

bool CItemManager::LoadShiningTable(const char* fileName) {
  CMemoryTextFileLoader lines;
  if (!item_manager::ReadTextTable(fileName, &lines)) return false;

  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::vector<std::string> columns;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    const std::string& line = lines.GetLineString(i);
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    // The UTF-8 byte order mark is skipped on any line, also after blanks, so that it does not
    // become part of the vnum. A rest shorter than three characters simply compares unequal.
    if (line.compare(start, 3, "\xEF\xBB\xBF") == 0) {
      start += 3;
      while (start < line.size() && isBlank(line[start])) ++start;
    }
    if (start == line.size() || line[start] == '#') continue;

    // Leading tabs are already gone, so an indented line still has its vnum in column 0.
    const std::string rest = line.substr(start);
    if (!nerim::detail::SplitTokens(rest.data(), rest.size(), "\t", &columns)) continue;
    if (columns.size() > item_manager::kShiningMaxColumns) {
      TraceError("CItemManager::LoadShiningTable(%s) - too many columns at line %u (row=%zu max=%u)",
                 fileName, i, columns.size(), static_cast<unsigned>(item_manager::kShiningMaxColumns));
      continue;
    }
    DWORD vnum = 0;
    if (!table_text::ReadWholeVnum(columns[0], &vnum) || vnum == 0) {
      TraceError("CItemManager::LoadShiningTable(%s) - invalid item vnum at line %u", fileName, i);
      continue;
    }
    const auto found = m_ItemMap.find(vnum);
    // Unlike a description, an effect for an unknown vnum is traced; it makes no item either.
    if (found == m_ItemMap.end()) {
      TraceError("CItemManager::LoadShiningTable(%s) - vnum %u fora do item_proto (linha %u)", fileName, vnum,
                 i);
      continue;
    }
    // All three slots are written each time: a line with one file fills slot 0 and empties slots 1
    // and 2, and a repeated vnum replaces the earlier line's files.
    for (BYTE slot = 0; slot < CItemData::ITEM_SHINING_MAX_COUNT; ++slot)
      found->second->SetItemShiningTableData(slot,
                                             slot + 1u < columns.size() ? columns[slot + 1].c_str() : "");
  }
  return true;
}
