#pragma once

// The shop add-on's records as script values, and the item hash that keys item prices.
//
// A conversion builds a dict or a list whose every value was made for it, and owns the creation
// reference of each of them in a collector: when the wrapper goes, the collector gives them all
// back, and what the container (or a script that kept it) still holds lives on. Nothing is leaked
// and nothing is released twice, whichever way the conversion ends.
//
// A value the interpreter cannot make (out of memory) fails the whole conversion: the wrapper then
// holds no object (it reads as false), nothing half-built reaches a script, and no error is left
// pending. Game thread only, like the interpreter.

#include <Python.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "HaskShopRecords.h"

namespace haskshop {

// The price key of an item: for a weapon, an armour, a costume or a belt of the item table, the
// CRC32 of its 68 bytes with the id, the place, the owner and the last field zeroed (so count,
// vnum, sockets and attributes decide it); 0 for any other item and for a vnum the table lacks.
uint32_t GetItemHash(const TShopPlayerItem& item);

namespace python {

static_assert(sizeof(long) >= 8, "every u32 and i32 fits a script int");

// Owned references, released first to last when the collector goes. Moved, never copied.
class PythonGarbageCollector {
 public:
  PythonGarbageCollector() = default;
  ~PythonGarbageCollector();
  PythonGarbageCollector(PythonGarbageCollector&& other) noexcept;
  PythonGarbageCollector& operator=(PythonGarbageCollector&& other) noexcept;
  PythonGarbageCollector(const PythonGarbageCollector&) = delete;
  PythonGarbageCollector& operator=(const PythonGarbageCollector&) = delete;

  // Takes over object (a new reference, or null) and hands it back, so a value can be made and
  // registered where it is used.
  PyObject* _Register(PyObject* object);
  PyObject* registerObject(PyObject* object) { return _Register(object); }
  // Room for count references without growing (a record's values are known in advance).
  void Reserve(size_t count) { m_objects.reserve(count); }

 private:
  void Release();
  std::vector<PyObject*> m_objects;
};

class PythonSafeList;

// A dict made by a conversion, with the references made for it.
class PythonSafeDict {
 public:
  // A new empty dict (a failed conversion when the interpreter cannot make it).
  static PythonSafeDict New();

  // The dict, borrowed; null when the conversion failed.
  PyObject* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // Stores value (a new reference, owned from now on) under key. A null value, or one the dict
  // cannot take, fails the conversion; later calls then do nothing. False once failed.
  bool Set(const char* key, PyObject* value);
  // Stores another conversion's object under key (the dict takes a reference of its own); a
  // failed one fails this conversion too.
  bool Set(const char* key, const PythonSafeDict& value);
  bool Set(const char* key, const PythonSafeList& value);

 private:
  // report: the failure is this conversion's own (a nested one has been reported already).
  bool Fail(bool report);
  PyObject* m_object = nullptr;
  PythonGarbageCollector m_collector;
};

// A list made by a conversion, with the references made for it.
class PythonSafeList {
 public:
  static PythonSafeList New();

  PyObject* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // Appends value (a new reference, owned from now on); as PythonSafeDict::Set.
  bool Append(PyObject* value);
  // Appends another conversion's object (the list takes a reference of its own).
  bool Append(const PythonSafeDict& value);

 private:
  bool Fail(bool report);
  PyObject* m_object = nullptr;
  PythonGarbageCollector m_collector;
};

// One owned reference (or none), released when the holder goes.
class PythonReference {
 public:
  PythonReference() = default;
  // Takes over a new reference (or null).
  explicit PythonReference(PyObject* object) : m_object(object) {}
  ~PythonReference() { Py_XDECREF(m_object); }
  PythonReference(PythonReference&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  PythonReference& operator=(PythonReference&& other) noexcept;
  PythonReference(const PythonReference&) = delete;
  PythonReference& operator=(const PythonReference&) = delete;

  PyObject* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  PyObject* m_object = nullptr;
};

// ---- values (new references, null when the interpreter cannot make them) ----

// Every u32 and i32 as an int (unsigned ones non-negative).
inline PyObject* NewInt(int64_t value) {
  return PyInt_FromLong(static_cast<long>(value));
}
inline PyObject* NewLong(int64_t value) {
  return PyLong_FromLongLong(value);
}
inline PyObject* NewBool(uint8_t value) {
  return PyBool_FromLong(value != 0);
}
// A text field up to its first NUL, never past its end.
template <size_t N>
PyObject* NewText(const char (&field)[N]) {
  return PyString_FromStringAndSize(field, static_cast<Py_ssize_t>(NetFieldLength(field, N)));
}

// ---- record kinds to dicts ----

// The item dict of the TShopPlayerItem every item record begins with: "id", "owner", "vnum",
// "count", "attrs" (seven (type, value) tuples), "sockets" (six ints), "window", "cell", "hash".
PythonSafeDict ExtractPythonDictPlayerItemOf(const TShopPlayerItem& item);
// The item dict, then "price" (long) and "cheque" of the TShopItem every priced record begins with.
PythonSafeDict ExtractPythonDictShopItemOf(const TShopItem& item);

template <typename T>
PythonSafeDict ExtractPythonDictPlayerItem(const T& record) {
  return ExtractPythonDictPlayerItemOf(static_cast<const TShopPlayerItem&>(record));
}

template <typename T>
PythonSafeDict ExtractPythonDictShopItem(const T& record) {
  return ExtractPythonDictShopItemOf(static_cast<const TShopItem&>(record));
}

// "id", "type", "who", "what", "format", "datetime" (long), "seen" (bool).
PythonSafeDict ExtractPythonDictNotification(const TNotificationInfo& notification);

// ---- containers to lists ----

// The list of convert(element) for each element, in the container's order; an empty container
// gives an empty list. One element that cannot be converted fails the whole list.
template <typename Container, typename Function>
PythonSafeList ExtractPythonListFromContainer(const Container& container, Function convert) {
  PythonSafeList list = PythonSafeList::New();
  for (const auto& element : container) {
    if (!list) break;
    const PythonSafeDict dict = convert(element);
    list.Append(dict);
  }
  return list;
}

// Shop item dicts, each with "priceavg" (long) of its view.
PythonSafeList ExtractPythonShopItemViewList(const std::vector<TShopItemView>& items);
// Item dicts.
PythonSafeList ExtractPythonPlayerItemList(const std::vector<TShopPlayerItem>& items);

}  // namespace python
}  // namespace haskshop
