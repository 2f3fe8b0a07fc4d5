#pragma once

// What the layers below the skill registry ask of it: the data of a skill by its index. The local
// player asks it at every use, the connection when a buff NPC casts. The registry (CPythonSkill,
// skill/) implements it; the player's tests bring a double. A record answered stays valid until the
// registry is emptied (a locale reload), so callers look it up again at each use.

#include <windows.h>

#include "Singleton.h"

// The queries made of one skill's data. Efficiencies are fractions of full power.
class IAbstractSkillData {
 public:
  IAbstractSkillData() = default;
  virtual ~IAbstractSkillData() = default;
  IAbstractSkillData(const IAbstractSkillData&) = delete;
  IAbstractSkillData& operator=(const IAbstractSkillData&) = delete;

  enum { SKILL_TYPE_GUILD = 3 };

  virtual DWORD GetType() = 0;
  virtual bool IsCanUseSkill() = 0;
  virtual bool IsStandingSkill() = 0;
  virtual bool IsToggleSkill() = 0;
  virtual bool IsChargeSkill() = 0;
  virtual bool IsNeedTarget() = 0;
  virtual bool CanChangeDirection() = 0;
  virtual bool IsAutoSearchTarget() = 0;
  virtual bool IsNeedCorpse() = 0;
  virtual bool IsOnlyForAlliance() = 0;
  virtual bool CanUseForMe() = 0;
  virtual bool IsOnlyForGuildWar() = 0;
  virtual bool IsAttackSkill() = 0;
  virtual bool IsHorseSkill() = 0;
  virtual bool IsNeedBow() = 0;
  virtual bool IsNeedEmptyBottle() = 0;
  virtual bool IsNeedPoisonBottle() = 0;
  virtual bool IsUseHPSkill() = 0;
  virtual bool CanUseIfNotEnough() = 0;
  virtual bool CanUseWeaponType(DWORD weaponType) = 0;
  virtual bool IsFanRange() = 0;
  virtual bool IsCircleRange() = 0;
  virtual bool IsMovingSkill() = 0;
  virtual bool IsNoMotion() = 0;
  virtual DWORD GetTargetRange() = 0;
  virtual DWORD GetTargetCount(float efficiency) = 0;
  virtual DWORD GetSkillMotionIndex(int grade) = 0;
  virtual DWORD GetMotionLoopCount(float efficiency) = 0;
  // -1: no cost is checked.
  virtual int GetNeedSP(float efficiency) = 0;
  // Seconds.
  virtual DWORD GetSkillCoolTime(float efficiency) = 0;
};

class IAbstractSkill : public TAbstractSingleton<IAbstractSkill> {
 public:
  IAbstractSkill() = default;
  ~IAbstractSkill() override = default;

  // The data of a skill index; false (and *data untouched) when the registry has none.
  virtual bool GetSkillData(DWORD skillIndex, IAbstractSkillData** data) = 0;
};
