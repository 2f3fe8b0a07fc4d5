// The shop add-on's files in "shop": the recent searches, the prices remembered by vnum and by item
// hash, and the character's notifications. Each is a JSON array written compact, one object a
// record; a reader takes members by name and traces what is missing or of another type.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "AbstractPlayer.h"
#include "HaskShopPython.h"
#include "ItemManager.h"
#include "JsonHelper.h"
#include "NerimTrace.h"
#include "PythonOskeltShop.h"

namespace {

constexpr const char* kFilterHistoryFile = "shop/search_history.json";
constexpr const char* kPriceHistoryVnumFile = "shop/price_history_vnum.json";
constexpr const char* kPriceHistoryHashFile = "shop/price_history_hash.json";
constexpr size_t kFilterNameKept = 23;  // and a NUL

// What a loader found.
enum class Read { kMissing, kBad, kArray };

// The file as one JSON document; traces a parse error or a top value that is not an array.
Read ReadArray(const char* path, const char* what, rapidjson::Document* document) {
  // A file that cannot be opened is not traced, unlike a broken one, so a first run stays quiet.
  // An empty file is a parse error and gives kBad. The callers in this code go on only with
  // kArray.
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return Read::kMissing;
  std::string text;
  char buffer[4096];
  for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, count);
  std::fclose(file);

  // Parsing with a length copies the strings into the document's own allocator, so text may go out
  // of scope on return while the values stay usable.
  document->Parse(text.c_str(), text.size());
  if (document->HasParseError()) {
    TraceError("PARSER ERROR PARSING %s FILE: %d", what, static_cast<int>(document->GetParseError()));
    return Read::kBad;
  }
  if (!document->IsArray()) {
    TraceError("INVALID %s FILE: document.IsArray() == false", what);
    return Read::kBad;
  }
  return Read::kArray;
}

// The whole text is built in memory before the file is opened, and opening with "wb" replaces the
// old contents. If the open fails, the old file stays as it was and the failure is traced.
void WriteArray(const char* path, const char* what, const rapidjson::Document& document) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    TraceError("CANNOT SAVE %s FILE!", what);
    return;
  }
  std::fwrite(buffer.GetString(), 1, buffer.GetSize(), file);
  std::fclose(file);
}

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  // The view points into the caller's array and owns nothing, so the record has to outlive it.
  return std::string_view(field, NetFieldLength(field, N));
}

// The standard bounded copy: padded with NULs, no terminator when the text fills the field.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  // strlen stops at the first NUL, so text with an embedded NUL from the JSON is cut there, and N
  // bounds the rest. With N = 4, "abcdef" leaves "abcd" and no terminator; readers must therefore
  // go through FieldText and not treat the field as a C string.
  std::memcpy(field, text.data(), std::min(N, std::strlen(text.c_str())));
}

// Stem "attrtype" and index 3 give "attrtype3". The result is a temporary, so a caller's c_str()
// holds only to the end of that statement.
std::string AttrKey(const char* stem, int index) {
  return fmt::format("{}{}", stem, index);
}

}  // namespace

CPythonOskeltShop::Clock CPythonOskeltShop::ms_clock = nullptr;

// Without a clock in ms_clock this is the system time in seconds. Expirations and notification
// ages are reckoned from it and kept in files, so a replacement clock must count in the same unit
// from the same start.
int64_t CPythonOskeltShop::Now() {
  return ms_clock ? ms_clock() : static_cast<int64_t>(std::time(nullptr));
}

// ---- the search history ----

