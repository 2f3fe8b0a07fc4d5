// The gesture engine in the application's frame, scenario by scenario: touches posted through the
// event queue, one engine update per frame, and what reached the windows' handlers (script
// callbacks and clicks through the window manager) and the camera, each with its frame.
#include <gmock/gmock.h>

#include <cctype>

#include "TouchScene.h"

namespace nerim::test::touch {
namespace {

using ::testing::ElementsAreArray;

// One step of a scenario.
struct Act {
  // The fields are shared between the operations: kFrames keeps its count in id, kGate its on or
  // off in id, kAge and kWait their milliseconds in x. Play has to read them back the same way.
  enum Op { kDown, kMove, kUp, kCancel, kFrames, kAge, kWait, kGate } op;
  int id = 0;
  int x = 0;
  int y = 0;
};
Act Down(int id, int x, int y) { return {Act::kDown, id, x, y}; }
Act Move(int id, int x, int y) { return {Act::kMove, id, x, y}; }
Act Up(int id, int x, int y) { return {Act::kUp, id, x, y}; }
Act Cancel(int id, int x, int y) { return {Act::kCancel, id, x, y}; }
Act F(int count) { return {Act::kFrames, count}; }
// Use it only after a frame has brought the touch into the input state, since the start time is
// looked up there. It also works between an Up and the next F, because the release is still
// queued: that is how a scenario sets the age at release to 500 or 501 ms. Ages of one touch must
// not decrease, as the clock cannot go back.
Act Age(int id, int ms) { return {Act::kAge, id, ms}; }  // the next update sees the touch this old
// Moves the clock without running a frame, so the engine meets the whole jump in its next update.
Act Wait(int ms) { return {Act::kWait, 0, ms}; }
Act Gate(bool on) { return {Act::kGate, on ? 1 : 0}; }

// One row of the table. Both lists are compared whole and in order, so an empty one states that
// nothing of that kind happened.
struct Case {
  const char* name;
  std::vector<Act> acts;
  Lines events;  // "<frame> <window>.<callback>(<arguments>)"
  Lines camera;  // "<frame> <camera call>"
};

// An emulated click: press and release carry the same frame, as both are delivered in one update.
// The primary finger's own button events come in separate frames and are spelled out in the table
// instead. For example, frame 5 on "game" gives "5 game.OnMouseLeftButtonDown()" and "5
// game.OnMouseLeftButtonUp()".
const Lines kClick(int frame, const char* window) {
  const std::string f = std::to_string(frame) + " " + window;
  return {f + ".OnMouseLeftButtonDown()", f + ".OnMouseLeftButtonUp()"};
}

// Keeps the order of the parts and does not sort, so the caller lists them by frame.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Lines DragBy(int frame, int pixels) {
  const std::string f = std::to_string(frame) + " ";
  return {f + "BeginDrag(1000,1000)", f + "Drag(" + std::to_string(1000 + pixels) + ",1000)", f + "EndDrag"};
}

// Frame numbers: a touch posted before frame n is seen by the update of frame n; the primary
// finger's button message, held back until that frame reads the cursor, reaches the application
// in frame n + 1.
const Case kCases[] = {
    {"a tap on the game area clicks there two updates after the release",
     {Down(1, 160, 180), F(2), Up(1, 160, 180), F(4)},
     kClick(5, "game"),
     {}},
    {"a plain window gets the primary finger's own button events",
     {Down(1, 20, 20), F(2), Up(1, 20, 20), F(3)},
     {"2 button.OnMouseLeftButtonDown()", "4 button.OnMouseLeftButtonUp()"},
     {}},
    {"a second finger's tap on a plain window clicks at once on release",
     {Down(1, 160, 180), F(2), Down(2, 20, 20), F(1), Up(2, 20, 20), F(1), Wait(600), Up(1, 160, 180), F(4)},
     kClick(4, "button"),
     {}},
    {"no emulated click while the primary finger holds a plain window",
     {Down(1, 20, 70), F(2), Down(2, 20, 20), F(1), Up(2, 20, 20), F(1), Up(1, 20, 70), F(2)},
     {"2 other.OnMouseLeftButtonDown()", "6 other.OnMouseLeftButtonUp()"},
     {}},
    {"a short tap on a handler window calls its tap with the start point",
     {Down(1, 120, 20), F(2), Move(1, 125, 22), F(1), Up(1, 125, 22), F(3)},
     {"4 touchy.OnTouchTap(120,20)"},
     {}},
    {"449 ms is no long press yet; the release is a tap",
     {Down(1, 120, 20), F(1), Age(1, 449), F(1), Up(1, 120, 20), F(2)},
     {"3 touchy.OnTouchTap(120,20)"},
     {}},
    {"a long press at 450 ms, then its cancel on release and never the tap",
     {Down(1, 120, 20), F(1), Move(1, 126, 25), Age(1, 450), F(1), Up(1, 126, 25), F(3)},
     {"2 touchy.OnTouchLongPress(126,25)", "3 touchy.OnTouchLongPressCancel()"},
     {}},
    {"a cancelled touch taps nothing",
     {Down(1, 120, 20), F(2), Cancel(1, 120, 20), F(4)},
     {},
     {}},
    {"a drag after a long press drops on the game area two updates later",
     {Down(1, 210, 20), F(1), Age(1, 450), F(1), Move(1, 160, 180), F(1), Up(1, 160, 180), F(3)},
     Join({{"2 dropper.OnTouchLongPress(210,20)"}, kClick(6, "game")}),
     {}},
    {"a drag after a long press drops on a window at once",
     {Down(1, 210, 20), F(1), Age(1, 450), F(1), Move(1, 30, 20), F(1), Up(1, 30, 20), F(3)},
     Join({{"2 dropper.OnTouchLongPress(210,20)"}, kClick(4, "button")}),
     {}},
    {"a touch-native window gets neither clicks nor button events",
     {Down(1, 20, 110), F(2), Up(1, 20, 110), F(4)},
     {},
     {}},
    {"a game-area tap that lasted 501 ms clicks nothing",
     {Down(1, 160, 180), F(1), Age(1, 480), F(1), Up(1, 160, 180), Age(1, 501), F(4)},
     {},
     {}},
    {"a game-area tap of 500 ms still clicks",
     {Down(1, 160, 180), F(1), Age(1, 480), F(1), Up(1, 160, 180), Age(1, 500), F(4)},
     kClick(5, "game"),
     {}},
    {"a game-area touch that moved 13 pixels clicks nothing and drags the camera",
     {Down(1, 160, 180), F(2), Move(1, 173, 180), F(1), Up(1, 173, 180), F(4)},
     {},
     DragBy(3, 7)},
    {"a touch that begins and ends between two updates is one tap",
     {Down(1, 160, 180), Up(1, 160, 180), F(5)},
     kClick(3, "game"),
     {}},
    {"the same on a plain window: one click, the button events dropped",
     {Down(1, 20, 20), Up(1, 20, 20), F(4)},
     kClick(1, "button"),
     {}},
    {"gate on: one game-area tap only records the tap",
     {Gate(true), Down(1, 160, 180), F(2), Up(1, 160, 180), F(4)},
     {},
     {}},
    {"gate on: a second tap within 350 ms and 40 pixels clicks",
     {Gate(true), Down(1, 160, 180), F(2), Up(1, 160, 180), F(1), Down(1, 190, 150), F(2), Up(1, 190, 150), F(4)},
     kClick(8, "game"),
     {}},
    {"gate on: a second tap 41 pixels away is a new first tap",
     {Gate(true), Down(1, 160, 180), F(2), Up(1, 160, 180), F(1), Down(1, 201, 180), F(2), Up(1, 201, 180), F(4)},
     {},
     {}},
    {"gate on: a second tap after 351 ms is a new first tap",
     {Gate(true), Down(1, 160, 180), F(2), Up(1, 160, 180), F(1), Wait(351), Down(1, 160, 180), F(2),
      Up(1, 160, 180), F(4)},
     {},
     {}},
    {"gate on: a single-tap window clicks on the first tap",
     {Gate(true), Down(1, 160, 180), F(2), Down(2, 110, 110), F(1), Up(2, 110, 110), F(1), Wait(600),
      Up(1, 160, 180), F(2)},
     kClick(4, "single"),
     {}},
    {"gate on: a plain window's first tap by a second finger waits for the second",
     {Gate(true), Down(1, 160, 180), F(2), Down(2, 20, 20), F(1), Up(2, 20, 20), F(1), Down(2, 20, 20), F(1),
      Up(2, 20, 20), F(1), Wait(600), Up(1, 160, 180), F(2)},
     kClick(6, "button"),
     {}},
    {"a moved game-area finger turns the camera, the remainder carried",
     {Down(1, 100, 180), F(1), Move(1, 115, 180), F(1), Move(1, 125, 180), F(1), Move(1, 126, 180), F(1),
      Move(1, 127, 180), F(1), Move(1, 128, 180), F(1), Move(1, 129, 180), F(1), Move(1, 130, 180), F(1),
      Up(1, 130, 180), F(2)},
     {},
     Join({DragBy(2, 9), DragBy(3, 6), DragBy(5, 1), DragBy(7, 1), DragBy(8, 1)})},
    {"vertical drag steps pitch the camera",
     {Down(1, 250, 150), F(1), Move(1, 250, 200), F(1), Move(1, 250, 190), F(1), Up(1, 250, 190), F(2)},
     {},
     {"2 Rotate(6.00)", "3 Rotate(-1.20)"}},
    {"a handler that raises does not stop the engine",
     {Down(1, 210, 110), F(2), Up(1, 210, 110), F(1), Down(1, 160, 180), F(2), Up(1, 160, 180), F(3)},
     Join({{"3 broken.OnTouchTap(210,110)"}, kClick(8, "game")}),
     {}},
    {"a tap on a slot holding an item",
     {Down(1, 110, 210), F(2), Up(1, 110, 210), F(3)},
     {"3 slots.OnTapItem(0)"},
     {}},
    {"a tap on an empty slot, its bounds inclusive",
     {Down(1, 164, 232), F(2), Up(1, 164, 232), F(3)},
     {"3 slots.OnTapEmptySlot(1)"},
     {}},
    {"a long press on an item, and no tap on release",
     {Down(1, 110, 210), F(1), Age(1, 450), F(1), Up(1, 110, 210), F(3)},
     {"2 slots.OnLongPressItem(0)"},
     {}},
    {"a long press on an empty slot",
     {Down(1, 140, 210), F(1), Age(1, 450), F(1), Up(1, 140, 210), F(3)},
     {"2 slots.OnLongPressEmptySlot(1)"},
     {}},
    {"an item dragged once calls its drag once and drops on a window at once",
     {Down(1, 110, 210), F(1), Move(1, 110, 223), F(1), Move(1, 20, 20), F(1), Up(1, 20, 20), F(3)},
     Join({{"2 slots.OnDragItem(0)"}, kClick(4, "button")}),
     {}},
    {"an item dropped on the game area clicks there two updates later",
     {Down(1, 110, 210), F(1), Move(1, 160, 180), F(1), Up(1, 160, 180), F(4)},
     Join({{"2 slots.OnDragItem(0)"}, kClick(5, "game")}),
     {}},
    {"an empty slot dragged does nothing",
     {Down(1, 140, 210), F(1), Move(1, 160, 180), F(1), Up(1, 160, 180), F(4)},
     {},
     {}},
    {"two fingers apart from 200 to 210 pixels zoom by 30 wheel steps",
     {Down(1, 100, 180), F(1), Down(2, 300, 180), F(1), Move(2, 310, 180), F(1), Up(1, 100, 180),
      Up(2, 310, 180), F(3)},
     {},
     {"3 Wheel(30)"}},
};

// Adds the player of the steps to the scene; the windows, the clock and the recording of events
// and camera calls come from TouchScene.
class TouchGestureTest : public TouchScene, public ::testing::WithParamInterface<Case> {
 protected:
  // Posting a touch only queues it. Nothing reaches the engine until a kFrames step, so touches
  // posted between two such steps are seen by the same update, as in the scenario that begins and
  // ends a touch at once.
  void Play(const std::vector<Act>& acts) {
    for (const Act& a : acts) {
      switch (a.op) {
        // The first argument is the phase: 0 down, 1 move, 2 up, 3 cancel.
        case Act::kDown: NerimIOS_PostTouch(0, a.id, a.x, a.y); break;
        case Act::kMove: NerimIOS_PostTouch(1, a.id, a.x, a.y); break;
        case Act::kUp: NerimIOS_PostTouch(2, a.id, a.x, a.y); break;
        case Act::kCancel: NerimIOS_PostTouch(3, a.id, a.x, a.y); break;
        case Act::kFrames: Frames(a.id); break;
        case Act::kAge: Age(a.id, static_cast<uint32_t>(a.x)); break;
        // The engine's time comes from this variable, which the scene hands to SetMonotonic.
        // Scenarios with two fingers wait 600 ms before lifting the first, so that its hold on the
        // game area exceeds the 500 ms of a tap and its release adds no click of its own.
        case Act::kWait: app::g_now += static_cast<uint32_t>(a.x); break;
        case Act::kGate: ZibarTouch_SetDoubleTapGate(a.id != 0); break;
      }
    }
  }
};

TEST_P(TouchGestureTest, Scenario) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name);
  Play(c.acts);
  // The frames a scenario runs after its last release matter here, since a game-area click comes
  // late. In the first scenario frames 1 and 2 hold the finger, frame 3 sees the release and frame
  // 5 brings the click; stopping earlier would miss it, or let a wrong late click pass unnoticed.
  EXPECT_THAT(events_, ElementsAreArray(c.events));
  EXPECT_THAT(camera_, ElementsAreArray(c.camera));
}

