// One skill's record: its flag predicates, the formula variables and their player points, the
// evaluators of its numbers and the affect lines with their numbers filled in.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "AbstractPlayer.h"
#include "GameSwitches.h"
#include "NerimTrace.h"
#include "Poly.h"
#include "PythonSkill.h"
#include "Util.h"

// Evaluation turns formula text into numbers: the text goes into a CPoly, ProcessWith gives each
// variable a value, and the result is cut to an integer or written into an affect line. Variables
// other than the skill power are resolved in two steps, name to point number through one of three
// shared maps, then point number to the player's current status. Nothing is cached, so the same
// record gives different numbers as the player's status changes. The predicates stand apart from
// this and only read fields of the record. The description functions return pointers into static
// storage, which their next call overwrites.
typedef CPythonSkill::SSkillData SSkillData;

// Static, so every record resolves names through the same three maps. A key is a variable name as
// written in a formula, a value is the point number handed to GetStatus, and map index 0, 1 or 2
// selects them in this order.
SSkillData::TStatusNameMap SSkillData::ms_StatusNameMap;
SSkillData::TStatusNameMap SSkillData::ms_NewMinStatusNameMap;
SSkillData::TStatusNameMap SSkillData::ms_NewMaxStatusNameMap;

namespace python_skill_data {

constexpr DWORD kPointIntelligence = 15;
constexpr int kArabicCodePage = 1256;
constexpr size_t kDescriptionSize = 65;  // at most 64 characters and the terminator
constexpr int kMaxFieldDigits = 64;      // a wider field or precision could not show in the line anyway

// Truncated toward zero and held to the type's range; NaN and negative values are 0.
DWORD ToUnsigned(float value) {
  // The negated comparison also catches NaN, which compares false with everything; testing value
  // <= 0 instead would let it reach the cast.
  if (!(value > 0.0f)) return 0;
  // The bound is 2^32, which a float holds exactly, while 2^32 - 1 is not representable. Casting a
  // float beyond the type's range is undefined, so this has to come before the cast.
  if (value >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<DWORD>(value);
}

int ToSigned(float value) {
  // Both range tests below are false for NaN, so without this line it would reach the cast, which
  // is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return 2147483647;
  // The minimum is spelled as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

const SSkillData::TStatusNameMap* StatusMap(int mapIndex) {
  switch (mapIndex) {
    case 0:
      return &SSkillData::ms_StatusNameMap;
    case 1:
      return &SSkillData::ms_NewMinStatusNameMap;
    case 2:
      return &SSkillData::ms_NewMaxStatusNameMap;
    default:
      return nullptr;
  }
}

// The value of a found point, through the player's status; 0 without a player.
int64_t PointValue(DWORD point) {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  return player ? player->GetStatus(point) : 0;
}

// The point of a variable, if the map knows it.
bool FindPoint(const char* name, int mapIndex, DWORD* point) {
  // An index outside 0 to 2 gives a null map and counts as not found. The output is written only
  // when the name is found.
  const SSkillData::TStatusNameMap* map = StatusMap(mapIndex);
  if (!map || !name) return false;
  const auto found = map->find(name);
  if (found == map->end()) return false;
  *point = found->second;
  return true;
}

// One placeholder of a floating value at text[at] (the '%'): "%[flags][width][.precision][l|L]"
// and one of the conversions f F e E g G a A. Its length, 0 when the text there is something else;
// the format rebuilt for a double, its numbers held to what the line can show.
size_t ParseFloatPlaceholder(const std::string& text, size_t at, std::string* format) {
  size_t i = at + 1;
  std::string flags;
  // strchr also matches the terminator of its set, so a zero byte inside the text would pass as a
  // flag without the second test.
  while (i < text.size() && std::strchr("-+ #0", text[i]) && text[i] != '\0') {
    // Repeated flags are dropped, which bounds the length of the rebuilt format.
    if (flags.find(text[i]) == std::string::npos) flags += text[i];
    ++i;
  }
  auto digits = [&](int* value) {
    *value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Digits stop accumulating once the value exceeds 64, so a long run cannot overflow the int:
      // "100000" goes 1, 10, 100, then the remaining digits are only skipped and the result is
      // held to 64.
      if (*value <= kMaxFieldDigits) *value = *value * 10 + (text[i] - '0');
      ++i;
    }
    if (*value > kMaxFieldDigits) *value = kMaxFieldDigits;
  };
  // A precision of -1 means that no point was written. A point without digits gives 0, as in
  // printf, so "%.f" is rebuilt as "%.0f".
  int width = 0, precision = -1;
  digits(&width);
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits(&precision);
  }
  if (i < text.size() && (text[i] == 'l' || text[i] == 'L')) ++i;  // the value is passed as a double
  // Returning here leaves the output format untouched. What passes has exactly one floating
  // conversion, matching the one double that FillDescription hands to snprintf.
  if (i >= text.size() || text[i] == '\0' || !std::strchr("fFeEgGaA", text[i])) return 0;
  *format = "%" + flags;
  if (width > 0) *format += std::to_string(width);
  if (precision >= 0) *format += "." + std::to_string(precision);
  *format += text[i];
  // The length counts from the '%' itself: for "%.1f" at position 0, i ends on 3 and the result is
  // 4.
  return i + 1 - at;
}

// The description with its float placeholders taking min, then max; "%%" is a percent sign; any
// other conversion, and a third float placeholder, stays as it is written. At most 64 bytes.
void FillDescription(const std::string& description, double min, double max, char* out, size_t outSize) {
  const double values[2] = {min, max};
  int used = 0;
  std::string text;
  for (size_t i = 0; i < description.size();) {
    if (description[i] != '%') {
      text += description[i++];
      continue;
    }
    if (i + 1 < description.size() && description[i + 1] == '%') {
      text += '%';
      i += 2;
      continue;
    }
    std::string format;
    // Once both values are used, the length stays 0 and a further placeholder is copied as plain
    // text.
    const size_t length = used < 2 ? ParseFloatPlaceholder(description, i, &format) : 0;
    if (length == 0) {
      // Only the '%' is copied here; the characters after it follow through the ordinary branch,
      // so "%d" comes out unchanged.
      text += description[i++];
      continue;
    }
    char number[128];
    std::snprintf(number, sizeof number, format.c_str(), values[used++]);
    text += number;
    i += length;
  }
  // One byte is kept for the terminator, so outSize must be at least 1; with 0 the subtraction
  // would wrap round.
  const size_t size = std::min(text.size(), outSize - 1);
  std::memcpy(out, text.data(), size);
  out[size] = '\0';
}

// Under the Arabic code page: the first "%.0f" and the next after it replaced in place by the
// rounded-down numbers; every other placeholder stays.
void ReplaceArabicPlaceholders(std::string* text, double min, double max) {
  static const char kPlaceholder[] = "%.0f";
  const size_t first = text->find(kPlaceholder);
  if (first == std::string::npos) return;
  char number[256];
  // "%.0f" alone rounds to the nearest integer, so 12.7 would print as 13; the floor makes it 12.
  std::snprintf(number, sizeof number, "%.0f", std::floor(min));
  text->replace(first, 4, number);
  // Searching again from the same position works because the number just inserted contains no '%'.
  const size_t second = text->find(kPlaceholder, first);
  if (second == std::string::npos) return;
  std::snprintf(number, sizeof number, "%.0f", std::floor(max));
  text->replace(second, 4, number);
}

}  // namespace python_skill_data

