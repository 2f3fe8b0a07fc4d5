// The test-only module wndprobe: enough of a window binding for scenes written in scripts. A
// handle is a window's address; every handle is checked against the windows the manager made
// before it is used, and an unknown one ends the call like a bad argument.
#include <cstring>

#include "AniImageBox.h"
#include "Bar.h"
#include "Bar3D.h"
#include "Box.h"
#include "DragButton.h"
#include "ExpandedImageBox.h"
#include "GridSlotWindow.h"
#include "Line.h"
#include "MarkBox.h"
#include "PythonUtils.h"
#include "RadioButton.h"
#include "TextLine.h"
#include "ToggleButton.h"
#include "UiRenderTarget.h"
#include "ScriptWorld.h"
#include "UiScripts.h"
#include "WindowManager.h"

namespace nerim::test {

namespace {

// Lets a script create windows through the window manager and then drive them by number. The
// register calls turn a window pointer into an integer, and later calls turn that integer back
// with GetWindow before acting on it. Operations that need just a handle, or a handle and two
// integers, share the templates WindowCall and WindowCall2, while the rest parse their own
// arguments. The manager singleton is the only shared state and is looked up anew on each use, so
// it has to exist when a script calls in, but not yet when initwndprobe fills the module.
UI::CWindowManager* Manager() {
  return UI::CWindowManager::ms_singleton;
}

// Reads argument i as a handle and writes *out only on success. A true result also means that the
// manager exists, so callers go on to use Manager() without testing it again.
bool GetWindow(PyObject* args, int i, UI::CWindow** out) {
  long long handle = 0;
  if (!Manager() || !PyTuple_GetLongLong(args, i, &handle) || handle == 0) return false;
  auto* window = reinterpret_cast<UI::CWindow*>(static_cast<intptr_t>(handle));
  // The integer may be any value a script made up, so the pointer is only handed over for lookup
  // here and is not dereferenced until this check has passed.
  if (!Manager()->IsRegisteredWindow(window)) return false;
  *out = window;
  return true;
}

// Register(handler, layer) -> handle, 0 when the layer does not exist
PyObject* probeRegister(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  char* layer = nullptr;
  if (!Manager() || !PyTuple_GetObject(args, 0, &handler) || !PyTuple_GetString(args, 1, &layer))
    return Py_BuildException();
  UI::CWindow* window = Manager()->RegisterWindow(handler, layer);
  // A null window becomes 0, the value GetWindow rejects, so a failed registration cannot be used
  // as a handle later. The widening to long long matches what the "L" format reads from the
  // variable arguments.
  return ZibarPy_BuildValue("L", static_cast<long long>(reinterpret_cast<intptr_t>(window)));
}

// RegisterKind(handler, layer, kind) -> handle of a window of that kind ("Box", "SlotWindow", ...,
// the names of the manager's register operations), 0 for an unknown kind or layer
PyObject* probeRegisterKind(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  char* layer = nullptr;
  char* kind = nullptr;
  if (!Manager() || !PyTuple_GetObject(args, 0, &handler) || !PyTuple_GetString(args, 1, &layer) ||
      !PyTuple_GetString(args, 2, &kind))
    return Py_BuildException();
  using Register = UI::CWindow* (*)(PyObject*, const char*);
  struct Kind {
    const char* name;
    Register make;
  };
  // The lambdas capture nothing, so they convert to plain function pointers, and their stated
  // return type gives the different register operations one signature. The table is built once, on
  // the first call that gets this far, but each lambda asks for the manager when it runs, so a
  // manager created later is picked up.
  static const Kind kKinds[] = {
      {"Box", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterBox(h, l); }},
      {"Bar", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterBar(h, l); }},
      {"Line", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterLine(h, l); }},
      {"Bar3D", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterBar3D(h, l); }},
      {"TextLine", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterTextLine(h, l); }},
      {"NumberLine", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterNumberLine(h, l); }},
      {"ImageBox", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterImageBox(h, l); }},
      {"ExpandedImageBox",
       [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterExpandedImageBox(h, l); }},
      {"MarkBox", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterMarkBox(h, l); }},
      {"AniImageBox", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterAniImageBox(h, l); }},
      {"Button", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterButton(h, l); }},
      {"RadioButton", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterRadioButton(h, l); }},
      {"ToggleButton",
       [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterToggleButton(h, l); }},
      {"DragButton", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterDragButton(h, l); }},
      {"SlotWindow", [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterSlotWindow(h, l); }},
      {"GridSlotWindow",
       [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterGridSlotWindow(h, l); }},
      {"RenderTarget",
       [](PyObject* h, const char* l) -> UI::CWindow* { return Manager()->RegisterRenderTarget(h, l); }},
  };
  // Stays null when no name matches, which the script sees as 0 rather than as an exception.
  UI::CWindow* window = nullptr;
  // The match is exact and case-sensitive: "Box" registers a window, "box" does not. The loop runs
  // on after a match, so names in the table must stay distinct; a repeated name would register two
  // windows and return just the last.
  for (const Kind& k : kKinds)
    if (std::strcmp(k.name, kind) == 0) window = k.make(handler, layer);
  return ZibarPy_BuildValue("L", static_cast<long long>(reinterpret_cast<intptr_t>(window)));
}

