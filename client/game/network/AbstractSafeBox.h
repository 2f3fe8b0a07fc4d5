#pragma once

// What the game connection asks of the safebox and item mall's store (the items layer implements it
// and registers itself by being constructed): each store opened with its rows of 5 slots, slots set
// and emptied one by one, the safebox's money, and the item number of a slot (its check-out and move
// requests play that item's drop sound). Slots not below a store's count are traced and ignored.
// While no store is registered the records only reach the game window.

#include <windows.h>

#include "Packet.h"
#include "Singleton.h"

class IAbstractSafeBox : public TAbstractSingleton<IAbstractSafeBox> {
 public:
  IAbstractSafeBox() = default;
  ~IAbstractSafeBox() override = default;

  // Rows x 5 empty slots; the safebox's money to 0 as well.
  virtual void OpenSafeBox(int rows) = 0;
  virtual void SetItemData(DWORD slot, const packet_item& item) = 0;
  virtual void DelItemData(DWORD slot) = 0;
  virtual void SetMoney(DWORD money) = 0;
  // False for a slot outside the store.
  virtual bool GetSlotItemID(DWORD slot, DWORD* vnum) = 0;

  // Rows x 5 empty slots; the money stays.
  virtual void OpenMall(int rows) = 0;
  virtual void SetMallItemData(DWORD slot, const packet_item& item) = 0;
  virtual void DelMallItemData(DWORD slot) = 0;
  virtual bool GetSlotMallItemID(DWORD slot, DWORD* vnum) = 0;
};
