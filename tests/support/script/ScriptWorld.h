// The data directory and the interpreter that the tests of a room run against: made once per test
// process, before its first test, the way the game starts them (one interpreter start per process),
// and torn down after its last test.
//
// A room installs its part once, from one of its sources:
//   const bool kInstalled = nerim::test::ScriptWorld::Install({.prepare = ..., .modules = ...});
// prepare writes the room's files into the data directory (the process's working directory by
// then) and registers its archives with the pack manager; modules registers the room's native
// modules once the interpreter runs.
#pragma once

#include <Python.h>

#include <functional>
#include <string>

#include "PythonExceptionSender.h"
#include "PythonMain.h"

class CPythonLauncher;
class CVornPackManager;

namespace nerim::test {

class TempDir;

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
  struct Room {
    std::function<void(TempDir& data, CVornPackManager& packs)> prepare;
    std::function<void()> modules;
  };
  // Registers the world's test environment with the room's part; once per test binary.
  static bool Install(Room room);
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

}  // namespace nerim::test
