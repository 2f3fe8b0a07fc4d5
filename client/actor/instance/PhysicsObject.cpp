/*
 * Turns a push into a displacement and hands it out frame by frame. IncreaseExternalForce
 * simulates the whole push at once from the direction set before, while SetLastPosition takes a
 * known displacement; both then start one ease-out curve for x and one for y. Update steps the
 * curves, after which the movement getters give that frame's share. The simulation zeroes the
 * direction's components as they come to rest, so the direction must be set again before each
 * push.
 */
#include "PhysicsObject.h"

#include <cmath>

#include "ObjectManager.h"
#include "PhysicsWorld.h"

namespace physics_object {

constexpr float kSmallestDuration = 1.1920929e-7f;
constexpr float kShortDuration = 0.01f;
constexpr float kStillVelocity = 0.001f;

// All three components must reach the limit, so a flat vector with z at 0 fails for any limit
// above 0.
bool AllAtLeast(const D3DXVECTOR3& v, float limit) {
  return std::fabs(v.x) >= limit && std::fabs(v.y) >= limit && std::fabs(v.z) >= limit;
}

bool AllBelow(const D3DXVECTOR3& v, float limit) {
  return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

}  // namespace physics_object

// ---- CEaseOutInterpolation

CEaseOutInterpolation::CEaseOutInterpolation() = default;
CEaseOutInterpolation::~CEaseOutInterpolation() = default;

void CEaseOutInterpolation::Initialize() {
  m_fRemainingTime = m_fValue = m_fSpeed = m_fAcceleration = m_fStartValue = m_fLastValue = 0.0f;
}

bool CEaseOutInterpolation::Setup(float start, float end, float duration) {
  if (std::fabs(duration) < physics_object::kSmallestDuration) duration = physics_object::kShortDuration;
  const float distance = 2.0f * (end - start);
  m_fSpeed = distance / duration;
  // This comes to minus the starting speed divided by the duration, so the speed reaches 0 just as
  // the time runs out. From 0 to 100 over 2 seconds, the speed starts at 100 and the acceleration
  // is -50.
  m_fAcceleration = distance / (duration * duration) - 2.0f * (distance / duration) / duration;
  m_fRemainingTime = duration;
  m_fValue = m_fStartValue = m_fLastValue = start;
  return true;
}

void CEaseOutInterpolation::Interpolate(float elapsed) {
  // The old value is kept before the step, so that GetChangingValue gives this step's share.
  m_fLastValue = m_fValue;
  m_fRemainingTime -= elapsed;
  m_fSpeed += m_fAcceleration * elapsed;
  m_fValue += m_fSpeed * elapsed;
  // Both values are zeroed together. With only m_fValue at 0, the change would be minus the
  // distance covered and the actor would jump back.
  if (!(m_fRemainingTime > 0.0f)) m_fValue = m_fLastValue = 0.0f;
}

// ---- CPhysicsObject

CPhysicsObject::CPhysicsObject() = default;
CPhysicsObject::~CPhysicsObject() = default;

void CPhysicsObject::Initialize() {
  m_fMass = 1.0f;
  m_fFriction = 0.3f;
  m_v3Direction = m_v3Acceleration = m_v3Velocity = m_v3LastPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_xPushingPosition.Initialize();
  m_yPushingPosition.Initialize();
}

void CPhysicsObject::IncreaseExternalForce(const D3DXVECTOR3& base, float force) {
  m_v3Acceleration = m_v3Direction * (force / m_fMass);
  // The simulation counts in steps, not seconds, so the first acceleration serves directly as the
  // velocity per step.
  m_v3Velocity = m_v3Acceleration;

  D3DXVECTOR3 displacement(0.0f, 0.0f, 0.0f);
  for (int step = 0; step < kMaxPushSteps; ++step) {
    const float deceleration = physics_object::AllAtLeast(m_v3Velocity, physics_object::kStillVelocity)
                                   ? 0.0f
                                   : -(m_fMass * m_fFriction) / m_fMass;
    m_v3Acceleration = m_v3Direction * deceleration;
    m_v3Velocity += m_v3Acceleration;
    for (int axis = 0; axis < 3; ++axis) {
      // An axis whose velocity has died away or turned against its direction is stopped, and its
      // direction is zeroed so that friction cannot drive it backwards. Direction (1, 0, 0) with
      // force 1 moves 0.7, 0.4 and 0.1, then stops at 1.2.
      if (m_v3Direction[axis] * m_v3Velocity[axis] < physics_object::kStillVelocity) {
        m_v3Velocity[axis] = 0.0f;
        m_v3Direction[axis] = 0.0f;
      }
    }
    displacement += m_v3Velocity;
    IPhysicsWorld* world = IPhysicsWorld::ms_pWorld;
    // The world is asked about the end point of each step, measured from base.
    if (world && world->isPhysicalCollision(base + displacement)) {
      Initialize();
      return;
    }
    if (physics_object::AllBelow(m_v3Velocity, physics_object::kStillVelocity)) break;
  }
  // What speed the step limit leaves is spent: the push is the displacement, eased out below. Kept, it
  // would keep the object blending, and its actor pushed, for good.
  m_v3Velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_v3LastPosition = displacement;
  // Only x and y are eased; the z of the displacement stays in m_v3LastPosition.
  m_xPushingPosition.Setup(0.0f, displacement.x, kPushSeconds);
  m_yPushingPosition.Setup(0.0f, displacement.y, kPushSeconds);
  if (m_pActorInstance && IObjectManager::ms_ObjManager)
    IObjectManager::ms_ObjManager->AdjustCollisionWithOtherObjects(m_pActorInstance);
}

void CPhysicsObject::SetLastPosition(const D3DXVECTOR3& position, float duration) {
  m_v3LastPosition = position;
  // Both curves start again from 0, so what was left of an earlier push is dropped.
  m_xPushingPosition.Setup(0.0f, position.x, duration);
  m_yPushingPosition.Setup(0.0f, position.y, duration);
}

void CPhysicsObject::Update(float elapsed) {
  // A curve that has ended is left alone, and its change stays 0, so the owner can go on adding it
  // each frame.
  if (m_xPushingPosition.isPlaying()) m_xPushingPosition.Interpolate(elapsed);
  if (m_yPushingPosition.isPlaying()) m_yPushingPosition.Interpolate(elapsed);
}

bool CPhysicsObject::isBlending() const {
  // IncreaseExternalForce leaves the velocity at 0 on both of its ways out, so between pushes the
  // curves decide.
  return D3DXVec3Length(&m_v3Velocity) != 0.0f || m_xPushingPosition.isPlaying() ||
         m_yPushingPosition.isPlaying();
}
