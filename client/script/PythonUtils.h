#pragma once

// The glue every native script module is written against: argument readers, the answers of a call
// that cannot be served, typed value building, and calls into script objects by method name.
// Game thread only, like the interpreter.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ScriptObjectRef.h"

// ---- Argument readers ----------------------------------------------------------------------
// Each reads item i of a module function's argument tuple into *out and answers true. A missing
// item (an index past the end, or a negative one) and an item of the wrong type answer false and
// leave *out alone, so a caller may preset a default and treat the argument as optional.
//
// The integer readers take what PyLong_AsLongLong converts: int, long and bool, a float truncated
// toward zero (2.9 is 2, as Python 2's own "i" reader and int() take it, since scripts pass computed
// positions), and any object with __int__; the value is then cut to the output's width (its low
// bits). They refuse everything else (str, unicode, None, containers, objects without __int__),
// and NaN, the infinities and numbers beyond 64 bits, which have no 64-bit value. The float reader
// takes what PyFloat_AsDouble converts (float, int, long, objects with __float__) and refuses the
// rest, and longs too large for a double. A refused item is written to the log with the reader,
// the argument and the script's place, and its error is cleared: nothing is left pending for the
// script's next, unrelated check.
bool PyTuple_GetObject(PyObject* args, int i, PyObject** out);  // borrowed
bool PyTuple_GetString(PyObject* args, int i, char** out);      // byte strings only; borrowed
bool PyTuple_GetInteger(PyObject* args, int i, int* out);
bool PyTuple_GetLong(PyObject* args, int i, int* out);
bool PyTuple_GetLongLong(PyObject* args, int i, long long* out);
bool PyTuple_GetUnsignedLong(PyObject* args, int i, unsigned int* out);
bool PyTuple_GetUnsignedInteger(PyObject* args, int i, unsigned int* out);
bool PyTuple_GetInteger(PyObject* args, int i, unsigned short* out);
bool PyTuple_GetInteger(PyObject* args, int i, unsigned char* out);
bool PyTuple_GetByte(PyObject* args, int i, unsigned char* out);
bool PyTuple_GetFloat(PyObject* args, int i, float* out);
bool PyTuple_GetBoolean(PyObject* args, int i, bool* out);

// ---- Script code run while an argument is read ---------------------------------------------
// Reading an argument may run the script's own code: an object's __int__, __long__ or __float__,
// the __str__ of the error such a method raised, a list subclass's own iteration in a snapshot.
// That code runs in the middle of a module function, which may hold native objects it looked up
// before the read, and it may call a module function that destroys one of them. The readers and
// the snapshots below mark the time they run (reads nested in that code included): a destroy
// reached meanwhile leaves the object allocated, out of the scripts' reach, until a safe point
// (CScriptHandleRegistry::Release does so for the objects of script handles). Game thread only.
bool IsReadingScriptArgument();

// Marks a read of a script value made outside the readers, for its scope.
class CScriptArgumentRead {
 public:
  CScriptArgumentRead();
  ~CScriptArgumentRead();
  CScriptArgumentRead(const CScriptArgumentRead&) = delete;
  CScriptArgumentRead& operator=(const CScriptArgumentRead&) = delete;
};

// ---- Containers handed over by scripts -----------------------------------------------------
// Converting an element (its __int__, __long__ or __float__) runs script code, which may change the
// container the element came from and free what it held; the argument tuple cannot change, but a
// dictionary or list inside it can. Such a container is read through a snapshot: a new tuple that
// holds every element as it was when taken. Each answers an empty holder, with no error pending, for
// anything else.
// The (key, value) pairs of a dictionary, each pair a 2-tuple.
CScriptObjectRef SnapshotDictItems(PyObject* dictionary);
// The elements of a list or tuple.
CScriptObjectRef SnapshotSequence(PyObject* sequence);

// ---- Modules -------------------------------------------------------------------------------
// Makes the module (or takes the one of that name) and adds the table's functions to it, each
// behind a guard: a C++ exception never reaches the interpreter. Running out of memory raises
// MemoryError; any other exception is logged with the function's name and the script's place, and
// the call answers None (as Py_BuildException does). The table lives as long as the program.
PyObject* ZibarPy_InitModule(const char* name, PyMethodDef* methods);