// (handle) -> None, for the window operations without further arguments
template <void (*Op)(UI::CWindow*)>
PyObject* WindowCall(PyObject*, PyObject* args) {
  // The operation is a template argument, so each instantiation is an ordinary function with the
  // signature the method table needs, and no lookup happens at run time.
  UI::CWindow* window = nullptr;
  if (!GetWindow(args, 0, &window)) return Py_BuildException();
  Op(window);
  return Py_BuildNone();
}

void DestroyOp(UI::CWindow* w) {
  Manager()->DestroyWindow(w);
}
void ShowOp(UI::CWindow* w) {
  w->Show();
}
void HideOp(UI::CWindow* w) {
  w->Hide();
}
// Focus is the manager's active window; probeKillFocus is the counterpart that takes no handle.
void SetFocusOp(UI::CWindow* w) {
  Manager()->ActivateWindow(w);
}
void LockOp(UI::CWindow* w) {
  Manager()->LockWindow(w);
}
void PickAlwaysOp(UI::CWindow* w) {
  Manager()->SetPickAlways(w);
}
void SetTopOp(UI::CWindow* w) {
  Manager()->SetTop(w);
}
void ClearAllSlotOp(UI::CWindow* w) {
  // The type test must come before the static_cast, which checks nothing itself. For a window of
  // another type the call does nothing and the script still gets None.
  if (w->IsType(UI::CSlotWindow::Type())) static_cast<UI::CSlotWindow*>(w)->ClearAllSlot();
}

// (handle, a, b) with two integers
template <void (*Op)(UI::CWindow*, long long, long long)>
PyObject* WindowCall2(PyObject*, PyObject* args) {
  UI::CWindow* window = nullptr;
  long long a = 0, b = 0;
  // All three arguments are read before the operation runs, so a bad second integer leaves the
  // window unchanged.
  if (!GetWindow(args, 0, &window) || !PyTuple_GetLongLong(args, 1, &a) || !PyTuple_GetLongLong(args, 2, &b))
    return Py_BuildException();
  Op(window, a, b);
  return Py_BuildNone();
}

void PositionOp(UI::CWindow* w, long long x, long long y) {
  w->SetPosition(x, y);
}
void SizeOp(UI::CWindow* w, long long width, long long height) {
  w->SetSize(width, height);
}

// Takes the child first, then the parent. Both must be registered windows, so passing 0 as the
// parent raises an exception instead of detaching the child.
PyObject* probeSetParent(PyObject*, PyObject* args) {
  UI::CWindow* window = nullptr;
  UI::CWindow* parent = nullptr;
  if (!GetWindow(args, 0, &window) || !GetWindow(args, 1, &parent)) return Py_BuildException();
  Manager()->SetParent(window, parent);
  return Py_BuildNone();
}

