// Pushes: the physics object's slide added to each frame's movement, the server's pushes with their
// knock-down, and where a running push ends.
#include <cmath>

#include "ActorInstance.h"
#include "PhysicsWorld.h"

namespace actor_instance_physics {

constexpr int kPushProbes = 100;
constexpr float kServerPushSeconds = 1.0f;
// A longer push (whole units) knocks the actor down.
constexpr float kKnockDownLength = 150.0f;

}  // namespace actor_instance_physics

// Update has to run first, because the two getters report the change of the last step. The slide
// goes into m_v3Movement, not the position, so it takes effect when INSTANCEBASE_Transform spends
// the movement and is dropped there during paralysis.
void CActorInstance::PhysicsProcess() {
  m_PhysicsObject.Update(GetSecondElapsed());
  m_v3Movement += D3DXVECTOR3(m_PhysicsObject.GetXMovement(), m_PhysicsObject.GetYMovement(), 0.0f);
}

void CActorInstance::SetBlendingPosition(const D3DXVECTOR3& position, float duration) {
  // The push is stored relative to the current position, and z stays 0 so that the slide is flat.
  m_PhysicsObject.SetLastPosition(D3DXVECTOR3(position.x - m_x3Pos.x, position.y - m_x3Pos.y, 0.0f),
                                  duration);
}

void CActorInstance::ResetBlendingPosition() {
  m_PhysicsObject.Initialize();
}

void CActorInstance::GetBlendingPosition(D3DXVECTOR3* position) {
  if (!IsPushing()) {
    *position = m_x3Pos;
    return;
  }
  D3DXVECTOR3 displacement;
  m_PhysicsObject.GetLastPosition(&displacement);
  *position = m_x3Pos + displacement;
}

void CActorInstance::TEMP_Push(int x, int y) {
  IPhysicsWorld* world = IPhysicsWorld::ms_pWorld;
  if (!world) return;
  const D3DXVECTOR3 start = m_x3Pos;
  // The arguments are in server axes, so y changes sign here.
  const D3DXVECTOR3 target(static_cast<float>(x), -static_cast<float>(y), start.z);
  const D3DXVECTOR3 way = target - start;
  // The probes run from 0/100 to 99/100 of the way, so the start is tested and the target itself
  // is not. On a way of 200 units they lie 2 units apart, the last at 198.
  for (int k = 0; k < actor_instance_physics::kPushProbes; ++k) {
    if (world->isPhysicalCollision(start + way * (static_cast<float>(k) / 100.0f))) {
      // A blocked probe also ends a push that was already running.
      ResetBlendingPosition();
      return;
    }
  }
  SetBlendingPosition(target, actor_instance_physics::kServerPushSeconds);
  if (IsResistFallen() || IsUsingSkill()) return;
  // The length is cut to whole units first: 150.9 counts as 150 and leaves the actor standing, 151
  // knocks it down.
  if (std::trunc(D3DXVec3Length(&way)) > actor_instance_physics::kKnockDownLength) {
    InterceptOnceMotion(MOTION_DAMAGE_FLYING, 0.1f, 0, 1.0f);
    PushOnceMotion(MOTION_STAND_UP, 0.1f, 1.0f);
  }
}
