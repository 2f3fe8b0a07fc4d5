/*
 * Answers item questions by joining two sources: the player's cell gives the item number, sockets
 * and attributes, and the item table gives type, subtype, flags and price. Most functions fetch
 * the records, then return at the first rule that fails, so the order of the tests decides which
 * result a window sees. Nothing is cached between calls, so an answer holds only while the cell
 * stays as it is.
 */
#include "PlayerItemCheck.h"

#include <cstdio>
#include <cstring>

#include "GameUtil.h"
#include "ItemData.h"
#include "PythonPlayer.h"

namespace player_item_check {

namespace {

enum {
  ITEM_TYPE_USE = 3,
  ITEM_TYPE_ROD = 13,
  ITEM_TYPE_TREASURE_BOX = 20,
  ITEM_TYPE_TREASURE_KEY = 21,
  ITEM_TYPE_COSTUME = 28,
  ITEM_TYPE_MEDIUM = 36,
};
enum { USE_TUNING = 2, USE_DETACHMENT = 14 };
enum { COSTUME_TYPE_ACCE = 3 };
enum { RAVOK_NORMAL = 0, RAVOK_GOLD = 1 };
enum { RAVOK_SOCKET_SILVER = 1, RAVOK_SOCKET_GOLD = 2 };
enum { ITEM_FLAG_REFINEABLE = 1, ITEM_FLAG_COUNT_PER_1GOLD = 8 };
// The accessory scrolls, which take an absorbed item out instead of stones.
constexpr long kAcceDetachValue = 7;
constexpr DWORD kAcceDetachScrolls[] = {39046, 90000};
constexpr long kValuablePrice = 5000;
constexpr size_t kLinkTextSize = 256;
constexpr size_t kLinkSize = 1024;

CItemData* RecordAt(CPythonPlayer& player, SItemPos pos) {
  return FindItemData(player.GetItemIndex(pos));
}

long Socket(CPythonPlayer& player, SItemPos pos, DWORD index) {
  return static_cast<long>(player.GetItemRavokSocket(pos, index));
}

}  // namespace

int CanRefine(CPythonPlayer& player, DWORD scrollVnum, SItemPos pos) {
  // Tested before the records, so a worn item gets this code even when the scroll is unknown.
  if (CPythonPlayer::IsEquipmentSlot(pos)) return REFINE_CANT_REFINE_RAVOK_TO_EQUIPMENT;
  CItemData* scroll = FindItemData(scrollVnum);
  if (!scroll || scroll->GetType() != ITEM_TYPE_USE || scroll->GetSubType() != USE_TUNING) return REFINE_CANT;
  CItemData* item = RecordAt(player, pos);
  if (!item) return REFINE_CANT;
  if (item->GetType() == ITEM_TYPE_ROD) return REFINE_CANT_REFINE_ROD;
  return item->HasNextGrade() ? REFINE_OK : REFINE_NOT_NEXT_GRADE_ITEM;
}

int CanAttachRavok(CPythonPlayer& player, DWORD stoneVnum, SItemPos pos) {
  if (CPythonPlayer::IsEquipmentSlot(pos)) return ATTACH_RAVOK_CANT_ATTACH_TO_EQUIPMENT;
  CItemData* stone = FindItemData(stoneVnum);
  CItemData* item = RecordAt(player, pos);
  if (!stone || !item) return kItemCheckNoRecord;
  // The wear flags are bit masks and one shared bit is enough: 0x11 and 0x10 match, 0x01 and 0x10
  // do not.
  if ((stone->GetWearFlags() & item->GetWearFlags()) == 0) return ATTACH_RAVOK_NOT_MATCHABLE_ITEM;
  if (item->GetType() == ITEM_TYPE_ROD) return ATTACH_RAVOK_CANT;
  bool silver = false;
  bool gold = false;
  // Looks at every socket before judging, because a gold stone's answer depends on both kinds.
  // Values other than 1 and 2 count as neither.
  for (DWORD i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i) {
    const long socket = Socket(player, pos, i);
    silver = silver || socket == RAVOK_SOCKET_SILVER;
    gold = gold || socket == RAVOK_SOCKET_GOLD;
  }
  switch (stone->GetSubType()) {
    case RAVOK_NORMAL:
      return silver || gold ? ATTACH_RAVOK_OK : ATTACH_RAVOK_NO_MATCHABLE_SOCKET;
    case RAVOK_GOLD:
      // With sockets 1, 0, 0 a gold stone gets NOT_EXIST_GOLD_SOCKET, while a normal stone would
      // be accepted.
      if (gold) return ATTACH_RAVOK_OK;
      return silver ? ATTACH_RAVOK_NOT_EXIST_GOLD_SOCKET : ATTACH_RAVOK_NO_MATCHABLE_SOCKET;
    default:
      return ATTACH_RAVOK_NO_MATCHABLE_SOCKET;
  }
}

int CanDetach(CPythonPlayer& player, DWORD scrollVnum, SItemPos pos) {
  CItemData* scroll = FindItemData(scrollVnum);
  if (!scroll) return kItemCheckNoRecord;
  if (scroll->GetType() != ITEM_TYPE_USE || scroll->GetSubType() != USE_DETACHMENT) return 0;
  CItemData* item = RecordAt(player, pos);
  if (!item) return kItemCheckNoRecord;
  // Either mark is enough: value 0 of the record, or a vnum in the list.
  bool acceScroll = scroll->GetValue(0) == kAcceDetachValue;
  for (DWORD vnum : kAcceDetachScrolls) acceScroll = acceScroll || scrollVnum == vnum;
  // An accessory scroll is judged by socket 1 alone and returns here, so the refineable flag and
  // the stone sockets play no part.
  if (acceScroll)
    return item->GetType() == ITEM_TYPE_COSTUME && item->GetSubType() == COSTUME_TYPE_ACCE && Socket(player, pos, 1) >= 1;
  if (!item->IsFlag(ITEM_FLAG_REFINEABLE)) return 0;
  // Socket values 0, 1 and 2 hold nothing to take out. Sockets 1, 2, 500 give 1 because of the
  // 500.
  for (DWORD i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i)
    if (Socket(player, pos, i) > RAVOK_SOCKET_GOLD) return 1;
  return 0;
}

int CanUnlock(CPythonPlayer& player, DWORD keyVnum, SItemPos pos) {
  CItemData* key = FindItemData(keyVnum);
  if (!key) return kItemCheckNoRecord;
  if (key->GetType() != ITEM_TYPE_TREASURE_KEY) return 0;
  CItemData* item = RecordAt(player, pos);
  if (!item) return kItemCheckNoRecord;
  return item->GetType() == ITEM_TYPE_TREASURE_BOX;
}

int IsValuableItem(CPythonPlayer& player, SItemPos pos) {
  CItemData* item = RecordAt(player, pos);
  if (!item) return kItemCheckNoRecord;
  // Any non-zero socket counts, even a silver one (1) with no stone in it, whatever the price.
  for (DWORD i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i)
    if (Socket(player, pos, i) != 0) return 1;
  // Compares the price of one piece, not of the stack, and strictly: 5000 gives 0, 5001 gives 1.
  return static_cast<long>(item->GetISellItemPrice()) > kValuablePrice;
}

int GetItemGrade(CPythonPlayer& player, SItemPos pos) {
  CItemData* item = RecordAt(player, pos);
  if (!item) return kItemCheckNoRecord;
  const char* name = item->GetName();
  const size_t length = name ? std::strlen(name) : 0;
  if (length == 0) return 0;
  const char last = name[length - 1];
  // Reads a single digit: a name ending in "+9" gives 9, one ending in "+10" gives 0.
  return last >= '0' && last <= '9' ? last - '0' : 0;
}

long GetISellItemPrice(CPythonPlayer& player, SItemPos pos) {
  CItemData* item = RecordAt(player, pos);
  if (!item) return 0;
  // Widened to 64 bits so that count times price cannot wrap in 32.
  const uint64_t count = player.GetItemCount(pos);
  const uint64_t price = item->GetISellItemPrice();
  uint64_t total;
  // With this flag the price says how many pieces make one unit of money: 200 pieces at price 10
  // make 20, and a fifth of that is 4. Without it, 200 pieces at price 10 make 2000, which sells
  // for 400.
  if (item->IsFlag(ITEM_FLAG_COUNT_PER_1GOLD))
    total = price ? count / price : 0;
  else
    total = count * price;
  return static_cast<long>(total / 5);
}

std::string GetItemLink(CPythonPlayer& player, SItemPos pos) {
  const packet_item* cell = player.GetItemData(pos);
  if (!cell || cell->vnum == 0) return "";
  CItemData* item = FindItemData(cell->vnum);
  if (!item) return "";
  char text[kLinkTextSize];
  int length = std::snprintf(text, sizeof text, "item:%x:%x:%x:%x:%x:%x:%x:%x", cell->vnum, cell->flags,
                             static_cast<unsigned>(cell->alSockets[0]), static_cast<unsigned>(cell->alSockets[1]),
                             static_cast<unsigned>(cell->alSockets[2]), static_cast<unsigned>(cell->alSockets[3]),
                             static_cast<unsigned>(cell->alSockets[4]), static_cast<unsigned>(cell->alSockets[5]));
  // snprintf returns the length it wanted to write, which may pass the buffer's end. Testing
  // length first keeps the remaining size from wrapping below zero.
  for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM && length >= 0 && static_cast<size_t>(length) < sizeof text; ++i)
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ":%x:%d", cell->aAttr[i].bType,
                            cell->aAttr[i].sValue);
  char link[kLinkSize];
  std::snprintf(link, sizeof link, "|cffffc700|H%s|h[%s]|h|r", text, item->GetName());
  return link;
}

