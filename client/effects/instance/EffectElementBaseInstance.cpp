/*
 * Runs the shared life of an effect element: a start delay counts down first, and only then do
 * updates and drawing reach the derived class's hooks.
 */
#include "EffectElementBaseInstance.h"

void CEffectElementBaseInstance::Initialize() {
  m_pLocalMatrix = nullptr;
  m_isActive = 1;
  m_isPreview = 0;
  m_fLocalTime = 0.0f;
  m_fRemainingStartTime = 0.0f;
  m_isStarted = 0;
  OnInitialize();
}

void CEffectElementBaseInstance::Destroy() {
  OnDestroy();
  Initialize();
}

void CEffectElementBaseInstance::SetDataPointer(CEffectElementBase* data) {
  m_pBase = data;
  m_fRemainingStartTime = data->GetStartTime();
  m_isStarted = m_fRemainingStartTime <= 0.0f ? 1 : 0;
  OnSetDataPointer(data);
}

// With a delay of 0.5 and steps of 0.3, the second call starts the element and the third is the
// first to reach OnUpdate.
bool CEffectElementBaseInstance::Update(float elapsed) {
  if (m_isStarted) {
    m_fLocalTime += elapsed;
    return OnUpdate(elapsed);
  }
  // The local clock starts at the update after the delay ran out.
  m_fRemainingStartTime -= elapsed;
  if (m_fRemainingStartTime <= 0.0f) m_isStarted = 1;
  return true;
}

void CEffectElementBaseInstance::Render() {
  if (m_isStarted) OnRender();
}
