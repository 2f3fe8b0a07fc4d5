/*
 * Plugs a scripted device layer into miniaudio through its custom callbacks, with at most one open
 * device a kind. The static callbacks find their object through the context's user data and record
 * the device's state in devices_, which the fault setters, the queries and the data paths share
 * under that kind's mutex. Audio moves once a device is opened and started, through Deliver and
 * Pull on the caller's thread or through ThreadMain on two timed threads. Notifications are raised
 * with that mutex released.
 */
#include "FakeAudioBackend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace nerim::test::audio {

namespace {

int KindOf(ma_device_type type) {
  // Whatever is not capture counts as playback; OnDeviceInit turns away duplex and loopback before
  // it asks.
  return type == ma_device_type_capture ? FakeAudioBackend::kCapture : FakeAudioBackend::kPlayback;
}

}  // namespace

FakeAudioBackend::FakeAudioBackend() {
  ma_context_config config = ma_context_config_init();
  // The callbacks are static, so this pointer is their only way back to the object; Of reads it
  // from the device's context.
  config.pUserData = this;
  config.custom.onContextInit = &OnContextInit;
  config.custom.onContextUninit = &OnContextUninit;
  config.custom.onContextEnumerateDevices = &OnEnumerate;
  config.custom.onContextGetDeviceInfo = &OnDeviceInfo;
  config.custom.onDeviceInit = &OnDeviceInit;
  config.custom.onDeviceUninit = &OnDeviceUninit;
  config.custom.onDeviceStart = &OnDeviceStart;
  config.custom.onDeviceStop = &OnDeviceStop;
  // A list of one back end keeps miniaudio from falling back to the machine's real audio devices.
  const ma_backend backend = ma_backend_custom;
  if (ma_context_init(&backend, 1, &config, &context_) != MA_SUCCESS)
    throw std::runtime_error("the fake audio back end's context did not start");
}

FakeAudioBackend::~FakeAudioBackend() {
  // The threads go first, because they use the mutexes and the devices opened on this context.
  StopThreads();
  ma_context_uninit(&context_);
}

ma_result FakeAudioBackend::OnContextInit(ma_context*, const ma_context_config*, ma_backend_callbacks*) {
  return MA_SUCCESS;
}

ma_result FakeAudioBackend::OnContextUninit(ma_context*) {
  return MA_SUCCESS;
}

ma_result FakeAudioBackend::OnEnumerate(ma_context* context, ma_enum_devices_callback_proc callback,
                                        void* userData) {
  for (ma_device_type type : {ma_device_type_playback, ma_device_type_capture}) {
    ma_device_info info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.name, type == ma_device_type_capture ? "fake microphone" : "fake speaker");
    info.isDefault = MA_TRUE;
    // A false answer from the callback means that the caller wants no more devices.
    if (!callback(context, type, &info, userData)) break;
  }
  return MA_SUCCESS;
}

ma_result FakeAudioBackend::OnDeviceInfo(ma_context*, ma_device_type type, const ma_device_id*,
                                         ma_device_info* info) {
  std::memset(info, 0, sizeof(*info));
  std::strcpy(info->name, type == ma_device_type_capture ? "fake microphone" : "fake speaker");
  info->isDefault = MA_TRUE;
  // One format entry, with channels and rate left at zero by the memset, which miniaudio reads as
  // any count and any rate.
  info->nativeDataFormatCount = 1;
  info->nativeDataFormats[0].format = ma_format_s16;
  return MA_SUCCESS;
}

FakeAudioBackend& FakeAudioBackend::Of(ma_device* device) {
  return *static_cast<FakeAudioBackend*>(device->pContext->pUserData);
}

ma_result FakeAudioBackend::OnDeviceInit(ma_device* device, const ma_device_config* config,
                                         ma_device_descriptor* playback, ma_device_descriptor* capture) {
  if (config->deviceType != ma_device_type_capture && config->deviceType != ma_device_type_playback)
    return MA_DEVICE_TYPE_NOT_SUPPORTED;
  FakeAudioBackend& self = Of(device);
  ma_device_descriptor* descriptor = config->deviceType == ma_device_type_capture ? capture : playback;
  const int kind = KindOf(config->deviceType);
  std::lock_guard<std::mutex> lock(self.mutex_[kind]);
  Device& d = self.devices_[kind];
  ++d.opens;
  // A second open of the same kind is refused here, before the fault counter, so it does not use
  // up a failure set by FailOpens.
  if (d.device) return MA_DEVICE_ALREADY_INITIALIZED;
  if (d.failOpens > 0) {
    --d.failOpens;
    return MA_FAILED_TO_OPEN_BACKEND_DEVICE;
  }
  // The descriptor carries the request in and the device's real format out; miniaudio converts
  // between this and what the client asked for. Zero channels or rate means no preference, and
  // becomes mono or 48000.
  descriptor->format = ma_format_s16;
  if (descriptor->channels == 0) descriptor->channels = 1;
  if (descriptor->sampleRate == 0) descriptor->sampleRate = 48000;
  ma_channel_map_init_standard(ma_standard_channel_map_default, descriptor->channelMap, MA_MAX_CHANNELS,
                               descriptor->channels);
  // At 48000 Hz and 10 ms this gives 48000 * 10 / 1000 = 480 frames. The floor of 1 matters:
  // Deliver and Pull step by this value and would loop forever on 0.
  descriptor->periodSizeInFrames = std::max<uint32_t>(1, descriptor->sampleRate * d.periodMs / 1000);
  descriptor->periodCount = 2;
  d.device = device;
  d.started = false;
  // Each successful open clears the stall, so Stall has to be called after the open it is meant
  // for.
  d.stalled = false;
  d.sampleRate = descriptor->sampleRate;
  d.channels = descriptor->channels;
  d.periodFrames = descriptor->periodSizeInFrames;
  return MA_SUCCESS;
}

