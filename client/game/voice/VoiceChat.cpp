#include "VoiceChat.h"

#include <algorithm>
#include <cstring>

#include <miniaudio.h>

#include "AbstractApplication.h"
#include "IOSBridge.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "tavik/Clock.h"

namespace {

// Quieter chunks are not speech at all (silence, a muted microphone): dropped before the gate.
constexpr float kSilenceDb = 10.0f;
// Louder chunks are scaled down to this level.
constexpr float kNormalizeDb = 65.0f;
// The gate opens above the larger of this and 1.5 times the noise floor.
constexpr float kMinThresholdDb = 20.0f;
constexpr float kThresholdOverFloor = 1.5f;
// Quiet chunks still sent after the last loud one: 3 (the count-down starts here and sends while
// it was 2 or more).
constexpr int32_t kHangoverChunks = 4;
// The largest voice data whose packet size still fits its 16-bit field.
constexpr size_t kMaxDataSize = 0xFFFF - sizeof(SVoiceChatPacket);
// A local speaker fades by this many percent every 100 units of distance.
constexpr float kFadePerHundred = 1.9f;

}  // namespace

VoiceChat::VoiceChat() {
  errorTexts = {
      {0, ""},
      {1, "Failed to initialize capture device."},
      {2, "Failed to start capture device."},
      {3, "Failed to initialize playback device."},
      {4, "Failed to start playback device."},
      {5, "Failed to initialize encoder."},
      {6, "Failed to initialize decoder."},
      {7, "Failed to encode samples."},
      {8, "Failed to decode samples."},
  };
}

VoiceChat::~VoiceChat() {
  Destroy();
}

bool VoiceChat::IsApplicationActive() {
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  return !application || application->IsActive();
}

void VoiceChat::StopCapture() {
  stopRecording();
  talking = false;
}

void VoiceChat::Initialize() {
  if (initialized) return;
  chatType = VOICE_CHAT_TYPE_LOCAL;
  recorderState = RECORDER_OFF;
  disabled = false;
  talking = false;
  volume = 100.0f;
  voiceHangover = 0;
  noiseFloor = 100.0f;
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingPackets.clear();
  }
  setPlaybackDelay(kPlaybackDelayMs);
  // Without an audio output the devices open on the null back end, as the sound engine's do, instead
  // of probing the system's (which writes its failures to the log). A context set before is kept.
  if (!IOSBridge_HasAudioOutput() && !tavik::GetDeviceContext()) {
    const ma_backend null = ma_backend_null;
    nullContext = std::make_unique<ma_context>();
    if (ma_context_init(&null, 1, nullptr, nullContext.get()) == MA_SUCCESS)
      tavik::SetDeviceContext(nullContext.get());
    else
      nullContext.reset();
  }
  initialized = true;
  ready = init(kSampleRate, kChannels);
}

void VoiceChat::Destroy() {
  if (!initialized) return;
  initialized = false;
  StopCapture();
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingPackets.clear();
  }
  destroy();
  ready = false;
  speakerVolumes.clear();
  if (nullContext) {
    tavik::SetDeviceContext(nullptr);
    ma_context_uninit(nullContext.get());
    nullContext.reset();
  }
}

void VoiceChat::Process() {
  if (!initialized) return;
  const bool inactive = !IsApplicationActive();
  if (disabled || inactive || recorderState == RECORDER_OFF) StopCapture();
  process();
  ready = isReady();
  talking = isRecording();
  if (disabled) return;
  FlushPendingPackets();
  if (!talking && !inactive && recorderState == RECORDER_ALWAYS_ON && ready && initialized && !disabled)
    talking = startRecording();
}

void VoiceChat::SetRecorderState(uint8_t state) {
  if (state == RECORDER_OFF || recorderState == RECORDER_ALWAYS_ON) StopCapture();
  recorderState = state;
}

void VoiceChat::StartTalking() {
  const bool active = IsApplicationActive();
  Tracenf("VoiceChat::StartTalking desligado=%d ativo=%d modo=%d (1=apertar, 2=sempre)", disabled ? 1 : 0,
          active ? 1 : 0, recorderState);
  if (active && !disabled && recorderState == RECORDER_PUSH_TO_TALK && initialized && !talking)
    talking = startRecording();
}

void VoiceChat::StopTalking() {
  if (!disabled && recorderState == RECORDER_PUSH_TO_TALK) StopCapture();
}

void VoiceChat::SetDisabled(bool value) {
  disabled = value;
  if (value) StopCapture();
}

