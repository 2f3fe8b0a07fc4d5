/*
 * Plays the client's sounds through one miniaudio engine, which Initialize has to start before
 * anything is heard. Effect sounds go from the packs into a byte cache and from there into a
 * voice: one per file for 2D, a free slot of a fixed array for 3D. Music is opened from files and
 * alternates between two voices, one fading in while the other fades out. Update drives what takes
 * time, namely the device watchdog, the music fades and the master fade, so it has to run
 * regularly. The clocks and the engine start go through replaceable function pointers.
 */
#include "SoundEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "IOSBridge.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "Timer.h"
#include "Utils.h"
#include "VornPackManager.h"

namespace {

constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kDropReportInterval = 10 * kSecond;
constexpr uint64_t kWatchInterval = kSecond;
constexpr uint64_t kWatchPause = 2 * kSecond;  // longer between checks: the app was paused
// How long the PCM clock may stand still before the device is restarted. With checks about a
// second apart, a clock last seen moving at 10 s leads to a restart at the check around 13 s.
constexpr uint64_t kStallTime = 3 * kSecond;
constexpr float kSaveVolumeLimit = 0.35f;

uint64_t SteadyNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t EnginePcmClock(ma_engine* engine) {
  return ma_engine_get_time_in_pcm_frames(engine);
}

// These pointers are shared by the whole process, not held per engine. A replaced g_engineInit
// matters just to a later Initialize, while the two clocks are read afresh on each use.
SoundEngine::TClockFunc g_clock = SteadyNow;
SoundEngine::TPcmClockFunc g_pcmClock = EnginePcmClock;
SoundEngine::TEngineInitFunc g_engineInit = ma_engine_init;

// Volumes and fade targets come from scripts and the server: one that is not a number (or infinite)
// would reach the mixer, and a fade toward it would never end. Refused, with a trace.
bool NerimSound_AcceptVolume(const char* what, float volume) {
  if (std::isfinite(volume)) return true;
  TraceError("SoundEngine::%s - refused a volume that is not a finite number", what);
  return false;
}

}  // namespace

void SoundEngine::SetClock(TClockFunc now) {
  g_clock = now ? now : SteadyNow;
}

void SoundEngine::SetPcmClock(TPcmClockFunc clock) {
  g_pcmClock = clock ? clock : EnginePcmClock;
}

void SoundEngine::SetEngineInit(TEngineInitFunc init) {
  g_engineInit = init ? init : ma_engine_init;
}

uint64_t SoundEngine::Now() const {
  return g_clock();
}

SoundEngine::SoundEngine() = default;

SoundEngine::~SoundEngine() {
  if (m_bInitialized) {
    // Voices are attached to the engine and have to go before it, but as members they would be
    // destroyed after this body, when the engine is already gone. Their own destructors then find
    // them uninitialised and do nothing.
    for (auto& entry : m_kInstances2D) entry.second.Destroy();
    for (MaSoundInstance& voice : m_aInstances3D) voice.Destroy();
    for (MaSoundInstance& voice : m_aMusicInstances) voice.Destroy();
    ma_engine_uninit(&m_engine);
  }
  // The engine's device was opened on this context, so the context goes last.
  if (m_bOwnContext) ma_context_uninit(&m_context);
}

bool SoundEngine::Initialize() {
  if (m_bInitialized) return true;
  ma_engine_config config = ma_engine_config_init();
  config.listenerCount = 1;

  ma_result result = MA_SUCCESS;
  // m_bOwnContext stays set when the engine then fails to start, so another Initialize reuses the
  // context and the destructor still releases it.
  if (!IOSBridge_HasAudioOutput() && !m_bOwnContext) {
    const ma_backend nullBackend = ma_backend_null;
    result = ma_context_init(&nullBackend, 1, nullptr, &m_context);
    m_bOwnContext = result == MA_SUCCESS;
  }
  if (m_bOwnContext) config.pContext = &m_context;
  if (result == MA_SUCCESS) result = g_engineInit(&config, &m_engine);
  if (result != MA_SUCCESS) {
    TraceError("SoundEngine::Initialize: Failed to initialize audio engine (error: %d)", result);
    TraceError("SoundEngine::Initialize: Audio will be disabled for this session");
    return false;
  }

  m_bInitialized = true;
  // The miniaudio listener stays at the origin. PlaySound3D subtracts m_afListenerPosition from a
  // sound's position instead, so a voice keeps the offset it was started with unless its holder
  // moves it.
  ma_engine_listener_set_position(&m_engine, 0, 0.0f, 0.0f, 0.0f);
  m_afListenerPosition[0] = m_afListenerPosition[1] = m_afListenerPosition[2] = 0.0f;
  // The same orientation that SetListenerOrientation gives for forward (0, 0, -1) and up (0, 1,
  // 0), once it has turned the signs of forwardZ and upY.
  ma_engine_listener_set_direction(&m_engine, 0, 0.0f, 0.0f, 1.0f);
  ma_engine_listener_set_world_up(&m_engine, 0, 0.0f, -1.0f, 0.0f);
  // Applies a master volume that was set before the engine existed.
  ma_engine_set_volume(&m_engine, m_fMasterVolume);
  return true;
}

