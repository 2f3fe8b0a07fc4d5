/*
 * Keeps eye, target and up as the source values and derives directions, angles, matrices and
 * collision rays from them in SetViewMatrix, which must run after each change. The ground is the
 * x-y plane and height is z. Input methods only store pending amounts; Update turns the eye, then
 * zooms, then checks the terrain, so the collision test sees the frame's final position. The lock
 * is tested in the methods that move the camera, not in SetViewMatrix.
 */
#include "Camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AbstractBackground.h"

// Update clamps the distance to these two limits; SetDistance and Zoom do not.
float CCamera::CAMERA_MIN_DISTANCE = 200.0f;
float CCamera::CAMERA_MAX_DISTANCE = 2500.0f;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kEpsilon = FLT_EPSILON;

float AcosDegrees(float cosine) {
  // Rounding can push the cosine of a unit vector just past 1, where acos returns not-a-number.
  return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kRadiansToDegrees;
}

// v normalised when it is longer than the epsilon, otherwise the fallback.
D3DXVECTOR3 NormalizedOr(const D3DXVECTOR3& v, const D3DXVECTOR3& fallback) {
  const float length = D3DXVec3Length(&v);
  return length > kEpsilon ? v / length : fallback;
}

bool IsNumber(const D3DXVECTOR3& v) {
  return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z);
}

// A ray from start along direction for length; a direction of length 0 stays 0.
CRay MakeRay(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float length) {
  CRay ray;
  ray.start = start;
  D3DXVec3Normalize(&ray.direction, &direction);
  ray.length = std::max(length, 0.0f);
  ray.end = start + ray.direction * ray.length;
  return ray;
}

IAbstractBackground* Background() {
  return IAbstractBackground::ms_singleton;
}

}  // namespace

void CCamera::SetCameraMaxDistance(float distance) {
  CAMERA_MAX_DISTANCE = distance;
}

CCamera::CCamera() : m_v3Eye(0.0f, 0.1f, 1.0f), m_v3Target(0.0f, 0.0f, 0.0f), m_v3Up(0.0f, 1.0f, 0.0f) {
  // Fills the view vectors, matrices and rays, which have no initial values of their own.
  SetViewMatrix();
}

// ---- placing --------------------------------------------------------------------------------------

void CCamera::SetViewParams(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& up) {
  if (m_bLock) return;
  m_v3Eye = eye;
  // An eye exactly on the y = 0 plane is nudged off it.
  if (m_v3Eye.y == 0.0f) m_v3Eye.y = 0.1f;
  m_v3Target = target;
  m_v3Up = up;
  SetViewMatrix();
}

void CCamera::SetEye(const D3DXVECTOR3& eye) {
  if (m_bLock) return;
  m_v3Eye = eye;
  SetViewMatrix();
}

void CCamera::SetTarget(const D3DXVECTOR3& target) {
  if (m_bLock) return;
  m_v3Target = target;
  SetViewMatrix();
}

void CCamera::Shift(const D3DXVECTOR3& delta) {
  if (m_bLock) return;
  m_v3Eye += delta;
  m_v3Target += delta;
  SetViewMatrix();
}

void CCamera::Move(const D3DXVECTOR3& delta) {
  Shift(delta);
}

void CCamera::MoveAlongCross(float distance) {
  D3DXVECTOR3 cross;
  D3DXVec3Normalize(&cross, &m_v3Cross);
  Shift(cross * distance);
}

void CCamera::MoveFront(float distance) {
  // Dropping z keeps the step level at any pitch. A view straight up or down leaves a zero vector,
  // and the camera stays put.
  const D3DXVECTOR3 ground(m_v3View.x, m_v3View.y, 0.0f);
  D3DXVECTOR3 front;
  D3DXVec3Normalize(&front, &ground);
  Shift(front * distance);
}

void CCamera::MoveVertical(float distance) {
  Shift(D3DXVECTOR3(0.0f, 0.0f, distance));
}

void CCamera::ScaleEyeDistance(float factor) {
  // A camera whose eye sits on its target has no direction to scale along: an infinite or
  // undefined factor would turn the eye into not-a-number.
  if (m_bLock || factor == 1.0f || !std::isfinite(factor)) return;
  m_v3Eye = m_v3Target + (m_v3Eye - m_v3Target) * factor;
  SetViewMatrix();
}

void CCamera::Zoom(float factor) {
  ScaleEyeDistance(factor);
}

void CCamera::SetDistance(float distance) {
  // Going from 1000 to 800 gives a factor of 0.8. A current distance of 0 gives a factor that
  // ScaleEyeDistance rejects.
  ScaleEyeDistance(distance / m_fDistance);
}

