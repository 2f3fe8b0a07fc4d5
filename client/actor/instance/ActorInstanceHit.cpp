// Which actors a running attack touches: the weapon's swing swept through its hit windows, and a skill's
// splash area; what a hit does to both actors (the stiffening, the push, the hit effect, the victim's
// reaction) and the report to the event handler.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ActorInstance.h"
#include "EffectManager.h"
#include "NerimTrace.h"
#include "Timer.h"

namespace actor_instance_hit {

constexpr float kNormalRangeSq = 90000.0f;    // 300 units
constexpr float kHugeRangeSq = 250000.0f;     // 500 units, for huge victims
constexpr float kSplashRangeSq = 1000000.0f;  // 1,000 units
constexpr float kSwingRadius = 20.0f;
constexpr float kResistingSwingRadius = 25.0f;
constexpr float kResistingReach = 1.05f;
// Victims of one hit window of a normal attack or a combo.
constexpr size_t kMaxHitVictims = 16;
constexpr float kZididoroEggForce = 20.0f;
constexpr float kResistingForceShare = 0.8f;
// A monster can be pushed by its owner this many whole seconds after it was given one.
constexpr uint32_t kOwnerPushSeconds = 100;
// A hit effect on a building or a door stays this far in front of the attacker.
constexpr float kBuildingEffectDistance = 30.0f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kReactionBlend = 0.1f;
// The longest a hit holds the two actors' clocks: a file's stiffen time of hours would freeze both.
constexpr float kMaxStiffenSeconds = 10.0f;

const DWORD kHugeRaces[] = {2291,  2493,  3091,  3391,  3591,  3791,  3792,  3891, 56216,
                            56224, 56225, 56228, 56408, 56438, 56500, 56501, 56503};

// Whole seconds, saturated: negative ages and NaN count as 0.
uint32_t WholeSeconds(float seconds) {
  if (!(seconds > 0.0f)) return 0;
  if (seconds >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(seconds);
}

// The attack's stiffen time as a hold of the clocks: none when negative (a negative delay would run the
// clock ahead) or not a number, at most kMaxStiffenSeconds.
float StiffenDelay(const NRaceData::SAttackData& attack) {
  if (!(attack.fStiffenTime > 0.0f)) return 0.0f;
  return std::min(attack.fStiffenTime, kMaxStiffenSeconds);
}

}  // namespace actor_instance_hit

bool IS_HUGE_RACE(DWORD race) {
  return std::find(std::begin(actor_instance_hit::kHugeRaces), std::end(actor_instance_hit::kHugeRaces),
                   race) != std::end(actor_instance_hit::kHugeRaces);
}

// ---- victim bookkeeping

void CActorInstance::CHittedInstanceMap::Insert(const CActorInstance* victim, float until) {
  const auto it =
      std::lower_bound(m_victims.begin(), m_victims.end(), victim, std::less<const CActorInstance*>());
  if (it != m_victims.end() && *it == victim) return;
  m_until.insert(m_until.begin() + (it - m_victims.begin()), until);
  m_victims.insert(it, victim);
}

CActorInstance::CHittedInstanceMap& CActorInstance::CHitDataMap::operator[](
    const NRaceData::SHitData* hitData) {
  for (size_t i = 0; i < m_used; ++i)
    if (m_entries[i].first == hitData) return m_entries[i].second;
  if (m_used == m_entries.size()) m_entries.emplace_back();
  auto& entry = m_entries[m_used++];
  entry.first = hitData;
  entry.second.clear();
  return entry.second;
}

void CActorInstance::CHitDataMap::clear() {
  for (size_t i = 0; i < m_used; ++i) m_entries[i].second.clear();
  m_used = 0;
}

// ---- the tests

bool CActorInstance::AttackingProcess(CActorInstance& victim) {
  if (victim.__isInvisible()) return false;
  // A splash area tests only in its time.
  if (__IsInSplashTime() && __SplashAttackProcess(victim)) return true;
  return __NormalAttackProcess(victim);
}

bool CActorInstance::IsClickableDistanceDestInstance(CActorInstance& other, float distance) {
  for (const SCollisionPointInstance& instance : other.m_DefendingPointInstanceList)
    for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector) {
      const D3DXVECTOR3 gap = sphere.v3Position - m_x3Pos;
      if (sphere.fRadius + distance > D3DXVec3Length(&gap)) return true;
    }
  return false;
}

