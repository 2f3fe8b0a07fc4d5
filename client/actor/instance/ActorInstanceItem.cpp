// What the actor wears: weapons in the hands their kind is held in, with a trail behind each blade, and
// a sash on the back; the race's smoke, showing and hiding every attached effect, and the trails' calls.
#include "ActorInstance.h"
#include "ActorLookups.h"
#include "ActorSwitches.h"
#include "EffectManager.h"
#include "GrannyMaterial.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "NerimTrace.h"
#include "WeaponTrace.h"

// Dresses the actor by filling parts with item models and hanging them on bones. The attach calls
// that take an item number record it in m_adwPartItemID, look the item up and either empty the
// parts, when nothing is found, or hand over to the overload that takes the item. That overload
// registers the models, attaches the part and then sets its material; a weapon may also add a
// trail to m_WeaponTraceVector. With the flag below at zero, weapons get no specular material.
int USE_WEAPON_SPECULAR = 1;

namespace actor_instance_item {

// The sphere-map slot of the specular materials of worn items.
constexpr uint8_t kWornSphereMapSlot = 1;
constexpr const char* kAcceBone = "Bip01 Spine2";

// The item's specular power on every material of the part, with the sphere map.
void ApplyWornSpecular(CActorInstance& actor, DWORD part, const CItemData& item) {
  SMaterialData material;
  material.fSpecularPower = item.GetSpecularPowerf();
  material.isSpecularEnable = TRUE;
  material.bSphereMapIndex = kWornSphereMapSlot;
  actor.SetMaterialData(static_cast<int>(part), nullptr, material);
}

// The model in the part, its levels of detail after it.
void RegisterWornModels(CActorInstance& actor, DWORD part, CGraphicThing* model, const CItemData& item) {
  actor.RegisterModelThing(static_cast<int>(part), model);
  for (DWORD i = 0; i < item.GetLODModelThingCount(); ++i) {
    CGraphicThing* lod = nullptr;
    if (item.GetLODModelThingPointer(i, &lod) && lod) actor.RegisterLODThing(static_cast<int>(part), lod);
  }
  actor.SetModelInstance(static_cast<int>(part), static_cast<int>(part), 0);
}

}  // namespace actor_instance_item

void CActorInstance::__ClearPart(DWORD part) {
  const int index = static_cast<int>(part);
  // A part the actor has no slot for is left alone, so callers can clear PART_WEAPON_LEFT or
  // PART_ACCE without asking first whether it exists.
  if (!CheckModelThingIndex(index) || !CheckModelInstanceIndex(index)) return;
  RegisterModelThing(index, nullptr);
  SetModelInstance(index, index, 0);
}

bool CActorInstance::GetAttachingBoneName(DWORD part, const char** bone) {
  return m_pkCurRaceData && m_pkCurRaceData->GetAttachingBoneName(part, bone);
}

// ---- weapons

void CActorInstance::AttachWeapon(DWORD itemVnum, DWORD parentPart, DWORD part) {
  if (part >= PART_MAX_NUM) return;
  // The range check above protects this array write. The number is stored before the lookup, so it
  // is kept even for an item that is not found.
  m_adwPartItemID[part] = itemVnum;
  CItemData* item = actor_lookups::FindItem(itemVnum);
  if (!item) {
    // Nothing known is held: both hands empty, and the shapes the old weapon brought go.
    __ClearPart(part);
    __ClearPart(PART_WEAPON_LEFT);
    RefreshActorInstance();
    return;
  }
  // The old weapon's trails go before the overload adds new ones. Clearing them inside the
  // overload would lose the first trail of a dagger pair, which calls it twice.
  __DestroyWeaponTrace();
  const BYTE type = item->GetWeaponType();
  // The hands are fixed here and do not follow the part passed in: a dagger fills PART_WEAPON and
  // then PART_WEAPON_LEFT, a bow only the left, a bell only PART_WEAPON.
  if (type != CItemData::WEAPON_BOW) AttachWeapon(parentPart, PART_WEAPON, item);
  // Daggers come in pairs, bows are held in the left hand, and fans are too on horseback.
  if (type == CItemData::WEAPON_DAGGER || type == CItemData::WEAPON_BOW ||
      (type == CItemData::WEAPON_FAN && __IsMountingHorse()))
    AttachWeapon(parentPart, PART_WEAPON_LEFT, item);
}

