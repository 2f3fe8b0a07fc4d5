// The mobile additions to wndMgr from scripts, and the slot hooks as the slot window draws: the
// touch flags, icon scales per window and per slot (dropped once the slot shows another icon), the
// base image's scale, the cool-time box's size, the window's own scale, the unit size read back,
// and bad calls.
#include <gmock/gmock.h>

#include "SlotWindow.h"
#include "WndMgrMobile_mobile.h"
#include "WndMgrScene.h"

namespace nerim::test {
namespace {

using UI::CSlotWindow;

constexpr const char* kWndMgrMobileHelpers = R"(
class H(object):
    pass

keep = []

def reg(method, x, y, w, h):
    handler = H()
    keep.append(handler)
    win = getattr(wndMgr, method)(handler, 'UI')
    wndMgr.SetWindowPosition(win, x, y)
    wndMgr.SetWindowSize(win, w, h)
    wndMgr.Show(win)
    return win
)";

class WndMgrMobileTest : public WndMgrScene {
 protected:
  void SetUp() override {
    WndMgrScene::SetUp();
    static bool added = false;
    if (!added) ZibarWndMgr_InitMobile();
    added = true;
    Run(kWndMgrMobileHelpers);
    // Slot window S at (100, 50) with slots 0 at (0, 0) and 1 at (40, 0), 32 x 32; a plain window P.
    Run("S = reg('RegisterSlotWindow', 100, 50, 200, 100)\n"
        "wndMgr.SetSlotStyle(S, 0)\n"
        "wndMgr.AppendSlot(S, 0, 0, 0, 32, 32)\n"
        "wndMgr.AppendSlot(S, 1, 40, 0, 32, 32)\n"
        "P = reg('Register', 0, 0, 10, 10)\n"
        "icon = " + std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) + "\n"
        "tall = " + std::to_string(ImageHandle("d:/tolv work/ui/test/icon_tall.png")) + "\n");
  }
  CSlotWindow* S() { return HAs<CSlotWindow>("S"); }
  std::vector<std::string> Draw() { return Describe(RenderWindow(S())); }
};

TEST_F(WndMgrMobileTest, TouchFlagsAndTheWindowScale) {
  Run("wndMgr.SetTouchNative(P)\nwndMgr.SetTekDokunus(P, 1)\n");
  EXPECT_EQ(H("P")->GetFlags() & 0x30000000u, 0x30000000u);
  Run("wndMgr.SetTouchNative(P, 0)\n");
  EXPECT_EQ(H("P")->GetFlags() & 0x30000000u, 0x20000000u);
  Run("wndMgr.SetTekDokunus(P, 0)\n");
  EXPECT_EQ(H("P")->GetFlags() & 0x30000000u, 0u);

  Run("wndMgr.SetWindowScale(P, 1.5)\n");
  EXPECT_FLOAT_EQ(H("P")->GetScale(), 1.5f);
  Run("wndMgr.SetWindowScale(P, -2)\n");
  EXPECT_FLOAT_EQ(H("P")->GetScale(), 1.0f);
  Run("wndMgr.SetWindowScale(P, 3)\nwndMgr.SetWindowScale(P)\n");
  EXPECT_FLOAT_EQ(H("P")->GetScale(), 1.0f);

  EXPECT_EQ(world().Eval("(wndMgr.NerimSlotFrameFit(P, 1), wndMgr.NerimSlotFrame(), wndMgr.GetUIScale(9), "
                         "wndMgr.SetFilterMode(1))"),
            "(1, 1, 1.0, None)");
}

TEST_F(WndMgrMobileTest, TheUnitSizeScalesEveryIconAndReadsBackRounded) {
  EXPECT_EQ(world().Eval("wndMgr.GetSlotUnitSize(S)"), "(32, 32)") << "never configured";
  Run("wndMgr.SetSlot(S, 0, 7, 1, 1, icon)\nwndMgr.SetSlot(S, 1, 8, 1, 1, icon)\n");
  EXPECT_THAT(Draw(), ::testing::ElementsAre("image(100,50,132,82 #FFFFFFFF)", "image(140,50,172,82 #FFFFFFFF)"));
  Run("wndMgr.SetSlotUnitSize(S, 48, 0)\n");
  EXPECT_EQ(world().Eval("wndMgr.GetSlotUnitSize(S)"), "(48, 32)");
  EXPECT_THAT(Draw(), ::testing::ElementsAre("image(100,50,148,82 #FFFFFFFF)", "image(140,50,188,82 #FFFFFFFF)"));
  Run("wndMgr.SetSlotUnitSize(S, 17, 47)\n");  // 0.53125 and 1.46875 times 32
  EXPECT_EQ(world().Eval("wndMgr.GetSlotUnitSize(S)"), "(17, 47)");
}

