#include "GameEventManager.h"

#include <cstdint>

#include "ActorInstance.h"
#include "GraphicBase.h"
#include "Timer.h"

void CGameEventManager::SetCenterPosition(float x, float y, float z) {
  m_kCenterPosition = D3DXVECTOR3(x, -y, z);
}

void CGameEventManager::Update() {}

void CGameEventManager::ProcessEventScreenWaving(CActorInstance* actor,
                                                 const NMotionEvent::SMotionEventDataScreenWaving* event) {
  // The shake runs on the game clock.
  if (!actor || !event || !CTimer::ms_singleton) return;
  D3DXVECTOR3 position;
  actor->GetPixelPosition(&position);
  const D3DXVECTOR3 gap = position - m_kCenterPosition;
  // The range is squared in 32 bits, as the event files' ranges always were.
  const uint32_t range = static_cast<uint32_t>(event->iAffectingRange);
  const float rangeSq = static_cast<float>(range * range);
  if (D3DXVec3LengthSq(&gap) > rangeSq) return;
  CGraphicBase::SetScreenEffectWaving(event->fDuringTime, event->iPower);
}