void CPythonOskeltShop::LoadFilterHistory() {
  rapidjson::Document document;
  // A missing or broken file leaves the history in memory untouched; only a readable array
  // replaces it.
  if (ReadArray(kFilterHistoryFile, "SEARCH HISTORY", &document) != Read::kArray) return;
  m_filterHistory.clear();
  for (const rapidjson::Value& entry : document.GetArray()) {
    // The braces zero the whole record, which the bounded name copy below relies on: it writes no
    // terminator itself.
    TFilterHistoryElement element{};
    haskshop::TFilterInfo& filter = element.filter;
    // The file holds the count as a signed 32-bit number, and the cast restores it: 3000000000 is
    // written as -1294967296 and comes back as 3000000000. Save and load must keep the same pair
    // of casts.
    element.count = static_cast<uint32_t>(jsonHelper::getValue(entry, "count", int32_t{0}));
    element.datetime = jsonHelper::getValue(entry, "datetime", int64_t{0});
    const std::string name = jsonHelper::getValue(entry, "item_name");
    std::memcpy(filter.name, name.data(), std::min(kFilterNameKept, std::strlen(name.c_str())));
    filter.type = static_cast<uint8_t>(jsonHelper::getValue(entry, "type", int32_t{0}));
    filter.subtype = static_cast<uint8_t>(jsonHelper::getValue(entry, "subtype", int32_t{0}));
    // The file's names for the level and price bounds end in _start and _end, while the Python
    // dictionary uses _min and _max. Renaming the file's members would make older files load these
    // as 0.
    filter.level_min = jsonHelper::getValue(entry, "level_start", int32_t{0});
    filter.level_max = jsonHelper::getValue(entry, "level_end", int32_t{0});
    filter.price_min.price = jsonHelper::getValue(entry, "price_start", int64_t{0});
    filter.price_max.price = jsonHelper::getValue(entry, "price_end", int64_t{0});
    filter.alchemy = jsonHelper::getValue(entry, "alchemy", int32_t{0});
    filter.sash = jsonHelper::getValue(entry, "sash", int32_t{0});
    // The five attributes lie flat in the record as attrtype0 to attrtype4 and attrvalue0 to
    // attrvalue4, not as a nested array.
    for (int i = 0; i < 5; ++i) {
      filter.attrs[i].type =
          static_cast<uint8_t>(jsonHelper::getValue(entry, AttrKey("attrtype", i).c_str(), int32_t{0}));
      filter.attrs[i].value =
          static_cast<int16_t>(jsonHelper::getValue(entry, AttrKey("attrvalue", i).c_str(), int32_t{0}));
    }
    // No limit is applied here; a longer file loads in full, and the next AddNewFilterToHistory
    // trims it.
    m_filterHistory.push_back(element);
  }
}

void CPythonOskeltShop::SaveFilterHistory() const {
  // The document starts as an array, since a default one is null: an empty history then writes
  // "[]", which ReadArray accepts.
  rapidjson::Document document(rapidjson::kArrayType);
  rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
  for (const TFilterHistoryElement& element : m_filterHistory) {
    const haskshop::TFilterInfo& filter = element.filter;
    rapidjson::Value entry(rapidjson::kObjectType);
    jsonHelper::insertValue(entry, "count", static_cast<int32_t>(element.count), allocator);
    jsonHelper::insertValue(entry, "datetime", element.datetime, allocator);
    jsonHelper::insertValue(entry, "item_name", FieldText(filter.name), allocator);
    jsonHelper::insertValue(entry, "type", int32_t{filter.type}, allocator);
    jsonHelper::insertValue(entry, "subtype", int32_t{filter.subtype}, allocator);
    jsonHelper::insertValue(entry, "level_start", filter.level_min, allocator);
    jsonHelper::insertValue(entry, "level_end", filter.level_max, allocator);
    jsonHelper::insertValue(entry, "price_start", filter.price_min.price, allocator);
    jsonHelper::insertValue(entry, "price_end", filter.price_max.price, allocator);
    jsonHelper::insertValue(entry, "alchemy", filter.alchemy, allocator);
    jsonHelper::insertValue(entry, "sash", filter.sash, allocator);
    for (int i = 0; i < 5; ++i) {
      jsonHelper::insertValue(entry, AttrKey("attrtype", i).c_str(), int32_t{filter.attrs[i].type},
                              allocator);
      jsonHelper::insertValue(entry, AttrKey("attrvalue", i).c_str(), int32_t{filter.attrs[i].value},
                              allocator);
    }
    // PushBack moves the entry into the array and leaves it null, so nothing may be added to it
    // afterwards. The entry's memory comes from the document's allocator and lives as long as the
    // document.
    document.PushBack(entry, allocator);
  }
  WriteArray(kFilterHistoryFile, "SEARCH HISTORY", document);
}

