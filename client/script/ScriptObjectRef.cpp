#include "ScriptObjectRef.h"

#include <Python.h>

#include <utility>

#include "NerimTrace.h"

namespace {

// The run of the interpreter that is current. It moves on when an interpreter stops, so that what
// a holder took from an earlier run reads as empty. Game thread only.
uint64_t g_run = 1;
// Whether the end of the current run will be seen.
bool g_watchingRun = false;

// Called by the interpreter at the very end of its shutdown, when its objects are gone.
void OnInterpreterStopped() {
  ++g_run;
  g_watchingRun = false;
}

// The current run, once its end is sure to be seen (the interpreter forgets its exit hooks when it
// stops, so each run has its own).
uint64_t CurrentRun() {
  if (!g_watchingRun) {
    if (Py_AtExit(OnInterpreterStopped) == 0) {
      g_watchingRun = true;
    } else {
      // The interpreter's table of exit hooks is full: holders cannot tell this run's end.
      static bool reported = false;
      if (!reported) TraceError("script objects: the interpreter takes no more exit hooks");
      reported = true;
    }
  }
  return g_run;
}

}  // namespace

// ---- CScriptObjectRef ---------------------------------------------------------------------------

CScriptObjectRef CScriptObjectRef::Adopt(PyObject* newReference) {
  CScriptObjectRef ref;
  if (newReference) {
    ref.m_object = newReference;
    ref.m_interpreter = CurrentRun();
  }
  return ref;
}

CScriptObjectRef::CScriptObjectRef(CScriptObjectRef&& other) noexcept
    : m_object(std::exchange(other.m_object, nullptr)),
      m_interpreter(std::exchange(other.m_interpreter, 0)) {}

CScriptObjectRef& CScriptObjectRef::operator=(const CScriptObjectRef& other) {
  Reset(other.Get());
  return *this;
}

CScriptObjectRef& CScriptObjectRef::operator=(CScriptObjectRef&& other) noexcept {
  if (this == &other) return *this;
  PyObject* old = Get();
  m_object = std::exchange(other.m_object, nullptr);
  m_interpreter = std::exchange(other.m_interpreter, 0);
  Py_XDECREF(old);
  return *this;
}

void CScriptObjectRef::Reset(PyObject* object) {
  // Only an object of the running interpreter is released; one of an earlier run went with it.
  PyObject* old = Get();
  if (object) {
    Py_INCREF(object);
    m_interpreter = CurrentRun();
  } else {
    m_interpreter = 0;
  }
  m_object = object;
  // Last: releasing may run the object's __del__, which may come back to this holder.
  Py_XDECREF(old);
}

PyObject* CScriptObjectRef::Get() const {
  return m_object && m_interpreter == g_run ? m_object : nullptr;
}

PyObject* CScriptObjectRef::NewReference() const {
  PyObject* object = Get();
  Py_XINCREF(object);
  return object;
}

// ---- CScriptWeakRef -----------------------------------------------------------------------------

void CScriptWeakRef::Reset(PyObject* object) {
  CScriptObjectRef next;
  bool isWeak = false;
  if (object && PyType_SUPPORTS_WEAKREFS(Py_TYPE(object))) {
    next = CScriptObjectRef::Adopt(PyWeakref_NewRef(object, nullptr));
    isWeak = static_cast<bool>(next);
    if (!isWeak) PyErr_Clear();
  }
  if (object && !isWeak) next.Reset(object);
  // The old reference goes when next does, after this holder is whole again.
  std::swap(m_ref, next);
  m_isWeak = isWeak;
}

PyObject* CScriptWeakRef::Get() const {
  PyObject* held = m_ref.Get();
  if (!held || !m_isWeak) return held;
  // None once the object has gone (or while it is being deallocated).
  PyObject* object = PyWeakref_GET_OBJECT(held);
  return object == Py_None ? nullptr : object;
}
