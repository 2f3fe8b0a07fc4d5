/*
 * Owns the one outdoor map and the environment records and stands between the game and both.
 * Initialize reads the atlas, Create makes the map, LoadMap fills and enters it, and Destroy drops
 * the map and then the records. Each frame moves the map with UpdateMap, and BeginEnvironment and
 * EndEnvironment bracket the drawing with the current record's light and fog. That record is
 * shared by raw pointer between the registry, this class and the map, so the order in which it is
 * replaced or freed matters.
 */
#include "MapManager.h"

#include <cstdio>
#include <cstring>

#include "Area.h"
#include "EnvironmentData.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "StateManager.h"
#include "Stl.h"
#include "TerrainPatch.h"
#include "VornPackManager.h"

namespace {

constexpr const char* kDefaultAtlasFileName = "AtlasInfo.txt";

// A float render state as the device takes it: its bits.
DWORD MapManagerFloatBits(float value) {
  // The bits are copied, not converted: 1.0f becomes 0x3F800000, where a cast would give 1.
  DWORD bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// True means *data can be read. An empty name, no pack manager, a failed Get and a null result all
// come out as false.
bool ReadMapManagerFile(const std::string& fileName, CMappedFile& file, const void** data) {
  return !fileName.empty() && CVornPackManager::ms_singleton &&
         CVornPackManager::ms_singleton->Get(file, fileName.c_str(), data) && *data;
}

}  // namespace

CMapManager::CMapManager() {
  IPhysicsWorld::ms_pWorld = this;
}

// The map and records go first, while the physics pointer still names this object.
CMapManager::~CMapManager() {
  Destroy();
  // Cleared only while it still names this object, so a pointer since set to another world is left
  // alone.
  if (IPhysicsWorld::ms_pWorld == this) IPhysicsWorld::ms_pWorld = nullptr;
}

void CMapManager::Initialize() {
  mc_pcurEnvironmentData = nullptr;
  __LoadMapInfoVector();
}

void CMapManager::Create() {
  if (m_pMap) {
    m_pMap->Clear();
    return;
  }
  // Copied only on the way to a new map. An existing map returned above keeps the switch in use,
  // so a changed reservation waits for a Destroy followed by a Create.
  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = m_bSoftwareTilingReserved;
  AllocMap();
}

// Virtual, so a derived class can supply its own map. The assignment frees a map already held.
void CMapManager::AllocMap() {
  m_pMap = std::make_unique<CMapOutdoor>();
}

void CMapManager::Clear() {
  if (m_pMap) m_pMap->Clear();
}

void CMapManager::Destroy() {
  // The map may hold the current record: it goes first.
  mc_pcurEnvironmentData = nullptr;
  if (m_pMap) {
    m_pMap->Clear();
    m_pMap.reset();
  }
  // The atlas list, the fog override and the reserved tiling switch outlive this, so a later
  // Create carries on with them.
  m_EnvironmentDataMap.clear();
}

// ---- the atlas

void CMapManager::__LoadMapInfoVector() {
  CMappedFile file;
  const void* data = nullptr;
  // The configured name is tried first, then the default. When neither can be read the list stays
  // as it was and nothing is logged.
  if (!ReadMapManagerFile(m_strAtlasInfoFileName, file, &data)) {
    if (!ReadMapManagerFile(kDefaultAtlasFileName, file, &data)) return;
  }
  // Parsed while file is still in scope, because data was obtained through it.
  AppendMapInfo(data, static_cast<int>(file.Size()));
}

void CMapManager::AppendMapInfo(const void* data, int size) {
  CMemoryTextFileLoader lines;
  lines.Bind(size, data);
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    char name[256] = {};
    int baseX = 0, baseY = 0, sizeX = 0, sizeY = 0;
    // The width 255 leaves room for the terminator in name. The line "a 25600 51200 4 5" gives
    // ends of 25600 + 4 * 25600 = 128000 and 51200 + 5 * 25600 = 179200; text after the fifth
    // value is ignored.
    if (std::sscanf(lines.GetLineString(i).c_str(), "%255s %d %d %d %d", name, &baseX, &baseY, &sizeX,
                    &sizeY) != 5)
      continue;
    // Sizes are tested while still signed: cast first, -1 would pass as 4294967295.
    if (name[0] == '\0' || sizeX < 1 || sizeY < 1) continue;

    SMapInfo info;
    info.m_strName = name;
    // A negative base is taken modulo 2^32, so -25600 becomes 4294941696, and the end check below
    // judges that value.
    info.m_dwBaseX = static_cast<uint32_t>(baseX);
    info.m_dwBaseY = static_cast<uint32_t>(baseY);
    info.m_dwSizeX = static_cast<uint32_t>(sizeX);
    info.m_dwSizeY = static_cast<uint32_t>(sizeY);
    // An end past 32 bits would wrap and make the map hold the wrong positions.
    const uint64_t endX = uint64_t(info.m_dwBaseX) + uint64_t(info.m_dwSizeX) * kCellUnits;
    // From base 0 a size of 167772 cells still fits (end 4294963200), while 167773 gives
    // 4294988800 and the line is dropped.
    const uint64_t endY = uint64_t(info.m_dwBaseY) + uint64_t(info.m_dwSizeY) * kCellUnits;
    if (endX > UINT32_MAX || endY > UINT32_MAX) continue;
    info.m_dwEndX = static_cast<uint32_t>(endX);
    info.m_dwEndY = static_cast<uint32_t>(endY);
    m_MapInfoVector.push_back(std::move(info));
  }
}

