/*
 * Turns the collision records of a model into world-space shapes and tests a moving sphere against
 * them. BuildCollisionInstance takes an instance from the pool of its kind and copies the geometry
 * into it, so an object that moves needs new instances; OnDestroy gives the instance back to that
 * same pool. Each shape answers three questions: whether the sphere meets it, whether the movement
 * is blocked, and which push-back to apply. Spheres and cylinders share SideAdjust for the last,
 * while the two boxes share a horizontal test and give no push-back.
 */
#include "CollisionInstance.h"

#include <algorithm>
#include <cmath>

#include "Pool.h"
#include "Screen.h"
#include "StateManager.h"
#include "VectorOps.h"

namespace {

// One pool for each concrete class. OnDestroy must free into the pool that BuildCollisionInstance
// allocated from.
CDynamicPool<CPlaneCollisionInstance> gs_pci;
CDynamicPool<CSphereCollisionInstance> gs_sci;
CDynamicPool<CCylinderCollisionInstance> gs_cci;
CDynamicPool<CAABBCollisionInstance> gs_aci;
CDynamicPool<COBBCollisionInstance> gs_oci;

const D3DXVECTOR3 kZero(0.0f, 0.0f, 0.0f);

using collision_ops::Cross;
using collision_ops::Dot;

float LengthSq(const D3DXVECTOR3& v) {
  return Dot(v, v);
}

float LengthSqXY(const D3DXVECTOR3& v) {
  return v.x * v.x + v.y * v.y;
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  D3DXVec3Normalize(&out, &v);
  return out;
}

D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &v, &m);
  return out;
}

float Clamp01(float value) {
  return std::min(std::max(value, 0.0f), 1.0f);
}

// The squared distance from a point to the segment from..to.
float DistanceSqToSegment(const D3DXVECTOR3& point, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  const D3DXVECTOR3 s = to - from;
  const D3DXVECTOR3 w = point - from;
  const float u = Dot(w, s);
  // Also catches a segment of no length, where u is 0, so the division below never meets a zero
  // ss.
  if (u <= 0.0f) return LengthSq(point - from);
  const float ss = LengthSq(s);
  if (u >= ss) return LengthSq(point - to);
  // The cross product's length is the distance times the segment's length. From (0,0,0) to
  // (10,0,0) with the point (4,3,0): 900 / 100 = 9, a distance of 3.
  return LengthSq(Cross(w, s)) / ss;
}

// The push-back along the horizontal perpendicular of the movement that brings a sphere whose
// squared distance to the shape is g to the distance h.
D3DXVECTOR3 SideAdjust(const CDynamicSphereInstance& s, const D3DXVECTOR3& toCentre, float g, float h) {
  const D3DXVECTOR3 v = s.v3Position - s.v3LastPosition;
  // The movement turned a quarter in the XY plane, so the push leaves the height alone. For a
  // sphere that did not move, n and k are zero, and with g below h * h the function ends in no
  // push.
  const D3DXVECTOR3 n(v.y, -v.x, 0.0f);
  const float k = Dot(toCentre, n);
  const float disc = k * k - 4.0f * (h * h - g);
  if (disc <= 0.0f) return kZero;
  const float root = std::sqrt(disc);
  const float t1 = (k - root) * 0.5f;
  const float t2 = (k + root) * 0.5f;
  // Both callers pass g below h * h, so root does not exceed |k| and both roots carry the sign of
  // k. The one nearer zero is taken, and the push points away from the centre.
  const float t = (std::fabs(t2) < std::fabs(t1) ? t2 : t1) * 0.5f;
  return n * t;
}

// Texture factor opaque white around a debug drawing.
class CDebugDraw {
 public:
  // Render functions hold one of these as a local, so the state comes back when they return.
  CDebugDraw() { CStateManager::Instance().SaveRenderState(D3DRS_TEXTUREFACTOR, 0xffffffff); }
  ~CDebugDraw() { CStateManager::Instance().RestoreRenderState(D3DRS_TEXTUREFACTOR); }
};

// The shape's half extents as given, ordered corners from two transformed points.
void OrderCorners(D3DXVECTOR3& low, D3DXVECTOR3& high) {
  // Copies, because low is overwritten before high is worked out from both.
  const D3DXVECTOR3 a = low, b = high;
  low = D3DXVECTOR3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  high = D3DXVECTOR3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

}  // namespace

