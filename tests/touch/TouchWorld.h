// What every test of this room runs against: one interpreter for the process with the modules app
// and systemSetting and their mobile additions and the recording handler classes of
// scripts/recorders.py, the monotonic clock of the touches and the gesture
// engine (clock_gettime, wrapped) following the application fixture's engine clock, and a record
// of the camera's input calls (wrapped too, then passed on to the camera).
#pragma once

#include <Python.h>

#include <string>
#include <vector>

#include "PythonMain.h"

namespace nerim::test::touch {

using Lines = std::vector<std::string>;

// Runs script text in "__main__"; false when it raises (printed).
bool RunScript(const std::string& code);
inline PyObject* Main(const char* name) { return PyMain(name); }
inline std::string Eval(const std::string& expression) { return PyEval(expression); }
// The lines the recorders logged since the last call.
std::vector<std::string> TakeLog();

// While set, CLOCK_MONOTONIC reads this millisecond value.
void SetMonotonic(const unsigned* milliseconds);

// The camera calls since the last take: "BeginDrag(1000,1000)", "Drag(1006,1000)", "EndDrag",
// "Wheel(30)", "Rotate(-2.50)" (pitch, two decimals; roll is always 0 here).
std::vector<std::string> TakeCameraCalls();

}  // namespace nerim::test::touch
