/*
 * Runs Python source for the graphics tests inside one embedded interpreter and turns the outcome
 * into plain C++ values. Start must come first, since the other calls run in the interpreter it
 * creates. They share the "__main__" dictionary, so a name bound by Exec can be read by a later
 * Eval or Int.
 */
#include "GrpScripts.h"

#include <gtest/gtest.h>

#include <memory>

#include "PythonGraphicImageModule.h"
#include "PythonGraphicModule.h"
#include "PythonGraphicTextModule.h"
#include "PythonLauncher.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace nerim::test {

namespace {

// The interpreter runs to the end of the process: Python 2.7's finalisation would leave objects
// unreachable that the leak checker reports as ours.
std::unique_ptr<CPythonLauncher>& Host() {
  static std::unique_ptr<CPythonLauncher> host;
  return host;
}

PyObject* MainDict() {
  // Both calls return borrowed references, so callers must not release the dictionary.
  return PyModule_GetDict(PyImport_AddModule("__main__"));
}

// "<name>: <message>" of the pending error, which is cleared.
std::string TakeError() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // A fetched value may be a bare string or null; normalising makes it an exception instance whose
  // str() is the message.
  PyErr_NormalizeException(&type, &value, &traceback);
  std::string out = type && PyExceptionClass_Check(type) ? PyExceptionClass_Name(type) : "?";
  // Drops the module prefix: "exceptions.TypeError" becomes "TypeError".
  if (const size_t dot = out.rfind('.'); dot != std::string::npos) out = out.substr(dot + 1);
  if (PyObject* text = value ? PyObject_Str(value) : nullptr) {
    out += std::string(": ") + PyString_AsString(text);
    Py_DECREF(text);
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();
  return out;
}

}  // namespace

void GrpScripts::Start() {
  if (Host()) return;
  // Python reads both flags while initialising, so they are set before the launcher is created.
  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  Host() = std::make_unique<CPythonLauncher>();
  ASSERT_TRUE(Host()->Create("grp-tests"));
  initgrp();
  initgrpImage();
  initgrpText();
  ASSERT_EQ(Exec("import grp\nimport grpImage\nimport grpText\n"), "");
}

std::string GrpScripts::Exec(const std::string& code) {
  PyObject* result = PyRun_String(code.c_str(), Py_file_input, MainDict(), MainDict());
  if (!result) return TakeError();
  Py_DECREF(result);
  // A call can succeed yet leave an error set; taking it here keeps it from surfacing in a later
  // call.
  return PyErr_Occurred() ? "pending " + TakeError() : "";
}

std::string GrpScripts::Eval(const std::string& expression) {
  PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, MainDict(), MainDict());
  if (!value) return TakeError();
  PyObject* text = PyObject_Repr(value);
  Py_DECREF(value);
  std::string out = text ? PyString_AsString(text) : TakeError();
  Py_XDECREF(text);
  return out;
}

long long GrpScripts::Int(const std::string& expression) {
  PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, MainDict(), MainDict());
  if (!value) {
    PyErr_Clear();
    return -1;
  }
  const long long out = value == Py_None ? -1 : PyLong_AsLongLong(value);
  Py_DECREF(value);
  // Converting a non-number gives -1 and sets an error, which is dropped here.
  PyErr_Clear();
  return out;
}

}  // namespace nerim::test
