#pragma once

// What the game connection asks of the shop the server opens (the items layer implements it and
// registers itself by being constructed): the start's clearing, its tabs (count, coin type, name)
// and items, an item's update, and whether the shop window is open (equipment is not changed while
// it is). While no shop is registered no shop is open and the records only reach the game window.

#include <windows.h>

#include "Packet.h"
#include "Singleton.h"

class IAbstractShop : public TAbstractSingleton<IAbstractShop> {
 public:
  IAbstractShop() = default;
  ~IAbstractShop() override = default;

  // Closed, one tab, every tab and item zeroed, the private shop's stock emptied.
  virtual void Clear() = 0;
  virtual void SetTabCount(BYTE count) = 0;
  // Tabs at or above the tab count are logged and ignored.
  virtual void SetTabCoinType(BYTE tab, BYTE coinType) = 0;
  virtual void SetTabName(BYTE tab, const char* name) = 0;
  // A position counts over the tabs (tab x 40 + slot); positions and slots outside the three tabs
  // are logged and ignored.
  virtual void SetItemData(DWORD position, const packet_shop_item& item) = 0;
  virtual void SetItemData(BYTE tab, DWORD slot, const packet_shop_item& item) = 0;
  virtual BOOL IsOpen() = 0;
};
