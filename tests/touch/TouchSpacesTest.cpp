// Touches where the three spaces differ: the screen (what the view posts) twice the render size,
// and the render size (the emulated mouse, the clicks) twice the interface (picking, handler
// arguments). And a one-finger camera drag that a second finger ends.
#include <gmock/gmock.h>

#include "TouchScene.h"

namespace nerim::test::touch {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Interface point to screen pixels: times 2 to the render size, times 2 again to the screen.
constexpr float kScreenPerUi = 4.0f;

class TouchSpacesTest : public TouchScene {
 protected:
  void SetUp() override {
    TouchScene::SetUp();
    if (HasFatalFailure()) return;
    // The render size (the main window's) twice the interface, which stays 320 x 240; the screen
    // twice the render size.
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 2 * kWidth, 2 * kHeight, SWP_NOMOVE);
    NerimIOS_PostResize(4 * kWidth, 4 * kHeight);
    Frames(1);  // the frame's mouse move gives the window manager the render size as resolution
    events_.clear();
    camera_.clear();
    ASSERT_EQ(ZibarPlatform_GetWidth(), 2 * kWidth);
    ASSERT_EQ(UI::CWindowManager::Instance().GetResolutionWidth(), 2 * kWidth);
  }

  // A touch at an interface point, posted in screen pixels.
  static void Touch(int phase, int id, float uiX, float uiY) {
    NerimIOS_PostTouch(phase, id, uiX * kScreenPerUi, uiY * kScreenPerUi);
  }
};

