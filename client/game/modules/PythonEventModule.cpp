/*
 * Turns script calls into calls on the CPythonEventManager singleton, which holds the dialogue
 * event sets that scripts address by index. Each wrapper reads its arguments first, then checks
 * that the engine exists, then forwards, so bad arguments answer None even when there is no
 * engine. Wrappers that take only ints are stamped out by three macros; those with text, objects
 * or a variable number of arguments are written by hand. Quest button clicks bypass the engine and
 * go to the network stream. initEvent publishes the table and the constants scripts need.
 */
#include "PythonEventModule.h"

#include <Python.h>

#include <climits>
#include <cmath>
#include <string>

#include "PythonEventManager.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"

namespace event_module {

// The pointer is null while no engine exists, and it is fetched anew on each call rather than
// cached, so every wrapper tests it before use.
CPythonEventManager* Events() {
  return CSingleton<CPythonEventManager>::ms_singleton;
}

PyObject* NoEngine() {
  return Py_BuildException("no quest dialogue engine");
}

// Reads count integer arguments from the first; false when one is missing or wrong.
template <size_t N>
bool ReadInts(PyObject* args, int (&out)[N]) {
  // N comes from the caller's array, so the array's size alone decides how many arguments are
  // required: int at[2] reads arguments 0 and 1. Further arguments are ignored, and on failure the
  // entries before the bad one are already written.
  for (size_t i = 0; i < N; ++i)
    if (!PyTuple_GetInteger(args, static_cast<int>(i), &out[i])) return false;
  return true;
}

// A colour channel of 0..1 as a byte (truncated); out-of-range values, NaN included, held to the range.
DWORD ChannelByte(float value) {
  // Written as a negated >= because every comparison with NaN is false: value < 0 would let NaN
  // through to the cast, which is undefined for it. In range, 0.5 gives 127.5 and so 127.
  if (!(value >= 0.0f)) return 0;
  if (value > 1.0f) return 255;
  return static_cast<DWORD>(value * 255.0f);
}

// The functions of one or more integer arguments answering an int or None.
#define EVENT_INT_GETTER(name, call)                       \
  PyObject* event##name(PyObject*, PyObject* args) {       \
    int at[1];                                             \
    if (!ReadInts(args, at)) return Py_BuildException();   \
    if (!Events()) return NoEngine();                      \
    return ZibarPy_BuildValue("i", Events()->call(at[0])); \
  }
// The first macro parameter is pasted after "event" to form the wrapper's name, which the method
// table must use; the second is the engine method called. A setter answers None on success too, so
// a script cannot tell success from a bad argument by the result.
#define EVENT_SETTER1(name, call)                        \
  PyObject* event##name(PyObject*, PyObject* args) {     \
    int at[1];                                           \
    if (!ReadInts(args, at)) return Py_BuildException(); \
    if (!Events()) return NoEngine();                    \
    Events()->call(at[0]);                               \
    return Py_BuildNone();                               \
  }
#define EVENT_SETTER2(name, call)                        \
  PyObject* event##name(PyObject*, PyObject* args) {     \
    int at[2];                                           \
    if (!ReadInts(args, at)) return Py_BuildException(); \
    if (!Events()) return NoEngine();                    \
    Events()->call(at[0], at[1]);                        \
    return Py_BuildNone();                               \
  }

PyObject* eventRegisterEventSet(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (!Events()) return NoEngine();
  return ZibarPy_BuildValue("i", Events()->RegisterEventSet(fileName));
}

PyObject* eventRegisterEventSetFromString(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  if (!Events()) return NoEngine();
  // The engine is given a std::string built from the script's text up to its first NUL; this copy
  // lives until the call has returned.
  const std::string copy(text);
  return ZibarPy_BuildValue("i", Events()->RegisterEventSetFromString(copy));
}

// The two names differ here: scripts call ClearEventSet, the engine's method is ClearEventSeti.
EVENT_SETTER1(ClearEventSet, ClearEventSeti)
EVENT_SETTER2(SetRestrictedCount, SetRestrictedCount)
EVENT_INT_GETTER(GetEventSetLocalYPosition, GetEventSetLocalYPosition)
EVENT_SETTER2(AddEventSetLocalYPosition, AddEventSetLocalYPosition)

PyObject* eventInsertText(PyObject*, PyObject* args) {
  int index = 0;
  char* text = nullptr;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetString(args, 1, &text)) return Py_BuildException();
  if (!Events()) return NoEngine();
  // Same engine call as InsertTextInline, with the horizontal offset fixed at 0.
  Events()->InsertText(index, text, 0);
  return Py_BuildNone();
}

