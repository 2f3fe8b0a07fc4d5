// One skill's record: its defaults and copies, the flag predicates, ranges and motions, the six
// evaluators with their conversions, the formula variables of the three maps (the player's points
// through the recording player), and the affect lines filled by our own substitution, never by a
// printf of the data's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "GameSwitches.h"
#include "Poly.h"
#include "SkillTestBase.h"

namespace nerim::test::skill {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using S = CPythonSkill;

// Tests one skill record in memory, with no skill file read: the tests fill an SSkillData by hand
// and compare what its methods answer. Formula texts go in as strings, take their variables from
// the player's points set through player_->status, and come out as numbers from the evaluators or
// as text in the affect lines. Some state outlives a single record: the code pages, which choose
// how an affect line is built, the static name maps, and SKILL_EFFECT_UPGRADE_ENABLE, which its
// test puts back by hand. Log returns what a callable logged, so silence can be tested too.
class SkillDataTest : public SkillTest {};

TEST_F(SkillDataTest, ARecordStartsAtItsDefaultsAndCopiesEveryField) {
  SSkillData data;
  EXPECT_EQ(data.byType, S::SKILL_TYPE_ACTIVE);
  EXPECT_EQ(data.byMaxLevel, 20);
  EXPECT_EQ(data.byLevelUpPoint, 1);
  EXPECT_EQ(data.byLevelLimit, 0);
  EXPECT_FALSE(data.bNoMotion);
  // The OR of the three masks is 0 just when each of them is 0.
  EXPECT_EQ(data.dwSkillAttribute | data.dwNeedWeapon | data.dwTargetRange, 0u);
  for (const S::SGradeData& grade : data.GradeData) EXPECT_EQ(grade.pImage, nullptr);

  data.strName = "Kılıç";
  data.AffectDataVector.push_back({"a %.0f", "1", "2"});
  data.GradeData[3].wMotionIndex = 77;
  data.strDuration = "k";
  SSkillData copy(data);
  SSkillData assigned;
  // Assigned after construction on purpose: this runs the assignment operator, while the line
  // above runs the copy constructor.
  assigned = data;
  // The source changes after both copies are made, so a copy that shared the vector would now read
  // "changed".
  data.AffectDataVector[0].strAffectDescription = "changed";
  for (SSkillData* other : {&copy, &assigned}) {
    EXPECT_EQ(other->strName, "Kılıç");
    ASSERT_EQ(other->AffectDataVector.size(), 1u);
    EXPECT_EQ(other->AffectDataVector[0].strAffectDescription, "a %.0f") << "a deep copy";
    EXPECT_EQ(other->GradeData[3].wMotionIndex, 77);
    // The duration formula is "k" and k takes the power, so 3.0 gives 3; the formula text has to
    // come along with the copy.
    EXPECT_EQ(other->GetDuration(3.0f), 3u) << "a copy evaluates as the record";
  }
}

TEST_F(SkillDataTest, EachPredicateReadsItsOneFlag) {
  // The predicates are non-const members without arguments, and the pointer type must match that
  // exactly.
  struct Case {
    DWORD flag;
    bool (SSkillData::*predicate)();
  };
  const Case kCases[] = {
      {S::SKILL_ATTRIBUTE_NEED_TARGET, &SSkillData::IsNeedTarget},
      {S::SKILL_ATTRIBUTE_TOGGLE, &SSkillData::IsToggleSkill},
      {S::SKILL_ATTRIBUTE_USE_HP, &SSkillData::IsUseHPSkill},
      {S::SKILL_ATTRIBUTE_CAN_CHANGE_DIRECTION, &SSkillData::CanChangeDirection},
      {S::SKILL_ATTRIBUTE_STANDING_SKILL, &SSkillData::IsStandingSkill},
      {S::SKILL_ATTRIBUTE_ONLY_FOR_ALLIANCE, &SSkillData::IsOnlyForAlliance},
      {S::SKILL_ATTRIBUTE_CAN_USE_FOR_ME, &SSkillData::CanUseForMe},
      {S::SKILL_ATTRIBUTE_NEED_CORPSE, &SSkillData::IsNeedCorpse},
      {S::SKILL_ATTRIBUTE_FAN_RANGE, &SSkillData::IsFanRange},
      {S::SKILL_ATTRIBUTE_CAN_USE_IF_NOT_ENOUGH, &SSkillData::CanUseIfNotEnough},
      {S::SKILL_ATTRIBUTE_NEED_EMPTY_BOTTLE, &SSkillData::IsNeedEmptyBottle},
      {S::SKILL_ATTRIBUTE_NEED_POISON_BOTTLE, &SSkillData::IsNeedPoisonBottle},
      {S::SKILL_ATTRIBUTE_ATTACK_SKILL, &SSkillData::IsAttackSkill},
      {S::SKILL_ATTRIBUTE_CHARGE_ATTACK, &SSkillData::IsChargeSkill},
      {S::SKILL_ATTRIBUTE_ONLY_FOR_GUILD_WAR, &SSkillData::IsOnlyForGuildWar},
      {S::SKILL_ATTRIBUTE_MOVING_SKILL, &SSkillData::IsMovingSkill},
      {S::SKILL_ATTRIBUTE_HORSE_SKILL, &SSkillData::IsHorseSkill},
      {S::SKILL_ATTRIBUTE_CIRCLE_RANGE, &SSkillData::IsCircleRange},
      {S::SKILL_ATTRIBUTE_SEARCH_TARGET, &SSkillData::IsAutoSearchTarget},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.flag);
    SSkillData data;
    EXPECT_FALSE((data.*c.predicate)());
    data.dwSkillAttribute = c.flag;
    EXPECT_TRUE((data.*c.predicate)());
    // Every bit but the predicate's own is set, so one that tests a wrong bit, or an extra one,
    // answers true here.
    data.dwSkillAttribute = ~c.flag;
    EXPECT_FALSE((data.*c.predicate)()) << "no other flag answers it";
  }

