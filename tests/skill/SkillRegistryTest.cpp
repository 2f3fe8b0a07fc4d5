// Per-skill group files registered into the registry (keys of the locale's code page first, grades,
// affects, formulas and numbers only when present and whole, the icon under the image root, each
// failing key with its message, a number already there left alone), and the registry's dump
// "test.txt" line by line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameType.h"
#include "SkillTestBase.h"

namespace nerim::test::skill {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using S = CPythonSkill;

// Key lists are turned into group files, written to disk and passed to RegisterSkill, and then the
// result, the log and the record are compared with what went in. The calls of one test share one
// registry, so a number used twice meets its earlier record; the tests count numbers up or first
// check that a failed call left nothing behind. The code page has to be set before registering,
// because it decides which prefixed keys are looked up. The last test mixes records from a
// description line with records from group files and reads their dump back.
constexpr const char* kArabicName = "\xE3\xD8\xD1\xE5\xC9";  // code page 1256 bytes

// Register does the write and the read in one step, so a test only supplies keys; FullFile
// supplies one list that gives different records under code pages 949 and 1256.
class SkillRegistryTest : public SkillTest {
 protected:
  // Writes the group file and registers it under vnum; the result and the log.
  bool Register(DWORD vnum, const std::vector<SkillGroupKey>& keys, std::string* log = nullptr,
                const std::string& file = "skill/kalkan.txt") {
    // Calls that keep the default name overwrite one another's file, which lets a test run many
    // key lists through one path and expect the same path in each message.
    Write(file, SkillGroupFileText(keys));
    bool registered = false;
    // Log returns the text written while the callback ran, so the call's own result has to come
    // out through the captured flag.
    const std::string text = Log([&] { registered = skills_->RegisterSkill(vnum, file.c_str()); });
    if (log) *log = text;
    return registered;
  }

  // Some values are wrong on purpose: WHAT and STICK are unknown keywords, and "yedinci" is a
  // seventh affect token with no partners. Grades exist under both prefixes, three pairs for 949
  // and one for 1256, while name and description have a 1256 key and a plain one but no 949 key.
  static std::vector<SkillGroupKey> FullFile() {
    return {
        {"type", {"Support"}},
        {"attribute", {"NEED_TARGET", "TOGGLE", "WHAT"}},
        {"needweapon", {"SWORD", "STICK", "EMPTY_HAND"}},
        {"1256name", {kArabicName}},
        {"name", {"Kalkan"}},
        {"1256description", {"Arabic text"}},
        {"description", {"Bir kalkan"}},
        {"iconfilename", {"skill/common/kalkan.sub"}},
        {"conditiondata", {"Kosul A", "Kosul B"}},
        {"affectdata", {"%.0f savunma", "k * 10", "k * 20", "Ikinci", "1", "2", "yedinci"}},
        {"949gradedata", {"Kalkan I", "skill/g1.sub", "Kalkan II", "skill/g2.sub", "Kalkan III", "skill/g3.sub"}},
        {"1256gradedata", {"A1", "skill/a1.sub"}},
        {"cooltimeformula", {"k * 3"}},
        {"needspformula", {"40 + k * 10"}},
        {"range", {"250"}},
        {"maxlevel", {"30"}},
        {"leveluppoint", {"2"}},
        {"motionindex", {"14"}},
        {"motionindexforme", {"3"}},
    };
  }
};

TEST_F(SkillRegistryTest, APerSkillFileMakesItsRecord) {
  // Under 949 the file has no 949name or 949description, so the plain keys are used, while the
  // grades come from 949gradedata.
  const ScopedCodePages pages(949, 949);
  std::string log;
  ASSERT_TRUE(Register(50, FullFile(), &log));
  // An unknown keyword is logged but does not fail the call; the known ones beside it still set
  // their flags.
  EXPECT_THAT(log, HasSubstr("Strange Skill Attribute - CPythonSkill::RegisterSkill(dwSkillIndex=50, "
                             "c_szFileName=skill/kalkan.txt)"));
  EXPECT_THAT(log, HasSubstr("Strange Skill Need Weapon - CPythonSkill::RegisterSkill(dwSkillIndex=50, "
                             "c_szFileName=skill/kalkan.txt)"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("Grade Data Count")));

  SSkillData* data = Record(50);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dwSkillIndex, 50u);
  EXPECT_EQ(data->byType, S::SKILL_TYPE_SUPPORT);
  EXPECT_EQ(data->dwSkillAttribute, S::SKILL_ATTRIBUTE_NEED_TARGET | S::SKILL_ATTRIBUTE_TOGGLE);
  EXPECT_EQ(data->dwNeedWeapon, S::SKILL_NEED_WEAPON_SWORD | S::SKILL_NEED_WEAPON_EMPTY_HAND);
  EXPECT_EQ(data->strName, "Kalkan");
  EXPECT_EQ(data->strDescription, "Bir kalkan");
  EXPECT_THAT(data->ConditionDataVector, ElementsAre("Kosul A", "Kosul B"));
  // Affects are read in threes of description, minimum and maximum: 7 / 3 gives 2, and the
  // leftover token is dropped.
  ASSERT_EQ(data->AffectDataVector.size(), 2u) << "seven tokens make two affects";
  EXPECT_EQ(data->AffectDataVector[1].strAffectDescription, "Ikinci");
  EXPECT_EQ(data->AffectDataVector[1].strAffectMaxFormula, "2");
  EXPECT_EQ(data->GradeData[0].strName, "Kalkan I");
  EXPECT_EQ(data->GradeData[2].strName, "Kalkan III");
  EXPECT_EQ(ImageName(data->GradeData[1].pImage), Folded("d:/tolv work/ui/skill/g2.sub"));
  // The file carries three name and icon pairs, so the fourth grade keeps no picture.
  EXPECT_EQ(data->GradeData[3].pImage, nullptr);
  EXPECT_EQ(data->strCoolTimeFormula, "k * 3");
  EXPECT_EQ(data->strNeedSPFormula, "40 + k * 10");
  // The file has no target count key, so this formula stays empty although its neighbours are
  // filled.
  EXPECT_EQ(data->strTargetCountFormula, "");
  EXPECT_EQ(data->dwTargetRange, 250u);
  EXPECT_EQ(data->byMaxLevel, 30);
  EXPECT_EQ(data->byLevelUpPoint, 2);
  EXPECT_EQ(data->wMotionIndex, 14);
  EXPECT_EQ(data->wMotionIndexForMe, 3);
  EXPECT_EQ(data->strIconFileName, "d:/tolv work/ui/skill/common/kalkan.sub");
  EXPECT_EQ(ImageName(data->pImage), Folded("d:/tolv work/ui/skill/common/kalkan.sub"));
}