void SoundEngine::SetListenerPosition(float x, float y, float z) {
  m_afListenerPosition[0] = x;
  m_afListenerPosition[1] = y;
  m_afListenerPosition[2] = z;
}

void SoundEngine::SetListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY,
                                         float upZ) {
  if (!m_bInitialized) return;
  ma_engine_listener_set_direction(&m_engine, 0, forwardX, forwardY, -forwardZ);
  ma_engine_listener_set_world_up(&m_engine, 0, upX, -upY, upZ);
}

// ---- files ----------------------------------------------------------------------------------------

bool SoundEngine::Internal_LoadSoundFromPack(const std::string& fileName) {
  // A name that failed once is refused from memory, so a sound asked for again and again costs one
  // search and is logged as missing once by this method.
  if (m_kMissingFiles.count(fileName)) return false;
  if (m_kSoundDataCache.count(fileName)) return true;
  // Nothing is recorded as missing here, so the name can still load once the pack manager exists.
  if (!CVornPackManager::ms_singleton) return false;
  // Names come from scripts and data files; one the packs do not hold is read as a loose file, and
  // only inside the data directory, like music.
  if (!IsInsideDataDirectory(fileName.c_str())) {
    TraceError("SoundEngine: refused sound '%s': not inside the data directory", fileName.c_str());
    m_kMissingFiles.insert(fileName);
    return false;
  }

  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::ms_singleton->Get(file, fileName.c_str(), &data)) {
    TraceError("Internal_LoadSoundFromPack: SoundEngine: Failed to register file '%s' - not found.",
               fileName.c_str());
    m_kMissingFiles.insert(fileName);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied because the mapping belongs to the local file object, while decoders go
  // on reading them after this returns. Adding further entries to the map does not move a vector
  // already in it, so their pointers stay valid.
  m_kSoundDataCache[fileName].assign(bytes, bytes + file.Size());
  return true;
}

size_t SoundEngine::GetCachedBytes() const {
  size_t total = 0;
  for (const auto& entry : m_kSoundDataCache) total += entry.second.size();
  return total;
}

MaSoundInstance* SoundEngine::GetInstance2D(const std::string& fileName) {
  auto it = m_kInstances2D.find(fileName);
  return it == m_kInstances2D.end() ? nullptr : &it->second;
}

// ---- 2D and 3D sounds -----------------------------------------------------------------------------

bool SoundEngine::PlaySound2D(const std::string& fileName) {
  if (!m_bInitialized || !Internal_LoadSoundFromPack(fileName)) return false;
  // One voice per file name: playing the same file again restarts it instead of layering a second
  // copy. The voice is built in place and the map never relocates it, as its sound points into the
  // object.
  MaSoundInstance& voice = m_kInstances2D.try_emplace(fileName).first->second;
  if (!voice.InitFromBuffer(&m_engine, m_kSoundDataCache[fileName], fileName)) return false;
  voice.Config3D(false, 100.0f, 4000.0f);
  // The sound volume is picked up at each start, here and in PlaySound3D.
  voice.SetVolume(m_fSoundVolume);
  return voice.Play();
}

