// The player's item windows (the main array serves INVENTORY and, over its first cells, EQUIPMENT;
// the dragon soul, switchbot and buff windows have arrays of their own; other windows hold nothing)
// and its quick slots with the requests that change them.
#include <limits>

#include "GameUtil.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"

namespace python_player_item {

// The cells of a window; 0 for a window without storage.
DWORD WindowCellCount(BYTE window) {
  switch (window) {
    case INVENTORY:
      return CPythonPlayer::INVENTORY_SLOT_COUNT;
    case EQUIPMENT:
      return CPythonPlayer::EQUIPMENT_SLOT_COUNT;
    case DRAGON_SOUL_INVENTORY:
      return CPythonPlayer::DRAGON_SOUL_INVENTORY_SLOT_COUNT;
    case SWITCHBOT:
      return CPythonPlayer::SWITCHBOT_SLOT_COUNT;
    case BUFF_EQUIPMENT:
      return CPythonPlayer::BUFF_EQUIPMENT_SLOT_COUNT;
    default:
      return 0;
  }
}

// Compares the cell number alone with the half-open range from start and ignores window_type, so a
// caller for which the window matters has to check it too, as IsEquipmentSlot does. With start 10
// and count 5, cells 10 to 14 pass and 15 fails.
bool InRange(SItemPos pos, DWORD start, DWORD count) {
  const WORD cell = pos.cell;
  return cell >= start && cell < start + count;
}

// May be null, so the request methods test the result before sending; without a stream the request
// is dropped silently.
CPythonNetworkStream* Network() {
  return CPythonNetworkStream::ms_singleton;
}

}  // namespace python_player_item

// ---- windows and cells

bool CPythonPlayer::IsValidItemPos(SItemPos pos) {
  const WORD cell = pos.cell;
  // A window without storage counts 0 cells, and no cell is below 0, so this one comparison also
  // refuses unknown windows.
  return cell < python_player_item::WindowCellCount(pos.window_type);
}

// Reuses the bounds checks of GetItemData for the methods that write. Casting const away is legal
// because this method is not const itself. The result is null for an invalid position.
packet_item* CPythonPlayer::__GetItemDataPtr(SItemPos pos) {
  return const_cast<packet_item*>(GetItemData(pos));
}

// Null means an invalid position, not an empty cell: an empty cell still yields a pointer, to an
// entry with vnum 0. The pointer leads into the live array, so a later SetItemData on that cell
// changes what it shows. The windows listed here must match those in WindowCellCount, because
// MoveItemData checks only IsValidItemPos before it dereferences the result.
const packet_item* CPythonPlayer::GetItemData(SItemPos pos) const {
  if (!IsValidItemPos(pos)) return nullptr;
  const WORD cell = pos.cell;
  switch (pos.window_type) {
    case INVENTORY:
    case EQUIPMENT:
      // Both windows index the same array, so a cell number valid in both names the same item
      // whichever window is given.
      return &m_akInventory[cell];
    case DRAGON_SOUL_INVENTORY:
      return &m_akDragonSoulInventory[cell];
    case SWITCHBOT:
      return &m_akSwitchbot[cell];
    case BUFF_EQUIPMENT:
      return &m_akBuffEquipment[cell];
    default:
      return nullptr;
  }
}

// Gives 0 both for an invalid position and for an empty cell; a caller that must tell them apart
// needs IsValidItemPos.
DWORD CPythonPlayer::GetItemIndex(SItemPos pos) {
  const packet_item* item = GetItemData(pos);
  return item ? item->vnum : 0;
}

DWORD CPythonPlayer::GetItemFlags(SItemPos pos) {
  const packet_item* item = GetItemData(pos);
  return item ? item->flags : 0;
}

DWORD CPythonPlayer::GetItemAntiFlags(SItemPos pos) {
  const packet_item* item = GetItemData(pos);
  return item ? item->anti_flags : 0;
}

DWORD CPythonPlayer::GetItemCount(SItemPos pos) {
  const packet_item* item = GetItemData(pos);
  return item ? item->count : 0;
}

