/*
 * Runs Python text in __main__ and hands out objects whose method calls are written to a script
 * list named calls. The recorder class is defined when the script world runs the Modules hook.
 * After that NewRecorder or NewRecorderOf builds an object, the tested code calls methods on it,
 * and TakeCalls copies the list out and empties it. live[0] goes up with each object built and
 * down with each one destroyed.
 */
#include "NetScripts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "PythonMain.h"
#include "ScriptWorld.h"

namespace nerim::test::net {

namespace {

using nerim::test::ScriptWorld;

// __getattr__ runs only for names the object lacks, so name is read from its slot while an unknown
// method yields a closure that logs. Names with two leading underscores raise AttributeError, so
// Python's own protocol lookups see them as absent. The closure holds the name string and not
// self, so keeping a looked-up method does not keep the recorder alive.
constexpr const char* kRecorder = R"(
calls = []
live = [0]

class Recorder(object):
    # Big enough to live outside the interpreter's small-object pools, so that a call into a freed
    # one is seen by the address checker.
    __slots__ = ('name', '__weakref__') + tuple('pad%d' % i for i in range(64))
    def __init__(self, name):
        self.name = name
        live[0] += 1
    def __del__(self):
        live[0] -= 1
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        name = self.name
        def call(*args):
            calls.append('%s.%s(%s)' % (name, method, ', '.join(repr(a) for a in args)))
        return call
)";

void Modules() {
  ASSERT_TRUE(RunScript(kRecorder));
}

// The handlers and phase windows live in the tests' one interpreter, started before the first test.
[[maybe_unused]] const bool kInstalled = ScriptWorld::Install({.prepare = {}, .modules = Modules});

}  // namespace

bool RunScript(const std::string& code) {
  PyObject* main = PyImport_AddModule("__main__");
  if (!main) return false;
  PyObject* dict = PyModule_GetDict(main);
  PyObject* result = PyRun_String(code.c_str(), Py_file_input, dict, dict);
  if (!result) {
    // Printing also clears the pending Python error, so it cannot surface in a later, unrelated
    // call.
    PyErr_Print();
    return false;
  }
  Py_DECREF(result);
  return true;
}

PyObject* NewRecorder(const std::string& name) {
  return NewRecorderOf("Recorder", name);
}

PyObject* NewRecorderOf(const std::string& className, const std::string& name) {
  PyObject* cls = PyMain(className.c_str());
  return cls ? PyObject_CallFunction(cls, const_cast<char*>("s"), name.c_str()) : nullptr;
}

std::vector<std::string> TakeCalls() {
  std::vector<std::string> out;
  PyObject* calls = PyMain("calls");
  if (!calls || !PyList_Check(calls)) return out;
  // The items are borrowed references; each text is copied before the slice below drops them.
  for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i)
    out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
  PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
  return out;
}

int LiveRecorders() {
  return std::atoi(PyEval("live[0]").c_str());
}

}  // namespace nerim::test::net
