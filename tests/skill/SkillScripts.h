// The skill module in the room's one interpreter (the network session's script world, started before
// the first test): registered once, and script expressions evaluated to their repr.
#pragma once

#include <Python.h>

#include <string>

#include "NetScripts.h"
#include "PythonMain.h"
#include "PythonSkillModule.h"

namespace nerim::test::skill {

inline void StartSkillModule() {
  static const bool started = [] {
    initskill();
    return net::RunScript("import skill");
  }();
  (void)started;
}

// repr() of the expression's value, or the name of the exception it raised.
inline std::string Call(const std::string& expression) {
  if (!net::RunScript("try:\n    r = repr(" + expression + ")\nexcept Exception as e:\n    r = type(e).__name__\n"))
    return "<failed>";
  return PyEval("r");
}

// The same, with what the call wrote to the log.
inline std::string Call(const std::string& expression, std::string* log) {
  testing::internal::CaptureStderr();
  const std::string answer = Call(expression);
  *log = testing::internal::GetCapturedStderr();
  return answer;
}

}  // namespace nerim::test::skill
