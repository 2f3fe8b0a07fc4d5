/*
 * Connects the shop window's scripts to CPythonShop. Goods on sale are addressed by display
 * position and read through Item; the stock for the player's private shop is addressed by
 * inventory position, read through Pos. Scripts fill that stock with AddPrivateShopItemStock and
 * then call BuildPrivateShop with the sign text. Without a shop object, actions do nothing and
 * getters answer a neutral value, mostly 0, so scripts need not check for it first.
 */
#include "PythonShopModule.h"

#include <Python.h>

#include <string>
#include <utility>

#include "PythonShop.h"
#include "PythonUtils.h"

namespace shop_module {

// May be null, so callers test the result before using it.
CPythonShop* Shop() {
  return CPythonShop::ms_singleton;
}

// The item at the position argument; null for a bad argument (*bad set) or a position outside the
// tabs (logged by the shop).
const packet_shop_item* Item(PyObject* args, bool* bad) {
  int position = 0;
  *bad = !PyTuple_GetInteger(args, 0, &position);
  // The separate flag is needed because null alone is ambiguous: it also stands for a position
  // without goods, which getters answer with a neutral value rather than as a bad call.
  if (*bad) return nullptr;
  CPythonShop* shop = Shop();
  // A negative position becomes a very large unsigned one and so falls outside the tabs.
  return shop ? shop->GetItemData(static_cast<DWORD>(position)) : nullptr;
}

// The inventory position of the first two arguments (window type, cell).
bool Pos(PyObject* args, SItemPos* pos) {
  // The variables have the widths SItemPos takes, 8 bits for the window and 16 for the cell. On
  // failure *pos is left as the caller had it.
  BYTE window = 0;
  WORD cell = 0;
  if (!PyTuple_GetInteger(args, 0, &window) || !PyTuple_GetInteger(args, 1, &cell)) return false;
  *pos = SItemPos(window, cell);
  return true;
}

PyObject* shopOpen(PyObject*, PyObject* args) {
  int isPrivateShop = 0, isMainPlayerPrivateShop = 0;
  PyTuple_GetInteger(args, 0, &isPrivateShop);
  PyTuple_GetInteger(args, 1, &isMainPlayerPrivateShop);
  if (CPythonShop* shop = Shop()) shop->Open(isPrivateShop, isMainPlayerPrivateShop);
  return Py_BuildNone();
}

PyObject* shopClose(PyObject*, PyObject*) {
  if (CPythonShop* shop = Shop()) shop->Close();
  return Py_BuildNone();
}

// Serves the yes/no rows whose member functions are const and return BOOL; without a shop the
// answer is FALSE.
template <BOOL (CPythonShop::*Flag)() const>
PyObject* ShopFlag(PyObject*, PyObject*) {
  CPythonShop* shop = Shop();
  return ZibarPy_BuildValue("i", shop ? (shop->*Flag)() : FALSE);
}

PyObject* shopIsOpen(PyObject*, PyObject*) {
  CPythonShop* shop = Shop();
  return ZibarPy_BuildValue("i", shop ? shop->IsOpen() : FALSE);
}

PyObject* shopGetItemID(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  if (bad) return Py_BuildException();
  return PyInt_FromLong(item ? static_cast<long>(item->vnum) : 0);
}

PyObject* shopGetItemCount(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  if (bad) return Py_BuildException();
  return PyInt_FromLong(item ? item->count : 0);
}

PyObject* shopGetItemPrice(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  if (bad) return Py_BuildException();
  // Prices are 64-bit, so they go out as a Python long; a plain int built from a 32-bit long would
  // cut off anything above 2147483647.
  return PyLong_FromLongLong(item ? item->price : 0);
}

PyObject* shopGetItemRavokSocket(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  int socket = 0;
  // bad is tested first, so the socket is read only once the position is known to be readable.
  if (bad || !PyTuple_GetInteger(args, 1, &socket)) return Py_BuildException();
  // Both bounds are tested because socket is signed here, and the test must come before the array
  // access. A script cannot tell an unusable index from a socket that holds 0.
  if (!item || socket < 0 || socket >= ITEM_SOCKET_SLOT_MAX_NUM) return PyInt_FromLong(0);
  return PyInt_FromLong(item->alSockets[socket]);
}

// Indexes outside 0 to 6 (negative ones too) answer (0, 0).
PyObject* shopGetItemAttribute(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  int attribute = 0;
  if (bad || !PyTuple_GetInteger(args, 1, &attribute)) return Py_BuildException();
  if (!item || attribute < 0 || attribute >= ITEM_ATTRIBUTE_SLOT_MAX_NUM)
    return ZibarPy_BuildValue("(ii)", 0, 0);
  return ZibarPy_BuildValue("(ii)", item->aAttr[attribute].bType, item->aAttr[attribute].sValue);
}

PyObject* shopGetTabCount(PyObject*, PyObject*) {
  CPythonShop* shop = Shop();
  return ZibarPy_BuildValue("i", shop ? shop->GetTabCount() : BYTE{0});
}

// Tabs are read as unsigned 8-bit numbers, as the shop takes them: -1 is tab 255.
PyObject* shopGetTabName(PyObject*, PyObject* args) {
  int tab = 0;
  if (!PyTuple_GetInteger(args, 0, &tab)) return Py_BuildException();
  CPythonShop* shop = Shop();
  // Null means there is no such tab and is answered with None, which differs from a tab whose name
  // is empty.
  const std::string* name = shop ? shop->GetTabName(static_cast<BYTE>(tab)) : nullptr;
  if (!name) return Py_BuildNone();
  // Built from pointer and length, so the whole name is copied into the Python string even if it
  // holds a zero byte.
  return PyString_FromStringAndSize(name->data(), static_cast<Py_ssize_t>(name->size()));
}

PyObject* shopGetTabCoinType(PyObject*, PyObject* args) {
  int tab = 0;
  if (!PyTuple_GetInteger(args, 0, &tab)) return Py_BuildException();
  CPythonShop* shop = Shop();
  // 255 stands for no coin type when there is no shop; 0 is not used for this, as it could be read
  // as a real type.
  return ZibarPy_BuildValue("i", shop ? shop->GetTabCoinType(static_cast<BYTE>(tab)) : BYTE{0xFF});
}

PyObject* shopClearPrivateShopStock(PyObject*, PyObject*) {
  if (CPythonShop* shop = Shop()) shop->ClearPrivateShopStock();
  return Py_BuildNone();
}

// Takes window, cell, display position, price and cheque, in that order.
PyObject* shopAddPrivateShopItemStock(PyObject*, PyObject* args) {
  SItemPos pos;
  int displayPos = 0, cheque = 0;
  long long price = 0;
  // Everything is read before the shop is called, so one bad argument leaves the stock unchanged.
  // The price is read as 64 bits to match what the price getters return.
  if (!Pos(args, &pos) || !PyTuple_GetInteger(args, 2, &displayPos) ||
      !PyTuple_GetLongLong(args, 3, &price) || !PyTuple_GetInteger(args, 4, &cheque))
    return Py_BuildException();
  if (CPythonShop* shop = Shop())
    shop->AddPrivateShopItemStock(pos, static_cast<BYTE>(displayPos), price, static_cast<DWORD>(cheque));
  return Py_BuildNone();
}

// The stock entry is found by the item's inventory position, not by the display position it was
// given when added.
PyObject* shopDelPrivateShopItemStock(PyObject*, PyObject* args) {
  SItemPos pos;
  if (!Pos(args, &pos)) return Py_BuildException();
  if (CPythonShop* shop = Shop()) shop->DelPrivateShopItemStock(pos);
  return Py_BuildNone();
}

PyObject* shopGetPrivateShopItemPrice(PyObject*, PyObject* args) {
  SItemPos pos;
  if (!Pos(args, &pos)) return Py_BuildException();
  CPythonShop* shop = Shop();
  // "L" expects a 64-bit argument; the int64_t zero gives both outcomes that width, which matters
  // because the call is variadic and converts nothing to fit the format.
  return ZibarPy_BuildValue("L", shop ? shop->GetPrivateShopItemPrice(pos) : int64_t{0});
}

PyObject* shopBuildPrivateShop(PyObject*, PyObject* args) {
  char* sign = nullptr;
  if (!PyTuple_GetString(args, 0, &sign)) return Py_BuildException();
  if (CPythonShop* shop = Shop()) shop->BuildPrivateShop(sign);
  return Py_BuildNone();
}

PyObject* shopGetItemCheque(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  if (bad) return Py_BuildException();
  // Unsigned throughout, so "I" matches the DWORD that is passed; 0 is the answer for a position
  // without goods.
  return ZibarPy_BuildValue("I", item ? item->cheque : DWORD{0});
}

PyObject* shopGetPrivateShopItemCheque(PyObject*, PyObject* args) {
  SItemPos pos;
  if (!Pos(args, &pos)) return Py_BuildException();
  CPythonShop* shop = Shop();
  return ZibarPy_BuildValue("I", shop ? shop->GetPrivateShopItemCheque(pos) : DWORD{0});
}

PyObject* shopGetItemPriceType(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  if (bad) return Py_BuildException();
  // A position without goods is reported as priced in gold, the ordinary kind, so that scripts
  // always get one of the SHOPEX values for it.
  return ZibarPy_BuildValue("i", item ? item->price_type : BYTE{CPythonShop::SHOPEX_GOLD});
}

PyObject* shopGetItemPriceVnum(PyObject*, PyObject* args) {
  bool bad = false;
  const packet_shop_item* item = Item(args, &bad);
  if (bad) return Py_BuildException();
  // Goes together with the price type: scripts that handle prices in items read both for the same
  // position.
  return ZibarPy_BuildValue("i", item ? item->price_vnum : DWORD{0});
}

typedef CPythonShop X;

// The names on the left are what scripts call, so renaming one breaks them; the null entry must
// stay last.
PyMethodDef s_methods[] = {
    {"Open", shopOpen, METH_VARARGS, nullptr},
    {"Close", shopClose, METH_VARARGS, nullptr},
    {"IsOpen", shopIsOpen, METH_VARARGS, nullptr},
    {"IsPrivateShop", ShopFlag<&X::IsPrivateShop>, METH_VARARGS, nullptr},
    {"IsMainPlayerPrivateShop", ShopFlag<&X::IsMainPlayerPrivateShop>, METH_VARARGS, nullptr},
    {"GetItemID", shopGetItemID, METH_VARARGS, nullptr},
    {"GetItemCount", shopGetItemCount, METH_VARARGS, nullptr},
    {"GetItemPrice", shopGetItemPrice, METH_VARARGS, nullptr},
    {"GetItemRavokSocket", shopGetItemRavokSocket, METH_VARARGS, nullptr},
    {"GetItemAttribute", shopGetItemAttribute, METH_VARARGS, nullptr},
    {"GetTabCount", shopGetTabCount, METH_VARARGS, nullptr},
    {"GetTabName", shopGetTabName, METH_VARARGS, nullptr},
    {"GetTabCoinType", shopGetTabCoinType, METH_VARARGS, nullptr},
    {"ClearPrivateShopStock", shopClearPrivateShopStock, METH_VARARGS, nullptr},
    {"AddPrivateShopItemStock", shopAddPrivateShopItemStock, METH_VARARGS, nullptr},
    {"DelPrivateShopItemStock", shopDelPrivateShopItemStock, METH_VARARGS, nullptr},
    {"GetPrivateShopItemPrice", shopGetPrivateShopItemPrice, METH_VARARGS, nullptr},
    {"BuildPrivateShop", shopBuildPrivateShop, METH_VARARGS, nullptr},
    {"GetItemCheque", shopGetItemCheque, METH_VARARGS, nullptr},
    {"GetPrivateShopItemCheque", shopGetPrivateShopItemCheque, METH_VARARGS, nullptr},
    {"GetItemPriceType", shopGetItemPriceType, METH_VARARGS, nullptr},
    {"GetItemPriceVnum", shopGetItemPriceVnum, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace shop_module

void initshop() {
  PyObject* module = ZibarPy_InitModule("shop", shop_module::s_methods);
  if (!module) return;
  // Published so that scripts compare against the shop's own values instead of repeating the
  // numbers; a constant added to this list is registered by the loop below without further code.
  const std::pair<const char*, int> constants[] = {
      {"SHOP_SLOT_COUNT", CPythonShop::SHOP_SLOT_COUNT},
      {"SHOP_COIN_TYPE_GOLD", CPythonShop::SHOP_COIN_TYPE_GOLD},
      {"SHOP_COIN_TYPE_SECONDARY_COIN", CPythonShop::SHOP_COIN_TYPE_SECONDARY_COIN},
      {"SHOPEX_GOLD", CPythonShop::SHOPEX_GOLD},
      {"SHOPEX_SECONDCOIN", CPythonShop::SHOPEX_SECONDCOIN},
      {"SHOPEX_ITEM", CPythonShop::SHOPEX_ITEM},
      {"SHOPEX_EXP", CPythonShop::SHOPEX_EXP},
      {"SHOPEX_CHEQUE", CPythonShop::SHOPEX_CHEQUE},
      {"SHOPEX_MAX", CPythonShop::SHOPEX_MAX},
  };
  for (const auto& [name, value] : constants) PyModule_AddIntConstant(module, name, value);
}
