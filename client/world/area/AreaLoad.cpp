// Loading an area: the two area files read into records, the records sorted by property and each
// one set up by its property's kind (tree, building, effect, ambience sound, dungeon block).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Area.h"
#include "AttributeData.h"
#include "AttributeInstance.h"
#include "DungeonBlock.h"
#include "EffectManager.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "MultiTextData.h"
#include "NerimTrace.h"
#include "Property.h"
#include "PropertyManager.h"
#include "ResourceManager.h"
#include "SpeedTreeForest.h"
#include "Utils.h"
#include "VornPackManager.h"

namespace AreaLoadFile {

// Records hold whole degrees while the D3DX rotation calls take radians: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// ---- numbers of a record: decimal, the whole token, nothing that is not finite

bool ParseFloat(const std::string& token, float* out) {
  // strtof skips leading white space by itself, so a token such as " 5" has to be refused before
  // the call.
  if (token.empty() || std::isspace(static_cast<unsigned char>(token[0]))) return false;
  // strtof sets errno on a range error but does not reset it on success; an old ERANGE would make
  // a good number fail.
  errno = 0;
  char* end = nullptr;
  const float value = std::strtof(token.c_str(), &end);
  // "12.5x" stops before the end of the token, "1e50" is out of range, and "inf" or "nan" convert
  // but are not finite. All of them are refused, and *out stays untouched.
  if (end != token.c_str() + token.size() || errno == ERANGE || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// Digits only, up to 4294967295 (identifiers above 2147483647 keep their unsigned value).
bool ParseUnsigned(const std::string& token, uint32_t* out) {
  // Ten digits reach 9999999999 at most, which a 64-bit value holds, so the loop below cannot
  // overflow. Leading zeros count towards the ten.
  if (token.empty() || token.size() > 10) return false;
  uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Ten digits can still be too much for 32 bits: 4294967295 passes, 4294967296 does not.
  if (value > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// An optional sign and digits, within the range of an int.
bool ParseWhole(const std::string& token, int* out) {
  const bool negative = !token.empty() && token[0] == '-';
  const bool sign = !token.empty() && (token[0] == '-' || token[0] == '+');
  uint32_t magnitude = 0;
  // ParseUnsigned takes digits only, so a sign alone (an empty rest) and a double sign such as
  // "+-5" fail here.
  if (!ParseUnsigned(sign ? token.substr(1) : token, &magnitude)) return false;
  // The negative side of an int reaches one further: "-2147483648" passes and "2147483648" does
  // not. That magnitude does not fit an int, which is why the negation is done in 64 bits.
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  *out = negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

// Token 4 of an object record: "yaw#pitch#roll", or one number, which is the roll.
bool ParseRotation(const std::string& token, CArea::SObjectData* data) {
  // "90#0#45" gives yaw 90, pitch 0 and roll 45, while "45" alone gives roll 45 with the other two
  // at zero. Angles are whole degrees, so "4.5" is refused.
  const size_t first = token.find('#');
  if (first == std::string::npos) {
    int roll = 0;
    if (!ParseWhole(token, &roll)) return false;
    data->fYaw = data->fPitch = 0.0f;
    data->fRoll = static_cast<float>(roll);
    return true;
  }
  const size_t second = token.find('#', first + 1);
  if (second == std::string::npos) return false;
  // The three parts are read into locals, so a bad one leaves the record's angles as they were. A
  // third '#' ends up in the roll part and fails there.
  int yaw = 0, pitch = 0, roll = 0;
  if (!ParseWhole(token.substr(0, first), &yaw) ||
      !ParseWhole(token.substr(first + 1, second - first - 1), &pitch) ||
      !ParseWhole(token.substr(second + 1), &roll))
    return false;
  data->fYaw = static_cast<float>(yaw);
  data->fPitch = static_cast<float>(pitch);
  data->fRoll = static_cast<float>(roll);
  return true;
}

// Each reader answers the index of the token it could not read, or -1.
int ReadObjectRecord(const std::vector<std::string>& tokens, CArea::SObjectData* data) {
  // The first four tokens are read without a size check; ReadRecords has compared the count with
  // minTokens before it calls a reader.
  if (!ParseFloat(tokens[0], &data->Position.x)) return 0;
  if (!ParseFloat(tokens[1], &data->Position.y)) return 1;
  if (!ParseFloat(tokens[2], &data->Position.z)) return 2;
  if (!ParseUnsigned(tokens[3], &data->dwCRC)) return 3;
  // From here on tokens are optional. One that is absent leaves the default of SObjectData: no
  // rotation, no height bias, portal numbers 0.
  if (tokens.size() > 4 && !ParseRotation(tokens[4], data)) return 4;
  if (tokens.size() > 5 && !ParseFloat(tokens[5], &data->fHeightBias)) return 5;
  // Tokens 6 to 13 fill the eight portal slots and further ones are ignored. A number must fit a
  // byte, so 256 makes the whole record malformed. 0 stands for an unused slot, which the set-up
  // steps skip.
  for (size_t i = 0; i < CArea::kPortalIDCount && 6 + i < tokens.size(); ++i) {
    uint32_t portal = 0;
    if (!ParseUnsigned(tokens[6 + i], &portal) || portal > 255) return static_cast<int>(6 + i);
    data->abyPortalID[i] = static_cast<uint8_t>(portal);
  }
  return -1;
}

// Differs from an object record from token 4 on, which is the range and is required. Without token
// 5 the full-volume share stays 0, and __GetVolumeFromDistance then answers 1.0 everywhere in
// range. Height bias, angles and portal numbers keep their defaults.
int ReadAmbienceRecord(const std::vector<std::string>& tokens, CArea::SObjectData* data) {
  if (!ParseFloat(tokens[0], &data->Position.x)) return 0;
  if (!ParseFloat(tokens[1], &data->Position.y)) return 1;
  if (!ParseFloat(tokens[2], &data->Position.z)) return 2;
  if (!ParseUnsigned(tokens[3], &data->dwCRC)) return 3;
  if (!ParseUnsigned(tokens[4], &data->dwRange)) return 4;
  if (tokens.size() > 5 && !ParseFloat(tokens[5], &data->fMaxVolumeAreaPercentage)) return 5;
  return -1;
}

// What ReadRecords needs to serve both files with one routine. minTokens must cover each token
// that read takes unconditionally: indexes 0 to 3 for objects, 0 to 4 for ambience. A new required
// token means raising it too.
struct SFileKind {
  const char* fileKey;   // the key that marks the kind of file
  const char* function;  // the reader's name in the messages
  size_t minTokens;
  int (*read)(const std::vector<std::string>& tokens, CArea::SObjectData* data);
};

const SFileKind kObjectFile = {"areadatafile", "__LoadObject", 4, ReadObjectRecord};
const SFileKind kAmbienceFile = {"areaambiencedatafile", "__LoadAmbience", 5, ReadAmbienceRecord};

// The key travels with the data only so that a later message can name the record.
struct SRecord {
  std::string key;
  CArea::SObjectData data;
};

// The key of record i is "object%03d": the index a key stands for, or -1 for any other key.
int64_t RecordIndexOf(const std::string& key) {
  static constexpr char kPrefix[] = "object";
  static constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
  // "object012" gives 12 and "object1000" gives 1000, while "object12" and "object0012" give -1.
  // The header key "objectcount" has the prefix too, but its rest is not a number, so it also
  // gives -1.
  if (key.compare(0, kPrefixLength, kPrefix) != 0) return -1;
  const std::string digits = key.substr(kPrefixLength);
  // Three digits at least; a longer number has no leading zero.
  if (digits.size() < 3 || (digits.size() > 3 && digits[0] == '0')) return -1;
  // Each index has just one accepted spelling, so two different keys cannot claim the same record.
  // The 64-bit result holds every 32-bit index and leaves -1 free for "no record".
  uint32_t index = 0;
  if (!ParseUnsigned(digits, &index)) return -1;
  return index;
}

// The records of one file in index order, from "object000" up to the count less one; missing keys
// are skipped, malformed records traced and skipped. False when the file or a header key is missing.
bool ReadRecords(const char* fileName, const SFileKind& kind, std::vector<SRecord>* records) {
  // The found list below points into this map, so it must stay unchanged until the last record is
  // read.
  CTokenVectorMap tokens;
  if (!LoadMultipleTextData(fileName, tokens)) {
    TraceError(" CArea::Load File Load %s ERROR", fileName);
    return false;
  }
  if (tokens.find(kind.fileKey) == tokens.end()) {
    TraceError(" CArea::%s File Format %s ERROR 1", kind.function, fileName);
    return false;
  }
  const auto countEntry = tokens.find("objectcount");
  if (countEntry == tokens.end()) {
    TraceError(" CArea::%s File Format %s ERROR 2", kind.function, fileName);
    return false;
  }
  int count = 0;
  if (countEntry->second.empty()) {
    TraceError(" CArea::%s File Format %s ERROR: objectcount has no value", kind.function, fileName);
    return false;
  }
  // A negative count is a valid number here. It then keeps no record, because no index lies below
  // it, and the file still counts as read.
  if (!ParseWhole(countEntry->second[0], &count)) {
    TraceError(" CArea::%s File Format %s ERROR: objectcount %s is not a number", kind.function, fileName,
               countEntry->second[0].c_str());
    return false;
  }

  // Walking the keys the file has, rather than every index below the count, keeps a huge count
  // from costing anything.
  std::vector<std::pair<int64_t, const CTokenVectorMap::value_type*>> found;
  for (const auto& entry : tokens) {
    const int64_t index = RecordIndexOf(entry.first);
    if (index >= 0 && index < count) found.emplace_back(index, &entry);
  }
  // Text order is not index order: "object1000" sorts before "object999" as text. The indexes are
  // distinct, so the sort need not be stable.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [index, entry] : found) {
    const std::string& key = entry->first;
    const std::vector<std::string>& values = entry->second;
    // Guards the readers' unchecked access to their first tokens; a shorter record must never
    // reach kind.read.
    if (values.size() < kind.minTokens) {
      TraceError(" CArea::%s File Format %s ERROR: %s has %u tokens, %u needed", kind.function, fileName,
                 key.c_str(), static_cast<unsigned>(values.size()), static_cast<unsigned>(kind.minTokens));
      continue;
    }
    SRecord record;
    record.key = key;
    // A reader names only a token it has tried to read, so the answer is a valid index into values
    // for the message below. The half-filled record is dropped and the loop goes on with the next
    // key.
    const int bad = kind.read(values, &record.data);
    if (bad >= 0) {
      TraceError(" CArea::%s File Format %s ERROR: %s token %d (%s) is not a number", kind.function, fileName,
                 key.c_str(), bad, values[static_cast<size_t>(bad)].c_str());
      continue;
    }
    records->push_back(std::move(record));
  }
  return true;
}

// Only existence counts here; __SetObjectInstance fetches the property again. Without a property
// manager the answer is false for every record, and the area loads empty.
bool HasProperty(uint32_t crc) {
  CProperty* property = nullptr;
  return CPropertyManager::ms_singleton && CPropertyManager::Instance().Get(crc, &property);
}

// A model resource by file name, referenced (so loaded); null when there is none or it holds no
// model data.
CGraphicThing* ReferenceModel(const std::string& fileName) {
  // A result that is not null carries one reference, which the caller must release once it has
  // registered the model and finished reading it.
  if (!CResourceManager::ms_singleton || fileName.empty()) return nullptr;
  CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName.c_str());
  // The type is checked before the cast, because a file name may lead to a resource of another
  // kind.
  if (!resource || !resource->IsType(CGraphicThing::Type())) return nullptr;
  auto* thing = static_cast<CGraphicThing*>(resource);
  // The reference has to come before IsEmpty, since it is what loads the data. The empty case
  // gives it back, so a null result leaves no reference behind.
  thing->AddReference();
  if (thing->IsEmpty()) {
    thing->Release();
    return nullptr;
  }
  return thing;
}

// A folder named "dungeon" in either slash form.
bool IsInDungeonFolder(std::string path) {
  // Works on its own copy of the path and lowers ASCII letters only. The folder needs a separator
  // on both sides: "map/Dungeon/a" matches, "dungeon/a" and "map/dungeon2/a" do not.
  std::transform(path.begin(), path.end(), path.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return path.find("/dungeon/") != std::string::npos || path.find("\\dungeon\\") != std::string::npos;
}

}  // namespace AreaLoadFile

// Clearing first lets an area in use be loaded again. Both readers append to m_ObjectDataVector,
// and the build sorts that vector, so it must run after both. Their results are not looked at: an
// area without its ambience file still gets its objects. A null folder counts as an empty one.
bool CArea::Load(const char* folder) {
  Clear();
  const std::string base = folder ? folder : "";
  __LoadObject((base + "AreaData.txt").c_str());
  __LoadAmbience((base + "AreaAmbienceData.txt").c_str());
  __Load_BuildObjectInstances();
  return true;
}

// Appends the records whose property is known, so one unknown identifier costs that object only.
// False means the file itself or its header could not be read.
bool CArea::__LoadObject(const char* fileName) {
  std::vector<AreaLoadFile::SRecord> records;
  if (!AreaLoadFile::ReadRecords(fileName, AreaLoadFile::kObjectFile, &records)) return false;
  for (const AreaLoadFile::SRecord& record : records) {
    if (!AreaLoadFile::HasProperty(record.data.dwCRC)) {
      TraceError(" CArea::LoadObject Property([CRC] %u, [DIR] %s, [OBJ NAME]%s) Load ERROR",
                 record.data.dwCRC, fileName, record.key.c_str());
      continue;
    }
    m_ObjectDataVector.push_back(record.data);
  }
  return true;
}

// Does the same as __LoadObject with the ambience layout and adds to the same vector. From there
// on only the property's type tells a sound from another object.
bool CArea::__LoadAmbience(const char* fileName) {
  std::vector<AreaLoadFile::SRecord> records;
  if (!AreaLoadFile::ReadRecords(fileName, AreaLoadFile::kAmbienceFile, &records)) return false;
  for (const AreaLoadFile::SRecord& record : records) {
    if (!AreaLoadFile::HasProperty(record.data.dwCRC)) {
      TraceError(" CArea::LoadAmbience Property(%d) Load ERROR", static_cast<int>(record.data.dwCRC));
      continue;
    }
    m_ObjectDataVector.push_back(record.data);
  }
  return true;
}

// Objects and records are matched by position in the two vectors, and each set-up step gets a
// pointer into the data vector. The sort must therefore be finished before the first instance is
// made, and the data vector must not grow during the loop.
void CArea::__Load_BuildObjectInstances() {
  m_ObjectInstanceVector.resize(m_ObjectDataVector.size());
  // Stable: records of one identifier keep their file order, so loads repeat exactly.
  std::stable_sort(m_ObjectDataVector.begin(), m_ObjectDataVector.end(), ObjectDataComp);
  for (size_t i = 0; i < m_ObjectDataVector.size(); ++i) {
    SObjectInstance* instance = ms_ObjectInstancePool.Alloc();
    instance->Clear();
    // Stored before it is set up, so Clear finds the instance whatever the set-up manages to make.
    // A record that makes nothing keeps its instance with PROPERTY_TYPE_NONE, which keeps the two
    // vectors aligned.
    m_ObjectInstanceVector[i] = instance;
    __SetObjectInstance(instance, &m_ObjectDataVector[i]);
  }
  // Runs once, after the last object has its parts.
  Refresh();
}

// Picks the set-up step by the text of the property's "PropertyType". A missing property, a
// missing type, an unknown type or a failed conversion returns with the instance still cleared.
void CArea::__SetObjectInstance(SObjectInstance* instance, const SObjectData* data) {
  CProperty* property = nullptr;
  if (!CPropertyManager::ms_singleton || !CPropertyManager::Instance().Get(data->dwCRC, &property)) return;
  const char* typeName = nullptr;
  if (!property->GetString("PropertyType", &typeName)) return;

  switch (prt::GetPropertyType(typeName)) {
    case prt::PROPERTY_TYPE_TREE: {
      const char* treeFile = nullptr;
      if (property->GetString("TreeFile", &treeFile)) __SetObjectInstance_SetTree(instance, data, treeFile);
      break;
    }
    case prt::PROPERTY_TYPE_BUILDING: {
      prt::TPropertyBuilding building;
      if (prt::PropertyBuildingStringToData(property, &building))
        __SetObjectInstance_SetBuilding(instance, data, building);
      break;
    }
    case prt::PROPERTY_TYPE_EFFECT: {
      prt::TPropertyEffect effect;
      if (prt::PropertyEffectStringToData(property, &effect))
        __SetObjectInstance_SetEffect(instance, data, effect);
      break;
    }
    // Gets the property itself, not a converted copy as the other kinds do, because the conversion
    // writes straight into the pooled sound instance.
    case prt::PROPERTY_TYPE_AMBIENCE:
      __SetObjectInstance_SetAmbience(instance, data, property);
      break;
    case prt::PROPERTY_TYPE_DUNGEON_BLOCK: {
      prt::TPropertyDungeonBlock block;
      if (prt::PropertyDungeonBlockStringToData(property, &block))
        __SetObjectInstance_SetDungeonBlock(instance, data, block);
      break;
    }
    default:
      break;
  }
}

// Portal numbers of the record are not used for a tree. Without a forest the instance stays
// without a type.
void CArea::__SetObjectInstance_SetTree(SObjectInstance* instance, const SObjectData* data,
                                        const char* treeFile) {
  if (!CSpeedTreeForestDirectX::ms_singleton) return;
  // The record's identifier keys the forest's main tree; trees take no rotation.
  instance->pTree = CSpeedTreeForestDirectX::Instance().CreateInstance(
      data->Position.x, data->Position.y, data->Position.z + data->fHeightBias, data->dwCRC, treeFile);
  // A tree file that cannot be had creates nothing.
  if (instance->pTree) instance->dwType = prt::PROPERTY_TYPE_TREE;
}

// The model is fetched before anything is changed, so a building without model data stays an empty
// instance. The reference taken here is held to the end of the function, because the model and
// motion counts are still read from it.
void CArea::__SetObjectInstance_SetBuilding(SObjectInstance* instance, const SObjectData* data,
                                            const prt::TPropertyBuilding& building) {
  CGraphicThing* thing = AreaLoadFile::ReferenceModel(building.strFileName);
  if (!thing) return;

  instance->dwType = prt::PROPERTY_TYPE_BUILDING;
  CGraphicThingInstance* thingInstance = CGraphicThingInstance::New();
  instance->pThingInstance = thingInstance;
  thingInstance->Initialize();
  const int modelCount = thing->GetModelCount();
  thingInstance->ReserveModelThing(modelCount);
  thingInstance->ReserveModelInstance(modelCount);
  thingInstance->RegisterModelThing(0, thing);
  // Slots keep their place: portal numbers 3, 0, 5 set slot 0 to 3 and slot 2 to 5, and slot 1 is
  // not set.
  for (int i = 0; i < kPortalIDCount; ++i)
    if (data->abyPortalID[i] != 0) thingInstance->SetPortal(static_cast<unsigned>(i), data->abyPortalID[i]);

  // Levels of detail "<name>_lod_01.gr2" to "_lod_03.gr2", up to the first that is not there.
  const size_t dot = building.strFileName.rfind('.');
  // A name without a dot gives npos, and substr then takes the whole name. "house.gr2" becomes
  // "house", and the first level looked for is "house_lod_01.gr2".
  const std::string stem = building.strFileName.substr(0, dot);
  for (int level = 1; level <= 3; ++level) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_lod_%.2d.gr2", level);
    const std::string lodFile = stem + suffix;
    // The pack is asked before the resource manager, so a missing level ends the search without a
    // request for it. With levels 01 and 03 present only 01 is registered. Without a pack manager
    // the building has no levels of detail.
    if (!CVornPackManager::ms_singleton || !CVornPackManager::Instance().isExist(lodFile.c_str())) break;
    CGraphicThing* lod = AreaLoadFile::ReferenceModel(lodFile);
    if (!lod) break;
    thingInstance->RegisterLODThing(0, lod);
    lod->Release();
  }

  // Model instance i shows model i of thing 0, the one registered above; the instances were
  // reserved for exactly this count.
  for (int i = 0; i < modelCount; ++i) thingInstance->SetModelInstance(i, 0, i);
  if (thing->GetMotionCount() > 0) thingInstance->RegisterMotionThing(0, thing);

  // Position and rotation come before __LoadAttribute, which may build a collision box from this
  // instance's bounds and angles.
  thingInstance->SetPosition(data->Position.x, data->Position.y, data->Position.z + data->fHeightBias);
  thingInstance->SetRotation(data->fYaw, data->fPitch, data->fRoll);
  instance->isShadowFlag = building.isShadowFlag;
  thingInstance->RegisterBoundingSphere();
  __LoadAttribute(instance, building.strAttributeDataFileName);
  // Balances ReferenceModel at the top. The only earlier return is the one where no reference was
  // handed out.
  thing->Release();
}

// Makes one effect instance for the record and files it in m_EffectInstanceMap. The record itself
// keeps only the index, not the pointer, because the effect can leave the map before the area is
// cleared.
void CArea::__SetObjectInstance_SetEffect(SObjectInstance* instance, const SObjectData* data,
                                          const prt::TPropertyEffect& effect) {
  if (!CEffectManager::ms_singleton) return;
  CEffectManager& manager = CEffectManager::Instance();
  std::string normalised;
  StringPath(effect.strFileName.c_str(), normalised);
  // The identifier is the checksum of the normalised path, so spellings that StringPath makes
  // alike share one effect's data.
  instance->dwEffectID = GetCaseCRC32(normalised.c_str(), normalised.size());
  instance->dwType = prt::PROPERTY_TYPE_EFFECT;

  CEffectData* effectData = nullptr;
  // The file is registered only when its data is not known yet; further placements of the same
  // effect go straight on.
  if (!manager.GetEffectData(instance->dwEffectID, &effectData) &&
      !manager.RegisterEffect(effect.strFileName.c_str())) {
    // The record keeps its effect type but has no effect. Other code has to test
    // dwEffectInstanceIndex against kNone, as the clearing step does, rather than rely on the
    // type.
    instance->dwEffectID = kNone;
    TraceError("CArea::SetEffect effect register error %s\n", effect.strFileName.c_str());
    return;
  }

  CEffectInstance* effectInstance = nullptr;
  manager.CreateUnsafeEffectInstance(instance->dwEffectID, &effectInstance);
  if (!effectInstance) return;
  D3DXMATRIX matrix;
  D3DXMatrixRotationYawPitchRoll(&matrix, data->fYaw * AreaLoadFile::kDegreesToRadians,
                                 data->fPitch * AreaLoadFile::kDegreesToRadians,
                                 data->fRoll * AreaLoadFile::kDegreesToRadians);
  // The rotation call fills the whole matrix, with zeros in the translation row, so the position
  // must be written after it.
  matrix._41 = data->Position.x;
  matrix._42 = data->Position.y;
  matrix._43 = data->Position.z + data->fHeightBias;
  effectInstance->SetGlobalMatrix(matrix);

  // The map's size serves as the next index: 0, 1, 2 and so on. That is unique only because Load
  // starts from an empty map and nothing is removed while it builds. emplace does not replace an
  // existing entry, so adding effects after a removal would need another numbering.
  const uint32_t index = static_cast<uint32_t>(m_EffectInstanceMap.size());
  m_EffectInstanceMap.emplace(index, effectInstance);
  instance->dwEffectInstanceIndex = index;
}

void CArea::__SetObjectInstance_SetAmbience(SObjectInstance* instance, const SObjectData* data,
                                            const CProperty* property) {
  SAmbienceInstance* ambience = ms_AmbienceInstancePool.Alloc();
  if (!prt::PropertyAmbienceStringToData(property, &ambience->AmbienceData)) {
    // Nothing would ever use it: back to the pool at once.
    ms_AmbienceInstancePool.Free(ambience);
    return;
  }
  // Attached only after the conversion has succeeded, so a record never points at a sound that
  // went back to the pool.
  instance->pAmbienceInstance = ambience;
  instance->dwType = prt::PROPERTY_TYPE_AMBIENCE;
  ambience->fx = data->Position.x;
  ambience->fy = data->Position.y;
  ambience->fz = data->Position.z + data->fHeightBias;
  ambience->dwRange = data->dwRange;
  ambience->fMaxVolumeAreaPercentage = data->fMaxVolumeAreaPercentage;
  // Must follow the conversion, as it reads the play type from AmbienceData. With any other play
  // type the sound stays in place, but UpdateAroundAmbience passes over it.
  ambience->SelectUpdateFunc();
}

// The block is placed before Update and before its bounding sphere is built and registered. Portal
// numbers of 0 are skipped as for buildings.
void CArea::__SetObjectInstance_SetDungeonBlock(SObjectInstance* instance, const SObjectData* data,
                                                const prt::TPropertyDungeonBlock& block) {
  instance->dwType = prt::PROPERTY_TYPE_DUNGEON_BLOCK;
  CDungeonBlock* dungeonBlock = ms_DungeonBlockInstancePool.Alloc();
  instance->pDungeonBlock = dungeonBlock;
  dungeonBlock->Load(block.strFileName.c_str());
  dungeonBlock->SetPosition(data->Position.x, data->Position.y, data->Position.z + data->fHeightBias);
  dungeonBlock->SetRotation(data->fYaw, data->fPitch, data->fRoll);
  dungeonBlock->Update();
  dungeonBlock->BuildBoundingSphere();
  dungeonBlock->RegisterBoundingSphere();
  for (int i = 0; i < kPortalIDCount; ++i)
    if (data->abyPortalID[i] != 0) dungeonBlock->SetPortal(static_cast<unsigned>(i), data->abyPortalID[i]);
  // pThingInstance is null for a dungeon block, so this call never adds the substitute box; a
  // block has only the collision its own file brings.
  __LoadAttribute(instance, block.strAttributeDataFileName);
}

// Gives the object its collision data, or leaves pAttributeInstance null when there is none. An
// object without an attribute file name gets neither data nor a substitute box.
void CArea::__LoadAttribute(SObjectInstance* instance, const std::string& fileName) {
  if (!CResourceManager::ms_singleton || fileName.empty()) return;
  // The pack has to be asked separately, since a resource pointer alone does not tell whether the
  // file is there. Without a pack manager the file counts as missing.
  const bool fileExists =
      CVornPackManager::ms_singleton && CVornPackManager::Instance().isExist(fileName.c_str());
  CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName.c_str());
  if (!resource || !resource->IsType(CAttributeData::Type())) return;
  auto* attributeData = static_cast<CAttributeData*>(resource);

  CAttributeInstance* attribute = ms_AttributeInstancePool.Alloc();
  attribute->SetObjectPointer(attributeData);

  // A building without attribute data collides as its box. The resource is shared by file name, so
  // the first building that finds it empty adds the box for all; dungeon pieces never get one.
  if (!fileExists && attributeData->IsEmpty() && instance->pThingInstance &&
      !AreaLoadFile::IsInDungeonFolder(fileName)) {
    CGraphicThingInstance* thing = instance->pThingInstance;
    D3DXVECTOR3 minimum, maximum;
    thing->GetBoundingAABB(minimum, maximum);
    CStaticCollisionData box;
    box.dwType = CStaticCollisionData::COLLISION_TYPE_OBB;
    std::snprintf(box.szName, sizeof box.szName, "%s", "DummyCollisionOBB");
    // The box is stored as its centre and half its size on each axis. Bounds from (-100, 0, 0) to
    // (300, 200, 400) give the centre (100, 100, 200) and the dimensions 200, 100, 200.
    box.v3Position = (minimum + maximum) * 0.5f;
    box.fDimensions[0] = (maximum.x - minimum.x) * 0.5f;
    box.fDimensions[1] = (maximum.y - minimum.y) * 0.5f;
    box.fDimensions[2] = (maximum.z - minimum.z) * 0.5f;
    D3DXQuaternionRotationYawPitchRoll(&box.quatRotation, thing->GetYaw() * AreaLoadFile::kDegreesToRadians,
                                       thing->GetPitch() * AreaLoadFile::kDegreesToRadians,
                                       thing->GetRoll() * AreaLoadFile::kDegreesToRadians);
    attributeData->AddCollisionData(box);
  }

  // Asked again because the box may just have been added. Data that is still empty has nothing to
  // collide with, so the attribute instance returns to its pool and the object keeps a null
  // pointer.
  if (attributeData->IsEmpty()) {
    attribute->Clear();
    ms_AttributeInstancePool.Free(attribute);
    return;
  }
  instance->pAttributeInstance = attribute;
}
