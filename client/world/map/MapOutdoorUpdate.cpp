// Streaming around the player, in one place: which cells are loaded and in which slot, where the
// patch proxies point, which far cells wait for deletion and when they go.

#include <algorithm>
#include <cmath>

#include "Area.h"
#include "CameraManager.h"
#include "MapOutdoor.h"
#include "NerimTrace.h"
#include "SpeedTreeForest.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"
#include "Timer.h"

namespace map_outdoor_update {

// Cell x of a truncated coordinate, held to the map's 0..count - 1 (0 on a map without cells).
int16_t ClampedCell(int64_t units, int16_t count) {
  int64_t cell = units / CMapOutdoor::kCellUnits;
  // The upper bound is applied first: with count 0 it gives -1, which the next line lifts to 0.
  if (cell > count - 1) cell = count - 1;
  if (cell < 0) cell = 0;
  return static_cast<int16_t>(cell);
}

}  // namespace map_outdoor_update

template <typename TCell>
void CMapOutdoor::FPushToDeleteVector<TCell>::operator()(TCell* cell) {
  // A cell is listed once. UpdateAreaList hands this list on for deletion, so a second entry would
  // have the same cell deleted twice.
  if (std::find(m_ReturnVector.begin(), m_ReturnVector.end(), cell) != m_ReturnVector.end()) return;
  uint16_t x, y;
  cell->GetCoordinate(&x, &y);
  const int32_t cx = m_wCurCoordX, cy = m_wCurCoordY;
  // Only cells two or more away on the chosen side qualify. With cx = 5 and side 1, column 7 goes
  // and column 6 stays; column 3 stays too, because side 1 does not look to the left.
  if ((m_iXSide == 1 && x > cx + 1) || (m_iXSide == 0 && x < cx - 1)) {
    m_ReturnVector.push_back(cell);
    return;
  }
  if ((m_iYSide == 3 && y > cy + 1) || (m_iYSide == 2 && y < cy - 1)) m_ReturnVector.push_back(cell);
}

bool CMapOutdoor::Update(float x, float y, float z) {
  using map_outdoor_update::ClampedCell;

  m_v3Player = D3DXVECTOR3(x, y, z);
  const uint32_t start = ELTimer_GetMSec();

  const int64_t ux = TruncPosition(x);
  // The sign of y is dropped, so rows count upwards from 0 as y moves away from zero in either
  // direction.
  const int64_t uy = TruncPosition(std::fabs(y));
  const int16_t cx = ClampedCell(ux, m_sTerrainCountX);
  const int16_t cy = ClampedCell(uy, m_sTerrainCountY);

  bool cellChanged = true;
  // Both previous coordinates at -1 force a load, whatever the current coordinates hold. After
  // that, only a change of cell loads.
  if (m_sPrevCoordX == -1 && m_sPrevCoordY == -1) {
    m_sPrevCoordX = cx;
    m_sPrevCoordY = cy;
  } else if (cx == m_sCurCoordX && cy == m_sCurCoordY) {
    cellChanged = false;
  } else {
    m_sPrevCoordX = m_sCurCoordX;
    m_sPrevCoordY = m_sCurCoordY;
  }

  if (cellChanged) {
    m_sCurCoordX = cx;
    m_sCurCoordY = cy;
    m_lCurCoordStartX = int64_t(cx) * kCellUnits;
    m_lCurCoordStartY = int64_t(cy) * kCellUnits;

    // Quads are 200 units a side and counted from the cell's own corner: 12950 units into the cell
    // is quad 64.
    const int64_t quadX = (ux % kCellUnits) / 200;
    const int64_t quadY = (uy % kCellUnits) / 200;
    const int64_t lastY = std::min<int64_t>(m_sTerrainCountY - 1, cy + 1);
    const int64_t lastX = std::min<int64_t>(m_sTerrainCountX - 1, cx + 1);
    // Covers the cell and its neighbours, clipped to the map: cy = 0 on a map of four rows loads
    // rows 0 and 1. On a map without cells the last index is -1 and nothing is loaded.
    for (int64_t cellY = std::max<int64_t>(cy, 1) - 1; cellY <= lastY; ++cellY) {
      for (int64_t cellX = std::max<int64_t>(cx, 1) - 1; cellX <= lastX; ++cellX) {
        LoadTerrain(static_cast<uint16_t>(cellX), static_cast<uint16_t>(cellY), quadX, quadY);
        LoadArea(static_cast<uint16_t>(cellX), static_cast<uint16_t>(cellY), quadX, quadY);
      }
    }

    AssignTerrainPtr();
    // Patch numbers are relative to the cell, so going from patch (3, 2) of one cell to patch (3,
    // 2) of another would look like no move. Resetting the old numbers makes the test below
    // rebuild the proxies for the new cell.
    m_lOldPatchX = m_lOldPatchY = -1;
    Tracef("Update::Load spent %d ms\n", static_cast<int>(ELTimer_GetMSec() - start));
  }

  if (CSpeedTreeForestDirectX::ms_singleton && CTimer::ms_singleton)
    CSpeedTreeForestDirectX::Instance().UpdateSystem(CTimer::Instance().GetCurrentSecond());

  // Runs on each call, not just after a move, so the deletion queues also drain while the player
  // stands still.
  __UpdateGarvage();

  m_lCurPatchX = (ux - m_lCurCoordStartX) / kPatchUnits;
  m_lCurPatchY = (uy - m_lCurCoordStartY) / kPatchUnits;
  if (m_lCurPatchX != m_lOldPatchX || m_lCurPatchY != m_lOldPatchY) {
    m_lOldPatchX = m_lCurPatchX;
    m_lOldPatchY = m_lCurPatchY;
    // Both calls get the first quad of the player's patch, not the exact quad. The result is
    // therefore the same anywhere inside the patch, and the work is needed only when the patch
    // changes.
    ConvertTerrainToTnL(m_lCurPatchX * kQuadsPerPatch, m_lCurPatchY * kQuadsPerPatch);
    UpdateAreaList(m_lCurPatchX * kQuadsPerPatch, m_lCurPatchY * kQuadsPerPatch);
  }

  __Game_UpdateArea(m_v3Player);

  // The sky follows the camera.
  if (CCameraManager::ms_singleton) {
    if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera()) {
      m_SkyBox.SetPosition(camera->GetEye());
      m_SkyBox.Update();
    }
  }

  __HeightCache_Update();
  return true;
}

