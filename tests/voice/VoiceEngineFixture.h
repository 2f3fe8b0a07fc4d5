// The voice engine on the fake audio back end and the test's clock: an owner that records the chunks
// and errors it is handed, and the steps a test takes (the clock moved with the playback kept fed,
// speech delivered, the mix pulled).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeAudioBackend.h"
#include "tavik/VoiceChat.h"
#include "tavik/VoiceChatImpl.h"

namespace nerim::test::voice {

using audio::FakeAudioBackend;
using Samples = std::vector<int16_t>;

// The engine's clock in the tests (ms).
inline std::atomic<uint64_t> g_nowMs{100000};
inline uint64_t TestNow() {
  return g_nowMs.load();
}

class RecordingEngine : public tavik::VoiceChat {
 public:
  std::vector<Samples> chunks;
  std::vector<int> errors;
  void onCaptureSamples(const int16_t* samples, uint32_t count) override {
    chunks.emplace_back(samples, samples + count);
  }
  void onError(uint8_t code) override { errors.push_back(code); }
  std::vector<int> TakeErrors() {
    std::vector<int> out;
    out.swap(errors);
    return out;
  }
};

class VoiceEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nowMs = 100000;
    tavik::SetClock(&TestNow);
    tavik::SetDeviceContext(backend_.context());
    engine_ = std::make_unique<RecordingEngine>();
  }
  void TearDown() override {
    engine_.reset();
    tavik::SetDeviceContext(nullptr);
    tavik::SetClock(nullptr);
  }

  tavik::VoiceChatImpl& impl() { return engine_->impl(); }
  tavik::Playback& playback() { return impl().getPlayback(); }

  // Moves the clock by ms in steps of at most a second, the started playback device pulled for a
  // period at each step (so it does not stall) and the engine processed.
  void Advance(uint64_t ms, bool process = true) {
    while (ms > 0) {
      const uint64_t step = ms < 1000 ? ms : 1000;
      g_nowMs += step;
      ms -= step;
      Samples ignored;
      backend_.Pull(320, &ignored);
      if (process) engine_->process();
    }
  }
  // The queue of a speaker (empty when it has none).
  Samples Queue(const std::string& speaker) {
    tavik::Playback::Buffer buffer;
    return playback().getBuffer(speaker, &buffer) ? buffer.samples : Samples();
  }

  FakeAudioBackend backend_;
  std::unique_ptr<RecordingEngine> engine_;
};

// 0, 1, 2 ... as samples (wrapping), so that a test sees which samples it got.
inline Samples Ramp(size_t count, int first = 1) {
  Samples out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>((first + static_cast<int>(i)) % 30000);
  return out;
}

// What the engine's capture callback sees of the samples delivered to a capture device just opened:
// miniaudio's period of silence first (periodSamples: the period's frames times the channels).
inline Samples AfterOpening(const Samples& delivered, size_t periodSamples) {
  Samples out(periodSamples, 0);
  out.insert(out.end(), delivered.begin(), delivered.end());
  return out;
}

}  // namespace nerim::test::voice
