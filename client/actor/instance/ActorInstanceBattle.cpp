// Life states and the gates they set on acting, what counts as attacking, the shaking of a hit actor,
// and a projectile's hit.
#include "ActorInstance.h"
#include "Timer.h"

namespace actor_instance_battle {

// A hit actor, or one struck by a projectile, shakes this long.
constexpr DWORD kShakeMilliseconds = 100;

}  // namespace actor_instance_battle

void CActorInstance::Die() {
  if (IsDead()) return;
  if (__IsMoveMotion()) {
    __ClearMotion();
    SetLoopMotion(MOTION_WAIT, 0.15f, 1.0f);
  }
  m_fAdvancingRotation = m_rotation;
  if (!IsStone() && !__IsDieMotion()) InterceptOnceMotion(MOTION_DEAD, 0.1f, 0, 1.0f);
  m_isRealDead = TRUE;
}

void CActorInstance::DieEnd() {
  Die();
  SetMotionAtEnd();
}

void CActorInstance::Revive() {
  m_isResistFallen = FALSE;
  m_isSleep = FALSE;
  m_isFaint = FALSE;
  m_isParalysis = FALSE;
  m_isStun = FALSE;
  m_isRealDead = FALSE;
  m_isWalking = FALSE;
  m_isMain = FALSE;
  DisableSkipCollision();
}

bool CActorInstance::CanAct() const {
  return !IsDead() && !IsStun() && !IsParalysis() && !IsFaint() && !IsSleep();
}

bool CActorInstance::CanMove() const {
  return CanAct() && !isLock();
}

bool CActorInstance::CanAttack() const {
  if (!CanAct()) return false;
  if (IsUsingSkill() && !CanCancelSkill()) return false;
  return m_wcurMotionMode != MOTION_MODE_FISHING;
}

bool CActorInstance::CanUseSkill() const {
  if (!CanAct()) return false;
  return IsFishingMotionIndex(__GetCurrentMotionIndex()) || !IsUsingSkill() || CanCancelSkill();
}

bool CActorInstance::CanFishing() const {
  if (!CanAct() || IsUsingSkill()) return false;
  const WORD index = __GetCurrentMotionIndex();
  return index == MOTION_WAIT || index == MOTION_WALK || index == MOTION_RUN;
}

void CActorInstance::__Shake() {
  m_dwShakeTime = ELTimer_GetMSec() + actor_instance_battle::kShakeMilliseconds;
}

void CActorInstance::ShakeProcess() {
  if (!m_dwShakeTime) return;
  // The engine clock wraps: the difference tells which side of the end it is on.
  if (static_cast<int32_t>(m_dwShakeTime - ELTimer_GetMSec()) <= 0) {
    m_dwShakeTime = 0;
    return;
  }
  float* translation = &m_worldMatrix._41;
  for (int axis = 0; axis < 3; ++axis) {
    const bool positive = ms_pfnShakeRandom() % 2 != 0;
    const int size = ms_pfnShakeRandom() % 10;
    translation[axis] += static_cast<float>(positive ? size : -size);
  }
}

void CActorInstance::OnShootDamage() {
  if (IsStun()) {
    Die();
    return;
  }
  __Shake();
  if (isLock() || __IsKnockDownMotion() || __IsStandUpMotion()) return;
  if (InterceptOnceMotion(MOTION_DAMAGE, 0.1f, 0, 1.0f)) PushLoopMotion(MOTION_WAIT, 0.1f, 1.0f);
}
