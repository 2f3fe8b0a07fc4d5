#include "ShopFaults.h"

#include <Python.h>

namespace {

int g_failAt = 0;
int g_made = 0;

}  // namespace

extern "C" PyObject* __real_PyLong_FromLongLong(PY_LONG_LONG value);

extern "C" PyObject* __wrap_PyLong_FromLongLong(PY_LONG_LONG value) {
  ++g_made;
  if (g_failAt > 0 && g_made == g_failAt) return PyErr_NoMemory();
  return __real_PyLong_FromLongLong(value);
}

namespace nerim::test::shop {

void FailLongValueAt(int n) {
  g_failAt = n;
  g_made = 0;
}

int LongValuesMade() {
  return g_made;
}

}  // namespace nerim::test::shop
