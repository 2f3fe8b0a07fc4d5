/*
 * Loads property files from the packs and owns the resulting objects, keyed by identifier.
 * Initialize reads the reserved numbers, then passes each path in the list file to Register, which
 * reads, parses and stores one CProperty for Get to find. A pointer handed out stays valid until
 * Clear, the destructor or a later file with the same identifier deletes the object.
 */
#include "PropertyManager.h"

#include <string>
#include <string_view>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "VornPackManager.h"

namespace {

constexpr char kPropertyListFile[] = "property/list";
constexpr char kPropertyReserveFile[] = "property/reserve";

// Also false for a null name or when there is no pack manager, so callers need no checks of their
// own.
bool ReadPropertyFile(const char* fileName, CMappedFile& file, const void** data) {
  return fileName && CVornPackManager::ms_singleton &&
         CVornPackManager::ms_singleton->Get(file, fileName, data);
}

bool IsPropertyListBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

CPropertyManager::CPropertyManager() = default;

CPropertyManager::~CPropertyManager() {
  Clear();
}

void CPropertyManager::Clear() {
  for (auto& entry : m_PropertyByCRCMap) delete entry.second;
  m_PropertyByCRCMap.clear();
  m_ReservedCRCSet.clear();
}

bool CPropertyManager::Initialize(const char* packName) {
  // The name only decides whether anything is loaded: null loads nothing and still counts as
  // success, as does a list file that cannot be read.
  if (!packName) return true;

  if (CVornPackManager::ms_singleton && CVornPackManager::ms_singleton->isExist(kPropertyReserveFile))
    LoadReservedCRC(kPropertyReserveFile);

  CMappedFile file;
  const void* data = nullptr;
  if (!ReadPropertyFile(kPropertyListFile, file, &data)) return true;

  const std::string_view list(static_cast<const char*>(data), file.Size());
  size_t start = 0;
  // A last line without a newline is still read: in "a\nb" the lines start at 0 and 2, and then
  // start becomes 4 and ends the loop. Text ending in a newline gives one more, empty line, which
  // is skipped.
  while (start <= list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    while (!line.empty() && IsPropertyListBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsPropertyListBlank(line.back())) line.remove_suffix(1);
    if (!line.empty()) {
      const std::string path(line);
      // A path that fails is logged and the remaining ones are still tried.
      if (!Register(path.c_str()))
        TraceError("CPropertyManager::Initialize: Cannot register property '%s'!", path.c_str());
    }
    start = end + 1;
  }
  return true;
}

bool CPropertyManager::LoadReservedCRC(const char* fileName) {
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadPropertyFile(fileName, file, &data)) return false;

  const std::string_view text(static_cast<const char*>(data), file.Size());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A line of nothing but blanks (or the CR of a CR LF) is an empty line.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    uint32_t crc = 0;
    // The first malformed line ends the reading, but numbers inserted before it stay in the set.
    if (!CProperty::ParseNumberLine(line, &crc)) return false;
    m_ReservedCRCSet.insert(crc);
  }
  return true;
}

bool CPropertyManager::Register(const char* fileName, CProperty** out) {
  CMappedFile file;
  const void* data = nullptr;
  if (!ReadPropertyFile(fileName, file, &data)) {
    TraceError("Property read failed: %s (not accessible in loaded packs)", fileName ? fileName : "");
    return false;
  }
  const size_t size = file.Size();
  if (size <= 5) {
    TraceError("Property file truncated: %s (size=%u)", fileName, static_cast<unsigned>(size));
    return false;
  }

  CProperty* property = new CProperty(fileName);
  if (!property->ReadFromMemory(data, size, fileName)) {
    TraceError("Property content invalid: %s (size=%u)", fileName, static_cast<unsigned>(size));
    // Not in the map yet, so it has to be deleted here.
    delete property;
    return false;
  }

  // The last file with an identifier wins, unlike repeated keys within a file, where the first
  // does. The old object is deleted, so pointers to it obtained earlier become invalid; its name
  // is logged before that.
  auto it = m_PropertyByCRCMap.find(property->GetCRC());
  if (it != m_PropertyByCRCMap.end()) {
    Tracef("Property already registered, replace %s to %s\n", it->second->GetFileName(), fileName);
    delete it->second;
    it->second = property;
  } else {
    m_PropertyByCRCMap.emplace(property->GetCRC(), property);
  }
  if (out) *out = property;
  return true;
}

// The manager keeps ownership of the result, and out is left untouched when the identifier is
// unknown.
bool CPropertyManager::Get(uint32_t crc, CProperty** out) const {
  const auto it = m_PropertyByCRCMap.find(crc);
  if (it == m_PropertyByCRCMap.end()) return false;
  *out = it->second;
  return true;
}
