/*
 * Drives the outdoor world for the game on top of the map manager. Create fills the property
 * registry and makes the map and the snow; Warp turns a global position into a map and a local
 * position, loads it and resets what belonged to the old map. After that, Update moves the map,
 * snow, portals and target markers each frame, and the Render calls draw one pass each. The
 * shadow, view distance and tree options are kept here and pushed into the map or its current
 * environment record. Much of this does nothing until a map exists or is ready, so the order
 * Create, Warp, Update matters.
 */
#include "PythonBackground.h"

#include <algorithm>

#include "AbstractWorldCharacters.h"
#include "AbstractWorldMiniMap.h"
#include "AdvancingCharacter.h"
#include "Area.h"
#include "CullingManager.h"
#include "EnvironmentData.h"
#include "NerimTrace.h"
#include "PropertyLoader.h"
#include "RangeTester.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "windows.h"

// File-local helpers, named after the file so they stay apart from other sources' in one unit.
namespace python_background {

// The y is stored negative and goes to XMasTree_Set as it stands.
const D3DXVECTOR3 kXMasTreePosition(76500.0f, -60900.0f, 20215.0f);
// Tree and effect go together by index: grade 1 uses entry 0 of both lists, grade 3 uses entry 2.
constexpr const char* kXMasTreeFiles[3] = {
    "d:/tolv work/tree/christmastree1.spt",
    "d:/tolv work/tree/christmastree2.spt",
    "d:/tolv work/tree/christmastree3.spt",
};
constexpr const char* kXMasTreeEffects[3] = {
    "d:/tolv work/effect/etc/christmas_tree/tree_1s.mse",
    "d:/tolv work/effect/etc/christmas_tree/tree_2s.mse",
    "d:/tolv work/effect/etc/christmas_tree/tree_3s.mse",
};

// The character-shadow texture's side for quality levels 0, 1 and 2.
constexpr uint16_t kShadowTextureSizes[3] = {512, 1024, 2048};

bool IsViewDistanceNum(int n) {
  // The count itself is out of range, since the number indexes m_ViewDistanceSet.
  return n >= CPythonBackground::DISTANCE0 && n < CPythonBackground::NUM_DISTANCE_SET;
}

// The portal ids of the objects a ray meets (up to eight an object, ending at the first 0).
struct FGetPortalID {
  // A set, so an id found on several objects counts once and the whole can be compared with the
  // ids now shown.
  std::set<int> m_kSet_iPortalID;
  void operator()(CGraphicObjectInstance* object) {
    for (unsigned i = 0; i < CArea::kPortalIDCount; ++i) {
      const int id = object->GetPortal(i);
      if (id == 0) break;
      m_kSet_iPortalID.insert(id);
    }
  }
};

// Asks the character to step out of every object its sphere touches.
struct CollisionAdjustChecker {
  IAdvancingCharacter* m_pCharacter;
  bool m_isCollided = false;
  void operator()(CGraphicObjectInstance* object) {
    // Does not stop at the first touch: each object met gets the chance to push the character out.
    if (m_pCharacter->AvoidObject(*object)) m_isCollided = true;
  }
};

// Finds the first object that stands in the character's way.
struct CollisionChecker {
  IAdvancingCharacter* m_pCharacter;
  bool m_isBlocked = false;
  void operator()(CGraphicObjectInstance* object) {
    // The range test may go on delivering objects after a hit, so the rest are ignored here.
    if (m_isBlocked) return;
    if (m_pCharacter->IsBlockObject(*object)) m_isBlocked = true;
  }
};

}  // namespace python_background

CPythonBackground::CPythonBackground() {
  // The atlas is read during construction, which needs the pack manager to exist by then.
  Initialize();
}

CPythonBackground::~CPythonBackground() {
  Tracen("CPythonBackground Clear");
  // The map and the environment records follow in the base class destructor.
  m_SnowEnvironment.Destroy();
}

// ---- life cycle

void CPythonBackground::Initialize() {
  // Set before the base call, which reads the atlas under this name.
  m_strAtlasInfoFileName = "AtlasInfo.txt";
  CMapManager::Initialize();
}

