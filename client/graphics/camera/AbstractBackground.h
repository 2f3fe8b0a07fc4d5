#pragma once

// What the cameras ask of the outdoor world: terrain-only picking along a ray and the terrain
// height under a point. The background implements it and registers itself by being constructed;
// until a background exists the cameras meet no terrain.

#include "Ray.h"
#include "Singleton.h"
#include "d3dx9.h"

class IAbstractBackground : public TAbstractSingleton<IAbstractBackground> {
 public:
  IAbstractBackground() = default;
  virtual ~IAbstractBackground() = default;

  // The first point where the ray (start, unit direction, length) meets the terrain of the
  // current map, objects ignored; false when it meets none.
  virtual bool GetPickingPointWithRayOnlyTerrain(const CRay& ray, D3DXVECTOR3* point) = 0;
  // The terrain height at a world position of the current map.
  virtual float GetHeight(float x, float y) = 0;
};
