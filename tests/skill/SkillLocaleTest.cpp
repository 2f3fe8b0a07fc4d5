// The locale end to end: a dozen skills (every job keyword, the riding skill, a support and a passive
// skill, grade motions, an empty maximum level under a limit of 40, a repeated number, an unknown type,
// unknown keywords, lines of 2 and 14 columns) in the locale's description file and the shared skill
// table, read by LoadLocaleData on the application; a Python 2.7 script walks every skill through the
// skill module against its expected table (with the player's points set), the icons' handles name
// their pictures, and skill.TEST writes the dump this test builds from the same skills. Then the loads
// that stop: a grade motion count of 5, each file missing. And every module function given an
// argument whose conversion loads another locale in the middle of the call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ActorResourceKinds.h"
#include "CollectorTrap.h"
#include "EffectResourceKinds.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "GraphicImageInstance.h"
#include "PythonApplication.h"
#include "PythonApplicationModule.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"
#include "ScriptWorld.h"
#include "SkillScripts.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "WorldResourceKinds.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::skill {
namespace {

using ::testing::HasSubstr;

// Takes skill data along its whole path: lines built here are written as the two text files of a
// temporary folder, the application's locale load turns them into the registry of CPythonSkill,
// and Python scripts read that registry back through the skill module. The two files meet in one
// record, the description giving texts, flags and motions, the table giving formulas, SP and cool
// times. Registry, player and interpreter are shared, so a test loads before it compares. The
// later tests change locale while a module function is at work and check whose records answer.
constexpr const char* kDescFile = "locale/tr/SkillDesc.txt";
// The table lies outside the locale's folder, so "locale/de" reads it too: its skill 122 gets the
// same "k * 20" and the cool time of 30.
constexpr const char* kTableFile = "locale/common/SkillTable.txt";
// These bytes are not valid UTF-8. The script and the dump expect the same four bytes, so the name
// must pass through without any conversion.
constexpr const char* kKorean = "\xB0\xAD\xC5\xB8";  // an EUC-KR name

// Sets the four columns nearly every skill needs; the others keep the defaults of SkillDescLine
// until the caller changes them.
SkillDescLine DescRow(const char* vnum, const char* job, const char* name, const char* icon = "") {
  SkillDescLine line;
  line.vnum = vnum;
  line.job = job;
  line.name = name;
  line.icon = icon;
  return line;
}

// Values are passed as text, so a row can hold a formula or an empty column just as the file
// would.
SkillTableLine TableRow(const char* vnum, const char* point, const char* sp, const char* cool) {
  SkillTableLine line;
  line.vnum = vnum;
  line.pointPoly = point;
  line.needSP = sp;
  line.coolTime = cool;
  return line;
}

// The order of the returned list is the order of the file's lines. The test of the grade motion
// count counts on the shaman being the fourth.
std::vector<SkillDescLine> DescLines() {
  SkillDescLine warrior = DescRow("1", "WARRIOR", kKorean, "kesik");
  warrior.name1 = "Kesik II";
  warrior.name2 = "Kesik III";
  warrior.description = "Uc kez vurur";
  warrior.conditions[0] = "Seviye 5";
  warrior.attributes = "ATTACK_SKILL|MELEE_ATTACK|NEED_TARGET";
  warrior.needWeapons = "SWORD|TWO_HANDED";
  warrior.motion = "1";
  // Three grade motions starting from motion 1 give 1, 26 and 51, a step of 25 for each grade. The
  // shaman's two give 2 and 27, and its third grade falls back to 2.
  warrior.gradeMotions = "3";
  warrior.motionLoopCount = "1";
  // The empty minimum and maximum are filled from the table's point formula when that file is
  // read.
  warrior.affects[0] = {"Hasar %.0f-%.0f", "", ""};

  SkillDescLine assassin = DescRow("31", "ASSASSIN", "Ok Yagmuru", "yagmur");
  // A keyword that is not known is logged and left out; the rest of the line still counts. SPEAR
  // among the weapons goes the same way.
  assassin.attributes = "ATTACK_SKILL|NEED_TARGET|WEAPON_LIMITATION|BOGUS_FLAG";
  assassin.needWeapons = "BOW|SPEAR";
  assassin.motion = "5";
  assassin.gradeMotions = "1";
  assassin.targetCount = "3";
  assassin.affects[0] = {"%.0f ok", "", ""};
  // The copy carries number 31 and the same flags, so the line adds no skill. Its affect has a
  // formula of its own, which the table's does not replace.
  SkillDescLine again = assassin;  // the same number again: its affect is appended
  again.columns = 20;
  again.affects[0] = {"Zehir %.1f%%", "k * 3", ""};

  SkillDescLine sura = DescRow("61", "SURA", "Karanlik Koruma", "koruma");
  sura.conditions[0] = "Gece";
  sura.conditions[1] = "Kilic";
  sura.attributes = "TOGGLE|STANDING_SKILL";
  sura.affects[0] = {"Savunma +%.0f", "", ""};
  // The table gives this skill no maximum level, so this 40 becomes the maximum, while the limit
  // comes from the table's 50. The walk expects (40, 50, 1).
  sura.levelLimit = "40";
  sura.columns = 32;  // column 30 read, empty

  SkillDescLine shaman = DescRow("91", "SHAMAN", "Sifa", "sifa");
  shaman.attributes = "ONLY_FOR_ALLIANCE|CAN_USE_FOR_ME|USE_HP";
  shaman.needWeapons = "BELL|FAN";
  shaman.motion = "2";
  shaman.gradeMotions = "2";
  shaman.affects[0] = {"%.0f can", "", ""};

  SkillDescLine support = DescRow("122", "SUPPORT", "Destek", "destek");
  support.affects[0] = {"Hiz %.0f", "", ""};
  SkillDescLine riding = DescRow("130", "HORSE", "Binicilik", "binici");
  riding.attributes = "PASSIVE";
  SkillDescLine horse = DescRow("137", "HORSE", "Sarj", "sarj");
  horse.attributes = "HORSE_SKILL|CHARGE_ATTACK";
  SkillDescLine passive = DescRow("140", "PASSIVE", "Ustalik", "ustalik");
  passive.attributes = "PASSIVE|CANNOT_LEVEL_UP";
  SkillDescLine guild = DescRow("152", "GUILD", "Kan Bagi", "kan");
  // Both formulas are given here, so the table's "atk" for 152 is not used: at power 0.5 the line
  // shows 0.5 * 5 = 2.5 rounded down to 2.
  guild.affects[0] = {"%.0f guc", "k * 5", "k * 9"};
  // The job keyword is refused and logged, and the name is not taken. The skill still exists,
  // though, and receives SP 5, cool time 2 and maximum level 10 from the table.
  SkillDescLine unknown = DescRow("160", "WIZARD", "Buyucu");
  SkillDescLine two = DescRow("170", "SURA", "");
  two.columns = 2;
  SkillDescLine fourteen = DescRow("171", "SURA", "Kisa");
  fourteen.motion = "7";
  // The line is cut after its motion: the dump shows 7, while the three grades expect motion 0.
  fourteen.columns = 14;
  // The second line of 31 comes last, well after the first, so its affect must find the record
  // already registered.
  return {warrior, assassin, sura, shaman, support, riding, horse, passive, guild, unknown, two, fourteen, again};
}

std::vector<SkillTableLine> TableLines() {
  // The table's rewrite turns number(a, b) into min for the minimum line and max for the maximum,
  // and mwep into minmwep and maxmwep. For skill 1 it also adds "* 3" as text, which multiplies
  // just the last term: at k = 1 the minimum is 2 + 50 / 10 * 3 = 17 and the maximum 4 + 70 / 10 *
  // 3 = 25.
  SkillTableLine warrior = TableRow("1", "number(2, 4) * k + mwep / 10", "10 + 20 * k", "12 - 4 * k");
  warrior.maxLevel = "20";
  SkillTableLine assassin = TableRow("31", "k * 50 + iq", "25", "k * 10 + 5");
  assassin.targetRange = "2500";
  // The empty SP and cool time count as 0. With an intelligence of 40 the affect runs from 80 at
  // power 0 to 90 at power 1, and the duration at 1 is 60 + 60 = 120.
  SkillTableLine sura = TableRow("61", "iq * 2 + k * 10", "", "");
  sura.continuationSP = "k * 4";
  sura.duration = "60 + k * 60";
  sura.levelLimit = "50";
  SkillTableLine unknown = TableRow("160", "", "5", "2");
  unknown.maxLevel = "10";
  // Skill 91 shows its minimum, 50 * 2 + 10 = 110, at every power, as k is not in its formula.
  // Number 999 has no description line; it is logged and skipped, and the load goes on.
  return {warrior,
          assassin,
          sura,
          TableRow("91", "mwep * 2 + number(10, 20)", "k * 100", "20"),
          TableRow("122", "k * 20", "15", "30"),
          TableRow("152", "atk", "100", "300"),
          unknown,
          TableRow("999", "atk", "1", "1")};
}

// The dump's line of a skill: its fields joined by tabs (an affect is "description\tmin\tmax", or
// nothing).
std::string DumpLine(const std::vector<std::string>& fields) {
  std::string line;
  // Empty fields still add their tab, so each value keeps its column; no tab follows the last
  // field.
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line + "\n";
}

// The expected answers of every skill, as the script compares them: names (no grade, grades 0 to 2),
// the description, the type, the flags (toggle, HP, standing, usable), conditions, affect lines at
// powers 0, 0.5 and 1, SP, cool time and duration at 1, levels (maximum, limit, level-up point) and
// grade data. The player's magic weapon is 50 to 70, its intelligence 40.
constexpr const char* kWalk = R"(
K = '\xb0\xad\xc5\xb8'
def same(name, n=4):
    return [name] * n
expected = {
  1: (['%s' % K, K, 'Kesik II', 'Kesik III'], 'Uc kez vurur', 1, (0, 0, 0, 1), ['Seviye 5'],
      [['Hasar 15-21', 'Hasar 16-23', 'Hasar 17-25']], 30, 8, 0, (20, 0, 1),
      [(K, 1), ('Kesik II', 26), ('Kesik III', 51)]),
  31: (same('Ok Yagmuru'), '', 1, (0, 0, 0, 1), [],
       [['40 ok', '65 ok', '90 ok'], ['Zehir 0.0%', 'Zehir 1.5%', 'Zehir 3.0%']], 25, 15, 0, (20, 0, 1),
       same(('Ok Yagmuru', 5), 3)),
  61: (same('Karanlik Koruma'), '', 1, (1, 0, 1, 1), ['Gece', 'Kilic'],
       [['Savunma +80', 'Savunma +85', 'Savunma +90']], 0, 0, 120, (40, 50, 1), same(('Karanlik Koruma', 0), 3)),
  91: (same('Sifa'), '', 1, (0, 1, 0, 1), [], [same('110 can', 3)], 100, 20, 0, (20, 0, 1),
       [('Sifa', 2), ('Sifa', 27), ('Sifa', 2)]),
  122: (same('Destek'), '', 2, (0, 0, 0, 1), [], [['Hiz 0', 'Hiz 10', 'Hiz 20']], 15, 30, 0, (20, 0, 1),
        same(('Destek', 0), 3)),
  130: (same('Binicilik'), '', 4, (0, 0, 0, 0), [], [], 0, 0, 0, (20, 0, 1), same(('Binicilik', 0), 3)),
  137: (same('Sarj'), '', 4, (0, 0, 0, 1), [], [], 0, 0, 0, (20, 0, 1), same(('Sarj', 0), 3)),
  140: (same('Ustalik'), '', 1, (0, 0, 0, 0), [], [], 0, 0, 0, (20, 0, 1), same(('Ustalik', 0), 3)),
  152: (same('Kan Bagi'), '', 3, (0, 0, 0, 1), [], [['0 guc', '2 guc', '5 guc']], 100, 300, 0, (20, 0, 1),
        same(('Kan Bagi', 0), 3)),
  160: (same(''), '', 1, (0, 0, 0, 1), [], [], 5, 2, 0, (10, 0, 1), same(('', 0), 3)),
  170: (same(''), '', 1, (0, 0, 0, 1), [], [], 0, 0, 0, (20, 0, 1), same(('', 0), 3)),
  171: (same('Kisa'), '', 1, (0, 0, 0, 1), [], [], 0, 0, 0, (20, 0, 1), same(('Kisa', 0), 3)),
}

def walk(v):
    names = [skill.GetSkillName(v)] + [skill.GetSkillName(v, g) for g in range(3)]
    flags = (skill.IsToggleSkill(v), skill.IsUseHPSkill(v), skill.IsStandingSkill(v), skill.CanUseSkill(v))
    conditions = [skill.GetSkillConditionDescription(v, i)
                  for i in range(skill.GetSkillConditionDescriptionCount(v))]
    affects = [[skill.GetSkillAffectDescription(v, i, p) for p in (0.0, 0.5, 1.0)]
               for i in range(skill.GetSkillAffectDescriptionCount(v))]
    levels = (skill.GetSkillMaxLevel(v), skill.GetSkillLevelLimit(v), skill.GetSkillLevelUpPoint(v))
    grades = [skill.GetGradeData(v, g) for g in range(skill.SKILL_GRADE_COUNT)]
    return (names, skill.GetSkillDescription(v), skill.GetSkillType(v), flags, conditions, affects,
            skill.GetSkillNeedSP(v, 1.0), skill.GetSkillCoolTime(v, 1.0), skill.GetDuration(v, 1.0), levels, grades)

mismatches = []
for v in sorted(expected):
    actual = walk(v)
    if actual != expected[v]:
        mismatches.append((v, actual, expected[v]))
icons = dict((v, [skill.GetIconImageNew(v, g) for g in range(3)] + [skill.GetIconImage(v)]) for v in expected)
)";