void CPythonBackground::Create() {
  // The registry is filled once per object. Destroy leaves the flag set, so a later Create makes
  // only the map and the snow again.
  if (!m_bPropertyCreated) {
    __CreateProperty();
    m_bPropertyCreated = true;
  }
  CMapManager::Create();
  m_SnowEnvironment.Create();
}

void CPythonBackground::__CreateProperty() {
  const DWORD folder = GetFileAttributesA("property");
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory test alone would take a missing
  // folder for a present one.
  const bool hasFolder = folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
  const bool packFirst = CVornPackManager::ms_singleton && CVornPackManager::Instance().GetSearchMode() != 0;
  // The pack is used when the search mode is not 0 or when there is no loose folder; otherwise the
  // loader reads the files of the folder into the registry.
  if (packFirst || !hasFolder) {
    m_PropertyManager.Initialize("pack/property");
    return;
  }
  m_PropertyManager.Initialize();
  CPropertyLoader loader;
  loader.SetPropertyManager(&m_PropertyManager);
  loader.Create("*.*", "Property", FALSE);
}

void CPythonBackground::Destroy() {
  CMapManager::Destroy();
  m_SnowEnvironment.Destroy();
  m_bVisibleGuildArea = FALSE;
  // The next map starts with the smallest shadow texture: the stored level says so, so that the
  // settings' level is applied to it again.
  m_iShadowQualityLevel = 0;
}

// ---- world and position

void CPythonBackground::Warp(uint32_t x, uint32_t y) {
  const SMapInfo* found = FindMapInfo(x, y);
  if (!found) {
    TraceError("NOT_FOUND_GLOBAL_POSITION(%d, %d)", static_cast<int>(x), static_cast<int>(y));
    return;
  }
  // A copy, because a pointer into the atlas list would dangle if the list grew.
  const SMapInfo info = *found;

  // The stored system levels are put on the map before it loads. Both calls do nothing until
  // Create has made a map.
  RefreshShadowTargetLevel();
  RefreshShadowQualityLevel();

  // Compared now, because m_strMapName is overwritten below.
  const bool sameMap = info.m_strName == m_strMapName;
  // The unsigned differences cannot wrap, as FindMapInfo returned a map whose base is not above
  // the position. With base 409600, x = 486100 becomes 76500.
  if (!LoadMap(info.m_strName, static_cast<float>(x - info.m_dwBaseX), static_cast<float>(y - info.m_dwBaseY),
               0.0f)) {
    // A failed load ends the program through the message loop; the bases and the name keep their
    // previous values.
    PostQuitMessage(0);
    return;
  }
  if (!sameMap) {
    // LoadAtlas runs while the bases and m_strMapName still describe the previous map.
    if (IAbstractWorldMiniMap* minimap = IAbstractWorldMiniMap::ms_singleton) minimap->LoadAtlas();
  }

  m_dwBaseX = info.m_dwBaseX;
  m_dwBaseY = info.m_dwBaseY;
  m_strMapName = info.m_strName;
  // Must follow the new name, which decides whether the tree is placed or removed. It applies the
  // remembered grade again.
  SetXMaxTree(m_iXMasTreeGrade);

  // Names have to be registered before the warp to count. Enabling portals is what makes Update
  // trace the portal ray.
  if (m_DungeonMapNameSet.count(m_strMapName)) {
    CMapOutdoor& map = GetMapOutdoorRef();
    map.SetDungeon(true);
    map.EnablePortal(true);
  }
  // The marker containers are emptied together, so that m_TargetEffectIDs keeps matching the
  // markers held. The empty portal set makes the next Update apply whatever ids the ray finds.
  m_ShowingPortalIDSet.clear();
  m_TargetEffectChrMap.clear();
  m_ReserveTargetEffectMap.clear();
  m_TargetEffectIDs.clear();
  m_bTargetEffectsFullTraced = false;
}

void CPythonBackground::GlobalPositionToLocalPosition(LONG& x, LONG& y) const {
  // Computed in 64 bits because mixing LONG with an unsigned base would give an unsigned result. A
  // position left of the map comes out negative: 100 with base 409600 gives -409500.
  x = static_cast<LONG>(int64_t(x) - int64_t(m_dwBaseX));
  y = static_cast<LONG>(int64_t(y) - int64_t(m_dwBaseY));
}