  // This predicate is kept out of the table because it runs the other way: a record without flags
  // can be used, and the passive flag turns that off.
  SSkillData passive;
  EXPECT_TRUE(passive.IsCanUseSkill());
  passive.dwSkillAttribute = S::SKILL_ATTRIBUTE_PASSIVE;
  EXPECT_FALSE(passive.IsCanUseSkill());
}

TEST_F(SkillDataTest, WeaponsRangesAndMotions) {
  SSkillData data;
  data.dwNeedWeapon = S::SKILL_NEED_WEAPON_BOW;
  // 31 and 32 lie on either side of a 32-bit mask's last bit. Shifting a DWORD by 32 or more is
  // undefined in C++, so large sub-types must be answered without a shift.
  for (DWORD type : {0u, 2u, 31u, 32u, 1000u})
    EXPECT_TRUE(data.CanUseWeaponType(type)) << "no limitation: any weapon, whatever the mask";
  // The bow is in the mask, yet the mask counts for nothing until the weapon limitation flag is
  // set.
  EXPECT_FALSE(data.IsNeedBow());
  data.dwSkillAttribute = S::SKILL_ATTRIBUTE_WEAPON_LIMITATION;
  // The sub-type is a bit position: the bow answers to 2 and the double sword to 1, while 0 finds
  // no bit in the bow's mask.
  EXPECT_TRUE(data.CanUseWeaponType(2));
  EXPECT_FALSE(data.CanUseWeaponType(0));
  EXPECT_FALSE(data.CanUseWeaponType(1000)) << "a sub-type past the mask";
  EXPECT_TRUE(data.IsNeedBow());
  data.dwNeedWeapon = S::SKILL_NEED_WEAPON_DOUBLE_SWORD;
  EXPECT_TRUE(data.CanUseWeaponType(1)) << "the dagger's bit";

  data.dwTargetRange = 500;
  data.dwSkillAttribute = 0;
  EXPECT_EQ(data.GetTargetRange(), 500u);
  // Either flag alone replaces the record's own 500 with the fixed reach of 170.
  for (DWORD flag : {S::SKILL_ATTRIBUTE_MELEE_ATTACK, S::SKILL_ATTRIBUTE_CHARGE_ATTACK}) {
    data.dwSkillAttribute = flag;
    EXPECT_EQ(data.GetTargetRange(), 170u);
  }

  data.wMotionIndex = 5;
  for (int grade = 0; grade < 4; ++grade) data.GradeData[grade].wMotionIndex = static_cast<WORD>(10 + grade);
  // The switch is a global that later tests read too. The checks below are all EXPECTs, which do
  // not leave the function, so the restoring line is reached even when one fails.
  const int saved = SKILL_EFFECT_UPGRADE_ENABLE;
  struct Case {
    int upgrade, grade;
    DWORD motion;
  };
  // With the switch at 0 the record's own motion 5 answers whatever the grade. Any other value, 7
  // as well as 1, picks the grade's motion, so grade 2 gives 12; the grades -1 and 4 lie outside
  // the four entries and fall back to 5.
  for (const Case& c : {Case{0, 2, 5}, Case{1, 2, 12}, Case{1, 0, 10}, Case{1, 3, 13}, Case{1, 4, 5},
                        Case{1, -1, 5}, Case{7, 1, 11}}) {
    SCOPED_TRACE(testing::Message() << c.upgrade << " " << c.grade);
    SKILL_EFFECT_UPGRADE_ENABLE = c.upgrade;
    EXPECT_EQ(data.GetSkillMotionIndex(c.grade), c.motion);
  }
  SKILL_EFFECT_UPGRADE_ENABLE = saved;
}

