// Collision shapes bound to the actor and its tests: moving spheres against each other, against static
// objects and actors, along a push, and under the picking ray.
#include <algorithm>
#include <cmath>

#include "ActorInstance.h"
#include "BackgroundInterface.h"
#include "CollisionInstance.h"
#include "GraphicBase.h"
#include "NerimTrace.h"

namespace actor_instance_collision {

// A pushed or walking actor moves at most this far in a frame against others.
constexpr float kMaxAdjustedMovement = 5.0f;
// This is compared with squared lengths, so a new range must be entered as its square: 1000 units
// would be 1000000.
constexpr float kActorTestDistanceSq = 640000.0f;  // 800 units
constexpr BYTE kNoActorCollisionAttribute = 4;
// A push of 100 units is looked at every 2 units.
constexpr int kBlendingSteps = 50;

inline float LengthSqXY(const D3DXVECTOR3& v) {
  return v.x * v.x + v.y * v.y;
}

inline bool IsZero(const D3DXVECTOR3& v) {
  return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Only shortens: (6, 8, 0) has length 10 and, cut to 5, becomes (3, 4, 0). A zero vector fails the
// comparison, so the division never sees a zero length.
inline void CutTo(D3DXVECTOR3* v, float length) {
  const float squared = D3DXVec3LengthSq(v);
  if (squared > length * length) *v *= length / std::sqrt(squared);
}

// A sphere's motion approaches the other's centre: its centre is not farther from it than it was.
inline bool Approaches(const CDynamicSphereInstance& sphere, const CDynamicSphereInstance& other) {
  // Equal distances count as approaching, so a sphere that did not move still blocks on contact.
  // Both distances are taken on the ground plane to the other's current centre, which leaves the
  // other's own motion out.
  return LengthSqXY(sphere.v3Position - other.v3Position) <=
         LengthSqXY(sphere.v3LastPosition - other.v3Position);
}

// The mover's sphere slid by an adjustment, the movement kept within its frame limit.
inline void ApplyAdjustment(const D3DXVECTOR3& adjust, D3DXVECTOR3* movement,
                            CDynamicSphereInstance* sphere) {
  *movement += adjust;
  // The sphere moves along with the movement, so the next obstacle is tested against the place
  // already corrected.
  sphere->v3Position += adjust;
  if (!IsZero(adjust) && D3DXVec3Length(movement) > kMaxAdjustedMovement) {
    // Once the movement is shortened, the sphere's end is rebuilt from its start. A movement of 7
    // is cut to 5, and the sphere must then end 5 from its last position, not 7.
    CutTo(movement, kMaxAdjustedMovement);
    sphere->v3Position = sphere->v3LastPosition + *movement;
  }
}

}  // namespace actor_instance_collision

// Tests the whole paths of two spheres, from last to current position. Boxes around the paths rule
// out distant pairs cheaply before the segment test. Time plays no part: paths that cross count as
// a hit even if the spheres pass the crossing at different moments.
bool DetectCollisionDynamicSphereVSDynamicSphere(const CDynamicSphereInstance& a,
                                                 const CDynamicSphereInstance& b) {
  for (int axis = 0; axis < 3; ++axis) {
    const float aLow = std::min(a.v3Position[axis], a.v3LastPosition[axis]) - a.fRadius;
    const float aHigh = std::max(a.v3Position[axis], a.v3LastPosition[axis]) + a.fRadius;
    const float bLow = std::min(b.v3Position[axis], b.v3LastPosition[axis]) - b.fRadius;
    const float bHigh = std::max(b.v3Position[axis], b.v3LastPosition[axis]) + b.fRadius;
    if (bHigh < aLow || aHigh < bLow) return false;
  }
  D3DXVECTOR3 pa, pb;
  IntersectLineSegments(a.v3LastPosition, a.v3Position, b.v3LastPosition, b.v3Position, pa, pb);
  const D3DXVECTOR3 gap = pa - pb;
  const float reach = a.fRadius + b.fRadius;
  // Touching counts as a hit: radii 30 and 20 with a gap of 50 give 2500 on both sides.
  return reach * reach >= D3DXVec3LengthSq(&gap);
}

bool DetectCollisionDynamicZCylinderVSDynamicZCylinder(const CDynamicSphereInstance& a,
                                                       const CDynamicSphereInstance& b) {
  // Height is dropped on copies, so the callers' spheres keep their z.
  CDynamicSphereInstance flatA = a, flatB = b;
  flatA.v3Position.z = flatA.v3LastPosition.z = 0.0f;
  flatB.v3Position.z = flatB.v3LastPosition.z = 0.0f;
  return DetectCollisionDynamicSphereVSDynamicSphere(flatA, flatB);
}

void CActorInstance::__InitializeCollisionData() {
  m_canSkipCollision = FALSE;
}

// Sets up a shape's spheres with their radii only; the centres come from UpdatePointInstance or
// UpdateAdvancingPointInstance, which must run before the spheres are tested. The collision data
// is kept by pointer and has to outlive the instance.
bool CActorInstance::CreateCollisionInstancePiece(DWORD part, const NRaceData::SAttachingData* attaching,
                                                  SCollisionPointInstance* out) {
  if (!attaching || !out || !attaching->pCollisionData) return false;
  out->c_pCollisionData = attaching->pCollisionData;
  out->dwModelIndex = part;
  out->isAttached = FALSE;
  out->dwBoneIndex = 0;
  if (attaching->isAttaching) {
    out->isAttached = TRUE;
    int bone = 0;
    if (FindBoneIndex(static_cast<int>(part), attaching->strAttachingBoneName.c_str(), &bone))
      out->dwBoneIndex = static_cast<DWORD>(bone);
  }
  // Cleared first so that a reused instance stays in step with SphereDataVector: the updates pair
  // both vectors by index.
  out->SphereInstanceVector.clear();
  for (const CSphereCollisionInstance& sphere : attaching->pCollisionData->SphereDataVector) {
    CDynamicSphereInstance instance;
    instance.fRadius = sphere.GetAttribute().fRadius;
    out->SphereInstanceVector.push_back(instance);
  }
  return true;
}

// On failure the matrix still holds the actor's transform. The updates ignore the result and rely
// on this to place the spheres at the actor.
bool CActorInstance::__GetPointInstanceMatrix(const SCollisionPointInstance& instance,
                                              D3DXMATRIX* matrix) const {
  *matrix = *GetTransform();
  if (!instance.isAttached) return true;
  D3DXMATRIX* composite = nullptr;
  D3DXMATRIX* bone = nullptr;
  const int part = static_cast<int>(instance.dwModelIndex), index = static_cast<int>(instance.dwBoneIndex);
  if (!GetCompositeBoneMatrix(part, index, &composite) || !GetBoneMatrix(part, index, &bone)) return false;
  // The axes come from the composite matrix, the position from the bone's own matrix.
  D3DXMATRIX frame = *composite;
  frame._41 = bone->_41;
  frame._42 = bone->_42;
  frame._43 = bone->_43;
  D3DXMatrixMultiply(matrix, &frame, GetTransform());
  return true;
}

// Defending spheres sweep from where the previous call left them to where they are now. A second
// call without any motion between would shrink that path to a point.
void CActorInstance::UpdatePointInstance() {
  for (SCollisionPointInstance& instance : m_DefendingPointInstanceList) {
    D3DXMATRIX matrix;
    __GetPointInstanceMatrix(instance, &matrix);
    const size_t count =
        std::min(instance.SphereInstanceVector.size(), instance.c_pCollisionData->SphereDataVector.size());
    for (size_t i = 0; i < count; ++i) {
      CDynamicSphereInstance& sphere = instance.SphereInstanceVector[i];
      D3DXVECTOR3 centre;
      D3DXVec3TransformCoord(
          &centre, &instance.c_pCollisionData->SphereDataVector[i].GetAttribute().v3Position, &matrix);
      // The old centre must be saved before it is overwritten, or the path is lost.
      sphere.v3LastPosition = sphere.v3Position;
      sphere.v3Position = centre;
    }
  }
}

// Body spheres look ahead, unlike the defending ones: the path starts at the present place and
// ends where this frame's movement would bring the sphere. The collision tests can thus answer
// before the actor has moved.
void CActorInstance::UpdateAdvancingPointInstance() {
  if (m_pkHorse) m_pkHorse->UpdateAdvancingPointInstance();
  const D3DXVECTOR3& movement = GetMovementVectorRef();
  for (SCollisionPointInstance& instance : m_BodyPointInstanceList) {
    // A shape on a part without a controller is skipped, and its spheres keep the positions they
    // had.
    if (instance.dwModelIndex >= m_LODControllerVector.size()) {
      TraceError(
          "CActorInstance::UpdateAdvancingPointInstance - rInstance.dwModelIndex=%d >= "
          "m_LODControllerVector.size()=%d",
          static_cast<int>(instance.dwModelIndex), static_cast<int>(m_LODControllerVector.size()));
      continue;
    }
    if (!m_LODControllerVector[instance.dwModelIndex]) {
      TraceError(
          "CActorInstance::UpdateAdvancingPointInstance - m_LODControllerVector[rInstance.dwModelIndex=%d] "
          "is NULL",
          static_cast<int>(instance.dwModelIndex));
      continue;
    }
    D3DXMATRIX matrix;
    __GetPointInstanceMatrix(instance, &matrix);
    const size_t count =
        std::min(instance.SphereInstanceVector.size(), instance.c_pCollisionData->SphereDataVector.size());
    for (size_t i = 0; i < count; ++i) {
      CDynamicSphereInstance& sphere = instance.SphereInstanceVector[i];
      D3DXVECTOR3 centre;
      D3DXVec3TransformCoord(
          &centre, &instance.c_pCollisionData->SphereDataVector[i].GetAttribute().v3Position, &matrix);
      sphere.v3LastPosition = centre;
      sphere.v3Position = centre + movement;
    }
  }
}

void CActorInstance::AdjustDynamicCollisionMovement(const CActorInstance* other) {
  if (!other) return;
  // A rider is carried by the horse, so the movement and spheres corrected here are those of the
  // last horse in the chain.
  CActorInstance* mover = __GetLastHorse();
  if (mover->isAttacking()) return;
  // These are not slid around: the movement is blocked outright. An actor that is a stone and also
  // a Zididoro egg is the exception and takes the sliding path below.
  if (other->IsDoor() || other->m_eActorType == TYPE_BUILDING || other->IsObject() ||
      (other->IsStone() && !other->IsZididoroEgg())) {
    mover->BlockMovement();
    return;
  }
  // Held by reference, so each correction lands in the mover's movement and the next sphere starts
  // from the corrected value.
  D3DXVECTOR3& movement = mover->m_v3Movement;
  actor_instance_collision::CutTo(&movement, actor_instance_collision::kMaxAdjustedMovement);
  for (SCollisionPointInstance& mine : mover->m_BodyPointInstanceList) {
    for (CDynamicSphereInstance& sphere : mine.SphereInstanceVector) {
      for (const SCollisionPointInstance& theirs : other->m_BodyPointInstanceList) {
        if (theirs.SphereInstanceVector.empty()) continue;
        // Only the first sphere of each of the other's shapes acts as an obstacle.
        const CDynamicSphereInstance& obstacle = theirs.SphereInstanceVector.front();
        // A sphere that does not reach into the obstacle is not moved: the shape's answer is 0.
        const D3DXVECTOR3 gap = sphere.v3Position - obstacle.v3Position;
        const float reach = sphere.fRadius + obstacle.fRadius;
        // Spheres that merely touch are left alone, while the swept test counts touching as a hit.
        if (D3DXVec3LengthSq(&gap) >= reach * reach) continue;
        // A temporary static sphere at the obstacle's place lets the adjustment for static shapes
        // serve for an actor as well.
        CSphereCollisionInstance shape;
        shape.GetAttribute().v3Position = obstacle.v3Position;
        shape.GetAttribute().fRadius = obstacle.fRadius;
        actor_instance_collision::ApplyAdjustment(shape.OnGetCollisionMovementAdjust(sphere), &movement,
                                                  &sphere);
      }
    }
  }
}

// Corrections add up over the spheres, and the limit is applied again after each one that is not
// zero. AvoidObject calls this only after a hit.
void CActorInstance::__AdjustCollisionMovement(const CGraphicObjectInstance* object) {
  CActorInstance* mover = __GetLastHorse();
  D3DXVECTOR3& movement = mover->m_v3Movement;
  if (actor_instance_collision::IsZero(movement)) return;
  actor_instance_collision::CutTo(&movement, actor_instance_collision::kMaxAdjustedMovement);
  for (SCollisionPointInstance& mine : mover->m_BodyPointInstanceList)
    for (CDynamicSphereInstance& sphere : mine.SphereInstanceVector)
      actor_instance_collision::ApplyAdjustment(object->GetCollisionMovementAdjust(sphere), &movement,
                                                &sphere);
}

bool CActorInstance::__TestObjectCollision(const CGraphicObjectInstance* object) const {
  // Mounted, the horse's spheres, movement and skip flag decide, and the rider's own are not
  // looked at.
  if (m_pkHorse) return m_pkHorse->__TestObjectCollision(object);
  if (m_canSkipCollision || actor_instance_collision::IsZero(m_v3Movement)) return false;
  for (const SCollisionPointInstance& mine : m_BodyPointInstanceList)
    for (const CDynamicSphereInstance& sphere : mine.SphereInstanceVector)
      if (object->MovementCollisionDynamicSphere(sphere)) return true;
  return false;
}

// True means that a collision was found and the movement corrected, not that the way is free.
// IsBlockObject asks the same question but leaves the movement alone.
bool CActorInstance::AvoidObject(const CGraphicObjectInstance& object) {
  if (&object == this) return false;
  if (!__TestObjectCollision(&object)) return false;
  __AdjustCollisionMovement(&object);
  return true;
}

bool CActorInstance::IsBlockObject(const CGraphicObjectInstance& object) {
  return &object != this && __TestObjectCollision(&object);
}

// The cheap refusals come first: state, ground attribute, distance. Then the first pair of spheres
// in contact decides alone: if it is moving apart the answer is false, and no further pair is
// tried.
bool CActorInstance::TestActorCollision(CActorInstance& other) {
  if (other.IsDead() || other.IsNPC()) return false;
  if (IBackground* background = FindBackground()) {
    const D3DXVECTOR3& position = other.NEW_GetCurPixelPositionRef();
    if (background->IsAttrOn(position.x, position.y, actor_instance_collision::kNoActorCollisionAttribute))
      return false;
  }
  const D3DXVECTOR3 gap = m_x3Pos - other.m_x3Pos;
  if (D3DXVec3LengthSq(&gap) > actor_instance_collision::kActorTestDistanceSq) return false;

  // This actor's choice picks the list for both sides, so defending spheres meet defending spheres
  // and body meets body.
  const bool defending = __UsesDefendingSpheres();
  const TCollisionPointInstanceList& mine =
      defending ? m_DefendingPointInstanceList : m_BodyPointInstanceList;
  const TCollisionPointInstanceList& theirs =
      defending ? other.m_DefendingPointInstanceList : other.m_BodyPointInstanceList;
  for (const SCollisionPointInstance& a : mine)
    for (const CDynamicSphereInstance& sphere : a.SphereInstanceVector)
      for (const SCollisionPointInstance& b : theirs)
        for (const CDynamicSphereInstance& obstacle : b.SphereInstanceVector)
          if (DetectCollisionDynamicSphereVSDynamicSphere(sphere, obstacle))
            return actor_instance_collision::Approaches(sphere, obstacle);
  return false;
}

// Like TestActorCollision, but for a push: the distance is measured from the blending position,
// and each sphere is tried along the displacement instead of its stored path.
bool CActorInstance::TestPhysicsBlendingCollision(CActorInstance& other) {
  if (other.IsDead()) return false;
  D3DXVECTOR3 blending;
  GetBlendingPosition(&blending);
  const D3DXVECTOR3 gap = other.m_x3Pos - blending;
  if (D3DXVec3LengthSq(&gap) > actor_instance_collision::kActorTestDistanceSq) return false;

  const bool defending = __UsesDefendingSpheres();
  TCollisionPointInstanceList& mine = defending ? m_DefendingPointInstanceList : m_BodyPointInstanceList;
  const TCollisionPointInstanceList& theirs =
      defending ? other.m_DefendingPointInstanceList : other.m_BodyPointInstanceList;
  D3DXVECTOR3 displacement;
  m_PhysicsObject.GetLastPosition(&displacement);
  for (SCollisionPointInstance& a : mine) {
    for (CDynamicSphereInstance& sphere : a.SphereInstanceVector) {
      // Each sphere is swept along the push and put back as it was, whatever the sweep finds.
      const CDynamicSphereInstance saved = sphere;
      const D3DXVECTOR3 start = sphere.v3Position;
      sphere.v3LastPosition = start;
      // The sweep grows from the start in steps so that contact is judged before the sphere passes
      // the obstacle. Take a start at 0, an obstacle at 50, radii of 10 and a push of 200: step 8
      // ends at 32, touches, and 18 is nearer than 50, so it approaches. The full sweep would end
      // 150 away and look like leaving.
      for (int step = 1; step <= actor_instance_collision::kBlendingSteps; ++step) {
        sphere.v3Position =
            start + displacement * (static_cast<float>(step) / actor_instance_collision::kBlendingSteps);
        for (const SCollisionPointInstance& b : theirs)
          for (const CDynamicSphereInstance& obstacle : b.SphereInstanceVector)
            if (DetectCollisionDynamicSphereVSDynamicSphere(sphere, obstacle)) {
              // Must be worked out before the sphere is restored, since it reads the swept
              // positions.
              const bool approaches = actor_instance_collision::Approaches(sphere, obstacle);
              sphere = saved;
              return approaches;
            }
      }
      sphere = saved;
    }
  }
  return false;
}

bool CActorInstance::TestCollisionWithDynamicSphere(const CDynamicSphereInstance& other) {
  for (const SCollisionPointInstance& mine : m_BodyPointInstanceList)
    for (const CDynamicSphereInstance& sphere : mine.SphereInstanceVector)
      if (DetectCollisionDynamicSphereVSDynamicSphere(sphere, other)) return true;
  return false;
}

// Tests the picking ray against each defending sphere through the discriminant of the ray and
// sphere equation, in a form that needs a direction of unit length. UpdatePointInstance must have
// placed the spheres.
bool CActorInstance::IntersectDefendingSphere() {
  const D3DXVECTOR3& start = CGraphicBase::ms_Ray.start;
  const D3DXVECTOR3& direction = CGraphicBase::ms_Ray.direction;
  for (const SCollisionPointInstance& instance : m_DefendingPointInstanceList)
    for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector) {
      // With the centre 100 along the ray and 30 beside it, m has squared length 10900 and o
      // squared is 10000. A radius of 40 gives 10000 - 9300 = 700, a hit; a radius of 20 gives
      // -500, a miss.
      const D3DXVECTOR3 m = start - sphere.v3Position;
      const float o = D3DXVec3Dot(&direction, &m);
      // Spheres behind the ray's start count too.
      if (o * o - (D3DXVec3LengthSq(&m) - sphere.fRadius * sphere.fRadius) >= 0.0f) return true;
    }
  return false;
}
