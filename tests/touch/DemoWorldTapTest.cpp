// The demo's world window (apps/demo-data/scripts/demoworld.py, as the demo servers' game makes it)
// in the touch scene: touches on its game area go through the platform's queue and the gesture
// engine, and what its handlers hand on reaches a recording stand-in for the player module. A tap is
// the press then the release at the tapped point, the world picking the ground under it; a drag
// turns the camera and hands nothing on, and so does a release whose press another window took.
#include <gmock/gmock.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "PythonBackgroundModule.h"
#include "PythonDbgModule.h"
#include "PythonEffectModule.h"
#include "PythonGraphicModule.h"
#include "PythonPlayerModule.h"
#include "PythonWindowManagerModule.h"
#include "TempDir.h"
#include "TouchScene.h"

// Named after the file: the room's other tables use the same short names.
namespace nerim::test::touch::demo_world_tap {
namespace {

using ::testing::ElementsAreArray;

// The modules demoworld.py imports beyond those every test of the room has, made once for the
// process (the player module's rows for its constants; its calls go to the stand-in).
void AddDemoWorldModules() {
  static const bool s_added = [] {
    initdbg();
    initgrp();
    initwndMgr();
    initPlayer();
    initeffect();
    initBackground();
    return RunScript(ReadFile(std::string(NERIM_TOUCH_TEST_SCRIPTS) + "/player_double.py"));
  }();
  ASSERT_TRUE(s_added);
}

class DemoWorldTapTest : public TouchScene {
 protected:
  void SetUp() override {
    TouchScene::SetUp();
    if (HasFatalFailure()) return;
    AddDemoWorldModules();
    if (HasFatalFailure()) return;
    // The scene's own game-area recorder steps aside: the demo's window is the game area.
    UI::CWindow* game = UI::CWindowManager::Instance().GetLayer("GAME");
    ASSERT_NE(game, nullptr);
    for (UI::CWindow* window : game->GetChildren())
      if (window->GetHandler() == Main("game")) window->Hide();
    const std::string path = std::string(NERIM_TEST_DEMO_SCRIPTS) + "/demoworld.py";
    const std::string load = "exec compile(open(r'" + path + "').read(), 'demoworld.py', 'exec') in demo\n";
    // As the demo servers' game makes it, its player module the stand-in.
    ASSERT_TRUE(RunScript("demo_player = RecordingPlayer()\ndemo = {}\n" + load +
                          "demo['player'] = demo_player\n"
                          "demo_world = demo['DemoWorld'](320, 240, True)\n"));
    ASSERT_EQ(Eval("demo_player.game_window is demo_world.player_events"), "True")
        << "the window is the player's game window";
    TakeLog();
  }

  void TearDown() override {
    EXPECT_TRUE(
        RunScript("if 'demo_world' in globals():\n"
                  "    demo_world.close()\n"
                  "    del demo_world, demo, demo_player\n"));
    TouchScene::TearDown();
  }

