// An inventory built by a script with wndMgr alone (scripts/inventory.py): a 5 x 9 grid with
// items one, two and three cells tall, a toggle button and a text line. Input injected into the
// window manager picks an item up, drags it over cells (the placement preview read back from the
// frame's draws), drops it on a taken and on an empty cell, and locks the bag; a cool time that
// is about to end plays its finish once.
#include <algorithm>

#include "GridSlotWindow.h"
#include "TextLine.h"
#include "ToggleButton.h"
#include "WndMgrScene.h"

namespace nerim::test {
namespace {

using UI::CSlotWindow;

constexpr int kGridX = 110, kGridY = 70;  // the board at (100, 40), the grid at (10, 30) in it

class InventorySceneTest : public WndMgrScene {
 protected:
  void SetUp() override {
    WndMgrScene::SetUp();
    Run(UiScript("inventory.py"));
    const std::string icon = std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png"));
    const std::string tall = std::to_string(ImageHandle("d:/tolv work/ui/test/tall.png"));
    const std::string tallest = std::to_string(ImageHandle("d:/tolv work/ui/test/icon_tall.png"));
    Run("del events[:]\n"
        "bag = Inventory(100, 40, 'd:/tolv work/ui/test/')\n"
        "bag.put(0, Item(101, " +
        icon +
        ", 1, 1))\n"
        "bag.put(2, Item(201, " +
        tallest +
        ", 1, 3))\n"  // column 2, rows 0-2
        "bag.put(9, Item(301, " +
        tall +
        ", 1, 2))\n"  // column 4, rows 1-2
        "bag.put(20, Item(102, " +
        icon + ", 1, 1))\n");  // column 0, row 4
    grid_ = HAs<UI::CGridSlotWindow>("bag.grid");
    ASSERT_NE(grid_, nullptr);
    SetMs(0);
  }

  // The middle of a cell.
  static int X(int column) { return kGridX + 32 * column + 16; }
  static int Y(int row) { return kGridY + 32 * row + 16; }
  void Move(int column, int row) { manager().RunMouseMove(X(column), Y(row)); }
  void Press(int column, int row) {
    Move(column, row);
    manager().RunMouseLeftButtonDown(X(column), Y(row));
  }
  void Release(int column, int row) {
    Move(column, row);
    manager().RunMouseLeftButtonUp(X(column), Y(row));
  }
  void Click(const char* window) {
    const RECT& r = H(window)->GetRect();
    manager().RunMouseMove(r.left + 2, r.top + 2);
    manager().RunMouseLeftButtonDown(r.left + 2, r.top + 2);
    manager().RunMouseLeftButtonUp(r.left + 2, r.top + 2);
  }

  // The events the script logged since the last call.
  Lines Events() {
    Lines out;
    PyObject* list = world().Main("events");
    for (Py_ssize_t i = 0; list && i < PyList_Size(list); ++i)
      out.push_back(PyString_AsString(PyList_GetItem(list, i)));
    Run("del events[:]\n");
    return out;
  }

  // The translucent bars of a frame: the placement preview.
  Lines Preview() {
    Lines bars;
    for (const Drawn& d : RenderFrame())
      if (d.texture == "null" && (d.Colour() >> 24) == 0x7F) bars.push_back(Describe(d));
    return bars;
  }

  static std::string Cell(int column, int row, int height = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d", kGridX + 32 * column, kGridY + 32 * row,
                  kGridX + 32 * column + 32, kGridY + 32 * (row + height));
    return text;
  }

  // The item index in a slot, 0 for none.
  uint32_t ItemAt(uint32_t slot) {
    CSlotWindow::SSlot* s = nullptr;
    return grid_->GetSlotPointer(slot, &s) && s->isItem ? s->dwItemIndex : 0;
  }

  UI::CGridSlotWindow* grid_ = nullptr;
};

TEST_F(InventorySceneTest, LayoutComesFromTheScript) {
  EXPECT_EQ(world().Eval("wndMgr.GetWindowRect(bag.grid)"), "(110, 70, 160, 288)");
  EXPECT_EQ(world().Eval("wndMgr.GetSlotCount(bag.grid)"), "45");
  EXPECT_EQ(world().Eval("wndMgr.GetWindowRect(bag.lock)"), "(230, 44, 40, 20)");
  EXPECT_EQ(world().Eval("wndMgr.GetText(bag.title)"), "Inventory");
  EXPECT_EQ(H("bag.grid")->GetParent(), H("bag.board"));
  // Each item's picture drawn from its first cell, in the picture's size (the two-cell item's is
  // 30 x 50).
  const Lines drawn = Describe(RenderFrame());
  for (const std::string& cell : {Cell(0, 0), Cell(2, 0, 3), std::string("(238,102,268,152"), Cell(0, 4)}) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "image" + cell + " #FFFFFFFF)"), 1);
  }
  // Cells under a taller item belong to it.
  EXPECT_EQ(grid_->GetCell(12)->dwCenterSlotNumber, 2u);
  EXPECT_EQ(grid_->GetCell(14)->dwCenterSlotNumber, 9u);
}

