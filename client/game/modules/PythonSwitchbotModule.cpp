/*
 * Exposes the switchbot to scripts as the module "switchbot": queries and edits go to
 * CPythonSwitchbot, start and stop requests to the network stream. Methods that use the switchbot
 * read their arguments first and answer through NoSwitchbot when it does not exist. Start sends
 * the alternatives held at that moment, so a script has to call SetAttribute before it.
 */
#include "PythonSwitchbotModule.h"

#include <Python.h>

#include <vector>

#include "PythonNetworkStream.h"
#include "PythonSwitchbot.h"
#include "PythonUtils.h"

namespace switchbot_module {

CPythonSwitchbot* Switchbot() {
  return CSingleton<CPythonSwitchbot>::ms_singleton;
}

PyObject* NoSwitchbot() {
  return Py_BuildException("no switchbot");
}

// Reads count unsigned byte arguments from the first; false when one is missing or wrong.
template <size_t N>
bool ReadBytes(PyObject* args, BYTE (&out)[N]) {
  // The size of the caller's array sets how many arguments are read: BYTE at[3] takes positions 0,
  // 1 and 2. The order of the bytes in the array is thus the order of the script's arguments.
  for (size_t i = 0; i < N; ++i)
    if (!PyTuple_GetByte(args, static_cast<int>(i), &out[i])) return false;
  return true;
}

PyObject* switchbotIsActive(PyObject*, PyObject* args) {
  BYTE slot[1];
  if (!ReadBytes(args, slot)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  return ZibarPy_BuildValue("i", Switchbot()->IsActive(slot[0]));
}

PyObject* switchbotIsFinished(PyObject*, PyObject* args) {
  BYTE slot[1];
  if (!ReadBytes(args, slot)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  return ZibarPy_BuildValue("i", Switchbot()->IsFinished(slot[0]));
}

PyObject* switchbotGetAttribute(PyObject*, PyObject* args) {
  BYTE at[3];  // slot, alternative, index
  if (!ReadBytes(args, at)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  const TPlayerItemAttribute* attribute = Switchbot()->GetAttribute(at[0], at[1], at[2]);
  // An attribute that is not there answers (0, 0), so a script can unpack two values in either
  // case.
  if (!attribute) return ZibarPy_BuildValue("(ii)", 0, 0);
  return ZibarPy_BuildValue("(ii)", attribute->bType, attribute->sValue);
}

PyObject* switchbotSetAttribute(PyObject*, PyObject* args) {
  BYTE at[4];  // slot, alternative, index, type
  int value = 0;
  // The value is read apart from the four bytes, as an int at position 4, because it need not fit
  // in a byte.
  if (!ReadBytes(args, at) || !PyTuple_GetInteger(args, 4, &value)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  Switchbot()->SetAttribute(at[0], at[1], at[2], at[3], value);
  return Py_BuildNone();
}

PyObject* switchbotGetAttributesForSet(PyObject*, PyObject* args) {
  BYTE at[2];  // slot, map index
  if (!ReadBytes(args, at)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  std::vector<TPlayerItemAttribute> attributes;
  const int set = Switchbot()->GetAttibuteSet(at[0]);
  // A set of -1 means the slot has none; the lookup is skipped and the script gets an empty list.
  if (set != -1) Switchbot()->GetAttributesBySet(set, &attributes, at[1]);

  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  for (const TPlayerItemAttribute& attribute : attributes) {
    PyObject* pair = ZibarPy_BuildValue("(ii)", attribute.bType, attribute.sValue);
    // When a pair cannot be built or added, the pair and the whole list are released and null
    // passes the Python error on. The pair itself may be null here, hence Py_XDECREF.
    if (!pair || PyList_Append(list, pair) != 0) {
      Py_XDECREF(pair);
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_Append took its own reference, so this one must be dropped or each pair would leak.
    Py_DECREF(pair);
  }
  return list;
}

PyObject* switchbotGetAttributeMaxValue(PyObject*, PyObject* args) {
  BYTE at[3];  // slot, type, map index
  if (!ReadBytes(args, at)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  const int set = Switchbot()->GetAttibuteSet(at[0]);
  const int64_t value = set == -1 ? 0 : Switchbot()->GetAttributeMaxValue(set, at[1], at[2]);
  // The L format takes a 64-bit value, which matches int64_t; i would take only an int.
  return ZibarPy_BuildValue("L", value);
}

PyObject* switchbotClearSlot(PyObject*, PyObject* args) {
  BYTE slot[1];
  if (!ReadBytes(args, slot)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  Switchbot()->ClearSlot(slot[0]);
  return Py_BuildNone();
}

PyObject* switchbotStart(PyObject*, PyObject* args) {
  BYTE slot[1];
  if (!ReadBytes(args, slot)) return Py_BuildException();
  if (!Switchbot()) return NoSwitchbot();
  // The byte is unsigned, so only the upper bound needs a test. A slot past the end is ignored
  // with None before it reaches GetAlternatives or a packet.
  if (slot[0] >= CPythonSwitchbot::SLOT_COUNT) return Py_BuildNone();
  std::vector<TSwitchbotAttributeAlternativeTable> alternatives;
  Switchbot()->GetAlternatives(slot[0], &alternatives);
  // Without a stream nothing is sent and the answer is still None, so None does not tell a script
  // that the request went out.
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton)
    stream->SendSwitchbotStartPacket(slot[0], alternatives);
  return Py_BuildNone();
}

// Needs no switchbot object: SLOT_COUNT belongs to the class and the request goes straight to the
// stream.
PyObject* switchbotStop(PyObject*, PyObject* args) {
  BYTE slot[1];
  if (!ReadBytes(args, slot)) return Py_BuildException();
  // The table has no slot 5 to stop.
  if (slot[0] >= CPythonSwitchbot::SLOT_COUNT) return Py_BuildNone();
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton)
    stream->SendSwitchbotStopPacket(slot[0]);
  return Py_BuildNone();
}

// The row of nulls ends the table and must stay last.
PyMethodDef s_methods[] = {
    {"IsActive", switchbotIsActive, METH_VARARGS, nullptr},
    {"IsFinished", switchbotIsFinished, METH_VARARGS, nullptr},
    {"GetAttribute", switchbotGetAttribute, METH_VARARGS, nullptr},
    {"SetAttribute", switchbotSetAttribute, METH_VARARGS, nullptr},
    {"GetAttributesForSet", switchbotGetAttributesForSet, METH_VARARGS, nullptr},
    {"GetAttributeMaxValue", switchbotGetAttributeMaxValue, METH_VARARGS, nullptr},
    {"ClearSlot", switchbotClearSlot, METH_VARARGS, nullptr},
    {"Start", switchbotStart, METH_VARARGS, nullptr},
    {"Stop", switchbotStop, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SConstant {
  const char* name;
  long value;
};
// The loop in initSwitchbot takes the length from the array, so no closing row belongs here.
const SConstant kConstants[] = {
    {"SLOT_COUNT", CPythonSwitchbot::SLOT_COUNT},
    {"ALTERNATIVE_COUNT", CPythonSwitchbot::ALTERNATIVE_COUNT},
    {"SWITCHBOT_MAP_ITEM_ATTR", CPythonSwitchbot::SWITCHBOT_MAP_ITEM_ATTR},
    {"SWITCHBOT_MAP_ITEM_RARE", CPythonSwitchbot::SWITCHBOT_MAP_ITEM_RARE},
    {"SWITCHBOT_MAP_MAX_NUM", CPythonSwitchbot::SWITCHBOT_MAP_MAX_NUM},
};

}  // namespace switchbot_module

// Scripts import the module by the lower-case name given below, not by the spelling of this
// function.
void initSwitchbot() {
  PyObject* module =
      ZibarPy_InitModule("switchbot", switchbot_module::s_methods);
  if (!module) return;
  for (const switchbot_module::SConstant& constant : switchbot_module::kConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
