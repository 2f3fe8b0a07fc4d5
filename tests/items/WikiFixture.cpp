/*
 * Builds the contents of the encyclopedia's files in memory and writes nothing to disk. Item and
 * Mob make records with plain defaults, and the table functions change only fields that decide
 * whether and where an entry is listed. The text files start from well-formed lines and groups,
 * some of which are then damaged. The binary tables are packed with the keys TableKeys gives at
 * the time of the call, so a test resets the keys before it calls these functions.
 */
#include "WikiFixture.h"

#include "TableKeys.h"
#include "writers/WikiFileWriters.h"

namespace nerim::test::items {

namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

ItemTableRecord Item(uint32_t vnum, const std::string& name, uint8_t type, uint8_t subType) {
  ItemTableRecord item;
  item.vnum = vnum;
  item.name = name;
  item.localeName = name;
  item.type = type;
  item.subType = subType;
  return item;
}

MobTableRecord Mob(uint32_t vnum, uint8_t type, uint8_t rank, uint8_t level) {
  MobTableRecord mob;
  mob.vnum = vnum;
  mob.name = "mob" + std::to_string(vnum);
  mob.localeName = mob.name;
  mob.type = type;
  mob.rank = rank;
  mob.level = level;
  return mob;
}

}  // namespace

std::vector<ItemTableRecord> WikiItems() {
  ItemTableRecord sura = Item(kSuraBladeVnum, "Sura kilici+9", 1, 0);
  sura.antiFlags = 16;
  sura.limits[0] = {1, 45};
  ItemTableRecord bow = Item(kBowVnum, "Av yayi+9", 1, 2);
  // A limit of another type comes first, so the level has to be looked for by type: 30 from the
  // second limit, not 99.
  bow.limits[0] = {2, 99};
  bow.limits[1] = {1, 30};
  ItemTableRecord gold = Item(kGoldHelmetVnum, "Altin migfer+15", 2, 1);
  gold.limits[0] = {1, 60};
  return {
      sura,
      bow,
      Item(kPlainSwordVnum, "Duz kilic", 1, 0),
      gold,
      Item(kShortHelmetVnum, "Kisa migfer+9", 2, 1),
      Item(kHiddenHelmetVnum, "Gizli migfer+15", 2, 1),
      Item(kBeltVnum, "Kemer+9", 34, 0),
      Item(kPotionPlusVnum, "Iksir+9", 3, 0),
  };
}

// The levels are out of order, 76 before 75 and 45 before 30, so a list in level order has been
// sorted. 512 comes before 511, which shows whether the sort keeps the table's order among equal
// levels.
std::vector<MobTableRecord> WikiMonsters() {
  return {
      Mob(kLevel76Vnum, 0, 0, 76),       Mob(kLevel75Vnum, 0, 1, 75),   Mob(kLevel0Vnum, 0, 0, 0),
      Mob(kNoDropsVnum, 0, 0, 10),       Mob(kLevel120Vnum, 0, 2, 120), Mob(kBossVnum, 0, 4, 90),
      Mob(kStone45Vnum, 2, 0, 45),       Mob(kStone30Vnum, 2, 0, 30),   Mob(kBlacklistedVnum, 0, 0, 10),
      Mob(kInRangeVnum, 0, 0, 10),       Mob(kNpcVnum, 1, 0, 10),       Mob(kFirstLevel20Vnum, 0, 0, 20),
      Mob(kSecondLevel20Vnum, 0, 0, 20),
  };
}