void CMapOutdoor::UpdateAroundAmbience(float x, float y, float z) {
  for (CArea* area : m_pArea)
    if (area) area->UpdateAroundAmbience(x, y, z);
}

void CMapOutdoor::__Game_UpdateArea(const D3DXVECTOR3& position) {
  // Emptied before the camera checks, so that without a camera the lists are empty instead of
  // keeping objects from the previous call. The areas are not updated in that case either.
  m_ShadowReceiverVector.clear();
  m_PCBlockerVector.clear();
  if (!CCameraManager::ms_singleton) return;
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  if (!camera) return;
  __CollectShadowReceiver(position, kShadowLightDirection);
  __CollectCollisionPCBlocker(camera->GetEye(), position, camera->GetDistance());
  __CollectCollisionShadowReceiver(position, kShadowLightDirection);
  __UpdateAroundAreaList();
}

void CMapOutdoor::__UpdateAroundAreaList() {
  for (CArea* area : m_pArea)
    if (area) area->Update();
}

// Points the proxies at the patches around the given quad. Coordinates are quads relative to the
// current cell, so negative values lie in the neighbour to the left or above, which AssignPatch
// resolves.
void CMapOutdoor::ConvertTerrainToTnL(int64_t quadX, int64_t quadY) {
  if (!m_pTerrainPatchProxyList) return;
  const size_t proxyCount = size_t(m_wPatchCount) * m_wPatchCount;
  // AssignPatch marks a proxy used only when it finds a patch, so all of them must start as unused
  // or places without terrain would keep their old patch.
  for (size_t i = 0; i < proxyCount; ++i) m_pTerrainPatchProxyList[i].SetUsed(false);

  const int64_t r = m_lViewRadius;
  // The window is half open, from quad - r up to but not including quad + r. With 8 quads to a
  // patch, quadY = 24 and r = 64 give y0 = -40 and yEnd = 88, hence 87 / 8 - (-40 / 8) + 1 = 16
  // rows.
  int64_t y0 = quadY - r;
  const int64_t yEnd = quadY + r;
  const int64_t x0 = quadX - r;
  const int64_t xEnd = quadX + r;
  // Never more than the proxy square holds (view radius / 8 + 2 a side).
  const int64_t rows =
      std::min<int64_t>((yEnd - 1) / kQuadsPerPatch - y0 / kQuadsPerPatch + 1, m_wPatchCount);
  const int64_t columns =
      std::min<int64_t>((xEnd - 1) / kQuadsPerPatch - x0 / kQuadsPerPatch + 1, m_wPatchCount);

  for (int64_t i = 0; i < rows; ++i) {
    // Each step ends at the next patch border or at the window's end, whichever comes first: with
    // 8 quads to a patch, y0 = -40 ends at -32.
    const int64_t y1 = std::min(y0 / kQuadsPerPatch * kQuadsPerPatch + kQuadsPerPatch, yEnd);
    int64_t x = x0;
    for (int64_t j = 0; j < columns; ++j) {
      const int64_t x1 = std::min(x / kQuadsPerPatch * kQuadsPerPatch + kQuadsPerPatch, xEnd);
      // Row by row with m_wPatchCount as the stride, the same indexing UpdateQuadTreeHeights uses
      // to read the proxies.
      AssignPatch(j + i * m_wPatchCount, x, y0, x1, y1);
      x = x1;
    }
    y0 = y1;
  }

  // Has to follow the loop, since the spheres are computed from the patches just assigned.
  UpdateQuadTreeHeights(m_pRootNode.get());
}