DWORD CPythonPlayer::GetItemRavokSocket(SItemPos pos, DWORD socketIndex) {
  const packet_item* item = GetItemData(pos);
  if (!item || socketIndex >= ITEM_SOCKET_SLOT_MAX_NUM) return 0;
  // The cast keeps the bits of a negative value: a socket holding -1 is returned as 4294967295.
  return static_cast<DWORD>(item->alSockets[socketIndex]);
}

// Both outputs are zeroed before the checks, so a bad position or index reads as type 0 with value
// 0 and not as leftovers of the caller. Both pointers must be valid, since they are written in any
// case.
void CPythonPlayer::GetItemAttribute(SItemPos pos, DWORD attributeIndex, BYTE* type, short* value) {
  *type = 0;
  *value = 0;
  const packet_item* item = GetItemData(pos);
  if (!item || attributeIndex >= ITEM_ATTRIBUTE_SLOT_MAX_NUM) return;
  *type = item->aAttr[attributeIndex].bType;
  *value = item->aAttr[attributeIndex].sValue;
}

// An invalid position reaches the lookup as vnum 0, just like an empty cell. When no item data is
// found the call logs an error and answers 0, so test GetItemIndex first where an empty cell is
// normal.
DWORD CPythonPlayer::GetItemTypeBySlot(SItemPos pos) {
  CItemData* data = FindItemData(GetItemIndex(pos));
  if (!data) {
    TraceError("FAILED\t\tCPythonPlayer::GetItemTypeBySlot()\t\tCell(%d, %d) item is null", pos.window_type,
               static_cast<int>(pos.cell));
    return 0;
  }
  return data->GetType();
}

DWORD CPythonPlayer::GetItemSubTypeBySlot(SItemPos pos) {
  CItemData* data = FindItemData(GetItemIndex(pos));
  if (!data) {
    TraceError("FAILED\t\tCPythonPlayer::GetItemSubTypeBySlot()\t\tCell(%d, %d) item is null", pos.window_type,
               static_cast<int>(pos.cell));
    return 0;
  }
  return data->GetSubType();
}

// Walks the whole main array, so worn items count along with carried ones, while the dragon soul,
// switchbot and buff windows do not. Stacks of 200 and 50 of the same vnum give 250.
DWORD CPythonPlayer::GetItemCountByVnum(DWORD vnum) {
  DWORD count = 0;
  for (const packet_item& item : m_akInventory)
    if (item.vnum == vnum) count += item.count;
  return count;
}

void CPythonPlayer::SetItemData(SItemPos pos, const packet_item& item) {
  packet_item* cell = __GetItemDataPtr(pos);
  if (!cell) return;
  // A vnum of 0 skips the lookup, which is how a cell gets emptied. An unknown vnum is refused and
  // the cell keeps its former item. Unlike SetItemCount, this method does not refresh the window,
  // so the caller has to.
  if (item.vnum != 0 && !FindItemData(item.vnum)) {
    TraceError("CPythonPlayer::SetItemData(window_type : %d, dwSlotIndex=%d, itemIndex=%d) - Failed to item data\n",
               pos.window_type, static_cast<int>(pos.cell), static_cast<int>(item.vnum));
    return;
  }
  *cell = item;
}

// Changes only the count: a count of 0 leaves the vnum in place, so the cell is not emptied by it.
// Use SetItemData with vnum 0 for that.
void CPythonPlayer::SetItemCount(SItemPos pos, BYTE count) {
  packet_item* cell = __GetItemDataPtr(pos);
  if (!cell) return;
  cell->count = count;
  RefreshInventory();
}

void CPythonPlayer::SetItemRavokSocket(SItemPos pos, int socketIndex, long value) {
  packet_item* cell = __GetItemDataPtr(pos);
  // The index is signed here, unlike in GetItemRavokSocket, so negative values need a test of
  // their own before the array is touched.
  if (!cell || socketIndex < 0 || socketIndex >= ITEM_SOCKET_SLOT_MAX_NUM) return;
  cell->alSockets[socketIndex] = static_cast<int32_t>(value);
}

