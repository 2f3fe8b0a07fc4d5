// The interpreter of a graphics test process, with the modules grp, grpImage and grpText
// registered. It runs on the d3d game thread (where the GL tests draw), is started by the first
// test that asks for it and keeps running to the end of the process: the interpreter cannot start
// twice. Every call here runs on the game thread.
#pragma once

#include <Python.h>

#include <string>

namespace nerim::test {

class GrpScripts {
 public:
  // Starts the interpreter and registers the modules once per process.
  static void Start();

  // Runs statements in "__main__"; "" when they ran, else "<exception name>: <message>" (the
  // error is cleared).
  static std::string Exec(const std::string& code);
  // repr() of an expression's value in "__main__", or "<exception name>: <message>".
  static std::string Eval(const std::string& expression);
  // An expression's value as an integer (-1 when it raises or is none).
  static long long Int(const std::string& expression);
};

}  // namespace nerim::test
