/*
 * Lets scripts drive the render targets kept by CRenderTargetManager, addressing each by an index.
 * Most functions read their arguments, fetch the target through ReadTarget and forward one call to
 * it; templates taking a member function pointer cover the setters that share a signature. Calls
 * that touch the character itself also require IsShowingModel, so a script has to select and show
 * a model before dressing, mounting or animating it. Remove and Destroy go to the manager
 * directly, and GetFreeIndex asks it which indexes have no target.
 */
#include "PythonRenderTargetModule.h"

#include <Python.h>

#include <climits>

#include "InstanceBase.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "PythonApplication.h"
#include "PythonUtils.h"
#include "RenderTargetManager.h"

namespace python_render_target_module {

// Without the application object: its default zoom step.
constexpr float kDefaultZoomSpeed = 0.05f;

std::shared_ptr<CRenderTarget> Target(int index) {
  CRenderTargetManager* manager = CRenderTargetManager::ms_singleton;
  // The shared pointer handed back keeps the target alive for the length of the script call, even
  // if the manager lets go of it meanwhile.
  return manager ? manager->GetRenderTarget(index) : nullptr;
}

// The first argument as an index and its target (empty when there is none); false for a bad
// argument.
bool ReadTarget(PyObject* args, int* index, std::shared_ptr<CRenderTarget>* target) {
  // Success means only that the index could be read: *target may still be empty, so callers test
  // it before use.
  if (!PyTuple_GetInteger(args, 0, index)) return false;
  *target = Target(*index);
  return true;
}

PyObject* SelectModel(PyObject*, PyObject* args) {
  int index = 0, race = 0;
  std::shared_ptr<CRenderTarget> target;
  // All arguments are read before anything is forwarded, so a bad race raises the error without
  // touching the target.
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &race)) return Py_BadArgument();
  if (target) target->SelectModel(static_cast<DWORD>(race), false);
  return Py_BuildNone();
}

// Serves the on/off rows; the setter is a template argument, so each row of the table gets its own
// plain function that Python can call.
template <void (CRenderTarget::*Set)(bool)>
PyObject* Flag(PyObject*, PyObject* args) {
  int index = 0;
  bool flag = false;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetBoolean(args, 1, &flag)) return Py_BadArgument();
  if (target) ((*target).*Set)(flag);
  return Py_BuildNone();
}

PyObject* IsShow(PyObject*, PyObject* args) {
  int index = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target)) return Py_BadArgument();
  return ZibarPy_BuildValue("i", target && target->IsVisible() ? 1 : 0);
}

PyObject* SetBackground(PyObject*, PyObject* args) {
  int index = 0;
  char* file = nullptr;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetString(args, 1, &file)) return Py_BadArgument();
  // Leaves before the size is worked out, since without a target there is nothing to draw the
  // background for.
  if (!target) return Py_BuildNone();
  int width = 0, height = 0;
  // The background is made at the application's window size; without the application object the
  // back buffer's size stands in for it.
  if (CPythonApplication* application = CPythonApplication::ms_pInstance) {
    width = application->GetWidth();
    height = application->GetHeight();
  } else {
    unsigned w = 0, h = 0;
    CGraphicBase::GetBackBufferSize(&w, &h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  }
  target->CreateBackground(file, width, height);
  return Py_BuildNone();
}

PyObject* ResetModel(PyObject*, PyObject* args) {
  int index = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target)) return Py_BadArgument();
  if (target) target->ResetModel();
  return Py_BuildNone();
}

PyObject* Remove(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BadArgument();
  if (CRenderTargetManager* manager = CRenderTargetManager::ms_singleton) manager->RemoveRenderTarget(index);
  return Py_BuildNone();
}

PyObject* Destroy(PyObject*, PyObject*) {
  if (CRenderTargetManager* manager = CRenderTargetManager::ms_singleton) manager->Destroy();
  return Py_BuildNone();
}