ma_result FakeAudioBackend::OnDeviceUninit(ma_device* device) {
  FakeAudioBackend& self = Of(device);
  const int kind = KindOf(device->type);
  std::lock_guard<std::mutex> lock(self.mutex_[kind]);
  Device& d = self.devices_[kind];
  // Only the registered device clears the state. The period setting, the pending failures and the
  // open and start counts outlast it and apply to the next device.
  if (d.device == device) {
    d.device = nullptr;
    d.started = false;
    d.stalled = false;
    d.sampleRate = d.channels = d.periodFrames = 0;
  }
  return MA_SUCCESS;
}

ma_result FakeAudioBackend::OnDeviceStart(ma_device* device) {
  FakeAudioBackend& self = Of(device);
  const int kind = KindOf(device->type);
  std::lock_guard<std::mutex> lock(self.mutex_[kind]);
  Device& d = self.devices_[kind];
  if (d.device != device) return MA_INVALID_OPERATION;
  ++d.starts;
  if (d.failStarts > 0) {
    --d.failStarts;
    return MA_FAILED_TO_START_BACKEND_DEVICE;
  }
  d.started = true;
  return MA_SUCCESS;
}

ma_result FakeAudioBackend::OnDeviceStop(ma_device* device) {
  FakeAudioBackend& self = Of(device);
  const int kind = KindOf(device->type);
  {
    // This scope ends before Post: the mutex is not recursive, and a notification handler that
    // asks for this kind's state would lock it again. Taking it also waits for a data callback in
    // progress.
    std::lock_guard<std::mutex> lock(self.mutex_[kind]);
    if (self.devices_[kind].device == device) self.devices_[kind].started = false;
  }
  // As a system's back end does: the device tells that it stopped.
  Post(device, ma_device_notification_type_stopped);
  return MA_SUCCESS;
}

void FakeAudioBackend::Post(ma_device* device, ma_device_notification_type type) {
  // The handler is optional in miniaudio's device configuration.
  if (!device->onNotification) return;
  ma_device_notification notification;
  std::memset(&notification, 0, sizeof(notification));
  notification.pDevice = device;
  notification.type = type;
  device->onNotification(&notification);
}

void FakeAudioBackend::SetPeriodMs(Kind kind, uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  devices_[kind].periodMs = ms;
}

void FakeAudioBackend::FailOpens(Kind kind, int count) {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  devices_[kind].failOpens = count;
}

void FakeAudioBackend::FailStarts(Kind kind, int count) {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  devices_[kind].failStarts = count;
}

void FakeAudioBackend::Stall(Kind kind, bool stalled) {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  devices_[kind].stalled = stalled;
}

bool FakeAudioBackend::Notify(Kind kind, ma_device_notification_type type) {
  ma_device* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_[kind]);
    // Only the pointer is read under the lock, so that the handler runs without it, as in
    // OnDeviceStop. The caller must keep the device open until Notify returns.
    device = devices_[kind].device;
  }
  if (!device) return false;
  Post(device, type);
  return true;
}

bool FakeAudioBackend::IsOpen(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return devices_[kind].device != nullptr;
}

bool FakeAudioBackend::IsStarted(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return devices_[kind].started;
}

int FakeAudioBackend::Opens(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return devices_[kind].opens;
}

int FakeAudioBackend::Starts(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return devices_[kind].starts;
}

uint32_t FakeAudioBackend::SampleRate(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return devices_[kind].sampleRate;
}

uint32_t FakeAudioBackend::Channels(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return devices_[kind].channels;
}

bool FakeAudioBackend::Deliver(const std::vector<int16_t>& samples) {
  return Deliver(samples.data(), samples.size());
}

