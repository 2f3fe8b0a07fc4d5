// The skill module from Python 2.7 as tables, over a registry read from files in the characters
// fixture's data directory, the real player and the recording Direct3D fake (the icons' instances
// load their pictures): every method's answer, the missing-skill messages, grades clamped and
// refused, the requirement methods, the new affects' random bounds, icon handles, instances deleted
// twice and forged ids, instances of skills without an icon, memory running out in a call, per-skill
// files through the path name, and the constants.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "PythonPlayer.h"
#include "PythonSkill.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"
#include "SkillScripts.h"
#include "characters/CharacterWorld.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::skill {
namespace {

using characters::CharacterWorld;
using ::testing::HasSubstr;

// Indexed by grade 0 to 2. SetUp writes a picture under each name, and the icon test expects skill
// 1's handles to lead to them.
constexpr const char* kGradeIcons[] = {"d:/tolv work/ui/skill/warrior/bir_01.sub",
                                       "d:/tolv work/ui/skill/warrior/bir_02.sub",
                                       "d:/tolv work/ui/skill/warrior/bir_03.sub"};

// Compared as a set, so the order here is free but the spelling is not: CheckRequirementSueccess
// must stay as it is, because scripts call it by that name. A method added to or dropped from the
// module has to be added or dropped here too.
const char* const kMethods[] = {
    "SetPathName", "RegisterSkill", "LoadSkillData", "ClearSkillData", "GetSkillName", "GetSkillDescription",
    "GetSkillType", "GetSkillConditionDescriptionCount", "GetSkillConditionDescription",
    "GetSkillAffectDescriptionCount", "GetBuffNPCSkillAffectDescription", "GetSkillAffectDescription",
    "GetSkillCoolTime", "GetSkillNeedSP", "GetSkillContinuationSP", "GetSkillMaxLevel", "GetSkillLevelUpPoint",
    "GetSkillLevelLimit", "IsSkillRequirement", "GetSkillRequirementData", "GetSkillRequireStatCount",
    "GetSkillRequireStatData", "CanLevelUpSkill", "IsLevelUpSkill", "CheckRequirementSueccess",
    "GetNeedCharacterLevel", "IsToggleSkill", "IsUseHPSkill", "IsStandingSkill", "CanUseSkill", "GetIconName",
    "GetIconImage", "GetIconImageNew", "GetIconInstance", "GetIconInstanceNew", "DeleteIconInstance",
    "GetGradeData", "GetNewAffectDataCount", "GetNewAffectData", "GetDuration", "TEST",
};

// Gives each test a new registry with three skills: 1 has names, formulas, flags and grade icons,
// 2 is a passive support skill, and 3 has only a name, so the requirement test can fill in the
// rest. Scripts reach the registry through the module, while tests change it directly through
// Record.
class SkillModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    // The real CPythonPlayer is created just below, and the requirement and attack tests read
    // levels, skills and statuses from it.
    options.playerDouble = false;
    world_ = std::make_unique<CharacterWorld>(options);
    player_ = std::make_unique<CPythonPlayer>();
    skills_ = std::make_unique<CPythonSkill>();
    StartSkillModule();

