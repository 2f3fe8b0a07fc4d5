#pragma once

// The player's two item stores on the server as it reports them: the safebox (its slots and its
// money) and the item mall (bought items waiting to be taken out), rows of 5 slots each. Written by
// the game connection's safebox and mall handlers, read by the safebox module. An all-zero record is
// an empty slot. Game thread only.

#include <windows.h>

#include <vector>

#include "AbstractSafeBox.h"
#include "Packet.h"
#include "Singleton.h"

class CPythonSafeBox : public CSingleton<CPythonSafeBox>, public IAbstractSafeBox {
 public:
  enum {
    SAFEBOX_SLOT_X_COUNT = 5,
    SAFEBOX_SLOT_Y_COUNT = 9,
    SAFEBOX_PAGE_SIZE = SAFEBOX_SLOT_X_COUNT * SAFEBOX_SLOT_Y_COUNT,
  };

  CPythonSafeBox();
  ~CPythonSafeBox() override;
  // The class's own instance (the interface's pointer is the same object).
  using CSingleton<CPythonSafeBox>::ms_singleton;

  void OpenSafeBox(int rows) override;
  void SetItemData(DWORD slot, const packet_item& item) override;
  void DelItemData(DWORD slot) override;
  void SetMoney(DWORD money) override;
  bool GetSlotItemID(DWORD slot, DWORD* vnum) override;
  DWORD GetMoney() const { return m_dwMoney; }
  int GetCurrentSafeBoxSize() const { return static_cast<int>(m_SafeBoxItemInstanceVector.size()); }
  // The slot's record; a slot outside the safebox is traced and answers null.
  const packet_item* GetItemData(DWORD slot) const;

  void OpenMall(int rows) override;
  void SetMallItemData(DWORD slot, const packet_item& item) override;
  void DelMallItemData(DWORD slot) override;
  bool GetSlotMallItemID(DWORD slot, DWORD* vnum) override;
  int GetMallSize() const { return static_cast<int>(m_MallItemInstanceVector.size()); }
  const packet_item* GetMallItemData(DWORD slot) const;

 private:
  std::vector<packet_item> m_SafeBoxItemInstanceVector;
  std::vector<packet_item> m_MallItemInstanceVector;
  DWORD m_dwMoney = 0;
};