void CPythonPlayer::SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) {
  packet_item* cell = __GetItemDataPtr(pos);
  if (!cell || attributeIndex < 0 || attributeIndex >= ITEM_ATTRIBUTE_SLOT_MAX_NUM) return;
  cell->aAttr[attributeIndex].bType = type;
  cell->aAttr[attributeIndex].sValue = value;
}

// Swaps the two cells, so moving onto an empty cell empties the source. Equal positions change
// nothing.
void CPythonPlayer::MoveItemData(SItemPos from, SItemPos to) {
  if (!IsValidItemPos(from) || !IsValidItemPos(to)) return;
  // Both items are copied before either cell is written. With references, the first SetItemData
  // would overwrite the source and its item would be lost.
  const packet_item source = *GetItemData(from);
  const packet_item target = *GetItemData(to);
  SetItemData(from, target);
  SetItemData(to, source);
}

void CPythonPlayer::RefreshInventory() {
  __CallGameWindow("RefreshInventory", "()");
}

bool CPythonPlayer::IsEquipmentSlot(SItemPos pos) {
  // Either window name is accepted because both lead to the same array. EQUIPMENT_SLOT_END is
  // itself an equipment cell, hence the + 1: a range from 0 to 9 holds 10 cells.
  return (pos.window_type == INVENTORY || pos.window_type == EQUIPMENT) &&
         python_player_item::InRange(pos, EQUIPMENT_SLOT_START, EQUIPMENT_SLOT_END - EQUIPMENT_SLOT_START + 1);
}

bool CPythonPlayer::IsBeltInventorySlot(SItemPos pos) {
  return python_player_item::InRange(pos, BELT_INVENTORY_SLOT_START,
                                     BELT_INVENTORY_SLOT_END - BELT_INVENTORY_SLOT_START + 1);
}

// This range and the three after it differ only in their start; they share the length
// SPECIAL_INVENTORY_SLOT_COUNT, so changing that constant resizes all four.
bool CPythonPlayer::IsSkillBookInventorySlot(SItemPos pos) {
  return python_player_item::InRange(pos, SKILL_BOOK_INVENTORY_SLOT_START, SPECIAL_INVENTORY_SLOT_COUNT);
}

bool CPythonPlayer::IsUpgradeItemsInventorySlot(SItemPos pos) {
  return python_player_item::InRange(pos, UPGRADE_ITEMS_INVENTORY_SLOT_START, SPECIAL_INVENTORY_SLOT_COUNT);
}

bool CPythonPlayer::IsStoneInventorySlot(SItemPos pos) {
  return python_player_item::InRange(pos, STONE_INVENTORY_SLOT_START, SPECIAL_INVENTORY_SLOT_COUNT);
}

bool CPythonPlayer::IsGiftBoxInventorySlot(SItemPos pos) {
  return python_player_item::InRange(pos, GIFT_BOX_INVENTORY_SLOT_START, SPECIAL_INVENTORY_SLOT_COUNT);
}

bool CPythonPlayer::IsEquipItemInSlot(SItemPos pos) {
  if (!IsEquipmentSlot(pos) || !IsValidItemPos(pos)) return false;
  const DWORD vnum = GetItemIndex(pos);
  // An empty slot is an ordinary case and leaves before the lookup, so that only a vnum without
  // item data is logged.
  if (vnum == 0) return false;
  CItemData* data = FindItemData(vnum);
  if (!data) {
    TraceError("Failed to find ItemData - CPythonPlayer::IsEquipItem(window_type=%d, iSlotindex=%d)\n",
               pos.window_type, static_cast<int>(pos.cell));
    return false;
  }
  return data->IsEquipment();
}

// Negative cells pass, so -1 can be stored to detach a slot; the getter returns the same -1 for a
// slot out of range. Without the range check, cell 40000 would be kept as -25536.
void CPythonPlayer::SetItemCombinationWindowActivedItemSlot(DWORD combSlot, int cell) {
  if (combSlot >= COMB_WND_SLOT_MAX) return;
  // The cells are kept in 16 bits: a larger one would be cut to another cell.
  if (cell < std::numeric_limits<int16_t>::min() || cell > std::numeric_limits<int16_t>::max()) {
    TraceError("CPythonPlayer::SetItemCombinationWindowActivedItemSlot - cell %d refused", cell);
    return;
  }
  m_aiCombinationSlot[combSlot] = static_cast<int16_t>(cell);
}

