/*
 * Gives the tests a Python object that accepts any method call and logs it. The registered hook
 * runs the class source in `__main__` and then builds the player module; NewGameWindow makes
 * instances, and TakeWindowCalls drains the one list they all share.
 */
#include "PlayerScripts.h"

#include <gtest/gtest.h>

#include "PythonMain.h"
#include "PythonPlayerModule.h"
#include "ScriptWorld.h"
#include "ZibarMobilePlayer.h"

namespace nerim::test::player {

namespace {

// `__getattr__` runs only for names not found normally; double-underscore names raise, so Python's
// own protocol lookups stay out of the log. Arguments go through repr: SetAffect(14) logs
// "game.SetAffect(14)", while a string argument keeps its quotes.
constexpr const char* kGameWindowClass = R"(
window_calls = []

class GameWindow(object):
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            window_calls.append('game.%s(%s)' % (method, ', '.join(repr(a) for a in args)))
        return call
)";

void PlayerRoomModules() {
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyObject* dict = PyModule_GetDict(main);
  PyObject* result = PyRun_String(kGameWindowClass, Py_file_input, dict, dict);
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
  // The player module as at start-up: the phone's rows make it, the desktop rows join.
  Py_InitModule("player", ZibarMobile_PlayerMethods());
  initPlayer();
}

[[maybe_unused]] const bool kPlayerRoomInstalled =
    ScriptWorld::Install({.prepare = {}, .modules = PlayerRoomModules});

}  // namespace

PyObject* NewGameWindow() {
  PyObject* cls = PyMain("GameWindow");
  return cls ? PyObject_CallFunction(cls, const_cast<char*>("()")) : nullptr;
}

std::vector<std::string> TakeWindowCalls() {
  std::vector<std::string> out;
  PyObject* calls = PyMain("window_calls");
  if (!calls || !PyList_Check(calls)) return out;
  for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i) out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
  // A null replacement deletes the slice, emptying the list in place.
  PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
  return out;
}

}  // namespace nerim::test::player