// ---- predicates

bool SSkillData::IsNeedTarget() {
  // Conversion to bool makes any non-zero mask result true, whatever the bit's position. The flag
  // predicates down to IsAutoSearchTarget work the same way.
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_NEED_TARGET;
}
bool SSkillData::IsToggleSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_TOGGLE;
}
bool SSkillData::IsUseHPSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_USE_HP;
}
bool SSkillData::CanChangeDirection() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_CAN_CHANGE_DIRECTION;
}
bool SSkillData::IsStandingSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_STANDING_SKILL;
}
bool SSkillData::IsOnlyForAlliance() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_ONLY_FOR_ALLIANCE;
}
bool SSkillData::CanUseForMe() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_CAN_USE_FOR_ME;
}
bool SSkillData::IsNeedCorpse() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_NEED_CORPSE;
}
bool SSkillData::IsFanRange() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_FAN_RANGE;
}
bool SSkillData::CanUseIfNotEnough() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_CAN_USE_IF_NOT_ENOUGH;
}
bool SSkillData::IsNeedEmptyBottle() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_NEED_EMPTY_BOTTLE;
}
bool SSkillData::IsNeedPoisonBottle() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_NEED_POISON_BOTTLE;
}
bool SSkillData::IsAttackSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_ATTACK_SKILL;
}
bool SSkillData::IsChargeSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_CHARGE_ATTACK;
}
bool SSkillData::IsOnlyForGuildWar() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_ONLY_FOR_GUILD_WAR;
}
bool SSkillData::IsMovingSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_MOVING_SKILL;
}
bool SSkillData::IsHorseSkill() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_HORSE_SKILL;
}
bool SSkillData::IsCircleRange() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_CIRCLE_RANGE;
}
bool SSkillData::IsAutoSearchTarget() {
  return dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_SEARCH_TARGET;
}
// Inverted, unlike the predicates above: a record without the passive bit, including one with no
// flags at all, can be used.
bool SSkillData::IsCanUseSkill() {
  return !(dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_PASSIVE);
}

