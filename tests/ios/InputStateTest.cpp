#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "ZibarInput.h"

namespace {

class InputStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ZibarInput_Reset(); }

  static std::vector<SZibarTouch> Touches() {
    std::vector<SZibarTouch> out;
    for (int i = 0; i < ZibarInput_GetTouchCount(); ++i) {
      SZibarTouch t{};
      EXPECT_TRUE(ZibarInput_GetTouch(i, &t));
      out.push_back(t);
    }
    return out;
  }
};

TEST_F(InputStateTest, KeysAcceptOnlyScanCodesOneTo255) {
  struct Case {
    const char* name;
    unsigned code;
    int down;
    int index;  // byte to look at
    uint8_t expected;
  };
  const Case kCases[] = {
      {"zero is never set", 0, 1, 0, 0},
      {"escape", 1, 1, 1, 0x80},
      {"last code", 255, 1, 255, 0x80},
      {"any non-zero down means down", 28, 7, 28, 0x80},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarInput_Reset();
    ZibarInput_SetKey(c.code, c.down);
    uint8_t keys[256];
    ZibarInput_GetKeyboardState(keys);
    EXPECT_EQ(keys[c.index], c.expected);
  }

  // 256 would be one past the table: nothing may change.
  ZibarInput_Reset();
  ZibarInput_SetKey(256, 1);
  ZibarInput_SetKey(0xFFFFFFFFu, 1);
  uint8_t keys[256];
  ZibarInput_GetKeyboardState(keys);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(keys[i], 0) << i;

  ZibarInput_SetKey(14, 1);
  ZibarInput_SetKey(14, 0);
  ZibarInput_GetKeyboardState(keys);
  EXPECT_EQ(keys[14], 0);
}

// Steps on one hardware key (scan code 44): p press, r release, x release all keys, t text asked,
// T text no longer asked, R read (the key's value is kept, every other key must read up).
std::vector<uint8_t> RunKeySteps(const char* steps) {
  ZibarInput_Reset();
  std::vector<uint8_t> reads;
  for (const char* step = steps; *step; ++step) {
    uint8_t keys[256];
    switch (*step) {
      case 'p':
        ZibarInput_PressKey(44, 1);
        break;
      case 'r':
        ZibarInput_PressKey(44, 0);
        break;
      case 'x':
        ZibarInput_ReleaseAllKeys();
        break;
      case 't':
        ZibarInput_SetTextAsked(1);
        break;
      case 'T':
        ZibarInput_SetTextAsked(0);
        break;
      case 'R':
        ZibarInput_GetKeyboardState(keys);
        reads.push_back(keys[44]);
        keys[44] = 0;
        for (int i = 0; i < 256; ++i) EXPECT_EQ(keys[i], 0) << "only the key pressed: " << i;
        break;
    }
  }
  return reads;
}

