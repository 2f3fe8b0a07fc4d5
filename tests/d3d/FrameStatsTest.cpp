// Frame accounting, the once-a-second poll of the option files, the statistics file and the
// frame limiter, driven by an injected clock (no test waits on real time).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <sstream>
#include <string>

#include "D3dGameThread.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_egl.h"

namespace {

using nerim::test::TempDir;

// Only moves forward across tests: the frame statics remember the last poll.
std::atomic<double> g_now{1e9};
// Both the test thread and the game thread read and move this clock, which is why g_now is atomic.
// Its values are taken as milliseconds.
double FakeNow() {
  return g_now.load();
}

// Statistics file "k=v k=v ..." as a map.
std::map<std::string, std::string> ParseStats(const std::string& text) {
  // Words without '=' are dropped and a repeated key keeps its last value. The tests look keys up
  // with operator[], so a missing key yields an empty string and fails the comparison.
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    const size_t eq = item.find('=');
    if (eq != std::string::npos) out[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return out;
}

class FrameStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake clock has to be in place before the first Present, or the first interval would be
    // measured against a different time source.
    zd3d::Stats_SetClock(FakeNow);
    cwd_ = std::make_unique<nerim::test::ScopedCwd>(dir_.path());
    // A long pause: the next present only restarts the interval, and the poll is due.
    Present(1e7);
  }
  void TearDown() override {
    // The working directory is released here, while dir_ still exists. The member order gives the
    // same sequence on destruction, because cwd_ is declared after dir_.
    cwd_.reset();
    zd3d::Stats_SetClock(nullptr);
  }
  static void Present(double afterMs) {
    g_now = g_now.load() + afterMs;
    zd3d::Stats_OnPresent();
  }
  // Restarts the interval and presents one counted frame, which polls the option files.
  static void PresentAndPoll() {
    // 1e7 ms is far above the 2000 ms limit for a counted frame, so this present adds nothing to
    // the counters, yet it leaves the one-second poll overdue for the 16 ms frame that follows.
    Present(1e7);
    Present(16);
  }

  TempDir dir_;
  std::unique_ptr<nerim::test::ScopedCwd> cwd_;
};

