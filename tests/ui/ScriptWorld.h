// The data directory, pack manager and interpreter that the tests of this room run against: made
// once per test process, before its first test, the way the game starts them (one interpreter start
// per process), and torn down after its last test.
//
// The data directory holds the archive "pack/ui_tests.ipk" (the scripts of tests/ui/scripts and
// the files the pack module's tests read), a loose override under "mobile", loose files, and a
// small "lib". The registered modules are pack, dbg, profiler and the test-only glueprobe.
// The test-only wndprobe registers windows from scene scripts (while a test has a window manager).
#pragma once

#include <Python.h>

#include <string>

#include "PythonExceptionSender.h"
#include "PythonMain.h"

class CPythonLauncher;

namespace nerim::test {

// Counts Send() and keeps the text it held each time.
class RecordingSender : public IPythonExceptionSender {
 public:
  void Send() override {
    ++sends;
    sentText = m_strExceptionString;
  }
  void Preset(const std::string& text) { m_strExceptionString = text; }
  int sends = 0;
  std::string sentText;
};

class ScriptWorld {
 public:
  static ScriptWorld& Get();

  const std::string& dir() const { return dir_; }
  CPythonLauncher& host();
  RecordingSender& sender();

  // Runs script text in "__main__"; false when it fails (reported by the host).
  bool Run(const std::string& code, const char* name = "<test>");
  PyObject* Main(const char* name) { return nerim::test::PyMain(name); }
  std::string Eval(const std::string& expression) { return nerim::test::PyEval(expression); }

 private:
  friend class ScriptEnvironment;
  std::string dir_;
};

// The interpreter's and the engine's writes to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string Take();  // what was written so far; capturing stops

 private:
  bool active_ = true;
};

// The test-only module glueprobe: each argument reader and the format fixing, seen from scripts.
void initglueprobe();
// The test-only module wndprobe: windows registered and driven from scene scripts.
void initwndprobe();

}  // namespace nerim::test
