// The area's lists and passes: building the lists after loading, filtering them by portal on dungeon
// maps, the buildings' per-frame update, the effects, the two lists of buildings the map draws, the
// collision view and the dungeon pass.
#include <algorithm>
#include <vector>

#include "Area.h"
#include "AttributeData.h"
#include "AttributeInstance.h"
#include "DungeonBlock.h"
#include "EffectManager.h"
#include "GrannyLODController.h"
#include "GraphicThingInstance.h"
#include "SpeedTreeWrapper.h"
#include "StateManager.h"
#include "StateSaver.h"

namespace AreaRenderFile {

// The placed object's collision and height data, from its attribute instance, under its world matrix.
void AttachAttributeData(CGraphicObjectInstance* object, CAttributeInstance* attribute) {
  const CAttributeData* data = attribute->GetObjectPointer();
  if (!data) return;
  object->UpdateCollisionData(&data->GetCollisionDataVector());
  attribute->RefreshObject(*object->GetTransform());
  object->UpdateHeightInstance(attribute);
}

const CGrannyModelInstance* CurrentLevel(const CGraphicThingInstance& thing, int part) {
  const CGrannyLODController* controller = thing.GetLODControllerPointer(part);
  return controller && controller->isModelInstance() ? controller->GetModelInstance() : nullptr;
}

// The building's level of detail for the frame's camera. A level taken up is placed where the
// building stands: levels are made at the world's origin, and loading placed only the one current
// then.
void UpdateLevelOfDetail(CGraphicThingInstance* thing) {
  constexpr int kKnownParts = 8;  // buildings have one or two; past these a part counts as changed
  const CGrannyModelInstance* before[kKnownParts] = {};
  const int parts = thing->GetModelInstanceCount();
  for (int part = 0; part < parts && part < kKnownParts; ++part) before[part] = CurrentLevel(*thing, part);
  thing->UpdateLODLevel();
  for (int part = 0; part < parts; ++part) {
    if (part < kKnownParts && CurrentLevel(*thing, part) == before[part]) continue;
    thing->Deform();
    return;
  }
}

void RenderCollisionInstances(const CGraphicObjectInstance* object) {
  if (!object->isShow()) return;
  for (size_t i = 0; i < object->GetCollisionInstanceCount(); ++i)
    object->GetCollisionInstanceData(i)->Render(D3DFILL_SOLID);
}

}  // namespace AreaRenderFile

// Effects of one effect data next to each other, so their states change once.
static bool CArea_LessEffectInstancePtrRenderOrder(const CEffectInstance* a, const CEffectInstance* b) {
  return a->LessRenderOrder(b);
}

void CArea::Refresh() {
  m_TreeInstanceVector.clear();
  m_ThingInstanceVector.clear();
  m_DungeonBlockVector.clear();
  m_AnimatedThingVector.clear();
  m_ShadowThingVector.clear();
  m_AmbienceInstanceVector.clear();

  for (SObjectInstance* instance : m_ObjectInstanceVector) {
    switch (instance->dwType) {
      case prt::PROPERTY_TYPE_TREE: {
        CSpeedTreeWrapper* tree = instance->pTree.get();
        m_TreeInstanceVector.push_back(instance->pTree);
        tree->UpdateBoundingSphere();
        // A tree builds its collision from its own shapes.
        tree->UpdateCollisionData(nullptr);
        break;
      }
      case prt::PROPERTY_TYPE_BUILDING: {
        CGraphicThingInstance* thing = instance->pThingInstance;
        thing->Update();
        thing->Transform();
        thing->Show();
        thing->Deform();
        m_ThingInstanceVector.push_back(thing);
        thing->BuildBoundingSphere();
        thing->UpdateBoundingSphere();
        if (thing->IsMotionThing()) {
          m_AnimatedThingVector.push_back(thing);
          thing->SetMotion(0, 0.0f, 0, 1.0f);
        }
        if (instance->isShadowFlag) m_ShadowThingVector.push_back(thing);
        if (instance->pAttributeInstance)
          AreaRenderFile::AttachAttributeData(thing, instance->pAttributeInstance);
        break;
      }
      case prt::PROPERTY_TYPE_AMBIENCE:
        m_AmbienceInstanceVector.push_back(instance->pAmbienceInstance);
        break;
      case prt::PROPERTY_TYPE_DUNGEON_BLOCK: {
        CDungeonBlock* block = instance->pDungeonBlock;
        block->Update();
        block->Deform();
        block->UpdateBoundingSphere();
        m_DungeonBlockVector.push_back(block);
        if (instance->pAttributeInstance)
          AreaRenderFile::AttachAttributeData(block, instance->pAttributeInstance);
        break;
      }
      default:
        break;
    }
  }
}

