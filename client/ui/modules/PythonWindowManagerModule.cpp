/*
 * Exposes the window manager to Python as the module "wndMgr". A script gets an integer handle
 * from one of the Register calls and passes it as item 0 of later calls; GetWindowArg turns it
 * back into a window and checks its kind before any cast, ReadArgs reads the remaining items, and
 * the result goes back through the Build helpers. Bad arguments mostly answer None, while a handle
 * that names no live window raises. Handlers that repeat one shape are templates instantiated in
 * the method table, and initwndMgr must run before scripts can import the module.
 */
#include "PythonWindowManagerModule.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "AniImageBox.h"
#include "Bar.h"
#include "Bar3D.h"
#include "Box.h"
#include "Button.h"
#include "DragButton.h"
#include "ExpandedImageBox.h"
#include "GraphicImage.h"
#include "GraphicTextInstance.h"
#include "GridSlotWindow.h"
#include "ImageBox.h"
#include "Line.h"
#include "MarkBox.h"
#include "NerimTrace.h"
#include "NumberLine.h"
#include "PythonUtils.h"
#include "RadioButton.h"
#include "ResourceManager.h"
#include "SlotWindow.h"
#include "TextLine.h"
#include "ToggleButton.h"
#include "UiRenderTarget.h"
#include "WindowManager.h"

namespace {

using UI::CWindow;

// Null while no window manager exists. Calls that take no window test this themselves, but most
// handlers that first resolve a window handle, such as SetTop or SetParent, use it untested: they
// count on a live window handle meaning a live manager.
UI::CWindowManager* Manager() {
  return UI::CWindowManager::ms_singleton;
}

// ---- argument reading ----------------------------------------------------------------------

bool ReadArg(PyObject* args, int i, int* out) {
  // The type of the output pointer picks the conversion, so the declaration of a local variable in
  // a handler decides what the script may pass. Changing an int to a float or a bool there changes
  // the accepted arguments without touching the ReadArgs call.
  return PyTuple_GetInteger(args, i, out);
}
// Used for packed colours: 0xFFFFFFFF is 4294967295, which does not fit in an int.
bool ReadArg(PyObject* args, int i, unsigned int* out) {
  return PyTuple_GetUnsignedLong(args, i, out);
}
bool ReadArg(PyObject* args, int i, float* out) {
  return PyTuple_GetFloat(args, i, out);
}
bool ReadArg(PyObject* args, int i, bool* out) {
  return PyTuple_GetBoolean(args, i, out);
}
// The text still belongs to the Python argument. No handler frees it, and each uses it within the
// call.
bool ReadArg(PyObject* args, int i, char** out) {
  return PyTuple_GetString(args, i, out);
}
// The object is used as a borrowed reference: no handler here releases what it gets this way.
bool ReadArg(PyObject* args, int i, PyObject** out) {
  return PyTuple_GetObject(args, i, out);
}

// Items first, first+1, ... into the outputs in order; false at the first one missing or refused.
template <typename... T>
bool ReadArgs(PyObject* args, int first, T*... outs) {
  // The fold over && runs from left to right and stops at the first failure, so i++ hands out the
  // positions in order. ReadArgs(args, 1, &x, &y) reads item 1 into x and item 2 into y. If item 2
  // is refused, x has already been written, which is why callers return before they use any
  // output.
  int i = first;
  return (ReadArg(args, i++, outs) && ...);
}

// An optional item: true when it is missing (*out keeps its default) or read; false when it is
// there but refused, which makes the call a bad one.
template <typename T>
bool ReadOptionalArg(PyObject* args, int i, T* out) {
  // For IsIn(handle) the tuple has size 1, so asking for item 1 succeeds without a read and the
  // caller's default stays. For IsIn(handle, something unreadable) ReadArg fails and the caller
  // gives up instead of quietly using the default.
  return i >= PyTuple_Size(args) || ReadArg(args, i, out);
}

// What reading a window handle gave: the window as its class, or the call's answer.
template <typename T>
struct WindowArg {
  // Set when the handle named a live window of a wanted kind. Handlers test this first and
  // otherwise return answer as it is.
  T* window = nullptr;
  // None for a bad argument or a window of another kind. After a refusal it stays null together
  // with window: a null result is how a C function tells Python that an exception is set, so it
  // must be passed on and not replaced with None.
  PyObject* answer = nullptr;
};

// The registry's refusal of item i said in window terms; the call raises it.
void RaiseRefused(PyObject* args, int i) {
  // Called with the registry's exception pending. That exception is taken away first, because the
  // conversion below can raise one of its own and PyErr_Occurred could not tell the two apart.
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyObject* item = nullptr;
  PyTuple_GetObject(args, i, &item);
  // -1 is both a legal value and the error result of PyLong_AsLongLong, so the test below also
  // asks whether an error was set. A missing item counts as handle 0.
  const long long id = item ? PyLong_AsLongLong(item) : 0;
  if (id == -1 && PyErr_Occurred()) {  // beyond 64 bits: the registry's own error stands
    // PyErr_Restore takes over the three references and replaces the conversion error, so they
    // must not be released on this path.
    PyErr_Restore(type, value, trace);
    return;
  }
  // From here on a new message replaces the fetched exception, so its references are dropped. Each
  // of the three may be null, hence the X forms.
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  // Kind 0 means that the id names nothing live, which gives a ValueError. Any other kind is a
  // live object that is not a window, which gives a TypeError with the name of its kind.
  const uint32_t kind = CScriptHandleRegistry::Instance().GetKind(id);
  if (kind)
    PyErr_Format(PyExc_TypeError, "handle %lld: %s given where a window is wanted", id,
                 CScriptHandleRegistry::GetKindName(kind));
  else
    PyErr_Format(PyExc_ValueError, "handle %lld: no live window (never registered, or gone with the window manager)", id);
}

// Item i as a window of one of the kinds. A missing item, a non-integer or 0, and a live window of
// another kind answer None (Py_BuildException) with nothing changed; a number that names no live
// window, or an object that is no window, raises.
template <typename T = CWindow>
WindowArg<T> GetWindowArg(PyObject* args, uint32_t kinds, int i = 0) {
  // Looks the handle up with the mask of all window kinds and compares the wanted kinds
  // afterwards. That separates two cases: a button passed to a text line call is a live window, so
  // the answer is None, whereas a number with no live window behind it goes to RaiseRefused. T and
  // kinds must be chosen together, since nothing here checks that each kind in the mask really is
  // a T.
  WindowArg<T> arg;
  CWindow* window = nullptr;
  switch (PyTuple_GetHandle(args, i, WINDOW_HANDLES_ANY, &window)) {
    case SCRIPT_HANDLE_FOUND: {
      const CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
      // Kinds are bits, so one mask can admit several. This test is what entitles the static_cast
      // to T; a mask that is too wide would let it produce a pointer of the wrong class.
      if (registry.GetKind(registry.GetId(window)) & kinds)
        arg.window = static_cast<T*>(window);
      else
        arg.answer = Py_BuildException();
      break;
    }
    case SCRIPT_HANDLE_ZERO:
    case SCRIPT_HANDLE_BAD:
      arg.answer = Py_BuildException();
      break;
    // Leaves window and answer both null, so the handler returns null and Python raises the error
    // that was just set.
    case SCRIPT_HANDLE_REFUSED:
      RaiseRefused(args, i);
      break;
  }
  return arg;
}

// A float truncated toward zero; NaN and numbers beyond int, which have no truncation, are 0.
int Truncate(float value) {
  // 2147483648 is 2 to the power 31 and exact as a float, so every value that passes fits in an
  // int and the cast is defined. 2.9 gives 2 and -2.9 gives -2. NaN fails the comparison and gives
  // 0. The limit is strict on both sides, so -2147483648 gives 0 too.
  return std::fabs(value) < 2147483648.0f ? static_cast<int>(value) : 0;
}

PyObject* BuildBool(bool value) {
  // Scripts receive the integers 1 and 0, not Python's True and False.
  return ZibarPy_BuildValue("i", value ? 1 : 0);
}

PyObject* BuildInt(int64_t value) {
  // The "i" format takes an int from a variable argument list, where nothing converts it, so the
  // 64-bit value has to be narrowed before the call. Values beyond int lose their upper bits.
  return ZibarPy_BuildValue("i", static_cast<int>(value));
}

PyObject* BuildPair(int64_t x, int64_t y) {
  // Both halves need the cast for the same reason as in BuildInt: an unconverted int64_t would
  // make the format read the wrong bytes.
  return ZibarPy_BuildValue("(ii)", static_cast<int>(x), static_cast<int>(y));
}

PyObject* BuildRect(const RECT& r) {
  // Gives the four edges as they are. GetWindowRect does not use this helper, because it answers
  // width and height in the last two places.
  return ZibarPy_BuildValue("(iiii)", static_cast<int>(r.left), static_cast<int>(r.top),
                            static_cast<int>(r.right), static_cast<int>(r.bottom));
}

// ---- shapes that many methods share ---------------------------------------------------------

// handle -> None: Method() of a window of the kinds.
template <typename T, uint32_t Kinds, auto Method>
PyObject* CallNoArgs(PyObject*, PyObject* args) {
  // Method is a template argument, so each table entry becomes its own plain function with the
  // signature Python expects and needs no data at run time. Whatever Method returns is dropped. T
  // and Kinds must agree, as GetWindowArg casts on the strength of the kind.
  const auto w = GetWindowArg<T>(args, Kinds);
  if (!w.window) return w.answer;
  (w.window->*Method)();
  return Py_BuildNone();
}

// handle -> bool: Method() of a window of the kinds.
template <typename T, uint32_t Kinds, auto Method>
PyObject* AskBool(PyObject*, PyObject* args) {
  // Works like CallNoArgs but hands the result back as 1 or 0. The script name need not match the
  // method: IsDown asks CButton::IsPressed.
  const auto w = GetWindowArg<T>(args, Kinds);
  if (!w.window) return w.answer;
  return BuildBool((w.window->*Method)());
}

// handle, index -> None: Method(index) of a slot window.
template <auto Method>
PyObject* SlotIndex(PyObject*, PyObject* args) {
  // The handle is judged before the index, so a dead handle raises even when the index is missing
  // too. The other handlers on windows keep the same order.
  const auto w = GetWindowArg<UI::CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  (w.window->*Method)(static_cast<uint32_t>(index));
  return Py_BuildNone();
}

// handle, index -> bool: Method(index) of a slot window.
template <auto Method>
PyObject* SlotIndexBool(PyObject*, PyObject* args) {
  // Differs from SlotIndex in returning the method's result. The index is converted to unsigned in
  // the same way, so -1 is looked up as 4294967295.
  const auto w = GetWindowArg<UI::CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  return BuildBool((w.window->*Method)(static_cast<uint32_t>(index)));
}

// handle, value -> None: Method(value) of a slot window.
template <auto Method>
PyObject* SlotValue(PyObject*, PyObject* args) {
  // Unlike SlotIndex this passes the int on with its sign, for settings such as the slot type and
  // style.
  const auto w = GetWindowArg<UI::CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int value = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &value)) return Py_BuildException();
  (w.window->*Method)(value);
  return Py_BuildNone();
}

