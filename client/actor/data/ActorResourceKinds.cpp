/*
 * Stores five static DestroySystem functions in CPythonResource, each under its own teardown key,
 * to be run later. Nothing is destroyed by registering, and the key given with each function says
 * which teardown it is.
 */
#include "ActorResourceKinds.h"

#include "ActorInstance.h"
#include "ItemData.h"
#include "PythonResource.h"
#include "RaceData.h"
#include "RaceDataRecords.h"
#include "RaceMotionData.h"

void RegisterActorResourceKinds() {
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_ACTOR_INSTANCE, CActorInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_ITEM_DATA, CItemData::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_RACE_DATA, CRaceData::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_NRACE_DATA, NRaceData::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_RACE_MOTION_DATA, CRaceMotionData::DestroySystem);
}
