/*
 * Gives scripts free-standing text instances by handle and cuts strings into lines. Generate makes
 * an instance and registers it, the other handle calls look it up through TextArg, and Destroy
 * releases it, which ends the handle's use. The handle calls share one shape: resolve the handle,
 * read the remaining arguments, touch the instance last, so a bad argument leaves it as it was.
 * What has been set lives in the instance between calls. The two splitting calls take no handle;
 * they run SplitLines afresh over the string they are given and keep nothing.
 */
#include "PythonGraphicTextModule.h"

#include <cstring>
#include <string>

#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "NeedsDevice.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"

namespace {

// The text instance of argument 0, or null with the call's answer in *answer: None for a missing
// or bad argument and for 0, null with the refusal raised for an unknown handle.
CGraphicTextInstance* TextArg(PyObject* args, PyObject** answer) {
  CGraphicTextInstance* text = nullptr;
  // The tag is the one grpTextGenerate registers with, so the pointer that comes back can be used
  // as a text instance.
  switch (PyTuple_GetHandle(args, 0, SCRIPT_HANDLE_TEXT_INSTANCE, &text)) {
    case SCRIPT_HANDLE_FOUND:
      return text;
    case SCRIPT_HANDLE_ZERO:
    case SCRIPT_HANDLE_BAD:
      *answer = Py_BuildException();
      return nullptr;
    // The exception is already raised at this point. A null answer lets Python see it, where None
    // would pass for a normal result.
    case SCRIPT_HANDLE_REFUSED:
      break;
  }
  *answer = nullptr;
  return nullptr;
}

// Splits a byte text into lines of at most width bytes, counting characters and not pixels: a
// byte with the high bit set starts a two-byte character, which stays whole on the line it starts
// (so a line may run one byte over). "|" ends a non-empty line and belongs to none. Calls
// line(index, first byte, end byte) for each line; answers the number of lines.
template <typename Visit>
int SplitLines(const char* text, int width, Visit&& line) {
  const size_t length = std::strlen(text);
  int lines = 0, used = 0;
  size_t begin = 0;
  for (size_t i = 0; i < length;) {
    // The bar is looked for at the start of a character, since a two-byte character is stepped
    // over whole. A second byte that happens to equal the bar's code therefore ends no line.
    if (text[i] == '|') {
      // An empty stretch is not reported, so a doubled bar, or one right after a full line, adds
      // nothing: "abc|de" at width 3 gives "abc" and "de", two lines.
      if (used > 0) line(lines++, begin, i);
      used = 0;
      begin = ++i;
      continue;
    }
    // A lead byte at the very end has nothing to pair with.
    const int size = (static_cast<unsigned char>(text[i]) & 0x80) && i + 1 < length ? 2 : 1;
    // After a line has filled up, begin still marks its start; the first character of the next
    // line moves it on.
    if (used == 0) begin = i;
    i += size_t(size);
    // A line closes as soon as it reaches the width. At width 4, three bytes in use plus a
    // two-byte character close a line of five bytes. A width of 1 or less puts each character on a
    // line of its own.
    if (used + size >= width) {
      line(lines++, begin, i);
      used = 0;
    } else {
      used += size;
    }
  }
  // Whatever follows the last break is a line too; a text that ended exactly on a full line or a
  // bar leaves nothing here.
  if (used > 0) line(lines++, begin, length);
  return lines;
}

// Takes no arguments. The instance belongs to the registry's handle from here on and lives until a
// script passes that handle to Destroy.
PyObject* grpTextGenerate(PyObject*, PyObject*) {
  CGraphicTextInstance* text = CGraphicTextInstance::New();
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(text, SCRIPT_HANDLE_TEXT_INSTANCE));
}

// The registry works with untyped pointers, so the cast has to name the type that New handed out.
// Use it as the deleter for text instance handles and no others.
void DeleteText(void* text) {
  CGraphicTextInstance::Delete(static_cast<CGraphicTextInstance*>(text));
}

// The instance goes back through DeleteText, the counterpart of New, and must not be touched after
// Release.
PyObject* grpTextDestroy(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  CScriptHandleRegistry::Instance().Release(text, DeleteText);
  return Py_BuildNone();
}

