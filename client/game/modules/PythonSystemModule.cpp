#include "PythonSystemModule.h"

#include "PythonSystem.h"
#include "PythonUtils.h"

namespace {

CPythonSystem* System() {
  return CPythonSystem::ms_singleton;
}

PyObject* systemGetWidth(PyObject*, PyObject*) {
  if (!System()) return Py_BuildException("no settings");
  return ZibarPy_BuildValue("i", System()->GetWidth());
}

PyObject* systemGetHeight(PyObject*, PyObject*) {
  if (!System()) return Py_BuildException("no settings");
  return ZibarPy_BuildValue("i", System()->GetHeight());
}

PyObject* systemSetInterfaceHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  if (!System()) return Py_BuildException("no settings");
  System()->SetInterfaceHandler(handler);
  return Py_BuildNone();
}

PyObject* systemDestroyInterfaceHandler(PyObject*, PyObject*) {
  if (!System()) return Py_BuildException("no settings");
  System()->DestroyInterfaceHandler();
  return Py_BuildNone();
}

PyObject* systemIsInterfaceConfig(PyObject*, PyObject*) {
  if (!System()) return Py_BuildException("no settings");
  return ZibarPy_BuildValue("i", System()->isInterfaceConfig() ? 1 : 0);
}

PyObject* systemSaveWindowStatus(PyObject*, PyObject* args) {
  int values[6] = {};
  for (int i = 0; i < 6; ++i)
    if (!PyTuple_GetInteger(args, i, &values[i])) return Py_BuildException();
  if (!System()) return Py_BuildException("no settings");
  System()->SaveWindowStatus(values[0], values[1], values[2], values[3], values[4], values[5]);
  return Py_BuildNone();
}

PyObject* systemGetWindowStatus(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  if (!System()) return Py_BuildException("no settings");
  const CPythonSystem::TWindowStatus& s = System()->GetWindowStatusReference(index);
  return ZibarPy_BuildValue("iiiii", s[0], s[1], s[2], s[3], s[4]);
}

// The other methods (display modes, the settings block, volumes, the login name, the display
// options, levels and per-character options) join with the rest of the module.
PyMethodDef s_methods[] = {
    {"GetWidth", systemGetWidth, METH_VARARGS, nullptr},
    {"GetHeight", systemGetHeight, METH_VARARGS, nullptr},
    {"SetInterfaceHandler", systemSetInterfaceHandler, METH_VARARGS, nullptr},
    {"DestroyInterfaceHandler", systemDestroyInterfaceHandler, METH_VARARGS, nullptr},
    {"isInterfaceConfig", systemIsInterfaceConfig, METH_VARARGS, nullptr},
    {"SaveWindowStatus", systemSaveWindowStatus, METH_VARARGS, nullptr},
    {"GetWindowStatus", systemGetWindowStatus, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const char* const kWindowNames[CPythonSystem::WINDOW_MAX_NUM] = {
    "WINDOW_STATUS",  "WINDOW_INVENTORY", "WINDOW_ABILITY", "WINDOW_SOCIETY", "WINDOW_JOURNAL",
    "WINDOW_COMMAND", "WINDOW_QUICK",     "WINDOW_GAUGE",   "WINDOW_MINIMAP", "WINDOW_CHAT",
};

}  // namespace

void initsystemSetting() {
  PyObject* module = Py_InitModule4_64("systemSetting", s_methods, nullptr, nullptr, PYTHON_API_VERSION);
  if (!module) return;
  for (int i = 0; i < CPythonSystem::WINDOW_MAX_NUM; ++i) PyModule_AddIntConstant(module, kWindowNames[i], i);
}