namespace {

// Drops the oldest entries beyond limit (of equal times, those nearer the front first), keeping the
// others' order: one selection and one pass, however many were loaded.
void KeepNewest(std::vector<CPythonOskeltShop::TFilterHistoryElement>& history, size_t limit) {
  // Beyond this point dropped is at least 1. The limit must also be at least 1, or keys[dropped]
  // below would lie past the end.
  if (history.size() <= limit) return;
  // The position breaks ties, so every key differs and exactly limit keys are at least the first kept.
  using Key = std::pair<int64_t, size_t>;
  std::vector<Key> keys(history.size());
  // The keys are a separate copy because the selection shuffles them, while the history has to
  // keep its order for the pass below.
  for (size_t i = 0; i < history.size(); ++i) keys[i] = {history[i].datetime, i};
  const size_t dropped = history.size() - limit;
  // Puts at position dropped the key a full sort would put there, with the smaller ones before it,
  // in linear time on average. Times 5, 3, 3 with limit 2 sort as (3,1), (3,2), (5,0); dropped is
  // 1, so the first kept key is (3,2), and the entry at position 1 goes.
  std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(dropped), keys.end());
  const Key firstKept = keys[dropped];
  size_t kept = 0;
  // Compacts in place: kept never passes i, so an entry is read before anything is written over
  // it.
  for (size_t i = 0; i < history.size(); ++i)
    if (Key{history[i].datetime, i} >= firstKept) history[kept++] = history[i];
  history.resize(kept);
}

}  // namespace

// The new search is trimmed by date like the others, so one dated before all entries of a full
// history is itself dropped. Equal searches are not merged, and the file is rewritten on each
// call.
void CPythonOskeltShop::AddNewFilterToHistory(const TFilterHistoryElement& element) {
  m_filterHistory.push_back(element);
  KeepNewest(m_filterHistory, kFilterHistoryMax);
  SaveFilterHistory();
}

PyObject* CPythonOskeltShop::GetFilterHistory() const {
  namespace hsp = haskshop::python;
  // A copy: making the values may run the collector, and a finalizer may register a search.
  const std::vector<TFilterHistoryElement> history = m_filterHistory;
  const hsp::PythonSafeList list =
      hsp::ExtractPythonListFromContainer(history, [](const TFilterHistoryElement& element) {
        const haskshop::TFilterInfo& filter = element.filter;
        hsp::PythonSafeDict dict = hsp::PythonSafeDict::New();
        dict.Set("datetime", hsp::NewLong(element.datetime));
        dict.Set("count", hsp::NewInt(element.count));
        dict.Set("type", hsp::NewInt(filter.type));
        dict.Set("subtype", hsp::NewInt(filter.subtype));
        dict.Set("name", hsp::NewText(filter.name));
        dict.Set("price_min", hsp::NewLong(filter.price_min.price));
        dict.Set("price_max", hsp::NewLong(filter.price_max.price));
        dict.Set("level_min", hsp::NewInt(filter.level_min));
        dict.Set("level_max", hsp::NewInt(filter.level_max));
        dict.Set("alchemy", hsp::NewInt(filter.alchemy));
        dict.Set("sash", hsp::NewInt(filter.sash));
        // A failure clears attrs, which also ends the loop. PyList_Append takes its own reference,
        // so the pair is released whether or not it went in, and Py_XDECREF accepts the null left
        // by a failed Py_BuildValue.
        PyObject* attrs = PyList_New(0);
        for (int i = 0; attrs && i < 5; ++i) {
          PyObject* pair = Py_BuildValue("(ii)", int{filter.attrs[i].type}, int{filter.attrs[i].value});
          if (!pair || PyList_Append(attrs, pair) != 0) Py_CLEAR(attrs);
          Py_XDECREF(pair);
        }
        dict.Set("attrs", attrs);
        return dict;
      });
  // A failed conversion reaches Python as a MemoryError, whatever error was set before.
  if (!list) return PyErr_NoMemory();
  PyObject* object = list.get();
  // The caller receives a reference of its own, apart from the one held by list.
  Py_INCREF(object);
  return object;
}

// ---- the remembered prices ----

