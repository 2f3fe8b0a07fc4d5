#include "PythonUtils.h"

#include <frameobject.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "NerimTrace.h"
#include "PythonExceptionSender.h"
#include "PythonLauncher.h"

namespace {

// The reads of script values running now (nested ones each count).
int g_argumentReads = 0;

// "file:line" of the script code running now, for the log lines of bad calls.
std::string ScriptPlace() {
  PyFrameObject* frame = PyEval_GetFrame();
  if (!frame || !frame->f_code) return "?";
  const char* file =
      PyString_Check(frame->f_code->co_filename) ? PyString_AsString(frame->f_code->co_filename) : "?";
  return std::string(file) + ":" + std::to_string(PyFrame_GetLineNumber(frame));
}

// Writes the pending error of a failed argument conversion to the log and clears it.
void ReportConversionError(const char* reader, int i) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* text = value ? PyObject_Str(value) : nullptr;
  if (!text) PyErr_Clear();
  const char* typeName = type && PyExceptionClass_Check(type) ? PyExceptionClass_Name(type) : "error";
  if (const char* dot = std::strrchr(typeName, '.')) typeName = dot + 1;  // "exceptions.TypeError"
  TraceError("%s: argument %d: %s: %s (at %s)", reader, i, typeName,
             text && PyString_Check(text) ? PyString_AsString(text) : "", ScriptPlace().c_str());
  Py_XDECREF(text);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
}

PyObject* Item(PyObject* args, int i) {
  if (!args || !PyTuple_Check(args) || i < 0 || i >= PyTuple_GET_SIZE(args)) return nullptr;
  return PyTuple_GET_ITEM(args, i);
}

// Reads item i as PyLong_AsLongLong does; false when there is no such item or it does not convert
// (then *out is left alone).
bool ReadLongLong(const char* reader, PyObject* args, int i, long long* out) {
  PyObject* item = Item(args, i);
  if (!item) return false;
  const CScriptArgumentRead reading;
  const long long value = PyLong_AsLongLong(item);
  if (value == -1 && PyErr_Occurred()) {
    ReportConversionError(reader, i);
    return false;
  }
  *out = value;
  return true;
}

template <typename T>
bool ReadInteger(const char* reader, PyObject* args, int i, T* out) {
  long long value = 0;
  if (!ReadLongLong(reader, args, i, &value)) return false;
  *out = static_cast<T>(value);  // the low bits, as the scripts expect
  return true;
}

// The method's attribute when it exists and is callable; consumes nothing.
PyObject* CallableMember(PyObject* attribute) {
  if (!attribute) {
    PyErr_Clear();
    return nullptr;
  }
  if (!PyCallable_Check(attribute)) {
    Py_DECREF(attribute);
    return nullptr;
  }
  return attribute;
}

// The handler's member of that name; null, with no error left, when there is none. The events of
// every frame ask every window's handler for methods most handlers lack: for an object of a class
// with the generic attribute look-up, an absent name is answered from the type's method cache and
// the instance dictionary without raising (and formatting) an AttributeError; anything else goes
// through the ordinary look-up.
PyObject* MemberOf(PyObject* handler, PyObject* name) {
  if (Py_TYPE(handler)->tp_getattro == PyObject_GenericGetAttr && PyString_CheckExact(name) &&
      !_PyType_Lookup(Py_TYPE(handler), name)) {
    PyObject** dict = _PyObject_GetDictPtr(handler);
    if (!dict || !*dict || !PyDict_GetItem(*dict, name)) return nullptr;
  }
  return PyObject_GetAttr(handler, name);
}

// The name's interned string (a new reference), or null with the interpreter's error set. Names are
// kept from call to call, so that the events of every frame neither make nor intern their names'
// strings again: each is found by its text's address and checked against its content, since a
// caller may hand over a buffer that holds another name later.
PyObject* InternedName(const char* name) {
  struct Entry {
    const char* text = nullptr;
    CScriptObjectRef name;  // reads as empty once its interpreter has stopped
  };
  // Names in a program's text lie side by side, a few bytes apart: neighbours get places of their
  // own. Two names that share a place take it in turn, which costs only their interning.
  static Entry s_names[512];
  Entry& entry = s_names[reinterpret_cast<uintptr_t>(name) % std::size(s_names)];
  PyObject* known = entry.text == name ? entry.name.Get() : nullptr;
  if (known && std::strcmp(PyString_AS_STRING(known), name) == 0) {
    Py_INCREF(known);
    return known;
  }
  PyObject* interned = PyString_InternFromString(name);
  if (!interned) return nullptr;
  entry.text = name;
  entry.name.Reset(interned);  // releasing a string runs no script code
  return interned;
}

