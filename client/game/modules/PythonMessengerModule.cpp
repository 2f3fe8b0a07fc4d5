/*
 * Connects the scripts to the CPythonMessenger singleton through the module messenger. A method
 * reads its argument, if it takes one, and forwards the call; the lists and the handler live in
 * the singleton and nothing is stored here. Arguments are checked before the singleton is looked
 * up.
 */
#include "PythonMessengerModule.h"

#include <Python.h>

#include "PythonMessenger.h"
#include "PythonUtils.h"

namespace messenger_module {

// Null while no messenger exists, so callers test the result before using it.
CPythonMessenger* Messenger() {
  return CSingleton<CPythonMessenger>::ms_singleton;
}

PyObject* messengerRemoveFriend(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  if (CPythonMessenger* messenger = Messenger()) messenger->RemoveFriend(name);
  return Py_BuildNone();
}

PyObject* messengerIsFriendByName(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  CPythonMessenger* messenger = Messenger();
  // Without a messenger the answer is 0, the same as for a name that is not a friend.
  return ZibarPy_BuildValue("i", messenger && messenger->IsFriendByKey(name) ? 1 : 0);
}

PyObject* messengerDestroy(PyObject*, PyObject*) {
  if (CPythonMessenger* messenger = Messenger()) messenger->Destroy();
  return Py_BuildNone();
}

PyObject* messengerRefreshGuildMember(PyObject*, PyObject*) {
  if (CPythonMessenger* messenger = Messenger()) messenger->RefreshGuildMember();
  return Py_BuildNone();
}

PyObject* messengerSetMessengerHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  if (CPythonMessenger* messenger = Messenger()) messenger->SetMessengerHandler(handler);
  return Py_BuildNone();
}

PyMethodDef s_methods[] = {
    {"RemoveFriend", messengerRemoveFriend, METH_VARARGS, nullptr},
    {"IsFriendByName", messengerIsFriendByName, METH_VARARGS, nullptr},
    {"Destroy", messengerDestroy, METH_VARARGS, nullptr},
    {"RefreshGuildMember", messengerRefreshGuildMember, METH_VARARGS, nullptr},
    {"SetMessengerHandler", messengerSetMessengerHandler, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace messenger_module

// The created module is not needed afterwards, because this module has no constants to add.
void initMessenger() {
  ZibarPy_InitModule("messenger", messenger_module::s_methods);
}