// Answers the first index from start up to but not including end that has no target. With 10 and
// 11 taken, (10, 13) answers 12; with 12 taken as well it answers 10 + 20 = 30. The index is not
// reserved: asking again before a target is made for it gives the same number. Without a manager
// no index counts as taken, so a non-empty range answers start.
PyObject* GetFreeIndex(PyObject*, PyObject* args) {
  int start = 0, end = 0;
  if (!PyTuple_GetInteger(args, 0, &start) || !PyTuple_GetInteger(args, 1, &end)) return Py_BadArgument();
  CRenderTargetManager* manager = CRenderTargetManager::ms_singleton;
  for (int i = start; i < end; ++i)
    if (!manager || !manager->GetRenderTarget(i)) return ZibarPy_BuildValue("i", i);
  // The fallback lies outside the range, as the scripts expect; held inside int.
  const long long fallback = static_cast<long long>(start) + 20;
  // The sum is made in 64 bits because start + 20 could overflow an int: a start of INT_MAX - 5
  // answers INT_MAX.
  return ZibarPy_BuildValue("i", fallback > INT_MAX ? INT_MAX : static_cast<int>(fallback));
}

// Serves the rows that pass three floats; one unreadable coordinate raises the error and none of
// them is applied.
template <void (CRenderTarget::*Set)(float, float, float)>
PyObject* Vector(PyObject*, PyObject* args) {
  int index = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetFloat(args, 1, &x) ||
      !PyTuple_GetFloat(args, 2, &y) || !PyTuple_GetFloat(args, 3, &z))
    return Py_BadArgument();
  if (target) ((*target).*Set)(x, y, z);
  return Py_BuildNone();
}

PyObject* RotateEyeAroundTarget(PyObject*, PyObject* args) {
  int index = 0;
  float pitch = 0.0f, roll = 0.0f;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetFloat(args, 1, &pitch) ||
      !PyTuple_GetFloat(args, 2, &roll))
    return Py_BadArgument();
  // Turning the eye is ignored while no model is showing, unlike the eye and target setters above,
  // which need only the target.
  if (target && target->IsShowingModel()) target->RotateEyeAroundTarget(pitch, roll);
  return Py_BuildNone();
}

PyObject* Zoom(PyObject*, PyObject* args) {
  int index = 0, steps = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &steps)) return Py_BadArgument();
  if (!target || !target->IsShowingModel()) return Py_BuildNone();
  CPythonApplication* application = CPythonApplication::ms_pInstance;
  const float speed = application ? application->GetCameraZoomSpeed() : kDefaultZoomSpeed;
  // The factor is relative to the present view: at a speed of 0.05, 2 steps give 1.1, -2 steps
  // give 0.9 and 0 steps give 1.0, which asks for no change.
  target->Zoom(1.0f + speed * static_cast<float>(steps));
  return Py_BuildNone();
}

PyObject* SetScale(PyObject*, PyObject* args) {
  int index = 0;
  float scale = 0.0f;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetFloat(args, 1, &scale)) return Py_BadArgument();
  // Forwarded whether or not a model is showing, so the scale can be set ahead of the model.
  if (target) target->SetScale(scale);
  return Py_BuildNone();
}

// The model's part setters: the number forwarded as it is, to a visible model only.
template <typename Result, Result (CInstanceBase::*Set)(DWORD)>
PyObject* Part(PyObject*, PyObject* args) {
  int index = 0, number = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &number)) return Py_BadArgument();
  // Result is a template parameter because the setters differ in return type (bool or void) and a
  // member pointer must match exactly; what they return is dropped. IsShowingModel has to come
  // first, as GetModel's result is used without a test of its own.
  if (target && target->IsShowingModel()) (target->GetModel()->*Set)(static_cast<DWORD>(number));
  return Py_BuildNone();
}

PyObject* SetMount(PyObject*, PyObject* args) {
  int index = 0, mount = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &mount)) return Py_BadArgument();
  if (target && target->IsShowingModel()) target->GetModel()->MountHorse(static_cast<UINT>(mount));
  return Py_BuildNone();
}

// The value has two meanings. With a true third argument it is the hair number itself; otherwise
// it is an item's number, and the hair is looked up in that item's data.
PyObject* SetHair(PyObject*, PyObject* args) {
  int index = 0, value = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &value)) return Py_BadArgument();
  if (!target) return Py_BuildNone();
  bool isPart = false;
  // The third argument is optional. A failed read may leave a Python exception pending, which must
  // be cleared: otherwise it would surface later although this call returned a value.
  if (!PyTuple_GetBoolean(args, 2, &isPart)) {
    PyErr_Clear();
    isPart = false;
  }
  DWORD hair = static_cast<DWORD>(value);
  if (!isPart) {
    CItemManager* items = CItemManager::ms_singleton;
    CItemData* item = nullptr;
    // An item that is not known leaves the model's present hair as it is.
    if (!items || !items->GetItemDataPointer(static_cast<DWORD>(value), &item) || !item)
      return Py_BuildNone();
    // The hair number of a hair item is its value at index 3.
    hair = static_cast<DWORD>(item->GetValue(3));
  }
  if (target->IsShowingModel()) target->GetModel()->SetHair(hair);
  return Py_BuildNone();
}