// Gives each test a fresh folder, working directory and application, with the locale already
// written but not yet loaded. A test may change files first and then calls Load.
class SkillLocaleTest : public ::testing::Test {
 protected:
  // The working directory moves into the temporary folder because the load is given relative paths
  // such as "locale/tr". The resource kinds are registered before the application is made, and the
  // files are written last.
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<ScopedCwd>(dir_->path());
    // Comes before WriteLocale, which writes the item and mob tables with the keys in force at
    // that moment.
    TableKeys_Reset();
    // If a CLZO already exists it is used, and lzo_ stays null so that TearDown does not destroy
    // an object the fixture does not own.
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    RegisterActorResourceKinds();
    app_ = std::make_unique<CPythonApplication>();
    StartSkillModule();
    WriteLocale();
  }
  // Goes back in the opposite order of SetUp: the image handles are dropped while the application
  // still stands, and cwd_ goes before the folder it points into.
  void TearDown() override {
    CScriptHandleRegistry::Instance().UnregisterKinds(SCRIPT_HANDLE_IMAGE);
    app_.reset();
    lzo_.reset();
    cwd_.reset();
    dir_.reset();
  }

  // The game tables the locale load needs besides the skills, and the two skill files.
  void WriteLocale() {
    WriteLocaleTables("locale/tr");
    // The scale rows name item 10 and mob 101, the same two that WriteLocaleTables puts into the
    // proto tables.
    dir_->write("locale/common/item_scale.txt", WriteTextTable({ItemScaleRow(10, "JOB_SURA", "M", "1", "1", "1")}));
    dir_->write("locale/common/mob_scale.txt", WriteTextTable({MobScaleRow(101, "1", "1", "1")}));
    // Both skill files are written anew at each call, which is how the cases of a stopped load
    // undo the damage of the one before.
    dir_->write(kDescFile, SkillDescText(DescLines()));
    dir_->write(kTableFile, SkillTableText(TableLines()));
  }

  // The tables of a locale folder other than the skills'.
  void WriteLocaleTables(const std::string& locale) {
    ItemTableRecord sword;
    sword.vnum = 10;
    sword.name = "Kilic";
    MobTableRecord wolf;
    wolf.vnum = 101;
    wolf.name = "Wolf";
    // The keys are read at the time of writing, so the loader must run with the same ones.
    const std::vector<uint8_t> items = WriteItemTable({sword}, TableKeys_GetItemProtoKey());
    const std::vector<uint8_t> mobs = WriteMobTable({MakeMobImage(wolf)}, TableKeys_GetMobProtoKey());
    // Built from iterators, the string keeps the zero bytes of the binary table; built from a char
    // pointer it would end at the first one.
    dir_->write(locale + "/item_proto", std::string(items.begin(), items.end()));
    dir_->write(locale + "/mob_proto", std::string(mobs.begin(), mobs.end()));
    dir_->write(locale + "/locale_string.txt", "HELLO\tMerhaba\r\n");
    dir_->write(locale + "/locale_quest.txt", "QUEST\tGorev\r\n");
    dir_->write(locale + "/locale_quiz.txt", "1\tQUIZ\tSoru\r\n");
  }

  // LoadLocaleData of the locale, again from its start; the result and its log.
  bool Load(std::string* log) {
    // Clearing the remembered path makes the application load the locale again. The cases of a
    // stopped load also need it, as they expect the path to be still empty afterwards.
    app_->SetLocaleDataPath("");
    // Googletest allows one stderr capture at a time, so Load must not be called while another one
    // is open.
    testing::internal::CaptureStderr();
    const bool loaded = LoadLocaleData("locale/tr");
    *log = testing::internal::GetCapturedStderr();
    // The result is returned after the capture has been collected, so a failed load closes it too.
    return loaded;
  }

  static std::string ImageOf(long long id) {
    void* image = CScriptHandleRegistry::Instance().Find(id, SCRIPT_HANDLE_IMAGE);
    // A handle that finds no image gives an empty name, which is also how the expected tables
    // write a missing picture.
    return image ? static_cast<CGraphicImage*>(image)->GetFileName() : "";
  }

  // Members are destroyed in reverse order of declaration: the application goes first and the
  // folder last, the same order as in TearDown.
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CPythonApplication> app_;
};