// *reported tells whether the failure was written to the log already (a known missing file and a
// dropped sound have their own, rarer lines).
MaSoundInstance* SoundEngine::Internal_GetInstance3D(const std::string& fileName, bool* reported) {
  // Read before the load, which itself adds a failing name to the set; afterwards a first failure
  // could not be told from a repeated one.
  const bool knownMissing = m_kMissingFiles.count(fileName) != 0;
  if (!Internal_LoadSoundFromPack(fileName)) {
    if (!knownMissing)
      TraceError("Internal_GetInstance3D: Failed to load sound from pack: %s", fileName.c_str());
    *reported = knownMissing;
    return nullptr;
  }

  // An idle voice that already holds this file is preferred, since it needs no new decoder.
  for (MaSoundInstance& voice : m_aInstances3D)
    if (voice.IsInitialized() && !voice.IsPlaying() && voice.GetFileName() == fileName) return &voice;

  for (MaSoundInstance& voice : m_aInstances3D) {
    if (voice.IsPlaying()) continue;
    // InitFromBuffer leaves an initialised voice as it is, so without this the slot would play its
    // old file. A pointer returned by an earlier PlaySound3D may therefore come to stand for
    // another sound once its voice has stopped.
    voice.Destroy();
    if (!voice.InitFromBuffer(&m_engine, m_kSoundDataCache[fileName], fileName)) {
      TraceError("Internal_GetInstance3D: InitFromBuffer failed for '%s'", fileName.c_str());
      return nullptr;
    }
    return &voice;
  }

  ++m_uDropped;
  const uint64_t now = Now();
  // The first drop opens the period instead of being reported at once.
  if (!m_bDropReportStarted) {
    m_bDropReportStarted = true;
    m_qwLastDropReport = now;
  }
  // Checked when a sound is dropped, not on a timer. Drops at 0 s, 4 s and 10.5 s give one line at
  // 10.5 s with a count of 3, and the count starts again from 0.
  if (now - m_qwLastDropReport > kDropReportInterval) {
    TraceError(
        "Internal_GetInstance3D: No available sound slots (all %d are playing), %u sounds dropped in the "
        "last 10 s",
        kMax3DSounds, m_uDropped);
    m_uDropped = 0;
    m_qwLastDropReport = now;
  }
  *reported = true;
  return nullptr;
}

MaSoundInstance* SoundEngine::PlaySound3D(const std::string& fileName, float x, float y, float z) {
  if (!m_bInitialized) return nullptr;
  const float rx = x - m_afListenerPosition[0];
  const float ry = y - m_afListenerPosition[1];
  const float rz = z - m_afListenerPosition[2];
  const float distance = std::sqrt(rx * rx + ry * ry + rz * rz);
  // Written so that a position that is not a number is cut too.
  if (!(distance <= kMaxDistance)) return nullptr;

  bool reported = false;
  MaSoundInstance* voice = Internal_GetInstance3D(fileName, &reported);
  if (!voice) {
    if (!reported) TraceError("SoundEngine::PlaySound3D - Failed to get instance for '%s'", fileName.c_str());
    return nullptr;
  }
  // A reused voice still carries the settings of its last sound, so position, distances and volume
  // are set before Play lets the audio thread mix it.
  voice->SetPosition(rx, ry, rz);
  // Nearer than 500 a sound plays without attenuation. At 500 the linear model gives 1 - 400/4900,
  // about 0.92, and at 5000 it reaches 0.
  voice->Config3D(distance >= kSpatialDistance, 100.0f, kMaxDistance);
  voice->SetVolume(m_fSoundVolume);
  if (!voice->Play()) {
    TraceError("SoundEngine::PlaySound3D - Play() failed for '%s'", fileName.c_str());
    return nullptr;
  }
  return voice;
}

MaSoundInstance* SoundEngine::PlayAmbienceSound3D(float x, float y, float z, const std::string& fileName) {
  return PlaySound3D(fileName, x, y, z);
}

MaSoundInstance* SoundEngine::UpdateSoundInstance(float x, float y, float z, uint32_t currentFrame,
                                                  const std::vector<NSound::SSoundInstance>* sounds,
                                                  bool checkFrequency) {
  if (!sounds) return nullptr;
  MaSoundInstance* last = nullptr;
  for (const NSound::SSoundInstance& sound : *sounds) {
    // The match is exact, so entries of a frame the caller steps over are not made up for later.
    if (sound.dwFrame != currentFrame) continue;
    if (checkFrequency) {
      const float now = CTimer::ms_singleton ? CTimer::ms_singleton->GetCurrentSecond() : 0.0f;
      float& lastPlayed = m_kPlaySoundHistoryMap.try_emplace(sound.strFileName, 0.0f).first->second;
      // The gap is kept per file name, across whoever plays it. After a play at 10.0 s, a request
      // at 10.2 s is skipped without renewing the time, and one at 10.35 s passes.
      if (now - lastPlayed < kSameSoundGap) continue;
      // Noted before the attempt, so a sound that turns out to be too far away or without a slot
      // starts the gap too.
      lastPlayed = now;
    }
    if (MaSoundInstance* voice = PlaySound3D(sound.strFileName, x, y, z)) last = voice;
  }
  return last;
}

