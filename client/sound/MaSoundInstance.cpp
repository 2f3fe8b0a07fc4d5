/*
 * Plays one miniaudio sound from a decoder held in the same object. Either Init call opens the
 * decoder and hands over to InitSound, which builds the sound on top of it and sets m_initialized;
 * until then the playback and volume calls do nothing or report failure. Fade just records a
 * target and a step, so Update has to be called regularly for the volume to move.
 */
#include "MaSoundInstance.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "NerimTrace.h"
#include "zibar_file.h"

namespace {

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

MaSoundInstance::~MaSoundInstance() {
  Destroy();
}

bool MaSoundInstance::InitSound(ma_engine* engine, const std::string& name) {
  const ma_result result = ma_sound_init_from_data_source(engine, &m_decoder, 0, nullptr, &m_sound);
  if (result != MA_SUCCESS) {
    TraceError("Failed to initialize sound.");
    // Destroy skips a voice that is not initialised, so the decoder opened by the caller has to be
    // released here.
    ma_decoder_uninit(&m_decoder);
    return false;
  }
  m_stFileName = name;
  m_initialized = true;
  return true;
}

bool MaSoundInstance::InitFromBuffer(ma_engine* engine, const std::vector<uint8_t>& data,
                                     const std::string& name) {
  // A voice that already holds a sound keeps it and ignores data and name, so Destroy has to come
  // first when another file is wanted.
  if (m_initialized) return true;
  const ma_decoder_config config = ma_decoder_config_init_default();
  if (data.empty() || ma_decoder_init_memory(data.data(), data.size(), &config, &m_decoder) != MA_SUCCESS) {
    TraceError("Failed to initialize decoder memory.");
    return false;
  }
  return InitSound(engine, name);
}

bool MaSoundInstance::InitFromFile(ma_engine* engine, const std::string& path) {
  if (m_initialized) return true;
  const ma_decoder_config config = ma_decoder_config_init_default();
  const std::string resolved = zibar::ResolvePath(path.c_str(), false);
  if (ma_decoder_init_file(resolved.c_str(), &config, &m_decoder) != MA_SUCCESS) {
    TraceError("Failed to initialize sound file decoder.");
    return false;
  }
  // The name keeps the caller's spelling, so later comparisons by name match what was asked for
  // and not the resolved path.
  return InitSound(engine, path);
}

void MaSoundInstance::Destroy() {
  if (m_initialized) {
    // The sound reads from the decoder on the audio thread, so it has to be gone before the
    // decoder is released.
    ma_sound_uninit(&m_sound);
    ma_decoder_uninit(&m_decoder);
  }
  m_initialized = false;
  m_stFileName.clear();
  m_fFadeTarget = 0.0f;
  m_fFadeStep = 0.0f;
}

bool MaSoundInstance::IsPlaying() const {
  return m_initialized && ma_sound_is_playing(&m_sound);
}

bool MaSoundInstance::Play() {
  if (!m_initialized) {
    TraceError("MaSoundInstance::Play - not initialized");
    return false;
  }
  ma_result result = ma_sound_seek_to_pcm_frame(&m_sound, 0);
  if (result != MA_SUCCESS) {
    TraceError("MaSoundInstance::Play - seek failed: %d", result);
    return false;
  }
  result = ma_sound_start(&m_sound);
  if (result != MA_SUCCESS) {
    TraceError("MaSoundInstance::Play - start failed: %d", result);
    return false;
  }
  return true;
}

bool MaSoundInstance::Resume() {
  return m_initialized && ma_sound_start(&m_sound) == MA_SUCCESS;
}

bool MaSoundInstance::Stop() {
  return m_initialized && ma_sound_stop(&m_sound) == MA_SUCCESS;
}

void MaSoundInstance::Loop() {
  if (m_initialized) ma_sound_set_looping(&m_sound, MA_TRUE);
}

void MaSoundInstance::SetVolume(float volume) {
  if (m_initialized) ma_sound_set_volume(&m_sound, volume);
}

float MaSoundInstance::GetVolume() const {
  return m_initialized ? ma_sound_get_volume(&m_sound) : 0.0f;
}

void MaSoundInstance::SetPosition(float x, float y, float z) {
  if (m_initialized) ma_sound_set_position(&m_sound, x, y, z);
}

void MaSoundInstance::Config3D(bool spatialized, float minDistance, float maxDistance) {
  if (!m_initialized) return;
  ma_sound_set_spatialization_enabled(&m_sound, spatialized ? MA_TRUE : MA_FALSE);
  // With rolloff 1 and the linear model the gain falls in a straight line from 1 at minDistance to
  // 0 at maxDistance: for 100 and 5000, a sound 2550 away plays at half gain.
  ma_sound_set_rolloff(&m_sound, 1.0f);
  ma_sound_set_min_distance(&m_sound, minDistance);
  ma_sound_set_max_distance(&m_sound, maxDistance);
  ma_sound_set_attenuation_model(&m_sound, ma_attenuation_model_linear);
}

void MaSoundInstance::Fade(float target, float seconds) {
  if (!m_initialized) return;
  target = Clamp01(target);
  m_fFadeTarget = target;
  const float current = GetVolume();
  if (target == current) return;
  // A fade of no time (or of a time that is not a number) ends at the next update.
  float step = seconds > 0.0f ? (1.0f / kFadeUpdatesPerSecond) / seconds : 1.0f;
  // The step is sized to cover the whole 0..1 range in the given seconds, so a shorter way takes
  // less time: 1.5 s gives 1/91.5 per update, and a fade from 0.5 to 0 ends after about 46
  // updates. The cap also catches the infinite step that a tiny time gives.
  if (!std::isfinite(step) || step > 1.0f) step = 1.0f;
  m_fFadeStep = target < current ? -step : step;
}

void MaSoundInstance::StopFading() {
  m_fFadeTarget = 0.0f;
  m_fFadeStep = 0.0f;
}

void MaSoundInstance::Update() {
  if (!m_initialized || m_fFadeStep == 0.0f) return;
  float volume = Clamp01(GetVolume() + m_fFadeStep);
  const bool reached = m_fFadeStep > 0.0f ? volume >= m_fFadeTarget : volume <= m_fFadeTarget;
  if (!reached) {
    SetVolume(volume);
    return;
  }
  // Landing on the target itself keeps the last step from overshooting it.
  volume = m_fFadeTarget;
  m_fFadeStep = 0.0f;
  SetVolume(volume);
  if (m_fFadeTarget <= 0.0f) Stop();
}
