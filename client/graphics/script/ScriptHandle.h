#pragma once

// The handles that scripts hold for native objects: text bars, image resources, image and text
// instances here, windows in the UI floor. A handle is a 64-bit script integer that names an entry
// of this registry, never the object's address: ids are handed out once per run, and an id that is
// unknown, whose object went, or whose object is of another kind is refused, so no stale or forged
// number from a script reaches memory. 0 is no handle. Game thread only; nothing is locked.
//
// A module function may look an object up and read its further arguments afterwards: reading one
// can run the script's code (an __int__), which may destroy that very object. Objects that scripts
// destroy are therefore freed through Release, which frees at once except while an argument is
// being read (IsReadingScriptArgument); then the object leaves the registry at once (its handle is
// refused from then on) and is freed at the next safe point, FreeReleased, so the module function
// further out finishes its work on an object that is detached but still allocated.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Kinds are bits, so that one lookup accepts a family (any image instance, any window).
enum EScriptHandleKind : uint32_t {
  SCRIPT_HANDLE_TEXT_BAR = 1u << 0,                 // CTextBar
  SCRIPT_HANDLE_IMAGE = 1u << 1,                    // CGraphicImage: a resource, alive for the run
  SCRIPT_HANDLE_IMAGE_INSTANCE = 1u << 2,           // CGraphicImageInstance from its pool
  SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE = 1u << 3,  // CGraphicExpandedImageInstance from its pool
  SCRIPT_HANDLE_TEXT_INSTANCE = 1u << 4,            // CGraphicTextInstance from its pool
  SCRIPT_HANDLE_ANY_IMAGE_INSTANCE = SCRIPT_HANDLE_IMAGE_INSTANCE | SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE,
  // The floors above take their kinds from this bit up (windows: one per window class family),
  // and name them with SetKindName for the refusal messages.
  SCRIPT_HANDLE_FIRST_UI_KIND = 1u << 8,
};

class CScriptHandleRegistry {
 public:
  static CScriptHandleRegistry& Instance();

  // The object's id (a kind is one bit). Register an object as the pointer type that its lookups
  // read back (a derived instance as its base, when a family shares the lookup). An object
  // registered already with the same kind keeps its id; with another kind its old id is forgotten
  // and it gets a new one.
  int64_t Register(void* object, uint32_t kind);
  // Forgets the object (before it goes): its id is refused from now on.
  void Unregister(const void* object);
  // Forgets every object of these kinds (their pool went), those waiting in Release included.
  void UnregisterKinds(uint32_t kinds);

  // The end of a registered object that a script destroys: it is forgotten and free(object) is
  // called, at once or, while an argument is being read, at the next FreeReleased. An object that
  // is not registered (never, or released already) is left alone, so nothing is freed twice.
  void Release(void* object, void (*free)(void*));
  // Frees what Release put off. Called where no module function holds an object: at the start of
  // each frame and before the pools go at teardown. While an argument is being read it does nothing.
  void FreeReleased();
  size_t GetReleasedCount() const { return m_released.size(); }

  // The live object of the id when its kind is among kinds; null otherwise, and for 0.
  void* Find(int64_t id, uint32_t kinds) const;
  // The object's id; 0 when it is not registered.
  int64_t GetId(const void* object) const;
  // The id's kind; 0 when the id is unknown.
  uint32_t GetKind(int64_t id) const;
  size_t GetCount() const { return m_entries.size(); }

  static void SetKindName(uint32_t kind, const char* name);
  // "handle" for a kind without a name.
  static const char* GetKindName(uint32_t kind);

 private:
  struct SEntry {
    void* object;
    uint32_t kind;
  };

  struct SReleased {
    void* object;
    uint32_t kind;
    void (*free)(void*);
  };

  std::unordered_map<int64_t, SEntry> m_entries;
  std::unordered_map<const void*, int64_t> m_ids;
  std::vector<SReleased> m_released;  // waiting for FreeReleased, in the order released
  int64_t m_nextId = 1;
};

// What reading a handle argument found.
enum EScriptHandleRead {
  SCRIPT_HANDLE_FOUND,    // the live object
  SCRIPT_HANDLE_ZERO,     // 0: no object; the call answers as it does for none
  SCRIPT_HANDLE_BAD,      // missing, or not an integer: the call's answer to a bad argument
  SCRIPT_HANDLE_REFUSED,  // unknown, gone or of another kind: a ValueError or TypeError is set, and
                          // the module function returns null so that the script gets it at the call
};

// Reads item i of a module function's arguments as a handle of one of the kinds.
EScriptHandleRead PyTuple_GetHandle(PyObject* args, int i, uint32_t kinds, void** out);

template <typename T>
EScriptHandleRead PyTuple_GetHandle(PyObject* args, int i, uint32_t kinds, T** out) {
  void* object = nullptr;
  const EScriptHandleRead read = PyTuple_GetHandle(args, i, kinds, &object);
  if (read == SCRIPT_HANDLE_FOUND) *out = static_cast<T*>(object);
  return read;
}

// A handle as a script integer.
PyObject* Py_BuildHandle(int64_t id);
