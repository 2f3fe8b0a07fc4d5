// The script side of the HUD room: the tests' one interpreter (started before the first test, kept to
// the end) with the miniMap module, and script objects whose every method call is logged with its
// arguments: the game window ("game.Method(args)") and atlas windows ("atlas.Method(args)").
#pragma once

#include <Python.h>

#include <string>
#include <vector>

namespace nerim::test::hud {

// New references.
PyObject* NewGameWindow();
PyObject* NewAtlasWindow();
// The calls logged since the last take, in order; the log is emptied.
std::vector<std::string> TakeWindowCalls();

}  // namespace nerim::test::hud
