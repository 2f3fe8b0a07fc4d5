// The outdoor world as the cameras see it, for tests: a plane z = height + slopeX x + slopeY y,
// answering the background's terrain picking and height query and recording what it was asked.
#pragma once

#include <vector>

#include "AbstractBackground.h"

namespace nerim::test {

class FakeSlopedTerrain : public IAbstractBackground {
 public:
  struct Pick {
    CRay ray;
    bool hit;
    D3DXVECTOR3 point;
  };
  struct HeightQuery {
    float x, y;
  };

  FakeSlopedTerrain(float height, float slopeX, float slopeY)
      : height_(height), slopeX_(slopeX), slopeY_(slopeY) {}

  float HeightAt(float x, float y) const { return height_ + slopeX_ * x + slopeY_ * y; }

  // The first point of the ray (start, unit direction, length) at or under the plane.
  bool GetPickingPointWithRayOnlyTerrain(const CRay& ray, D3DXVECTOR3* point) override {
    const auto above = [&](float t) {
      const D3DXVECTOR3 p = ray.start + ray.direction * t;
      return p.z - HeightAt(p.x, p.y);
    };
    const float first = above(0.0f), last = above(ray.length);
    bool hit = true;
    float t = 0.0f;
    if (first > 0.0f) {
      hit = last <= 0.0f;
      if (hit) t = ray.length * first / (first - last);
    }
    const D3DXVECTOR3 at = ray.start + ray.direction * t;
    if (hit && point) *point = at;
    picks.push_back({ray, hit, at});
    return hit;
  }

  float GetHeight(float x, float y) override {
    heights.push_back({x, y});
    return HeightAt(x, y);
  }

  std::vector<Pick> picks;
  std::vector<HeightQuery> heights;

 private:
  float height_, slopeX_, slopeY_;
};

}  // namespace nerim::test
