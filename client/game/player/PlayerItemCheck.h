#pragma once

// The item rules the inventory, refine, socket and combination windows ask before they send
// anything: whether a scroll refines an item, a stone fits a socket, a stone or an absorbed item can
// be taken out, a key opens a box, what an item is worth and sells for, the grade its name shows,
// its chat link, and what the combination window takes. They read the player's item cells and the
// item table. A missing item record is a result of its own (kItemCheckNoRecord) where the caller
// must tell it apart; the script module turns it into its error.

#include <windows.h>

#include <cstdint>
#include <string>

#include "Packet.h"

class CPythonPlayer;

namespace player_item_check {

// The result when the scroll, stone, key or item has no item record.
constexpr int kItemCheckNoRecord = -1;

enum {
  REFINE_CANT = 0,
  REFINE_OK = 1,
  REFINE_NOT_NEXT_GRADE_ITEM = 5,
  REFINE_CANT_REFINE_RAVOK_TO_EQUIPMENT = 6,
  REFINE_CANT_REFINE_ROD = 7,
};

enum {
  ATTACH_RAVOK_CANT = 0,
  ATTACH_RAVOK_OK = 1,
  ATTACH_RAVOK_NOT_MATCHABLE_ITEM = 2,
  ATTACH_RAVOK_NO_MATCHABLE_SOCKET = 3,
  ATTACH_RAVOK_NOT_EXIST_GOLD_SOCKET = 4,
  ATTACH_RAVOK_CANT_ATTACH_TO_EQUIPMENT = 5,
};

enum { COMB_WND_SLOT_MEDIUM = 0, COMB_WND_SLOT_BASE = 1, COMB_WND_SLOT_MATERIAL = 2 };

// A REFINE_* code.
int CanRefine(CPythonPlayer& player, DWORD scrollVnum, SItemPos pos);
// An ATTACH_RAVOK_* code, or kItemCheckNoRecord.
int CanAttachRavok(CPythonPlayer& player, DWORD stoneVnum, SItemPos pos);
// 0 or 1, or kItemCheckNoRecord.
int CanDetach(CPythonPlayer& player, DWORD scrollVnum, SItemPos pos);
// 0 or 1, or kItemCheckNoRecord.
int CanUnlock(CPythonPlayer& player, DWORD keyVnum, SItemPos pos);
// 0 or 1 (worth asking before it is dropped), or kItemCheckNoRecord.
int IsValuableItem(CPythonPlayer& player, SItemPos pos);
// 0 to 9 from the last character of the item's name, or kItemCheckNoRecord.
int GetItemGrade(CPythonPlayer& player, SItemPos pos);
// What the stack sells for in a shop; 0 without a record.
long GetISellItemPrice(CPythonPlayer& player, SItemPos pos);
// The chat hyperlink of the item ("" for an empty cell or an item without a record).
std::string GetItemLink(CPythonPlayer& player, SItemPos pos);
bool CanAttachToCombMediumSlot(CPythonPlayer& player, int combSlot, SItemPos pos);
bool CanAttachToCombItemSlot(CPythonPlayer& player, int combSlot, SItemPos pos);

}  // namespace player_item_check
