/*
 * Keeps two maps that mirror each other: m_entries leads from an id to its object and kind, m_ids
 * from an object back to its id. Register fills both, and whatever forgets an object must erase
 * from both, or the at() lookups would throw. Module functions come in through PyTuple_GetHandle,
 * which turns a script integer into a pointer or a Python error. Objects that Release has to put
 * off leave both maps and wait in m_released until FreeReleased.
 */
#include "ScriptHandle.h"

#include <array>
#include <bit>
#include <string>

#include "PythonUtils.h"

namespace {

std::array<std::string, 32>& KindNames() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> table;
    table[std::countr_zero(uint32_t(SCRIPT_HANDLE_TEXT_BAR))] = "text bar";
    table[std::countr_zero(uint32_t(SCRIPT_HANDLE_IMAGE))] = "image";
    table[std::countr_zero(uint32_t(SCRIPT_HANDLE_IMAGE_INSTANCE))] = "image instance";
    table[std::countr_zero(uint32_t(SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE))] = "expanded image instance";
    table[std::countr_zero(uint32_t(SCRIPT_HANDLE_TEXT_INSTANCE))] = "text instance";
    return table;
  }();
  return names;
}

// "a or b or c" of the kinds' names.
std::string KindList(uint32_t kinds) {
  std::string out;
  // Takes the lowest set bit each round and then clears it: kinds 12 gives bit 4, then bit 8, so
  // "image instance or expanded image instance".
  for (uint32_t rest = kinds; rest; rest &= rest - 1) {
    if (!out.empty()) out += " or ";
    out += CScriptHandleRegistry::GetKindName(rest & (~rest + 1));
  }
  return out.empty() ? "handle" : out;
}

}  // namespace

CScriptHandleRegistry& CScriptHandleRegistry::Instance() {
  static CScriptHandleRegistry registry;
  return registry;
}

int64_t CScriptHandleRegistry::Register(void* object, uint32_t kind) {
  if (!object || !kind) return 0;
  const auto known = m_ids.find(object);
  if (known != m_ids.end()) {
    if (m_entries.at(known->second).kind == kind) return known->second;
    // The entry goes first because its id is read through known, which the next erase invalidates.
    m_entries.erase(known->second);
    m_ids.erase(known);
  }
  // The counter only goes up, so a new object at a freed object's address still gets a different
  // id and the old handle stays refused.
  const int64_t id = m_nextId++;
  m_entries.emplace(id, SEntry{object, kind});
  m_ids.emplace(object, id);
  return id;
}

void CScriptHandleRegistry::Unregister(const void* object) {
  const auto known = m_ids.find(object);
  if (known == m_ids.end()) return;
  m_entries.erase(known->second);
  m_ids.erase(known);
}

void CScriptHandleRegistry::UnregisterKinds(uint32_t kinds) {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->second.kind & kinds) {
      // The object pointer is read from the entry, so its m_ids key must go before the entry does.
      m_ids.erase(it->second.object);
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
  // Their pool freed them with the rest.
  std::erase_if(m_released, [kinds](const SReleased& released) { return (released.kind & kinds) != 0; });
}

void CScriptHandleRegistry::Release(void* object, void (*free)(void*)) {
  const auto known = m_ids.find(object);
  if (known == m_ids.end() || !free) return;
  // Read before Unregister drops the entry; a queued object needs its kind so that UnregisterKinds
  // can still remove it.
  const uint32_t kind = m_entries.at(known->second).kind;
  Unregister(object);
  if (IsReadingScriptArgument())
    m_released.push_back(SReleased{object, kind, free});
  else
    free(object);
}

void CScriptHandleRegistry::FreeReleased() {
  if (IsReadingScriptArgument()) return;
  std::vector<SReleased> released;
  // The loop walks a local list, so a free function that ends up in Release can append to
  // m_released without upsetting it.
  released.swap(m_released);
  for (const SReleased& entry : released) entry.free(entry.object);
}

void* CScriptHandleRegistry::Find(int64_t id, uint32_t kinds) const {
  const auto entry = m_entries.find(id);
  return entry != m_entries.end() && (entry->second.kind & kinds) ? entry->second.object : nullptr;
}

int64_t CScriptHandleRegistry::GetId(const void* object) const {
  const auto known = m_ids.find(object);
  return known != m_ids.end() ? known->second : 0;
}

uint32_t CScriptHandleRegistry::GetKind(int64_t id) const {
  const auto entry = m_entries.find(id);
  return entry != m_entries.end() ? entry->second.kind : 0;
}

void CScriptHandleRegistry::SetKindName(uint32_t kind, const char* name) {
  // The one-bit test also keeps the index within the 32 names: countr_zero of 0 would be 32. A
  // null name brings back "handle".
  if (std::has_single_bit(kind)) KindNames()[std::countr_zero(kind)] = name ? name : "";
}

const char* CScriptHandleRegistry::GetKindName(uint32_t kind) {
  if (!std::has_single_bit(kind)) return "handle";
  const std::string& name = KindNames()[std::countr_zero(kind)];
  // Points into the table's own string, so it holds only until SetKindName changes that kind.
  return name.empty() ? "handle" : name.c_str();
}

EScriptHandleRead PyTuple_GetHandle(PyObject* args, int i, uint32_t kinds, void** out) {
  PyObject* item = nullptr;
  // Handles are integers; a float, a bool or a string is no handle at all.
  if (!PyTuple_GetObject(args, i, &item) || PyBool_Check(item) || !(PyInt_Check(item) || PyLong_Check(item)))
    return SCRIPT_HANDLE_BAD;
  const long long id = PyLong_AsLongLong(item);
  // -1 is also what a script's own -1 converts to, so only the pending error tells an overflow; a
  // real -1 goes on to the lookup and is refused there.
  if (id == -1 && PyErr_Occurred()) {  // beyond 64 bits
    PyErr_SetString(PyExc_ValueError, "handle out of range");
    return SCRIPT_HANDLE_REFUSED;
  }
  if (id == 0) return SCRIPT_HANDLE_ZERO;

  const CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  if (void* object = registry.Find(id, kinds)) {
    *out = object;
    return SCRIPT_HANDLE_FOUND;
  }
  // A known id here means a live object of the wrong kind: a text bar passed for an image gives
  // "text bar given where image is wanted" as a TypeError. Kind 0 means no entry, a ValueError.
  const uint32_t kind = registry.GetKind(id);
  if (kind) {
    PyErr_Format(PyExc_TypeError, "handle %lld: %s given where %s is wanted", id,
                 CScriptHandleRegistry::GetKindName(kind), KindList(kinds).c_str());
  } else {
    PyErr_Format(PyExc_ValueError, "handle %lld: no live object (%s wanted)", id, KindList(kinds).c_str());
  }
  return SCRIPT_HANDLE_REFUSED;
}

PyObject* Py_BuildHandle(int64_t id) {
  return ZibarPy_BuildValue("L", id);
}
