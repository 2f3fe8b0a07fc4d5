#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Timer.h"

namespace {

uint32_t g_fakeNow = 0;
uint32_t FakeNow() {
  return g_fakeNow;
}

// Drives the clock from a settable time instead of the system's.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fakeNow = 0;
    ELTimer_SetTimeSource(FakeNow);
  }
  void TearDown() override { ELTimer_SetTimeSource(nullptr); }
};

TEST_F(ClockTest, FixedStepsAlternateSeventeenAndSixteen) {
  g_fakeNow = 5000;
  CTimer timer;
  timer.UseCustomTime();
  EXPECT_EQ(timer.GetElapsedMilliecond(), 16u);  // before the first step
  timer.Adjust(1000);

  struct Step {
    uint32_t now;  // the system time when the step is taken: must not matter
    uint32_t current;
    uint32_t elapsed;
  };
  const Step kSteps[] = {
      {5001, 1017, 17}, {9999, 1033, 16}, {5000, 1050, 17}, {0, 1066, 16}, {123, 1083, 17}, {7, 1099, 16},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.current);
    g_fakeNow = s.now;
    timer.Advance();
    EXPECT_EQ(timer.GetCurrentMillisecond(), s.current);
    EXPECT_FLOAT_EQ(timer.GetCurrentSecond(), static_cast<float>(s.current) / 1000.0f);
    EXPECT_EQ(timer.GetElapsedMilliecond(), s.elapsed);
    EXPECT_FLOAT_EQ(timer.GetElapsedSecond(), static_cast<float>(s.elapsed) / 1000.0f);
  }
}

TEST_F(ClockTest, FixedStepsStartFromTheEngineClock) {
  struct Case {
    const char* name;
    int stepsBefore;  // advances taken before SetBaseTime
    uint32_t expected;
  };
  // The engine clock reads 2500 - 1000 = 1500 when the fixed-step clock restarts.
  const Case kCases[] = {
      {"fresh clock", 0, 1517},
      {"after an even number of steps", 2, 1517},
      {"after an odd number of steps", 3, 1516},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_fakeNow = 1000;
    CTimer timer;
    timer.UseCustomTime();
    for (int i = 0; i < c.stepsBefore; ++i) timer.Advance();
    timer.SetBaseTime();
    EXPECT_EQ(timer.GetCurrentMillisecond(), 0u);
    g_fakeNow = 2500;
    timer.Advance();
    EXPECT_EQ(timer.GetCurrentMillisecond(), c.expected);
  }
}

TEST_F(ClockTest, AdjustMovesTimeWithoutTouchingTheSteps) {
  CTimer timer;
  timer.UseCustomTime();
  timer.Adjust(1000);
  timer.Advance();  // 1017
  timer.Adjust(50);
  EXPECT_EQ(timer.GetCurrentMillisecond(), 1067u);
  EXPECT_EQ(timer.GetElapsedMilliecond(), 17u);
  timer.Advance();
  EXPECT_EQ(timer.GetCurrentMillisecond(), 1083u);
  // Adjusted back to 0, the next step restarts from the engine clock (0 here).
  timer.Adjust(-1083);
  timer.Advance();
  EXPECT_EQ(timer.GetCurrentMillisecond(), 17u);
}

TEST_F(ClockTest, RealTimeElapsedFollowsTheSystemClock) {
  g_fakeNow = 40000;
  CTimer timer;

  struct Step {
    uint32_t now;
    uint32_t current;
    uint32_t elapsed;
  };
  const Step kSteps[] = {
      {40100, 100, 0},  // first advance after construction
      {40133, 133, 33},
      {40133, 133, 0},  // no time passed
      {41133, 1133, 1000},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.now);
    g_fakeNow = s.now;
    timer.Advance();
    EXPECT_EQ(timer.GetElapsedMilliecond(), s.elapsed);
    EXPECT_EQ(timer.GetCurrentMillisecond(), s.current);
  }
  // Current time is read live, elapsed time only at the last advance.
  g_fakeNow = 42000;
  EXPECT_EQ(timer.GetCurrentMillisecond(), 2000u);
  EXPECT_FLOAT_EQ(timer.GetCurrentSecond(), 2.0f);
  EXPECT_EQ(timer.GetElapsedMilliecond(), 1000u);
  EXPECT_FLOAT_EQ(timer.GetElapsedSecond(), 1.0f);
}