PyObject* MemberOf(PyObject* handler, const char* name) {
  // Held by the call: a look-up that runs script code may call by another name, which may take the
  // name's place in the table.
  PyObject* key = InternedName(name);
  if (!key) return nullptr;
  PyObject* member = MemberOf(handler, key);
  Py_DECREF(key);
  return member;
}

bool CallMember(PyObject* method, PyObject* args, PyObject** result) {
  // PyObject_CallObject, without its extra reference on a tuple (this runs for every window event).
  PyObject* returned =
      args && PyTuple_Check(args) ? PyObject_Call(method, args, nullptr) : PyObject_CallObject(method, args);
  if (returned) {
    *result = returned;
  } else {
    IPythonExceptionSender* sender = GetExceptionSender();
    if (sender) sender->Clear();
    PyErr_Print();  // through the scripts' sys.excepthook when they set one; exits on SystemExit
    if (sender) sender->Send();
  }
  // Only now: releasing may run script code (a __del__) that must not meet the pending error.
  Py_DECREF(method);
  Py_XDECREF(args);
  return returned != nullptr;
}

// Calls from another thread must not touch even the arguments' reference counts.
bool OffThread(const char* name) {
  if (IsInterpreterThread()) return false;
  TraceError("PyCallClassMemberFunc(%s): refused: the interpreter belongs to the game thread",
             name ? name : "");
  return true;
}

// A reference of the call's own to the object it calls, from before anything can run script code
// until the result is released.
class CallHold {
 public:
  explicit CallHold(PyObject* object) : m_object(object) { Py_INCREF(object); }
  ~CallHold() { Py_DECREF(m_object); }  // may run the object's __del__: nothing follows it
  CallHold(const CallHold&) = delete;
  CallHold& operator=(const CallHold&) = delete;

 private:
  PyObject* m_object;
};

// handler.name(*args) (by nameObject when given), on a handler the caller holds until the result is
// released; consumes args. On true *result holds the method's result.
bool CallHeld(PyObject* handler, const char* name, PyObject* nameObject, PyObject* args, PyObject** result) {
  PyObject* method = CallableMember(nameObject ? MemberOf(handler, nameObject) : MemberOf(handler, name));
  if (!method) {
    Py_XDECREF(args);
    return false;
  }
  return CallMember(method, args, result);
}

// Reads a method's result as the variants with an output do, and releases it: truth is whether a
// number is not 0 (any other result is true); number, when given, answers whether the result is a
// number with an integer value, and takes that value.
bool ReadResult(PyObject* result, bool* truth, long* number) {
  bool answered = true;
  if (truth || number) {
    const bool isNumber = PyNumber_Check(result);
    long long value = 0;
    bool hasValue = false;
    if (isNumber) {
      value = PyLong_AsLongLong(result);
      hasValue = !(value == -1 && PyErr_Occurred());
      if (!hasValue) PyErr_Clear();  // a number without an integer value (a complex)
    }
    if (truth) *truth = hasValue ? value != 0 : true;
    if (number) {
      answered = hasValue;
      if (hasValue) *number = static_cast<long>(value);
    }
  }
  Py_DECREF(result);
  return answered;
}

// The whole call on a handler the caller holds: the result read and released before the hold ends.
bool CallAndRead(PyObject* handler, const char* name, PyObject* nameObject, PyObject* args, bool* truth,
                 long* number) {
  PyObject* result = nullptr;
  if (!CallHeld(handler, name, nameObject, args, &result)) return false;
  return ReadResult(result, truth, number);
}

}  // namespace

bool IsReadingScriptArgument() {
  return g_argumentReads > 0;
}

CScriptArgumentRead::CScriptArgumentRead() {
  ++g_argumentReads;
}

CScriptArgumentRead::~CScriptArgumentRead() {
  --g_argumentReads;
}

bool PyTuple_GetObject(PyObject* args, int i, PyObject** out) {
  PyObject* item = Item(args, i);
  if (!item) return false;
  *out = item;
  return true;
}

bool PyTuple_GetString(PyObject* args, int i, char** out) {
  PyObject* item = Item(args, i);
  if (!item || !PyString_Check(item)) return false;
  *out = PyString_AS_STRING(item);
  return true;
}

bool PyTuple_GetInteger(PyObject* args, int i, int* out) {
  return ReadInteger("PyTuple_GetInteger", args, i, out);
}

