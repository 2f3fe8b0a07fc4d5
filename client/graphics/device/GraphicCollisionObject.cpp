/*
 * Tests rays against triangles, and against transformed boxes by treating them as twelve
 * triangles. The triangle test puts off its division until a hit is certain, and the outputs are
 * written only then, so on a miss they keep their old values.
 */
#include "GraphicCollisionObject.h"

namespace {

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

constexpr float kParallelThreshold = 0.0001f;

}  // namespace

bool CGraphicCollisionObject::IntersectTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                                                const D3DXVECTOR3& vertexA, const D3DXVECTOR3& vertexB,
                                                const D3DXVECTOR3& vertexC, float* hitX, float* hitY,
                                                float* t) {
  const D3DXVECTOR3 e1 = vertexB - vertexA;
  const D3DXVECTOR3 e2 = vertexC - vertexA;
  const D3DXVECTOR3 p = Cross(direction, e2);
  float det = Dot(e1, p);
  D3DXVECTOR3 s;
  // Flipping s together with det for a triangle met from its other side keeps the signs of u, w
  // and t right, so both sides share the range tests below.
  if (det > 0.0f) {
    s = origin - vertexA;
  } else {
    s = vertexA - origin;
    det = -det;
  }
  if (det < kParallelThreshold) return false;

  // u and w are still scaled by det, hence the upper limit of det instead of 1. For A (0, 0, 0), B
  // (1, 0, 0), C (0, 1, 0) and a ray from (0.25, 0.25, 1) along (0, 0, -1), det is 1, u and w are
  // 0.25 and t is 1.
  const float u = Dot(s, p);
  if (u < 0.0f || u > det) return false;
  const D3DXVECTOR3 q = Cross(s, e1);
  const float w = Dot(direction, q);
  if (w < 0.0f || u + w > det) return false;

  const float f = 1.0f / det;
  *t = Dot(e2, q) * f;
  *hitX = vertexA.x + e1.x * u * f + e2.x * w * f;
  *hitY = vertexA.y + e1.y * u * f + e2.y * w * f;
  return true;
}

bool CGraphicCollisionObject::IntersectCube(const D3DXMATRIX* world, float sx, float sy, float sz, float ex,
                                            float ey, float ez, D3DXVECTOR3& origin, D3DXVECTOR3& direction,
                                            float* hitX, float* hitY, float* t) {
  D3DXVECTOR3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // Corner 5, binary 101, is (ex, sy, ez), the numbering the index table expects.
    const D3DXVECTOR3 corner((i & 1) ? ex : sx, (i & 2) ? ey : sy, (i & 4) ? ez : sz);
    D3DXVec3TransformCoord(&corners[i], &corner, world);
  }
  for (int triangle = 0; triangle < 12; ++triangle) {
    const WORD* index = &c_awFillCubeIndices[triangle * 3];
    if (IntersectTriangle(origin, direction, corners[index[0]], corners[index[1]], corners[index[2]], hitX,
                          hitY, t))
      return true;
  }
  return false;
}
