/*
 * Flies one projectile: it is aimed once in Create, then each Update steers it, moves it, places
 * its effects and trails, and tests the path just covered for a hit. The tests run in a fixed
 * order (range, target, other actors, background), and the first that ends the flight or uses up a
 * pierce returns at once. Update returns false when the flight is over; Delete then releases the
 * effects, the trails and the target. The script data is shared and not owned, so it must outlive
 * the projectile.
 */
#include "FlyingInstance.h"

#include <cmath>

#include "ActorInstanceInterface.h"
#include "CullingManager.h"
#include "EffectHelpers.h"
#include "EffectManager.h"
#include "EffectRandom.h"
#include "FlyEventHandler.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingManager.h"
#include "FlyingRangeFunctors.h"
#include "Pool.h"
#include "Utils.h"

namespace {

CDynamicPool<CFlyingInstance> g_flyingInstancePool;

constexpr float kPi = 3.1415927f;

float Radians(float degrees) {
  return degrees * (kPi / 180.0f);
}

// D3DX order: the result turns by a first and then by b. The order of the arguments matters
// throughout this code.
D3DXQUATERNION Multiply(const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
  D3DXQUATERNION out;
  D3DXQuaternionMultiply(&out, &a, &b);
  return out;
}

// D3DX applies roll about z first, then pitch about x, then yaw about y.
D3DXQUATERNION YawPitchRollDegrees(float yaw, float pitch, float roll) {
  D3DXQUATERNION out;
  D3DXQuaternionRotationYawPitchRoll(&out, Radians(yaw), Radians(pitch), Radians(roll));
  return out;
}

float LengthSq(const D3DXVECTOR3& v) {
  return D3DXVec3Dot(&v, &v);
}

// The unit vector of v; false for a zero (or non-finite) vector, which has no direction.
bool Direction(const D3DXVECTOR3& v, D3DXVECTOR3* out) {
  const float length = std::sqrt(LengthSq(v));
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  *out = v / length;
  return true;
}

// The squared distance from t to the segment from n to o.
float SegmentDistanceSq(const D3DXVECTOR3& t, const D3DXVECTOR3& n, const D3DXVECTOR3& o) {
  const D3DXVECTOR3 a = t - n;
  const D3DXVECTOR3 b = o - n;
  // ab tells where t projects onto the segment: at or before n, at or past o, or between them,
  // where the squared cross product over bb gives the distance to the line. For n (0,0,0), o
  // (10,0,0) and t (4,3,0), ab is 40, bb is 100 and the result is 900 / 100 = 9. A segment of no
  // length has ab = 0 and returns at the first test, so bb is not 0 in the division.
  const float ab = D3DXVec3Dot(&a, &b);
  if (ab <= 0.0f) return LengthSq(a);
  const float bb = LengthSq(b);
  if (ab >= bb) return LengthSq(t - o);
  D3DXVECTOR3 c;
  D3DXVec3Cross(&c, &a, &b);
  return LengthSq(c) / bb;
}

}  // namespace

CFlyingInstance::CFlyingInstance() = default;

// Covers an instance destroyed without passing through Delete; after Delete the list is already
// empty.
CFlyingInstance::~CFlyingInstance() {
  ClearAttachInstance();
}

CFlyingInstance* CFlyingInstance::New() {
  return g_flyingInstancePool.Alloc();
}

void CFlyingInstance::Delete(CFlyingInstance* instance) {
  if (!instance) return;
  instance->Destroy();
  g_flyingInstancePool.Free(instance);
}

void CFlyingInstance::DestroySystem() {
  g_flyingInstancePool.Destroy();
}