    SkillDescLine one;
    one.vnum = "1";
    one.name = "Bir";
    one.name1 = "Bir+";
    one.name2 = "Bir++";
    one.conditions[0] = "K1";
    one.conditions[1] = "K2";
    one.conditions[2] = "K3";
    // These three flags are what make IsToggleSkill, IsUseHPSkill and IsStandingSkill answer 1 for
    // skill 1; skill 2 lacks them, and IsToggleSkill answers 0 for it.
    one.attributes = "TOGGLE|USE_HP|STANDING_SKILL";
    one.icon = "bir";
    one.motion = "3";
    one.gradeMotions = "3";
    // A format and the formula that fills it. With k = 0.5 the formula gives 5 and the text is
    // '5'; with k = 1.0 it is '10'. Only this one affect is filled, so the count is 1 and index 1
    // answers None.
    one.affects[0] = {"%.0f", "k * 10", ""};
    SkillDescLine two;
    two.vnum = "2";
    // The job decides both the type, 2 for support, and the folder of the icon, which is looked up
    // under common/support.
    two.job = "SUPPORT";
    two.name = "Iki";
    two.attributes = "PASSIVE|CANNOT_LEVEL_UP";
    two.icon = "iki";
    SkillDescLine three;
    three.vnum = "3";
    three.name = "Uc";
    SkillTableLine table;
    table.vnum = "1";
    table.pointPoly = "k * 10";
    // Negative and fractional on purpose: the answer is -3, so the value is cut toward zero, where
    // rounding down or to the nearest would give -4.
    table.needSP = "-3.7";
    table.coolTime = "5";
    table.continuationSP = "k * 4";
    table.duration = "k * 60";
    Write("locale/tr/SkillDesc.txt", SkillDescText({one, two, three}));
    Write("locale/common/SkillTable.txt", SkillTableText({table}));
    // Not registered here. The path name test loads it as skill 50, after setting the prefix that
    // leads to this folder.
    Write("skill/kalkan.txt", SkillGroupFileText({{"type", {"support"}},
                                                   {"name", {"Kalkan"}},
                                                   {"iconfilename", {"skill/common/kalkan.sub"}}}));
    for (const ArtFile& file : SkillIconFiles({kGradeIcons[0], kGradeIcons[1], kGradeIcons[2],
                                              "d:/tolv work/ui/skill/common/support/iki.sub"}))
      world_->Write(file.first, file.second);
    // The files must be written before they are registered. A failed ASSERT in SetUp makes gtest
    // skip the test body but still run TearDown.
    ASSERT_TRUE(skills_->RegisterSkillDesc("locale/tr/SkillDesc.txt"));
    ASSERT_TRUE(skills_->RegisterSkillTable("locale/common/SkillTable.txt"));
  }
  void TearDown() override {
    // The pictures go with the world: their handles go first (the tests delete their instances).
    CScriptHandleRegistry::Instance().UnregisterKinds(SCRIPT_HANDLE_IMAGE_INSTANCE | SCRIPT_HANDLE_IMAGE);
    // The reverse of the order in SetUp: the registry and the player go while the world they were
    // created in still stands.
    skills_.reset();
    player_.reset();
    world_.reset();
  }

  void Write(const std::string& name, const std::string& text) {
    world_->Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Returns the registry's own record, not a copy, so a change made through it shows in the next
  // script call. The vnum must be one that is registered; SetUp registers 1, 2 and 3.
  CPythonSkill::SSkillData& Record(DWORD vnum) {
    CPythonSkill::SSkillData* data = nullptr;
    EXPECT_TRUE(skills_->GetSkillData(vnum, &data));
    return *data;
  }
  // The picture of an image handle the module gave, by its folded name; "" for none.
  static std::string ImageOf(const std::string& handle) {
    // The handle arrives as Python 2 prints a long, such as 12L; stoll reads the digits and stops
    // at the L. Asking for the image kind alone makes the cast below valid, since a handle of
    // another kind is not found.
    void* image = CScriptHandleRegistry::Instance().Find(std::stoll(handle), SCRIPT_HANDLE_IMAGE);
    return image ? static_cast<CGraphicImage*>(image)->GetFileName() : "";
  }
  // GetFileName gives the folded path, so expected paths must be folded the same way before they
  // are compared.
  static std::string Folded(const char* name) { return CResourceManager::NormalizePath(name); }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonPlayer> player_;
  std::unique_ptr<CPythonSkill> skills_;
};

// The call is a Python expression. The answer is the result as Python prints it, with quotes
// around strings and an L after longs, or the name of the exception type raised; the refused rows
// put a log message there instead.
struct Row {
  const char* call;
  const char* answer;
};