bool PyTuple_GetLong(PyObject* args, int i, int* out) {
  return ReadInteger("PyTuple_GetLong", args, i, out);
}

bool PyTuple_GetLongLong(PyObject* args, int i, long long* out) {
  return ReadLongLong("PyTuple_GetLongLong", args, i, out);
}

bool PyTuple_GetUnsignedLong(PyObject* args, int i, unsigned int* out) {
  return ReadInteger("PyTuple_GetUnsignedLong", args, i, out);
}

bool PyTuple_GetUnsignedInteger(PyObject* args, int i, unsigned int* out) {
  return ReadInteger("PyTuple_GetUnsignedInteger", args, i, out);
}

bool PyTuple_GetInteger(PyObject* args, int i, unsigned short* out) {
  return ReadInteger("PyTuple_GetInteger", args, i, out);
}

bool PyTuple_GetInteger(PyObject* args, int i, unsigned char* out) {
  return ReadInteger("PyTuple_GetInteger", args, i, out);
}

bool PyTuple_GetByte(PyObject* args, int i, unsigned char* out) {
  return ReadInteger("PyTuple_GetByte", args, i, out);
}

bool PyTuple_GetFloat(PyObject* args, int i, float* out) {
  PyObject* item = Item(args, i);
  if (!item) return false;
  const CScriptArgumentRead reading;
  const double value = PyFloat_AsDouble(item);
  if (value == -1.0 && PyErr_Occurred()) {
    ReportConversionError("PyTuple_GetFloat", i);
    return false;
  }
  *out = static_cast<float>(value);
  return true;
}

bool PyTuple_GetBoolean(PyObject* args, int i, bool* out) {
  long long value = 0;
  if (!ReadLongLong("PyTuple_GetBoolean", args, i, &value)) return false;
  *out = value != 0;
  return true;
}

CScriptObjectRef SnapshotDictItems(PyObject* dictionary) {
  if (!dictionary || !PyDict_Check(dictionary)) return {};
  const CScriptArgumentRead reading;
  // PyDict_Items copies the table in one go (it starts again should the dictionary change while
  // it allocates); the list becomes a tuple, which nothing can change.
  const CScriptObjectRef items = CScriptObjectRef::Adopt(PyDict_Items(dictionary));
  CScriptObjectRef pairs = items ? CScriptObjectRef::Adopt(PyList_AsTuple(items.Get())) : CScriptObjectRef();
  if (!pairs) PyErr_Clear();
  return pairs;
}

CScriptObjectRef SnapshotSequence(PyObject* sequence) {
  if (!sequence || !(PyList_Check(sequence) || PyTuple_Check(sequence))) return {};
  const CScriptArgumentRead reading;
  if (PyTuple_CheckExact(sequence)) return CScriptObjectRef(sequence);
  if (!PyList_CheckExact(sequence)) {
    // A subclass is iterated, which holds each element as it is taken.
    CScriptObjectRef elements = CScriptObjectRef::Adopt(PySequence_Tuple(sequence));
    if (!elements) PyErr_Clear();
    return elements;
  }
  // A plain list: its elements are held first, since making the tuple may run the cycle collector,
  // whose finalizers may change the list (the interpreter's own copy reads the list after that).
  std::vector<CScriptObjectRef> held;
  held.reserve(static_cast<size_t>(PyList_GET_SIZE(sequence)));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(sequence); ++i)
    held.emplace_back(PyList_GET_ITEM(sequence, i));
  CScriptObjectRef elements = CScriptObjectRef::Adopt(PyTuple_New(static_cast<Py_ssize_t>(held.size())));
  if (!elements) {
    PyErr_Clear();
    return {};
  }
  for (size_t i = 0; i < held.size(); ++i)
    PyTuple_SET_ITEM(elements.Get(), static_cast<Py_ssize_t>(i), held[i].NewReference());
  return elements;
}

namespace python_utils {

// A guarded function's object holds its table entry as its self; the guard calls the entry as the
// interpreter would have (the module functions take no self).
PyObject* GuardedCall(PyObject* self, PyObject* args) {
  const PyMethodDef* method = static_cast<const PyMethodDef*>(PyCapsule_GetPointer(self, nullptr));
  if (!method) return nullptr;
  try {
    return method->ml_meth(nullptr, args);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& error) {
    return Py_BuildException("%s: %s", method->ml_name, error.what());
  }
}

// The guard's own table entry for each entry of the modules' tables, made once for the program:
// a function object keeps a pointer to its entry.
PyMethodDef* GuardEntry(const PyMethodDef* method) {
  static std::map<const PyMethodDef*, PyMethodDef> s_entries;
  const auto [entry, made] = s_entries.try_emplace(method);
  if (made) entry->second = PyMethodDef{method->ml_name, GuardedCall, METH_VARARGS, method->ml_doc};
  return &entry->second;
}

}  // namespace python_utils