PyObject* eventInsertTextInline(PyObject*, PyObject* args) {
  int index = 0, xOffset = 0;
  char* text = nullptr;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetString(args, 1, &text) ||
      !PyTuple_GetInteger(args, 2, &xOffset))
    return Py_BuildException();
  if (!Events()) return NoEngine();
  Events()->InsertText(index, text, xOffset);
  return Py_BuildNone();
}

// Only y changes its sign on the way to the engine; x passes as given. A script's y of 120 arrives
// as -120. The INT_MIN case is split off because negating it overflows an int.
PyObject* eventUpdateEventSet(PyObject*, PyObject* args) {
  int at[3];  // index, x, y
  if (!ReadInts(args, at)) return Py_BuildException();
  if (!Events()) return NoEngine();
  // The scripts' y grows downwards from the window's bottom; INT_MIN negated is held to INT_MAX.
  Events()->UpdateEventSet(at[0], at[1], at[2] == INT_MIN ? INT_MAX : -at[2]);
  return Py_BuildNone();
}

EVENT_SETTER1(RenderEventSet, RenderEventSet)
EVENT_SETTER2(SetEventSetWidth, SetEventSetWidth)
EVENT_SETTER1(Skip, Skip)
EVENT_INT_GETTER(IsWait, IsWait)
EVENT_SETTER1(EndEventProcess, EndEventProcess)
EVENT_SETTER2(SelectAnswer, SelectAnswer)
EVENT_INT_GETTER(GetLineCount, GetLineCount)
EVENT_SETTER2(SetVisibleStartLine, SetVisibleStartLine)
EVENT_INT_GETTER(GetVisibleStartLine, GetVisibleStartLine)

PyObject* eventSetEventHandler(PyObject*, PyObject* args) {
  int index = 0;
  PyObject* handler = nullptr;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetObject(args, 1, &handler))
    return Py_BuildException();
  if (!Events()) return NoEngine();
  // The handler is passed on as the script gave it. This wrapper takes no reference and does not
  // check that the object is callable.
  Events()->SetEventHandler(index, handler);
  return Py_BuildNone();
}

PyObject* eventSetInterfaceWindow(PyObject*, PyObject* args) {
  PyObject* window = nullptr;
  // A failure here raises in the script instead of answering None, unlike the other wrappers in
  // this module.
  if (!PyTuple_GetObject(args, 0, &window)) return Py_BadArgument();
  if (!Events()) return NoEngine();
  Events()->SetInterfaceWindow(window);
  return Py_BuildNone();
}

PyObject* eventSetLeftTimeString(PyObject*, PyObject* args) {
  char* format = nullptr;
  if (!PyTuple_GetString(args, 0, &format)) return Py_BuildException();
  if (!Events()) return NoEngine();
  Events()->SetLeftTimeString(format);
  return Py_BuildNone();
}

PyObject* eventQuestButtonClick(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  // This needs the network stream, not the dialogue engine, so it works without one. With no
  // stream the click is dropped silently. The cast keeps the bits: an index of -1 is sent as
  // 0xFFFFFFFF.
  if (CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton)
    stream->SendScriptButtonPacket(static_cast<unsigned int>(index));
  return Py_BuildNone();
}

PyObject* eventDestroy(PyObject*, PyObject*) {
  if (!Events()) return NoEngine();
  Events()->Destroy();
  return Py_BuildNone();
}

EVENT_SETTER2(SetVisibleLineCount, SetVisibleLineCount)
EVENT_INT_GETTER(GetLineHeight, GetLineHeight)
EVENT_SETTER2(SetYPosition, SetYPosition)
EVENT_INT_GETTER(GetProcessedLineCount, GetProcessedLineCount)
EVENT_SETTER1(AllProcessEventSet, AllProcessEventSet)
EVENT_INT_GETTER(GetTotalLineCount, GetTotalLineCount)

PyObject* eventSetFontColor(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  DWORD colour = 0;
  // The tuple size includes the index, so 2 means index and packed colour, and 4 means index and
  // three float channels. Any other count answers None before the engine is touched.
  switch (PyTuple_Size(args)) {
    case 2: {
      unsigned int given = 0;
      if (!PyTuple_GetUnsignedLong(args, 1, &given)) return Py_BuildException();
      // A packed colour is taken whole, its top byte included; the float form below always sets
      // that byte to 0xFF.
      colour = given;
      break;
    }
    case 4: {
      float rgb[3];
      for (int i = 0; i < 3; ++i)
        if (!PyTuple_GetFloat(args, 1 + i, &rgb[i])) return Py_BuildException();
      // The shifts bind tighter than the ors, and each channel must already fit a byte or it would
      // spill into its neighbour. Channels 1.0, 0.5 and 0.0 become 255, 127 and 0, giving
      // 0xFFFF7F00.
      colour = 0xFF000000u | ChannelByte(rgb[0]) << 16 | ChannelByte(rgb[1]) << 8 | ChannelByte(rgb[2]);
      break;
    }
    default:
      return Py_BuildException();
  }
  if (!Events()) return NoEngine();
  Events()->SetFontColor(index, colour);
  // Unlike the plain setters, this one answers the set's total line count, read after the colour
  // has been applied.
  return ZibarPy_BuildValue("i", Events()->GetTotalLineCount(index));
}