// The ends are exclusive, so neighbours do not overlap: a map with base 25600 and size 2 holds
// 25600 to 76799, and 76800 belongs to the next one.
const CMapManager::SMapInfo* CMapManager::FindMapInfo(uint32_t x, uint32_t y) const {
  for (const SMapInfo& info : m_MapInfoVector)
    if (info.m_dwBaseX <= x && x < info.m_dwEndX && info.m_dwBaseY <= y && y < info.m_dwEndY) return &info;
  return nullptr;
}

// ---- loading

bool CMapManager::LoadMap(const std::string& name, float x, float y, float z) {
  if (!m_pMap) return false;
  CMapOutdoor& map = *m_pMap;
  // The old map is left before the name changes. A failure further down returns with the map left
  // and renamed but not entered.
  map.Leave();
  map.SetName(name);
  map.LoadProperty();  // a failed read keeps the kind the map had

  switch (map.GetType()) {
    case CMapBase::MAPTYPE_OUTDOOR:
      if (!map.Load(x, y, z)) {
        TraceError("CMapManager::LoadMap() Outdoor Map Load Failed");
        return false;
      }
      break;
    case CMapBase::MAPTYPE_INDOOR:
      TraceError("CMapManager::LoadMap() Indoor Map Load Failed");
      return false;
    default:
      TraceError("CMapManager::LoadMap() Invalid Map Type");
      return false;
  }

  // The result is not tested. When the file does not load, a record already under index 0 stays
  // there and is made current below; with none there, the current record does not change.
  RegisterEnvironmentData(0, map.GetEnvironmentDataName().c_str());
  const auto record = m_EnvironmentDataMap.find(0);
  if (record != m_EnvironmentDataMap.end()) {
    if (record->second)
      __SetCurrentEnvironmentData(record->second.get(), false);
    else
      TraceError("null environment data");
  }
  // Entered last, once the map is loaded and the record, if there is one, has been handed over.
  map.Enter();
  return true;
}

void CMapManager::ForgetObject(const CGraphicObjectInstance* object) {
  if (m_pMap) m_pMap->ForgetObject(object);
}

// ---- per frame

void CMapManager::UpdateMap(float x, float y, float z) {
  // Here y changes sign, so 60900 reaches the map as -60900; the height queries below pass y on
  // unchanged.
  if (m_pMap) m_pMap->Update(x, -y, z);
}

void CMapManager::UpdateAroundAmbience(float x, float y, float z) {
  if (m_pMap) m_pMap->UpdateAroundAmbience(x, -y, z);
}

// ---- queries

float CMapManager::GetHeight(float x, float y) {
  // The height queries need a map but not a ready one, unlike the normal, shadow and attribute
  // queries.
  if (!m_pMap) {
    TraceError("CMapManager::GetHeight(%f, %f) - Accessing in a not initialized map", x, y);
    return 0.0f;
  }
  return m_pMap->GetHeight(x, y);
}

float CMapManager::GetTerrainHeight(float x, float y) {
  if (!m_pMap) {
    TraceError("CMapManager::GetTerrainHeight(%f, %f) - Accessing in a not initialized map", x, y);
    return 0.0f;
  }
  return m_pMap->GetTerrainHeight(x, y);
}

bool CMapManager::GetWaterHeight(int x, int y, long* height) {
  // Without a map *height is not written, so callers must look at the result first.
  return m_pMap && m_pMap->GetWaterHeight(x, y, height);
}

bool CMapManager::GetNormal(int x, int y, D3DXVECTOR3* normal) {
  return IsMapReady() && m_pMap->GetNormal(x, y, normal);
}