// Expands q * v * conjugate(q) without building a matrix. q must be of unit length, or the result
// is scaled by its squared length. The half turn (0,0,1,0) takes (1,0,0) to (-1,0,0).
D3DXVECTOR3 CFlyingInstance::Rotate(const D3DXQUATERNION& q, const D3DXVECTOR3& v) {
  const D3DXVECTOR3 u(q.x, q.y, q.z);
  D3DXVECTOR3 cross;
  D3DXVec3Cross(&cross, &u, &v);
  return (q.w * q.w - LengthSq(u)) * v + 2.0f * D3DXVec3Dot(&u, &v) * u + 2.0f * q.w * cross;
}

// The rotation that takes a to b by the smallest angle; both must be unit vectors.
D3DXQUATERNION CFlyingInstance::ShortestArc(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  if (a == b) return D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
  // s is twice the cosine of half the angle. At 90 degrees the dot product is 0, s is 1.414 and w
  // becomes 0.707. Rounding can push the dot product below -1 and make s NaN, which the negated
  // test below also catches.
  const float s = std::sqrt(2.0f * (D3DXVec3Dot(&a, &b) + 1.0f));
  // Opposite vectors (or all but): a half turn about z.
  if (!(s > 1e-6f)) return D3DXQUATERNION(0.0f, 0.0f, 1.0f, 0.0f);
  D3DXVECTOR3 axis;
  D3DXVec3Cross(&axis, &a, &b);
  return D3DXQUATERNION(axis.x / s, axis.y / s, axis.z / s, s * 0.5f);
}

// Needs a non-null data and an instance that is new or has been through Destroy: the attachments
// are appended, and the hit flag, the set of hit actors, the handler, the owner and the skill
// index are not touched here.
void CFlyingInstance::Create(CFlyingData* data, const D3DXVECTOR3& start, const CFlyTarget& target,
                             bool applyDamage) {
  m_FlyTarget = target;
  m_bTargetHitApplyDamage = applyDamage;

  m_qRot = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
  m_pData = data;
  m_v3Position = start;
  m_bAlive = true;
  m_fStartTime = NerimEffect_GameSecond();

  // The heading starts as -y. The cone angle tilts it away from that axis and the roll angle then
  // swings it around the axis. The -90 makes a roll of 0 tilt towards +z; with a cone angle of 0
  // the roll does not change the heading.
  m_qRot = YawPitchRollDegrees(data->GetRollAngle() - 90.0f, 0.0f, data->GetConeAngle());
  if (data->GetSpreading()) {
    // The mean of two even draws from -60 to 60 degrees, so small tilts come up more often than
    // large ones.
    const float tilt =
        (NerimEffect_frandom(-1.0471973f, 1.0471973f) + NerimEffect_frandom(-1.0471973f, 1.0471973f)) * 0.5f;
    const D3DXVECTOR3 zAxis(0.0f, 0.0f, 1.0f);
    D3DXQUATERNION q1;
    D3DXQuaternionRotationAxis(&q1, &zAxis, tilt);
    const D3DXVECTOR3 downY(0.0f, -1.0f, 0.0f);
    D3DXQUATERNION q2;
    D3DXQuaternionRotationAxis(&q2, &downY, NerimEffect_frandom(0.0f, 6.2831855f));
    // Tilt first, then a random turn about the heading, so the spread falls on all sides. The next
    // line puts this before the script's own rotation.
    q2 = Multiply(q1, q2);
    m_qRot = Multiply(q2, m_qRot);
  }

  m_v3LocalVelocity = m_v3Velocity = D3DXVECTOR3(0.0f, -data->GetInitialVelocity(), 0.0f);
  m_v3Accel = data->GetAccel();
  m_fRemainRange = data->GetRange();
  m_qAttachRotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);

  // Position, rotation, start time and attachment spin must be set by now, because
  // UpdateAttachInstance reads them. Calling it here gives each effect a matrix and each trail its
  // first position at the start point.
  BuildAttachInstance();
  UpdateAttachInstance();
  m_iPierceCount = data->GetPierceCount();

  D3DXVECTOR3 aim = m_FlyTarget.GetFlyTargetPosition();
  // Aims 50 units above the target's position.
  if (data->GetMaintainParallel()) aim.z += 50.0f;
  D3DXVECTOR3 direction;
  // A target at the start itself gives no direction: the projectile keeps its script's heading.
  if (Direction(aim - m_v3Position, &direction))
    m_qRot = Multiply(m_qRot, ShortestArc(D3DXVECTOR3(0.0f, -1.0f, 0.0f), direction));
  // Velocity and acceleration are both given relative to the -y heading, so both are turned by the
  // final rotation.
  m_v3Velocity = Rotate(m_qRot, m_v3LocalVelocity);
  m_v3Accel = Rotate(m_qRot, data->GetAccel());
}

