/*
 * Passes the position a script gives to the game event manager and runs its update, but only once
 * all three numbers have been read, so a bad argument leaves the old position in place.
 */
#include "PythonEventManagerModule.h"

#include "GameEventManager.h"
#include "PythonUtils.h"

namespace python_event_manager_module {

PyObject* eventMgrUpdate(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &x) || !PyTuple_GetFloat(args, 1, &y) || !PyTuple_GetFloat(args, 2, &z))
    return Py_BuildException();
  if (CGameEventManager* events = CGameEventManager::ms_singleton) {
    events->SetCenterPosition(x, y, z);
    events->Update();
  }
  return Py_BuildNone();
}

// The row of nulls marks the end of the table for Python.
PyMethodDef s_methods[] = {
    {"Update", eventMgrUpdate, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace python_event_manager_module

void initeventmgr() {
  ZibarPy_InitModule("eventMgr", python_event_manager_module::s_methods);
}