DWORD CMapManager::GetShadowMapColor(float x, float y) {
  // White leaves a colour multiplied by it unchanged.
  return IsMapReady() ? m_pMap->GetShadowMapColor(x, y) : 0xFFFFFFFF;
}

bool CMapManager::isAttrOn(float x, float y, uint8_t attr) {
  return IsMapReady() && m_pMap->isAttrOn(x, y, attr);
}

bool CMapManager::isAttrOn(int x, int y, uint8_t attr) {
  return IsMapReady() && m_pMap->isAttrOn(x, y, attr);
}

bool CMapManager::isPhysicalCollision(const D3DXVECTOR3& position) {
  // The position has world axes, so y is turned back for the attribute lookup: (100, -200) asks
  // about (100, 200).
  return IsMapReady() && m_pMap->isAttrOn(position.x, -position.y, uint8_t{1});
}

// ---- portals

void CMapManager::RefreshPortal() {
  // Slots that yield no area are passed over. To show a new set of portals, call ClearPortal, then
  // AddShowingPortalID for each id, then this.
  if (!IsMapReady()) return;
  for (uint8_t slot = 0; slot < CMapOutdoor::kSlotCount; ++slot) {
    CArea* area = nullptr;
    if (m_pMap->GetAreaPointer(slot, &area)) area->RefreshPortal();
  }
}

void CMapManager::ClearPortal() {
  if (!IsMapReady()) return;
  for (uint8_t slot = 0; slot < CMapOutdoor::kSlotCount; ++slot) {
    CArea* area = nullptr;
    if (m_pMap->GetAreaPointer(slot, &area)) area->ClearPortal();
  }
}

void CMapManager::AddShowingPortalID(int id) {
  if (!IsMapReady()) return;
  for (uint8_t slot = 0; slot < CMapOutdoor::kSlotCount; ++slot) {
    CArea* area = nullptr;
    if (m_pMap->GetAreaPointer(slot, &area)) area->AddShowingPortalID(id);
  }
}

void CMapManager::SetTerrainRenderSort(CMapOutdoor::ETerrainRenderSort sort) {
  if (IsMapReady()) m_pMap->SetTerrainRenderSort(sort);
}

void CMapManager::SetTransparentTree(bool transparent) {
  if (IsMapReady()) m_pMap->SetTransparentTree(transparent);
}

const std::vector<int>& CMapManager::GetRenderedSplatNum(int* patches, int* splats, float* ratio) const {
  // Static because a reference to it is returned and must outlive the call.
  static const std::vector<int> s_kEmptySplatList;
  if (!m_pMap) {
    *patches = *splats = 0;
    *ratio = 0.0f;
    return s_kEmptySplatList;
  }
  return m_pMap->GetRenderedSplatNum(patches, splats, ratio);
}

void CMapManager::GetRenderedGraphicThingInstanceNum(DWORD* opaque, DWORD* blended) const {
  if (!m_pMap) {
    *opaque = *blended = 0;
    return;
  }
  m_pMap->GetRenderedGraphicThingInstanceNum(opaque, blended);
}

bool CMapManager::IsSoftwareTilingEnable() const {
  // The switch in use, which can differ from the reserved one until a new map is made.
  return CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE;
}

// ---- environment records

bool CMapManager::RegisterEnvironmentData(uint32_t index, const char* fileName) {
  // Loaded completely before the registry is touched, so a failed load leaves the old record in
  // place and current.
  auto data = std::make_unique<SEnvironmentData>();
  Environment_Init(*data);
  if (!fileName || !Environment_Load(*data, fileName)) return false;

  // The index operator creates an empty slot for a new index; done before the load, a failure
  // would leave a null record behind.
  std::unique_ptr<SEnvironmentData>& slot = m_EnvironmentDataMap[index];
  // The current record is replaced in use: the new one takes its place (and the map's) first, so
  // nothing points at the old one when it goes.
  const bool current = slot && slot.get() == mc_pcurEnvironmentData;
  std::unique_ptr<SEnvironmentData> old = std::move(slot);
  slot = std::move(data);
  if (current) __SetCurrentEnvironmentData(slot.get(), true);
  return true;
}

bool CMapManager::GetEnvironmentData(uint32_t index, const SEnvironmentData** data) const {
  const auto found = m_EnvironmentDataMap.find(index);
  if (found == m_EnvironmentDataMap.end()) {
    *data = nullptr;
    return false;
  }
  *data = found->second.get();
  return true;
}

