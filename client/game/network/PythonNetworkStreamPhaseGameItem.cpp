// The item traffic of the Game phase: the server's records of the player's items, ground items,
// quick slots, safebox and mall, and the client's item, shop, safebox and mall requests. The safebox
// and mall fill their store (IAbstractSafeBox), the ground items and the item sounds go to the ground
// items (IAbstractGroundItems), the player's items to the player; a running trade or an open shop
// refuses equipment changes.
#include <cstring>

#include "AbstractExchange.h"
#include "AbstractSafeBox.h"
#include "AbstractShop.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"

namespace {

// Serves any record that has vnum, count, alSockets and aAttr, which lets TPacketGCItemSet and
// TPacketGCItemSet2 share it. What it does not copy stays 0, and a caller whose record carries
// flags adds them afterwards.
template <typename Record>
packet_item ItemOf(const Record& record) {
  packet_item item;
  // Clears the flags as well, so an item from a record without them does not carry leftover memory
  // into the player's data.
  std::memset(&item, 0, sizeof(item));
  item.vnum = record.vnum;
  item.count = record.count;
  // Both copies are sized by the item's arrays, so the record's arrays must be at least as large.
  std::memcpy(item.alSockets, record.alSockets, sizeof(item.alSockets));
  std::memcpy(item.aAttr, record.aAttr, sizeof(item.aAttr));
  return item;
}

// The safebox's and the mall's item record: the cell is the slot.
packet_item StoredItemOf(const TPacketGCItemSet2& record) {
  packet_item item = ItemOf(record);
  // ItemOf leaves both flag fields at 0, so they have to be set after it.
  item.flags = record.flags;
  item.anti_flags = record.anti_flags;
  return item;
}

}  // namespace

// ---- receiving ----

bool CPythonNetworkStream::RecvItemSetPacket() {
  TPacketGCItemSet packet;
  if (!m_kPacket.Read(&packet)) return false;
  const packet_item item = ItemOf(packet);  // flags and anti-flags 0
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->SetItemData(packet.Cell, item);
  // A switchbot cell has its own window; the inventory is not refreshed for it.
  if (packet.Cell.window_type == SWITCHBOT) {
    __CallWindow(PHASE_WINDOW_GAME, "RefreshSwitchbotWindow", "()");
  } else {
    __RefreshInventoryWindow();
  }
  return true;
}

// Does the work of RecvItemSetPacket for the longer record, which also brings the flags, the
// anti-flags and a wish to highlight the item.
bool CPythonNetworkStream::RecvItemSetPacket2() {
  TPacketGCItemSet2 packet;
  if (!m_kPacket.Read(&packet)) return false;
  packet_item item = ItemOf(packet);
  item.flags = packet.flags;
  item.anti_flags = packet.anti_flags;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->SetItemData(packet.Cell, item);
  if (packet.Cell.window_type == SWITCHBOT) {
    __CallWindow(PHASE_WINDOW_GAME, "RefreshSwitchbotWindow", "()");
    // Returning here means that an item in a switchbot cell is never highlighted, whatever the
    // record asks.
    return true;
  }
  // Only the value 1 highlights; any other value just stores the item.
  if (packet.highlight == 1) {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_Highlight_Item", "(ii)", packet.Cell.window_type,
                 packet.Cell.cell);
  }
  __RefreshInventoryWindow();
  return true;
}

bool CPythonNetworkStream::RecvItemUsePacket() {
  TPacketGCItemUse packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Nothing from the record is applied to the player. It is read so that it is consumed, and then
  // the window is refreshed.
  __RefreshInventoryWindow();
  return true;
}