// Attachments that are not effects are skipped, so a place in the list may differ from the index
// in the script; iAttachIndex keeps the latter. With a first entry of another type and a second
// that is an effect, the list holds one instance with index 1. Trails are made even when there is
// no effect manager.
void CFlyingInstance::BuildAttachInstance() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  for (size_t i = 0; i < m_pData->GetAttachDataCount(); ++i) {
    const TFlyingAttachData& attach = m_pData->GetAttachDataReference(i);
    if (attach.iType != TFlyingAttachData::TYPE_EFFECT) continue;
    const uint32_t id = CEffectManager::GetEffectID(attach.strFilename.c_str());
    TAttachEffectInstance instance;
    instance.iAttachIndex = static_cast<int>(i);
    instance.dwEffectInstanceIndex = effects ? effects->GetEmptyIndex() : 0;
    if (attach.bHasTail) {
      instance.pFlyTrace = CFlyTrace::New();
      instance.pFlyTrace->Create(attach);
    }
    if (effects) effects->CreateEffectInstance(instance.dwEffectInstanceIndex, id);
    m_vecAttachEffectInstance.push_back(instance);
  }
}

void CFlyingInstance::UpdateAttachInstance() {
  const float dt = NerimEffect_ElapsedSecond();
  const D3DXVECTOR3& spin = m_pData->GetAngularVelocity();
  // The spin adds up over the frames, scaled by elapsed time. Yaw takes y, pitch x and roll z, so
  // each component turns about its own axis.
  m_qAttachRotation = Multiply(m_qAttachRotation, YawPitchRollDegrees(spin.y * dt, spin.x * dt, spin.z * dt));
  const D3DXQUATERNION combined = Multiply(m_qAttachRotation, m_qRot);
  const float age = NerimEffect_GameSecond() - m_fStartTime;

  CEffectManager* effects = CEffectManager::ms_singleton;
  for (const TAttachEffectInstance& instance : m_vecAttachEffectInstance) {
    const TFlyingAttachData& attach =
        m_pData->GetAttachDataReference(static_cast<size_t>(instance.iAttachIndex));
    // Selects the instance that SetEffectInstanceGlobalMatrix acts on further down, so nothing in
    // between may select another.
    if (effects) effects->SelectEffectInstance(instance.dwEffectInstanceIndex);

    // How far from the projectile the effect sits, along the roll direction; fly types outside 1 to
    // 4 sit at the projectile like type 1, and a period of 0 or less does not oscillate.
    float offset = 0.0f;
    switch (attach.iFlyType) {
      case TFlyingAttachData::FLY_TYPE_AT_DISTANCE:
        offset = attach.fDistance;
        break;
      case TFlyingAttachData::FLY_TYPE_SINE_WAVE:
        // With amplitude 20 and period 2, the offset is 20 at age 0.5, 0 at age 1 and -20 at age
        // 1.5.
        if (attach.fPeriod > 0.0f) offset = attach.fAmplitude * std::sin(age * 2.0f * kPi / attach.fPeriod);
        break;
      case TFlyingAttachData::FLY_TYPE_RISING_DECAY:
        if (attach.fPeriod > 0.0f) {
          const float t = age / attach.fPeriod;
          // Rises to its peak of amplitude / e when age equals the period (about 7.4 for an
          // amplitude of 20), then dies away towards 0.
          offset = attach.fAmplitude * t * std::exp(-t);
        }
        break;
      default:
        break;
    }

    D3DXMATRIX matrix;
    D3DXVECTOR3 point = m_v3Position;
    const bool atProjectile = attach.iFlyType < TFlyingAttachData::FLY_TYPE_AT_DISTANCE ||
                              attach.iFlyType > TFlyingAttachData::FLY_TYPE_RISING_DECAY;
    // At the projectile the effect takes the flight rotation alone; the angular velocity shows
    // just on the fly types that have an offset.
    if (atProjectile) {
      D3DXMatrixRotationQuaternion(&matrix, &m_qRot);
    } else {
      const float roll = Radians(attach.fRoll);
      // A roll of 0 puts the offset along -z and a roll of 90 along -x, before the combined
      // rotation is applied.
      const D3DXVECTOR3 local(-std::sin(roll) * offset, 0.0f, -std::cos(roll) * offset);
      D3DXMatrixRotationQuaternion(&matrix, &combined);
      point += Rotate(combined, local);
    }
    // D3DX matrices keep the translation in the fourth row. It is written after the rotation call,
    // which fills the whole matrix.
    matrix._41 = point.x;
    matrix._42 = point.y;
    matrix._43 = point.z;
    if (effects) effects->SetEffectInstanceGlobalMatrix(matrix);
    // The trail follows the effect's own point, so an oscillating effect draws a wavy ribbon.
    if (instance.pFlyTrace) instance.pFlyTrace->UpdateNewPosition(point);
  }
}