void SoundEngine::StopAllSound3D() {
  // Stopped voices keep their decoders and names, so the next request for the same file can take
  // them over directly.
  for (MaSoundInstance& voice : m_aInstances3D) voice.Stop();
}

// ---- music ----------------------------------------------------------------------------------------

bool SoundEngine::FadeInMusic(const std::string& fileName, float targetVolume, float seconds) {
  if (!m_bInitialized || fileName.empty()) return false;
  if (!NerimSound_AcceptVolume("FadeInMusic", targetVolume)) return false;

  MaSoundInstance& current = m_aMusicInstances[m_iCurrentMusicSlot];
  // The track already playing is steered to the new volume from where it stands, without a
  // restart. This also turns round a fade-out that is still under way.
  if (current.IsPlaying() && current.GetFileName() == fileName) {
    current.Fade(targetVolume, seconds);
    return current.Resume();
  }

  // Music names come from the scripts (built from what the server sends): files outside the data
  // directory are never opened.
  if (!IsInsideDataDirectory(fileName.c_str())) {
    TraceError("SoundEngine::FadeInMusic - refused '%s': not inside the data directory", fileName.c_str());
    return false;
  }

  const std::string previous = current.GetFileName();
  // The outgoing track fades in its own slot, stepped by Update, while the new one starts in the
  // other. With nothing played before, the name is empty and no initialised voice matches.
  FadeOutMusic(previous, 0.0f, kMusicFadeOutSeconds);
  m_iCurrentMusicSlot = 1 - m_iCurrentMusicSlot;
  MaSoundInstance& next = m_aMusicInstances[m_iCurrentMusicSlot];
  // The slot may still be fading out the track before the last one, which is cut off here.
  // InitFromFile would also keep that track if the voice were not destroyed first.
  next.Destroy();
  // The slots have already changed over, so after a failure the current slot is empty and the
  // previous track still fades out.
  if (!next.InitFromFile(&m_engine, fileName)) return false;
  next.Config3D(false, 100.0f, 4000.0f);
  next.Loop();
  // Fade takes its direction from the present volume, and a new sound starts at 1. Without this a
  // fade to 1 would find itself at its target and end there.
  next.SetVolume(0.0f);
  next.Fade(targetVolume, seconds);
  return next.Play();
}

void SoundEngine::FadeOutMusic(const std::string& fileName, float targetVolume, float seconds) {
  if (!m_bInitialized || !NerimSound_AcceptVolume("FadeOutMusic", targetVolume)) return;
  for (MaSoundInstance& voice : m_aMusicInstances)
    if (voice.IsInitialized() && voice.GetFileName() == fileName) voice.Fade(targetVolume, seconds);
}

void SoundEngine::FadeOutAllMusic() {
  if (!m_bInitialized) return;
  for (MaSoundInstance& voice : m_aMusicInstances) voice.Fade(0.0f, kMusicFadeOutSeconds);
}

// ---- volumes --------------------------------------------------------------------------------------

void SoundEngine::SetMusicVolume(float volume) {
  if (!NerimSound_AcceptVolume("SetMusicVolume", volume)) return;
  m_fMusicVolume = std::clamp(volume, 0.0f, 1.0f);
  if (!m_bInitialized) return;
  // Just the current slot follows; a track fading out in the other one continues on its way.
  MaSoundInstance& current = m_aMusicInstances[m_iCurrentMusicSlot];
  // A fade left running would pull the volume on toward its old target at the next Update.
  current.StopFading();
  current.SetVolume(m_fMusicVolume);
}

void SoundEngine::SetSoundVolume(float volume) {
  if (!NerimSound_AcceptVolume("SetSoundVolume", volume)) return;
  // Voices already playing keep their volume; the new value is used from the next start on.
  m_fSoundVolume = std::clamp(volume, 0.0f, 1.0f);
}

