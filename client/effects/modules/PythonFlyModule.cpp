/*
 * Binds the script module fly to the flying manager: both methods look the manager up on each
 * call, forward to it when it exists, and return None either way.
 */
#include "PythonFlyModule.h"

#include "FlyingManager.h"
#include "PythonUtils.h"

namespace {

PyObject* flyUpdate(PyObject*, PyObject*) {
  if (CFlyingManager* manager = CFlyingManager::ms_singleton) manager->Update();
  return Py_BuildNone();
}

PyObject* flyRender(PyObject*, PyObject*) {
  if (CFlyingManager* manager = CFlyingManager::ms_singleton) manager->Render();
  return Py_BuildNone();
}

PyMethodDef s_flyMethods[] = {
    {"Update", flyUpdate, METH_VARARGS, nullptr},
    {"Render", flyRender, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initfly() {
  ZibarPy_InitModule("fly", s_flyMethods);
}