// Finds which of the 3 x 3 cell slots holds the rectangle, shifts its corner into that cell's own
// quads and links the proxy to the patch there. For x0 = -40, x1 = -32, y0 = 0, y1 = 8 the column
// is 0, the row 1 and the slot 3, and x0 becomes kQuadsPerCell - 40.
void CMapOutdoor::AssignPatch(int64_t proxyIndex, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (!m_pTerrainPatchProxyList || proxyIndex < 0 || proxyIndex >= int64_t(m_wPatchCount) * m_wPatchCount)
    return;

  int row;
  if (y0 < 0 && y1 <= 0) {
    row = 0;
    y0 += kQuadsPerCell;
  } else if (y0 < kQuadsPerCell || y1 <= kQuadsPerCell) {
    row = 1;
  } else {
    row = 2;
    y0 -= kQuadsPerCell;
  }
  int column;
  if (x0 < 0 && x1 <= 0) {
    column = 0;
    x0 += kQuadsPerCell;
  } else if (x0 < kQuadsPerCell || x1 <= kQuadsPerCell) {
    column = 1;
  } else {
    column = 2;
    x0 -= kQuadsPerCell;
  }

  CTerrainPatchProxy& proxy = m_pTerrainPatchProxyList[proxyIndex];
  const int slot = row * 3 + column;
  proxy.SetTerrainNum(static_cast<uint8_t>(slot));
  CTerrain* terrain = m_pTerrain[slot];
  // This and the returns below leave the proxy unused. It may still hold an earlier patch pointer,
  // so readers must test isUsed and not the pointer alone.
  if (!terrain) return;

  const int64_t patchX = x0 / kQuadsPerPatch;
  const int64_t patchY = y0 / kQuadsPerPatch;
  // Checked before the casts to uint8_t, which would turn a patch number of -1 into 255.
  if (patchX < 0 || patchY < 0 || patchX >= CTerrainImpl::PATCH_XCOUNT ||
      patchY >= CTerrainImpl::PATCH_YCOUNT)
    return;
  CTerrainPatch* patch =
      terrain->GetTerrainPatchPtr(static_cast<uint8_t>(patchX), static_cast<uint8_t>(patchY));
  if (!patch) return;
  proxy.SetPatchNum(static_cast<uint16_t>(patchX + patchY * CTerrainImpl::PATCH_XCOUNT));
  proxy.SetTerrainPatch(patch);
  proxy.SetUsed(true);
}

