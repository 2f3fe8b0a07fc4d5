#pragma once

// The device check of the script modules grp, grpImage and grpText, made at their entry points.
// Before a device is made, and after a failed creation that a script went on from, there is no
// device and no state manager: a function that would reach either does nothing and gives its
// answer for nothing (None, 0, a failed result). It writes no trace: the failed creation traced its
// cause and raised its key to the script already, and a script that carries on calls these for
// everything it would draw, so each line would repeat what the log says.

#include <Python.h>

#include "PythonUtils.h"
#include "Screen.h"

// F for a method table, run only while there is a device; Nothing() answers otherwise.
template <PyCFunction F, PyObject* (*Nothing)() = Py_BuildNone>
PyObject* NeedsDevice(PyObject* self, PyObject* args) {
  if (!CScreen::HasDevice()) [[unlikely]]
    return Nothing();
  return F(self, args);
}
