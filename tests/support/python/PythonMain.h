// The embedded interpreter's __main__, as tests read it: a name's object, an expression's text.
#pragma once

#include <Python.h>

#include <string>

namespace nerim::test {

// A borrowed reference to __main__'s `name`, or null.
PyObject* PyMain(const char* name);
// str() of the expression evaluated in __main__; "<error>" if it raises (the error is cleared).
std::string PyEval(const std::string& expression);

}  // namespace nerim::test
