#pragma once

// The embedded interpreter's host: starts and stops CPython 2.7, prepares the "__main__" module in
// which the start-up script runs, and runs script files read through the pack manager.
//
// The interpreter belongs to the thread that constructs the host (the game thread). No interpreter
// lock is ever taken, so no other thread may touch it: the host's and the call glue's entry points
// refuse, with an error line, calls made on any other thread.

#include <Python.h>

#include <cstddef>
#include <string>

#include "PythonExceptionSender.h"
#include "Singleton.h"

class CPythonLauncher : public CSingleton<CPythonLauncher> {
 public:
  CPythonLauncher();  // starts the interpreter
  ~CPythonLauncher() override;

  // Prepares "__main__" (its dictionary becomes the namespace of every script run here) and the
  // built-in names TRUE and FALSE. The interpreter keeps its own copy of programName.
  bool Create(const char* programName);
  // Reads the file through the pack manager and runs it; false when it is missing, empty, or fails.
  bool RunFile(const char* fileName);
  // Compiles and runs size bytes of script text (a NUL inside ends it); fileName is what error
  // reports and tracebacks show.
  bool RunMemoryTextFile(const char* fileName, size_t size, const void* data);
  // Stops the interpreter. Safe to call twice.
  void Clear();

 private:
  PyObject* m_poModule = nullptr;  // "__main__", borrowed
  PyObject* m_poDic = nullptr;     // its dictionary, borrowed
  std::string m_programName;       // what Py_GetProgramName answers while the interpreter runs
};

// Logs the pending script error (type, value and traceback) and clears it.
void Traceback();

// True on the thread that owns the running interpreter.
bool IsInterpreterThread();
