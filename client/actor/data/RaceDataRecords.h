#pragma once

// The records race files, motion files with their events, and items share: how an attack hits (attack
// data, a motion's hit windows and the weapon positions swept in them), collision spheres, and what is
// fixed to a bone of a model part (a collision, an effect or an object). Each comes with its reader of
// the group/key text format, positioned on the group to read, and attack and collision data with a
// writer for tools.
//
// Readers answer false without a message of their own (their callers trace) and leave the reader on
// the group they were given when they succeed; a failure inside a child group leaves it there, and the
// callers abandon the whole file.
//
// Threads: races load on the data-loading thread and the game thread at once. The three attaching pools
// share one lock, taken for every record taken from them; the records themselves belong to one race or
// motion and are filled once.

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CollisionData.h"
#include "CollisionInstance.h"
#include "TextFileLoader.h"
#include "d3dx9.h"

namespace NRaceData {

struct SAttackData {
  int iAttackType = 0;
  int iHittingType = 0;
  float fInvisibleTime = 0.0f;
  float fExternalForce = 0.0f;
  float fStiffenTime = 0.0f;
  int iHitLimitCount = 0;
};

// One hit window of an attacking motion: when it is open, the weapon's length and bone, and where the
// weapon sweeps at given times (the sphere's last position, its position, radius 0).
struct SHitData {
  float fAttackStartTime = 0.0f;
  float fAttackEndTime = 0.0f;
  float fWeaponLength = 0.0f;
  std::string strBoneName;
  std::map<float, CDynamicSphereInstance> mapHitPosition;

  bool Load(CTextFileLoader& loader);
};
typedef std::vector<SHitData> THitDataContainer;

struct SMotionAttackData : SAttackData {
  int iMotionType = 0;
  THitDataContainer HitDataContainer;
};

struct SCollisionData {
  virtual ~SCollisionData() = default;

  int iCollisionType = 0;
  std::vector<CSphereCollisionInstance> SphereDataVector;
};

struct SAttachingEffectData {
  virtual ~SAttachingEffectData() = default;

  std::string strFileName;
  D3DXVECTOR3 v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 v3Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};

struct SAttachingObjectData {
  virtual ~SAttachingObjectData() = default;

  std::string strFileName;
};

enum EAttachingDataType {
  ATTACHING_DATA_TYPE_NONE = 0,
  ATTACHING_DATA_TYPE_COLLISION_DATA = 1,
  ATTACHING_DATA_TYPE_EFFECT = 2,
  ATTACHING_DATA_TYPE_OBJECT = 3,
};

// What is fixed to a bone; the record of its type comes from that type's pool and lives until
// DestroySystem.
struct SAttachingData {
  DWORD dwType = ATTACHING_DATA_TYPE_NONE;
  BOOL isAttaching = FALSE;
  DWORD dwAttachingModelIndex = 0;
  std::string strAttachingBoneName;
  SCollisionData* pCollisionData = nullptr;
  SAttachingEffectData* pEffectData = nullptr;
  SAttachingObjectData* pObjectData = nullptr;
};
typedef std::vector<SAttachingData> TAttachingDataVector;

bool LoadAttackData(CTextFileLoader& loader, SAttackData* data);
bool LoadMotionAttackData(CTextFileLoader& loader, SMotionAttackData* data);
bool LoadCollisionData(CTextFileLoader& loader, SCollisionData* data);
bool LoadEffectData(CTextFileLoader& loader, SAttachingEffectData* data);
bool LoadAttachingData(CTextFileLoader& loader, TAttachingDataVector* attachings);

// Writers for tools: lines indented with tabs.
void SaveAttackData(FILE* file, int tabs, const SAttackData& data);
void SaveCollisionData(FILE* file, int tabs, const SCollisionData& data);

// Destroys the three attaching pools with every record handed out (shutdown).
void DestroySystem();

// Writes tabs tab characters, then the formatted text: one line of the writers of race and motion
// records.
void PrintTabs(FILE* file, int tabs, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace NRaceData