TEST_F(SkillDataTest, TheEvaluatorsTruncateAndHoldTheirRanges) {
  player_->status[1] = 30;  // level
  // Two expected values, because GetNeedSP is signed and the other five evaluators are unsigned.
  struct Case {
    const char* formula;
    float power;
    DWORD unsignedValue;
    int needSP;
  };
  // Fractions are cut toward zero: 0.25 * 10 = 2.5 gives 2, and -3.7 gives -3 as SP but 0 where
  // the result is unsigned. 10 ^ 20 fits neither type and is held at the type's largest value,
  // since converting an out-of-range float is undefined in C++. The lowest int is written as a
  // subtraction because 2147483648 itself does not fit an int.
  const Case kCases[] = {
      {"k * 2", 0.5f, 1, 1},
      {"SkillPoint * 10", 0.25f, 2, 2},
      {"-3.7", 1.0f, 0, -3},
      {"3.9", 1.0f, 3, 3},
      {"LV + 0.5", 1.0f, 30, 30},
      {"10 ^ 20", 1.0f, 0xFFFFFFFFu, 2147483647},
      {"-(10 ^ 20)", 1.0f, 0, -2147483647 - 1},
      {"1 / 0", 1.0f, 0, 0},
      {"zzz + 5", 1.0f, 5, 5},      // no map knows it: 0
      {"JeungJiX + 7", 1.0f, 7, 7},  // the "JeungJi" names are 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.formula);
    SSkillData data;
    // One text goes into all six formula fields, so a single row gives the expected answer of each
    // evaluator.
    data.strCoolTimeFormula = data.strTargetCountFormula = data.strMotionLoopCountFormula = c.formula;
    data.strNeedSPFormula = data.strContinuationSPFormula = data.strDuration = c.formula;
    EXPECT_EQ(data.GetSkillCoolTime(c.power), c.unsignedValue);
    EXPECT_EQ(data.GetTargetCount(c.power), c.unsignedValue);
    EXPECT_EQ(data.GetMotionLoopCount(c.power), c.unsignedValue);
    EXPECT_EQ(data.GetContinuationSP(c.power), c.unsignedValue);
    EXPECT_EQ(data.GetDuration(c.power), c.unsignedValue);
    EXPECT_EQ(data.GetNeedSP(c.power), c.needSP);
  }

  SSkillData empty;
  empty.strName = "Bos";
  const std::string log = Log([&] {
    EXPECT_EQ(empty.GetSkillCoolTime(1.0f), 0u);
    EXPECT_EQ(empty.GetNeedSP(1.0f), 0);
    EXPECT_EQ(empty.GetDuration(1.0f), 0u);
  });
  EXPECT_EQ(log, "") << "an empty formula is 0 without a word";

  // A formula that cannot be parsed also gives 0, but unlike an empty one it is logged.
  SSkillData strange;
  strange.strName = "Garip";
  strange.strCoolTimeFormula = "3 +* 4";
  EXPECT_THAT(Log([&] { EXPECT_EQ(strange.GetSkillCoolTime(1.0f), 0u); }),
              HasSubstr("skillGetAffect - Strange Formula [Garip]"))
      << "the skill's name, not the formula";
}