TEST_F(SkillModuleTest, TheMethodsAndConstants) {
  // PyImport_AddModule creates an empty module when none is registered, so a non-null result does
  // not prove the module started; the comparison of names below does. The reference is borrowed
  // and must not be released.
  PyObject* module = PyImport_AddModule("skill");
  ASSERT_NE(module, nullptr);
  PyObject* dict = PyModule_GetDict(module);
  std::set<std::string> functions;
  PyObject *key = nullptr, *value = nullptr;
  // PyDict_Next needs its position to start at 0 and lends the key and value without a new
  // reference. The check for C functions leaves out the constants and entries such as __name__.
  for (Py_ssize_t at = 0; PyDict_Next(dict, &at, &key, &value);)
    if (PyCFunction_Check(value)) functions.insert(PyString_AsString(key));
  EXPECT_EQ(functions, std::set<std::string>(std::begin(kMethods), std::end(kMethods)));
  EXPECT_EQ(functions.size(), 41u);

  const Row kConstants[] = {
      {"skill.SKILL_TYPE_NONE", "0"},    {"skill.SKILL_TYPE_ACTIVE", "1"},    {"skill.SKILL_TYPE_SUPPORT", "2"},
      {"skill.SKILL_TYPE_GUILD", "3"},   {"skill.SKILL_TYPE_HORSE", "4"},     {"skill.SKILL_TYPE_MAX_NUM", "5"},
      {"skill.SKILL_GRADE_COUNT", "3"},  {"skill.SKILL_GRADE_STEP_COUNT", "20"}, {"skill.SKILL_GRADEGAP", "25"},
      {"skill.SKILL_EFFECT_COUNT", "4"},
  };
  for (const Row& row : kConstants) EXPECT_EQ(Call(row.call), row.answer) << row.call;
}

TEST_F(SkillModuleTest, AnswersOfARecord) {
  // Out-of-range values are treated differently by method: GetSkillName falls back to the plain
  // name for grades 3 and -1, and description indexes past the end answer None. CanLevelUpSkill
  // turns from 1 to 0 at the maximum level, 20. GetGradeData's number rises by SKILL_GRADEGAP for
  // each grade, so grade 2 gives 3 + 2 * 25 = 53. Wrong or absent arguments raise TypeError.
  const Row kRows[] = {
      {"skill.GetSkillName(1)", "'Bir'"},
      {"skill.GetSkillName(1, 1)", "'Bir+'"},
      {"skill.GetSkillName(1, 2)", "'Bir++'"},
      {"skill.GetSkillName(1, 3)", "'Bir'"},
      {"skill.GetSkillName(1, -1)", "'Bir'"},
      {"skill.GetSkillName(1, 'x')", "TypeError"},
      {"skill.GetSkillName()", "TypeError"},
      {"skill.GetSkillDescription(1)", "''"},
      {"skill.GetSkillType(1)", "1"},
      {"skill.GetSkillType(2)", "2"},
      {"skill.GetSkillConditionDescriptionCount(1)", "3"},
      {"skill.GetSkillConditionDescription(1, 2)", "'K3'"},
      {"skill.GetSkillConditionDescription(1, 3)", "None"},
      {"skill.GetSkillConditionDescription(1, -1)", "None"},
      {"skill.GetSkillAffectDescriptionCount(1)", "1"},
      {"skill.GetSkillAffectDescription(1, 0, 0.5)", "'5'"},
      {"skill.GetSkillAffectDescription(1, 1, 1.0)", "None"},
      {"skill.GetSkillAffectDescription(1, 0)", "TypeError"},
      {"skill.GetBuffNPCSkillAffectDescription(1, 0, 1.0, 50)", "'10'"},
      {"skill.GetBuffNPCSkillAffectDescription(1, 4, 1.0, 50)", "None"},
      {"skill.GetSkillCoolTime(1, 1.0)", "5"},
      {"skill.GetSkillNeedSP(1, 1.0)", "-3"},
      {"skill.GetSkillContinuationSP(1, 0.5)", "2"},
      {"skill.GetDuration(1, 0.5)", "30"},
      {"skill.GetSkillCoolTime(1, 'x')", "TypeError"},
      {"skill.GetSkillMaxLevel(1)", "20"},
      {"skill.GetSkillLevelUpPoint(1)", "1"},
      {"skill.GetSkillLevelLimit(1)", "0"},
      {"skill.IsToggleSkill(1)", "1"},
      {"skill.IsUseHPSkill(1)", "1"},
      {"skill.IsStandingSkill(1)", "1"},
      {"skill.IsToggleSkill(2)", "0"},
      {"skill.CanUseSkill(1)", "1"},
      {"skill.CanUseSkill(2)", "0"},
      {"skill.IsLevelUpSkill(2)", "1"},
      {"skill.CanLevelUpSkill(2, 1)", "0"},
      {"skill.CanLevelUpSkill(1, 19)", "1"},
      {"skill.CanLevelUpSkill(1, 20)", "0"},
      {"skill.IsSkillRequirement(1)", "0"},
      {"skill.GetSkillRequirementData(1)", "(None, 0)"},
      {"skill.GetSkillRequireStatCount(1)", "0"},
      {"skill.GetSkillRequireStatData(1, 0)", "(0, 0)"},
      {"skill.CheckRequirementSueccess(1)", "1"},
      {"skill.GetNeedCharacterLevel(1)", "0"},
      {"skill.GetGradeData(1, 0)", "('Bir', 3)"},
      {"skill.GetGradeData(1, 2)", "('Bir++', 53)"},
      {"skill.GetNewAffectDataCount(1)", "0"},
      {"skill.GetIconName(1)", "''"},
      {"skill.GetIconName(99)", "''"},
      {"skill.GetIconName('x')", "TypeError"},
      {"skill.GetIconImage(1)", "0L"},  // handles are long integers
      {"skill.GetIconImage(99)", "0L"},
      {"skill.GetIconImageNew(99, 1)", "0L"},
      {"skill.DeleteIconInstance(0)", "None"},
      {"skill.DeleteIconInstance('x')", "TypeError"},
      {"skill.LoadSkillData()", "None"},
      {"skill.ClearSkillData()", "None"},
  };
  for (const Row& row : kRows) {
    std::string log;
    EXPECT_EQ(Call(row.call, &log), row.answer) << row.call << "\n" << log;
  }

  // Refused grades and affect indexes answer None with their message.
  const Row kRefused[] = {
      {"skill.GetGradeData(1, 3)", "Strange grade index [3]"},
      {"skill.GetGradeData(1, -1)", "Strange grade index [-1]"},
      {"skill.GetNewAffectData(1, 0, 1.0)", "RuntimeError:  skill.GetNewAffectData - Strange AffectIndex 0"},
  };
  // These calls raise nothing in the script: they answer None and the complaint goes to the log,
  // so both are checked.
  for (const Row& row : kRefused) {
    std::string log;
    EXPECT_EQ(Call(row.call, &log), "None") << row.call;
    EXPECT_THAT(log, HasSubstr(row.answer)) << row.call;
  }
}

