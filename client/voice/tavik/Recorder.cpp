/*
 * Captures microphone samples through one miniaudio device and holds them until the game thread
 * takes them. dataCallback appends each block to captured and drops the oldest samples when the
 * queue is full, and takeChunk removes a fixed amount from the front. The mutex guards that queue,
 * while running, failed and heartbeat pass the device's state between threads without a lock.
 * initialize must succeed before start; stop leaves the device open for another start, and destroy
 * closes it.
 */
#include "tavik/Recorder.h"

#include <algorithm>

#include "tavik/Clock.h"
#include "tavik/VoiceChat.h"

namespace tavik {

Recorder::Recorder() = default;

Recorder::~Recorder() {
  destroy();
}

bool Recorder::isStalled(uint64_t now) const {
  return isRunning() && now > heartbeat.load(std::memory_order_acquire) + kStallMs;
}

bool Recorder::isHealthy(uint64_t now) const {
  return deviceInitialized && !hasFailed() && !isStalled(now);
}

bool Recorder::initialize(uint32_t rate, uint8_t channelCount) {
  if (deviceInitialized) return true;
  sampleRate = rate;
  channels = channelCount;
  captured.clear();
  captured.reserve(static_cast<size_t>(rate) * channelCount);
  ma_device_config config = ma_device_config_init(ma_device_type_capture);
  config.capture.format = ma_format_s16;
  config.capture.channels = channelCount;
  config.sampleRate = rate;
  config.dataCallback = &Recorder::dataCallback;
  config.notificationCallback = &Recorder::notificationCallback;
  config.pUserData = this;
  deviceInitialized = ma_device_init(GetDeviceContext(), &config, &device) == MA_SUCCESS;
  if (!deviceInitialized) {
    if (receiver) receiver->onError(VoiceChat::ERROR_CAPTURE_INIT);
    return false;
  }
  return true;
}

bool Recorder::start() {
  // Set before the device starts, since its callback may run before ma_device_start returns and
  // drops its input while running is false. The fresh heartbeat keeps an earlier one from reading
  // as a stall.
  failed.store(false, std::memory_order_release);
  heartbeat.store(NowMs(), std::memory_order_release);
  running.store(true, std::memory_order_release);
  if (ma_device_start(&device) != MA_SUCCESS) {
    running.store(false, std::memory_order_release);
    failed.store(true, std::memory_order_release);
    if (receiver) receiver->onError(VoiceChat::ERROR_CAPTURE_START);
    return false;
  }
  return true;
}

void Recorder::stop() {
  // running goes first: the stop's own notification then finds the device not running.
  const bool wasRunning = running.exchange(false, std::memory_order_acq_rel);
  if (deviceInitialized && wasRunning) ma_device_stop(&device);
  // Cleared only after the device has stopped, so a callback still under way cannot leave old
  // samples for the next recording.
  std::lock_guard<std::mutex> lock(mutex);
  captured.clear();
}

void Recorder::destroy() {
  running.store(false, std::memory_order_release);
  if (deviceInitialized) ma_device_uninit(&device);
  deviceInitialized = false;
  failed.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex);
  captured.clear();
}

bool Recorder::takeChunk(uint32_t n, std::vector<int16_t>* chunk) {
  std::lock_guard<std::mutex> lock(mutex);
  // n counts interleaved samples, not frames. It is all or nothing: with 3199 waiting, a request
  // for 3200 moves none and they stay queued.
  if (n == 0 || captured.size() < n) return false;
  chunk->assign(captured.begin(), captured.begin() + n);
  captured.erase(captured.begin(), captured.begin() + n);
  return true;
}

void Recorder::dataCallback(ma_device* device, void* /*output*/, const void* input, ma_uint32 frameCount) {
  Recorder* self = static_cast<Recorder*>(device->pUserData);
  if (!self || !self->isRunning()) return;
  // Beats even when the block is then lost to missing input or a busy lock, as the device itself
  // is still alive.
  self->heartbeat.store(NowMs(), std::memory_order_release);
  if (!input) return;
  std::unique_lock<std::mutex> lock(self->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const size_t n = static_cast<size_t>(frameCount) * device->capture.channels;
  const size_t max = static_cast<size_t>(self->sampleRate) * self->channels;
  const size_t take = std::min(n, max);
  // A block longer than the queue keeps only its newest part: of 40000 samples against a limit of
  // 32000, the first 8000 are skipped.
  const int16_t* samples = static_cast<const int16_t*>(input) + (n - take);
  // The oldest go first; the queue stays within the room reserved for it.
  if (self->captured.size() + take > max) {
    // With a limit of 32000, 31500 queued and 960 arriving, the 460 oldest are erased.
    const size_t surplus = self->captured.size() + take - max;
    self->captured.erase(self->captured.begin(), self->captured.begin() + surplus);
  }
  self->captured.insert(self->captured.end(), samples, samples + take);
}

void Recorder::notificationCallback(const ma_device_notification* notification) {
  Recorder* self = static_cast<Recorder*>(notification->pDevice->pUserData);
  if (!self) return;
  switch (notification->type) {
    case ma_device_notification_type_stopped:
    case ma_device_notification_type_interruption_began:
      // stop and destroy clear running beforehand, so only a stop they did not ask for marks the
      // device as failed.
      if (self->isRunning()) self->failed.store(true, std::memory_order_release);
      break;
    case ma_device_notification_type_rerouted:
      self->heartbeat.store(NowMs(), std::memory_order_release);
      break;
    default:
      break;
  }
}

}  // namespace tavik