TEST_F(InventorySceneTest, DragAndDropMovesItemsOnlyOntoFreeCells) {
  // Pick the one-cell item up.
  Press(0, 0);
  EXPECT_EQ(Events(), (Lines{"pick 0"}));
  EXPECT_EQ(world().Eval("(wndMgr.IsDragging(), bag.held)"), "(0, 0)");
  EXPECT_TRUE(manager().IsAttaching());

  // Over a free cell the preview is white; over the three-cell item it is red and covers the item.
  Move(1, 0);
  EXPECT_EQ(Preview(), (Lines{"bar" + Cell(1, 0) + " #7FFFFFFF)"}));
  EXPECT_EQ(world().Eval("wndMgr.IsDragging()"), "1");
  Move(2, 1);
  const Lines red = Preview();
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0].substr(red[0].size() - 10), "#7FFF0000)");
  EXPECT_NE(red[0].find(std::to_string(kGridX + 64)), std::string::npos) << red[0];

  // Dropped on the taken cell: the grid names the item's own slot, and the item goes back.
  Release(2, 1);
  EXPECT_EQ(Events(), (Lines{"occupied 2", "deattach"}));
  EXPECT_FALSE(manager().IsAttaching());
  EXPECT_EQ(ItemAt(0), 101u);
  EXPECT_EQ(ItemAt(2), 201u);
  EXPECT_TRUE(Preview().empty());

  // Again, onto the last cell, which is free.
  Press(0, 0);
  Move(3, 8);
  EXPECT_EQ(Preview(), (Lines{"bar" + Cell(3, 8) + " #7FFFFFFF)"}));
  Release(4, 8);
  EXPECT_EQ(Events(), (Lines{"pick 0", "move 0 44", "deattach"}));
  EXPECT_EQ(ItemAt(0), 0u);
  EXPECT_EQ(ItemAt(44), 101u);
  EXPECT_EQ(world().Eval("wndMgr.GetText(bag.title)"), "move 0 44");
  const Lines drawn = Describe(RenderFrame());
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "image" + Cell(4, 8) + " #FFFFFFFF)"), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "image" + Cell(0, 0) + " #FFFFFFFF)"), 0);

  // The two-cell item, picked by its lower cell, is placed from the cell under the mouse down,
  // half over its own old cells.
  Press(4, 2);
  EXPECT_EQ(Events(), (Lines{"pick 9"}));
  Move(4, 3);
  EXPECT_EQ(Preview(), (Lines{"bar" + Cell(4, 3, 2) + " #7FFFFFFF)"}));
  Release(4, 3);
  EXPECT_EQ(Events(), (Lines{"move 9 19", "deattach"}));
  EXPECT_EQ(ItemAt(9), 0u);
  EXPECT_EQ(ItemAt(19), 301u);
  EXPECT_EQ(grid_->GetCell(24)->dwCenterSlotNumber, 19u);
  EXPECT_EQ(grid_->GetCell(14)->dwCenterSlotNumber, 14u);
}

TEST_F(InventorySceneTest, TheToggleButtonLocksTheBag) {
  Click("bag.lock");
  EXPECT_EQ(Events(), (Lines{"locked"}));
  EXPECT_EQ(world().Eval("wndMgr.IsDown(bag.lock)"), "1");
  Press(0, 0);
  manager().RunMouseLeftButtonUp(X(0), Y(0));
  EXPECT_EQ(Events(), (Lines{"locked 0"}));
  EXPECT_FALSE(manager().IsAttaching());
  Click("bag.lock");
  EXPECT_EQ(Events(), (Lines{"unlocked"}));
  EXPECT_EQ(world().Eval("(wndMgr.IsDown(bag.lock), wndMgr.GetText(bag.title))"), "(0, 'unlocked')");
}

TEST_F(InventorySceneTest, CoolTimeNearItsEndPlaysTheFinishOnce) {
  Run("bag.cool(20, 10.0, 9.5)\n");
  EXPECT_EQ(world().Eval("wndMgr.GetSlotCoolTime(bag.grid, 20)"), "(10.0, 9.5)");
  const std::string cell = Cell(0, 4);
  // The icon's own picture, and over it the shade of the last twentieth.
  std::string icon;
  int shades = 0;
  for (const Drawn& d : RenderFrame()) {
    if (Describe(d) == "image" + cell + " #FFFFFFFF)") icon = d.texture;
    if (d.type == D3DPT_TRIANGLEFAN) ++shades;
  }
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(shades, 1);

  // Past its end: frame after frame the finish plays over the icon, then never again.
  SetMs(600);
  std::vector<int> finish;
  for (int frame = 0; frame < 60; ++frame) {
    manager().Update();
    for (const Drawn& d : RenderFrame()) {
      if (Describe(d) == "image" + cell + " #FFFFFFFF)" && d.texture != icon) finish.push_back(frame);
      EXPECT_NE(d.type, D3DPT_TRIANGLEFAN) << frame;
    }
  }
  ASSERT_FALSE(finish.empty());
  EXPECT_EQ(finish.front(), 0);
  EXPECT_EQ(finish.back() - finish.front() + 1, int(finish.size())) << "one unbroken run";
  EXPECT_LT(finish.back(), 59);
  EXPECT_EQ(finish.size(), 2u * SlotEffectFrames(SlotEffect::kFinish));  // each frame drawn twice
  EXPECT_EQ(world().Eval("wndMgr.GetSlotCoolTime(bag.grid, 20)[0]"), "0.0");
}

}  // namespace
}  // namespace nerim::test
