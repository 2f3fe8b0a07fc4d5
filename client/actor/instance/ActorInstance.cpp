// The actor's life cycle, its race, shape, hair and parts, and the reports to its event handler.
#include "ActorInstance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ActorLookups.h"
#include "AttributeData.h"
#include "AttributeInstance.h"
#include "BackgroundInterface.h"
#include "EffectManager.h"
#include "GraphicImage.h"
#include "GraphicThing.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "NerimTrace.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "SpeedTreeForest.h"
#include "Utils.h"
#include "WeaponTrace.h"

namespace actor_instance {

// The sphere-map slot of the specular materials an actor's skins get.
constexpr uint8_t kSkinSphereMapSlot = 1;
// Level-of-detail models looked for beside a shape's model.
constexpr int kMaxShapeLODs = 3;

// Gives each report of the interface an empty body, so __GetEventHandlerRef can dereference the
// handler without a null check. A report added to IEventHandler needs an empty override here too,
// or GetEmptyPtr no longer compiles.
class CEmptyEventHandler : public CActorInstance::IEventHandler {
 public:
  void OnSyncing(const SState&) override {}
  void OnWaiting(const SState&) override {}
  void OnMoving(const SState&) override {}
  void OnMove(const SState&) override {}
  void OnStop(const SState&) override {}
  void OnWarp(const SState&) override {}
  void OnSetAffect(UINT) override {}
  void OnResetAffect(UINT) override {}
  void OnClearAffects() override {}
  void OnAttack(const SState&, WORD) override {}
  void OnUseSkill(const SState&, UINT, UINT) override {}
  void OnHit(UINT, CActorInstance&, BOOL) override {}
  void OnChangeShape() override {}
};

// Wraps the library call in a function of exactly the TVariantRandom type, so it can stand as the
// default source and be swapped by SetRandomSources.
long LibraryRandom() {
  return random();
}

int LibraryRand() {
  return rand();
}

// The model when its file exists and loads; null otherwise.
CGraphicThing* FindLoadableThing(const std::string& fileName) {
  // A missing file is an ordinary answer here: SetShape probes for detail models until one is not
  // found.
  if (!actor_lookups::FileExists(fileName.c_str())) return nullptr;
  CGraphicThing* thing = actor_lookups::FindResourceOf<CGraphicThing>(fileName);
  if (!thing) return nullptr;
  // The reference is held while the model is asked whether it is empty, and dropped on return. The
  // caller gets a plain pointer and no reference with it.
  const CGraphicThing::TRef loaded(thing);
  return thing->IsEmpty() ? nullptr : thing;
}

// The image when it loads; null otherwise.
CGraphicImage* FindLoadableImage(const std::string& fileName) {
  CGraphicImage* image = actor_lookups::FindResourceOf<CGraphicImage>(fileName);
  if (!image) return nullptr;
  const CGraphicImage::TRef loaded(image);
  return image->IsEmpty() ? nullptr : image;
}

std::string WithoutExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace actor_instance

CActorInstance::TVariantRandom CActorInstance::ms_pfnVariantRandom = actor_instance::LibraryRandom;
CActorInstance::TShakeRandom CActorInstance::ms_pfnShakeRandom = actor_instance::LibraryRand;

void CActorInstance::SetRandomSources(TVariantRandom variant, TShakeRandom shake) {
  // The sources are class-wide, so a change reaches the actors that already exist as well as new
  // ones.
  ms_pfnVariantRandom = variant ? variant : actor_instance::LibraryRandom;
  ms_pfnShakeRandom = shake ? shake : actor_instance::LibraryRand;
}

CActorInstance::IEventHandler* CActorInstance::IEventHandler::GetEmptyPtr() {
  static actor_instance::CEmptyEventHandler s_handler;
  return &s_handler;
}

// ---- life cycle

CActorInstance::CActorInstance() : m_pAttributeInstance(nullptr), m_pkEventHandler(nullptr) {
  m_PhysicsObject.SetActorInstance(this);
  __Initialize();
}

CActorInstance::~CActorInstance() {
  Destroy();
}

// Resets the fields without releasing what they point to: the attribute instance is simply set to
// null and the list of owned weapon traces is emptied. Destroy therefore has to free these first.
// The constructor may call this directly because nothing is owned yet.
void CActorInstance::__Initialize() {
  m_pFlyEventHandler = nullptr;
  m_kFlyTarget.Clear();
  m_kBackupFlyTarget.Clear();
  m_kQue_kFlyTarget.clear();
  __InitializeMotionData();
  m_wcurMotionMode = MOTION_MODE_GENERAL;
  m_BodyPointInstanceList.clear();
  m_DefendingPointInstanceList.clear();
  m_kSplashArea = SSplashArea();
  m_pAttributeInstance = nullptr;
  m_WeaponTraceVector.clear();
  m_PhysicsObject.Initialize();
  m_dwcurComboIndex = 0;
  // A fresh or reused actor counts as a player until SetActorType says otherwise. SetRace reads
  // the type, so it has to be set before the race.
  m_eActorType = TYPE_PC;
  m_eRace = 0;
  m_eShape = 0;
  m_eHair = 0;
  m_isPreInput = FALSE;
  m_isNextPreInput = FALSE;
  m_wcurComboType = 0;
  m_fAtkDirRot = 0.0f;
  m_pkCurRaceData = nullptr;
  m_pkCurRaceMotionData = nullptr;
  __InitializeStateData();
  m_dwBattleHitEffectID = 0;
  m_v3FishingPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_iFishingEffectID = -1;
  __InitializePositionData();
  m_fReachScale = 1.0f;
  m_fMovSpd = 1.0f;
  m_fAtkSpd = 1.0f;
  __InitializeRotationData();
  m_fOwnerBaseTime = 0.0f;
  m_iRenderMode = RENDER_MODE_DIFFUSE;
  m_AddColor = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
  m_fAlphaValue = 0.0f;
  for (DWORD& item : m_adwPartItemID) item = 0;
  m_AttachingEffectList.clear();
  m_bEffectInitialized = FALSE;
  m_dwMtrlColor = 0xFFFFFFFF;
  m_HitDataMap.clear();
  m_pkHorse = nullptr;
  m_pkTree.reset();
  m_dwSelfVID = 0;
  m_dwOwnerVID = 0;
  __InitializeCollisionData();
  __BlendAlpha_Initialize();
  // Never null: the reports of an actor nobody listens to go to the empty handler.
  m_pkEventHandler = IEventHandler::GetEmptyPtr();
  ClearFlyTargeter();
}

// The main-instance mark is cleared along with the life states, so an actor taken from a pool has
// to be marked again with SetMainInstance.
void CActorInstance::__InitializeStateData() {
  m_fInvisibleTime = 0.0f;
  m_isHiding = FALSE;
  m_isResistFallen = FALSE;
  m_isSleep = FALSE;
  m_isFaint = FALSE;
  m_isParalysis = FALSE;
  m_isStun = FALSE;
  m_isRealDead = FALSE;
  m_isWalking = FALSE;
  m_isMain = FALSE;
}

// Releases what the actor owns and then resets its fields; the order matters because __Initialize
// forgets the owned pointers. The targets aiming at the actor are let go first, while its position
// and models are still in place.
void CActorInstance::Destroy() {
  ClearFlyTargeter();
  __ClearHittedActorInstanceMap();
  __ClearMotion();
  if (m_pAttributeInstance) {
    m_pAttributeInstance->Clear();
    CAttributeInstance::Delete(m_pAttributeInstance);
    m_pAttributeInstance = nullptr;
  }
  __ClearAttachingEffect();
  // The qualified name calls the base class's version directly, whatever a derived class
  // overrides. Destroy also runs from the destructor, where a derived part would already be gone.
  CGraphicThingInstance::OnClear();
  __DestroyWeaponTrace();
  __DestroyTree();
  // The scene object as after construction: transforms, culling, collision and the animation clock.
  Initialize();
  __Initialize();
}

void CActorInstance::DestroySystem() {}

// ---- race, shape, hair and parts

bool CActorInstance::SetRace(DWORD race) {
  // A race that cannot be found leaves race 0 and no race data. SetShape, SetHair and
  // ChangeMaterial then change no model, and RefreshActorInstance traces and returns, until a
  // later SetRace succeeds.
  CRaceData* raceData = nullptr;
  CRaceManager* races = CRaceManager::ms_singleton;
  if (!races || !races->GetRaceDataPointer(race, &raceData) || !raceData) {
    m_eRace = 0;
    m_pkCurRaceData = nullptr;
    return false;
  }
  m_eRace = race;
  m_pkCurRaceData = raceData;

  // The old race's attribute instance is given back before a new one is taken, since the pointer
  // is the sole handle on it.
  if (m_pAttributeInstance) {
    m_pAttributeInstance->Clear();
    CAttributeInstance::Delete(m_pAttributeInstance);
    m_pAttributeInstance = nullptr;
  }
  if (CAttributeData* attribute = raceData->GetAttributeDataPtr()) {
    m_pAttributeInstance = CAttributeInstance::New();
    m_pAttributeInstance->SetObjectPointer(attribute);
    // Empty attribute data leaves the pointer null, which is the state UpdateAttribute tests for.
    // An actor without collision and height data thus skips that work altogether.
    if (attribute->IsEmpty()) {
      m_pAttributeInstance->Clear();
      CAttributeInstance::Delete(m_pAttributeInstance);
      m_pAttributeInstance = nullptr;
    }
  }

  // The item numbers go together with the models and effects cleared below; RefreshActorInstance
  // reads 0 as a part with nothing worn.
  for (DWORD& item : m_adwPartItemID) item = 0;
  __ClearAttachingEffect();
  CGraphicThingInstance::OnClear();

  // Room for the six parts goes to races below 8 whatever the type, and to players whatever the
  // race. Race 3 as an NPC gets 6, race 101 as an enemy gets 1, and race 101 on an actor of type
  // PC gets 6.
  const int parts = race < 8 || IsPC() ? PART_MAX_NUM : 1;
  ReserveModelThing(parts);
  ReserveModelInstance(parts);

  CRaceData::TMotionModeDataIterator mode;
  if (raceData->CreateMotionModeIterator(mode)) {
    // The iterator already stands on the first mode when it is created, so the body runs before
    // the first step forward.
    do {
      const CRaceData::SMotionModeData* modeData = mode->second;
      // The variant number is its place in the motion's list and goes into the key as 8 bits, so
      // keys stay distinct for up to 256 variants of one motion.
      for (const auto& [index, motions] : modeData->MotionVectorMap)
        for (size_t variant = 0; variant < motions.size(); ++variant)
          RegisterMotionThing(MakeMotionKey(modeData->wMotionModeIndex, index, static_cast<uint8_t>(variant)),
                              motions[variant].pMotion);
    } while (raceData->NextMotionModeIterator(mode));
  }
  return true;
}

// PART_MAX_NUM is no real part: it tells the loop to use the part each skin names. Another value
// overrides the skins, so SetHair puts its textures on PART_HAIR whatever the records say. A skin
// whose image does not load is passed over, and the remaining ones are still applied.
void CActorInstance::__ApplySkins(DWORD part, const std::vector<CRaceData::SSkin>& skins, float specular) {
  for (const CRaceData::SSkin& skin : skins) {
    CGraphicImage* image = actor_instance::FindLoadableImage(skin.m_stDstFileName);
    if (!image) continue;
    const DWORD target = part == PART_MAX_NUM ? skin.m_ePart : part;
    // A positive power sends a whole material record with specular on and a sphere map; zero or
    // less replaces just the image and leaves the other material settings untouched.
    if (specular > 0.0f) {
      SMaterialData material;
      material.pImage = image;
      material.fSpecularPower = specular;
      material.isSpecularEnable = TRUE;
      material.bSphereMapIndex = actor_instance::kSkinSphereMapSlot;
      SetMaterialData(static_cast<int>(target), skin.m_stSrcFileName.c_str(), material);
    } else {
      SetMaterialImagePointer(static_cast<int>(target), skin.m_stSrcFileName.c_str(), image);
    }
  }
}

// Chooses the body in a fixed order: the race's entry for this shape, then a tree, then the race's
// base model. The specular power matters in the first case alone. SetRace has to come first, but
// the number is stored even without race data, and ChangeMaterial later looks the shape up by it.
void CActorInstance::SetShape(DWORD shape, float specular) {
  m_eShape = shape;
  CRaceData* raceData = m_pkCurRaceData;
  if (!raceData) return;

  if (CRaceData::SShape* entry = raceData->FindShape(shape)) {
    // A shape entry without a model of its own is a re-texturing: it takes the race's base model
    // and differs by its skins.
    const std::string model =
        entry->m_stModelFileName.empty() ? raceData->GetBaseModelFileName() : entry->m_stModelFileName;
    RegisterModelThing(PART_MAIN, actor_lookups::FindResourceOf<CGraphicThing>(model));
    const std::string stem = actor_instance::WithoutExtension(model);
    for (int level = 1; level <= actor_instance::kMaxShapeLODs; ++level) {
      char suffix[16];
      // Two digits with a leading zero: "body.gr2" at level 1 becomes "body_lod_01.gr2". The
      // suffix takes 11 characters and its terminator, which the 16 bytes hold.
      std::snprintf(suffix, sizeof suffix, "_lod_%.2d.gr2", level);
      CGraphicThing* lod = actor_instance::FindLoadableThing(stem + suffix);
      // The first level that is missing ends the search, so the files have to be numbered without
      // gaps: with 01 and 03 present, just 01 is registered.
      if (!lod) break;
      RegisterLODThing(PART_MAIN, lod);
    }
    SetModelInstance(PART_MAIN, PART_MAIN, 0);
    // Each skin names its own part.
    __ApplySkins(PART_MAX_NUM, entry->m_kVct_kSkin, specular);
  } else if (raceData->IsTree()) {
    // A tree actor gets no model in PART_MAIN here; the forest holds its instance, and IsTree
    // answers by m_pkTree.
    __CreateTree(raceData->GetTreeFileName());
  } else {
    RegisterModelThing(PART_MAIN, raceData->GetBaseModelThing());
    if (CGraphicThing* lod = raceData->GetLODModelThing()) RegisterLODThing(PART_MAIN, lod);
    SetModelInstance(PART_MAIN, PART_MAIN, 0);
  }

  // Runs after whichever body was chosen, so a tree or a plain base model gets the race's effects
  // as well. Collision records are passed over here and handled by RefreshActorInstance.
  for (DWORD i = 0; i < raceData->GetAttachingDataCount(); ++i) {
    const NRaceData::SAttachingData* attaching = nullptr;
    if (!raceData->GetAttachingDataPointer(i, &attaching)) continue;
    if (attaching->dwType != NRaceData::ATTACHING_DATA_TYPE_EFFECT || !attaching->pEffectData) continue;
    AttachEffectByName(PART_MAIN, attaching->isAttaching ? attaching->strAttachingBoneName.c_str() : nullptr,
                       attaching->pEffectData->strFileName.c_str());
  }
}

void CActorInstance::SetHair(DWORD hair, float specular) {
  m_eHair = hair;
  CRaceData* raceData = m_pkCurRaceData;
  if (!raceData) return;
  CRaceData::SHair* entry = raceData->FindHair(hair);
  if (!entry) return;
  // With no model named, the hair model in place stays and just its textures change.
  if (!entry->m_stModelFileName.empty()) {
    RegisterModelThing(PART_HAIR, actor_lookups::FindResourceOf<CGraphicThing>(entry->m_stModelFileName));
    // The hair follows the body's skeleton.
    SetModelInstance(PART_HAIR, PART_HAIR, 0, PART_MAIN);
  }
  __ApplySkins(PART_HAIR, entry->m_kVct_kSkin, specular);
}

// Works on the shape last given to SetShape and swaps the image of its first skin, found by the
// source texture's name. A body built from the base model or a tree has no shape entry, so nothing
// changes. An image that fails to load leaves the old one in place.
void CActorInstance::ChangeMaterial(const char* imageFileName) {
  CRaceData* raceData = m_pkCurRaceData;
  if (!raceData || !imageFileName) return;
  CRaceData::SShape* entry = raceData->FindShape(m_eShape);
  if (!entry || entry->m_kVct_kSkin.empty()) return;
  const CRaceData::SSkin& skin = entry->m_kVct_kSkin.front();
  CGraphicImage* image = actor_instance::FindLoadableImage(imageFileName);
  if (!image) return;
  SetMaterialImagePointer(static_cast<int>(skin.m_ePart), skin.m_stSrcFileName.c_str(), image);
}

void CActorInstance::__CreateTree(const char* fileName) {
  // The old tree leaves the forest first, so an actor has at most one, and none if creation fails
  // below.
  __DestroyTree();
  CSpeedTreeForestDirectX* forest = CSpeedTreeForestDirectX::ms_singleton;
  if (!forest || !fileName) return;
  std::string path;
  StringPath(fileName, path);
  // The checksum and the name are taken from the same string that StringPath wrote, so the two
  // identify the same file.
  m_pkTree = forest->CreateInstance(m_x3Pos.x, m_x3Pos.y, m_x3Pos.z, GetCaseCRC32(path.c_str(), path.size()),
                                    path.c_str());
  if (!m_pkTree) return;
  m_pkTree->SetPosition(m_x3Pos.x, m_x3Pos.y, m_x3Pos.z);
  // The sphere and the collision data depend on the position, so they are renewed after it is set;
  // __SetTreePosition keeps the same order.
  m_pkTree->UpdateBoundingSphere();
  m_pkTree->UpdateCollisionData(nullptr);
}

void CActorInstance::__DestroyTree() {
  if (!m_pkTree) return;
  // The forest may already be gone, for example at shutdown; the actor still drops its own share
  // of the tree.
  if (CSpeedTreeForestDirectX* forest = CSpeedTreeForestDirectX::ms_singleton)
    forest->DeleteInstance(m_pkTree);
  m_pkTree.reset();
}

void CActorInstance::__SetTreePosition(float x, float y, float z) {
  if (!m_pkTree) return;
  const float* position = m_pkTree->GetPosition();
  // Exact comparison is enough: a tree that stands still is given the same three values again, and
  // the rebuild of its bounds and collision is skipped.
  if (position[0] == x && position[1] == y && position[2] == z) return;
  m_pkTree->SetPosition(x, y, z);
  m_pkTree->UpdateBoundingSphere();
  m_pkTree->UpdateCollisionData(nullptr);
}

// Collision shapes are rebuilt from scratch on each call, first from the race and then from the
// worn items. The effects are not cleared: the race's go through __AttachRaceEffect, which avoids
// a second copy, and the items' are held back by m_bEffectInitialized. Both depend on the race
// data and m_adwPartItemID being set beforehand.
void CActorInstance::RefreshActorInstance() {
  CRaceData* raceData = m_pkCurRaceData;
  if (!raceData) {
    TraceError("void CActorInstance::RefreshActorInstance() - m_pkCurRaceData=NULL");
    return;
  }
  m_BodyPointInstanceList.clear();
  m_DefendingPointInstanceList.clear();

  // Sorts a record by its collision type: 1 goes to the body shapes, 3 to the defending shapes,
  // and other types are ignored. A piece that cannot be created is left out, so the lists hold
  // complete pieces.
  auto addCollision = [this](DWORD part, const NRaceData::SAttachingData* attaching) {
    if (!attaching->pCollisionData) return;
    const int type = attaching->pCollisionData->iCollisionType;
    if (type != 1 && type != 3) return;
    SCollisionPointInstance piece;
    if (!CreateCollisionInstancePiece(part, attaching, &piece)) return;
    (type == 1 ? m_BodyPointInstanceList : m_DefendingPointInstanceList).push_back(std::move(piece));
  };

  for (DWORD i = 0; i < raceData->GetAttachingDataCount(); ++i) {
    const NRaceData::SAttachingData* attaching = nullptr;
    if (!raceData->GetAttachingDataPointer(i, &attaching)) continue;
    if (attaching->dwType == NRaceData::ATTACHING_DATA_TYPE_EFFECT)
      __AttachRaceEffect(*attaching);
    else if (attaching->dwType == NRaceData::ATTACHING_DATA_TYPE_COLLISION_DATA)
      addCollision(PART_MAIN, attaching);
  }

  CItemManager* items = CItemManager::ms_singleton;
  CEffectManager* effects = CEffectManager::ms_singleton;
  for (DWORD part = 0; part < PART_MAX_NUM; ++part) {
    if (m_adwPartItemID[part] == 0) continue;
    CItemData* item = actor_lookups::FindItem(m_adwPartItemID[part]);
    if (!item) return;
    for (DWORD i = 0; i < item->GetAttachingDataCount(); ++i) {
      const NRaceData::SAttachingData* attaching = nullptr;
      if (!item->GetAttachingDataPointer(i, &attaching)) continue;
      if (attaching->dwType == NRaceData::ATTACHING_DATA_TYPE_COLLISION_DATA) {
        addCollision(part, attaching);
        continue;
      }
      // Once the flag is set, a further refresh still rebuilds the items' collision shapes above
      // but adds no second set of effects.
      if (attaching->dwType != NRaceData::ATTACHING_DATA_TYPE_EFFECT || m_bEffectInitialized ||
          !attaching->pEffectData || !effects)
        continue;
      std::string path;
      StringPath(attaching->pEffectData->strFileName.c_str(), path);
      // The free index is the link between the two sides: the effect manager creates the instance
      // under it, and the actor's record keeps it to find the instance again.
      const DWORD index = effects->GetEmptyIndex();
      effects->CreateEffectInstance(index, GetCaseCRC32(path.c_str(), path.size()));
      int bone = -1;
      if (!FindBoneIndex(static_cast<int>(part), attaching->strAttachingBoneName.c_str(), &bone)) {
        TraceError("Cannot get Bone Index\n");
        // The effect follows the part's origin.
        bone = -1;
      }
      Tracef("Creating %p %d %d\n", static_cast<void*>(this), static_cast<int>(part), static_cast<int>(i));
      TAttachingEffect effect;
      effect.dwEffectIndex = index;
      effect.iBoneIndex = bone;
      effect.dwModelIndex = part;
      D3DXMatrixIdentity(&effect.matTranslation);
      effect.isAttaching = TRUE;
      // The end time set below plays no part with this life type; it counts for effects that live
      // by time.
      effect.iLifeType = EFFECT_LIFE_WITH_MOTION;
      effect.dwEndTime = 0;
      m_AttachingEffectList.push_back(effect);
    }
  }
  // Set after the loop over the parts, so the effects of several worn items can be attached in the
  // same pass. __Initialize clears it for the actor's next use.
  m_bEffectInitialized = TRUE;
}

// An index outside the parts is traced and answered with 0, the same value an empty part gives.
DWORD CActorInstance::GetPartItemID(DWORD part) const {
  if (part >= PART_MAX_NUM) {
    TraceError("CActorInstance::GetPartIndex(dwPartIndex=%d/CRaceData::PART_MAX_NUM=%d)",
               static_cast<int>(part), static_cast<int>(PART_MAX_NUM));
    return 0;
  }
  return m_adwPartItemID[part];
}

// Players are measured on their own model. For other actors the first measured height is stored
// with the race, and later actors of that race get it without measuring, whatever their own shape.
float CActorInstance::GetHeight() {
  if (IsPC()) return CGraphicThingInstance::GetHeight();
  CRaceManager* races = CRaceManager::ms_singleton;
  if (!races) return CGraphicThingInstance::GetHeight();
  float height = races->GetRaceHeight(static_cast<int>(m_eRace));
  // 0 stands for not yet measured. If the model itself yields 0, the stored value is still 0 and
  // the next call measures again.
  if (height == 0.0f) {
    height = CGraphicThingInstance::GetHeight();
    races->SetRaceHeight(static_cast<int>(m_eRace), height);
  }
  return height;
}

// ---- identity

void CActorInstance::SetOwner(DWORD ownerVid) {
  m_dwOwnerVID = ownerVid;
  // Taken from the actor's own clock, so it may be compared with GetLocalTime but not with the
  // game clock.
  m_fOwnerBaseTime = GetLocalTime();
}

void CActorInstance::SetEventHandler(IEventHandler* handler) {
  m_pkEventHandler = handler ? handler : IEventHandler::GetEmptyPtr();
}

// Follows the horses from this actor onwards and looks for rider among them, this actor included.
// If A rides B, then B mounting A asks A, walks from A to B, finds B and is refused. An actor
// mounting itself is caught at the first step.
bool CActorInstance::__IsRiddenBy(const CActorInstance* rider) const {
  // Mounting keeps every chain free of loops, so the walk ends.
  for (const CActorInstance* actor = this; actor; actor = actor->m_pkHorse)
    if (actor == rider) return true;
  return false;
}

void CActorInstance::MountHorse(CActorInstance* horse) {
  if (horse && horse->__IsRiddenBy(this)) {
    TraceError("CActorInstance::MountHorse - the horse (vid %u) leads back to its rider (vid %u)",
               static_cast<unsigned>(horse->m_dwSelfVID), static_cast<unsigned>(m_dwSelfVID));
    return;
  }
  // The horse is not owned, and destroying it does not clear this pointer. Its rider has to mount
  // null before the horse is destroyed or reused.
  m_pkHorse = horse;
  if (!horse) return;
  // The horse is brought to the rider, not the rider to the horse, and takes over both the facing
  // and the advancing direction.
  horse->SetCurPixelPosition(NEW_GetCurPixelPositionRef());
  horse->SetRotation(m_rotation);
  horse->SetAdvancingRotation(m_fAdvancingRotation);
}

// ---- events

CActorInstance::IEventHandler::SState CActorInstance::__MakeState(const D3DXVECTOR3& position,
                                                                  float rotation) const {
  IEventHandler::SState state;
  state.kPPosSelf = position;
  state.fAdvRotSelf = rotation;
  return state;
}

void CActorInstance::__OnWaiting() {
  __GetEventHandlerRef().OnWaiting(__MakeState(NEW_GetCurPixelPositionRef(), m_fAdvancingRotation));
}

// Reports a destination at most 1000 units away, on the straight line to the real one. With a way
// of (3000, 4000, 0) the length is 5000 and the factor 0.2, so the report is the current position
// plus (600, 800, 0). The change is made on a copy; m_kPPosDst keeps the full destination.
void CActorInstance::__OnMoving() {
  const D3DXVECTOR3& current = NEW_GetCurPixelPositionRef();
  D3DXVECTOR3 destination = m_kPPosDst;
  const D3DXVECTOR3 way = destination - current;
  const float length = D3DXVec3Length(&way);
  constexpr float kMaxReportedWay = 1000.0f;
  if (length > kMaxReportedWay) destination = current + way * (kMaxReportedWay / length);
  __GetEventHandlerRef().OnMoving(__MakeState(destination, m_fAdvancingRotation));
}

void CActorInstance::__OnMove() {
  __GetEventHandlerRef().OnMove(__MakeState(NEW_GetCurPixelPositionRef(), m_fAdvancingRotation));
}

void CActorInstance::__OnStop() {
  __GetEventHandlerRef().OnStop(__MakeState(NEW_GetCurPixelPositionRef(), m_fAdvancingRotation));
}

void CActorInstance::__OnWarp() {
  __GetEventHandlerRef().OnWarp(__MakeState(NEW_GetCurPixelPositionRef(), m_fAdvancingRotation));
}

// Reports m_rotEnd, the rotation being turned to, unlike the other state reports: the actor may
// still be in mid-turn when the blow starts.
void CActorInstance::__OnAttack(WORD motionIndex) {
  __GetEventHandlerRef().OnAttack(__MakeState(NEW_GetCurPixelPositionRef(), m_rotEnd), motionIndex);
}

// The moving mark shares the number with the loop count as bit 0x10: 3 loops while moving are sent
// as 19. The two can be told apart just as long as the count stays below 16.
void CActorInstance::__OnUseSkill(UINT motionIndex, UINT loopCount, bool moving) {
  constexpr UINT kMovingSkillFlag = 0x10;
  __GetEventHandlerRef().OnUseSkill(__MakeState(NEW_GetCurPixelPositionRef(), m_fAdvancingRotation),
                                    motionIndex, moving ? loopCount | kMovingSkillFlag : loopCount);
}

void CActorInstance::__OnHit(UINT skill, CActorInstance& victim, BOOL sendFlag) {
  __GetEventHandlerRef().OnHit(skill, victim, sendFlag);
}

void CActorInstance::__OnSetAffect(UINT affect) {
  __GetEventHandlerRef().OnSetAffect(affect);
}

void CActorInstance::__OnResetAffect(UINT affect) {
  __GetEventHandlerRef().OnResetAffect(affect);
}

void CActorInstance::__OnClearAffects() {
  __GetEventHandlerRef().OnClearAffects();
}

// ---- the scene object's slots

void CActorInstance::OnUpdate() {
  // Paralysis freezes the base object's update, while a running alpha blend goes on so that a fade
  // still completes.
  if (!IsParalysis()) CGraphicThingInstance::OnUpdate();
  __BlendAlpha_Update();
}

void CActorInstance::OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) {
  if (!shapes) return;
  // The shapes are shared data from the attribute; the transform places them for this actor, so it
  // has to be current before this runs.
  for (const CStaticCollisionData& shape : *shapes) AddCollision(&shape, GetTransform());
}

void CActorInstance::OnUpdateHeighInstance(CAttributeInstance* instance) {
  SetHeightInstance(instance);
}

bool CActorInstance::OnGetObjectHeight(float, float, float*) {
  // The height answer is kept for objects whose kind number is 5, which no actor has (every actor
  // answers the actor kind): buildings' heights come from the world's own objects, not from here.
  return false;
}

// Does its work once per change of the transform, marked by m_bNeedUpdateCollision. Without an
// attribute instance it returns before clearing the mark, so the change is still pending if
// SetRace provides one later.
void CActorInstance::UpdateAttribute() {
  if (!m_pAttributeInstance || !m_bNeedUpdateCollision) return;
  m_bNeedUpdateCollision = FALSE;
  if (CAttributeData* data = m_pAttributeInstance->GetObjectPointer())
    UpdateCollisionData(&data->GetCollisionDataVector());
  // The attribute instance is moved to the new transform before it is handed on, so the height
  // data passed below matches the place where the actor now stands.
  m_pAttributeInstance->RefreshObject(*GetTransform());
  UpdateHeightInstance(m_pAttributeInstance);
}