TEST_F(SkillLocaleTest, EverySkillThroughTheModuleAndTheDump) {
  std::string log;
  ASSERT_TRUE(Load(&log)) << log;
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillDesc(dwSkillIndex=31) - Strange Skill Attribute(BOGUS_FLAG)"));
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillDesc(dwSkillIndex=31) - Strange Skill Need Weapon(SPEAR)"));
  EXPECT_THAT(log, HasSubstr("CPythonSkill::RegisterSkillDesc(dwSkillIndex=160, strType=wizard).STRANGE_SKILL_TYPE"));
  // The number in the message counts the rows from 0: 999 is the eighth row of TableLines.
  EXPECT_THAT(log, HasSubstr("NOT EXIST SkillDesc [Vnum:999 Line:7]"));
  // Thirteen description lines make twelve skills, since the last one repeats 31.
  EXPECT_EQ(CPythonSkill::Instance().GetSkillCount(), 12u);

  CPythonPlayer& player = CPythonPlayer::Instance();
  player.SetStatus(CPythonPlayer::POINT_IQ, 40);
  player.SetWeaponPower(0, 0, 50, 70, 0);  // the magic weapon's power
  // The magic weapon formulas read points 202 and 203. Checked with ASSERT because the expected
  // damage and healing in the walk are worked out from 50 and 70.
  ASSERT_EQ(player.GetStatus(202), 50);
  ASSERT_EQ(player.GetStatus(203), 70);

  ASSERT_TRUE(net::RunScript(kWalk));
  // The script collects differences instead of stopping at the first, so a failure prints each
  // skill with its actual and expected answers.
  EXPECT_EQ(PyEval("mismatches"), "[]");

  // The icons' handles name their pictures.
  const std::string root = "d:/tolv work/ui/skill/";
  // A skill with graded pictures has one for each of grades 0 to 2. The fourth entry is the answer
  // without a grade, which finds no picture.
  auto grades = [&](const std::string& folder, const std::string& base) {
    return std::vector<std::string>{root + folder + base + "_01.sub", root + folder + base + "_02.sub",
                                    root + folder + base + "_03.sub", ""};
  };
  // A skill with a single picture gives the same file for the three grades and without a grade.
  auto one = [&](const std::string& file) {
    return std::vector<std::string>{root + file, root + file, root + file, root + file};
  };
  // The folder follows the job, except that the riding skill 130 takes graded pictures from the
  // support folder while 137 has one picture under horse. Skills 170 and 171 have no icon name and
  // still get the suffix, as in "_01.sub"; 160, whose job was refused, has no picture at all.
  const std::map<int, std::vector<std::string>> kIcons = {
      {1, grades("warrior/", "kesik")},       {31, grades("assassin/", "yagmur")},
      {61, grades("sura/", "koruma")},        {91, grades("shaman/", "sifa")},
      {122, one("common/support/destek.sub")}, {130, grades("common/support/", "binici")},
      {137, one("common/horse/sarj.sub")},    {140, grades("passive/", "ustalik")},
      {152, one("common/guild/kan.sub")},     {160, {"", "", "", ""}},
      {170, grades("sura/", "")},             {171, grades("sura/", "")},
  };
  for (const auto& [vnum, names] : kIcons) {
    SCOPED_TRACE(vnum);
    for (size_t i = 0; i < names.size(); ++i) {
      // A Python 2 long prints with a trailing L; stoll stops at it and returns the number before
      // it.
      const long long id = std::stoll(PyEval("icons[" + std::to_string(vnum) + "][" + std::to_string(i) + "]"));
      // The images keep their names in normalized form, so the expected path goes through the same
      // function.
      EXPECT_EQ(ImageOf(id), names[i].empty() ? "" : CResourceManager::NormalizePath(names[i].c_str()));
    }
  }

  // The dump, built here from the same skills after the table's rewrites.
  ASSERT_TRUE(net::RunScript("skill.TEST()"));
  // Marks an affect that a skill does not have; its tab is written all the same.
  const std::string none;
  // Lines go by skill number, so the repeated 31 shows up as a second affect on its line and not
  // as a line at the end. Flags come out in alphabetical order whatever the file's order: the
  // sura's "TOGGLE|STANDING_SKILL" reads "STANDING_SKILL|TOGGLE". The refused keywords BOGUS_FLAG
  // and SPEAR are gone.
  const std::string dump =
      DumpLine({kKorean, "", "", "Uc kez vurur", "Seviye 5", "", "", "", "ATTACK_SKILL|MELEE_ATTACK|NEED_TARGET",
                "SWORD|TWO_HANDED", "", "1", "",
                "Hasar %.0f-%.0f\tmin(2, 4) * k + minmwep / 10* 3\tmax(2, 4) * k + maxmwep / 10* 3", none,
                none}) +
      DumpLine({"Ok Yagmuru", "", "", "", "", "", "", "", "ATTACK_SKILL|NEED_TARGET|WEAPON_LIMITATION", "BOW", "",
                "5", "", "%.0f ok\tk * 50 + iq\t", "Zehir %.1f%%\tk * 3\t", none}) +
      DumpLine({"Karanlik Koruma", "", "", "", "Gece", "Kilic", "", "", "STANDING_SKILL|TOGGLE", "", "", "0", "",
                "Savunma +%.0f\tiq * 2 + k * 10\t", none, none}) +
      DumpLine({"Sifa", "", "", "", "", "", "", "", "CAN_USE_FOR_ME|ONLY_FOR_ALLIANCE|USE_HP", "BELL|FAN", "", "2",
                "", "%.0f can\tminmwep * 2 + min(10, 20)\tmaxmwep * 2 + max(10, 20)", none, none}) +
      DumpLine({"Destek", "", "", "", "", "", "", "", "", "", "", "0", "", "Hiz %.0f\tk * 20\t", none, none}) +
      DumpLine({"Binicilik", "", "", "", "", "", "", "", "PASSIVE", "", "", "0", "", none, none, none}) +
      DumpLine({"Sarj", "", "", "", "", "", "", "", "CHARGE_ATTACK|HORSE_SKILL", "", "", "0", "", none, none, none}) +
      DumpLine({"Ustalik", "", "", "", "", "", "", "", "CANNOT_LEVEL_UP|PASSIVE", "", "", "0", "", none, none, none}) +
      DumpLine({"Kan Bagi", "", "", "", "", "", "", "", "", "", "", "0", "", "%.0f guc\tk * 5\tk * 9", none, none}) +
      DumpLine({"", "", "", "", "", "", "", "", "", "", "", "0", "", none, none, none}) +
      DumpLine({"", "", "", "", "", "", "", "", "", "", "", "0", "", none, none, none}) +
      DumpLine({"Kisa", "", "", "", "", "", "", "", "", "", "", "7", "", none, none, none});
  EXPECT_EQ(dir_->read("test.txt"), dump);
  // The tables go with the test (the leak checker cannot see the interpreter's own arenas).
  ASSERT_TRUE(net::RunScript("del expected, mismatches, icons, actual, v"));
}

