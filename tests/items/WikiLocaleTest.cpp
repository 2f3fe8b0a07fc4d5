// The encyclopedia as the game fills it: the application's LoadLocaleData on the fixture locale
// (the encyclopedia's files first, then the item and monster tables, whose records reach it), and the
// wiki module from Python over what it holds: each function's answers, defaults and argument errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FeatureWindowTest.h"
#include "ItemManager.h"
#include "PythonApplication.h"
#include "PythonWiki.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "WikiFixture.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::items {
namespace {

// Puts a whole locale into an empty directory and then builds the application. No wiki is made
// here by hand: the test asserts that one exists once the locale has loaded.
class WikiLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFeatureModules();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    TableKeys_Reset();
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    for (const auto& [name, bytes] : WikiFiles("tr")) dir_.write(name, bytes);
    // WikiFiles leaves the monster table out, so it is written on its own, under the key in force
    // after TableKeys_Reset.
    dir_.write("locale/tr/mob_proto", WikiMobTable());
    // What LoadLocaleData needs besides, so that it completes.
    dir_.write("locale/tr/locale_string.txt", "HELLO\tMerhaba\r\n");
    dir_.write("locale/tr/locale_quest.txt", "QUEST\tGorev\r\n");
    dir_.write("locale/tr/locale_quiz.txt", "1\tQUIZ\tSoru\r\n");
    // Each scale file holds one row, for an item and a monster that the fixture's tables contain.
    dir_.write("locale/common/item_scale.txt",
               WriteTextTable({ItemScaleRow(kBowVnum, "JOB_SURA", "M", "150", "150", "150")}));
    dir_.write("locale/common/mob_scale.txt", WriteTextTable({MobScaleRow(kLevel75Vnum, "1", "1", "1")}));
    // One skill is enough, with the same number in the description and in the table.
    SkillDescLine skill;
    skill.vnum = "1";
    skill.name = "Kesik";
    SkillTableLine skillRow;
    skillRow.vnum = "1";
    dir_.write("locale/tr/SkillDesc.txt", SkillDescText({skill}));
    dir_.write("locale/common/SkillTable.txt", SkillTableText({skillRow}));
    app_ = std::make_unique<CPythonApplication>();
  }
  // The application goes first, while the CLZO and the working directory it loaded with are still
  // there.
  void TearDown() override {
    app_.reset();
    lzo_.reset();
    cwd_.reset();
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CPythonApplication> app_;
};

