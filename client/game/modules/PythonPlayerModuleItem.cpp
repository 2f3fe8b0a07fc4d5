// The player module's rows about items: the cells of the windows, moving and changing items, the
// item checks, the combination window and the dragon soul refine request.
#include <Python.h>

#include <string>

#include "PlayerItemCheck.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "PythonPlayerModuleRows.h"
#include "PythonUtils.h"

namespace player_module_item {

using player_module::BadPos;
using player_module::EPosRead;
using player_module::Player;
using player_module::POS_READ_OK;
using player_module::ReadItemPos;

// The two texts differ only in their first letter. CanAttachRavok logs the lower-case one, the
// other checks that go through WithRecord log this one.
constexpr const char* kNoItemData = "Can't find item data";
constexpr const char* kNoItemDataLower = "can't find item data";

// Cells as the windows of the user interface know them.
constexpr int kEquipmentFirstCell = 225;
// Both ends of these ranges belong to them. The equipment range 225 to 269 also holds the costume
// cells 244 to 248 and the dragon soul cells 257 to 269, so IsEquipmentSlot answers 1 for those
// too.
constexpr int kEquipmentLastCell = 269;
constexpr int kDragonSoulEquipmentFirstCell = 257;
constexpr int kCostumeFirstCell = 244;
constexpr int kCostumeLastCell = 248;
// This is also the last costume cell, so IsCostumeSlot(248) answers 1. It is a WORD because it is
// used to build a SItemPos and not just compared.
constexpr WORD kBeltCell = 248;
// With both ends included, 287 to 350 makes 64 cells.
constexpr int kBeltInventoryFirstCell = 287;
constexpr int kBeltInventoryLastCell = 350;
constexpr int kCombinationSlotCount = CPythonPlayer::COMB_WND_SLOT_MAX;
constexpr int kCombinationLastSlot = kCombinationSlotCount - 1;

// These are the requests that need a grid of positions from the script. The number goes into the
// packet unchanged, so the values are part of the protocol and cannot be renumbered here alone.
enum {
  DS_SUB_HEADER_DO_UPGRADE = 2,
  DS_SUB_HEADER_DO_IMPROVEMENT = 3,
  DS_SUB_HEADER_DO_REFINE = 4,
  DS_SUB_HEADER_DO_CHANGE_ATTR = 13,
};
// Stands in a grid position that the script has not filled; playerSendDragonSoulRefine puts it in
// all positions first.
constexpr WORD kNoDragonSoulCell = 0xFFFF;

PyObject* Int(long value) {
  return PyInt_FromLong(value);
}

PyObject* Bool(bool value) {
  return PyInt_FromLong(value ? 1 : 0);
}

// Both ends count as inside: Between(269, 225, 269) is true and Between(270, 225, 269) is false.
bool Between(int value, int first, int last) {
  return value >= first && value <= last;
}

// ---- rows of one item position; None when it cannot be read

template <PyObject* (*Answer)(CPythonPlayer&, SItemPos)>
PyObject* AtPos(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  // The two numbers are the index where the position starts and how many arguments follow it. The
  // second lets the reader tell a lone cell from a window and cell; next receives the index of the
  // first argument after the position.
  const EPosRead read = ReadItemPos(args, 0, 0, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, false);
  CPythonPlayer* player = Player();
  return player ? Answer(*player, pos) : Py_BuildNone();
}

// The same for the rows that raise the TypeError for a bad window or cell.
template <PyObject* (*Answer)(CPythonPlayer&, SItemPos)>
PyObject* AtPosOrRaise(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  const EPosRead read = ReadItemPos(args, 0, 0, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, true);
  CPythonPlayer* player = Player();
  return player ? Answer(*player, pos) : Py_BuildNone();
}

// ---- rows of a position and one integer after it (a socket or attribute index)

template <PyObject* (*Answer)(CPythonPlayer&, SItemPos, int)>
PyObject* AtPosWithIndex(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  // One argument follows the position, so (5, 2) is cell 5 with index 2 and leaves next at 1,
  // while (1, 5, 2) is window 1, cell 5 with index 2 and leaves next at 2.
  const EPosRead read = ReadItemPos(args, 0, 1, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, false);
  int index = 0;
  // The index must be read at next and not at a fixed place, since the position before it may take
  // one or two arguments.
  if (!PyTuple_GetInteger(args, next, &index)) return Py_BuildException();
  CPythonPlayer* player = Player();
  return player ? Answer(*player, pos, index) : Py_BuildNone();
}

// ---- rows of a vnum (a scroll, stone or key) and then a position

template <PyObject* (*Answer)(CPythonPlayer&, DWORD, SItemPos), bool Raises>
PyObject* VnumAtPos(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Raises ? Py_BadArgument() : Py_BuildException();
  SItemPos pos;
  int next = 0;
  // The position starts at argument 1, behind the vnum. (vnum, cell) and (vnum, window, cell) are
  // both accepted.
  const EPosRead read = ReadItemPos(args, 1, 0, &pos, &next);
  // Raises covers the vnum and the position alike, so one row never mixes the TypeError and None
  // for its bad arguments.
  if (read != POS_READ_OK) return BadPos(read, Raises);
  CPythonPlayer* player = Player();
  return player ? Answer(*player, static_cast<DWORD>(vnum), pos) : Py_BuildNone();
}

// ---- rows of an inventory cell

template <PyObject* (*Answer)(CPythonPlayer&, int), bool Raises>
PyObject* AtCell(PyObject*, PyObject* args) {
  int cell = 0;
  if (!PyTuple_GetInteger(args, 0, &cell)) return Raises ? Py_BadArgument() : Py_BuildException();
  CPythonPlayer* player = Player();
  // The cell is passed on as read, without a range check. The range tests such as IsEquipmentSlot
  // do not use the player, yet through this wrapper they too answer None while there is none.
  return player ? Answer(*player, cell) : Py_BuildNone();
}

// ---- reads of a cell

PyObject* GetItemIndex(CPythonPlayer& player, SItemPos pos) {
  return Int(static_cast<long>(player.GetItemIndex(pos)));
}

PyObject* GetItemFlags(CPythonPlayer& player, SItemPos pos) {
  return Int(static_cast<long>(player.GetItemFlags(pos)));
}

PyObject* GetItemCount(CPythonPlayer& player, SItemPos pos) {
  return Int(static_cast<long>(player.GetItemCount(pos)));
}

PyObject* playerGetItemCountByVnum(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BuildException();
  CPythonPlayer* player = Player();
  return player ? Int(static_cast<long>(player->GetItemCountByVnum(static_cast<DWORD>(vnum))))
                : Py_BuildNone();
}

PyObject* GetItemRavokSocket(CPythonPlayer& player, SItemPos pos, int index) {
  // The socket values are the server's signed 32-bit numbers.
  return Int(static_cast<int32_t>(player.GetItemRavokSocket(pos, static_cast<DWORD>(index))));
}

PyObject* GetItemAttribute(CPythonPlayer& player, SItemPos pos, int index) {
  // Both start at zero, so the script gets (0, 0) if the player object leaves them unset, and not
  // leftover stack contents.
  BYTE type = 0;
  short value = 0;
  player.GetItemAttribute(pos, static_cast<DWORD>(index), &type, &value);
  return ZibarPy_BuildValue("(ii)", static_cast<int>(type), static_cast<int>(value));
}

PyObject* GetISellItemPrice(CPythonPlayer& player, SItemPos pos) {
  return Int(player_item_check::GetISellItemPrice(player, pos));
}

PyObject* GetItemLink(CPythonPlayer& player, SItemPos pos) {
  // The string is kept in a local variable because c_str() points into it and must stay valid
  // until the Python string has been built.
  const std::string link = player_item_check::GetItemLink(player, pos);
  return ZibarPy_BuildValue("s", link.c_str());
}

PyObject* IsRefineGradeScroll(CPythonPlayer&, SItemPos) {
  return Py_BuildNone();
}

PyObject* GetItemTypeBySlot(CPythonPlayer& player, SItemPos pos) {
  return Int(static_cast<long>(player.GetItemTypeBySlot(pos)));
}

PyObject* GetItemSubTypeBySlot(CPythonPlayer& player, SItemPos pos) {
  return Int(static_cast<long>(player.GetItemSubTypeBySlot(pos)));
}

// ---- moving and changing items

PyObject* playerMoveItem(PyObject*, PyObject* args) {
  SItemPos from;
  SItemPos to;
  // The number of arguments picks the form: (3, 7) moves from inventory cell 3 to inventory cell
  // 7, while four arguments name a window before each cell. Mixed forms with three arguments are
  // refused.
  if (PyTuple_Size(args) == 2) {
    WORD fromCell = 0;
    WORD toCell = 0;
    if (!PyTuple_GetInteger(args, 0, &fromCell) || !PyTuple_GetInteger(args, 1, &toCell))
      return Py_BuildException();
    from = SItemPos(INVENTORY, fromCell);
    to = SItemPos(INVENTORY, toCell);
  } else {
    BYTE fromWindow = 0;
    BYTE toWindow = 0;
    WORD fromCell = 0;
    WORD toCell = 0;
    // The count is tested first, so that a call with too many arguments is refused as well; the
    // reads alone would accept it and ignore the rest.
    if (PyTuple_Size(args) != 4 || !PyTuple_GetInteger(args, 0, &fromWindow) ||
        !PyTuple_GetInteger(args, 1, &fromCell) || !PyTuple_GetInteger(args, 2, &toWindow) ||
        !PyTuple_GetInteger(args, 3, &toCell))
      return Py_BuildException();
    from = SItemPos(fromWindow, fromCell);
    to = SItemPos(toWindow, toCell);
  }
  if (CPythonPlayer* player = Player()) player->MoveItemData(from, to);
  return Py_BuildNone();
}

PyObject* playerSetItemRavokSocket(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  // Two arguments follow the position, the index and the value, so the row takes (cell, index,
  // value) or (window, cell, index, value).
  const EPosRead read = ReadItemPos(args, 0, 2, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, false);
  int index = 0;
  int value = 0;
  if (!PyTuple_GetInteger(args, next, &index) || !PyTuple_GetInteger(args, next + 1, &value))
    return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->SetItemRavokSocket(pos, index, value);
  return Py_BuildNone();
}

PyObject* playerSetItemAttribute(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  // Three arguments follow here: index, type and value. The number must match the reads below, or
  // the cell and window forms would be told apart wrongly.
  const EPosRead read = ReadItemPos(args, 0, 3, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, false);
  int index = 0;
  BYTE type = 0;
  int value = 0;
  if (!PyTuple_GetInteger(args, next, &index) || !PyTuple_GetInteger(args, next + 1, &type) ||
      !PyTuple_GetInteger(args, next + 2, &value))
    return Py_BuildException();
  // The value is narrowed to 16 bits, the width GetItemAttribute reads back. Values from -32768 to
  // 32767 pass unchanged.
  if (CPythonPlayer* player = Player()) player->SetItemAttribute(pos, index, type, static_cast<short>(value));
  return Py_BuildNone();
}

// (window, cell, count) sets any count; (cell, count) leaves a count of 0 alone.
PyObject* playerSetItemCount(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  const EPosRead read = ReadItemPos(args, 0, 1, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, false);
  BYTE count = 0;
  if (!PyTuple_GetInteger(args, next, &count)) return Py_BuildException();
  // next is 1 only when the position took a single argument. So (5, 0) returns without touching
  // cell 5, while (1, 5, 0) leaves next at 2 and goes on to set the count to 0.
  const bool cellForm = next == 1;
  if (cellForm && count == 0) return Py_BuildNone();
  if (CPythonPlayer* player = Player()) player->SetItemCount(pos, count);
  return Py_BuildNone();
}

// ---- cells of the windows

PyObject* IsItem(CPythonPlayer& player, int cell) {
  // The cell is narrowed to the WORD that a position holds, so only 0 to 65535 arrive as given; -1
  // becomes 65535.
  return Bool(player.IsItem(SItemPos(INVENTORY, static_cast<WORD>(cell))));
}

PyObject* IsEquipmentSlot(CPythonPlayer&, int cell) {
  return Bool(Between(cell, kEquipmentFirstCell, kEquipmentLastCell));
}

PyObject* IsCostumeSlot(CPythonPlayer&, int cell) {
  return Bool(Between(cell, kCostumeFirstCell, kCostumeLastCell));
}

PyObject* IsAvailableBeltInventoryCell(CPythonPlayer&, int cell) {
  return Bool(Between(cell, kBeltInventoryFirstCell, kBeltInventoryLastCell));
}

template <bool (*Ask)(SItemPos)>
PyObject* InventoryCellIs(CPythonPlayer&, int cell) {
  // Ask is a plain function pointer, so only static members of CPythonPlayer fit. The player
  // parameter is there just to match the signature AtCell expects, and the cell is taken to lie in
  // the INVENTORY window.
  return Bool(Ask(SItemPos(INVENTORY, static_cast<WORD>(cell))));
}

PyObject* playerIsDSEquipmentSlot(PyObject*, PyObject* args) {
  int window = 0;
  int cell = 0;
  if (!PyTuple_GetInteger(args, 0, &window) || !PyTuple_GetInteger(args, 1, &cell))
    return Py_BuildException();
  // The range shares its end with the equipment cells, so 257 to 269 count. The window must be
  // INVENTORY; with another one the answer is 0 whatever the cell. No player is needed for this
  // test.
  return Bool(window == INVENTORY && Between(cell, kDragonSoulEquipmentFirstCell, kEquipmentLastCell));
}

PyObject* playerIsOpenPrivateShop(PyObject*, PyObject*) {
  CPythonPlayer* player = Player();
  // Without a player the answer is 0 and not None, unlike in the rows that go through AtPos or
  // AtCell.
  return Bool(player && player->IsOpenPrivateShop());
}

PyObject* playerIsEquippingBelt(PyObject*, PyObject*) {
  CPythonPlayer* player = Player();
  // A nonzero count in the belt's cell means that one is worn. This asks the EQUIPMENT window,
  // while the cell range tests above work on bare cell numbers.
  return Bool(player && player->GetItemCount(SItemPos(EQUIPMENT, kBeltCell)) != 0);
}

// ---- the item checks; a missing item record is the operation's failure where the check says so

PyObject* WithRecord(int answer, const char* failure) {
  // The marker for a missing record is turned into a logged failure and None, so scripts do not
  // mistake it for an answer; other results pass through as numbers. The "%s" keeps the text from
  // being read as a format itself.
  if (answer == player_item_check::kItemCheckNoRecord) return Py_BuildException("%s", failure);
  return Int(answer);
}

PyObject* IsValuableItem(CPythonPlayer& player, SItemPos pos) {
  return WithRecord(player_item_check::IsValuableItem(player, pos), kNoItemData);
}

PyObject* GetItemGrade(CPythonPlayer& player, SItemPos pos) {
  return WithRecord(player_item_check::GetItemGrade(player, pos), kNoItemData);
}

PyObject* CanRefine(CPythonPlayer& player, DWORD scroll, SItemPos pos) {
  // This check does not go through WithRecord: its result reaches the script as it is, and no
  // failure is logged for a missing record.
  return Int(player_item_check::CanRefine(player, scroll, pos));
}

PyObject* CanDetach(CPythonPlayer& player, DWORD scroll, SItemPos pos) {
  return WithRecord(player_item_check::CanDetach(player, scroll, pos), kNoItemData);
}

PyObject* CanUnlock(CPythonPlayer& player, DWORD key, SItemPos pos) {
  return WithRecord(player_item_check::CanUnlock(player, key, pos), kNoItemData);
}

PyObject* CanAttachRavok(CPythonPlayer& player, DWORD stone, SItemPos pos) {
  return WithRecord(player_item_check::CanAttachRavok(player, stone, pos), kNoItemDataLower);
}

PyObject* IsSameItemVnum(CPythonPlayer& player, DWORD vnum, SItemPos pos) {
  // Compares the vnum in the cell with the one given and looks at nothing else, so sockets,
  // attributes and count play no part.
  return Bool(player.GetItemIndex(pos) == vnum);
}

PyObject* playerIsAntiFlagBySlot(PyObject*, PyObject* args) {
  SItemPos pos;
  int next = 0;
  const EPosRead read = ReadItemPos(args, 0, 1, &pos, &next);
  if (read != POS_READ_OK) return BadPos(read, true);
  unsigned int mask = 0;
  // The mask is read as unsigned so that all 32 bits can be used as flags; a signed read has no
  // room for a positive number with bit 31 set.
  if (!PyTuple_GetUnsignedInteger(args, next, &mask)) return Py_BadArgument();
  CPythonPlayer* player = Player();
  // One shared bit is enough: flags 6 with mask 4 leave 4 and answer 1, flags 6 with mask 1 leave
  // 0 and answer 0. Without a player the answer is 0.
  return Bool(player && (player->GetItemAntiFlags(pos) & mask) != 0);
}

// ---- the combination window's slots (0 to 3)

bool ReadCombinationSlot(PyObject* args, int* slot) {
  // Reads only and does not check the range. Callers treat the two cases differently: an
  // unreadable slot raises the TypeError, one outside the window is quietly ignored or answered
  // with None.
  return PyTuple_GetInteger(args, 0, slot);
}

bool IsCombinationSlot(int slot) {
  return Between(slot, 0, kCombinationLastSlot);
}

PyObject* playerSetItemCombinationWindowActivedItemSlot(PyObject*, PyObject* args) {
  int slot = 0;
  int cell = 0;
  if (!ReadCombinationSlot(args, &slot) || !PyTuple_GetInteger(args, 1, &cell)) return Py_BadArgument();
  CPythonPlayer* player = Player();
  // The range is tested while the slot is still signed. After the cast to DWORD a -1 would be
  // 4294967295 and no longer recognisable as negative. The cell is handed on without a check.
  if (IsCombinationSlot(slot) && player)
    player->SetItemCombinationWindowActivedItemSlot(static_cast<DWORD>(slot), cell);
  return Py_BuildNone();
}

PyObject* playerGetInvenSlotAttachedToConbWindowSlot(PyObject*, PyObject* args) {
  int slot = 0;
  if (!ReadCombinationSlot(args, &slot)) return Py_BadArgument();
  CPythonPlayer* player = Player();
  // An empty answer here means a slot outside the window or no player; for a valid slot the script
  // gets the number stored for it.
  if (!IsCombinationSlot(slot) || !player) return Py_BuildNone();
  return Int(player->GetInvenSlotAttachedToConbWindowSlot(static_cast<DWORD>(slot)));
}

PyObject* playerGetConbWindowSlotByAttachedInvenSlot(PyObject*, PyObject* args) {
  int cell = 0;
  if (!PyTuple_GetInteger(args, 0, &cell)) return Py_BadArgument();
  CPythonPlayer* player = Player();
  int slot = 0;
  // Searches the slots in order and stops at the first that holds the cell. If cell 12 is in slot
  // 2, slots 0 and 1 do not match and the loop ends with 2. If no slot holds it, slot ends at
  // kCombinationSlotCount, one past the last valid slot, which is how scripts see "not found".
  while (player && slot < kCombinationSlotCount &&
         player->GetInvenSlotAttachedToConbWindowSlot(static_cast<DWORD>(slot)) != cell)
    ++slot;
  // Having no player gives the same number as not finding the cell, so the script needs just one
  // test for both.
  return Int(player ? slot : kCombinationSlotCount);
}

// The shared argument handling of the two combination checks, which take (slot, window, cell) with
// the window required. A missing slot raises the TypeError, while a missing window or cell answers
// None.
template <bool (*Check)(CPythonPlayer&, int, SItemPos)>
PyObject* CombinationCheck(PyObject*, PyObject* args) {
  int slot = 0;
  if (!ReadCombinationSlot(args, &slot)) return Py_BadArgument();
  BYTE window = 0;
  WORD cell = 0;
  if (!PyTuple_GetInteger(args, 1, &window) || !PyTuple_GetInteger(args, 2, &cell))
    return Py_BuildException();
  CPythonPlayer* player = Player();
  // The slot is not tested against the window's range here, so Check receives it as the script
  // gave it. Without a player the answer is 0.
  return Bool(player && Check(*player, slot, SItemPos(window, cell)));
}

// ---- the dragon soul refine request

// Fills grid from a dictionary of index (0 to 14) to (window, cell); false for anything else. The
// positions as they are when the call comes: a number's conversion runs script code, which may
// change the dictionary and free the pairs it held.
bool ReadDragonSoulGrid(PyObject* positions, SItemPos (&grid)[DRAGON_SOUL_REFINE_GRID_SIZE]) {
  // The snapshot is held by an owning reference until the function returns, which releases it on
  // all the early exits too.
  const CScriptObjectRef pairs = SnapshotDictItems(positions);
  if (!pairs) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(pairs.Get()); ++i) {
    // The pair, key and value are borrowed references. They stay valid through the conversions
    // below only because pairs keeps the snapshot alive.
    PyObject* pair = PyTuple_GET_ITEM(pairs.Get(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    PyObject* value = PyTuple_GET_ITEM(pair, 1);
    // Plain integers read without running script code.
    if (!PyInt_Check(key) && !PyLong_Check(key)) return false;
    const long long index = PyLong_AsLongLong(key);
    // -1 is both a possible key and the error result of the conversion, so only the pending
    // exception tells them apart. It is cleared because failure is reported by the return value;
    // left pending, it would surface later in an unrelated call.
    if (PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    // The index is compared in its full 64 bits before it is used on the grid. Narrowed first, a
    // key such as 4294967296 would turn into 0 and pass.
    if (index < 0 || index >= DRAGON_SOUL_REFINE_GRID_SIZE || !PyTuple_Check(value) ||
        PyTuple_Size(value) != 2)
      return false;
    BYTE window = 0;
    WORD cell = 0;
    // A failure here leaves the positions already read in the grid. The caller must therefore not
    // use the grid after false; playerSendDragonSoulRefine returns without sending it.
    if (!PyTuple_GetInteger(value, 0, &window) || !PyTuple_GetInteger(value, 1, &cell)) return false;
    grid[index] = SItemPos(window, cell);
  }
  return true;
}

PyObject* playerSendDragonSoulRefine(PyObject*, PyObject* args) {
  BYTE subHeader = 0;
  if (!PyTuple_GetInteger(args, 0, &subHeader)) return Py_BuildException();
  SItemPos grid[DRAGON_SOUL_REFINE_GRID_SIZE];
  // Marks all positions as empty before the dictionary is read. The dictionary may name just some
  // indices, and those it leaves out are sent with this mark.
  for (SItemPos& pos : grid) pos = SItemPos(INVENTORY, kNoDragonSoulCell);
  switch (subHeader) {
    case DS_SUB_HEADER_DO_UPGRADE:
    case DS_SUB_HEADER_DO_IMPROVEMENT:
    case DS_SUB_HEADER_DO_REFINE:
    case DS_SUB_HEADER_DO_CHANGE_ATTR: {
      PyObject* positions = nullptr;
      // These four requests need the dictionary as argument 1. If it is missing or one entry is
      // malformed, nothing is sent, so a partly filled grid does not go out.
      if (!PyTuple_GetObject(args, 1, &positions) || !ReadDragonSoulGrid(positions, grid))
        return Py_BuildException();
      break;
    }
    // Other sub headers need no dictionary: a second argument is not looked at, and the packet
    // carries the grid with all positions empty.
    default:
      break;
  }
  // Without a network stream the request is dropped, and the script gets None just as it does
  // after sending.
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
    network->SendDragonSoulRefinePacket(subHeader, grid);
  return Py_BuildNone();
}

}  // namespace player_module_item

namespace player_module {

namespace item = player_module_item;
using CP = CPythonPlayer;

// The wrapper named in a row decides how its arguments are read and whether bad ones raise:
// AtPosOrRaise and a true second template argument raise the TypeError, AtPos and false answer
// None. Names are matched with case, so scripts must write isItem with a small i. The null row
// ends the table and must stay last.
PyMethodDef g_playerItemMethods[] = {
    {"GetItemIndex", item::AtPos<item::GetItemIndex>, METH_VARARGS, nullptr},
    {"GetItemFlags", item::AtPos<item::GetItemFlags>, METH_VARARGS, nullptr},
    {"GetItemCount", item::AtPos<item::GetItemCount>, METH_VARARGS, nullptr},
    {"GetItemCountByVnum", item::playerGetItemCountByVnum, METH_VARARGS, nullptr},
    {"GetItemRavokSocket", item::AtPosWithIndex<item::GetItemRavokSocket>, METH_VARARGS, nullptr},
    {"GetItemAttribute", item::AtPosWithIndex<item::GetItemAttribute>, METH_VARARGS, nullptr},
    {"GetISellItemPrice", item::AtPos<item::GetISellItemPrice>, METH_VARARGS, nullptr},
    {"MoveItem", item::playerMoveItem, METH_VARARGS, nullptr},
    {"isItem", item::AtCell<item::IsItem, false>, METH_VARARGS, nullptr},
    {"IsEquipmentSlot", item::AtCell<item::IsEquipmentSlot, false>, METH_VARARGS, nullptr},
    {"IsDSEquipmentSlot", item::playerIsDSEquipmentSlot, METH_VARARGS, nullptr},
    {"IsCostumeSlot", item::AtCell<item::IsCostumeSlot, false>, METH_VARARGS, nullptr},
    {"IsValuableItem", item::AtPos<item::IsValuableItem>, METH_VARARGS, nullptr},
    {"IsOpenPrivateShop", item::playerIsOpenPrivateShop, METH_VARARGS, nullptr},
    {"IsBeltInventorySlot", item::AtCell<item::InventoryCellIs<&CP::IsBeltInventorySlot>, false>,
     METH_VARARGS, nullptr},
    {"IsEquippingBelt", item::playerIsEquippingBelt, METH_VARARGS, nullptr},
    {"IsAvailableBeltInventoryCell", item::AtCell<item::IsAvailableBeltInventoryCell, true>, METH_VARARGS,
     nullptr},
    {"IsSkillBookInventorySlot", item::AtCell<item::InventoryCellIs<&CP::IsSkillBookInventorySlot>, false>,
     METH_VARARGS, nullptr},
    {"IsUpgradeItemsInventorySlot",
     item::AtCell<item::InventoryCellIs<&CP::IsUpgradeItemsInventorySlot>, false>, METH_VARARGS, nullptr},
    {"IsStoneInventorySlot", item::AtCell<item::InventoryCellIs<&CP::IsStoneInventorySlot>, false>,
     METH_VARARGS, nullptr},
    {"IsGiftBoxInventorySlot", item::AtCell<item::InventoryCellIs<&CP::IsGiftBoxInventorySlot>, false>,
     METH_VARARGS, nullptr},
    {"GetItemGrade", item::AtPos<item::GetItemGrade>, METH_VARARGS, nullptr},
    {"CanRefine", item::VnumAtPos<item::CanRefine, true>, METH_VARARGS, nullptr},
    {"CanDetach", item::VnumAtPos<item::CanDetach, true>, METH_VARARGS, nullptr},
    {"CanUnlock", item::VnumAtPos<item::CanUnlock, true>, METH_VARARGS, nullptr},
    {"CanAttachRavok", item::VnumAtPos<item::CanAttachRavok, false>, METH_VARARGS, nullptr},
    {"IsRefineGradeScroll", item::AtPos<item::IsRefineGradeScroll>, METH_VARARGS, nullptr},
    {"SetItemRavokSocket", item::playerSetItemRavokSocket, METH_VARARGS, nullptr},
    {"SetItemAttribute", item::playerSetItemAttribute, METH_VARARGS, nullptr},
    {"SetItemCount", item::playerSetItemCount, METH_VARARGS, nullptr},
    {"GetItemLink", item::AtPos<item::GetItemLink>, METH_VARARGS, nullptr},
    {"SendDragonSoulRefine", item::playerSendDragonSoulRefine, METH_VARARGS, nullptr},
    {"SetItemCombinationWindowActivedItemSlot", item::playerSetItemCombinationWindowActivedItemSlot,
     METH_VARARGS, nullptr},
    {"GetInvenSlotAttachedToConbWindowSlot", item::playerGetInvenSlotAttachedToConbWindowSlot, METH_VARARGS,
     nullptr},
    {"CanAttachToCombMediumSlot", item::CombinationCheck<player_item_check::CanAttachToCombMediumSlot>,
     METH_VARARGS, nullptr},
    {"CanAttachToCombItemSlot", item::CombinationCheck<player_item_check::CanAttachToCombItemSlot>,
     METH_VARARGS, nullptr},
    {"GetConbWindowSlotByAttachedInvenSlot", item::playerGetConbWindowSlotByAttachedInvenSlot, METH_VARARGS,
     nullptr},
    {"IsAntiFlagBySlot", item::playerIsAntiFlagBySlot, METH_VARARGS, nullptr},
    {"GetItemTypeBySlot", item::AtPosOrRaise<item::GetItemTypeBySlot>, METH_VARARGS, nullptr},
    {"GetItemSubTypeBySlot", item::AtPosOrRaise<item::GetItemSubTypeBySlot>, METH_VARARGS, nullptr},
    {"IsSameItemVnum", item::VnumAtPos<item::IsSameItemVnum, true>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace player_module