void CPythonBackground::LocalPositionToGlobalPosition(LONG& x, LONG& y) const {
  x = static_cast<LONG>(int64_t(x) + int64_t(m_dwBaseX));
  y = static_cast<LONG>(int64_t(y) + int64_t(m_dwBaseY));
}

void CPythonBackground::RegisterDungeonMapName(const char* name) {
  if (name) m_DungeonMapNameSet.insert(name);
}

float CPythonBackground::GetTerrainHeight(float x, float y) {
  return CMapManager::GetTerrainHeight(x, y);
}

float CPythonBackground::GetHeight(float x, float y) {
  return CMapManager::GetHeight(x, y);
}

bool CPythonBackground::GetPickingPoint(D3DXVECTOR3* point) {
  return IsMapReady() && GetMapOutdoorRef().GetPickingPoint(point);
}

bool CPythonBackground::GetPickingPointWithRayOnlyTerrain(const CRay& ray, D3DXVECTOR3* point) {
  return IsMapReady() && GetMapOutdoorRef().GetPickingPointWithRayOnlyTerrain(ray, point);
}

// ---- per frame

void CPythonBackground::Update(float x, float y, float z) {
  if (!IsMapReady()) return;
  UpdateMap(x, y, z);
  UpdateAroundAmbience(x, y, z);

  // UpdateMap and UpdateAroundAmbience turn y themselves; the snow and the portal ray need it
  // turned here.
  const D3DXVECTOR3 position(x, -y, z);
  m_SnowEnvironment.Update(position);
  if (GetMapOutdoorRef().IsEnablePortal()) __UpdatePortal(position);
  __UpdateTargetEffects();
}

void CPythonBackground::__UpdatePortal(const D3DXVECTOR3& position) {
  // Without a culling manager there is nothing to trace against, and the shown portals stay as
  // they are.
  if (!CSingleton<CCullingManager>::ms_singleton) return;
  python_background::FGetPortalID portals;
  RangeTester<python_background::FGetPortalID> tester(&portals);
  // A vertical ray through the position collects the ids of the objects it meets.
  CCullingManager::Instance().GetSpherePackFactory().RayTrace(
      Vector3d{position.x, position.y, position.z}, Vector3d{0.0f, 0.0f, kPortalRayLength}, &tester);
  // The areas are refreshed only when the set changes. An empty set differs from a filled one, so
  // leaving the last portal object clears the shown ids.
  if (portals.m_kSet_iPortalID == m_ShowingPortalIDSet) return;
  ClearPortal();
  for (int id : portals.m_kSet_iPortalID) AddShowingPortalID(id);
  RefreshPortal();
  m_ShowingPortalIDSet = std::move(portals.m_kSet_iPortalID);
}

void CPythonBackground::__UpdateTargetEffects() {
  CMapOutdoor& map = GetMapOutdoorRef();
  // Markers that follow a character are placed again each frame. A character that is not found is
  // skipped but keeps its entry, so its marker moves again once it is back.
  if (IAbstractWorldCharacters* characters = IAbstractWorldCharacters::ms_singleton) {
    for (const auto& [id, vid] : m_TargetEffectChrMap) {
      D3DXVECTOR3 position;
      if (characters->GetCharacterPosition(vid, &position))
        map.SpecialEffect_Create(id, position.x, -position.y, position.z, g_strEffectName);
    }
  }
  for (auto it = m_ReserveTargetEffectMap.begin(); it != m_ReserveTargetEffectMap.end();) {
    const float x = static_cast<float>(it->second.m_iLocalX), y = static_cast<float>(it->second.m_iLocalY);
    const float height = map.GetHeight(x, y);
    // A height of exactly 0 is taken to mean the ground is not there yet, so the marker waits for
    // a later frame.
    if (height == 0.0f) {
      ++it;
      continue;
    }
    map.SpecialEffect_Create(it->first, x, y, height, g_strEffectName);
    // erase returns the next entry, which is why the loop header does not advance the iterator.
    it = m_ReserveTargetEffectMap.erase(it);
  }
}

