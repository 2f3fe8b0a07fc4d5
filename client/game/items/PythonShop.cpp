/*
 * Holds the opened shop's tabs and, apart from them, the stock for the player's own private shop.
 * Tab names and coin types are checked against the shown tab count, so the count is set before
 * them; item records are checked only against the fixed array. Opening and closing change the
 * three state flags alone, so tabs and stock outlast a close until they are cleared. Building the
 * private shop sends a sorted copy of the stock through the network stream.
 */
#include "PythonShop.h"

#include <algorithm>
#include <cstring>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"

bool ItemStockSortFunc(const SShopItemTable& first, const SShopItemTable& second) {
  return first.display_pos < second.display_pos;
}

CPythonShop::CPythonShop() {
  Clear();
}

CPythonShop::~CPythonShop() = default;

// Unlike Close, this also empties the tabs and the private shop stock. One tab remains shown, so
// tab 0 takes a name and coin type before any SetTabCount.
void CPythonShop::Clear() {
  m_isShoping = FALSE;
  m_isPrivateShop = FALSE;
  m_isMainPlayerPrivateShop = FALSE;
  ClearPrivateShopStock();
  m_bTabCount = 1;
  for (ShopTab& tab : m_aShoptabs) {
    tab.coinType = SHOP_COIN_TYPE_GOLD;
    tab.name.clear();
    // Only the records are zeroed bytewise; the tab's std::string must be cleared through its own
    // method.
    std::memset(tab.items, 0, sizeof(tab.items));
  }
}

void CPythonShop::LogOutOfIndex(BYTE tab, DWORD slot) {
  TraceError("Out of Index. tabIdx(%d) must be less than %d. dwSlotPos(%d) must be less than %d", tab,
             SHOP_TAB_COUNT_MAX, static_cast<int>(slot), SHOP_SLOT_COUNT);
}

// A tab the shop does not show: logged.
static bool IsBadTab(BYTE tab, BYTE tabCount) {
  // With 2 tabs shown, tab 2 is refused although the array has room for it.
  if (tab < tabCount && tab < CPythonShop::SHOP_TAB_COUNT_MAX) return false;
  TraceError("Out of Index. tabIdx(%d) must be less than %d.", tab, CPythonShop::SHOP_TAB_COUNT_MAX);
  return true;
}

void CPythonShop::SetTabCount(BYTE count) {
  // The handler refuses a start of more tabs than the shop holds; the count never says more.
  m_bTabCount = std::min<BYTE>(count, SHOP_TAB_COUNT_MAX);
}

void CPythonShop::SetTabCoinType(BYTE tab, BYTE coinType) {
  if (IsBadTab(tab, m_bTabCount)) return;
  m_aShoptabs[tab].coinType = coinType;
}

BYTE CPythonShop::GetTabCoinType(BYTE tab) const {
  if (IsBadTab(tab, m_bTabCount)) return 0xFF;
  return m_aShoptabs[tab].coinType;
}

void CPythonShop::SetTabName(BYTE tab, const char* name) {
  if (IsBadTab(tab, m_bTabCount)) return;
  m_aShoptabs[tab].name = name ? name : "";
}

const std::string* CPythonShop::GetTabName(BYTE tab) const {
  if (IsBadTab(tab, m_bTabCount)) return nullptr;
  return &m_aShoptabs[tab].name;
}

void CPythonShop::SetItemData(DWORD position, const packet_shop_item& item) {
  // Position 85 becomes tab 2, slot 5.
  SetItemData(static_cast<BYTE>(position / SHOP_SLOT_COUNT), position % SHOP_SLOT_COUNT, item);
}

void CPythonShop::SetItemData(BYTE tab, DWORD slot, const packet_shop_item& item) {
  // The shown tab count plays no part here, so records may arrive before it is set.
  if (tab >= SHOP_TAB_COUNT_MAX || slot >= SHOP_SLOT_COUNT) {
    LogOutOfIndex(tab, slot);
    return;
  }
  m_aShoptabs[tab].items[slot] = item;
}

const packet_shop_item* CPythonShop::GetItemData(DWORD position) const {
  const BYTE tab = static_cast<BYTE>(position / SHOP_SLOT_COUNT);
  const DWORD slot = position % SHOP_SLOT_COUNT;
  if (tab >= SHOP_TAB_COUNT_MAX) {
    LogOutOfIndex(tab, slot);
    return nullptr;
  }
  // Points into the shop's own array, so a later SetItemData or Clear changes what the caller
  // sees.
  return &m_aShoptabs[tab].items[slot];
}

void CPythonShop::Open(BOOL isPrivateShop, BOOL isMainPlayerPrivateShop) {
  m_isShoping = TRUE;
  m_isPrivateShop = isPrivateShop;
  m_isMainPlayerPrivateShop = isMainPlayerPrivateShop;
}

void CPythonShop::Close() {
  m_isShoping = FALSE;
  m_isPrivateShop = FALSE;
  m_isMainPlayerPrivateShop = FALSE;
}

void CPythonShop::AddPrivateShopItemStock(SItemPos pos, BYTE displayPos, int64_t price, DWORD cheque) {
  // Zeroes the fields not set below, which go out with the request.
  SShopItemTable entry = {};
  entry.pos = pos;
  entry.price = price;
  entry.cheque = cheque;
  entry.display_pos = displayPos;
  entry.price_type = SHOPEX_GOLD;
  m_PrivateShopItemStock[pos] = entry;
}

void CPythonShop::DelPrivateShopItemStock(SItemPos pos) {
  m_PrivateShopItemStock.erase(pos);
}

int64_t CPythonShop::GetPrivateShopItemPrice(SItemPos pos) const {
  auto found = m_PrivateShopItemStock.find(pos);
  // A missing entry reads the same as one priced 0.
  return found == m_PrivateShopItemStock.end() ? 0 : found->second.price;
}

DWORD CPythonShop::GetPrivateShopItemCheque(SItemPos pos) const {
  auto found = m_PrivateShopItemStock.find(pos);
  return found == m_PrivateShopItemStock.end() ? 0 : found->second.cheque;
}

void CPythonShop::BuildPrivateShop(const char* sign) {
  std::vector<SShopItemTable> items;
  items.reserve(m_PrivateShopItemStock.size());
  // The map runs by window type and cell, so the entries are copied out to be reordered: display
  // positions 7, 2, 2 go out as 2, 2, 7.
  for (const auto& [pos, entry] : m_PrivateShopItemStock) items.push_back(entry);
  // Stable: entries of one display position go in stock order, the same request on every run.
  std::stable_sort(items.begin(), items.end(), ItemStockSortFunc);
  // Without a network stream nothing is sent.
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton)
    stream->SendBuildPrivateShopPacket(sign ? sign : "", items);
}
