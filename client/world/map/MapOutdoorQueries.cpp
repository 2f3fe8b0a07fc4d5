// The ground's answers: heights of the terrain and of the objects on it (with a cache by 16-unit
// square), normals, water, baked shadow colours, attributes, and where a picking ray meets the
// terrain or a building. Only the cells of the current 3 x 3 answer.

#include <algorithm>
#include <cmath>
#include <limits>

#include "CullingManager.h"
#include "GraphicObjectInstance.h"
#include "GraphicThingInstance.h"
#include "MapOutdoor.h"
#include "RangeTester.h"
#include "Terrain.h"

namespace map_outdoor_queries {

// Squared distances order points as the distances do, so the comparison of two picks needs no
// square root.
float DistanceSq(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace map_outdoor_queries

void CMapOutdoor::FGetObjectHeight::operator()(CGraphicObjectInstance* object) {
  if (!object) return;
  // Each object's height on its own: the last object reported wins.
  float height = std::numeric_limits<float>::lowest();
  // An object that gives no height leaves an earlier object's answer in place.
  if (object->GetObjectHeight(m_fRequestX, m_fRequestY, &height)) {
    m_bHeightFound = true;
    m_fReturnHeight = height;
  }
}

void CMapOutdoor::FGetPickingPoint::operator()(CGraphicObjectInstance* object) {
  if (!object || object->GetType() != CGraphicObjectInstance::ID_THING || !object->IsObjectHeight()) return;
  // A dungeon block reports ID_THING too and has no model to pick.
  auto* thing = dynamic_cast<CGraphicThingInstance*>(object);
  if (!thing) return;
  float u = 0.0f, v = 0.0f;
  if (!thing->Picking(m_v3Start, m_v3Dir, u, v)) return;
  float height = std::numeric_limits<float>::lowest();
  // The pick's second coordinate is a world y, which runs negative over the map, while height
  // requests use the positive one; hence the sign change here and none in the stored point.
  if (!object->GetObjectHeight(u, -v, &height)) return;
  m_v3PickingPoint = D3DXVECTOR3(u, v, height);
  m_bPicked = true;
}

// Finds a map cell in the 3 x 3 square around the current one. With the current cell at (5, 7),
// cell (6, 7) gives dx = 1 and dy = 0, so slot 2 + 3 = 5; the centre is slot 4. Callers must allow
// for null, outside the square or in an empty slot.
CTerrain* CMapOutdoor::__GetTerrainOfCell(int64_t cellX, int64_t cellY) const {
  const int64_t dx = cellX - m_sCurCoordX, dy = cellY - m_sCurCoordY;
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return nullptr;
  return m_pTerrain[(dx + 1) + 3 * (dy + 1)];
}

float CMapOutdoor::GetTerrainHeight(float x, float y) {
  // Taking the absolute value lets callers pass y in either sign. Where no terrain lies under the
  // point the answer is 0, which cannot be told from ground at height 0.
  const int64_t ux = TruncPosition(x), uy = TruncPosition(std::fabs(y));
  const CTerrain* terrain = __GetTerrainUnder(ux, uy);
  return terrain ? terrain->GetHeight(static_cast<int>(ux), static_cast<int>(uy)) : 0.0f;
}

float CMapOutdoor::GetHeight(float x, float y) {
  const float terrainHeight = GetTerrainHeight(x, y);
  if (m_bDungeon || !CSingleton<CCullingManager>::ms_singleton) return terrainHeight;

  FGetObjectHeight objectHeight(x, y);
  RangeTester<FGetObjectHeight> tester(&objectHeight);
  // The y is negated because the spheres lie in world space, where the map runs towards negative
  // y.
  CCullingManager::Instance().GetSpherePackFactory().PointTest2d(Vector3d{x, -y, terrainHeight}, &tester);
  const float floor = objectHeight.m_bHeightFound ? objectHeight.m_fReturnHeight : kHeightFloor;
  // An object can raise the ground but not lower it: terrain at 150 with an object at 120 still
  // answers 150.
  return std::max(floor, terrainHeight);
}

// Like GetHeight, but it remembers answers and does not turn to the terrain alone in a dungeon.
// The first point asked in a 16-unit square answers for the whole square, until its bucket is
// cleared.
float CMapOutdoor::GetCacheHeight(float x, float y) {
  const int64_t ix = TruncPosition(x), iy = TruncPosition(y);
  // Below 480000 a coordinate divided by 16 stays under 30000 and fits the 15 bits the key gives
  // it. Points beyond are worked out afresh on each call.
  const bool cacheable = m_kHeightCache.m_isUpdated && ix >= 0 && ix < 480000 && iy >= 0 && iy < 480000;

  uint32_t key = 0;
  std::vector<SHeightCache::SItem>* bucket = nullptr;
  if (cacheable) {
    // The row of the square goes in the upper half and the column in the lower. For x = 1000 and y
    // = 2000 these are 62 and 125, so the key is 125 * 65536 + 62 = 8192062.
    key = ((static_cast<uint32_t>(iy) << 12) & 0x7FFF0000u) | (static_cast<uint32_t>(ix) >> 4);
    bucket = &m_kHeightCache.m_akVct_kItem[key % SHeightCache::HASH_SIZE];
    for (const SHeightCache::SItem& item : *bucket)
      if (item.m_dwKey == key) return item.m_fHeight;
  }

  const float terrainHeight = GetTerrainHeight(x, y);
  float height = terrainHeight;
  if (CSingleton<CCullingManager>::ms_singleton) {
    FGetObjectHeight objectHeight(x, y);
    RangeTester<FGetObjectHeight> tester(&objectHeight);
    SpherePackFactory& spheres = CCullingManager::Instance().GetSpherePackFactory();
    if (MAPOUTDOOR_GET_HEIGHT_USE2D)
      spheres.PointTest2d(Vector3d{x, -y, terrainHeight}, &tester);
    else
      spheres.RayTrace(Vector3d{x, -y, terrainHeight}, Vector3d{0.0f, 0.0f, 25000.0f}, &tester);
    const float floor = objectHeight.m_bHeightFound ? objectHeight.m_fReturnHeight : kHeightFloor;
    height = std::max(floor, terrainHeight);
  }

  if (bucket) {
    // A full bucket is emptied rather than trimmed, which bounds the linear search above; the
    // squares it held are worked out again when next asked.
    if (bucket->size() >= SHeightCache::BUCKET_LIMIT) bucket->clear();
    bucket->push_back(SHeightCache::SItem{key, height});
  }
  return height;
}

// Besides emptying the buckets this switches the cache off: until __HeightCache_Update is called,
// GetCacheHeight neither reads nor stores. Call it when the ground or its objects change.
void CMapOutdoor::__HeightCache_Init() {
  for (std::vector<SHeightCache::SItem>& bucket : m_kHeightCache.m_akVct_kItem) bucket.clear();
  m_kHeightCache.m_isUpdated = false;
}

void CMapOutdoor::__HeightCache_Update() {
  m_kHeightCache.m_isUpdated = true;
}

bool CMapOutdoor::GetNormal(int x, int y, D3DXVECTOR3* normal) {
  const int64_t limitX = int64_t(m_sTerrainCountX) * kCellUnits;
  const int64_t limitY = int64_t(m_sTerrainCountY) * kCellUnits;
  const int64_t px = std::clamp<int64_t>(x, 0, std::max<int64_t>(limitX, 0));
  const int64_t py = std::clamp<int64_t>(y, 0, std::max<int64_t>(limitY, 0));
  // A point exactly on the far edge divides to one cell too many; the minimum brings it back to
  // the last cell, with a local offset of a full cell.
  const int64_t cellX = std::min<int64_t>(px / kCellUnits, m_sTerrainCountX - 1);
  const int64_t cellY = std::min<int64_t>(py / kCellUnits, m_sTerrainCountY - 1);
  CTerrain* terrain = __GetTerrainOfCell(cellX, cellY);
  if (!terrain) return false;
  // Cell-local, so that the map's far edge is the last cell's last vertex.
  return terrain->GetNormal(static_cast<int>(px - cellX * kCellUnits),
                            static_cast<int>(py - cellY * kCellUnits), normal);
}

bool CMapOutdoor::GetWaterHeight(int x, int y, long* height) {
  // Tested before dividing, because integer division rounds towards zero and a small negative
  // position would land in cell 0.
  if (x < 0 || y < 0 || int64_t(x) >= int64_t(m_sTerrainCountX) * kCellUnits ||
      int64_t(y) >= int64_t(m_sTerrainCountY) * kCellUnits)
    return false;
  CTerrain* terrain = __GetTerrainOfCell(x / kCellUnits, y / kCellUnits);
  if (!terrain) return false;
  return terrain->GetWaterHeight(static_cast<uint16_t>((x % kCellUnits) / 200),
                                 static_cast<uint16_t>((y % kCellUnits) / 200), height);
}

DWORD CMapOutdoor::GetShadowMapColor(float x, float y) {
  // Measured from the start of the centre cell, so the three columns begin at minus one cell, 0
  // and plus one cell.
  const float rx = x - static_cast<float>(m_lCurCoordStartX);
  const float ry = std::fabs(y) - static_cast<float>(m_lCurCoordStartY);
  auto third = [](float v) {
    if (v >= -kCellUnits && v < 0.0f) return 0;
    if (v >= 0.0f && v < kCellUnits) return 1;
    if (v >= kCellUnits && v < 2.0f * kCellUnits) return 2;
    return -1;
  };
  const int column = third(rx), row = third(ry);
  if (column < 0 || row < 0) return 0xFFFFFFFF;
  CTerrain* terrain = m_pTerrain[column + 3 * row];
  if (!terrain) return 0xFFFFFFFF;
  // Brings the position back into the chosen cell: in column 0 an rx of -100 becomes one cell less
  // 100.
  return terrain->GetShadowMapColor(rx - float(column - 1) * kCellUnits, ry - float(row - 1) * kCellUnits);
}

bool CMapOutdoor::isAttrOn(int x, int y, uint8_t attr) {
  if (x < 0 || y < 0 || int64_t(x) >= int64_t(m_sTerrainCountX) * kCellUnits ||
      int64_t(y) >= int64_t(m_sTerrainCountY) * kCellUnits)
    return false;
  CTerrain* terrain = __GetTerrainOfCell(x / kCellUnits, y / kCellUnits);
  if (!terrain) return false;
  // Attributes are looked up by squares of 100 units, half the side of the water squares above.
  return terrain->isAttrOn(static_cast<uint16_t>((x % kCellUnits) / 100),
                           static_cast<uint16_t>((y % kCellUnits) / 100), attr);
}

bool CMapOutdoor::isAttrOn(float x, float y, uint8_t attr) {
  // Written as a negated test so that a NaN is refused too. The upper bounds also come before the
  // cast, since converting a float too large for an int is undefined.
  if (!(x >= 0.0f && y >= 0.0f)) return false;
  if (x >= float(int64_t(m_sTerrainCountX) * kCellUnits) ||
      y >= float(int64_t(m_sTerrainCountY) * kCellUnits))
    return false;
  return isAttrOn(static_cast<int>(x), static_cast<int>(y), attr);
}

// Walks along the ray from t and reports the first sample at or below the terrain. The caller's t
// is advanced, so a later call with a higher limit continues where this one stopped.
bool CMapOutdoor::__PickTerrainHeight(float& t, const D3DXVECTOR3& start, const D3DXVECTOR3& end, float step,
                                      float length, float limit, D3DXVECTOR3* point) {
  if (t >= length || t >= limit) return false;
  do {
    const float f = t / length;
    const D3DXVECTOR3 p = start + (end - start) * f;
    float rate = 1.0f;
    const int64_t ux = TruncPosition(p.x), uy = TruncPosition(std::fabs(p.y));
    if (const CTerrain* terrain = __GetTerrainUnder(ux, uy)) {
      const float z = start.z + (end.z - start.z) * f;
      const float h = terrain->GetHeight(static_cast<int>(ux), static_cast<int>(uy));
      if (h >= z) {
        *point = D3DXVECTOR3(p.x, p.y, z);
        return true;
      }
      // High above the ground the walk takes longer steps: 1500 units of clearance make a step of
      // 5 into 75. Up to 100 units of clearance the step stays as given.
      rate = std::max(1.0f, (z - h) * 0.01f);
    }
    t += step * rate;
  } while (t < length && t < limit);
  return false;
}

bool CMapOutdoor::GetPickingPointWithRayOnlyTerrain(const CRay& ray, D3DXVECTOR3* point) {
  float t = 0.0f;
  // Fine steps near the start and coarser ones farther out, all on the same t: 5 units up to 5000,
  // 10 up to 10000, then 100. If the ray's length ends first, the remaining calls return at once.
  if (__PickTerrainHeight(t, ray.start, ray.end, 5.0f, ray.length, 5000.0f, point)) return true;
  if (__PickTerrainHeight(t, ray.start, ray.end, 10.0f, ray.length, 10000.0f, point)) return true;
  return __PickTerrainHeight(t, ray.start, ray.end, 100.0f, ray.length, 100000.0f, point);
}

bool CMapOutdoor::GetPickingPointWithRay(const CRay& ray, D3DXVECTOR3* point) {
  FGetPickingPoint objectPick(ray.start, ray.direction);
  if (!m_bDungeon && CSingleton<CCullingManager>::ms_singleton) {
    RangeTester<FGetPickingPoint> tester(&objectPick);
    CCullingManager::Instance().GetSpherePackFactory().PointTest2d(
        Vector3d{ray.start.x, ray.start.y, ray.start.z}, &tester);
  }

  D3DXVECTOR3 terrainPoint(0.0f, 0.0f, 0.0f);
  const bool terrainPicked = GetPickingPointWithRayOnlyTerrain(ray, &terrainPoint);

  if (objectPick.m_bPicked && terrainPicked) {
    using map_outdoor_queries::DistanceSq;
    // At equal distances the terrain wins, as the comparison is strict.
    const bool objectNearer =
        DistanceSq(objectPick.m_v3PickingPoint, ray.start) < DistanceSq(terrainPoint, ray.start);
    *point = objectNearer ? objectPick.m_v3PickingPoint : terrainPoint;
    return true;
  }
  if (objectPick.m_bPicked) {
    *point = objectPick.m_v3PickingPoint;
    return true;
  }
  if (terrainPicked) {
    *point = terrainPoint;
    return true;
  }
  return false;
}

bool CMapOutdoor::GetPickingPoint(D3DXVECTOR3* point) {
  // Uses the shared ray, so it must have been set for the current cursor and camera beforehand.
  return GetPickingPointWithRay(ms_Ray, point);
}