TEST_F(SkillDataTest, VariablesReadThePointsOfTheirMap) {
  // The points hold different numbers, so a name that leads to the wrong point shows up as a wrong
  // value.
  player_->status[204] = 150;  // hit rate
  player_->status[29] = 40;    // minimum attack
  player_->status[30] = 60;    // maximum attack
  player_->status[200] = 7;
  player_->status[201] = 9;
  player_->status[202] = 11;
  player_->status[15] = 25;  // intelligence
  // A row with known false is a name its map does not hold; GetState still succeeds for it and
  // gives 0.
  struct Case {
    const char* name;
    int map;
    bool known;
    int64_t value;
  };
  const Case kCases[] = {
      {"ar", 0, true, 150},     {"HR", 0, true, 150},      {"minatk", 0, true, 40}, {"AttackPower", 0, true, 40},
      {"MaxATK", 0, true, 60},  {"minmwep", 0, true, 11},  {"MinMWEP", 0, true, 7}, {"iq", 0, true, 25},
      {"atk", 1, true, 40},     {"atk", 2, true, 60},      {"mtk", 1, true, 7},     {"wep", 2, true, 9},
      {"atk", 0, false, 0},     {"minatk", 1, false, 0},   {"JeungJiA", 0, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.name << " in map " << c.map);
    // Starting at -1 shows that the 0 of an unknown name was written by GetState and not just left
    // there.
    int64_t value = -1;
    EXPECT_TRUE(SSkillData::GetState(c.name, &value, c.map));
    EXPECT_EQ(value, c.value);
    if (c.known) {
      // Map 0 holds the plain names, 1 the minimum and 2 the maximum ones. That is why "atk" reads
      // 40 in map 1 and 60 in map 2, and is unknown in map 0.
      const auto& map = c.map == 0 ? SSkillData::ms_StatusNameMap
                                   : c.map == 1 ? SSkillData::ms_NewMinStatusNameMap : SSkillData::ms_NewMaxStatusNameMap;
      EXPECT_EQ(map.count(c.name), 1u);
    }
  }
  int64_t value = -1;
  // A map number outside 0 to 2 is the case that fails, even for a name that map 0 knows.
  EXPECT_FALSE(SSkillData::GetState("ar", &value, 3));
  EXPECT_FALSE(SSkillData::GetState("ar", &value, -1));

  // The buff NPC's own intelligence, when it has one, for the intelligence point only.
  EXPECT_TRUE(SSkillData::GetStateBuffNPC("iq", &value, 0, 90));
  EXPECT_EQ(value, 90);
  // An intelligence of 0 means the NPC has none of its own, so the player's 25 is read.
  EXPECT_TRUE(SSkillData::GetStateBuffNPC("INT", &value, 0, 0));
  EXPECT_EQ(value, 25);
  EXPECT_TRUE(SSkillData::GetStateBuffNPC("ar", &value, 0, 90));
  EXPECT_EQ(value, 150);

  // "ar" is read in hundredths; a second registry adds nothing to the static maps.
  const size_t sizes[] = {SSkillData::ms_StatusNameMap.size(), SSkillData::ms_NewMinStatusNameMap.size(),
                          SSkillData::ms_NewMaxStatusNameMap.size()};
  // The old registry is destroyed first. With the assignment alone the new one would be built
  // while the old one still lived.
  skills_.reset();
  skills_ = std::make_unique<CPythonSkill>();
  EXPECT_EQ(SSkillData::ms_StatusNameMap.size(), sizes[0]);
  EXPECT_EQ(SSkillData::ms_NewMinStatusNameMap.size(), sizes[1]);
  EXPECT_EQ(SSkillData::ms_NewMaxStatusNameMap.size(), sizes[2]);
  EXPECT_EQ(SSkillData::ms_StatusNameMap.at("ar"), 204u);
  SSkillData data;
  CPoly poly;
  poly.SetStr("ar * 2 + k");
  // The point holds 150, read as 1.5, so 1.5 * 2 + 0.25 = 3.25.
  EXPECT_FLOAT_EQ(data.ProcessFormula(&poly, 0.25f), 3.25f);
  CPoly buff;
  buff.SetStr("iq + k");
  // The NPC's 90 takes the place of the player's 25, and k adds 1.
  EXPECT_FLOAT_EQ(data.ProcessFormulaBuffNPC(&buff, 1.0f, 0, 90), 91.0f);
}

