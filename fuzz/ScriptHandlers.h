// Script objects that the engine calls later (a window's object, the mouse and interface handlers),
// as the targets that drive engine events hand them over: the kHandler tag (seeds/grp_calls.h) makes
// one of the kind its byte gives. Such an object may become garbage between two calls, and the
// collector may free it in the middle of a call made to it; its methods may let the engine's other
// handlers go, or build values with rewritten formats while an outer answer is being made.
//
// The helper module "fuzzhandlers" holds the class and the destroyers the targets add to their
// killers' and collector's (ScriptCollector.h):
// - fuzzhandlers.DropKept: the script lets every handler it kept go (cyclic ones become garbage);
// - fuzzhandlers.DropHandler: the target's own drop (the mouse handler set to None and the like);
// - fuzzhandlers.Rewritten: an answer whose format the value builder rewrites, as a module function
//   whose answer a finalizer may make in the middle of another's (also a row of the targets' tables).
// Each takes any arguments.
//
// The kind byte: bit 0, cyclic (it keeps a bound method of its own: once the script lets it go only
// the collector frees it); bit 1, kept by the script (until DropKept or the input's end); bits 2-3,
// what each of its methods does first: nothing, DropKept, DropHandler, or raise; bits 4-5, what it
// answers: 0, 1, None or a text. The objects are big enough to live outside the interpreter's
// small-object pools, so a call into a freed one is seen by the address checker.
#pragma once

#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "PythonUtils.h"

namespace nerim::fuzz {

inline constexpr const char* kHandlerSource = R"(
_kept = []

class Handler(object):
    __slots__ = ('__weakref__', 'kind', 'callback') + tuple('pad%d' % i for i in range(100))
    def __init__(self, kind):
        self.kind = kind
        if kind & 1:
            self.callback = self.Event
        if kind & 2:
            _kept.append(self)
    def Event(self, *arguments):
        action = (self.kind >> 2) & 3
        if action == 1:
            DropKept()
        elif action == 2:
            DropHandler()
        elif action == 3:
            raise RuntimeError('handler')
        return (0, 1, None, 'answer')[(self.kind >> 4) & 3]

# Every method the engine asks a window's object, a mouse handler or an interface handler for.
for _name in (
        'OnRender', 'OnAfterRender', 'OnUpdate', 'OnSetFocus', 'OnKillFocus', 'OnMouseDrag',
        'OnMouseOverIn', 'OnMouseOverOut', 'OnDrop', 'OnTop', 'OnIMEUpdate', 'OnMoveWindow', 'OnIMETab',
        'OnIMEReturn', 'OnIMEKeyDown', 'OnIMEChangeCodePage', 'OnIMEOpenCandidateList',
        'OnIMECloseCandidateList', 'OnIMEOpenReadingWnd', 'OnIMECloseReadingWnd', 'OnMouseLeftButtonDown',
        'OnMouseLeftButtonUp', 'OnMouseLeftButtonDoubleClick', 'OnMouseRightButtonDown',
        'OnMouseRightButtonUp', 'OnMouseRightButtonDoubleClick', 'OnMouseMiddleButtonDown',
        'OnMouseMiddleButtonUp', 'OnMouseWheel', 'OnKeyDown', 'OnKeyUp', 'OnPressEscapeKey',
        'OnPressExitKey', 'OnMouseWheelButtonUp', 'OnMouseWheelButtonDown', 'DownEvent', 'CallEvent',
        'ShowToolTip', 'HideToolTip', 'OnToggleUp', 'OnToggleDown', 'OnMove', 'OnSelectEmptySlot',
        'OnSelectItemSlot', 'OnUnselectEmptySlot', 'OnUnselectItemSlot', 'OnUseSlot', 'OnOverInItem',
        'OnOverOutItem', 'OnPressedSlotButton', 'OnEndFrame', 'Update', 'Render', 'ChangeCursor',
        'DeattachObject', 'OnSaveInterfaceStatus'):
    setattr(Handler, _name, Handler.__dict__['Event'])

def DropKept(*ignored):
    # Rebound, not emptied: a list's storage left at exit would read as leaked.
    global _kept
    _kept = []

def DropHandler(*ignored):
    _drop()
)";

// fuzzhandlers.Rewritten: the longs are ints, so the builder rewrites either format ("(lll)" with
// arguments, "(sl)" without), as a finalizer may make one answer in the middle of the other.
inline PyObject* RewrittenAnswer(PyObject*, PyObject* args) {
  if (args && PyTuple_Check(args) && PyTuple_GET_SIZE(args) > 0) return ZibarPy_BuildValue("(lll)", 1, 2, 3);
  return ZibarPy_BuildValue("(sl)", "rewritten", 2);
}

inline PyMethodDef kRewrittenAnswer = {"Rewritten", RewrittenAnswer, METH_VARARGS, nullptr};

// The Handler class once ScriptHandlers made it.
inline PyObject*& HandlerClass() {
  static PyObject* handler = nullptr;
  return handler;
}

// The handler tag's object (ScriptCallStyle::handler): a new reference, null when it cannot be made.
inline PyObject* ScriptHandler(uint8_t kind) {
  return HandlerClass() ? PyObject_CallFunction(HandlerClass(), const_cast<char*>("(i)"), int(kind)) : nullptr;
}

class ScriptHandlers {
 public:
  // Makes the module "fuzzhandlers" in the running interpreter; drop is the body of the target's
  // DropHandler (statements indented by four blanks, importing what they use). Before the target's
  // ScriptCollector, whose destroyers may name the module's functions.
  explicit ScriptHandlers(const std::string& drop) {
    const std::string source = std::string(kHandlerSource) + "\ndef _drop():\n" + drop + "\n";
    PyObject* code = Py_CompileString(source.c_str(), "fuzzhandlers", Py_file_input);
    PyObject* module = code ? PyImport_ExecCodeModule(const_cast<char*>("fuzzhandlers"), code) : nullptr;
    if (!module) Fail();
    PyObject* rewritten = PyCFunction_New(&kRewrittenAnswer, nullptr);
    if (!rewritten || PyModule_AddObject(module, "Rewritten", rewritten) != 0) Fail();
    HandlerClass() = PyObject_GetAttrString(module, "Handler");
    dropKept_ = PyObject_GetAttrString(module, "DropKept");
    if (!HandlerClass() || !dropKept_) Fail();
    Py_DECREF(module);
    Py_DECREF(code);
  }
  ScriptHandlers(const ScriptHandlers&) = delete;
  ScriptHandlers& operator=(const ScriptHandlers&) = delete;

  // The input's end: the handlers the script kept go.
  void EndInput() {
    PyObject* result = PyObject_CallObject(dropKept_, nullptr);
    if (!result) Fail();
    Py_DECREF(result);
  }

 private:
  [[noreturn]] static void Fail() {
    PyErr_Print();
    std::abort();
  }

  PyObject* dropKept_ = nullptr;
};

}  // namespace nerim::fuzz