void IntersectLineSegments(const D3DXVECTOR3& a0, const D3DXVECTOR3& a1, const D3DXVECTOR3& b0,
                           const D3DXVECTOR3& b1, D3DXVECTOR3& pa, D3DXVECTOR3& pb) {
  const D3DXVECTOR3 dA = a1 - a0;
  const D3DXVECTOR3 dB = b1 - b0;
  const float a = LengthSq(dA);
  const float c = LengthSq(dB);
  const float b = Dot(dA, dB);
  const D3DXVECTOR3 u = b0 - a0;

  // The lengths are squared, so 0.01 stands for a length of 0.1. Leaving here also keeps the
  // divisions by a and c below away from zero.
  if (a < 0.01f) {
    pa = a0;
    pb = c < 0.01f ? b0 : b0 + dB * Clamp01(Dot(a0 - b0, dB) / c);
    return;
  }
  if (c < 0.01f) {
    pb = b0;
    pa = a0 + dA * Clamp01(Dot(u, dA) / a);
    return;
  }
  const float den = a * c - b * b;
  // den is a * c times the squared sine of the angle between the segments, so short segments reach
  // this branch as well as nearly parallel ones.
  if (std::fabs(den) < 0.1f) {
    // Both ends of B are projected onto A and the middle of the clamped range is taken. With A
    // from (0,0) to (10,0) and B from (4,3) to (14,3) these are 0.4 and 1, the middle is 0.7, and
    // the points are (7,0) and (7,3).
    const float sA = Clamp01(Dot(u, dA) / a);
    const float sB = Clamp01(Dot(b1 - a0, dA) / a);
    pa = a0 + dA * ((sA + sB) * 0.5f);
    pb = b0 + dB * Clamp01(Dot(pa - b0, dB) / c);
    return;
  }
  // The closest points of the two endless lines; s follows from t, so t has to come first.
  const float t = (b * Dot(u, dA) - a * Dot(u, dB)) / den;
  const float s = (b * t + Dot(u, dA)) / a;
  pa = a0 + dA * s;
  pb = b0 + dB * t;
  const bool sInside = s >= 0.0f && s <= 1.0f;
  const bool tInside = t >= 0.0f && t <= 1.0f;
  if (sInside && tInside) return;
  // The parameter that left its segment is clamped and the other point found again by projection.
  // For A from (0,0) to (10,0) and B from (12,5) to (12,-5), s is 1.2, so pa becomes (10,0) and pb
  // (12,0). When both are outside, s is the one clamped first.
  if (!sInside) {
    pa = a0 + dA * Clamp01(s);
    pb = b0 + dB * Clamp01(Dot(pa - b0, dB) / c);
  } else {
    pb = b0 + dB * Clamp01(t);
    pa = a0 + dA * Clamp01(Dot(pb - a0, dA) / a);
  }
}