// handle, flag (int) -> None: Method(flag != 0) of a text line.
template <auto Method>
PyObject* TextLineFlag(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<UI::CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  // Read as an int and compared with 0, so 2 or -1 switch the option on just as 1 does.
  int flag = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &flag)) return Py_BuildException();
  (w.window->*Method)(flag != 0);
  return Py_BuildNone();
}

// handle, file name -> None: Method(file name) of a window of the kinds.
template <typename T, uint32_t Kinds, auto Method>
PyObject* FileName(PyObject*, PyObject* args) {
  // Passes on any string, not just file names: SetText, SetFontName and SetNumber run through here
  // as well. The method's result is dropped, so a script cannot tell from the answer whether a
  // file was found.
  const auto w = GetWindowArg<T>(args, Kinds);
  char* name = nullptr;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &name)) return Py_BuildException();
  (w.window->*Method)(name);
  return Py_BuildNone();
}

// handle, r, g, b, a (floats) -> None: Method(r, g, b, a) of a window of the kinds.
template <typename T, uint32_t Kinds, auto Method>
PyObject* DiffuseColor(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<T>(args, Kinds);
  // Left uninitialised on purpose of order: the method is reached only after ReadArgs has filled
  // all four components.
  float c[4];
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &c[0], &c[1], &c[2], &c[3])) return Py_BuildException();
  (w.window->*Method)(c[0], c[1], c[2], c[3]);
  return Py_BuildNone();
}

// handle, x, y (floats) -> None: Method(x, y) of an expanded image box.
template <auto Method>
PyObject* ExpandedPair(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<UI::CExpandedImageBox>(args, WINDOW_HANDLE_EXPANDED_IMAGE_BOX);
  float x = 0.0f, y = 0.0f;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &x, &y)) return Py_BuildException();
  (w.window->*Method)(x, y);
  return Py_BuildNone();
}

// A call whose arguments are taken and that does nothing.
PyObject* NoEffect(PyObject*, PyObject*) {
  // The handle is not looked at either, so even a dead one gets None here. SetToggleSlot,
  // MarkBox_SetImage and MarkBox_Load lead to this function.
  return Py_BuildNone();
}

// ---- manager-wide ---------------------------------------------------------------------------

PyObject* wndMgrSetMouseHandler(PyObject*, PyObject* args) {
  // Manager-wide calls carry no window handle, so their arguments start at item 0 instead of 1.
  // The manager is tested first, and without one the arguments are not read.
  PyObject* handler = nullptr;
  if (!Manager() || !ReadArgs(args, 0, &handler)) return Py_BuildException();
  Manager()->SetMouseHandler(handler);
  return Py_BuildNone();
}

PyObject* wndMgrSetScreenSize(PyObject*, PyObject* args) {
  int width = 0, height = 0;
  if (!Manager() || !ReadArgs(args, 0, &width, &height)) return Py_BuildException();
  Manager()->SetScreenSize(width, height);
  return Py_BuildNone();
}

PyObject* wndMgrGetScreenWidth(PyObject*, PyObject*) {
  // Without a manager the script gets None where it expects a number.
  return Manager() ? BuildInt(Manager()->GetScreenWidth()) : Py_BuildException();
}

PyObject* wndMgrGetScreenHeight(PyObject*, PyObject*) {
  return Manager() ? BuildInt(Manager()->GetScreenHeight()) : Py_BuildException();
}

PyObject* wndMgrGetAspect(PyObject*, PyObject*) {
  return Manager() ? ZibarPy_BuildValue("f", Manager()->GetAspect()) : Py_BuildException();
}

PyObject* wndMgrGetMousePosition(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  int64_t x = 0, y = 0;
  Manager()->GetMousePosition(&x, &y);
  return BuildPair(x, y);
}

PyObject* wndMgrIsDragging(PyObject*, PyObject*) {
  return Manager() ? BuildBool(Manager()->IsDragging()) : Py_BuildException();
}

PyObject* wndMgrOnceIgnoreMouseLeftButtonUpEvent(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  Manager()->OnceIgnoreMouseLeftButtonUpEvent();
  return Py_BuildNone();
}

PyObject* wndMgrAttachIcon(PyObject*, PyObject* args) {
  // Width and height are read as ints but passed on as uint8_t, so the usable range is 0 to 255;
  // 256 would arrive as 0.
  int type = 0, index = 0, slot = 0, width = 0, height = 0;
  if (!Manager() || !ReadArgs(args, 0, &type, &index, &slot, &width, &height)) return Py_BuildException();
  Manager()->AttachIcon(type, index, slot, static_cast<uint8_t>(width), static_cast<uint8_t>(height));
  return Py_BuildNone();
}

PyObject* wndMgrDeattachIcon(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  Manager()->DeattachIcon();
  return Py_BuildNone();
}

PyObject* wndMgrSetAttachingFlag(PyObject*, PyObject* args) {
  int flag = 0;
  if (!Manager() || !ReadArgs(args, 0, &flag)) return Py_BuildException();
  Manager()->SetAttachingFlag(flag);
  return Py_BuildNone();
}

PyObject* wndMgrUnlock(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  Manager()->UnlockWindow();
  return Py_BuildNone();
}

PyObject* wndMgrClearWheelTopWindow(PyObject*, PyObject*) {
  if (!Manager()) return Py_BuildException();
  Manager()->ClearWheelTopWindow();
  return Py_BuildNone();
}

PyObject* wndMgrGetHyperlink(PyObject*, PyObject*) {
  char text[1024];
  // Asks for at most 1023 characters, which leaves the last byte of the buffer for the terminator
  // written next.
  const int length = CGraphicTextInstance::Hyperlink_GetText(text, 1023);
  // A length from 1 to 1023 ends the text at that position: 5 puts the terminator in text[5].
  // Zero, a negative length or one beyond the buffer puts it at the start and gives an empty text.
  // This also guards the index itself.
  text[length > 0 && length < 1024 ? length : 0] = '\0';
  return ZibarPy_BuildValue("s", text);
}

PyObject* wndMgrSetOutlineFlag(PyObject*, PyObject* args) {
  int flag = 0;
  if (!ReadArgs(args, 0, &flag)) return Py_BuildException();
  // A global flag and not a setting of the manager, so this call works before a manager exists.
  g_bOutlineBoxEnable = flag;
  return Py_BuildNone();
}

PyObject* wndMgrShowOverInWindowName(PyObject*, PyObject* args) {
  int flag = 0;
  if (!ReadArgs(args, 0, &flag)) return Py_BuildException();
  // The method table lists this function twice, as "ShowOverInWindowName" and as "Over", and both
  // set the same global flag.
  g_bShowOverInWindowName = flag;
  return Py_BuildNone();
}

// ---- registration ---------------------------------------------------------------------------

// (handler, layer name) -> the new window's handle; 0 when there is no such layer.
template <typename TWindow, TWindow* (UI::CWindowManager::*Make)(PyObject*, const char*), uint32_t Kind>
PyObject* RegisterKind(PyObject*, PyObject* args) {
  // TWindow is named so that Make's return type can be spelled exactly. Kind must be the bit that
  // belongs to TWindow: later calls cast the window by this bit alone, so a wrong pairing in the
  // method table compiles and then misreads the object.
  PyObject* handler = nullptr;
  char* layer = nullptr;
  if (!Manager() || !ReadArgs(args, 0, &handler, &layer)) return Py_BuildException();
  // The result is converted to CWindow* before it is registered, which is the pointer type
  // GetWindowArg reads back and casts from.
  CWindow* window = (Manager()->*Make)(handler, layer);
  // A null window is not registered. The script gets 0, which later calls answer with None instead
  // of an exception.
  return Py_BuildHandle(window ? CScriptHandleRegistry::Instance().Register(window, Kind) : 0);
}

// ---- every window ---------------------------------------------------------------------------

PyObject* wndMgrDestroy(PyObject*, PyObject* args) {
  // A handle whose window went with the window manager is quietly let be; destroying a destroyed
  // window again changes nothing.
  CWindow* window = nullptr;
  // A refused lookup leaves an exception pending. It has to be cleared, since returning None with
  // an exception still set would make it surface at some later, unrelated point in the script.
  if (PyTuple_GetHandle(args, 0, WINDOW_HANDLES_ANY, &window) != SCRIPT_HANDLE_FOUND || !Manager()) {
    PyErr_Clear();
    return Py_BuildException();
  }
  Manager()->DestroyWindow(window);
  return Py_BuildNone();
}

// Pairs a word the scripts pass to AddFlag with the window flag it switches on.
struct SFlagWord {
  const char* word;
  uint32_t flag;
};

