/*
 * Lets scripts drive the text-input singleton, largely through small templates that turn a member
 * function into a callable of the method table. Handlers are written out where a call needs a
 * window, a conversion or a text in return. The singleton is looked up on each call, and the
 * arguments are parsed before it is touched, so a bad argument changes nothing. Two of the calls
 * feed a character message straight into the input object, as if the key had been typed.
 */
#include "PythonIMEModule.h"

#include <Python.h>

#include <string>

#include "PythonApplication.h"
#include "PythonIME.h"
#include "PythonUtils.h"

namespace ime_module {

// The control characters that WM_CHAR carries for these two keys.
constexpr WPARAM kBackspace = 8;
constexpr WPARAM kReturn = 13;

// May be null, which is why each use below is guarded.
CPythonIME* IME() {
  return CSingleton<CPythonIME>::ms_singleton;
}

// Null before the application exists; the callers pass it on as it is.
HWND ApplicationWindow() {
  CPythonApplication* application = CPythonApplication::ms_pInstance;
  return application ? application->GetWindowHandle() : nullptr;
}

// The calls without arguments and without an answer.
template <auto Call>
PyObject* Do(PyObject*, PyObject*) {
  // The pointer may name a member of CIME or of CPythonIME: a base class member applies to the
  // derived object, so one template serves both.
  if (CPythonIME* ime = IME()) (ime->*Call)();
  return Py_BuildNone();
}

// The calls of one int.
template <typename T, auto Call>
PyObject* DoWithInt(PyObject*, PyObject* args) {
  int value = 0;
  if (!PyTuple_GetInteger(args, 0, &value)) return Py_BuildException();
  // The type argument sets how the script's int is converted. SetInputMode takes a DWORD, so -1
  // arrives there as 4294967295.
  if (CPythonIME* ime = IME()) (ime->*Call)(static_cast<T>(value));
  return Py_BuildNone();
}

// The calls of one text.
template <auto Call>
PyObject* DoWithText(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  // The characters belong to the script's string, which the argument tuple keeps alive only for
  // the length of this call.
  if (CPythonIME* ime = IME()) (ime->*Call)(text);
  return Py_BuildNone();
}

// The numbers the buffer answers; 0 without it.
template <auto Get>
PyObject* Number(PyObject*, PyObject*) {
  CPythonIME* ime = IME();
  // The getters' types are brought to int here, so one format serves all of them.
  return ZibarPy_BuildValue("i", ime ? static_cast<int>((ime->*Get)()) : 0);
}

PyObject* imeEnable(PyObject*, PyObject*) {
  if (CPythonIME* ime = IME()) ime->Initialize(ApplicationWindow());
  return Py_BuildNone();
}

PyObject* imeEnableIME(PyObject*, PyObject*) {
  // Written out because the call takes an argument, which the template for plain calls cannot
  // pass.
  if (CPythonIME* ime = IME()) ime->EnableIME(true);
  return Py_BuildNone();
}

PyObject* imeSetText(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  // The byte length of the script's string: an embedded NUL ends the text as the buffer reads it.
  if (CPythonIME* ime = IME()) ime->SetText(text, static_cast<int>(std::char_traits<char>::length(text)));
  return Py_BuildNone();
}

PyObject* imeGetText(PyObject*, PyObject* args) {
  // The flag is optional; given, it must be a number. The buffer ignores it.
  int flag = 0;
  if (PyTuple_Size(args) > 0 && !PyTuple_GetInteger(args, 0, &flag)) return Py_BuildException();
  std::string text;
  if (CPythonIME* ime = IME()) ime->GetText(text, flag != 0);
  return PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* imeGetCandidate(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  std::string text;
  int length = 0;
  if (CPythonIME* ime = IME()) length = ime->GetCandidate(static_cast<DWORD>(index), text);
  // Text and length are made to agree when there is no candidate: a length of 0 or less goes out
  // with an empty text, and the length itself is handed on unchanged.
  if (length <= 0) text.clear();
  // The "s#" format reads an int length here, as PY_SSIZE_T_CLEAN is not defined before Python.h.
  // The cast is needed because variadic arguments are not converted to fit.
  return Py_BuildValue("(s#i)", text.data(), static_cast<int>(text.size()), length);
}

PyObject* imeGetReading(PyObject*, PyObject*) {
  std::string text;
  if (CPythonIME* ime = IME()) ime->GetReading(text);
  return PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* imeAddExceptKey(PyObject*, PyObject* args) {
  int key = 0;
  if (!PyTuple_GetInteger(args, 0, &key)) return Py_BuildException();
  // A wchar_t has 16 bits on Windows, so only the low half of the number counts: 65601 registers
  // the same key as 65.
  if (CPythonIME* ime = IME()) ime->AddExceptKey(static_cast<wchar_t>(key));
  return Py_BuildNone();
}

// A character message as the window procedure hands it on: Backspace deletes before the cursor
// while capturing, Return reaches the focused window's "OnIMEReturn" as a typed one does.
template <WPARAM kCharacter>
PyObject* Paste(PyObject*, PyObject*) {
  // Called directly rather than posted to the message queue, so the key has been handled by the
  // time the script goes on.
  if (CPythonIME* ime = IME()) ime->WMChar(ApplicationWindow(), WM_CHAR, kCharacter, 0);
  return Py_BuildNone();
}

PyObject* imeEnablePaste(PyObject*, PyObject* args) {
  int allowed = 0;
  if (!PyTuple_GetInteger(args, 0, &allowed)) return Py_BuildException();
  // Anything but 0 allows pasting, negative numbers included.
  if (CPythonIME* ime = IME()) ime->EnablePaste(allowed != 0);
  return Py_BuildNone();
}

// The interpreter keeps pointers into this table, so it must stay static, and the null entry must
// stay last.
PyMethodDef s_methods[] = {
    {"Enable", imeEnable, METH_VARARGS, nullptr},
    {"Disable", Do<&CIME::Uninitialize>, METH_VARARGS, nullptr},
    {"EnableCaptureInput", Do<&CIME::EnableCaptureInput>, METH_VARARGS, nullptr},
    {"DisableCaptureInput", Do<&CIME::DisableCaptureInput>, METH_VARARGS, nullptr},
    {"SetMax", DoWithInt<int, &CIME::SetMax>, METH_VARARGS, nullptr},
    {"SetUserMax", DoWithInt<int, &CIME::SetUserMax>, METH_VARARGS, nullptr},
    {"SetText", imeSetText, METH_VARARGS, nullptr},
    {"GetText", imeGetText, METH_VARARGS, nullptr},
    {"GetCodePage", Number<&CIME::GetCodePage>, METH_VARARGS, nullptr},
    {"GetCandidateCount", Number<&CIME::GetCandidatePageCount>, METH_VARARGS, nullptr},
    {"GetCandidate", imeGetCandidate, METH_VARARGS, nullptr},
    {"GetCandidateSelection", Number<&CIME::GetCandidateSelection>, METH_VARARGS, nullptr},
    {"GetReading", imeGetReading, METH_VARARGS, nullptr},
    {"GetReadingError", Number<&CIME::GetReadingError>, METH_VARARGS, nullptr},
    {"EnableIME", imeEnableIME, METH_VARARGS, nullptr},
    {"DisableIME", Do<&CIME::DisableIME>, METH_VARARGS, nullptr},
    {"GetInputMode", Number<&CIME::GetInputMode>, METH_VARARGS, nullptr},
    {"SetInputMode", DoWithInt<DWORD, &CIME::SetInputMode>, METH_VARARGS, nullptr},
    {"SetNumberMode", Do<&CIME::SetNumberMode>, METH_VARARGS, nullptr},
    {"SetStringMode", Do<&CIME::SetStringMode>, METH_VARARGS, nullptr},
    {"AddExceptKey", imeAddExceptKey, METH_VARARGS, nullptr},
    {"ClearExceptKey", Do<&CIME::ClearExceptKey>, METH_VARARGS, nullptr},
    {"MoveLeft", Do<&CPythonIME::MoveLeft>, METH_VARARGS, nullptr},
    {"MoveRight", Do<&CPythonIME::MoveRight>, METH_VARARGS, nullptr},
    {"MoveHome", Do<&CPythonIME::MoveHome>, METH_VARARGS, nullptr},
    {"MoveEnd", Do<&CPythonIME::MoveEnd>, METH_VARARGS, nullptr},
    {"SetCursorPosition", DoWithInt<int, &CPythonIME::SetCursorPosition>, METH_VARARGS, nullptr},
    {"Delete", Do<&CPythonIME::Delete>, METH_VARARGS, nullptr},
    {"PasteString", DoWithText<&CIME::PasteString>, METH_VARARGS, nullptr},
    {"PasteBackspace", Paste<kBackspace>, METH_VARARGS, nullptr},
    {"PasteReturn", Paste<kReturn>, METH_VARARGS, nullptr},
    {"PasteTextFromClipBoard", Do<&CIME::PasteTextFromClipBoard>, METH_VARARGS, nullptr},
    {"EnablePaste", imeEnablePaste, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace ime_module

// The returned module is not needed, as no constants are added to it.
void initime() {
  ZibarPy_InitModule("ime", ime_module::s_methods);
}