TEST_F(WndMgrMobileTest, ASlotScaleHoldsForItsIconOnlyAndColoursDefaultToWhite) {
  Run("wndMgr.SetSlotUnitSize(S, 16, 16)\n"
      "wndMgr.SetSlotScale(S, 0, 7, 1, 1, icon, (1.0, 0.0, 0.0, 1.0), 2.0, 1.5)\n"
      "wndMgr.SetSlotScale(S, 1, 8, 1, 1, icon, 'red', 1.0, 1.0)\n");
  EXPECT_THAT(Draw(), ::testing::ElementsAre("image(100,50,164,98 #FFFF0000)", "image(140,50,172,82 #FFFFFFFF)"));
  // Slot 0 shows another picture: its scale no longer applies, and the entry is dropped.
  S()->SetSlot(0, 7, 1, 1, Image("d:/tolv work/ui/test/icon_tall.png"), D3DXCOLOR(1, 1, 1, 1));
  EXPECT_THAT(Draw()[0], "image(100,50,116,98 #FFFF0000)");
  S()->SetSlot(0, 7, 1, 1, Image("d:/tolv work/ui/test/icon.png"), D3DXCOLOR(1, 1, 1, 1));
  EXPECT_THAT(Draw()[0], "image(100,50,116,66 #FFFF0000)") << "the stale scale is gone for good";
}

// A slot scale is kept with a reference to its image, so the image cannot go (and another take its
// address and pass for it) while the scale is kept; the reference goes with the scale.
TEST_F(WndMgrMobileTest, ASlotScaleHoldsItsImageUntilTheScaleGoes) {
  CGraphicImage* icon = Image("d:/tolv work/ui/test/icon.png");
  ASSERT_TRUE(icon);
  const int unheld = icon->GetReferenceCount();
  const D3DXCOLOR white(1, 1, 1, 1);

  // The slot's icon and the scale each hold it.
  Run("wndMgr.SetSlotScale(S, 0, 7, 1, 1, icon, None, 2.0, 2.0)\n");
  EXPECT_EQ(icon->GetReferenceCount(), unheld + 2);
  // The slot shows another item: its icon lets go, the scale keeps it until a draw finds it stale.
  S()->SetSlot(0, 8, 1, 1, Image("d:/tolv work/ui/test/icon_tall.png"), white);
  EXPECT_EQ(icon->GetReferenceCount(), unheld + 1);
  Draw();
  EXPECT_EQ(icon->GetReferenceCount(), unheld);

  // A scale set again for the slot with another image lets the first go (the same item: the icon
  // takes the new image too).
  Run("wndMgr.SetSlotScale(S, 1, 9, 1, 1, icon, None, 2.0, 2.0)\n");
  EXPECT_EQ(icon->GetReferenceCount(), unheld + 2);
  Run("wndMgr.SetSlotScale(S, 1, 9, 1, 1, tall, None, 2.0, 2.0)\n");
  EXPECT_EQ(icon->GetReferenceCount(), unheld);

  // The window's slots go: both references with them.
  Run("wndMgr.SetSlotScale(S, 0, 7, 1, 1, icon, None, 2.0, 2.0)\n");
  EXPECT_EQ(icon->GetReferenceCount(), unheld + 2);
  Run("wndMgr.ClearAllSlot(S)\n");
  EXPECT_EQ(icon->GetReferenceCount(), unheld);
}

