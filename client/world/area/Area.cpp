// The area's life cycle: its pools, taking and giving back areas, clearing, and destroying one
// object with every part it made.
#include "Area.h"

#include "AttributeInstance.h"
#include "DungeonBlock.h"
#include "EffectManager.h"
#include "GraphicThingInstance.h"
#include "SpeedTreeForest.h"

// The area pool is defined last, so that at exit it goes first: a live area gives its objects back
// to the other pools while they still exist.
CDynamicPool<CArea::SObjectInstance> CArea::ms_ObjectInstancePool;
CDynamicPool<CAttributeInstance> CArea::ms_AttributeInstancePool;
CDynamicPool<CArea::SAmbienceInstance> CArea::ms_AmbienceInstancePool;
CDynamicPool<CDungeonBlock> CArea::ms_DungeonBlockInstancePool;
CDynamicPool<CArea> CArea::ms_kPool;

// No root is taken here, so (0, 0, 0) and (3, 4, 0) give 25; a caller that needs the distance
// itself, as __IsInRange does, takes the root.
float SPixelPosition_CalculateDistanceSq3d(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// ---- one object's record

CArea::SObjectInstance::SObjectInstance() = default;

CArea::SObjectInstance::~SObjectInstance() = default;

// Gives nothing back to a pool or to the effect map, it only forgets. Whoever destroys an object
// must free its parts first, as __Clear_DestroyObjectInstance does, or their pointers are lost
// here.
void CArea::SObjectInstance::Clear() {
  if (pTree) pTree->Clear();
  if (pThingInstance) pThingInstance->Clear();
  if (pDungeonBlock) pDungeonBlock->Clear();
  if (pAttributeInstance) pAttributeInstance->Clear();
  pAmbienceInstance = nullptr;

  dwType = prt::PROPERTY_TYPE_NONE;
  dwEffectID = kNone;
  dwEffectInstanceIndex = kNone;
  isShadowFlag = 0;
  pTree.reset();
  pThingInstance = nullptr;
  pDungeonBlock = nullptr;
  pAttributeInstance = nullptr;
}

// ---- the area

CArea::CArea() = default;

// Gives the objects back for an area that goes without Delete. After Delete the lists are empty
// already, and a second Clear finds nothing to do.
CArea::~CArea() {
  Clear();
}

CArea* CArea::New() {
  return ms_kPool.Alloc();
}

// Null is accepted. The area is cleared before its slot goes back, so a free slot holds no
// objects, effects or portal numbers.
void CArea::Delete(CArea* area) {
  if (!area) return;
  area->Clear();
  ms_kPool.Free(area);
}

void CArea::DestroySystem() {
  ms_kPool.Destroy();
  ms_ObjectInstancePool.Destroy();
  ms_AttributeInstancePool.Destroy();
  ms_AmbienceInstancePool.Destroy();
  ms_DungeonBlockInstancePool.Destroy();
}

size_t CArea::GetAreaInUseCount() {
  return ms_kPool.GetSlotCount() - ms_kPool.GetFreeCount();
}

size_t CArea::GetObjectInstanceInUseCount() {
  return ms_ObjectInstancePool.GetSlotCount() - ms_ObjectInstancePool.GetFreeCount();
}

size_t CArea::GetAttributeInstanceInUseCount() {
  return ms_AttributeInstancePool.GetSlotCount() - ms_AttributeInstancePool.GetFreeCount();
}

size_t CArea::GetAmbienceInstanceInUseCount() {
  return ms_AmbienceInstancePool.GetSlotCount() - ms_AmbienceInstancePool.GetFreeCount();
}

size_t CArea::GetDungeonBlockInUseCount() {
  return ms_DungeonBlockInstancePool.GetSlotCount() - ms_DungeonBlockInstancePool.GetFreeCount();
}

void CArea::SetCoordinate(uint16_t x, uint16_t y) {
  m_wX = x;
  m_wY = y;
}

void CArea::GetCoordinate(uint16_t* x, uint16_t* y) const {
  *x = m_wX;
  *y = m_wY;
}

// The objects go first, because destroying one looks up its effect in m_EffectInstanceMap and
// erases it there. The other lists only point at parts of these objects, so they must be emptied
// in the same call.
void CArea::Clear() {
  for (SObjectInstance* instance : m_ObjectInstanceVector) __Clear_DestroyObjectInstance(instance);
  m_ObjectDataVector.clear();
  m_ObjectInstanceVector.clear();

  m_TreeInstanceVector.clear();
  m_ThingInstanceVector.clear();
  m_DungeonBlockVector.clear();
  m_AnimatedThingVector.clear();
  m_ShadowThingVector.clear();
  m_AmbienceInstanceVector.clear();

  m_bPortalEnable = false;
  m_kSet_ShowingPortalID.clear();

  // Effects that belong to an object left the map in the loop above. What remains has no record
  // pointing at it, so no instance is given back twice.
  for (auto& entry : m_EffectInstanceMap) __DestroyEffectInstance(entry.second);
  m_EffectInstanceMap.clear();
  m_kRenderingEffectInstanceVector.clear();
}

void CArea::__DestroyEffectInstance(CEffectInstance* instance) {
  if (!instance) return;
  // The manager tracks the instances it lent out until they come back; without it (taken down
  // first at shutdown) the instance goes straight back to its pool.
  if (CEffectManager::ms_singleton)
    CEffectManager::Instance().DestroyUnsafeEffectInstance(instance);
  else
    CEffectInstance::Delete(instance);
}

void CArea::__Clear_DestroyObjectInstance(SObjectInstance* instance) {
  if (!instance) return;

  // The index is looked up in the map, not taken as proof that the effect exists. Erasing the
  // entry keeps the last loop of Clear from destroying the same instance again.
  if (instance->dwEffectInstanceIndex != kNone) {
    // The effect pass may have removed a dead effect already.
    const auto found = m_EffectInstanceMap.find(instance->dwEffectInstanceIndex);
    if (found != m_EffectInstanceMap.end()) {
      __DestroyEffectInstance(found->second);
      m_EffectInstanceMap.erase(found);
    }
    instance->dwEffectInstanceIndex = kNone;
  }

  if (instance->pAttributeInstance) {
    instance->pAttributeInstance->Clear();
    ms_AttributeInstancePool.Free(instance->pAttributeInstance);
    instance->pAttributeInstance = nullptr;
  }

  // The forest is told before the reference is dropped, since it needs the pointer. The area's
  // tree list may share the tree, which then lives until Clear empties that list.
  if (instance->pTree) {
    instance->pTree->Clear();
    if (CSpeedTreeForestDirectX::ms_singleton)
      CSpeedTreeForestDirectX::Instance().DeleteInstance(instance->pTree);
    instance->pTree.reset();
  }

  if (instance->pThingInstance) {
    CGraphicThingInstance::Delete(instance->pThingInstance);
    instance->pThingInstance = nullptr;
  }

  // A voice this sound has started is not stopped here.
  if (instance->pAmbienceInstance) {
    ms_AmbienceInstancePool.Free(instance->pAmbienceInstance);
    instance->pAmbienceInstance = nullptr;
  }

  if (instance->pDungeonBlock) {
    ms_DungeonBlockInstancePool.Free(instance->pDungeonBlock);
    instance->pDungeonBlock = nullptr;
  }

  // Every part pointer is null by now, so this only resets the type, the effect identifier and the
  // shadow flag before the slot goes back.
  instance->Clear();
  ms_ObjectInstancePool.Free(instance);
}