void CPythonBackground::Render() {
  if (!IsMapReady()) return;
  // The snow is deformed before the map is drawn; RenderSnow draws it in its own pass.
  m_SnowEnvironment.Deform();
  CMapOutdoor& map = GetMapOutdoorRef();
  map.Render();
  if (m_bVisibleGuildArea) map.RenderMarkedArea();
}

void CPythonBackground::RenderSnow() {
  m_SnowEnvironment.Render();
}

void CPythonBackground::RenderSky() {
  if (IsMapReady()) GetMapOutdoorRef().RenderSky();
}

void CPythonBackground::RenderCloud() {
  if (IsMapReady()) GetMapOutdoorRef().RenderCloud();
}

void CPythonBackground::RenderWater() {
  if (IsMapReady()) GetMapOutdoorRef().RenderWater();
}

void CPythonBackground::RenderEffect() {
  if (IsMapReady()) GetMapOutdoorRef().RenderEffect();
}

void CPythonBackground::RenderPCBlocker() {
  if (IsMapReady()) GetMapOutdoorRef().RenderPCBlocker();
}

void CPythonBackground::RenderCollision() {
  if (IsMapReady()) GetMapOutdoorRef().RenderCollision();
}

void CPythonBackground::RenderBeforeLensFlare() {
  if (IsMapReady()) GetMapOutdoorRef().RenderBeforeLensFlare();
}

void CPythonBackground::RenderAfterLensFlare() {
  if (IsMapReady()) GetMapOutdoorRef().RenderAfterLensFlare();
}

void CPythonBackground::SetCharacterDirLight() {
  if (!IsMapReady() || !mc_pcurEnvironmentData || !CStateManager::ms_singleton) return;
  // Characters and background share light slot 0, so whichever of the two calls came last lights
  // what is drawn next.
  CStateManager::Instance().SetLight(
      0, &mc_pcurEnvironmentData->DirLights[SEnvironmentData::ENV_DIRLIGHT_CHARACTER]);
}

void CPythonBackground::SetBackgroundDirLight() {
  if (!IsMapReady() || !mc_pcurEnvironmentData || !CStateManager::ms_singleton) return;
  CStateManager::Instance().SetLight(
      0, &mc_pcurEnvironmentData->DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND]);
}

void CPythonBackground::RenderCharacterShadowToTexture() {
  if (GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW || !IsMapReady()) return;
  const DWORD start = ELTimer_GetMSec();
  // SHADOW_GROUND passes this test too: the target is opened and closed but no character is drawn
  // into it.
  if (m_iShadowTargetLevel >= SHADOW_GROUND && m_iShadowTargetLevel <= SHADOW_ALL &&
      CStateManager::ms_singleton) {
    CStateManager& states = CStateManager::Instance();
    D3DXMATRIX world;
    // Kept because drawing the characters may change the world matrix; it is put back even when
    // the target could not be opened.
    states.GetTransform(D3DTS_WORLD, &world);
    CMapOutdoor& map = GetMapOutdoorRef();
    if (map.BeginRenderCharacterShadowToTexture()) {
      if (IAbstractWorldCharacters* characters = IAbstractWorldCharacters::ms_singleton) {
        if (m_iShadowTargetLevel == SHADOW_ALL)
          characters->RenderShadowAllInstances();
        else if (m_iShadowTargetLevel == SHADOW_GROUND_AND_SOLO)
          characters->RenderShadowMainInstance();
      }
      // Paired with a successful Begin, whether or not there was a character manager to draw
      // anything.
      map.EndRenderCharacterShadowToTexture();
    }
    states.SetTransform(D3DTS_WORLD, &world);
  }
  m_dwRenderShadowTime = ELTimer_GetMSec() - start;
}

// ---- options

void CPythonBackground::SetSystemShadowLevels(int qualityLevel, int targetLevel) {
  // Only stored. The map takes the levels up at the next Refresh call, for example in Warp.
  m_iSystemShadowQualityLevel = qualityLevel;
  m_iSystemShadowTargetLevel = targetLevel;
}

