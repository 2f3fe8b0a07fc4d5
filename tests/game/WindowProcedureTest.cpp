// The window procedure's routing of what is not a button press: closing (the scripts decide), the
// wheel (the windows first, then the camera), moving the window by its caption, setting the system
// cursor, and deactivation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "Camera.h"
#include "CameraManager.h"
#include "ChildProcess.h"

namespace nerim::test::app {
namespace {

using ::testing::ElementsAre;
using Events = std::vector<std::string>;
using A = CPythonApplication;

// Non-client mouse messages and hit codes of the Windows API as plain numbers. The hit code
// travels in wParam and says which part of the frame was pressed.
constexpr UINT kNcLButtonDown = 0x00A1;
constexpr UINT kNcLButtonUp = 0x00A2;
constexpr WPARAM kHitCaption = 2;
constexpr WPARAM kHitClose = 20;

// A window whose answers the test chooses and whose events it records.
class RoutingWindow : public UI::CWindow {
 public:
  explicit RoutingWindow(PyObject* handler) : UI::CWindow(handler) {}
  bool OnPressExitKey() override { return Note("exit key", takesExitKey); }
  bool OnMouseWheel(int delta) override { return Note("wheel " + std::to_string(delta), takesWheel); }
  bool OnMouseWheelButtonUp() override { return Note("wheel-top up", takesWheelTop); }
  bool OnMouseWheelButtonDown() override { return Note("wheel-top down", takesWheelTop); }

  // The defaults suit the closing test, where the window takes the exit key. A wheel event is
  // refused unless a case asks otherwise, so it travels on to the next receiver.
  bool takesExitKey = true;
  bool takesWheel = false;
  bool takesWheelTop = false;
  Events events;

 private:
  bool Note(const std::string& event, bool taken) {
    // The event is noted before the answer is given, so a refused event is recorded too. That is
    // how a test sees who was asked and in which order.
    events.push_back(event);
    return taken;
  }
};

HCURSOR SystemCursor() {
  // SetCursor returns the cursor it replaces, so the current one is read by setting null and then
  // put back.
  HCURSOR current = SetCursor(nullptr);
  SetCursor(current);
  return current;
}

// Takes the queued messages; true when a quit was among them.
bool QuitQueued() {
  MSG msg;
  // Messages before the quit are removed and dropped. The search stops at the first quit and
  // leaves what follows it queued.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return true;
  }
  return false;
}

class WindowProcedureTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function; without this check the lines
    // below would use an application that may not exist.
    if (HasFatalFailure()) return;
    window_ = UI::CWindowManager::Instance().RegisterAs<RoutingWindow>(nullptr, "UI");
    window_->SetSize(kWidth, kHeight);
    window_->UpdateRect();
    window_->Show();
    app_->OnMouseMove(100, 100);  // the pointer over it
    // Whatever the set-up queued is dropped, so a later quit belongs to the test.
    QuitQueued();
  }

  // The window's left and top.
  POINT WindowAt() {
    RECT rect;
    GetWindowRect(hwnd_, &rect);
    return {rect.left, rect.top};
  }

  RoutingWindow* window_ = nullptr;
};

TEST_F(WindowProcedureTest, ClosingAsksTheScriptsAndQuitsNothing) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
  };
  const Case kCases[] = {{"WM_CLOSE", WM_CLOSE, 0}, {"the close button", kNcLButtonDown, kHitClose}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A result of 0 means the message was handled here. The default handling of WM_CLOSE would
    // destroy the window, which the last check of the loop rules out.
    EXPECT_EQ(Message(c.message, c.wParam, 0), 0);
    EXPECT_THAT(window_->events, ElementsAre("exit key"));
    window_->events.clear();
    EXPECT_FALSE(QuitQueued()) << "the scripts quit if they want to";
    EXPECT_TRUE(IsWindow(hwnd_));
  }
}

TEST_F(WindowProcedureTest, TheWheelGoesToThePointedWindowThenTheWheelTopWindowThenTheCamera) {
  // The same window is both the pointed and the wheel-top one, so a refused turn leaves two events
  // in the order of asking.
  UI::CWindowManager::Instance().SetWheelTopWindow(window_);
  struct Case {
    const char* name;
    short delta;
    bool wheel, wheelTop;
    Events events;
    bool cameraZooms;
  };
  const Case kCases[] = {
      {"the pointed window takes it", 120, true, false, {"wheel 120"}, false},
      {"the wheel-top window takes a turn up", 120, false, true, {"wheel 120", "wheel-top up"}, false},
      {"and a turn down", -120, false, true, {"wheel -120", "wheel-top down"}, false},
      {"a delta of 0 counts as down", 0, false, true, {"wheel 0", "wheel-top down"}, false},
      {"no window takes it: the camera zooms in", 120, false, false, {"wheel 120", "wheel-top up"}, true},
      {"or out", -120, false, false, {"wheel -120", "wheel-top down"}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A zoom an earlier case (or an earlier run of the test) left pending decays away first.
    for (int frame = 0; frame < 8; ++frame) Current().Update();
    app_->SetCamera(1000.0f, 30.0f, 0.0f, 0.0f);
    window_->takesWheel = c.wheel;
    window_->takesWheelTop = c.wheelTop;
    window_->events.clear();
    // The signed delta goes into the high word of wParam by way of WORD: -120 becomes 0xFF88 and
    // must be read back as a signed value.
    Message(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), At(100, 100));
    EXPECT_EQ(window_->events, c.events);
    // The camera's wheel zooms at its next update, by its resistance per wheel unit.
    Current().Update();
    // A turn of 120 brings the camera from 1000 to 964, and -120 takes it to 1036. When a window
    // takes the turn, the distance stays at 1000.
    EXPECT_NEAR(Current().GetDistance(), c.cameraZooms ? 1000.0f - 0.3f * c.delta : 1000.0f, 0.5f);
  }
}

