// What the map does for its owners besides loading, streaming and drawing: the environment set's
// sky box, cloud, lens flare, screen filter and tree light; the seasonal tree with its effect; the
// effects scripts place by id; and the guild areas, turned into each cell's marked squares.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "EffectManager.h"
#include "EnvironmentData.h"
#include "MapOutdoor.h"
#include "SpeedTreeForest.h"
#include "Terrain.h"
#include "Utils.h"

namespace map_outdoor_environment {

constexpr int kSquareUnits = 100;  // a marked square
constexpr int kSquaresPerCell = 256;

// A coordinate's square index over the whole map: its cell (the quotient cut to 16 bits, unsigned)
// times 256, plus the square within the cell of the value brought into 0..25599.
int64_t MarkedSquareIndex(int64_t value) {
  const int64_t cellUnits = CMapOutdoor::kCellUnits;
  const int64_t wrapped = ((value % cellUnits) + cellUnits) % cellUnits;
  const uint16_t cell = static_cast<uint16_t>(value / cellUnits);
  return int64_t(cell) * kSquaresPerCell + int64_t(float(wrapped) * 0.01f);
}

}  // namespace map_outdoor_environment

// ---- the environment set ----------------------------------------------------------------------------

void CMapOutdoor::OnBeginEnvironment() {
  if (!mc_pEnvironmentData || !CSpeedTreeForestDirectX::ms_singleton) return;
  const D3DLIGHT9& light = mc_pEnvironmentData->DirLights[SEnvironmentData::ENV_DIRLIGHT_CHARACTER];
  const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
  const float ambient[4] = {light.Ambient.r, light.Ambient.g, light.Ambient.b, light.Ambient.a};
  const float diffuse[4] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, light.Diffuse.a};
  CSpeedTreeForestDirectX& forest = CSpeedTreeForestDirectX::Instance();
  forest.SetLight(direction, ambient, diffuse);
  forest.SetWindStrength(mc_pEnvironmentData->fWindStrength);
}

void CMapOutdoor::OnSetEnvironmentDataPtr() {
  if (mc_pEnvironmentData) {
    m_ScreenFilter.SetEnable(mc_pEnvironmentData->bFilteringEnable);
    m_ScreenFilter.SetBlendType(mc_pEnvironmentData->byFilteringAlphaSrc,
                                mc_pEnvironmentData->byFilteringAlphaDest);
    m_ScreenFilter.SetColor(mc_pEnvironmentData->FilteringColor);
  }
  SetEnvironmentSkyBox();
  SetEnvironmentLensFlare();
}

void CMapOutdoor::OnResetEnvironmentDataPtr() {
  m_SkyBox.Unload();
  OnSetEnvironmentDataPtr();
}

void CMapOutdoor::SetEnvironmentSkyBox() {
  if (!mc_pEnvironmentData) return;
  const SEnvironmentData& env = *mc_pEnvironmentData;
  m_SkyBox.SetSkyBoxScale(env.v3SkyBoxScale);
  m_SkyBox.SetGradientLevel(env.bySkyBoxGradientLevelUpper, env.bySkyBoxGradientLevelLower);
  m_SkyBox.SetRenderMode(env.bSkyBoxTextureRenderMode == TRUE ? CSkyObject::RENDER_MODE_TEXTURED
                                                              : CSkyObject::RENDER_MODE_GRADIENT);
  for (uint8_t face = 0; face < CSkyBox::FACE_COUNT; ++face)
    if (!env.strSkyBoxFaceFileName[face].empty())
      m_SkyBox.SetFaceTexture(env.strSkyBoxFaceFileName[face], face);
  if (!env.strCloudTextureFileName.empty()) m_SkyBox.SetCloudTexture(env.strCloudTextureFileName);
  m_SkyBox.SetCloudScale(env.v2CloudScale);
  m_SkyBox.SetCloudHeight(env.fCloudHeight);
  m_SkyBox.SetCloudTextureScale(env.v2CloudTextureScale);
  m_SkyBox.SetCloudScrollSpeed(env.v2CloudSpeed);
  m_SkyBox.Refresh();
  // The colours arrive at the first update.
  m_SkyBox.SetCloudColor(env.CloudGradientColor, env.CloudGradientColor, 1);
  if (!env.SkyBoxGradientColorVector.empty())
    m_SkyBox.SetSkyColor(env.SkyBoxGradientColorVector, env.SkyBoxGradientColorVector, 1);
  m_SkyBox.StartTransition();
}

