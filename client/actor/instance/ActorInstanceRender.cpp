// The alpha and render-mode state: showing and hiding, and fading over time.
#include "ActorInstance.h"

void CActorInstance::RestoreRenderMode() {
  m_iRenderMode = RENDER_MODE_DIFFUSE;
  // A running fade writes m_iOldRenderMode back when it ends at full alpha, so it has to be
  // changed too or the restored mode would be lost.
  if (m_kBlendAlpha.m_isBlending) m_kBlendAlpha.m_iOldRenderMode = RENDER_MODE_DIFFUSE;
}

void CActorInstance::SetBlendRenderMode() {
  m_iRenderMode = RENDER_MODE_BLEND;
}

void CActorInstance::BlendAlphaValue(float to, float duration) {
  m_kBlendAlpha.m_fBaseTime = GetLocalTime();
  // Starting from the alpha of this moment lets a new fade take over from a running one without a
  // jump.
  m_kBlendAlpha.m_fBaseAlpha = m_fAlphaValue;
  m_kBlendAlpha.m_fDuration = duration;
  m_kBlendAlpha.m_fDstAlpha = to;
  m_kBlendAlpha.m_iOldRenderMode = m_iRenderMode;
  m_kBlendAlpha.m_isBlending = true;
}

void CActorInstance::__BlendAlpha_Initialize() {
  m_kBlendAlpha = SBlendAlpha();
}

void CActorInstance::__BlendAlpha_Update() {
  if (!m_kBlendAlpha.m_isBlending) return;
  const float elapsed = GetLocalTime() - m_kBlendAlpha.m_fBaseTime;
  // From 1 to 0 over 2 seconds, the alpha is 0.75 after 0.5 seconds. A duration of 0 never gets in
  // here, so the division is not reached and the target is set at once.
  if (elapsed < m_kBlendAlpha.m_fDuration) {
    m_iRenderMode = RENDER_MODE_BLEND;
    m_fAlphaValue =
        m_kBlendAlpha.m_fBaseAlpha +
        elapsed * (m_kBlendAlpha.m_fDstAlpha - m_kBlendAlpha.m_fBaseAlpha) / m_kBlendAlpha.m_fDuration;
    return;
  }
  m_fAlphaValue = m_kBlendAlpha.m_fDstAlpha;
  m_iRenderMode = m_kBlendAlpha.m_fDstAlpha < 1.0f ? RENDER_MODE_BLEND : m_kBlendAlpha.m_iOldRenderMode;
  m_kBlendAlpha.m_isBlending = false;
}
