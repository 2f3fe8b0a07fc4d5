#pragma once

// Holders for script objects that native code keeps and calls later (a window's object, the mouse
// and interface handlers, the network handlers and phase windows).
//
// - CScriptObjectRef keeps the object alive: for a handler that nothing collects on purpose and
//   that a script may well hand over as a temporary.
// - CScriptWeakRef does not: for an object whose own collection is what releases the native side
//   (a window object whose __del__ destroys its window), which a counted reference would keep
//   alive for ever. Once the object has gone it reads as null, and a call to it is skipped.
//
// Both belong to the interpreter that gave them their object: when that interpreter stops, they
// read as empty and never touch the object again (it went with the interpreter), so a holder may
// outlive the interpreter, and a later interpreter never sees an object of an earlier one.
// Game thread only, like the interpreter.

#include <cstdint>

// The interpreter's object type, declared as the interpreter does, so that classes holding script
// objects need not bring the interpreter's header into theirs.
struct _object;
typedef struct _object PyObject;

class CScriptObjectRef {
 public:
  CScriptObjectRef() = default;
  // Takes a reference of its own; null holds nothing.
  explicit CScriptObjectRef(PyObject* object) { Reset(object); }
  // Takes over a new reference (a call's result); null holds nothing.
  static CScriptObjectRef Adopt(PyObject* newReference);
  ~CScriptObjectRef() { Reset(); }

  CScriptObjectRef(const CScriptObjectRef& other) : CScriptObjectRef(other.Get()) {}
  CScriptObjectRef(CScriptObjectRef&& other) noexcept;
  CScriptObjectRef& operator=(const CScriptObjectRef& other);
  CScriptObjectRef& operator=(CScriptObjectRef&& other) noexcept;

  // Releases what it held (while its interpreter runs) and holds object instead.
  void Reset(PyObject* object = nullptr);
  // The object, borrowed; null when empty or when its interpreter has stopped.
  PyObject* Get() const;
  // The object with one more reference for the caller, or null.
  PyObject* NewReference() const;
  explicit operator bool() const { return Get() != nullptr; }

 private:
  PyObject* m_object = nullptr;
  uint64_t m_interpreter = 0;  // the run of the interpreter the object belongs to
};

class CScriptWeakRef {
 public:
  CScriptWeakRef() = default;
  explicit CScriptWeakRef(PyObject* object) { Reset(object); }

  // Refers to object without keeping it alive; null refers to nothing. An object whose type takes
  // no weak references (a built-in value, a class with __slots__ but no __weakref__) is held
  // counted instead: nothing else could tell when it goes.
  void Reset(PyObject* object = nullptr);
  // The object while it lives, borrowed (valid until script code runs next), else null.
  PyObject* Get() const;
  // The object with a reference of the caller's own, empty when it has gone.
  CScriptObjectRef Lock() const { return CScriptObjectRef(Get()); }

 private:
  CScriptObjectRef m_ref;  // the weak reference object, or the object itself when it takes none
  bool m_isWeak = false;
};