// A name that gives no font resource changes nothing.
PyObject* grpTextSetFontName(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  char* fontName = nullptr;
  if (!PyTuple_GetString(args, 1, &fontName)) return Py_BuildException();
  // Scripts give the font's name without its extension: "a" asks for "a.fnt".
  const std::string fileName = std::string(fontName) + ".fnt";
  CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName.c_str());
  // The type test is what makes the cast below valid, as the manager hands out plain resources. It
  // stands before the device test, so a bad name gets the same answer with or without a device.
  if (!resource || !resource->IsType(CGraphicText::Type())) return Py_BuildException();
  if (NoDevice()) return Py_BuildNone();
  text->SetTextPointer(static_cast<CGraphicText*>(resource));
  return Py_BuildNone();
}

// (handle, ARGB) or (handle, r, g, b); any other count changes nothing.
PyObject* grpTextSetFontColor(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  // The count includes the handle: 2 means one packed colour, 4 means three separate channels.
  const Py_ssize_t count = PyTuple_Size(args);
  if (count == 2) {
    unsigned int color = 0;
    if (!PyTuple_GetUnsignedLong(args, 1, &color)) return Py_BuildException();
    text->SetColor(DWORD(color));
    return Py_BuildNone();
  }
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (count != 4 || !PyTuple_GetFloat(args, 1, &r) || !PyTuple_GetFloat(args, 2, &g) ||
      !PyTuple_GetFloat(args, 3, &b))
    return Py_BuildException();
  // The three-channel form has no place for an alpha, so the text becomes opaque; a script that
  // wants another alpha passes the packed form.
  text->SetColor(r, g, b, 1.0f);
  return Py_BuildNone();
}

PyObject* grpTextSetOutLineColor(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  // All four channels are required and read before any is applied, so a bad third value does not
  // leave half a colour behind.
  float v[4];
  for (int i = 0; i < 4; ++i)
    if (!PyTuple_GetFloat(args, i + 1, &v[i])) return Py_BuildException();
  text->SetOutLineColor(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

PyObject* grpTextSetSecret(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  bool secret = false;
  if (!PyTuple_GetBoolean(args, 1, &secret)) return Py_BuildException();
  text->SetSecret(secret);
  return Py_BuildNone();
}

PyObject* grpTextSetOutline(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  bool outline = false;
  if (!PyTuple_GetBoolean(args, 1, &outline)) return Py_BuildException();
  text->SetOutline(outline);
  return Py_BuildNone();
}

PyObject* grpTextSetText(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  char* value = nullptr;
  if (!PyTuple_GetString(args, 1, &value)) return Py_BuildException();
  text->SetValue(value);
  return Py_BuildNone();
}

PyObject* grpTextGetText(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  return ZibarPy_BuildValue("s", text->GetValueStringReference().c_str());
}

PyObject* grpTextGetSize(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  int width = 0, height = 0;
  // Reports what the instance holds at the moment; nothing is laid out here, so a script that has
  // changed the text calls Update first.
  text->GetTextSize(&width, &height);
  return ZibarPy_BuildValue("(ii)", width, height);
}

PyObject* grpTextSetPosition(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  int x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 1, &x) || !PyTuple_GetInteger(args, 2, &y)) return Py_BuildException();
  // Scripts place text at whole pixels; the depth is fixed at 0.
  text->SetPosition(float(x), float(y), 0.0f);
  return Py_BuildNone();
}

PyObject* grpTextShowCursor(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  text->ShowCursor();
  return Py_BuildNone();
}

PyObject* grpTextHideCursor(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  text->HideCursor();
  return Py_BuildNone();
}

PyObject* grpTextSetHorizontalAlign(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  int align = 0;
  if (!PyTuple_GetInteger(args, 1, &align)) return Py_BuildException();
  // The number is handed on as given; its meaning is settled by the text instance, not here. The
  // vertical call works the same way.
  text->SetHorizonalAlign(align);
  return Py_BuildNone();
}

PyObject* grpTextSetVerticalAlign(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  int align = 0;
  if (!PyTuple_GetInteger(args, 1, &align)) return Py_BuildException();
  text->SetVerticalAlign(align);
  return Py_BuildNone();
}

PyObject* grpTextSetMax(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  int max = 0;
  if (!PyTuple_GetInteger(args, 1, &max)) return Py_BuildException();
  text->SetMax(max);
  return Py_BuildNone();
}

