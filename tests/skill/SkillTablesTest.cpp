// The two files of the locale load read into the registry (the description file line by line with
// its messages, icons, motions, affects and levels; the skill table with its token counts, levels and
// formula rewrites), the two string helpers they split and rewrite with, and the registry's keyword
// maps and lookups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameType.h"
#include "SkillTestBase.h"

namespace nerim::test::skill {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using S = CPythonSkill;

// Lines are built column by column, loaded through the registry and checked on the records they
// leave. The description file makes the records and the skill table only completes them, so
// descriptions have to be loaded first. Records outlive a load, and a second load of the same
// number updates the record in place, so tests use fresh numbers, call Destroy or rely on that on
// purpose. The two string helpers are tested directly, since the keyword lists and formula
// rewrites depend on their edge cases.
constexpr const char* kRoot = "d:/tolv work/ui/skill/";

// Pictures are compared as lists of five names, the four grades and then the skill's own, so a
// picture in a slot that should be empty fails as clearly as a missing one.
class SkillTablesTest : public SkillTest {
 protected:
  // The pictures a record names, grades 0 to 3 and the skill's own.
  std::vector<std::string> Icons(DWORD vnum) {
    SSkillData* data = Record(vnum);
    // A missing record gives an empty list, which differs from the five empty names of a record
    // without pictures.
    if (!data) return {};
    std::vector<std::string> names;
    for (const S::SGradeData& grade : data->GradeData) names.push_back(ImageName(grade.pImage));
    names.push_back(ImageName(data->pImage));
    return names;
  }
  // The layout of skills with a picture for each grade: three numbered files, and nothing for the
  // fourth grade or for the skill itself.
  std::vector<std::string> GradeIcons(const std::string& folder, const std::string& base) {
    return {Folded(folder + base + "_01.sub"), Folded(folder + base + "_02.sub"), Folded(folder + base + "_03.sub"),
            "", ""};
  }
  // The layout of skills with one picture: three grades and the skill share it, and the fourth
  // grade has none.
  std::vector<std::string> NormalIcon(const std::string& file) {
    const std::string name = Folded(file);
    return {name, name, name, "", name};
  }
};

// The number of columns decides which fields the registry sees at all. Counting from 0, the motion
// is column 13, the grade motion count 14, the level limit 29 and the maximum 30, so the default
// of 31 just reaches the maximum.
SkillDescLine Line(const std::string& vnum, const std::string& job, const std::string& name = "",
                   size_t columns = 31) {
  SkillDescLine line;
  line.vnum = vnum;
  line.job = job;
  line.name = name;
  line.columns = columns;
  return line;
}

TEST_F(SkillTablesTest, ADescriptionLineFillsItsRecord) {
  SkillDescLine full = Line("1", "WARRIOR", "\xB0\xA1\xB3\xAA");  // an EUC-KR name
  full.name2 = "Ikinci";
  full.description = "\"Guclu\" bir vurus";
  full.conditions[0] = "Kosul 1";
  // The second condition is left empty between two filled ones; the record closes the gap and
  // holds two entries.
  full.conditions[2] = "Kosul 3";
  full.unused = "ignored";
  // The list holds an empty entry, a quoted keyword and an unknown one. The empty entry adds
  // nothing, the quotes are taken off, and BOGUS is logged while the other flags stand.
  full.attributes = "NEED_TARGET|MELEE_ATTACK||\"ATTACK_SKILL\"|BOGUS";
  // DOUBLE_SWORD sets the same bit as DAGGER, which is why the check below asks for DAGGER.
  full.needWeapons = "SWORD|DOUBLE_SWORD|AXE";
  full.icon = "kilic";
  full.motion = "5";
  full.gradeMotions = "3";
  full.targetCount = "k * 2";
  full.motionLoopCount = "2";
  full.affects[0] = {"%.0f hasar", "k * 10", "k * 20"};
  full.affects[2] = {"Sure %.0f", "5", ""};
  full.levelLimit = "40";
  full.maxLevel = "";
  full.columns = 32;  // column 30 read empty: the line goes on past it
  std::string log;
  ASSERT_TRUE(LoadDesc({full}, &log));
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillDesc(dwSkillIndex=1) - Strange Skill Attribute(BOGUS)"));
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillDesc(dwSkillIndex=1) - Strange Skill Need Weapon(AXE)"));

  SSkillData* data = Record(1);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dwSkillIndex, 1u);
  EXPECT_EQ(data->byType, S::SKILL_TYPE_ACTIVE);
  EXPECT_EQ(data->strName, "\xB0\xA1\xB3\xAA");
  EXPECT_EQ(data->GradeData[0].strName, data->strName);
  EXPECT_EQ(data->GradeData[1].strName, data->strName) << "an empty grade name takes the skill's";
  // The three grade names are the skill's name and the two further name columns, so the second
  // extra name lands in grade 2.
  EXPECT_EQ(data->GradeData[2].strName, "Ikinci");
  EXPECT_EQ(data->strDescription, "\"Guclu\" bir vurus") << "the description's quotes stay";
  EXPECT_THAT(data->ConditionDataVector, ElementsAre("Kosul 1", "Kosul 3"));
  EXPECT_EQ(data->dwSkillAttribute,
            S::SKILL_ATTRIBUTE_NEED_TARGET | S::SKILL_ATTRIBUTE_MELEE_ATTACK | S::SKILL_ATTRIBUTE_ATTACK_SKILL);
  EXPECT_EQ(data->dwNeedWeapon, S::SKILL_NEED_WEAPON_SWORD | S::SKILL_NEED_WEAPON_DAGGER);
  EXPECT_EQ(Icons(1), GradeIcons(std::string(kRoot) + "warrior/", "kilic"));
  EXPECT_FALSE(data->bNoMotion);
  EXPECT_EQ(data->wMotionIndex, 5);
  EXPECT_EQ(data->GradeData[0].wMotionIndex, 5);
  // Each grade within the count lies 25 above the one before: 5, 30, 55. The fourth grade is
  // outside the count of 3 and falls back to the plain motion 5.
  EXPECT_EQ(data->GradeData[1].wMotionIndex, 30);
  EXPECT_EQ(data->GradeData[2].wMotionIndex, 55);
  EXPECT_EQ(data->GradeData[3].wMotionIndex, 5);
  EXPECT_EQ(data->strTargetCountFormula, "k * 2");
  EXPECT_EQ(data->strMotionLoopCountFormula, "2");
  // The second affect slot is empty and is skipped, so the third slot becomes entry 1. An empty
  // maximum does not drop an affect that has a description.
  ASSERT_EQ(data->AffectDataVector.size(), 2u);
  EXPECT_EQ(data->AffectDataVector[0].strAffectDescription, "%.0f hasar");
  EXPECT_EQ(data->AffectDataVector[0].strAffectMaxFormula, "k * 20");
  EXPECT_EQ(data->AffectDataVector[1].strAffectDescription, "Sure %.0f");
  EXPECT_EQ(data->AffectDataVector[1].strAffectMaxFormula, "");
  EXPECT_EQ(data->byLevelLimit, 40);
  EXPECT_EQ(data->byMaxLevel, 40) << "an empty maximum takes a limit of 2 or more";

