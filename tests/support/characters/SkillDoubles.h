// The skill registry the player asks, as plain data: every answer of a skill is a field the test or
// benchmark sets, and the registry answers the skills put in its map.
#pragma once

#include <windows.h>

#include <map>

#include "AbstractSkill.h"

namespace nerim::test::characters {

// The defaults describe a skill that can be used with whatever weapon and costs no SP: canUse and
// weaponOK start true, the other flags false, the type is 1 and the remaining numbers 0. A test
// changes only the fields its case needs.
struct SkillDataDouble : IAbstractSkillData {
  DWORD type = 1;
  bool canUse = true, standing = false, toggle = false, charge = false, needTarget = false;
  bool changeDirection = false, autoSearch = false, needCorpse = false, onlyAlliance = false;
  bool forMe = false, onlyGuildWar = false, attack = false, horse = false, needBow = false;
  bool emptyBottle = false, poisonBottle = false, useHP = false, ifNotEnough = false, weaponOK = true;
  bool fan = false, circle = false, moving = false, noMotion = false;
  DWORD targetRange = 0, targetCount = 0, coolTime = 0, motionIndex = 0, motionLoops = 0;
  int needSP = 0;

  DWORD GetType() override { return type; }
  bool IsCanUseSkill() override { return canUse; }
  bool IsStandingSkill() override { return standing; }
  bool IsToggleSkill() override { return toggle; }
  bool IsChargeSkill() override { return charge; }
  bool IsNeedTarget() override { return needTarget; }
  bool CanChangeDirection() override { return changeDirection; }
  bool IsAutoSearchTarget() override { return autoSearch; }
  bool IsNeedCorpse() override { return needCorpse; }
  bool IsOnlyForAlliance() override { return onlyAlliance; }
  bool CanUseForMe() override { return forMe; }
  bool IsOnlyForGuildWar() override { return onlyGuildWar; }
  bool IsAttackSkill() override { return attack; }
  bool IsHorseSkill() override { return horse; }
  bool IsNeedBow() override { return needBow; }
  bool IsNeedEmptyBottle() override { return emptyBottle; }
  bool IsNeedPoisonBottle() override { return poisonBottle; }
  bool IsUseHPSkill() override { return useHP; }
  bool CanUseIfNotEnough() override { return ifNotEnough; }
  // The weapon type is ignored, so one flag answers for all weapons.
  bool CanUseWeaponType(DWORD) override { return weaponOK; }
  bool IsFanRange() override { return fan; }
  bool IsCircleRange() override { return circle; }
  bool IsMovingSkill() override { return moving; }
  bool IsNoMotion() override { return noMotion; }
  DWORD GetTargetRange() override { return targetRange; }
  // The argument is ignored here and in the other numeric getters that take one, so the result
  // does not scale with it; a test that needs scaling overrides the getter in a derived type.
  DWORD GetTargetCount(float) override { return targetCount; }
  DWORD GetSkillMotionIndex(int) override { return motionIndex; }
  DWORD GetMotionLoopCount(float) override { return motionLoops; }
  int GetNeedSP(float) override { return needSP; }
  DWORD GetSkillCoolTime(float) override { return coolTime; }
};

// Data: SkillDataDouble, or a test's own defaults derived from it.
template <typename Data = SkillDataDouble>
class SkillRegistryDouble : public IAbstractSkill {
 public:
  // Held by value. Map nodes stay in place when other skills are added, so a pointer given out by
  // GetSkillData stays valid until its skill is removed, and later changes to the fields show
  // through it.
  std::map<DWORD, Data> skills;
  bool GetSkillData(DWORD index, IAbstractSkillData** data) override {
    // Uses find, not the index operator, so asking for an unknown skill does not add it; the
    // caller then gets false and its pointer is left untouched.
    const auto found = skills.find(index);
    if (found == skills.end()) return false;
    *data = &found->second;
    return true;
  }
};

}  // namespace nerim::test::characters
