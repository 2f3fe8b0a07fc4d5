// Turning: set at once or blended along the short way round, mirrored on the horse.
#include <cmath>

#include "ActorInstance.h"
#include "AngleHelpers.h"

namespace actor_instance_rotation {

constexpr float kLookAtSeconds = 0.3f;

}  // namespace actor_instance_rotation

void CActorInstance::__InitializeRotationData() {
  m_rotation = m_rotBegin = m_rotEnd = 0.0f;
  m_rotEndTime = m_rotBlendStartTime = m_rotBlendTime = 0.0f;
  m_fAdvancingRotation = 0.0f;
  m_rotX = m_rotY = 0.0f;
}

void CActorInstance::SetRotation(float rotation) {
  if (m_pkHorse) m_pkHorse->SetRotation(rotation);
  // With begin and end equal and the end time at 0, a running blend is cancelled and
  // RotationProcess keeps to this angle.
  m_rotation = m_rotBegin = m_rotEnd = rotation;
  m_rotEndTime = m_rotBlendStartTime = m_rotBlendTime = 0.0f;
  m_bNeedUpdateCollision = TRUE;
}

void CActorInstance::BlendRotation(float target, float duration) {
  // The horse is told before the early return, because it may still have to turn when the rider
  // already faces the target.
  if (m_pkHorse) m_pkHorse->BlendRotation(target, duration);
  if (m_rotation == target) return;
  const float now = GetLocalTime();
  // Whole turns are dropped, since GetInterpolatedRotation allows for one crossing of 0 only: 725
  // starts as 5.
  m_rotBegin = std::fmod(m_rotation, 360.0f);
  m_rotEnd = target;
  m_rotBlendTime = duration;
  m_rotBlendStartTime = now;
  m_rotEndTime = now + duration;
}

void CActorInstance::SetAdvancingRotation(float rotation) {
  if (m_pkHorse) m_pkHorse->SetAdvancingRotation(rotation);
  m_fAdvancingRotation = rotation;
}

void CActorInstance::SetXYRotation(float x, float y) {
  if (m_pkHorse) m_pkHorse->SetXYRotation(x, y);
  m_rotX = x;
  m_rotY = y;
}

void CActorInstance::RotationProcess() {
  if (m_pkHorse) m_pkHorse->RotationProcess();
  const float now = GetLocalTime();
  if (now < m_rotEndTime) {
    // Halfway from 350 to 10 this gives 360, not 180. With a duration of 0 the end time equals the
    // start time, so this division is not reached.
    m_rotation = GetInterpolatedRotation(m_rotBegin, m_rotEnd, (now - m_rotBlendStartTime) / m_rotBlendTime);
    // The heading used by AccumulationMovement follows the turn, so an actor on foot walks in a
    // curve while it blends.
    m_fAdvancingRotation = m_rotation;
  } else {
    // Ends exactly on the target, whatever the last frame's share was.
    m_rotation = m_rotEnd;
  }
  if (m_rotX != 0.0f || m_rotY != 0.0f)
    CGraphicObjectInstance::SetRotation(m_rotX, m_rotY, m_rotation);
  else
    CGraphicObjectInstance::SetRotation(m_rotation);
}

void CActorInstance::LookAt(float x, float y) {
  // Both points are in world axes, as GetDegreeFromPosition2 expects.
  BlendRotation(GetDegreeFromPosition2(m_x3Pos.x, m_x3Pos.y, x, y), actor_instance_rotation::kLookAtSeconds);
}

void CActorInstance::LookAt(CActorInstance* other) {
  if (other) LookAt(other->m_x3Pos.x, other->m_x3Pos.y);
}
