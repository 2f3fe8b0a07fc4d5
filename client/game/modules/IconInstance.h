#pragma once

// The modules' icon instances (item.GetIconInstance, skill.GetIconInstance) are image instances held
// by the script handle registry; deleting one takes only such a handle.
#include <Python.h>

#include "GraphicImageInstance.h"
#include "PythonUtils.h"
#include "ScriptHandle.h"

inline void FreeIconInstance(void* registered) {
  CGraphicImageInstance::Delete(static_cast<CGraphicImageInstance*>(registered));
}

// DeleteIconInstance(handle): None for 0 or once deleted; other numbers are refused. The instance
// goes through the registry's Release: called from a number's conversion while another module
// function holds the instance, it is freed only at the next safe point.
inline PyObject* DeleteIconInstanceArgument(PyObject* args) {
  CGraphicImageInstance* instance = nullptr;
  switch (PyTuple_GetHandle(args, 0, SCRIPT_HANDLE_IMAGE_INSTANCE, &instance)) {
    case SCRIPT_HANDLE_FOUND:
      break;
    case SCRIPT_HANDLE_ZERO:
      return Py_BuildNone();
    case SCRIPT_HANDLE_BAD:
      return Py_BadArgument();
    case SCRIPT_HANDLE_REFUSED:
      return nullptr;
  }
  CScriptHandleRegistry::Instance().Release(instance, FreeIconInstance);
  return Py_BuildNone();
}