void CPythonBackground::SetShadowQualityLevel(int level) {
  // An unchanged level returns early, so the texture size is not set again at each warp.
  if (!IsMapOutdoor() || level == m_iShadowQualityLevel) return;
  m_iShadowQualityLevel = level;
  // Level 1 gives a side of 1024. A level outside the table is remembered but leaves the size
  // alone.
  if (level >= 0 && level < static_cast<int>(std::size(python_background::kShadowTextureSizes)))
    GetMapOutdoorRef().SetShadowTextureSize(python_background::kShadowTextureSizes[level]);
}

void CPythonBackground::RefreshShadowQualityLevel() {
  SetShadowQualityLevel(m_iSystemShadowQualityLevel);
}

void CPythonBackground::SetShadowTargetLevel(int level) {
  if (!IsMapOutdoor()) return;
  // Stored before the range check: a level out of range leaves the map's switches alone, and the
  // shadow pass then draws nothing.
  m_iShadowTargetLevel = level;
  if (level < SHADOW_NONE || level > SHADOW_ALL) return;
  CMapOutdoor& map = GetMapOutdoorRef();
  // Both switches are on for each level but SHADOW_NONE. Which characters cast a shadow is decided
  // in RenderCharacterShadowToTexture.
  map.SetDrawShadow(level != SHADOW_NONE);
  map.SetDrawCharacterShadow(level != SHADOW_NONE);
}

void CPythonBackground::RefreshShadowTargetLevel() {
  SetShadowTargetLevel(m_iSystemShadowTargetLevel);
}

void CPythonBackground::CreateCharacterShadowTexture() {
  if (IsMapOutdoor()) GetMapOutdoorRef().CreateCharacterShadowTexture();
}

void CPythonBackground::ReleaseCharacterShadowTexture() {
  if (IsMapOutdoor()) GetMapOutdoorRef().ReleaseCharacterShadowTexture();
}

bool CPythonBackground::SetVisiblePart(int part, bool visible) {
  if (!IsMapOutdoor()) return false;
  GetMapOutdoorRef().SetVisiblePart(part, visible);
  return true;
}

bool CPythonBackground::SetSplatLimit(int limit) {
  if (!IsMapOutdoor()) return false;
  GetMapOutdoorRef().SetSplatLimit(limit);
  return true;
}

bool CPythonBackground::SetViewDistanceSet(int n, float farClip) {
  if (!python_background::IsViewDistanceNum(n)) {
    TraceError("CPythonBackground::SetViewDistanceSet(eNum=%d) - no such view distance set", n);
    return false;
  }
  // Reported as success, but nothing is stored without a map, so the set must be given again once
  // there is one.
  if (!IsMapOutdoor()) return true;
  SViewDistanceSet& set = m_ViewDistanceSet[n];
  // A far clip of 50000 gives fog from 25000 to 35000 and a sky box scale of 30000, so the fog is
  // complete before the clip plane.
  set.m_fFogStart = farClip * 0.5f;
  set.m_fFogEnd = farClip * 0.7f;
  set.m_fFarClip = farClip;
  set.m_v3SkyBoxScale = D3DXVECTOR3(farClip * 0.6f, farClip * 0.6f, farClip * 0.6f);
  // Selecting the set in use again carries the new distances into the current record at once.
  if (n == m_eViewDistanceNum) SelectViewDistanceNum(n);
  return true;
}

bool CPythonBackground::SelectViewDistanceNum(int n) {
  if (!python_background::IsViewDistanceNum(n)) {
    TraceError("CPythonBackground::SelectViewDistanceNum(eNum=%d) - no such view distance set", n);
    return false;
  }
  // Before a map is entered (the frames of the login) there is no record to take the set.
  if (!IsMapReady()) return true;
  if (!mc_pcurEnvironmentData) {
    TraceError("CPythonBackground::SelectViewDistanceNum(int eNum=%d) mc_pcurEnvironmentData is NULL", n);
    return true;
  }
  // Remembered even when the record keeps its own distances, since GetFarClip reads the set by
  // this number.
  m_eViewDistanceNum = n;
  // Only a record that leaves its distances to the view takes the set's.
  if (!mc_pcurEnvironmentData->bReserved) return true;
  SEnvironmentData* record = const_cast<SEnvironmentData*>(mc_pcurEnvironmentData);
  const SViewDistanceSet& set = m_ViewDistanceSet[n];
  record->fFogNearDistance = set.m_fFogStart;
  record->fFogFarDistance = set.m_fFogEnd;
  record->v3SkyBoxScale = set.m_v3SkyBoxScale;
  // Called after the scale is written, so that the map can take it from the record.
  GetMapOutdoorRef().SetEnvironmentSkyBox();
  return true;
}

