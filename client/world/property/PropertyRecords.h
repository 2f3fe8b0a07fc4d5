#pragma once

// The kinds of property and the typed records the area and dungeon readers take from a property's
// values. Kind texts and play types are compared exactly; keys in any case.

#include <string>
#include <vector>

class CProperty;

namespace prt {

enum EPropertyType {
  PROPERTY_TYPE_NONE,
  PROPERTY_TYPE_TREE,
  PROPERTY_TYPE_BUILDING,
  PROPERTY_TYPE_EFFECT,
  PROPERTY_TYPE_AMBIENCE,
  PROPERTY_TYPE_DUNGEON_BLOCK,
  PROPERTY_TYPE_MAX_NUM,
};

extern const char c_szPropertyTypeName[PROPERTY_TYPE_MAX_NUM][32];

// The kind number of a "PropertyType" text; PROPERTY_TYPE_NONE for any text not in the table.
int GetPropertyType(const char* text);

struct TPropertyBuilding {
  std::string strName;
  std::string strFileName;
  std::string strAttributeDataFileName;
  int isShadowFlag = 0;
};

struct TPropertyEffect {
  std::string strName;
  std::string strFileName;
};

struct TPropertyAmbience {
  std::string strName;
  std::string strPlayType;
  float fPlayInterval = 0.0f;
  float fPlayIntervalVariation = 0.0f;
  float fMaxVolumeAreaPercentage = 0.0f;
  std::vector<std::string> AmbienceSoundVector;
};

struct TPropertyDungeonBlock {
  std::string strName;
  std::string strFileName;
  std::string strAttributeDataFileName;
};

// A model file's attribute file: the part from the last "." of the whole path on replaced by
// ".mdatr" (appended to a name without any ".").
std::string AttributeDataFileName(const std::string& modelFileName);

// Each fills the record from a property of its kind; false when a required key is missing or the
// property is of another kind (the record may then hold the values read before the failure).
bool PropertyBuildingStringToData(const CProperty* property, TPropertyBuilding* data);
bool PropertyEffectStringToData(const CProperty* property, TPropertyEffect* data);
bool PropertyAmbienceStringToData(const CProperty* property, TPropertyAmbience* data);
bool PropertyDungeonBlockStringToData(const CProperty* property, TPropertyDungeonBlock* data);

}  // namespace prt
