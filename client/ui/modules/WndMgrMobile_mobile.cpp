#include "WndMgrMobile_mobile.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "PythonUtils.h"
#include "PythonWindowManagerModule.h"
#include "ScriptHandle.h"
#include "SlotWindow.h"
#include "Window.h"

namespace {

constexpr uint32_t kFlagTouchNative = 0x10000000;
constexpr uint32_t kFlagSingleTap = 0x20000000;
constexpr float kUnit = 32.0f;  // a slot cell's side
constexpr float kCoolHalf = 16.0f;
// The largest unit size taken from scripts, in UI pixels (a cell drawn 128 times its side); larger
// ones are held here, so that reading the size back stays an integer.
constexpr int kMaxUnitSize = 4096;

struct SSlotScale {
  float x = 1.0f;
  float y = 1.0f;
  // The icon the scale was set for, held: compared by address while it cannot go, so another image
  // made later at the same address never passes for it.
  CGraphicImage::TRef image;
};

struct SWindowScale {
  float unitX = 1.0f, unitY = 1.0f;
  float baseX = 1.0f, baseY = 1.0f;
  bool roundIcons = false;  // kept for the scripts; drawing does not change
  std::unordered_map<uint32_t, SSlotScale> slots;
};

// Keyed by the window; an entry lives until its window is destroyed. Game thread only.
std::unordered_map<const UI::CSlotWindow*, SWindowScale> g_scales;

SWindowScale* Find(const UI::CSlotWindow* window) {
  const auto found = g_scales.find(window);
  return found == g_scales.end() ? nullptr : &found->second;
}

bool GetWindow(PyObject* args, int i, UI::CWindow** window) {
  return PyTuple_GetWindow(args, i, window) && *window;
}

bool GetSlotWindow(PyObject* args, int i, UI::CSlotWindow** slotWindow) {
  UI::CWindow* window = nullptr;
  if (!GetWindow(args, i, &window) || !window->IsType(UI::CSlotWindow::Type())) return false;
  *slotWindow = static_cast<UI::CSlotWindow*>(window);
  return true;
}

// An optional argument: false when it is there but refused (the call is then a bad one).
template <typename T>
bool ReadOptional(PyObject* args, int i, bool (*reader)(PyObject*, int, T*), T* value) {
  return i >= PyTuple_Size(args) || reader(args, i, value);
}

bool ReadOptionalInt(PyObject* args, int i, int* value) {
  return ReadOptional<int>(args, i, PyTuple_GetInteger, value);
}

// A scale from a script: a finite number.
bool ReadScale(PyObject* args, int i, float* scale) {
  return PyTuple_GetFloat(args, i, scale) && std::isfinite(*scale);
}

PyObject* SetFlag(PyObject* args, uint32_t flag) {
  UI::CWindow* window = nullptr;
  int on = 1;
  if (!GetWindow(args, 0, &window) || !ReadOptionalInt(args, 1, &on)) return Py_BuildException();
  if (on != 0)
    window->AddFlag(flag);
  else
    window->RemoveFlag(flag);
  return Py_BuildNone();
}

PyObject* wndMgrSetTouchNative(PyObject*, PyObject* args) {
  return SetFlag(args, kFlagTouchNative);
}

PyObject* wndMgrSetTekDokunus(PyObject*, PyObject* args) {
  return SetFlag(args, kFlagSingleTap);
}

// The colour argument: a tuple of exactly four numbers, else white.
D3DXCOLOR GetColor(PyObject* args, int i) {
  const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
  PyObject* tuple = nullptr;
  if (!PyTuple_GetObject(args, i, &tuple) || !PyTuple_Check(tuple) || PyTuple_Size(tuple) != 4) return white;
  float c[4];
  for (int k = 0; k < 4; ++k)
    if (!PyTuple_GetFloat(tuple, k, &c[k])) return white;
  return D3DXCOLOR(c[0], c[1], c[2], c[3]);
}

PyObject* wndMgrSetSlotScale(PyObject*, PyObject* args) {
  UI::CSlotWindow* window = nullptr;
  int slot = 0, itemIndex = 0, width = 0, height = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  if (!GetSlotWindow(args, 0, &window) || !PyTuple_GetInteger(args, 1, &slot) ||
      !PyTuple_GetInteger(args, 2, &itemIndex) || !PyTuple_GetInteger(args, 3, &width) ||
      !PyTuple_GetInteger(args, 4, &height) || !ReadScale(args, 7, &scaleX) || !ReadScale(args, 8, &scaleY))
    return Py_BuildException();
  CGraphicImage* image = nullptr;
  const EScriptHandleRead read = PyTuple_GetHandle(args, 5, SCRIPT_HANDLE_IMAGE, &image);
  if (read != SCRIPT_HANDLE_FOUND && read != SCRIPT_HANDLE_ZERO) return Py_BuildException();
  window->SetSlot(static_cast<uint32_t>(slot), static_cast<uint32_t>(itemIndex), static_cast<uint8_t>(width),
                  static_cast<uint8_t>(height), image, GetColor(args, 6));
  SSlotScale& entry = g_scales[window].slots[static_cast<uint32_t>(slot)];
  entry.x = scaleX;
  entry.y = scaleY;
  entry.image = image;
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotUnitSize(PyObject*, PyObject* args) {
  UI::CSlotWindow* window = nullptr;
  int width = 0, height = 0;
  if (!GetSlotWindow(args, 0, &window) || !PyTuple_GetInteger(args, 1, &width) ||
      !PyTuple_GetInteger(args, 2, &height))
    return Py_BuildException();
  // Below 1 the cell keeps its side; above the largest size the largest.
  const auto unit = [](int size) {
    return size >= 1 ? static_cast<float>(std::min(size, kMaxUnitSize)) / kUnit : 1.0f;
  };
  SWindowScale& scale = g_scales[window];
  scale.unitX = unit(width);
  scale.unitY = unit(height);
  return Py_BuildNone();
}

// The unit scales stay within 1/32 .. kMaxUnitSize / 32, so the result is a small integer.
int RoundHalfUp(float value) {
  return static_cast<int>(std::floor(value + 0.5f));
}

PyObject* wndMgrGetSlotUnitSize(PyObject*, PyObject* args) {
  UI::CSlotWindow* window = nullptr;
  if (!GetSlotWindow(args, 0, &window)) return Py_BuildException();
  const SWindowScale* scale = Find(window);
  if (!scale) return ZibarPy_BuildValue("(ii)", 32, 32);
  return ZibarPy_BuildValue("(ii)", RoundHalfUp(scale->unitX * kUnit), RoundHalfUp(scale->unitY * kUnit));
}

PyObject* wndMgrSetSlotBaseImageScale(PyObject*, PyObject* args) {
  UI::CSlotWindow* window = nullptr;
  char* file = nullptr;
  float c[4] = {}, scaleX = 1.0f, scaleY = 1.0f;
  if (!GetSlotWindow(args, 0, &window) || !PyTuple_GetString(args, 1, &file)) return Py_BuildException();
  for (int k = 0; k < 4; ++k)
    if (!PyTuple_GetFloat(args, 2 + k, &c[k])) return Py_BuildException();
  if (!ReadScale(args, 6, &scaleX) || !ReadScale(args, 7, &scaleY)) return Py_BuildException();
  window->SetSlotBaseImage(file, c[0], c[1], c[2], c[3]);
  SWindowScale& scale = g_scales[window];
  scale.baseX = scaleX;
  scale.baseY = scaleY;
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotRoundIcons(PyObject*, PyObject* args) {
  UI::CSlotWindow* window = nullptr;
  int on = 1;
  if (!GetSlotWindow(args, 0, &window) || !ReadOptionalInt(args, 1, &on)) return Py_BuildException();
  g_scales[window].roundIcons = on != 0;
  return Py_BuildNone();
}

PyObject* wndMgrSetWindowScale(PyObject*, PyObject* args) {
  UI::CWindow* window = nullptr;
  float scale = 1.0f;
  if (!GetWindow(args, 0, &window) || !ReadOptional<float>(args, 1, PyTuple_GetFloat, &scale))
    return Py_BuildException();
  // An infinity or NaN is no scale; a finite one is taken as the window takes it (not above 0
  // is 1, the rest held to CWindow::kMinScale .. kMaxScale).
  if (!std::isfinite(scale))
    return Py_BuildException("wndMgr.SetWindowScale: %g is no scale; the window keeps its own", scale);
  window->SetScale(scale);
  return Py_BuildNone();
}

PyObject* wndMgrAnswerOne(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("i", 1);
}

PyObject* wndMgrGetUIScale(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("f", 1.0f);
}

PyObject* wndMgrSetFilterMode(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyMethodDef s_wndMgrMobileMethods[] = {
    {"SetTouchNative", wndMgrSetTouchNative, METH_VARARGS, nullptr},
    {"SetTekDokunus", wndMgrSetTekDokunus, METH_VARARGS, nullptr},
    {"SetSlotScale", wndMgrSetSlotScale, METH_VARARGS, nullptr},
    {"SetSlotUnitSize", wndMgrSetSlotUnitSize, METH_VARARGS, nullptr},
    {"GetSlotUnitSize", wndMgrGetSlotUnitSize, METH_VARARGS, nullptr},
    {"SetSlotBaseImageScale", wndMgrSetSlotBaseImageScale, METH_VARARGS, nullptr},
    {"SetSlotRoundIcons", wndMgrSetSlotRoundIcons, METH_VARARGS, nullptr},
    {"SetWindowScale", wndMgrSetWindowScale, METH_VARARGS, nullptr},
    {"NerimSlotFrameFit", wndMgrAnswerOne, METH_VARARGS, nullptr},
    {"NerimSlotFrame", wndMgrAnswerOne, METH_VARARGS, nullptr},
    {"GetUIScale", wndMgrGetUIScale, METH_VARARGS, nullptr},
    {"SetFilterMode", wndMgrSetFilterMode, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void ZibarWndMgr_InitMobile() {
  ZibarPy_InitModule("wndMgr", s_wndMgrMobileMethods);
}

void ZibarSlot_BeforeBase(UI::CSlotWindow* window, CGraphicImageInstance* base) {
  const SWindowScale* scale = Find(window);
  if (scale && base) base->SetScale(scale->baseX, scale->baseY);
}

void ZibarSlot_BeforeIcon(UI::CSlotWindow* window, uint32_t slotNumber, CGraphicImageInstance* icon) {
  SWindowScale* scale = Find(window);
  if (!scale || !icon) return;
  float x = scale->unitX, y = scale->unitY;
  const auto entry = scale->slots.find(slotNumber);
  if (entry != scale->slots.end()) {
    if (entry->second.image.GetPointer() == icon->GetGraphicImagePointer()) {
      x = entry->second.x;
      y = entry->second.y;
    } else {
      scale->slots.erase(entry);  // set for an icon the slot no longer shows
    }
  }
  icon->SetScale(x, y);
}

float ZibarSlot_CoolHalf(UI::CSlotWindow* window, uint32_t slotNumber) {
  const SWindowScale* scale = Find(window);
  if (!scale) return kCoolHalf;
  const auto entry = scale->slots.find(slotNumber);
  return kCoolHalf * (entry != scale->slots.end() ? entry->second.x : scale->unitX);
}

void ZibarSlot_Forget(UI::CSlotWindow* window) {
  g_scales.erase(window);
}