float CPythonBackground::GetFarClip() {
  // Before a map is entered the frames have filled no set yet: there is no map to clip.
  if (!IsMapReady()) return kNoMapFarClip;
  SViewDistanceSet& set = m_ViewDistanceSet[m_eViewDistanceNum];
  // Zero marks a set that was never filled. The repaired value is stored, so the error is logged
  // once and not on each call.
  if (set.m_fFarClip == 0.0f) {
    TraceError("CPythonBackground::GetFarClip m_eViewDistanceNum=%d", m_eViewDistanceNum);
    set.m_fFarClip = kRepairedFarClip;
  }
  return set.m_fFarClip;
}

void CPythonBackground::GetDistanceSetInfo(int* n, float* fogStart, float* fogEnd, float* farClip) const {
  if (!IsMapOutdoor()) {
    *n = DISTANCE4;
    *fogStart = 10000.0f;
    *fogEnd = 15000.0f;
    *farClip = kNoMapFarClip;
    return;
  }
  const SViewDistanceSet& set = m_ViewDistanceSet[m_eViewDistanceNum];
  *n = m_eViewDistanceNum;
  *fogStart = set.m_fFogStart;
  *fogEnd = set.m_fFogEnd;
  *farClip = set.m_fFarClip;
}

void CPythonBackground::EnableSnowEnvironment() {
  m_SnowEnvironment.Enable();
}

void CPythonBackground::DisableSnowEnvironment() {
  m_SnowEnvironment.Disable();
}

void CPythonBackground::SetXMaxTree(int grade) {
  if (!IsMapOutdoor()) return;
  // Kept on other maps too, so that a later Warp to the tree's map can place it.
  m_iXMasTreeGrade = grade;
  CMapOutdoor& map = GetMapOutdoorRef();
  if (m_strMapName != kXMasTreeMapName || grade == 0) {
    map.XMasTree_Destroy();
    return;
  }
  // Clamped before the subtraction: a script's INT_MIN has no grade below it.
  const int index = std::clamp(grade, 1, 3) - 1;
  // A grade of -5 is clamped to 1 and uses entry 0; a grade of 7 is clamped to 3 and uses entry 2.
  map.XMasTree_Set(python_background::kXMasTreePosition.x, python_background::kXMasTreePosition.y,
                   python_background::kXMasTreePosition.z, python_background::kXMasTreeFiles[index],
                   python_background::kXMasTreeEffects[index]);
}

void CPythonBackground::RegisterGuildArea(int x1, int y1, int x2, int y2) {
  if (IsMapReady()) GetMapOutdoorRef().RegisterGuildArea(x1, y1, x2, y2);
}

void CPythonBackground::ClearGuildArea() {
  if (IsMapReady()) GetMapOutdoorRef().ClearGuildArea();
}

void CPythonBackground::VisibleGuildArea() {
  if (!IsMapReady()) return;
  GetMapOutdoorRef().VisibleMarkedArea();
  // Render draws the marked area while this is set; Destroy and DisableGuildArea clear it.
  m_bVisibleGuildArea = TRUE;
}

void CPythonBackground::DisableGuildArea() {
  if (!IsMapReady()) return;
  GetMapOutdoorRef().DisableMarkedArea();
  m_bVisibleGuildArea = FALSE;
}

// ---- target markers

