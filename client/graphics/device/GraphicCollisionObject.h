#pragma once

// Ray tests against a triangle and against a transformed box: the base of the screen and of
// placed scene objects.

#include "GraphicBase.h"

class CGraphicCollisionObject : public CGraphicBase {
 public:
  CGraphicCollisionObject() = default;
  virtual ~CGraphicCollisionObject() = default;

  // Two-sided. On a hit: the hit point's world x and y, and the ray parameter t in units of the
  // direction's length (negative behind the origin).
  static bool IntersectTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                                const D3DXVECTOR3& vertexA, const D3DXVECTOR3& vertexB,
                                const D3DXVECTOR3& vertexC, float* hitX, float* hitY, float* t);
  // The box from (sx, sy, sz) to (ex, ey, ez) transformed by world; the first of its twelve
  // triangles in table order that the ray meets, not the nearest.
  static bool IntersectCube(const D3DXMATRIX* world, float sx, float sy, float sz, float ex, float ey,
                            float ez, D3DXVECTOR3& origin, D3DXVECTOR3& direction, float* hitX, float* hitY,
                            float* t);
};