bool CActorInstance::__NormalAttackProcess(CActorInstance& victim) {
  // Huge victims are tested from farther away; the race is looked up only where that matters.
  const D3DXVECTOR3 gap = victim.m_x3Pos - m_x3Pos;
  const float distanceSq = D3DXVec3LengthSq(&gap);
  if (distanceSq >= actor_instance_hit::kHugeRangeSq) return false;
  if (distanceSq >= actor_instance_hit::kNormalRangeSq && !IS_HUGE_RACE(victim.m_eRace)) return false;
  if (!isValidAttacking()) return false;

  const NRaceData::SMotionAttackData& attack = *m_pkCurRaceMotionData->GetMotionAttackDataPointer();
  const float now = GetLocalTime();
  const SHitSweep& sweep = __GetHitSweep();
  for (const SHitSweep::SWindow& window : sweep.windows) {
    if (const CHittedInstanceMap* victims = m_HitDataMap.Find(window.hit)) {
      // A combo hits a victim once per window; a normal attack again once the victim's time is up.
      if (const float* until = victims->Find(&victim); until && (attack.iMotionType == 2 || now < *until))
        continue;
    }
    const CDynamicSphereInstance* touched = __SweepHitWindow(sweep, window, victim);
    if (!touched) continue;

    CHittedInstanceMap& victims = m_HitDataMap[window.hit];
    victims.Insert(&victim, now + attack.fInvisibleTime);
    // The first victim of a window always counts.
    if (victims.size() > 1) {
      const bool chained = attack.iMotionType == 1 || attack.iMotionType == 2;
      const size_t limit = chained ? actor_instance_hit::kMaxHitVictims
                                   : static_cast<size_t>(std::max(attack.iHitLimitCount, 0));
      if (victims.size() > limit) return false;
    }
    const D3DXVECTOR3 hitPoint = IS_HUGE_RACE(victim.m_eRace) ? (m_x3Pos + touched->v3Position) * 0.5f
                                                              : (m_x3Pos + victim.m_x3Pos) * 0.5f;
    __ProcessDataAttackSuccess(attack, victim, hitPoint, m_kCurMotNode.uSkill, TRUE);
    return true;
  }
  return false;
}

const CActorInstance::SHitSweep& CActorInstance::__GetHitSweep() const {
  const bool resisting = IsResistFallen();
  const float radius =
      resisting ? actor_instance_hit::kResistingSwingRadius : actor_instance_hit::kSwingRadius;
  const float reach = resisting ? m_fReachScale * actor_instance_hit::kResistingReach : m_fReachScale;
  // The game clock's step of this frame: the positions of [elapsed - frame, elapsed] are this frame's.
  const float to = GetAttackingElapsedTime();
  const float from = to - (CTimer::ms_singleton ? CTimer::Instance().GetElapsedSecond() : 0.0f);

  SHitSweep& sweep = m_kHitSweep;
  if (sweep.motion == m_pkCurRaceMotionData && sweep.from == from && sweep.to == to &&
      sweep.rotation == m_rotation && sweep.reach == reach && sweep.radius == radius)
    return sweep;
  if (sweep.motion == nullptr || sweep.rotation != m_rotation)
    D3DXMatrixRotationZ(&sweep.turn, D3DXToRadian(m_rotation));
  sweep.motion = m_pkCurRaceMotionData;
  sweep.from = from;
  sweep.to = to;
  sweep.rotation = m_rotation;
  sweep.reach = reach;
  sweep.radius = radius;
  sweep.windows.clear();
  // The windows with a weapon position in this frame's span; the others have nothing to test.
  for (const NRaceData::SHitData& hit :
       m_pkCurRaceMotionData->GetMotionAttackDataPointer()->HitDataContainer) {
    const auto first = hit.mapHitPosition.lower_bound(from);
    if (first != hit.mapHitPosition.end() && first->first <= to) sweep.windows.push_back({&hit, first});
  }
  return sweep;
}

const CDynamicSphereInstance* CActorInstance::__SweepHitWindow(const SHitSweep& sweep,
                                                               const SHitSweep::SWindow& window,
                                                               const CActorInstance& victim) const {
  // The weapon's positions of this frame, swept from the inner point to the reach-scaled outer one.
  const auto end = window.hit->mapHitPosition.end();
  for (auto it = window.first; it != end && it->first <= sweep.to; ++it) {
    const D3DXVECTOR3& inner = it->second.v3LastPosition;
    D3DXVECTOR3 outer = it->second.v3Position;
    outer.x = inner.x + (outer.x - inner.x) * sweep.reach;
    outer.y = inner.y + (outer.y - inner.y) * sweep.reach;
    CDynamicSphereInstance swing;
    D3DXVec3TransformCoord(&swing.v3LastPosition, &inner, &sweep.turn);
    D3DXVec3TransformCoord(&swing.v3Position, &outer, &sweep.turn);
    swing.v3LastPosition += m_x3Pos;
    swing.v3Position += m_x3Pos;
    swing.fRadius = sweep.radius;
    if (const CDynamicSphereInstance* touched = victim.__TouchedDefendingSphere(swing)) return touched;
  }
  return nullptr;
}

