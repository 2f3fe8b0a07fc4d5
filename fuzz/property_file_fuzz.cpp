// Arbitrary bytes as a property file (read whole, its keys asked for and every typed record made
// from it), as the reserve file and as the property list, which registers the files it names from
// the scratch data directory (where the same bytes are also a property file).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "FuzzScratch.h"
#include "Property.h"
#include "PropertyManager.h"
#include "PropertyRecords.h"
#include "VornPackManager.h"

namespace {

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("property-file-fuzz").c_str()) != 0) std::abort();
  mkdir("property", 0700);
  static CVornPackManager manager;
  manager.SetSearchMode(false);
  return true;
}

bool WriteScratch(const char* path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

// The list names files by path: one that leaves the scratch directory or names a device is not
// registered (the harness reads files, it does not wander the machine).
bool ListStaysInScratch(std::string_view text) {
  for (std::string_view bad : {"..", "/dev", "/proc", "/sys", "\\\\", "//"})
    if (text.find(bad) != std::string_view::npos) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool lineStart = i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r';
    if (!lineStart) continue;
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && (text[j] == '/' || text[j] == '\\' || (j + 1 < text.size() && text[j + 1] == ':')))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;

  CProperty property("property/fuzz.prb");
  if (property.ReadFromMemory(data, size, "property/fuzz.prb")) {
    const char* value = nullptr;
    property.GetString("PropertyType", &value);
    CPropertyValueVector values;
    property.GetVector("AmbienceSoundVector", values);
    (void)prt::GetPropertyType(value);
    prt::TPropertyBuilding building;
    prt::TPropertyEffect effect;
    prt::TPropertyAmbience ambience;
    prt::TPropertyDungeonBlock dungeon;
    prt::PropertyBuildingStringToData(&property, &building);
    prt::PropertyEffectStringToData(&property, &effect);
    prt::PropertyAmbienceStringToData(&property, &ambience);
    prt::PropertyDungeonBlockStringToData(&property, &dungeon);
  }

  CPropertyManager manager;
  if (!WriteScratch("property/fuzz.prb", data, size) || !WriteScratch("property/reserve", data, size))
    return 0;
  manager.LoadReservedCRC("property/reserve");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ListStaysInScratch(text) && WriteScratch("property/list", data, size)) {
    manager.Initialize("pack/property");
  }
  unlink("property/list");
  CProperty* found = nullptr;
  manager.Get(property.GetCRC(), &found);
  return 0;
}