// The keyboard is read once a frame: every press and release of a hardware key between two reads
// reaches the reads in order, one change a read, and a key held steadily reads the same.
TEST_F(InputStateTest, EveryChangeOfAHardwareKeyReachesTheReadsInOrder) {
  struct Case {
    const char* name;
    const char* steps;
    std::vector<uint8_t> reads;
  };
  const Case kCases[] = {
      {"a tap", "prRR", {0x80, 0}},
      {"held through a read, let go before the next", "pRrR", {0x80, 0}},
      {"held through two reads", "pRRrR", {0x80, 0x80, 0}},
      {"press, release, press between two reads", "prpRRRR", {0x80, 0, 0x80, 0x80}},
      {"a quick second press after a read that saw the key down", "pRrpRRR", {0x80, 0, 0x80, 0x80}},
      {"two taps between two reads", "prprRRRRR", {0x80, 0, 0x80, 0, 0}},
      {"a press told twice is one change", "ppRrrRR", {0x80, 0, 0}},
      {"a slow frame keeps four taps of a key",
       "prprprprprRRRRRRRRRR",
       {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0, 0}},
      {"and the key ends as the device has it",
       "prprprprprpRRRRRRRRR",
       {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0x80, 0x80}},
      {"losing the focus drops a tap not yet read", "prxR", {0}},
      {"losing the focus lets go a key read down", "pRrpxRR", {0x80, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunKeySteps(c.steps), c.reads);
  }

  // The on-screen keyboard's keys are set and cleared at once (its Return): no tap is kept for them.
  ZibarInput_Reset();
  ZibarInput_SetKey(28, 1);
  ZibarInput_SetKey(28, 0);
  uint8_t keys[256];
  ZibarInput_GetKeyboardState(keys);
  EXPECT_EQ(keys[28], 0);
  // Out of the table: nothing.
  ZibarInput_PressKey(0, 1);
  ZibarInput_PressKey(256, 1);
  ZibarInput_GetKeyboardState(keys);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(keys[i], 0) << i;
}

// Keys typed while text is asked for and not read when it stops (the line sent and closed by the
// Return of the same frame) are the text's: no read sees them, nor a key left held, while the keys
// the reads took while text was asked for, or that came before it, stay the reader's.
TEST_F(InputStateTest, KeysTypedForTextThatNoReadTookStayOutOfTheReads) {
  struct Case {
    const char* name;
    const char* steps;
    std::vector<uint8_t> reads;
  };
  const Case kCases[] = {
      {"tapped in the frame text stops", "tprTRR", {0, 0}},
      {"still held when it stops, then let go", "tpTRrR", {0, 0}},
      {"still held: pressed again later it is the game's", "tpTRrpRrR", {0, 0x80, 0}},
      {"read while text is asked for, let go in the frame it stops", "tpRrTRR", {0x80, 0, 0}},
      {"read while text is asked for and still held", "tpRTRrR", {0x80, 0x80, 0}},
      {"held from before, let go while text is asked for", "pRtrTRR", {0x80, 0, 0}},
      {"held from before, let go and pressed again", "pRtrpTRrR", {0x80, 0x80, 0}},
      {"tapped before text is asked for", "prtRRT", {0x80, 0}},
      {"tapped before text is asked for, not read before it stops", "prtTRR", {0x80, 0}},
      {"a tap before and one while text is asked for", "prtprTRRR", {0x80, 0, 0}},
      {"asked for twice in one frame", "tprTtprTRR", {0, 0}},
      {"text asked for again: no change is dropped twice", "tprTtTprRR", {0x80, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunKeySteps(c.steps), c.reads);
  }
}

TEST_F(InputStateTest, EleventhTouchIsIgnored) {
  for (int id = 0; id < 11; ++id) ZibarInput_TouchBegin(100 + id, static_cast<float>(id), 0.0f);
  ASSERT_EQ(ZibarInput_GetTouchCount(), kZibarMaxTouches);
  for (const SZibarTouch& t : Touches()) EXPECT_NE(t.id, 110);
}

TEST_F(InputStateTest, EndedTouchesStayUntilTheNextBeginThenCompactInOrder) {
  ZibarInput_TouchBegin(1, 10, 10);
  ZibarInput_TouchBegin(2, 20, 20);
  ZibarInput_TouchBegin(3, 30, 30);
  ZibarInput_TouchEnd(1, 0, 11, 12);
  ZibarInput_TouchEnd(3, 1, 33, 34);

  std::vector<SZibarTouch> t = Touches();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].phase, 2);
  EXPECT_EQ(t[0].x, 11);
  EXPECT_EQ(t[0].y, 12);
  EXPECT_EQ(t[2].phase, 3);

  ZibarInput_TouchBegin(4, 40, 40);
  t = Touches();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].id, 2);
  EXPECT_EQ(t[1].id, 4);
  EXPECT_EQ(t[1].phase, 0);
}

TEST_F(InputStateTest, MovesAndEndsFollowThePhaseRules) {
  ZibarInput_TouchBegin(7, 1, 2);
  ZibarInput_TouchMove(7, 3, 4);
  SZibarTouch t{};
  ASSERT_TRUE(ZibarInput_GetTouch(0, &t));
  EXPECT_EQ(t.phase, 1);
  EXPECT_EQ(t.x, 3);
  EXPECT_EQ(t.startX, 1);
  EXPECT_EQ(t.startY, 2);

  ZibarInput_TouchEnd(7, 0, 5, 6);
  ZibarInput_TouchMove(7, 9, 9);  // a move after the end changes nothing
  ASSERT_TRUE(ZibarInput_GetTouch(0, &t));
  EXPECT_EQ(t.phase, 2);
  EXPECT_EQ(t.x, 5);

  ZibarInput_TouchEnd(7, 1, 8, 8);  // an end after an end overwrites
  ASSERT_TRUE(ZibarInput_GetTouch(0, &t));
  EXPECT_EQ(t.phase, 3);
  EXPECT_EQ(t.x, 8);

  // Unknown ids are ignored.
  ZibarInput_TouchMove(99, 1, 1);
  ZibarInput_TouchEnd(99, 0, 1, 1);
  EXPECT_EQ(ZibarInput_GetTouchCount(), 1);
}

TEST_F(InputStateTest, BeginWithAnActiveIdRestartsThatRecord) {
  ZibarInput_TouchBegin(5, 1, 1);
  ZibarInput_TouchBegin(6, 2, 2);
  ZibarInput_TouchMove(5, 50, 60);
  ZibarInput_TouchBegin(5, 70, 80);
  ASSERT_EQ(ZibarInput_GetTouchCount(), 2);
  SZibarTouch t{};
  ASSERT_TRUE(ZibarInput_GetTouch(0, &t));
  EXPECT_EQ(t.id, 5);
  EXPECT_EQ(t.phase, 0);
  EXPECT_EQ(t.startX, 70);
  EXPECT_EQ(t.startY, 80);
  EXPECT_EQ(t.x, 70);
}

TEST_F(InputStateTest, TouchStartTimeIsTheMonotonicClockInMilliseconds) {
  timespec before;
  clock_gettime(CLOCK_MONOTONIC, &before);
  ZibarInput_TouchBegin(1, 0, 0);
  timespec after;
  clock_gettime(CLOCK_MONOTONIC, &after);
  auto ms = [](const timespec& ts) {
    return static_cast<int32_t>(static_cast<uint32_t>(ts.tv_sec * 1000ull + ts.tv_nsec / 1000000));
  };
  SZibarTouch t{};
  ASSERT_TRUE(ZibarInput_GetTouch(0, &t));
  // Differences of 32-bit values, so a wrap between the readings still compares right.
  EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(t.startTime) - static_cast<uint32_t>(ms(before))), 0);
  EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(ms(after)) - static_cast<uint32_t>(t.startTime)), 0);
}