  static float Rotation() { return Camera().GetRoll(); }
  static float Pitch() { return Camera().GetPitch(); }
};

struct Act {
  enum Op { kDown, kMove, kUp, kFrames, kAge } op;
  int id = 0;
  int x = 0;
  int y = 0;
};
Act Down(int x, int y) {
  return {Act::kDown, 1, x, y};
}
Act Move(int x, int y) {
  return {Act::kMove, 1, x, y};
}
Act Up(int x, int y) {
  return {Act::kUp, 1, x, y};
}
Act F(int count) {
  return {Act::kFrames, count};
}
Act Age(int ms) {
  return {Act::kAge, 1, ms};
}  // the next update sees the touch this old

// What the camera did; kUnchecked where the camera's own easing decides the net turn.
enum class Turn { kNone, kRotation, kPitch, kUnchecked };

struct Case {
  const char* name;
  std::vector<Act> acts;
  Lines events;  // "<frame> player.<call> at <pointer>"
  Turn turn;
};

Lines Tap(int frame, const char* at) {
  const std::string f = std::to_string(frame) + " player.SetMouseState(left,";
  return {f + "press) at " + at, f + "click) at " + at};
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Frame numbers: a touch posted before frame n is seen by the update of frame n; the game area's
// click comes two updates after the one that saw the release.
const Case kCases[] = {
    {"a tap walks: the press then the release at the tapped point",
     {Down(160, 180), F(2), Up(160, 180), F(4)},
     Tap(5, "160,180"),
     Turn::kNone},
    {"a tap that begins and ends between two updates is one press and release",
     {Down(40, 200), Up(40, 200), F(5)},
     Tap(3, "40,200"),
     Turn::kNone},
    {"a sideways drag turns the camera and hands the player nothing",
     {Down(100, 180), F(1), Move(130, 180), F(1), Move(200, 180), F(1), Up(200, 180), F(4)},
     {},
     Turn::kRotation},
    {"an upward drag pitches the camera and hands the player nothing",
     {Down(250, 200), F(1), Move(250, 150), F(1), Up(250, 150), F(4)},
     {},
     Turn::kPitch},
    {"a drag that comes back to where it began still clicks nothing",
     {Down(160, 180), F(1), Move(190, 180), F(1), Move(160, 180), F(1), Up(160, 180), F(4)},
     {},
     Turn::kUnchecked},
    {"a touch held 501 ms is no tap",
     {Down(160, 180), F(1), Age(480), F(1), Up(160, 180), Age(501), F(4)},
     {},
     Turn::kNone},
    {"two quick taps on one point are two walks",
     {Down(160, 180), F(2), Up(160, 180), F(4), Down(161, 181), F(2), Up(161, 181), F(4)},
     Join({Tap(5, "160,180"), Tap(11, "161,181")}),
     Turn::kNone},
    {"after a drag the next tap walks as the first would",
     {Down(100, 180), F(1), Move(160, 180), F(1), Up(160, 180), F(1), Down(250, 60), F(2), Up(250, 60), F(4)},
     Tap(8, "250,60"),
     Turn::kRotation},
};

class DemoWorldTapTableTest : public DemoWorldTapTest, public ::testing::WithParamInterface<Case> {
 protected:
  void Play(const std::vector<Act>& acts) {
    for (const Act& a : acts) {
      switch (a.op) {
        case Act::kDown:
          NerimIOS_PostTouch(0, a.id, a.x, a.y);
          break;
        case Act::kMove:
          NerimIOS_PostTouch(1, a.id, a.x, a.y);
          break;
        case Act::kUp:
          NerimIOS_PostTouch(2, a.id, a.x, a.y);
          break;
        case Act::kFrames:
          Frames(a.id);
          break;
        case Act::kAge:
          Age(a.id, static_cast<uint32_t>(a.x));
          break;
      }
    }
  }
};

TEST_P(DemoWorldTapTableTest, Scenario) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name);
  const float rotation = Rotation();
  const float pitch = Pitch();
  Play(c.acts);
  EXPECT_THAT(events_, ElementsAreArray(c.events));
  if (c.turn == Turn::kUnchecked) return;
  EXPECT_EQ(std::fabs(Rotation() - rotation) > 1.0f, c.turn == Turn::kRotation)
      << "rotation " << rotation << " -> " << Rotation();
  EXPECT_EQ(std::fabs(Pitch() - pitch) > 1.0f, c.turn == Turn::kPitch)
      << "pitch " << pitch << " -> " << Pitch();
}

INSTANTIATE_TEST_SUITE_P(Table, DemoWorldTapTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return std::to_string(info.index) + "_" + name.substr(0, 60);
                         });

