/*
 * Keeps a table of lights by index and reuses the indices of deleted ones. Registering takes a
 * record from the pool, gives it an index and copies the caller's light into it; the owner then
 * changes the record through GetLight. Deleting and resetting share one helper that switches the
 * device light off before the record returns to the pool.
 */
#include "LightManager.h"

#include <cstring>

void CLight::Clear() {
  std::memset(&m_d3dLight, 0, sizeof m_d3dLight);
  m_d3dLight.Type = D3DLIGHT_POINT;
  m_d3dLight.Attenuation1 = 1.0f;
  m_isChanged = 1;
  m_dwIndex = 0;
}

// Replaces the whole structure, including the type and attenuation that Clear sets, so the caller
// must fill them in.
void CLight::SetParameter(uint32_t index, const D3DLIGHT9& light) {
  m_dwIndex = index;
  m_d3dLight = light;
  m_isChanged = 1;
}

namespace {

bool SetColor(D3DCOLORVALUE& colour, float r, float g, float b, float a) {
  if (colour.r == r && colour.g == g && colour.b == b && colour.a == a) return false;
  colour = D3DCOLORVALUE{r, g, b, a};
  return true;
}

}  // namespace

void CLight::SetDiffuseColor(float r, float g, float b, float a) {
  if (SetColor(m_d3dLight.Diffuse, r, g, b, a)) m_isChanged = 1;
}

void CLight::SetAmbientColor(float r, float g, float b, float a) {
  if (SetColor(m_d3dLight.Ambient, r, g, b, a)) m_isChanged = 1;
}

void CLight::SetRange(float range) {
  if (m_d3dLight.Range == range) return;
  m_d3dLight.Range = range;
  m_isChanged = 1;
}

void CLight::SetPosition(float x, float y, float z) {
  D3DVECTOR& p = m_d3dLight.Position;
  if (p.x == x && p.y == y && p.z == z) return;
  p = D3DVECTOR{x, y, z};
  m_isChanged = 1;
}

CLightManager::~CLightManager() {
  Initialize();
  m_LightPool.Destroy();
}

// Leaves the pool usable; Destroy and the destructor run this first so that the lights are
// released before the pool goes.
void CLightManager::Initialize() {
  m_dwBaseIndex = 1;
  m_NonUsingLightIDDeque.clear();
  for (auto& entry : m_LightMap) ReleaseLight(entry.second);
  m_LightMap.clear();
}

void CLightManager::Destroy() {
  Initialize();
  m_LightPool.Destroy();
}

void CLightManager::RegisterLight(ELightType, uint32_t* index, D3DLIGHT9& light) {
  CLight* created = m_LightPool.Alloc();
  uint32_t id;
  if (!m_NonUsingLightIDDeque.empty()) {
    id = m_NonUsingLightIDDeque.back();
    m_NonUsingLightIDDeque.pop_back();
  } else {
    // With no index free, the table holds exactly 1 to size, so size + 1 is new. With 1, 2, 3 in
    // use, deleting 2 makes the next light 2 and the one after it 4.
    id = m_dwBaseIndex + static_cast<uint32_t>(m_LightMap.size());
  }
  created->SetParameter(id, light);
  auto found = m_LightMap.find(id);
  if (found != m_LightMap.end()) {
    // Not reachable with the index rule; never leak the light it replaces.
    m_LightPool.Free(found->second);
    found->second = created;
  } else {
    m_LightMap.emplace(id, created);
  }
  *index = id;
}

void CLightManager::ReleaseLight(CLight* light) {
  // Must come before Clear, which sets the index to 0.
  if (light->GetIndex() != 0 && ms_lpd3dDevice) ms_lpd3dDevice->LightEnable(light->GetIndex(), FALSE);
  light->Clear();
  m_LightPool.Free(light);
}

void CLightManager::DeleteLight(uint32_t index) {
  auto found = m_LightMap.find(index);
  if (found == m_LightMap.end()) return;
  ReleaseLight(found->second);
  m_LightMap.erase(found);
  m_NonUsingLightIDDeque.push_back(index);
}

CLight* CLightManager::GetLight(uint32_t index) {
  auto found = m_LightMap.find(index);
  return found == m_LightMap.end() ? nullptr : found->second;
}