bool CanAttachToCombMediumSlot(CPythonPlayer& player, int combSlot, SItemPos pos) {
  if (combSlot != COMB_WND_SLOT_MEDIUM || pos.window_type != INVENTORY) return false;
  CItemData* item = RecordAt(player, pos);
  return item && item->GetType() == ITEM_TYPE_MEDIUM && item->GetSubType() == 0;
}

bool CanAttachToCombItemSlot(CPythonPlayer& player, int combSlot, SItemPos pos) {
  if ((combSlot != COMB_WND_SLOT_BASE && combSlot != COMB_WND_SLOT_MATERIAL) || pos.window_type != INVENTORY)
    return false;
  CItemData* item = RecordAt(player, pos);
  if (!item || item->GetType() != ITEM_TYPE_COSTUME) return false;
  bool hasAttribute = false;
  for (DWORD i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i) {
    BYTE type;
    short value;
    player.GetItemAttribute(pos, i, &type, &value);
    hasAttribute = hasAttribute || type != 0;
  }
  // A costume without any attribute is refused, whichever of the two slots it is meant for.
  if (!hasAttribute) return false;
  // Checks both slots, including the one being filled, so whatever is attached already must share
  // the new item's subtype. A negative cell is an empty slot.
  for (DWORD slot : {DWORD{COMB_WND_SLOT_BASE}, DWORD{COMB_WND_SLOT_MATERIAL}}) {
    const int cell = player.GetInvenSlotAttachedToConbWindowSlot(slot);
    if (cell < 0) continue;
    CItemData* attached = RecordAt(player, SItemPos(INVENTORY, static_cast<WORD>(cell)));
    if (attached && attached->GetSubType() != item->GetSubType()) return false;
  }
  return true;
}

}  // namespace player_item_check
