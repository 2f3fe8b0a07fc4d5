// The game window of the player room: a script object of the tests' one interpreter (started
// before the first test, kept to the end) whose every method call is logged with its arguments.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

namespace nerim::test::player {

// A new game window, its calls logged as "game.Method(args)"; a new reference.
PyObject* NewGameWindow();
// The calls logged since the last take, in order; the log is emptied.
std::vector<std::string> TakeWindowCalls();

}  // namespace nerim::test::player