namespace {

// Fills a map from one price file. As with the searches, the old contents go only once a readable
// array is there; of records with the same key the last unexpired one wins.
void LoadPriceMap(const char* path, CPythonOskeltShop::PriceHistoryMap* map, int64_t now) {
  rapidjson::Document document;
  if (ReadArray(path, "PRICE HISTORY", &document) != Read::kArray) return;
  map->clear();
  for (const rapidjson::Value& entry : document.GetArray()) {
    // Keys travel as signed numbers as well: hash 4000000000 stands in the file as -294967296, and
    // the cast brings it back.
    const uint32_t key = static_cast<uint32_t>(jsonHelper::getValue(entry, "key", int32_t{0}));
    CPythonOskeltShop::PriceHistoryElement element;
    element.expiration = jsonHelper::getValue(entry, "expiration", int64_t{0});
    element.price = jsonHelper::getValue(entry, "price", int64_t{0});
    const int32_t count = jsonHelper::getValue(entry, "count", int32_t{1});
    // A count of 0 or below becomes 1, because GetPriceHistory divides by it.
    element.count = count < 2 ? 1 : static_cast<uint32_t>(count);
    element.cheque = jsonHelper::getValue(entry, "cheque", int32_t{0});
    // A record expiring exactly at now is kept. Expiry is tested here, at loading; GetPriceHistory
    // does not look at it, so a price stays available while it is in the map.
    if (element.expiration < now) continue;
    (*map)[key] = element;
  }
}

void SavePriceMap(const char* path, const CPythonOskeltShop::PriceHistoryMap& map) {
  rapidjson::Document document(rapidjson::kArrayType);
  rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
  for (const auto& [key, element] : map) {
    rapidjson::Value entry(rapidjson::kObjectType);
    jsonHelper::insertValue(entry, "key", static_cast<int32_t>(key), allocator);
    jsonHelper::insertValue(entry, "expiration", element.expiration, allocator);
    jsonHelper::insertValue(entry, "price", element.price, allocator);
    jsonHelper::insertValue(entry, "count", static_cast<int32_t>(element.count), allocator);
    jsonHelper::insertValue(entry, "cheque", element.cheque, allocator);
    document.PushBack(entry, allocator);
  }
  WriteArray(path, "PRICE HISTORY", document);
}

// Limits a 128-bit value to the range of T instead of letting the cast wrap:
// Held<int32_t>(3000000000) is 2147483647. std::clamp returns a reference to one of its temporary
// arguments, so the cast has to stay in the same expression.
template <typename T>
T Held(__int128 value) {
  return static_cast<T>(
      std::clamp<__int128>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

}  // namespace

void CPythonOskeltShop::LoadPriceHistory() {
  // Read once, so both files are judged against the same moment.
  const int64_t now = Now();
  LoadPriceMap(kPriceHistoryVnumFile, &m_priceByVnum, now);
  LoadPriceMap(kPriceHistoryHashFile, &m_priceByHash, now);
}

void CPythonOskeltShop::SavePriceHistory() const {
  SavePriceMap(kPriceHistoryVnumFile, m_priceByVnum);
  SavePriceMap(kPriceHistoryHashFile, m_priceByHash);
}

// Remembers a price for count items together, not for one; GetPriceHistory relies on this when it
// scales. A newer price replaces the older one under the same key and starts a new lifetime, and
// both files are rewritten at once.
void CPythonOskeltShop::RegisterPriceHistory(uint32_t vnum, uint32_t count, uint32_t hash,
                                             const haskshop::TPriceInfo& price) {
  PriceHistoryElement element;
  element.expiration = Now() + kPriceLifetime;
  element.price = price.price;
  element.count = count;
  element.cheque = price.cheque;
  m_priceByVnum[vnum] = element;
  // Hash 0 stands for no hash: such an item is remembered by vnum alone, and the lookup skips the
  // hash map for it.
  if (hash != 0) m_priceByHash[hash] = element;
  SavePriceHistory();
}

std::optional<haskshop::TPriceInfo> CPythonOskeltShop::GetPriceHistory(uint32_t vnum, uint32_t hash,
                                                                       uint32_t count) const {
  const PriceHistoryElement* element = nullptr;
  // The hash is tried first as the closer match; the vnum serves when the hash is 0 or not
  // remembered. With neither, the caller gets nullopt, not a price of zero.
  if (hash != 0) {
    const auto found = m_priceByHash.find(hash);
    if (found != m_priceByHash.end()) element = &found->second;
  }
  if (!element) {
    const auto found = m_priceByVnum.find(vnum);
    if (found == m_priceByVnum.end()) return std::nullopt;
    element = &found->second;
  }
  // For the same count the price returns exactly as entered. The path below would recast its split
  // between price and cheque.
  if (count == element->count) return haskshop::TPriceInfo{element->price, element->cheque};

  // In 128 bits: a remembered price times a count can pass the 64-bit range, which then holds it.
  __int128 total = 0;
  // RegisterPriceHistory stores the count as given, so it can be 0 here; the total then stays 0.
  // Otherwise the product comes before the division to lose less: 200 for 3 items asked for 2
  // gives 400 / 3 = 133, while dividing first would give 66 * 2 = 132.
  if (element->count != 0)
    total =
        (static_cast<__int128>(element->price) + static_cast<__int128>(element->cheque) * kYangPerCheque) *
        count / element->count;
  // Held before the split, so that both parts come from the same limited total: whole multiples of
  // kYangPerCheque go to the cheque, the remainder to the price.
  total = Held<int64_t>(total);
  return haskshop::TPriceInfo{static_cast<int64_t>(total % kYangPerCheque),
                              Held<int32_t>(total / kYangPerCheque)};
}

// The names come in ascending vnum order, as the map sorts them, and equal names of different
// vnums all stay. Without an item manager the list is empty.
std::vector<std::string> CPythonOskeltShop::GetItemNames() const {
  std::vector<std::string> names;
  CItemManager* items = CItemManager::ms_singleton;
  if (!items) return names;
  std::map<DWORD, std::string> byVnum;
  items->GetItemsNameMap(byVnum);
  names.reserve(byVnum.size());
  // The strings are moved out of the local map, which is not read again.
  for (auto& [vnum, name] : byVnum) names.push_back(std::move(name));
  return names;
}

// ---- the notifications ----

std::optional<std::string> CPythonOskeltShop::NotificationFileName() {
  // Having no player or no name still yields a path; nullopt is kept for a name with a separator.
  // Load and save each ask anew, so m_notifications is written to the file of whoever is the
  // current character then.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const std::string name = player && player->GetName() ? player->GetName() : "";
  // Both are separators on the emulation's paths: such a name would leave the folder.
  if (name.find_first_of("/\\") != std::string::npos) return std::nullopt;
  return fmt::format("shop/notifications_{}.json", name);
}

void CPythonOskeltShop::RegisterNotification(const haskshop::TNotificationInfo& info) {
  // Keeps the list newest first by inserting before the first older entry; one of equal date goes
  // after those already there. Into dates 9, 7, 7, 4 a new 7 goes just before the 4. Nothing is
  // saved here.
  const auto place =
      std::find_if(m_notifications.begin(), m_notifications.end(),
                   [&info](const haskshop::TNotificationInfo& n) { return n.datetime < info.datetime; });
  m_notifications.insert(place, info);
}

void CPythonOskeltShop::LoadNotifications() {
  // Cleared before the path and file are looked at, unlike the other loaders: otherwise one
  // character's notifications would remain for the next when that one has no file.
  m_notifications.clear();
  const std::optional<std::string> path = NotificationFileName();
  if (!path) return;
  rapidjson::Document document;
  if (ReadArray(path->c_str(), "NOTIFICATION", &document) != Read::kArray) return;
  const int64_t now = Now();
  for (const rapidjson::Value& entry : document.GetArray()) {
    haskshop::TNotificationInfo info{};
    info.type = static_cast<uint8_t>(jsonHelper::getValue(entry, "type", int32_t{0}));
    CopyField(info.who, jsonHelper::getValue(entry, "who"));
    info.what = static_cast<uint32_t>(jsonHelper::getValue(entry, "what", int32_t{0}));
    CopyField(info.format, jsonHelper::getValue(entry, "format"));
    info.datetime = jsonHelper::getValue(entry, "datetime", int64_t{0});
    // The seen mark is not written to the file, so whatever is loaded counts as already seen.
    info.seen = 1;
    // Those dated in the future stay too; the difference in 128 bits, as any date may be written.
    if (static_cast<__int128>(now) - info.datetime > kNotificationLifetime) continue;
    // Appended as read, without sorting: the newest-first order RegisterNotification needs comes
    // from the file, which SaveNotifications writes in list order.
    m_notifications.push_back(info);
  }
}

void CPythonOskeltShop::SaveNotifications() const {
  const std::optional<std::string> path = NotificationFileName();
  if (!path) return;
  rapidjson::Document document(rapidjson::kArrayType);
  rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
  for (const haskshop::TNotificationInfo& info : m_notifications) {
    rapidjson::Value entry(rapidjson::kObjectType);
    jsonHelper::insertValue(entry, "type", int32_t{info.type}, allocator);
    jsonHelper::insertValue(entry, "who", FieldText(info.who), allocator);
    jsonHelper::insertValue(entry, "what", static_cast<int32_t>(info.what), allocator);
    jsonHelper::insertValue(entry, "format", FieldText(info.format), allocator);
    jsonHelper::insertValue(entry, "datetime", info.datetime, allocator);
    document.PushBack(entry, allocator);
  }
  WriteArray(path->c_str(), "NOTIFICATION", document);
}
