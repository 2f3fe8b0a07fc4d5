// Voice, against plain code measured in the same run:
// - The playback callback mixing 64 speakers for a 10 ms period (320 samples at 32000 Hz mono) vs a
//   plain loop over 64 vectors doing the same clamped adds and front removals. Goal: <= 1.2x.
// - encode and decode of one 3200-sample chunk vs the same libFLAC++ calls made directly. Goal:
//   <= 1.1x; budget: both within 5 ms (a chunk is 100 ms of audio).
// - A frame's Process handing off 4 chunks (gated, encoded, queued, flushed) vs the same engine calls
//   and sends from a plain loop. Goal: <= 1.2x.
// The queues are topped up and the microphone fed outside the timed parts.
#include <FLAC++/decoder.h>
#include <FLAC++/encoder.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeAudioBackend.h"
#include "FramePairs.h"
#include "NetDoubles.h"
#include "Timer.h"
#include "VoiceChat.h"
#include "tavik/VoiceChatImpl.h"
#include "writers/FlacWriters.h"

namespace {

namespace flac = nerim::test::flac;
using Samples = std::vector<int16_t>;
using nerim::test::audio::FakeAudioBackend;

constexpr size_t kSpeakers = 64;
constexpr uint32_t kPeriod = 320;

// The time handed to the engine through SetClock. Nothing in these benchmarks advances it, so time
// stands still for the engine however long a run takes.
uint64_t g_benchNowMs = 1000000;
uint64_t BenchNow() {
  return g_benchNowMs;
}

// An engine whose callbacks do nothing, so no handler work for captured samples or errors is added
// to the timings.
class QuietEngine : public tavik::VoiceChat {
 public:
  void onCaptureSamples(const int16_t*, uint32_t) override {}
  void onError(uint8_t) override {}
};

// Both sides of a pair timed back to back each iteration, each after an untimed preparation.
template <typename PrepareFirst, typename First, typename PrepareSecond, typename Second>
nerim::bench::FramePairTimes TimePreparedPairs(benchmark::State& state, PrepareFirst prepareFirst,
                                               First first, PrepareSecond prepareSecond, Second second) {
  using Clock = std::chrono::steady_clock;
  nerim::bench::FramePairTimes times;
  std::vector<double> ratios;
  for (auto _ : state) {
    // The first side runs before the second in each iteration, and both preparations fall outside
    // the clock readings, so refilling queues is not charged to either side.
    prepareFirst();
    const auto t0 = Clock::now();
    first();
    const auto t1 = Clock::now();
    prepareSecond();
    const auto t2 = Clock::now();
    second();
    const auto t3 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count(),
                 b = std::chrono::duration<double>(t3 - t2).count();
    times.first += a;
    times.second += b;
    // A pair whose second time reads as zero would divide by zero, so it gives no ratio, though
    // its times still count in the totals.
    if (b > 0) ratios.push_back(a / b);
  }
  // The median is taken over the ratios of the single iterations, not from the two totals, so one
  // stalled iteration hardly moves it. The vector is moved from and must not be read afterwards.
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  return times;
}

// ---- the mix

void BM_PlaybackMix(benchmark::State& state) {
  FakeAudioBackend backend;
  tavik::SetClock(&BenchNow);
  tavik::SetDeviceContext(backend.context());
  QuietEngine engine;
  engine.setPlaybackDelay(50);
  if (!engine.init(32000, 1)) {
    state.SkipWithError("the engine did not start");
    return;
  }
  tavik::Playback& playback = engine.impl().getPlayback();
  std::vector<std::string> names;
  std::vector<Samples> blocks;
  for (size_t s = 0; s < kSpeakers; ++s) {
    names.push_back("speaker" + std::to_string(s));
    // One period for each speaker, added before every render. Ten periods (3200 samples) are
    // queued first, so adding 320 and taking 320 keeps the queues at a steady length instead of
    // running dry.
    blocks.push_back(flac::Tone(kPeriod, 200.0 + 10.0 * s, -42.0, 32000, 1, 0));
    engine.addSamples(names[s], flac::Tone(3200, 200.0 + 10.0 * s, -42.0));
    engine.setVolume(names[s], 30.0f + static_cast<float>(s));
  }
  // The plain side: the same queues and gains. (The levels keep the sum of the 64 within the 16-bit
  // range, so the order of the speakers does not change the mix.)
  std::vector<Samples> queues(kSpeakers);
  std::vector<float> gains(kSpeakers);
  for (size_t s = 0; s < kSpeakers; ++s) {
    // The plain side starts from what the engine itself holds. Reading the queue and the gain
    // back, instead of reusing the values passed to setVolume, means both sides multiply the same
    // samples by the same factor.
    tavik::Playback::Buffer buffer;
    playback.getBuffer(names[s], &buffer);
    queues[s] = buffer.samples;
    gains[s] = buffer.volume;
  }
  Samples out(kPeriod), plainOut(kPeriod);
  const auto times = TimePreparedPairs(
      state,
      [&] {
        for (size_t s = 0; s < kSpeakers; ++s) engine.addSamples(names[s], blocks[s]);
      },
      [&] { playback.render(out.data(), kPeriod, 1); },
      [&] {
        for (size_t s = 0; s < kSpeakers; ++s)
          queues[s].insert(queues[s].end(), blocks[s].begin(), blocks[s].end());
      },
      [&] {
        std::fill(plainOut.begin(), plainOut.end(), int16_t{0});
        for (size_t s = 0; s < kSpeakers; ++s) {
          Samples& queue = queues[s];
          // A queue shorter than a period adds only the samples it has; the rest of the period
          // gets nothing from that speaker.
          const size_t m = std::min<size_t>(queue.size(), kPeriod);
          for (size_t i = 0; i < m; ++i) {
            // The product is cut toward zero before it is added, so a sample of -7 at gain 0.5
            // adds -3. Rounding here, or summing in float, could make the two outputs differ.
            const int scaled = static_cast<int>(queue[i] * gains[s]);
            // The clamp follows every single add: 30000 + 5000 is stored as 32767, and the next
            // speaker is added to that.
            plainOut[i] = static_cast<int16_t>(std::clamp(plainOut[i] + scaled, -32768, 32767));
          }
          // Removing from the front of a vector moves the rest down: with 3520 samples queued, the
          // remaining 3200 are shifted. That cost belongs to the baseline.
          queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(m));
        }
      });
  // Both buffers hold the period mixed in the last iteration, so this compares that one period,
  // after all the earlier additions and removals.
  if (out != plainOut) state.SkipWithError("the two mixes differ");
  nerim::bench::ReportFramePairs(state, times, "mix_ms", "plain_ms");
  state.counters["goal"] = 1.2;
  // The engine is shut down while the device context and the clock it was started with are still
  // set.
  engine.destroy();
  tavik::SetDeviceContext(nullptr);
  tavik::SetClock(nullptr);
}
BENCHMARK(BM_PlaybackMix)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// ---- the codec

