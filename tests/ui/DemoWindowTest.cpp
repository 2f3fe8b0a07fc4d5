// The demo's window (apps/demo-data/scripts/demoui.py) from the root archive the data tool makes,
// with its pictures: built through wndMgr, it answers a click on its button, its check box starts
// and stops the potions' cool times, and an item is dragged onto a free cell, refused on a taken
// one and shown by its cover picture where it lands.
#include <algorithm>

#include "GridSlotWindow.h"
#include "PythonGraphicImageModule.h"
#include "WndMgrScene.h"

namespace nerim::test {
namespace {

class DemoWindowTest : public WndMgrScene {
 protected:
  void SetUp() override {
    WndMgrScene::SetUp();
    static bool ready = false;
    if (!ready) {
      initgrpImage();
      ASSERT_TRUE(CVornPackManager::ms_singleton->RegisterPack(NERIM_UI_TEST_DEMO_ROOT, ""));
      ready = true;
    }
    Run("import imp, pack, sys\n"
        "demoui = imp.new_module('demoui')\n"
        "exec compile(pack.Get('demoui.py'), 'demoui.py', 'exec') in demoui.__dict__\n"
        "demo = demoui.DemoWindow(800, 450)\n");
  }

  // A click at the middle of a window of the demo.
  void Click(const std::string& window) {
    const RECT& r = H("demo." + window)->GetRect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    manager().RunMouseMove(x, y);
    manager().RunMouseLeftButtonDown(x, y);
    manager().RunMouseLeftButtonUp(x, y);
  }
  // The middle of a cell of the grid (8 columns).
  std::pair<int, int> Cell(int slot) {
    const RECT& r = H("demo.grid")->GetRect();
    return {int(r.left) + 32 * (slot % 8) + 16, int(r.top) + 32 * (slot / 8) + 16};
  }
  void Drag(int from, int to) {
    auto [x, y] = Cell(from);
    manager().RunMouseMove(x, y);
    manager().RunMouseLeftButtonDown(x, y);
    std::tie(x, y) = Cell(to);
    manager().RunMouseMove(x, y);
    manager().RunMouseLeftButtonUp(x, y);
  }
  std::string Status() { return world().Eval("wndMgr.GetText(demo.status)"); }
};

TEST_F(DemoWindowTest, ShowsItsWindowsWithTheirPictures) {
  EXPECT_EQ(world().Eval("wndMgr.GetWindowRect(demo.board)"), "(200, 15, 400, 420)");
  EXPECT_EQ(world().Eval("(wndMgr.GetWidth(demo.emblem), wndMgr.GetWindowWidth(demo.button))"), "(96, 112)");
  EXPECT_EQ(world().Eval("(wndMgr.GetSlotCount(demo.grid), sorted(demo.items.keys()))"),
            "(40, [0, 1, 3, 5, 10, 22])");
  // Every picture loads: no line in the log says otherwise, and the frame draws them.
  StderrCapture err;
  const Lines drawn = Describe(RenderFrame());
  EXPECT_EQ(err.Take().find("Failed"), std::string::npos);
  EXPECT_GT(std::count_if(drawn.begin(), drawn.end(),
                          [](const std::string& d) { return d.rfind("image", 0) == 0; }),
            40 + 6 + 3);
}

TEST_F(DemoWindowTest, TheButtonCountsItsClicks) {
  EXPECT_EQ(world().Eval("wndMgr.GetText(demo.clicked)"), "no clicks yet");
  Click("button");
  EXPECT_EQ(world().Eval("wndMgr.GetText(demo.clicked)"), "clicked 1 time");
  Click("button");
  EXPECT_EQ(world().Eval("wndMgr.GetText(demo.clicked)"), "clicked 2 times");
}

TEST_F(DemoWindowTest, TheCheckBoxStartsAndStopsTheCoolTimes) {
  EXPECT_EQ(world().Eval("(wndMgr.IsDown(demo.check), wndMgr.GetSlotCoolTime(demo.grid, 0)[0])"), "(1, 6.0)");
  Click("check");
  EXPECT_EQ(world().Eval("(wndMgr.IsDown(demo.check), wndMgr.GetSlotCoolTime(demo.grid, 1)[0])"), "(0, 0.0)");
  Click("check");
  EXPECT_EQ(world().Eval("wndMgr.GetSlotCoolTime(demo.grid, 1)[0]"), "6.0");
}

TEST_F(DemoWindowTest, ItemsAreDraggedOntoFreeCells) {
  auto* grid = HAs<UI::CGridSlotWindow>("demo.grid");
  Drag(0, 7);
  EXPECT_EQ(Status(), "Moved the red potion.");
  EXPECT_EQ(world().Eval("(sorted(demo.items.keys()), demo.held)"), "([1, 3, 5, 7, 10, 22], None)");
  UI::CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(grid->GetSlotPointer(7, &slot));
  EXPECT_EQ(slot->dwItemIndex, 27001u);
  ASSERT_NE(slot->pCoverButton, nullptr);
  EXPECT_TRUE(slot->pCoverButton->IsShow());
  ASSERT_TRUE(grid->GetSlotPointer(0, &slot));
  EXPECT_FALSE(slot->isItem);

  // Dropped on the sword's lower cell, the potion goes back.
  Drag(1, 11);
  EXPECT_EQ(Status(), "That cell is taken.");
  EXPECT_EQ(world().Eval("(sorted(demo.items.keys()), demo.held)"), "([1, 3, 5, 7, 10, 22], None)");
  EXPECT_FALSE(manager().IsAttaching());

  // The three-cell sword is placed with the cell under the mouse in its middle: over the potion's
  // column that is taken, over the first column it fits (rows 1 to 3).
  Drag(3, 15);
  EXPECT_EQ(Status(), "That cell is taken.");
  Drag(3, 16);
  EXPECT_EQ(Status(), "Moved the long sword.");
  EXPECT_EQ(world().Eval("[slot for slot, index in demo.items.items() if index == 11]"), "[8]");
  EXPECT_EQ(grid->GetCell(24)->dwCenterSlotNumber, 8u);
  EXPECT_EQ(grid->GetCell(19)->dwCenterSlotNumber, 19u);
}

}  // namespace
}  // namespace nerim::test
