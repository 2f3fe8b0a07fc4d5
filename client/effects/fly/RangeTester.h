#pragma once

// The sphere-tree queries of a flying projectile: RangeTester hands every object a query reports to
// a functor, and the two functors look for another actor and for scenery touched by the projectile's
// moving sphere.

#include <set>

#include "CollisionData.h"
#include "GraphicObjectInstance.h"
#include "SpherePack.h"

class IActorInstance;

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

// The first actor, other than the owner and those already hit, that the moving sphere touches.
struct FCheckAnotherMonsterDuringFlying {
  CDynamicSphereInstance s;
  IActorInstance* pInst = nullptr;  // the actor found
  const IActorInstance* pOwner = nullptr;
  const std::set<IActorInstance*>* pPassedOver = nullptr;  // actors already hit, may be null

  void operator()(CGraphicObjectInstance* object);
};

// Whether the moving sphere touches the collision shapes of an object that is not an actor.
struct FCheckBackgroundDuringFlying {
  CDynamicSphereInstance s;
  bool bHit = false;

  void operator()(CGraphicObjectInstance* object);
};