TEST_F(WndMgrMobileTest, TheBaseImageAndTheCoolTimeBoxFollowTheScales) {
  Run("wndMgr.SetSlotBaseImageScale(S, 'd:/tolv work/ui/test/base.png', 1.0, 1.0, 1.0, 1.0, 2.0, 0.5)\n");
  EXPECT_THAT(Draw(), ::testing::ElementsAre("image(100,50,164,66 #FFFFFFFF)", "image(140,50,204,66 #FFFFFFFF)"));

  Run("wndMgr.SetSlotBaseImage(S, '', 1, 1, 1, 1)\n"
      "wndMgr.SetSlot(S, 0, 7, 1, 1, 0)\nwndMgr.SetSlot(S, 1, 8, 1, 1, 0)\n"
      "wndMgr.SetSlotCoolTime(S, 0, 10.0, 5.0)\nwndMgr.SetSlotCoolTime(S, 1, 10.0, 5.0)\n"
      "wndMgr.SetSlotUnitSize(S, 64, 64)\n"
      "wndMgr.SetSlotScale(S, 1, 8, 1, 1, 0, None, 0.5, 0.5)\n");
  const std::vector<Drawn> draws = RenderWindow(S());
  ASSERT_EQ(draws.size(), 2u);
  // Centred at the slot plus the half size: 16 times the unit scale, or the slot's own scale.
  EXPECT_EQ(draws[0].vertices[0].x, 100 + 32);
  EXPECT_EQ(draws[0].Top(), 50);
  EXPECT_EQ(draws[1].vertices[0].x, 140 + 8);
  EXPECT_EQ(draws[1].Top(), 50 + 8 - 8);
  EXPECT_FLOAT_EQ(ZibarSlot_CoolHalf(S(), 0), 32.0f);
  EXPECT_FLOAT_EQ(ZibarSlot_CoolHalf(S(), 1), 8.0f);

  // Cleared with its slots: the window draws as if never scaled.
  Run("wndMgr.ClearAllSlot(S)\n");
  EXPECT_FLOAT_EQ(ZibarSlot_CoolHalf(S(), 1), 16.0f);
  EXPECT_EQ(world().Eval("wndMgr.GetSlotUnitSize(S)"), "(32, 32)");
}

TEST_F(WndMgrMobileTest, BadCallsAnswerNoneAndChangeNothing) {
  const char* const kCalls[] = {
      "wndMgr.SetSlotScale(P, 0, 7, 1, 1, icon, None, 2.0, 2.0)",  // not a slot window
      "wndMgr.SetSlotScale(S, 0, 7, 1, 1, icon, None, 2.0)",       // no scale y
      "wndMgr.SetSlotScale(S, 0, 7, 1, 1, S, None, 2.0, 2.0)",     // a window for the image
      "wndMgr.SetSlotUnitSize(S, 48)",
      "wndMgr.SetSlotUnitSize(P, 48, 48)",
      "wndMgr.GetSlotUnitSize(P)",
      "wndMgr.SetSlotBaseImageScale(S, 'd:/tolv work/ui/test/base.png', 1, 1, 1, 1, 2.0)",
      "wndMgr.SetSlotRoundIcons(P)",
      "wndMgr.SetTouchNative()",
      "wndMgr.SetTekDokunus(987654321)",
      "wndMgr.SetWindowScale(0, 2.0)",
      // Arguments of the wrong type, optional ones too, and scales that are no finite number.
      "wndMgr.SetTouchNative(P, 'on')",
      "wndMgr.SetTekDokunus(P, None)",
      "wndMgr.SetSlotScale(S, '0', 7, 1, 1, icon, None, 2.0, 2.0)",
      "wndMgr.SetSlotScale(S, 0, 7, 1, 1, icon, None, float('nan'), 2.0)",
      "wndMgr.SetSlotScale(S, 0, 7, 1, 1, icon, None, 2.0, float('inf'))",
      "wndMgr.SetSlotUnitSize(S, 48, '48')",
      "wndMgr.SetSlotBaseImageScale(S, 'd:/tolv work/ui/test/base.png', 1, 1, 1, 1, 2.0, float('-inf'))",
      "wndMgr.SetSlotBaseImageScale(S, 'd:/tolv work/ui/test/base.png', 1, 1, None, 1, 2.0, 2.0)",
      "wndMgr.SetSlotRoundIcons(S, [])",
  };
  for (const char* call : kCalls) {
    SCOPED_TRACE(call);
    EXPECT_EQ(world().Eval(call), "None");  // "<error>" had it raised
  }
  EXPECT_EQ(world().Eval("wndMgr.GetSlotUnitSize(S)"), "(32, 32)");
  EXPECT_EQ(S()->GetSlotCount(), 2u);
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(S()->GetSlotPointer(0, &slot));
  EXPECT_FALSE(slot->isItem);
  EXPECT_EQ(S()->GetSlotBaseImage(), nullptr);
  EXPECT_EQ(H("P")->GetFlags() & 0x30000000u, 0u);
}

}  // namespace
}  // namespace nerim::test
