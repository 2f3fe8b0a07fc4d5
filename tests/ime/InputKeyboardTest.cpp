// The keyboard-state base: the platform's 256 scan-code states read once per frame, each change
// reported once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputKeyboard.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

namespace {

class RecordingKeyboard : public CInputKeyboard {
 public:
  std::vector<std::string> reports;

 protected:
  void OnKeyDown(int key) override { reports.push_back("down " + std::to_string(key)); }
  void OnKeyUp(int key) override { reports.push_back("up " + std::to_string(key)); }
};

class InputKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
  }
  void TearDown() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
  }
};

struct Frame {
  std::vector<std::pair<unsigned, int>> changes;  // scan code, down, applied before the frame
  std::vector<std::string> reports;
};

TEST_F(InputKeyboardTest, EachChangeIsReportedOnceInScanCodeOrder) {
  const std::vector<Frame> kFrames = {
      {{}, {}},
      {{{30, 1}}, {"down 30"}},
      {{}, {}},  // held: nothing more
      {{}, {}},
      {{{57, 1}, {1, 1}}, {"down 1", "down 57"}},  // ascending, whatever the order of the presses
      {{{30, 0}}, {"up 30"}},
      {{{1, 0}, {57, 0}, {255, 1}}, {"up 1", "up 57", "down 255"}},
      {{{20, 1}, {20, 0}}, {}},  // pressed and released between two frames: never seen
      {{{255, 0}}, {"up 255"}},
  };
  RecordingKeyboard keyboard;
  EXPECT_TRUE(keyboard.InitializeKeyboard(nullptr));
  for (size_t i = 0; i < kFrames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    for (auto [key, down] : kFrames[i].changes) ZibarInput_SetKey(key, down);
    keyboard.reports.clear();
    keyboard.UpdateKeyboard();
    EXPECT_EQ(keyboard.reports, kFrames[i].reports);
  }
}

TEST_F(InputKeyboardTest, IsPressedFollowsTheLastReport) {
  RecordingKeyboard keyboard;
  ZibarInput_SetKey(28, 1);
  EXPECT_FALSE(keyboard.IsPressed(28)) << "not reported before the frame";
  keyboard.UpdateKeyboard();
  EXPECT_TRUE(keyboard.IsPressed(28));
  ZibarInput_SetKey(28, 0);
  EXPECT_TRUE(keyboard.IsPressed(28));
  keyboard.UpdateKeyboard();
  EXPECT_FALSE(keyboard.IsPressed(28));
  EXPECT_FALSE(keyboard.IsPressed(-1));
  EXPECT_FALSE(keyboard.IsPressed(256));
}

TEST_F(InputKeyboardTest, ANewKeyboardStartsWithNothingReported) {
  RecordingKeyboard first;
  ZibarInput_SetKey(15, 1);
  first.UpdateKeyboard();
  ASSERT_TRUE(first.IsPressed(15));

  RecordingKeyboard second;  // clears the shared states
  EXPECT_FALSE(second.IsPressed(15));
  second.UpdateKeyboard();
  EXPECT_EQ(second.reports, std::vector<std::string>{"down 15"});
}

// The keys the platform queue turns into scan codes reach the keyboard through the pump.
TEST_F(InputKeyboardTest, PostedKeysArriveAsScanCodes) {
  NerimIOS_PostWindow(reinterpret_cast<void*>(0x1), 100, 100);
  RecordingKeyboard keyboard;
  NerimIOS_PostKey(27, 1);  // escape
  NerimIOS_PostKey(8, 1);   // backspace
  NerimIOS_PostKey(65, 1);  // a key without a scan code
  ZibarPlatform_PumpEvents(0);
  keyboard.UpdateKeyboard();
  EXPECT_EQ(keyboard.reports, (std::vector<std::string>{"down 1", "down 14"}));

  keyboard.reports.clear();
  NerimIOS_PostKey(27, 0);
  NerimIOS_PostFocus(0);  // losing focus releases every key
  ZibarPlatform_PumpEvents(0);
  keyboard.UpdateKeyboard();
  EXPECT_EQ(keyboard.reports, (std::vector<std::string>{"up 1", "up 14"}));
}

}  // namespace