TEST_F(SkillRegistryTest, TheLocaleCodePageKeysComeFirst) {
  const ScopedCodePages pages(1256, 1256);
  ASSERT_TRUE(Register(51, FullFile()));
  SSkillData* data = Record(51);
  EXPECT_EQ(data->strName, kArabicName);
  EXPECT_EQ(data->strDescription, "Arabic text");
  EXPECT_EQ(data->GradeData[0].strName, "A1") << "the grades of the code page";
  // 1256gradedata holds a single pair. The second grade stays empty and is not filled from the 949
  // list in the same file.
  EXPECT_EQ(data->GradeData[1].strName, "");
}

// Six tokens, three pairs of name and icon, is the count that passes without a message. Other
// counts are logged but still used as far as whole pairs go, up to three: four tokens give two
// grades, three give one, one gives none. In the last case the numbers are cut to their field's
// width: 300 - 256 = 44 in a byte, 70000 - 65536 = 4464 in a word, and -1 becomes 0xFFFFFFFF.
TEST_F(SkillRegistryTest, GradeAndNumberKeys) {
  const ScopedCodePages pages(949, 949);
  struct Case {
    const char* name;
    std::vector<SkillGroupKey> extra;
    bool countLogged;
    std::vector<std::string> grades;
    DWORD range;
    BYTE maxLevel, levelUpPoint;
    WORD motion;
  };
  const std::vector<std::string> six = {"G0", "a.sub", "G1", "b.sub", "G2", "c.sub"};
  const Case kCases[] = {
      {"six grade tokens", {{"949gradedata", six}}, false, {"G0", "G1", "G2"}, 0, 20, 1, 0},
      {"eight: a count logged, three grades", {{"949gradedata", {"G0", "a", "G1", "b", "G2", "c", "G3", "d"}}},
       true, {"G0", "G1", "G2"}, 0, 20, 1, 0},
      {"four", {{"949gradedata", {"G0", "a.sub", "G1", "b.sub"}}}, true, {"G0", "G1", ""}, 0, 20, 1, 0},
      {"three", {{"949gradedata", {"G0", "a.sub", "G1"}}}, true, {"G0", "", ""}, 0, 20, 1, 0},
      {"one", {{"949gradedata", {"G0"}}}, true, {"", "", ""}, 0, 20, 1, 0},
      {"grades only under the code page's key", {{"gradedata", six}}, false, {"", "", ""}, 0, 20, 1, 0},
      {"numbers that are not whole are not taken",
       {{"range", {"12x"}}, {"maxlevel", {"3.5"}}, {"leveluppoint", {""}}, {"motionindex", {"x"}}},
       false, {"", "", ""}, 0, 20, 1, 0},
      {"whole numbers", {{"range", {"-1"}}, {"maxlevel", {"300"}}, {"motionindex", {"70000"}}}, false,
       {"", "", ""}, 0xFFFFFFFFu, 44, 1, 4464},
  };
  // Raised before each call, so the cases use 61 to 68. A repeated number would keep the first
  // case's record and the checks would look at that one.
  DWORD vnum = 60;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The three keys without which registration fails; each case adds its own after them.
    std::vector<SkillGroupKey> keys = {{"type", {"active"}}, {"name", {"Ad"}}, {"iconfilename", {"x.sub"}}};
    keys.insert(keys.end(), c.extra.begin(), c.extra.end());
    std::string log;
    ASSERT_TRUE(Register(++vnum, keys, &log));
    EXPECT_EQ(log.find("Strange Grade Data Count") != std::string::npos, c.countLogged) << log;
    SSkillData* data = Record(vnum);
    for (int grade = 0; grade < 3; ++grade) {
      EXPECT_EQ(data->GradeData[grade].strName, c.grades[grade]);
      // The first letter singles out the case named "eight", whose icon names have no extension
      // and give no picture even though the grade names are taken. A new case whose name starts
      // with "e" would fall under the same exception.
      EXPECT_EQ(data->GradeData[grade].pImage != nullptr, !c.grades[grade].empty() && c.name[0] != 'e');
    }
    EXPECT_EQ(data->dwTargetRange, c.range);
    EXPECT_EQ(data->byMaxLevel, c.maxLevel);
    EXPECT_EQ(data->byLevelUpPoint, c.levelUpPoint);
    EXPECT_EQ(data->wMotionIndex, c.motion);
    EXPECT_EQ(data->strCoolTimeFormula, "") << "formulas only when present";
    EXPECT_THAT(data->ConditionDataVector, IsEmpty());
    EXPECT_THAT(data->AffectDataVector, IsEmpty());
  }
}

