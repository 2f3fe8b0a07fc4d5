// The input reader and the argument decoding shared by the targets that call script modules with
// arbitrary argument tuples (grp_fuzz, wndmgr_fuzz, the *_module_fuzz targets): the language is in
// seeds/grp_calls.h. Among the arguments are lists and dictionaries whose numbers change them while
// a module function reads them, and numbers whose conversion destroys the objects the call names.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "ScriptHandle.h"
#include "seeds/grp_calls.h"

namespace nerim::fuzz {

// Font names a byte-string argument of a font-name call becomes: the fonts' own limits are not
// what is fuzzed.
inline constexpr const char* kScriptFontNames[] = {"dejavusans:12", "dejavusans:16", "arial:9", ""};

class ScriptCallInput {
 public:
  ScriptCallInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T Raw() {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    for (uint8_t& b : bytes) b = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  std::string Text() {
    const size_t length = Byte();
    std::string text;
    for (size_t i = 0; i < length && !Empty(); ++i) text += char(Byte());
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// How a target reads the arguments of its calls.
// The tuple most targets' tuple tag stands for: two small numbers, a new reference.
inline PyObject* NumberPairTuple() {
  return Py_BuildValue("(ii)", 1, 2);
}

struct ScriptCallStyle {
  const char* font_call;  // the call whose byte strings become kScriptFontNames
  PyObject* (*tuple)();   // a new reference for the tuple tag
  // The "module.function"s a killer calls (the kKiller tag): each destroys what its one argument
  // names (a handle, a VID, an index), or everything of its kind when it takes none.
  std::span<const char* const> destroyers = {};
  // A new reference for the handler tag, of the kind its byte gives (ScriptHandlers.h); without
  // one the tag is the tuple tag.
  PyObject* (*handler)(uint8_t kind) = nullptr;
};

// A class of Python source, made in the running interpreter at the first use (a target starts
// its interpreter once a run); aborts when it cannot be.
inline PyObject* MakeScriptClass(const char* source, const char* name) {
  PyObject* globals = PyDict_New();
  if (!globals || PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0) std::abort();
  PyObject* done = PyRun_String(source, Py_file_input, globals, globals);
  if (!done) std::abort();
  Py_DECREF(done);
  PyObject* type = PyDict_GetItemString(globals, name);
  if (!type) std::abort();
  Py_INCREF(type);
  Py_DECREF(globals);
  return type;
}

// The elements of the meddled containers: numbers whose conversion (__int__, __long__, __float__,
// __index__) first changes the container they were put in, once (then they let go of it): action 0
// empties it, 1 puts new elements in the old ones' places, 2 grows it (a list's storage moves, a
// dictionary's table is rebuilt). What the old elements were is freed unless something holds it.
inline constexpr const char* kMeddlerSource = R"(
class Meddler(object):
    def __init__(self, box, action, value):
        self.box, self.action, self.value = box, action, value
    def meddle(self):
        box, self.box = self.box, None
        if box is None:
            return
        if isinstance(box, dict):
            if self.action == 0:
                box.clear()
            elif self.action == 1:
                for key in box.keys():
                    box[key] = (0, 0)
            else:
                for key in range(100, 164):
                    box[key] = (key, key)
        elif self.action == 0:
            del box[:]
        elif self.action == 1:
            box[:] = [0] * len(box)
        else:
            box.extend(range(64))
    def __int__(self):
        self.meddle()
        return self.value
    def __long__(self):
        self.meddle()
        return long(self.value)
    def __float__(self):
        self.meddle()
        return float(self.value)
    def __index__(self):
        self.meddle()
        return self.value
)";

// The Meddler class.
inline PyObject* MeddlerClass() {
  static PyObject* const meddler = MakeScriptClass(kMeddlerSource, "Meddler");
  return meddler;
}

// A new reference to a container whose numbers meddle with it (the kMeddled tag); null when it
// cannot be made. Payload: a shape byte (0 a list of numbers, 1 a dictionary of cells to pairs of
// numbers, 2 a dictionary of cells to numbers), a count byte (1 to 8 elements), then each element's
// cell byte (dictionaries, modulo 16) and, for each of its numbers, an action byte (0 to 2 meddle,
// 3 a plain int) and a signed value byte.
inline PyObject* MeddledContainer(ScriptCallInput& in) {
  PyObject* meddler = MeddlerClass();
  const uint8_t shape = in.Byte() % 3;
  const int count = in.Byte() % 8 + 1;
  PyObject* box = shape == 0 ? PyList_New(0) : PyDict_New();
  if (!box) return nullptr;
  const auto number = [&]() -> PyObject* {
    const int action = in.Byte() % 4;
    const long value = int8_t(in.Byte());
    if (action == 3) return PyInt_FromLong(value);
    return PyObject_CallFunction(meddler, const_cast<char*>("Oil"), box, action, value);
  };
  for (int i = 0; i < count; ++i) {
    PyObject* key = shape == 0 ? nullptr : PyInt_FromLong(in.Byte() % 16);
    PyObject* value = nullptr;
    if (shape == 1) {
      PyObject* first = number();
      PyObject* second = number();
      value = first && second ? PyTuple_Pack(2, first, second) : nullptr;
      Py_XDECREF(first);
      Py_XDECREF(second);
    } else {
      value = number();
    }
    const bool added = value && (shape == 0 ? PyList_Append(box, value) == 0
                                            : key && PyDict_SetItem(box, key, value) == 0);
    Py_XDECREF(key);
    Py_XDECREF(value);
    if (!added) {
      Py_DECREF(box);
      return nullptr;
    }
  }
  return box;
}

// The numbers of the kKiller tag: their conversion (__int__, __long__, __float__, __index__) first
// calls destroy once with each of targets (with no argument when there are none), whatever it
// answers or raises, then answers the value: a module function that looked up an object before it
// converts this argument finds the object destroyed meanwhile.
inline constexpr const char* kKillerSource = R"(
class Killer(object):
    def __init__(self, destroy, targets, value):
        self.destroy, self.targets, self.value = destroy, targets, value
    def kill(self):
        destroy, self.destroy = self.destroy, None
        if destroy is None:
            return
        for arguments in [(target,) for target in self.targets] or [()]:
            try:
                destroy(*arguments)
            except Exception:
                pass
    def __int__(self):
        self.kill()
        return self.value
    def __long__(self):
        self.kill()
        return long(self.value)
    def __float__(self):
        self.kill()
        return float(self.value)
    def __index__(self):
        self.kill()
        return self.value
)";

// The Killer class, made likewise.
inline PyObject* KillerClass() {
  static PyObject* const killer = MakeScriptClass(kKillerSource, "Killer");
  return killer;
}

// A new reference to a "module.function" of a module registered already; a name the modules do
// not have stops the target (its table and the modules disagree).
inline PyObject* ScriptFunction(const char* call) {
  const std::string name(call);
  const size_t dot = name.find('.');
  PyObject* module = PyImport_ImportModule(name.substr(0, dot).c_str());
  PyObject* function = module ? PyObject_GetAttrString(module, name.substr(dot + 1).c_str()) : nullptr;
  if (!function) std::abort();
  Py_DECREF(module);
  return function;
}

// A new reference to a number that destroys what the call names (the kKiller tag); null when it
// cannot be made. Payload: a destroyer byte (an index into the style's destroyers), a handle byte
// and a signed value byte (what the conversion answers). Its targets are the call's earlier integer
// arguments (the first `count` items of args), else the input's handle of that index, else none.
inline PyObject* KillerNumber(ScriptCallInput& in, PyObject* args, int count, const std::vector<long long>& handles,
                              const ScriptCallStyle& style) {
  const uint8_t destroyer = in.Byte();
  const uint8_t handle = in.Byte();
  const long value = int8_t(in.Byte());
  PyObject* targets = PyList_New(0);
  if (!targets) return nullptr;
  for (int i = 0; i < count; ++i) {
    PyObject* item = PyTuple_GET_ITEM(args, i);
    if (!PyBool_Check(item) && (PyInt_Check(item) || PyLong_Check(item)) && PyList_Append(targets, item) != 0) {
      Py_DECREF(targets);
      return nullptr;
    }
  }
  if (PyList_GET_SIZE(targets) == 0 && !handles.empty()) {
    PyObject* id = PyLong_FromLongLong(handles[handle % handles.size()]);
    const bool added = id && PyList_Append(targets, id) == 0;
    Py_XDECREF(id);
    if (!added) {
      Py_DECREF(targets);
      return nullptr;
    }
  }
  PyObject* destroy = nullptr;
  if (style.destroyers.empty()) {
    Py_INCREF(Py_None);
    destroy = Py_None;
  } else {
    destroy = ScriptFunction(style.destroyers[destroyer % style.destroyers.size()]);
  }
  PyObject* killer = PyObject_CallFunction(KillerClass(), const_cast<char*>("OOl"), destroy, targets, value);
  Py_DECREF(destroy);
  Py_DECREF(targets);
  return killer;
}

// A new reference to argument `count` of args (the arguments before it are made already); null
// when it cannot be made.
inline PyObject* ScriptCallArgument(ScriptCallInput& in, const std::vector<long long>& handles,
                                    const std::string& call, const ScriptCallStyle& style, PyObject* args,
                                    int count) {
  const auto handle = [&](uint8_t index) { return handles.empty() ? 0LL : handles[index % handles.size()]; };
  switch (in.Byte() % grp::kTagCount) {
    case grp::kInt8:
      return PyInt_FromLong(int8_t(in.Byte()));
    case grp::kInt32:
      return PyInt_FromLong(in.Raw<int32_t>());
    case grp::kInt64:
      return PyLong_FromLongLong(in.Raw<int64_t>());
    case grp::kFloat:
      return PyFloat_FromDouble(double(in.Raw<float>()));
    case grp::kBytes: {
      std::string text = in.Text();
      if (call == style.font_call) text = kScriptFontNames[uint8_t(text.empty() ? 0 : text[0]) % 4];
      return PyString_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
    }
    case grp::kUnicode: {
      const std::string text = in.Text();
      return PyUnicode_DecodeLatin1(text.data(), Py_ssize_t(text.size()), nullptr);
    }
    case grp::kNone:
      Py_INCREF(Py_None);
      return Py_None;
    case grp::kHandle:
      return PyLong_FromLongLong(handle(in.Byte()));
    case grp::kNearHandle: {
      const long long base = handle(in.Byte());
      return PyLong_FromLongLong(base + int8_t(in.Byte()));
    }
    case grp::kHuge:
      return PyLong_FromString(const_cast<char*>("1180591620717411303424"), nullptr, 10);  // 2 ** 70
    case grp::kBool:
      return PyBool_FromLong(in.Byte() & 1);
    case grp::kMeddled:
      return MeddledContainer(in);
    case grp::kKiller:
      return KillerNumber(in, args, count, handles, style);
    case grp::kHandler: {
      const uint8_t kind = in.Byte();
      return style.handler ? style.handler(kind) : style.tuple();
    }
    default:
      return style.tuple();
  }
}

// A new tuple of the call's arguments (count byte modulo 13); None stands for one that could not
// be made.
inline PyObject* ScriptCallArguments(ScriptCallInput& in, const std::vector<long long>& handles,
                                     const std::string& call, const ScriptCallStyle& style) {
  const int argc = in.Byte() % 13;
  PyObject* args = PyTuple_New(argc);
  for (int i = 0; i < argc; ++i) {
    PyObject* argument = ScriptCallArgument(in, handles, call, style, args, i);
    if (!argument) {
      PyErr_Clear();
      Py_INCREF(Py_None);
      argument = Py_None;
    }
    PyTuple_SET_ITEM(args, i, argument);
  }
  return args;
}

// The functions a table of "module.function" names calls, in the table's order, from modules already
// registered; a name the modules do not have stops the target (the table and the modules disagree).
inline std::vector<PyObject*> ScriptCallFunctions(std::span<const char* const> calls) {
  std::vector<PyObject*> functions;
  for (const char* call : calls) functions.push_back(ScriptFunction(call));
  return functions;
}

// Checks a call's outcome and keeps the handle it answered for the input's later calls; the
// error, if any, is cleared.
inline void KeepScriptCallResult(PyObject* result, std::vector<long long>& handles) {
  // An error is raised exactly when there is no result.
  if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
  PyErr_Clear();
  if (result && (PyInt_Check(result) || PyLong_Check(result))) {
    const long long value = PyLong_AsLongLong(result);
    PyErr_Clear();
    if (value != 0 && CScriptHandleRegistry::Instance().GetKind(value) != 0) handles.push_back(value);
  }
}

}  // namespace nerim::fuzz
