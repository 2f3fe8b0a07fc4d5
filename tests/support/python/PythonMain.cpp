/*
 * Finds names and evaluates expressions in the embedded interpreter's __main__, handing back an
 * object or plain text; an evaluation that raises leaves no Python error pending.
 */
#include "PythonMain.h"

namespace nerim::test {

PyObject* PyMain(const char* name) {
  PyObject* main = PyImport_AddModule("__main__");
  return main ? PyDict_GetItemString(PyModule_GetDict(main), name) : nullptr;
}

std::string PyEval(const std::string& expression) {
  PyObject* main = PyImport_AddModule("__main__");
  if (!main) return "<error>";
  PyObject* dict = PyModule_GetDict(main);
  PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, dict, dict);
  if (!value) {
    PyErr_Clear();
    return "<error>";
  }
  PyObject* text = PyObject_Str(value);
  Py_DECREF(value);
  // The characters belong to text, so they are copied into out before text is released.
  const char* chars = text ? PyString_AsString(text) : nullptr;
  std::string out = chars ? chars : "<error>";
  Py_XDECREF(text);
  if (!chars) PyErr_Clear();
  return out;
}

}  // namespace nerim::test