TEST_F(SkillModuleTest, AMissingSkillLogsItsMethodsMessage) {
  struct Missing {
    const char* call;
    const char* message;
  };
  // The usual ending of the message. GetSkillNeedSP has no dash before it, so its row spells out
  // the whole text.
  const std::string common = " - Failed to find skill by 99";
  // The messages are pinned as they are, with their irregularities: GetSkillConditionDescription
  // carries parentheses, and GetBuffNPCSkillAffectDescription reports under the name of
  // GetSkillAffectDescription. GetIconName and the GetIconImage methods are absent because they
  // answer an empty string or 0L for a missing skill. RegisterSkill names the bare file here,
  // since no path name has been set.
  const std::vector<std::pair<std::string, std::string>> kCases = {
      {"GetSkillName(99)", "skill.GetSkillName" + common},
      {"GetSkillDescription(99)", "skill.GetSkillDescription" + common},
      {"GetSkillType(99)", "skill.GetSkillType" + common},
      {"GetSkillConditionDescriptionCount(99)", "skill.GetSkillConditionDescriptionCount" + common},
      {"GetSkillConditionDescription(99, 0)", "skill.GetSkillConditionDescription()" + common},
      {"GetSkillAffectDescriptionCount(99)", "skill.GetSkillAffectDescriptionCount" + common},
      {"GetBuffNPCSkillAffectDescription(99, 0, 1.0, 1)", "skill.GetSkillAffectDescription" + common},
      {"GetSkillAffectDescription(99, 0, 1.0)", "skill.GetSkillAffectDescription" + common},
      {"GetSkillCoolTime(99, 1.0)", "skill.GetSkillCoolTime" + common},
      {"GetSkillNeedSP(99, 1.0)", "skill.GetSkillNeedSP Failed to find skill by 99"},
      {"GetSkillContinuationSP(99, 1.0)", "skill.GetSkillContinuationSP" + common},
      {"GetSkillMaxLevel(99)", "skill.GetSkillMaxLevel" + common},
      {"GetSkillLevelUpPoint(99)", "skill.GetSkillLevelUpPoint" + common},
      {"GetSkillLevelLimit(99)", "skill.GetSkillLevelLimit" + common},
      {"IsSkillRequirement(99)", "skill.IsSkillRequirement" + common},
      {"GetSkillRequirementData(99)", "skill.GetSkillRequirementData" + common},
      {"GetSkillRequireStatCount(99)", "skill.GetSkillRequireStatCount" + common},
      {"GetSkillRequireStatData(99, 0)", "skill.GetSkillRequireStatData" + common},
      {"CanLevelUpSkill(99, 1)", "skill.CanLevelUpSkill" + common},
      {"IsLevelUpSkill(99)", "skill.IsLevelUpSkill" + common},
      {"CheckRequirementSueccess(99)", "skill.CheckRequirementSueccess" + common},
      {"GetNeedCharacterLevel(99)", "skill.GetNeedCharacterLevel" + common},
      {"IsToggleSkill(99)", "skill.IsToggleSkill" + common},
      {"IsUseHPSkill(99)", "skill.IsUseHPSkill" + common},
      {"IsStandingSkill(99)", "skill.IsStandingSkill" + common},
      {"CanUseSkill(99)", "skill.CanUseSkill" + common},
      {"GetIconInstance(99)", "skill.GetIconInstance" + common},
      {"GetIconInstanceNew(99, 0)", "skill.GetIconInstanceNew" + common},
      {"GetGradeData(99, 0)", "skill.GetGradeData" + common},
      {"GetNewAffectDataCount(99)", "skill.GetNewAffectDataCount" + common},
      {"GetNewAffectData(99, 0, 1.0)", "skill.GetNewAffectData" + common},
      {"GetDuration(99, 1.0)", "skill.GetDuration" + common},
      {"RegisterSkill(51, 'yok.txt')", "skill.RegisterSkill - Failed to find skill data file : 51, yok.txt"},
  };
  for (const auto& [call, message] : kCases) {
    std::string log;
    EXPECT_EQ(Call("skill." + call, &log), "None") << call;
    // The prefix and the opening of the location after the message fix both ends, so extra words
    // before or after the text would fail too.
    EXPECT_THAT(log, HasSubstr("RuntimeError: " + message + " (at ")) << call;
  }
}

