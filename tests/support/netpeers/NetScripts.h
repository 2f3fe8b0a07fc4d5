// The script objects of the network tests: the interpreter runs once per test process (started
// before the first test, kept to the end), and handlers and phase windows are objects of a script
// class that records every method called on it, with its arguments, in one log.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

namespace nerim::test::net {

// Runs script text in __main__; false when it raised.
bool RunScript(const std::string& code);
// A new object of the recording class, its calls logged as "name.Method(args)"; a new reference.
PyObject* NewRecorder(const std::string& name);
// The same of a subclass of the recording class defined in __main__ (by RunScript).
PyObject* NewRecorderOf(const std::string& className, const std::string& name);
// The calls logged since the last take, in order, and empties the log.
std::vector<std::string> TakeCalls();
// Script objects alive right now of the recording class.
int LiveRecorders();

}  // namespace nerim::test::net
