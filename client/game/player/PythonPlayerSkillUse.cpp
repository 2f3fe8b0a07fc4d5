// Using a skill from a skill slot: the click, the usability checks in their fixed order, the choice
// of the target, walking into range through a reservation, the motion, the extra targets of
// multi-target skills, the request and the cool time; guild skills and the two special skills.
#include <algorithm>
#include <vector>

#include "AbstractChat.h"
#include "AbstractGuild.h"
#include "AbstractSkill.h"
#include "ActorInstance.h"
#include "GameUtil.h"
#include "InstanceBase.h"
#include "ItemData.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "Timer.h"

namespace python_player_skill_use {

constexpr DWORD kSkillTypeGuild = 3;
constexpr int kHorseSkillLevelForSkills = 20;
constexpr float kFrontSearchDistance = 2000.0f;
constexpr int64_t kBowRangeCap = 3500;
constexpr int64_t kCastingSpeedCap = 220;
constexpr int kChatTypeInfo = 1;
constexpr DWORD kMaxExtraTargets = 255;
constexpr const char* kStrangeDataWarning = "!!! Find strange game data. Please reinstall ravok2.";

CPythonNetworkStream* SkillUseNetwork() {
  return CPythonNetworkStream::ms_singleton;
}

// The cool-time factor in percent for a casting speed.
int64_t CastingSpeedFactor(int64_t speed) {
  const int64_t capped = std::min(speed, kCastingSpeedCap);
  if (speed <= 99) return 200 - capped;
  if (speed == 100) return 100;
  return 10000 / capped;
}

}  // namespace python_player_skill_use

void CPythonPlayer::__NotifyCannotUseSkill(const char* reason) {
  __CallGameWindow("OnCannotUseSkill", "(is)", m_dwMainCharacterIndex, reason);
}

bool CPythonPlayer::__CheckDashAffect(CInstanceBase& character) const {
  return character.IsAffect(AFFECT_DASH);
}

DWORD CPythonPlayer::__GetSkillType(DWORD slot) {
  IAbstractSkillData* skill = __GetSkillData(slot);
  return skill ? skill->GetType() : 0;
}

// ---- the click

void CPythonPlayer::ClickSkillSlot(DWORD slot) {
  IAbstractSkillData* skill = slot < SKILL_MAX_NUM ? __GetSkillData(slot) : nullptr;
  if (!skill) return;
  if (skill->GetType() == python_player_skill_use::kSkillTypeGuild) {
    UseGuildSkill(slot);
    return;
  }
  if (!skill->IsCanUseSkill()) return;
  if (skill->IsStandingSkill() && skill->IsToggleSkill() && IsSkillActive(slot)) {
    CInstanceBase* main = NEW_GetMainActorPtr();
    if (main && !main->IsUsingSkill())
      if (CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork())
        network->SendUseSkillPacket(m_akSkillInstance[slot].dwIndex, 0);
    return;
  }
  const bool rightButtonSkillMode = m_aeMBFButton[MBT_RIGHT] == MBF_SKILL;
  if (!skill->IsStandingSkill() && slot != m_dwcurSkillSlotIndex && rightButtonSkillMode) {
    m_dwcurSkillSlotIndex = slot;
    __CallGameWindow("ChangeCurrentSkill", "(i)", slot);
    return;
  }
  __UseSkill(slot);
}

void CPythonPlayer::ChangeCurrentSkillNumberOnly(DWORD slot) {
  IAbstractSkillData* skill = slot < SKILL_MAX_NUM ? __GetSkillData(slot) : nullptr;
  if (!skill || !skill->IsCanUseSkill()) return;
  if (m_aeMBFButton[MBT_RIGHT] == MBF_SKILL) {
    m_dwcurSkillSlotIndex = slot;
    __CallGameWindow("ChangeCurrentSkill", "(i)", slot);
    return;
  }
  if (__IsTarget()) {
    ClickSkillSlot(slot);
    return;
  }
  __NotifyCannotUseSkill("NEED_TARGET");
}

bool CPythonPlayer::__UseCurrentSkill() {
  return __UseSkill(m_dwcurSkillSlotIndex);
}

// ---- the checks

bool CPythonPlayer::__CheckShortLife(const SSkillInstance& instance, IAbstractSkillData& skill) {
  if (!skill.IsUseHPSkill()) return false;
  return __GetStatusValue(POINT_HP) < skill.GetNeedSP(instance.fcurEfficientPercentage);
}

