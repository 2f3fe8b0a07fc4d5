/*
 * Connects the effect classes to CPythonResource by filling its table with function pointers: one
 * factory that makes mesh resources and one teardown for each effect pool or system. The pools are
 * not touched during registration.
 */
#include "EffectResourceKinds.h"

#include "EffectData.h"
#include "EffectInstance.h"
#include "EffectMesh.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "PythonResource.h"
#include "WeaponTrace.h"

namespace {

CResource* NewEffectMeshResource(const char* path) {
  // The new object holds no meshes yet; parsing happens later, in OnLoad. Ownership passes to the
  // caller.
  return new CEffectMesh(path);
}

}  // namespace

void RegisterEffectResourceKinds() {
  CPythonResource::SetFactory(CPythonResource::FACTORY_EFFECT_MESH, NewEffectMeshResource);
  // Each DestroySystem is stored under its own slot name, so a new pool needs both a slot and a
  // line here.
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_FLYING_INSTANCE_POOL,
                               CFlyingInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_EFFECT_INSTANCE, CEffectInstance::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_WEAPON_TRACE, CWeaponTrace::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_FLY_TRACE, CFlyTrace::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_FLYING_DATA_POOL, CFlyingData::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_EFFECT_DATA, CEffectData::DestroySystem);
  CPythonResource::SetTeardown(CPythonResource::TEARDOWN_EFFECT_MESH_DATA,
                               CEffectMesh::SEffectMeshData::DestroySystem);
}
