// The encyclopedia's data on the fixture locale: the refine table's lines, the item table read a
// second time into the categories, the drop files' groups and keys, and the monster table's records
// sorted into bands as its loader hands them over; damaged item tables, each refused with its
// message while the rest loads, and a count beyond the block, whose records there are read; the
// locale's blacklists in place of the defaults, within their sizes; and the one load ReadData makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PythonNonPlayer.h"
#include "PythonWiki.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "WikiFixture.h"
#include "lzo.h"

namespace nerim::test::items {
namespace {

using Entries = std::vector<std::pair<DWORD, int>>;
using Drops = std::vector<std::pair<DWORD, DWORD>>;

// Keeps the list's order, so one EXPECT_EQ checks content, order and length together.
Entries Of(const CPythonWiki::TRefineList& list) {
  Entries entries;
  for (const CPythonWiki::refine_map& entry : list) entries.push_back({entry.vnum, entry.level});
  return entries;
}

Drops Of(const CPythonWiki::TDropList& list) {
  Drops drops;
  for (const CPythonWiki::special_map& drop : list) drops.push_back({drop.vnum, drop.count});
  return drops;
}

// Each test starts with an empty directory and a wiki that has read nothing. Files appear only
// when a test calls WriteLocale, which lets ReadDataLoadsOnceEvenAfterFailing run without them.
// Monsters come by another way: a test loads mob_proto through its own CPythonNonPlayer after
// ReadData.
class WikiDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    TableKeys_Reset();
    // A CLZO already alive is used as it is; lzo_ then stays null and TearDown leaves the other
    // one alone.
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    wiki_ = std::make_unique<CPythonWiki>();
  }
  // Undoes SetUp in reverse: the wiki goes before the CLZO, and the working directory is left
  // before dir_ is destroyed with the fixture's members.
  void TearDown() override {
    wiki_.reset();
    lzo_.reset();
    cwd_.reset();
  }

