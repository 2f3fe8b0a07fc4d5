/*
 * Gives scripts the state of a trade held by CPythonExchange: for both sides the items, money,
 * names, levels and acceptance. Most wrappers are templates that take a CPythonExchange getter as
 * a parameter, so one body serves the Self and the Target version. With no exchange object the
 * getters answer zeros or an empty name instead of an error, and the setters do nothing. Only a
 * missing or wrong argument answers None.
 */
#include "PythonExchangeModule.h"

#include <Python.h>

#include <string>

#include "PythonExchange.h"
#include "PythonUtils.h"

namespace exchange_module {

CPythonExchange* Exchange() {
  return CPythonExchange::ms_singleton;
}

// A slot argument: an int of which the low byte counts.
bool Slot(PyObject* args, int i, int* slot) {
  // The mask folds the whole int range onto 0 to 255: 256 becomes 0, 257 becomes 1 and -1 becomes
  // 255. It does not limit the slot to EXCHANGE_ITEM_MAX_NUM.
  int value = 0;
  if (!PyTuple_GetInteger(args, i, &value)) return false;
  *slot = value & 0xFF;
  return true;
}

// Despite the name, this calls End on the exchange; it does not open a trade.
PyObject* exchangeInitTrading(PyObject*, PyObject*) {
  if (CPythonExchange* exchange = Exchange()) exchange->End();
  return Py_BuildNone();
}

PyObject* exchangeisTrading(PyObject*, PyObject*) {
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("i", exchange && exchange->isTrading() ? 1 : 0);
}

// The getter is a compile-time argument, so each instantiation is an ordinary function with the
// signature PyMethodDef needs. L reads 64 bits from the varargs, which is why the fallback is an
// int64_t and not a plain 0.
template <int64_t (CPythonExchange::*Get)() const>
PyObject* Elk(PyObject*, PyObject*) {
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("L", exchange ? (exchange->*Get)() : int64_t{0});
}

// R lets one body serve DWORD and BYTE getters. The result is cast to int to match the "i" format,
// so a DWORD above INT_MAX reaches the script as a negative number.
template <typename R, R (CPythonExchange::*Get)(int) const>
PyObject* BySlot(PyObject*, PyObject* args) {
  int slot = 0;
  if (!Slot(args, 0, &slot)) return Py_BuildException();
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("i", exchange ? static_cast<int>((exchange->*Get)(slot)) : 0);
}

template <bool (CPythonExchange::*Get)() const>
PyObject* Accept(PyObject*, PyObject*) {
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("i", exchange && (exchange->*Get)() ? 1 : 0);
}

template <std::string (CPythonExchange::*Get)() const>
PyObject* Name(PyObject*, PyObject*) {
  CPythonExchange* exchange = Exchange();
  const std::string name = exchange ? (exchange->*Get)() : std::string();
  // The length is passed explicitly, so an empty name gives an empty string, not None, and a NUL
  // inside a name would not cut it short.
  return PyString_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

template <DWORD (CPythonExchange::*Get)() const>
PyObject* Unsigned(PyObject*, PyObject*) {
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("I", exchange ? (exchange->*Get)() : DWORD{0});
}

template <DWORD (CPythonExchange::*Get)(int, int) const>
PyObject* Socket(PyObject*, PyObject* args) {
  int slot = 0, socket = 0;
  if (!Slot(args, 0, &slot) || !PyTuple_GetInteger(args, 1, &socket)) return Py_BuildException();
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("i", exchange ? static_cast<int>((exchange->*Get)(slot, socket)) : 0);
}

template <void (CPythonExchange::*Get)(int, int, BYTE*, short*) const>
PyObject* Attribute(PyObject*, PyObject* args) {
  int slot = 0, attribute = 0;
  if (!Slot(args, 0, &slot) || !PyTuple_GetInteger(args, 1, &attribute)) return Py_BuildException();
  // The getter answers through these two variables. Starting them at zero makes the result (0, 0)
  // when there is no exchange or the getter writes nothing.
  BYTE type = 0;
  short value = 0;
  if (CPythonExchange* exchange = Exchange()) (exchange->*Get)(slot, attribute, &type, &value);
  return ZibarPy_BuildValue("(ii)", static_cast<int>(type), static_cast<int>(value));
}

PyObject* exchangeGetElkMode(PyObject*, PyObject*) {
  CPythonExchange* exchange = Exchange();
  return ZibarPy_BuildValue("i", exchange && exchange->GetElkMode() ? 1 : 0);
}

PyObject* exchangeSetElkMode(PyObject*, PyObject* args) {
  int flag = 0;
  if (!PyTuple_GetInteger(args, 0, &flag)) return Py_BuildException();
  // Any non-zero flag switches the mode on, so 5 counts the same as 1.
  if (CPythonExchange* exchange = Exchange()) exchange->SetElkMode(flag != 0);
  return Py_BuildNone();
}

typedef CPythonExchange X;

PyMethodDef s_methods[] = {
    {"InitTrading", exchangeInitTrading, METH_VARARGS, nullptr},
    {"isTrading", exchangeisTrading, METH_VARARGS, nullptr},
    {"GetElkFromSelf", Elk<&X::GetElkFromSelf>, METH_VARARGS, nullptr},
    {"GetElkFromTarget", Elk<&X::GetElkFromTarget>, METH_VARARGS, nullptr},
    {"GetItemVnumFromSelf", BySlot<DWORD, &X::GetItemVnumFromSelf>, METH_VARARGS, nullptr},
    {"GetItemVnumFromTarget", BySlot<DWORD, &X::GetItemVnumFromTarget>, METH_VARARGS, nullptr},
    {"GetItemCountFromSelf", BySlot<BYTE, &X::GetItemCountFromSelf>, METH_VARARGS, nullptr},
    {"GetItemCountFromTarget", BySlot<BYTE, &X::GetItemCountFromTarget>, METH_VARARGS, nullptr},
    {"GetAcceptFromSelf", Accept<&X::GetAcceptFromSelf>, METH_VARARGS, nullptr},
    {"GetAcceptFromTarget", Accept<&X::GetAcceptFromTarget>, METH_VARARGS, nullptr},
    {"GetNameFromSelf", Name<&X::GetNameFromSelf>, METH_VARARGS, nullptr},
    {"GetNameFromTarget", Name<&X::GetNameFromTarget>, METH_VARARGS, nullptr},
    {"GetLevelFromSelf", Unsigned<&X::GetLevelFromSelf>, METH_VARARGS, nullptr},
    {"GetLevelFromTarget", Unsigned<&X::GetLevelFromTarget>, METH_VARARGS, nullptr},
    {"GetItemRavokSocketFromTarget", Socket<&X::GetItemRavokSocketFromTarget>, METH_VARARGS, nullptr},
    {"GetItemRavokSocketFromSelf", Socket<&X::GetItemRavokSocketFromSelf>, METH_VARARGS, nullptr},
    {"GetItemAttributeFromTarget", Attribute<&X::GetItemAttributeFromTarget>, METH_VARARGS, nullptr},
    {"GetItemAttributeFromSelf", Attribute<&X::GetItemAttributeFromSelf>, METH_VARARGS, nullptr},
    {"GetElkMode", exchangeGetElkMode, METH_VARARGS, nullptr},
    {"SetElkMode", exchangeSetElkMode, METH_VARARGS, nullptr},
    {"GetChequeFromSelf", Unsigned<&X::GetChequeFromSelf>, METH_VARARGS, nullptr},
    {"GetChequeFromTarget", Unsigned<&X::GetChequeFromTarget>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace exchange_module

// Scripts import this module as "exchange", although the function that registers it is named
// initTrade.
void initTrade() {
  PyObject* module =
      ZibarPy_InitModule("exchange", exchange_module::s_methods);
  if (!module) return;
  PyModule_AddIntConstant(module, "EXCHANGE_ITEM_MAX_NUM", CPythonExchange::EXCHANGE_ITEM_MAX_NUM);
}