#undef EVENT_INT_GETTER
#undef EVENT_SETTER1
#undef EVENT_SETTER2

// Python walks this table up to the entry with the null name, so that entry must stay last. The
// table needs static storage because the function objects made from it keep pointing at its
// entries.
PyMethodDef s_methods[] = {
    {"RegisterEventSet", eventRegisterEventSet, METH_VARARGS, nullptr},
    {"RegisterEventSetFromString", eventRegisterEventSetFromString, METH_VARARGS, nullptr},
    {"ClearEventSet", eventClearEventSet, METH_VARARGS, nullptr},
    {"SetRestrictedCount", eventSetRestrictedCount, METH_VARARGS, nullptr},
    {"GetEventSetLocalYPosition", eventGetEventSetLocalYPosition, METH_VARARGS, nullptr},
    {"AddEventSetLocalYPosition", eventAddEventSetLocalYPosition, METH_VARARGS, nullptr},
    {"InsertText", eventInsertText, METH_VARARGS, nullptr},
    {"InsertTextInline", eventInsertTextInline, METH_VARARGS, nullptr},
    {"UpdateEventSet", eventUpdateEventSet, METH_VARARGS, nullptr},
    {"RenderEventSet", eventRenderEventSet, METH_VARARGS, nullptr},
    {"SetEventSetWidth", eventSetEventSetWidth, METH_VARARGS, nullptr},
    {"Skip", eventSkip, METH_VARARGS, nullptr},
    {"IsWait", eventIsWait, METH_VARARGS, nullptr},
    {"EndEventProcess", eventEndEventProcess, METH_VARARGS, nullptr},
    {"SelectAnswer", eventSelectAnswer, METH_VARARGS, nullptr},
    {"GetLineCount", eventGetLineCount, METH_VARARGS, nullptr},
    {"SetVisibleStartLine", eventSetVisibleStartLine, METH_VARARGS, nullptr},
    {"GetVisibleStartLine", eventGetVisibleStartLine, METH_VARARGS, nullptr},
    {"SetEventHandler", eventSetEventHandler, METH_VARARGS, nullptr},
    {"SetInterfaceWindow", eventSetInterfaceWindow, METH_VARARGS, nullptr},
    {"SetLeftTimeString", eventSetLeftTimeString, METH_VARARGS, nullptr},
    {"QuestButtonClick", eventQuestButtonClick, METH_VARARGS, nullptr},
    {"Destroy", eventDestroy, METH_VARARGS, nullptr},
    {"SetVisibleLineCount", eventSetVisibleLineCount, METH_VARARGS, nullptr},
    {"GetLineHeight", eventGetLineHeight, METH_VARARGS, nullptr},
    {"SetYPosition", eventSetYPosition, METH_VARARGS, nullptr},
    {"GetProcessedLineCount", eventGetProcessedLineCount, METH_VARARGS, nullptr},
    {"AllProcessEventSet", eventAllProcessEventSet, METH_VARARGS, nullptr},
    {"GetTotalLineCount", eventGetTotalLineCount, METH_VARARGS, nullptr},
    {"SetFontColor", eventSetFontColor, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace event_module

void initEvent() {
  PyObject* module =
      ZibarPy_InitModule("event", event_module::s_methods);
  // The constants are taken from the engine class, so scripts follow its values. Without a module
  // object there is nothing to add them to.
  if (!module) return;
  PyModule_AddIntConstant(module, "BOX_VISIBLE_LINE_COUNT", CPythonEventManager::BOX_VISIBLE_LINE_COUNT);
  PyModule_AddIntConstant(module, "BUTTON_TYPE_NEXT", CPythonEventManager::BUTTON_TYPE_NEXT);
  PyModule_AddIntConstant(module, "BUTTON_TYPE_DONE", CPythonEventManager::BUTTON_TYPE_DONE);
  PyModule_AddIntConstant(module, "BUTTON_TYPE_CANCEL", CPythonEventManager::BUTTON_TYPE_CANCEL);
}
