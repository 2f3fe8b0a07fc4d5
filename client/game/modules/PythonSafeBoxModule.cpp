/*
 * Gives scripts read access to two stores kept by CPythonSafeBox, the safebox and the item mall,
 * along with the safebox's money. The item getters are templates over the store's reader function,
 * so the same code serves both stores and the table decides which one a script name reads. Each
 * call goes through Item, which returns the slot's record or null, and the getter then picks out
 * one field, socket or attribute. Nothing here changes a store.
 */
#include "PythonSafeBoxModule.h"

#include <Python.h>

#include "PythonSafeBox.h"
#include "PythonUtils.h"

namespace safebox_module {

// Both GetItemData and GetMallItemData have this signature; passing one or the other chooses the
// store.
typedef const packet_item* (CPythonSafeBox::*SlotReader)(DWORD) const;

// The record of the slot argument; null (with the store's trace) for a slot outside the store.
const packet_item* Item(SlotReader read, DWORD slot) {
  CPythonSafeBox* safebox = CPythonSafeBox::ms_singleton;
  return safebox ? (safebox->*read)(slot) : nullptr;
}

PyObject* safeboxGetCurrentSafeboxSize(PyObject*, PyObject*) {
  CPythonSafeBox* safebox = CPythonSafeBox::ms_singleton;
  return ZibarPy_BuildValue("i", safebox ? safebox->GetCurrentSafeBoxSize() : 0);
}

PyObject* safeboxGetMallSize(PyObject*, PyObject*) {
  CPythonSafeBox* safebox = CPythonSafeBox::ms_singleton;
  return ZibarPy_BuildValue("i", safebox ? safebox->GetMallSize() : 0);
}

PyObject* safeboxGetMoney(PyObject*, PyObject*) {
  CPythonSafeBox* safebox = CPythonSafeBox::ms_singleton;
  // "I" builds an unsigned number, so amounts above 2147483647 do not turn negative.
  return ZibarPy_BuildValue("I", safebox ? safebox->GetMoney() : DWORD{0});
}

enum EField { FIELD_ID, FIELD_COUNT, FIELD_FLAGS };

// Read and Field are fixed at compile time, so each table row is a separate function and the
// switch below has a constant subject.
template <SlotReader Read, EField Field>
PyObject* ItemField(PyObject*, PyObject* args) {
  int slot = 0;
  if (!PyTuple_GetInteger(args, 0, &slot)) return Py_BadArgument();
  // A negative slot turns into a very large unsigned one, which lies outside the store and so
  // yields no record.
  const packet_item* item = Item(Read, static_cast<DWORD>(slot));
  if (!item) return Py_BuildException();
  switch (Field) {
    case FIELD_ID:
      return ZibarPy_BuildValue("i", item->vnum);
    case FIELD_COUNT:
      return ZibarPy_BuildValue("i", item->count);
    default:  // a bit mask: never negative
      return ZibarPy_BuildValue("I", item->flags);
  }
}

template <SlotReader Read>
PyObject* ItemSocket(PyObject*, PyObject* args) {
  int slot = 0, socket = 0;
  if (!PyTuple_GetInteger(args, 0, &slot) || !PyTuple_GetInteger(args, 1, &socket)) return Py_BadArgument();
  // The cast lets one comparison reject both ends: socket -1 becomes 4294967295. It must stay
  // ahead of the array access below.
  if (static_cast<DWORD>(socket) >= ITEM_SOCKET_SLOT_MAX_NUM) return Py_BuildException();
  const packet_item* item = Item(Read, static_cast<DWORD>(slot));
  if (!item) return Py_BuildException();
  return ZibarPy_BuildValue("i", item->alSockets[socket]);
}

template <SlotReader Read>
PyObject* ItemAttribute(PyObject*, PyObject* args) {
  int slot = 0, attribute = 0;
  if (!PyTuple_GetInteger(args, 0, &slot) || !PyTuple_GetInteger(args, 1, &attribute))
    return Py_BuildException();
  // Index and slot failures answer a pair of zeros, so a script can unpack type and value without
  // a test; only unreadable arguments are answered otherwise.
  if (static_cast<DWORD>(attribute) >= ITEM_ATTRIBUTE_SLOT_MAX_NUM) return ZibarPy_BuildValue("(ii)", 0, 0);
  const packet_item* item = Item(Read, static_cast<DWORD>(slot));
  if (!item) return ZibarPy_BuildValue("(ii)", 0, 0);
  return ZibarPy_BuildValue("(ii)", item->aAttr[attribute].bType, item->aAttr[attribute].sValue);
}

typedef CPythonSafeBox S;

PyMethodDef s_methods[] = {
    {"GetCurrentSafeboxSize", safeboxGetCurrentSafeboxSize, METH_VARARGS, nullptr},
    {"GetItemID", ItemField<&S::GetItemData, FIELD_ID>, METH_VARARGS, nullptr},
    {"GetItemCount", ItemField<&S::GetItemData, FIELD_COUNT>, METH_VARARGS, nullptr},
    {"GetItemFlags", ItemField<&S::GetItemData, FIELD_FLAGS>, METH_VARARGS, nullptr},
    {"GetItemRavokSocket", ItemSocket<&S::GetItemData>, METH_VARARGS, nullptr},
    {"GetItemAttribute", ItemAttribute<&S::GetItemData>, METH_VARARGS, nullptr},
    {"GetMoney", safeboxGetMoney, METH_VARARGS, nullptr},
    {"GetMallItemID", ItemField<&S::GetMallItemData, FIELD_ID>, METH_VARARGS, nullptr},
    {"GetMallItemCount", ItemField<&S::GetMallItemData, FIELD_COUNT>, METH_VARARGS, nullptr},
    {"GetMallItemRavokSocket", ItemSocket<&S::GetMallItemData>, METH_VARARGS, nullptr},
    {"GetMallItemAttribute", ItemAttribute<&S::GetMallItemData>, METH_VARARGS, nullptr},
    {"GetMallSize", safeboxGetMallSize, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace safebox_module

void initsafebox() {
  PyObject* module =
      ZibarPy_InitModule("safebox", safebox_module::s_methods);
  // Without a module there is nothing to add the constants to.
  if (!module) return;
  PyModule_AddIntConstant(module, "SAFEBOX_SLOT_X_COUNT", CPythonSafeBox::SAFEBOX_SLOT_X_COUNT);
  PyModule_AddIntConstant(module, "SAFEBOX_SLOT_Y_COUNT", CPythonSafeBox::SAFEBOX_SLOT_Y_COUNT);
  PyModule_AddIntConstant(module, "SAFEBOX_PAGE_SIZE", CPythonSafeBox::SAFEBOX_PAGE_SIZE);
}