  // The same number again: flags and weapons ORed, affects appended, the rest replaced.
  SkillDescLine again = Line("1", "WARRIOR", "Yeni", 20);
  again.attributes = "TOGGLE";
  again.needWeapons = "EMPTY_HAND";
  again.affects[0] = {"Ek", "1", "2"};
  again.motion = "";
  ASSERT_TRUE(LoadDesc({again}));
  EXPECT_EQ(data, Record(1)) << "the record is updated in place";
  EXPECT_EQ(data->strName, "Yeni");
  EXPECT_EQ(data->dwSkillAttribute, S::SKILL_ATTRIBUTE_NEED_TARGET | S::SKILL_ATTRIBUTE_MELEE_ATTACK |
                                        S::SKILL_ATTRIBUTE_ATTACK_SKILL | S::SKILL_ATTRIBUTE_TOGGLE);
  EXPECT_EQ(data->dwNeedWeapon, S::SKILL_NEED_WEAPON_SWORD | S::SKILL_NEED_WEAPON_DAGGER |
                                    S::SKILL_NEED_WEAPON_EMPTY_HAND);
  // The bit is also checked as a raw number, so renumbering the constant would fail here even
  // though the named comparison still held.
  EXPECT_EQ(data->dwNeedWeapon & 0x800u, 0x800u);
  ASSERT_EQ(data->AffectDataVector.size(), 3u);
  EXPECT_EQ(data->AffectDataVector[2].strAffectDescription, "Ek");
  // The motion column is there but empty, which marks the skill as having no motion and resets the
  // earlier 5 to 0.
  EXPECT_TRUE(data->bNoMotion);
  EXPECT_EQ(data->wMotionIndex, 0);
  EXPECT_EQ(data->GradeData[1].wMotionIndex, 0) << "no grade motion count: every grade the motion";
  // Still the 40 of the first load, because this line stops before the maximum.
  EXPECT_EQ(data->byMaxLevel, 40);
}

