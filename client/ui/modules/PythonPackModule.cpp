/*
 * Registers the Python module "pack", which lets scripts ask whether a packed file exists and read
 * one as a string. Both calls cope with a pack manager that has not been created: Exist answers
 * false and Get answers through Py_BuildException. Only Get filters by extension.
 */
#include "PythonPackModule.h"

#include <strings.h>

#include <cstring>

#include "MappedFile.h"
#include "PythonUtils.h"
#include "VornPackManager.h"

namespace {

// Only script sources, compiled scripts and texts are handed out.
bool IsScriptFile(const char* fileName) {
  // The last dot decides: "ui.PY" passes, while "ui.py.bak" and a name without a dot do not.
  const char* dot = std::strrchr(fileName, '.');
  if (!dot) return false;
  return strcasecmp(dot, ".py") == 0 || strcasecmp(dot, ".pyc") == 0 || strcasecmp(dot, ".txt") == 0;
}

PyObject* packExist(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  const bool exists = CVornPackManager::ms_singleton && CVornPackManager::Instance().isExist(fileName);
  return ZibarPy_BuildValue("b", exists);
}

PyObject* packGet(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (!IsScriptFile(fileName) || !CVornPackManager::ms_singleton) return Py_BuildException();
  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::Instance().Get(file, fileName, &data)) return Py_BuildException();
  // "s#" copies the bytes (NULs included) before the file goes.
  const int size = static_cast<int>(file.Size());
  // An empty file takes the literal instead of data, so no pointer into an empty mapping is handed
  // on.
  return ZibarPy_BuildValue("s#", size ? static_cast<const char*>(data) : "", size);
}

PyMethodDef s_packMethods[] = {
    {"Exist", packExist, METH_VARARGS, nullptr},
    {"Get", packGet, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initpack() {
  ZibarPy_InitModule("pack", s_packMethods);
}