PyObject* probeSetName(PyObject*, PyObject* args) {
  UI::CWindow* window = nullptr;
  char* name = nullptr;
  if (!GetWindow(args, 0, &window) || !PyTuple_GetString(args, 1, &name)) return Py_BuildException();
  window->SetName(name);
  return Py_BuildNone();
}

PyObject* probeAddFlag(PyObject*, PyObject* args) {
  UI::CWindow* window = nullptr;
  unsigned int flags = 0;
  if (!GetWindow(args, 0, &window) || !PyTuple_GetUnsignedInteger(args, 1, &flags))
    return Py_BuildException();
  window->AddFlag(flags);
  return Py_BuildNone();
}

PyObject* probeChildCount(PyObject*, PyObject* args) {
  UI::CWindow* window = nullptr;
  if (!GetWindow(args, 0, &window)) return Py_BuildException();
  // The cast matters because "i" takes an int from the variable arguments, where no conversion to
  // the expected type takes place.
  return ZibarPy_BuildValue("i", static_cast<int>(window->GetChildCount()));
}

PyObject* probeKillFocus(PyObject*, PyObject*) {
  // With no handle to resolve, the manager test that GetWindow does elsewhere has to be made here.
  if (!Manager()) return Py_BuildException();
  Manager()->DeactivateWindow();
  return Py_BuildNone();
}

PyObject* probeUnlock(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  Manager()->UnlockWindow();
  return Py_BuildNone();
}

// SetMouseHandler(object): the scene keeps the object alive.
PyObject* probeSetMouseHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!Manager() || !PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  // None from the script clears the handler by passing null. No reference is added here.
  Manager()->SetMouseHandler(handler == Py_None ? nullptr : handler);
  return Py_BuildNone();
}

PyObject* probeAttachIcon(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  // The arguments are fixed and nothing is read from the script, so each call attaches the same
  // icon.
  Manager()->AttachIcon(1, 2, 3, 1, 1);
  return Py_BuildNone();
}

// Python keeps pointers into this table, so it needs static lifetime, and the null entry marks its
// end. METH_VARARGS delivers the arguments as a tuple, which the index-based readers above rely
// on.
PyMethodDef s_methods[] = {
    {"Register", probeRegister, METH_VARARGS, nullptr},
    {"RegisterKind", probeRegisterKind, METH_VARARGS, nullptr},
    {"Destroy", WindowCall<DestroyOp>, METH_VARARGS, nullptr},
    {"Show", WindowCall<ShowOp>, METH_VARARGS, nullptr},
    {"Hide", WindowCall<HideOp>, METH_VARARGS, nullptr},
    {"SetFocus", WindowCall<SetFocusOp>, METH_VARARGS, nullptr},
    {"Lock", WindowCall<LockOp>, METH_VARARGS, nullptr},
    {"SetPickAlways", WindowCall<PickAlwaysOp>, METH_VARARGS, nullptr},
    {"SetTop", WindowCall<SetTopOp>, METH_VARARGS, nullptr},
    {"ClearAllSlot", WindowCall<ClearAllSlotOp>, METH_VARARGS, nullptr},
    {"SetPosition", WindowCall2<PositionOp>, METH_VARARGS, nullptr},
    {"SetSize", WindowCall2<SizeOp>, METH_VARARGS, nullptr},
    {"SetParent", probeSetParent, METH_VARARGS, nullptr},
    {"SetName", probeSetName, METH_VARARGS, nullptr},
    {"AddFlag", probeAddFlag, METH_VARARGS, nullptr},
    {"ChildCount", probeChildCount, METH_VARARGS, nullptr},
    {"KillFocus", probeKillFocus, METH_VARARGS, nullptr},
    {"Unlock", probeUnlock, METH_VARARGS, nullptr},
    {"SetMouseHandler", probeSetMouseHandler, METH_VARARGS, nullptr},
    {"AttachIcon", probeAttachIcon, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initwndprobe() {
  // Needs an initialised interpreter. The null self is passed on to the functions, which is why
  // they leave their first parameter unnamed.
  Py_InitModule4_64("wndprobe", s_methods, nullptr, nullptr, PYTHON_API_VERSION);
}

}  // namespace nerim::test
