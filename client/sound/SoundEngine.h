#pragma once

// Every sound of the client: interface sounds without position (2D), positional sounds of motions,
// effects, projectiles and ambience (3D, in 128 slots reused per file), and background music in two
// slots that cross-fade, with volumes, the master fade of the app's focus and pause, and a watchdog
// that restarts a playback device that stopped or stalled.
//
// One miniaudio engine with its own playback device. With an audio output (a run with a window) it
// takes miniaudio's default configuration, which falls back to its null backend when no device
// opens; without one (headless runs, tests) it runs on the null backend alone, so its clock runs
// everywhere and no host audio library is probed. When the engine cannot start the game runs silent.
//
// All calls come from the game thread; miniaudio mixes on its own audio thread. Effect sound files
// are read once through the pack manager and kept in memory for the engine's life (the decoders
// read them); music files are opened from the data directory.

#include <miniaudio.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MaSoundInstance.h"
#include "Singleton.h"
#include "SoundData.h"

class SoundEngine : public CSingleton<SoundEngine> {
 public:
  static constexpr int kMax3DSounds = 128;
  static constexpr int kMusicSlots = 2;
  // Beyond this distance from the listener a 3D sound is not played at all.
  static constexpr float kMaxDistance = 5000.0f;
  // From this distance on a 3D sound is panned and attenuated; nearer, it plays centred.
  static constexpr float kSpatialDistance = 500.0f;
  // A motion sound with the frequency check plays at most once in this many seconds.
  static constexpr float kSameSoundGap = 0.3f;
  static constexpr float kMusicFadeOutSeconds = 1.5f;

  // The monotonic clock in nanoseconds (drop reports and the watchdog).
  typedef uint64_t (*TClockFunc)();
  // The engine's PCM frame clock, as the watchdog reads it.
  typedef uint64_t (*TPcmClockFunc)(ma_engine* engine);
  // Starts the miniaudio engine.
  typedef ma_result (*TEngineInitFunc)(const ma_engine_config* config, ma_engine* engine);

  SoundEngine();
  ~SoundEngine() override;

  bool Initialize();
  bool IsInitialized() const { return m_bInitialized; }

  void SetListenerPosition(float x, float y, float z);
  void SetListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY,
                              float upZ);

  bool PlaySound2D(const std::string& fileName);
  MaSoundInstance* PlaySound3D(const std::string& fileName, float x, float y, float z);
  MaSoundInstance* PlayAmbienceSound3D(float x, float y, float z, const std::string& fileName);
  // Plays the entries of a sound list whose frame is currentFrame; with checkFrequency a file that
  // played less than kSameSoundGap seconds ago (game clock) is skipped. The last voice started.
  MaSoundInstance* UpdateSoundInstance(float x, float y, float z, uint32_t currentFrame,
                                       const std::vector<NSound::SSoundInstance>* sounds,
                                       bool checkFrequency);
  void StopAllSound3D();

  bool FadeInMusic(const std::string& fileName, float targetVolume, float seconds);
  void FadeOutMusic(const std::string& fileName, float targetVolume, float seconds);
  void FadeOutAllMusic();

  void SetMusicVolume(float volume);
  float GetMusicVolume() const { return m_fMusicVolume; }
  void SetSoundVolume(float volume);
  float GetSoundVolume() const { return m_fSoundVolume; }
  void SetMasterVolume(float volume);
  float GetMasterVolume() const { return m_fMasterVolume; }

  // The master fade: down to silence (toZero) or to at most 0.35, and back to the master volume.
  void SaveVolume(bool toZero);
  void RestoreVolume();

  void Update();

  // ---- what tests and diagnostics read and set ----
  static void SetClock(TClockFunc now);             // null: the steady clock
  static void SetPcmClock(TPcmClockFunc clock);     // null: miniaudio's
  static void SetEngineInit(TEngineInitFunc init);  // null: miniaudio's
  const float* GetListenerPosition() const { return m_afListenerPosition; }
  float GetMasterFadeTarget() const { return m_fMasterFadeTarget; }
  float GetMasterFadeStep() const { return m_fMasterFadeStep; }
  // The engine's own volume (the master volume as the fades leave it); 0 while not initialised.
  float GetEngineVolume();
  ma_engine* GetEngine() { return m_bInitialized ? &m_engine : nullptr; }
  MaSoundInstance& GetInstance3D(int index) { return m_aInstances3D[index]; }
  MaSoundInstance& GetMusicInstance(int index) { return m_aMusicInstances[index]; }
  int GetCurrentMusicSlot() const { return m_iCurrentMusicSlot; }
  // The 2D voice of a file, or null.
  MaSoundInstance* GetInstance2D(const std::string& fileName);
  size_t GetCachedFileCount() const { return m_kSoundDataCache.size(); }
  size_t GetCachedBytes() const;
  bool IsMissingFile(const std::string& fileName) const { return m_kMissingFiles.count(fileName) != 0; }

 private:
  bool Internal_LoadSoundFromPack(const std::string& fileName);
  MaSoundInstance* Internal_GetInstance3D(const std::string& fileName, bool* reported);
  void NerimAudioDeviceAlive();
  void RestartDevice(bool stalled, uint64_t now);
  uint64_t Now() const;

  float m_afListenerPosition[3] = {0.0f, 0.0f, 0.0f};
  ma_engine m_engine{};
  ma_context m_context{};  // the null backend's, when there is no audio output
  bool m_bOwnContext = false;

  // Never pruned: the decoders of the voices read these bytes.
  std::unordered_map<std::string, std::vector<uint8_t>> m_kSoundDataCache;
  std::unordered_set<std::string> m_kMissingFiles;
  std::unordered_map<std::string, MaSoundInstance> m_kInstances2D;
  std::array<MaSoundInstance, kMax3DSounds> m_aInstances3D;
  std::unordered_map<std::string, float> m_kPlaySoundHistoryMap;
  std::array<MaSoundInstance, kMusicSlots> m_aMusicInstances;
  int m_iCurrentMusicSlot = 0;

  float m_fMusicVolume = 1.0f;
  float m_fSoundVolume = 1.0f;
  float m_fMasterVolume = 1.0f;
  float m_fMasterFadeTarget = 0.0f;
  float m_fMasterFadeStep = 0.0f;
  bool m_bInitialized = false;

  // 3D sounds dropped for lack of a slot since the last report, and when that report was written.
  unsigned m_uDropped = 0;
  uint64_t m_qwLastDropReport = 0;
  bool m_bDropReportStarted = false;
  // The watchdog: the PCM clock at the last check that saw it move, the last check and the last
  // progress (monotonic nanoseconds, set at the first update).
  uint64_t m_qwLastFrames = 0;
  uint64_t m_qwLastCheck = 0;
  uint64_t m_qwLastProgress = 0;
  bool m_bWatchStarted = false;
};