PyObject* ZibarPy_InitModule(const char* name, PyMethodDef* methods) {
  PyObject* module = Py_InitModule4_64(name, nullptr, nullptr, nullptr, PYTHON_API_VERSION);
  if (!module) return nullptr;
  const CScriptObjectRef moduleName = CScriptObjectRef::Adopt(PyString_FromString(name));
  // Entries of one function (a name and its alias) share their self, so that their function
  // objects compare equal, as the unguarded ones did.
  std::map<PyCFunction, CScriptObjectRef> selves;
  for (const PyMethodDef* method = methods; method && method->ml_name; ++method) {
    CScriptObjectRef& self = selves[method->ml_meth];
    if (!self) self = CScriptObjectRef::Adopt(PyCapsule_New(const_cast<PyMethodDef*>(method), nullptr, nullptr));
    PyObject* function =
        self ? PyCFunction_NewEx(python_utils::GuardEntry(method), self.Get(), moduleName.Get()) : nullptr;
    // PyModule_AddObject takes the function's reference, also when it fails.
    if (!function || PyModule_AddObject(module, method->ml_name, function) != 0) return nullptr;
  }
  return module;
}

PyObject* Py_BuildNone() {
  Py_INCREF(Py_None);
  return Py_None;
}

PyObject* Py_BuildException(const char* format, ...) {
  PyErr_Clear();
  if (format) {
    char message[513];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    TraceError("RuntimeError: %s (at %s)", message, ScriptPlace().c_str());
  }
  return Py_BuildNone();
}

PyObject* Py_BadArgument() {
  PyErr_BadArgument();
  return nullptr;
}

namespace zibarpy {

namespace {

// The integer code to use for an argument of the given kind (the code itself when unchanged).
char FitIntegerCode(char code, unsigned char kind) {
  switch (kind) {
    case kArgInt32:
      if (code == 'l' || code == 'n' || code == 'L') return 'i';
      if (code == 'k' || code == 'K') return 'I';
      return code;
    case kArgUInt32:
      if (code == 'l' || code == 'n' || code == 'L' || code == 'k' || code == 'K') return 'I';
      return code;
    case kArgInt64:
    case kArgPointer64:
      return code == 'L' ? code : 'L';
    case kArgUInt64:
      return code == 'K' ? code : 'K';
    default:
      return code;
  }
}

// Whether the code at p takes a second argument ("O&", "s#").
bool IsPairedCode(const char* p) {
  switch (*p) {
    case 'N':
    case 'O':
    case 'S':
      return p[1] == '&';
    case 's':
    case 't':
    case 'u':
    case 'z':
      return p[1] == '#';
    default:
      return false;
  }
}

bool IsIntegerCode(char code) {
  switch (code) {
    case 'b':
    case 'B':
    case 'h':
    case 'H':
    case 'i':
    case 'I':
    case 'k':
    case 'K':
    case 'l':
    case 'L':
    case 'n':
      return true;
    default:
      return false;
  }
}

// Calls visit(code, arg) for each code of a value-building format, with the index of the code's
// first argument; a code with a second argument ("O&", "s#") is handed over once.
template <typename Visit>
void ForEachCode(const char* format, Visit visit) {
  size_t arg = 0;
  for (const char* p = format; *p; ++p) {
    switch (*p) {
      case '\t':
      case ' ':
      case '(':
      case ')':
      case ',':
      case ':':
      case '[':
      case ']':
      case '{':
      case '}':
        break;
      default:
        visit(p, arg);
        if (IsPairedCode(p)) {
          ++p;
          ++arg;
        }
        ++arg;
        break;
    }
  }
}

// Whether no code of the format needs a change for arguments of these kinds: arguments of 32 bits
// or fewer (and those passed as they are) change only the codes of wider integers.
bool FitsAsItIs(const char* format, const unsigned char* kinds, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (kinds[i] != kArgAsIs && kinds[i] != kArgInt32 && kinds[i] != kArgUInt32) return false;
  }
  for (const char* p = format; *p; ++p) {
    if (*p == 'l' || *p == 'n' || *p == 'L' || *p == 'k' || *p == 'K') return false;
  }
  return true;
}

}  // namespace