// Serves both adding and removing an effect; the two differ only in the member function given by
// the table.
template <void (CInstanceBase::*Change)(DWORD)>
PyObject* Affect(PyObject*, PyObject* args) {
  int index = 0, affect = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &affect)) return Py_BadArgument();
  if (target && target->IsShowingModel()) (target->GetModel()->*Change)(static_cast<DWORD>(affect));
  return Py_BuildNone();
}

PyObject* ClearAffect(PyObject*, PyObject* args) {
  int index = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target)) return Py_BadArgument();
  if (target && target->IsShowingModel()) target->GetModel()->ClearWikiAffect();
  return Py_BuildNone();
}

PyObject* SetMotionIndex(PyObject*, PyObject* args) {
  int index = 0, motion = 0;
  std::shared_ptr<CRenderTarget> target;
  if (!ReadTarget(args, &index, &target) || !PyTuple_GetInteger(args, 1, &motion)) return Py_BadArgument();
  // Without a showing model the answer is None, which lets a script tell that case from 0, the
  // answer when the model refuses the motion.
  if (!target || !target->IsShowingModel()) return Py_BuildNone();
  return ZibarPy_BuildValue("i", target->GetModel()->SetMotionIndex(static_cast<DWORD>(motion)) ? 1 : 0);
}

// Binds the script names to the functions and template instances; the null entry marks the end for
// Python, so new rows go before it.
PyMethodDef s_methods[] = {
    {"SelectModel", SelectModel, METH_VARARGS, nullptr},
    {"SetVisibility", Flag<&CRenderTarget::SetVisibility>, METH_VARARGS, nullptr},
    {"SetBackground", SetBackground, METH_VARARGS, nullptr},
    {"SetArmor", Part<bool, &CInstanceBase::ChangeArmor>, METH_VARARGS, nullptr},
    {"SetWeapon", Part<void, &CInstanceBase::ChangeWeapon>, METH_VARARGS, nullptr},
    {"SetHair", SetHair, METH_VARARGS, nullptr},
    {"SetRotation", Flag<&CRenderTarget::SetAutoRotate>, METH_VARARGS, nullptr},
    {"SetAcce", Part<bool, &CInstanceBase::SetAcce>, METH_VARARGS, nullptr},
    {"SetMount", SetMount, METH_VARARGS, nullptr},
    {"ResetModel", ResetModel, METH_VARARGS, nullptr},
    {"Destroy", Destroy, METH_VARARGS, nullptr},
    {"Remove", Remove, METH_VARARGS, nullptr},
    {"SetModelV3Eye", Vector<&CRenderTarget::SetModelV3Eye>, METH_VARARGS, nullptr},
    {"SetModelV3Target", Vector<&CRenderTarget::SetModelV3Target>, METH_VARARGS, nullptr},
    {"GetFreeIndex", GetFreeIndex, METH_VARARGS, nullptr},
    {"SetModelRender", Flag<&CRenderTarget::SetModelRender>, METH_VARARGS, nullptr},
    {"AddAffect", Affect<&CInstanceBase::AttachWikiAffect>, METH_VARARGS, nullptr},
    {"RemoveAffect", Affect<&CInstanceBase::RemoveWikiAffect>, METH_VARARGS, nullptr},
    {"ClearAffect", ClearAffect, METH_VARARGS, nullptr},
    {"IsShow", IsShow, METH_VARARGS, nullptr},
    {"Zoom", Zoom, METH_VARARGS, nullptr},
    {"SetScale", SetScale, METH_VARARGS, nullptr},
    {"RotateEyeAroundTarget", RotateEyeAroundTarget, METH_VARARGS, nullptr},
    {"SetMotionIndex", SetMotionIndex, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace python_render_target_module

void initRenderTarget() {
  ZibarPy_InitModule("renderTarget", python_render_target_module::s_methods);
}