// Turns the flight towards the target by a limited amount per call, whatever the frame time. Speed
// is kept, since velocity is rotated and not rebuilt.
void CFlyingInstance::AdjustDirectionForHoming(const D3DXVECTOR3& target) {
  D3DXVECTOR3 d, v;
  if (!Direction(target - m_v3Position, &d) || !Direction(m_v3Velocity, &v)) return;
  // Headings within about 1.8 degrees of each other count as aligned.
  if (LengthSq(v - d) < 0.001f) return;

  D3DXQUATERNION q = ShortestArc(v, d);
  const float limit = m_pData->GetHomingMaxAngle();
  // q.w is the cosine of half the turn and is compared with the cosine of the limit, so a limit of
  // 3 allows a turn of 6 degrees per call. A limit above 180 leaves the turn whole, and the
  // velocity points at the target at once.
  if (limit <= 180.0f) {
    const float s = std::sin(Radians(limit));
    const float c = std::cos(Radians(limit));
    if (q.w <= -0.9999f) {
      q = D3DXQUATERNION(0.0f, 0.0f, s, c);
    } else if (q.w <= 0.9999f && q.w <= c) {
      // Shrinks the axis part to length s, so that with w = c the quaternion stays of unit length.
      // For a turn of 90 degrees and a limit of 3, 0.0523 / 0.7071 gives a scale of 0.074. The
      // 0.9999 bound keeps the divisor away from 0.
      const float scale = s / std::sqrt(1.0f - q.w * q.w);
      q.x *= scale;
      q.y *= scale;
      q.z *= scale;
      q.w = c;
    }
  }
  m_v3Velocity = Rotate(q, m_v3Velocity);
  // Turned along with the velocity, so that the acceleration keeps its angle to the heading.
  m_v3Accel = Rotate(q, m_v3Accel);
  m_qRot = limit <= 180.0f ? Multiply(m_qRot, q) : Multiply(q, m_qRot);
}

