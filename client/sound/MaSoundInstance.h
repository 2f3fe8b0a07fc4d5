#pragma once

// One voice of the sound engine: a miniaudio sound over a decoder of its own, the name of the file
// it plays, and a volume fade stepped once per update. Game thread only; miniaudio's audio thread
// reads the sound and the decoder while it mixes.
//
// The sound points at the decoder inside the same object, so a voice never moves once made.

#include <miniaudio.h>

#include <cstdint>
#include <string>
#include <vector>

class MaSoundInstance {
 public:
  // Updates per second that a fade's time is counted in.
  static constexpr float kFadeUpdatesPerSecond = 61.0f;

  MaSoundInstance() = default;
  ~MaSoundInstance();
  MaSoundInstance(const MaSoundInstance&) = delete;
  MaSoundInstance& operator=(const MaSoundInstance&) = delete;

  // Decodes from bytes the caller keeps alive for as long as the voice holds them. Succeeds at once
  // when the voice is already initialised, whatever file it holds.
  bool InitFromBuffer(ma_engine* engine, const std::vector<uint8_t>& data, const std::string& name);
  // Decodes from the file at path (its letter case resolved); the voice's name is path as given.
  bool InitFromFile(ma_engine* engine, const std::string& path);
  void Destroy();

  bool IsInitialized() const { return m_initialized; }
  bool IsPlaying() const;
  // From the start (a playing voice restarts).
  bool Play();
  // From where it stopped.
  bool Resume();
  bool Stop();
  void Loop();
  void SetVolume(float volume);
  float GetVolume() const;
  void SetPosition(float x, float y, float z);
  void Config3D(bool spatialized, float minDistance, float maxDistance);

  const MaSoundInstance* GetIdentity() const { return this; }
  const std::string& GetFileName() const { return m_stFileName; }

  // Towards target (0..1) over seconds at kFadeUpdatesPerSecond updates a second; a fade down to 0
  // stops the voice when it ends.
  void Fade(float target, float seconds);
  void StopFading();
  float GetFadeTarget() const { return m_fFadeTarget; }
  float GetFadeStep() const { return m_fFadeStep; }
  void Update();

  // For the engine's tests: the underlying sound (null while not initialised).
  ma_sound* GetSound() { return m_initialized ? &m_sound : nullptr; }

 private:
  bool InitSound(ma_engine* engine, const std::string& name);

  std::string m_stFileName;
  ma_sound m_sound{};
  ma_decoder m_decoder{};
  bool m_initialized = false;
  float m_fFadeTarget = 0.0f;
  float m_fFadeStep = 0.0f;
};