// The attribute list has 25 valid keywords and the mask has 25 bits, so a keyword missing from the
// map or sharing a bit shows up as a gap. The ten weapon keywords give nine bits, 0x8FF, because
// DAGGER and DOUBLE_SWORD are one flag.
TEST_F(SkillTablesTest, EveryKeywordOfTheFlagsAndWeapons) {
  SkillDescLine line = Line("1", "Active");
  line.attributes =
      "NEED_TARGET|TOGGLE|WEAPON_LIMITATION|MELEE_ATTACK|USE_HP|CAN_CHANGE_DIRECTION|STANDING_SKILL|"
      "ONLY_FOR_ALLIANCE|CAN_USE_FOR_ME|NEED_CORPSE|FAN_RANGE|CAN_USE_IF_NOT_ENOUGH|NEED_EMPTY_BOTTLE|"
      "NEED_POISON_BOTTLE|ATTACK_SKILL|TIME_INCREASE_SKILL|CHARGE_ATTACK|PASSIVE|CANNOT_LEVEL_UP|"
      "ONLY_FOR_GUILD_WAR|MOVING_SKILL|HORSE_SKILL|CIRCLE_RANGE|SEARCH_TARGET|IGNORE_BLOCK|need_target";
  line.needWeapons = "SWORD|DAGGER|BOW|TWO_HANDED|DOUBLE_SWORD|BELL|FAN|ARROW|MOUNT_SPEAR|EMPTY_HAND";
  std::string log;
  ASSERT_TRUE(LoadDesc({line}, &log));
  EXPECT_EQ(Record(1)->dwSkillAttribute, 0x1FFFFFFu);
  EXPECT_EQ(Record(1)->dwNeedWeapon, 0x8FFu);
  EXPECT_THAT(log, HasSubstr("Strange Skill Attribute(need_target)")) << "flag keywords keep their case";
  EXPECT_EQ(Record(1)->byType, S::SKILL_TYPE_ACTIVE) << "type keywords are lower-cased";
}