// Number 70 can be used again for each failure only because the count is checked to be 0 after
// every one. A record left behind would make the next call succeed as already registered.
TEST_F(SkillRegistryTest, EachFailingKeyLeavesTheRegistryAsItWas) {
  // With 1256 set, the missing name is reported as [1256name], although the plain name key in the
  // good list is enough to register.
  const ScopedCodePages pages(1256, 1256);
  const std::vector<SkillGroupKey> good = {{"type", {"guild"}}, {"name", {"Ad"}}, {"iconfilename", {"x.sub"}}};
  auto without = [&](const char* key) {
    std::vector<SkillGroupKey> keys;
    for (const SkillGroupKey& k : good)
      if (k.key != key) keys.push_back(k);
    return keys;
  };
  // Replaces the value of a key the good list already has; a key that is not in it would leave the
  // copy unchanged.
  auto with = [&](const char* key, const char* value) {
    std::vector<SkillGroupKey> keys = good;
    for (SkillGroupKey& k : keys)
      if (k.key == key) k.values = {value};
    return keys;
  };
  const std::string at = "(dwSkillIndex=70, c_szFileName=skill/kalkan.txt)";
  struct Case {
    const char* name;
    std::vector<SkillGroupKey> keys;
    std::string message;
  };
  const Case kCases[] = {
      {"no type", without("type"), "CPythonSkill::RegisterSkill" + at + " - Failed to find key [type]"},
      {"a strange type", with("type", "WARRIOR_X"), "Strange Skill Type - CPythonSkill::RegisterSkill" + at},
      {"no name", without("name"), "CPythonSkill::RegisterSkill" + at + " - Failed to find [1256name]"},
      {"no icon", without("iconfilename"), "CPythonSkill::RegisterSkill" + at + " - Failed to find [iconfilename]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_FALSE(Register(70, c.keys, &log));
    EXPECT_THAT(log, HasSubstr(c.message));
    EXPECT_EQ(skills_->GetSkillCount(), 0u);
  }
  std::string log = Log([&] { EXPECT_FALSE(skills_->RegisterSkill(70, "skill/none.txt")); });
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkill(dwSkillIndex=70, c_szFileName=skill/none.txt) - Failed "
                             "to find file"));

  // A number already registered stays as it is, and the call succeeds.
  ASSERT_TRUE(Register(70, good));
  // The file now says "Baska" and the call still returns true, so success alone does not mean that
  // the file's values were taken.
  EXPECT_TRUE(Register(70, with("name", "Baska")));
  EXPECT_EQ(Record(70)->strName, "Ad");
  EXPECT_EQ(Record(70)->byType, S::SKILL_TYPE_GUILD);
}

