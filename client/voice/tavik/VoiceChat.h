#pragma once

// The voice engine's facade. Its owner derives from it, implements onCaptureSamples (one captured
// chunk of at most a tenth of a second) and onError (an error code below), feeds it received voice
// and sends the chunks itself. Every operation, and both calls to the owner, run on the owner's
// thread (the game thread); the devices' callbacks run on miniaudio's audio threads and meet the
// engine only through atomics and two try-locked queues.
//
// The devices heal themselves: a device that fails, stops, is interrupted or stalls (its callback
// silent for more than 3 s) is closed by process and reopened after 1 s, then 2, 4 ... at most 30 s
// while it keeps failing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tavik/Clock.h"

namespace tavik {

class VoiceChatImpl;

class VoiceChat {
 public:
  // The codes onError receives.
  enum EError : uint8_t {
    ERROR_CAPTURE_INIT = 1,    // opening the capture device failed
    ERROR_CAPTURE_START = 2,   // starting capture failed, or the running capture device failed
    ERROR_PLAYBACK_INIT = 3,   // opening the playback device failed
    ERROR_PLAYBACK_START = 4,  // starting playback failed, or the running playback device failed
    ERROR_ENCODER_INIT = 5,
    ERROR_DECODER_INIT = 6,
    ERROR_ENCODE = 7,
    ERROR_DECODE = 8,
  };

  // Opens nothing.
  VoiceChat();
  // Closes everything first.
  virtual ~VoiceChat();
  VoiceChat(const VoiceChat&) = delete;
  VoiceChat& operator=(const VoiceChat&) = delete;

  virtual void onCaptureSamples(const int16_t* samples, uint32_t count) = 0;
  virtual void onError(uint8_t code) = 0;

  // (Re)starts the engine at 8000 to 48000 Hz with 1 or 2 channels: true when both devices are
  // healthy right away (false leaves the engine retrying its devices, or inactive for a bad format).
  bool init(uint32_t sampleRate, uint8_t channels);
  // Stops and closes everything; the engine becomes inactive.
  void destroy();
  // One supervision and hand-off step: once a frame.
  void process();
  // Active, and the capture device healthy.
  bool isReady() const;
  // Capturing, and the capture device healthy.
  bool isRecording() const;
  // Asks for capture and starts it when the device can.
  bool startRecording();
  // Stops capture and drops what was captured.
  void stopRecording();
  uint32_t getSampleRate() const;
  // The silence before each new burst of a speaker: at most 1000 ms are used.
  void setPlaybackDelay(uint32_t ms);
  // The speaker's gain, percent / 100 clamped to 0..1 (0 when not finite); a speaker with no queue
  // is ignored.
  void setVolume(const std::string& speaker, float percent);
  // Queues a speaker's samples (at most two seconds a block, 64 speakers).
  void addSamples(const std::string& speaker, const int16_t* samples, uint32_t count);
  void addSamples(const std::string& speaker, const std::vector<int16_t>& samples) {
    addSamples(speaker, samples.data(), static_cast<uint32_t>(samples.size()));
  }
  // One chunk (at most a second) as one complete FLAC stream, or an empty vector. Valid until the
  // next encode.
  const std::vector<uint8_t>& encode(const int16_t* samples, uint32_t count);
  const std::vector<uint8_t>& encode(const std::vector<int16_t>& samples) {
    return encode(samples.data(), static_cast<uint32_t>(samples.size()));
  }
  // One FLAC stream (1 to 65535 bytes) decoded, or an empty vector. Valid until the next decode.
  const std::vector<int16_t>& decode(const char* data, uint32_t size);
  // Loudness of a block in dB (full scale is about 94 dB; silence and an empty block 0).
  float calculateSoundPressureLevel(const int16_t* samples, uint64_t count) const;
  float calculateSoundPressureLevel(const std::vector<int16_t>& samples) const {
    return calculateSoundPressureLevel(samples.data(), samples.size());
  }
  // Scales a block at level toward target (the gain clamped to 0.01..4).
  void normalizeAmplitude(int16_t* samples, uint32_t count, float level, float target);

  // For tests and benchmarks: the implementation.
  VoiceChatImpl& impl() { return *m_impl; }

 private:
  std::unique_ptr<VoiceChatImpl> m_impl;
};

}  // namespace tavik
