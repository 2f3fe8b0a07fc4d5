/*
 * Arranges slots as a grid and works out which cells a carried icon covers. ArrangeGridSlot fills
 * m_SlotVector row by row with pointers to the base class's slots. OnRefreshSlot then marks the
 * cells under an item with the number of the item's own slot, its centre. Picking and highlighting
 * read those marks, so they are right only after a refresh that follows the last item change.
 * GetPickedSlotList does the geometry for both the drop target and the highlight.
 */
#include "GridSlotWindow.h"

#include <algorithm>
#include <cstdint>

#include "Screen.h"
#include "Utils.h"
#include "WindowManager.h"

namespace UI {

namespace {

// Moves the range [first, last] into [0, count) where it fits.
void FitRange(int64_t* first, int64_t* last, int64_t count) {
  // With a count of 5, -1..0 becomes 0..1 and 4..5 becomes 3..4. A range longer than the count
  // cannot fit: 0..5 ends as -1..4, so the caller still has to cut it.
  if (*first < 0) {
    *last -= *first;
    *first = 0;
  }
  if (*last >= count) {
    const int64_t back = *last - count + 1;
    *first -= back;
    *last -= back;
  }
}

// A grid measure held to what a 32-bit coordinate holds (the module refuses grids beyond it).
int64_t Clamp32(double value) {
  // Clamped before the cast, because converting a double that the integer type cannot hold is
  // undefined.
  return static_cast<int64_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

DWORD CGridSlotWindow::Type() {
  static const DWORD type = GetCRC32("CGridSlotWindow", 15);
  return type;
}

// Also answers to the ids CSlotWindow accepts, so a grid can be used where a slot window is asked
// for.
bool CGridSlotWindow::OnIsType(DWORD type) {
  return type == Type() || CSlotWindow::OnIsType(type);
}

void CGridSlotWindow::Destroy() {
  CSlotWindow::Destroy();
  // The pointers refer to slots of the base class, so they go when those do. The counts must go
  // too, since the loops index the vector by them.
  m_SlotVector.clear();
  m_dwxCount = 0;
  m_dwyCount = 0;
}

void CGridSlotWindow::ArrangeGridSlot(uint32_t start, uint32_t xCount, uint32_t yCount, int xSize, int ySize,
                                      int xBlank, int yBlank) {
  Destroy();
  m_dwxCount = xCount;
  m_dwyCount = yCount;
  m_SlotVector.assign(static_cast<size_t>(xCount) * yCount, nullptr);
  // Pitches and positions in 64 bits (doubles for the products), so no size a script gives wraps.
  const double dx = static_cast<double>(xSize) + xBlank, dy = static_cast<double>(ySize) + yBlank;
  for (uint32_t column = 0; column < xCount; ++column) {
    for (uint32_t row = 0; row < yCount; ++row) {
      // Numbers run along the rows although the loops go down the columns: with 5 columns, column
      // 2 of row 1 is cell 2 + 1 * 5 = 7 and gets the number start + 7.
      const size_t cell = column + static_cast<size_t>(row) * xCount;
      AppendSlot(start + static_cast<uint32_t>(cell), static_cast<int>(Clamp32(dx * column)),
                 static_cast<int>(Clamp32(dy * row)), xSize, ySize);
      // The address is kept while further slots are appended, so m_SlotList must be a container
      // that never moves its elements as it grows.
      m_SlotVector[cell] = &m_SlotList.back();
    }
  }
  // The gap after the last cell counts as well: 3 columns of 32 with a blank of 2 make 102.
  SetSize(Clamp32(dx * xCount), Clamp32(dy * yCount));
}

// Relies on every entry being set, as ArrangeGridSlot leaves them. A point that lies in no cell,
// such as in a gap, gives false and leaves column and row alone.
bool CGridSlotWindow::__FindCell(int64_t x, int64_t y, int* column, int* row) const {
  for (uint32_t c = 0; c < m_dwxCount; ++c) {
    for (uint32_t r = 0; r < m_dwyCount; ++r) {
      const SSlot* cell = m_SlotVector[c + static_cast<size_t>(r) * m_dwxCount];
      if (IsInCell(cell->ixPosition, cell->iyPosition, cell->ixCellSize, cell->iyCellSize, x, y)) {
        *column = static_cast<int>(c);
        *row = static_cast<int>(r);
        return true;
      }
    }
  }
  return false;
}

bool CGridSlotWindow::GetPickedSlotList(int iconWidth, int iconHeight, std::vector<SSlot*>* list) {
  int64_t x = 0, y = 0;
  GetMouseLocalPosition(&x, &y);
  // Returns before the list is cleared, so after false the caller must not read the list.
  if (x < 0 || x >= m_lWidth || y < 0 || y >= m_lHeight) return false;
  list->clear();
  if (m_dwxCount == 0) return false;

  int column = 0, row = 0;
  if (!__FindCell(x, y, &column, &row)) return false;
  // Over an item's lower or right cell the icon is anchored at the item's own cell.
  const SSlot* under = m_SlotVector[column + static_cast<size_t>(row) * m_dwxCount];
  if (under->dwCenterSlotNumber != under->dwSlotNumber) {
    bool found = false;
    for (uint32_t c = 0; c < m_dwxCount && !found; ++c) {
      for (uint32_t r = 0; r < m_dwyCount && !found; ++r) {
        if (m_SlotVector[c + static_cast<size_t>(r) * m_dwxCount]->dwSlotNumber != under->dwCenterSlotNumber)
          continue;
        column = static_cast<int>(c);
        row = static_cast<int>(r);
        found = true;
      }
    }
  }

  const int half = iconWidth / 2;
  // An icon one cell wide has half 0 and covers just the column. At two cells half is 1, so the
  // first column is column - 1 + 1 and the last column + 1: the icon extends to the right.
  int64_t firstColumn = column - half + half % 2, lastColumn = column + half;
  int64_t firstRow = 0, lastRow = 0;
  switch (iconHeight) {
    case 1:
      firstRow = lastRow = row;
      break;
    case 2:
      firstRow = row;
      lastRow = row + 1;
      break;
    case 3:
      firstRow = row - 1;
      lastRow = row + 1;
      break;
    default:
      break;
  }
  // Near an edge the icon is pushed back inside rather than cut: at row 4 of 5, an icon two cells
  // high wants rows 4 to 5 and gets 3 to 4.
  FitRange(&firstColumn, &lastColumn, m_dwxCount);
  FitRange(&firstRow, &lastRow, m_dwyCount);

  // Columns and rows outside the grid are left out: a column past either side would otherwise
  // address a cell of the row before or after.
  for (int64_t c = std::max<int64_t>(firstColumn, 0); c <= lastColumn && c < m_dwxCount; ++c) {
    // Cells are added column by column from the top, so the list starts with the top left one,
    // which OnRenderPickingSlot takes as the target in use mode.
    for (int64_t r = std::max<int64_t>(firstRow, 0); r <= lastRow && r < m_dwyCount; ++r)
      list->push_back(m_SlotVector[static_cast<size_t>(c + r * m_dwxCount)]);
  }

  // In use mode a one-cell icon over an item takes the whole item.
  if (m_isUseMode && list->size() == 1) {
    SSlot* picked = list->front();
    for (SSlot* cell : m_SlotVector)
      if (cell != picked && cell->dwCenterSlotNumber == picked->dwCenterSlotNumber) list->push_back(cell);
  }
  return !list->empty();
}

bool CGridSlotWindow::GetPickedSlotPointer(SSlot** slot) {
  CWindowManager* manager = CWindowManager::ms_singleton;
  // With nothing attached to the mouse there is no icon size to fit, and the plain slot lookup is
  // enough.
  if (!manager || !manager->IsAttaching()) return CSlotWindow::GetPickedSlotPointer(slot);

  uint8_t width = 0, height = 0;
  manager->GetAttachingIconSize(&width, &height);
  std::vector<SSlot*> list;
  if (!GetPickedSlotList(width, height, &list)) return false;
  SSlot* best = list.front();
  for (size_t i = 1; i < list.size(); ++i) {
    SSlot* cell = list[i];
    // A cell takes over with a lower number, or with an item where the best has none. Among the
    // empty cells 7, 12, 8 and 13 the best stays 7, the upper left one.
    if (cell->dwSlotNumber < best->dwSlotNumber || (!best->isItem && cell->isItem)) best = cell;
  }
  SSlot* centre = nullptr;
  if (!GetSlotPointer(best->dwCenterSlotNumber, &centre)) return false;
  // An item dropped onto its own area lands on the cell under it.
  *slot = manager->GetAttachingSlotNumber() == centre->dwSlotNumber ? best : centre;
  return true;
}

void CGridSlotWindow::OnRefreshSlot() {
  // All marks are reset in a pass of their own: an item marks cells the main loop reaches later,
  // and a reset there would wipe the mark.
  for (SSlot* cell : m_SlotVector) cell->dwCenterSlotNumber = cell->dwSlotNumber;
  for (uint32_t c = 0; c < m_dwxCount; ++c) {
    for (uint32_t r = 0; r < m_dwyCount; ++r) {
      SSlot* cell = m_SlotVector[c + static_cast<size_t>(r) * m_dwxCount];
      if (!cell->isItem) {
        // A covered cell without an item of its own also ends with index 0 but keeps its foreign
        // centre number. OnRenderPickingSlot tells it from a free cell by that.
        cell->dwItemIndex = 0;
        continue;
      }
      // An item wider than the rest of its row is cut at the row's end, not run on into the next.
      const uint32_t lastColumn = std::min<uint32_t>(c + cell->byxPlacedItemSize, m_dwxCount);
      for (uint32_t ic = c; ic < lastColumn; ++ic) {
        // In a grid of 5 columns, an item 1 wide and 2 high at cell 7 marks cells 7 and 12.
        for (uint32_t ir = r; ir < r + cell->byyPlacedItemSize; ++ir) {
          const size_t index = ic + static_cast<size_t>(ir) * m_dwxCount;
          // Rows below the grid give an index past the end and are skipped.
          if (index >= m_SlotVector.size()) continue;
          m_SlotVector[index]->dwCenterSlotNumber = cell->dwSlotNumber;
          m_SlotVector[index]->dwItemIndex = cell->dwItemIndex;
        }
      }
    }
  }
}

void CGridSlotWindow::OnRenderPickingSlot() {
  CWindowManager* manager = CWindowManager::ms_singleton;
  if (!manager || !manager->IsAttaching()) return;
  uint8_t width = 0, height = 0;
  manager->GetAttachingIconSize(&width, &height);
  std::vector<SSlot*> list;
  if (!GetPickedSlotList(width, height, &list)) return;
  const uint32_t attachedSlot = manager->GetAttachingSlotNumber();
  const uint32_t attachedIndex = manager->GetAttachingIndex();
  const float left = static_cast<float>(m_rect.left), top = static_cast<float>(m_rect.top);

  SSlot* centre = nullptr;
  // The list is not empty here, since GetPickedSlotList returned true. In use mode the bar covers
  // the whole target item, yellow when the carried item is usable on it and red when not.
  if (m_isUseMode && GetSlotPointer(list.front()->dwCenterSlotNumber, &centre) && centre->isItem) {
    const float x = left + static_cast<float>(centre->ixPosition), y = top + static_cast<float>(centre->iyPosition);
    CScreen::SetDiffuseColor(1.0f, m_isUsableItem ? 1.0f : 0.0f, 0.0f, 0.5f);
    CScreen::RenderBar2d(x, y, x + static_cast<float>(kCellSize * centre->byxPlacedItemSize),
                         y + static_cast<float>(kCellSize * centre->byyPlacedItemSize), 0.0f);
    return;
  }

  bool fits = true;
  // Other slot styles skip this test and always show the white bar.
  if (m_dwSlotStyle == SLOT_STYLE_PICK_UP) {
    for (const SSlot* cell : list) {
      // Cells of the carried item itself do not block, so it can be shifted by less than its own
      // size.
      if (cell->dwCenterSlotNumber == attachedSlot) continue;
      // A cell with an index blocks unless it equals the carried one. With index 0, a free cell is
      // its own centre and does not block, while a cell covered by another item does, unless the
      // carried index is 0.
      const bool blocks = cell->dwItemIndex != 0
                              ? cell->dwItemIndex != attachedIndex
                              : !(attachedIndex == 0 || cell->dwCenterSlotNumber == cell->dwSlotNumber);
      if (blocks) fits = false;
    }
  }

  // The minimum starts at the far edges and the maximum at zero, so the cells pull them to a
  // common outline and a single bar is drawn for the whole icon.
  float minX = static_cast<float>(m_rect.right), minY = static_cast<float>(m_rect.bottom);
  float maxX = 0.0f, maxY = 0.0f;
  for (const SSlot* cell : list) {
    const float x = left + static_cast<float>(cell->ixPosition), y = top + static_cast<float>(cell->iyPosition);
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x + static_cast<float>(kCellSize * cell->byxPlacedItemSize));
    maxY = std::max(maxY, y + static_cast<float>(kCellSize * cell->byyPlacedItemSize));
  }
  CScreen::SetDiffuseColor(1.0f, fits ? 1.0f : 0.0f, fits ? 1.0f : 0.0f, 0.5f);
  CScreen::RenderBar2d(minX, minY, maxX, maxY, 0.0f);
}

}  // namespace UI