// Compared without regard to case but otherwise exactly as spelled here, including "dragable". The
// word "ltr" is missing because it removes a flag instead of adding one; wndMgrAddFlag handles it
// after the table.
constexpr SFlagWord kFlagWords[] = {
    {"movable", CWindow::FLAG_MOVABLE},
    {"limit", CWindow::FLAG_LIMIT},
    {"dragable", CWindow::FLAG_DRAGABLE},
    {"attach", CWindow::FLAG_ATTACH},
    {"restrict_x", CWindow::FLAG_RESTRICT_X},
    {"restrict_y", CWindow::FLAG_RESTRICT_Y},
    {"float", CWindow::FLAG_FLOAT},
    {"not_pick", CWindow::FLAG_NOT_PICK},
    {"ignore_size", CWindow::FLAG_IGNORE_SIZE},
    {"rtl", CWindow::FLAG_RTL},
};

PyObject* wndMgrAddFlag(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  char* word = nullptr;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &word)) return Py_BuildException();
  // An empty word is accepted silently. Without this line it would match nothing and be logged as
  // an unknown flag.
  if (!*word) return Py_BuildNone();
  for (const SFlagWord& entry : kFlagWords) {
    if (strcasecmp(word, entry.word) == 0) {
      w.window->AddFlag(entry.flag);
      return Py_BuildNone();
    }
  }
  // Reached when no table word matched. "LTR" clears FLAG_RTL and so undoes an earlier "rtl". Any
  // other word is logged, and the script still gets None.
  if (strcasecmp(word, "ltr") == 0)
    w.window->RemoveFlag(CWindow::FLAG_RTL);
  else
    TraceError("Unknown window flag %s", word);
  return Py_BuildNone();
}

PyObject* wndMgrIsRTL(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  return BuildBool(w.window->IsFlag(CWindow::FLAG_RTL));
}

PyObject* wndMgrSetName(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  char* name = nullptr;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &name)) return Py_BuildException();
  w.window->SetName(name);
  return Py_BuildNone();
}

PyObject* wndMgrGetName(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // Built from a C string, so a name ends at its first NUL byte. GetText below returns the full
  // length instead.
  return ZibarPy_BuildValue("s", w.window->GetName().c_str());
}

PyObject* wndMgrSetTop(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  Manager()->SetTop(w.window);
  return Py_BuildNone();
}

PyObject* wndMgrIsShow(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  return BuildBool(w.window->IsShow());
}

// Both handles are resolved before anything moves, so a bad second handle leaves the window where
// it was. With a panel that holds a list that holds a row, SetParent(panel, row) answers None: the
// row is a descendant of the panel, found because IsChild is asked to search all the way down.
PyObject* wndMgrSetParent(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  const auto parent = GetWindowArg(args, WINDOW_HANDLES_ANY, 1);
  if (!parent.window) return parent.answer;
  // A window under itself or under its own descendant would make the tree a loop.
  if (parent.window == w.window || w.window->IsChild(parent.window, true)) return Py_BuildException();
  Manager()->SetParent(w.window, parent.window);
  return Py_BuildNone();
}

PyObject* wndMgrSetPickAlways(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  Manager()->SetPickAlways(w.window);
  return Py_BuildNone();
}

PyObject* wndMgrIsFocus(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // Compares with the one window the manager holds as active. An active child does not make its
  // parent count as focused.
  return BuildBool(Manager()->GetActivateWindow() == w.window);
}

PyObject* wndMgrSetFocus(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  Manager()->ActivateWindow(w.window);
  return Py_BuildNone();
}

// The handle is optional. With none, or with 0, whichever window is active loses the focus. With a
// handle, the focus is dropped only if that very window has it, so a dialog that closes late
// cannot take the focus away from the window that got it meanwhile.
PyObject* wndMgrKillFocus(PyObject*, PyObject* args) {
  if (!Manager()) return Py_BuildException();
  PyObject* item = nullptr;
  if (PyTuple_GetObject(args, 0, &item)) {
    CWindow* window = nullptr;
    switch (PyTuple_GetHandle(args, 0, WINDOW_HANDLES_ANY, &window)) {
      case SCRIPT_HANDLE_FOUND:
        // Another window is active: answer None and leave its focus alone.
        if (Manager()->GetActivateWindow() != window) return Py_BuildNone();
        break;
      case SCRIPT_HANDLE_ZERO:
        break;
      case SCRIPT_HANDLE_BAD:
        return Py_BuildException();
      case SCRIPT_HANDLE_REFUSED:
        RaiseRefused(args, 0);
        // RaiseRefused has set the exception, and null is what makes Python raise it.
        return nullptr;
    }
  }
  Manager()->DeactivateWindow();
  return Py_BuildNone();
}

PyObject* wndMgrLock(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  Manager()->LockWindow(w.window);
  return Py_BuildNone();
}

PyObject* wndMgrSetWindowSize(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int width = 0, height = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &width, &height)) return Py_BuildException();
  w.window->SetSize(width, height);
  return Py_BuildNone();
}

PyObject* wndMgrSetWindowPosition(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int x = 0, y = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &x, &y)) return Py_BuildException();
  w.window->SetPosition(x, y);
  return Py_BuildNone();
}

PyObject* wndMgrGetWindowWidth(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  return BuildInt(w.window->GetWidth());
}

PyObject* wndMgrGetWindowHeight(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  return BuildInt(w.window->GetHeight());
}

PyObject* wndMgrGetWindowLocalPosition(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // The position the window itself holds. GetWindowGlobalPosition reads the corner of its
  // rectangle instead, so the two can differ for the same window.
  return BuildPair(w.window->GetPositionX(), w.window->GetPositionY());
}

PyObject* wndMgrGetWindowGlobalPosition(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  return BuildPair(w.window->GetRect().left, w.window->GetRect().top);
}

PyObject* wndMgrGetWindowRect(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // The answer is left, top, width, height, and not four edges. With left 2147483640 and right
  // wrapped to -2147483640, the 64-bit difference is -4294967280, and narrowing it to int gives
  // 16, the true width. A subtraction in 32 bits would overflow on the way.
  const RECT& r = w.window->GetRect();
  // The differences in 64 bits: a rectangle that wrapped round the ends of int still gives its size.
  return ZibarPy_BuildValue("(iiii)", static_cast<int>(r.left), static_cast<int>(r.top),
                            static_cast<int>(int64_t{r.right} - r.left),
                            static_cast<int>(int64_t{r.bottom} - r.top));
}

PyObject* wndMgrSetWindowHorizontalAlign(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int align = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &align)) return Py_BuildException();
  // Takes the HORIZONTAL_ALIGN constants 0 to 2. The text line call SetHorizontalAlign uses
  // another set of numbers.
  w.window->SetHorizontalAlign(align);
  return Py_BuildNone();
}

PyObject* wndMgrSetWindowVerticalAlign(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int align = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &align)) return Py_BuildException();
  w.window->SetVerticalAlign(align);
  return Py_BuildNone();
}

PyObject* wndMgrGetChildCount(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  return BuildInt(static_cast<int64_t>(w.window->GetChildCount()));
}

PyObject* wndMgrIsPickedWindow(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // True for the pointed window itself and not for its parents. IsIn can include descendants.
  return BuildBool(Manager()->GetPointWindow() == w.window);
}

PyObject* wndMgrIsIn(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  // Off by default, so IsIn(handle) gives the same answer as IsPickedWindow(handle).
  bool withChildren = false;
  if (!w.window) return w.answer;
  if (!ReadOptionalArg(args, 1, &withChildren)) return Py_BuildException();
  // May be null when the mouse is over no window; the test for point keeps null from being passed
  // to IsChild. With the second argument set, a button inside a panel makes IsIn true for the
  // panel.
  CWindow* point = Manager()->GetPointWindow();
  return BuildBool(point == w.window || (withChildren && point && w.window->IsChild(point, true)));
}

PyObject* wndMgrGetMouseLocalPosition(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  int64_t x = 0, y = 0;
  w.window->GetMouseLocalPosition(&x, &y);
  return BuildPair(x, y);
}

PyObject* wndMgrSetLimitBias(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  // The order is left, right, top, bottom, and differs from the left, top, right, bottom of
  // SetClippingMaskRect and SetRenderingRect.
  int left = 0, right = 0, top = 0, bottom = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &left, &right, &top, &bottom)) return Py_BuildException();
  w.window->SetLimitBias(left, right, top, bottom);
  return Py_BuildNone();
}

PyObject* wndMgrUpdateRect(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  w.window->UpdateRect();
  return Py_BuildNone();
}

PyObject* wndMgrSetClippingMaskRect(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &left, &top, &right, &bottom)) return Py_BuildException();
  w.window->SetClippingMaskRect(RECT{left, top, right, bottom});
  return Py_BuildNone();
}

PyObject* wndMgrSetClippingMaskWindow(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // The mask is resolved second, and nothing is set until both windows are known. As the lookup
  // happens once, the call passes on a window pointer and not a handle.
  const auto mask = GetWindowArg(args, WINDOW_HANDLES_ANY, 1);
  if (!mask.window) return mask.answer;
  w.window->SetClippingMaskWindow(mask.window);
  return Py_BuildNone();
}

PyObject* wndMgrSetWheelTopWindow(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  Manager()->SetWheelTopWindow(w.window);
  return Py_BuildNone();
}

PyObject* wndMgrSetInsideRender(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  // Read as a bool by its own overload, unlike the text line flags, which are read as ints.
  bool flag = false;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &flag)) return Py_BuildException();
  w.window->SetInsideRender(flag);
  return Py_BuildNone();
}

PyObject* wndMgrSetRenderingRect(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &left, &top, &right, &bottom)) return Py_BuildException();
  w.window->SetRenderingRect(left, top, right, bottom);
  return Py_BuildNone();
}

PyObject* wndMgrGetRenderBox(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // Not initialised here: GetRenderBox is relied on to fill all four fields before BuildRect reads
  // them.
  RECT box;
  w.window->GetRenderBox(&box);
  return BuildRect(box);
}

