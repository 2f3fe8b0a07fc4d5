// The player's target, its locks and the bow handler it installs, the basic attack and its checks,
// the automatic repeat attack, the click requests and the reserved action's setters.
#include <cmath>

#include "AbstractSkill.h"
#include "AngleHelpers.h"
#include "CameraManager.h"
#include "InstanceBase.h"
#include "ItemData.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "Timer.h"
#include "WindowManager.h"

bool g_bNerimAtkDir = false;
float g_fNerimAtkRot = 0.0f;

namespace python_player_target {

constexpr DWORD kTargetLockMs = 1000;
constexpr DWORD kForcedTargetLockMs = 2000;
constexpr DWORD kClickGapMs = 1000;
constexpr DWORD kHorseSkillMinLevel = 11;

// Whether the lock still holds at now. The clock wraps, so the distance decides; a lock never
// reaches farther than the forced one, so an end farther ahead is a stale one (the cleared 0 seen
// from a clock past 2^31 ms) and holds nothing.
bool IsLocked(DWORD now, DWORD lockEnd) {
  const int32_t left = static_cast<int32_t>(lockEnd - now);
  return left > 0 && left <= static_cast<int32_t>(kForcedTargetLockMs);
}

}  // namespace python_player_target

void CPythonPlayer::SetTarget(DWORD vid, int forceChange, bool forceTargetable) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main || !main->CanChangeTarget()) return;
  const DWORD now = __ClockMs();

  if (m_dwTargetVID == vid) {
    if (vid != m_dwMainCharacterIndex) {
      m_dwTargetEndTime = now + python_player_target::kTargetLockMs;
      return;
    }
    m_dwTargetVID = 0;
    main->OnUntargeted();
  } else {
    if (forceChange) {
      m_dwTargetEndTime = now + python_player_target::kForcedTargetLockMs;
    } else {
      if (python_player_target::IsLocked(now, m_dwTargetEndTime)) return;
      m_dwTargetEndTime = now + python_player_target::kTargetLockMs;
    }
    if (CInstanceBase* old = __GetTargetActorPtr()) old->OnUntargeted();

    CInstanceBase* target = vid ? NEW_FindActorPtr(vid) : nullptr;
    if (target && (main->IsTargetableInstance(*target) || forceTargetable)) {
      m_dwTargetVID = vid;
      target->OnTargeted();
      main->SetFlyTargetInstance(*target);
      main->GetGraphicThingInstanceRef().SetFlyEventHandler(
          &CPythonPlayerEventHandler::GetSingleton().GetNormalBowAttackFlyEventHandler(main, target));
      if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton) network->SendTargetPacket(vid);
      return;
    }
  }
  m_dwTargetVID = 0;
  main->ClearFlyTargetInstance();
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton) network->SendTargetPacket(0);
}

void CPythonPlayer::__ClearTarget() {
  if (!m_dwTargetVID) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  if (main->CanChangeTarget()) main->ClearFlyTargetInstance();
  if (CInstanceBase* old = __GetTargetActorPtr()) old->OnUntargeted();
  m_dwTargetVID = 0;
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton) network->SendTargetPacket(0);
}

CInstanceBase* CPythonPlayer::__GetTargetActorPtr() {
  return m_dwTargetVID ? NEW_FindActorPtr(m_dwTargetVID) : nullptr;
}

CInstanceBase* CPythonPlayer::__GetAliveTargetInstancePtr() {
  CInstanceBase* target = __GetTargetActorPtr();
  return target && !target->IsDead() ? target : nullptr;
}

CInstanceBase* CPythonPlayer::__GetDeadTargetInstancePtr() {
  CInstanceBase* target = __GetTargetActorPtr();
  return target && target->IsDead() ? target : nullptr;
}

void CPythonPlayer::__ChangeTargetToPickedInstance() {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  DWORD picked = 0;
  if (characters && characters->OLD_GetPickedInstanceVID(&picked)) SetTarget(picked, 1, false);
}