bool CPythonNetworkStream::RecvItemUpdatePacket() {
  TPacketGCItemUpdate packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    // An update changes an item in place: count, sockets and attributes are set one by one, while
    // the item's vnum and flags are left as RecvItemSetPacket or RecvItemSetPacket2 stored them.
    player->SetItemCount(packet.Cell, packet.count);
    // Every socket and every attribute slot is written, so the record has to carry the full state
    // and not just what changed.
    for (int i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i)
      player->SetItemRavokSocket(packet.Cell, i, packet.alSockets[i]);
    for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i)
      player->SetItemAttribute(packet.Cell, i, packet.aAttr[i].bType, packet.aAttr[i].sValue);
  }
  __RefreshInventoryWindow();
  return true;
}

bool CPythonNetworkStream::RecvItemGroundAddPacket() {
  TPacketGCItemGroundAdd packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Copied into LONG variables because the conversion changes its arguments in place. Only x and y
  // are converted; z goes on as it came.
  LONG x = packet.x, y = packet.y;
  __GlobalPositionToLocalPosition(x, y);
  if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton)
    items->CreateItem(packet.dwVID, packet.dwVnum, static_cast<float>(x), static_cast<float>(y),
                      static_cast<float>(packet.z), true);
  return true;
}

bool CPythonNetworkStream::RecvItemGroundDelPacket() {
  TPacketGCItemGroundDel packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton) items->DeleteItem(packet.dwVID);
  return true;
}

bool CPythonNetworkStream::RecvItemOwnership() {
  TPacketGCItemOwnership packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The name field becomes a string of its own first, so SetOwnership gets terminated text.
  const std::string owner = NetFieldText(packet.szName);
  if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton)
    items->SetOwnership(packet.dwVID, owner.c_str());
  return true;
}

bool CPythonNetworkStream::RecvQuickSlotAddPacket() {
  TPacketGCQuickSlotAdd packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The quick slot records change the player's slots directly; the matching Send methods below
  // only ask for such a change.
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
    player->AddQuickSlot(packet.pos, packet.type, packet.slot_pos);
  __RefreshInventoryWindow();
  return true;
}

bool CPythonNetworkStream::RecvQuickSlotDelPacket() {
  TPacketGCQuickSlotDel packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->DeleteQuickSlot(packet.pos);
  __RefreshInventoryWindow();
  return true;
}

bool CPythonNetworkStream::RecvQuickSlotMovePacket() {
  TPacketGCQuickSlotSwap packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
    player->MoveQuickSlot(packet.pos, packet.change_pos);
  __RefreshInventoryWindow();
  return true;
}

bool CPythonNetworkStream::RecvSafeBoxMoneyChangePacket() {
  TPacketGCSafeboxMoneyChange packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The store is updated before the window is called, so a window that reads the amount back finds
  // the new one.
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton) safebox->SetMoney(packet.dwMoney);
  __CallWindow(PHASE_WINDOW_GAME, "RefreshSafeboxMoney", "()");
  return true;
}

bool CPythonNetworkStream::RecvSafeBoxSetPacket() {
  TPacketGCItemSet2 packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Only the cell number is used; the window type in the record's position is not looked at.
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton)
    safebox->SetItemData(packet.Cell.cell, StoredItemOf(packet));
  __RefreshSafeboxWindow();
  return true;
}

bool CPythonNetworkStream::RecvSafeBoxDelPacket() {
  TPacketGCSafeboxSlot packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton) safebox->DelItemData(packet.pos);
  __RefreshSafeboxWindow();
  return true;
}

bool CPythonNetworkStream::RecvSafeBoxWrongPasswordPacket() {
  // One byte is stepped over and nothing in it is used: the arrival of the record is the whole
  // message.
  if (!m_kPacket.Skip(1)) return false;
  __CallWindow(PHASE_WINDOW_GAME, "OnSafeBoxError", "()");
  return true;
}

bool CPythonNetworkStream::RecvSafeBoxSizePacket() {
  TPacketGCSafeboxSize packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The store is opened before the window is called, so the window finds it already set up for
  // this size.
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton) safebox->OpenSafeBox(packet.bSize);
  __CallWindow(PHASE_WINDOW_GAME, "OpenSafeboxWindow", "(i)", packet.bSize);
  return true;
}

