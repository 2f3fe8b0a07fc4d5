// The encyclopedia's readers over one input split into its files (see seeds/wiki_data_input.h): the
// refine table, the chests' and monsters' drop files, the item table and the two blacklists read by
// ReadData, then
// fuzzed monster records handed over as the monster table's loader hands them, and every list and
// search read back (nothing blacklisted is listed). A new encyclopedia an input (it reads its files
// once).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ActorFuzzWorld.h"
#include "PythonNonPlayer.h"
#include "PythonWiki.h"
#include "TableKeys.h"
#include "lzo.h"
#include "seeds/GameTableFuzz.h"
#include "seeds/wiki_data_input.h"

namespace wiki_data_fuzz {

namespace input = nerim::fuzz::wiki_data;

// The lists a band or category holds are sorted as the encyclopedia promises.
void CheckSorted(const CPythonWiki::TRefineList& list, bool highestFirst) {
  for (size_t i = 1; i < list.size(); ++i) {
    const unsigned before = static_cast<unsigned>(list[i - 1].level);
    const unsigned after = static_cast<unsigned>(list[i].level);
    if (highestFirst ? before < after : before > after) __builtin_trap();
  }
}

}  // namespace wiki_data_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wiki_data_fuzz;
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("wiki-data-fuzz");
  static CLZO* lzo = new CLZO;
  (void)world;
  (void)lzo;
  TableKeys_SetItemProtoKey(nerim::fuzz::kFuzzItemProtoKey);
  if (size < input::kHeadSize || size > (1u << 18)) return 0;

  size_t at = input::kHeadSize;
  const char* kFiles[input::kPartCount] = {
      "locale/common/refine_table.txt",        "locale/common/special_item_group.txt",
      "locale/common/mob_drop_item.txt",       "locale/fuzz/item_proto",
      "locale/common/wiki_item_blacklist.txt", "locale/common/wiki_mob_blacklist.txt"};
  for (size_t part = 0; part < input::kPartCount; ++part) {
    const size_t length = std::min<size_t>(data[2 * part] | data[2 * part + 1] << 8, size - at);
    if (!nerim::fuzz::WriteFuzzFile(kFiles[part], data + at, length)) return 0;
    at += length;
  }

  CPythonWiki* wiki = new CPythonWiki;
  wiki->ReadData("locale/fuzz");
  CPythonNonPlayer::SMobTable_r255 record;
  for (; size - at >= input::kMonsterRecordSize; at += input::kMonsterRecordSize) {
    std::memcpy(&record, data + at, sizeof record);
    wiki->LoadMonster(record);
  }
  wiki->ListReverse();

  // Every listed monster drops something; the lists are in their order.
  for (int band = 0; band < CPythonWiki::BAND_COUNT; ++band) {
    for (const CPythonWiki::TRefineList* list :
         {&wiki->GetMonsterList(band), &wiki->GetBossList(band), &wiki->GetStoneList(band)}) {
      CheckSorted(*list, false);
      for (const CPythonWiki::refine_map& entry : *list)
        if (wiki->GetMobDrops(entry.vnum).empty() || wiki->IsBlackListedMonster(entry.vnum)) __builtin_trap();
    }
  }
  for (int category = 0; category < CPythonWiki::CATEGORY_COUNT; ++category)
    for (int characterClass = 0; characterClass < CPythonWiki::CLASS_COUNT; ++characterClass) {
      CheckSorted(wiki->GetCategoryList(category, characterClass), true);
      for (const CPythonWiki::refine_map& entry : wiki->GetCategoryList(category, characterClass))
        if (wiki->IsBlackListedItem(entry.vnum)) __builtin_trap();
    }
  // The searches find what the maps hold, each number once.
  for (const CPythonWiki::TDropMap* map : {&wiki->GetChestDropMap(), &wiki->GetMobDropMap()}) {
    for (const auto& [owner, drops] : *map) {
      if (drops.empty()) __builtin_trap();
      const std::vector<DWORD> found = CPythonWiki::FindDroppers(*map, drops.front().vnum, true);
      if (std::find(found.begin(), found.end(), owner) == found.end()) __builtin_trap();
      if (std::adjacent_find(found.begin(), found.end()) != found.end()) __builtin_trap();
    }
  }
  delete wiki;
  return 0;
}
