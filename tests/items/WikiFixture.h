// The encyclopedia's fixture locale, written by our own writers: a refine table with good and
// broken lines, an item table of fully refined and other items, the chests' and monsters' drop files
// with gaps, repeats and a group without its number, and a monster table with a monster of each kind
// the lists take or pass over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writers/GameTableWriters.h"

namespace nerim::test::items {

// Items of the table.
enum : uint32_t {
  kSuraBladeVnum = 19,        // "+9", level 45 by its first limit, not for suras
  kBowVnum = 29,              // "+9", level 30 by its second limit
  kPlainSwordVnum = 39,       // no refine level in its name
  kGoldHelmetVnum = 12875,    // "+15", the last level of its range
  kShortHelmetVnum = 12869,   // "+9", but its range goes to +15
  kHiddenHelmetVnum = 12815,  // "+15", blacklisted
  kBeltVnum = 18009,          // "+9"
  kPotionPlusVnum = 27009,    // "+9", of no category
};

// Monsters of the table.
enum : uint32_t {
  kLevel75Vnum = 501,
  kLevel76Vnum = 502,
  kLevel0Vnum = 503,
  kNoDropsVnum = 504,
  kLevel120Vnum = 505,
  kBossVnum = 601,  // rank 4, level 90
  kStone45Vnum = 8001,
  kStone30Vnum = 8002,
  kBlacklistedVnum = 7022,
  kInRangeVnum = 4250,
  kNpcVnum = 20001,         // type 1, with drops
  kFirstLevel20Vnum = 512,  // two of level 20, in this order in the table
  kSecondLevel20Vnum = 511,
};

// The line numbers (0-based) of the refine table's broken lines.
constexpr int kRefine14FieldsLine = 2;
constexpr int kRefine16FieldsLine = 3;
constexpr int kRefineOutOfRangeLine = 6;

std::vector<ItemTableRecord> WikiItems();
std::vector<MobTableRecord> WikiMonsters();
std::string WikiRefineTable();
std::string WikiSpecialItemGroup();
std::string WikiMobDropItem();

// The encyclopedia's four files by name, the item table below "locale/<locale>/" under the build's
// key (the monster table is not one of them: WikiMobTable).
std::map<std::string, std::string> WikiFiles(const std::string& locale);
std::string WikiMobTable();

}  // namespace nerim::test::items
