// Turning to the target of the actor's projectiles, and where that target is.
#include "ActorInstance.h"

void CActorInstance::LookAtFlyTarget() {
  if (!m_kFlyTarget.IsObject()) return;
  const D3DXVECTOR3& target = m_kFlyTarget.GetFlyTargetPosition();
  LookAt(target.x, target.y);
}

D3DXVECTOR3 CActorInstance::__GetFlyTargetPosition() {
  if (!m_kFlyTarget.IsValidTarget()) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return m_kFlyTarget.GetFlyTargetPosition();
}