void CPythonPlayer::ReaimNormalBowAttack(CInstanceBase* mainInstance, CInstanceBase* target) {
  if (!mainInstance || !target) return;
  mainInstance->GetGraphicThingInstanceRef().SetFlyEventHandler(
      &CPythonPlayerEventHandler::GetSingleton().GetNormalBowAttackFlyEventHandler(mainInstance, target));
}

bool CPythonPlayer::__CanAttack() {
  if (m_isProcessingEmotion || m_isOpenPrivateShop || m_isObserverMode) return false;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return false;
  if (main->IsMountingHorse() && main->IsNewMount()) {
    const SSkillInstance& horse = m_akSkillInstance[SKILL_SLOT_HORSE];
    if (horse.iGrade <= 0 && horse.iLevel < static_cast<int>(python_player_target::kHorseSkillMinLevel))
      return false;
  }
  return main->CanAttack();
}

void CPythonPlayer::__Update_AutoAttack() {
  if (!m_dwAutoAttackTargetVID) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  if (main->IsAffect(AFFECT_DASH)) return;
  if (m_kReservedAction.eType == RESERVED_TYPE_SKILL && m_kReservedAction.dwSkillSlotIndex < SKILL_MAX_NUM) {
    IAbstractSkillData* data = __GetSkillData(m_kReservedAction.dwSkillSlotIndex);
    if (data && data->IsChargeSkill()) return;
  }
  CInstanceBase* victim = NEW_FindActorPtr(m_dwAutoAttackTargetVID);
  if (!victim || victim->IsDead() || (main->IsMountingHorse() && !main->CanAttackHorseLevel())) {
    __ClearAutoAttackTargetActorID();
    return;
  }
  if (main->IsAttackableInstance(*victim) && !main->IsSleep()) __ReserveClickActor(m_dwAutoAttackTargetVID);
}

void CPythonPlayer::SetAutoAttackTargetVID(DWORD vid) {
  m_dwAutoAttackTargetVID = vid;
}

void CPythonPlayer::__SendClickActorPacket(CInstanceBase& character) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (main && main->IsHoldingPickAxe() && main->IsMountingHorse() && character.IsResource()) {
    __CallGameWindow("OnCannotMining", "()");
    return;
  }
  // One time for every click of the run, on the engine clock.
  static DWORD s_nextClickTime = 0;
  static bool s_isClickTimeSet = false;
  const DWORD now = ELTimer_GetMSec();
  if (s_isClickTimeSet && static_cast<int32_t>(now - s_nextClickTime) < 0) return;
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
    network->SendOnClickPacket(character.GetVirtualID());
  s_nextClickTime = now + python_player_target::kClickGapMs;
  s_isClickTimeSet = true;
}

void CPythonPlayer::OpenCharacterMenu(DWORD vid) {
  CInstanceBase* main = NEW_GetMainActorPtr();
  CInstanceBase* character = NEW_FindActorPtr(vid);
  if (!main || !character) return;
  if (!character->IsPC() && !character->IsBuilding()) return;
  __CallGameWindow("SetPCTargetBoard", "(is)", vid, character->GetNameString());
}

bool CPythonPlayer::NEW_GetMouseDirRotation(float fx, float fy, float* rotation) {
  UI::CWindowManager* windows = UI::CWindowManager::ms_singleton;
  if (!windows || !rotation) return false;
  const int64_t width = windows->GetScreenWidth();
  const int64_t height = windows->GetScreenHeight();
  // Integer halves, as the screen's centre is counted.
  D3DXVECTOR3 direction(static_cast<float>(static_cast<int64_t>(width * fx) - width / 2),
                        static_cast<float>(static_cast<int64_t>(height * fy) - height / 2), 0.0f);
  D3DXVec3Normalize(&direction, &direction);
  const float degrees = std::acos(-direction.y) * 57.295776f;
  *rotation = direction.x < 0.0f ? degrees : 360.0f - degrees;
  return true;
}

