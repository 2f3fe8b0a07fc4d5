/*
 * Registers a Python module "profiler" whose Push and Pop ignore their arguments and answer None,
 * so scripts that call them simply run on.
 */
#include "PythonProfilerModule.h"

#include "PythonUtils.h"

namespace {

PyObject* profilerPush(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyObject* profilerPop(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyMethodDef s_profilerMethods[] = {
    {"Push", profilerPush, METH_VARARGS, nullptr},
    {"Pop", profilerPop, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initProfiler() {
  ZibarPy_InitModule("profiler", s_profilerMethods);
}
