// The input language of skill_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the 41
// methods of the skill module. The handle tags name the icons and icon instances the input's calls
// answered before; the killer tags destroy the skill records while an argument is read.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::skills {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kSkillCalls[] = {
    "skill.SetPathName", "skill.RegisterSkill", "skill.LoadSkillData", "skill.ClearSkillData",
    "skill.GetSkillName", "skill.GetSkillDescription", "skill.GetSkillType",
    "skill.GetSkillConditionDescriptionCount", "skill.GetSkillConditionDescription",
    "skill.GetSkillAffectDescriptionCount", "skill.GetBuffNPCSkillAffectDescription",
    "skill.GetSkillAffectDescription", "skill.GetSkillCoolTime", "skill.GetSkillNeedSP",
    "skill.GetSkillContinuationSP", "skill.GetSkillMaxLevel", "skill.GetSkillLevelUpPoint",
    "skill.GetSkillLevelLimit", "skill.IsSkillRequirement", "skill.GetSkillRequirementData",
    "skill.GetSkillRequireStatCount", "skill.GetSkillRequireStatData", "skill.CanLevelUpSkill",
    "skill.IsLevelUpSkill", "skill.CheckRequirementSueccess", "skill.GetNeedCharacterLevel",
    "skill.IsToggleSkill", "skill.IsUseHPSkill", "skill.IsStandingSkill", "skill.CanUseSkill",
    "skill.GetIconName", "skill.GetIconImage", "skill.GetIconImageNew", "skill.GetIconInstance",
    "skill.GetIconInstanceNew", "skill.DeleteIconInstance", "skill.GetGradeData",
    "skill.GetNewAffectDataCount", "skill.GetNewAffectData", "skill.GetDuration", "skill.TEST",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kSkillCallCount = sizeof kSkillCalls / sizeof kSkillCalls[0];

// The skills the target's registry holds.
inline constexpr int kSkillNumbers[] = {1, 2, 3, 122};

// What the killers and the armed collector of skill_module_fuzz destroy the records with, inside a call: the
// target's own functions that reload the skill files as the locale load does (every record freed,
// new ones made under the same numbers) and that empty the registry.
inline constexpr const char* kSkillDestroyers[] = {"skillfuzz.Reload", "skillfuzz.Destroy"};

class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kSkillCalls, kSkillDestroyers) {}
};

}  // namespace nerim::fuzz::skills