int CPythonPlayer::GetInvenSlotAttachedToConbWindowSlot(DWORD combSlot) const {
  return combSlot < COMB_WND_SLOT_MAX ? m_aiCombinationSlot[combSlot] : -1;
}

// ---- quick slots

void CPythonPlayer::AddQuickSlot(int index, BYTE type, BYTE position) {
  // Add, Delete and MoveQuickSlot change the local table and send nothing. The Request methods do
  // the reverse: they send a packet and leave the table alone.
  if (index < 0 || index >= QUICKSLOT_MAX_NUM) return;
  m_akQuickSlot[index].Type = type;
  m_akQuickSlot[index].Position = position;
}

void CPythonPlayer::DeleteQuickSlot(int index) {
  if (index < 0 || index >= QUICKSLOT_MAX_NUM) return;
  m_akQuickSlot[index] = SQuickSlot{};
}

void CPythonPlayer::MoveQuickSlot(int from, int to) {
  if (from < 0 || from >= QUICKSLOT_MAX_NUM || to < 0 || to >= QUICKSLOT_MAX_NUM) return;
  // A swap keeps the entry that was at the destination, which ends up in the slot the other came
  // from.
  std::swap(m_akQuickSlot[from], m_akQuickSlot[to]);
}

// The remainder of a negative number is negative in C++, hence the added page count: page -1 gives
// -1, then 3, and page 5 gives 1. The refresh comes after the page is stored, so that the window
// draws the new one.
void CPythonPlayer::SetQuickPage(int page) {
  // Any page folds into 0..3, also those below -4.
  m_dwQuickSlotPage = static_cast<DWORD>(((page % QUICKSLOT_PAGE_COUNT) + QUICKSLOT_PAGE_COUNT) % QUICKSLOT_PAGE_COUNT);
  RefreshInventory();
}

DWORD CPythonPlayer::LocalQuickSlotIndexToGlobalQuickSlotIndex(DWORD local) const {
  // With 8 slots to a page, local slot 3 on page 2 would be global slot 19. The local index is not
  // checked here.
  return local + m_dwQuickSlotPage * QUICKSLOT_PAGE_SLOT_COUNT;
}

void CPythonPlayer::GetGlobalQuickSlotData(DWORD index, DWORD* type, DWORD* position) const {
  if (index >= QUICKSLOT_MAX_NUM) {
    *type = 0;
    *position = 0;
    return;
  }
  *type = m_akQuickSlot[index].Type;
  *position = m_akQuickSlot[index].Position;
}

void CPythonPlayer::GetLocalQuickSlotData(DWORD local, DWORD* type, DWORD* position) const {
  GetGlobalQuickSlotData(LocalQuickSlotIndexToGlobalQuickSlotIndex(local), type, position);
}

void CPythonPlayer::RequestAddLocalQuickSlot(DWORD local, DWORD type, DWORD position) {
  // Checked before the page is added, since a local index equal to the page size would name the
  // first slot of the next page.
  if (local >= QUICKSLOT_PAGE_SLOT_COUNT) return;
  if (CPythonNetworkStream* network = python_player_item::Network())
    network->SendQuickSlotAddPacket(static_cast<BYTE>(LocalQuickSlotIndexToGlobalQuickSlotIndex(local)),
                                    static_cast<BYTE>(type), static_cast<BYTE>(position));
}

// Searches the current page only and sends one request at most; on a full page nothing is sent.
// The slot still reads as empty until AddQuickSlot fills it.
void CPythonPlayer::RequestAddToEmptyLocalQuickSlot(DWORD type, DWORD position) {
  for (DWORD local = 0; local < QUICKSLOT_PAGE_SLOT_COUNT; ++local) {
    DWORD slotType, slotPosition;
    GetLocalQuickSlotData(local, &slotType, &slotPosition);
    if (slotType != SLOT_TYPE_NONE) continue;
    RequestAddLocalQuickSlot(local, type, position);
    return;
  }
}