bool CPythonPlayer::__CheckShortMana(const SSkillInstance& instance, IAbstractSkillData& skill) {
  if (instance.dwIndex == SKILL_INDEX_SUMMON) return false;
  const int need = skill.GetNeedSP(instance.fcurEfficientPercentage);
  if (need == 0 && !skill.IsToggleSkill()) {
    // Only broken skill data costs nothing.
    if (IAbstractChat* chat = IAbstractChat::ms_singleton)
      chat->AppendChat(python_player_skill_use::kChatTypeInfo, python_player_skill_use::kStrangeDataWarning,
                       IAbstractChat::CHAT_COLOR_MODE_TYPE, 0, "");
    return true;
  }
  const int64_t sp = __GetStatusValue(POINT_SP);
  if (skill.CanUseIfNotEnough()) return sp < 1;
  return need != -1 && sp < need;
}

bool CPythonPlayer::__HasEnoughArrow() {
  CItemData* data = FindItemData(GetItemIndex(SItemPos(INVENTORY, ARROW_SLOT)));
  if (data && data->GetType() == CItemData::ITEM_TYPE_WEAPON &&
      (data->GetSubType() == CItemData::WEAPON_ARROW || data->GetSubType() == CItemData::WEAPON_QUIVER))
    return true;
  __CallGameWindow("OnCannotShotError", "(is)", m_dwMainCharacterIndex, "EMPTY_ARROW");
  return false;
}

namespace python_player_skill_use {

// An item of that number in the inventory or the dragon-soul inventory.
bool HasItemForSkill(CPythonPlayer& player, DWORD vnum) {
  for (WORD cell = 0; cell < CPythonPlayer::INVENTORY_SLOT_COUNT; ++cell)
    if (player.GetItemIndex(SItemPos(INVENTORY, cell)) == vnum) return true;
  for (WORD cell = 0; cell < CPythonPlayer::DRAGON_SOUL_INVENTORY_SLOT_COUNT; ++cell)
    if (player.GetItemIndex(SItemPos(DRAGON_SOUL_INVENTORY, cell)) == vnum) return true;
  return false;
}

}  // namespace python_player_skill_use

bool CPythonPlayer::__CheckSkillUsable(DWORD slot) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main || slot >= SKILL_MAX_NUM) return false;
  IAbstractSkillData* skill = __GetSkillData(slot);
  if (!skill) return false;
  const SSkillInstance& instance = m_akSkillInstance[slot];

  const bool riding = main->IsMountingHorse();
  if (riding && !skill->IsHorseSkill()) {
    __NotifyCannotUseSkill("NOT_HORSE_SKILL");
    return false;
  }
  if (skill->IsHorseSkill() && !riding) {
    __NotifyCannotUseSkill("HAVE_TO_RIDE");
    return false;
  }
  if (skill->IsAttackSkill() && main->IsInSafe()) {
    __NotifyCannotUseSkill("IN_SAFE");
    return false;
  }
  if (!skill->IsCanUseSkill()) return false;
  if (skill->IsNeedEmptyBottle() &&
      !python_player_skill_use::HasItemForSkill(*this, ITEM_VNUM_EMPTY_BOTTLE)) {
    __NotifyCannotUseSkill("NEED_EMPTY_BOTTLE");
    return false;
  }
  if (skill->IsNeedPoisonBottle() &&
      !python_player_skill_use::HasItemForSkill(*this, ITEM_VNUM_POISON_BOTTLE)) {
    __NotifyCannotUseSkill("NEED_POISON_BOTTLE");
    return false;
  }
  if (main->IsFishingMode()) {
    __NotifyCannotUseSkill("REMOVE_FISHING_ROD");
    return false;
  }
  if (m_isLevelLimit && instance.iLevel < 1) {
    __NotifyCannotUseSkill("NOT_YET_LEARN");
    return false;
  }
  if (!skill->CanUseWeaponType(main->GetWeaponType())) {
    __NotifyCannotUseSkill("NOT_MATCHABLE_WEAPON");
    return false;
  }
  if (!skill->IsHorseSkill() && skill->IsNeedBow() && !__HasEnoughArrow()) return false;
  // Dashing: a charge goes at once; anything else only waits for its cool time.
  if (__CheckDashAffect(*main)) {
    if (skill->IsChargeSkill()) return true;
    if (__CheckRestSkillCoolTime(slot)) {
      __NotifyCannotUseSkill("WAIT_COOLTIME");
      return false;
    }
    return true;
  }
  if (__CheckRestSkillCoolTime(slot)) {
    __NotifyCannotUseSkill("WAIT_COOLTIME");
    return false;
  }
  if (__CheckShortLife(instance, *skill)) {
    __NotifyCannotUseSkill("NOT_ENOUGH_HP");
    return false;
  }
  if (__CheckShortMana(instance, *skill)) {
    __NotifyCannotUseSkill("NOT_ENOUGH_SP");
    return false;
  }
  return true;
}

