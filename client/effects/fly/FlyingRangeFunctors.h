#pragma once

// What a flying projectile asks of the sphere tree through RangeTester: another actor, and scenery,
// touched by the projectile's moving sphere.

#include <set>

#include "CollisionData.h"
#include "GraphicObjectInstance.h"
#include "RangeTester.h"

class IActorInstance;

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
