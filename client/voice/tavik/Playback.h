#pragma once

// The playback side of the voice engine: one miniaudio playback device of 16-bit samples whose
// callback (on miniaudio's audio thread) mixes one queue per remote speaker, each at its own volume.
// A speaker's burst starts after a lead-in of silence, so that a little jitter does not cut it up.
// Every other operation runs on the game thread.

#include <miniaudio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavik/SignalReceiver.h"

namespace tavik {

class Playback {
 public:
  static constexpr uint64_t kStallMs = 3000;
  static constexpr size_t kMaxSpeakers = 64;
  // The longest lead-in asked for.
  static constexpr uint32_t kMaxDelayMs = 1000;
  // A speaker empty and silent this long goes.
  static constexpr uint64_t kSpeakerIdleMs = 30001;

  struct Buffer {
    std::vector<int16_t> samples;  // queued, interleaved, at most two seconds
    float volume = 1.0f;           // gain 0 to 1
    bool needsLeadIn = true;       // silence goes before the next samples
    uint64_t lastActive = 0;       // the last addSamples, in ms
  };

  Playback();
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  void setReceiver(SignalReceiver* r) { receiver = r; }
  void setDelayMs(uint32_t ms);

  // Opens the device with these samples (true at once when it is open); reports nothing.
  bool initialize(uint32_t rate, uint8_t channelCount);
  // Starts the opened device: false, with failed set, when it cannot start (the caller reports).
  bool start();
  // Closes the device and forgets every speaker.
  void destroy();

  bool isInitialized() const { return deviceInitialized; }
  bool isRunning() const { return running.load(std::memory_order_acquire); }
  bool hasFailed() const { return failed.load(std::memory_order_acquire); }
  bool isStalled(uint64_t now) const;
  bool isHealthy(uint64_t now) const;

  // Queues a block of a speaker's samples (see the engine's addSamples).
  void addSamples(const std::string& speaker, const int16_t* samples, uint32_t count);
  void setVolume(const std::string& speaker, float percent);
  void cleanupInactiveSpeakers();

  // What tests and benchmarks read: the speakers and their queues, under the lock.
  size_t speakerCount();
  bool getBuffer(const std::string& speaker, Buffer* copy);

  // One period of the device's callback (audio thread): silence, then, while running, every
  // speaker's next samples mixed in at its volume. Public for the benchmarks.
  void render(int16_t* output, uint32_t frameCount, uint32_t deviceChannels);

 private:
  static void dataCallback(ma_device* device, void* output, const void* input, ma_uint32 frameCount);
  static void notificationCallback(const ma_device_notification* notification);

  ma_device device;
  // Shared with the audio threads, as the recorder's.
  std::atomic<bool> running{false};
  std::atomic<bool> failed{false};
  std::atomic<uint64_t> heartbeat{0};
  bool deviceInitialized = false;
  uint32_t sampleRate = 0;
  uint32_t delayMs = 0;  // at most kMaxDelayMs
  uint8_t channels = 0;
  SignalReceiver* receiver = nullptr;
  // Guards speakers and their buffers. The callback only tries it: a busy lock
  // plays that period silent, never waits.
  std::mutex mutex;
  std::unordered_map<std::string, Buffer> speakers;
};

}  // namespace tavik