TEST_F(SkillModuleTest, IconsByGradeAndInstancesByHandle) {
  struct Case {
    int grade;
    const char* icon;
  };
  // Grades outside 0 to 2 are clamped rather than refused: -5 shows the first picture and 9 the
  // last. GetGradeData refuses such grades instead.
  for (const Case& c : {Case{-5, kGradeIcons[0]}, Case{0, kGradeIcons[0]}, Case{1, kGradeIcons[1]},
                        Case{2, kGradeIcons[2]}, Case{9, kGradeIcons[2]}}) {
    SCOPED_TRACE(c.grade);
    EXPECT_EQ(ImageOf(Call("skill.GetIconImageNew(1, " + std::to_string(c.grade) + ")")), Folded(c.icon));
  }
  // Grade -1 is clamped to 0, so both calls ask for the same picture and must get the same handle,
  // not a new one for each request.
  EXPECT_EQ(Call("skill.GetIconImageNew(1, 0)"), Call("skill.GetIconImageNew(1, -1)")) << "one handle a picture";
  EXPECT_EQ(ImageOf(Call("skill.GetIconImage(2)")), Folded("d:/tolv work/ui/skill/common/support/iki.sub"));

  // An instance showing grade 2's picture, deleted once; the same id again, and a forged one, are
  // refused without reaching memory.
  ASSERT_TRUE(net::RunScript("icon = skill.GetIconInstanceNew(1, 9)"));
  const long long id = std::stoll(PyEval("icon"));
  // Asking for the instance kind makes the cast valid. The pointer is only borrowed:
  // DeleteIconInstance below ends the instance, so every read through it has to come before that
  // call.
  auto* instance = static_cast<CGraphicImageInstance*>(
      CScriptHandleRegistry::Instance().Find(id, SCRIPT_HANDLE_IMAGE_INSTANCE));
  ASSERT_NE(instance, nullptr);
  ASSERT_FALSE(instance->IsEmpty()) << "the picture loaded on the device";
  EXPECT_EQ(std::string(instance->GetGraphicImagePointer()->GetFileName()), Folded(kGradeIcons[2]));
  EXPECT_EQ(instance->GetWidth(), 32);
  EXPECT_EQ(Call("skill.DeleteIconInstance(icon)"), "None");
  // An id that is no longer registered, or never was, raises ValueError, while a live handle of
  // another kind raises TypeError. Handle 0, the answer for no icon, is accepted and does nothing,
  // as the table of answers checks.
  EXPECT_EQ(Call("skill.DeleteIconInstance(icon)"), "ValueError");
  EXPECT_EQ(Call("skill.DeleteIconInstance(icon + 1000)"), "ValueError");
  EXPECT_EQ(Call("skill.DeleteIconInstance(skill.GetIconImage(2))"), "TypeError") << "a picture is no instance";
  // The printed handle, with its L, is itself a Python 2 literal, so it can be pasted into the
  // next call.
  const std::string other = Call("skill.GetIconInstance(2)");
  EXPECT_NE(other, "0L");
  EXPECT_EQ(Call("skill.DeleteIconInstance(" + other + ")"), "None");

  // A skill without an icon of its own (skill 1 has grade icons only) still gets an instance,
  // showing nothing.
  ASSERT_TRUE(net::RunScript("icon = skill.GetIconInstance(1)"));
  auto* empty = static_cast<CGraphicImageInstance*>(
      CScriptHandleRegistry::Instance().Find(std::stoll(PyEval("icon")), SCRIPT_HANDLE_IMAGE_INSTANCE));
  // The handle is real although there is no picture: the script gets an instance it must delete
  // like any other, not 0L.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetGraphicImagePointer(), nullptr);
  EXPECT_EQ(Call("skill.DeleteIconInstance(icon)"), "None");
}

