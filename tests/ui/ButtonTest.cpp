// Buttons driven through the window manager's routing the way touches and clicks reach them: the
// script calls of a press, a release inside and outside, hovering; radio and toggle buttons that
// stay down; the drag button held inside its area; the blink of a flashing button on the clock;
// disabled buttons; and the picture each state draws.
#include "Button.h"
#include "ControlScene.h"
#include "DragButton.h"
#include "RadioButton.h"
#include "ToggleButton.h"

namespace nerim::test {
namespace {

constexpr const char* kUp = "d:/tolv work/ui/test/up.png";
constexpr const char* kOver = "d:/tolv work/ui/test/over.png";
constexpr const char* kDown = "d:/tolv work/ui/test/down.png";
constexpr const char* kDisable = "d:/tolv work/ui/test/disable.png";

class ButtonTest : public ControlScene {
 protected:
  // A button of a kind at (100, 100) with its four pictures (40 x 20).
  UI::CButton* Make(const char* kind, const char* name = "B") {
    Run(std::string(name) + " = Win('" + name + "', pos=(100, 100), kind='" + kind + "')\n");
    auto* button = As<UI::CButton>(name);
    EXPECT_TRUE(button->SetUpVisual(kUp));
    EXPECT_TRUE(button->SetOverVisual(kOver));
    EXPECT_TRUE(button->SetDownVisual(kDown));
    EXPECT_TRUE(button->SetDisableVisual(kDisable));
    return button;
  }
  // The mouse moves, and presses and releases where it is.
  void Move(int x, int y) {
    x_ = x;
    y_ = y;
    manager().RunMouseMove(x, y);
  }
  void Over() { Move(110, 110); }
  void Away() { Move(300, 300); }
  void Press() { manager().RunMouseLeftButtonDown(x_, y_); }
  void Release() { manager().RunMouseLeftButtonUp(x_, y_); }

  int x_ = 0;
  int y_ = 0;