// The world picks through the pointer the last drawn frame left: the click must come once a frame
// has been drawn with the pointer on the tapped point, so that the player picks the ground under
// the finger and not where the pointer was before.
TEST_F(DemoWorldTapTest, EachTapPicksTheGroundUnderItsOwnPoint) {
  ASSERT_TRUE(
      RunScript("def near(a, b):\n"
                "    return max(abs(p - q) for p, q in zip(a, b)) < 1.0\n"));
  std::string previous = "(0.0, 0.0, 0.0)";  // what the world answers when nothing is picked
  for (const auto& [x, y] : {std::pair{20, 230}, {160, 180}, {280, 200}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    ASSERT_TRUE(RunScript("del demo_player.picks[:]\n"));
    // A quick tap, over before the next update: the pointer reaches the point only in that frame.
    NerimIOS_PostTouch(0, 1, x, y);
    NerimIOS_PostTouch(2, 1, x, y);
    Frames(5);
    ASSERT_EQ(Eval("len(demo_player.picks)"), "2") << "the press and the release";
    Frames(2);  // the pointer rests on the point: the ground under it
    const std::string ground = Eval("background.GetPickingPoint()");
    EXPECT_EQ(Eval("[near(p, " + ground + ") for p in demo_player.picks]"), "[True, True]")
        << Eval("demo_player.picks") << " picked, the ground under the tap " << ground;
    EXPECT_EQ(Eval("near(" + ground + ", " + previous + ")"), "False") << "each tap its own point";
    previous = ground;
  }
}

// The mouse's own buttons reach the same handlers: each button as itself, press then release, with
// the pointer where the button went down; a quick second press, which comes as a double click, is a
// press too.
TEST_F(DemoWorldTapTest, TheMouseButtonsAreHandedOnAsThemselves) {
  Message(WM_MOUSEMOVE, 0, At(200, 150));
  Frames(1);
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(200, 150));
  Message(WM_LBUTTONUP, 0, At(200, 150));
  Message(WM_MOUSEMOVE, 0, At(90, 210));
  Frames(1);
  Message(WM_RBUTTONDOWN, MK_RBUTTON, At(90, 210));
  Message(WM_RBUTTONUP, 0, At(90, 210));
  Frames(1);
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(90, 210));
  Message(WM_LBUTTONUP, 0, At(90, 210));
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(91, 210));
  Message(WM_LBUTTONUP, 0, At(91, 210));
  Frames(1);
  EXPECT_THAT(events_, ElementsAreArray({"2 player.SetMouseState(left,press) at 200,150",
                                         "2 player.SetMouseState(left,click) at 200,150",
                                         "3 player.SetMouseState(right,press) at 90,210",
                                         "3 player.SetMouseState(right,click) at 90,210",
                                         "4 player.SetMouseState(left,press) at 90,210",
                                         "4 player.SetMouseState(left,click) at 90,210",
                                         "4 player.SetMouseState(left,press) at 91,210",
                                         "4 player.SetMouseState(left,click) at 91,210"}));
}

// A window that takes a press and closes on it leaves the release to the window the pointer is over
// once it has gone, the world: the world hands on no release whose press it did not have (it would
// walk the character to the ground under the closed window), and the next click whole.
TEST_F(DemoWorldTapTest, AReleaseWhosePressAClosedWindowTookHandsNothingOn) {
  NerimIOS_PostTouch(0, 1, 40, 20);
  Frames(2);
  UI::CWindow* button = nullptr;
  for (UI::CWindow* window : UI::CWindowManager::Instance().GetLayer("UI")->GetChildren())
    if (window->GetHandler() == Main("button")) button = window;
  ASSERT_NE(button, nullptr);
  UI::CWindowManager::Instance().DestroyWindow(button);
  Frames(2);
  NerimIOS_PostTouch(2, 1, 40, 20);
  Frames(4);
  NerimIOS_PostTouch(0, 1, 60, 200);
  NerimIOS_PostTouch(2, 1, 60, 200);
  Frames(5);
  EXPECT_THAT(events_, ElementsAreArray(Join({{"2 button.OnMouseLeftButtonDown()"}, Tap(11, "60,200")})));
}

}  // namespace
}  // namespace nerim::test::touch::demo_world_tap