TEST_F(SkillModuleTest, RequirementsAndRequiredStats) {
  // Set on the required skill, not on the one that requires it: the level 7 demanded of skill 1 is
  // counted in its steps of 2, and 3.5 is rounded up to 4.
  Record(1).byLevelUpPoint = 2;
  CPythonSkill::SSkillData& three = Record(3);
  // 2 rather than 1 shows that IsSkillRequirement hands back the stored value and does not reduce
  // it to yes or no.
  three.isRequirement = 2;
  // The requirement is held by name, so it has to match the name of a registered skill; Bir is
  // skill 1.
  three.strRequireSkillName = "Bir";
  three.byRequireSkillLevel = 7;
  player_->SetStatus(CPythonPlayer::POINT_LEVEL, 20);
  struct Step {
    const char* name;
    std::function<void()> set;
    const char* isRequirement;
    const char* checked;
    const char* canLevelUp;
  };
  // The steps run in order and each builds on the state left by those before it, so none can be
  // moved or removed alone. A player without skill 1 counts as having no requirement at all. Level
  // 3 is below 7 and fails both checks; level 7 passes. A required level of 30 against the
  // player's 20 stops only CanLevelUpSkill, because CheckRequirementSueccess looks at the required
  // skill and not at the stats.
  const Step kSteps[] = {
      {"the player lacks the required skill", [] {}, "0", "1", "1"},
      {"held below its level, ungraded", [&] {
         // Slot 5 is given skill 1 first; the level is then set by slot, here and in the next
         // step.
         player_->SetSkill(5, 1);
         player_->SetSkillLevel(5, 3);
       },
       "2", "0", "0"},
      {"at its level", [&] { player_->SetSkillLevel(5, 7); }, "2", "1", "1"},
      {"a required level above the player's",
       [&] { three.RequireStatDataVector.push_back({CPythonPlayer::POINT_LEVEL, 30}); }, "2", "1", "0"},
      {"reached", [&] { player_->SetStatus(CPythonPlayer::POINT_LEVEL, 30); }, "2", "1", "1"},
      {"cannot level up", [&] { three.dwSkillAttribute = CPythonSkill::SKILL_ATTRIBUTE_CANNOT_LEVEL_UP; }, "2", "1",
       "0"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    // The change comes before the checks, so each row's answers describe the state after its own
    // step.
    step.set();
    EXPECT_EQ(Call("skill.IsSkillRequirement(3)"), step.isRequirement);
    EXPECT_EQ(Call("skill.CheckRequirementSueccess(3)"), step.checked);
    EXPECT_EQ(Call("skill.CanLevelUpSkill(3, 1)"), step.canLevelUp);
    // Stays 1 throughout, even once the skill is marked as unable to level up; only
    // CanLevelUpSkill reacts to that flag.
    EXPECT_EQ(Call("skill.IsLevelUpSkill(3)"), "1");
    EXPECT_EQ(Call("skill.GetSkillRequirementData(3)"), "('Bir', 4)") << "7 levels in steps of 2";
  }
  // The needed level is taken from the required stat pushed in the steps above, whose point is
  // POINT_LEVEL. Skill 1, which has no required stats, answers 0.
  EXPECT_EQ(Call("skill.GetNeedCharacterLevel(3)"), "30");
  EXPECT_EQ(Call("skill.GetSkillRequireStatCount(3)"), "1");
  EXPECT_EQ(Call("skill.GetSkillRequireStatData(3, 0)"), "(1, 30)");

  // No registered skill has this name. The log names both the skill that asks and the name not
  // found, and the answers fall back to those of a skill without a requirement.
  three.strRequireSkillName = "Yok";
  std::string log;
  EXPECT_EQ(Call("skill.IsSkillRequirement(3)", &log), "0");
  EXPECT_THAT(log, HasSubstr("skill.IsSkillRequirement - Failed to find skill : [3/Uc] can't find [Yok]"));
  EXPECT_EQ(Call("skill.GetSkillRequirementData(3)"), "(None, 0)");
}

TEST_F(SkillModuleTest, NewAffectsTakeTheRandomBoundsAndTheirMaps) {
  // The attack values are the player's battle values: a weapon's power sets them apart.
  player_->SetWeaponPower(100, 140, 0, 0, 0);
  // Statuses 29 and 30 are the lower and upper attack values that atk stands for in the two
  // results.
  const int64_t low = player_->GetStatus(29), high = player_->GetStatus(30);
  // With equal values the test could not tell whether each bound takes its own attack value.
  ASSERT_LT(low, high);
  // number yields its lower bound for the first result and its upper bound for the second, with no
  // random draw, so exact values can be expected. With k = 1 that is 5 + low + 1 = 6 + low and 9 +
  // high + 1 = 10 + high; with k = 0.5 the results end in .5, at 5.5 + low and 9.5 + high.
  Record(1).AffectDataNewVector.push_back({"Saldiri", "number(5, 9) + atk + k"});
  EXPECT_EQ(Call("skill.GetNewAffectDataCount(1)"), "1");
  EXPECT_EQ(Call("skill.GetNewAffectData(1, 0, 1.0)"),
            "('Saldiri', " + std::to_string(6 + low) + ".0, " + std::to_string(10 + high) + ".0)");
  EXPECT_EQ(Call("skill.GetNewAffectData(1, 0, 0.5)"),
            "('Saldiri', " + std::to_string(5 + low) + ".5, " + std::to_string(9 + high) + ".5)");
}

// Memory running out in the middle of a call (the n-th allocation failing, for every n the call
// reaches) raises MemoryError in the script; the same call then answers as before.
TEST_F(SkillModuleTest, RunningOutOfMemoryInACallRaisesMemoryError) {
  // Without this entry GetNewAffectData would refuse index 0 and its formula would never be
  // evaluated under failing memory.
  Record(1).AffectDataNewVector.push_back({"Yeni", "number(2, 4) + atk + k"});
  struct Case {
    const char* method;
    const char* arguments;  // a tuple
  };
  const Case kCases[] = {
      {"GetSkillAffectDescription", "(1, 0, 0.5)"},
      {"GetBuffNPCSkillAffectDescription", "(1, 0, 1.0, 50)"},
      {"GetSkillCoolTime", "(1, 1.0)"},
      {"GetNewAffectData", "(1, 0, 1.0)"},
      {"TEST", "()"},
  };
  PyObject* module = PyImport_AddModule("skill");
  ASSERT_NE(module, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method);
    // The tuple is built once, ahead of the failing calls, so that its own allocations are not
    // among those made to fail.
    ASSERT_TRUE(net::RunScript(std::string("arguments = ") + c.arguments));
    // Borrowed from __main__, whose variable keeps the tuple alive until the del at the end of the
    // test. The method fetched next is a new reference and is released after its case.
    PyObject* arguments = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "arguments");
    PyObject* method = PyObject_GetAttrString(module, c.method);
    ASSERT_NE(method, nullptr);
    const std::string answer = Call(std::string("skill.") + c.method + "(*arguments)");

    int memoryErrors = 0;
    // A call that makes three allocations fails at 0, 1 and 2, and at 3 runs to its end, which
    // stops the loop.
    for (long failing = 0;; ++failing) {
      ASSERT_LT(failing, 100000) << "the call never ends";
      FailAllocationAfter(failing);
      // Called through the C API, not through Call, so that the helper's own strings are not
      // allocated while the failure is armed. It is disarmed right after, before any check can
      // allocate.
      PyObject* result = PyObject_Call(method, arguments, nullptr);
      const bool failed = DisarmAllocationFailure();
      if (!result) {
        // A null result is accepted only when an allocation really was refused, and only as
        // MemoryError. The error must be cleared, or it would still be pending in the next round.
        EXPECT_TRUE(failed);
        EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_MemoryError));
        PyErr_Clear();
        ++memoryErrors;
      }
      Py_XDECREF(result);
      // The loop ends on the absence of a refusal, not on a result: a call may get past a refused
      // allocation and still answer, and the later allocations must be tried as well.
      if (!failed) break;  // the call made fewer allocations than that
    }
    // Guards against an empty test, in which no allocation was ever refused and the checks in the
    // loop never ran.
    EXPECT_GT(memoryErrors, 0) << "the call allocates";
    EXPECT_EQ(Call(std::string("skill.") + c.method + "(*arguments)"), answer);
    Py_DECREF(method);
  }
  ASSERT_TRUE(net::RunScript("del arguments"));
}