// Gives null for a missing argument, for COLLISION_TYPE_BOX and for an unknown type, so callers
// have to check. A returned instance stays out of its pool until its OnDestroy runs.
CBaseCollisionInstance* CBaseCollisionInstance::BuildCollisionInstance(const CStaticCollisionData* data,
                                                                       const D3DXMATRIX* objectMatrix) {
  if (!data || !objectMatrix) return nullptr;
  const D3DXMATRIX& m = *objectMatrix;
  const D3DXVECTOR3& p = data->v3Position;
  const D3DXVECTOR3 d(data->fDimensions[0], data->fDimensions[1], data->fDimensions[2]);

  switch (data->dwType) {
    case CStaticCollisionData::COLLISION_TYPE_PLANE: {
      CPlaneCollisionInstance* instance = gs_pci.Alloc();
      TPlaneData& plane = instance->GetAttribute();
      plane.v3Position = TransformCoord(p, m);

      D3DXMATRIX rotation, translation, shapeToWorld;
      D3DXMatrixRotationQuaternion(&rotation, &data->quatRotation);
      D3DXMatrixTranslation(&translation, p.x, p.y, p.z);
      // With row vectors the leftmost matrix acts first: the quad turns about its own centre,
      // moves to its place in the model, and then follows the object. Another order would swing it
      // round the model's origin.
      shapeToWorld = rotation * translation * m;
      // A plane's dimensions are full lengths and are halved here, whereas the boxes below use
      // theirs as half extents.
      const float hx = d.x * 0.5f, hy = d.y * 0.5f;
      // Corners 0 and 3 lie diagonally opposite, and 1 and 2 each share an edge with both. The
      // normal and the edge vectors below depend on this order.
      const D3DXVECTOR3 local[4] = {D3DXVECTOR3(-hx, -hy, 0.0f), D3DXVECTOR3(hx, -hy, 0.0f),
                                    D3DXVECTOR3(-hx, hy, 0.0f), D3DXVECTOR3(hx, hy, 0.0f)};
      for (int i = 0; i < 4; ++i) plane.v3QuadPosition[i] = TransformCoord(local[i], shapeToWorld);

      const D3DXVECTOR3& a = plane.v3QuadPosition[0];
      const D3DXVECTOR3& b = plane.v3QuadPosition[1];
      const D3DXVECTOR3& c = plane.v3QuadPosition[2];
      const D3DXVECTOR3& dd = plane.v3QuadPosition[3];
      plane.v3Normal = Normalized(Cross(Normalized(b - a), Normalized(c - a)));
      // Each edge normal lies in the plane, across its edge, turned towards the quad's other corner.
      const auto inward = [&](const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& other) {
        D3DXVECTOR3 e = Cross(plane.v3Normal, Normalized(to - from));
        if (Dot(e, other - from) < 0.0f) e = -e;
        return e;
      };
      // Vectors 0 and 1 belong to the edges that meet in corner 0, vectors 2 and 3 to those that
      // meet in corner 3. OnCollisionDynamicSphere measures from the same corners, so the two
      // places must change together.
      plane.v3InsideVector[0] = inward(a, b, c);
      plane.v3InsideVector[1] = inward(a, c, b);
      plane.v3InsideVector[2] = inward(dd, b, c);
      plane.v3InsideVector[3] = inward(dd, c, b);
      return instance;
    }
    case CStaticCollisionData::COLLISION_TYPE_SPHERE: {
      CSphereCollisionInstance* instance = gs_sci.Alloc();
      // The matrix moves the centre but does not scale the radius.
      instance->GetAttribute().v3Position = TransformCoord(p, m);
      instance->GetAttribute().fRadius = d.x;
      return instance;
    }
    case CStaticCollisionData::COLLISION_TYPE_CYLINDER: {
      CCylinderCollisionInstance* instance = gs_cci.Alloc();
      // The position is the foot of the cylinder. The axis runs from there straight up the world's
      // z by fHeight, however the object is turned.
      instance->GetAttribute().v3Position = TransformCoord(p, m);
      instance->GetAttribute().fRadius = d.x;
      instance->GetAttribute().fHeight = d.y;
      return instance;
    }
    case CStaticCollisionData::COLLISION_TYPE_AABB: {
      CAABBCollisionInstance* instance = gs_aci.Alloc();
      TBoxData& box = instance->GetAttribute();
      // Two opposite corners are carried over. With p at the origin and d = (3,1,2), a quarter
      // turn about z gives (1,-3,-2) and (-1,3,2), which are then ordered to (-1,-3,-2) and
      // (1,3,2).
      box.v3Min = TransformCoord(p - d, m);
      box.v3Max = TransformCoord(p + d, m);
      // A turned object or a negative dimension swaps corners; the clamps need low <= high.
      OrderCorners(box.v3Min, box.v3Max);
      return instance;
    }
    case CStaticCollisionData::COLLISION_TYPE_OBB: {
      COBBCollisionInstance* instance = gs_oci.Alloc();
      TOBBData& box = instance->GetAttribute();
      // The extents stay unturned around the world-space centre, and the matrix is kept beside
      // them for TestPoint.
      const D3DXVECTOR3 centre = (TransformCoord(p - d, m) + TransformCoord(p + d, m)) * 0.5f;
      box.v3Min = centre - d;
      box.v3Max = centre + d;
      OrderCorners(box.v3Min, box.v3Max);
      box.matRot = m;
      // TestPoint sends offsets from the centre through this matrix; a translation left in it
      // would shift them by the object's position.
      box.matRot._41 = 0.0f;
      box.matRot._42 = 0.0f;
      box.matRot._43 = 0.0f;
      box.matRot._44 = 1.0f;
      return instance;
    }
    default:
      return nullptr;
  }
}