// ---- Answers -------------------------------------------------------------------------------
PyObject* Py_BuildNone();
// The answer of a module function that cannot serve the call: the script's call yields None and
// the script carries on. Without a format any pending error is cleared; with one, the message (at
// most 512 characters) is logged as a RuntimeError with the script's place, and nothing is left
// pending.
PyObject* Py_BuildException(const char* format = nullptr, ...) __attribute__((format(printf, 1, 2)));
// Raises the interpreter's bad-argument TypeError in the calling script (answers null).
PyObject* Py_BadArgument();

// ---- Typed value building ------------------------------------------------------------------
namespace zibarpy {

// How one argument of a value-building call is passed, fixed per call site at build time.
enum EArgKind : unsigned char {
  kArgAsIs = 0,       // byte strings, script objects, float, double
  kArgInt32 = 1,      // int and narrower, bool, enumerations
  kArgUInt32 = 2,     // unsigned int
  kArgInt64 = 3,      // long, long long
  kArgUInt64 = 4,     // unsigned long, unsigned long long
  kArgPointer64 = 5,  // any other pointer, read as a signed 64-bit integer
};

template <typename T>
constexpr unsigned char ArgKind() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*> || std::is_same_v<U, PyObject*> ||
                std::is_same_v<U, const PyObject*> || std::is_floating_point_v<U>) {
    return kArgAsIs;
  } else if constexpr (std::is_enum_v<U>) {
    return kArgInt32;
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (sizeof(U) < sizeof(int) || (sizeof(U) == 4 && std::is_signed_v<U>)) return kArgInt32;
    if constexpr (sizeof(U) == 4) return kArgUInt32;
    return std::is_signed_v<U> ? kArgInt64 : kArgUInt64;
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    return kArgPointer64;
  } else {
    static_assert(std::is_pointer_v<U>, "ZibarPy_BuildValue takes strings, numbers and pointers only");
    return kArgAsIs;
  }
}

// What a value becomes on the variable argument list: enumerations as int (scoped ones are not
// promoted by themselves); everything else as it is.
template <typename T>
constexpr auto PassArg(T value) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<int>(value);
  } else {
    return value;
  }
}

// The format to hand to Py_BuildValue for arguments of the given kinds, owned by the one call that
// makes its values: the interpreter reads the format while it makes them, and a finalizer run
// meanwhile (the cycle collector's) may build values of its own. Formats of up to 63 characters
// are fitted in place, longer ones on the heap. Not copyable: Get() may point into it.
class FittedFormat {
 public:
  FittedFormat(const char* format, const unsigned char* kinds, size_t count);
  FittedFormat(const FittedFormat&) = delete;
  FittedFormat& operator=(const FittedFormat&) = delete;
  // format itself when no code needs a change, else the rewritten copy; null for a null format.
  const char* Get() const { return m_text; }

 private:
  const char* m_text;
  char m_short[64];
  std::string m_long;
};

// As FittedFormat, with the rewritten copy in the calling thread's buffer, valid until the thread's
// next call of FixFormat. The value builder does not use it (its own calls may nest).
const char* FixFormat(const char* format, const unsigned char* kinds, size_t count);

// The arguments of a format that are text given with its length ("s#", "z#"): bit i for argument i
// (the pointer's; its length is argument i + 1), for the first 64 arguments.
uint64_t SizedTextArguments(const char* format);

// A text argument of a value-building call, copied by the call before it makes any value. Null
// stays null; a negative length reads up to the terminator, as Py_BuildValue does.
class TextCopy {
 public:
  explicit TextCopy(const char* text) : m_isNull(text == nullptr), m_text(text ? text : "") {}
  TextCopy(const char* text, long long length)
      : m_isNull(text == nullptr),
        m_text(!text        ? std::string()
               : length < 0 ? std::string(text)
                            : std::string(text, static_cast<size_t>(length))) {}
  const char* Get() const { return m_isNull ? nullptr : m_text.c_str(); }

 private:
  bool m_isNull;
  std::string m_text;
};

template <typename T>
constexpr bool IsText() {
  using U = std::remove_cv_t<T>;
  return std::is_same_v<U, char*> || std::is_same_v<U, const char*>;
}

template <typename T>
constexpr bool IsObject() {
  using U = std::remove_cv_t<T>;
  return std::is_same_v<U, PyObject*> || std::is_same_v<U, const PyObject*>;
}