void CActorInstance::AttachWeapon(DWORD parentPart, DWORD part, CItemData* item) {
  if (!item) return;
  const char* bone = nullptr;
  // The bone is looked up before anything is registered, so a race without a bone for this hand
  // keeps the part unchanged.
  if (!GetAttachingBoneName(part, &bone) || !bone) return;
  CGraphicThing* model = part == PART_WEAPON_LEFT ? item->GetSubModelThing() : item->GetModelThing();
  actor_instance_item::RegisterWornModels(*this, part, model, *item);
  AttachModelInstance(static_cast<int>(parentPart), bone, static_cast<int>(part));
  if (USE_WEAPON_SPECULAR) actor_instance_item::ApplyWornSpecular(*this, part, *item);

  const BYTE type = item->GetWeaponType();
  if (type == CItemData::WEAPON_BOW || type == CItemData::WEAPON_BELL || type == CItemData::WEAPON_FAN)
    return;
  // The vector takes the trail only once SetWeaponInstance accepts it; a refused one is deleted
  // here, since nothing else holds it.
  CWeaponTrace* trace = CWeaponTrace::New();
  if (trace->SetWeaponInstance(this, static_cast<int>(part), bone))
    m_WeaponTraceVector.push_back(trace);
  else
    CWeaponTrace::Delete(trace);
}

// ---- the sash

void CActorInstance::AttachAcce(DWORD itemVnum, DWORD /*ignored*/, DWORD part) {
  if (part >= PART_MAX_NUM) return;
  if (!CheckModelInstanceIndex(static_cast<int>(part))) {
    TraceError("CActorInstance::AttachAcce: part %u is not reserved for race %u", static_cast<unsigned>(part),
               static_cast<unsigned>(m_eRace));
    return;
  }
  m_adwPartItemID[part] = itemVnum;
  // Number 0 takes the sash off without a lookup and goes on to the clearing below.
  CItemData* item = itemVnum ? actor_lookups::FindItem(itemVnum) : nullptr;
  if (item) {
    AttachAcce(0, PART_ACCE, item);
    return;
  }
  // The shape is worn in PART_ACCE while the number is kept under the part passed in, so both are
  // emptied.
  __ClearPart(part);
  __ClearPart(PART_ACCE);
  RefreshActorInstance();
}

void CActorInstance::AttachAcce(DWORD /*ignored*/, DWORD part, CItemData* item) {
  if (!item) return;
  if (!CheckModelInstanceIndex(static_cast<int>(part))) {
    TraceError("CActorInstance::AttachAcce: part %u is not reserved for race %u", static_cast<unsigned>(part),
               static_cast<unsigned>(m_eRace));
    return;
  }
  CGraphicThing* model = part == PART_ACCE ? item->GetSubModelThing() : item->GetModelThing();
  actor_instance_item::RegisterWornModels(*this, part, model, *item);
  // The sash hangs on one fixed bone of the main part, where a weapon asks the race for its bone.
  AttachModelInstance(PART_MAIN, actor_instance_item::kAcceBone, static_cast<int>(part));
  actor_instance_item::ApplyWornSpecular(*this, part, *item);
}

// ---- attached effects

DWORD CActorInstance::AttachSmokeEffect(DWORD kind) {
  if (!m_pkCurRaceData) return 0;
  return AttachEffectByID(PART_MAIN, m_pkCurRaceData->GetSmokeBone(),
                          m_pkCurRaceData->GetSmokeEffectID(kind));
}

void CActorInstance::ShowAllAttachingEffect() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return;
  for (const TAttachingEffect& effect : m_AttachingEffectList) {
    // The two calls below take no index and act on the instance selected here, so a failed
    // selection has to skip them.
    if (!effects->SelectEffectInstance(effect.dwEffectIndex)) continue;
    effects->ShowEffect();
    effects->ReleaseAlwaysHidden();
  }
}

void CActorInstance::HideAllAttachingEffect() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return;
  for (const TAttachingEffect& effect : m_AttachingEffectList) {
    if (!effects->SelectEffectInstance(effect.dwEffectIndex)) continue;
    effects->HideEffect();
    effects->ApplyAlwaysHidden();
  }
}

void CActorInstance::RenderAllAttachingEffectWiki() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return;
  for (const TAttachingEffect& effect : m_AttachingEffectList) effects->RenderOneWiki(effect.dwEffectIndex);
}

// ---- weapon trails

void CActorInstance::SetWeaponTraceTexture(const char* fileName) {
  // Reaches only the trails that exist now; nothing is remembered here for a weapon put on later.
  for (CWeaponTrace* trace : m_WeaponTraceVector) trace->SetTexture(fileName);
}

void CActorInstance::UseTextureWeaponTrace() {
  for (CWeaponTrace* trace : m_WeaponTraceVector) trace->UseTexture();
}

void CActorInstance::UseAlphaWeaponTrace() {
  for (CWeaponTrace* trace : m_WeaponTraceVector) trace->UseAlpha();
}

void CActorInstance::TraceProcess() {
  for (CWeaponTrace* trace : m_WeaponTraceVector) {
    trace->SetPosition(m_x3Pos.x, m_x3Pos.y, m_x3Pos.z);
    trace->SetRotation(m_rotation);
    trace->Update(m_fReachScale);
  }
}

void CActorInstance::RenderTrace() {
  for (CWeaponTrace* trace : m_WeaponTraceVector) trace->Render();
}