  void WriteLocale() {
    for (const auto& [name, bytes] : WikiFiles("tr")) dir_.write(name, bytes);
    dir_.write("locale/tr/mob_proto", WikiMobTable());
  }
  // ReadData("locale/tr") and what it logged.
  std::string ReadData() {
    testing::internal::CaptureStderr();
    wiki_->ReadData("locale/tr");
    return testing::internal::GetCapturedStderr();
  }
  // Whether every category list is empty.
  bool NoCategories() const {
    for (int category = 0; category < CPythonWiki::CATEGORY_COUNT; ++category)
      for (int characterClass = 0; characterClass < CPythonWiki::CLASS_COUNT; ++characterClass)
        if (!wiki_->GetCategoryList(category, characterClass).empty()) return false;
    return true;
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CPythonWiki> wiki_;
};

TEST_F(WikiDataTest, TheLocalesFilesAndTheMonsterTableFillTheLists) {
  WriteLocale();
  const std::string log = ReadData();
  for (const char* message : {
           "CPythonWiki::LoadRefineTable(locale/common/refine_table.txt) - StrangeLine in 2\n",
           "CPythonWiki::LoadRefineTable(locale/common/refine_table.txt) - StrangeLine in 3\n",
           "CPythonWiki::LoadRefineTable(locale/common/refine_table.txt) - number out of range in 6\n",
           "ReadSpecialDropItemFile:Syntax error locale/common/special_item_group.txt : no vnum, node "
           "isimsiz",
           "ReadSpecialDropItemFile:Syntax error locale/common/special_item_group.txt : number out of range "
           "in 1, "
           "node buyuk",
           "ReadMobDropItemFile:Syntax error locale/common/mob_drop_item.txt : no vnum, node bozuk",
       })
    EXPECT_NE(log.find(message), std::string::npos) << message << "\nin:\n" << log;
  EXPECT_EQ(log.find("StrangeLine in 0"), std::string::npos) << "a comment is no strange line";
  EXPECT_EQ(log.find("StrangeLine in 4"), std::string::npos) << "an empty line is no strange line";
  EXPECT_EQ(log.find("LoadItemTable"), std::string::npos) << log;

  // The refine table.
  const CPythonWiki::r_table* first = wiki_->GetRefine(1);
  // Recipe 1 stands in the table twice. The values below are those of its first line; the later
  // one, with nine of 27009 at a cost of 5, must leave them untouched.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->material_vnum[0], 27001);
  EXPECT_EQ(first->material_count[0], 2);
  EXPECT_EQ(first->material_vnum[1], 0);
  EXPECT_EQ(first->material_vnum[2], 27002);
  EXPECT_EQ(first->material_count[2], 3);
  // 2^40 + 1 is 1099511627777; cut to 32 bits it would come out as 1.
  EXPECT_EQ(first->cost, (int64_t{1} << 40) + 1);
  EXPECT_EQ(first->prob, 90);
  // The total is the place of the last filled set: sets 0 and 2 are filled, which gives 3, so a
  // walk over that many sets meets the empty one.
  EXPECT_EQ(first->material_total, 3) << "the last material set counts, the gap does not";
  EXPECT_EQ(wiki_->GetRefine(2), nullptr) << "a number out of its range makes the line malformed";
  EXPECT_EQ(wiki_->GetRefine(9), nullptr) << "lines of 14 and 16 fields";
  ASSERT_NE(wiki_->GetRefine(3), nullptr);
  EXPECT_EQ(wiki_->GetRefine(3)->material_total, 1);
  ASSERT_NE(wiki_->GetRefine(4), nullptr);
  EXPECT_EQ(wiki_->GetRefine(4)->material_total, 5);
  EXPECT_EQ(wiki_->GetRefine(4)->cost, -7);

  // The categories: the last refine levels only, highest level first, by class.
  struct CategoryCase {
    // GetCategoryList takes the category before the class, the reverse of the Python functions.
    int category;
    int characterClass;
    Entries entries;
  };
  // Four items must not show up: 39 has no refine suffix, 12869 stops short of its range's last
  // level, 12815 is on the default blacklist, and 27009 has a type without a category. The bow's
  // level is 30 because its first limit, of another type, is passed over; the belt has no limits
  // and so level 0.
  const CategoryCase kCategories[] = {
      {0, 0, {{kSuraBladeVnum, 45}, {kBowVnum, 30}}},
      {0, 1, {{kSuraBladeVnum, 45}, {kBowVnum, 30}}},
      {0, 2, {{kSuraBladeVnum, 45}, {kBowVnum, 30}}},
      {0, 3, {{kBowVnum, 30}}},  // the sura's anti-flag
      {2, 0, {{kGoldHelmetVnum, 60}}},
      {2, 3, {{kGoldHelmetVnum, 60}}},
      {8, 1, {{kBeltVnum, 0}}},
      {1, 0, {}},
      {9, 0, {}},
  };
  for (const CategoryCase& c : kCategories) {
    SCOPED_TRACE("category " + std::to_string(c.category) + ", class " + std::to_string(c.characterClass));
    EXPECT_EQ(Of(wiki_->GetCategoryList(c.category, c.characterClass)), c.entries);
  }
  EXPECT_EQ(Of(wiki_->GetCategoryList(10, 0)), Entries{});
  EXPECT_EQ(Of(wiki_->GetCategoryList(0, 4)), Entries{});

  // The drop files.
  EXPECT_EQ(Of(wiki_->GetChestDrops(50082)), (Drops{{27001, 1}, {27002, 2}, {27005, 1}}));
  // Key 2 of this group has one value and key 3 names item 0; both are skipped without ending the
  // group, so key 4 still counts. In 50082 key 3 is missing, which does end the group, and 27004
  // under key 4 is not read.
  EXPECT_EQ(Of(wiki_->GetChestDrops(50070)), (Drops{{12874, 1}, {12875, 1}}));
  EXPECT_EQ(Of(wiki_->GetChestDrops(50186)), (Drops{{27001, 3}}));
  // Five groups make three chests: two share 50082 and are joined in file order, and the one
  // without a number adds nothing.
  EXPECT_EQ(wiki_->GetChestDropMap().size(), 3u);
  EXPECT_EQ(Of(wiki_->GetMobDrops(kBossVnum)), (Drops{{11290, 1}, {11292, 1}}));
  EXPECT_EQ(Of(wiki_->GetMobDrops(kNoDropsVnum)), Drops{});

  // Nothing is listed before the monster table comes.
  EXPECT_TRUE(wiki_->GetMonsterList(0).empty());
  // Loading the monster table passes its records to the living wiki. It has to come after
  // ReadData, since the drops and the blacklist read there decide which monsters are listed.
  CPythonNonPlayer monsters;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(monsters.LoadNonPlayerData("locale/tr/mob_proto"));
  testing::internal::GetCapturedStderr();
  struct BandCase {
    const char* name;
    const CPythonWiki::TRefineList& list;
    Entries entries;
  };
  // Levels 75 and 76 lie on either side of the border between bands 0 and 1. Number 512 precedes
  // 511 because monsters of one level keep the table's order. Ranks 1 and 2 still count as
  // monsters, rank 4 as a boss, type 2 as a stone. Left out are 503 of level 0, 504 without drops,
  // 7022 on the default blacklist, 4250, and 20001 of type 1.
  const BandCase kBands[] = {
      {"monsters, band 0",
       wiki_->GetMonsterList(0),
       {{kFirstLevel20Vnum, 20}, {kSecondLevel20Vnum, 20}, {kLevel75Vnum, 75}}},
      {"monsters, band 1", wiki_->GetMonsterList(1), {{kLevel76Vnum, 76}}},
      {"monsters, band 2", wiki_->GetMonsterList(2), {{kLevel120Vnum, 120}}},
      {"bosses, band 0", wiki_->GetBossList(0), {}},
      {"bosses, band 1", wiki_->GetBossList(1), {{kBossVnum, 90}}},
      {"stones, band 0", wiki_->GetStoneList(0), {{kStone30Vnum, 30}, {kStone45Vnum, 45}}},
      {"stones, band 1", wiki_->GetStoneList(1), {}},
      {"band 3", wiki_->GetMonsterList(3), {}},
  };
  for (const BandCase& c : kBands) EXPECT_EQ(Of(c.list), c.entries) << c.name;
}

TEST_F(WikiDataTest, DamagedItemTablesAreRefusedWithTheirMessageAndTheRestLoads) {
  static const unsigned int kOtherKey[4] = {1, 2, 3, 4};
  ItemTableOptions version2;
  version2.version = 2;
  ItemTableOptions record152;
  record152.stride = 152;
  ItemTableOptions magic;
  magic.magic = "ABCD";
  ItemTableOptions packedPastFile;
  packedPastFile.packedSize = 1u << 30;
  ItemTableOptions countPastBlock;
  countPastBlock.count = 9;  // eight records in the block
  ItemTableOptions countOverflowing;
  // 2147483647 x 156 is 335007448932; kept to 32 bits that is 4294967140, or -156 when signed. The
  // number of records read comes from the block instead: 1248 / 156 = 8.
  countOverflowing.count = 0x7FFFFFFF;  // times 156 past 32 bits
  ItemTableOptions otherKey;
  otherKey.blockKey = kOtherKey;
  ItemTableOptions older;
  older.older = true;
  ItemTableOptions shortHead;
  shortHead.truncateTo = 10;
  struct Case {
    const char* name;
    ItemTableOptions options;
    bool refused;         // else the categories fill
    const char* message;  // null: nothing about the table is logged
  };
  const Case kCases[] = {
      {"version 2", version2, true, "invalid item_proto[locale/tr/item_proto] VERSION[2]"},
      {"records of 152 bytes", record152, true,
       "invalid item_proto[locale/tr/item_proto] STRIDE[152] != sizeof(SItemTable)"},
      {"magic ABCD", magic, true, "invalid item proto type locale/tr/item_proto"},
      {"a packed size past the file", packedPastFile, true,
       "packed size 1073741824 past the end of the file"},
      {"a head cut short", shortHead, true, "shorter than its header"},
      {"another key", otherKey, true, "CPythonWiki - LoadItemTable(locale/tr/item_proto) Error"},
      // A count beyond the block reads the records that are there.
      {"a count past the block", countPastBlock, false,
       "COUNT[9] records of 156 bytes, block of 1248 bytes: the 8 there are read"},
      {"a count whose records overflow", countOverflowing, false,
       "COUNT[2147483647] records of 156 bytes, block of 1248 bytes: the 8 there are read"},
      {"the older form", older, false, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // WriteLocale writes an intact item_proto too, so the damaged one has to be written after it.
    WriteLocale();
    dir_.write("locale/tr/item_proto", [&] {
      const std::vector<uint8_t> bytes = WriteItemTable(WikiItems(), TableKeys_GetItemProtoKey(), c.options);
      return std::string(bytes.begin(), bytes.end());
    }());
    // The old wiki is destroyed before the new one is built, as assigning straight from
    // make_unique would have two singletons alive at once. Each case needs a new one because
    // ReadData loads only once.
    wiki_.reset();
    wiki_ = std::make_unique<CPythonWiki>();
    const std::string log = ReadData();
    if (c.message)
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("LoadItemTable"), std::string::npos) << log;
    // Looks for the loader's final error line whatever message the case expects. A table that logs
    // a message but is still read, as with a count of 9, is told apart from a refused one this
    // way.
    const bool failed =
        log.find("CPythonWiki - LoadItemTable(locale/tr/item_proto) Error") != std::string::npos;
    EXPECT_EQ(failed, c.refused) << log;
    if (c.refused) {
      EXPECT_TRUE(NoCategories());
    } else {
      EXPECT_EQ(Of(wiki_->GetCategoryList(0, 3)), (Entries{{kBowVnum, 30}}));
      EXPECT_EQ(Of(wiki_->GetCategoryList(2, 0)), (Entries{{kGoldHelmetVnum, 60}}));
      EXPECT_EQ(Of(wiki_->GetCategoryList(8, 1)), (Entries{{kBeltVnum, 0}}));
    }
    EXPECT_NE(wiki_->GetRefine(1), nullptr) << "the refine table still loads";
    EXPECT_EQ(wiki_->GetChestDropMap().size(), 3u) << "the drop files still load";
  }
}

// Numbers first, first + 1, ... count of them, a line each.
std::string NumberLines(DWORD first, DWORD count) {
  std::string text;
  for (DWORD i = 0; i < count; ++i) text += std::to_string(first + i) + "\r\n";
  return text;
}

// A file that exists replaces its default list whole, even when it holds no number: with only a
// comment in it, 9510 and 7022 are no longer blacklisted.
TEST_F(WikiDataTest, TheLocalesBlacklistsTakeThePlaceOfTheDefaults) {
  constexpr const char* kItemFile = "locale/common/wiki_item_blacklist.txt";
  constexpr const char* kMobFile = "locale/common/wiki_mob_blacklist.txt";
  struct Case {
    const char* name;
    const char* itemFile;  // null: none
    const char* mobFile;
    std::vector<DWORD> items, notItems, monsters, notMonsters;
    std::vector<const char*> messages;
    // What the lists leave on the pages: the fully refined helmets (the hidden one of level 0 after
    // the gold one of 60) and the first band's monsters, lowest level first (7022 of level 10 and 501
    // of level 75 are the ones the lists may hold).
    Entries helmets, monstersOfBand0;
  };
  const Entries kGold = {{kGoldHelmetVnum, 60}};
  const Entries kGoldAndHidden = {{kGoldHelmetVnum, 60}, {kHiddenHelmetVnum, 0}};
  // 7022 has drops in the fixture, so the blacklist alone keeps it off band 0; 4250 is missing
  // from both lists, as it stays out whatever the files say.
  const Entries kBand0Without7022 = {{kFirstLevel20Vnum, 20}, {kSecondLevel20Vnum, 20}, {kLevel75Vnum, 75}};
  const Entries kBand0Whole = {
      {kBlacklistedVnum, 10}, {kFirstLevel20Vnum, 20}, {kSecondLevel20Vnum, 20}, {kLevel75Vnum, 75}};
  const std::string items300 = "# more than the list holds\r\n" + NumberLines(100000, 300);
  const std::string monsters140 = NumberLines(200000, 140);
  // 284 numbers and the hidden helmet make exactly 285. The helmet is in the last place, so its
  // absence from the helmets' page shows that this place counts.
  const std::string items285 = NumberLines(100000, 284) + "12815\r\n";
  const std::string monsters135 = NumberLines(200000, 135);
  const Case kCases[] = {
      {"the defaults",
       nullptr,
       nullptr,
       {9510, 12549, kHiddenHelmetVnum},
       {kSuraBladeVnum},
       {7022, 8630},
       {kLevel75Vnum},
       {},
       kGold,
       kBand0Without7022},
      {"a locale's lists",
       "# hidden pages\r\n\r\n  19 \r\n12875\r\nx12\r\n12875\r\n4294967296\r\n",
       "501\r\n",
       {kSuraBladeVnum, kGoldHelmetVnum},
       {9510, kHiddenHelmetVnum, 12},
       {kLevel75Vnum},
       {7022, 8630},
       {"CPythonWiki::ReadBlackList(locale/common/wiki_item_blacklist.txt) - not a number in 4\n",
        "CPythonWiki::ReadBlackList(locale/common/wiki_item_blacklist.txt) - not a number in 6\n"},
       {{kHiddenHelmetVnum, 0}},
       {{kBlacklistedVnum, 10}, {kFirstLevel20Vnum, 20}, {kSecondLevel20Vnum, 20}}},
      {"lists of nothing",
       "# none\r\n",
       "# none\r\n",
       {},
       {9510, kHiddenHelmetVnum},
       {},
       {7022},
       {},
       kGoldAndHidden,
       kBand0Whole},
      {"as many as the lists hold",
       items285.c_str(),
       monsters135.c_str(),
       {100000, 100283, kHiddenHelmetVnum},
       {9510},
       {200000, 200134},
       {7022},
       {},
       kGold,
       kBand0Whole},
      {"more than the lists hold",
       items300.c_str(),
       monsters140.c_str(),
       {100000, 100284},
       {100285, 100299},
       {200000, 200134},
       {200135, 200139},
       {"wiki_item_blacklist.txt) - more than 285 numbers: line 286 and after passed over\n",
        "wiki_mob_blacklist.txt) - more than 135 numbers: line 135 and after passed over\n"},
       kGoldAndHidden,
       kBand0Whole},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share the directory, so a list left by the one before would stand in for a missing
    // file. The result is ignored because there may be nothing to remove.
    std::remove(dir_.file(kItemFile).c_str());
    std::remove(dir_.file(kMobFile).c_str());
    WriteLocale();
    if (c.itemFile) dir_.write(kItemFile, c.itemFile);
    if (c.mobFile) dir_.write(kMobFile, c.mobFile);
    wiki_.reset();
    wiki_ = std::make_unique<CPythonWiki>();
    const std::string log = ReadData();
    for (const char* message : c.messages) EXPECT_NE(log.find(message), std::string::npos) << message << log;
    if (c.messages.empty()) {
      EXPECT_EQ(log.find("ReadBlackList"), std::string::npos) << log;
    }
    for (DWORD vnum : c.items) EXPECT_TRUE(wiki_->IsBlackListedItem(vnum)) << vnum;
    for (DWORD vnum : c.notItems) EXPECT_FALSE(wiki_->IsBlackListedItem(vnum)) << vnum;
    for (DWORD vnum : c.monsters) EXPECT_TRUE(wiki_->IsBlackListedMonster(vnum)) << vnum;
    for (DWORD vnum : c.notMonsters) EXPECT_FALSE(wiki_->IsBlackListedMonster(vnum)) << vnum;

    // The lists filter the pages.
    EXPECT_EQ(Of(wiki_->GetCategoryList(2, 0)), c.helmets);
    CPythonNonPlayer monsters;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(monsters.LoadNonPlayerData("locale/tr/mob_proto"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Of(wiki_->GetMonsterList(0)), c.monstersOfBand0);
  }
}

TEST_F(WikiDataTest, ReadDataLoadsOnceEvenAfterFailing) {
  const std::string log = ReadData();
  const size_t refine =
      log.find("CPythonApplication - CPythonWiki::LoadRefineTable(locale/common/refine_table.txt)");
  const size_t items = log.find("CPythonWiki - LoadItemTable(locale/tr/item_proto) Error");
  // Checked first because npos is the largest size_t: a missing item message would otherwise
  // satisfy the comparison below.
  ASSERT_NE(refine, std::string::npos) << log;
  ASSERT_NE(items, std::string::npos) << log;
  EXPECT_LT(refine, items) << "the refine table is read first";
  // IsLoaded tells that the load was tried, not that it succeeded.
  EXPECT_TRUE(wiki_->IsLoaded());

  // From here the files are present, so the empty results below come from the second call being
  // skipped and not from missing files.
  WriteLocale();
  EXPECT_EQ(ReadData(), "") << "a second call does nothing";
  EXPECT_EQ(wiki_->GetRefine(1), nullptr);
  EXPECT_TRUE(wiki_->GetChestDropMap().empty());
  EXPECT_TRUE(NoCategories());

  // Without the monster drops no monster is listed at all.
  CPythonNonPlayer monsters;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(monsters.LoadNonPlayerData("locale/tr/mob_proto"));
  testing::internal::GetCapturedStderr();
  for (int band = 0; band < CPythonWiki::BAND_COUNT; ++band) {
    EXPECT_TRUE(wiki_->GetMonsterList(band).empty());
    EXPECT_TRUE(wiki_->GetStoneList(band).empty());
    EXPECT_TRUE(wiki_->GetBossList(band).empty());
  }
}

}  // namespace
}  // namespace nerim::test::items