// Loads once and then asks everything of the one filled wiki. The cases run in order on the same
// state, so a case must not change what a later one reads.
TEST_F(WikiLocaleTest, LoadLocaleDataFillsTheEncyclopediaThatTheModuleReads) {
  testing::internal::CaptureStderr();
  const bool loaded = LoadLocaleData("locale/tr");
  const std::string log = testing::internal::GetCapturedStderr();
  // The log is printed on failure, since it was captured and would not show otherwise.
  ASSERT_TRUE(loaded) << log;
  // The encyclopedia read its files before the tables: its refine line comes before the monster
  // table's.
  const size_t refine = log.find("StrangeLine in 2");
  const size_t monsters = log.find("LoadNonPlayerData: locale/tr/mob_proto");
  // Both must be found before their places are compared, as npos is the largest size_t and a
  // missing monster line would pass.
  ASSERT_NE(refine, std::string::npos) << log;
  ASSERT_NE(monsters, std::string::npos) << log;
  EXPECT_LT(refine, monsters);
  // The pointer is tested first, so Instance is reached only when a wiki exists.
  ASSERT_TRUE(CSingleton<CPythonWiki>::ms_singleton && CPythonWiki::Instance().IsLoaded());

  struct Case {
    // A Python expression; several calls separated by commas give one tuple, so one answer covers
    // them all.
    const char* call;
    // The value as Python writes it, with the L of a long after the 64-bit cost, or the
    // exception's name when a call raises.
    const char* answer;
  };
  // IsBlackList answers the other way round: 0 for the blacklisted 9510 and 12815, 1 for 11. A
  // position past a list's end or below 0 gives 0 or (0, 0), not an error. For costumes, 259 is
  // 256 + 3 and so answers as 3. With True, the drop queries take in the item's other refine
  // levels: 11290 also finds 502, which drops 11295, and 12860 finds the chest with 12874 and
  // 12875. Monster 601 drops both 11290 and 11292 and is still named once.
  const Case kCases[] = {
      // 0: recipes.
      {"wiki.GetRefineItems(1)", "(1, 27001, 2, 0, 0, 27002, 3, 0, 0, 0, 0, 1099511627777L, 90, 3)"},
      {"wiki.GetRefineItems(2), wiki.GetRefineItems(77)", "(0, 0)"},
      {"wiki.GetRefineItems('1')", "TypeError"},
      // 1: the blacklist.
      {"wiki.IsBlackList(9510, 0, 0), wiki.IsBlackList(12815, 5, 5), wiki.IsBlackList(11, 0, 0)",
       "(0, 0, 1)"},
      {"wiki.IsBlackList(11, -1, 0)", "TypeError"},
      {"wiki.IsBlackList(-11, 0, 0)", "TypeError"},
      {"wiki.IsBlackList(11, 0)", "TypeError"},
      // 2, 3: categories by (class, category).
      {"wiki.GetCategorySize(0, 0), wiki.GetCategorySize(3, 0), wiki.GetCategorySize(1, 2)", "(2, 1, 1)"},
      {"wiki.GetCategorySize(4, 0), wiki.GetCategorySize(0, 10), wiki.GetCategorySize(0, -1)", "(0, 0, 0)"},
      {"wiki.GetCategoryData(0, 0, 0), wiki.GetCategoryData(0, 0, 1), wiki.GetCategoryData(3, 0, 0)",
       "(19, 29, 29)"},
      {"wiki.GetCategoryData(2, 8, 0), wiki.GetCategoryData(0, 0, 2), wiki.GetCategoryData(0, 0, -1)",
       "(18009, 0, 0)"},
      {"wiki.GetCategoryData(0, 0)", "TypeError"},
      // 4 to 7, 10, 11: bands.
      {"wiki.GetBossSize(0), wiki.GetBossSize(1), wiki.GetBossSize(3), wiki.GetBossSize(4)", "(0, 1, 7, 0)"},
      {"wiki.GetBossData(1, 0), wiki.GetBossData(3, 0), wiki.GetBossData(3, 6), wiki.GetBossData(3, 7)",
       "(601, 3791, 6192, 0)"},
      {"wiki.GetMonsterSize(0), wiki.GetMonsterSize(1), wiki.GetMonsterSize(2), wiki.GetMonsterSize(3)",
       "(3, 1, 1, 0)"},
      {"[wiki.GetMonsterData(0, i) for i in range(4)]", "[512, 511, 501, 0]"},
      {"wiki.GetMonsterData(1, 0), wiki.GetMonsterData(2, 0), wiki.GetMonsterData(-1, 0)", "(502, 505, 0)"},
      {"wiki.GetStoneSize(0), wiki.GetStoneData(0, 0), wiki.GetStoneData(0, 1)", "(2, 8002, 8001)"},
      {"wiki.GetStoneSize(None)", "TypeError"},
      // 8, 9: costumes by the key's low 8 bits.
      {"wiki.GetCostumeSize(4), wiki.GetCostumeSize(260), wiki.GetCostumeSize(3), wiki.GetCostumeSize(259)",
       "(0, 0, 20, 20)"},
      {"wiki.GetCostumeData(259, 0), wiki.GetCostumeData(3, 19), wiki.GetCostumeData(3, 20), "
       "wiki.GetCostumeData(3, -1)",
       "(65053, 65004, 0, 0)"},
      {"wiki.GetCostumeSize(7), wiki.GetCostumeSize('3')", "TypeError"},
      // 12, 13: chest pages.
      {"[wiki.GetChestSize(g) for g in range(-1, 5)]", "[0, 7, 5, 1, 1, 0]"},
      {"wiki.GetChestData(0, 0), wiki.GetChestData(1, 4), wiki.GetChestData(1, 5)",
       "((50254, 3791), (56681, 6191), (0, 0))"},
      {"wiki.GetChestData(2, 0), wiki.GetChestData(3, 0), wiki.GetChestData(2, 1), wiki.GetChestData(0, -1)",
       "((50082, 0), (50082, 0), (0, 0), (0, 0))"},
      {"wiki.GetChestSize('0'), wiki.GetChestData(0)", "(None, None)"},
      // 14 to 17: drops.
      {"wiki.GetSpecialInfoSize(50082), wiki.GetSpecialInfoSize(50070), wiki.GetSpecialInfoSize(1)",
       "(3, 2, 0)"},
      {"wiki.GetSpecialInfoData(50082, 2), wiki.GetSpecialInfoData(50082, 3), wiki.GetSpecialInfoData(1, 0)",
       "((27005, 1), (0, 0), (0, 0))"},
      {"wiki.GetMobInfoSize(501), wiki.GetMobInfoData(501, 1), wiki.GetMobInfoData(501, -1)",
       "(2, (27001, 5), (0, 0))"},
      {"wiki.GetMobInfoSize(), wiki.GetMobInfoData('501', 0)", "(None, None)"},
      // 18: loaded once already.
      {"wiki.ReadData('locale/other'), wiki.ReadData(5)", "(None, None)"},
      // 19: the last refine level; the item becomes the selection.
      {"wiki.GetRefineMaxLevel(12860), wiki.GetRefineMaxLevel(12875), wiki.GetRefineMaxLevel(12876)",
       "(15, 15, 9)"},
      {"wiki.GetRefineMaxLevel(19), wiki.GetRefineMaxLevel()", "(9, None)"},
      // 20, 21: who drops an item, each number once, ascending.
      {"wiki.GetItemDropFromMonster(11290, True), wiki.GetItemDropFromMonster(11290, False)",
       "([501, 502, 601], [501, 601])"},
      {"wiki.GetItemDropFromMonster(11292, False), wiki.GetItemDropFromMonster(27001, False)",
       "([601], [501, 503, 4250, 7022, 8001, 8002, 20001])"},
      {"wiki.GetItemDropFromChest(12860, True), wiki.GetItemDropFromChest(12860, False)", "([50070], [])"},
      {"wiki.GetItemDropFromChest(27001, False), wiki.GetItemDropFromChest(27002, True)",
       "([50082, 50186], [50082])"},
      {"wiki.GetItemDropFromChest(27001)", "TypeError"},
      {"wiki.GetItemDropFromMonster('x', True)", "TypeError"},
  };
  // ReadData among the cases returns None and loads nothing, as the wiki is already loaded, so the
  // drops asked for after it are still the fixture's.
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;

  // Called again because the selection belongs to the shared item manager and other queries have
  // run since. Item 19 is in the fixture's table, so it can be selected.
  ASSERT_EQ(Call("wiki.GetRefineMaxLevel(19)"), "9");
  CItemData* selected = CItemManager::Instance().GetSelectedItemDataPointer();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetIndex(), static_cast<DWORD>(kSuraBladeVnum));
}

}  // namespace
}  // namespace nerim::test::items