void SoundEngine::SetMasterVolume(float volume) {
  if (!NerimSound_AcceptVolume("SetMasterVolume", volume)) return;
  m_fMasterVolume = volume;
  if (m_bInitialized) ma_engine_set_volume(&m_engine, volume);
}

float SoundEngine::GetEngineVolume() {
  return m_bInitialized ? ma_engine_get_volume(&m_engine) : 0.0f;
}

void SoundEngine::SaveVolume(bool toZero) {
  // m_fMasterVolume is left alone, so that RestoreVolume knows where to return. The steps are per
  // Update: from 1, silence takes about 61 updates and 0.35 about 119. A master volume of 0.2 is
  // already below the limit and stays the target.
  if (toZero) {
    m_fMasterFadeTarget = 0.0f;
    m_fMasterFadeStep = -1.0f / 61.0f;
  } else {
    m_fMasterFadeTarget = std::min(m_fMasterVolume, kSaveVolumeLimit);
    m_fMasterFadeStep = -1.0f / 183.0f;
  }
}

void SoundEngine::RestoreVolume() {
  m_fMasterFadeTarget = m_fMasterVolume;
  // Rising from 0.35 to 1 takes about 159 updates, slower than the way down.
  m_fMasterFadeStep = 1.0f / 244.0f;
}

// ---- the frame --------------------------------------------------------------------------------------

void SoundEngine::RestartDevice(bool stalled, uint64_t now) {
  // Positional sounds cut off by the fault would otherwise go on from the middle once the device
  // runs again. 2D sounds and music are left to continue.
  StopAllSound3D();
  ma_device* device = ma_engine_get_device(&m_engine);
  // A stalled device still reports itself as started, and starting it in that state would change
  // nothing, so it is stopped first.
  if (device && ma_device_get_state(device) == ma_device_state_started) ma_engine_stop(&m_engine);
  const ma_result result = ma_engine_start(&m_engine);
  TraceError("SoundEngine: dispositivo de audio parado, religado (resultado %d)", result);
  // Gives the restarted device a full kStallTime to show progress. A device found stopped needs no
  // such grace: its state is looked at again at the next check, about a second later.
  if (stalled) m_qwLastProgress = now;
}

void SoundEngine::NerimAudioDeviceAlive() {
  const uint64_t now = Now();
  // Starts the times at the first call, so the time before it does not count as a pause or a
  // stall.
  if (!m_bWatchStarted) {
    m_bWatchStarted = true;
    m_qwLastCheck = now;
    m_qwLastProgress = now;
  }
  if (now - m_qwLastCheck < kWatchInterval) return;
  // A long gap between checks is the app's pause, not a stalled device.
  if (now - m_qwLastCheck > kWatchPause) m_qwLastProgress = now;
  m_qwLastCheck = now;

  ma_device* device = ma_engine_get_device(&m_engine);
  if (!device || ma_device_get_state(device) != ma_device_state_started) {
    RestartDevice(false, now);
    return;
  }
  const uint64_t frames = g_pcmClock(&m_engine);
  // Any change of the clock counts as progress, so a value that jumps back does not look like a
  // stall.
  if (frames != m_qwLastFrames) {
    m_qwLastFrames = frames;
    m_qwLastProgress = now;
    return;
  }
  if (now - m_qwLastProgress < kStallTime) return;
  RestartDevice(true, now);
}

void SoundEngine::Update() {
  if (!m_bInitialized) return;
  NerimAudioDeviceAlive();

  // 2D and 3D voices are not stepped here, so a Fade set on one of them does not move by this
  // call.
  for (MaSoundInstance& voice : m_aMusicInstances) voice.Update();

  if (m_fMasterFadeStep != 0.0f) {
    // Starts from the engine's present volume, so a RestoreVolume in the middle of a fade down
    // turns round from there without a jump.
    float volume = ma_engine_get_volume(&m_engine) + m_fMasterFadeStep;
    const bool reached =
        m_fMasterFadeStep > 0.0f ? volume >= m_fMasterFadeTarget : volume <= m_fMasterFadeTarget;
    if (reached) {
      volume = m_fMasterFadeTarget;
      m_fMasterFadeStep = 0.0f;
    }
    ma_engine_set_volume(&m_engine, volume);
  }
}