TEST_F(TouchSpacesTest, HandlersGetInterfacePointsAndClicksHitTheWindowUnderTheFinger) {
  struct Case {
    const char* name;
    std::function<void()> play;
    Lines events;
  };
  const Case kCases[] = {
      {"a tap's start point",
       [this] {
         Touch(0, 1, 120, 20);
         Frames(2);
         Touch(2, 1, 121, 21);
         Frames(2);
       },
       {"3 touchy.OnTouchTap(120,20)"}},
      {"a long press's current point",
       [this] {
         Touch(0, 1, 120, 20);
         Frames(1);
         Touch(1, 1, 125, 22);
         Age(1, 450);
         Frames(1);
         Touch(2, 1, 125, 22);
         Frames(2);
       },
       {"2 touchy.OnTouchLongPress(125,22)", "3 touchy.OnTouchLongPressCancel()"}},
      {"a slot found by its interface box, bounds inclusive",
       [this] {
         Touch(0, 1, 164, 232);
         Frames(2);
         Touch(2, 1, 164, 232);
         Frames(2);
       },
       {"3 slots.OnTapEmptySlot(1)"}},
      {"the primary finger's own button events reach the window under it",
       [this] {
         Touch(0, 1, 30, 80);
         Frames(2);
         Touch(2, 1, 30, 80);
         Frames(3);
       },
       {"2 other.OnMouseLeftButtonDown()", "4 other.OnMouseLeftButtonUp()"}},
      {"a second finger's click lands on the window under it",
       [this] {
         Touch(0, 1, 160, 180);
         Frames(2);
         Touch(0, 2, 30, 80);  // "other"; half that point would be "button"
         Frames(1);
         Touch(2, 2, 30, 80);
         Frames(1);
         app::g_now += 600;
         Touch(2, 1, 160, 180);
         Frames(3);
       },
       {"4 other.OnMouseLeftButtonDown()", "4 other.OnMouseLeftButtonUp()"}},
      {"a drop after a long press clicks the window under the release",
       [this] {
         Touch(0, 1, 210, 20);
         Frames(1);
         Age(1, 450);
         Frames(1);
         Touch(1, 1, 30, 80);
         Frames(1);
         Touch(2, 1, 30, 80);
         Frames(2);
       },
       {"2 dropper.OnTouchLongPress(210,20)", "4 other.OnMouseLeftButtonDown()",
        "4 other.OnMouseLeftButtonUp()"}},
      // 12 render pixels are 6 interface points: 6.5 points is a move, 6 is not.
      {"a touch that went 13 render pixels is no tap",
       [this] {
         Touch(0, 1, 120, 20);
         Frames(1);
         Touch(1, 1, 126.5f, 20);
         Frames(1);
         Touch(2, 1, 126.5f, 20);
         Frames(2);
       },
       {}},
      {"one that went 12 still taps",
       [this] {
         Touch(0, 1, 120, 20);
         Frames(1);
         Touch(1, 1, 126, 20);
         Frames(1);
         Touch(2, 1, 126, 20);
         Frames(2);
       },
       {"3 touchy.OnTouchTap(120,20)"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarTouch_Reset();
    frame_ = 0;
    events_.clear();
    c.play();
    EXPECT_THAT(events_, ElementsAreArray(c.events));
  }
}

TEST_F(TouchSpacesTest, ActiveTouchesAreReportedInInterfacePoints) {
  Touch(0, 7, 130, 25);
  Frames(1);
  int id = 0, x = 0, y = 0, target = -1;
  ASSERT_TRUE(ZibarTouch_GetActive(0, &id, &x, &y, &target));
  EXPECT_EQ(std::vector<int>({id, x, y, target}), std::vector<int>({7, 130, 25, 1}));
  Touch(2, 7, 130, 25);
  Frames(2);
}

class TouchDragTest : public TouchScene {};

TEST_F(TouchDragTest, ASecondFingerEndsTheDragAndItsRemainderAndTheDragResumesWithoutAJump) {
  NerimIOS_PostTouch(0, 1, 100, 180);
  Frames(1);
  NerimIOS_PostTouch(1, 1, 115, 180);  // moved: 15 pixels turn 9
  Frames(1);
  NerimIOS_PostTouch(1, 1, 116, 180);  // 0.6 carried
  Frames(1);
  NerimIOS_PostTouch(0, 2, 300, 180);  // the drag ends; the pinch begins
  Frames(1);
  NerimIOS_PostTouch(1, 2, 310, 180);
  Frames(1);
  NerimIOS_PostTouch(2, 2, 310, 180);  // one finger again: the drag goes on from where it is
  Frames(1);
  NerimIOS_PostTouch(1, 1, 117, 180);  // 0.6, the remainder of before dropped
  Frames(1);
  NerimIOS_PostTouch(1, 1, 118, 180);
  Frames(1);
  NerimIOS_PostTouch(2, 1, 118, 180);
  Frames(3);
  EXPECT_THAT(camera_, ElementsAre("2 BeginDrag(1000,1000)", "2 Drag(1009,1000)", "2 EndDrag", "5 Wheel(30)",
                                   "8 BeginDrag(1000,1000)", "8 Drag(1001,1000)", "8 EndDrag"));
  EXPECT_THAT(events_, ElementsAre()) << "neither finger clicks";
}

TEST_F(TouchDragTest, WithCameraReturnTheSecondFingerStartsTheReturnAndTheResumedDragStopsIt) {
  dir_.write("touch.cfg", "CAMERA_RETURN 1\nRETURN_PITCH 20\n");  // the scene's camera: 30 degrees
  NerimIOS_PostTouch(0, 1, 100, 180);
  Frames(1);
  NerimIOS_PostTouch(1, 1, 115, 180);
  Frames(1);
  NerimIOS_PostTouch(0, 2, 300, 180);
  Frames(2);                           // the return steers 12% of the 10 degrees each update
  NerimIOS_PostTouch(2, 2, 300, 180);  // one moved finger again: a drag, and no return while it lasts
  Frames(1);
  NerimIOS_PostTouch(1, 1, 130, 180);
  Frames(2);
  EXPECT_THAT(camera_,
              ElementsAre("2 BeginDrag(1000,1000)", "2 Drag(1009,1000)", "2 EndDrag", "3 Rotate(-1.20)",
                          "4 Rotate(-1.06)", "6 BeginDrag(1000,1000)", "6 Drag(1009,1000)", "6 EndDrag"));
}

}  // namespace
}  // namespace nerim::test::touch
