#include "HudScripts.h"

#include <gtest/gtest.h>

#include "PythonMain.h"
#include "PythonMiniMapModule.h"
#include "ScriptWorld.h"

namespace nerim::test::hud {

namespace {

constexpr const char* kWindowClasses = R"(
window_calls = []

class LoggedWindow(object):
    prefix = 'window'
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            window_calls.append('%s.%s(%s)' % (self.prefix, method, ', '.join(repr(a) for a in args)))
        return call

class GameWindow(LoggedWindow):
    prefix = 'game'

class AtlasWindow(LoggedWindow):
    prefix = 'atlas'
)";

void HudRoomModules() {
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyObject* dict = PyModule_GetDict(main);
  PyObject* result = PyRun_String(kWindowClasses, Py_file_input, dict, dict);
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
  initMiniMap();
}

[[maybe_unused]] const bool kHudRoomInstalled =
    ScriptWorld::Install({.prepare = {}, .modules = HudRoomModules});

PyObject* NewObject(const char* className) {
  PyObject* cls = PyMain(className);
  return cls ? PyObject_CallFunction(cls, const_cast<char*>("()")) : nullptr;
}

}  // namespace

PyObject* NewGameWindow() {
  return NewObject("GameWindow");
}

PyObject* NewAtlasWindow() {
  return NewObject("AtlasWindow");
}

std::vector<std::string> TakeWindowCalls() {
  std::vector<std::string> out;
  PyObject* calls = PyMain("window_calls");
  if (!calls || !PyList_Check(calls)) return out;
  for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i)
    out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
  PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
  return out;
}

}  // namespace nerim::test::hud
