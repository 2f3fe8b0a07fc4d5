// What the loader builds on the game thread: the skill slots of a job, group and empire, the title texts from
// the scripts' "localeInfo" (once per run), and the loading module as the scripts call it
// (scripts/loading.py, run in the room's one interpreter, LoadingScriptWorld.cpp).
#include <Python.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PythonLoading.h"
#include "ScriptWorld.h"
#include "TempDir.h"

namespace {

using nerim::test::ScriptWorld;

constexpr DWORD kUnset = 0xFFFFFFFFu;

// The slots as they stand after the pairs are set in order.
std::map<DWORD, DWORD> Slots(const std::vector<CPythonLoading::SSkillSlot>& pairs) {
  std::map<DWORD, DWORD> slots;
  for (const CPythonLoading::SSkillSlot& pair : pairs) slots[pair.slot] = pair.skill;
  return slots;
}

TEST(LoadingModuleTest, SkillSlotsOfAJobGroupAndEmpire) {
  struct Case {
    const char* name;
    BYTE job, group, empire;
    std::map<DWORD, DWORD> expected;  // slot -> skill; kUnset for a slot that must not be set
  };
  const Case kCases[] = {
      {"job 1 group 1: sixteen positions, slots 7 and 8 left",
       1,
       1,
       2,
       {{1, 31}, {6, 36}, {7, kUnset}, {8, kUnset}, {9, 177}, {10, 137}, {14, 139}, {15, 0}, {16, 140}}},
      {"job 0 group 2: slot 16 untouched", 0, 2, 1, {{1, 16}, {9, 176}, {15, 0}, {16, kUnset}}},
      {"empire 2: its languages over the support skills",
       1,
       1,
       2,
       {{101, 126}, {102, 128}, {103, 121}, {104, 134}, {113, 246}}},
      {"empire 1", 3, 1, 1, {{1, 91}, {101, 127}, {102, 128}, {103, 121}}},
      {"empire 3", 2, 2, 3, {{1, 76}, {101, 126}, {102, 127}, {103, 121}}},
      {"another empire: three languages", 0, 1, 9, {{101, 126}, {102, 127}, {103, 128}}},
      {"empire 0: the support skills stay", 0, 1, 0, {{101, 0}, {102, 0}, {103, 121}}},
      {"guild skills", 0, 1, 0, {{200, 151}, {201, kUnset}, {210, 152}, {215, 157}, {216, kUnset}}},
      {"a group not in the table: no job slots", 2, 3, 1, {{1, kUnset}, {9, kUnset}, {103, 121}, {200, 151}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<CPythonLoading::SSkillSlot> pairs =
        CPythonLoading::RegisterSkills(c.job, c.group, c.empire);
    const std::map<DWORD, DWORD> slots = Slots(pairs);
    for (const auto& [slot, skill] : c.expected) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      if (skill == kUnset) {
        EXPECT_EQ(slots.count(slot), 0u);
      } else {
        ASSERT_EQ(slots.count(slot), 1u);
        EXPECT_EQ(slots.at(slot), skill);
      }
    }
  }
  EXPECT_TRUE(CPythonLoading::RegisterSkills(4, 1, 1).empty()) << "a job above 3 sets nothing";
  // The support slots are set first, then the languages over them.
  const std::vector<CPythonLoading::SSkillSlot> empire2 = CPythonLoading::RegisterSkills(0, 1, 2);
  ASSERT_GE(empire2.size(), 13u + 13u + 2u + 7u);
  EXPECT_EQ(empire2[13], (CPythonLoading::SSkillSlot{101, 0}));
  EXPECT_EQ(empire2[26], (CPythonLoading::SSkillSlot{101, 126}));
}

TEST(LoadingModuleTest, TitleTextsFromLocaleInfoOncePerRun) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(
      world.Run("import sys\n"
                "m = type(sys)('localeInfo')\n"
                "for i in range(9): setattr(m, 'PVP_LEVEL%d' % i, 'level %d' % i)\n"
                "for i in range(11): setattr(m, 'NEWPVP_LEVEL%d' % i, 'new %d' % i)\n"
                "del m.PVP_LEVEL3\n"
                "m.NEWPVP_LEVEL0 = ''\n"
                "m.NEWPVP_LEVEL1 = 7\n"
                "sys.modules['localeInfo'] = m\n"));
  std::vector<std::string> expected;
  for (int i = 0; i < 9; ++i) expected.push_back("level " + std::to_string(i));
  for (int i = 0; i < 11; ++i) expected.push_back("new " + std::to_string(i));
  expected[3] = "NoName";   // missing
  expected[9] = "NoName";   // empty
  expected[10] = "NoName";  // not a string
  EXPECT_EQ(CPythonLoading::__RegisterTitleName(), expected);

  // Once per run: another test of this process (a select phase's join) may have been first.
  const std::vector<std::string> first = CPythonLoading::RegisterLocaleNames();
  if (!first.empty()) EXPECT_EQ(first, expected);
  EXPECT_FALSE(PyErr_Occurred()) << "the lookups' errors are cleared";
  EXPECT_TRUE(CPythonLoading::RegisterLocaleNames().empty()) << "once per run";

  // Without the module every title has no name, and no empty module is left behind that would hide
  // the real one from the scripts.
  ASSERT_TRUE(world.Run("del sys.modules['localeInfo']\n"));
  EXPECT_EQ(CPythonLoading::__RegisterTitleName(), std::vector<std::string>(20, "NoName"));
  EXPECT_FALSE(PyErr_Occurred());
  EXPECT_EQ(world.Eval("str('localeInfo' in sys.modules)"), "False");
}

TEST(LoadingModuleTest, TheModuleFromAScript) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run(nerim::test::ReadFile(NERIM_TEST_LOADING_SCRIPT), "loading.py"))
      << "the script stopped; see its traceback";
  EXPECT_EQ(world.Eval("''.join(f + '\\n' for f in FAILURES)"), "");
}

}  // namespace