// ---- slot windows ---------------------------------------------------------------------------

using UI::CSlotWindow;

PyObject* wndMgrAppendSlot(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0, x = 0, y = 0, width = 0, height = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index, &x, &y, &width, &height)) return Py_BuildException();
  w.window->AppendSlot(index, x, y, width, height);
  return Py_BuildNone();
}

// 65536 cells. A grid of 256 x 256 is just accepted, while 257 x 256 makes 65792 and is refused.
constexpr int64_t kMaxGridCells = 1 << 16;

PyObject* wndMgrArrangeSlot(PyObject*, PyObject* args) {
  // The handle is resolved twice. The first pass takes any window, so a bad or dead handle gets
  // its usual answer without a log line. If the second pass then fails, the handle is known to be
  // a live window of another kind, and that alone is logged.
  const auto any = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!any.window) return any.answer;
  const auto w = GetWindowArg<UI::CGridSlotWindow>(args, WINDOW_HANDLE_GRID_SLOT);
  if (!w.window) {
    TraceError("wndMgr.ArrangeSlot : not a grid window");
    return w.answer;
  }
  // The start index comes first, then count, size and blank, each as a horizontal and vertical
  // pair.
  int start = 0, xCount = 0, yCount = 0, xSize = 0, ySize = 0, xBlank = 0, yBlank = 0;
  if (!ReadArgs(args, 1, &start, &xCount, &yCount, &xSize, &ySize, &xBlank, &yBlank))
    return Py_BuildException();
  // A slot is made for every cell: a negative count would ask for billions of them.
  if (xCount < 0 || yCount < 0 || int64_t(xCount) * yCount > kMaxGridCells)
    return Py_BuildException("wndMgr.ArrangeSlot : %d x %d cells refused", xCount, yCount);
  // The cells' positions and the grid's size are 32-bit coordinates.
  const auto fits = [](int64_t count, int64_t size, int64_t blank) {
    // Five cells of size 32 with a blank of 2 take 5 * 34 = 170. The blank after the last cell is
    // counted too. The lambda's 64-bit parameters keep the product exact: even a count of
    // 2147483647, which can get here when the other count is 0, stays within 64 bits. Negative
    // blanks are allowed as long as the extent fits.
    const int64_t extent = count * (size + blank);
    return extent >= INT32_MIN && extent <= INT32_MAX;
  };
  // Both directions are tested before the window is touched, so a refused layout leaves the old
  // grid in place.
  if (!fits(xCount, xSize, xBlank) || !fits(yCount, ySize, yBlank))
    return Py_BuildException("wndMgr.ArrangeSlot : %d x %d cells of %d+%d x %d+%d pixels refused", xCount,
                             yCount, xSize, xBlank, ySize, yBlank);
  w.window->ArrangeGridSlot(start, xCount, yCount, xSize, ySize, xBlank, yBlank);
  return Py_BuildNone();
}

PyObject* wndMgrClearSlot(PyObject* self, PyObject* args) {
  // Does the same as naming the template in the method table, as DeactivateSlot does there.
  return SlotIndex<&CSlotWindow::ClearSlot>(self, args);
}

PyObject* wndMgrHasSlot(PyObject* self, PyObject* args) {
  return SlotIndexBool<&CSlotWindow::HasSlot>(self, args);
}

// Image handles come from other modules (item icons and the like) as registry ids of images.
PyObject* wndMgrSetSlot(PyObject*, PyObject* args) {
  // The items are handle, slot index, item index, width, height, image handle and an optional
  // colour tuple. All of them are read before SetSlot runs, so a refused image or colour leaves
  // the slot as it was.
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0, itemIndex = 0, width = 0, height = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index, &itemIndex, &width, &height)) return Py_BuildException();
  CGraphicImage* image = nullptr;
  switch (PyTuple_GetHandle(args, 5, SCRIPT_HANDLE_IMAGE, &image)) {
    case SCRIPT_HANDLE_FOUND:
    // Handle 0 is allowed and passes a null image to SetSlot.
    case SCRIPT_HANDLE_ZERO:
      break;
    case SCRIPT_HANDLE_BAD:
      return Py_BuildException();
    case SCRIPT_HANDLE_REFUSED:
      // The registry's own exception is left standing. RaiseRefused would word it in terms of
      // windows, and this item is an image.
      return nullptr;
  }
  // Used when the script gives no colour tuple.
  D3DXCOLOR colour(1.0f, 1.0f, 1.0f, 1.0f);
  PyObject* tuple = nullptr;
  if (PyTuple_GetObject(args, 6, &tuple)) {
    // The type is tested before the size, because PyTuple_Size on another object fails and sets an
    // error. The four components are then read as items 0 to 3 of the inner tuple, straight into
    // colour; a failure halfway returns before the half-filled colour is used.
    if (!PyTuple_Check(tuple) || PyTuple_Size(tuple) != 4 ||
        !ReadArgs(tuple, 0, &colour.r, &colour.g, &colour.b, &colour.a))
      return Py_BuildException();
  }
  // Width and height keep their low byte, as in AttachIcon, so they are meant to stay within 0 to
  // 255.
  w.window->SetSlot(index, itemIndex, static_cast<uint8_t>(width), static_cast<uint8_t>(height), image,
                    colour);
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotCount(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0, count = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index, &count)) return Py_BuildException();
  w.window->SetSlotCount(index, count);
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotCountNew(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  // The grade comes before the count, so the count moves from item 2 in SetSlotCount to item 3
  // here.
  int index = 0, grade = 0, count = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index, &grade, &count)) return Py_BuildException();
  w.window->SetSlotCountNew(index, grade, count);
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotCoolTime(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  float coolTime = 0.0f, elapsed = 0.0f;
  if (!w.window) return w.answer;
  // The elapsed time may be left out and is then 0. If it is present but unreadable the whole call
  // is given up, and the slot keeps its earlier cool time.
  if (!ReadArgs(args, 1, &index, &coolTime) || !ReadOptionalArg(args, 3, &elapsed))
    return Py_BuildException();
  w.window->SetSlotCoolTime(index, coolTime, elapsed);
  return Py_BuildNone();
}

PyObject* wndMgrActivateSlot(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  D3DXCOLOR colour(1.0f, 1.0f, 1.0f, 1.0f);
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  // Lets the loop treat the four fields as items 2 to 5. Each may be missing and then stays at
  // 1.0: ActivateSlot(handle, 3, 0.5) gives the colour (0.5, 1, 1, 1). Components can be left off
  // from the end only, because they are told apart by position.
  float* components[] = {&colour.r, &colour.g, &colour.b, &colour.a};
  for (int i = 0; i < 4; ++i)
    if (!ReadOptionalArg(args, 2 + i, components[i])) return Py_BuildException();
  w.window->ActivateSlot(index, colour);
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotBaseImage(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  char* path = nullptr;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  if (!w.window) return w.answer;
  // All four colour components are required here; the zeros above just initialise the variables.
  if (!ReadArgs(args, 1, &path, &r, &g, &b, &a)) return Py_BuildException();
  w.window->SetSlotBaseImage(path, r, g, b, a);
  return Py_BuildNone();
}

PyObject* wndMgrSetSlotLevelImage(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  char* path = nullptr;
  if (!w.window) return w.answer;
  // The image is named by its path and not by a handle as in SetSlot, so the resource manager has
  // to exist.
  if (!ReadArgs(args, 1, &index, &path) || !CResourceManager::ms_singleton) return Py_BuildException();
  CResource* resource = CResourceManager::Instance().GetResourcePointer(path);
  // The path may lead to a resource of another class. The type test must stay ahead of the
  // static_cast below, which checks nothing itself.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return Py_BuildException();
  w.window->SetSlotLevelImage(index, static_cast<CGraphicImage*>(resource));
  return Py_BuildNone();
}

PyObject* wndMgrGetSelectedSlotCount(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  if (!w.window) return w.answer;
  return BuildInt(static_cast<int64_t>(w.window->GetSelectedSlotCount()));
}

PyObject* wndMgrGetSlotCount(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  if (!w.window) return w.answer;
  return BuildInt(static_cast<int64_t>(w.window->GetSlotCount()));
}

PyObject* wndMgrGetSelectedSlotNumber(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int position = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &position)) return Py_BuildException();
  // The position counts among the selected slots, and the answer is a slot number. A negative
  // position turns into a large unsigned one: -1 is asked for as 4294967295.
  return BuildInt(static_cast<int>(w.window->GetSelectedSlotNumber(static_cast<uint32_t>(position))));
}

PyObject* wndMgrIsSelectedSlot(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  return BuildBool(w.window->isSelectedSlot(index));
}

PyObject* wndMgrIsActivatedSlot(PyObject* self, PyObject* args) {
  return SlotIndexBool<&CSlotWindow::IsActivatedSlot>(self, args);
}

PyObject* wndMgrGetSlotCoolTime(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  float elapsed = 0.0f;
  // Kept as a statement of its own. Inside the argument list below, elapsed could be read before
  // the call had filled it, since the order in which arguments are evaluated is not fixed.
  const float coolTime = w.window->GetSlotCoolTime(index, &elapsed);
  return ZibarPy_BuildValue("(ff)", coolTime, elapsed);
}

PyObject* wndMgrSetCoverButton(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  char *up = nullptr, *over = nullptr, *down = nullptr, *disable = nullptr;
  bool left = false, right = false;
  if (!w.window) return w.answer;
  // All seven items are required, including both flags. The four names go in the order up, over,
  // down, disable.
  if (!ReadArgs(args, 1, &index, &up, &over, &down, &disable, &left, &right)) return Py_BuildException();
  w.window->SetCoverButton(index, up, over, down, disable, left, right);
  return Py_BuildNone();
}

PyObject* wndMgrSetAlwaysRenderCoverButton(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  int index = 0;
  bool flag = false;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index, &flag)) return Py_BuildException();
  w.window->SetAlwaysRenderCoverButton(index, flag);
  return Py_BuildNone();
}

