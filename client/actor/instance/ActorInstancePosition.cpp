// Positions in both axes, the movement of a frame from root motion, the transform and deform steps,
// walking and running.
#include "ActorInstance.h"
#include "NerimTrace.h"

namespace actor_instance_position {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kWalkBlendSeconds = 0.15f;

}  // namespace actor_instance_position

void CActorInstance::__InitializePositionData() {
  m_x3Pos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_kPPosCur = m_kPPosSrc = m_kPPosDst = m_kPPosAtk = m_kPPosLast = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_bNeedUpdateCollision = FALSE;
  m_dwShakeTime = 0;
  __InitializeMovement();
}

void CActorInstance::__InitializeMovement() {
  m_v3Movement = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// Takes world axes. The horse gets the same position, so that rider and horse do not drift apart.
void CActorInstance::SetPixelPosition(const D3DXVECTOR3& position) {
  __SetTreePosition(position.x, position.y, position.z);
  if (m_pkHorse) m_pkHorse->SetPixelPosition(position);
  m_x3Pos = position;
  m_bNeedUpdateCollision = TRUE;
}

void CActorInstance::SetCurPixelPosition(const D3DXVECTOR3& position) {
  // Server axes become world axes by negating y: (100, 200) is stored as (100, -200).
  SetPixelPosition(D3DXVECTOR3(position.x, -position.y, position.z));
}

void CActorInstance::GetPixelPosition(D3DXVECTOR3* position) {
  *position = m_x3Pos;
}

const D3DXVECTOR3& CActorInstance::NEW_GetCurPixelPositionRef() {
  // The reference returned is to a member that the next call rewrites, so a caller that needs the
  // value for longer must copy it.
  m_kPPosCur = D3DXVECTOR3(m_x3Pos.x, -m_x3Pos.y, m_x3Pos.z);
  return m_kPPosCur;
}

// Gives the place where a running push will end, in server axes; without a push that is the
// current position.
const D3DXVECTOR3& CActorInstance::NEW_GetLastPixelPositionRef() {
  D3DXVECTOR3 end;
  GetBlendingPosition(&end);
  m_kPPosLast = D3DXVECTOR3(end.x, -end.y, end.z);
  return m_kPPosLast;
}

// Follows the chain of horses down to the actor that has none, which is this actor itself when it
// is not mounted.
CActorInstance* CActorInstance::__GetLastHorse() {
  CActorInstance* actor = this;
  while (actor->m_pkHorse) actor = actor->m_pkHorse;
  return actor;
}

const CActorInstance* CActorInstance::__GetLastHorse() const {
  const CActorInstance* actor = this;
  while (actor->m_pkHorse) actor = actor->m_pkHorse;
  return actor;
}

// Turns the motion's own displacement into world movement. When mounted, the horse's motion
// supplies it and the horse collects it, but the rider's m_rotation gives the heading; on foot it
// is m_fAdvancingRotation. A mover in MOTION_WAIT adds nothing.
void CActorInstance::AccumulationMovement() {
  if (IsTree()) return;
  CActorInstance* mover = m_pkHorse ? m_pkHorse : this;
  const float rotation = m_pkHorse ? m_rotation : m_fAdvancingRotation;
  if (mover->__GetCurrentMotionIndex() == MOTION_WAIT) return;
  D3DXMATRIX placement;
  D3DXMatrixRotationZ(&placement, rotation * actor_instance_position::kDegreesToRadians);
  mover->UpdateTransform(&placement, mover->GetAverageSecondElapsed());
  // The fourth row of a D3DX matrix holds the translation, here the step already turned to the
  // heading. It is added, not assigned, so that a push from PhysicsProcess in the same frame is
  // kept.
  mover->m_v3Movement += D3DXVECTOR3(placement._41, placement._42, placement._43);
}

// Tells only about movement not yet spent: INSTANCEBASE_Transform sets it back to 0, so the answer
// depends on when in the frame it is asked.
bool CActorInstance::IsMovement() const {
  if (m_pkHorse && m_pkHorse->IsMovement()) return true;
  return m_v3Movement.x != 0.0f || m_v3Movement.y != 0.0f || m_v3Movement.z != 0.0f;
}

// Passes down to the last horse, the same actor whose movement GetMovementVectorRef returns.
void CActorInstance::BlockMovement() {
  if (m_pkHorse) {
    m_pkHorse->BlockMovement();
    return;
  }
  m_v3Movement = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

const D3DXVECTOR3& CActorInstance::GetMovementVectorRef() const {
  return __GetLastHorse()->m_v3Movement;
}

void CActorInstance::INSTANCEBASE_Transform() {
  // The horse goes first, because the rider takes over the position the horse reaches in this
  // frame.
  if (m_pkHorse) {
    m_pkHorse->SetSpeedFactor(m_fSpeedFactor);
    m_pkHorse->INSTANCEBASE_Transform();
    m_x3Pos = m_pkHorse->m_x3Pos;
    m_bNeedUpdateCollision = TRUE;
  }
  Update();
  // A rider's own movement, such as a push, comes on top of the horse's position. Under paralysis
  // the movement is not saved up: the next line clears it either way, which also keeps it from
  // being applied twice.
  if (!IsParalysis()) m_x3Pos += m_v3Movement;
  __InitializeMovement();
  // The position must be final by now, since the transform, the attached instances and the
  // bounding sphere that follow are updated after it.
  SetPosition(m_x3Pos);
  Transform();
  UpdateAttachingInstances();
  UpdatePointInstance();
  ShakeProcess();
  UpdateBoundingSphere();
  UpdateAttribute();
}

void CActorInstance::INSTANCEBASE_Deform() {
  Deform();
  TraceProcess();
}

void CActorInstance::SetMaterialColor(DWORD argb) {
  if (m_pkHorse) m_pkHorse->SetMaterialColor(argb);
  // Only the colour changes and the stored alpha byte stays: 0x80FFFFFF given 0xFF102030 becomes
  // 0x80102030.
  m_dwMtrlColor = (m_dwMtrlColor & 0xFF000000u) | (argb & 0x00FFFFFFu);
}

// ---- walking and running

void CActorInstance::Move() {
  SetLoopMotion(m_isWalking ? MOTION_WALK : MOTION_RUN, actor_instance_position::kWalkBlendSeconds,
                m_fMovSpd);
}

void CActorInstance::SetWalkMode() {
  m_isWalking = TRUE;
  // Only a running actor changes its motion at once; otherwise the flag waits for the next Move.
  if (__GetCurrentMotionIndex() == MOTION_RUN)
    SetLoopMotion(MOTION_WALK, actor_instance_position::kWalkBlendSeconds, m_fMovSpd);
}

void CActorInstance::SetRunMode() {
  m_isWalking = FALSE;
  if (__GetCurrentMotionIndex() == MOTION_WALK)
    SetLoopMotion(MOTION_RUN, actor_instance_position::kWalkBlendSeconds, m_fMovSpd);
}

void CActorInstance::SetMoveSpeed(float speed) {
  if (speed == m_fMovSpd) return;
  m_fMovSpd = speed;
  // An actor that is not walking or running only stores the speed, which Move uses later. A moving
  // one has its motion cleared and started again through MOTION_WAIT at the new speed.
  if (!__IsMoveMotion()) return;
  __ClearMotion();
  SetLoopMotion(MOTION_WAIT, actor_instance_position::kWalkBlendSeconds, 1.0f);
  SetLoopMotion(m_isWalking ? MOTION_WALK : MOTION_RUN, actor_instance_position::kWalkBlendSeconds, speed);
}