// Recomputes the bounding sphere of a node and its whole subtree. Each node scans the proxies of
// its own rectangle instead of merging its children's spheres, so the result does not depend on
// the order of the recursion.
void CMapOutdoor::UpdateQuadTreeHeights(CTerrainQuadtreeNode* node) {
  if (!node || !m_pTerrainPatchProxyList) return;
  UpdateQuadTreeHeights(node->NW_Node);
  UpdateQuadTreeHeights(node->NE_Node);
  UpdateQuadTreeHeights(node->SW_Node);
  UpdateQuadTreeHeights(node->SE_Node);

  float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f, minZ = 0.0f, maxZ = 0.0f;
  const CTerrainPatchProxy& first = m_pTerrainPatchProxyList[node->PatchNum];
  if (first.isUsed() && first.GetTerrainPatch()) {
    const CTerrainPatch* patch = first.GetTerrainPatch();
    minX = patch->GetMinX();
    maxX = patch->GetMaxX();
    minY = patch->GetMinY();
    maxY = patch->GetMaxY();
    minZ = patch->GetMinZ();
    maxZ = patch->GetMaxZ();
  }
  for (int64_t y = node->y0; y <= node->y1; ++y) {
    for (int64_t x = node->x0; x <= node->x1; ++x) {
      const CTerrainPatchProxy& proxy = m_pTerrainPatchProxyList[y * m_wPatchCount + x];
      const CTerrainPatch* patch = proxy.GetTerrainPatch();
      if (!proxy.isUsed() || !patch) continue;
      minX = std::min(minX, patch->GetMinX());
      maxX = std::max(maxX, patch->GetMaxX());
      minY = std::min(minY, patch->GetMinY());
      maxY = std::max(maxY, patch->GetMaxY());
      minZ = std::min(minZ, patch->GetMinZ());
      maxZ = std::max(maxZ, patch->GetMaxZ());
    }
  }
  node->center = D3DXVECTOR3((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f);
  const float dx = maxX - minX, dy = maxY - minY, dz = maxZ - minZ;
  // Half the box diagonal, so the sphere reaches the corners: sides of 400, 300 and 0 give a
  // radius of 250. A node with no patch in use gets centre 0 and radius 0.
  node->radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
}

void CMapOutdoor::UpdateAreaList(int64_t quadX, int64_t quadY) {
  // There is nothing to trim while neither list holds more cells than there are slots.
  if (m_TerrainVector.size() <= size_t(kSlotCount) && m_AreaVector.size() <= size_t(kSlotCount)) return;

  // The delete lists are overwritten at the end of this method, so cells still waiting in them
  // must be deleted now or their pointers would be lost.
  __ClearGarvage();

  FPushTerrainToDeleteVector terrains;
  FPushAreaToDeleteVector areas;
  // A player in the low quads of the cell gives up far cells on the high side, and the other way
  // round. With 8 quads to a patch, patch 8 passes quad 64 and still counts as low.
  terrains.m_iXSide = areas.m_iXSide = quadX < 65 ? 1 : 0;
  terrains.m_iYSide = areas.m_iYSide = quadY < 65 ? 3 : 2;
  terrains.m_wCurCoordX = areas.m_wCurCoordX = static_cast<uint16_t>(m_sCurCoordX);
  terrains.m_wCurCoordY = areas.m_wCurCoordY = static_cast<uint16_t>(m_sCurCoordY);
  for (CTerrain* terrain : m_TerrainVector) terrains(terrain);
  for (CArea* area : m_AreaVector) areas(area);

  // The result of find needs no check: each returned cell came from this vector and is listed
  // once.
  for (CTerrain* terrain : terrains.m_ReturnVector)
    m_TerrainVector.erase(std::find(m_TerrainVector.begin(), m_TerrainVector.end(), terrain));
  for (CArea* area : areas.m_ReturnVector)
    m_AreaVector.erase(std::find(m_AreaVector.begin(), m_AreaVector.end(), area));
  m_TerrainDeleteVector = std::move(terrains.m_ReturnVector);
  m_AreaDeleteVector = std::move(areas.m_ReturnVector);
}

// Deletes everything queued at once, without the delay that __UpdateGarvage keeps between cells.
void CMapOutdoor::__ClearGarvage() {
  for (CTerrain* terrain : m_TerrainDeleteVector) CTerrain::Delete(terrain);
  m_TerrainDeleteVector.clear();
  for (CArea* area : m_AreaDeleteVector) CArea::Delete(area);
  m_AreaDeleteVector.clear();
}

void CMapOutdoor::__UpdateGarvage() {
  if (m_TerrainDeleteVector.empty() && m_AreaDeleteVector.empty()) return;

  // One clock for every map: deletions are spread out over the whole world, not per map.
  static uint32_t dwEraseTime = ELTimer_GetMSec();
  const uint32_t now = ELTimer_GetMSec();
  // Unsigned subtraction stays right when the millisecond counter wraps: 5 - 0xFFFFFFFB is 10.
  if (now - dwEraseTime < kGarbageDelayMs) return;

  // One cell goes per turn, and areas wait until no terrain is queued.
  if (!m_TerrainDeleteVector.empty()) {
    CTerrain::Delete(m_TerrainDeleteVector.front());
    m_TerrainDeleteVector.erase(m_TerrainDeleteVector.begin());
    Tracef("Delete Terrain \n");
  } else {
    CArea::Delete(m_AreaDeleteVector.front());
    m_AreaDeleteVector.erase(m_AreaDeleteVector.begin());
    Tracef("Delete Area \n");
  }
  dwEraseTime = now;
}

void CMapOutdoor::DestroyTerrain() {
  // Every cell of the pool goes back: the pool serves one map at a time.
  m_TerrainVector.clear();
  m_TerrainDeleteVector.clear();
  CTerrain::ms_kPool.FreeAll();
  // These slots would otherwise point at cells the pool has taken back; AssignPatch treats a null
  // slot as a cell without terrain.
  for (CTerrain*& terrain : m_pTerrain) terrain = nullptr;
}

void CMapOutdoor::DestroyArea() {
  // The area pool serves one map at a time too; when it holds no area, it was destroyed under this
  // map's lists and there is nothing left to give back.
  if (CArea::GetAreaInUseCount() > 0) {
    // UpdateAreaList moves an area from one list to the other, so an area it queued is not deleted
    // twice here.
    for (CArea* area : m_AreaVector) CArea::Delete(area);
    for (CArea* area : m_AreaDeleteVector) CArea::Delete(area);
  }
  m_AreaVector.clear();
  m_AreaDeleteVector.clear();
  for (CArea*& area : m_pArea) area = nullptr;
}
