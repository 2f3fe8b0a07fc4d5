#pragma once

// The voice engine behind its facade: the two devices with their retry schedules, the codec and the
// chunk handed to the owner. Game thread only, except what Recorder and Playback share with their
// audio threads.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tavik/FLACDecoder.h"
#include "tavik/FLACEncoder.h"
#include "tavik/Playback.h"
#include "tavik/Recorder.h"
#include "tavik/SignalReceiver.h"

namespace tavik {

class VoiceChat;

class VoiceChatImpl : public SignalReceiver {
 public:
  static constexpr uint32_t kFirstBackoffMs = 1000;
  static constexpr uint32_t kMaxBackoffMs = 30000;
  // Chunks handed to the owner in one process at most.
  static constexpr int kMaxChunksPerProcess = 4;

  explicit VoiceChatImpl(VoiceChat* owner);
  ~VoiceChatImpl() override;

  void onSignal(uint8_t signal) override;
  void onError(uint8_t code) override;

  bool init(uint32_t rate, uint8_t channelCount);
  void destroy();
  void process();
  bool isReady() const;
  bool isRecording() const;
  bool startRecording();
  void stopRecording();
  uint32_t getSampleRate() const { return sampleRate; }
  void setPlaybackDelay(uint32_t ms);
  void setVolume(const std::string& speaker, float percent) { playback.setVolume(speaker, percent); }
  void addSamples(const std::string& speaker, const int16_t* samples, uint32_t count) {
    playback.addSamples(speaker, samples, count);
  }
  const std::vector<uint8_t>& encode(const int16_t* samples, uint32_t count);
  const std::vector<int16_t>& decode(const char* data, uint32_t size);
  static float calculateSoundPressureLevel(const int16_t* samples, uint64_t count);
  static void normalizeAmplitude(int16_t* samples, uint32_t count, float level, float target);

  // What tests and benchmarks look at.
  bool isActive() const { return active.load(std::memory_order_acquire); }
  Recorder& getRecorder() { return recorder; }
  Playback& getPlayback() { return playback; }
  uint64_t getRecorderRetryAt() const { return recorderRetryAt; }
  uint32_t getRecorderBackoff() const { return recorderBackoff; }
  uint64_t getPlaybackRetryAt() const { return playbackRetryAt; }
  uint32_t getPlaybackBackoff() const { return playbackBackoff; }

 private:
  // Close the device, and schedule its reopening after the back-off (which doubles).
  void closePlayback(uint64_t now);
  void closeRecorder(uint64_t now);
  // Starts capture on the opened device (failure reported by the recorder).
  bool startCapture();

  uint64_t recorderRetryAt = 0;
  uint32_t recorderBackoff = kFirstBackoffMs;
  uint64_t playbackRetryAt = 0;
  uint32_t playbackBackoff = kFirstBackoffMs;
  bool wantRecording = false;
  VoiceChat* owner;  // cleared by the destructor
  uint32_t sampleRate = 0;
  uint8_t channels = 0;
  Recorder recorder;
  Playback playback;
  FLACEncoder encoder;
  FLACDecoder decoder;
  uint32_t playbackDelay = 250;
  std::atomic<bool> active{false};
  std::vector<int16_t> chunk;
  std::vector<uint8_t> emptyEncoded;
  std::vector<int16_t> emptyDecoded;
};

}  // namespace tavik
