// The two line tables the loading thread reads: "npclist.txt" and "race_height.txt" as tables of
// files with the rows they give and the lines they trace (0-based line indexes), and the thread
// itself reading both from the data directory, or tracing each that is missing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoadingLineTables.h"
#include "PythonLoading.h"
#include "TempDir.h"
#include "VornPackManager.h"

namespace {

using nerim::test::ScopedCwd;
using nerim::test::TempDir;

// Each trace opens with its parser's prefix, so the cases below join prefix and message, newline
// included, and compare the whole text.
const std::string kNPC = "CPythonLoading::LoadNPCList(): ";
const std::string kHeight = "CPythonLoading::LoadRaceHeight(): ";

// Parses each file from memory, with no loader or thread, and checks three results at once: the
// trace and the two row lists. A bad line costs only its own row, and the lines after it are still
// parsed.
TEST(LoadingLineTablesTest, NPCListRowsAndTraces) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<SRaceNameRow> names;
    // Rows whose number field is 0 land here instead of in names, and they need a third field, the
    // source folder.
    std::vector<SRaceSrcNameRow> srcNames;
    // The exact stderr text, so an empty string means that nothing may be traced.
    std::string trace;
  };
  // Numbers keep their low 32 bits: 4294967397 is 2^32 + 101 and gives race 101, while -1 gives
  // 0xFFFFFFFF. Past 64 bits the line is traced and gives no row.
  const Case kCases[] = {
      {"a race and its folder", "101\tstone_golem\n", {{101, "stone_golem"}}, {}, ""},
      {"blanks inside a name are removed; only tabs separate",
       "101\tstone golem \n",
       {{101, "stonegolem"}},
       {},
       ""},
      {"an alias with its source folder", "0\tmy guard\tnpc folder\n", {}, {{"myguard", "npcfolder"}}, ""},
      {"an alias with two fields", "0\tguard\n", {}, {}, kNPC + "Alias need 3 columns [Line:0]\n"},
      {"too few fields", "101\n", {}, {}, kNPC + "Strange Token Count [Line:0]\n"},
      {"a comment with enough fields", "#101\tname\n# 0\tx\ty\n", {}, {}, ""},
      {"a number field that is no number", "golem\tname\n", {}, {}, kNPC + "Strange Race Number [Line:0]\n"},
      {"a number beyond 64 bits",
       "99999999999999999999\tname\n",
       {},
       {},
       kNPC + "Strange Race Number [Line:0]\n"},
      {"leading blanks, a sign, the low 32 bits, trailing text",
       " +7x\ta\n-1\tb\n4294967397\tc\n",
       {{7, "a"}, {0xFFFFFFFFu, "b"}, {101, "c"}},
       {},
       ""},
      {"indexes count every line, empty ones and CR LF breaks too",
       "101\ta\r\n\r\n102\r\n0\tb\r\n103\tc\r\n",
       {{101, "a"}, {103, "c"}},
       {},
       kNPC + "Strange Token Count [Line:2]\n" + kNPC + "Alias need 3 columns [Line:3]\n"},
      {"every row kept in file order, repeats too (the first one counts where they go)",
       "101\ta\n101\tb\n0\tn\ts1\n0\tn\ts2\n",
       {{101, "a"}, {101, "b"}},
       {{"n", "s1"}, {"n", "s2"}},
       ""},
      {"an empty file", "", {}, {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh list for each case, so no row of an earlier case can reach this comparison.
    SNPCList list;
    testing::internal::CaptureStderr();
    ParseNPCList(c.file.data(), c.file.size(), &list);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
    EXPECT_EQ(list.names, c.names);
    EXPECT_EQ(list.srcNames, c.srcNames);
  }
}

// Both fields must parse or the line gives no row. 1e99 would fit a double but exceeds the largest
// float, about 3.4e38, so it is traced as a bad number.
TEST(LoadingLineTablesTest, RaceHeightRowsAndTraces) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<SRaceHeightRow> heights;
    std::string trace;
  };
  const Case kCases[] = {
      {"a race and its height", "101\t150.5\n", {{101, 150.5f}}, ""},
      {"exponent notation and leading blanks", "102\t 1.5e2\n", {{102, 150.0f}}, ""},
      {"too few fields", "101\n", {}, kHeight + "Strange Token Count [Line:0]\n"},
      {"a height that is no number", "101\ttall\n", {}, kHeight + "Strange Number [Line:0]\n"},
      {"a race that is no number", "x\t1\n", {}, kHeight + "Strange Number [Line:0]\n"},
      {"a height beyond a float", "101\t1e99\n", {}, kHeight + "Strange Number [Line:0]\n"},
      {"a comment", "#101\t1\n", {}, ""},
      {"a second height for a race is kept after the first",
       "101\t1\n101\t2\n",
       {{101, 1.0f}, {101, 2.0f}},
       ""},
      {"indexes count blank lines",
       "\r\n\r\n101\n103\t3\n",
       {{103, 3.0f}},
       kHeight + "Strange Token Count [Line:2]\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<SRaceHeightRow> heights;
    testing::internal::CaptureStderr();
    ParseRaceHeight(c.file.data(), c.file.size(), &heights);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
    // Heights are compared exactly, which works because values such as 150.5 have an exact float
    // form. Order and repeats count too.
    EXPECT_EQ(heights, c.heights);
  }
}

