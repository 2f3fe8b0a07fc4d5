// Arbitrary bytes as a race file (.msm): the root keys and smoke effects, the shape and hair groups with
// their counts and children, the fly-target adjustment and the attaching data with its three record
// kinds; then everything the race answers read back.
#include <cstdint>
#include <cstdio>

#include "ActorFuzzWorld.h"
#include "RaceData.h"
#include "RaceDataRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("race-file-fuzz");
  (void)world;
  if (size > (1u << 16)) return 0;
  if (!nerim::fuzz::WriteFuzzFile("race.msm", data, size)) return 0;

  // What a failed load kept stays readable until the race is deleted.
  CRaceData* race = CRaceData::New();
  race->LoadRaceData("race.msm");
  size_t sum = 0;
  for (DWORD i = 0; i < 4; ++i) {
    if (CRaceData::SShape* shape = race->FindShape(i))
      sum += shape->m_stModelFileName.size() + shape->m_kVct_kSkin.size();
    sum += race->GetSmokeEffectID(i);
  }
  if (CRaceData::SHair* hair = race->FindHair(0)) sum += hair->m_kVct_kSkin.size();
  for (DWORD i = 0; i < race->GetAttachingDataCount(); ++i) {
    const NRaceData::SAttachingData* attaching = nullptr;
    if (!race->GetAttachingDataPointer(i, &attaching)) __builtin_trap();
    if (attaching->pCollisionData) sum += attaching->pCollisionData->SphereDataVector.size();
    if (attaching->pEffectData) sum += attaching->pEffectData->strFileName.size();
    if (attaching->pObjectData) sum += attaching->pObjectData->strFileName.size();
  }
  D3DXVECTOR3 adjust;
  sum += race->GetFlyTargetAdjustPosition(&adjust);
  race->GetLODModelThing();
  race->GetAttributeDataPtr();
  if (sum == 0xFFFFFFFFu) std::puts("");
  CRaceData::Delete(race);
  // The attaching records live until their pools go.
  NRaceData::DestroySystem();
  return 0;
}
