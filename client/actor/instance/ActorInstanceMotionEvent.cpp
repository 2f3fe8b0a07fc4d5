// Counting the frames of the running motion: one a game frame, or for an attack every frame its time
// has reached, with the motion's events and sounds at each; and showing the actor again.
#include <algorithm>
#include <cstdint>

#include "ActorInstance.h"
#include "EffectManager.h"
#include "SoundEngine.h"

void CActorInstance::__StepMotionFrame(BOOL isPC) {
  MotionEventProcess();
  SoundEventProcess(!isPC);
  ++m_kCurMotNode.dwcurFrame;
}

void CActorInstance::__MotionEventProcess(BOOL isPC) {
  if (!isAttacking()) {
    __StepMotionFrame(isPC);
    return;
  }
  // Frames a slow frame rate skipped all come in this frame, but never past the motion's end or its
  // last event, so that a jump of the clock cannot run the loop for ever. An event timed after the end
  // of the motion's own time (a file's huge starting time) never comes and lifts nothing.
  const uint32_t end = GameTimeToFrame(m_pkCurRaceMotionData->GetMotionDuration());
  uint64_t last = m_kCurMotNode.dwFrameCount;
  for (size_t i = 0; i < m_pkCurRaceMotionData->GetMotionEventDataCount(); ++i) {
    const NMotionEvent::SMotionEventData* event = nullptr;
    if (m_pkCurRaceMotionData->GetMotionEventDataPointer(i, &event) && event && event->dwFrame <= end)
      last = std::max<uint64_t>(last, event->dwFrame);
  }
  const uint64_t target = std::min<uint64_t>(GameTimeToFrame(GetAttackingElapsedTime()), last + 1);
  while (m_kCurMotNode.dwcurFrame < target) __StepMotionFrame(isPC);
}

void CActorInstance::SoundEventProcess(BOOL checkFrequency) {
  if (!m_pkCurRaceMotionData) return;
  SoundEngine* sound = SoundEngine::ms_singleton;
  if (!sound) return;
  sound->UpdateSoundInstance(m_x3Pos.x, m_x3Pos.y, m_x3Pos.z, m_kCurMotNode.dwcurFrame,
                             m_pkCurRaceMotionData->GetSoundInstanceVectorPointer(), checkFrequency != 0);
}

void CActorInstance::__ShowEvent() {
  m_isHiding = FALSE;
  RestoreRenderMode();
  SetAlphaValue(1.0f);
}

void CActorInstance::__DeactivateEffectToTarget() {
  if (m_iFishingEffectID == -1) return;
  if (CEffectManager* effects = CEffectManager::ms_singleton)
    effects->DeactiveEffectInstance(static_cast<unsigned>(m_iFishingEffectID));
  m_iFishingEffectID = -1;
}