// ---- sphere

void CSphereCollisionInstance::OnDestroy() {
  gs_sci.Free(this);
}

void CSphereCollisionInstance::Render(D3DFILLMODE fillMode) {
  CDebugDraw draw;
  CScreen::RenderSphere(nullptr, m_attribute.v3Position.x, m_attribute.v3Position.y, m_attribute.v3Position.z,
                        m_attribute.fRadius, fillMode);
}

// Tests the whole stretch from the last position to the current one, so a fast sphere cannot jump
// over the shape. Mere touching does not count: radii 2 and 1 need a squared distance below 9.
bool CSphereCollisionInstance::OnCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  const float reach = m_attribute.fRadius + s.fRadius;
  return DistanceSqToSegment(m_attribute.v3Position, s.v3LastPosition, s.v3Position) < reach * reach;
}

bool CSphereCollisionInstance::OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  if (!OnCollisionDynamicSphere(s)) return false;
  // Only a movement towards the centre is blocked, so a sphere caught inside can walk out.
  return LengthSqXY(s.v3Position - m_attribute.v3Position) <
         LengthSqXY(s.v3LastPosition - m_attribute.v3Position);
}

// The distance includes height here, unlike the cylinder's. The early return keeps SideAdjust to
// spheres that overlap.
D3DXVECTOR3 CSphereCollisionInstance::OnGetCollisionMovementAdjust(const CDynamicSphereInstance& s) const {
  const float g = LengthSq(s.v3Position - m_attribute.v3Position);
  const float h = m_attribute.fRadius + s.fRadius;
  if (g >= h * h) return kZero;
  return SideAdjust(s, s.v3Position - m_attribute.v3Position, g, h);
}

// ---- cylinder

void CCylinderCollisionInstance::OnDestroy() {
  gs_cci.Free(this);
}

void CCylinderCollisionInstance::Render(D3DFILLMODE fillMode) {
  CDebugDraw draw;
  CScreen::RenderCylinder(nullptr, m_attribute.v3Position.x, m_attribute.v3Position.y,
                          m_attribute.v3Position.z + m_attribute.fHeight * 0.5f, m_attribute.fRadius,
                          m_attribute.fHeight, fillMode);
}

bool CCylinderCollisionInstance::CollideAxis(const CDynamicSphereInstance& s) const {
  const D3DXVECTOR3& base = m_attribute.v3Position;
  const D3DXVECTOR3 top(base.x, base.y, base.z + m_attribute.fHeight);
  D3DXVECTOR3 onAxis, onMove;
  IntersectLineSegments(base, top, s.v3LastPosition, s.v3Position, onAxis, onMove);
  const float reach = m_attribute.fRadius + s.fRadius;
  // Touching counts here, unlike for the sphere shape. Beyond the ends of the axis the nearest
  // point is the end itself, which rounds the cylinder off there.
  return LengthSq(onMove - onAxis) <= reach * reach;
}

bool CCylinderCollisionInstance::OnCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  const D3DXVECTOR3& base = m_attribute.v3Position;
  // Only the current height is asked, and cheaply, before the segment test.
  if (s.v3Position.z + s.fRadius < base.z || s.v3Position.z - s.fRadius > base.z + m_attribute.fHeight)
    return false;
  return CollideAxis(s);
}