TEST_F(SkillLocaleTest, TheLoadEmptiesTheRegistryAndStopsAtASkillFile) {
  std::string log;
  ASSERT_TRUE(Load(&log)) << log;
  // Skill 500 is registered by hand and appears in neither locale file, so finding it after the
  // next load would mean that old records were kept.
  dir_->write("skill/extra.txt", SkillGroupFileText({{"type", {"active"}}, {"name", {"Ek"}},
                                                     {"iconfilename", {"ek.sub"}}}));
  ASSERT_TRUE(CPythonSkill::Instance().RegisterSkill(500, "skill/extra.txt"));
  ASSERT_TRUE(Load(&log)) << log;
  CPythonSkill::SSkillData* data = nullptr;
  EXPECT_FALSE(CPythonSkill::Instance().GetSkillData(500, &data)) << "a reload empties the registry";
  EXPECT_EQ(CPythonSkill::Instance().GetSkillCount(), 12u);

  struct Case {
    const char* name;
    // Runs after WriteLocale has put good files in place, so each case has one thing wrong.
    std::function<void()> damage;
    std::vector<std::string> messages;
    size_t skills;  // read before the stop
  };
  // The counts show how far each load came. The shaman is already registered when its motion count
  // is refused, which makes 4; a missing description file leaves 0; a missing table comes after
  // all 12 descriptions were read.
  const Case kCases[] = {
      {"a grade motion count of 5",
       [&] {
         std::vector<SkillDescLine> lines = DescLines();
         // A record holds four grades, so a count of 5 reaches index 4, the one the message names.
         lines[3].gradeMotions = "5";  // the shaman's line, the fourth
         dir_->write(kDescFile, SkillDescText(lines));
       },
       {"Sifa[5] Skill grade motion [4] Out Of Range.",
        "LoadLocaleData - RegisterSkillDesc(locale/tr/SkillDesc.txt) Error"},
       4},
      {"no description file", [&] { std::remove(dir_->file(kDescFile).c_str()); },
       {"LoadLocaleData - RegisterSkillDesc(locale/tr/SkillDesc.txt) Error"}, 0},
      {"no skill table", [&] { std::remove(dir_->file(kTableFile).c_str()); },
       {"LoadLocaleData - RegisterSkillTable(locale/common/SkillTable.txt) Error"}, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteLocale();
    c.damage();
    EXPECT_FALSE(Load(&log));
    for (const std::string& message : c.messages) EXPECT_THAT(log, HasSubstr(message));
    EXPECT_EQ(log.find("LoadInsultList"), std::string::npos) << "the load stops before the next entries";
    EXPECT_EQ(CPythonSkill::Instance().GetSkillCount(), c.skills);
    EXPECT_EQ(app_->GetLocaleDataPath(), "") << "no locale is remembered";
  }
  WriteLocale();
  // A good load after three stopped ones shows that a stop leaves nothing behind that blocks the
  // next.
  EXPECT_TRUE(Load(&log)) << log;
}

// A number whose conversion (__int__, __float__) first loads the locale "locale/de", which empties
// the skill registry and fills it again: there only skill 122 is left, under another name.
constexpr const char* kReloader = R"(
import app
class Reload(object):
    def __init__(self, value):
        self.value = value
    def __int__(self):
        app.LoadLocaleData('locale/de')
        return int(self.value)
    def __float__(self):
        app.LoadLocaleData('locale/de')
        return float(self.value)
)";

