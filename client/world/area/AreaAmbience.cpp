// Ambience sounds: each instance decides by the listener's distance whether to start its sound,
// repeat it or change its volume. Only the first file of the property's list ever plays.
#include <cmath>
#include <cstring>

#include "Area.h"
#include "MaSoundInstance.h"
#include "SoundEngine.h"
#include "Timer.h"
#include "Utils.h"

CArea::SAmbienceInstance::SAmbienceInstance() = default;

CArea::SAmbienceInstance::~SAmbienceInstance() = default;

void CArea::SAmbienceInstance::SelectUpdateFunc() {
  const std::string& type = AmbienceData.strPlayType;
  if (type == "ONCE")
    pfnUpdate = &SAmbienceInstance::UpdateOnceSound;
  else if (type == "STEP")
    pfnUpdate = &SAmbienceInstance::UpdateStepSound;
  else if (type == "LOOP")
    pfnUpdate = &SAmbienceInstance::UpdateLoopSound;
  else
    pfnUpdate = nullptr;
}

bool CArea::SAmbienceInstance::__IsInRange(float x, float y, float z, float* distance) const {
  const D3DXVECTOR3 listener(x, y, z), point(fx, fy, fz);
  const float d = std::sqrt(SPixelPosition_CalculateDistanceSq3d(listener, point));
  *distance = d;
  // The distance counts as its whole part; one beyond 32 bits (or none at all) is out of range.
  if (!(d < 4294967296.0f)) return false;
  return static_cast<uint32_t>(d) < dwRange;
}

float CArea::SAmbienceInstance::__GetVolumeFromDistance(float distance) const {
  const float full = fMaxVolumeAreaPercentage * static_cast<float>(dwRange);
  if (!(full > 0.0f) || distance <= full) return 1.0f;
  return 1.0f - (distance - full) / (static_cast<float>(dwRange) - full);
}

MaSoundInstance* CArea::SAmbienceInstance::__PlayFirstSound() const {
  if (AmbienceData.AmbienceSoundVector.empty() || !SoundEngine::ms_singleton) return nullptr;
  return SoundEngine::Instance().PlayAmbienceSound3D(fx, fy, fz, AmbienceData.AmbienceSoundVector.front());
}

void CArea::SAmbienceInstance::UpdateOnceSound(float x, float y, float z) {
  float distance = 0.0f;
  if (!__IsInRange(x, y, z, &distance)) {
    // The sound is not stopped; the next stay plays it again.
    pSoundInstance = nullptr;
    return;
  }
  if (pSoundInstance) return;
  pSoundInstance = __PlayFirstSound();
}

void CArea::SAmbienceInstance::UpdateStepSound(float x, float y, float z) {
  float distance = 0.0f;
  if (!__IsInRange(x, y, z, &distance)) {
    pSoundInstance = nullptr;
    fNextPlayTime = 0.0f;
    return;
  }
  if (!CTimer::ms_singleton || AmbienceData.AmbienceSoundVector.empty()) return;
  if (CTimer::Instance().GetCurrentSecond() <= fNextPlayTime) return;
  pSoundInstance = __PlayFirstSound();
  fNextPlayTime = CTimer::Instance().GetCurrentSecond() + AmbienceData.fPlayInterval +
                  frandom(0.0f, AmbienceData.fPlayIntervalVariation);
}

void CArea::SAmbienceInstance::UpdateLoopSound(float x, float y, float z) {
  float distance = 0.0f;
  if (!__IsInRange(x, y, z, &distance)) {
    // Not stopped: the voice ends by itself.
    pSoundInstance = nullptr;
    return;
  }
  // The engine reuses a voice that stopped for the next sound it plays: a voice is this instance's
  // only while it still plays this instance's file. The engine plays a positional sound once, so a
  // loop whose voice ended starts again while the listener stays.
  if (pSoundInstance && !(pSoundInstance->IsPlaying() &&
                          pSoundInstance->GetFileName() == AmbienceData.AmbienceSoundVector.front()))
    pSoundInstance = nullptr;
  if (!pSoundInstance) {
    pSoundInstance = __PlayFirstSound();
    if (!pSoundInstance) return;
  }
  pSoundInstance->SetVolume(__GetVolumeFromDistance(distance));
}

void CArea::UpdateAroundAmbience(float x, float y, float z) {
  for (SAmbienceInstance* ambience : m_AmbienceInstanceVector) {
    if (ambience->dwRange == 0 || !ambience->pfnUpdate) continue;
    (ambience->*(ambience->pfnUpdate))(x, y, z);
  }
}