bool CFlyingInstance::Update() {
  if (!m_bAlive) return false;
  const CFlyingData& data = *m_pData;

  if (data.GetHoming() && NerimEffect_GameSecond() > m_fStartTime + data.GetHomingStartTime() &&
      m_FlyTarget.IsObject())
    AdjustDirectionForHoming(m_FlyTarget.GetFlyTargetPosition());

  // The hit tests check the whole stretch from here to the new position, so a fast projectile
  // cannot jump over a target between two frames.
  const D3DXVECTOR3 oldPosition = m_v3Position;
  const float dt = NerimEffect_ElapsedSecond();
  m_v3Velocity += m_v3Accel * dt;
  // Gravity acts along the world's z whatever the heading; a negative value pulls down.
  m_v3Velocity.z += data.GetGravity() * dt;
  const D3DXVECTOR3 step = m_v3Velocity * dt;
  const float length = std::sqrt(LengthSq(step));
  // Counts the length of the path flown, not the distance from the start, so a curved flight ends
  // nearer.
  m_fRemainRange -= length;
  m_v3Position += step;

  // Done before the hit tests, so the effects and trails reach the final position even in the
  // frame that ends the flight.
  UpdateAttachInstance();

  // Not "<": a step of NaN (a velocity gone non-finite) ends the projectile here rather than never.
  if (!(m_fRemainRange >= 0.0f)) {
    // Running out of range plays no bomb effect. It is tested before the hits: with 5 left and a
    // step of 8, the projectile ends here even if the target lay within that step.
    if (m_pHandler) m_pHandler->OnExplodingOutOfRange();
    m_bAlive = false;
    return false;
  }

  const float bombRange2 = data.GetBombRange() * data.GetBombRange();
  if (m_FlyTarget.IsObject()) {
    // The flag keeps a piercing projectile from hitting its target again in later frames.
    if (!m_bTargetHitted &&
        SegmentDistanceSq(m_FlyTarget.GetFlyTargetPosition(), m_v3Position, oldPosition) < bombRange2) {
      m_bTargetHitted = 1;
      IFlyTargetableObject* object = m_FlyTarget.GetFlyTarget();
      // The target is hit once: the actor test passes over it from now on.
      if (IActorInstance* actor = dynamic_cast<IActorInstance*>(object)) m_HittedObjectSet.insert(actor);
      if (m_bTargetHitApplyDamage && object) object->OnShootDamage();
      if (m_pHandler) m_pHandler->OnExplodingAtTarget(m_dwSkillIndex);
      // With a pierce count of 2, the first two hits play the bomb effect and fly on, and the
      // third explodes. The count is shared with hits on other actors.
      if (m_iPierceCount > 0) {
        --m_iPierceCount;
        PlayBombEffect();
        return true;
      }
      return Explode();
    }
  } else if (m_FlyTarget.IsPosition()) {
    // Reaching a position ends the flight without a call to the handler and without regard to the
    // pierce count. A target whose object has gone away also arrives here, with its last position.
    if (SegmentDistanceSq(m_FlyTarget.GetFlyTargetPosition(), m_v3Position, oldPosition) < bombRange2)
      return Explode();
  }

  CCullingManager* culling = CSingleton<CCullingManager>::ms_singleton;
  // The search sphere sits at the old position with twice the step as its radius, so it contains
  // the whole step.
  const Vector3d centre{oldPosition.x, oldPosition.y, oldPosition.z};
  const float range = 2.0f * length;

  if (data.GetHitOnAnotherMonster() && culling) {
    FCheckAnotherMonsterDuringFlying check;
    check.s.v3Position = m_v3Position;
    check.s.v3LastPosition = oldPosition;
    check.s.fRadius = 10.0f;
    check.pOwner = m_pOwner;
    check.pPassedOver = &m_HittedObjectSet;
    RangeTester<FCheckAnotherMonsterDuringFlying> tester(&check);
    culling->GetSpherePackFactory().RangeTest(centre, range, &tester);
    if (check.pInst) {
      // Remembered so that, after piercing, the following frames pass over this actor.
      m_HittedObjectSet.insert(check.pInst);
      if (m_pHandler) m_pHandler->OnExplodingAtAnotherTarget(m_dwSkillIndex, check.pInst->GetVirtualID());
      if (m_iPierceCount > 0) {
        --m_iPierceCount;
        PlayBombEffect();
        return true;
      }
      return Explode();
    }
  }

  if (data.GetHitOnBackground()) {
    NerimFlyingBackground* background =
        CFlyingManager::ms_singleton ? CFlyingManager::Instance().GetFlyingBackground() : nullptr;
    // The terrain query takes y with the opposite sign. The height is compared at the new position
    // alone, not along the step.
    if (background && background->GetTerrainHeight(m_v3Position.x, -m_v3Position.y) > m_v3Position.z) {
      if (m_pHandler) m_pHandler->OnExplodingAtBackground();
      return Explode();
    }
    if (culling) {
      FCheckBackgroundDuringFlying check;
      check.s.v3Position = m_v3Position;
      check.s.v3LastPosition = oldPosition;
      check.s.fRadius = 1.0f;
      RangeTester<FCheckBackgroundDuringFlying> tester(&check);
      culling->GetSpherePackFactory().RangeTest(centre, range, &tester);
      if (check.bHit) {
        // Background stops the projectile even when pierces are left.
        if (m_pHandler) m_pHandler->OnExplodingAtBackground();
        return Explode();
      }
    }
  }
  return true;
}

