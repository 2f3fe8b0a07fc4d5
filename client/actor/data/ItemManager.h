#pragma once

// The client's copy of the item table: one item data per item number (vnum), read from the locale's
// compressed, encrypted "item_proto" and completed by four tab-separated text tables: the item list
// (icon and model files), the item descriptions, the item scales per job and sex, and the shining
// effects. Items are found by their vnum or, after an exact miss, by the range items in the order the
// table met them.
//
// Loaders answer false only when their file cannot be used; a table that fails part-way keeps the
// items made so far. Items are never removed one by one: Destroy empties the table.
//
// Game thread only; no locks.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ItemData.h"
#include "Singleton.h"

class CItemManager : public CSingleton<CItemManager> {
 public:
  CItemManager();
  ~CItemManager() override;

  // Deletes every item, empties the range list and clears the selection.
  void Destroy();

  // The item table file (through the pack manager), opened with the item table key.
  bool LoadItemTable(const char* fileName);
  // The text tables. False only when the file cannot be read.
  bool LoadItemList(const char* fileName);
  bool LoadItemDesc(const char* fileName);
  bool LoadItemScale(const char* fileName);
  bool LoadShiningTable(const char* fileName);

  // The item of the vnum, made empty (no record, no files) when there is none.
  CItemData* MakeItemData(DWORD vnum);

  // Vnum 0 answers false at once (silently); then the exact vnum; then the first range item whose
  // vnum v and range r hold v < vnum < v + r (32-bit arithmetic). A miss is traced.
  bool GetItemDataPointer(DWORD vnum, CItemData** item);
  // The same lookup without the vnum-0 shortcut; a hit becomes the selection, a miss (traced) leaves it.
  bool SelectItemData(DWORD vnum);
  CItemData* GetSelectedItemDataPointer() const { return m_pSelectedItemData; }

  // out emptied, then vnum -> locale name of every item, in vnum order.
  void GetItemsNameMap(std::map<DWORD, std::string>& out) const;

  // Every item by vnum, in vnum order.
  const std::map<DWORD, CItemData*>& GetItemMap() const { return m_ItemMap; }
  size_t GetItemCount() const { return m_ItemMap.size(); }
  size_t GetRangeItemCount() const { return m_vec_ItemRange.size(); }

 private:
  // The exact vnum, then the range items; no trace.
  CItemData* __FindItemData(DWORD vnum) const;

  std::map<DWORD, CItemData*> m_ItemMap;    // owns the items
  std::vector<CItemData*> m_vec_ItemRange;  // items of m_ItemMap with a vnum range, in table order
  CItemData* m_pSelectedItemData = nullptr;
};
