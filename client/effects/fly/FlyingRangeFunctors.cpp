/*
 * Decide, object by object, whether a projectile's moving sphere touches an actor or scenery; each
 * functor keeps its first hit and skips whatever is reported afterwards.
 */
#include "FlyingRangeFunctors.h"

#include "ActorInstanceInterface.h"

void FCheckAnotherMonsterDuringFlying::operator()(CGraphicObjectInstance* object) {
  if (pInst || !object || object->GetType() != CGraphicObjectInstance::ID_ACTOR) return;
  // The type test above is what makes this unchecked cast valid.
  IActorInstance* actor = static_cast<IActorInstance*>(object);
  if (actor == pOwner) return;
  if (pPassedOver && pPassedOver->count(actor)) return;
  if (actor->TestCollisionWithDynamicSphere(s)) pInst = actor;
}

void FCheckBackgroundDuringFlying::operator()(CGraphicObjectInstance* object) {
  if (bHit || !object || object->GetType() == CGraphicObjectInstance::ID_ACTOR) return;
  if (object->CollisionDynamicSphere(s)) bHit = true;
}
