/*
 * Plays the queued samples of several speakers through one miniaudio device. addSamples fills a
 * queue per speaker on the game thread, and the device's callback runs render, which mixes the
 * front of each queue into the output and removes what it played. The mutex guards the queues,
 * while the atomics running, failed and heartbeat carry the device's state between threads, so
 * that isHealthy can tell a working device from a failed or stalled one. initialize must succeed
 * before start, and destroy makes the object ready to be opened again.
 */
#include "tavik/Playback.h"

#include <algorithm>
#include <cmath>

#include "tavik/Clock.h"

namespace tavik {

Playback::Playback() = default;

Playback::~Playback() {
  destroy();
}

void Playback::setDelayMs(uint32_t ms) {
  delayMs = std::min(ms, kMaxDelayMs);
}

bool Playback::isStalled(uint64_t now) const {
  // With a last heartbeat at 10000 the device counts as stalled from 13001 on; one that is not
  // running never does.
  return isRunning() && now > heartbeat.load(std::memory_order_acquire) + kStallMs;
}

bool Playback::isHealthy(uint64_t now) const {
  return deviceInitialized && !hasFailed() && !isStalled(now);
}

bool Playback::initialize(uint32_t rate, uint8_t channelCount) {
  if (deviceInitialized) return true;
  sampleRate = rate;
  channels = channelCount;
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  config.playback.format = ma_format_s16;
  config.playback.channels = channelCount;
  config.sampleRate = rate;
  config.dataCallback = &Playback::dataCallback;
  config.notificationCallback = &Playback::notificationCallback;
  config.pUserData = this;
  deviceInitialized = ma_device_init(GetDeviceContext(), &config, &device) == MA_SUCCESS;
  return deviceInitialized;
}

bool Playback::start() {
  // All three are set before the device starts, because its callback may run before
  // ma_device_start returns. With running still false, render would play silence and leave the
  // heartbeat alone, and an old heartbeat would look like a stall.
  failed.store(false, std::memory_order_release);
  heartbeat.store(NowMs(), std::memory_order_release);
  running.store(true, std::memory_order_release);
  if (ma_device_start(&device) != MA_SUCCESS) {
    running.store(false, std::memory_order_release);
    failed.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

void Playback::destroy() {
  // Clearing running first keeps the stop notification of the closing device from being recorded
  // as a failure. The speakers are cleared last, once the device is closed and no callback uses
  // them.
  running.store(false, std::memory_order_release);
  if (deviceInitialized) ma_device_uninit(&device);
  deviceInitialized = false;
  failed.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex);
  speakers.clear();
}

void Playback::addSamples(const std::string& speaker, const int16_t* samples, uint32_t count) {
  if (!isHealthy(NowMs()) || !samples || count == 0) return;
  // Two seconds of interleaved samples, for example 192000 at 48000 Hz with 2 channels. A larger
  // block is dropped whole.
  const size_t max = static_cast<size_t>(sampleRate) * channels * 2;
  if (count > max) return;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = speakers.find(speaker);
  if (found == speakers.end()) {
    if (speakers.size() >= kMaxSpeakers) return;
    found = speakers.emplace(speaker, Buffer()).first;
  }
  Buffer& buffer = found->second;
  buffer.lastActive = NowMs();
  if (buffer.needsLeadIn && buffer.samples.empty()) {
    // Counted in frames before the channels are applied, so the silence keeps the interleaving
    // aligned: 200 ms at 48000 Hz with 2 channels is 9600 frames, thus 19200 zeros.
    const size_t leadIn = static_cast<size_t>(sampleRate) * delayMs / 1000 * channels;
    buffer.samples.insert(buffer.samples.end(), leadIn, 0);
    buffer.needsLeadIn = false;
  }
  if (buffer.samples.size() + count > max) {
    // The oldest samples make room, which bounds the delay a speaker can build up. At 32000 Hz
    // mono, 63000 queued and 3200 new ones exceed 64000 by 2200, so 2200 leave the front.
    const size_t surplus = buffer.samples.size() + count - max;
    buffer.samples.erase(buffer.samples.begin(), buffer.samples.begin() + surplus);
  }
  buffer.samples.insert(buffer.samples.end(), samples, samples + count);
}

void Playback::setVolume(const std::string& speaker, float percent) {
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = speakers.find(speaker);
  if (found == speakers.end()) return;
  found->second.volume = std::isfinite(percent) ? std::clamp(percent / 100.0f, 0.0f, 1.0f) : 0.0f;
}

void Playback::cleanupInactiveSpeakers() {
  const uint64_t now = NowMs();
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = speakers.begin(); it != speakers.end();) {
    const Buffer& buffer = it->second;
    // Samples still queued keep a speaker however old they are. A removed speaker loses its volume
    // too and comes back at full gain.
    if (buffer.samples.empty() && now >= buffer.lastActive + kSpeakerIdleMs)
      it = speakers.erase(it);
    else
      ++it;
  }
}

size_t Playback::speakerCount() {
  std::lock_guard<std::mutex> lock(mutex);
  return speakers.size();
}

bool Playback::getBuffer(const std::string& speaker, Buffer* copy) {
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = speakers.find(speaker);
  if (found == speakers.end()) return false;
  *copy = found->second;
  return true;
}

void Playback::render(int16_t* output, uint32_t frameCount, uint32_t deviceChannels) {
  if (!output) return;
  const size_t n = static_cast<size_t>(frameCount) * deviceChannels;
  std::fill(output, output + n, int16_t{0});
  if (!isRunning()) return;
  // Beats before the lock is tried, so a period lost to a busy lock is not taken for a stalled
  // device.
  heartbeat.store(NowMs(), std::memory_order_release);
  std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (auto& [name, buffer] : speakers) {
    const size_t m = std::min(buffer.samples.size(), n);
    for (size_t i = 0; i < m; ++i) {
      // The scaled sample is within the 16-bit range (volume is 0 to 1); the sum is clamped.
      const int scaled = static_cast<int>(buffer.samples[i] * buffer.volume);
      // The clamp applies after each speaker, not once at the end: 30000 plus 10000 becomes 32767,
      // and a third speaker's -5000 then gives 27767.
      output[i] = static_cast<int16_t>(std::clamp(output[i] + scaled, -32768, 32767));
    }
    buffer.samples.erase(buffer.samples.begin(), buffer.samples.begin() + m);
    // Ran dry: the speaker's next burst starts after the lead-in again.
    if (m < n) buffer.needsLeadIn = true;
  }
}

void Playback::dataCallback(ma_device* device, void* output, const void* /*input*/, ma_uint32 frameCount) {
  Playback* self = static_cast<Playback*>(device->pUserData);
  if (!self) {
    if (output) ma_silence_pcm_frames(output, frameCount, device->playback.format, device->playback.channels);
    return;
  }
  self->render(static_cast<int16_t*>(output), frameCount, device->playback.channels);
}

void Playback::notificationCallback(const ma_device_notification* notification) {
  Playback* self = static_cast<Playback*>(notification->pDevice->pUserData);
  if (!self) return;
  switch (notification->type) {
    case ma_device_notification_type_stopped:
    case ma_device_notification_type_interruption_began:
      // A stop counts as a failure only while running is set.
      if (self->isRunning()) self->failed.store(true, std::memory_order_release);
      break;
    case ma_device_notification_type_rerouted:
      // Changing the route may hold the callback up, so the stall time starts anew.
      self->heartbeat.store(NowMs(), std::memory_order_release);
      break;
    default:
      break;
  }
}

}  // namespace tavik