// ---- ranges

DWORD CPythonPlayer::__GetSkillTargetRange(IAbstractSkillData& skill) {
  const int64_t range = skill.GetTargetRange();
  if (!skill.IsNeedBow()) return static_cast<DWORD>(range);
  const int64_t bow = range + __GetStatusValue(POINT_BOW_DISTANCE) * 100;
  return static_cast<DWORD>(std::clamp<int64_t>(bow, 0, python_player_skill_use::kBowRangeCap));
}

bool CPythonPlayer::__ProcessEnemySkillTargetRange(CInstanceBase& main, CInstanceBase& target,
                                                   IAbstractSkillData& skill, DWORD slot) {
  const DWORD range = __GetSkillTargetRange(skill);
  if (range == 0) return true;
  float distance = main.GetDistance(&target);
  if (IS_HUGE_RACE(target.GetRace())) distance -= kHugeRaceShortening;
  if (distance >= static_cast<float>(range)) {
    // A charge starts from afar: the server hears of it now, the walk follows.
    if (skill.IsChargeSkill() && !__IsReservedUseSkill(slot)) {
      if (CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork())
        network->SendUseSkillPacket(GetSkillIndex(slot), 0);
      __RunCoolTime(slot);
    }
    __ReserveUseSkill(target.GetVirtualID(), slot, range);
    return false;
  }
  // Pixel positions are in the server's axes, as the blocking test wants them.
  const D3DXVECTOR3& at = target.NEW_GetCurPixelPositionRef();
  IBackground* background = CActorInstance::FindBackground();
  if (background && background->IsBlock(static_cast<int>(at.x), static_cast<int>(at.y))) {
    __NotifyCannotUseSkill("CANNOT_APPROACH");
    return false;
  }
  return true;
}

// ---- using a skill

bool CPythonPlayer::__UseSkill(DWORD slot) {
  if (m_isOpenPrivateShop) return true;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main || m_isObserverMode) return false;
  if (main->IsMountingHorse()) {
    const SSkillInstance& horse = m_akSkillInstance[SKILL_SLOT_HORSE];
    if (horse.iGrade <= 0 && horse.iLevel < python_player_skill_use::kHorseSkillLevelForSkills) return false;
  }
  if (!main->CanUseSkill()) return false;
  if (slot >= SKILL_MAX_NUM) {
    Tracenf("CPythonPlayer::__UseSkill(dwSlotIndex=%d) It's not available skill slot number", slot);
    return false;
  }
  const SSkillInstance& instance = m_akSkillInstance[slot];
  const DWORD skillIndex = instance.dwIndex;
  if (__CheckSpecialSkill(skillIndex)) return true;
  IAbstractSkillData* skill = __GetSkillData(slot);
  if (!skill) {
    Tracenf("CPythonPlayer::__UseSkill(dwSlotIndex=%d) There is no skill data", slot);
    return false;
  }
  CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork();
  if (skill->IsToggleSkill() && instance.bActive) {
    if (network) network->SendUseSkillPacket(skillIndex, slot);
    return false;
  }
  if (!__CheckSkillUsable(slot)) return false;
  main = NEW_GetMainActorPtr();
  if (!main) {
    Tracenf("CPythonPlayer::__UseSkill(dwSlotIndex=%d) There is no main player", slot);
    return false;
  }
  if (main->IsUsingSkill()) return false;

  CInstanceBase* target = nullptr;
  if (!__ChooseSkillTarget(*main, *skill, slot, &target)) return false;
  if (skill->CanChangeDirection()) __FaceSkillDirection(*main, target, slot);

  // The skill's motion starts once; starting it reports the skill to the server through the
  // main character's state request, so a second start would report it twice.
  if (!skill->IsNoMotion() && !main->NEW_UseSkill(skillIndex, skill->GetSkillMotionIndex(instance.iGrade),
                                                  skill->GetMotionLoopCount(instance.fcurEfficientPercentage),
                                                  skill->IsMovingSkill())) {
    Tracenf("CPythonPlayer::__UseSkill(%d) - pkInstMain->NEW_UseSkill - ERROR", slot);
    return false;
  }

  if (target) __AddSkillExtraTargets(*main, *target, *skill, slot);
  __ClearReservedAction();
  __SendUseSkill(slot, target ? target->GetVirtualID() : 0);
  return true;
}