bool CPythonPlayer::NEW_GetMultiKeyDirRotation(bool left, bool right, bool up, bool down, float* rotation) {
  const float fx = left ? 0.0f : (right ? 1.0f : 0.5f);
  const float fy = up ? 0.0f : (down ? 1.0f : 0.5f);
  return NEW_GetMouseDirRotation(fx, fy, rotation);
}

bool CPythonPlayer::__CanShot(CInstanceBase& mainInstance, CInstanceBase& victim) {
  const char* reason = nullptr;
  if (!__HasEnoughArrow())
    reason = "EMPTY_ARROW";
  else if (mainInstance.IsInSafe())
    reason = "IN_SAFE";
  else if (victim.IsInSafe())
    reason = "DEST_IN_SAFE";
  if (!reason) return true;
  __CallGameWindow("OnCannotShot", "(is)", mainInstance.GetVirtualID(), reason);
  return false;
}

void CPythonPlayer::NEW_Attack() {
  if (m_isOpenPrivateShop || !__CanAttack()) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;

  if (main->IsBowMode()) {
    CInstanceBase* victim = __GetAliveTargetInstancePtr();
    if (!victim) {
      __ChangeTargetToPickedInstance();
      victim = __GetAliveTargetInstancePtr();
    }
    if (!victim) {
      __CallGameWindow("OnCannotUseSkill", "(is)", main->GetVirtualID(), "NEED_TARGET");
      return;
    }
    if (!__CanShot(*main, *victim)) return;
    if (main->NEW_IsClickableDistanceDestInstance(*victim)) {
      if (main->IsAttackableInstance(*victim)) {
        main->NEW_LookAtDestInstance(*victim);
        main->NEW_AttackToDestInstanceDirection(*victim);
      }
    } else {
      __ReserveClickActor(victim->GetVirtualID());
    }
    return;
  }

  float direction = 0.0f;
  if (m_isDirKey) {
    if (g_bNerimAtkDir) {
      direction = g_fNerimAtkRot;
    } else if (!NEW_GetMultiKeyDirRotation(m_isLeft, m_isRight, m_isUp, m_isDown, &direction)) {
      // No screen to read the keys against: the way the character faces.
      main->NEW_Attack();
      return;
    }
  } else if (g_bNerimAtkDir) {
    direction = g_fNerimAtkRot;
  } else {
    if (main->IsMountingHorse() && main->IsHandMode()) return;
    main->NEW_Attack();
    return;
  }

  CCameraManager* cameras = CCameraManager::ms_singleton;
  if (CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr)
    direction = std::fmod(direction + CameraRotationToCharacterRotation(camera->GetRoll()) + 360.0f, 360.0f);
  main->NEW_Attack(direction);
}

void CPythonPlayer::NEW_Stop() {
  m_isUp = m_isDown = m_isLeft = m_isRight = m_isDirKey = false;
  if (CInstanceBase* main = NEW_GetMainActorPtr()) main->NEW_Stop();
}

// ---- reserved actions

void CPythonPlayer::__ReserveClickActor(DWORD vid) {
  m_kReservedAction.eType = RESERVED_TYPE_ACTOR;
  m_kReservedAction.dwTargetVID = vid;
}

void CPythonPlayer::__ReserveUseSkill(DWORD vid, DWORD slot, DWORD range) {
  m_kReservedAction.eType = RESERVED_TYPE_SKILL;
  m_kReservedAction.dwTargetVID = vid;
  m_kReservedAction.dwSkillSlotIndex = slot;
  // A little short of the skill's reach, so the character stops inside it.
  m_kReservedAction.dwRange = range > 100 ? range - 10 : range;
}

bool CPythonPlayer::__IsReservedUseSkill(DWORD slot) const {
  return m_kReservedAction.eType == RESERVED_TYPE_SKILL && m_kReservedAction.dwSkillSlotIndex == slot;
}