// Works in two passes. The first blocks a movement that meets the cylinder and ends nearer to its
// axis. A long one can pass through and end farther away than it began, so movements of at least
// two radii are then walked in steps.
bool CCylinderCollisionInstance::OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  const D3DXVECTOR3& base = m_attribute.v3Position;
  const float r = s.fRadius;
  const float height = m_attribute.fHeight;
  const bool heightGate = !(s.v3Position.z + r < base.z || s.v3Position.z - r > base.z + height);
  if (heightGate && CollideAxis(s) && LengthSqXY(s.v3Position - base) < LengthSqXY(s.v3LastPosition - base))
    return true;

  // The step count divides by r, so a sphere with practically no radius has only the first pass.
  if (r <= 0.0001f) return false;
  const D3DXVECTOR3 movement = s.v3Position - s.v3LastPosition;
  const float length = std::sqrt(LengthSq(movement));
  if (length < 2.0f * r) return false;
  // int(2 x length / r) positions, at most kMaxMovementSteps, spread evenly up to the current one.
  // Each step tests the stretch walked since the previous one, so that the steps together cover the
  // whole movement however few of them there are.
  const double wanted = std::floor(2.0 * length / r);
  // A position or radius that is not a number leaves no step count: such a sphere meets nothing.
  if (std::isnan(wanted)) return false;
  // A radius of 50 and a movement of 500 ask for 20 steps. The limit is applied before the cast,
  // because a double too large for int has no defined conversion. As length is at least 2 * r,
  // wanted is at least 4.
  const int steps = wanted > kMaxMovementSteps ? kMaxMovementSteps : static_cast<int>(wanted);
  const D3DXVECTOR3 top(base.x, base.y, base.z + height);
  const float reach = m_attribute.fRadius + r;
  D3DXVECTOR3 previous = s.v3LastPosition;
  for (int i = 1; i <= steps; ++i) {
    const D3DXVECTOR3 q = s.v3LastPosition + movement * (static_cast<float>(i) / static_cast<float>(steps));
    // previous moves on before the continue below, so a skipped step does not lengthen the stretch
    // that the next one tests.
    const D3DXVECTOR3 from = previous;
    previous = q;
    if (s.v3Position.z + r < q.z || s.v3Position.z - r > q.z + height) continue;
    D3DXVECTOR3 onAxis, onStep;
    IntersectLineSegments(base, top, from, q, onAxis, onStep);
    // A hit in this pass blocks without asking whether the movement approaches the axis.
    if (LengthSq(onStep - onAxis) <= reach * reach) return true;
  }
  return false;
}

D3DXVECTOR3 CCylinderCollisionInstance::OnGetCollisionMovementAdjust(const CDynamicSphereInstance& s) const {
  const D3DXVECTOR3 toCentre = s.v3Position - m_attribute.v3Position;
  // Height is left out, matching SideAdjust, whose perpendicular has no z and so ignores
  // toCentre.z.
  const float g = LengthSqXY(toCentre);
  const float h = m_attribute.fRadius + s.fRadius;
  if (g >= h * h) return kZero;
  return SideAdjust(s, toCentre, g, h);
}

// ---- plane quad

void CPlaneCollisionInstance::OnDestroy() {
  gs_pci.Free(this);
}

void CPlaneCollisionInstance::Render(D3DFILLMODE) {
  CDebugDraw draw;
  CScreen::RenderBar3d(m_attribute.v3QuadPosition);
}

bool CPlaneCollisionInstance::OnCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  const TPlaneData& p = m_attribute;
  const float r = s.fRadius;
  const float dP = Dot(p.v3Normal, s.v3Position - p.v3Position);
  const float dL = Dot(p.v3Normal, s.v3LastPosition - p.v3Position);
  // A change of side catches a sphere that jumped the plane: with radius 1 and distances 5 and
  // then -4, neither position is within reach, yet the plane was crossed.
  const bool crossed = (dP > 0.0f && dL < 0.0f) || (dP < 0.0f && dL > 0.0f);
  if (!crossed && std::fabs(dP) > r) return false;
  const D3DXVECTOR3& a = p.v3QuadPosition[0];
  const D3DXVECTOR3& d = p.v3QuadPosition[3];
  // The edge vectors point inwards, so comparing with -r rather than 0 widens the quad by the
  // radius on all four sides.
  return Dot(s.v3Position - a, p.v3InsideVector[0]) > -r && Dot(s.v3Position - a, p.v3InsideVector[1]) > -r &&
         Dot(s.v3Position - d, p.v3InsideVector[2]) > -r && Dot(s.v3Position - d, p.v3InsideVector[3]) > -r;
}

bool CPlaneCollisionInstance::OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  if (!OnCollisionDynamicSphere(s)) return false;
  const float dP = Dot(m_attribute.v3Normal, s.v3Position - m_attribute.v3Position);
  const float dL = Dot(m_attribute.v3Normal, s.v3LastPosition - m_attribute.v3Position);
  // Only a movement that ends nearer to the plane is blocked, so a sphere in contact may back off
  // or slide along it at an equal distance.
  return std::fabs(dP) < std::fabs(dL);
}

