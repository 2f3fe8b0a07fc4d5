// An audio back end of our own for miniaudio (its custom back end): devices that the test drives.
// It delivers the test's PCM to the open capture device and pulls the playback device's mix, on the
// caller's thread or on a thread of its own at a fixed period; it fails an open or a start on
// request, stalls a device (no more callbacks while it stays started) and raises the stopped,
// interruption-began and rerouted notifications. Every device is 16-bit with the channels and rate
// asked for, and a period of 10 ms unless the test sets another.
//
// miniaudio hands its data callback whole periods. A capture device's buffer of one period starts
// full of silence, so what the callback sees after an open is one period of silence, then every
// sample delivered.
#pragma once

#include <miniaudio.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nerim::test::audio {

class FakeAudioBackend {
 public:
  enum Kind { kCapture, kPlayback };

  FakeAudioBackend();
  ~FakeAudioBackend();
  FakeAudioBackend(const FakeAudioBackend&) = delete;
  FakeAudioBackend& operator=(const FakeAudioBackend&) = delete;

  // The context devices open on (the voice engine's tavik::SetDeviceContext).
  ma_context* context() { return &context_; }

  // The period of the devices of a kind opened from now on (10 ms at first): miniaudio hands the
  // engine's callback whole periods.
  void SetPeriodMs(Kind kind, uint32_t ms);

  // ---- faults
  // The next count opens (starts) of a kind fail.
  void FailOpens(Kind kind, int count);
  void FailStarts(Kind kind, int count);
  // A stalled device gets no callbacks (from Deliver, Pull or the thread) while it stays started.
  void Stall(Kind kind, bool stalled);
  // Raises a notification on the open device of a kind (false when none is open).
  bool Notify(Kind kind, ma_device_notification_type type);

  // ---- state
  bool IsOpen(Kind kind) const;
  bool IsStarted(Kind kind) const;
  // Opens and starts asked for so far (failed ones included).
  int Opens(Kind kind) const;
  int Starts(Kind kind) const;
  // The open device's rate and channels (0 when none is open).
  uint32_t SampleRate(Kind kind) const;
  uint32_t Channels(Kind kind) const;

  // ---- on the caller's thread
  // Hands interleaved samples to the started capture device a period at a time (the last one
  // shorter); false, nothing delivered, when no capture device is started or it is stalled.
  bool Deliver(const std::vector<int16_t>& samples);
  bool Deliver(const int16_t* samples, size_t count);
  // Pulls frames from the started playback device a period at a time and appends them to out;
  // false, nothing pulled, when no playback device is started or it is stalled.
  bool Pull(uint32_t frames, std::vector<int16_t>* out);

  // ---- on threads of the back end, one a device kind as a system's back end has: every periodMs,
  // a period of capture from source (called on the capture thread with the samples wanted) and a
  // period of playback, kept in played().
  void StartThreads(uint32_t periodMs, std::function<void(std::vector<int16_t>*, size_t)> source);
  void StopThreads();
  std::vector<int16_t> played() const;
  // Periods each thread ran with its device started.
  uint64_t periods(Kind kind) const;

 private:
  struct Device {
    ma_device* device = nullptr;
    bool started = false;
    bool stalled = false;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t periodFrames = 0;
    uint32_t periodMs = 10;
    int failOpens = 0;
    int failStarts = 0;
    int opens = 0;
    int starts = 0;
  };

  static ma_result OnContextInit(ma_context*, const ma_context_config*, ma_backend_callbacks*);
  static ma_result OnContextUninit(ma_context*);
  static ma_result OnEnumerate(ma_context*, ma_enum_devices_callback_proc callback, void* userData);
  static ma_result OnDeviceInfo(ma_context*, ma_device_type type, const ma_device_id*, ma_device_info* info);
  static ma_result OnDeviceInit(ma_device* device, const ma_device_config* config,
                                ma_device_descriptor* playback, ma_device_descriptor* capture);
  static ma_result OnDeviceUninit(ma_device* device);
  static ma_result OnDeviceStart(ma_device* device);
  static ma_result OnDeviceStop(ma_device* device);
  static FakeAudioBackend& Of(ma_device* device);
  static void Post(ma_device* device, ma_device_notification_type type);
  void ThreadMain(Kind kind, uint32_t periodMs, std::function<void(std::vector<int16_t>*, size_t)> source);

  ma_context context_;
  // One lock a kind, guarding its device (and the played samples and period counts). The callbacks
  // into the engine run under it, so a device that stops or closes has no callback running once
  // its stop returns; the two kinds' callbacks run at the same time, as on a system's back end.
  mutable std::mutex mutex_[2];
  Device devices_[2];
  std::vector<int16_t> played_;
  uint64_t periods_[2] = {0, 0};
  std::thread threads_[2];
  std::mutex stopMutex_;
  std::condition_variable wake_;
  bool stopThreads_ = false;
};

}  // namespace nerim::test::audio