// Without the limitation flag dwNeedWeapon is ignored. With it, the weapon type is a bit position,
// so type 2 tests the value 4; types of 32 and above are refused first because such a shift is
// undefined.
bool SSkillData::CanUseWeaponType(DWORD weaponType) {
  if (!(dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_WEAPON_LIMITATION)) return true;
  return weaponType < 32 && (dwNeedWeapon & (1u << weaponType));
}

// A bow bit alone is not enough, since the weapon mask counts only together with the limitation
// flag.
bool SSkillData::IsNeedBow() {
  return (dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_WEAPON_LIMITATION) &&
         (dwNeedWeapon & CPythonSkill::SKILL_NEED_WEAPON_BOW);
}

bool SSkillData::IsNoMotion() {
  return bNoMotion;
}

DWORD SSkillData::GetType() {
  return byType;
}

// For melee and charge skills the fixed range wins, even when the skill table gave the record a
// range of its own.
DWORD SSkillData::GetTargetRange() {
  if (dwSkillAttribute & (CPythonSkill::SKILL_ATTRIBUTE_MELEE_ATTACK | CPythonSkill::SKILL_ATTRIBUTE_CHARGE_ATTACK))
    return MELEE_SKILL_TARGET_RANGE;
  return dwTargetRange;
}

DWORD SSkillData::GetSkillMotionIndex(int grade) {
  // The cast turns a negative grade into a huge number, so one comparison rejects both ends. Such
  // grades, and every grade while the switch is off, get the skill's base motion.
  if (SKILL_EFFECT_UPGRADE_ENABLE && static_cast<unsigned>(grade) < SKILL_EFFECT_COUNT)
    return GradeData[grade].wMotionIndex;
  return wMotionIndex;
}

// ---- evaluators

float SSkillData::Evaluate(const std::string& formula, float skillPower) {
  // The text is parsed anew on each call, and its variables are read through map 0.
  CPoly poly;
  poly.SetStr(formula);
  return ProcessFormula(&poly, skillPower, 0);
}

DWORD SSkillData::GetSkillCoolTime(float skillPower) {
  // An absent formula is a plain 0 here; passing the empty text on would also give 0, but
  // ProcessWith would log it as strange. The evaluators below follow the same pattern.
  return strCoolTimeFormula.empty() ? 0 : python_skill_data::ToUnsigned(Evaluate(strCoolTimeFormula, skillPower));
}

DWORD SSkillData::GetTargetCount(float skillPower) {
  return strTargetCountFormula.empty() ? 0
                                       : python_skill_data::ToUnsigned(Evaluate(strTargetCountFormula, skillPower));
}

DWORD SSkillData::GetMotionLoopCount(float skillPower) {
  return strMotionLoopCountFormula.empty()
             ? 0
             : python_skill_data::ToUnsigned(Evaluate(strMotionLoopCountFormula, skillPower));
}

// Signed, unlike the other evaluators: a formula that comes to -5.7 gives -5 here, where
// ToUnsigned would give 0.
int SSkillData::GetNeedSP(float skillPower) {
  return strNeedSPFormula.empty() ? 0 : python_skill_data::ToSigned(Evaluate(strNeedSPFormula, skillPower));
}

DWORD SSkillData::GetContinuationSP(float skillPower) {
  return strContinuationSPFormula.empty()
             ? 0
             : python_skill_data::ToUnsigned(Evaluate(strContinuationSPFormula, skillPower));
}

DWORD SSkillData::GetDuration(float skillPower) {
  return strDuration.empty() ? 0 : python_skill_data::ToUnsigned(Evaluate(strDuration, skillPower));
}

// ---- formulas

bool SSkillData::GetState(const char* name, int64_t* value, int mapIndex) {
  // A map index out of range, negative ones included through the cast, is the only failure.
  // ProcessWith answers it with 0 for the whole formula, not just for this variable.
  if (static_cast<unsigned>(mapIndex) > 2) return false;
  DWORD point = 0;
  if (python_skill_data::FindPoint(name, mapIndex, &point)) {
    *value = python_skill_data::PointValue(point);
    return true;
  }
  // The "JeungJi" names read 0; so does any other name no map knows, which has no value of its own.
  *value = 0;
  return true;
}

// Works as GetState does, except that a non-zero buffIntelligence replaces the player's
// intelligence point: 90 is used as 90, while 0 falls back to the player's own status.
bool SSkillData::GetStateBuffNPC(const char* name, int64_t* value, int mapIndex, int buffIntelligence) {
  if (static_cast<unsigned>(mapIndex) > 2) return false;
  DWORD point = 0;
  if (python_skill_data::FindPoint(name, mapIndex, &point)) {
    *value = point == python_skill_data::kPointIntelligence && buffIntelligence != 0
                 ? buffIntelligence
                 : python_skill_data::PointValue(point);
    return true;
  }
  *value = 0;
  return true;
}