// Each row becomes a test of its own, with a fresh scene, so frame numbers start at 1 and no touch
// or recorded tap comes over from the row before.
INSTANTIATE_TEST_SUITE_P(Table, TouchGestureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so blanks and punctuation are dropped. The cast is
                           // needed because std::isalnum is undefined for negative char values.
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           // The index in front keeps names unique even when two descriptions
                           // become equal after the stripping and the cut at 60 characters.
                           return std::to_string(info.index) + "_" + name.substr(0, 60);
                         });

// Touches come in screen pixels; the engine works in render pixels and the windows in interface
// coordinates.
TEST_F(TouchScene, ScreenPixelsAreScaledToTheRenderSizeAndTheInterface) {
  // The render size has to be 320 x 240 for the numbers below: against a 640 x 480 screen every
  // posted coordinate is then halved.
  ASSERT_EQ(ZibarPlatform_GetWidth(), 320);
  ASSERT_EQ(ZibarPlatform_GetHeight(), 240);
  NerimIOS_PostResize(640, 480);
  // This finger stays down as the primary one, so the next touch is a second finger, whose tap is
  // clicked by the engine itself.
  NerimIOS_PostTouch(0, 1, 320, 360);  // the game area
  Frames(1);
  // 41 halves to 20.5 and the fraction is dropped. Without the scaling (41, 41) would miss the
  // button, which ends at y = 40.
  NerimIOS_PostTouch(0, 2, 41, 41);  // (20, 20): the button
  Frames(1);
  int id = 0, x = 0, y = 0, target = -1;
  // Index 1 is the second finger, in the order the touches began. The outputs start at values that
  // differ from the expected ones, so a call that left them unset would not pass.
  ASSERT_TRUE(ZibarTouch_GetActive(1, &id, &x, &y, &target));
  EXPECT_EQ(std::vector<int>({id, x, y, target}), std::vector<int>({2, 20, 20, 1}));
  NerimIOS_PostTouch(2, 2, 41, 41);
  Frames(1);
  // Both lines fall in frame 3, the update that sees the release. The first finger is still down
  // on the game area and adds nothing.
  EXPECT_EQ(events_, (Lines{"3 button.OnMouseLeftButtonDown()", "3 button.OnMouseLeftButtonUp()"}));
}

}  // namespace
}  // namespace nerim::test::touch
