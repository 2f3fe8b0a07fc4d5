/*
 * Forwards script calls to the CServerStateChecker singleton, which does the actual work. The
 * singleton is looked up at each call, and when it does not exist the call ends in NoChecker
 * instead of reaching it.
 */
#include "PythonServerStateCheckerModule.h"

#include <Python.h>

#include "PythonUtils.h"
#include "ServerStateChecker.h"

namespace {

CServerStateChecker* Checker() {
  return CServerStateChecker::ms_singleton;
}

PyObject* NoChecker() {
  return Py_BuildException("no server state checker");
}

PyObject* checkerCreate(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  // The argument is checked before the checker, so a missing handler raises its error even when
  // there is no checker.
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BadArgument();
  if (!Checker()) return NoChecker();
  Checker()->Create(handler);
  return Py_BuildNone();
}

PyObject* checkerUpdate(PyObject*, PyObject*) {
  if (!Checker()) return NoChecker();
  Checker()->Update();
  return Py_BuildNone();
}

PyObject* checkerRequest(PyObject*, PyObject*) {
  if (!Checker()) return NoChecker();
  Checker()->Request();
  return Py_BuildNone();
}

PyObject* checkerAddChannel(PyObject*, PyObject* args) {
  int key = 0;
  char* host = nullptr;
  int port = 0;
  // All three arguments (key, host, port) must be readable before the checker is asked, so a
  // channel is never added in part.
  if (!PyTuple_GetInteger(args, 0, &key) || !PyTuple_GetString(args, 1, &host) ||
      !PyTuple_GetInteger(args, 2, &port))
    return Py_BuildException();
  if (!Checker()) return NoChecker();
  Checker()->AddChannel(static_cast<unsigned>(key), host, static_cast<unsigned>(port));
  return Py_BuildNone();
}

PyObject* checkerInitialize(PyObject*, PyObject*) {
  if (!Checker()) return NoChecker();
  Checker()->Initialize();
  return Py_BuildNone();
}

PyMethodDef s_serverStateCheckerMethods[] = {
    {"Create", checkerCreate, METH_VARARGS, nullptr},
    {"Update", checkerUpdate, METH_VARARGS, nullptr},
    {"Request", checkerRequest, METH_VARARGS, nullptr},
    {"AddChannel", checkerAddChannel, METH_VARARGS, nullptr},
    {"Initialize", checkerInitialize, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initServerStateChecker() {
  ZibarPy_InitModule("ServerStateChecker", s_serverStateCheckerMethods);
}
