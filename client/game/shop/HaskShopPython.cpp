/*
 * Turns shop records into script dicts and lists, and computes the checksum that keys an item's
 * price. A conversion opens a container with New, fills it through Set or Append and returns the
 * wrapper by value. The container takes its own reference to what it stores, while the wrapper's
 * collector keeps the creation references. Failure travels inside the wrapper as a null object, so
 * the conversion functions chain their calls without checking results, and a failed inner
 * container fails the one it is put into.
 */
#include "HaskShopPython.h"

#include <utility>

#include "ItemData.h"
#include "ItemManager.h"
#include "NerimTrace.h"
#include "PythonUtils.h"
#include "Utils.h"

namespace haskshop {

namespace {

// The item types whose items have a price key of their own.
constexpr BYTE kHashedItemTypes[] = {CItemData::ITEM_TYPE_WEAPON, CItemData::ITEM_TYPE_ARMOR,
                                     CItemData::ITEM_TYPE_COSTUME, 34 /* belt */};

}  // namespace

uint32_t GetItemHash(const TShopPlayerItem& item) {
  CItemManager* table = CItemManager::ms_singleton;
  CItemData* data = nullptr;
  if (!table || !table->GetItemDataPointer(item.vnum, &data)) return 0;
  bool hashed = false;
  for (BYTE type : kHashedItemTypes) hashed = hashed || data->GetType() == type;
  if (!hashed) return 0;
  // The same item hashes alike wherever it lies and whoever holds it.
  TShopPlayerItem key = item;
  // The checksum runs over the raw bytes, so a field that may differ between equal items has to be
  // cleared here. The same sword in cell 3 and in cell 40 gives one key, while stacks of 1 and 2
  // give two. A field added to the record becomes part of the key unless it is zeroed too.
  key.id = 0;
  key.window = 0;
  key.cell = 0;
  key.owner = 0;
  key.reserved = 0;
  return GetCRC32(reinterpret_cast<const char*>(&key), sizeof(key));
}

namespace python {

namespace {

// A conversion that cannot be completed: the reason once in the log, no error left pending.
void ReportFailure() {
  // An exception left set would surface later, at some unrelated interpreter call.
  if (PyErr_Occurred()) PyErr_Clear();
  TraceError("HASKSHOP: CANNOT CONVERT A RECORD TO SCRIPT VALUES");
}

}  // namespace

// ---- PythonGarbageCollector ----

PythonGarbageCollector::~PythonGarbageCollector() {
  Release();
}

PythonGarbageCollector::PythonGarbageCollector(PythonGarbageCollector&& other) noexcept
    : m_objects(std::move(other.m_objects)) {
  // A moved-from vector is only promised to be valid, not empty; leftovers would be released a
  // second time by the other collector.
  other.m_objects.clear();
}

PythonGarbageCollector& PythonGarbageCollector::operator=(PythonGarbageCollector&& other) noexcept {
  if (this != &other) {
    Release();
    m_objects = std::move(other.m_objects);
    other.m_objects.clear();
  }
  return *this;
}

PyObject* PythonGarbageCollector::_Register(PyObject* object) {
  m_objects.push_back(object);
  return object;
}

void PythonGarbageCollector::Release() {
  // Taken out first: a release may run script code (a __del__) that must find the collector empty.
  std::vector<PyObject*> objects;
  objects.swap(m_objects);
  // Null entries are possible, since failed creations are registered as well.
  for (PyObject* object : objects) Py_XDECREF(object);
}

// ---- PythonSafeDict ----

// Room for the values of the largest record dicts and item lists, so that building one allocates once.
constexpr size_t kDictValues = 16;
// The attribute list fills this exactly: the list itself and its seven tuples.
constexpr size_t kListValues = 8;

PythonSafeDict PythonSafeDict::New() {
  PythonSafeDict dict;
  // A priced view needs 11 entries: the dict, seven plain item values, price, cheque and priceavg.
  // The attribute and socket lists sit in collectors of their own.
  dict.m_collector.Reserve(kDictValues);
  dict.m_object = dict.m_collector._Register(PyDict_New());
  if (!dict.m_object) ReportFailure();
  return dict;
}

bool PythonSafeDict::Fail(bool report) {
  if (m_object && report) ReportFailure();
  m_object = nullptr;  // the collector still gives the dict back
  return false;
}

bool PythonSafeDict::Set(const char* key, PyObject* value) {
  // Registered before the failure check, because the caller has already made the value and a
  // failed dict must still release it.
  m_collector._Register(value);
  if (!m_object) return false;
  if (!value || PyDict_SetItemString(m_object, key, value) != 0) return Fail(true);
  return true;
}

bool PythonSafeDict::Set(const char* key, const PythonSafeDict& value) {
  if (!m_object) return false;
  // The inner conversion logged its own failure, so this one stays quiet.
  if (!value.get()) return Fail(false);
  if (PyDict_SetItemString(m_object, key, value.get()) != 0) return Fail(true);
  return true;
}

bool PythonSafeDict::Set(const char* key, const PythonSafeList& value) {
  if (!m_object) return false;
  if (!value.get()) return Fail(false);
  if (PyDict_SetItemString(m_object, key, value.get()) != 0) return Fail(true);
  return true;
}

// ---- PythonSafeList ----

PythonSafeList PythonSafeList::New() {
  PythonSafeList list;
  list.m_collector.Reserve(kListValues);
  list.m_object = list.m_collector._Register(PyList_New(0));
  if (!list.m_object) ReportFailure();
  return list;
}

bool PythonSafeList::Fail(bool report) {
  if (m_object && report) ReportFailure();
  m_object = nullptr;
  return false;
}

bool PythonSafeList::Append(PyObject* value) {
  m_collector._Register(value);
  if (!m_object) return false;
  // PyList_Append adds a reference of its own. A call that steals one, such as PyList_SetItem,
  // would leave the collector releasing a reference it no longer owns.
  if (!value || PyList_Append(m_object, value) != 0) return Fail(true);
  return true;
}

bool PythonSafeList::Append(const PythonSafeDict& value) {
  if (!m_object) return false;
  if (!value.get()) return Fail(false);
  if (PyList_Append(m_object, value.get()) != 0) return Fail(true);
  return true;
}

// ---- PythonReference ----

PythonReference& PythonReference::operator=(PythonReference&& other) noexcept {
  if (this != &other) {
    PyObject* old = m_object;
    m_object = other.m_object;
    other.m_object = nullptr;
    // Released last, because it may run script code, which then finds the holder already carrying
    // its new object.
    Py_XDECREF(old);
  }
  return *this;
}

// ---- conversions ----

PythonSafeDict ExtractPythonDictPlayerItemOf(const TShopPlayerItem& item) {
  PythonSafeDict dict = PythonSafeDict::New();
  dict.Set("id", NewInt(item.id));
  dict.Set("owner", NewInt(item.owner));
  dict.Set("vnum", NewInt(item.vnum));
  dict.Set("count", NewInt(item.count));

  PythonSafeList attrs = PythonSafeList::New();
  for (int i = 0; i < kItemAttributeCount; ++i)
    attrs.Append(ZibarPy_BuildValue("(ii)", item.attrs[i].type, item.attrs[i].value));
  // Stored once filled: had any tuple failed, attrs would be null here and the whole item dict
  // would fail with it.
  dict.Set("attrs", attrs);

  PythonSafeList sockets = PythonSafeList::New();
  for (int i = 0; i < kItemSocketCount; ++i) sockets.Append(NewInt(item.sockets[i]));
  dict.Set("sockets", sockets);

  dict.Set("window", NewInt(item.window));
  dict.Set("cell", NewInt(item.cell));
  // The unsigned hash widens to 64 bits first, so 0xFFFFFFFF reaches scripts as 4294967295, not
  // -1.
  dict.Set("hash", NewInt(GetItemHash(item)));
  return dict;
}

PythonSafeDict ExtractPythonDictShopItemOf(const TShopItem& item) {
  PythonSafeDict dict = ExtractPythonDictPlayerItemOf(item);
  dict.Set("price", NewLong(item.price.price));
  dict.Set("cheque", NewInt(item.price.cheque));
  return dict;
}

PythonSafeDict ExtractPythonDictNotification(const TNotificationInfo& notification) {
  PythonSafeDict dict = PythonSafeDict::New();
  dict.Set("id", NewInt(notification.id));
  dict.Set("type", NewInt(notification.type));
  dict.Set("who", NewText(notification.who));
  dict.Set("what", NewInt(notification.what));
  dict.Set("format", NewText(notification.format));
  dict.Set("datetime", NewLong(notification.datetime));
  dict.Set("seen", NewBool(notification.seen));
  return dict;
}

PythonSafeList ExtractPythonShopItemViewList(const std::vector<TShopItemView>& items) {
  return ExtractPythonListFromContainer(items, [](const TShopItemView& view) {
    PythonSafeDict dict = ExtractPythonDictShopItem(view);
    // Added here because the shared conversion sees only the TShopItem part of the view.
    dict.Set("priceavg", NewLong(view.priceavg));
    return dict;
  });
}

PythonSafeList ExtractPythonPlayerItemList(const std::vector<TShopPlayerItem>& items) {
  return ExtractPythonListFromContainer(
      items, [](const TShopPlayerItem& item) { return ExtractPythonDictPlayerItem(item); });
}

}  // namespace python
}  // namespace haskshop