TEST_F(SkillLocaleTest, ALocaleLoadedWhileAnArgumentIsReadIsTheOneTheCallReads) {
  // A function-local static runs initapp on the first pass, so repeating this test in one process
  // does not set the module up again.
  static const bool appModule = [] {
    initapp();
    return true;
  }();
  (void)appModule;
  WriteLocaleTables("locale/de");
  SkillDescLine help = DescRow("122", "SUPPORT", "Hilfe", "hilfe");
  // Left without formulas, so the shared table fills in "k * 20"; at power 1 the new locale's line
  // reads "Hilfe 20".
  help.affects[0] = {"Hilfe %.0f", "", ""};
  dir_->write("locale/de/SkillDesc.txt", SkillDescText({help}));
  // Used by the last row, which registers 500 after its argument has reloaded the locale, so the
  // skill must land in the new registry.
  dir_->write("skill/extra.txt", SkillGroupFileText({{"type", {"active"}}, {"name", {"Ek"}},
                                                     {"iconfilename", {"ek.sub"}}}));
  ASSERT_TRUE(net::RunScript(kReloader));

  // Every module function that takes a number, the reloading one at each place after the first;
  // skill 1 is gone after the reload, skill 122 is the new locale's. (SetPathName, LoadSkillData,
  // ClearSkillData, DeleteIconInstance and TEST read no record.)
  struct Row {
    const char* call;
    const char* answer;
    const char* message;  // logged for a skill that is gone
  };
  // The arguments must all be converted before the record is looked up. In GetSkillName(1,
  // Reload(1)) skill 1 exists when the call begins and is gone once the second argument is read,
  // so a record fetched in between would be a freed one; the answer has to be None with the logged
  // error. GetIconName and the icon image calls give an empty name or 0 for a missing skill and
  // log nothing. In the last row RegisterSkill returns None, so "or" goes on to the name.
  const Row kRows[] = {
      {"GetSkillName(1, Reload(1))", "None", "skill.GetSkillName - Failed to find skill by 1"},
      {"GetSkillName(Reload(1))", "None", "skill.GetSkillName - Failed to find skill by 1"},
      {"GetSkillName(122, Reload(0))", "'Hilfe'", ""},
      {"GetSkillDescription(Reload(1))", "None", "skill.GetSkillDescription - Failed to find skill by 1"},
      {"GetSkillType(Reload(122))", "2", ""},
      {"GetSkillConditionDescriptionCount(Reload(1))", "None",
       "skill.GetSkillConditionDescriptionCount - Failed to find skill by 1"},
      {"GetSkillConditionDescription(1, Reload(0))", "None",
       "skill.GetSkillConditionDescription() - Failed to find skill by 1"},
      {"GetSkillAffectDescriptionCount(Reload(1))", "None",
       "skill.GetSkillAffectDescriptionCount - Failed to find skill by 1"},
      {"GetBuffNPCSkillAffectDescription(1, Reload(0), 1.0, 0)", "None",
       "skill.GetSkillAffectDescription - Failed to find skill by 1"},
      {"GetBuffNPCSkillAffectDescription(1, 0, Reload(1.0), 0)", "None",
       "skill.GetSkillAffectDescription - Failed to find skill by 1"},
      {"GetBuffNPCSkillAffectDescription(1, 0, 1.0, Reload(0))", "None",
       "skill.GetSkillAffectDescription - Failed to find skill by 1"},
      {"GetBuffNPCSkillAffectDescription(122, 0, 1.0, Reload(0))", "'Hilfe 20'", ""},
      {"GetSkillAffectDescription(1, Reload(0), 1.0)", "None",
       "skill.GetSkillAffectDescription - Failed to find skill by 1"},
      {"GetSkillAffectDescription(1, 0, Reload(1.0))", "None",
       "skill.GetSkillAffectDescription - Failed to find skill by 1"},
      {"GetSkillAffectDescription(122, 0, Reload(1.0))", "'Hilfe 20'", ""},
      {"GetSkillCoolTime(1, Reload(1.0))", "None", "skill.GetSkillCoolTime - Failed to find skill by 1"},
      {"GetSkillCoolTime(122, Reload(1.0))", "30", ""},
      {"GetSkillNeedSP(1, Reload(1.0))", "None", "skill.GetSkillNeedSP Failed to find skill by 1"},
      {"GetSkillContinuationSP(1, Reload(1.0))", "None", "skill.GetSkillContinuationSP - Failed to find skill by 1"},
      {"GetDuration(1, Reload(1.0))", "None", "skill.GetDuration - Failed to find skill by 1"},
      {"GetSkillMaxLevel(Reload(1))", "None", "skill.GetSkillMaxLevel - Failed to find skill by 1"},
      {"GetSkillLevelUpPoint(Reload(1))", "None", "skill.GetSkillLevelUpPoint - Failed to find skill by 1"},
      {"GetSkillLevelLimit(Reload(1))", "None", "skill.GetSkillLevelLimit - Failed to find skill by 1"},
      {"IsSkillRequirement(Reload(1))", "None", "skill.IsSkillRequirement - Failed to find skill by 1"},
      {"GetSkillRequirementData(Reload(1))", "None", "skill.GetSkillRequirementData - Failed to find skill by 1"},
      {"GetSkillRequireStatCount(Reload(1))", "None", "skill.GetSkillRequireStatCount - Failed to find skill by 1"},
      {"GetSkillRequireStatData(1, Reload(0))", "None", "skill.GetSkillRequireStatData - Failed to find skill by 1"},
      {"CanLevelUpSkill(1, Reload(5))", "None", "skill.CanLevelUpSkill - Failed to find skill by 1"},
      {"CanLevelUpSkill(122, Reload(5))", "1", ""},
      {"IsLevelUpSkill(Reload(1))", "None", "skill.IsLevelUpSkill - Failed to find skill by 1"},
      {"CheckRequirementSueccess(Reload(1))", "None", "skill.CheckRequirementSueccess - Failed to find skill by 1"},
      {"GetNeedCharacterLevel(Reload(1))", "None", "skill.GetNeedCharacterLevel - Failed to find skill by 1"},
      {"IsToggleSkill(Reload(1))", "None", "skill.IsToggleSkill - Failed to find skill by 1"},
      {"IsUseHPSkill(Reload(1))", "None", "skill.IsUseHPSkill - Failed to find skill by 1"},
      {"IsStandingSkill(Reload(1))", "None", "skill.IsStandingSkill - Failed to find skill by 1"},
      {"CanUseSkill(Reload(1))", "None", "skill.CanUseSkill - Failed to find skill by 1"},
      {"GetIconName(Reload(1))", "''", ""},
      {"GetIconImage(Reload(1))", "0L", ""},
      {"GetIconImageNew(1, Reload(2))", "0L", ""},
      {"GetIconImageNew(122, Reload(2)) == skill.GetIconImage(122)", "True", ""},
      {"GetIconInstance(Reload(1))", "None", "skill.GetIconInstance - Failed to find skill by 1"},
      {"GetIconInstanceNew(1, Reload(2))", "None", "skill.GetIconInstanceNew - Failed to find skill by 1"},
      {"GetGradeData(1, Reload(2))", "None", "skill.GetGradeData - Failed to find skill by 1"},
      {"GetGradeData(122, Reload(2))", "('Hilfe', 0)", ""},
      {"GetNewAffectDataCount(Reload(1))", "None", "skill.GetNewAffectDataCount - Failed to find skill by 1"},
      {"GetNewAffectData(1, Reload(0), 1.0)", "None", "skill.GetNewAffectData - Failed to find skill by 1"},
      {"GetNewAffectData(1, 0, Reload(1.0))", "None", "skill.GetNewAffectData - Failed to find skill by 1"},
      {"RegisterSkill(Reload(500), 'skill/extra.txt') or skill.GetSkillName(500)", "'Ek'", ""},
  };
  std::string log;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.call);
    // Each row leaves "locale/de" behind, so "locale/tr" is loaded again; otherwise skill 1 would
    // be missing before the call even began.
    ASSERT_TRUE(Load(&log)) << log;
    // The prefix reaches the first call alone, which is why rows with a second call spell out
    // "skill." there.
    EXPECT_EQ(Call(std::string("skill.") + row.call, &log), row.answer) << log;
    if (*row.message) {
      EXPECT_THAT(log, HasSubstr(std::string("RuntimeError: ") + row.message));
    }
    // Load has just remembered "locale/tr", so this path proves that the conversion really ran
    // during the call.
    EXPECT_EQ(app_->GetLocaleDataPath(), "locale/de") << "the argument reloaded the locale";
  }

  // The icon instances show the new locale's picture (this application has no device: the
  // instances are made all the same).
  const std::string picture = CResourceManager::NormalizePath("d:/tolv work/ui/skill/common/support/hilfe.sub");
  for (const char* call : {"skill.GetIconInstance(Reload(122))", "skill.GetIconInstanceNew(122, Reload(1))"}) {
    SCOPED_TRACE(call);
    ASSERT_TRUE(Load(&log)) << log;
    ASSERT_TRUE(net::RunScript(std::string("icon = ") + call));
    const long long id = std::stoll(PyEval("icon"));
    // Find returns an untyped pointer; the cast holds because the handle was asked for by the
    // image instance kind.
    auto* instance = static_cast<CGraphicImageInstance*>(
        CScriptHandleRegistry::Instance().Find(id, SCRIPT_HANDLE_IMAGE_INSTANCE));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetGraphicImagePointer(), nullptr);
    EXPECT_EQ(std::string(instance->GetGraphicImagePointer()->GetFileName()), picture);
    // The instance belongs to the script until it is given back, and the next round assigns a new
    // one to the same name.
    EXPECT_EQ(Call("skill.DeleteIconInstance(icon)"), "None");
  }
  // The class and the handle live in the interpreter, which outlasts the fixture, so the test
  // removes them itself.
  ASSERT_TRUE(net::RunScript("del Reload, icon"));
}