PyObject* wndMgrAppendSlotButton(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CSlotWindow>(args, WINDOW_HANDLES_SLOT);
  char *up = nullptr, *over = nullptr, *down = nullptr;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &up, &over, &down)) return Py_BuildException();
  w.window->AppendSlotButton(up, over, down);
  return Py_BuildNone();
}

// ---- bars, text lines and number lines --------------------------------------------------------

using UI::CNumberLine;
using UI::CTextLine;

PyObject* wndMgrSetColor(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  // Unsigned, because a packed colour with its top byte set, such as 0xFF000000, is beyond the
  // range of int.
  unsigned int colour[3] = {0, 0, 0};
  if (!w.window) return w.answer;
  // A CBar3D takes three colours, any other window one. The class is asked through IsType instead
  // of the handle's kind. One colour for a 3D bar answers None and changes nothing.
  if (w.window->IsType(UI::CBar3D::Type())) {
    if (!ReadArgs(args, 1, &colour[0], &colour[1], &colour[2])) return Py_BuildException();
    static_cast<UI::CBar3D*>(w.window)->SetColor(colour[0], colour[1], colour[2]);
  } else {
    if (!ReadArgs(args, 1, &colour[0])) return Py_BuildException();
    w.window->SetColor(colour[0]);
  }
  return Py_BuildNone();
}

PyObject* wndMgrSetMax(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  int count = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &count)) return Py_BuildException();
  w.window->SetMax(count);
  return Py_BuildNone();
}

PyObject* wndMgrSetHorizontalAlign(PyObject*, PyObject* args) {
  // For text lines only, with the TEXT_HORIZONTAL_ALIGN constants. A number line has its own two
  // calls below.
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  int align = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &align)) return Py_BuildException();
  w.window->SetHorizontalAlign(align);
  return Py_BuildNone();
}

PyObject* wndMgrSetVerticalAlign(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  int align = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &align)) return Py_BuildException();
  w.window->SetVerticalAlign(align);
  return Py_BuildNone();
}

PyObject* wndMgrSetFontColor(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  if (!w.window) return w.answer;
  // The size includes the handle. Two items mean one packed colour, four mean red, green and blue
  // as floats. Three or five items fit neither form and answer None.
  switch (PyTuple_Size(args)) {
    case 2: {
      unsigned int argb = 0;
      if (!ReadArgs(args, 1, &argb)) return Py_BuildException();
      // The cast to DWORD matches the overload for a packed colour; the other one takes three
      // floats.
      w.window->SetFontColor(static_cast<DWORD>(argb));
      return Py_BuildNone();
    }
    case 4: {
      float r = 0.0f, g = 0.0f, b = 0.0f;
      if (!ReadArgs(args, 1, &r, &g, &b)) return Py_BuildException();
      w.window->SetFontColor(r, g, b);
      return Py_BuildNone();
    }
    default:
      return Py_BuildException();
  }
}

PyObject* wndMgrSetLimitWidth(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  float width = 0.0f;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &width)) return Py_BuildException();
  w.window->SetLimitWidth(width);
  return Py_BuildNone();
}

PyObject* wndMgrGetText(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  if (!w.window) return w.answer;
  const std::string& text = w.window->GetText();
  // Copies by length, so NUL bytes inside the text survive. The "s" format used for window names
  // would stop at the first one.
  return PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* wndMgrGetTextSize(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  if (!w.window) return w.answer;
  int width = 0, height = 0;
  w.window->GetTextSize(&width, &height);
  return BuildPair(width, height);
}

PyObject* wndMgrGetCursorPosition(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  if (!w.window) return w.answer;
  return BuildInt(w.window->GetCursorPosition());
}

PyObject* wndMgrSetFixedRenderPos(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  int x = 0, y = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &x, &y)) return Py_BuildException();
  // Positions are kept to 16 bits: 65535 is the largest that arrives unchanged, 65536 becomes 0
  // and -1 becomes 65535.
  w.window->SetFixedRenderPos(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  return Py_BuildNone();
}

PyObject* wndMgrGetRenderPos(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CTextLine>(args, WINDOW_HANDLE_TEXT_LINE);
  if (!w.window) return w.answer;
  // The counterpart of SetFixedRenderPos, also in 16 bits, so the pair has no negative numbers.
  uint16_t x = 0, y = 0;
  w.window->GetRenderPos(&x, &y);
  return BuildPair(x, y);
}

PyObject* wndMgrSetNumberHorizontalAlignCenter(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CNumberLine>(args, WINDOW_HANDLE_NUMBER_LINE);
  if (!w.window) return w.answer;
  // The alignment is fixed by the name of the call and takes no argument, so the scripts need no
  // constant for it.
  w.window->SetHorizontalAlign(CNumberLine::ALIGN_CENTER);
  return Py_BuildNone();
}

PyObject* wndMgrSetNumberHorizontalAlignRight(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CNumberLine>(args, WINDOW_HANDLE_NUMBER_LINE);
  if (!w.window) return w.answer;
  w.window->SetHorizontalAlign(CNumberLine::ALIGN_RIGHT);
  return Py_BuildNone();
}

// ---- image windows --------------------------------------------------------------------------

using UI::CAniImageBox;
using UI::CExpandedImageBox;
using UI::CImageBox;
using UI::CMarkBox;

PyObject* wndMgrLoadImage(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CImageBox>(args, WINDOW_HANDLES_IMAGE_BOX);
  char* path = nullptr;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &path)) return Py_BuildException();
  // A failed load is reported with its path. LoadImageCaptcha fails without a message.
  if (!w.window->LoadImageA(path)) return Py_BuildException("Failed to load image (filename: %s)", path);
  return Py_BuildNone();
}

PyObject* wndMgrUnloadImage(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CImageBox>(args, WINDOW_HANDLES_IMAGE_BOX);
  if (!w.window) return w.answer;
  // The instance goes first. The size is read after that and set again, and the rectangle is
  // recomputed last, when the size has settled.
  w.window->OnDestroyInstance();
  w.window->SetSize(w.window->GetWidth(), w.window->GetHeight());
  w.window->UpdateRect();
  return Py_BuildNone();
}

PyObject* wndMgrGetWidth(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CImageBox>(args, WINDOW_HANDLES_IMAGE_BOX);
  if (!w.window) return w.answer;
  // Asks the same GetWidth as GetWindowWidth but admits image boxes only; any other live window
  // gets None.
  return BuildInt(w.window->GetWidth());
}

PyObject* wndMgrGetHeight(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CImageBox>(args, WINDOW_HANDLES_IMAGE_BOX);
  if (!w.window) return w.answer;
  return BuildInt(w.window->GetHeight());
}

PyObject* wndMgrSetRotation(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CExpandedImageBox>(args, WINDOW_HANDLE_EXPANDED_IMAGE_BOX);
  float degrees = 0.0f;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &degrees)) return Py_BuildException();
  w.window->SetRotation(degrees);
  return Py_BuildNone();
}

// Other windows are left alone, without complaint.
PyObject* wndMgrSetRenderingMode(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int mode = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &mode)) return Py_BuildException();
  // The mode has to be readable even for a window that then ignores it. The cast depends on this
  // type test, since the handle was accepted as any window.
  if (w.window->IsType(CExpandedImageBox::Type()))
    static_cast<CExpandedImageBox*>(w.window)->SetRenderingMode(mode);
  return Py_BuildNone();
}

PyObject* wndMgrLoadImageCaptcha(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CExpandedImageBox>(args, WINDOW_HANDLE_EXPANDED_IMAGE_BOX);
  char* text = nullptr;
  if (!w.window) return w.answer;
  // Missing text and text that does not load give the same answer, so the script cannot tell them
  // apart.
  if (!ReadArgs(args, 1, &text) || !w.window->LoadImageFromBase64(text)) return Py_BuildException();
  return Py_BuildNone();
}

PyObject* wndMgrSetDelay(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CAniImageBox>(args, WINDOW_HANDLE_ANI_IMAGE_BOX);
  float delay = 0.0f;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &delay)) return Py_BuildException();
  // The script gives a float and the box takes an int: 3.7 becomes 3, and NaN becomes 0 through
  // Truncate instead of an undefined cast.
  w.window->SetDelay(Truncate(delay));
  return Py_BuildNone();
}

PyObject* wndMgrResetFrame(PyObject*, PyObject* args) {
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  if (!w.window) return w.answer;
  // Windows that are not animated answer None and stay unchanged, so a script can call this on any
  // window it holds.
  if (w.window->IsType(CAniImageBox::Type())) static_cast<CAniImageBox*>(w.window)->ResetFrame();
  return Py_BuildNone();
}

PyObject* wndMgrMarkBoxSetIndex(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CMarkBox>(args, WINDOW_HANDLE_MARK_BOX);
  int index = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  w.window->SetIndex(index);
  return Py_BuildNone();
}

PyObject* wndMgrMarkBoxSetScale(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CMarkBox>(args, WINDOW_HANDLE_MARK_BOX);
  float scale = 0.0f;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &scale)) return Py_BuildException();
  w.window->SetScale(scale);
  return Py_BuildNone();
}

// ---- render-target windows -------------------------------------------------------------------

PyObject* wndMgrSetRenderTarget(PyObject*, PyObject* args) {
  // Any window is accepted; only a render-target window binds the index.
  const auto w = GetWindowArg(args, WINDOW_HANDLES_ANY);
  int index = 0;
  if (!w.window) return w.answer;
  if (!ReadArgs(args, 1, &index)) return Py_BuildException();
  const CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  // The registered kind is tested here, not IsType as in SetRenderingMode. The bit was set by
  // RegisterRenderTarget, which makes a CUiRenderTarget, and that makes the cast valid.
  if (registry.GetKind(registry.GetId(w.window)) & WINDOW_HANDLE_RENDER_TARGET)
    static_cast<UI::CUiRenderTarget*>(w.window)->SetRenderTarget(index);
  return Py_BuildNone();
}