class DirectEncoder : public FLAC::Encoder::Stream {
 public:
  std::vector<uint8_t> output;

 protected:
  ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                  uint32_t) override {
    // One stream can arrive over several calls, so the bytes are appended; the caller empties the
    // output before each new chunk.
    output.insert(output.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
};

class DirectDecoder : public FLAC::Decoder::Stream {
 public:
  // Borrowed, not owned: the encoded bytes must stay alive and unmoved until decoding has
  // finished.
  const uint8_t* input = nullptr;
  size_t size = 0, at = 0;
  Samples samples;

 protected:
  ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override {
    // With 8192 bytes asked for and 3000 left, this call hands over 3000 and the next finds none
    // and reports the end of the stream.
    const size_t n = std::min(*bytes, size - at);
    if (n == 0) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, input + at, n);
    at += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[]) override {
    // Only channel 0 is read, which is enough for mono. The narrowing loses nothing because the
    // stream was encoded from 16-bit samples.
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
      samples.push_back(static_cast<int16_t>(buffer[0][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  void error_callback(::FLAC__StreamDecoderErrorStatus) override {}
};

void BM_Codec(benchmark::State& state) {
  FakeAudioBackend backend;
  tavik::SetDeviceContext(backend.context());
  QuietEngine engine;
  if (!engine.init(32000, 1)) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const Samples chunk = flac::Tone(3200, 440.0, flac::DbfsOfSpl(55.0));
  std::vector<int32_t> wide(chunk.begin(), chunk.end());
  DirectEncoder encoder;
  DirectDecoder decoder;
  std::vector<uint8_t> encoded, plainEncoded;
  Samples decoded;
  const auto times = TimePreparedPairs(
      state, [] {},
      [&] {
        encoded = engine.encode(chunk);
        decoded = engine.decode(reinterpret_cast<const char*>(encoded.data()),
                                static_cast<uint32_t>(encoded.size()));
      },
      [] {},
      [&] {
        encoder.output.clear();
        // finish() puts the encoder's settings back to their defaults, so they are set again for
        // each chunk, and before init(), which no longer accepts changes. A block size of 3200
        // lets one frame hold the whole chunk.
        encoder.set_sample_rate(32000);
        encoder.set_channels(1);
        encoder.set_bits_per_sample(16);
        encoder.set_blocksize(3200);
        encoder.init();
        // libFLAC takes 32-bit samples, so the widening is part of the direct cost and is repeated
        // inside the timed part.
        wide.assign(chunk.begin(), chunk.end());
        encoder.process_interleaved(wide.data(), 3200);
        encoder.finish();
        // Copied only after finish(), which flushes what the encoder still holds.
        plainEncoded = encoder.output;
        decoder.input = plainEncoded.data();
        decoder.size = plainEncoded.size();
        // The read position and the samples are reset, or the second iteration would begin at the
        // end of its input and append to the old result.
        decoder.at = 0;
        decoder.samples.clear();
        decoder.init();
        decoder.process_until_end_of_stream();
        decoder.finish();
      });
  // FLAC is lossless, so both results must equal the original chunk sample for sample. The last
  // iteration's results are the ones compared.
  if (decoded != chunk || decoder.samples != chunk) state.SkipWithError("a chunk did not come back");
  nerim::bench::ReportFramePairs(state, times, "engine_ms", "direct_ms");
  state.counters["goal"] = 1.1;
  state.counters["budget_ms"] = 5.0;
  state.counters["bytes"] = static_cast<double>(encoded.size());
  engine.destroy();
  tavik::SetDeviceContext(nullptr);
}
BENCHMARK(BM_Codec)->Unit(benchmark::kMicrosecond)->Iterations(300);

// ---- a frame's hand-off

void BM_ProcessHandOff(benchmark::State& state) {
  FakeAudioBackend backend;
  tavik::SetClock(&BenchNow);
  tavik::SetDeviceContext(backend.context());
  nerim::test::net::ForegroundApplication application;
  CTimer timer;
  nerim::test::net::FedGameStream stream;
  VoiceChat voice;
  voice.Initialize();
  voice.SetRecorderState(VoiceChat::RECORDER_ALWAYS_ON);
  voice.Process();
  if (!voice.IsTalking()) {
    state.SkipWithError("capture did not start");
    return;
  }
  // The floor first (and miniaudio's period of silence), then speech: every chunk goes out.
  backend.Deliver(flac::Noise(3200 - 320, flac::DbfsOfSpl(15.0)));
  // The 2880 samples of noise and the 320 of silence make exactly one 3200-sample chunk, so the
  // speech delivered later starts on a chunk boundary.
  voice.Process();
  stream.DropSent();
  const Samples speech = flac::Tone(4 * 3200, 440.0, flac::DbfsOfSpl(55.0));
  size_t sent = 0, plainSent = 0;
  const auto times = TimePreparedPairs(
      state, [&] { backend.Deliver(speech); }, [&] { voice.Process(); },
      [&] { sent += stream.TakeSent().size(); },
      [&] {
        // What the frame does, written out: each chunk measured, encoded and sent with its head.
        for (int c = 0; c < 4; ++c) {
          const int16_t* samples = speech.data() + 3200 * c;
          const float level = voice.calculateSoundPressureLevel(samples, 3200);
          // The gate: a chunk measuring below 10 is neither encoded nor sent.
          if (level < 10.0f) continue;
          const std::vector<uint8_t>& data = voice.encode(samples, 3200);
          SVoiceChatPacket head;
          // Clears the fields not set below and any padding, so no stray stack bytes go out with
          // the head.
          std::memset(&head, 0, sizeof(head));
          head.header = 207;
          head.chatType = 1;
          head.encoded = 1;
          // dataSize counts the encoded bytes alone, while size includes the head: 1000 encoded
          // bytes give 1000 and 1000 + sizeof(head).
          head.dataSize = static_cast<WORD>(data.size());
          head.size = static_cast<WORD>(data.size() + sizeof(head));
          // Room is checked once for head and data together, so a head is not sent when its data
          // would not fit.
          if (stream.HasSpaceToSend(head.size + 1)) {
            stream.Send(sizeof(head), &head);
            stream.Send(head.dataSize, data.data());
          }
        }
        plainSent += stream.TakeSent().size();
      });
  if (sent == 0 || plainSent == 0) state.SkipWithError("nothing was sent");
  nerim::bench::ReportFramePairs(state, times, "process_ms", "plain_ms");
  state.counters["goal"] = 1.2;
  // Both byte counters are sums over all iterations, not bytes per frame.
  state.counters["bytes"] = static_cast<double>(sent);
  state.counters["plain_bytes"] = static_cast<double>(plainSent);
  voice.Destroy();
  tavik::SetDeviceContext(nullptr);
  tavik::SetClock(nullptr);
}
BENCHMARK(BM_ProcessHandOff)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