// The loading thread reads both files whole from the packs, or traces the one it cannot read.
TEST(LoadingLineTablesTest, TheThreadReadsBothFilesOrTracesTheMissingOne) {
  struct Case {
    const char* name;
    const char* npcList;     // null: no file
    const char* raceHeight;  // null: no file
    // Pieces of the log that must appear in this order; other output may stand between them.
    std::vector<std::string> traced;
  };
  const Case kCases[] = {
      {"both missing",
       nullptr,
       nullptr,
       {kNPC + "Failed to load file npclist.txt\n", kHeight + "Failed to load file race_height.txt\n"}},
      {"both read, a bad line in each",
       "101\tgolem\n0\tguard\n",
       "101\t150\nbad\n",
       {kNPC + "Alias need 3 columns [Line:1]\n", kHeight + "Strange Token Count [Line:1]\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Locals are destroyed in reverse order, so cwd ends while dir still exists.
    ScopedCwd cwd(dir.path());
    // Filled only when the process has no pack manager yet; otherwise it stays null and the
    // existing one is used and left alive.
    std::unique_ptr<CVornPackManager> packs;
    if (!CVornPackManager::ms_singleton) packs = std::make_unique<CVornPackManager>();
    // The manager can outlive this case, so its mode is remembered here and put back after the
    // run.
    const bool packFirst = CVornPackManager::Instance().GetSearchMode() == 1;
    CVornPackManager::Instance().SetSearchMode(false);
    if (c.npcList) dir.write("npclist.txt", c.npcList);
    if (c.raceHeight) dir.write("race_height.txt", c.raceHeight);
    // A sleep that returns at once keeps the thread from waiting. It is static state, so it is
    // reset after the join.
    CPythonLoading::SetSleepFunction([](DWORD) {});
    testing::internal::CaptureStderr();
    {
      // The inner scope ends the loader before the log is taken, so whatever its destructor writes
      // is captured as well.
      CPythonLoading loading;
      ASSERT_TRUE(loading.BeginThreadLoading());
      loading.JoinThreadLoading();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    CPythonLoading::SetSleepFunction(nullptr);
    CVornPackManager::Instance().SetSearchMode(packFirst);
    // The search resumes just past the last match, so a line traced too early counts as not found.
    // A miss leaves the position alone, and the next line is still looked for.
    size_t at = 0;
    for (const std::string& line : c.traced) {
      const size_t found = log.find(line, at);
      EXPECT_NE(found, std::string::npos) << "not traced, or not in order: " << line << log;
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

}  // namespace