TEST_F(ClockTest, ArithmeticWrapsAtTwoToTheThirtyTwo) {
  g_fakeNow = 0xFFFFFF00u;
  CTimer timer;
  g_fakeNow = 0xFFFFFFF0u;
  timer.Advance();
  EXPECT_EQ(timer.GetCurrentMillisecond(), 0xF0u);
  g_fakeNow = 0x00000100u;  // the system clock wrapped
  EXPECT_EQ(ELTimer_GetMSec(), 0x200u);
  timer.Advance();
  EXPECT_EQ(timer.GetElapsedMilliecond(), 0x110u);

  // A server clock near its wrap keeps a correct estimate across it.
  ELTimer_SetServerMSec(0xFFFFFF9Cu);
  g_fakeNow += 500;
  EXPECT_EQ(ELTimer_GetServerMSec(), 0xFFFFFF9Cu + 500u);
  EXPECT_EQ(ELTimer_GetServerMSec(), 400u);
}

TEST_F(ClockTest, ServerTimeEstimate) {
  g_fakeNow = 100;
  CTimer timer;
  timer.UseCustomTime();
  timer.Adjust(7000);  // game clock C = 7000

  ELTimer_SetServerMSec(900000);
  timer.Adjust(500);
  EXPECT_EQ(ELTimer_GetServerMSec(), 900500u);

  // Zero is not a server time: the recorded pair stays.
  ELTimer_SetServerMSec(0);
  EXPECT_EQ(ELTimer_GetServerMSec(), 900500u);

  // The frame estimate uses the engine clock stored at the start of the frame.
  g_fakeNow = 100 + 7200;
  ELTimer_SetFrameMSec();
  EXPECT_EQ(ELTimer_GetFrameMSec(), 7200u);
  g_fakeNow = 100 + 9999;
  EXPECT_EQ(ELTimer_GetFrameMSec(), 7200u);
  EXPECT_EQ(ELTimer_GetServerFrameMSec(), 900200u);
}

TEST_F(ClockTest, MatchClock) {
  for (bool realTime : {true, false}) {
    SCOPED_TRACE(realTime ? "real time" : "fixed steps");
    CTimer timer;
    if (!realTime) timer.UseCustomTime();

    timer.Advance();  // not running: nothing counted
    timer.m_bChampionLeagueTime = true;
    const float kExpected[] = {0.017f, 0.033f, 0.050f, 0.066f};
    for (float expected : kExpected) {
      timer.Advance();
      EXPECT_FLOAT_EQ(timer.m_fChampionLeagueTime, expected);
    }

    timer.ResetChampionLeagueTime();
    EXPECT_FALSE(timer.m_bChampionLeagueTime);
    EXPECT_EQ(timer.m_fChampionLeagueTime, 0.0f);
    timer.Advance();
    timer.Advance();
    EXPECT_EQ(timer.m_fChampionLeagueTime, 0.0f);

    // Restarted, the steps begin again with 17.
    timer.m_bChampionLeagueTime = true;
    timer.Advance();
    EXPECT_FLOAT_EQ(timer.m_fChampionLeagueTime, 0.017f);
  }
}

// Runs in a freshly started copy of the test binary, where no clock was ever made.
TEST(ClockStartTest, EngineClockIsTheRawSystemTimeBeforeTheClockExists) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        g_fakeNow = 123456;
        ELTimer_SetTimeSource(FakeNow);
        const bool before = ELTimer_GetMSec() == 123456u;
        std::optional<CTimer> timer;
        timer.emplace();
        g_fakeNow = 123460;
        const bool after = ELTimer_GetMSec() == 4u;
        std::exit(before && after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// In every build: a server-time call without the clock stops at the check, not on a null pointer.
TEST(ClockStartTest, ServerTimeNeedsTheClock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* kMessage = "Singleton.h:[0-9]+: instance: Assertion `ms_singleton' failed";
  EXPECT_DEATH(ELTimer_SetServerMSec(5), kMessage);
  EXPECT_DEATH(ELTimer_GetServerMSec(), kMessage);
}

TEST(ClockStartTest, DefaultSourceIsTimeGetTime) {
  ELTimer_SetTimeSource(nullptr);
  const DWORD before = timeGetTime();
  CTimer timer;
  const uint32_t engine = ELTimer_GetMSec();
  const DWORD after = timeGetTime();
  EXPECT_LE(engine, after - before);
}

}  // namespace