// The counters run on across the whole process, so each case compares differences from a snapshot.
// The slow limit is exclusive: 100 ms is not slow and 150 ms is. A 600 ms frame raises both slow
// counters.
TEST_F(FrameStatsTest, CountsFrameIntervalsAndSkipsPausesAndClockSteps) {
  struct Case {
    const char* name;
    double afterMs;
    uint64_t frames, slow100, slow500;
    double frameMs;
  };
  const Case kCases[] = {
      {"ordinary frame", 16, 1, 0, 0, 16},
      {"just 100 ms", 100, 1, 0, 0, 100},
      {"slow frame", 150, 1, 1, 0, 150},
      {"very slow frame", 600, 1, 1, 1, 600},
      {"2000 ms still counts", 2000, 1, 1, 1, 2000},
      {"above 2000 ms is a pause", 2000.5, 0, 0, 0, 0},
      {"clock did not move", 0, 0, 0, 0, 0},
      {"clock went back", -5, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Sets a fresh starting point, so c.afterMs alone is the interval being measured. It also
    // carries the clock well past the case that moved it back by 5 ms.
    Present(1e7);
    const zd3d::Stats before = zd3d::g_stats;
    Present(c.afterMs);
    EXPECT_EQ(zd3d::g_stats.frames - before.frames, c.frames);
    EXPECT_EQ(zd3d::g_stats.slow100 - before.slow100, c.slow100);
    EXPECT_EQ(zd3d::g_stats.slow500 - before.slow500, c.slow500);
    EXPECT_DOUBLE_EQ(zd3d::g_stats.frame_ms - before.frame_ms, c.frameMs);
  }
  // The frame after an uncounted one is measured from it, not from the one before.
  Present(1e7);
  const uint64_t frames = zd3d::g_stats.frames;
  Present(16);
  EXPECT_EQ(zd3d::g_stats.frames, frames + 1);
}

// An out-of-range or unreadable value behaves like an absent file: no limit, and 100 percent. The
// value 999 is the exception, as it also gives 100 percent but turns the native flag on.
TEST_F(FrameStatsTest, OptionFilesAreReadWithTheirRanges) {
  struct Case {
    const char* name;
    const char* fps;    // null: no file
    const char* res3d;  // null: no file
    int fpsLimit, percent, native;
  };
  const Case kCases[] = {
      {"no files", nullptr, nullptr, 0, 100, 0},
      {"lowest accepted", "10", "40", 10, 40, 0},
      {"highest accepted", "120", "100", 120, 100, 0},
      {"below range", "9", "39", 0, 100, 0},
      {"above range", "121", "101", 0, 100, 0},
      {"native scene", "60\n", "999", 60, 100, 1},
      {"unreadable", "sessenta", "", 0, 100, 0},
      {"blanks before the number", "  30 fps", "\n 75", 30, 75, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Files of the previous case must go first, since a null entry means that the file is absent
    // and not that it is empty.
    std::remove("nerim-fps.cfg");
    std::remove("nerim-res3d.cfg");
    if (c.fps) dir_.write("nerim-fps.cfg", c.fps);
    if (c.res3d) dir_.write("nerim-res3d.cfg", c.res3d);
    PresentAndPoll();
    EXPECT_EQ(zd3d::g_scenePercent, c.percent);
    EXPECT_EQ(zd3d::g_sceneNative, c.native);
    // The poll that reads the options also rewrites the statistics file, so the new values can be
    // read back at once. The frame limit is checked through this file alone.
    auto stats = ParseStats(dir_.read("nerim-gl-stats.txt"));
    EXPECT_EQ(stats["fps_limit"], std::to_string(c.fpsLimit));
    EXPECT_EQ(stats["res3d"], std::to_string(c.percent));
    EXPECT_EQ(stats["scene_native"], std::to_string(c.native));
  }
  // The parsed options live in globals that outlast the fixture, so a last poll without files puts
  // the defaults back for the next test.
  std::remove("nerim-fps.cfg");
  std::remove("nerim-res3d.cfg");
  PresentAndPoll();
}

TEST_F(FrameStatsTest, PollsAtMostOnceASecond) {
  dir_.write("nerim-res3d.cfg", "50");
  PresentAndPoll();
  ASSERT_EQ(zd3d::g_scenePercent, 50);
  dir_.write("nerim-res3d.cfg", "60");
  for (int i = 0; i < 61; ++i) Present(16);  // 976 ms after the poll
  EXPECT_EQ(zd3d::g_scenePercent, 50);
  // The trailing space keeps the search from matching a longer number that merely starts with 50.
  EXPECT_NE(dir_.read("nerim-gl-stats.txt").find("res3d=50 "), std::string::npos);
  // 61 * 16 = 976, and 24 more make exactly 1000 ms, so a full second is already enough for the
  // next poll.
  Present(24);  // 1000 ms
  EXPECT_EQ(zd3d::g_scenePercent, 60);
  EXPECT_NE(dir_.read("nerim-gl-stats.txt").find("res3d=60 "), std::string::npos);
  std::remove("nerim-res3d.cfg");
  PresentAndPoll();
  EXPECT_EQ(zd3d::g_scenePercent, 100);
}

TEST_F(FrameStatsTest, StatisticsFileHoldsTheCountersAndTimers) {
  {
    // The inner scope ends the timer before the poll, so its figures are already in g_stats when
    // the file is written.
    zd3d::StatTimer timer(zd3d::kStatRead);
    // 4095 bytes is one short of 4 KB. The file's figure is the byte total divided by 1024 and
    // rounded down.
    timer.bytes = 3 * 1024 + 1023;
    g_now = g_now.load() + 2.25;
  }
  PresentAndPoll();
  ASSERT_TRUE(dir_.exists("nerim-gl-stats.txt"));
  EXPECT_FALSE(dir_.exists("nerim-gl-stats.txt.tmp"));
  const std::string text = dir_.read("nerim-gl-stats.txt");
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // check.
  EXPECT_EQ(text.rfind("frames=", 0), 0u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto stats = ParseStats(text);
  const zd3d::Stats& s = zd3d::g_stats;
  EXPECT_EQ(stats["frames"], std::to_string(s.frames));
  EXPECT_EQ(stats["slow100"], std::to_string(s.slow100));
  EXPECT_EQ(stats["slow500"], std::to_string(s.slow500));
  EXPECT_EQ(stats["draws"], std::to_string(s.draws));
  EXPECT_EQ(stats["ring_wraps"], std::to_string(s.ring_wraps));
  // The names must stand in the order of the kStat values, because k indexes both this array and
  // the counters in g_stats.
  const char* kNames[] = {"swap", "tex", "prog", "buf", "ring", "read"};
  for (int k = 0; k < zd3d::kStatKinds; ++k) {
    SCOPED_TRACE(kNames[k]);
    const std::string name = kNames[k];
    ASSERT_EQ(stats.count(name + "_ms"), 1u);
    EXPECT_EQ(stats[name + "_n"], std::to_string(s.n[k]));
    EXPECT_EQ(stats[name + "_kb"], std::to_string(s.bytes[k] / 1024));
  }
  // The read timer's scope: its time, one count, its bytes.
  EXPECT_GE(s.ms[zd3d::kStatRead], 2.25);
  EXPECT_GE(s.n[zd3d::kStatRead], 1u);
  EXPECT_GE(s.bytes[zd3d::kStatRead], 3u * 1024 + 1023);
}

TEST_F(FrameStatsTest, UnwritableStatisticsFileKeepsThePreviousOne) {
  dir_.write("nerim-res3d.cfg", "70");
  PresentAndPoll();
  const std::string previous = dir_.read("nerim-gl-stats.txt");
  ASSERT_NE(previous.find("res3d=70 "), std::string::npos);
  // A directory holding the temporary name makes opening it as a file fail, whatever rights the
  // user running the test has.
  ASSERT_EQ(mkdir("nerim-gl-stats.txt.tmp", 0700), 0);  // the temporary name cannot be a file
  dir_.write("nerim-res3d.cfg", "80");
  PresentAndPoll();
  EXPECT_EQ(zd3d::g_scenePercent, 80) << "the options are still polled";
  EXPECT_EQ(dir_.read("nerim-gl-stats.txt"), previous);
  // The name must be free again before the last poll, which writes the statistics with the default
  // options.
  rmdir("nerim-gl-stats.txt.tmp");
  std::remove("nerim-res3d.cfg");
  PresentAndPoll();
}

TEST_F(FrameStatsTest, StatTimerAddsItsScopeToItsKind) {
  const zd3d::Stats before = zd3d::g_stats;
  {
    zd3d::StatTimer timer(zd3d::kStatTex);
    timer.bytes = 4096;
    // Moving the clock inside the scope is what gives the timer its 12.5 ms, which are added when
    // the scope closes.
    g_now = g_now.load() + 12.5;
  }
  EXPECT_DOUBLE_EQ(zd3d::g_stats.ms[zd3d::kStatTex] - before.ms[zd3d::kStatTex], 12.5);
  EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatTex] - before.n[zd3d::kStatTex], 1u);
  EXPECT_EQ(zd3d::g_stats.bytes[zd3d::kStatTex] - before.bytes[zd3d::kStatTex], 4096u);
  EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatProg], before.n[zd3d::kStatProg]) << "other kinds untouched";
}

