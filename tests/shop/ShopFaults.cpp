/*
 * Sits between the tests' binary and two functions by linker wrapping: a call to the plain name
 * lands in __wrap_, which either fails it or passes it on to __real_. The two setters load the
 * counters these wrappers read, so a test arms a fault just before the call it should hit.
 */
#include "ShopFaults.h"

#include <Python.h>

#include <new>
#include <string>

namespace {

int g_failAt = 0;
int g_made = 0;
int g_textFailAt = 0;

}  // namespace

extern "C" PyObject* __real_PyLong_FromLongLong(PY_LONG_LONG value);

extern "C" PyObject* __wrap_PyLong_FromLongLong(PY_LONG_LONG value) {
  ++g_made;
  // g_made keeps growing past g_failAt, so one call fails and the later ones pass.
  if (g_failAt > 0 && g_made == g_failAt) return PyErr_NoMemory();
  return __real_PyLong_FromLongLong(value);
}

class CGraphicTextInstance;

// CGraphicTextInstance::SetValueString(const std::string&), by its linker name.
extern "C" void
__real__ZN20CGraphicTextInstance14SetValueStringERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    CGraphicTextInstance* self, const std::string& value);

extern "C" void
__wrap__ZN20CGraphicTextInstance14SetValueStringERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    CGraphicTextInstance* self, const std::string& value) {
  // Counts down and rests at 0: after FailTextValueAt(2) the first call passes, the second throws,
  // the third passes again.
  if (g_textFailAt > 0 && --g_textFailAt == 0) throw std::bad_alloc();
  __real__ZN20CGraphicTextInstance14SetValueStringERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
      self, value);
}

namespace nerim::test::shop {

void FailLongValueAt(int n) {
  g_failAt = n;
  g_made = 0;
}

int LongValuesMade() {
  return g_made;
}

void FailTextValueAt(int n) {
  g_textFailAt = n;
}

}  // namespace nerim::test::shop
