// The input reader and the argument decoding shared by the targets that call script modules with
// arbitrary argument tuples (grp_fuzz, wndmgr_fuzz): the language is in seeds/grp_calls.h.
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
struct ScriptCallStyle {
  const char* font_call;  // the call whose byte strings become kScriptFontNames
  PyObject* (*tuple)();   // a new reference for the tuple tag
};

// A new reference to one argument; null when it cannot be made.
inline PyObject* ScriptCallArgument(ScriptCallInput& in, const std::vector<long long>& handles,
                                    const std::string& call, const ScriptCallStyle& style) {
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
    PyObject* argument = ScriptCallArgument(in, handles, call, style);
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
  for (const char* call : calls) {
    const std::string name(call);
    const size_t dot = name.find('.');
    PyObject* module = PyImport_ImportModule(name.substr(0, dot).c_str());
    PyObject* function = module ? PyObject_GetAttrString(module, name.substr(dot + 1).c_str()) : nullptr;
    if (!function) std::abort();
    Py_DECREF(module);
    functions.push_back(function);
  }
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