// ---- buttons --------------------------------------------------------------------------------

using UI::CButton;

// The getter is a template argument, so three table entries share this body. Its type is spelled
// out, so only const getters that return a C string fit.
template <const char* (CButton::*Get)() const>
PyObject* VisualFileName(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<CButton>(args, WINDOW_HANDLES_BUTTON);
  if (!w.window) return w.answer;
  return ZibarPy_BuildValue("s", (w.window->*Get)());
}

PyObject* wndMgrSetRestrictMovementArea(PyObject*, PyObject* args) {
  const auto w = GetWindowArg<UI::CDragButton>(args, WINDOW_HANDLE_DRAG_BUTTON);
  int x = 0, y = 0, width = 0, height = 0;
  if (!w.window) return w.answer;
  // The area is given as a corner and a size, not as four edges.
  if (!ReadArgs(args, 1, &x, &y, &width, &height)) return Py_BuildException();
  w.window->SetRestrictMovementArea(x, y, width, height);
  return Py_BuildNone();
}

// ---- the method table -----------------------------------------------------------------------

constexpr uint32_t kAny = WINDOW_HANDLES_ANY;
// These short names keep the method table readable. Each stands beside a class there, and the mask
// and the class must belong together, because GetWindowArg casts to the class after testing only
// the mask.
constexpr uint32_t kSlot = WINDOW_HANDLES_SLOT;
// A mask of a single kind; kSlot, kImage and kButton come from the group masks instead.
constexpr uint32_t kText = WINDOW_HANDLE_TEXT_LINE;
constexpr uint32_t kNumber = WINDOW_HANDLE_NUMBER_LINE;
constexpr uint32_t kImage = WINDOW_HANDLES_IMAGE_BOX;
constexpr uint32_t kAni = WINDOW_HANDLE_ANI_IMAGE_BOX;
constexpr uint32_t kMark = WINDOW_HANDLE_MARK_BOX;
constexpr uint32_t kButton = WINDOW_HANDLES_BUTTON;

using M = UI::CWindowManager;

