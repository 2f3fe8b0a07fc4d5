// The sound engine on miniaudio's null backend (the tests have no audio output): its device and
// clock run for real, the monotonic clock of drop reports and the watchdog is the test's, and the
// PCM clock can be stalled. Sounds are sine tones of our writer, read through the pack manager
// from loose files of a data directory of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "SoundEngine.h"
#include "TempDir.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "writers/SoundWriters.h"

namespace {

using nerim::test::ScopedCwd;
using nerim::test::TempDir;
using nerim::test::WavTone;
using nerim::test::WriteWavTone;

// Runs a table of scenarios, each against a fresh world built in the test body, so voices, caches
// and volumes start anew. The engine reads time only through replaceable static hooks that return
// the globals below: a scenario moves those globals, calls the engine's update and checks the
// voices, volumes and log lines that result. The hooks and globals outlive a world, so its
// constructor sets the clocks and its destructor takes all hooks back. Initialising the engine is
// left to the test body, because one scenario has to make it fail. Times on this clock are in
// nanoseconds.
constexpr uint64_t kSecond = 1000000000ull;
// One update's step. Fades count updates and not time, so a run of 30 * kFrame means exactly 30
// fade steps, whatever a second holds.
constexpr uint64_t kFrame = 16000000ull;  // 16 ms

// Moves only when a scenario or a run adds to it, so intervals such as the 10 s of the drop report
// are exact.
uint64_t g_now = 0;
uint64_t FakeNow() {
  return g_now;
}
// Game time in milliseconds, separate from g_now: running updates does not move it, and the
// motion-sound gate is tested by setting it directly.
uint32_t g_gameMs = 0;
uint32_t FakeGameMs() {
  return g_gameMs;
}
// Ignores the engine and gives the same value each time, which the watchdog takes for a device
// that has stopped consuming samples.
uint64_t StalledPcm(ma_engine*) {
  return 7;
}
// The device's clock as it would run on the test clock (the real one runs on real time, which
// hardly moves while the test clock jumps by seconds).
uint64_t MovingPcm(ma_engine*) {
  // One 16 ms frame moves the result by 16,000, so each look of the watchdog sees progress.
  return g_now / 1000;
}
// Leaves the engine structure untouched and fails at once; the code is the -203 that the failed
// start scenario expects in the log.
ma_result FailingInit(const ma_engine_config*, ma_engine*) {
  return MA_NO_BACKEND;
}

// Copies by range, so zero bytes inside the wave data are kept.
std::string Bytes(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// Counts occurrences that do not overlap, going on behind each match. The text looked for must not
// be empty, or the search would stay at one position for ever.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A data directory with tones, its pack manager, the game clock, and an engine on the test clock.
class SoundWorld {
 public:
  SoundWorld() {
    // Long enough to still play when a test looks; short ones end while it runs.
    const std::string longTone = Bytes(WriteWavTone(WavTone{5.0, 440.0, 8000, 0.5}));
    dir_.write("sound/long.wav", longTone);
    dir_.write("sound/other.wav", longTone);
    dir_.write("music/a.wav", longTone);
    dir_.write("music/b.wav", longTone);
    // Starts with the RIFF tag but is no wave file: it is found and read, and fails only at the
    // decoder.
    dir_.write("sound/broken.wav", "RIFF not a wave file");
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    // The globals keep what the scenario before left in them, so both clocks are put back to a
    // fixed start here.
    g_now = 100 * kSecond;
    g_gameMs = 0;
    // The time source goes in before the timer is made, so that the timer starts on game time 0
    // and not on the real clock.
    ELTimer_SetTimeSource(FakeGameMs);
    timer_ = std::make_unique<CTimer>();
    packs_ = std::make_unique<CVornPackManager>();
    SoundEngine::SetClock(FakeNow);
    SoundEngine::SetPcmClock(MovingPcm);
    // Only constructed here. The engine is initialised later, so that a scenario can still replace
    // the init hook.
    engine_ = std::make_unique<SoundEngine>();
  }
  ~SoundWorld() {
    // The engine goes first, while the pack manager, the clocks and the directory it may use still
    // exist.
    engine_.reset();
    SoundEngine::SetClock(nullptr);
    SoundEngine::SetPcmClock(nullptr);
    // The hook is static: left in place, the failing init would also make the next scenario's
    // start fail.
    SoundEngine::SetEngineInit(nullptr);
    packs_.reset();
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
    // Leaves the data directory before dir_ deletes it; dir_ is destroyed only after this body.
    cwd_.reset();
  }

  SoundEngine& engine() { return *engine_; }
  const TempDir& dir() const { return dir_; }

  // Updates once a frame for the given time; the trace lines they wrote.
  std::string Run(uint64_t duration) {
    // Google Test allows one stderr capture at a time, so a scenario must end its own capture
    // before it calls this.
    testing::internal::CaptureStderr();
    // The clock moves before the update, and a part of a frame counts as a whole one: 1 s is 62.5
    // frames and gives 63 updates.
    for (uint64_t t = 0; t < duration; t += kFrame) {
      g_now += kFrame;
      engine_->Update();
    }
    return testing::internal::GetCapturedStderr();
  }
  // The moments (test clock) at which updates over the duration restarted the device.
  std::vector<uint64_t> Restarts(uint64_t duration) {
    std::vector<uint64_t> at;
    for (uint64_t t = 0; t < duration; t += kFrame) {
      g_now += kFrame;
      // Captures each update by itself, which ties the log line to the moment it was written. The
      // text looked for must match the engine's message exactly.
      testing::internal::CaptureStderr();
      engine_->Update();
      if (testing::internal::GetCapturedStderr().find("dispositivo de audio parado, religado") !=
          std::string::npos)
        at.push_back(g_now);
    }
    return at;
  }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<SoundEngine> engine_;
};

// False for a null voice, so a play that was cut by distance can be compared without a check of
// its own.
bool Spatialized(MaSoundInstance* voice) {
  return voice && ma_sound_is_spatialization_enabled(voice->GetSound());
}

struct Scenario {
  const char* name;
  // Returns void, which the ASSERT macros need; a failed one leaves only the scenario's function.
  std::function<void(SoundWorld&)> run;
};

// Google Test finds this by argument type and prints the name for a failing scenario instead of
// the object's raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

const Scenario kScenarios[] = {
    {"130 simultaneous 3D sounds: 128 play, 2 are dropped, one report per 10 s",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       testing::internal::CaptureStderr();
       int played = 0;
       for (int i = 0; i < 130; ++i)
         if (e.PlaySound3D("sound/long.wav", 10.0f, 0.0f, 0.0f)) ++played;
       std::string log = testing::internal::GetCapturedStderr();
       EXPECT_EQ(played, 128);
       EXPECT_EQ(log, "");  // the first drop starts the report's 10 s
       for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) EXPECT_TRUE(e.GetInstance3D(i).IsPlaying()) << i;

       // Only the test clock jumps. The device plays in real time, so the 5 s tones still hold all
       // 128 slots.
       g_now += 10 * kSecond + 1;
       testing::internal::CaptureStderr();
       // This drop writes the report: 2 from the loop and this one make 3. The next falls into the
       // new 10 s and stays silent, so the log holds exactly one line.
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", 10.0f, 0.0f, 0.0f), nullptr);
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", 10.0f, 0.0f, 0.0f), nullptr);
       log = testing::internal::GetCapturedStderr();
       EXPECT_EQ(
           log,
           "Internal_GetInstance3D: No available sound slots (all 128 are playing), 3 sounds dropped in the "
           "last 10 s\n");
       // A stopped slot is taken again at once; the file was read once.
       e.StopAllSound3D();
       EXPECT_NE(e.PlaySound3D("sound/long.wav", 10.0f, 0.0f, 0.0f), nullptr);
       EXPECT_EQ(e.GetCachedFileCount(), 1u);
     }},
    {"distances: 5,000 plays and 5,000.1 does not; 499 centred and 500 spatialised; not-a-number cut",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       // Away from the origin on all axes, so a distance measured from the origin instead of the
       // listener would fail the cases.
       e.SetListenerPosition(100.0f, -200.0f, 50.0f);
       struct Case {
         float dx;
         bool plays;
         bool spatialized;
       } const kCases[] = {{5000.0f, true, true},
                           {5000.1f, false, false},
                           {499.0f, true, false},
                           {500.0f, true, true},
                           {0.0f, true, false}};
       for (const Case& c : kCases) {
         SCOPED_TRACE(c.dx);
         e.StopAllSound3D();
         // The offset lies on y alone: -200 + 5000 gives y = 4800, exactly 5,000 from the
         // listener. After the stop the same slot is taken again, so going from 5,000 to 499 also
         // shows that spatialisation is switched off on a used voice.
         MaSoundInstance* voice = e.PlaySound3D("sound/long.wav", 100.0f, -200.0f + c.dx, 50.0f);
         EXPECT_EQ(voice != nullptr, c.plays);
         EXPECT_EQ(Spatialized(voice), c.spatialized);
         if (voice) {
           const ma_vec3f at = ma_sound_get_position(voice->GetSound());
           EXPECT_FLOAT_EQ(at.y, c.dx);  // placed relative to the listener
           EXPECT_EQ(ma_sound_get_attenuation_model(voice->GetSound()), ma_attenuation_model_linear);
           EXPECT_FLOAT_EQ(ma_sound_get_max_distance(voice->GetSound()), 5000.0f);
         }
       }
       // Comparisons with not-a-number are false, so a plain "farther than 5,000" test would let
       // such a position through.
       const float nan = std::numeric_limits<float>::quiet_NaN();
       const float inf = std::numeric_limits<float>::infinity();
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", nan, 0.0f, 0.0f), nullptr);
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", 0.0f, inf, 0.0f), nullptr);
       // Now the sound's position is valid and the listener's is not; the distance is still not a
       // number.
       e.SetListenerPosition(nan, 0.0f, 0.0f);
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", 0.0f, 0.0f, 0.0f), nullptr);
     }},
    {"3D slots: a stopped slot is reused for its own file first, then any idle slot",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       MaSoundInstance* a = e.PlaySound3D("sound/long.wav", 0, 0, 0);
       ASSERT_EQ(a, &e.GetInstance3D(0));
       e.StopAllSound3D();
       // No slot holds this file, so it takes the idle slot 0 and replaces what was loaded there.
       EXPECT_EQ(e.PlaySound3D("sound/other.wav", 0, 0, 0), &e.GetInstance3D(0));
       EXPECT_EQ(e.GetInstance3D(0).GetFileName(), "sound/other.wav");
       // Slot 0 is playing the other file, so this one is loaded into slot 1.
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", 0, 0, 0), &e.GetInstance3D(1));
       e.StopAllSound3D();
       // Both slots are idle now. Slot 1 wins over the lower slot 0 because it already holds this
       // file.
       EXPECT_EQ(e.PlaySound3D("sound/long.wav", 0, 0, 0), &e.GetInstance3D(1));
     }},
    {"PlaySound2D twice restarts one voice at the sound volume",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       e.SetSoundVolume(0.4f);
       ASSERT_TRUE(e.PlaySound2D("sound/long.wav"));
       MaSoundInstance* first = e.GetInstance2D("sound/long.wav");
       ASSERT_NE(first, nullptr);
       ASSERT_TRUE(e.PlaySound2D("sound/long.wav"));
       // The same pointer shows that a 2D voice is kept by its file name; a second voice would let
       // the sound overlap itself.
       EXPECT_EQ(e.GetInstance2D("sound/long.wav"), first);
       EXPECT_TRUE(first->IsPlaying());
       EXPECT_FLOAT_EQ(first->GetVolume(), 0.4f);
       EXPECT_FALSE(Spatialized(first));
       EXPECT_EQ(e.GetCachedFileCount(), 1u);
     }},
    {"a missing file is looked up and reported once; an undecodable one fails without a voice",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       testing::internal::CaptureStderr();
       EXPECT_EQ(e.PlaySound3D("sound/none.wav", 0, 0, 0), nullptr);
       EXPECT_FALSE(e.PlaySound2D("sound/none.wav"));
       EXPECT_EQ(e.PlaySound3D("sound/none.wav", 0, 0, 0), nullptr);
       std::string log = testing::internal::GetCapturedStderr();
       EXPECT_EQ(Count(log, "Failed to register file 'sound/none.wav' - not found."), 1u) << log;
       EXPECT_EQ(Count(log, "Failed to load sound from pack: sound/none.wav"), 1u) << log;
       // The total catches repeats in any wording: the second and third requests may not add
       // further lines of their own.
       EXPECT_EQ(Count(log, "\n"), 3u) << log;
       EXPECT_TRUE(e.IsMissingFile("sound/none.wav"));

       testing::internal::CaptureStderr();
       EXPECT_EQ(e.PlaySound3D("sound/broken.wav", 0, 0, 0), nullptr);
       log = testing::internal::GetCapturedStderr();
       EXPECT_NE(log.find("Failed to initialize decoder memory."), std::string::npos) << log;
       EXPECT_NE(log.find("InitFromBuffer failed for 'sound/broken.wav'"), std::string::npos) << log;
       // Slot 0 is the one a first 3D sound takes, and the failed load must leave it unused.
       EXPECT_FALSE(e.GetInstance3D(0).IsInitialized());
     }},
    {"sound names outside the data directory are refused in 2D and 3D, and reported once",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       // A tone in a directory beside the data directory: reachable by a relative and an absolute name.
       TempDir outside;
       // A real, playable tone, so a refusal comes from the name's place and not from a missing or
       // broken file.
       outside.write("tone.wav", Bytes(WriteWavTone(WavTone{5.0, 440.0, 8000, 0.5})));
       // The last part of the path, which "../" in front turns into a way from the data directory
       // to its neighbour.
       const std::string beside = outside.path().substr(outside.path().rfind('/') + 1);
       for (const std::string& name :
            {"../" + beside + "/tone.wav", outside.file("tone.wav"), "sound/../../" + beside + "/tone.wav"}) {
         SCOPED_TRACE(name);
         testing::internal::CaptureStderr();
         EXPECT_FALSE(e.PlaySound2D(name));
         EXPECT_EQ(e.PlaySound3D(name, 0, 0, 0), nullptr);
         EXPECT_FALSE(e.PlaySound2D(name));
         const std::string log = testing::internal::GetCapturedStderr();
         // Three requests in 2D and 3D share one report, because the refused name is remembered as
         // missing.
         EXPECT_EQ(Count(log, "refused sound '" + name + "': not inside the data directory"), 1u) << log;
         EXPECT_TRUE(e.IsMissingFile(name));
       }
       // Nothing from outside may have been read into the cache, not even before the refusal.
       EXPECT_EQ(e.GetCachedFileCount(), 0u);
       // Names inside it still play, an absolute one too.
       EXPECT_TRUE(e.PlaySound2D("sound/long.wav"));
       EXPECT_NE(e.PlaySound3D(w.dir().file("sound/other.wav"), 0, 0, 0), nullptr);
     }},
    {"volumes and fade targets that are not finite numbers are refused and change nothing",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       // Set before the fade starts, since setting the music volume ends a running fade.
       e.SetMusicVolume(0.5f);
       e.SetSoundVolume(0.25f);
       e.SetMasterVolume(0.75f);
       ASSERT_TRUE(e.FadeInMusic("music/a.wav", 0.5f, 1.5f));
       const int slot = e.GetCurrentMusicSlot();
       MaSoundInstance& a = e.GetMusicInstance(slot);
       const float step = a.GetFadeStep();
       for (const float bad :
            {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()}) {
         SCOPED_TRACE(bad);
         testing::internal::CaptureStderr();
         e.SetMusicVolume(bad);
         e.SetSoundVolume(bad);
         e.SetMasterVolume(bad);
         e.FadeOutMusic("music/a.wav", bad, 1.5f);
         EXPECT_FALSE(e.FadeInMusic("music/b.wav", bad, 1.0f));
         EXPECT_EQ(
             Count(testing::internal::GetCapturedStderr(), "refused a volume that is not a finite number"),
             5u);
         EXPECT_FLOAT_EQ(e.GetMusicVolume(), 0.5f);
         EXPECT_FLOAT_EQ(e.GetSoundVolume(), 0.25f);
         EXPECT_FLOAT_EQ(e.GetMasterVolume(), 0.75f);
         EXPECT_FLOAT_EQ(e.GetEngineVolume(), 0.75f);
         EXPECT_EQ(e.GetCurrentMusicSlot(), slot);
         EXPECT_FLOAT_EQ(a.GetFadeTarget(), 0.5f);
         EXPECT_FLOAT_EQ(a.GetFadeStep(), step);
       }
       // The fade still ends where it was going.
       w.Run(100 * kFrame);
       EXPECT_FLOAT_EQ(a.GetVolume(), 0.5f);
       EXPECT_FLOAT_EQ(a.GetFadeStep(), 0.0f);
     }},
    {"the motion-sound gate: a file with the check plays at most once in 0.3 s of game time",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       const std::vector<NSound::SSoundInstance> sounds = {{5, "sound/long.wav"}, {6, "sound/other.wav"}};
       g_gameMs = 1000;
       EXPECT_NE(e.UpdateSoundInstance(0, 0, 0, 5, &sounds, true), nullptr);
       // The frame number selects the entry, and the list holds only frames 5 and 6.
       EXPECT_EQ(e.UpdateSoundInstance(0, 0, 0, 4, &sounds, true), nullptr);  // no entry of that frame
       // 299 ms after the first play, just inside the gate.
       g_gameMs = 1299;
       EXPECT_EQ(e.UpdateSoundInstance(0, 0, 0, 5, &sounds, true), nullptr);
       EXPECT_NE(e.UpdateSoundInstance(0, 0, 0, 5, &sounds, false), nullptr);  // without the check
       EXPECT_NE(e.UpdateSoundInstance(0, 0, 0, 6, &sounds, true), nullptr);   // another file
       g_gameMs = 1301;
       // 301 ms after the first checked play but only 2 ms after the unchecked one, so a play
       // without the check does not restart the gate.
       MaSoundInstance* voice = e.UpdateSoundInstance(0, 0, 0, 5, &sounds, true);
       ASSERT_NE(voice, nullptr);
       EXPECT_EQ(voice->GetFileName(), "sound/long.wav");
     }},
    {"FadeInMusic of the playing file changes its fade; of another it cross-fades",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       ASSERT_TRUE(e.FadeInMusic("music/a.wav", 1.0f, 1.5f));
       EXPECT_EQ(e.GetCurrentMusicSlot(), 1);
       MaSoundInstance& a = e.GetMusicInstance(1);
       EXPECT_TRUE(a.IsPlaying());
       EXPECT_FLOAT_EQ(a.GetVolume(), 0.0f);
       // One step per update: 1 / (61 * 1.5) = 1 / 91.5, about 0.0109.
       EXPECT_FLOAT_EQ(a.GetFadeStep(), 1.0f / 61.0f / 1.5f);
       EXPECT_TRUE(ma_sound_is_looping(a.GetSound()));
       w.Run(30 * kFrame);
       EXPECT_NEAR(a.GetVolume(), 30.0f / 91.5f, 1e-4f);

       // The voice stands at 30 / 91.5, about 0.33, so a target of 0.2 turns the running fade
       // downwards without taking a new slot.
       ASSERT_TRUE(e.FadeInMusic("music/a.wav", 0.2f, 1.0f));
       EXPECT_EQ(e.GetCurrentMusicSlot(), 1);
       EXPECT_FLOAT_EQ(a.GetFadeTarget(), 0.2f);
       EXPECT_LT(a.GetFadeStep(), 0.0f);

       ASSERT_TRUE(e.FadeInMusic("MUSIC/B.WAV", 1.0f, 3.0f));  // any letter case
       EXPECT_EQ(e.GetCurrentMusicSlot(), 0);
       MaSoundInstance& b = e.GetMusicInstance(0);
       // The name is kept as it was asked for; letter case is ignored only in finding the file.
       EXPECT_EQ(b.GetFileName(), "MUSIC/B.WAV");
       EXPECT_FLOAT_EQ(a.GetFadeTarget(), 0.0f);
       // The old music leaves at the rate of 1.5 s from full volume, whatever its present volume
       // and although the new one takes 3 s to come in.
       EXPECT_FLOAT_EQ(a.GetFadeStep(), -1.0f / 61.0f / 1.5f);
       w.Run(92 * kFrame);  // 1.5 s at 61 updates a second
       EXPECT_FALSE(a.IsPlaying());
       EXPECT_FLOAT_EQ(a.GetVolume(), 0.0f);
       EXPECT_TRUE(b.IsPlaying());
       // 3 s are 183 updates, so after 92 of them the new music is about half way.
       EXPECT_NEAR(b.GetVolume(), 92.0f / 183.0f, 1e-4f);
     }},
    {"FadeOutMusic to 0 stops the voice; to a limit it keeps playing",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       // A fade time of 0 reaches the full volume with the next update.
       ASSERT_TRUE(e.FadeInMusic("music/a.wav", 1.0f, 0.0f));
       MaSoundInstance& a = e.GetMusicInstance(e.GetCurrentMusicSlot());
       w.Run(kFrame);
       EXPECT_FLOAT_EQ(a.GetVolume(), 1.0f);
       e.FadeOutMusic("music/a.wav", 0.3f, 1.5f);
       w.Run(100 * kFrame);
       EXPECT_FLOAT_EQ(a.GetVolume(), 0.3f);
       EXPECT_TRUE(a.IsPlaying());
       e.FadeOutMusic("music/other.wav", 0.0f, 1.5f);  // not this voice
       e.FadeOutMusic("music/a.wav", 0.0f, 1.5f);
       // From 0.3 at 1 / 91.5 an update, silence takes 0.3 * 91.5 = 27.45 updates: the voice still
       // plays after 27 and has stopped by 29.
       w.Run(27 * kFrame);
       EXPECT_TRUE(a.IsPlaying());
       w.Run(2 * kFrame);
       EXPECT_FALSE(a.IsPlaying());
       EXPECT_FLOAT_EQ(a.GetFadeStep(), 0.0f);
     }},
    {"music names outside the data directory are refused and change nothing",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       ASSERT_TRUE(e.FadeInMusic("music/a.wav", 1.0f, 1.0f));
       // The last name stays inside by its path but names no file, and is refused with the same
       // message.
       for (const char* name : {"../music/a.wav", "music/../../etc/passwd", "/etc/passwd", "music/"}) {
         SCOPED_TRACE(name);
         testing::internal::CaptureStderr();
         EXPECT_FALSE(e.FadeInMusic(name, 1.0f, 1.0f));
         EXPECT_NE(testing::internal::GetCapturedStderr().find("not inside the data directory"),
                   std::string::npos);
         EXPECT_EQ(e.GetCurrentMusicSlot(), 1);
         EXPECT_TRUE(e.GetMusicInstance(1).IsPlaying());
         // No update runs in this loop, so a step above 0 shows that the first fade is still under
         // way and was not touched.
         EXPECT_GT(e.GetMusicInstance(1).GetFadeStep(), 0.0f);
       }
       EXPECT_TRUE(e.FadeInMusic(w.dir().file("music/b.wav"), 1.0f, 1.0f));  // absolute, inside
       testing::internal::CaptureStderr();
       // Passes the check of the name and fails only when the file is opened, hence the other
       // message.
       EXPECT_FALSE(e.FadeInMusic("music/none.wav", 1.0f, 1.0f));
       EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to initialize sound file decoder."),
                 std::string::npos);
     }},
    {"SetMusicVolume of 2 stores 1, of -1 stores 0, and stops the current music's fade",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       ASSERT_TRUE(e.FadeInMusic("music/a.wav", 1.0f, 1.5f));
       MaSoundInstance& a = e.GetMusicInstance(e.GetCurrentMusicSlot());
       // The fade has just begun at volume 0. The call clamps the value, gives it to the voice at
       // once and clears the step, so no later update can move it.
       e.SetMusicVolume(2.0f);
       EXPECT_FLOAT_EQ(e.GetMusicVolume(), 1.0f);
       EXPECT_FLOAT_EQ(a.GetVolume(), 1.0f);
       EXPECT_FLOAT_EQ(a.GetFadeStep(), 0.0f);
       e.SetMusicVolume(-1.0f);
       EXPECT_FLOAT_EQ(e.GetMusicVolume(), 0.0f);
       EXPECT_FLOAT_EQ(a.GetVolume(), 0.0f);
       e.SetSoundVolume(7.0f);
       EXPECT_FLOAT_EQ(e.GetSoundVolume(), 1.0f);
     }},
    {"the master fades: to silence over 61 updates, to at most 0.35, back over 244",
     [](SoundWorld& w) {
       SoundEngine& e = w.engine();
       // The steps add up to the target within a float's rounding: one more update lands on it.
       e.SaveVolume(true);
       w.Run(30 * kFrame);
       // 30 steps of 1 / 61 down from 1 leave 31 / 61, about 0.51.
       EXPECT_NEAR(e.GetEngineVolume(), 31.0f / 61.0f, 1e-4f);
       w.Run(31 * kFrame);
       EXPECT_NEAR(e.GetEngineVolume(), 0.0f, 1e-5f);
       w.Run(kFrame);
       EXPECT_FLOAT_EQ(e.GetEngineVolume(), 0.0f);
       EXPECT_FLOAT_EQ(e.GetMasterFadeStep(), 0.0f);
       e.RestoreVolume();
       // 244 is 4 * 61, so the way back is four times as slow as the way to silence.
       w.Run(244 * kFrame);
       EXPECT_NEAR(e.GetEngineVolume(), 1.0f, 1e-5f);
       w.Run(kFrame);
       EXPECT_FLOAT_EQ(e.GetEngineVolume(), 1.0f);
       EXPECT_FLOAT_EQ(e.GetMasterFadeStep(), 0.0f);
       e.SaveVolume(false);
       // From 1 to 0.35 is 0.65 in at most 119 updates, a step of at least 0.0055.
       w.Run(119 * kFrame);
       EXPECT_FLOAT_EQ(e.GetEngineVolume(), 0.35f);
       e.SetMasterVolume(0.2f);
       EXPECT_FLOAT_EQ(e.GetEngineVolume(), 0.2f);
       e.SaveVolume(false);
       // The volume is already below 0.35, so the target stays at 0.2: this fade may lower the
       // master but not raise it.
       EXPECT_FLOAT_EQ(e.GetMasterFadeTarget(), 0.2f);
     }},
    {"a stalled PCM clock restarts the device 3 s after its last progress, at most once a second",
     [](SoundWorld& w) {
       SoundEngine::SetPcmClock(StalledPcm);
       const uint64_t start = g_now;
       const std::vector<uint64_t> at = w.Restarts(10 * kSecond);
       // A second is first passed after 63 frames, 1.008 s, which puts the restarts near 4.03 s
       // and 7.06 s; the next, near 10.08 s, lies beyond the run.
       ASSERT_EQ(at.size(), 2u);  // near 4 s and 7 s
       // The first check sees the clock's value as progress; the device is restarted 3 s later.
       EXPECT_GE(at[0] - start, 4 * kSecond);
       // A restart starts the 3 s again, so a clock that stays stalled does not restart the device
       // at each check.
       for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 3 * kSecond);
       ma_device* device = ma_engine_get_device(w.engine().GetEngine());
       EXPECT_EQ(ma_device_get_state(device), ma_device_state_started);
     }},
    {"a stopped device is started again at the next check, once",
     [](SoundWorld& w) {
       w.Run(2 * kSecond);
       // Stops the device behind the engine's back. The test's PCM clock keeps moving, so the
       // watchdog has to notice the device's state and not a stall.
       ASSERT_EQ(ma_engine_stop(w.engine().GetEngine()), MA_SUCCESS);
       // Three seconds hold several checks; only the first finds the device stopped.
       EXPECT_EQ(w.Restarts(3 * kSecond).size(), 1u);
       EXPECT_EQ(ma_device_get_state(ma_engine_get_device(w.engine().GetEngine())), ma_device_state_started);
     }},
    {"30 s of suspension does not restart a healthy device",
     [](SoundWorld& w) {
       SoundEngine::SetPcmClock(StalledPcm);  // no progress is seen after the first check
       EXPECT_TRUE(w.Restarts(2 * kSecond).empty());
       // No update runs during the jump, as when the whole process was suspended; that time must
       // not count as a stall.
       g_now += 30 * kSecond;
       // About 1 s of stall before the jump and 2.5 s after it would pass the limit of 3 s, so the
       // count has to begin again after the gap.
       EXPECT_TRUE(w.Restarts(2500000000ull).empty());
     }},
    {"a failed start leaves a silent session that keeps its volumes",
     [](SoundWorld& w) {
       // Must come before Initialize, which the test body leaves out for this scenario.
       SoundEngine::SetEngineInit(FailingInit);
       SoundEngine& silent = w.engine();
       testing::internal::CaptureStderr();
       EXPECT_FALSE(silent.Initialize());
       EXPECT_EQ(testing::internal::GetCapturedStderr(),
                 "SoundEngine::Initialize: Failed to initialize audio engine (error: -203)\n"
                 "SoundEngine::Initialize: Audio will be disabled for this session\n");
       EXPECT_FALSE(silent.IsInitialized());
       EXPECT_FALSE(silent.PlaySound2D("sound/long.wav"));
       EXPECT_EQ(silent.PlaySound3D("sound/long.wav", 0, 0, 0), nullptr);
       EXPECT_FALSE(silent.FadeInMusic("music/a.wav", 1.0f, 1.0f));
       silent.FadeOutAllMusic();
       silent.SetMusicVolume(0.5f);
       silent.SetSoundVolume(0.25f);
       silent.SetMasterVolume(0.75f);
       silent.SaveVolume(true);
       silent.Update();
       EXPECT_FLOAT_EQ(silent.GetMusicVolume(), 0.5f);
       EXPECT_FLOAT_EQ(silent.GetSoundVolume(), 0.25f);
       EXPECT_FLOAT_EQ(silent.GetMasterVolume(), 0.75f);
       // One update of the fade from 0.75 would still leave it well above 0, so the 0 is what a
       // session without an engine reports; the stored volumes above are kept.
       EXPECT_FLOAT_EQ(silent.GetEngineVolume(), 0.0f);
       EXPECT_EQ(silent.GetCachedFileCount(), 0u);
     }},
};

class SoundEngineTest : public testing::TestWithParam<Scenario> {};

TEST_P(SoundEngineTest, OnTheNullBackend) {
  SoundWorld world;
  // The words "failed start" in a scenario's name act as a switch: with them the scenario calls
  // Initialize itself. Renaming that scenario would start the engine before its failing init is in
  // place.
  if (std::string(GetParam().name).find("failed start") == std::string::npos) {
    ASSERT_TRUE(world.engine().Initialize());
    // Spends the first look here, so the watchdog scenarios count their seconds from a look that
    // has just happened.
    world.Run(kFrame);  // the watchdog's first look
  }
  GetParam().run(world);
}

// Google Test accepts only letters, digits and underscores in a test name, so any other character
// becomes an underscore. Names are cut at 60 characters, and the index at the end keeps two with
// the same beginning apart.
INSTANTIATE_TEST_SUITE_P(Scenarios, SoundEngineTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c && name.size() < 60; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name + "_" + std::to_string(info.index);
                         });

}  // namespace