TEST_F(SkillModuleTest, PerSkillFilesThroughThePathNameAndTheDump) {
  // The prefix brings its own slash. It applies to the files registered after it, so kalkan.txt is
  // read from skill/kalkan.txt.
  EXPECT_EQ(Call("skill.SetPathName('skill/')"), "None");
  EXPECT_EQ(Call("skill.RegisterSkill(50, 'kalkan.txt')"), "None");
  EXPECT_EQ(Call("skill.GetSkillName(50)"), "'Kalkan'");
  // The file gives skill/common/kalkan.sub, and the answer has the interface folder put in front
  // of it.
  EXPECT_EQ(Call("skill.GetIconName(50)"), "'d:/tolv work/ui/skill/common/kalkan.sub'");
  std::string log;
  EXPECT_EQ(Call("skill.RegisterSkill(51, 'yok.txt')", &log), "None");
  // With a path name set the message shows the joined path, unlike the bare yok.txt in the test of
  // missing skills.
  EXPECT_THAT(log, HasSubstr("skill.RegisterSkill - Failed to find skill data file : 51, skill/yok.txt"));
  EXPECT_EQ(Call("skill.RegisterSkill(50)"), "TypeError");

  EXPECT_EQ(Call("skill.TEST()"), "None");
  const std::string dump = world_->dir().read("test.txt");
  // One line for each record: the three from SetUp and skill 50. The failed registration of 51
  // must leave no record behind.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 4) << dump;
  EXPECT_THAT(dump, HasSubstr("Kalkan\t\t\t\t\t\t\t\t\t\tkalkan\t0\t\t\t\t\n"));
}

}  // namespace
}  // namespace nerim::test::skill
