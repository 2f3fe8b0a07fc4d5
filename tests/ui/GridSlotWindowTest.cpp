// The grid slot window: its layout, which cells each item covers after a refresh (a wide item is
// cut at its row's end), the cells an attached icon would take under the mouse, the slot a drop
// lands on, and the placement preview it draws.
#include "ControlScene.h"
#include "GridSlotWindow.h"

namespace nerim::test {
namespace {

using UI::CGridSlotWindow;
using UI::CSlotWindow;

const D3DXCOLOR kWhite(1, 1, 1, 1);

class GridSlotWindowTest : public ControlScene {
 protected:
  // A grid G at (100, 50) of 5 columns and 9 rows of 32-pixel cells, numbered from 0.
  CGridSlotWindow* Make(int columns = 5, int rows = 9) {
    Run("G = Win('G', pos=(100, 50), kind='GridSlotWindow')\n");
    CGridSlotWindow* grid = As<CGridSlotWindow>("G");
    grid->ArrangeGridSlot(0, columns, rows, 32, 32, 0, 0);
    return grid;
  }
  // The mouse over the middle of a cell.
  void Over(int column, int row) { manager().RunMouseMove(100 + 32 * column + 16, 50 + 32 * row + 16); }
  std::vector<uint32_t> Picked(CGridSlotWindow* grid, int width, int height) {
    std::vector<CSlotWindow::SSlot*> list;
    std::vector<uint32_t> numbers;
    if (!grid->GetPickedSlotList(width, height, &list)) return numbers;
    for (CSlotWindow::SSlot* slot : list) numbers.push_back(slot->dwSlotNumber);
    return numbers;
  }
  using Numbers = std::vector<uint32_t>;
};

TEST_F(GridSlotWindowTest, ArrangeLaysTheSlotsOutInColumns) {
  CGridSlotWindow* grid = Make();
  EXPECT_TRUE(W("G")->IsType(CGridSlotWindow::Type()));
  EXPECT_TRUE(W("G")->IsType(CSlotWindow::Type()));
  EXPECT_TRUE(W("G")->IsType(UI::CWindow::Type()));
  EXPECT_EQ(grid->GetSlotCount(), 45u);
  EXPECT_EQ(W("G")->GetWidth(), 160);
  EXPECT_EQ(W("G")->GetHeight(), 288);
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(grid->GetSlotPointer(7, &slot));
  EXPECT_EQ(slot->ixPosition, 64);
  EXPECT_EQ(slot->iyPosition, 32);
  EXPECT_EQ(grid->GetCell(7), slot);
  // The list runs column by column.
  EXPECT_EQ(grid->GetSlots().front().dwSlotNumber, 0u);
  EXPECT_EQ(std::next(grid->GetSlots().begin())->dwSlotNumber, 5u);
  // Blanks between the cells, and a start number.
  grid->ArrangeGridSlot(100, 2, 2, 30, 20, 4, 6);
  EXPECT_EQ(W("G")->GetWidth(), 68);
  EXPECT_EQ(W("G")->GetHeight(), 52);
  ASSERT_TRUE(grid->GetSlotPointer(103, &slot));
  EXPECT_EQ(slot->ixPosition, 34);
  EXPECT_EQ(slot->iyPosition, 26);
  EXPECT_FALSE(grid->HasSlot(7));
}

TEST_F(GridSlotWindowTest, RefreshMarksTheCellsEachItemCovers) {
  CGridSlotWindow* grid = Make();
  grid->SetSlot(1, 70, 1, 3, nullptr, kWhite);  // column 1, rows 0-2
  grid->SetSlot(8, 80, 2, 1, nullptr, kWhite);  // columns 3-4 of row 1
  // Wider than the rest of its row: cut at the row's end, nothing of row 3 is taken.
  grid->SetSlot(14, 90, 2, 1, nullptr, kWhite);  // column 4 of row 2
  grid->RefreshSlot();
  struct Case {
    size_t cell;
    uint32_t centre;
    uint32_t item;
  };
  // A covered cell takes the item's slot as its centre; visited after the item's own cell, its
  // item index goes back to 0.
  for (const Case& c : {Case{1, 1, 70}, Case{6, 1, 0}, Case{11, 1, 0}, Case{16, 16, 0}, Case{8, 8, 80},
                        Case{9, 8, 0}, Case{14, 14, 90}, Case{15, 15, 0}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(grid->GetCell(c.cell)->dwCenterSlotNumber, c.centre);
    EXPECT_EQ(grid->GetCell(c.cell)->dwItemIndex, c.item);
  }
  // An item running past the last row takes what there is.
  grid->SetSlot(44, 99, 1, 3, nullptr, kWhite);
  grid->RefreshSlot();
  EXPECT_EQ(grid->GetCell(44)->dwCenterSlotNumber, 44u);
}

TEST_F(GridSlotWindowTest, PickedCellsAreFittedIntoTheGrid) {
  CGridSlotWindow* grid = Make();
  grid->RefreshSlot();
  struct Case {
    const char* name;
    int column, row, width, height;
    Numbers cells;
  };
  const Case cases[] = {
      {"one cell", 2, 4, 1, 1, {22}},
      {"two tall", 2, 4, 1, 2, {22, 27}},
      {"three tall around the row", 2, 4, 1, 3, {17, 22, 27}},
      {"three tall at the top", 0, 0, 1, 3, {0, 5, 10}},
      {"three tall at the bottom", 0, 8, 1, 3, {30, 35, 40}},
      {"two tall at the bottom", 3, 8, 1, 2, {38, 43}},
      {"taller than three: row 0 only", 3, 6, 1, 4, {3}},
      {"two wide", 1, 0, 2, 1, {1, 2}},
      {"two wide at the right edge", 4, 0, 2, 1, {3, 4}},
      {"three wide", 1, 0, 3, 1, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Over(c.column, c.row);
    EXPECT_EQ(Picked(grid, c.width, c.height), c.cells);
  }
  // Outside the window, and on its right edge (x = width), nothing is picked.
  manager().RunMouseMove(100 + 160, 60);
  EXPECT_EQ(Picked(grid, 1, 1), Numbers{});
  manager().RunMouseMove(90, 60);
  EXPECT_EQ(Picked(grid, 1, 1), Numbers{});
}

TEST_F(GridSlotWindowTest, WiderIconsThanTheGridStayInTheirRows) {
  CGridSlotWindow* grid = Make(1, 3);
  grid->RefreshSlot();
  Over(0, 1);
  // Fitted, a two-wide icon would start one column left of the grid; that column is no cell of
  // the row before.
  EXPECT_EQ(Picked(grid, 2, 1), Numbers{1});
}

TEST_F(GridSlotWindowTest, AnIconOverAnItemIsAnchoredAtTheItemsCell) {
  CGridSlotWindow* grid = Make();
  grid->SetSlot(7, 70, 1, 2, nullptr, kWhite);  // column 2, rows 1-2
  grid->RefreshSlot();
  Over(2, 2);  // the item's lower cell
  EXPECT_EQ(Picked(grid, 1, 2), (Numbers{7, 12}));
  // In use mode a one-cell icon over any cell of an item takes the whole item.
  grid->SetUseMode(1);
  EXPECT_EQ(Picked(grid, 1, 1), (Numbers{7, 12}));
  Over(0, 0);
  EXPECT_EQ(Picked(grid, 1, 1), (Numbers{0}));
}

TEST_F(GridSlotWindowTest, DropTargetIsTheCoveringItemOrTheCellUnderIt) {
  CGridSlotWindow* grid = Make();
  grid->SetSlot(7, 70, 1, 3, nullptr, kWhite);  // column 2, rows 1-3
  grid->SetSlot(20, 80, 1, 1, nullptr, kWhite);
  grid->RefreshSlot();
  CSlotWindow::SSlot* slot = nullptr;

  // No icon: the cell under the mouse, grown by its item.
  Over(2, 3);
  ASSERT_TRUE(grid->GetPickedSlotPointer(&slot));
  EXPECT_EQ(slot->dwSlotNumber, 7u);

  struct Case {
    const char* name;
    uint32_t fromSlot;
    int column, row, height;
    int target;
  };
  const Case cases[] = {
      {"onto another item: its centre slot", 44, 2, 2, 1, 7},
      // Over the item's lower cell the icon is anchored at its top cell.
      {"onto its own area: the cell under it", 7, 2, 2, 1, 7},
      {"a tall item onto its own area and the cell above: its own cell", 7, 2, 2, 3, 7},
      {"another item onto an empty cell", 7, 3, 1, 1, 8},
      {"onto an empty cell", 44, 0, 0, 1, 0},
      {"an empty cell and an item below it: the item", 44, 0, 3, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager().AttachIcon(1, 99, c.fromSlot, 1, uint8_t(c.height));
    Over(c.column, c.row);
    slot = nullptr;
    ASSERT_TRUE(grid->GetPickedSlotPointer(&slot));
    EXPECT_EQ(int(slot->dwSlotNumber), c.target);
  }
  // Nothing under the mouse.
  manager().RunMouseMove(20, 20);
  EXPECT_FALSE(grid->GetPickedSlotPointer(&slot));
}

TEST_F(GridSlotWindowTest, PreviewShowsWhetherTheIconFits) {
  CGridSlotWindow* grid = Make();
  grid->SetSlot(7, 70, 1, 2, nullptr, kWhite);  // column 2, rows 1-2
  grid->RefreshSlot();
  EXPECT_TRUE(RenderWindow(W("G")).empty());

  struct Case {
    const char* name;
    uint32_t slot, index;
    int height;
    int column, row;
    const char* bar;
  };
  const Case cases[] = {
      {"an empty cell", 40, 5, 1, 0, 0, "bar(100,50,132,82 #7FFFFFFF)"},
      {"onto an item", 40, 5, 1, 2, 1, "bar(164,82,196,146 #7FFF0000)"},
      {"onto the same kind of item", 40, 70, 1, 2, 1, "bar(164,82,196,146 #7FFFFFFF)"},
      {"the item over its own cells", 7, 70, 2, 2, 2, "bar(164,82,196,146 #7FFFFFFF)"},
      {"two tall, half over the item", 40, 5, 2, 2, 0, "bar(164,50,196,146 #7FFF0000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager().AttachIcon(1, c.index, c.slot, 1, uint8_t(c.height));
    Over(c.column, c.row);
    EXPECT_EQ(Describe(RenderWindow(W("G"))), Lines{c.bar});
  }

  // In use mode over an item: the whole item, yellow when usable, red when not.
  grid->SetUseMode(1);
  manager().AttachIcon(1, 5, 40, 1, 1);
  Over(2, 2);
  EXPECT_EQ(Describe(RenderWindow(W("G"))), (Lines{"bar(164,82,196,146 #7FFF0000)"}));
  grid->SetUsableItem(1);
  EXPECT_EQ(Describe(RenderWindow(W("G"))), (Lines{"bar(164,82,196,146 #7FFFFF00)"}));
}

TEST_F(GridSlotWindowTest, SelectionFrameGrowsWithTheItemInAGrid) {
  CGridSlotWindow* grid = Make();
  grid->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  grid->SetSlot(7, 70, 1, 2, nullptr, kWhite);
  grid->SelectSlot(7);
  EXPECT_EQ(Describe(RenderWindow(W("G"))),
            (Lines{"lines(164,82,196,145 #FFFFD859)", "lines(165,83,195,144 #FFFFD859)"}));
}

TEST_F(GridSlotWindowTest, ClearingTheSlotsForgetsTheCells) {
  CGridSlotWindow* grid = Make();
  grid->ClearAllSlot();
  EXPECT_EQ(grid->GetSlotCount(), 0u);
  EXPECT_EQ(grid->GetCell(0), nullptr);
  // Nothing left to refresh, pick or preview.
  grid->RefreshSlot();
  manager().AttachIcon(1, 2, 3, 1, 1);
  manager().RunMouseMove(110, 60);
  CSlotWindow::SSlot* slot = nullptr;
  EXPECT_FALSE(grid->GetPickedSlotPointer(&slot));
  EXPECT_TRUE(RenderWindow(W("G")).empty());
}

}  // namespace
}  // namespace nerim::test