// A finalizer that loads another locale while a skill module answer is being made (the collector
// comes at the answer's tuple): every record of the registry is freed and read again, and the answer
// is still made of the record as it was looked up. The texts are long enough to live on the heap,
// where a freed one reads as other bytes.
TEST_F(SkillLocaleTest, ALocaleLoadedByAFinalizerChangesNoAnswerBeingMade) {
  // Unlike the test above, this also imports app into the scripts' own names, because the
  // finalizers' code in kRows calls it there.
  static const bool appModule = [] {
    initapp();
    return net::RunScript("import app");
  }();
  ASSERT_TRUE(appModule);
  WriteLocaleTables("locale/de");
  // Neither 1 nor 31 is in this locale, so once a finalizer has loaded it the records being
  // answered from no longer exist.
  dir_->write("locale/de/SkillDesc.txt", SkillDescText({DescRow("122", "SUPPORT", "Hilfe", "hilfe")}));
  SkillDescLine graded = DescRow("1", "WARRIOR", "A cut from the northern pass", "kesik");
  graded.name1 = "A cut from the northern pass II";
  graded.name2 = "A cut from the northern pass III";
  graded.motion = "1";
  graded.gradeMotions = "3";
  // Replaces the fixture's description file. The table still lists the other skills, and those
  // rows are logged and skipped as 999 is.
  dir_->write(kDescFile, SkillDescText({graded, DescRow("31", "ASSASSIN", "Ok Yagmuru", "yagmur")}));

  // Loads "locale/tr" again and sets by hand what these files do not give: the new affect data of
  // skill 1 and the requirement of skill 31. The two pointers are fetched after the load, since
  // any from before it point to freed records.
  const auto remake = [this] {
    app_->SetLocaleDataPath("");
    // ASSERT returns from the lambda, not from the test, and it needs a function that returns
    // void, as this one does.
    ASSERT_TRUE(LoadLocaleData("locale/tr"));
    CPythonSkill::SSkillData* cut = nullptr;
    CPythonSkill::SSkillData* rain = nullptr;
    ASSERT_TRUE(CPythonSkill::Instance().GetSkillData(1, &cut));
    ASSERT_TRUE(CPythonSkill::Instance().GetSkillData(31, &rain));
    cut->AffectDataNewVector.push_back({"The attack of the northern wind", "k * 10"});
    rain->isRequirement = 1;
    rain->strRequireSkillName = "A cut from the northern pass";
    rain->byRequireSkillLevel = 5;
  };
  StderrCapture quiet;  // the loads' log, and the calls after one that log the skills gone
  // Each row gives the function, its arguments and the code its finalizer runs. The three
  // functions read the parts prepared above: grade names, new affect data and the name of a
  // required skill.
  const DestroyedRecords kRows[] = {
      {"skill.GetGradeData", "(1, 1)", "app.LoadLocaleData('locale/de')"},
      {"skill.GetNewAffectData", "(1, 0, 1.0)", "app.LoadLocaleData('locale/de')"},
      {"skill.GetSkillRequirementData", "(31,)", "app.LoadLocaleData('locale/de')"},
  };
  // The remake is handed over with each row because a finalizer's load leaves the registry with
  // the single skill of "locale/de".
  for (const DestroyedRecords& row : kRows) ExpectAnswerOutlivesDestroy(row, remake);
}

}  // namespace
}  // namespace nerim::test::skill