void CMapOutdoor::SetEnvironmentLensFlare() {
  if (!mc_pEnvironmentData) return;
  const SEnvironmentData& env = *mc_pEnvironmentData;
  m_LensFlare.CharacterizeFlare(true, true, env.fLensFlareMaxBrightness, env.LensFlareBrightnessColor);
  m_LensFlare.Initialize(kFlareFolder);
  if (!env.strMainFlareTextureFileName.empty())
    m_LensFlare.SetMainFlare(env.strMainFlareTextureFileName, env.fMainFlareSize);
}

// ---- the seasonal tree and the script effects -------------------------------------------------------

void CMapOutdoor::XMasTree_Set(float x, float y, float z, const char* treeFile, const char* effectFile) {
  XMasTree_Destroy();
  __XMasTree_Create(x, y, z, treeFile, effectFile);
}

void CMapOutdoor::__XMasTree_Create(float x, float y, float z, const char* treeFile, const char* effectFile) {
  if (treeFile && CSpeedTreeForestDirectX::ms_singleton) {
    std::string path;
    StringPath(treeFile, path);
    const DWORD crc = GetCaseCRC32(path.c_str(), path.size());
    m_kXMas.m_pkTree = CSpeedTreeForestDirectX::Instance().CreateInstance(x, y, z, crc, treeFile);
  }
  if (effectFile && CEffectManager::ms_singleton) {
    CEffectManager& effects = CEffectManager::Instance();
    effects.RegisterEffect(effectFile);
    m_kXMas.m_iEffectID =
        int(effects.CreateEffect(effectFile, D3DXVECTOR3(x, y, z), D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
  }
}

void CMapOutdoor::XMasTree_Destroy() {
  if (m_kXMas.m_pkTree) {
    m_kXMas.m_pkTree->Clear();
    if (CSpeedTreeForestDirectX::ms_singleton)
      CSpeedTreeForestDirectX::Instance().DeleteInstance(m_kXMas.m_pkTree);
    m_kXMas.m_pkTree.reset();
  }
  if (m_kXMas.m_iEffectID != -1) {
    if (CEffectManager::ms_singleton)
      CEffectManager::Instance().DestroyEffectInstance(unsigned(m_kXMas.m_iEffectID));
    m_kXMas.m_iEffectID = -1;
  }
}

void CMapOutdoor::SpecialEffect_Create(DWORD id, float x, float y, float z, const char* effectFile) {
  if (!CEffectManager::ms_singleton) return;
  CEffectManager& effects = CEffectManager::Instance();
  const auto found = m_kMap_dwID_iEffectID.find(id);
  if (found != m_kMap_dwID_iEffectID.end() && effects.SelectEffectInstance(unsigned(found->second))) {
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, x, y, z);
    effects.SetEffectInstanceGlobalMatrix(translation);
    return;
  }
  if (!effectFile) return;
  effects.RegisterEffect(effectFile);
  m_kMap_dwID_iEffectID[id] =
      int(effects.CreateEffect(effectFile, D3DXVECTOR3(x, y, z), D3DXVECTOR3(0.0f, 0.0f, 0.0f)));
}

void CMapOutdoor::SpecialEffect_Delete(DWORD id) {
  const auto found = m_kMap_dwID_iEffectID.find(id);
  if (found == m_kMap_dwID_iEffectID.end() || !CEffectManager::ms_singleton) return;
  CEffectManager::Instance().DestroyEffectInstance(unsigned(found->second));
}

// ---- guild areas ------------------------------------------------------------------------------------

void CMapOutdoor::RegisterGuildArea(int left, int top, int right, int bottom) {
  m_rkList_kGuildArea.push_front(RECT{left, top, right, bottom});
}

void CMapOutdoor::ClearGuildArea() {
  m_rkList_kGuildArea.clear();
}

void CMapOutdoor::VisibleMarkedArea() {
  using map_outdoor_environment::kSquaresPerCell;
  using map_outdoor_environment::MarkedSquareIndex;

  // One mask a slot, made on first use: 255 on the marked squares of that slot's cell.
  std::array<std::unique_ptr<uint8_t[]>, kSlotCount> masks;

  // The squares of the current 3 x 3 cells: a rectangle is clipped to them before it is walked (a
  // guild land is the server's to size, and the slot of a cell beyond the 3 x 3 would wrap onto
  // another cell).
  const int64_t curX = uint8_t(m_sCurCoordX), curY = uint8_t(m_sCurCoordY);
  const int64_t firstColumn = std::max<int64_t>(curX - 1, 0) * kSquaresPerCell;
  const int64_t lastColumn = (curX + 2) * kSquaresPerCell - 1;
  const int64_t firstRow = std::max<int64_t>(curY - 1, 0) * kSquaresPerCell;
  const int64_t lastRow = (curY + 2) * kSquaresPerCell - 1;

  for (const RECT& area : m_rkList_kGuildArea) {
    // |y| in 64 bits: a land packet's INT_MIN has no 32-bit magnitude.
    const int64_t left = std::max(MarkedSquareIndex(area.left), firstColumn);
    const int64_t right = std::min(MarkedSquareIndex(area.right), lastColumn);
    const int64_t top = std::max(MarkedSquareIndex(std::abs(int64_t(area.top))), firstRow);
    const int64_t bottom = std::min(MarkedSquareIndex(std::abs(int64_t(area.bottom))), lastRow);
    if (left > right || top > bottom) continue;
    // Cell by cell, the rectangle's rows within the cell filled at once: a land packet holds thousands
    // of areas, each up to the 768 x 768 squares of the 3 x 3.
    for (int64_t cellY = top / kSquaresPerCell; cellY <= bottom / kSquaresPerCell; ++cellY) {
      for (int64_t cellX = left / kSquaresPerCell; cellX <= right / kSquaresPerCell; ++cellX) {
        const int slot = int((cellX - curX + 1) + 3 * (cellY - curY + 1));
        if (slot < 0 || slot >= kSlotCount || !m_pTerrain[slot]) continue;
        if (!masks[slot]) masks[slot].reset(new uint8_t[kSquaresPerCell * kSquaresPerCell]());
        const int64_t cellLeft = cellX * kSquaresPerCell, cellTop = cellY * kSquaresPerCell;
        const int64_t c0 = std::max(left, cellLeft) - cellLeft;
        const int64_t c1 = std::min(right, cellLeft + kSquaresPerCell - 1) - cellLeft;
        const int64_t r0 = std::max(top, cellTop) - cellTop;
        const int64_t r1 = std::min(bottom, cellTop + kSquaresPerCell - 1) - cellTop;
        for (int64_t r = r0; r <= r1; ++r)
          std::memset(&masks[slot][c0 + kSquaresPerCell * r], 255, size_t(c1 - c0 + 1));
      }
    }
  }

  for (int slot = 0; slot < kSlotCount; ++slot)
    if (masks[slot] && m_pTerrain[slot]) m_pTerrain[slot]->AllocateMarkedSplats(masks[slot].get());
}

void CMapOutdoor::DisableMarkedArea() {
  for (CTerrain* terrain : m_pTerrain)
    if (terrain) terrain->DeallocateMarkedSplats();
}
