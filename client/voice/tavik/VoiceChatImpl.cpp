/*
 * Runs the voice engine: it supervises the capture and playback devices, hands captured chunks to
 * the owner, and encodes and decodes FLAC. init stores the format and makes the engine active,
 * after which process, called repeatedly, closes broken devices, reopens them once their retry
 * time has come and delivers chunks. wantRecording holds the caller's wish apart from the device's
 * state, so capture resumes after a device was reopened. The codecs are initialised on demand by
 * encode and decode, and errors reach the owner through onError.
 */
#include "tavik/VoiceChatImpl.h"

#include <algorithm>
#include <cmath>

#include "tavik/Clock.h"
#include "tavik/VoiceChat.h"

namespace tavik {

namespace {

constexpr uint32_t kMinRate = 8000, kMaxRate = 48000;
// The FLAC subset's largest block at these rates.
constexpr uint32_t kMaxBlockSize = 4608;
constexpr uint32_t kSmallBlockSize = 1024;

// Doubles the wait up to the limit: from 1000 ms with a limit of 30000 it goes 2000, 4000, 8000,
// 16000, 30000 and stays there.
uint32_t NextBackoff(uint32_t backoff) {
  return std::min(2 * backoff, VoiceChatImpl::kMaxBackoffMs);
}

// A scaled sample as a 16-bit one: clamped first, then truncated (NaN gives 0).
int16_t SaturateSample(float value) {
  // std::clamp would let NaN through, and converting that to an integer is undefined, as it is for
  // values out of range.
  if (std::isnan(value)) return 0;
  return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

}  // namespace

VoiceChatImpl::VoiceChatImpl(VoiceChat* o) : owner(o) {
  decoder.setExpected(32000, 1);
}

VoiceChatImpl::~VoiceChatImpl() {
  // The owner's derived part is already gone when this runs, so no callback may reach it.
  owner = nullptr;
  destroy();
}

void VoiceChatImpl::onSignal(uint8_t /*signal*/) {}

void VoiceChatImpl::onError(uint8_t code) {
  if (owner) owner->onError(code);
}

bool VoiceChatImpl::init(uint32_t rate, uint8_t channelCount) {
  // Closing comes before the format check, so a rejected format still ends the previous session
  // and leaves the engine inactive.
  destroy();
  if (rate < kMinRate || rate > kMaxRate || (channelCount != 1 && channelCount != 2)) return false;
  sampleRate = rate;
  channels = channelCount;
  recorder.setReceiver(this);
  playback.setReceiver(this);
  playback.setDelayMs(playbackDelay);
  decoder.setExpected(rate, channelCount);
  active.store(true, std::memory_order_release);
  recorderRetryAt = 0;
  recorderBackoff = kFirstBackoffMs;
  playbackRetryAt = 0;
  playbackBackoff = kFirstBackoffMs;
  // Both retry times are 0, so this step tries to open the two devices at once. The owner may call
  // destroy from onError meanwhile, hence the isActive test below.
  process();
  const uint64_t now = NowMs();
  return isActive() && recorder.isHealthy(now) && playback.isHealthy(now);
}

void VoiceChatImpl::destroy() {
  active.store(false, std::memory_order_release);
  wantRecording = false;
  recorder.destroy();
  playback.destroy();
  encoder.finish();
  encoder.release();
  decoder.clearSamples();
  decoder.finish();
  chunk.clear();
}

void VoiceChatImpl::closePlayback(uint64_t now) {
  playback.destroy();
  // The current wait is used before it grows, so the first failure waits kFirstBackoffMs.
  playbackRetryAt = now + playbackBackoff;
  playbackBackoff = NextBackoff(playbackBackoff);
}

void VoiceChatImpl::closeRecorder(uint64_t now) {
  recorder.destroy();
  recorderRetryAt = now + recorderBackoff;
  recorderBackoff = NextBackoff(recorderBackoff);
}

bool VoiceChatImpl::startCapture() {
  return recorder.start();
}

void VoiceChatImpl::process() {
  if (!isActive()) return;
  const uint64_t now = NowMs();

  // 1, 2: a failed or stalled device is closed and its reopening scheduled.
  if (playback.isInitialized() && (playback.hasFailed() || playback.isStalled(now))) {
    closePlayback(now);
    onError(VoiceChat::ERROR_PLAYBACK_START);
  }
  if (recorder.isInitialized() && (recorder.hasFailed() || recorder.isStalled(now))) {
    closeRecorder(now);
    onError(VoiceChat::ERROR_CAPTURE_START);
  }

  // 3: the playback device (re)opens at its retry time and always runs.
  if (!playback.isInitialized() && now >= playbackRetryAt) {
    if (!playback.initialize(sampleRate, channels)) {
      onError(VoiceChat::ERROR_PLAYBACK_INIT);
      closePlayback(now);
    } else if (!playback.hasFailed() && !playback.isRunning() && !playback.start()) {
      onError(VoiceChat::ERROR_PLAYBACK_START);
      closePlayback(now);
    }
    // Opening and starting well resets the wait, so it grows only over attempts that fail in a
    // row.
    if (playback.isHealthy(now)) {
      playbackRetryAt = 0;
      playbackBackoff = kFirstBackoffMs;
    }
  }

  // 4: the capture device (re)opens at its retry time; it runs only while capture is wanted.
  if (!recorder.isInitialized() && now >= recorderRetryAt) {
    // The recorder reports its own opening and starting errors through onError, so unlike playback
    // nothing is reported here.
    if (!recorder.initialize(sampleRate, channels)) {
      closeRecorder(now);
    } else if (wantRecording && !recorder.isRunning() && !startCapture()) {
      closeRecorder(now);
    }
    // A device opened while no capture is wanted is healthy too, as only a running one can stall.
    // This lets isReady be true before any recording.
    if (recorder.isHealthy(now)) {
      recorderRetryAt = 0;
      recorderBackoff = kFirstBackoffMs;
    }
  }

  // 5: keep capturing; a failed start is torn down by the next process.
  if (wantRecording && isActive() && recorder.isInitialized() && !recorder.hasFailed() &&
      !recorder.isStalled(now) && !recorder.isRunning()) {
    startCapture();
  }

  // 6: hand-off, the owner called without the recorder's lock.
  if (recorder.isRunning() && recorder.isHealthy(now)) {
    // The bound keeps a backlog from holding up one frame; the rest waits for the next process.
    for (int i = 0; i < kMaxChunksPerProcess; ++i) {
      // Rounded down to whole frames before the channels are applied: 100 ms at 11025 Hz with 2
      // channels is 1102 frames, thus 2204 samples.
      const uint32_t n = recorder.getSampleRate() * recorder.getChunkMs() / 1000 * recorder.getChannels();
      if (!recorder.takeChunk(n, &chunk)) break;
      if (owner) owner->onCaptureSamples(chunk.data(), n);
      // The owner may have called destroy or stopRecording from within onCaptureSamples.
      if (!isActive() || !wantRecording) break;
    }
  }

  // 7
  playback.cleanupInactiveSpeakers();
}

bool VoiceChatImpl::isReady() const {
  return isActive() && recorder.isHealthy(NowMs());
}

bool VoiceChatImpl::isRecording() const {
  return recorder.isRunning() && recorder.isHealthy(NowMs());
}

bool VoiceChatImpl::startRecording() {
  if (!isActive()) return false;
  // Remembered even when the calls below return false, so process starts capture once the device
  // is open again.
  wantRecording = true;
  if (!recorder.isInitialized() || recorder.hasFailed()) return false;
  if (recorder.isRunning()) return !recorder.isStalled(NowMs());
  return startCapture();
}

void VoiceChatImpl::stopRecording() {
  wantRecording = false;
  recorder.stop();
}

void VoiceChatImpl::setPlaybackDelay(uint32_t ms) {
  playbackDelay = ms;
  playback.setDelayMs(ms);
}

const std::vector<uint8_t>& VoiceChatImpl::encode(const int16_t* samples, uint32_t count) {
  emptyEncoded.clear();
  // Takes at most one second and only whole frames. The isActive test stands before the division,
  // since an active engine has 1 or 2 channels and never 0.
  if (count == 0 || !samples || !isActive() || count > sampleRate * channels || count % channels != 0)
    return emptyEncoded;
  uint32_t chunkSamples = recorder.getSampleRate() * recorder.getChunkMs() / 1000 * recorder.getChannels();
  // The recorder's rate is 0 until its first opening, so the block size then comes from the given
  // samples.
  if (chunkSamples == 0) chunkSamples = count;
  // In frames per channel: at 32000 Hz mono a chunk of 3200 samples is one block, while at 48000
  // Hz the 4800 are capped to 4608 and go in as 4608 and 192.
  const uint32_t blockSize =
      chunkSamples < channels ? kSmallBlockSize : std::min(chunkSamples / channels, kMaxBlockSize);
  // libFLAC accepts these settings only while the encoder is uninitialised, so they come before
  // init.
  encoder.set_sample_rate(sampleRate);
  encoder.set_channels(channels);
  encoder.set_bits_per_sample(16);
  encoder.set_blocksize(blockSize);
  if (encoder.get_state() == FLAC__STREAM_ENCODER_UNINITIALIZED) {
    // Initialising writes the marker and the stream information: the stream starts here.
    encoder.clearOutput();
    if (encoder.init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
      onError(VoiceChat::ERROR_ENCODER_INIT);
      return emptyEncoded;
    }
  }
  const uint8_t code = encoder.execute(samples, count, blockSize, channels);
  if (code != 0) {
    onError(code);
    return emptyEncoded;
  }
  // Finishing flushes the last partial block through write_callback, so the output is complete
  // only after this. It also returns the encoder to the uninitialised state the next encode starts
  // from.
  if (!encoder.finish()) {
    onError(VoiceChat::ERROR_ENCODE);
    return emptyEncoded;
  }
  return encoder.getOutput();
}

const std::vector<int16_t>& VoiceChatImpl::decode(const char* data, uint32_t size) {
  emptyDecoded.clear();
  if (size == 0 || size > 65535 || !data || !isActive()) return emptyDecoded;
  if (decoder.get_state() == FLAC__STREAM_DECODER_UNINITIALIZED &&
      decoder.init() != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    onError(VoiceChat::ERROR_DECODER_INIT);
    return emptyDecoded;
  }
  const uint8_t code = decoder.execute(data, size);
  if (code != 0) {
    onError(code);
    return emptyDecoded;
  }
  // Lets the next decode initialise the decoder for a new stream. The samples live in a separate
  // vector and stay readable.
  decoder.finish();
  return decoder.getSamples();
}

float VoiceChatImpl::calculateSoundPressureLevel(const int16_t* samples, uint64_t count) {
  if (!samples || count == 0) return 0.0f;
  double sum = 0.0;
  for (uint64_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  const double rms = std::sqrt(sum / static_cast<double>(count));
  const double r = rms / 32768.0;
  if (r == 0.0) return 0.0f;
  // The reference is 0.00002 of full scale: a ratio of 1 gives about 94 dB and 0.1 about 74. A
  // block quieter than the reference gives a negative value, below the 0 returned for silence.
  return static_cast<float>(20.0 * std::log10(r / 0.00002));
}

void VoiceChatImpl::normalizeAmplitude(int16_t* samples, uint32_t count, float level, float target) {
  if (!samples || count == 0) return;
  // The gain is the plain ratio of the two levels: 60 toward 75 gives 1.25, while 10 toward 75
  // gives 7.5, limited to 4. A level of 0, as for silence, or below leaves the samples unscaled.
  float gain = level > 0.0f ? target / level : 1.0f;
  gain = std::clamp(gain, 0.01f, 4.0f);
  for (uint32_t i = 0; i < count; ++i) samples[i] = SaturateSample(samples[i] * gain);
}

}  // namespace tavik
