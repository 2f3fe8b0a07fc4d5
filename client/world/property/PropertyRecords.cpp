/*
 * Turns the text values of a property into typed records for buildings, effects, ambience and
 * dungeon blocks. Every converter first has ReadKindAndName check the kind against the type table
 * and copy the name, then reads its own keys and returns false at the first required one that is
 * missing. The table is also the lookup from kind text to number, so its order has to match
 * EPropertyType. Nothing is kept between calls, and a record is complete only after a true result.
 */
#include "PropertyRecords.h"

#include <cstdlib>
#include <cstring>

#include "FiniteNumber.h"
#include "Property.h"

namespace prt {

// Indexed by EPropertyType, so a new kind needs its text at the same place; a row without text
// would match an empty kind text.
const char c_szPropertyTypeName[PROPERTY_TYPE_MAX_NUM][32] = {
    "None", "Tree", "Building", "Effect", "Ambience", "DungeonBlock",
};

int GetPropertyType(const char* text) {
  if (!text) return PROPERTY_TYPE_NONE;
  for (int i = 0; i < PROPERTY_TYPE_MAX_NUM; ++i)
    if (std::strcmp(text, c_szPropertyTypeName[i]) == 0) return i;
  return PROPERTY_TYPE_NONE;
}

std::string AttributeDataFileName(const std::string& modelFileName) {
  const size_t dot = modelFileName.rfind('.');
  // Both "a/wall.gr2" and "a/wall" become "a/wall.mdatr".
  if (dot == std::string::npos) return modelFileName + ".mdatr";
  return modelFileName.substr(0, dot) + ".mdatr";
}

namespace {

// The start every converter shares: the kind must be exactly the record's, the name is copied.
bool ReadKindAndName(const CProperty* property, const char* kind, std::string* name) {
  if (!property) return false;
  const char* type = nullptr;
  const char* propertyName = nullptr;
  if (!property->GetString("PropertyType", &type)) return false;
  if (!property->GetString("PropertyName", &propertyName)) return false;
  // The name is written only after this comparison, so a property of another kind leaves the
  // record untouched.
  if (std::strcmp(type, kind) != 0) return false;
  *name = propertyName;
  return true;
}

}  // namespace

bool PropertyBuildingStringToData(const CProperty* property, TPropertyBuilding* data) {
  if (!data || !ReadKindAndName(property, c_szPropertyTypeName[PROPERTY_TYPE_BUILDING], &data->strName))
    return false;
  const char* fileName = nullptr;
  if (!property->GetString("BuildingFile", &fileName)) return false;
  data->strFileName = fileName;
  data->strAttributeDataFileName = AttributeDataFileName(data->strFileName);
  const char* shadow = nullptr;
  // Optional: a missing key gives 0, and so does text that does not start with a number, by the
  // rules of atoi.
  data->isShadowFlag = property->GetString("ShadowFlag", &shadow) ? std::atoi(shadow) : 0;
  return true;
}

bool PropertyEffectStringToData(const CProperty* property, TPropertyEffect* data) {
  if (!data || !ReadKindAndName(property, c_szPropertyTypeName[PROPERTY_TYPE_EFFECT], &data->strName))
    return false;
  const char* fileName = nullptr;
  if (!property->GetString("EffectFile", &fileName)) return false;
  data->strFileName = fileName;
  return true;
}

bool PropertyAmbienceStringToData(const CProperty* property, TPropertyAmbience* data) {
  if (!data || !ReadKindAndName(property, c_szPropertyTypeName[PROPERTY_TYPE_AMBIENCE], &data->strName))
    return false;
  const char* playType = nullptr;
  const char* interval = nullptr;
  const char* variation = nullptr;
  const char* percentage = nullptr;
  if (!property->GetString("PlayType", &playType)) return false;
  if (!property->GetString("PlayInterval", &interval)) return false;
  if (!property->GetString("PlayIntervalVariation", &variation)) return false;
  // The only optional key here. The result of its conversion below is not checked, so bad text
  // does not reject the record.
  if (!property->GetString("MaxVolumeAreaPercentage", &percentage)) percentage = "0";
  // A number that is not finite counts as missing: a NaN next play time would start a voice on every
  // update.
  float playInterval = 0.0f, playIntervalVariation = 0.0f, maxVolumeAreaPercentage = 0.0f;
  if (!finite_number::ReadFloat(interval, &playInterval)) return false;
  if (!finite_number::ReadFloat(variation, &playIntervalVariation)) return false;
  finite_number::ReadFloat(percentage, &maxVolumeAreaPercentage);
  CPropertyValueVector sounds;
  if (!property->GetVector("AmbienceSoundVector", sounds)) return false;

  // Every key has been read by now, so a failure above leaves only the name changed.
  data->strPlayType = playType;
  data->fPlayInterval = playInterval;
  data->fPlayIntervalVariation = playIntervalVariation;
  data->fMaxVolumeAreaPercentage = maxVolumeAreaPercentage;
  // Sounds are appended, not replaced: a record filled a second time holds both lists.
  data->AmbienceSoundVector.insert(data->AmbienceSoundVector.end(), sounds.begin(), sounds.end());
  return true;
}

bool PropertyDungeonBlockStringToData(const CProperty* property, TPropertyDungeonBlock* data) {
  if (!data || !ReadKindAndName(property, c_szPropertyTypeName[PROPERTY_TYPE_DUNGEON_BLOCK], &data->strName))
    return false;
  const char* fileName = nullptr;
  if (!property->GetString("dungeonblockfile", &fileName)) return false;
  data->strFileName = fileName;
  data->strAttributeDataFileName = AttributeDataFileName(data->strFileName);
  return true;
}

}  // namespace prt