FittedFormat::FittedFormat(const char* format, const unsigned char* kinds, size_t count) : m_text(format) {
  if (!format || FitsAsItIs(format, kinds, count)) return;
  char* copy = nullptr;
  ForEachCode(format, [&](const char* p, size_t arg) {
    if (!IsIntegerCode(*p)) return;
    const char fitted = arg < count ? FitIntegerCode(*p, kinds[arg]) : *p;
    if (fitted == *p) return;
    if (!copy) {
      const size_t length = std::strlen(format);
      if (length < sizeof m_short) {
        std::memcpy(m_short, format, length + 1);
        copy = m_short;
      } else {
        m_long.assign(format, length);
        copy = m_long.data();
      }
    }
    copy[p - format] = fitted;
  });
  if (copy) m_text = copy;
}

const char* FixFormat(const char* format, const unsigned char* kinds, size_t count) {
  const FittedFormat fitted(format, kinds, count);
  if (fitted.Get() == format) return format;
  // Grows to the longest format the thread used, then never allocates again.
  thread_local std::string buffer;
  buffer.assign(fitted.Get());
  return buffer.c_str();
}

uint64_t SizedTextArguments(const char* format) {
  uint64_t sized = 0;
  if (!format) return sized;
  ForEachCode(format, [&](const char* p, size_t arg) {
    if ((*p == 's' || *p == 'z') && p[1] == '#' && arg < 64) sized |= uint64_t{1} << arg;
  });
  return sized;
}

}  // namespace zibarpy

PyObject* ZibarPy_BuildIntList(const std::vector<long>& numbers) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(numbers.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < numbers.size(); ++i) {
    PyObject* number = PyInt_FromLong(numbers[i]);
    if (!number) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), number);
  }
  return list;
}

bool __PyCallClassMemberFunc_ByCString(PyObject* handler, const char* name, PyObject* args,
                                       PyObject** result) {
  if (OffThread(name)) return false;
  if (!handler || !name) {
    Py_XDECREF(args);
    return false;
  }
  const CallHold held(handler);
  return CallHeld(handler, name, nullptr, args, result);
}

bool __PyCallClassMemberFunc_ByPyString(PyObject* handler, PyObject* nameObject, PyObject* args,
                                        PyObject** result) {
  if (OffThread("<name object>")) return false;
  if (!handler || !nameObject) {
    Py_XDECREF(args);
    return false;
  }
  const CallHold held(handler);
  return CallHeld(handler, nullptr, nameObject, args, result);
}

namespace {

// The variants on a bare handler: held from here until the result is released.
bool CallBare(PyObject* handler, const char* name, PyObject* nameObject, PyObject* args, bool* truth,
              long* number) {
  if (OffThread(name ? name : "<name object>")) return false;
  if (!handler || !(name || nameObject)) {
    Py_XDECREF(args);
    return false;
  }
  const CallHold held(handler);
  return CallAndRead(handler, name, nameObject, args, truth, number);
}

}  // namespace

bool PyCallClassMemberFunc(PyObject* handler, const char* name, PyObject* args) {
  return CallBare(handler, name, nullptr, args, nullptr, nullptr);
}

bool PyCallClassMemberFunc(PyObject* handler, const char* name, PyObject* args, bool* out) {
  return CallBare(handler, name, nullptr, args, out, nullptr);
}

bool PyCallClassMemberFunc(PyObject* handler, const char* name, PyObject* args, long* out) {
  return CallBare(handler, name, nullptr, args, nullptr, out);
}

bool PyCallClassMemberFunc_ByPyString(PyObject* handler, PyObject* nameObject, PyObject* args) {
  return CallBare(handler, nullptr, nameObject, args, nullptr, nullptr);
}

namespace zibarpy {

bool CallHolder(Callee callee, const char* name, PyObject* nameObject, const ArgumentMaker* maker, bool* truth,
                long* number) {
  // An object that has gone is asked nothing (nor is one of a stopped interpreter).
  PyObject* handler = callee.Get();
  if (!handler || (!name && !nameObject)) return false;
  if (OffThread(name ? name : "<name object>")) return false;
  // Held before anything can run script code.
  const CallHold held(handler);
  PyObject* args = nullptr;
  if (maker) {
    args = maker->make(maker->context);
    if (!args) {
      // Only running out of memory gets here: the call is dropped, the error not left pending.
      PyErr_Clear();
      TraceError("PyCallClassMemberFunc(%s): the arguments could not be made", name ? name : "<name object>");
      return false;
    }
  }
  return CallAndRead(handler, name, nameObject, args, truth, number);
}

}  // namespace zibarpy
