/*
 * Puts shared attribute data into the world and answers height and picking queries on it.
 * SetObjectPointer takes a reference to the data, and RefreshObject then copies its triangles
 * through the world matrix. Both queries read only those copies, so they find nothing before the
 * first refresh, and a moved object needs another one. Clear drops the copies and the reference.
 */
#include "AttributeInstance.h"

#include <algorithm>
#include <cmath>

#include "VectorOps.h"

CDynamicPool<CAttributeInstance> CAttributeInstance::ms_kPool;

using collision_ops::Cross;
using collision_ops::Dot;

// Each product tells on which side of one edge the point lies; three equal signs mean inside. For
// (0,0), (4,0), (0,4) and the point (1,1) they are 4, 8 and 4.
bool IsInTriangle2D(float x0, float y0, float x1, float y1, float x2, float y2, float px, float py) {
  const float c0 = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  const float c1 = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
  const float c2 = (x0 - x2) * (py - y2) - (y0 - y2) * (px - x2);
  if (c0 * c1 > 0.0f && c0 * c2 > 0.0f) return true;
  // No product is zero here and the signs differ, so the point is outside. A zero goes on to the
  // rectangle: (2,0) passes in the triangle above, (5,0) does not.
  if (c2 * (c0 * c1) != 0.0f) return false;
  // On the line of an edge: inside when within the bounding rectangle.
  if (px < x0 && px < x1 && px < x2) return false;
  if (px > x0 && px > x1 && px > x2) return false;
  if (py < y0 && py < y1 && py < y2) return false;
  if (py > y0 && py > y1 && py > y2) return false;
  return true;
}

CAttributeInstance::CAttributeInstance() {
  D3DXMatrixIdentity(&m_matGlobal);
}

CAttributeInstance::~CAttributeInstance() {
  Clear();
}

CAttributeInstance* CAttributeInstance::New() {
  return ms_kPool.Alloc();
}

void CAttributeInstance::Delete(CAttributeInstance* instance) {
  ms_kPool.Free(instance);
}

void CAttributeInstance::DestroySystem() {
  ms_kPool.Destroy();
}

void CAttributeInstance::SetObjectPointer(CAttributeData* data) {
  Clear();
  m_roAttributeData = data;
  if (data) data->AddReference();
}

void CAttributeInstance::Clear() {
  m_fCollisionRadius = 0.0f;
  D3DXMatrixIdentity(&m_matGlobal);
  m_v3HeightDataVector.clear();
  // The member is emptied before Release, which may destroy the data, so the instance does not
  // keep a pointer to it meanwhile.
  if (m_roAttributeData) {
    CAttributeData* data = m_roAttributeData;
    m_roAttributeData = nullptr;
    data->Release();
  }
}

void CAttributeInstance::RefreshObject(const D3DXMATRIX& world) {
  m_matGlobal = world;
  m_v3HeightDataVector.clear();
  if (!m_roAttributeData) return;
  m_fCollisionRadius = m_roAttributeData->GetMaximizeRadius();
  const size_t count = m_roAttributeData->GetHeightDataCount();
  m_v3HeightDataVector.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const CAttributeData::SHeightData* height = nullptr;
    // The result needs no check, as i stays below the count.
    m_roAttributeData->GetHeightDataPointer(i, &height);
    std::vector<D3DXVECTOR3>& out = m_v3HeightDataVector[i];
    out.resize(height->v3VertexVector.size());
    for (size_t v = 0; v < out.size(); ++v)
      D3DXVec3TransformCoord(&out[v], &height->v3VertexVector[v], &world);
  }
}

bool CAttributeInstance::GetHeight(float x, float y, float* height) const {
  if (m_v3HeightDataVector.empty()) return false;
  const float qy = -y;
  // The fourth row of the matrix holds the object's position. A query at (100, 250) looks at (100,
  // -250), which is about 14 away from an object at (90, -240).
  const float dx = x - m_matGlobal._41, dy = qy - m_matGlobal._42;
  if (std::sqrt(dx * dx + dy * dy) > m_fCollisionRadius) return false;

  bool found = false;
  for (const std::vector<D3DXVECTOR3>& triangles : m_v3HeightDataVector) {
    // A count that is not a multiple of three leaves its trailing vertices out.
    for (size_t i = 0; i + 3 <= triangles.size(); i += 3) {
      const D3DXVECTOR3& a = triangles[i];
      const D3DXVECTOR3& b = triangles[i + 1];
      const D3DXVECTOR3& c = triangles[i + 2];
      if ((x < a.x && x < b.x && x < c.x) || (x > a.x && x > b.x && x > c.x)) continue;
      if ((qy < a.y && qy < b.y && qy < c.y) || (qy > a.y && qy > b.y && qy > c.y)) continue;
      if (!IsInTriangle2D(a.x, a.y, b.x, b.y, c.x, c.y, x, qy)) continue;
      D3DXVECTOR3 n = Cross(b - a, c - a);
      if (n.z == 0.0f) continue;  // upright or degenerate: no height over the point
      D3DXVec3Normalize(&n, &n);
      // Solves the triangle's plane for z. With corners (0,0,10), (4,0,10), (0,4,14) the point
      // (1,1) gives 11.
      const float z = (Dot(n, a) - n.x * x - n.y * qy) / n.z;
      *height = std::max(z, *height);
      // Set even when the incoming height was the greater: 50 over a surface at 30 stays 50 and
      // still returns true.
      found = true;
    }
  }
  return found;
}

bool CAttributeInstance::Picking(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& x,
                                 float& y) const {
  bool found = false;
  float bestDistance2 = 0.0f;
  for (const std::vector<D3DXVECTOR3>& triangles : m_v3HeightDataVector) {
    for (size_t i = 0; i + 3 <= triangles.size(); i += 3) {
      const D3DXVECTOR3& a = triangles[i];
      const D3DXVECTOR3& b = triangles[i + 1];
      const D3DXVECTOR3& c = triangles[i + 2];
      // The normal follows the turn a, c, b, and the three edge tests below go round the same way;
      // changing one order alone would reverse the inside test.
      const D3DXVECTOR3 n = Cross(c - a, b - a);
      const float along = Dot(n, direction);
      if (along == 0.0f) continue;  // parallel to the triangle (or a degenerate one)
      // Measured in lengths of direction, which need not be normalised.
      const float t = -Dot(n, origin - a) / along;
      const D3DXVECTOR3 p = origin + direction * t;
      if (Dot(Cross(c - a, p - a), n) < 0.0f || Dot(Cross(b - c, p - c), n) < 0.0f ||
          Dot(Cross(a - b, p - b), n) < 0.0f)
        continue;
      const float dx = p.x - origin.x, dy = p.y - origin.y;
      const float distance2 = dx * dx + dy * dy;
      // The comparison is strict, so on a tie, as with a vertical line, the first triangle found
      // wins. Without a hit x and y stay as they were.
      if (!found || distance2 < bestDistance2) {
        found = true;
        bestDistance2 = distance2;
        x = p.x;
        y = p.y;
      }
    }
  }
  return found;
}