// Shared by both formula variants, which differ only in the lookup passed in. The caller must have
// set the formula text; Analyze runs before the variables are listed, and each one gets its value
// before Eval.
template <typename Lookup>
float SSkillData::ProcessWith(CPoly* poly, float skillPower, Lookup lookup) {
  if (poly->GetStr().empty() || !poly->Analyze()) {
    TraceError("skillGetAffect - Strange Formula [%s]", strName.c_str());
    return 0.0f;
  }
  for (int i = 0; i < poly->GetVarCount(); ++i) {
    const std::string name = poly->GetVarName(i);
    float value = 0.0f;
    // These two names take the skill power directly, so a map entry under either name has no
    // effect.
    if (name == "SkillPoint" || name == "k") {
      value = skillPower;
    } else {
      int64_t point = 0;
      if (!lookup(name.c_str(), &point)) return 0.0f;
      value = static_cast<float>(point);
      // This status enters the formula as a hundredth of its value: 85 becomes 0.85.
      if (name == "ar") value /= 100.0f;
    }
    poly->SetVar(name, value);
  }
  return poly->Eval();
}

float SSkillData::ProcessFormula(CPoly* poly, float skillPower, int mapIndex) {
  return ProcessWith(poly, skillPower,
                     [mapIndex](const char* name, int64_t* value) { return GetState(name, value, mapIndex); });
}

float SSkillData::ProcessFormulaBuffNPC(CPoly* poly, float skillPower, int mapIndex, int buffIntelligence) {
  return ProcessWith(poly, skillPower, [mapIndex, buffIntelligence](const char* name, int64_t* value) {
    return GetStateBuffNPC(name, value, mapIndex, buffIntelligence);
  });
}

// Gives null for an index past the last affect. Otherwise the text lasts until the next call on
// any record, so a caller that needs two lines at once must copy the first.
const char* SSkillData::GetAffectDescription(DWORD affectIndex, float skillPower) {
  if (affectIndex >= AffectDataVector.size()) return nullptr;
  const SAffectData& affect = AffectDataVector[affectIndex];
  // The sign is dropped, so a formula that yields -25 shows as 25; the wording of the line has to
  // carry the direction.
  double min = std::fabs(Evaluate(affect.strAffectMinFormula, skillPower));
  double max = std::fabs(Evaluate(affect.strAffectMaxFormula, skillPower));

  // This branch uses a growing string, so the line is not cut to 64 bytes, and "%%" stays doubled.
  if (GetDefaultCodePage() == python_skill_data::kArabicCodePage) {
    static std::string s_strDescription;
    s_strDescription = affect.strAffectDescription;
    python_skill_data::ReplaceArabicPlaceholders(&s_strDescription, min, max);
    return s_strDescription.c_str();
  }

  static char szDescription[python_skill_data::kDescriptionSize];
  // One "%.0f" anywhere floors both numbers, even if the other placeholder shows decimals: with
  // 12.7 and 3.9, "%.0f to %.1f" reads "12 to 3.0".
  if (affect.strAffectDescription.find("%.0f") != std::string::npos) {
    min = std::floor(min);
    max = std::floor(max);
  }
  python_skill_data::FillDescription(affect.strAffectDescription, min, max, szDescription, sizeof szDescription);
  return szDescription;
}

// Has its own static buffer, so a line from GetAffectDescription survives this call. There is no
// code page branch here; the text is always filled by FillDescription and cut to its buffer.
const char* SSkillData::GetAffectBuffNPCDescription(DWORD affectIndex, float skillPower, int buffIntelligence) {
  if (affectIndex >= AffectDataVector.size()) return nullptr;
  const SAffectData& affect = AffectDataVector[affectIndex];
  auto evaluate = [&](const std::string& formula) {
    CPoly poly;
    poly.SetStr(formula);
    return std::fabs(ProcessFormulaBuffNPC(&poly, skillPower, 0, buffIntelligence));
  };
  double min = evaluate(affect.strAffectMinFormula);
  double max = evaluate(affect.strAffectMaxFormula);
  static char szDescription[python_skill_data::kDescriptionSize];
  if (affect.strAffectDescription.find("%.0f") != std::string::npos) {
    min = std::floor(min);
    max = std::floor(max);
  }
  python_skill_data::FillDescription(affect.strAffectDescription, min, max, szDescription, sizeof szDescription);
  return szDescription;
}