D3DXVECTOR3 CPlaneCollisionInstance::OnGetCollisionMovementAdjust(const CDynamicSphereInstance& s) const {
  const D3DXVECTOR3 v = s.v3Position - s.v3LastPosition;
  const float h = Dot(m_attribute.v3Normal, v);
  // A movement along the plane has no crossing to go back to, and h is the divisor below.
  if (std::fabs(static_cast<double>(h)) <= 0.0001) return kZero;
  const float t = -Dot(m_attribute.v3Normal, s.v3Position - m_attribute.v3Position) / h;
  const D3DXVECTOR3 side = m_attribute.v3Normal * s.fRadius;
  // v * t returns the sphere to the plane along its own path, and side then sets it one radius off
  // on the side it came from. With the plane at z = 0, normal (0,0,1), radius 2 and a move from z
  // 5 to -1, the parts are 1 and 2, ending at z 2.
  return h >= 0.0f ? v * t - side : v * t + side;
}

// ---- axis-aligned box

namespace {

// Clamping finds the rectangle's nearest point, and a point inside is at distance 0. For a square
// from 0 to 10, (13,14) is 3 and 4 off, so a radius of 5 just touches. Height plays no part, and
// low must not exceed high, as std::clamp requires.
bool WithinXY(const D3DXVECTOR3& q, const D3DXVECTOR3& low, const D3DXVECTOR3& high, float r) {
  const float dx = std::clamp(q.x, low.x, high.x) - q.x;
  const float dy = std::clamp(q.y, low.y, high.y) - q.y;
  return dx * dx + dy * dy <= r * r;
}

}  // namespace

void CAABBCollisionInstance::OnDestroy() {
  gs_aci.Free(this);
}

void CAABBCollisionInstance::Render(D3DFILLMODE) {
  CDebugDraw draw;
  CScreen::RenderCube(m_attribute.v3Min.x, m_attribute.v3Min.y, m_attribute.v3Min.z, m_attribute.v3Max.x,
                      m_attribute.v3Max.y, m_attribute.v3Max.z);
}

bool CAABBCollisionInstance::OnCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  return WithinXY(s.v3Position, m_attribute.v3Min, m_attribute.v3Max, s.fRadius) ||
         WithinXY(s.v3LastPosition, m_attribute.v3Min, m_attribute.v3Max, s.fRadius);
}

bool CAABBCollisionInstance::OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  // Contact alone blocks; the direction of the movement is not asked, as it is for the sphere and
  // plane shapes.
  return OnCollisionDynamicSphere(s);
}

D3DXVECTOR3 CAABBCollisionInstance::OnGetCollisionMovementAdjust(const CDynamicSphereInstance&) const {
  // No push-back comes from a box, so a caller cannot tell from this result whether there was
  // contact.
  return kZero;
}

// ---- oriented box

void COBBCollisionInstance::OnDestroy() {
  gs_oci.Free(this);
}

void COBBCollisionInstance::Render(D3DFILLMODE) {
  CDebugDraw draw;
  CScreen::RenderCube(m_attribute.v3Min.x, m_attribute.v3Min.y, m_attribute.v3Min.z, m_attribute.v3Max.x,
                      m_attribute.v3Max.y, m_attribute.v3Max.z, m_attribute.matRot);
}

bool COBBCollisionInstance::TestPoint(const D3DXVECTOR3& q, float r) const {
  const D3DXVECTOR3 centre = (m_attribute.v3Min + m_attribute.v3Max) * 0.5f;
  // Only the offset from the centre is turned, so the centre itself stays in place.
  const D3DXVECTOR3 turned = centre + TransformCoord(q - centre, m_attribute.matRot);
  return WithinXY(turned, m_attribute.v3Min, m_attribute.v3Max, r);
}

bool COBBCollisionInstance::OnCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  return TestPoint(s.v3Position, s.fRadius) || TestPoint(s.v3LastPosition, s.fRadius);
}

bool COBBCollisionInstance::OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& s) const {
  return OnCollisionDynamicSphere(s);
}

D3DXVECTOR3 COBBCollisionInstance::OnGetCollisionMovementAdjust(const CDynamicSphereInstance&) const {
  return kZero;
}

// Belongs after the last OnDestroy, since that still hands its instance to one of these pools.
void DestroyCollisionInstanceSystem() {
  gs_pci.Destroy();
  gs_sci.Destroy();
  gs_cci.Destroy();
  gs_aci.Destroy();
  gs_oci.Destroy();
}
