/*
 * Registers the Python module "dbg", whose functions each take a text as item 0 and hand it to the
 * engine's tracing, to a message box or to the exception sender. A missing or refused text ends
 * the call through Py_BuildException before anything is written.
 */
#include "PythonDbgModule.h"

#include "NerimTrace.h"
#include "PythonExceptionSender.h"
#include "PythonUtils.h"

namespace {

PyObject* dbgLogBox(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  char* caption = nullptr;
  // The caption is optional: if item 1 is missing or is not a string, the box is shown with the
  // text alone.
  if (PyTuple_GetString(args, 1, &caption)) {
    LogBox(text, caption);
  } else {
    LogBox(text);
  }
  return Py_BuildNone();
}

PyObject* dbgTrace(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  Trace(text);
  return Py_BuildNone();
}

PyObject* dbgTracen(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  Tracen(text);
  return Py_BuildNone();
}

PyObject* dbgTraceError(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  // The text goes in as an argument of "%s", so percent signs in a script's message are printed
  // and not read as format codes.
  TraceError("%s", text);
  return Py_BuildNone();
}

PyObject* dbgRegisterExceptionString(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  // Without a sender the text is dropped and the script still gets None.
  if (IPythonExceptionSender* sender = GetExceptionSender()) sender->RegisterExceptionString(text);
  return Py_BuildNone();
}

PyMethodDef s_dbgMethods[] = {
    {"LogBox", dbgLogBox, METH_VARARGS, nullptr},
    {"Trace", dbgTrace, METH_VARARGS, nullptr},
    {"Tracen", dbgTracen, METH_VARARGS, nullptr},
    {"TraceError", dbgTraceError, METH_VARARGS, nullptr},
    {"RegisterExceptionString", dbgRegisterExceptionString, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initdbg() {
  ZibarPy_InitModule("dbg", s_dbgMethods);
}
