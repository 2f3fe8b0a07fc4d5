// Input from the UI thread to the script handlers: the scripted UI-thread driver posts touches,
// keys and window messages through the platform's event queue while this thread runs frames as
// the game thread does (pump, window messages, keyboard state, cursor, update pass), and the
// ordered log of the handlers the window manager reached is checked whole. The interface is
// 800 x 450 and the client area 1600 x 900, so every input point is halved.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiDriver.h"
#include "UiEventPump.h"
#include "WindowScene.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

namespace nerim::test {
namespace {

constexpr int kClientWidth = 1600;
constexpr int kClientHeight = 900;
constexpr int kMaxFrames = 30000;  // a hang guard only: the driver's gates end the run
constexpr int kTouchBegin = 0, kTouchMove = 1, kTouchEnd = 2;

class WindowEventsTest : public WindowScene {
 protected:
  void SetUp() override {
    WindowScene::SetUp();
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    // A held-back press waits for the frame's cursor read, never for a time-out.
    ZibarPlatform_SetHeldMessageTimeout(60000);
  }
  void TearDown() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    WindowScene::TearDown();
  }

  // Each step is followed by a wait until the game thread has seen it whole.
  void Play(const std::vector<UiDriver::Step>& steps) {
    FrameClock clock;
    Gate done;
    std::vector<UiDriver::Step> script = {
        UiDriver::Window(reinterpret_cast<void*>(0x5ced), kClientWidth, kClientHeight)};
    for (const UiDriver::Step& step : steps) {
      script.push_back(step);
      script.push_back([&clock] { clock.WaitTwoFrames(); });
    }
    script.push_back(UiDriver::OpenGate(done));

    UiEventPump pump(manager());
    UiDriver driver;
    driver.Start(std::move(script));
    for (int frame = 0; frame < kMaxFrames && !done.IsOpen(); ++frame) {
      clock.BeginFrame();
      pump.Frame(2);
      clock.EndFrame();
    }
    driver.Join();
    EXPECT_TRUE(done.IsOpen());
  }