bool CPythonNetworkStream::RecvMallOpenPacket() {
  // The mall uses the safebox's size record; only the store method and the window that are called
  // differ.
  TPacketGCSafeboxSize packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton) safebox->OpenMall(packet.bSize);
  __CallWindow(PHASE_WINDOW_GAME, "OpenMallWindow", "(i)", packet.bSize);
  return true;
}

bool CPythonNetworkStream::RecvMallItemSetPacket() {
  TPacketGCItemSet2 packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Same record and same conversion as in RecvSafeBoxSetPacket, but the item goes to the mall's
  // part of the store.
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton)
    safebox->SetMallItemData(packet.Cell.cell, StoredItemOf(packet));
  __RefreshMallWindow();
  return true;
}

bool CPythonNetworkStream::RecvMallItemDelPacket() {
  TPacketGCSafeboxSlot packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton) safebox->DelMallItemData(packet.pos);
  __RefreshMallWindow();
  Tracef(" >> CPythonNetworkStream::RecvMallItemDelPacket\n");
  return true;
}

// ---- requests ----
// Equipment is not changed during a trade ("CANNOT_EQUIP_EXCHANGE") nor while a shop window is open
// ("CANNOT_EQUIP_SHOP"). Using an item or opening a chest plays the item's use sound, moving or checking
// it in, taking it out of the safebox or the mall, or moving it inside the safebox its drop sound,
// before the request goes.

IAbstractGroundItems* CPythonNetworkStream::__GameGroundItems() const {
  // Null outside the Game phase, which callers treat as "no sound". The request itself does not
  // depend on it and still goes out.
  return m_strPhase == "Game" ? IAbstractGroundItems::ms_singleton : nullptr;
}

// True means the change is refused. The first matching reason wins, so at most one message
// appears, the trade's before the shop's.
bool CPythonNetworkStream::__RefuseEquipmentChange() {
  IAbstractExchange* exchange = IAbstractExchange::ms_singleton;
  if (exchange && exchange->isTrading()) {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_AppendNotifyMessage", "(s)", "CANNOT_EQUIP_EXCHANGE");
    return true;
  }
  IAbstractShop* shop = IAbstractShop::ms_singleton;
  if (shop && shop->IsOpen()) {
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_AppendNotifyMessage", "(s)", "CANNOT_EQUIP_SHOP");
    return true;
  }
  // An attacking player is refused as well, but without a message.
  return __IsPlayerAttacking();
}

bool CPythonNetworkStream::SendItemUsePacket(SItemPos pos) {
  // Returns true because a character that cannot act is no sending error. The test has to stay
  // first: the lines below use the player singleton without checking it for null.
  if (!__CanActMainInstance()) return true;
  // Only equipment is held back; any other item can still be used during a trade or with a shop
  // open. A refusal returns true, since nothing failed.
  if (IAbstractPlayer::ms_singleton->IsEquipItemInSlot(pos) && __RefuseEquipmentChange()) return true;
  if (IAbstractGroundItems* items = __GameGroundItems())
    items->PlayUseSound(IAbstractPlayer::ms_singleton->GetItemIndex(pos));
  TPacketCGItemUse packet;
  packet.header = HEADER_CG_ITEM_USE;
  packet.pos = pos;
  if (!__SendRecord(packet)) {
    Tracen("SendItemUsePacket Error");
    return false;
  }
  // The sequence follows the record and is sent only when the record went through. The other
  // requests end the same way, except for SendItemDestroyPacket.
  return SendSequence();
}

// Like SendItemUsePacket, but with a count and without the equipment test.
bool CPythonNetworkStream::SendOpenChestPacket(SItemPos pos, WORD count) {
  if (!__CanActMainInstance()) return true;
  if (IAbstractGroundItems* items = __GameGroundItems())
    items->PlayUseSound(IAbstractPlayer::ms_singleton->GetItemIndex(pos));
  TPacketCGChestOpen packet;
  packet.header = HEADER_CG_CHEST_OPEN;
  packet.pos = pos;
  packet.count = count;
  if (!__SendRecord(packet)) {
    Tracen("SendOpenChestPacket Error");
    return false;
  }
  return SendSequence();
}