void CCamera::RotateEyeAroundTarget(float pitchDegrees, float rollDegrees) {
  if (m_bLock) return;
  // The total pitch stays within -80..80 degrees.
  if (m_fPitch + pitchDegrees > 80.0f) pitchDegrees = 80.0f - m_fPitch;
  // The request is trimmed, not refused: at pitch 70 a turn of 20 becomes 10.
  if (m_fPitch + pitchDegrees < -80.0f) pitchDegrees = -80.0f - m_fPitch;

  D3DXMATRIX pitch, roll, rotation;
  // The pitch turns about the camera's own cross axis and must come first, since that axis is out
  // of date once the roll about world z has been applied.
  D3DXMatrixRotationAxis(&pitch, &m_v3Cross, pitchDegrees * kDegreesToRadians);
  D3DXMatrixRotationZ(&roll, -rollDegrees * kDegreesToRadians);
  D3DXMatrixMultiply(&rotation, &pitch, &roll);

  const D3DXVECTOR3 offset = m_v3Eye - m_v3Target;
  D3DXVECTOR3 turned;
  D3DXVec3TransformCoord(&turned, &offset, &rotation);
  m_v3Eye = m_v3Target + turned;
  // Starting again from world z keeps sideways tilt from building up; SetViewMatrix then makes up
  // perpendicular to the view.
  m_v3Up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  SetViewMatrix();

  // The roll keeps the turn just made until the next re-derivation.
  m_fRoll += rollDegrees;
  if (m_fRoll > 360.0f)
    m_fRoll -= 360.0f;
  else if (m_fRoll < -360.0f)
    m_fRoll += 360.0f;
}