  static UiDriver::Step Touch(int phase, float x, float y) { return UiDriver::Touch(phase, 1, x, y); }
  // A window message the platform's event kinds do not make (wheel, right button).
  static UiDriver::Step Message(uint32_t message, uint64_t wParam, int x, int y) {
    const int64_t lParam =
        static_cast<int64_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
    return [=] { ZibarPlatform_PostMessage(message, wParam, lParam); };
  }
  static UiDriver::Step Wheel(int16_t delta) {
    return Message(WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, 0, 0);
  }
};

TEST_F(WindowEventsTest, MouseCapturesMovesWheelAndADestroyedWindow) {
  Run("MOUSE = ('over-in', 'over-out', 'left-down', 'left-up', 'right-down', 'right-up', 'wheel',\n"
      "         'wheel-up', 'wheel-down')\n"
      "class Mover(Win):\n"  // moved every frame while captured: logged when the place changes
      "    def OnMoveWindow(self, x, y):\n"
      "        if (x, y) != self.last:\n"
      "            self.last = (x, y)\n"
      "            log.append('%s move %d %d' % (self.name, x, y))\n"
      "mouse = Mouse()\n"
      "wndprobe.SetMouseHandler(mouse)\n"
      "A = Win('A', pos=(50, 50), size=(100, 100), logs=MOUSE)\n"
      "B = Win('B', pos=(300, 50), size=(200, 150), logs=MOUSE).answer('wheel', 1)\n"
      "B1 = Win('B1', parent=B, pos=(20, 20), size=(50, 50), logs=MOUSE)\n"
      "N = Win('N', pos=(50, 300), size=(100, 100), flags=128, logs=MOUSE)\n"
      "M = Mover('M', pos=(500, 300), size=(100, 50), flags=1 | 2, logs=MOUSE)\n"
      "M.last = (500, 300)\n"
      "G = Win('G', layer='GAME', pos=(250, 250), size=(200, 150), logs=MOUSE)\n"
      "D = Win('D', pos=(300, 300), size=(100, 100), logs=MOUSE)\n"
      "D.on('left-down', D.destroy)\n");
  Play({
      Touch(kTouchBegin, 200, 200),  // A
      Touch(kTouchMove, 660, 160),   // B1, A still captured
      Wheel(120),                    // B1 does not take it, its parent does
      Touch(kTouchEnd, 660, 160),
      Touch(kTouchBegin, 200, 700),  // N: pressed but never captured
      Wheel(-120),                   // nobody takes it: the wheel-top window's button
      Touch(kTouchMove, 200, 200),
      Touch(kTouchEnd, 200, 200),
      Message(WM_RBUTTONDOWN, MK_RBUTTON, 200, 200),
      Message(WM_RBUTTONUP, 0, 200, 200),
      Touch(kTouchBegin, 1020, 620),  // M, grabbed 10, 10 from its corner
      Touch(kTouchMove, 1580, 640),   // pushed past the right edge: held at 700
      Touch(kTouchEnd, 1580, 640),
      Touch(kTouchBegin, 700, 700),  // D destroys itself when pressed; G lies under it
      Touch(kTouchEnd, 700, 700),
  });
  EXPECT_EQ(Log(), (Lines{
                       "A over-in",    "A left-down",  "A over-out",     "B1 over-in",     "B1 wheel 120",
                       "B wheel 120",  "A left-up",    "B1 over-out",    "N over-in",      "N left-down",
                       "N wheel -120", "N wheel-down", "N over-out",     "A over-in",      "A left-up",
                       "A right-down", "A right-up",   "A right-up",     "mouse deattach", "A over-out",
                       "M over-in",    "M left-down",  "M move 700 310", "M over-out",     "M over-in",
                       "M left-up",    "M over-out",   "D over-in",      "D left-down",    "G over-in",
                       "G left-up",
                   }));
  Run("wndprobe.SetMouseHandler(None)\n");
}

TEST_F(WindowEventsTest, KeysLockUnlockAndTabThroughTheFocusHistory) {
  Run("T = Win('T', layer='GAME', size=(100, 100), flags=256, logs=('top',))\n"
      "F1 = Win('F1', parent=T, logs=('focus', 'kill-focus'))\n"
      "F2 = Win('F2', logs=('focus', 'kill-focus'))\n"
      "F3 = Win('F3', logs=('focus', 'kill-focus', 'ime-key', 'tab'))\n"
      "L = Win('L', pos=(400, 200), size=(100, 100), logs=('key-down', 'key-up', 'left-down'))\n"
      "L.on('left-down', wndprobe.Unlock)\n"
      "for w in (F1, F2, F3): wndprobe.SetFocus(w.h)\n"
      "wndprobe.Lock(L.h)\n"
      "take_log()\n");
  Play({
      UiDriver::Key(VK_SPACE, true),  // to the lock, and recorded for it
      Touch(kTouchBegin, 900, 500),   // L unlocks itself
      Touch(kTouchEnd, 900, 500),
      UiDriver::Key(VK_SPACE, false),  // still to L
      UiDriver::Key(VK_TAB, true),     // nobody takes the Tab: F1 takes the focus, T rises
      UiDriver::Key(VK_TAB, false),
      UiDriver::Key(VK_TAB, true),
      UiDriver::Key(VK_TAB, false),
  });
  EXPECT_EQ(Log(), (Lines{
                       "L key-down 32",
                       "L key-down 57",
                       "L left-down",
                       "F3 focus",
                       "L key-up 57",
                       "F3 ime-key 9",
                       "F3 tab",
                       "F3 tab",
                       "F3 kill-focus",
                       "F1 focus",
                       "T top",
                       "L key-down 15",
                       "L key-up 15",
                       "F3 tab",
                       "F1 kill-focus",
                       "F2 focus",
                       "L key-down 15",
                       "L key-up 15",
                   }));
  EXPECT_EQ(manager().GetActivateWindow(), W("F2"));
  EXPECT_EQ(manager().GetLayer("GAME")->GetChildren().back(), W("T"));
}

}  // namespace
}  // namespace nerim::test
