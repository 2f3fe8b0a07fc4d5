#pragma once

// The shop window the server opened for the player (an NPC's shop or another player's private
// shop): up to three tabs of 40 slots, each tab with its name and coin type, each slot with the
// item record the server sent. A shop position counts over the tabs: tab x 40 + slot, its tab taken
// as an unsigned 8-bit number. Beside it, the stock the player arranges for a private shop of his
// own, sent ordered by display position when the shop is built. Written by the game connection's
// shop handler, read and driven by the shop module. Game thread only.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AbstractShop.h"
#include "Packet.h"
#include "Singleton.h"

// Orders stock entries by display position (a stable sort keeps equal ones in stock order).
bool ItemStockSortFunc(const SShopItemTable& first, const SShopItemTable& second);

class CPythonShop : public CSingleton<CPythonShop>, public IAbstractShop {
 public:
  enum {
    SHOP_SLOT_COUNT = 40,
    SHOP_TAB_COUNT_MAX = 3,
  };
  enum {
    SHOP_COIN_TYPE_GOLD,
    SHOP_COIN_TYPE_SECONDARY_COIN,
  };
  enum {
    SHOPEX_GOLD = 1,
    SHOPEX_SECONDCOIN,
    SHOPEX_ITEM,
    SHOPEX_EXP,
    SHOPEX_CHEQUE,
    SHOPEX_MAX,
  };

  struct ShopTab {
    BYTE coinType = SHOP_COIN_TYPE_GOLD;
    std::string name;
    packet_shop_item items[SHOP_SLOT_COUNT] = {};
  };

  // The stock's order: window type, then cell.
  struct ItemPosLess {
    bool operator()(const SItemPos& a, const SItemPos& b) const {
      return a.window_type != b.window_type ? a.window_type < b.window_type : a.cell < b.cell;
    }
  };

  CPythonShop();
  ~CPythonShop() override;
  // The class's own instance (the interface's pointer is the same object).
  using CSingleton<CPythonShop>::ms_singleton;

  void Clear() override;

  void SetTabCount(BYTE count) override;
  BYTE GetTabCount() const { return m_bTabCount; }
  void SetTabCoinType(BYTE tab, BYTE coinType) override;
  // 255 for a tab at or above the tab count (logged).
  BYTE GetTabCoinType(BYTE tab) const;
  void SetTabName(BYTE tab, const char* name) override;
  // Null for a tab at or above the tab count (logged).
  const std::string* GetTabName(BYTE tab) const;

  void SetItemData(DWORD position, const packet_shop_item& item) override;
  void SetItemData(BYTE tab, DWORD slot, const packet_shop_item& item) override;
  // The record at the position; null for one outside the three tabs (logged).
  const packet_shop_item* GetItemData(DWORD position) const;

  void Open(BOOL isPrivateShop, BOOL isMainPlayerPrivateShop);
  void Close();
  BOOL IsOpen() override { return m_isShoping; }
  BOOL IsPrivateShop() const { return m_isPrivateShop; }
  BOOL IsMainPlayerPrivateShop() const { return m_isMainPlayerPrivateShop; }

  // ---- the player's own private shop ----
  void ClearPrivateShopStock() { m_PrivateShopItemStock.clear(); }
  // Replaces any entry of the same inventory position. The entry names its item by that position
  // alone: number, count, sockets and attributes go out as 0, the price type as gold.
  void AddPrivateShopItemStock(SItemPos pos, BYTE displayPos, int64_t price, DWORD cheque);
  void DelPrivateShopItemStock(SItemPos pos);
  // 0 where the position has no entry.
  int64_t GetPrivateShopItemPrice(SItemPos pos) const;
  DWORD GetPrivateShopItemCheque(SItemPos pos) const;
  // Sends the stock ordered by display position with the sign; the stock stays as it is.
  void BuildPrivateShop(const char* sign);
  size_t GetPrivateShopItemStockCount() const { return m_PrivateShopItemStock.size(); }

 private:
  static void LogOutOfIndex(BYTE tab, DWORD slot);

  BOOL m_isShoping = FALSE;
  BOOL m_isPrivateShop = FALSE;
  BOOL m_isMainPlayerPrivateShop = FALSE;
  BYTE m_bTabCount = 1;
  ShopTab m_aShoptabs[SHOP_TAB_COUNT_MAX];
  std::map<SItemPos, SShopItemTable, ItemPosLess> m_PrivateShopItemStock;
};