bool CPythonBackground::__TakeTargetEffectID(uint32_t id) {
  // An id already held takes no second place, so it is accepted even when the limit is reached.
  if (m_TargetEffectIDs.count(id)) return true;
  if (m_TargetEffectIDs.size() >= kMaxTargetEffects) {
    // Logged once for a full set; the flag is cleared when a marker is deleted or the player
    // warps.
    if (!m_bTargetEffectsFullTraced)
      TraceError("CPythonBackground: %zu target markers live, the new ones are refused (first: %u)",
                 m_TargetEffectIDs.size(), id);
    m_bTargetEffectsFullTraced = true;
    return false;
  }
  m_TargetEffectIDs.insert(id);
  return true;
}

void CPythonBackground::CreateTargetEffect(uint32_t id, uint32_t vid) {
  if (!__TakeTargetEffectID(id)) return;
  // emplace keeps the first vid for an id, so a marker must be deleted before it can follow
  // someone else.
  m_TargetEffectChrMap.emplace(id, vid);
}

void CPythonBackground::CreateTargetEffect(uint32_t id, long x, long y) {
  // The id is taken last, so a call refused by the other tests does not use up a place. An id that
  // follows a character is not turned into a fixed marker.
  if (m_TargetEffectChrMap.count(id) || !IsMapOutdoor() || !__TakeTargetEffectID(id)) return;
  CMapOutdoor& map = GetMapOutdoorRef();
  uint32_t baseX = 0, baseY = 0;
  map.GetBaseXY(&baseX, &baseY);
  const int localX = static_cast<int>(int64_t(x) - int64_t(baseX));
  // The operands are swapped to turn y to world axes: base 512000 and y 572900 give -60900, while
  // base 409600 and x 486100 give 76500.
  const int localY = static_cast<int>(int64_t(baseY) - int64_t(y));
  const float height = map.GetHeight(static_cast<float>(localX), static_cast<float>(localY));
  if (height != 0.0f) {
    map.SpecialEffect_Create(id, static_cast<float>(localX), static_cast<float>(localY), height,
                             g_strEffectName);
    return;
  }
  // No ground height yet, so the local position is parked and __UpdateTargetEffects tries it each
  // frame.
  m_ReserveTargetEffectMap.emplace(id, SReserveTargetEffect{localX, localY});
}

void CPythonBackground::DeleteTargetEffect(uint32_t id) {
  // The id may be waiting, following a character or already placed, so it is removed from each of
  // these.
  m_ReserveTargetEffectMap.erase(id);
  m_TargetEffectChrMap.erase(id);
  if (m_TargetEffectIDs.erase(id)) m_bTargetEffectsFullTraced = false;
  if (IsMapOutdoor()) GetMapOutdoorRef().SpecialEffect_Delete(id);
}

// ---- characters that advance into objects

bool CPythonBackground::CheckAdvancing(IAdvancingCharacter* character) {
  // Without a ready map the character counts as blocked; without a character or a culling manager
  // it counts as free.
  if (!IsMapReady()) return true;
  if (!character || !CSingleton<CCullingManager>::ms_singleton) return false;
  SpherePackFactory& spheres = CCullingManager::Instance().GetSpherePackFactory();

  D3DXVECTOR3 center(0.0f, 0.0f, 0.0f);
  float radius = 0.0f;
  character->GetBoundingSphere(&center, &radius);
  const Vector3d sphereCenter{center.x, center.y, center.z};

  python_background::CollisionAdjustChecker adjust{character};
  RangeTester<python_background::CollisionAdjustChecker> adjustTester(&adjust);
  spheres.RangeTest(sphereCenter, radius, &adjustTester);
  // Nothing was touched, so the walk goes on with its direction unchanged.
  if (!adjust.m_isCollided) return false;

  // The second pass searches the same sphere, now that the pushes are done, and asks whether
  // something still stands in the way.
  python_background::CollisionChecker block{character};
  RangeTester<python_background::CollisionChecker> blockTester(&block);
  spheres.RangeTest(sphereCenter, radius, &blockTester);
  if (block.m_isBlocked) {
    character->BlockMovement();
    return true;
  }
  // The push moved the character off its line, so it is aimed again at the destination it already
  // had.
  character->NEW_MoveToDestPixelPositionDirection(character->NEW_GetDstPixelPositionRef());
  return false;
}
