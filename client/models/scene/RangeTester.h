#pragma once

// Hands every scene object a sphere-tree query reports to a functor: range and 2-D point tests skip
// objects reported outside, ray traces those beyond the distance limit. The world's height, picking
// and shadow queries and the projectiles' collision checks each bring their own functor.

#include "GraphicObjectInstance.h"
#include "SpherePack.h"

template <typename TFunctor>
class RangeTester : public SpherePackCallback {
 public:
  // A maximum distance of 0 or below leaves rays unlimited.
  explicit RangeTester(TFunctor* functor, float maxDistance = -1.0f)
      : m_pFunctor(functor), m_fMaxDistance(maxDistance) {}

  void VisibilityCallback(const Frustum&, SpherePack*, ViewState) override {}
  void RangeTestCallback(const Vector3d&, float, SpherePack* sphere, ViewState state) override {
    if (state != VS_OUTSIDE) Apply(sphere);
  }
  void PointTest2dCallback(const Vector3d&, SpherePack* sphere, ViewState state) override {
    if (state != VS_OUTSIDE) Apply(sphere);
  }
  void RayTraceCallback(const Vector3d&, const Vector3d&, float distance, const Vector3d&,
                        SpherePack* sphere) override {
    if (m_fMaxDistance <= 0.0f || m_fMaxDistance >= distance) Apply(sphere);
  }

 private:
  void Apply(SpherePack* sphere) {
    (*m_pFunctor)(static_cast<CGraphicObjectInstance*>(sphere->GetUserData()));
  }

  TFunctor* m_pFunctor;
  float m_fMaxDistance;
};