// Returns false so that Update can end the flight and pass on the result in one statement.
bool CFlyingInstance::Explode() {
  m_bAlive = false;
  PlayBombEffect();
  return false;
}

// The new effect instance is not added to the attachment list, so it plays on after the projectile
// is deleted. An ID of 0 means the script has no bomb effect.
void CFlyingInstance::PlayBombEffect() {
  const uint32_t id = m_pData->GetBombEffectID();
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (id == 0 || !effects) return;
  const unsigned index = effects->GetEmptyIndex();
  effects->CreateEffectInstance(index, id);
  // The matrix below goes to the selected instance, so this has to come first.
  effects->SelectEffectInstance(index);
  D3DXMATRIX matrix;
  D3DXMatrixIdentity(&matrix);
  matrix._41 = m_v3Position.x;
  matrix._42 = m_v3Position.y;
  matrix._43 = m_v3Position.z;
  effects->SetEffectInstanceGlobalMatrix(matrix);
}

// Draws the trails alone; the attached effects belong to the effect manager.
void CFlyingInstance::Render() {
  if (!m_bAlive) return;
  for (const TAttachEffectInstance& instance : m_vecAttachEffectInstance)
    if (instance.pFlyTrace) instance.pFlyTrace->Render();
}

void CFlyingInstance::ClearAttachInstance() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  for (const TAttachEffectInstance& instance : m_vecAttachEffectInstance) {
    if (effects) effects->DestroyEffectInstance(instance.dwEffectInstanceIndex);
    // Attachments without a tail hold a null trail, which Delete accepts.
    CFlyTrace::Delete(instance.pFlyTrace);
  }
  m_vecAttachEffectInstance.clear();
}

// Reset neither leaves the target nor releases effects and trails, so both are done before it.
// Calling it twice does no harm, as the list is empty the second time.
void CFlyingInstance::Destroy() {
  m_FlyTarget.Clear();
  ClearAttachInstance();
  Reset();
}

// Puts back the per-flight state that Create relies on finding clear, above all the hit flag and
// the set of hit actors. Without that, a reused instance would pass over actors hit in an earlier
// flight.
void CFlyingInstance::Reset() {
  m_iSerialNumber = 0;
  m_pData = nullptr;
  m_qRot = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
  m_fStartTime = 0.0f;
  m_bAlive = false;
  m_bTargetHitApplyDamage = false;
  m_iPierceCount = 0;
  m_dwSkillIndex = 0;
  m_v3Position = m_v3Velocity = m_v3LocalVelocity = m_v3Accel = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_fRemainRange = 0.0f;
  m_qAttachRotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
  m_pHandler = nullptr;
  m_pOwner = nullptr;
  m_bTargetHitted = 0;
  m_HittedObjectSet.clear();
}