float VoiceChat::GetSpeakerVolume(const std::string& name) const {
  const auto found = speakerVolumes.find(name);
  return found == speakerVolumes.end() ? -1.0f : found->second;
}

size_t VoiceChat::GetPendingCount() {
  std::lock_guard<std::mutex> lock(pendingMutex);
  return pendingPackets.size();
}

void VoiceChat::onCaptureSamples(const int16_t* samples, uint32_t count) {
  if (disabled || !initialized) return;
  if (!samples || count == 0 || count > getSampleRate() / 10) {
    TraceError("Invalid samples. Count %u", count);
    return;
  }
  captureBuffer.assign(samples, samples + count);
  const float level = calculateSoundPressureLevel(captureBuffer);
  if (level < kSilenceDb) return;
  if (level < noiseFloor) noiseFloor = level;
  // The gate below still uses the level measured before scaling.
  if (level > kNormalizeDb) normalizeAmplitude(captureBuffer.data(), count, level, kNormalizeDb);
  const float threshold = std::max(kThresholdOverFloor * noiseFloor, kMinThresholdDb);
  if (level > threshold) {
    voiceHangover = kHangoverChunks;
  } else {
    const int32_t before = voiceHangover--;
    if (before < 2) return;
  }

  PendingVoicePacket packet;
  std::memset(&packet.header, 0, sizeof(packet.header));
  packet.header.header = HEADER_CG_VOICE_CHAT;
  packet.header.chatType = chatType;
  const std::vector<uint8_t>& data = encode(captureBuffer);
  if (data.empty() || data.size() > static_cast<size_t>(count) * 2) {
    TraceError("Invalid data size %u, sampleCount %u", static_cast<unsigned>(data.size()), count);
    return;
  }
  if (data.size() > kMaxDataSize) return;
  packet.header.encoded = 1;
  packet.header.dataSize = static_cast<WORD>(data.size());
  packet.header.size = static_cast<WORD>(data.size() + sizeof(SVoiceChatPacket));
  packet.data = data;
  std::lock_guard<std::mutex> lock(pendingMutex);
  if (pendingPackets.size() < kMaxPendingPackets) pendingPackets.push_back(std::move(packet));
}

void VoiceChat::FlushPendingPackets() {
  CPythonNetworkStream* stream = CSingleton<CPythonNetworkStream>::ms_singleton;
  std::lock_guard<std::mutex> lock(pendingMutex);
  while (!pendingPackets.empty()) {
    const PendingVoicePacket& packet = pendingPackets.front();
    // Never kept for a later frame: stale voice is dropped, not delayed.
    if (stream && stream->HasSpaceToSend(packet.header.size + 1)) {
      stream->Send(sizeof(packet.header), &packet.header);
      stream->Send(packet.header.dataSize, packet.data.data());
    }
    pendingPackets.pop_front();
  }
}

void VoiceChat::OnRecvVoiceChatPacket(const SVoiceChatPacket& packet, const char* data) {
  if (disabled || !initialized || !IsApplicationActive()) return;
  const std::string speaker(packet.name, strnlen(packet.name, sizeof(packet.name)));
  const auto found = speakerVolumes.find(speaker);
  const float speakerPercent = found == speakerVolumes.end() ? 100.0f : found->second;
  float percent = speakerPercent * volume / 100.0f;
  if (packet.chatType == VOICE_CHAT_TYPE_LOCAL) {
    const float attenuation = std::min(packet.distance / 100.0f * kFadePerHundred, 100.0f);
    percent = percent * (100.0f - attenuation) / 100.0f;
  }
  if (packet.encoded == 1) {
    const std::vector<int16_t>& samples = decode(data, packet.dataSize);
    if (!samples.empty()) addSamples(speaker, samples);
  } else if (packet.encoded == 0 && packet.dataSize != 0 && packet.dataSize % 2 == 0 && data) {
    std::vector<int16_t> samples(packet.dataSize / 2);
    std::memcpy(samples.data(), data, packet.dataSize);
    addSamples(speaker, samples);
  }
  // Also when nothing was added: the volume applies to what the speaker still has queued.
  setVolume(speaker, percent);
}

void VoiceChat::onError(uint8_t code) {
  const auto found = errorTexts.find(code);
  if (found != errorTexts.end())
    TraceError("VOICE CHAT ERROR: %s", found->second.c_str());
  else
    TraceError("VOICE CHAT ERROR: Unknown error %u", code);
}
