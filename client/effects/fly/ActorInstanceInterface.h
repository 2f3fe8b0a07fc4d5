#pragma once

// The actor as the effects layer sees it: a thing instance of the actor kind that projectiles hit,
// launch from and fly at. The actor runtime implements it; the actor also derives from
// IFlyTargetableObject, through which projectiles follow it.

#include <d3dx9.h>

#include <cstdint>

#include "CollisionData.h"
#include "GraphicThingInstance.h"

class IActorInstance : public CGraphicThingInstance {
 public:
  IActorInstance() = default;
  ~IActorInstance() override = default;

  uint32_t GetType() const override { return ID_ACTOR; }

  // True when the moving sphere touches the actor's collision spheres.
  virtual bool TestCollisionWithDynamicSphere(const CDynamicSphereInstance& sphere) = 0;
  virtual uint32_t GetVirtualID() = 0;
  // The actor's position in world units.
  virtual void GetPixelPosition(D3DXVECTOR3* position) = 0;
  // The facing, degrees.
  virtual float GetRotation() = 0;
  // A guild building or other building the world draws through when it stands in the way.
  virtual bool IsBuilding() = 0;
};