PyObject* grpTextUpdate(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  // Tested after the handle, so an unknown handle raises its exception even where there is no
  // device.
  if (NoDevice()) return Py_BuildNone();
  text->Update();
  return Py_BuildNone();
}

PyObject* grpTextRender(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  if (NoDevice()) return Py_BuildNone();
  text->Render();
  return Py_BuildNone();
}

PyObject* grpTextPixelPositionToCharacterPosition(PyObject*, PyObject* args) {
  PyObject* answer = nullptr;
  CGraphicTextInstance* text = TextArg(args, &answer);
  if (!text) return answer;
  int x = 0;
  // Only a horizontal position is taken; there is no argument for a row.
  if (!PyTuple_GetInteger(args, 1, &x)) return Py_BuildException();
  return ZibarPy_BuildValue("i", text->PixelPositionToCharacterPosition(x));
}

PyObject* grpTextGetSplitingTextLineCount(PyObject*, PyObject* args) {
  char* value = nullptr;
  int width = 0;
  if (!PyTuple_GetString(args, 0, &value) || !PyTuple_GetInteger(args, 1, &width)) return Py_BuildException();
  // The visitor does nothing, as the return value is all that is wanted. The same text and width
  // must go to GetSplitingTextLine for its indices, 0 to count - 1, to match this count.
  return ZibarPy_BuildValue("i", SplitLines(value, width, [](int, size_t, size_t) {}));
}

// The empty string when there is no such line.
PyObject* grpTextGetSplitingTextLine(PyObject*, PyObject* args) {
  char* value = nullptr;
  int width = 0, index = 0;
  if (!PyTuple_GetString(args, 0, &value) || !PyTuple_GetInteger(args, 1, &width) ||
      !PyTuple_GetInteger(args, 2, &index))
    return Py_BuildException();
  size_t begin = 0, end = 0;
  // The text is split again from the start on each call, and the one line whose number matches
  // leaves its bounds behind. A negative or too large index matches none, so both bounds stay 0
  // and the length is 0.
  SplitLines(value, width, [&](int line, size_t first, size_t last) {
    if (line == index) begin = first, end = last;
  });
  return ZibarPy_BuildValue("s#", value + begin, int(end - begin));
}

// Without a device no font is loaded (its atlas pages are textures, and a font that failed to load
// would stay in the resource cache), no text is laid out (glyphs go into those pages) and nothing is
// drawn (NeedsDevice.h).
PyMethodDef s_grpTextMethods[] = {
    {"Update", grpTextUpdate, METH_VARARGS, nullptr},
    {"Render", grpTextRender, METH_VARARGS, nullptr},
    {"Generate", grpTextGenerate, METH_VARARGS, nullptr},
    {"Destroy", grpTextDestroy, METH_VARARGS, nullptr},
    {"SetFontName", grpTextSetFontName, METH_VARARGS, nullptr},
    {"SetFontColor", grpTextSetFontColor, METH_VARARGS, nullptr},
    {"SetOutLineColor", grpTextSetOutLineColor, METH_VARARGS, nullptr},
    {"SetSecret", grpTextSetSecret, METH_VARARGS, nullptr},
    {"SetOutline", grpTextSetOutline, METH_VARARGS, nullptr},
    {"SetText", grpTextSetText, METH_VARARGS, nullptr},
    {"GetText", grpTextGetText, METH_VARARGS, nullptr},
    {"GetSize", grpTextGetSize, METH_VARARGS, nullptr},
    {"SetPosition", grpTextSetPosition, METH_VARARGS, nullptr},
    {"ShowCursor", grpTextShowCursor, METH_VARARGS, nullptr},
    {"HideCursor", grpTextHideCursor, METH_VARARGS, nullptr},
    {"SetHorizontalAlign", grpTextSetHorizontalAlign, METH_VARARGS, nullptr},
    {"SetVerticalAlign", grpTextSetVerticalAlign, METH_VARARGS, nullptr},
    {"SetMax", grpTextSetMax, METH_VARARGS, nullptr},
    {"GetSplitingTextLineCount", grpTextGetSplitingTextLineCount, METH_VARARGS, nullptr},
    {"GetSplitingTextLine", grpTextGetSplitingTextLine, METH_VARARGS, nullptr},
    {"PixelPositionToCharacterPosition", grpTextPixelPositionToCharacterPosition, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initgrpText() {
  ZibarPy_InitModule("grpText", s_grpTextMethods);
}