bool CPythonPlayer::__ChooseSkillTarget(CInstanceBase& main, IAbstractSkillData& skill, DWORD slot,
                                        CInstanceBase** chosen) {
  *chosen = nullptr;
  if (!skill.IsNeedTarget() && !skill.CanChangeDirection() && !skill.IsAutoSearchTarget()) return true;
  // The current target (a corpse for the skills that want one), else the character under the pointer.
  auto currentTarget = [&] {
    return skill.IsNeedCorpse() ? __GetDeadTargetInstancePtr() : __GetAliveTargetInstancePtr();
  };
  CInstanceBase* target = currentTarget();
  if (!target) {
    __ChangeTargetToPickedInstance();
    target = currentTarget();
  }
  bool toFlyTarget = true;
  if (!target) {
    if (skill.IsAutoSearchTarget()) {
      CInstanceBase* front = nullptr;
      if (!main.NEW_GetFrontInstance(&front, python_player_skill_use::kFrontSearchDistance) || !front) {
        __NotifyCannotUseSkill("NEED_TARGET");
        return false;
      }
      SetTarget(front->GetVirtualID(), 1, false);
      target = front;
      if (!__ProcessEnemySkillTargetRange(main, *target, skill, slot)) return false;
    } else if (skill.CanUseForMe()) {
      target = &main;
      main.SetFlyTargetInstance(main);
      Tracef(" [ALERT] The target is set to yourself\n");
      toFlyTarget = false;
    } else {
      __NotifyCannotUseSkill(skill.IsNeedCorpse() ? "ONLY_FOR_CORPSE" : "NEED_TARGET");
      return false;
    }
  } else if (skill.IsOnlyForAlliance()) {
    if (target == &main) {
      if (!skill.CanUseForMe()) {
        __NotifyCannotUseSkill("CANNOT_USE_SELF");
        return false;
      }
    } else if (main.IsAttackableInstance(*target) || !target->IsPC()) {
      if (!skill.CanUseForMe()) {
        __NotifyCannotUseSkill("ONLY_FOR_ALLIANCE");
        return false;
      }
      target = &main;
      Tracef(" [ALERT] Used on you, and the enemy target is changed to yourself\n");
    } else {
      const DWORD range = __GetSkillTargetRange(skill);
      if (range != 0 && main.GetDistance(target) >= static_cast<float>(range)) {
        __ReserveUseSkill(target->GetVirtualID(), slot, range);
        return false;
      }
    }
  } else {
    if (target->IsInSafe()) {
      __NotifyCannotUseSkill("CANNOT_ATTACK_ENEMY_IN_SAFE_AREA");
      return false;
    }
    if (!main.IsAttackableInstance(*target)) {
      __NotifyCannotUseSkill("CANNOT_ATTACK");
      return false;
    }
    if (!__ProcessEnemySkillTargetRange(main, *target, skill, slot)) return false;
  }
  if (toFlyTarget) {
    main.SetFlyTargetInstance(*target);
    if (target != &main) {
      if (main.IsFlyTargetObject())
        main.NEW_LookAtFlyTarget();
      else
        main.NEW_LookAtDestInstance(*target);
    }
  }
  *chosen = target;
  return true;
}

void CPythonPlayer::__FaceSkillDirection(CInstanceBase& main, CInstanceBase* target, DWORD slot) {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  CInstanceBase* picked = characters ? characters->OLD_GetPickedInstancePtr() : nullptr;
  CPythonBackground* ground = CSingleton<CPythonBackground>::ms_singleton;
  D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
  if (target && target != &main) {
    main.NEW_LookAtDestInstance(*target);
  } else if (picked && picked != &main) {
    main.NEW_LookAtDestInstance(*picked);
  } else if (ground && ground->GetPickingPoint(&point)) {
    point.y = -point.y;
    main.NEW_LookAtDestPixelPosition(point);
  } else {
    Tracenf("CPythonPlayer::__UseSkill(%d) - The screen direction settings should be as standard", slot);
  }
}

