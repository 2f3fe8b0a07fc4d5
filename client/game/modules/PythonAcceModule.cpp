/*
 * Gives scripts the "acce" module: they read the accessory combination's state from the
 * CPythonAcce singleton and send their requests through the network stream singleton. A request
 * only sends its packet and changes no state here. Both singletons are looked up anew on each call
 * and may be absent: the state methods then answer through NoAcce, while a request without a
 * stream is dropped and answers None. initAcce registers the methods first, then the constants.
 */
#include "PythonAcceModule.h"

#include <Python.h>

#include "PythonAcce.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"

namespace acce_module {

CPythonAcce* Acce() {
  return CSingleton<CPythonAcce>::ms_singleton;
}

CPythonNetworkStream* Stream() {
  return CPythonNetworkStream::ms_singleton;
}

PyObject* NoAcce() {
  return Py_BuildException("no accessory combination");
}

PyObject* acceClear(PyObject*, PyObject*) {
  if (!Acce()) return NoAcce();
  Acce()->Clear();
  return Py_BuildNone();
}

PyObject* acceSendCloseRequest(PyObject*, PyObject*) {
  if (CPythonNetworkStream* stream = Stream()) stream->SendAcceClosePacket();
  return Py_BuildNone();
}

// Window and cell together name the item as one position; the slot travels beside it. All three
// must read before anything is sent.
PyObject* acceAdd(PyObject*, PyObject* args) {
  BYTE window = 0;
  WORD cell = 0;
  BYTE slot = 0;
  if (!PyTuple_GetInteger(args, 0, &window) || !PyTuple_GetInteger(args, 1, &cell) ||
      !PyTuple_GetInteger(args, 2, &slot))
    return Py_BuildException();
  if (CPythonNetworkStream* stream = Stream()) stream->SendAcceAddPacket(SItemPos(window, cell), slot);
  return Py_BuildNone();
}

PyObject* acceRemove(PyObject*, PyObject* args) {
  BYTE slot = 0;
  if (!PyTuple_GetInteger(args, 0, &slot)) return Py_BuildException();
  if (CPythonNetworkStream* stream = Stream()) stream->SendAcceRemovePacket(slot);
  return Py_BuildNone();
}

PyObject* acceGetPrice(PyObject*, PyObject*) {
  if (!Acce()) return NoAcce();
  return ZibarPy_BuildValue("L", Acce()->GetPrice());
}

PyObject* acceGetAttachedItem(PyObject*, PyObject* args) {
  BYTE slot = 0;
  if (!PyTuple_GetInteger(args, 0, &slot)) return Py_BuildException();
  if (!Acce()) return NoAcce();
  // A copy, answered to the script as a pair: whether a material is there, then its cell.
  const CPythonAcce::SAcceMaterial material = Acce()->GetAttachedItem(slot);
  return ZibarPy_BuildValue("(ii)", material.bHere, material.wCell);
}

PyObject* acceGetResultItem(PyObject*, PyObject*) {
  if (!Acce()) return NoAcce();
  // The answer takes three numbers from this pointer, so it must lead to no fewer than three.
  const DWORD* result = Acce()->GetResultItem();
  return ZibarPy_BuildValue("(III)", result[0], result[1], result[2]);
}

PyObject* acceSendRefineRequest(PyObject*, PyObject*) {
  if (!Acce()) return NoAcce();
  // Nothing to combine until the second material is in.
  if (Acce()->IsMaterialUsed(1)) {
    // None is answered whether or not the packet went out, so a script must ask GetAttachedItem to
    // know if the second material is in.
    if (CPythonNetworkStream* stream = Stream()) stream->SendAcceRefinePacket();
  }
  return Py_BuildNone();
}

PyMethodDef s_methods[] = {
    {"Clear", acceClear, METH_VARARGS, nullptr},
    {"SendCloseRequest", acceSendCloseRequest, METH_VARARGS, nullptr},
    {"Add", acceAdd, METH_VARARGS, nullptr},
    {"Remove", acceRemove, METH_VARARGS, nullptr},
    {"GetPrice", acceGetPrice, METH_VARARGS, nullptr},
    {"GetAttachedItem", acceGetAttachedItem, METH_VARARGS, nullptr},
    {"GetResultItem", acceGetResultItem, METH_VARARGS, nullptr},
    {"SendRefineRequest", acceSendRefineRequest, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SConstant {
  const char* name;
  long value;
};
const SConstant kConstants[] = {
    {"ABSORPTION_SOCKET", 0},        {"ABSORBED_SOCKET", 1},          {"CLEAN_ATTR_VALUE0", 7},
    {"WINDOW_MAX_MATERIALS", 2},     {"CLEAN_ATTR_VALUE_FIELD", 0},   {"LIMIT_RANGE", 1000},
    {"ACCE_REVERSAL_VNUM_1", 39046}, {"ACCE_REVERSAL_VNUM_2", 90000},
};

}  // namespace acce_module

void initAcce() {
  PyObject* module = ZibarPy_InitModule("acce", acce_module::s_methods);
  if (!module) return;
  for (const acce_module::SConstant& constant : acce_module::kConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