TEST_F(FrameStatsTest, LimiterWaitsOutTheRestOfTheFrame) {
  auto& game = nerim::test::D3dGameThread::Get();
  ASSERT_EQ(game.init().result, 1);
  nerim::host::NativeWindow* window = nerim::host::NativeWindow_CreateHeadless(8, 8);
  // Window and swap calls go through game.Run so that they all happen on the one game thread. An
  // ASSERT inside the lambda leaves only the lambda, not the test.
  game.Run([window] { ASSERT_EQ(zd3d::Egl_AttachWindow(reinterpret_cast<ANativeWindow*>(window)), 1); });

  struct Case {
    const char* name;
    const char* fps;  // null: no file
    double sinceLastSwap;
    // The result is cut to whole milliseconds: 1000 / 120 - 4 = 4.33 gives 4, and 1000 / 60 - 4 -
    // 2 = 10.67 gives 10. A negative rest, as with 13 ms spent at 60, gives 0.
    uint32_t waitMs;
  };
  // The limiter aims 4 ms ahead of the ideal frame time: wait = 1000 / fps - 4 - elapsed.
  const Case kCases[] = {
      {"no limit", nullptr, 0, 0},
      {"limit 120", "120", 0, 4},
      {"limit 60, 2 ms spent", "60", 2, 10},
      {"frame already long enough", "60", 13, 0},
      {"limit 10", "10", 50, 46},
      {"out of range means no limit", "121", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::remove("nerim-fps.cfg");
    if (c.fps) dir_.write("nerim-fps.cfg", c.fps);
    PresentAndPoll();
    // 99 matches no expected wait, so a lambda that stops early at a failed swap also fails the
    // comparison below.
    uint32_t wait = 99;
    game.Run([&] {
      ASSERT_EQ(zd3d::Egl_Swap(), 1);
      // The time between the two swaps plays the part of the frame's work. The clock then stands
      // still until the wait is read.
      g_now = g_now.load() + c.sinceLastSwap;
      ASSERT_EQ(zd3d::Egl_Swap(), 1);
      wait = zd3d::Egl_LimitWaitMs();
    });
    EXPECT_EQ(wait, c.waitMs);
  }
  std::remove("nerim-fps.cfg");
  PresentAndPoll();
  // The window is detached on the game thread before it is destroyed, so the renderer no longer
  // holds it at that point.
  game.Run([] { zd3d::Egl_DetachWindow(); });
  nerim::host::NativeWindow_Destroy(window);
}

}  // namespace