// Number 3 is loaded first and 1, 2 and 4 follow, so the order of the lines shows that the dump
// goes by number. The dump method is called with its name in parentheses because TEST is also a
// gtest macro that takes arguments.
TEST_F(SkillRegistryTest, TheDumpWritesALinePerRecordInNumberOrder) {
  const ScopedCodePages pages(949, 949);
  SkillDescLine desc;
  desc.vnum = "3";
  desc.job = "WARRIOR";
  desc.name = "Uc";
  desc.description = "Aciklama";
  desc.conditions[0] = "K1";
  desc.conditions[2] = "K3";
  // Given out of order on purpose: the dump writes keywords alphabetically. DOUBLE_SWORD shares
  // its bit with DAGGER, so the dump, which works from the bits, names both.
  desc.attributes = "TOGGLE|ATTACK_SKILL|NEED_TARGET";
  desc.needWeapons = "DOUBLE_SWORD|SWORD";
  desc.motion = "12";
  desc.affects[0] = {"A", "1", "2"};
  desc.affects[1] = {"B", "3", ""};
  desc.affects[2] = {"C", "5", "6"};
  // A fourth affect, which the dump leaves out: its line ends after the third.
  desc.affects[3] = {"D", "7", "8"};
  ASSERT_TRUE(LoadDesc({desc}));
  ASSERT_TRUE(Register(1, {{"type", {"active"}}, {"name", {"Bir"}}, {"iconfilename", {"skill/dir/bir.sub"}},
                           {"motionindex", {"4"}}, {"motionindexforme", {"2"}}}));
  // The fifth condition is dropped from the dump, which has four condition columns. The icon has
  // neither folder nor extension and comes out whole, and a for-me motion of 1 is written as
  // blank, unlike the 2 of the record before.
  ASSERT_TRUE(Register(2, {{"type", {"active"}}, {"name", {"Iki"}}, {"iconfilename", {"ab"}},
                           {"motionindexforme", {"1"}}, {"conditiondata", {"1", "2", "3", "4", "5"}}},
                       nullptr, "skill/iki.txt"));
  const std::string saved = g_strImagePath;
  // With no root the icon path is just "/kok.sub". Its slash is the first character, and the dump
  // then keeps it, while "skill/dir/bir.sub" is cut down to "bir".
  g_strImagePath = "";
  ASSERT_TRUE(Register(4, {{"type", {"active"}}, {"name", {"Dort"}}, {"iconfilename", {"/kok.sub"}}}, nullptr,
                       "skill/dort.txt"));
  g_strImagePath = saved;

  (skills_->TEST)();
  // Conditions close up, so K1 and K3 stand side by side and the two spare columns follow. A
  // motion of 0 is written as "0", but an unset for-me motion is left blank.
  EXPECT_EQ(dir_->read("test.txt"),
            "Bir\t\t\t\t\t\t\t\t\t\tbir\t4\t2\t\t\t\n"
            "Iki\t\t\t\t1\t2\t3\t4\t\t\tab\t0\t\t\t\t\n"
            "Uc\t\t\tAciklama\tK1\tK3\t\t\tATTACK_SKILL|NEED_TARGET|TOGGLE\tDAGGER|DOUBLE_SWORD|SWORD\t\t12\t\t"
            "A\t1\t2\tB\t3\t\tC\t5\t6\n"
            "Dort\t\t\t\t\t\t\t\t\t\t/kok\t0\t\t\t\t\n");
}

}  // namespace
}  // namespace nerim::test::skill