TEST_F(InputStateTest, GetTouchRejectsBadArguments) {
  ZibarInput_TouchBegin(1, 0, 0);
  SZibarTouch t{};
  EXPECT_FALSE(ZibarInput_GetTouch(-1, &t));
  EXPECT_FALSE(ZibarInput_GetTouch(1, &t));
  EXPECT_FALSE(ZibarInput_GetTouch(0, nullptr));
  EXPECT_TRUE(ZibarInput_GetTouch(0, &t));
}

TEST_F(InputStateTest, PadAxesAreCleanedAndMarkTheGamepadConnected) {
  struct Case {
    const char* name;
    unsigned index;
    float value;
    float expected;
  };
  const Case kCases[] = {
      {"above one", 1, 2.5f, 1.0f},
      {"below minus one", 2, -3.0f, -1.0f},
      {"nan", 3, std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"in range", 4, 0.25f, 0.25f},
      {"infinity", 5, std::numeric_limits<float>::infinity(), 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarInput_Reset();
    ZibarInput_SetPadAxis(c.index, c.value);
    float axes[kZibarPadAxes];
    EXPECT_EQ(ZibarInput_GetPad(nullptr, axes), 1);
    EXPECT_EQ(axes[c.index], c.expected);
  }

  ZibarInput_Reset();
  ZibarInput_SetPadAxis(6, 0.5f);
  EXPECT_EQ(ZibarInput_GetPad(nullptr, nullptr), 0) << "index 6 is ignored";
}

TEST_F(InputStateTest, DisconnectClearsValuesAndReleaseKeepsTheConnection) {
  ZibarInput_SetPadButtons(ZIBAR_PAD_A | ZIBAR_PAD_DPAD_LEFT);
  ZibarInput_SetPadAxis(0, 0.5f);
  int mask = 0;
  EXPECT_EQ(ZibarInput_GetPad(&mask, nullptr), 1);
  EXPECT_EQ(mask, 16385);

  ZibarInput_SetKey(28, 1);
  ZibarInput_TouchBegin(1, 1, 1);
  ZibarInput_ReleaseAllKeys();
  float axes[kZibarPadAxes];
  EXPECT_EQ(ZibarInput_GetPad(&mask, axes), 1) << "release keeps the connected flag";
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(axes[0], 0.0f);
  EXPECT_EQ(ZibarInput_GetTouchCount(), 0);
  uint8_t keys[256];
  ZibarInput_GetKeyboardState(keys);
  EXPECT_EQ(keys[28], 0);

  ZibarInput_SetPadConnected(3);
  ZibarInput_SetPadButtons(ZIBAR_PAD_HOME);
  ZibarInput_SetPadAxis(5, 1.0f);
  EXPECT_EQ(ZibarInput_GetPad(nullptr, nullptr), 1);
  ZibarInput_SetPadConnected(0);
  EXPECT_EQ(ZibarInput_GetPad(&mask, axes), 0);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(axes[5], 0.0f);
}

// The UI thread writes the gamepad while the game thread polls keys and touches; a hardware key's
// changes and the text's asking come from another thread still.
TEST_F(InputStateTest, WritersAndReadersOnTwoThreads) {
  constexpr int kRounds = 2000;
  std::thread ui([] {
    for (int i = 0; i < kRounds; ++i) {
      ZibarInput_SetPadButtons(i);
      ZibarInput_SetPadAxis(static_cast<unsigned>(i % kZibarPadAxes), 0.5f);
    }
  });
  std::thread typist([] {
    for (int i = 0; i < kRounds; ++i) {
      ZibarInput_PressKey(44, i & 1);
      ZibarInput_SetTextAsked(i & 4);
    }
    ZibarInput_PressKey(44, 0);
    ZibarInput_SetTextAsked(0);
  });
  for (int i = 0; i < kRounds; ++i) {
    ZibarInput_SetKey(static_cast<unsigned>(1 + i % 255), i & 1);
    ZibarInput_TouchBegin(i % 3, 1, 1);
    ZibarInput_TouchEnd(i % 3, 0, 2, 2);
    uint8_t keys[256];
    ZibarInput_GetKeyboardState(keys);
    int mask;
    ZibarInput_GetPad(&mask, nullptr);
  }
  ui.join();
  typist.join();
  // The changes left are read within the record's bound, and the key ends up, as it was let go.
  uint8_t keys[256];
  for (int i = 0; i < 8; ++i) ZibarInput_GetKeyboardState(keys);
  EXPECT_EQ(keys[44], 0);
  EXPECT_EQ(ZibarInput_GetPad(nullptr, nullptr), 1);
  EXPECT_LE(ZibarInput_GetTouchCount(), kZibarMaxTouches);
}

}  // namespace