// The job word is used twice: lower-cased to find the type, and as written to find the icon
// folder. So "sura" gets its type but no pictures. The icon column is empty in these cases, which
// leaves just "_01.sub" or ".sub" after the folder.
TEST_F(SkillTablesTest, JobsTypesAndIcons) {
  struct Case {
    const char* name;
    SkillDescLine line;
    BYTE type;
    std::vector<std::string> icons;
  };
  const std::string support = std::string(kRoot) + "common/support/";
  const Case kCases[] = {
      {"active: an icon a grade", Line("2", "ASSASSIN"), S::SKILL_TYPE_ACTIVE, GradeIcons(std::string(kRoot) + "assassin/", "")},
      {"passive skills are active", Line("3", "PASSIVE"), S::SKILL_TYPE_ACTIVE, GradeIcons(std::string(kRoot) + "passive/", "")},
      {"support: one icon", Line("4", "SUPPORT"), S::SKILL_TYPE_SUPPORT, NormalIcon(support + ".sub")},
      {"guild", Line("5", "GUILD"), S::SKILL_TYPE_GUILD, NormalIcon(std::string(kRoot) + "common/guild/.sub")},
      {"horse", Line("6", "HORSE"), S::SKILL_TYPE_HORSE, NormalIcon(std::string(kRoot) + "common/horse/.sub")},
      {"the riding skill from the support folder", Line("130", "HORSE"), S::SKILL_TYPE_HORSE,
       GradeIcons(support, "")},
      {"a job in lower case finds no folder", Line("7", "sura"), S::SKILL_TYPE_ACTIVE, {"", "", "", "", ""}},
      {"none", Line("8", "NONE"), S::SKILL_TYPE_NONE, {"", "", "", "", ""}},
      {"mount upgrade", Line("9", "MOUNT_UPGRADE"), S::SKILL_TYPE_ACTIVE, {"", "", "", "", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SkillDescLine line = c.line;
    // The case's text becomes the skill's name, since the name itself has no bearing on type or
    // icons.
    line.name = c.name;
    ASSERT_TRUE(LoadDesc({line}));
    const DWORD vnum = std::stoul(line.vnum);
    ASSERT_NE(Record(vnum), nullptr);
    EXPECT_EQ(Record(vnum)->byType, c.type);
    EXPECT_EQ(Icons(vnum), c.icons);
  }

  // With the icons named in the line.
  SkillDescLine named = Line("10", "SHAMAN");
  named.icon = "sifa";
  SkillDescLine normal = Line("11", "SUPPORT");
  normal.icon = "destek";
  ASSERT_TRUE(LoadDesc({named, normal}));
  EXPECT_EQ(Icons(10), GradeIcons(std::string(kRoot) + "shaman/", "sifa"));
  EXPECT_EQ(Icons(11), NormalIcon(support + "destek.sub"));

  // A folder longer than its buffer is cut to 64 characters.
  const std::string saved = g_strImagePath;
  // The root has 3 + 50 + 1 = 54 characters and "skill/shaman/" adds 13, which makes 67. Cutting
  // at 64 loses "an/", so the file name follows directly: ".../skill/shamsifa_01.sub".
  g_strImagePath = "d:/" + std::string(50, 'p') + "/";
  ASSERT_TRUE(LoadDesc({named}));
  g_strImagePath = saved;
  const std::string cut = ("d:/" + std::string(50, 'p') + "/skill/shaman/").substr(0, 64);
  // The same number is loaded a second time, and its pictures follow the new root.
  EXPECT_EQ(Icons(10), GradeIcons(cut, "sifa"));
}

// Covers where a line may stop or go wrong. A bad number or a missing job skips the line without a
// record; an unknown job keeps a record with nothing filled in from the name on; a short line
// leaves the fields it does not reach at their defaults. The line numbers in these messages start
// at 1.
TEST_F(SkillTablesTest, ShortAndBrokenLines) {
  std::vector<SkillDescLine> lines = {
      Line("0", "WARRIOR"),     // line 1
      Line("abc", "WARRIOR"),   // line 2
      Line("12", "", "", 1),    // line 3
      Line("13", "SHAMAN", "", 2),
      Line("14", "BOGUSJOB", "Kayip"),
      Line("15", "SURA", "Kisa", 13),
      Line("16", "SURA", "Hareketsiz", 15),
      Line("17", "SURA", "Sinir", 30),
      Line("18", "SURA", "Sifir", 31),
      Line("19", "SURA", "Bir", 32),
  };
  lines[5].motion = "9";      // 13 columns: not read
  // Filling column 14 makes the line go on past the empty motion, so the motion is read as empty
  // instead of being absent.
  lines[6].gradeMotions = "1";  // column 13 there, and empty
  lines[7].levelLimit = "1";    // 30 columns: the maximum is left
  lines[8].maxLevel = "0";
  lines[8].levelLimit = "40";
  lines[9].levelLimit = "1";  // an empty maximum, a limit below 2
  std::string log;
  ASSERT_TRUE(LoadDesc(lines, &log)) << "line errors do not fail the file";
  EXPECT_THAT(log, HasSubstr("SkillDesc.line(1).NO_INDEX_ERROR"));
  EXPECT_THAT(log, HasSubstr("SkillDesc.line(2).NO_INDEX_ERROR"));
  EXPECT_THAT(log, HasSubstr("SkillDesc.line(3).NO_JOB_ERROR"));
  // The message shows the job lower-cased, in the form used for the type lookup.
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillDesc(dwSkillIndex=14, strType=bogusjob).STRANGE_SKILL_TYPE"));
  EXPECT_EQ(Record(0), nullptr);
  EXPECT_EQ(Record(12), nullptr);

  SSkillData* two = Record(13);
  ASSERT_NE(two, nullptr) << "a line of two columns makes its record";
  EXPECT_EQ(two->byType, S::SKILL_TYPE_ACTIVE);
  EXPECT_EQ(two->strName, "");
  EXPECT_THAT(two->ConditionDataVector, IsEmpty());
  EXPECT_EQ(two->wMotionIndex, 0);
  // The line never reaches the motion column, so the skill is not marked as motionless although
  // its index is 0 as well.
  EXPECT_FALSE(two->bNoMotion);

  SSkillData* lost = Record(14);
  ASSERT_NE(lost, nullptr) << "an unknown type keeps the record";
  EXPECT_EQ(lost->strName, "") << "the line stops before the names";
  EXPECT_EQ(Icons(14), (std::vector<std::string>{"", "", "", "", ""}));

  EXPECT_EQ(Record(15)->wMotionIndex, 0);
  EXPECT_FALSE(Record(15)->bNoMotion);
  EXPECT_TRUE(Record(16)->bNoMotion) << "column 13 there and empty";
  EXPECT_EQ(Record(17)->byLevelLimit, 1);
  // 20 is the default. The line has a limit but ends before the maximum, so nothing replaces it.
  EXPECT_EQ(Record(17)->byMaxLevel, 20);
  EXPECT_EQ(Record(18)->byLevelLimit, 40);
  // Only an empty maximum looks at the limit; the limit of 40 does not override a written 0.
  EXPECT_EQ(Record(18)->byMaxLevel, 0) << "a written maximum of 0 stands";
  // The maximum is read as empty here, but a limit of 1 is too low to stand in for it, so the
  // default stays.
  EXPECT_EQ(Record(19)->byMaxLevel, 20);
}

// A grade gets motion + 25 * grade while the grade is below the count, and the plain motion
// otherwise. With motion 7 and count 2 that is 7, 32, 7, 7; counts of 1, 0 or less change nothing.
TEST_F(SkillTablesTest, GradeMotionCounts) {
  struct Case {
    const char* count;
    std::vector<WORD> motions;
  };
  const Case kCases[] = {
      {"4", {7, 32, 57, 82}}, {"2", {7, 32, 7, 7}}, {"1", {7, 7, 7, 7}}, {"0", {7, 7, 7, 7}}, {"-3", {7, 7, 7, 7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count);
    // Fifteen columns, so that the count in column 14 is the last one read.
    SkillDescLine line = Line("3", "WARRIOR", "Adim", 15);
    line.motion = "7";
    line.gradeMotions = c.count;
    ASSERT_TRUE(LoadDesc({line}));
    std::vector<WORD> motions;
    for (const S::SGradeData& grade : Record(3)->GradeData) motions.push_back(grade.wMotionIndex);
    EXPECT_EQ(motions, c.motions);
  }

  // Above 4 the whole file fails at that line.
  skills_->Destroy();
  SkillDescLine bad = Line("4", "WARRIOR", "Kesik", 15);
  bad.gradeMotions = "5";
  std::string log;
  EXPECT_FALSE(LoadDesc({Line("3", "WARRIOR", "Once"), bad, Line("5", "WARRIOR", "Sonra")}, &log));
  EXPECT_THAT(log, HasSubstr("Kesik[5] Skill grade motion [4] Out Of Range."));
  // The load is not undone: records read before the bad line remain although the call returns
  // false.
  EXPECT_NE(Record(3), nullptr);
  EXPECT_EQ(Record(5), nullptr) << "nothing after the line is read";
}

// Records are prepared by a description load and then run through one table with good, short, long
// and unknown rows. The rows for number 2 matter most: only the one with the right token count may
// change the record.
TEST_F(SkillTablesTest, TheSkillTableCompletesTheRecords) {
  SkillDescLine one = Line("1", "WARRIOR", "Bir");
  one.affects[0] = {"%.0f", "desc min", "desc max"};
  one.levelLimit = "40";
  one.maxLevel = "30";
  std::vector<SkillDescLine> lines = {one};
  // The last three numbers land at indexes 9, 10 and 11, where their level limits are set below;
  // changing this list shifts them.
  for (const char* vnum : {"2", "3", "4", "5", "34", "151", "157", "158", "20", "21", "22"}) {
    SkillDescLine line = Line(vnum, "WARRIOR", vnum);
    line.affects[0] = {"%.0f", "desc min", "desc max"};
    lines.push_back(line);
  }
  lines.push_back(Line("6", "WARRIOR", "Etkisiz"));  // no affect
  lines[9].levelLimit = "0";
  lines[10].levelLimit = "1";
  // With 31 columns and an empty last one this limit does not become the maximum, as it does in a
  // line of 32 columns, so number 22 keeps a maximum of 20.
  lines[11].levelLimit = "40";
  ASSERT_TRUE(LoadDesc(lines));
  // Marks both fields before the table is read, to tell a column that is skipped when empty from
  // one that is always taken.
  Record(2)->strDuration = "old";
  Record(2)->strNeedSPFormula = "keep";

  auto row = [](const std::string& vnum, const std::string& point) {
    SkillTableLine line;
    line.vnum = vnum;
    line.pointPoly = point;
    return line;
  };
  // The point formula is written into the affect's minimum and maximum. "number" becomes min or
  // max, and "atk" and "mwep" get a min or max prefix.
  SkillTableLine first = row("1", "number(10, 20) + atk");
  first.needSP = "40 + k * 10";
  first.coolTime = "12";
  first.continuationSP = "3";
  first.duration = "k * 60";
  first.targetRange = "650";
  first.maxLevel = "2";
  SkillTableLine second = row("2", "number(10, 20) + atk + mwep * 2");  // empty columns keep what was there
  SkillTableLine third = row("3", "k * 5 + 10");
  SkillTableLine fourth = row("4", "");
  SkillTableLine fifth = row("5", "atk + minatk");
  fifth.maxLevel = "0";
  // The next two rows have one token too few and one too many for the 27 expected. They name
  // number 2 again, so a row taken by mistake would overwrite its long formula with a plain
  // minatk.
  SkillTableLine short26 = row("2", "atk");
  short26.targetRange = "100";  // its last column
  short26.columns = 26;
  SkillTableLine long28 = row("2", "atk");
  long28.columns = 28;
  SkillTableLine unknown = row("99", "atk");
  std::vector<SkillTableLine> table = {first, second, third, fourth, fifth, short26, long28, unknown,
                                       row("34", "atk"), row("151", "atk"), row("157", "atk"),
                                       row("158", "atk"), row("6", "atk")};
  // The three rows are alike and only the limits from the description differ: 0 and 1 stay, 40
  // gives way to the table's 50.
  for (const char* vnum : {"20", "21", "22"}) {
    SkillTableLine limit = row(vnum, "");
    limit.levelLimit = "50";
    limit.maxLevel = "1";
    table.push_back(limit);
  }
  std::string log;
  ASSERT_TRUE(LoadTable(table, &log));
  // Table lines are counted from 0, unlike those of the description file: the short row is the
  // sixth in the list and is reported as 5.
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillTable(locale/common/SkillTable.txt) - Strange Token "
                             "Count [Line:5 / TokenCount:26]"));
  EXPECT_THAT(log, HasSubstr("[Line:6 / TokenCount:28]"));
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillTable(locale/common/SkillTable.txt) - NOT EXIST "
                             "SkillDesc [Vnum:99 Line:7]"));

  SSkillData* data = Record(1);
  EXPECT_EQ(data->strNeedSPFormula, "40 + k * 10");
  EXPECT_EQ(data->strCoolTimeFormula, "12");
  EXPECT_EQ(data->strContinuationSPFormula, "3");
  EXPECT_EQ(data->strDuration, "k * 60");
  EXPECT_EQ(data->dwTargetRange, 650u);
  // The table's 2 replaces the 30 of the description; 2 is the lowest maximum taken here, as the
  // rows with 0 and 1 show.
  EXPECT_EQ(data->byMaxLevel, 2);
  // Number 1 comes back with "* 3" added to both formulas, which the table text does not contain;
  // numbers 2, 5 and 158 come back without it.
  EXPECT_EQ(data->AffectDataVector[0].strAffectMinFormula, "min(10, 20) + minatk* 3");
  EXPECT_EQ(data->AffectDataVector[0].strAffectMaxFormula, "max(10, 20) + maxatk* 3");
  EXPECT_EQ(data->AffectDataVector[0].strAffectDescription, "%.0f");

  data = Record(2);
  // Still the formula of the good row, which shows that the rows of 26 and 28 tokens were dropped
  // whole.
  EXPECT_EQ(data->AffectDataVector[0].strAffectMinFormula, "min(10, 20) + minatk + minmwep * 2");
  EXPECT_EQ(data->AffectDataVector[0].strAffectMaxFormula, "max(10, 20) + maxatk + maxmwep * 2");
  EXPECT_EQ(data->strNeedSPFormula, "keep");
  EXPECT_EQ(data->strDuration, "") << "the duration is taken even when empty";
  EXPECT_EQ(data->byMaxLevel, 20);

  // The formula has no word to rewrite, so it goes into the minimum as it is, and the maximum from
  // the description is cleared instead of kept.
  EXPECT_EQ(Record(3)->AffectDataVector[0].strAffectMinFormula, "k * 5 + 10");
  EXPECT_EQ(Record(3)->AffectDataVector[0].strAffectMaxFormula, "") << "no range: the maximum emptied";
  EXPECT_EQ(Record(4)->AffectDataVector[0].strAffectMinFormula, "");
  EXPECT_EQ(Record(4)->AffectDataVector[0].strAffectMaxFormula, "");
  // Words are matched inside longer ones: the "atk" in "minatk" gets its own prefix, so a table
  // formula that already says minatk comes out doubled.
  EXPECT_EQ(Record(5)->AffectDataVector[0].strAffectMinFormula, "minatk + minminatk") << "by substring";
  EXPECT_EQ(Record(5)->byMaxLevel, 20) << "a maximum below 2 is left";
  for (DWORD vnum : {34u, 151u, 157u}) {
    SCOPED_TRACE(vnum);
    EXPECT_EQ(Record(vnum)->AffectDataVector[0].strAffectMinFormula, "desc min") << "these end before the affect";
    EXPECT_EQ(Record(vnum)->AffectDataVector[0].strAffectMaxFormula, "desc max");
  }
  // The neighbour of 157 goes the normal way, which pins the exception to the listed numbers.
  EXPECT_EQ(Record(158)->AffectDataVector[0].strAffectMinFormula, "minatk");
  // The table only fills an affect that the description made; it does not add one.
  EXPECT_THAT(Record(6)->AffectDataVector, IsEmpty());

  EXPECT_EQ(Record(20)->byLevelLimit, 0) << "a limit of 0 keeps it";
  EXPECT_EQ(Record(21)->byLevelLimit, 1) << "so does 1";
  EXPECT_EQ(Record(22)->byLevelLimit, 50);
  EXPECT_EQ(Record(22)->byMaxLevel, 20) << "a table maximum of 1 is left";

  EXPECT_FALSE(skills_->RegisterSkillTable("locale/common/none.txt"));
  EXPECT_FALSE(skills_->RegisterSkillDesc("locale/tr/none.txt"));
}

