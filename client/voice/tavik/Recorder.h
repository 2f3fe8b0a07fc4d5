#pragma once

// The capture side of the voice engine: one miniaudio capture device of 16-bit samples whose
// callback (on miniaudio's audio thread) keeps the last second of what it captured, for the game
// thread to take in chunks. Every other operation runs on the game thread.

#include <miniaudio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tavik/SignalReceiver.h"

namespace tavik {

class Recorder {
 public:
  // A running device whose callback has not run for longer than this has stalled.
  static constexpr uint64_t kStallMs = 3000;

  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void setReceiver(SignalReceiver* r) { receiver = r; }

  // Opens the device (true at once when it is open); a failure reports error 1.
  bool initialize(uint32_t rate, uint8_t channelCount);
  // Starts the opened device: false, with failed set and error 2 reported, when it cannot start.
  bool start();
  // Capture stops (the device too when it was running); what was captured is dropped.
  void stop();
  // Closes the device; what was captured is dropped.
  void destroy();

  bool isInitialized() const { return deviceInitialized; }
  bool isRunning() const { return running.load(std::memory_order_acquire); }
  bool hasFailed() const { return failed.load(std::memory_order_acquire); }
  // Running and its callback silent for more than kStallMs.
  bool isStalled(uint64_t now) const;
  // Open, not failed, and not stalled.
  bool isHealthy(uint64_t now) const;
  uint32_t getSampleRate() const { return sampleRate; }
  uint32_t getChunkMs() const { return chunkMs; }
  uint8_t getChannels() const { return channels; }

  // Moves the first n captured samples into chunk (false, nothing moved, while fewer wait).
  bool takeChunk(uint32_t n, std::vector<int16_t>* chunk);

 private:
  static void dataCallback(ma_device* device, void* output, const void* input, ma_uint32 frameCount);
  static void notificationCallback(const ma_device_notification* notification);

  ma_device device;
  // Shared with the audio threads: running (started by the engine and not stopped since), failed
  // (the device stopped or was interrupted while running, or would not start), heartbeat (the last
  // callback, start or reroute).
  std::atomic<bool> running{false};
  std::atomic<bool> failed{false};
  std::atomic<uint64_t> heartbeat{0};
  bool deviceInitialized = false;
  // Set while the device is closed; the callback reads them.
  uint32_t sampleRate = 0;
  uint32_t chunkMs = 100;
  uint8_t channels = 0;
  SignalReceiver* receiver = nullptr;
  // Guards captured. The callback only tries it: a busy lock loses that block, never waits.
  std::mutex mutex;
  // Captured samples not handed off yet, interleaved, at most one second (room for which is
  // reserved when the device opens, so the callback does not allocate).
  std::vector<int16_t> captured;
};

}  // namespace tavik
