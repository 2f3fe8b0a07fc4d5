#include "RaceDataRecords.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "EffectManager.h"
#include "FiniteNumber.h"
#include "Pool.h"

namespace NRaceData {

// Created by the static initialiser, destroyed by DestroySystem (or at exit). One lock for the three:
// the loading thread and the game thread take records while they load races.
CDynamicPool<SCollisionData> g_CollisionDataPool;
CDynamicPool<SAttachingEffectData> g_EffectDataPool;
CDynamicPool<SAttachingObjectData> g_ObjectDataPool;
std::mutex g_AttachingPoolMutex;

}  // namespace NRaceData

namespace race_data_records {

// The number at the start of a token, as the hit positions read theirs: 0 when it holds none, or one
// that is not finite (a NaN time would break the order of the hit position map).
float LenientFloat(const std::string& token) {
  float value = 0.0f;
  finite_number::ReadFloat(token, &value);
  return value;
}

// A counted group needs at least as many child groups as it counts: a larger count fails before
// anything is sized or read by it.
bool ChildrenCanHold(const CTextFileLoader& loader, DWORD count) {
  return count <= loader.GetChildNodeCount();
}

}  // namespace race_data_records

namespace NRaceData {

bool LoadAttackData(CTextFileLoader& loader, SAttackData* data) {
  if (!loader.GetTokenInteger("attacktype", &data->iAttackType)) data->iAttackType = 0;
  if (!loader.GetTokenInteger("hittingtype", &data->iHittingType)) return false;
  if (!finite_number::GetTokenFloat(loader, "stiffentime", &data->fStiffenTime)) return false;
  if (!finite_number::GetTokenFloat(loader, "invisibletime", &data->fInvisibleTime)) return false;
  if (!finite_number::GetTokenFloat(loader, "externalforce", &data->fExternalForce)) return false;
  if (!loader.GetTokenInteger("hitlimitcount", &data->iHitLimitCount)) data->iHitLimitCount = 0;
  return true;
}

bool SHitData::Load(CTextFileLoader& loader) {
  if (!finite_number::GetTokenFloat(loader, "attackingstarttime", &fAttackStartTime)) return false;
  if (!finite_number::GetTokenFloat(loader, "attackingendtime", &fAttackEndTime)) return false;
  if (!loader.GetTokenString("attackingbone", &strBoneName)) strBoneName.clear();
  if (!finite_number::GetTokenFloat(loader, "weaponlength", &fWeaponLength)) fWeaponLength = 0.0f;

  // Groups of seven: a time, the sphere's last position, its position. An equal time replaces the
  // earlier group; a group cut short at the end is ignored.
  mapHitPosition.clear();
  const CTokenVector* tokens = nullptr;
  if (loader.GetTokenVector("hitposition", &tokens)) {
    for (size_t i = 0; i + 7 <= tokens->size(); i += 7) {
      CDynamicSphereInstance sphere;
      sphere.v3LastPosition.x = race_data_records::LenientFloat((*tokens)[i + 1]);
      sphere.v3LastPosition.y = race_data_records::LenientFloat((*tokens)[i + 2]);
      sphere.v3LastPosition.z = race_data_records::LenientFloat((*tokens)[i + 3]);
      sphere.v3Position.x = race_data_records::LenientFloat((*tokens)[i + 4]);
      sphere.v3Position.y = race_data_records::LenientFloat((*tokens)[i + 5]);
      sphere.v3Position.z = race_data_records::LenientFloat((*tokens)[i + 6]);
      sphere.fRadius = 0.0f;
      mapHitPosition[race_data_records::LenientFloat((*tokens)[i])] = sphere;
    }
  }
  return true;
}

bool LoadMotionAttackData(CTextFileLoader& loader, SMotionAttackData* data) {
  if (!LoadAttackData(loader, data)) return false;
  if (!loader.GetTokenInteger("motiontype", &data->iMotionType) &&
      !loader.GetTokenInteger("attackingtype", &data->iMotionType))
    return false;

  data->HitDataContainer.clear();
  DWORD count = 0;
  if (!loader.GetTokenDoubleWord("hitdatacount", &count)) {
    // No count: the group itself is the one hit window.
    data->HitDataContainer.emplace_back();
    return data->HitDataContainer.back().Load(loader);
  }
  // The windows are the group's children by position, whatever their names.
  if (!race_data_records::ChildrenCanHold(loader, count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (!loader.SelectChildNodeAt(i)) return false;
    data->HitDataContainer.emplace_back();
    if (!data->HitDataContainer.back().Load(loader)) return false;
    loader.SelectParentNode();
  }
  return true;
}

bool LoadCollisionData(CTextFileLoader& loader, SCollisionData* data) {
  if (!loader.GetTokenInteger("collisiontype", &data->iCollisionType)) return false;
  DWORD count = 0;
  if (!loader.GetTokenDoubleWord("spheredatacount", &count)) return false;
  if (!race_data_records::ChildrenCanHold(loader, count)) return false;

  data->SphereDataVector.clear();
  data->SphereDataVector.resize(count);
  for (DWORD i = 0; i < count; ++i) {
    if (!loader.SetChildNode("spheredata", i)) return false;
    TSphereData& sphere = data->SphereDataVector[i].GetAttribute();
    if (!finite_number::GetTokenFloat(loader, "radius", &sphere.fRadius)) return false;
    if (!finite_number::GetTokenVector3(loader, "position", &sphere.v3Position)) return false;
    loader.SelectParentNode();
  }
  return true;
}

bool LoadEffectData(CTextFileLoader& loader, SAttachingEffectData* data) {
  if (!loader.GetTokenString("effectscriptname", &data->strFileName)) return false;
  if (!finite_number::GetTokenVector3(loader, "effectposition", &data->v3Position))
    data->v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  if (!finite_number::GetTokenVector3(loader, "effectrotation", &data->v3Rotation))
    data->v3Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  if (CEffectManager* effects = CEffectManager::ms_singleton)
    effects->RegisterEffect(data->strFileName.c_str());
  return true;
}

bool LoadAttachingData(CTextFileLoader& loader, TAttachingDataVector* attachings) {
  DWORD count = 0;
  if (!loader.GetTokenDoubleWord("attachingdatacount", &count)) return false;
  if (!race_data_records::ChildrenCanHold(loader, count)) return false;

  // Records a former load took from the pools stay there: actors made from it keep pointers to its
  // collision records until shutdown.
  attachings->clear();
  attachings->resize(count);
  for (DWORD i = 0; i < count; ++i) {
    if (!loader.SetChildNode("attachingdata", i)) return false;
    SAttachingData& attaching = (*attachings)[i];
    if (!loader.GetTokenDoubleWord("attachingdatatype", &attaching.dwType)) return false;
    if (!loader.GetTokenBoolean("isattaching", &attaching.isAttaching)) return false;
    if (!loader.GetTokenDoubleWord("attachingmodelindex", &attaching.dwAttachingModelIndex)) return false;
    if (!loader.GetTokenString("attachingbonename", &attaching.strAttachingBoneName)) return false;

    switch (attaching.dwType) {
      case ATTACHING_DATA_TYPE_COLLISION_DATA: {
        {
          std::lock_guard<std::mutex> lock(g_AttachingPoolMutex);
          attaching.pCollisionData = g_CollisionDataPool.Alloc();
        }
        if (!LoadCollisionData(loader, attaching.pCollisionData)) return false;
        break;
      }
      case ATTACHING_DATA_TYPE_EFFECT: {
        {
          std::lock_guard<std::mutex> lock(g_AttachingPoolMutex);
          attaching.pEffectData = g_EffectDataPool.Alloc();
        }
        if (!LoadEffectData(loader, attaching.pEffectData)) return false;
        break;
      }
      case ATTACHING_DATA_TYPE_OBJECT: {
        {
          std::lock_guard<std::mutex> lock(g_AttachingPoolMutex);
          attaching.pObjectData = g_ObjectDataPool.Alloc();
        }
        if (!loader.GetTokenString("objectscriptname", &attaching.pObjectData->strFileName)) return false;
        break;
      }
      default:
        break;
    }
    loader.SelectParentNode();
  }
  return true;
}

void PrintTabs(FILE* file, int tabs, const char* format, ...) {
  for (int i = 0; i < tabs; ++i) std::fputc('\t', file);
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
}

void SaveAttackData(FILE* file, int tabs, const SAttackData& data) {
  PrintTabs(file, tabs, "AttackType           %d\n", data.iAttackType);
  PrintTabs(file, tabs, "HittingType          %d\n", data.iHittingType);
  PrintTabs(file, tabs, "StiffenTime          %f\n", data.fStiffenTime);
  PrintTabs(file, tabs, "InvisibleTime        %f\n", data.fInvisibleTime);
  PrintTabs(file, tabs, "ExternalForce        %f\n", data.fExternalForce);
  PrintTabs(file, tabs, "HitLimitCount        %d\n", data.iHitLimitCount);
}

void SaveCollisionData(FILE* file, int tabs, const SCollisionData& data) {
  PrintTabs(file, tabs, "CollisionType        %d\n", data.iCollisionType);
  PrintTabs(file, tabs, "\n");
  PrintTabs(file, tabs, "SphereDataCount      %u\n", static_cast<unsigned>(data.SphereDataVector.size()));
  for (size_t i = 0; i < data.SphereDataVector.size(); ++i) {
    const TSphereData& sphere = data.SphereDataVector[i].GetAttribute();
    PrintTabs(file, tabs, "Group SphereData%02u\n", static_cast<unsigned>(i));
    PrintTabs(file, tabs, "{\n");
    PrintTabs(file, tabs + 1, "Radius           %f\n", sphere.fRadius);
    PrintTabs(file, tabs + 1, "Position         %f %f %f\n", sphere.v3Position.x, sphere.v3Position.y,
              sphere.v3Position.z);
    PrintTabs(file, tabs, "}\n");
  }
}

void DestroySystem() {
  std::lock_guard<std::mutex> lock(g_AttachingPoolMutex);
  g_CollisionDataPool.Destroy();
  g_EffectDataPool.Destroy();
  g_ObjectDataPool.Destroy();
}

}  // namespace NRaceData