TEST_F(WindowProcedureTest, ACaptionPressMovesTheWindowWithTheCursorUntilAnEnder) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const Case kCases[] = {
      {"escape", WM_KEYDOWN, VK_ESCAPE, 0},
      {"a left press", WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5)},
      {"the caption's release", kNcLButtonUp, kHitCaption, 0},
      {"deactivation", WM_ACTIVATEAPP, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the origin, so the window's later position equals the distance moved.
    // SWP_NOSIZE makes the call ignore the size.
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, kWidth, kHeight, SWP_NOSIZE);
    SetCursorPos(50, 50);
    EXPECT_EQ(Message(kNcLButtonDown, kHitCaption, 0), 0);
    ASSERT_TRUE(app_->IsUserMovingMainWindow());
    SetCursorPos(60, 55);
    Message(kNcLButtonDown, kHitCaption, 0);  // a second press does not restart the move
    // The move began at (50, 50), so the window has to go by (30, 20). Had the second press
    // restarted it at (60, 55), the result would be (20, 15).
    SetCursorPos(80, 70);

    // The loop moves the window by the cursor's movement since the move began, at every turn, and
    // no further while the cursor rests. It runs in a child: a loop that has seen the quit message
    // sees it for ever.
    const ChildResult r = RunInChild([&] {
      // The two empty messages give the loop turns before it sees the quit. Adding the whole
      // movement again at each turn would carry the window past (30, 20).
      ZibarPlatform_PostMessage(WM_NULL, 0, 0);
      ZibarPlatform_PostMessage(WM_NULL, 0, 0);
      PostQuitMessage(0);
      app_->Loop();
      const POINT at = WindowAt();
      // The child's memory is lost at its end, so the position comes back through a file.
      dir_.write("moved.txt", std::to_string(at.x) + " " + std::to_string(at.y));
      return 0;
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(dir_.read("moved.txt"), "30 20");

    // The parent's move is still going on, since the loop ran only in the child. This message has
    // to end it.
    Message(c.message, c.wParam, c.lParam);
    EXPECT_FALSE(app_->IsUserMovingMainWindow());
  }
}

TEST_F(WindowProcedureTest, SetCursorSetsTheCurrentCursorOnlyWhileActiveVisibleAndHardware) {
  app_->SetCursorNum(A::CURSOR_SHAPE_ATTACK);
  const HCURSOR attack = SystemCursor();
  ASSERT_NE(attack, nullptr);
  // A made-up handle tells a cursor that was left alone from one that was set to null.
  const HCURSOR sentinel = reinterpret_cast<HCURSOR>(0x5150);
  struct Case {
    const char* name;
    std::function<void(A&)> set;
    bool active;
    LRESULT result;
    HCURSOR cursor;
  };
  const Case kCases[] = {
      {"visible hardware cursor", [](A&) {}, true, 0, attack},
      {"hidden", [](A& a) { a.SetCursorVisible(0); }, true, 0, nullptr},
      {"software", [](A& a) { a.SetCursorMode(A::CURSOR_MODE_SOFTWARE); }, true, 0, nullptr},
      {"inactive: left to the system", [](A&) {}, false, 0, sentinel},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The earlier case may have left the cursor hidden, in software mode or the window inactive,
    // so all three are set afresh before the case makes its own change.
    Message(WM_ACTIVATEAPP, c.active ? 1 : 0, 0);
    app_->SetCursorMode(A::CURSOR_MODE_HARDWARE);
    app_->SetCursorVisible(1);
    c.set(*app_);
    // The sentinel goes in last, because the calls above may set the cursor themselves. The result
    // is 0 in all four cases, so only the cursor shows what happened.
    SetCursor(sentinel);
    EXPECT_EQ(Message(WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), 0), c.result);
    EXPECT_EQ(SystemCursor(), c.cursor);
  }
}

TEST_F(WindowProcedureTest, DeactivationEndsTheCameraDragAndTheMoveAndRestoresTheCursor) {
  struct Case {
    const char* name;
    int mode;
    int visibleAfter;
  };
  const Case kCases[] = {
      {"hardware cursor: shown again", A::CURSOR_MODE_HARDWARE, 1},
      {"software cursor: the scripts' flag is left", A::CURSOR_MODE_SOFTWARE, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous case ended deactivated; without this the first activity check would fail.
    Message(WM_ACTIVATEAPP, 1, 0);
    app_->SetCursorMode(c.mode);
    // Two shapes in a row: the attack shape counts as a base cursor and the talk shape does not,
    // so deactivation has to go back past the second to the first.
    app_->SetCursorNum(A::CURSOR_SHAPE_ATTACK);
    app_->SetCursorNum(A::CURSOR_SHAPE_TALK);
    app_->SetCursorVisible(0);
    Current().BeginDrag(10, 10);
    Message(kNcLButtonDown, kHitCaption, 0);
    ASSERT_TRUE(Current().IsDraging());
    ASSERT_TRUE(app_->IsUserMovingMainWindow());

    IAbstractApplication* below = app_.get();
    EXPECT_TRUE(below->IsActive()) << "what voice chat asks of the application";
    Message(WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(app_->IsActive());
    EXPECT_FALSE(below->IsActive());
    EXPECT_FALSE(Current().IsDraging());
    EXPECT_FALSE(app_->IsUserMovingMainWindow());
    EXPECT_EQ(app_->GetCursorNum(), A::CURSOR_SHAPE_ATTACK) << "back to the last base cursor";
    EXPECT_EQ(app_->GetCursorVisible(), c.visibleAfter);
  }
}

}  // namespace
}  // namespace nerim::test::app