void CMapManager::ResetEnvironmentDataPtr(const SEnvironmentData* data) {
  if (!m_pMap) return;
  if (!data) {
    TraceError("null environment data");
    return;
  }
  // The pointer is kept as it is, so the record must live as long as it is current. The const is
  // dropped because the fog override is written into the record.
  __SetCurrentEnvironmentData(const_cast<SEnvironmentData*>(data), true);
}

void CMapManager::__SetCurrentEnvironmentData(SEnvironmentData* data, bool reset) {
  mc_pcurEnvironmentData = data;
  // Written before the map gets the record, so the map sees the forced switch. At -1 the record
  // keeps its own; data must not be null.
  if (m_iFogOverride >= 0) data->bFogEnable = m_iFogOverride;
  if (!m_pMap) return;
  if (reset)
    m_pMap->ResetEnvironmentDataPtr(data);
  else
    m_pMap->SetEnvironmentDataPtr(data);
}

void CMapManager::SetEnvironmentFog(bool enable) {
  // Kept even without a current record, for __SetCurrentEnvironmentData to apply to the next one.
  m_iFogOverride = enable ? 1 : 0;
  if (!mc_pcurEnvironmentData) return;
  SEnvironmentData* current = const_cast<SEnvironmentData*>(mc_pcurEnvironmentData);
  current->bFogEnable = m_iFogOverride;
  // The map is handed the same record again so that it takes up the changed switch.
  if (m_pMap) m_pMap->ResetEnvironmentDataPtr(current);
}

void CMapManager::BeginEnvironment() {
  if (!m_pMap || !mc_pcurEnvironmentData || !CStateManager::ms_singleton) return;
  const SEnvironmentData& env = *mc_pcurEnvironmentData;
  CStateManager& states = CStateManager::Instance();

  // A second Begin before the End sets the two states without saving them again: the one End puts
  // back what the first Begin found, and the stacks do not grow.
  if (m_bEnvironmentStatesSaved) {
    states.SetRenderState(D3DRS_LIGHTING, TRUE);
    states.SetRenderState(D3DRS_FOGENABLE, env.bFogEnable);
  } else {
    states.SaveRenderState(D3DRS_LIGHTING, TRUE);
    states.SaveRenderState(D3DRS_FOGENABLE, env.bFogEnable);
    m_bEnvironmentStatesSaved = true;
  }
  states.SetMaterial(&env.Material);

  if (env.bDirLightEnable[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND]) {
    states.LightEnable(0, TRUE);
    // The record's address names its light: patches lit by another record are lit again.
    const DWORD version = static_cast<DWORD>(reinterpret_cast<uintptr_t>(mc_pcurEnvironmentData));
    m_pMap->ApplyLight(version, env.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND]);
  } else {
    states.LightEnable(0, FALSE);
  }

  if (env.bFogEnable) {
    // Colour, mode and distances are set without saving, so they stay on the device after
    // EndEnvironment.
    states.SetRenderState(D3DRS_FOGCOLOR, static_cast<DWORD>(env.FogColor));
    if (env.bDensityFog && env.byFogLevel != 0) {
      // Level 5 gives a density of 0.00002 and, below, a forest far distance of 2.3 / 0.00002 =
      // 115000. Exponential fog leaves about a tenth of the colour there, since e^-2.3 is about
      // 0.1, which gives the forest a near and far pair to match.
      const float density = static_cast<float>(env.byFogLevel) * 0.000004f;
      states.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
      states.SetRenderState(D3DRS_FOGDENSITY, MapManagerFloatBits(density));
      m_Forest.SetFog(0.0f, 2.3f / density);
    } else {
      const float nearDistance = env.GetFogNearDistance();
      const float farDistance = env.GetFogFarDistance();
      m_Forest.SetFog(nearDistance, farDistance);
      states.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
      // Fog then follows the distance from the eye instead of the depth, so it does not shift as
      // the camera turns.
      states.SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
      states.SetRenderState(D3DRS_FOGSTART, MapManagerFloatBits(nearDistance));
      states.SetRenderState(D3DRS_FOGEND, MapManagerFloatBits(farDistance));
    }
  }
  m_pMap->OnBeginEnvironment();
}

void CMapManager::EndEnvironment() {
  // An End without a Begin must restore nothing, as there is no saved state to take back.
  if (!m_bEnvironmentStatesSaved || !CStateManager::ms_singleton) return;
  m_bEnvironmentStatesSaved = false;
  CStateManager& states = CStateManager::Instance();
  states.RestoreRenderState(D3DRS_LIGHTING);
  states.RestoreRenderState(D3DRS_FOGENABLE);
}
