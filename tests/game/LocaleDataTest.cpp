// The locale's game tables loaded by LoadLocaleData on the application: the fourteen entries in their
// order on a locale of our own, the files whose absence stops it and those that are skipped, the
// remembered locale, and app.LoadLocaleData from a script.
#include <Python.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "ItemManager.h"
#include "PythonApplicationModule.h"
#include "PythonGuildModule.h"
#include "PythonLauncher.h"
#include "PythonLocale.h"
#include "PythonNonPlayer.h"
#include "PythonSkill.h"
#include "TableKeys.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::app {
namespace {

// Every file of the locale "locale/tr" and the common tables, by name.
std::map<std::string, std::string> LocaleFiles() {
  // The name and the locale name differ in each record, so a test can tell which of the two the
  // game shows.
  ItemTableRecord sword;
  sword.vnum = 10;
  sword.name = "Kilic";
  sword.localeName = "Kılıç";
  sword.type = 1;
  ItemTableRecord ring;
  ring.vnum = 20;
  ring.name = "Yuzuk";
  ring.localeName = "Yüzük";
  MobTableRecord wolf;
  wolf.vnum = 101;
  wolf.name = "Wolf";
  wolf.localeName = "Kurt";
  // The tables are sealed with the keys in force at this moment, and the loader must still have
  // the same ones when it reads them.
  const std::vector<uint8_t> items = WriteItemTable({sword, ring}, TableKeys_GetItemProtoKey());
  const std::vector<uint8_t> mobs = WriteMobTable({MakeMobImage(wolf)}, TableKeys_GetMobProtoKey());
  SkillDescLine skill;
  skill.vnum = "1";
  skill.name = "Kesik";
  // The row shares its number with the description above, which is how the cool time reaches the
  // skill named there.
  SkillTableLine skillRow;
  skillRow.vnum = "1";
  skillRow.coolTime = "12";
  // The map sorts the files by name, so its order says nothing about the order in which they are
  // loaded.
  return {
      {"locale/common/item_list.txt",
       WriteTextTable({ItemListRow(10, "icon/item/sword.tga", "d:/tolv work/sword.gr2")})},
      {"locale/tr/item_proto", std::string(items.begin(), items.end())},
      {"locale/tr/itemdesc.txt", WriteTextTable({ItemDescRow(10, "\"Keskin\"", "Bir kılıç")})},
      {"locale/tr/locale_string.txt", "HELLO\tMerhaba\r\n"},
      {"locale/tr/locale_quest.txt", "QUEST\tGorev\r\n"},
      {"locale/tr/locale_quiz.txt", "1\tQUIZ\tSoru\r\n"},
      {"locale/common/item_scale.txt",
       WriteTextTable({ItemScaleRow(20, "JOB_SURA", "M", "150", "150", "150")})},
      {"locale/tr/mob_proto", std::string(mobs.begin(), mobs.end())},
      {"locale/tr/SkillDesc.txt", SkillDescText({skill})},
      {"locale/common/SkillTable.txt", SkillTableText({skillRow})},
      {"locale/tr/insult.txt", "kotu\r\n"},
      {"locale/tr/guildbuildinglist.txt", "VNUM\tTYPE\tNAME\r\n"},
      {"locale/common/shining_table.txt",
       WriteTextTable({ShiningRow(10, {"d:/tolv work/effect/shine.mse"})})},
      {"locale/common/mob_scale.txt", WriteTextTable({MobScaleRow(101, "1.5", "1.5", "1.5")})},
  };
}

class LocaleDataTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    // The keys are reset before a test writes its tables, so that writer and loader start from the
    // same ones.
    TableKeys_Reset();
    // A CLZO is made only when the process has none yet.
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
  }

  void WriteLocale(const std::vector<std::string>& without = {}) {
    // The files named in the argument are only not written. One left by an earlier call stays on
    // disk, so a test that has written the locale before must delete the file itself.
    for (const auto& [name, bytes] : LocaleFiles())
      if (std::find(without.begin(), without.end(), name) == without.end()) dir_.write(name, bytes);
  }

  // LoadLocaleData("locale/tr") and its traces.
  std::string Load(bool* loaded) {
    testing::internal::CaptureStderr();
    *loaded = LoadLocaleData("locale/tr");
    return testing::internal::GetCapturedStderr();
  }

  static std::string Localized(const char* token) {
    std::string text = token;
    // FormatString changes its argument in place, hence the copy of the token.
    CPythonLocale::Instance().FormatString(text);
    return text;
  }

  // Empty when another CLZO already existed; otherwise it lives as long as the test.
  std::unique_ptr<CLZO> lzo_;
};