void CPythonPlayer::__AddSkillExtraTargets(CInstanceBase& main, CInstanceBase& target,
                                           IAbstractSkillData& skill, DWORD slot) {
  // The target itself and at most 255 others: each is a request of its own.
  const DWORD wanted = std::min<DWORD>(skill.GetTargetCount(m_akSkillInstance[slot].fcurEfficientPercentage),
                                       python_player_skill_use::kMaxExtraTargets + 1);
  if (wanted == 0) return;
  CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork();
  DWORD count = 1;  // the target itself
  const float range = static_cast<float>(__GetSkillTargetRange(skill));
  std::vector<CInstanceBase*> inRange;
  if (skill.IsFanRange())
    main.NEW_GetInstanceVectorInFanRange(range, target, &inRange);
  else if (skill.IsCircleRange())
    main.NEW_GetInstanceVectorInCircleRange(range, &inRange);
  for (CInstanceBase* other : inRange) {
    if (count >= wanted) break;
    if (other == &target || other->IsDead()) continue;
    main.AddFlyTargetInstance(*other);
    if (network)
      network->SendAddFlyTargetingPacket(other->GetVirtualID(),
                                         other->GetGraphicThingInstanceRef().OnGetFlyTargetPosition());
    ++count;
  }
  for (; count < wanted; ++count) {
    D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
    main.NEW_GetRandomPositionInFanRange(target, &position);
    position.y = -position.y;
    main.AddFlyTargetPosition(position);
    if (network) network->SendAddFlyTargetingPacket(0, position);
  }
}

void CPythonPlayer::__SendUseSkill(DWORD slot, DWORD targetVID) {
  if (CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork())
    network->SendUseSkillPacket(GetSkillIndex(slot), targetVID);
  __RunCoolTime(slot);
}

void CPythonPlayer::__RunCoolTime(DWORD slot) {
  IAbstractSkillData* skill = slot < SKILL_MAX_NUM ? __GetSkillData(slot) : nullptr;
  if (!skill) {
    TraceError("CPythonPlayer::__SendUseSkill(dwSkillSlotIndex=%d) - NOT CHECK", slot);
    return;
  }
  SSkillInstance& instance = m_akSkillInstance[slot];
  const int64_t factor = python_player_skill_use::CastingSpeedFactor(__GetStatusValue(POINT_CASTING_SPEED));
  instance.fCoolTime = static_cast<float>(skill->GetSkillCoolTime(instance.fcurEfficientPercentage)) *
                       static_cast<float>(factor) / 100.0f;
  instance.fLastUsedTime = __ClockSeconds();
  __CallGameWindow("RunUseSkillEvent", "(if)", slot, instance.fCoolTime);
}

// ---- guild and special skills

void CPythonPlayer::UseGuildSkill(DWORD slot) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main || !main->CanUseSkill()) return;
  if (slot >= SKILL_MAX_NUM) {
    Tracenf("CPythonPlayer::UseGuildSkill(dwSkillSlotIndex=%d) It's not available skill slot number", slot);
    return;
  }
  IAbstractSkillData* skill = __GetSkillData(slot);
  if (!skill) return;
  if (__CheckRestSkillCoolTime(slot)) {
    __NotifyCannotUseSkill("WAIT_COOLTIME");
    return;
  }
  IAbstractGuild* guild = IAbstractGuild::ms_singleton;
  if (skill->IsOnlyForGuildWar() && !(guild && guild->IsDoingGuildWar())) {
    __NotifyCannotUseSkill("ONLY_FOR_GUILD_WAR");
    return;
  }
  const DWORD skillIndex = m_akSkillInstance[slot].dwIndex;
  if (!main->NEW_UseSkill(skillIndex, skill->GetSkillMotionIndex(-1), 1, skill->IsMovingSkill()))
    Tracenf("CPythonPlayer::UseGuildSkill(%d) - pkInstMain->NEW_UseSkill - ERROR", slot);
  if (CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork())
    network->SendGuildUseSkillPacket(skillIndex, 0);
  __RunCoolTime(slot);
}

bool CPythonPlayer::__CheckSpecialSkill(DWORD skillIndex) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return false;
  if (skillIndex == SKILL_INDEX_FISHING) {
    // In fishing mode the skill casts or pulls the rod.
    if (main->IsFishingMode())
      NEW_Fishing();
    else
      __NotifyCannotUseSkill("EQUIP_FISHING_ROD");
    return true;
  }
  if (skillIndex == SKILL_INDEX_COMBO) {
    DWORD slot;
    if (!GetSkillSlotIndex(SKILL_INDEX_COMBO, &slot)) return false;
    if (GetSkillLevel(slot) > 0) {
      if (CPythonNetworkStream* network = python_player_skill_use::SkillUseNetwork())
        network->SendUseSkillPacket(SKILL_INDEX_COMBO, 0);
    } else {
      __NotifyCannotUseSkill("NOT_YET_LEARN");
    }
    return true;
  }
  return false;
}