// The result is 0 with tokens, -1 when there are none and -2 when a quote is not closed, in which
// case the tokens before it are kept. Runs of delimiters count as one, so empty fields vanish
// unless they are quoted. A closing quote ends its token even without a delimiter after it, and
// each character of the delimiter string splits by itself.
TEST_F(SkillTablesTest, SplitLine) {
  struct Case {
    const char* text;
    const char* delimiters;
    int result;
    std::vector<std::string> tokens;
  };
  const Case kCases[] = {
      {"a|\"b c\"|d", "|", 0, {"a", "b c", "d"}},
      {"|||", "|", -1, {}},
      {"", "|", -1, {}},
      {"a|\"b|c", "|", -2, {"a"}},
      {"||a||b|", "|", 0, {"a", "b"}},
      {"\"\"|x", "|", 0, {"", "x"}},
      {"x y,z", " ,", 0, {"x", "y", "z"}},
      {"\"a\"\"b\"", "|", 0, {"a", "b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts with an old entry to show that the list is cleared on every path, including the
    // failing ones.
    std::vector<std::string> tokens = {"stale"};
    EXPECT_EQ(SplitLine(c.text, &tokens, c.delimiters), c.result);
    EXPECT_EQ(tokens, c.tokens);
  }
}

// Matches are taken from left to right without overlap, and replaced text is not searched again.
// So "aaaa" with "aaa" leaves one "a" over, and turning "a" into "aa" ends at eight letters. An
// empty word changes nothing.
TEST_F(SkillTablesTest, ReplaceWord) {
  struct Case {
    const char* source;
    const char* word;
    const char* replacement;
    const char* result;
  };
  const Case kCases[] = {
      {"aaaa", "aa", "b", "bb"},
      {"aaaa", "aaa", "X", "Xa"},
      {"aaaa", "a", "aa", "aaaaaaaa"},
      {"number(1, 2)", "number", "min", "min(1, 2)"},
      {"atk", "atkatk", "x", "atk"},
      {"keep", "", "x", "keep"},
      {"", "a", "b", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.source << " / " << c.word);
    std::string out = "stale";
    const std::string& result = string_replace_word(c.source, static_cast<int>(std::strlen(c.source)), c.word,
                                                    static_cast<int>(std::strlen(c.word)), c.replacement,
                                                    static_cast<int>(std::strlen(c.replacement)), out);
    // The function returns the caller's own string, so the reference lives only as long as that
    // string does.
    EXPECT_EQ(&result, &out);
    EXPECT_EQ(out, c.result);
  }
  std::string out;
  EXPECT_EQ(string_replace_word("abc", -1, "a", 1, "b", 1, out), "") << "a negative length is nothing";
}

// Loaded in the order 9, 4, 7, so finding 4 shows that the search goes by number and not by
// loading order. The third name differs only in case and must not match.
TEST_F(SkillTablesTest, LookupsByNumberAndNameAndDestroy) {
  ASSERT_TRUE(LoadDesc({Line("9", "SURA", "Ayni"), Line("4", "SURA", "Ayni"), Line("7", "SURA", "ayni")}));
  SSkillData* found = nullptr;
  ASSERT_TRUE(skills_->GetSkillDataByName("Ayni", &found));
  EXPECT_EQ(found->dwSkillIndex, 4u) << "the lowest number of the name";
  EXPECT_FALSE(skills_->GetSkillDataByName("AYNI", &found));

  // The interface pointer is compared after a cast, since a base part need not share the address
  // of the whole object.
  IAbstractSkill* registry = IAbstractSkill::ms_singleton;
  ASSERT_EQ(registry, static_cast<IAbstractSkill*>(skills_.get()));
  IAbstractSkillData* data = nullptr;
  EXPECT_TRUE(registry->GetSkillData(7, &data));
  EXPECT_EQ(data, static_cast<IAbstractSkillData*>(Record(7)));
  // Cleared first, so the null seen after the failed lookup cannot be confused with the pointer
  // found for 7.
  data = nullptr;
  EXPECT_FALSE(registry->GetSkillData(8, &data));
  EXPECT_EQ(data, nullptr);

  // Destroy drops the records but not the keyword maps, so the same registry can load again at
  // once; without the type map the "support" line below would find no type.
  skills_->Destroy();
  EXPECT_EQ(skills_->GetSkillCount(), 0u);
  ASSERT_TRUE(LoadDesc({Line("9", "support", "Yine")})) << "the keyword maps stay";
  EXPECT_EQ(Record(9)->byType, S::SKILL_TYPE_SUPPORT);
}

}  // namespace
}  // namespace nerim::test::skill