// The lines of the traces that name a table, in their order.
std::vector<std::string> TableTraces(const std::string& traces) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < traces.size()) {
    size_t end = traces.find('\n', start);
    // A last line without a line break runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = traces.size();
    const std::string line = traces.substr(start, end - start);
    // The monster table's line does not contain "LoadLocaleData", nor do those of the monster
    // scales and the insult list, so each has a pattern of its own. Lines matching none of the
    // four are dropped and cannot upset the exact comparisons.
    if (line.find("LoadLocaleData") != std::string::npos ||
        line.find("sizeof(TMobTable)") != std::string::npos ||
        line.find("LoadMobScale") != std::string::npos || line.find("LoadInsultList") != std::string::npos)
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST_F(LocaleDataTest, EveryTableOfTheLocale) {
  WriteLocale();
  bool loaded = false;
  const std::string traces = Load(&loaded);
  ASSERT_TRUE(loaded) << traces;
  // The monster table names itself; only the guild list, which needs the interpreter for its
  // dictionaries, is skipped here.
  EXPECT_EQ(TableTraces(traces),
            (std::vector<std::string>{
                "CPythonNonPlayer::LoadNonPlayerData: locale/tr/mob_proto, sizeof(TMobTable)=255",
                "LoadLocaleData - LoadGuildBuilding(locale/tr/guildbuildinglist.txt) Error"}));

  CItemData* item = nullptr;
  ASSERT_TRUE(CItemManager::Instance().GetItemDataPointer(10, &item));
  // The item table's locale name is shown, not its plain name "Kilic".
  EXPECT_STREQ(item->GetName(), "Kılıç");
  EXPECT_EQ(item->GetIconFileName(), "icon/item/sword.tga");  // the list's icon stays
  EXPECT_EQ(item->GetModelFileName(), "d:/tolv work/sword.gr2");
  // The description row has this text in quotation marks, which the loader takes off.
  EXPECT_STREQ(item->GetDescription(), "Keskin");
  EXPECT_STREQ(item->GetSummary(), "Bir kılıç");
  EXPECT_STREQ(item->GetItemShiningFileName(0), "d:/tolv work/effect/shine.mse");
  ASSERT_TRUE(CItemManager::Instance().GetItemDataPointer(20, &item));
  // The scale file holds percentages: the 150 written for JOB_SURA and M is read back at (2, 1) as
  // 1.5.
  EXPECT_EQ(item->GetItemScaleVector(2, 1)->x, 1.5f);
  EXPECT_STREQ(CPythonNonPlayer::Instance().GetMonsterName(101), "Kurt");
  float x = 0, y = 0, z = 0;
  CPythonNonPlayer::Instance().GetScale(101, x, y, z);
  // Unlike the item scales, a monster's scale is a plain factor: the "1.5" of the file stays 1.5.
  EXPECT_EQ(x, 1.5f);
  // The token's first part chooses the table: LS the locale strings, LC the quest strings, LOX the
  // quiz strings. Each key is in one file only, so a lookup in the wrong table would not find it.
  EXPECT_EQ(Localized("[LS;HELLO]"), "Merhaba");
  EXPECT_EQ(Localized("[LC;QUEST]"), "Gorev");
  EXPECT_EQ(Localized("[LOX;QUIZ]"), "Soru");
  CPythonSkill::SSkillData* skill = nullptr;
  ASSERT_TRUE(CPythonSkill::Instance().GetSkillData(1, &skill));
  EXPECT_EQ(skill->strName, "Kesik");
  EXPECT_EQ(skill->GetSkillCoolTime(1.0f), 12u) << "the skill table completed it";
}

TEST_F(LocaleDataTest, MissingFilesStopOrAreSkippedInOrder) {
  // This line is traced before the table is read, so it appears even when the file is missing and
  // then stands before the error.
  const std::string mobLine =
      "CPythonNonPlayer::LoadNonPlayerData: locale/tr/mob_proto, sizeof(TMobTable)=255";
  // No interpreter runs in this process, so each load that gets as far as the guild list traces
  // this, whether or not the file is there. It does not stop the load.
  const std::string guild = "LoadLocaleData - LoadGuildBuilding(locale/tr/guildbuildinglist.txt) Error";
  struct Case {
    const char* name;
    std::vector<std::string> without;
    bool loaded;
    std::vector<std::string> traces;
    // The count shows how far a load came: 1 after the item list (10), 2 after the item table (10
    // and 20), 6 after the scales, whose one row for 20 also reaches 21 to 24. It is exact in each
    // case because a load empties the tables first: it falls from 2 to 1 in the case without the
    // item table.
    size_t items;   // the item list's 10, the table's 10 and 20, the scale's 20 to 24
    bool monsters;  // the monster table is loaded
  };
  // In one application: a locale text table, once loaded, stays (its loader answers true), so the
  // texts' stops come first; and the one complete load, which the application remembers, comes last.
  const Case kCases[] = {
      {"the locale strings stop",
       {"locale/tr/locale_string.txt"},
       false,
       {"LoadLocaleData - LoadLocaleString(locale/tr/locale_string.txt) Error"},
       2,
       false},
      {"the quest strings stop",
       {"locale/tr/locale_quest.txt"},
       false,
       {"LoadLocaleData - LoadQuestLocaleString(locale/tr/locale_quest.txt) Error"},
       2,
       false},
      {"the quiz strings stop",
       {"locale/tr/locale_quiz.txt"},
       false,
       {"LoadLocaleData - LoadOXQuizLocaleString(locale/tr/locale_quiz.txt) Error"},
       2,
       false},
      {"the item table stops",
       {"locale/tr/item_proto"},
       false,
       {"LoadLocaleData - LoadItemProto(locale/tr/item_proto) Error"},
       1,
       false},
      {"the item scales stop",
       {"locale/common/item_scale.txt"},
       false,
       {"LoadLocaleData: error while loading locale/common/item_scale.txt."},
       2,
       false},
      {"the monster table stops",
       {"locale/tr/mob_proto"},
       false,
       {mobLine, "LoadLocaleData - LoadMobProto(locale/tr/mob_proto) Error"},
       6,
       false},
      {"the skill descriptions stop",
       {"locale/tr/SkillDesc.txt"},
       false,
       {mobLine, "LoadLocaleData - RegisterSkillDesc(locale/tr/SkillDesc.txt) Error"},
       6,
       true},
      {"the skill table stops",
       {"locale/common/SkillTable.txt"},
       false,
       {mobLine, "LoadLocaleData - RegisterSkillTable(locale/common/SkillTable.txt) Error"},
       6,
       true},
      {"the monster scales stop",
       {"locale/common/mob_scale.txt"},
       false,
       {mobLine, guild, "LoadMobScale  Error(locale/common/mob_scale.txt)"},
       6,
       true},
      {"the other files are skipped, in order",
       {"locale/common/item_list.txt", "locale/tr/itemdesc.txt", "locale/tr/insult.txt",
        "locale/tr/guildbuildinglist.txt", "locale/common/shining_table.txt"},
       true,
       {"LoadLocaleData - LoadItemList(locale/common/item_list.txt) Error",
        "LoadLocaleData - LoadItemDesc(locale/tr/itemdesc.txt) Error", mobLine,
        "CPythonApplication - CPythonNetworkStream::LoadInsultList(locale/tr/insult.txt)", guild,
        "LoadLocaleData - LoadShiningTable(locale/common/shining_table.txt) Error"},
       6,
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteLocale();
    // The locale is written whole and the files are then deleted, because those of the previous
    // case are still in the directory.
    for (const std::string& name : c.without) std::remove(dir_.file(name).c_str());
    // The flag starts as the opposite of the expected answer, so a value that was never set cannot
    // pass.
    bool loaded = !c.loaded;
    const std::string traces = Load(&loaded);
    EXPECT_EQ(loaded, c.loaded);
    EXPECT_EQ(TableTraces(traces), c.traces) << traces;
    // What was loaded before a stop stays.
    EXPECT_EQ(CItemManager::Instance().GetItemCount(), c.items);
    // The flag is false for each stop up to the monster table itself and true for each later one.
    EXPECT_EQ(CPythonNonPlayer::Instance().GetTable(101) != nullptr, c.monsters);
  }
}

TEST_F(LocaleDataTest, TheLastCompleteLocaleIsRemembered) {
  // A stop leaves the locale unremembered: the next call loads again from the start.
  WriteLocale({"locale/tr/item_proto"});
  bool loaded = true;
  // The item table is missing, so this load stops early, but the item list before it has been
  // read.
  Load(&loaded);
  EXPECT_FALSE(loaded);
  WriteLocale();
  std::string traces = Load(&loaded);
  EXPECT_TRUE(loaded) << traces;
  EXPECT_STREQ(CPythonNonPlayer::Instance().GetMonsterName(101), "Kurt");

  // Loaded completely: the same locale answers at once, whatever its files now hold.
  dir_.write("locale/tr/item_proto", "");
  // With these contents a second reading would fail, so the true answer and the unchanged tables
  // below show that the files were not opened.
  dir_.write("locale/tr/mob_proto", "broken");
  traces = Load(&loaded);
  EXPECT_TRUE(loaded);
  // Not even the monster table's own line is traced, which a load that reached that table would
  // leave.
  EXPECT_EQ(traces, "");
  EXPECT_EQ(CItemManager::Instance().GetItemCount(), 6u);
  EXPECT_STREQ(CPythonNonPlayer::Instance().GetMonsterName(101), "Kurt");

  // Another locale loads (and empties the tables first); then the first loads again.
  testing::internal::CaptureStderr();
  // Only the common files exist for this locale: the item list loads its one item, then the
  // missing item table stops the load. The capture just keeps its traces out of the test's output.
  EXPECT_FALSE(LoadLocaleData("locale/de"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(CItemManager::Instance().GetItemCount(), 1u) << "the item list's item only";
  EXPECT_EQ(CPythonNonPlayer::Instance().GetMonsterCount(), 0u);
  // The two tables spoiled above must be whole again, because this time the files really are read.
  WriteLocale();
  traces = Load(&loaded);
  EXPECT_TRUE(loaded) << traces;
  EXPECT_EQ(CItemManager::Instance().GetItemCount(), 6u);
}

TEST_F(LocaleDataTest, AppLoadLocaleDataFromAScript) {
  WriteLocale();
  // The four calls are a full load, the remembered locale, a locale without files of its own, and
  // a call without an argument. The results go to a file because the script runs in another
  // process.
  const std::string code =
      "import app\n"
      "results = [app.LoadLocaleData('locale/tr'), app.LoadLocaleData('locale/tr'),\n"
      "           app.LoadLocaleData('locale/none'), app.LoadLocaleData()]\n"
      "open('results.txt', 'w').write(repr(results))\n";
  // The interpreter and the loaded tables stay inside the child and do not reach later tests. The
  // exit code names the step that failed: 10 for the launcher, 11 for the script, 12 for the
  // tables left behind.
  const ChildResult r = RunInChild([&] {
    // Both flags must be set before the interpreter starts. They keep the site module and the
    // PYTHON environment variables of the machine from changing the run.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("locale-data-test")) return 10;
    // The module can be registered only once the interpreter runs, and must be before the script
    // imports it.
    initapp();
    if (!host.RunMemoryTextFile("locale_data.py", code.size(), code.data())) return 11;
    // The locale that failed emptied the tables: only the common item list's item is left.
    return CItemManager::Instance().GetItemCount() == 1 && CPythonNonPlayer::Instance().GetMonsterCount() == 0
               ? 0
               : 12;
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // A call without its argument answers None.
  EXPECT_EQ(dir_.read("results.txt"), "[1, 1, 0, None]");
}

// The guild building list that LoadLocaleData reads goes to the guild, which the guild module reads.
TEST_F(LocaleDataTest, TheGuildBuildingListGoesToTheGuild) {
  WriteLocale();
  // This replaces the list just written, which has only its heading line, and so must come after
  // it.
  dir_.write("locale/tr/guildbuildinglist.txt",
             "VNUM\tTYPE\tNAME\r\n"
             "14001\tHEADQUARTER\thq\tLocal hq\tx\tx\tx\tx\t0\t0\t360\t1000\t90010,20\ty\ty\ty\t1\r\n");
  // The script asks for the list before and after the load. The last check uses "is": two calls
  // after the load must give the same list object, not two equal copies.
  const std::string code =
      "import app\n"
      "import guild\n"
      "before = guild.GetGuildBuildingList()\n"
      "app.LoadLocaleData('locale/tr')\n"
      "after = guild.GetGuildBuildingList()\n"
      "open('results.txt', 'w').write(repr((before, [b['VNUM'] for b in after], after is "
      "guild.GetGuildBuildingList())))\n";
  const ChildResult r = RunInChild([&] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("locale-data-test")) return 10;
    initapp();
    // Both modules are needed: app loads the locale, and guild hands out the list that the load
    // filled.
    initguild();
    return host.RunMemoryTextFile("guild_buildings.py", code.size(), code.data()) ? 0 : 11;
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  // The number comes back as an integer, not as the text of the file.
  EXPECT_EQ(dir_.read("results.txt"), "([], [14001], True)") << "a new empty list, then the kept one";
}

}  // namespace
}  // namespace nerim::test::app
