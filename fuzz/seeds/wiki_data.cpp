// The encyclopedia's files as our writers make them: a refine table of good and broken lines, drop
// files with gaps, repeats and a group without its number, an item table of last refine levels under
// the fuzz key (and a damaged one), blacklists with a refused line, and monster records of each kind
// the lists take or pass over.
#include <cstring>
#include <tuple>

#include "FuzzSeeds.h"
#include "GameTableFuzz.h"
#include "wiki_data_input.h"
#include "writers/GameTableWriters.h"
#include "writers/WikiFileWriters.h"

NERIM_FUZZ_SEEDS(wiki_data_fuzz) {
  using namespace nerim::test;
  using wiki::DropGroup;
  const std::string refine = wiki::RefineTable({
      "#comment",
      wiki::RefineLine(wiki::RefineColumns({1, {{27001, 2}, {0, 0}, {27002, 3}}, 5000, 90})),
      wiki::RefineLine({"2", "27001", "1"}),
      wiki::RefineLine(wiki::RefineColumns({1, {{27009, 9}}, 5, 5})),
      wiki::RefineLine(wiki::RefineColumns({3, {{99999999999, 1}}, 5, 5})),
  });
  DropGroup gap = DropGroup::Of("sandik", 50082, {{27001, 1}, {27002, 2}});
  gap.keys.push_back({"4", {"27004", "4"}});
  DropGroup nameless = DropGroup::Of("isimsiz", 0, {{27001, 1}});
  nameless.number.reset();
  const std::string chests =
      wiki::WriteSpecialItemGroup({gap, DropGroup::Of("sandik2", 50082, {{12874, 1}}), nameless});
  const std::string mobs = wiki::WriteMobDropItem({DropGroup::Of("kurt", 501, {{11290, 1}}),
                                                   DropGroup::Of("tas", 8001, {{27001, 1}}),
                                                   DropGroup::Of("patron", 601, {{11292, 1}, {11290, 2}})});

  std::vector<ItemTableRecord> items(3);
  items[0].vnum = 19;
  items[0].localeName = "Kilic+9";
  items[0].type = 1;
  items[0].antiFlags = 16;
  items[0].limits[0] = {1, 45};
  items[1].vnum = 12875;
  items[1].localeName = "Migfer+15";
  items[1].type = 2;
  items[1].subType = 1;
  items[2].vnum = 18009;
  items[2].localeName = "Kemer+9";
  items[2].type = 34;
  const std::vector<uint8_t> table = WriteItemTable(items, nerim::fuzz::kFuzzItemProtoKey);
  ItemTableOptions damaged;
  damaged.count = 4000000000u;
  const std::vector<uint8_t> damagedTable = WriteItemTable(items, nerim::fuzz::kFuzzItemProtoKey, damaged);

  std::vector<uint8_t> monsters;
  for (const auto& [vnum, type, rank, level] : std::vector<std::tuple<uint32_t, uint8_t, uint8_t, uint8_t>>{
           {501, 0, 0, 75}, {601, 0, 4, 90}, {8001, 2, 0, 30}, {7022, 0, 0, 5}, {502, 0, 0, 0}}) {
    MobTableRecord mob;
    mob.vnum = vnum;
    mob.type = type;
    mob.rank = rank;
    mob.level = level;
    const MobImage image = MakeMobImage(mob);
    monsters.insert(monsters.end(), image.begin(), image.end());
  }

  // Blacklists with a comment, a refused line and numbers the other files name.
  const std::string itemBlackList = "# hidden\r\n12875\r\nx19\r\n\r\n 18009 \r\n";
  const std::string mobBlackList = "601\r\n99999999999\r\n8001\r\n";

  namespace input = nerim::fuzz::wiki_data;
  seeds.Add("everything", input::Input(refine, chests, mobs, table, itemBlackList, mobBlackList, monsters));
  seeds.Add("the default blacklists", input::Input(refine, chests, mobs, table, "", "", monsters));
  seeds.Add("a damaged item table", input::Input(refine, chests, mobs, damagedTable, "", "", monsters));
  seeds.Add("no files", input::Input("", "", "", {}, "", "", monsters));
}