// Both positions go out as given: this request makes no equipment test and plays no sound.
bool CPythonNetworkStream::SendItemUseToItemPacket(SItemPos source, SItemPos target) {
  if (!__CanActMainInstance()) return true;
  TPacketCGItemUseToItem packet;
  packet.header = HEADER_CG_ITEM_USE_TO_ITEM;
  packet.source_pos = source;
  packet.target_pos = target;
  if (!__SendRecord(packet)) {
    Tracen("SendItemUseToItemPacket Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendItemDropPacket(SItemPos pos, DWORD money) {
  if (!__CanActMainInstance()) return true;
  TPacketCGItemDrop packet;
  packet.header = HEADER_CG_ITEM_DROP;
  packet.pos = pos;
  packet.elk = money;
  if (!__SendRecord(packet)) {
    Tracen("SendItemDropPacket Error");
    return false;
  }
  return SendSequence();
}

// The form of SendItemDropPacket that can drop part of a stack; it has a header and a record of
// its own.
bool CPythonNetworkStream::SendItemDropPacketNew(SItemPos pos, DWORD money, DWORD count) {
  if (!__CanActMainInstance()) return true;
  // The count has one byte on the wire: 300 would drop 44.
  if (count > 0xFF) {
    TraceError("SendItemDropPacketNew: count %u does not fit the request", count);
    // A count above 255 is refused as a whole, not clipped, and nothing is sent.
    return false;
  }
  TPacketCGItemDrop2 packet;
  packet.header = HEADER_CG_ITEM_DROP2;
  packet.pos = pos;
  packet.gold = money;
  // The cast loses nothing, since 255 is the largest count that gets here.
  packet.count = static_cast<BYTE>(count);
  if (!__SendRecord(packet)) {
    Tracen("SendItemDropPacket Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendItemDestroyPacket(SItemPos pos) {
  if (!__CanActMainInstance()) return true;
  // Shares the record of SendItemUsePacket, so the header is all that tells destroying an item
  // from using it.
  TPacketCGItemUse packet;
  packet.header = HEADER_CG_ITEM_DESTROY;
  packet.pos = pos;
  if (!__SendRecord(packet)) {
    Tracen("SendItemDestroyPacket Error");
    return false;
  }
  // Unlike the other requests that send a record, this one ends with it: no sequence follows.
  return true;
}

bool CPythonNetworkStream::SendItemMovePacket(SItemPos source, SItemPos target, BYTE count) {
  if (!__CanActMainInstance()) return true;
  // All three conditions are needed: moving a piece of equipment between two ordinary cells stays
  // possible during a trade. __RefuseEquipmentChange has to be the last of them, because it shows
  // a message and must not run for a move that is allowed anyway.
  if (IAbstractPlayer::ms_singleton->IsEquipItemInSlot(source) &&
      (source.IsEquipCell() || target.IsEquipCell()) && __RefuseEquipmentChange()) {
    return true;
  }
  // The item is looked up by its source cell, before the request can lead to any change there.
  if (IAbstractGroundItems* items = __GameGroundItems())
    items->PlayDropSound(IAbstractPlayer::ms_singleton->GetItemIndex(source));
  TPacketCGItemMove packet;
  packet.header = HEADER_CG_ITEM_MOVE;
  packet.pos = source;
  packet.change_pos = target;
  packet.num = count;
  if (!__SendRecord(packet)) {
    Tracen("SendItemMovePacket Error");
    return false;
  }
  return SendSequence();
}

// Only the check of the main instance stands before this request; it plays no sound and leaves the
// ground items untouched.
bool CPythonNetworkStream::SendItemPickUpPacket(DWORD vid) {
  if (!__CanActMainInstance()) return true;
  TPacketCGItemPickUp packet;
  packet.header = HEADER_CG_ITEM_PICKUP;
  packet.vid = vid;
  if (!__SendRecord(packet)) {
    Tracen("SendItemPickUpPacket Error");
    return false;
  }
  return SendSequence();
}

// This only asks. The player's slot is set in RecvQuickSlotAddPacket, so nothing has to be undone
// here if sending fails.
bool CPythonNetworkStream::SendQuickSlotAddPacket(BYTE slot, BYTE type, BYTE position) {
  if (!__CanActMainInstance()) return true;
  TPacketCGQuickSlotAdd packet;
  packet.header = HEADER_CG_QUICKSLOT_ADD;
  packet.pos = slot;
  packet.type = type;
  packet.slot_pos = position;
  if (!__SendRecord(packet)) {
    Tracen("SendQuickSlotAddPacket Error");
    return false;
  }
  return SendSequence();
}

// As with adding, the slot stays filled on the client until RecvQuickSlotDelPacket empties it.
bool CPythonNetworkStream::SendQuickSlotDelPacket(BYTE slot) {
  if (!__CanActMainInstance()) return true;
  TPacketCGQuickSlotDel packet;
  packet.header = HEADER_CG_QUICKSLOT_DEL;
  packet.pos = slot;
  if (!__SendRecord(packet)) {
    Tracen("SendQuickSlotDelPacket Error");
    return false;
  }
  return SendSequence();
}

// The two slots keep their contents until RecvQuickSlotMovePacket arrives.
bool CPythonNetworkStream::SendQuickSlotMovePacket(BYTE slot, BYTE target) {
  if (!__CanActMainInstance()) return true;
  TPacketCGQuickSlotSwap packet;
  packet.header = HEADER_CG_QUICKSLOT_SWAP;
  packet.pos = slot;
  packet.change_pos = target;
  if (!__SendRecord(packet)) {
    Tracen("SendQuickSlotSwapPacket Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendShopEndPacket() {
  if (!__CanActMainInstance()) return true;
  TPacketCGShopEnd packet;
  packet.header = HEADER_CG_SHOP;
  // The shop requests share one header, so the sub-header is what sets them apart.
  packet.subheader = SHOP_SUBHEADER_CG_END;
  if (!__SendRecord(packet)) {
    Tracef("SendShopEndPacket Error\n");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendShopBuyPacket(BYTE slot) {
  if (!__CanActMainInstance()) return true;
  TPacketCGShopBuy packet;
  packet.header = HEADER_CG_SHOP;
  packet.subheader = SHOP_SUBHEADER_CG_BUY;
  // Fixed at 1, and the caller has no way to choose another value.
  packet.count = 1;
  packet.pos = slot;
  if (!__SendRecord(packet)) {
    Tracef("SendShopBuyPacket Error\n");
    return false;
  }
  return SendSequence();
}

// The slot has one byte here, so positions above 255 need SendShopSellPacketNew.
bool CPythonNetworkStream::SendShopSellPacket(BYTE slot) {
  if (!__CanActMainInstance()) return true;
  TPacketCGShopSell packet;
  packet.header = HEADER_CG_SHOP;
  packet.subheader = SHOP_SUBHEADER_CG_SELL;
  packet.pos = slot;
  if (!__SendRecord(packet)) {
    Tracef("SendShopSellPacket Error\n");
    return false;
  }
  return SendSequence();
}

// Takes a two-byte slot and a count, and marks the longer record with a sub-header of its own.
bool CPythonNetworkStream::SendShopSellPacketNew(WORD slot, BYTE count) {
  if (!__CanActMainInstance()) return true;
  TPacketCGShopSell2 packet;
  packet.header = HEADER_CG_SHOP;
  packet.subheader = SHOP_SUBHEADER_CG_SELL2;
  packet.pos = slot;
  packet.count = count;
  if (!__SendRecord(packet)) {
    Tracef("SendShopSellPacket Error\n");
    return false;
  }
  // Traced once the record is through but before the sequence, so this line in the trace does not
  // show that the whole request succeeded.
  Tracef(" SendShopSellPacketNew(bySlot=%d, byCount=%d)\n", slot, count);
  return SendSequence();
}

bool CPythonNetworkStream::SendSafeBoxCheckinPacket(SItemPos pos, BYTE safeboxSlot) {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // There is no __CanActMainInstance check in this method, so the player is tested for null here;
  // without one the sound is dropped and the request still goes.
  if (IAbstractGroundItems* items = __GameGroundItems(); items && player)
    items->PlayDropSound(player->GetItemIndex(pos));
  TPacketCGSafeboxCheckin packet;
  packet.bHeader = HEADER_CG_SAFEBOX_CHECKIN;
  packet.ItemPos = pos;
  packet.bSafePos = safeboxSlot;
  if (!__SendRecord(packet)) return false;
  return SendSequence();
}

// The drop sound of the item a safebox or mall slot holds; an empty slot or one outside the store
// plays nothing.
void CPythonNetworkStream::__PlayStoredItemDropSound(BYTE slot,
                                                     bool (IAbstractSafeBox::*slotItem)(DWORD, DWORD*)) {
  // The caller picks the store through the member pointer: GetSlotItemID for the safebox,
  // GetSlotMallItemID for the mall.
  IAbstractGroundItems* items = __GameGroundItems();
  IAbstractSafeBox* safebox = IAbstractSafeBox::ms_singleton;
  DWORD vnum = 0;
  // The order of the tests matters: both pointers are checked before the lookup, and vnum counts
  // only if the lookup succeeded and left something other than 0.
  if (items && safebox && (safebox->*slotItem)(slot, &vnum) && vnum != 0) items->PlayDropSound(vnum);
}

bool CPythonNetworkStream::SendSafeBoxCheckoutPacket(BYTE safeboxSlot, SItemPos pos) {
  __PlayStoredItemDropSound(safeboxSlot, &IAbstractSafeBox::GetSlotItemID);
  // The safebox shares the mall's checkout record, so its slot travels in bMallPos and the header
  // says which of the two is meant.
  TPacketCGMallCheckout packet;
  packet.bHeader = HEADER_CG_SAFEBOX_CHECKOUT;
  packet.bMallPos = safeboxSlot;
  packet.ItemPos = pos;
  if (!__SendRecord(packet)) return false;
  return SendSequence();
}

bool CPythonNetworkStream::SendSafeBoxItemMovePacket(BYTE source, BYTE target, BYTE count) {
  __PlayStoredItemDropSound(source, &IAbstractSafeBox::GetSlotItemID);
  TPacketCGSafeboxItemMove packet;
  packet.header = HEADER_CG_SAFEBOX_ITEM_MOVE;
  // The record wants full positions, so the bare safebox slots are wrapped as INVENTORY cells:
  // slot 3 becomes cell 3 of that window type. That they are safebox slots follows from the header
  // alone.
  packet.pos = SItemPos(INVENTORY, source);
  packet.change_pos = SItemPos(INVENTORY, target);
  packet.num = count;
  if (!__SendRecord(packet)) return false;
  return SendSequence();
}

bool CPythonNetworkStream::SendMallCheckoutPacket(BYTE mallSlot, SItemPos pos) {
  // The mall has its own lookup; with GetSlotItemID the sound would belong to whatever lies in the
  // safebox slot of the same number.
  __PlayStoredItemDropSound(mallSlot, &IAbstractSafeBox::GetSlotMallItemID);
  TPacketCGMallCheckout packet;
  packet.bHeader = HEADER_CG_MALL_CHECKOUT;
  packet.bMallPos = mallSlot;
  packet.ItemPos = pos;
  if (!__SendRecord(packet)) return false;
  return SendSequence();
}

bool CPythonNetworkStream::SendSafeBoxMoneyPacket(BYTE, DWORD) {
  return false;
}
