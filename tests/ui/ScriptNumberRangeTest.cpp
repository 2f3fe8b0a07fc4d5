// Script numbers at the ends of their ranges, and past them, on their way through the windows'
// geometry: a window's own scale and the picking and mouse mapping under it (nested deeply too),
// slot cells at the ends of int with their accessories, counts, selection and picking, grids whose
// extent leaves 32 bits, slot unit sizes, and boxes, text lines and number lines placed at the ends
// of int. Each case has a defined answer here; the sanitizer build (which checks signed overflow
// and, for the UI library, float-to-integer conversions) checks that no step on the way overflows.
#include <gmock/gmock.h>

#include <climits>
#include <cmath>

#include "Box.h"
#include "GridSlotWindow.h"
#include "NumberLine.h"
#include "SlotWindow.h"
#include "TextLine.h"
#include "WndMgrMobile_mobile.h"
#include "WndMgrScene.h"

namespace nerim::test {
namespace {

using UI::CGridSlotWindow;
using UI::CSlotWindow;
using UI::CWindow;

// reg(method, name, parent, x, y, width, height): a shown window of a kind, named.
constexpr const char* kScriptNumberRangeHelpers = R"(
class H(object):
    def __init__(self, name):
        self.name = name

keep = []

def reg(method, name, parent=0, x=0, y=0, w=0, h=0):
    handler = H(name)
    keep.append(handler)
    win = getattr(wndMgr, method)(handler, 'UI')
    wndMgr.SetName(win, name)
    if parent:
        wndMgr.SetParent(win, parent)
    wndMgr.SetWindowPosition(win, x, y)
    wndMgr.SetWindowSize(win, w, h)
    wndMgr.Show(win)
    return win

INT_MAX = 2 ** 31 - 1
INT_MIN = -2 ** 31
)";

class ScriptNumberRangeTest : public WndMgrScene {
 protected:
  void SetUp() override {
    WndMgrScene::SetUp();
    static bool added = false;
    if (!added) ZibarWndMgr_InitMobile();
    added = true;
    Run(kScriptNumberRangeHelpers);
  }
  // The window under the mouse at a point of the screen.
  CWindow* PickAt(int x, int y) {
    manager().RunMouseMove(x, y);
    return manager().GetPointWindow();
  }
};

TEST_F(ScriptNumberRangeTest, AWindowsScaleIsHeldToItsRangeAndPickingFollowsIt) {
  // P at (100, 100), 200 x 200, with C at its top-left corner, 50 x 50.
  Run("P = reg('Register', 'P', 0, 100, 100, 200, 200)\nC = reg('Register', 'C', P, 0, 0, 50, 50)\n");
  CWindow* p = H("P");
  CWindow* c = H("C");
  struct Case {
    const char* call;
    float scale;         // after the call; 2.0 is the scale before it
    const char* logged;  // a refused call says why
    int inC[2];          // a screen point over C as drawn
    int inPOnly[2];      // one over P but not C ({-1, -1}: none on the screen)
  };
  const Case cases[] = {
      {"wndMgr.SetWindowScale(P, 1.5)", 1.5f, nullptr, {170, 170}, {250, 250}},
      {"wndMgr.SetWindowScale(P)", 1.0f, nullptr, {149, 149}, {250, 250}},
      {"wndMgr.SetWindowScale(P, 0)", 1.0f, nullptr, {149, 149}, {250, 250}},
      {"wndMgr.SetWindowScale(P, -1e30)", 1.0f, nullptr, {149, 149}, {250, 250}},
      // Past the range: held at its ends. At 1/64 C is less than a pixel and P three pixels wide.
      {"wndMgr.SetWindowScale(P, 1e-30)", CWindow::kMinScale, nullptr, {100, 100}, {102, 102}},
      {"wndMgr.SetWindowScale(P, 1e30)", CWindow::kMaxScale, nullptr, {799, 449}, {-1, -1}},
      {"wndMgr.SetWindowScale(P, 2 ** 70)", CWindow::kMaxScale, nullptr, {799, 449}, {-1, -1}},
      // No scale at all: refused, the window keeps its own.
      {"wndMgr.SetWindowScale(P, float('inf'))", 2.0f, "inf is no scale", {199, 199}, {299, 299}},
      {"wndMgr.SetWindowScale(P, float('-inf'))", 2.0f, "-inf is no scale", {199, 199}, {299, 299}},
      {"wndMgr.SetWindowScale(P, float('nan'))", 2.0f, "is no scale", {199, 199}, {299, 299}},
      {"wndMgr.SetWindowScale(P, 10 ** 400)",
       2.0f,
       "PyTuple_GetFloat: argument 1: OverflowError",
       {199, 199},
       {299, 299}},
      {"wndMgr.SetWindowScale(P, '2')",
       2.0f,
       "PyTuple_GetFloat: argument 1: TypeError",
       {199, 199},
       {299, 299}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    Run("wndMgr.SetWindowScale(P, 2.0)\n");
    StderrCapture err;
    EXPECT_EQ(world().Eval(k.call), "None");
    const std::string logged = err.Take();
    EXPECT_FALSE(PyErr_Occurred());
    if (k.logged) {
      EXPECT_NE(logged.find(k.logged), std::string::npos) << logged;
    }
    EXPECT_FLOAT_EQ(p->GetScale(), k.scale);
    EXPECT_EQ(PickAt(k.inC[0], k.inC[1]), c);
    if (k.inPOnly[0] >= 0) {
      EXPECT_EQ(PickAt(k.inPOnly[0], k.inPOnly[1]), p);
    }
    RenderFrame();
  }
}

// Twelve windows inside each other, each at the smallest or the largest scale, picked through
// ("ignore_size") and asked for the mouse: unscaling 799 by 64 twelve times leaves any 64-bit
// number, and stops far beyond every window instead.
TEST_F(ScriptNumberRangeTest, DeeplyNestedScalesKeepPickingAndTheMouseInRange) {
  for (const char* scale : {"1e-30", "1e30"}) {
    SCOPED_TRACE(scale);
    Run(std::string("nested = []\nparent = 0\n"
                    "for i in range(12):\n"
                    "    parent = reg('Register', 'N%d' % i, parent, 0, 0, 800, 450)\n"
                    "    wndMgr.AddFlag(parent, 'ignore_size')\n"
                    "    wndMgr.SetWindowScale(parent, ") +
        scale +
        ")\n"
        "    nested.append(parent)\n");
    CWindow* innermost = H("nested[-1]");
    ASSERT_TRUE(innermost);
    EXPECT_EQ(PickAt(799, 449), innermost);
    int64_t x = 0, y = 0;
    innermost->GetMouseLocalPosition(&x, &y);
    if (innermost->GetScale() < 1.0f) {
      EXPECT_GT(x, int64_t{INT32_MAX});
      EXPECT_GT(y, int64_t{INT32_MAX});
    } else {
      EXPECT_EQ(x, 0);  // 799 / 64^11 (the innermost's own scale does not count)
      EXPECT_EQ(y, 0);
    }
    EXPECT_LT(x, INT64_MAX / 2);
    RenderFrame();
    Run("for n in reversed(nested):\n    wndMgr.Destroy(n)\n");
  }
}

TEST_F(ScriptNumberRangeTest, SlotCellsAtTheEndsOfIntAreDrawnAndPicked) {
  // S at (100, 50), 200 x 100. Cells: 0 at the far end of int; 1 from INT_MIN up to local -1; 2 of
  // a negative size, empty (an item would make it 32 wide); 3 an ordinary one.
  Run("S = reg('RegisterSlotWindow', 'S', 0, 100, 50, 200, 100)\n"
      "icon = " +
      std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) +
      "\n"
      "cells = [(0, INT_MAX, INT_MAX, INT_MAX, INT_MAX), (1, INT_MIN, INT_MIN, INT_MAX, INT_MAX),\n"
      "         (2, -5, -5, INT_MIN, INT_MIN), (3, 10, 10, 20, 20)]\n"
      "for n, x, y, w, h in cells:\n"
      "    wndMgr.AppendSlot(S, n, x, y, w, h)\n"
      "wndMgr.AppendSlotButton(S, 'd:/tolv work/ui/test/up.png', 'd:/tolv work/ui/test/over.png',\n"
      "                        'd:/tolv work/ui/test/down.png')\n"
      "wndMgr.AppendRequirementSignImage(S, 'd:/tolv work/ui/test/sign.png')\n"
      "for n in (0, 1, 3):\n"
      "    wndMgr.SetSlot(S, n, 10 + n, 1, 1, icon)\n"
      "    wndMgr.SetSlotCount(S, n, 99)\n"
      "    wndMgr.SetSlotLevelImage(S, n, 'd:/tolv work/ui/test/level.png')\n"
      "    wndMgr.SetCoverButton(S, n, 'd:/tolv work/ui/test/up.png', 'd:/tolv work/ui/test/over.png',\n"
      "                          'd:/tolv work/ui/test/down.png', 'd:/tolv work/ui/test/disable.png', 1, 1)\n"
      "    wndMgr.ShowSlotButton(S, n)\n"
      "    wndMgr.ShowRequirementSign(S, n)\n"
      "    wndMgr.SelectSlot(S, n)\n"
      "    wndMgr.LockSlot(S, n)\n"
      "    wndMgr.DisableSlot(S, n)\n"
      "    wndMgr.ActivateSlot(S, n)\n"
      "    wndMgr.SetSlotCoolTime(S, n, 10.0, 5.0)\n");
  auto* slots = HAs<CSlotWindow>("S");
  ASSERT_TRUE(slots);
  ASSERT_EQ(slots->GetSlotCount(), 4u);

  // Drawn in every style, with and without an icon on the mouse.
  for (const char* style : {"1", "2", "0"}) {
    SCOPED_TRACE(style);
    Run(std::string("wndMgr.SetSlotStyle(S, ") + style + ")\n");
    EXPECT_FALSE(RenderFrame().empty());
    manager().AttachIcon(1, 7, 0, 1, 1);
    PickAt(110, 60);
    EXPECT_FALSE(RenderFrame().empty());
    manager().DeattachIcon();
  }

  struct Case {
    int x, y;    // the mouse on the screen
    int picked;  // the slot under it, -1 none
  };
  const Case cases[] = {
      {115, 65, 3},   // local (15, 15)
      {99, 49, 1},    // local (-1, -1): the last point of cell 1
      {0, 0, 1},      // local (-100, -50)
      {100, 50, -1},  // local (0, 0): cell 1 ends before it, cell 0 starts far after it
      {799, 449, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    manager().RunMouseMove(k.x, k.y);
    CSlotWindow::SSlot* slot = nullptr;
    const bool picked = slots->GetPickedSlotPointer(&slot);
    EXPECT_EQ(picked ? static_cast<int>(slot->dwSlotNumber) : -1, k.picked);
  }
}

TEST_F(ScriptNumberRangeTest, GridsWhoseExtentLeaves32BitsAreRefused) {
  Run("G = reg('RegisterGridSlotWindow', 'G', 0, 100, 50, 0, 0)\n");
  auto* grid = HAs<CGridSlotWindow>("G");
  ASSERT_TRUE(grid);
  struct Case {
    const char* arguments;  // start, x count, y count, x size, y size, x blank, y blank
    bool taken;
    int64_t width, height;  // of the grid when taken
  };
  const Case cases[] = {
      {"0, 1, 1, INT_MAX, INT_MAX, 0, 0", true, INT32_MAX, INT32_MAX},
      {"0, 2, 1, INT_MAX, 1, 0, 0", false, 0, 0},
      {"0, 1, 1, INT_MAX, 1, INT_MAX, 0", false, 0, 0},
      {"0, 3, 3, INT_MIN, INT_MIN, INT_MAX, INT_MAX", true, -3, -3},
      {"0, 2, 2, INT_MIN, 1, INT_MIN, 0", false, 0, 0},
      {"0, 4, 1, -2 ** 29, 1, 0, 0", true, INT32_MIN, 1},
      {"0, 256, 256, 8388608, 1, 0, 0", false, 0, 0},
      {"INT_MAX, 16, 16, 8, 8, 0, 0", true, 128, 128},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arguments);
    Run("wndMgr.ArrangeSlot(G, 7, 2, 2, 32, 32, 0, 0)\n");
    StderrCapture err;
    EXPECT_EQ(world().Eval(std::string("wndMgr.ArrangeSlot(G, ") + k.arguments + ")"), "None");
    const std::string logged = err.Take();
    if (!k.taken) {
      EXPECT_NE(logged.find("wndMgr.ArrangeSlot : "), std::string::npos) << logged;
      EXPECT_EQ(grid->GetSlotCount(), 4u) << "the grid before the call stays";
      EXPECT_EQ(grid->GetWidth(), 64);
      continue;
    }
    EXPECT_EQ(grid->GetWidth(), k.width);
    EXPECT_EQ(grid->GetHeight(), k.height);
    // Picked, previewed and dropped on with an icon on the mouse.
    manager().AttachIcon(1, 7, 0, 1, 3);
    for (const auto& [x, y] : {std::pair{100, 50}, std::pair{99, 49}, std::pair{799, 449}}) {
      manager().RunMouseMove(x, y);
      CSlotWindow::SSlot* slot = nullptr;
      grid->GetPickedSlotPointer(&slot);
      RenderFrame();
    }
    manager().DeattachIcon();
  }

  // The class itself holds positions and size to 32 bits whatever it is given.
  grid->ArrangeGridSlot(0, 3, 1, INT32_MAX, 1, INT32_MAX, 0);
  std::vector<int> positions;
  for (const CSlotWindow::SSlot& slot : grid->GetSlots()) positions.push_back(slot.ixPosition);
  EXPECT_THAT(positions, testing::ElementsAre(0, INT32_MAX, INT32_MAX));
  EXPECT_EQ(grid->GetWidth(), INT32_MAX);
  grid->ArrangeGridSlot(0, 2, 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
  EXPECT_EQ(grid->GetWidth(), INT32_MIN);
  EXPECT_EQ(grid->GetHeight(), 0);
  EXPECT_EQ(grid->GetSlotCount(), 0u);
}

TEST_F(ScriptNumberRangeTest, SlotUnitSizesAreHeldToTheirRange) {
  Run("S = reg('RegisterSlotWindow', 'S', 0, 100, 50, 200, 100)\n"
      "wndMgr.AppendSlot(S, 0, 0, 0, 32, 32)\n"
      "wndMgr.SetSlot(S, 0, 7, 1, 1, " +
      std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) + ")\n");
  struct Case {
    const char* arguments;
    const char* readBack;  // GetSlotUnitSize after the call; (20, 40) was set before it
  };
  const Case cases[] = {
      {"48, 0", "(48, 32)"},
      {"1, -1", "(1, 32)"},
      {"4096, 4097", "(4096, 4096)"},
      {"INT_MAX, INT_MIN", "(4096, 32)"},
      {"2 ** 40 + 5, 2.9", "(5, 2)"},  // the reader keeps the low 32 bits; a float is truncated
      {"'48', 48", "(20, 40)"},        // refused
      {"48, None", "(20, 40)"},
      {"48", "(20, 40)"},
      {"48, float('inf')", "(20, 40)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arguments);
    Run("wndMgr.SetSlotUnitSize(S, 20, 40)\n");
    EXPECT_EQ(world().Eval(std::string("wndMgr.SetSlotUnitSize(S, ") + k.arguments + ")"), "None");
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(world().Eval("wndMgr.GetSlotUnitSize(S)"), k.readBack);
    EXPECT_EQ(RenderFrame().size(), 1u);
  }
}

TEST_F(ScriptNumberRangeTest, BoxesTextAndNumberLinesAtTheEndsOfInt) {
  // A box inside a parent that cuts it, placed at INT_MIN: its cut wraps to INT_MIN too, and the
  // outline is drawn where the 64-bit sum of the two puts it.
  Run("P = reg('Register', 'P', 0, 100, 100, 200, 200)\n"
      "B = reg('RegisterBox', 'B', P, INT_MIN, INT_MIN, INT_MAX, INT_MAX)\n"
      "wndMgr.SetInsideRender(P, 1)\n"
      "wndMgr.SetInsideRender(B, 1)\n");
  RECT cut;
  H("B")->GetRenderBox(&cut);
  EXPECT_EQ(cut.left, INT32_MIN);
  const std::vector<Drawn> box = RenderWindow(H("B"));
  ASSERT_EQ(box.size(), 1u);
  EXPECT_FLOAT_EQ(box[0].Left(), static_cast<float>(int64_t{INT32_MIN} + 100 + INT32_MIN));

  // A window whose rectangle runs past INT_MAX (its right edge wraps round) still gives its size.
  Run("W = reg('Register', 'W', 0, INT_MAX - 10, INT_MAX - 20, 100, 100)\n");
  EXPECT_EQ(world().Eval("wndMgr.GetWindowRect(W)"), "(2147483637, 2147483627, 100, 100)");

  // A text line's rendering extents: the text's width plus two cuts of up to INT_MAX each.
  Run("T = reg('RegisterTextLine', 'T', 0, 0, 0, 10, 10)\nwndMgr.SetText(T, 'abc')\n");
  auto* text = HAs<UI::CTextLine>("T");
  Run("wndMgr.SetRenderingRect(T, 1e30, 1e30, 1e30, 1e30)\n");
  EXPECT_EQ(text->GetRenderingWidth(), INT32_MAX);
  EXPECT_EQ(text->GetRenderingHeight(), INT32_MAX);
  Run("wndMgr.SetRenderingRect(T, -1e30, -1e30, -1e30, -1e30)\n");
  EXPECT_EQ(text->GetRenderingWidth(), INT32_MIN);
  EXPECT_EQ(text->GetRenderingHeight(), INT32_MIN);
  RenderWindow(text);

  // Digits placed from INT_MAX on run past it instead of wrapping round to -2^31 (floats this far
  // out are 256 apart, so the two digits land on the same one).
  Run("N = reg('RegisterNumberLine', 'N', 0, INT_MAX, 0, 0, 0)\nwndMgr.SetNumber(N, '57')\n");
  const std::vector<Drawn> digits = RenderWindow(H("N"));
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_GE(digits[0].Left(), 2.0e9f);
  EXPECT_GE(digits[1].Left(), 2.0e9f);
}

}  // namespace
}  // namespace nerim::test
