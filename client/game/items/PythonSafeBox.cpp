/*
 * Keeps the safebox and the mall as two separate flat arrays of records, each sized when its store
 * is opened and then changed slot by slot. Reads and writes of a slot go through one bounds check
 * against the array's current size, so before an open, while the array is empty, they are traced
 * and do nothing. Opening again replaces the whole array: records are set after the open, and
 * record pointers taken earlier no longer hold.
 */
#include "PythonSafeBox.h"

#include "NerimTrace.h"

namespace {

std::vector<packet_item> EmptySlots(int rows) {
  // Zero or negative rows give no slots; 3 rows give 15, slots 0 to 14.
  const size_t count = rows > 0 ? static_cast<size_t>(rows) * CPythonSafeBox::SAFEBOX_SLOT_X_COUNT : 0;
  return std::vector<packet_item>(count, packet_item{});
}

// The slot's record, or null with the operation's trace.
template <typename Items>
auto* Slot(Items& items, DWORD slot, const char* operation) {
  if (slot >= items.size()) {
    Tracenf("CPythonSafeBox::%s(dwSlotIndex=%d) - Strange slot index", operation, static_cast<int>(slot));
    // Both returns must deduce one pointer type, const for a const store; decltype does not
    // evaluate items[0], so an empty store is fine.
    return static_cast<decltype(&items[0])>(nullptr);
  }
  return &items[slot];
}

}  // namespace

CPythonSafeBox::CPythonSafeBox() = default;

CPythonSafeBox::~CPythonSafeBox() = default;

void CPythonSafeBox::OpenSafeBox(int rows) {
  // Money set before the open is lost.
  m_dwMoney = 0;
  m_SafeBoxItemInstanceVector = EmptySlots(rows);
}

void CPythonSafeBox::SetItemData(DWORD slot, const packet_item& item) {
  if (packet_item* stored = Slot(m_SafeBoxItemInstanceVector, slot, "SetItemData")) *stored = item;
}

void CPythonSafeBox::DelItemData(DWORD slot) {
  if (packet_item* stored = Slot(m_SafeBoxItemInstanceVector, slot, "DelItemData")) *stored = packet_item{};
}

void CPythonSafeBox::SetMoney(DWORD money) {
  m_dwMoney = money;
}

bool CPythonSafeBox::GetSlotItemID(DWORD slot, DWORD* vnum) {
  const packet_item* stored = Slot(m_SafeBoxItemInstanceVector, slot, "GetSlotItemID");
  // *vnum is left untouched here, while an empty slot succeeds with 0.
  if (!stored) return false;
  *vnum = stored->vnum;
  return true;
}

const packet_item* CPythonSafeBox::GetItemData(DWORD slot) const {
  return Slot(m_SafeBoxItemInstanceVector, slot, "GetItemData");
}

void CPythonSafeBox::OpenMall(int rows) {
  m_MallItemInstanceVector = EmptySlots(rows);
}

void CPythonSafeBox::SetMallItemData(DWORD slot, const packet_item& item) {
  if (packet_item* stored = Slot(m_MallItemInstanceVector, slot, "SetMallItemData")) *stored = item;
}

void CPythonSafeBox::DelMallItemData(DWORD slot) {
  if (packet_item* stored = Slot(m_MallItemInstanceVector, slot, "DelMallItemData")) *stored = packet_item{};
}

// The mall's getters trace under the one name the scripts' windows know.
bool CPythonSafeBox::GetSlotMallItemID(DWORD slot, DWORD* vnum) {
  const packet_item* stored = Slot(m_MallItemInstanceVector, slot, "GetMallSlotItemID");
  if (!stored) return false;
  *vnum = stored->vnum;
  return true;
}

const packet_item* CPythonSafeBox::GetMallItemData(DWORD slot) const {
  return Slot(m_MallItemInstanceVector, slot, "GetMallSlotItemID");
}