// Maps script names to functions. Every row uses METH_VARARGS because the handlers read their
// arguments from a tuple. Some names differ from what they run: "IsDown" asks IsPressed, and
// "MarkBox_SetImageFilename" calls LoadImageA. The table is static since Python's function objects
// keep pointing into it, and the row of nulls at the end stops the scan, so new rows go above it.
PyMethodDef s_wndMgrMethods[] = {
    // manager-wide
    {"SetMouseHandler", wndMgrSetMouseHandler, METH_VARARGS, nullptr},
    {"SetScreenSize", wndMgrSetScreenSize, METH_VARARGS, nullptr},
    {"GetScreenWidth", wndMgrGetScreenWidth, METH_VARARGS, nullptr},
    {"GetScreenHeight", wndMgrGetScreenHeight, METH_VARARGS, nullptr},
    {"GetAspect", wndMgrGetAspect, METH_VARARGS, nullptr},
    {"GetMousePosition", wndMgrGetMousePosition, METH_VARARGS, nullptr},
    {"IsDragging", wndMgrIsDragging, METH_VARARGS, nullptr},
    {"OnceIgnoreMouseLeftButtonUpEvent", wndMgrOnceIgnoreMouseLeftButtonUpEvent, METH_VARARGS, nullptr},
    {"AttachIcon", wndMgrAttachIcon, METH_VARARGS, nullptr},
    {"DeattachIcon", wndMgrDeattachIcon, METH_VARARGS, nullptr},
    {"SetAttachingFlag", wndMgrSetAttachingFlag, METH_VARARGS, nullptr},
    {"Unlock", wndMgrUnlock, METH_VARARGS, nullptr},
    {"ClearWheelTopWindow", wndMgrClearWheelTopWindow, METH_VARARGS, nullptr},
    {"GetHyperlink", wndMgrGetHyperlink, METH_VARARGS, nullptr},
    {"SetOutlineFlag", wndMgrSetOutlineFlag, METH_VARARGS, nullptr},
    {"ShowOverInWindowName", wndMgrShowOverInWindowName, METH_VARARGS, nullptr},
    {"Over", wndMgrShowOverInWindowName, METH_VARARGS, nullptr},

    // registration
    {"Register", RegisterKind<CWindow, &M::RegisterWindow, WINDOW_HANDLE_WINDOW>, METH_VARARGS, nullptr},
    {"RegisterSlotWindow", RegisterKind<CSlotWindow, &M::RegisterSlotWindow, WINDOW_HANDLE_SLOT>,
     METH_VARARGS, nullptr},
    {"RegisterGridSlotWindow",
     RegisterKind<UI::CGridSlotWindow, &M::RegisterGridSlotWindow, WINDOW_HANDLE_GRID_SLOT>, METH_VARARGS,
     nullptr},
    {"RegisterTextLine", RegisterKind<CTextLine, &M::RegisterTextLine, WINDOW_HANDLE_TEXT_LINE>, METH_VARARGS,
     nullptr},
    {"RegisterMarkBox", RegisterKind<CMarkBox, &M::RegisterMarkBox, WINDOW_HANDLE_MARK_BOX>, METH_VARARGS,
     nullptr},
    {"RegisterImageBox", RegisterKind<CImageBox, &M::RegisterImageBox, WINDOW_HANDLE_IMAGE_BOX>, METH_VARARGS,
     nullptr},
    {"RegisterExpandedImageBox",
     RegisterKind<CExpandedImageBox, &M::RegisterExpandedImageBox, WINDOW_HANDLE_EXPANDED_IMAGE_BOX>,
     METH_VARARGS, nullptr},
    {"RegisterAniImageBox", RegisterKind<CAniImageBox, &M::RegisterAniImageBox, WINDOW_HANDLE_ANI_IMAGE_BOX>,
     METH_VARARGS, nullptr},
    {"RegisterButton", RegisterKind<CButton, &M::RegisterButton, WINDOW_HANDLE_BUTTON>, METH_VARARGS,
     nullptr},
    {"RegisterRadioButton",
     RegisterKind<UI::CRadioButton, &M::RegisterRadioButton, WINDOW_HANDLE_RADIO_BUTTON>, METH_VARARGS,
     nullptr},
    {"RegisterToggleButton",
     RegisterKind<UI::CToggleButton, &M::RegisterToggleButton, WINDOW_HANDLE_TOGGLE_BUTTON>, METH_VARARGS,
     nullptr},
    {"RegisterDragButton", RegisterKind<UI::CDragButton, &M::RegisterDragButton, WINDOW_HANDLE_DRAG_BUTTON>,
     METH_VARARGS, nullptr},
    {"RegisterBox", RegisterKind<UI::CBox, &M::RegisterBox, WINDOW_HANDLE_BOX>, METH_VARARGS, nullptr},
    {"RegisterBar", RegisterKind<UI::CBar, &M::RegisterBar, WINDOW_HANDLE_BAR>, METH_VARARGS, nullptr},
    {"RegisterLine", RegisterKind<UI::CLine, &M::RegisterLine, WINDOW_HANDLE_LINE>, METH_VARARGS, nullptr},
    {"RegisterBar3D", RegisterKind<UI::CBar3D, &M::RegisterBar3D, WINDOW_HANDLE_BAR3D>, METH_VARARGS,
     nullptr},
    {"RegisterNumberLine", RegisterKind<CNumberLine, &M::RegisterNumberLine, WINDOW_HANDLE_NUMBER_LINE>,
     METH_VARARGS, nullptr},
    {"RegisterRenderTarget",
     RegisterKind<UI::CUiRenderTarget, &M::RegisterRenderTarget, WINDOW_HANDLE_RENDER_TARGET>, METH_VARARGS,
     nullptr},

    // every window
    {"Destroy", wndMgrDestroy, METH_VARARGS, nullptr},
    {"AddFlag", wndMgrAddFlag, METH_VARARGS, nullptr},
    {"IsRTL", wndMgrIsRTL, METH_VARARGS, nullptr},
    {"SetName", wndMgrSetName, METH_VARARGS, nullptr},
    {"GetName", wndMgrGetName, METH_VARARGS, nullptr},
    {"SetTop", wndMgrSetTop, METH_VARARGS, nullptr},
    {"Show", CallNoArgs<CWindow, kAny, &CWindow::Show>, METH_VARARGS, nullptr},
    {"Hide", CallNoArgs<CWindow, kAny, &CWindow::Hide>, METH_VARARGS, nullptr},
    {"IsShow", wndMgrIsShow, METH_VARARGS, nullptr},
    {"SetParent", wndMgrSetParent, METH_VARARGS, nullptr},
    {"SetPickAlways", wndMgrSetPickAlways, METH_VARARGS, nullptr},
    {"IsFocus", wndMgrIsFocus, METH_VARARGS, nullptr},
    {"SetFocus", wndMgrSetFocus, METH_VARARGS, nullptr},
    {"KillFocus", wndMgrKillFocus, METH_VARARGS, nullptr},
    {"Lock", wndMgrLock, METH_VARARGS, nullptr},
    {"SetWindowSize", wndMgrSetWindowSize, METH_VARARGS, nullptr},
    {"SetWindowPosition", wndMgrSetWindowPosition, METH_VARARGS, nullptr},
    {"GetWindowWidth", wndMgrGetWindowWidth, METH_VARARGS, nullptr},
    {"GetWindowHeight", wndMgrGetWindowHeight, METH_VARARGS, nullptr},
    {"GetWindowLocalPosition", wndMgrGetWindowLocalPosition, METH_VARARGS, nullptr},
    {"GetWindowGlobalPosition", wndMgrGetWindowGlobalPosition, METH_VARARGS, nullptr},
    {"GetWindowRect", wndMgrGetWindowRect, METH_VARARGS, nullptr},
    {"SetWindowHorizontalAlign", wndMgrSetWindowHorizontalAlign, METH_VARARGS, nullptr},
    {"SetWindowVerticalAlign", wndMgrSetWindowVerticalAlign, METH_VARARGS, nullptr},
    {"GetChildCount", wndMgrGetChildCount, METH_VARARGS, nullptr},
    {"IsPickedWindow", wndMgrIsPickedWindow, METH_VARARGS, nullptr},
    {"IsIn", wndMgrIsIn, METH_VARARGS, nullptr},
    {"GetMouseLocalPosition", wndMgrGetMouseLocalPosition, METH_VARARGS, nullptr},
    {"SetLimitBias", wndMgrSetLimitBias, METH_VARARGS, nullptr},
    {"UpdateRect", wndMgrUpdateRect, METH_VARARGS, nullptr},
    {"SetClippingMaskRect", wndMgrSetClippingMaskRect, METH_VARARGS, nullptr},
    {"SetClippingMaskWindow", wndMgrSetClippingMaskWindow, METH_VARARGS, nullptr},
    {"SetWheelTopWindow", wndMgrSetWheelTopWindow, METH_VARARGS, nullptr},
    {"SetInsideRender", wndMgrSetInsideRender, METH_VARARGS, nullptr},
    {"SetRenderingRect", wndMgrSetRenderingRect, METH_VARARGS, nullptr},
    {"GetRenderBox", wndMgrGetRenderBox, METH_VARARGS, nullptr},
    {"EnableScissorRect", CallNoArgs<CWindow, kAny, &CWindow::EnableScissorRect>, METH_VARARGS, nullptr},
    {"DisableScissorRect", CallNoArgs<CWindow, kAny, &CWindow::DisableScissorRect>, METH_VARARGS, nullptr},
    {"IsScissorRectEnabled", AskBool<CWindow, kAny, &CWindow::IsScissorRectEnabled>, METH_VARARGS, nullptr},

    // slot windows
    {"AppendSlot", wndMgrAppendSlot, METH_VARARGS, nullptr},
    {"ArrangeSlot", wndMgrArrangeSlot, METH_VARARGS, nullptr},
    {"ClearSlot", wndMgrClearSlot, METH_VARARGS, nullptr},
    {"ClearAllSlot", CallNoArgs<CSlotWindow, kSlot, &CSlotWindow::ClearAllSlot>, METH_VARARGS, nullptr},
    {"HasSlot", wndMgrHasSlot, METH_VARARGS, nullptr},
    {"SetSlot", wndMgrSetSlot, METH_VARARGS, nullptr},
    {"SetSlotCount", wndMgrSetSlotCount, METH_VARARGS, nullptr},
    {"SetSlotCountNew", wndMgrSetSlotCountNew, METH_VARARGS, nullptr},
    {"SetSlotCoolTime", wndMgrSetSlotCoolTime, METH_VARARGS, nullptr},
    {"ActivateSlot", wndMgrActivateSlot, METH_VARARGS, nullptr},
    {"DeactivateSlot", SlotIndex<&CSlotWindow::DeactivateSlot>, METH_VARARGS, nullptr},
    {"EnableSlot", SlotIndex<&CSlotWindow::EnableSlot>, METH_VARARGS, nullptr},
    {"DisableSlot", SlotIndex<&CSlotWindow::DisableSlot>, METH_VARARGS, nullptr},
    {"ShowSlotBaseImage", SlotIndex<&CSlotWindow::ShowSlotBaseImage>, METH_VARARGS, nullptr},
    {"HideSlotBaseImage", SlotIndex<&CSlotWindow::HideSlotBaseImage>, METH_VARARGS, nullptr},
    {"SelectSlot", SlotIndex<&CSlotWindow::SelectSlot>, METH_VARARGS, nullptr},
    {"LockSlot", SlotIndex<&CSlotWindow::LockSlot>, METH_VARARGS, nullptr},
    {"UnlockSlot", SlotIndex<&CSlotWindow::UnlockSlot>, METH_VARARGS, nullptr},
    {"SetCantMouseEventSlot", SlotIndex<&CSlotWindow::SetCantMouseEventSlot>, METH_VARARGS, nullptr},
    {"SetCanMouseEventSlot", SlotIndex<&CSlotWindow::SetCanMouseEventSlot>, METH_VARARGS, nullptr},
    {"SetUnusableSlotOnTopWnd", SlotIndex<&CSlotWindow::SetUnusableSlotOnTopWnd>, METH_VARARGS, nullptr},
    {"SetUsableSlotOnTopWnd", SlotIndex<&CSlotWindow::SetUsableSlotOnTopWnd>, METH_VARARGS, nullptr},
    {"SetSlotType", SlotValue<&CSlotWindow::SetSlotType>, METH_VARARGS, nullptr},
    {"SetSlotStyle", SlotValue<&CSlotWindow::SetSlotStyle>, METH_VARARGS, nullptr},
    {"SetUseMode", SlotValue<&CSlotWindow::SetUseMode>, METH_VARARGS, nullptr},
    {"SetUsableItem", SlotValue<&CSlotWindow::SetUsableItem>, METH_VARARGS, nullptr},
    {"SetSlotBaseImage", wndMgrSetSlotBaseImage, METH_VARARGS, nullptr},
    {"SetSlotLevelImage", wndMgrSetSlotLevelImage, METH_VARARGS, nullptr},
    {"RefreshSlot", CallNoArgs<CSlotWindow, kSlot, &CSlotWindow::RefreshSlot>, METH_VARARGS, nullptr},
    {"ClearSelected", CallNoArgs<CSlotWindow, kSlot, &CSlotWindow::ClearSelected>, METH_VARARGS, nullptr},
    {"GetSelectedSlotCount", wndMgrGetSelectedSlotCount, METH_VARARGS, nullptr},
    {"GetSlotCount", wndMgrGetSlotCount, METH_VARARGS, nullptr},
    {"GetSelectedSlotNumber", wndMgrGetSelectedSlotNumber, METH_VARARGS, nullptr},
    {"IsSelectedSlot", wndMgrIsSelectedSlot, METH_VARARGS, nullptr},
    {"IsActivatedSlot", wndMgrIsActivatedSlot, METH_VARARGS, nullptr},
    {"GetSlotCoolTime", wndMgrGetSlotCoolTime, METH_VARARGS, nullptr},
    {"SetCoverButton", wndMgrSetCoverButton, METH_VARARGS, nullptr},
    {"EnableCoverButton", SlotIndex<&CSlotWindow::EnableCoverButton>, METH_VARARGS, nullptr},
    {"DisableCoverButton", SlotIndex<&CSlotWindow::DisableCoverButton>, METH_VARARGS, nullptr},
    {"ShowSlotButton", SlotIndex<&CSlotWindow::ShowSlotButton>, METH_VARARGS, nullptr},
    {"ShowRequirementSign", SlotIndex<&CSlotWindow::ShowRequirementSign>, METH_VARARGS, nullptr},
    {"HideRequirementSign", SlotIndex<&CSlotWindow::HideRequirementSign>, METH_VARARGS, nullptr},
    {"IsDisableCoverButton", SlotIndexBool<&CSlotWindow::IsDisableCoverButton>, METH_VARARGS, nullptr},
    {"SetAlwaysRenderCoverButton", wndMgrSetAlwaysRenderCoverButton, METH_VARARGS, nullptr},
    {"AppendSlotButton", wndMgrAppendSlotButton, METH_VARARGS, nullptr},
    {"AppendRequirementSignImage", FileName<CSlotWindow, kSlot, &CSlotWindow::AppendRequirementSignImage>,
     METH_VARARGS, nullptr},
    {"HideAllSlotButton", CallNoArgs<CSlotWindow, kSlot, &CSlotWindow::HideAllSlotButton>, METH_VARARGS,
     nullptr},
    {"SetToggleSlot", NoEffect, METH_VARARGS, nullptr},

    // bars, text lines and number lines
    {"SetColor", wndMgrSetColor, METH_VARARGS, nullptr},
    {"SetMax", wndMgrSetMax, METH_VARARGS, nullptr},
    {"SetHorizontalAlign", wndMgrSetHorizontalAlign, METH_VARARGS, nullptr},
    {"SetVerticalAlign", wndMgrSetVerticalAlign, METH_VARARGS, nullptr},
    {"SetSecret", TextLineFlag<&CTextLine::SetSecret>, METH_VARARGS, nullptr},
    {"SetOutline", TextLineFlag<&CTextLine::SetOutline>, METH_VARARGS, nullptr},
    {"SetFeather", TextLineFlag<&CTextLine::SetFeather>, METH_VARARGS, nullptr},
    {"SetMultiLine", TextLineFlag<&CTextLine::SetMultiLine>, METH_VARARGS, nullptr},
    {"SetText", FileName<CTextLine, kText, &CTextLine::SetText>, METH_VARARGS, nullptr},
    {"SetFontName", FileName<CTextLine, kText, &CTextLine::SetFontName>, METH_VARARGS, nullptr},
    {"SetFontColor", wndMgrSetFontColor, METH_VARARGS, nullptr},
    {"SetLimitWidth", wndMgrSetLimitWidth, METH_VARARGS, nullptr},
    {"GetText", wndMgrGetText, METH_VARARGS, nullptr},
    {"GetTextSize", wndMgrGetTextSize, METH_VARARGS, nullptr},
    {"ShowCursor", CallNoArgs<CTextLine, kText, &CTextLine::ShowCursor>, METH_VARARGS, nullptr},
    {"HideCursor", CallNoArgs<CTextLine, kText, &CTextLine::HideCursor>, METH_VARARGS, nullptr},
    {"IsShowCursor", AskBool<CTextLine, kText, &CTextLine::IsShowCursor>, METH_VARARGS, nullptr},
    {"GetCursorPosition", wndMgrGetCursorPosition, METH_VARARGS, nullptr},
    {"SetFixedRenderPos", wndMgrSetFixedRenderPos, METH_VARARGS, nullptr},
    {"GetRenderPos", wndMgrGetRenderPos, METH_VARARGS, nullptr},
    {"SetNumber", FileName<CNumberLine, kNumber, &CNumberLine::SetNumber>, METH_VARARGS, nullptr},
    {"SetNumberHorizontalAlignCenter", wndMgrSetNumberHorizontalAlignCenter, METH_VARARGS, nullptr},
    {"SetNumberHorizontalAlignRight", wndMgrSetNumberHorizontalAlignRight, METH_VARARGS, nullptr},
    {"SetPath", FileName<CNumberLine, kNumber, &CNumberLine::SetPath>, METH_VARARGS, nullptr},

    // image windows
    {"LoadImage", wndMgrLoadImage, METH_VARARGS, nullptr},
    {"UnloadImage", wndMgrUnloadImage, METH_VARARGS, nullptr},
    {"SetDiffuseColor", DiffuseColor<CImageBox, kImage, &CImageBox::SetDiffuseColor>, METH_VARARGS, nullptr},
    {"GetWidth", wndMgrGetWidth, METH_VARARGS, nullptr},
    {"GetHeight", wndMgrGetHeight, METH_VARARGS, nullptr},
    {"SetScale", ExpandedPair<&CExpandedImageBox::SetScale>, METH_VARARGS, nullptr},
    {"SetOrigin", ExpandedPair<&CExpandedImageBox::SetOrigin>, METH_VARARGS, nullptr},
    {"SetRotation", wndMgrSetRotation, METH_VARARGS, nullptr},
    {"SetRenderingMode", wndMgrSetRenderingMode, METH_VARARGS, nullptr},
    {"LoadImageCaptcha", wndMgrLoadImageCaptcha, METH_VARARGS, nullptr},
    {"SetDelay", wndMgrSetDelay, METH_VARARGS, nullptr},
    {"AppendImage", FileName<CAniImageBox, kAni, &CAniImageBox::AppendImage>, METH_VARARGS, nullptr},
    {"ResetFrame", wndMgrResetFrame, METH_VARARGS, nullptr},
    {"MarkBox_SetImageFilename", FileName<CMarkBox, kMark, &CMarkBox::LoadImageA>, METH_VARARGS, nullptr},
    {"MarkBox_SetIndex", wndMgrMarkBoxSetIndex, METH_VARARGS, nullptr},
    {"MarkBox_SetScale", wndMgrMarkBoxSetScale, METH_VARARGS, nullptr},
    {"MarkBox_SetDiffuseColor", DiffuseColor<CMarkBox, kMark, &CMarkBox::SetDiffuseColor>, METH_VARARGS,
     nullptr},
    {"MarkBox_SetImage", NoEffect, METH_VARARGS, nullptr},
    {"MarkBox_Load", NoEffect, METH_VARARGS, nullptr},
    {"SetRenderTarget", wndMgrSetRenderTarget, METH_VARARGS, nullptr},

    // buttons
    {"SetUpVisual", FileName<CButton, kButton, &CButton::SetUpVisual>, METH_VARARGS, nullptr},
    {"SetOverVisual", FileName<CButton, kButton, &CButton::SetOverVisual>, METH_VARARGS, nullptr},
    {"SetDownVisual", FileName<CButton, kButton, &CButton::SetDownVisual>, METH_VARARGS, nullptr},
    {"SetDisableVisual", FileName<CButton, kButton, &CButton::SetDisableVisual>, METH_VARARGS, nullptr},
    {"GetUpVisualFileName", VisualFileName<&CButton::GetUpVisualFileName>, METH_VARARGS, nullptr},
    {"GetOverVisualFileName", VisualFileName<&CButton::GetOverVisualFileName>, METH_VARARGS, nullptr},
    {"GetDownVisualFileName", VisualFileName<&CButton::GetDownVisualFileName>, METH_VARARGS, nullptr},
    {"Flash", CallNoArgs<CButton, kButton, &CButton::Flash>, METH_VARARGS, nullptr},
    {"Enable", CallNoArgs<CButton, kButton, &CButton::Enable>, METH_VARARGS, nullptr},
    {"Disable", CallNoArgs<CButton, kButton, &CButton::Disable>, METH_VARARGS, nullptr},
    {"Down", CallNoArgs<CButton, kButton, &CButton::Down>, METH_VARARGS, nullptr},
    {"SetUp", CallNoArgs<CButton, kButton, &CButton::SetUp>, METH_VARARGS, nullptr},
    {"IsDown", AskBool<CButton, kButton, &CButton::IsPressed>, METH_VARARGS, nullptr},
    {"SetRestrictMovementArea", wndMgrSetRestrictMovementArea, METH_VARARGS, nullptr},

    {nullptr, nullptr, 0, nullptr},
};