void CArea::RefreshPortal() {
  // An object shows when one of its portal numbers, read up to the first 0, is in the set.
  std::vector<char> shown(m_ObjectInstanceVector.size(), 0);
  for (size_t i = 0; i < m_ObjectDataVector.size() && i < shown.size(); ++i) {
    const SObjectData& data = m_ObjectDataVector[i];
    for (int p = 0; p < kPortalIDCount && data.abyPortalID[p] != 0; ++p) {
      if (m_kSet_ShowingPortalID.count(data.abyPortalID[p])) {
        shown[i] = 1;
        break;
      }
    }
  }

  // The animated, shadow and ambience lists stay as they are.
  m_TreeInstanceVector.clear();
  m_ThingInstanceVector.clear();
  m_DungeonBlockVector.clear();
  for (size_t i = 0; i < m_ObjectInstanceVector.size(); ++i) {
    if (m_bPortalEnable && !shown[i]) continue;
    SObjectInstance* instance = m_ObjectInstanceVector[i];
    switch (instance->dwType) {
      case prt::PROPERTY_TYPE_DUNGEON_BLOCK:
        m_DungeonBlockVector.push_back(instance->pDungeonBlock);
        break;
      case prt::PROPERTY_TYPE_BUILDING:
        m_ThingInstanceVector.push_back(instance->pThingInstance);
        break;
      case prt::PROPERTY_TYPE_TREE:
        m_TreeInstanceVector.push_back(instance->pTree);
        break;
      default:
        break;
    }
  }
}

void CArea::Update() {
  for (CGraphicThingInstance* thing : m_ThingInstanceVector)
    if (thing->isShow()) AreaRenderFile::UpdateLevelOfDetail(thing);
  for (CGraphicThingInstance* thing : m_AnimatedThingVector) thing->Update();
}

void CArea::RenderEffect() {
  for (auto it = m_EffectInstanceMap.begin(); it != m_EffectInstanceMap.end();) {
    CEffectInstance* effect = it->second;
    effect->Update();
    if (effect->isAlive()) {
      ++it;
      continue;
    }
    __DestroyEffectInstance(effect);
    it = m_EffectInstanceMap.erase(it);
  }

  CStateManager& state = CStateManager::Instance();
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);

  m_kRenderingEffectInstanceVector.clear();
  for (const auto& entry : m_EffectInstanceMap) m_kRenderingEffectInstanceVector.push_back(entry.second);
  std::sort(m_kRenderingEffectInstanceVector.begin(), m_kRenderingEffectInstanceVector.end(),
            CArea_LessEffectInstancePtrRenderOrder);
  for (CEffectInstance* effect : m_kRenderingEffectInstanceVector) effect->Render();
}

// Every shown building draws its opaque meshes here, one with blended parts too: the blend list adds
// those parts in a later pass and draws nothing else.
void CArea::CollectRenderingObject(std::vector<CGraphicThingInstance*>& list) const {
  for (CGraphicThingInstance* thing : m_ThingInstanceVector)
    if (thing->isShow()) list.push_back(thing);
}

void CArea::CollectBlendRenderingObject(std::vector<CGraphicThingInstance*>& list) const {
  for (CGraphicThingInstance* thing : m_ThingInstanceVector)
    if (thing->isShow() && thing->HaveBlendThing()) list.push_back(thing);
}

void CArea::RenderCollision() {
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  saved.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  for (const auto& tree : m_TreeInstanceVector) AreaRenderFile::RenderCollisionInstances(tree.get());
  for (const CGraphicThingInstance* thing : m_ThingInstanceVector)
    AreaRenderFile::RenderCollisionInstances(thing);
  for (const CDungeonBlock* block : m_DungeonBlockVector) AreaRenderFile::RenderCollisionInstances(block);
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
}

void CArea::RenderDungeon() {
  CStateManager& state = CStateManager::Instance();
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);

  for (CDungeonBlock* block : m_DungeonBlockVector) block->Render();

  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}