const CDynamicSphereInstance* CActorInstance::__TouchedDefendingSphere(
    const CDynamicSphereInstance& swing) const {
  for (const SCollisionPointInstance& instance : m_DefendingPointInstanceList)
    for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector)
      if (DetectCollisionDynamicZCylinderVSDynamicZCylinder(swing, sphere)) return &sphere;
  return nullptr;
}

bool CActorInstance::__SplashAttackProcess(CActorInstance& victim) {
  if (!__IsInSplashTime() || !m_kSplashArea.c_pAttackingEvent) return false;
  const D3DXVECTOR3 gap = victim.m_x3Pos - m_x3Pos;
  if (D3DXVec3LengthSq(&gap) >= actor_instance_hit::kSplashRangeSq) return false;
  if (m_kSplashArea.HittedInstanceMap.Find(&victim)) return false;

  const NRaceData::SAttackData& attack = m_kSplashArea.c_pAttackingEvent->AttackData;
  if (attack.iAttackType == 1 && m_kFlyTarget.IsObject()) {
    // Aimed at a player: only that player is hit.
    const CActorInstance* target = dynamic_cast<const CActorInstance*>(m_kFlyTarget.GetFlyTarget());
    if (target && target->IsPC() && target != &victim) return false;
  }

  bool touched = false;
  D3DXVECTOR3 hitPoint(0.0f, 0.0f, 0.0f);
  for (const SCollisionPointInstance& instance : victim.m_DefendingPointInstanceList) {
    for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector) {
      for (const CDynamicSphereInstance& splash : m_kSplashArea.SphereInstanceVector)
        if (DetectCollisionDynamicSphereVSDynamicSphere(sphere, splash)) {
          hitPoint = (sphere.v3Position + splash.v3Position) * 0.5f;
          touched = true;
          break;
        }
      if (touched) break;
    }
    if (touched) break;
  }
  if (!touched) return false;

  m_kSplashArea.HittedInstanceMap.Insert(&victim, GetLocalTime() + attack.fInvisibleTime);
  const size_t limit = attack.iHitLimitCount == 0 ? actor_instance_hit::kMaxHitVictims
                                                  : static_cast<size_t>(std::max(attack.iHitLimitCount, 0));
  if (m_kSplashArea.HittedInstanceMap.size() > limit) return false;

  NEW_SetAtkPixelPosition(NEW_GetCurPixelPositionRef());
  __ProcessDataAttackSuccess(attack, victim, hitPoint, m_kSplashArea.uSkill,
                             m_kSplashArea.isEnableHitProcess);
  return true;
}

// ---- what a hit does

bool CActorInstance::__CanPushDestActor(const CActorInstance& victim) const {
  if (victim.m_eActorType == TYPE_BUILDING || victim.IsDoor() || victim.IsStone() || victim.IsNPC())
    return false;
  if (IS_HUGE_RACE(victim.m_eRace)) return false;
  if (victim.IsStun()) return true;
  if (victim.m_dwOwnerVID != m_dwSelfVID) return false;
  return actor_instance_hit::WholeSeconds(victim.GetLocalTime() - victim.m_fOwnerBaseTime) <=
         actor_instance_hit::kOwnerPushSeconds;
}

bool CActorInstance::__IsHitFromBehind(const CActorInstance& victim) const {
  const float a = D3DXToRadian(m_rotation), b = D3DXToRadian(victim.m_rotation);
  // The cosine of the angle between the two facings: the two face the same way when the blow comes from
  // behind.
  return std::sin(a) * std::sin(b) + std::cos(a) * std::cos(b) >= 0.0f;
}

bool CActorInstance::__HasMotion(WORD index) const {
  MOTION_KEY key = 0;
  return m_pkCurRaceData && m_pkCurRaceData->GetMotionKey(m_wcurMotionMode, index, &key);
}