// Argument I as the call holds it while it makes its values: text copied (with the length that
// follows it where the format says so), a script object with a reference of the call's own, any
// other value as it is passed.
template <size_t I, typename Values>
auto Hold(const Values& values, uint64_t sized) {
  using T = std::tuple_element_t<I, Values>;
  const T& value = std::get<I>(values);
  if constexpr (IsText<T>()) {
    if constexpr (I + 1 < std::tuple_size_v<Values> && I < 64) {
      if constexpr (std::is_integral_v<std::tuple_element_t<I + 1, Values>>) {
        if ((sized >> I) & 1) return TextCopy(value, static_cast<long long>(std::get<I + 1>(values)));
      }
    }
    return TextCopy(value);
  } else if constexpr (IsObject<T>()) {
    return CScriptObjectRef(const_cast<PyObject*>(value));
  } else {
    return PassArg(value);
  }
}

// What Py_BuildValue reads of a held argument.
template <typename H>
auto Pass(const H& held) {
  if constexpr (std::is_same_v<H, TextCopy> || std::is_same_v<H, CScriptObjectRef>) {
    return held.Get();
  } else {
    return held;
  }
}

template <typename... T, size_t... I>
PyObject* BuildHeld(const char* format, const unsigned char* kinds, std::index_sequence<I...>,
                    const std::tuple<T...>& values) {
  constexpr bool kHasText = (IsText<T>() || ...);
  [[maybe_unused]] const uint64_t sized = kHasText ? SizedTextArguments(format) : 0;
  const FittedFormat fitted(format, kinds, sizeof...(T));
  // Every argument is held before the first value is made, and stays held until the last is.
  return Py_BuildValue(fitted.Get(), Pass(Hold<I>(values, sized))...);
}

}  // namespace zibarpy

// Py_BuildValue with the format's integer codes fitted to the native types of the values, so a
// format written for 32-bit "long" reads an int, and a 64-bit value is always read whole.
//
// The call holds its text, its script objects and its fitted format itself, taken before it makes
// its first value: making a value may run the cycle collector, whose finalizers (a weak
// reference's callback, a __del__) may free the record a text points into, drop an object's last
// other reference, or build values of their own with another format. So a
// module may answer with text pointers into its records (name.c_str()) as they stand. The call
// cannot guard what runs before it starts: a value made inline for an "N" argument may run the
// collector while the other arguments are being read, so such a value is made before the record
// its neighbours come from is read.
template <typename... T>
PyObject* ZibarPy_BuildValue(const char* format, T... values) {
  static constexpr unsigned char kKinds[sizeof...(T) + 1] = {zibarpy::ArgKind<T>()..., 0};
  return zibarpy::BuildHeld(format, kKinds, std::index_sequence_for<T...>(), std::tuple<T...>(values...));
}

// A list of whole numbers, made from the caller's own copies of them: numbers read from live records
// are collected first, since making the list may run the collector, whose finalizers may change the
// records being walked. Null with MemoryError when it cannot be made.
PyObject* ZibarPy_BuildIntList(const std::vector<long>& numbers);

// ---- Calls into script objects -------------------------------------------------------------
// A call holds a reference of its own to the object it calls from before the method's look-up until
// the result and the arguments are released: the look-up (a bound method), the arguments and the
// call itself may run the cycle collector, whose finalizers may drop the object's last other
// reference (a window's object is only weakly held; a handler may be replaced by a finalizer).
//
// With a bare object, the object must be alive when the helper is entered: the caller reads it and
// builds the argument tuple before the helper can hold it. A caller whose object comes from a
// holder (a window's weak reference, a handler's counted one) hands the holder over instead, with
// its arguments as native values (ScriptArgs): the helper holds the object first, then makes the
// arguments and looks the method up; an object that has gone is skipped and nothing is made.
//
// The argument tuple is always consumed (args may be null: no arguments). A missing method is
// silent; a method that raises is printed by the interpreter and handed to the exception sender,
// and the call answers false. A call from a thread other than the interpreter's is refused, and
// touches nothing of the interpreter.
bool PyCallClassMemberFunc(PyObject* handler, const char* name, PyObject* args);
// As above; on true *out is whether a numeric result is not 0, and true for any other result.
bool PyCallClassMemberFunc(PyObject* handler, const char* name, PyObject* args, bool* out);
// True only when the method returned a number; *out is then its integer value.
bool PyCallClassMemberFunc(PyObject* handler, const char* name, PyObject* args, long* out);
bool PyCallClassMemberFunc_ByPyString(PyObject* handler, PyObject* nameObject, PyObject* args);
// The common core: on true *result holds a new reference to the method's result.
bool __PyCallClassMemberFunc_ByCString(PyObject* handler, const char* name, PyObject* args,
                                       PyObject** result);
