// The voice engine's game thread against its audio threads: the fake back end's capture and playback
// threads call back every 10 ms while the game thread processes, queues audio for 8 speakers, sets
// their volumes, switches capture on and off and restarts the engine, for two seconds. Run under
// ThreadSanitizer.
#include <chrono>
#include <thread>

#include "VoiceEngineFixture.h"
#include "writers/FlacWriters.h"

namespace nerim::test::voice {
namespace {

using VoiceThreadTest = VoiceEngineTest;

TEST_F(VoiceThreadTest, TheGameThreadMeetsTheAudioThreads) {
  tavik::SetClock(nullptr);  // the audio threads' heartbeats on the steady clock
  const Samples tone = flac::Tone(320, 440.0, -20.0);
  backend_.StartThreads(10, [&tone](std::vector<int16_t>* out, size_t count) {
    for (size_t i = 0; i < count; ++i) out->push_back(tone[i % tone.size()]);
  });
  engine_->setPlaybackDelay(50);
  ASSERT_TRUE(engine_->init(32000, 1));
  const Samples block = flac::Tone(1600, 300.0, -30.0);
  size_t chunks = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (unsigned i = 0; std::chrono::steady_clock::now() < end; ++i) {
    engine_->process();
    for (int s = 0; s < 8; ++s) {
      const std::string speaker = "speaker" + std::to_string(s);
      engine_->addSamples(speaker, block);
      engine_->setVolume(speaker, static_cast<float>((i + 10 * s) % 120));
    }
    if (i % 7 == 0) engine_->startRecording();
    if (i % 13 == 0) engine_->stopRecording();
    if (i % 97 == 96) {
      chunks += engine_->chunks.size();
      engine_->chunks.clear();
      engine_->destroy();
      engine_->init(32000, 1);
      engine_->startRecording();
    }
    engine_->isReady();
    engine_->isRecording();
    std::this_thread::yield();
  }
  chunks += engine_->chunks.size();
  engine_->destroy();
  backend_.StopThreads();
  EXPECT_GT(backend_.periods(FakeAudioBackend::kCapture), 0u);
  EXPECT_GT(backend_.periods(FakeAudioBackend::kPlayback), 0u);
  RecordProperty("chunks", static_cast<int>(chunks));
}

}  // namespace
}  // namespace nerim::test::voice