void CCamera::SetViewMatrix() {
  D3DXVECTOR3 v = m_v3Target - m_v3Eye;
  D3DXVECTOR2 ground(v.x, v.y);
  if (!IsNumber(v)) {
    v = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    ground = D3DXVECTOR2(0.0f, 0.0f);
  }

  // The roll is the angle of the view's ground direction from the +y axis.
  D3DXVECTOR2 heading;
  D3DXVec2Normalize(&heading, &ground);
  // The arc cosine covers only 0 to 180, so the sign comes from x: a heading along +x is 90 and
  // along -x is -90. A vertical view has no heading and ends up at 90.
  m_fRoll = AcosDegrees(heading.y);
  if (heading.x < 0.0f) m_fRoll = -m_fRoll;

  const float distance = D3DXVec3Length(&v);
  m_fDistance = std::isnan(distance) ? 0.0f : distance;
  m_v3View = m_fDistance > kEpsilon ? v / m_fDistance : D3DXVECTOR3(0.0f, 0.0f, 1.0f);

  D3DXVECTOR3 cross, up;
  // Looking along +y with z up gives a cross of -x, so a positive MoveAlongCross goes to the
  // viewer's left. When up and view are parallel the product vanishes and the x axis stands in.
  D3DXVec3Cross(&cross, &m_v3Up, &m_v3View);
  m_v3Cross = NormalizedOr(cross, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
  D3DXVec3Cross(&up, &m_v3View, &m_v3Cross);
  m_v3Up = NormalizedOr(up, D3DXVECTOR3(0.0f, 1.0f, 0.0f));

  // The z of a unit up vector is the cosine of its tilt. The sign makes pitch positive when the
  // camera looks down and negative when it looks up.
  m_fPitch = AcosDegrees(m_v3Up.z);
  if (std::isnan(m_fPitch)) m_fPitch = 0.0f;
  if (m_v3View.z > 0.0f) m_fPitch = -m_fPitch;

  D3DXMatrixLookAtRH(&m_matView, &m_v3Eye, &m_v3Target, &m_v3Up);
  const float determinant = D3DXMatrixDeterminant(&m_matView);
  // A singular or undefined view matrix has no inverse to compute, so the identity is used.
  if (std::isnan(determinant) || std::fabs(determinant) < kEpsilon)
    D3DXMatrixIdentity(&m_matInverseView);
  else
    D3DXMatrixInverse(&m_matInverseView, nullptr, &m_matView);
  m_matBillboard = m_matInverseView;
  // Without the translation row the matrix only turns a quad towards the camera and does not move
  // it.
  m_matBillboard._41 = m_matBillboard._42 = m_matBillboard._43 = 0.0f;

  const float r = m_fCollisionRadius;
  // At radius 50 this ray reaches 100 along the camera's own down direction, not straight down in
  // the world.
  m_kEyeToGroundRay = MakeRay(m_v3Eye, -m_v3Up, 2.0f * r);
  // Ends r below the eye.
  const D3DXVECTOR3 towardEye = (m_v3Eye - m_v3Target) - r * m_v3Up;
  m_kTargetToEyeRay = MakeRay(m_v3Target, towardEye, D3DXVec3Length(&towardEye));
}

// ---- input ------------------------------------------------------------------------------------------

void CCamera::Wheel(int delta) {
  if (m_bLock) return;
  // A new step replaces the pending zoom instead of adding to it.
  m_fPendingZoom = m_fResistance * static_cast<float>(delta);
}

void CCamera::BeginDrag(int x, int y) {
  if (m_bLock) return;
  m_bDrag = true;
  m_ptAnchor = {x, y};
  m_fDragX = m_fDragY = 0.0f;
}

bool CCamera::Drag(int x, int y, POINT* cursor) {
  if (m_bLock) return false;
  if (!m_bDrag) {
    m_ptAnchor = {x, y};
    if (cursor) *cursor = m_ptAnchor;
    return false;
  }
  float dy = m_fResistance * static_cast<float>(y - m_ptAnchor.y);
  const float dx = m_fResistance * static_cast<float>(x - m_ptAnchor.x);
  // The totals take the movement before the downward limit below, so a blocked pull still counts
  // as a drag in EndDrag.
  m_fDragY += dy;
  m_fDragX += dx;
  // With the eye on the ground the camera may not be pulled further down.
  if (m_iCameraState == CAMERA_STATE_CANTGODOWN && dy < 0.0f) dy = 0.0f;
  m_fPendingRoll = dx;
  m_fPendingPitch = dy;
  if (cursor) *cursor = m_ptAnchor;
  return true;
}

bool CCamera::IsDraging() const {
  return !m_bLock && m_bDrag;
}

bool CCamera::EndDrag() {
  if (m_bLock) return false;
  m_bDrag = false;
  // The sums are signed and scaled by the resistance. At 0.3, a net 3 pixels make 0.9 and count as
  // a click, while 4 make 1.2 and count as a drag.
  const bool moved = std::sqrt(m_fDragX * m_fDragX + m_fDragY * m_fDragY) >= 1.0f;
  m_fDragX = m_fDragY = 0.0f;
  return moved;
}

void CCamera::SetCameraState(int state) {
  // Setting the same state again must not overwrite the previous one.
  if (state == m_iCameraState) return;
  m_iPreviousCameraState = m_iCameraState;
  m_iCameraState = state;
}

// ---- per frame --------------------------------------------------------------------------------------

void CCamera::Update() {
  RotateEyeAroundTarget(m_fPendingPitch, m_fPendingRoll);
  // A positive pending zoom brings the eye closer: distance 300 with 150 pending would be 150 and
  // is held at 200.
  SetDistance(std::clamp(m_fDistance - m_fPendingZoom, CAMERA_MIN_DISTANCE, CAMERA_MAX_DISTANCE));
  if (m_bProcessTerrainCollision) ProcessTerrainCollision();

  // Input decays over a few frames instead of stopping at once.
  for (float* pending : {&m_fPendingRoll, &m_fPendingZoom, &m_fPendingPitch}) {
    *pending *= 0.5f;
    // Dropping the tail ends the motion: a pending 10 is applied as 10, 5, 2.5 and 1.25, then
    // 0.625 becomes 0.
    if (std::fabs(*pending) < 1.0f) *pending = 0.0f;
  }

  // Rises from 100 at the maximum distance to 150 at the minimum, replacing any value given to
  // SetTargetHeight.
  m_fTargetHeight =
      (CAMERA_MAX_DISTANCE - m_fDistance) * 50.0f / (CAMERA_MAX_DISTANCE - CAMERA_MIN_DISTANCE) + 100.0f;
}

void CCamera::ProcessTerrainCollision() {
  IAbstractBackground* background = Background();
  const float reach = 2.0f * m_fCollisionRadius;
  D3DXVECTOR3 point;

  // Terrain between the target and the eye: lift the eye above the ground behind it.
  if (background && background->GetPickingPointWithRayOnlyTerrain(m_kTargetToEyeRay, &point)) {
    SetCameraState(CAMERA_STATE_CANTGODOWN);
    // Samples the ground 2r from the eye along its down direction, then places the eye 2r along up
    // from there. With up vertical, radius 50 and ground at 500, the eye goes to 600.
    const float height = background->GetHeight(std::floor(m_v3Eye.x - reach * m_v3Up.x),
                                               std::floor(m_v3Eye.y - reach * m_v3Up.y));
    const D3DXVECTOR3 lifted(m_v3Eye.x, m_v3Eye.y, height + reach * m_v3Up.z);
    // The eye is only raised here. SetEye also rebuilds the rays, so the next test starts from the
    // lifted eye.
    if (lifted.z > m_v3Eye.z) SetEye(lifted);
  } else {
    SetCameraState(CAMERA_STATE_NORMAL);
  }

  // Terrain just under the eye: keep it 2r away.
  if (background && background->GetPickingPointWithRayOnlyTerrain(m_kEyeToGroundRay, &point)) {
    SetCameraState(CAMERA_STATE_CANTGODOWN);
    const D3DXVECTOR3 gap = m_v3Eye - point;
    if (D3DXVec3Length(&gap) < reach) SetEye(point + reach * m_v3Up);
  } else {
    SetCameraState(CAMERA_STATE_NORMAL);
  }
}