void CActorInstance::__ProcessDataAttackSuccess(const NRaceData::SAttackData& attack, CActorInstance& victim,
                                                const D3DXVECTOR3& hitPoint, UINT skill, BOOL sendFlag) {
  if (attack.iHittingType == 0) return;
  InsertDelay(actor_instance_hit::StiffenDelay(attack));

  // The push, away from where the attack started.
  const bool egg = victim.IsZididoroEgg();
  const float force = egg ? actor_instance_hit::kZididoroEggForce : attack.fExternalForce;
  if ((egg || __CanPushDestActor(victim)) && force > 0.0f) {
    const D3DXVECTOR3 from(m_kPPosAtk.x, -m_kPPosAtk.y, m_kPPosAtk.z);
    D3DXVECTOR3 direction = victim.m_x3Pos - from;
    direction.z = 0.0f;
    const float length = D3DXVec3Length(&direction);
    direction = length > 0.0f ? direction / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    victim.m_PhysicsObject.SetDirection(direction);
    victim.m_PhysicsObject.IncreaseExternalForce(
        victim.m_x3Pos, victim.IsResistFallen() ? force * actor_instance_hit::kResistingForceShare : force);
  }

  if (skill != 0 || IsMainInstance())
    victim.m_fInvisibleTime =
        (CTimer::ms_singleton ? CTimer::Instance().GetCurrentSecond() : 0.0f) + attack.fInvisibleTime;
  victim.InsertDelay(actor_instance_hit::StiffenDelay(attack));

  const bool huge = IS_HUGE_RACE(victim.m_eRace);
  const D3DXVECTOR3 point = huge ? hitPoint : victim.m_x3Pos;
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (m_dwBattleHitEffectID && effects) {
    if (victim.IsBuilding() || victim.IsDoor()) {
      // Not inside the wall: in front of the attacker.
      D3DXVECTOR3 toward = point - m_x3Pos;
      const float length = D3DXVec3Length(&toward);
      toward = length > 0.0f ? toward * (actor_instance_hit::kBuildingEffectDistance / length)
                             : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
      effects->CreateEffect(m_dwBattleHitEffectID, m_x3Pos + toward, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    } else {
      const float yaw =
          std::atan2(m_x3Pos.x - point.x, point.y - m_x3Pos.y) * actor_instance_hit::kDegreesPerRadian;
      effects->CreateEffect(m_dwBattleHitEffectID, point, D3DXVECTOR3(0.0f, 0.0f, yaw));
    }
  }

  if (victim.IsBuilding()) {
    // Buildings take blows without a sign.
  } else if ((victim.IsStone() && !egg) || victim.IsDoor()) {
    if (victim.IsStun())
      victim.Die();
    else
      victim.__Shake();
  } else if (attack.iHittingType == 2 || victim.IsResistFallen()) {
    __HitGood(victim);
  } else if (attack.iHittingType == 1) {
    __HitGreate(victim);
  } else {
    TraceError("ProcessSucceedingAttacking: Unknown AttackingData.iHittingType %d", attack.iHittingType);
  }
  __OnHit(skill, victim, sendFlag);
}

// ---- reactions

void CActorInstance::__HitGood(CActorInstance& victim) {
  if (victim.__IsKnockDownMotion()) return;
  if (victim.IsStun()) {
    victim.Die();
    return;
  }
  victim.__Shake();
  if (victim.isLock()) return;
  const float blend = actor_instance_hit::kReactionBlend;
  bool played = false;
  if (__IsHitFromBehind(victim) && victim.__HasMotion(MOTION_DAMAGE_BACK))
    played = victim.InterceptOnceMotion(MOTION_DAMAGE_BACK, blend, 0, 1.0f);
  if (!played) played = victim.InterceptOnceMotion(MOTION_DAMAGE, blend, 0, 1.0f);
  if (played) victim.PushLoopMotion(MOTION_WAIT, blend, 1.0f);
}

void CActorInstance::__HitGreate(CActorInstance& victim) {
  if (victim.__IsKnockDownMotion() || victim.__IsStandUpMotion()) return;
  victim.__Shake();
  if (victim.IsUsingSkill() || !__CanPushDestActor(victim)) return;

  const float blend = actor_instance_hit::kReactionBlend;
  const bool behind = __IsHitFromBehind(victim);
  const bool hasFlyingBack = victim.__HasMotion(MOTION_DAMAGE_FLYING_BACK);
  if (victim.IsStun()) {
    // Knocked down for good.
    if (!(behind && hasFlyingBack && victim.InterceptOnceMotion(MOTION_DAMAGE_FLYING_BACK, blend, 0, 1.0f)))
      victim.InterceptOnceMotion(MOTION_DAMAGE_FLYING, blend, 0, 1.0f);
    victim.m_isRealDead = TRUE;
    return;
  }
  if (behind && hasFlyingBack && victim.InterceptOnceMotion(MOTION_DAMAGE_FLYING_BACK, blend, 0, 1.0f)) {
    victim.PushOnceMotion(MOTION_STAND_UP_BACK, blend, 1.0f);
    victim.PushLoopMotion(MOTION_WAIT, blend, 1.0f);
    return;
  }
  if (victim.InterceptOnceMotion(MOTION_DAMAGE_FLYING, blend, 0, 1.0f)) {
    victim.PushOnceMotion(MOTION_STAND_UP, blend, 1.0f);
    victim.PushLoopMotion(MOTION_WAIT, blend, 1.0f);
  }
}
