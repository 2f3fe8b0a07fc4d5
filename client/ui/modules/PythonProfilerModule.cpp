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
  Py_InitModule4_64("profiler", s_profilerMethods, nullptr, nullptr, PYTHON_API_VERSION);
}
