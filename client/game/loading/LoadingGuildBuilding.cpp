// The locale's guild building list: one building a line, tab-separated. Each listed building's model
// is a race found in its type's folder, and each becomes a script dictionary for the guild windows.
// The locale data's loading hands the list to the guild (CPythonGuild::SetGuildBuildingList).
#include <Python.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadingTables.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonLoading.h"
#include "RaceManager.h"
#include "Stl.h"
#include "VornPackManager.h"

namespace loading_guild_building {

constexpr size_t kFieldCount = 17;
// The materials the list counts: 90010 and the two after it.
constexpr long kFirstMaterial = 90010;
constexpr size_t kMaterialCount = 3;

bool IsDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A decimal integer at the start of a field (blanks and a sign allowed before it); false when there is
// none or it does not fit an int.
bool ReadInt(const std::string& field, int* value) {
  const char* begin = field.c_str();
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  *value = static_cast<int>(number);
  return true;
}

// The leading number of a text, 0 when none.
long long LeadingNumber(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The counts of the three materials as decimal texts; a material the field does not name keeps "0".
std::vector<std::string> Materials(const std::string& field) {
  std::vector<std::string> counts(kMaterialCount, "0");
  for (const std::string& piece : Split(field, '/')) {
    const std::vector<std::string> parts = Split(piece, ',');
    if (parts.size() != 2) continue;
    const long long item = LeadingNumber(parts[0]);
    if (item < kFirstMaterial || item >= kFirstMaterial + static_cast<long long>(kMaterialCount)) continue;
    counts[static_cast<size_t>(item - kFirstMaterial)] =
        std::to_string(static_cast<uint32_t>(static_cast<unsigned long long>(LeadingNumber(parts[1]))));
  }
  return counts;
}

// Stores a new reference under key and drops it; false when the value or the store failed.
bool SetItem(PyObject* dict, const char* key, PyObject* value) {
  if (!value) return false;
  const int result = PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
  return result == 0;
}

struct SBuilding {
  DWORD vnum;
  std::string type, name, localName;
  int rotation[3];
  int price;
  std::vector<std::string> materials;
  bool shown;
};

// The building's dictionary (a new reference), or null when the interpreter could not make it.
PyObject* BuildingDictionary(const SBuilding& building) {
  PyObject* materials = PyList_New(0);
  if (!materials) return nullptr;
  for (const std::string& count : building.materials) {
    PyObject* text = PyString_FromString(count.c_str());
    const bool appended = text && PyList_Append(materials, text) == 0;
    Py_XDECREF(text);
    if (!appended) {
      Py_DECREF(materials);
      return nullptr;
    }
  }
  PyObject* dict = PyDict_New();
  if (!dict) {
    Py_DECREF(materials);
    return nullptr;
  }
  const bool ok = SetItem(dict, "VNUM", PyInt_FromLong(static_cast<long>(building.vnum))) &&
                  SetItem(dict, "TYPE", PyString_FromString(building.type.c_str())) &&
                  SetItem(dict, "NAME", PyString_FromString(building.name.c_str())) &&
                  SetItem(dict, "LOCAL_NAME", PyString_FromString(building.localName.c_str())) &&
                  SetItem(dict, "X_ROT_LIMIT", PyInt_FromLong(building.rotation[0])) &&
                  SetItem(dict, "Y_ROT_LIMIT", PyInt_FromLong(building.rotation[1])) &&
                  SetItem(dict, "Z_ROT_LIMIT", PyInt_FromLong(building.rotation[2])) &&
                  SetItem(dict, "PRICE", PyInt_FromLong(building.price)) &&
                  SetItem(dict, "MATERIAL", materials) &&
                  SetItem(dict, "SHOW", PyInt_FromLong(building.shown ? 1 : 0));
  if (!ok) {
    Py_DECREF(dict);
    return nullptr;
  }
  return dict;
}

}  // namespace loading_guild_building

bool CPythonLoading::LoadGuildBuilding(const char* path, PyObject** listOut) {
  namespace g = loading_guild_building;
  CMappedFile file;
  const void* data = nullptr;
  if (!path || !CVornPackManager::ms_singleton || !CVornPackManager::Instance().Get(file, path, &data)) {
    TraceError("CPythonLoading::LoadGuildBuilding(): Failed to load file %s", path ? path : "");
    return false;
  }
  if (!Py_IsInitialized() || file.Size() > static_cast<DWORD>(INT_MAX)) return false;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), data);

  PyObject* list = PyList_New(0);
  if (!list) return false;
  CRaceManager* races = CRaceManager::ms_singleton;
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    // A header, or any line that does not start with a building number, is passed over.
    if (!lines.SplitLineByTab(i, &fields) || !g::IsDigits(fields[0])) continue;
    if (fields.size() < g::kFieldCount) {
      Tracef("CPythonLoading::LoadGuildBuilding(): Strange Token Count [Line:%d / TokenCount:%d]\n",
             static_cast<int>(i), static_cast<int>(fields.size()));
      continue;
    }
    errno = 0;
    const unsigned long long vnum = std::strtoull(fields[0].c_str(), nullptr, 10);
    if (errno == ERANGE || vnum > 0xFFFFFFFFull) continue;
    g::SBuilding building;
    building.vnum = static_cast<DWORD>(vnum);
    int enable = 0;
    if (!g::ReadInt(fields[8], &building.rotation[0]) || !g::ReadInt(fields[9], &building.rotation[1]) ||
        !g::ReadInt(fields[10], &building.rotation[2]) || !g::ReadInt(fields[11], &building.price) ||
        !g::ReadInt(fields[16], &enable))
      continue;
    if (enable == 0) continue;
    building.type = fields[1];
    auto folder = g_mGuildBuilding.find(building.type);
    if (folder == g_mGuildBuilding.end()) continue;
    building.name = fields[2];
    building.localName = fields[3];

    // The building's model is a race in its type's folder.
    if (races) {
      races->RegisterRaceSrcName(building.name.c_str(), folder->second.c_str());
      races->RegisterRaceName(building.vnum, building.name.c_str());
    }
    building.materials = g::Materials(fields[12]);
    building.shown = enable != 2;  // 2 lists the building hidden

    PyObject* dict = g::BuildingDictionary(building);
    const bool appended = dict && PyList_Append(list, dict) == 0;
    Py_XDECREF(dict);
    if (!appended) {
      Py_DECREF(list);
      PyErr_Clear();
      return false;
    }
  }
  if (listOut)
    *listOut = list;
  else
    Py_DECREF(list);
  return true;
}