std::string WikiRefineTable() {
  using wiki::RefineColumns;
  using wiki::RefineLine;
  // One column short of a full line, while the next has one too many. Both use id 9, which no good
  // line has, so GetRefine(9) stays null only if both are refused.
  std::vector<std::string> fourteen = RefineColumns({9, {{27001, 1}}, 10, 100});
  fourteen.pop_back();
  std::vector<std::string> sixteen = RefineColumns({9, {{27001, 1}}, 10, 100});
  sixteen.push_back("0");
  std::vector<std::string> outOfRange = RefineColumns({2, {{27001, 1}}, 10, 100});
  // Column 0 is the id, so this is the first material's number; 99999999999 is above 4294967295,
  // the most 32 bits hold.
  outOfRange[1] = "99999999999";
  // The position of each line is its logged number; a line added in the middle shifts the
  // constants in WikiFixture.h and the numbers the tests expect.
  return wiki::RefineTable({
      "#id\tmaterial1\tcount1\t...",
      RefineLine(RefineColumns({1, {{27001, 2}, {0, 0}, {27002, 3}}, (int64_t{1} << 40) + 1, 90})),
      RefineLine(fourteen),
      RefineLine(sixteen),
      "",
      RefineLine(RefineColumns({1, {{27009, 9}}, 5, 5})),  // the first recipe of an id stays
      RefineLine(outOfRange),
      RefineLine(RefineColumns({3, {{27001, 1}}, 500, 100})),
      RefineLine(RefineColumns({4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, -7, 0})),
  });
}

std::string WikiSpecialItemGroup() {
  using wiki::DropGroup;
  DropGroup gap = DropGroup::Of("sandik_a", 50082, {{27001, 1}, {27002, 2}});
  gap.keys.push_back({"4", {"27004", "4"}});  // after the gap at 3: not read
  DropGroup odd = DropGroup::Of("sandik_b", 50070, {{12874, 1}});
  odd.keys.push_back({"2", {"27003"}});   // one value: passed over
  odd.keys.push_back({"3", {"0", "5"}});  // item 0: passed over
  odd.keys.push_back({"4", {"12875", "1"}});
  DropGroup nameless = DropGroup::Of("isimsiz", 0, {{27001, 1}});
  nameless.number.reset();
  DropGroup big = DropGroup::Of("buyuk", 50186, {});
  // The count 99999999999 does not fit, so key 1 is skipped and key 2 still gives three of 27001.
  big.keys = {{"1", {"27001", "99999999999"}}, {"2", {"27001", "3"}}};
  return wiki::WriteSpecialItemGroup({
      gap,
      odd,
      DropGroup::Of("sandik_c", 50082, {{27005, 1}}),  // the same chest again: appended
      nameless,
      big,
  });
}

std::string WikiMobDropItem() {
  using wiki::DropGroup;
  DropGroup nameless = DropGroup::Of("bozuk", 0, {{27001, 1}});
  nameless.number.reset();
  // 504 has no group, which is what keeps it off the lists. The other monsters that stay out have
  // drops, so their level, type or number must be the reason.
  return wiki::WriteMobDropItem({
      DropGroup::Of("kurt", kLevel75Vnum, {{11290, 1}, {27001, 5}}),
      DropGroup::Of("ayi", kLevel76Vnum, {{11295, 1}}),
      DropGroup::Of("patron", kBossVnum, {{11290, 1}, {11292, 1}}),
      DropGroup::Of("dev", kLevel120Vnum, {{11300, 1}}),
      DropGroup::Of("sifir", kLevel0Vnum, {{27001, 1}}),
      DropGroup::Of("tas45", kStone45Vnum, {{27001, 1}}),
      DropGroup::Of("tas30", kStone30Vnum, {{27001, 2}}),
      DropGroup::Of("yasak", kBlacklistedVnum, {{27001, 1}}),
      DropGroup::Of("aralik", kInRangeVnum, {{27001, 1}}),
      DropGroup::Of("npc", kNpcVnum, {{27001, 1}}),
      DropGroup::Of("yirmi_b", kSecondLevel20Vnum, {{27002, 1}}),
      DropGroup::Of("yirmi_a", kFirstLevel20Vnum, {{27002, 1}}),
      nameless,
  });
}

std::map<std::string, std::string> WikiFiles(const std::string& locale) {
  return {
      {"locale/common/refine_table.txt", WikiRefineTable()},
      {"locale/common/special_item_group.txt", WikiSpecialItemGroup()},
      {"locale/common/mob_drop_item.txt", WikiMobDropItem()},
      {"locale/" + locale + "/item_proto", Text(WriteItemTable(WikiItems(), TableKeys_GetItemProtoKey()))},
  };
}

std::string WikiMobTable() {
  std::vector<MobImage> images;
  for (const MobTableRecord& mob : WikiMonsters()) images.push_back(MakeMobImage(mob));
  return Text(WriteMobTable(images, TableKeys_GetMobProtoKey()));
}

}  // namespace nerim::test::items