TEST_F(SkillDataTest, AffectLinesTakeTheirNumbersByOurOwnSubstitution) {
  player_->status[204] = 150;
  // A code page other than the Arabic one leads to the general path, which reads each conversion
  // and cuts the line at 64 bytes.
  const ScopedCodePages pages(1254, 1254);
  struct Case {
    const char* name;
    const char* description;
    const char* min;
    const char* max;
    float power;
    const char* text;
  };
  // One "%.0f" anywhere rounds both numbers down before they are printed: 12.7 becomes 12, where
  // printf alone would give 13, and 3.456 under "%.2f" becomes 3.00. Without it, 12.75 under
  // "%.1f" prints as 12.8. Integer and string conversions stay as text and use up no number, so
  // the "%.0f" after "%s %d %n %x" still gets the minimum. In the last row the digits fill all 64
  // bytes and the placeholder falls away.
  const Case kCases[] = {
      {"both rounded down with a %.0f", "Hasar %.0f - %.0f", "12.7", "15.9", 1.0f, "Hasar 12 - 15"},
      {"%.0f rounds the other placeholder too", "%.0f and %.2f", "12.7", "3.456", 1.0f, "12 and 3.00"},
      {"no %.0f: unrounded", "%.1f / %f", "12.75", "-2.5", 1.0f, "12.8 / 2.500000"},
      {"no placeholder", "Sabit metin", "1", "2", 1.0f, "Sabit metin"},
      {"the power", "%.0f%%", "k * 100", "", 0.5f, "50%"},
      {"hit rate in hundredths", "%.1f", "ar", "", 1.0f, "1.5"},
      {"flags and width", "[%-6.1f][%+05.0f]", "1.26", "7", 1.0f, "[1.3   ][+0007]"},
      {"other conversions stay", "%s %d %n %x %.0f", "4", "5", 1.0f, "%s %d %n %x 4"},
      {"a third float stays", "%f %f %f", "1", "2", 1.0f, "1.000000 2.000000 %f"},
      {"a lone percent at the end", "100%", "1", "2", 1.0f, "100%"},
      {"cut to 64 bytes", "0123456789012345678901234567890123456789012345678901234567890123456789 %.0f", "1",
       "", 1.0f, "0123456789012345678901234567890123456789012345678901234567890123"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SSkillData data;
    data.AffectDataVector.push_back({c.description, c.min, c.max});
    const char* text = nullptr;
    Log([&] { text = data.GetAffectDescription(0, c.power); });
    // Stops here on null, since strlen below may not be given one.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    EXPECT_LE(std::strlen(text), 64u);
  }

  SSkillData wide;
  // The width does not fit an int. The result is 56 spaces and the 8 characters of "1.000000", 64
  // in all, so the bar after the number is cut off.
  wide.AffectDataVector.push_back({"%99999999999f|", "1", "1"});
  EXPECT_EQ(std::string(wide.GetAffectDescription(0, 1.0f)), std::string(56, ' ') + "1.000000")
      << "a width held to what the line shows";

  SSkillData data;
  data.AffectDataVector.push_back({"%.0f", "1", "2"});
  // With one affect in the record the first bad index is 1, and the answer is null, not an empty
  // text.
  EXPECT_EQ(data.GetAffectDescription(1, 1.0f), nullptr) << "an index past the end";
  EXPECT_EQ(data.GetAffectBuffNPCDescription(1, 1.0f, 5), nullptr);
}

TEST_F(SkillDataTest, EveryFloatingConversionTakesItsNumber) {
  const ScopedCodePages pages(1254, 1254);
  struct Case {
    const char* description;
    const char* text;  // minimum 12.5, maximum 0.0625
  };
  // The hexadecimal rows check as 0x1.9 = 1 + 9/16 = 1.5625, times 2^3 = 12.5. A conversion left
  // as written takes no number, so the "%g" after the three odd lengths prints the minimum 12.5
  // and not the maximum.
  const Case kCases[] = {
      {"%g", "12.5"},
      {"%G", "12.5"},
      {"%e", "1.250000e+01"},
      {"%E", "1.250000E+01"},
      {"%F", "12.500000"},
      {"%a", "0x1.9p+3"},
      {"%A", "0X1.9P+3"},
      {"%lf", "12.500000"},
      {"%Lf", "12.500000"},
      {"%lg", "12.5"},
      {"%.2e", "1.25e+01"},
      {"%#g", "12.5000"},
      {"[%-8.3G]", "[12.5    ]"},
      {"%g - %e", "12.5 - 6.250000e-02"},
      {"%.1f%% / %g", "12.5% / 0.0625"},
      {"%.0f - %g", "12 - 0"},                      // a "%.0f" rounds both down
      {"%hf %llf %lLf %g", "%hf %llf %lLf 12.5"},  // lengths a double cannot take stay as written
      {"%g %g %g", "12.5 0.0625 %g"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
    SSkillData data;
    data.AffectDataVector.push_back({c.description, "12.5", "0.0625"});
    EXPECT_STREQ(data.GetAffectDescription(0, 1.0f), c.text);
    // With plain numbers as formulas the NPC's intelligence has no part, so both methods must give
    // the same text.
    EXPECT_STREQ(data.GetAffectBuffNPCDescription(0, 1.0f, 0), c.text);
  }
}

TEST_F(SkillDataTest, AnEmptyOrStrangeAffectFormulaIsZeroAndNamesTheSkill) {
  const ScopedCodePages pages(1254, 1254);
  SSkillData data;
  data.strName = "Ruzgar";
  // The minimum cannot be parsed and the maximum is empty; both count as 0 and the line is still
  // made.
  data.AffectDataVector.push_back({"%.0f ~ %.0f", "9 *", ""});
  const char* text = nullptr;
  const std::string log = Log([&] { text = data.GetAffectDescription(0, 1.0f); });
  EXPECT_STREQ(text, "0 ~ 0");
  EXPECT_THAT(log, HasSubstr("skillGetAffect - Strange Formula [Ruzgar]"));
  EXPECT_THAT(log, Not(HasSubstr("9 *")));
}

TEST_F(SkillDataTest, UnderTheArabicCodePageTheTwoPlaceholdersAreReplacedInPlace) {
  const ScopedCodePages pages(1256, 1256);
  struct Case {
    const char* description;
    const char* text;
  };
  // On this path the first two "%.0f" are filled and the rest stays as it is: "%.1f" is not a
  // placeholder, "%%" keeps both signs, and nothing is cut at 64 bytes.
  const Case kCases[] = {
      {"%.0f - %.0f %d", "12 - 15 %d"},
      {"%d %.0f %s %.0f %.0f", "%d 12 %s 15 %.0f"},
      {"%.1f only", "%.1f only"},
      {"%.0f%% once", "12%% once"},
      {"no placeholder but a long text that goes well past the sixty-four bytes of the other path",
       "no placeholder but a long text that goes well past the sixty-four bytes of the other path"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.description);
    SSkillData data;
    // The minimum is -12.7 and the rows expect 12: the sign is dropped along with the fraction.
    data.AffectDataVector.push_back({c.description, "-12.7", "15.2"});
    EXPECT_STREQ(data.GetAffectDescription(0, 1.0f), c.text);
  }

  // The buff NPC's line keeps the other path, with its own buffer.
  SSkillData data;
  data.AffectDataVector.push_back({"%.0f+%.0f", "iq", "k"});
  SSkillData other;
  other.AffectDataVector.push_back({"%.0f", "3", "3"});
  // The first pointer is held across the second call. If both methods wrote into one buffer, it
  // would read "3" by the time it is compared.
  const char* buff = data.GetAffectBuffNPCDescription(0, 2.0f, 40);
  const char* plain = other.GetAffectDescription(0, 1.0f);
  EXPECT_STREQ(buff, "40+2");
  EXPECT_STREQ(plain, "3");
  EXPECT_NE(buff, plain);
}

}  // namespace
}  // namespace nerim::test::skill