// count is in samples, not frames; a remainder smaller than one frame is dropped. With mono and a
// period of 480, 1000 samples go out as 480, 480 and 40 frames. The data callback runs under the
// capture lock, so it must not call a method here that takes that lock.
bool FakeAudioBackend::Deliver(const int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_[kCapture]);
  const Device& d = devices_[kCapture];
  if (!d.device || !d.started || d.stalled) return false;
  const size_t frames = count / d.channels;
  for (size_t at = 0; at < frames; at += d.periodFrames) {
    const size_t n = std::min<size_t>(d.periodFrames, frames - at);
    ma_device_handle_backend_data_callback(d.device, nullptr, samples + at * d.channels,
                                           static_cast<ma_uint32>(n));
  }
  return true;
}

bool FakeAudioBackend::Pull(uint32_t frames, std::vector<int16_t>* out) {
  std::lock_guard<std::mutex> lock(mutex_[kPlayback]);
  const Device& d = devices_[kPlayback];
  if (!d.device || !d.started || d.stalled) return false;
  // One period of scratch space, reused by each pass; only the n frames asked for in that pass are
  // appended to out.
  std::vector<int16_t> period(static_cast<size_t>(d.periodFrames) * d.channels);
  for (uint32_t at = 0; at < frames; at += d.periodFrames) {
    const uint32_t n = std::min(d.periodFrames, frames - at);
    ma_device_handle_backend_data_callback(d.device, period.data(), nullptr, n);
    out->insert(out->end(), period.begin(), period.begin() + static_cast<std::ptrdiff_t>(n) * d.channels);
  }
  return true;
}

void FakeAudioBackend::StartThreads(uint32_t periodMs,
                                    std::function<void(std::vector<int16_t>*, size_t)> source) {
  // Ends an earlier pair first, since the assignments below need threads that are not joinable.
  // The played samples and period counts are not reset, so they add up over several runs.
  StopThreads();
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    // Cleared before the threads exist; left true, each would leave after its first pass.
    stopThreads_ = false;
  }
  threads_[kCapture] = std::thread([this, periodMs, source] { ThreadMain(kCapture, periodMs, source); });
  threads_[kPlayback] = std::thread([this, periodMs] { ThreadMain(kPlayback, periodMs, nullptr); });
}

void FakeAudioBackend::StopThreads() {
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    // Set under the mutex that ThreadMain waits with, so the change cannot fall between its check
    // and its sleep and miss the wake-up. The joins mean that source and the data callbacks must
    // not call this from the back end's own threads.
    stopThreads_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

std::vector<int16_t> FakeAudioBackend::played() const {
  std::lock_guard<std::mutex> lock(mutex_[kPlayback]);
  return played_;
}

uint64_t FakeAudioBackend::periods(Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_[kind]);
  return periods_[kind];
}

// Each pass handles one period if the device is ready, then sleeps until the next deadline. A
// closed, stopped or stalled device only skips the work, so the threads may start before a device
// opens and go on across a reopen.
void FakeAudioBackend::ThreadMain(Kind kind, uint32_t periodMs,
                                  std::function<void(std::vector<int16_t>*, size_t)> source) {
  std::vector<int16_t> buffer;
  // Deadlines advance from this start by fixed steps, so time spent in callbacks does not build up
  // as drift; after a late pass the following ones run without sleeping until they catch up.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_[kind]);
      const Device& d = devices_[kind];
      // Uses the thread's own period, not the one the device was opened with: 44100 Hz at 10 ms
      // gives 441 frames. With no device open the rate is 0, and so is this.
      const uint32_t frames = d.sampleRate * periodMs / 1000;
      if (d.device && d.started && !d.stalled && frames > 0) {
        // Playback starts from silence, so whatever the callback leaves unwritten is kept as zeros
        // in played_.
        buffer.assign(static_cast<size_t>(frames) * d.channels, 0);
        if (kind == kCapture) {
          buffer.clear();
          source(&buffer, static_cast<size_t>(frames) * d.channels);
          // source may append fewer samples than asked for; with less than one whole frame there
          // is no callback, but the period still counts.
          if (buffer.size() >= d.channels)
            ma_device_handle_backend_data_callback(d.device, nullptr, buffer.data(),
                                                   static_cast<ma_uint32>(buffer.size() / d.channels));
        } else {
          ma_device_handle_backend_data_callback(d.device, buffer.data(), nullptr, frames);
          played_.insert(played_.end(), buffer.begin(), buffer.end());
        }
        ++periods_[kind];
      }
    }
    next += std::chrono::milliseconds(periodMs);
    std::unique_lock<std::mutex> lock(stopMutex_);
    // Returns early with true when StopThreads sets the flag; a timeout gives false and the loop
    // goes on.
    if (wake_.wait_until(lock, next, [this] { return stopThreads_; })) return;
  }
}

}  // namespace nerim::test::audio