// A named number for the scripts. The value is a long because PyModule_AddIntConstant takes one.
struct SConstant {
  const char* name;
  long value;
};

// The two alignment families must not be mixed. Text lines use 1, 2, 3 across and 16, 32, 48 down,
// other windows 0, 1, 2 for both. HORIZONTAL_ALIGN_CENTER is 1, which a text line would take as
// TEXT_HORIZONTAL_ALIGN_LEFT. The numbers are written out and not taken from the window classes,
// so a change on either side has to be made on both.
constexpr SConstant kWndMgrConstants[] = {
    {"SLOT_STYLE_NONE", 0},
    {"SLOT_STYLE_PICK_UP", 1},
    {"SLOT_STYLE_SELECT", 2},
    {"TEXT_HORIZONTAL_ALIGN_LEFT", 1},
    {"TEXT_HORIZONTAL_ALIGN_RIGHT", 3},
    {"TEXT_HORIZONTAL_ALIGN_CENTER", 2},
    {"TEXT_VERTICAL_ALIGN_TOP", 16},
    {"TEXT_VERTICAL_ALIGN_BOTTOM", 48},
    {"TEXT_VERTICAL_ALIGN_CENTER", 32},
    {"HORIZONTAL_ALIGN_LEFT", 0},
    {"HORIZONTAL_ALIGN_CENTER", 1},
    {"HORIZONTAL_ALIGN_RIGHT", 2},
    {"VERTICAL_ALIGN_TOP", 0},
    {"VERTICAL_ALIGN_CENTER", 1},
    {"VERTICAL_ALIGN_BOTTOM", 2},
    {"RENDERING_MODE_MODULATE", 3},
};

// Gives a handle kind the wording used in error messages.
struct SKindName {
  uint32_t kind;
  const char* name;
};

// Holds a row for each kind that a RegisterKind entry in the method table uses. A new window kind
// needs a row here as well, or messages about its handles have no name from this module.
constexpr SKindName kKindNames[] = {
    {WINDOW_HANDLE_WINDOW, "window"},
    {WINDOW_HANDLE_SLOT, "slot window"},
    {WINDOW_HANDLE_GRID_SLOT, "grid slot window"},
    {WINDOW_HANDLE_TEXT_LINE, "text line"},
    {WINDOW_HANDLE_MARK_BOX, "mark box"},
    {WINDOW_HANDLE_IMAGE_BOX, "image box"},
    {WINDOW_HANDLE_EXPANDED_IMAGE_BOX, "expanded image box"},
    {WINDOW_HANDLE_ANI_IMAGE_BOX, "animated image box"},
    {WINDOW_HANDLE_BUTTON, "button"},
    {WINDOW_HANDLE_RADIO_BUTTON, "radio button"},
    {WINDOW_HANDLE_TOGGLE_BUTTON, "toggle button"},
    {WINDOW_HANDLE_DRAG_BUTTON, "drag button"},
    {WINDOW_HANDLE_BOX, "box"},
    {WINDOW_HANDLE_BAR, "bar"},
    {WINDOW_HANDLE_LINE, "line"},
    {WINDOW_HANDLE_BAR3D, "3D bar"},
    {WINDOW_HANDLE_NUMBER_LINE, "number line"},
    {WINDOW_HANDLE_RENDER_TARGET, "render-target window"},
};

}  // namespace

// For other modules that take a window as an argument. *window is written only on success, so the
// caller's value survives a false result. Unlike GetWindowArg it leaves no exception pending, and
// it accepts windows of every kind.
bool PyTuple_GetWindow(PyObject* args, int i, UI::CWindow** window) {
  CWindow* found = nullptr;
  switch (PyTuple_GetHandle(args, i, WINDOW_HANDLES_ANY, &found)) {
    case SCRIPT_HANDLE_FOUND:
      *window = found;
      return true;
    case SCRIPT_HANDLE_REFUSED: {
      // The caller answers None: the refusal goes to the log instead of the script.
      RaiseRefused(args, i);
      PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
      // Takes the exception that RaiseRefused just set, so none is pending when the caller answers
      // None.
      PyErr_Fetch(&type, &value, &trace);
      // Makes a new string object, or null if there is no value or it cannot be converted; the log
      // line then falls back to a fixed text. The characters belong to this object, so it is
      // released after the message has been written.
      PyObject* text = value ? PyObject_Str(value) : nullptr;
      Py_BuildException("%s",
                        text && PyString_Check(text) ? PyString_AsString(text) : "window handle refused");
      Py_XDECREF(text);
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(trace);
      return false;
    }
    // Handle 0 and unreadable items return false without a log line.
    default:
      return false;
  }
}

int64_t GetWindowHandle(const UI::CWindow* window) {
  // The reverse of PyTuple_GetWindow. A null window gives 0, the same number a failed registration
  // hands to the scripts.
  return window ? CScriptHandleRegistry::Instance().GetId(window) : 0;
}

void initwndMgr() {
  // The kind names go to the registry, not to the module, and are set first, so they are in place
  // even if creating the module fails.
  for (const SKindName& entry : kKindNames) CScriptHandleRegistry::SetKindName(entry.kind, entry.name);
  PyObject* module = ZibarPy_InitModule("wndMgr", s_wndMgrMethods);
  // Without a module there is nothing to attach the constants to, and the error from its creation
  // is left as it is.
  if (!module) return;
  for (const SConstant& constant : kWndMgrConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