void CPythonPlayer::RequestAddGlobalQuickSlot(DWORD index, DWORD type, DWORD position) {
  if (index >= QUICKSLOT_REQUEST_MAX_NUM) return;
  // The range test relies on the slot types lying in order from SLOT_TYPE_INVENTORY to
  // SLOT_TYPE_EMOTION. Positions travel as one byte, so 256 would arrive as 0.
  if (type < SLOT_TYPE_INVENTORY || type > SLOT_TYPE_EMOTION || position > 255) return;
  // Inventory positions therefore end at 254, while 255 stays allowed for the other types.
  if (type == SLOT_TYPE_INVENTORY && position == 255) return;
  if (CPythonNetworkStream* network = python_player_item::Network())
    network->SendQuickSlotAddPacket(static_cast<BYTE>(index), static_cast<BYTE>(type), static_cast<BYTE>(position));
}

void CPythonPlayer::RequestDeleteGlobalQuickSlot(DWORD index) {
  if (index >= QUICKSLOT_REQUEST_MAX_NUM) return;
  if (CPythonNetworkStream* network = python_player_item::Network())
    network->SendQuickSlotDelPacket(static_cast<BYTE>(index));
}

void CPythonPlayer::RequestMoveGlobalQuickSlot(DWORD from, DWORD to) {
  if (from >= QUICKSLOT_REQUEST_MAX_NUM || to >= QUICKSLOT_REQUEST_MAX_NUM) return;
  if (CPythonNetworkStream* network = python_player_item::Network())
    network->SendQuickSlotMovePacket(static_cast<BYTE>(from), static_cast<BYTE>(to));
}

void CPythonPlayer::RequestMoveGlobalQuickSlotToLocalQuickSlot(DWORD global, DWORD local) {
  if (CPythonNetworkStream* network = python_player_item::Network())
    network->SendQuickSlotMovePacket(static_cast<BYTE>(global),
                                     static_cast<BYTE>(LocalQuickSlotIndexToGlobalQuickSlotIndex(local)));
}

// Looks through every page and sends a deletion for each match, so duplicates go too. The entries
// themselves stay until DeleteQuickSlot clears them.
void CPythonPlayer::RemoveQuickSlotByValue(int type, int position) {
  CPythonNetworkStream* network = python_player_item::Network();
  for (int i = 0; i < QUICKSLOT_MAX_NUM; ++i) {
    if (m_akQuickSlot[i].Type != type || m_akQuickSlot[i].Position != position) continue;
    if (network) network->SendQuickSlotDelPacket(static_cast<BYTE>(i));
  }
}

void CPythonPlayer::RequestUseLocalQuickSlot(DWORD local) {
  if (local >= QUICKSLOT_PAGE_SLOT_COUNT) return;
  RequestUseGlobalQuickSlot(LocalQuickSlotIndexToGlobalQuickSlotIndex(local));
}

// The meaning of Position depends on the type: an inventory cell, a skill slot (not a skill index)
// or an emotion number. An empty slot falls through to default and does nothing.
// QUICKSLOT_REQUEST_MAX_NUM must not exceed the size of the table, as it is the only bound checked
// before the read.
void CPythonPlayer::RequestUseGlobalQuickSlot(DWORD index) {
  if (index >= QUICKSLOT_REQUEST_MAX_NUM) return;
  const SQuickSlot slot = m_akQuickSlot[index];
  switch (slot.Type) {
    case SLOT_TYPE_INVENTORY:
      if (CPythonNetworkStream* network = python_player_item::Network())
        network->SendItemUsePacket(SItemPos(INVENTORY, slot.Position));
      break;
    case SLOT_TYPE_SKILL:
      ClickSkillSlot(slot.Position);
      break;
    case SLOT_TYPE_EMOTION:
      __CallGameWindow("BINARY_ActEmotion", "(i)", slot.Position);
      break;
    default:
      break;
  }
}