bool __PyCallClassMemberFunc_ByPyString(PyObject* handler, PyObject* nameObject, PyObject* args,
                                        PyObject** result);

namespace zibarpy {

// The holder of the object a call goes to, as the call helpers take it; the helper itself takes
// the reference that holds the object for the call.
class Callee {
 public:
  Callee(const CScriptObjectRef& ref) : m_counted(&ref) {}  // NOLINT: a holder is the callee
  Callee(const CScriptWeakRef& ref) : m_weak(&ref) {}       // NOLINT
  // The object, borrowed (a read only: it touches no reference count); null when it has gone.
  PyObject* Get() const { return m_weak ? m_weak->Get() : m_counted->Get(); }

 private:
  const CScriptObjectRef* m_counted = nullptr;
  const CScriptWeakRef* m_weak = nullptr;
};

// Makes a call's argument tuple once the call holds its object: a new reference, or null with the
// interpreter's error set.
struct ArgumentMaker {
  PyObject* (*make)(const void* context);
  const void* context;
};

// A call's arguments as native values, made into a tuple by ZibarPy_BuildValue once the call holds
// its object, before any script code runs (texts are copied then, as the builder does).
template <typename... T>
class CallArguments {
 public:
  explicit CallArguments(const char* format, T... values) : m_format(format), m_values(values...) {}
  ArgumentMaker Maker() const { return {&Make, this}; }

 private:
  static PyObject* Make(const void* context) {
    const CallArguments* self = static_cast<const CallArguments*>(context);
    return std::apply([self](T... values) { return ZibarPy_BuildValue(self->m_format, values...); },
                      self->m_values);
  }

  const char* m_format;
  std::tuple<T...> m_values;
};

// The helpers' common path for a holder: skips an empty holder, refuses a call off the
// interpreter's thread, holds the object, makes the arguments with maker (none when null), looks the
// method up by name or nameObject, calls, and reads the result into truth or number as the
// PyCallClassMemberFunc variants of those outputs do.
bool CallHolder(Callee callee, const char* name, PyObject* nameObject, const ArgumentMaker* maker, bool* truth,
                long* number);

}  // namespace zibarpy

// The arguments of a call through a holder: ScriptArgs("(ii)", x, y).
template <typename... T>
zibarpy::CallArguments<T...> ScriptArgs(const char* format, T... values) {
  return zibarpy::CallArguments<T...>(format, values...);
}

// Calls through a holder (see above): without arguments, or with arguments made after the object is
// held. A tuple built before the call cannot be handed over with a holder.
inline bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name) {
  return zibarpy::CallHolder(handler, name, nullptr, nullptr, nullptr, nullptr);
}
inline bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, bool* out) {
  return zibarpy::CallHolder(handler, name, nullptr, nullptr, out, nullptr);
}
inline bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, long* out) {
  return zibarpy::CallHolder(handler, name, nullptr, nullptr, nullptr, out);
}
inline bool PyCallClassMemberFunc_ByPyString(zibarpy::Callee handler, PyObject* nameObject) {
  return zibarpy::CallHolder(handler, nullptr, nameObject, nullptr, nullptr, nullptr);
}
template <typename... T>
bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, const zibarpy::CallArguments<T...>& args) {
  const zibarpy::ArgumentMaker maker = args.Maker();
  return zibarpy::CallHolder(handler, name, nullptr, &maker, nullptr, nullptr);
}
template <typename... T>
bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, const zibarpy::CallArguments<T...>& args,
                           bool* out) {
  const zibarpy::ArgumentMaker maker = args.Maker();
  return zibarpy::CallHolder(handler, name, nullptr, &maker, out, nullptr);
}
template <typename... T>
bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, const zibarpy::CallArguments<T...>& args,
                           long* out) {
  const zibarpy::ArgumentMaker maker = args.Maker();
  return zibarpy::CallHolder(handler, name, nullptr, &maker, nullptr, out);
}
bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, PyObject* args) = delete;
bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, PyObject* args, bool* out) = delete;
bool PyCallClassMemberFunc(zibarpy::Callee handler, const char* name, PyObject* args, long* out) = delete;