  // Which of the four pictures is current ("up", "over", "down", "disable").
  std::string Visual(UI::CButton* button) {
    const CGraphicExpandedImageInstance* current = button->GetCurrentVisual();
    if (current == button->GetUpVisual()) return "up";
    if (current == button->GetOverVisual()) return "over";
    if (current == button->GetDownVisual()) return "down";
    if (current == button->GetDisableVisual()) return "disable";
    return "none";
  }
};

TEST_F(ButtonTest, PicturesSizeTheButtonAndNameTheirFiles) {
  Run("B = Win('B', pos=(100, 100), kind='Button')\n");
  auto* button = As<UI::CButton>("B");
  EXPECT_TRUE(W("B")->IsFlag(UI::CWindow::FLAG_NOT_CAPTURE));
  EXPECT_STREQ(button->GetUpVisualFileName(), "");
  EXPECT_FALSE(button->SetUpVisual("d:/tolv work/ui/test/missing.png"));
  EXPECT_FALSE(button->SetUpVisual("d:/tolv work/ui/test/broken.png"));
  EXPECT_EQ(button->GetCurrentVisual(), nullptr);
  EXPECT_TRUE(button->SetOverVisual("d:/tolv work/ui/test/tall.png"));
  EXPECT_EQ(W("B")->GetWidth(), 30);  // every picture sizes the window
  EXPECT_EQ(button->GetCurrentVisual(), nullptr);
  EXPECT_TRUE(button->SetUpVisual(kUp));
  EXPECT_EQ(Visual(button), "up");
  EXPECT_EQ(W("B")->GetWidth(), 40);
  EXPECT_EQ(W("B")->GetHeight(), 20);
  EXPECT_STREQ(button->GetUpVisualFileName(), "d:\\tolv work\\ui\\test\\up.png");
  EXPECT_STREQ(button->GetOverVisualFileName(), "d:\\tolv work\\ui\\test\\tall.png");
  EXPECT_STREQ(button->GetDownVisualFileName(), "");
}

TEST_F(ButtonTest, PressAndReleaseInsideCallsTheEvent) {
  UI::CButton* button = Make("Button");
  Over();
  Press();
  EXPECT_EQ(Visual(button), "down");
  EXPECT_TRUE(button->IsPressed());
  Release();
  EXPECT_EQ(Log(), (Lines{"B over-in", "B show-tip", "B down", "B call"}));
  EXPECT_EQ(Visual(button), "over");
  EXPECT_FALSE(button->IsPressed());
  // Not captured: the release went to the window under the mouse, the button itself.
  Away();
  EXPECT_EQ(Log(), (Lines{"B over-out", "B hide-tip"}));
  EXPECT_EQ(Visual(button), "up");
}

TEST_F(ButtonTest, LeavingCancelsThePress) {
  Run("Under = Win('Under', pos=(0, 0), size=(800, 450), layer='GAME')\n");
  UI::CButton* button = Make("Button");
  Over();
  Press();
  Away();
  Release();
  EXPECT_EQ(Log(), (Lines{"B over-in", "B show-tip", "B down", "B over-out", "B hide-tip", "Under over-in",
                          "Under left-up"}));
  EXPECT_EQ(Visual(button), "up");
  // Double-click presses like a press.
  Over();
  Log();
  manager().RunMouseLeftButtonDoubleClick(110, 110);
  EXPECT_EQ(Log(), (Lines{"B down"}));
}

TEST_F(ButtonTest, DisabledButtonIgnoresTheMouse) {
  UI::CButton* button = Make("Button");
  button->Disable();
  EXPECT_EQ(Visual(button), "disable");
  EXPECT_FALSE(button->IsEnable());
  // The enabled flag itself: 0 once disabled (and 1 while enabled, below).
  EXPECT_FALSE(button->IsDisable());
  Over();
  Press();
  Release();
  Away();
  EXPECT_EQ(Log(), Lines{});
  EXPECT_EQ(Visual(button), "disable");
  button->Enable();
  EXPECT_EQ(Log(), (Lines{"B over-out"}));
  EXPECT_EQ(Visual(button), "up");
  EXPECT_TRUE(button->IsDisable());

  // Without a disabled picture the current one stays.
  Run("C = Win('C', pos=(200, 100), kind='Button')\n");
  auto* plain = As<UI::CButton>("C");
  plain->SetUpVisual(kUp);
  plain->Disable();
  EXPECT_EQ(plain->GetCurrentVisual(), plain->GetUpVisual());
  EXPECT_EQ(RenderWindow(W("C")).size(), 1u);
}

TEST_F(ButtonTest, DownAndSetUpFromTheScripts) {
  UI::CButton* button = Make("Button");
  button->Down();
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(Visual(button), "down");
  button->SetUp();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(Visual(button), "up");
  EXPECT_EQ(Log(), (Lines{"B down", "B over-out"}));
}

TEST_F(ButtonTest, RadioButtonStaysDownUntilTheScriptsRaiseIt) {
  UI::CButton* button = Make("RadioButton");
  Over();
  Press();
  Release();
  Press();
  Release();
  EXPECT_EQ(Log(), (Lines{"B show-tip", "B down", "B call"}));
  Away();
  Over();
  EXPECT_EQ(Log(), (Lines{"B hide-tip", "B show-tip"}));
  EXPECT_EQ(Visual(button), "down");
  button->SetUp();
  EXPECT_EQ(Visual(button), "up");
  Away();
  Over();
  EXPECT_EQ(Visual(button), "over");
}

TEST_F(ButtonTest, ToggleButtonFlipsOnEachPress) {
  UI::CButton* button = Make("ToggleButton");
  Over();
  Press();
  Release();
  EXPECT_EQ(Visual(button), "down");
  Away();
  Over();
  EXPECT_EQ(Visual(button), "down");
  Press();
  EXPECT_EQ(Visual(button), "over");
  EXPECT_EQ(Log(), (Lines{"B show-tip", "B down", "B toggle-down", "B hide-tip", "B show-tip", "B over-out",
                          "B toggle-up"}));
}

TEST_F(ButtonTest, DragButtonIsHeldInsideItsArea) {
  Run("P = Win('P', pos=(50, 40), size=(300, 100))\n"
      "D = Win('D', parent=P, pos=(0, 0), kind='DragButton', flags=1)\n");  // movable
  auto* drag = As<UI::CDragButton>("D");
  EXPECT_FALSE(W("D")->IsFlag(UI::CWindow::FLAG_NOT_CAPTURE));
  EXPECT_EQ(drag->GetRestrictMovementArea().right, kScreenWidth);
  EXPECT_EQ(drag->GetRestrictMovementArea().bottom, kScreenHeight);
  W("D")->SetSize(30, 20);
  drag->SetRestrictMovementArea(10, 0, 100, 20);
  struct Case {
    int x;
    int want;
  };
  for (const Case& c : {Case{-5, 10}, Case{40, 40}, Case{79, 79}, Case{200, 80}}) {
    SCOPED_TRACE(c.x);
    W("D")->SetPosition(c.x, 7);
    EXPECT_EQ(W("D")->GetPositionX(), c.want);
    EXPECT_EQ(W("D")->GetPositionY(), 0);
    EXPECT_EQ(W("D")->GetRect().left, 50 + c.want);
    EXPECT_EQ(W("D")->GetRect().right, 80 + c.want);
  }
  // Wider than the area's right edge: x = 0.
  W("D")->SetSize(120, 20);
  W("D")->SetPosition(50, 0);
  EXPECT_EQ(W("D")->GetPositionX(), 0);
  // An area from a script whose far edge passes what a rectangle holds ends at that limit.
  drag->SetRestrictMovementArea(10, 5, INT32_MAX, INT32_MAX);
  EXPECT_EQ(drag->GetRestrictMovementArea().right, INT32_MAX);
  EXPECT_EQ(drag->GetRestrictMovementArea().bottom, INT32_MAX);
  W("D")->SetPosition(500, 0);
  EXPECT_EQ(W("D")->GetPositionX(), 500);
  EXPECT_EQ(W("D")->GetPositionY(), 5);
  drag->SetRestrictMovementArea(10, 0, 100, 20);

  // Captured on the press and moved by the manager, "OnMove" while pressed; leaving it shows the
  // over picture and keeps the press.
  W("D")->SetSize(30, 20);
  W("D")->SetPosition(20, 0);
  Log();
  Move(75, 45);
  Press();
  EXPECT_EQ(Log(), (Lines{"D over-in", "D show-tip", "D over-in", "D down"}));
  // The manager picks before it moves the thumb, and tells OnMoveWindow the place it asked for.
  Move(105, 45);
  EXPECT_EQ(W("D")->GetPositionX(), 50);
  EXPECT_EQ(Log(), (Lines{"D on-move", "D move 50 0", "D over-in", "D show-tip", "D over-out", "P over-in"}));
  Move(105, 300);
  EXPECT_EQ(W("D")->GetPositionX(), 50);
  EXPECT_EQ(W("D")->GetPositionY(), 0);
  EXPECT_EQ(Log(), (Lines{"D on-move", "D move 50 255", "P over-out"}));
  EXPECT_TRUE(As<UI::CDragButton>("D")->IsPressed());
  Move(400, 300);
  EXPECT_EQ(W("D")->GetPositionX(), 80);
  Release();
  EXPECT_EQ(Log(), (Lines{"D on-move", "D move 345 255", "D call"}));
}

TEST_F(ButtonTest, FlashingButtonBlinksWhileTheMouseIsAway) {
  Run("F = Ticking('F', pos=(100, 100), kind='Button', logs=('render',))\n");
  auto* button = As<UI::CButton>("F");
  button->SetUpVisual(kUp);
  button->SetOverVisual(kOver);
  button->Flash();
  Away();
  struct Case {
    DWORD ms;  // the clock; the start is a whole second
    size_t draws;
  };
  for (const Case& c : {Case{0, 1}, Case{499, 1}, Case{500, 0}, Case{999, 0}, Case{1000, 1}}) {
    SCOPED_TRACE(c.ms);
    SetMs(c.ms);
    EXPECT_EQ(RenderWindow(W("F")).size(), c.draws);
    EXPECT_EQ(Log(), c.draws ? Lines{"F render"} : Lines{});
  }
  // Under the mouse it stays lit.
  Over();
  SetMs(700);
  EXPECT_EQ(RenderWindow(W("F")).size(), 1u);
}

TEST_F(ButtonTest, CurrentPictureIsDrawnClippedAndFollowsTheWindow) {
  ASSERT_NE(Make("Button"), nullptr);
  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"image(100,100,140,120 #FFFFFFFF)"}));
  W("B")->SetPosition(120, 130);
  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"image(120,130,160,150 #FFFFFFFF)"}));
  Run("M = Win('M', pos=(0, 0), size=(130, 140))\n");
  W("B")->SetClippingMaskWindow(W("M"));
  W("B")->Update();
  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"image(120,130,130,140 #FFFFFFFF)"}));
}

TEST_F(ButtonTest, RenderingRectanglesReachAllFourPictures) {
  UI::CButton* button = Make("Button");
  button->SetRenderingRect(0, 0, -0.5f, 0);
  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"image(100,100,120,120 #FFFFFFFF)"}));
  button->Down();
  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"image(100,100,120,120 #FFFFFFFF)"}));
  W("B")->iSetRenderingRect(0, 0, 10, 0);
  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"image(100,100,150,120 #FFFFFFFF)"}));
  EXPECT_EQ(W("B")->GetRenderingWidth(), 50);
}

}  // namespace
}  // namespace nerim::test
