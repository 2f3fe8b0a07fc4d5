/*
 * Lets Python scripts read the crafting recipes, set the list's handler and send crafting
 * requests. Reads and the handler go to the CPythonCubeRenewal singleton, while making an item and
 * closing go straight to CPythonNetworkStream. Both are looked up again on each call: without the
 * recipe list a call ends in NoCube, and without a stream a request is dropped but still answers
 * None. intCubeRenewal registers the method table under the script name.
 */
#include "PythonCubeRenewalModule.h"

#include <Python.h>

#include <cstring>
#include <string>

#include "PythonCubeRenewal.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"

namespace cube_renewal_module {

CPythonCubeRenewal* Cube() {
  return CSingleton<CPythonCubeRenewal>::ms_singleton;
}

PyObject* NoCube() {
  return Py_BuildException("no crafting list");
}

PyObject* cubeCountDates(PyObject*, PyObject*) {
  if (!Cube()) return NoCube();
  return ZibarPy_BuildValue("i", static_cast<int>(Cube()->GetCount()));
}

PyObject* cubeGetDates(PyObject*, PyObject* args) {
  long long position = 0;
  if (!PyTuple_GetLongLong(args, 0, &position)) return Py_BuildException();
  if (!Cube()) return NoCube();
  // A null recipe means there is no entry at this position. The script then gets the same 16
  // fields, zeros with the text "None", so it can unpack either answer alike.
  const dates_cube_renewal* recipe = Cube()->GetRecipe(position);
  if (!recipe)
    return Py_BuildValue("(iibiiiiiiiiiiLis)", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0LL, 0, "None");
  // The text ends at its NUL or at the field's end.
  const std::string text(recipe->text, strnlen(recipe->text, sizeof recipe->text));
  const auto& p = recipe->pairs;
  // Format and arguments must agree one by one, since varargs are not converted: two ints, a byte,
  // five pairs as ten ints, the 64-bit price as L, an int and the text. The fallback row passes
  // 0LL for the same reason.
  return ZibarPy_BuildValue("(iibiiiiiiiiiiLis)", recipe->value1, recipe->value2, recipe->value3, p[0].first,
                            p[0].second, p[1].first, p[1].second, p[2].first, p[2].second, p[3].first,
                            p[3].second, p[4].first, p[4].second, recipe->price, recipe->value15,
                            text.c_str());
}

PyObject* cubeSetCubeRenewalHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  if (!Cube()) return NoCube();
  Cube()->SetHandler(handler);
  return Py_BuildNone();
}

PyObject* cubeCubeRenewalMakeItem(PyObject*, PyObject* args) {
  int index = 0;
  int count = 0;
  int improve = 0;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetInteger(args, 1, &count) ||
      !PyTuple_GetInteger(args, 2, &improve))
    return Py_BuildException();
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton)
    stream->CubeRenewalMakeItem(index, count, improve);
  return Py_BuildNone();
}

PyObject* cubeCubeRenewalClose(PyObject*, PyObject*) {
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton) stream->CubeRenewalClose();
  return Py_BuildNone();
}

PyMethodDef s_methods[] = {
    {"CountDates", cubeCountDates, METH_VARARGS, nullptr},
    {"GetDates", cubeGetDates, METH_VARARGS, nullptr},
    {"SetCubeRenewalHandler", cubeSetCubeRenewalHandler, METH_VARARGS, nullptr},
    {"CubeRenewalMakeItem", cubeCubeRenewalMakeItem, METH_VARARGS, nullptr},
    {"CubeRenewalClose", cubeCubeRenewalClose, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace cube_renewal_module

void intCubeRenewal() {
  ZibarPy_InitModule("cube_renewal", cube_renewal_module::s_methods);
}
