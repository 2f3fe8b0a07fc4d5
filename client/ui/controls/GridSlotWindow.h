#pragma once

// The slot window of inventory and storage grids, where one item may cover several cells: slots
// laid out as a regular grid, for every cell the slot whose item covers it (its centre slot), and,
// while the window manager carries an item icon, the cells the icon would take under the mouse,
// whether it fits there, and the slot a drop lands on.

#include <cstdint>
#include <vector>

#include "SlotWindow.h"

namespace UI {

class CGridSlotWindow : public CSlotWindow {
 public:
  // The CRC-32 of "CGridSlotWindow".
  static DWORD Type();

  explicit CGridSlotWindow(PyObject* handler) : CSlotWindow(handler) {}

  // Also forgets the cells, which point into the slots that go.
  void Destroy() override;

  // Replaces every slot with a grid of xCount x yCount cells numbered from start, row by row,
  // each xSize x ySize with the blanks between them; the window takes the grid's size.
  void ArrangeGridSlot(uint32_t start, uint32_t xCount, uint32_t yCount, int xSize, int ySize, int xBlank,
                       int yBlank);
  // The cells an icon of that many cells would cover under the mouse; false (the list untouched
  // when the mouse is outside) when there are none.
  bool GetPickedSlotList(int iconWidth, int iconHeight, std::vector<SSlot*>* list);

  uint32_t GetXCount() const { return m_dwxCount; }
  uint32_t GetYCount() const { return m_dwyCount; }
  // The slot of a cell, column + row x columns; null outside the grid.
  SSlot* GetCell(size_t index) const { return index < m_SlotVector.size() ? m_SlotVector[index] : nullptr; }

  bool GetPickedSlotPointer(SSlot** slot) override;
  void OnRefreshSlot() override;
  void OnRenderPickingSlot() override;

 protected:
  bool OnIsType(DWORD type) override;

  // The first cell, columns outer and rows inner, that contains the local point.
  bool __FindCell(int64_t x, int64_t y, int* column, int* row) const;

  uint32_t m_dwxCount = 0;
  uint32_t m_dwyCount = 0;
  std::vector<SSlot*> m_SlotVector;
};

}  // namespace UI
