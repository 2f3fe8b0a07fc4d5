// The battle side of a character: who may attack whom, picking and clickable distances, the front,
// fan and circle searches, starting attacks and skills, the attack checks, blocking while advancing,
// death, revival and stun, projectile targets and the floating damage numbers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "AbstractCharacterManager.h"
#include "AbstractPlayer.h"
#include "ActorInstanceBackground.h"
#include "Camera.h"
#include "CameraManager.h"
#include "AngleHelpers.h"
#include "EffectManager.h"
#include "InstanceBase.h"
#include "PythonBackground.h"
#include "NerimTrace.h"
#include "PythonSystem.h"
#include "Utils.h"

namespace instance_base_battle {

// acos results are multiplied by this, and bearings are divided by it before they go to sin and
// cos.
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kPositionClickRange = 150.0f;
constexpr float kBowRange = 2400.0f;
constexpr DWORD kBowRangeStatus = 34;
constexpr float kDigitWidth = 30.0f;
constexpr int kMaxDigits = 11;
constexpr size_t kMaxDamageEntries = 10;
constexpr const char* kDigitFolder = "d:/tolv work/effect/affect/damagevalue/";
// The advancing check probes the ground this often along a step, up to steps of a map cell.
constexpr float kProbeGap = 10.0f;
// Steps up to this length are probed along the way; on a longer one only the landing point is
// tested.
constexpr float kJumpLength = static_cast<float>(CMapManager::kCellUnits);

// Shared by the attack rule and the HP view rule, so a door that can be attacked also shows its
// HP. Both ends of the range count: 30111 and 30119 pass, 30120 does not.
bool IsDoorVnumAttackable(DWORD vnum) {
  return vnum == 13000 || (vnum >= 30111 && vnum <= 30119);
}

// A candidate of a search, with the distance it is ordered by.
struct SCandidate {
  // The front and fan searches store this capped at 1000, the circle search stores the real
  // distance.
  float distance;
  CInstanceBase* instance;
};

// The angle between two bearings (degrees), across the +-180 seam: 179 and -179 are 2 apart.
float BearingGap(float a, float b) {
  // fmod lets the inputs lie outside one turn: 725 against 0 leaves 5. The result is between 0 and
  // 180, so callers can compare it directly with a tolerance.
  const float gap = std::fmod(std::fabs(a - b), 360.0f);
  return gap > 180.0f ? 360.0f - gap : gap;
}

void SortCandidates(std::vector<SCandidate>* candidates) {
  // Equal distances keep the manager's order.
  std::stable_sort(candidates->begin(), candidates->end(),
                   [](const SCandidate& a, const SCandidate& b) { return a.distance < b.distance; });
}

}  // namespace instance_base_battle

// ---- who attacks whom

bool CInstanceBase::IsAttackableInstance(CInstanceBase& other) {
  // The first match decides, so the order of the tests is part of the rule. The relation is
  // one-way: it tells whether this character may attack the other, not the reverse.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (__IsMainInstance() && player && player->IsObserverMode()) return false;
  // Compares ids rather than pointers, so a character never counts as its own target even through
  // another object with the same id.
  if (GetVirtualID() == other.GetVirtualID()) return false;
  const bool sameParty = player && player->IsSamePartyMember(GetVirtualID(), other.GetVirtualID());
  if (sameParty) return false;

  if (IsStone()) return other.IsPC();

  if (IsPC()) {
    if (other.IsStone()) return true;
    if (other.IsBuffNPC()) return false;
    if (other.IsPC()) {
      // Duel modes restrict only player against player. Mode 1 forbids it, mode 2 leaves the
      // decision to the registered duel pair, and other values fall through to the PK rules below.
      if (m_dwDuelMode == 1) return false;
      if (m_dwDuelMode == 2) return __FindDUELKey(GetVirtualID(), other.GetVirtualID());
      const bool sameGuild = GetGuildID() == other.GetGuildID();
      if (m_byPKMode == PK_MODE_GUILD && sameGuild) return false;
      // Placed after the guild test and before the protection tests: guild mode still spares a
      // killer of the same guild, while a killer in protect mode can be attacked.
      if (other.IsKiller()) return true;
      const bool otherProtected = other.GetPKMode() == PK_MODE_PROTECT;
      if (m_byPKMode == PK_MODE_FREE && !otherProtected) return true;
      if (m_byPKMode == PK_MODE_GUILD && !otherProtected && !sameGuild) return true;
      // Protection is not consulted here, so a player of another empire is attackable even in
      // protect mode.
      if (!IsSameEmpire(other)) return true;
      if (IsPVPInstance(other)) return true;
      // Revenge needs alignments on opposite sides of zero, and zero counts as the non-negative
      // side: -1 against 0 may fight, 0 against 500 may not.
      if (m_byPKMode == PK_MODE_REVENGE && !otherProtected && (GetAlignment() < 0) != (other.GetAlignment() < 0))
        return true;
    }
    if (other.IsEnemy()) return true;
    if (other.IsDoor() && instance_base_battle::IsDoorVnumAttackable(other.GetVirtualNumber())) return true;
    return false;
  }

  if (IsEnemy()) return other.IsPC() || other.IsBuilding();
  if (IsPoly()) return other.IsPC() || other.IsEnemy();
  return false;
}

bool CInstanceBase::CanPickInstance() {
  if (!m_GraphicThingInstance.IsShown()) return false;
  if (IsDoor() && IsDead()) return false;
  if (IsPet() || IsMountRace(GetRace())) return false;
  // Players under one of these three affects can be picked only while the main character has
  // AFFECT_TOLV. With no main character they cannot be picked.
  if (IsPC() &&
      (IsAffect(AFFECT_EUNHYEONG) || IsAffect(AFFECT_REVIVE_INVISIBILITY) || IsAffect(AFFECT_INVISIBILITY))) {
    CInstanceBase* main = __GetMainInstancePtr();
    if (!main || !main->IsAffect(AFFECT_TOLV)) return false;
  }
  return !IsDead();
}

bool CInstanceBase::CanViewTargetHP(CInstanceBase& other) {
  if (other.IsStone() || other.IsEnemy() || other.IsPC()) return true;
  return other.IsDoor() && instance_base_battle::IsDoorVnumAttackable(other.GetVirtualNumber());
}

bool CInstanceBase::CanAttack() {
  // A rider whose horse has no actor, or an actor of race 0, cannot attack. The pointer is tested
  // first because GetRace is called through it.
  if (IsMountingHorse() && (!m_kHorse.GetActorPtr() || m_kHorse.GetActorPtr()->GetRace() == 0)) return false;
  if (IsWearingDress()) return false;
  const DWORD weapon = m_awPart[CActorInstance::PART_WEAPON];
  // Items in these two ranges, ends included, occupy the weapon part but rule out attacking. The
  // remaining conditions are left to the actor.
  if ((weapon >= 29101 && weapon <= 29110) || (weapon >= 27400 && weapon <= 27591)) return false;
  return m_GraphicThingInstance.CanAttack();
}

bool CInstanceBase::CanUseSkill() {
  // Unlike CanAttack, this also refuses polymorphed characters and pickaxe holders, but does not
  // look at the weapon ranges.
  if (IsPoly() || IsWearingDress() || IsHoldingPickAxe()) return false;
  if (IsMountingHorse() && (!m_kHorse.GetActorPtr() || m_kHorse.GetActorPtr()->GetRace() == 0)) return false;
  return m_GraphicThingInstance.CanUseSkill();
}

// ---- distances

float CInstanceBase::NEW_GetDistanceFromDestInstance(CInstanceBase& other) {
  return NEW_GetDistanceFromDestPixelPosition(other.NEW_GetCurPixelPositionRef());
}

float CInstanceBase::NEW_GetDistanceFromDestPixelPosition(const D3DXVECTOR3& position) {
  return std::sqrt(__DistanceSquaredTo(position));
}

float CInstanceBase::NEW_GetDistanceFromDestInstanceSquared(CInstanceBase& other) {
  return __DistanceSquaredTo(other.NEW_GetCurPixelPositionRef());
}

// Works in the ground plane and ignores height, so two characters above one another are at
// distance 0. The distance methods here go through it, except CalculateDistanceSq3d, which
// includes z.
float CInstanceBase::__DistanceSquaredTo(const D3DXVECTOR3& position) {
  const D3DXVECTOR3& own = NEW_GetCurPixelPositionRef();
  const float dx = position.x - own.x, dy = position.y - own.y;
  return dx * dx + dy * dy;
}

// A null character yields 0, the same value as one standing on the same spot, so callers that care
// must test the pointer themselves.
float CInstanceBase::GetDistance(CInstanceBase* other) {
  return other ? NEW_GetDistanceFromDestInstance(*other) : 0.0f;
}

float CInstanceBase::GetDistance(const D3DXVECTOR3& position) {
  return NEW_GetDistanceFromDestPixelPosition(position);
}

float CInstanceBase::CalculateDistanceSq3d(const D3DXVECTOR3& position) {
  const D3DXVECTOR3 gap = position - NEW_GetCurPixelPositionRef();
  return D3DXVec3LengthSq(&gap);
}

bool CInstanceBase::NEW_IsClickableDistanceDestPixelPosition(const D3DXVECTOR3& position) {
  return NEW_GetDistanceFromDestPixelPosition(position) <= instance_base_battle::kPositionClickRange;
}

// The status bonus is added only for the main character: a status of 300 gives 2700, while other
// characters use the plain 2400.
float CInstanceBase::__GetBowRange() {
  float range = instance_base_battle::kBowRange;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (__IsMainInstance() && player)
    range += static_cast<float>(player->GetStatus(instance_base_battle::kBowRangeStatus));
  return range;
}

bool CInstanceBase::NEW_IsClickableDistanceDestInstance(CInstanceBase& other) {
  // The kind of target is tested before the bow, so an archer still has to come within 100 of a
  // resource and 500 of an NPC. The default of 150 applies when no case matches.
  float range = 150.0f;
  if (other.IsResource())
    range = 100.0f;
  else if (other.IsNPC())
    range = 500.0f;
  else if (IsBowMode())
    range = __GetBowRange();
  return m_GraphicThingInstance.IsClickableDistanceDestInstance(other.m_GraphicThingInstance, range);
}

// ---- searches

float CInstanceBase::__GetSignedBearing(const D3DXVECTOR3& to) {
  // Bearing in degrees from this character to a point: 0 along +y, 90 along +x, -90 along -x. The
  // acos gives the size of the angle and the sign of x gives the side. For a point 100 away along
  // +x at equal height, way is (1, 0, 0), acos(0) is 90 and x is positive, so the result is 90.
  const D3DXVECTOR3& own = NEW_GetCurPixelPositionRef();
  D3DXVECTOR3 way(to.x - own.x, -(to.y - own.y), to.z - own.z);
  D3DXVec3Normalize(&way, &way);
  // Rounding can leave a normalized component slightly above 1, for which acos returns NaN. The
  // clamp prevents that.
  const float degrees = std::acos(std::max(-1.0f, std::min(1.0f, -way.y))) * instance_base_battle::kRadiansToDegrees;
  return way.x < 0.0f ? -degrees : degrees;
}

// Finds the nearest attackable character ahead, measured against the character's own rotation. On
// false, *out is left untouched, so callers must check the result before using it.
bool CInstanceBase::NEW_GetFrontInstance(CInstanceBase** out, float maxDistance) {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  if (!manager) return false;
  // Brings the rotation into the same -180 to 180 range as the bearings: 270 becomes -90, and 450
  // becomes 90.
  float rotation = std::fmod(GetRotation(), 360.0f);
  if (rotation > 180.0f) rotation -= 360.0f;
  if (rotation < -180.0f) rotation += 360.0f;

  std::vector<instance_base_battle::SCandidate> candidates;
  manager->ForEachInstance([&](CInstanceBase& other) {
    // Returning true moves on to the next character, so a rejected candidate does not end the
    // search.
    if (&other == this || !IsAttackableInstance(other)) return true;
    const float distance = NEW_GetDistanceFromDestInstance(other);
    if (distance > maxDistance) return true;
    const float bearing = __GetSignedBearing(other.NEW_GetCurPixelPositionRef());
    const float capped = std::min(distance, 1000.0f);
    // The cone narrows with distance: 50 degrees to either side at contact, 30 at 500, and 10 from
    // 1000 on. Without the cap it would reach zero at 1250 and go negative beyond.
    const float tolerance = 50.0f - 0.04f * capped;
    // The capped distance is also the sort key, so candidates at 1200 and 1500 tie at 1000 and
    // keep the manager's order.
    if (instance_base_battle::BearingGap(bearing, rotation) <= tolerance) candidates.push_back({capped, &other});
    return true;
  });
  if (candidates.empty()) return false;
  instance_base_battle::SortCandidates(&candidates);
  *out = candidates.front().instance;
  return true;
}

// Collects attackable characters in a fan whose axis points at the target, whatever way this
// character is facing. Results are appended to out nearest first without clearing it, and the
// return value tells whether this call found any.
bool CInstanceBase::NEW_GetInstanceVectorInFanRange(float maxDistance, CInstanceBase& target,
                                                    std::vector<CInstanceBase*>* out) {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  if (!manager) return false;
  const float axis = __GetSignedBearing(target.NEW_GetCurPixelPositionRef());
  std::vector<instance_base_battle::SCandidate> candidates;
  manager->ForEachInstance([&](CInstanceBase& other) {
    if (&other == this || !IsAttackableInstance(other)) return true;
    // Range is judged by the actors' own clickable test; the distance computed below only sets the
    // tolerance and the order.
    if (!m_GraphicThingInstance.IsClickableDistanceDestInstance(other.m_GraphicThingInstance, maxDistance))
      return true;
    const float capped = std::min(NEW_GetDistanceFromDestInstance(other), 1000.0f);
    // Wider at range than the front search: 40 degrees to either side at contact, 30 at 500, and
    // 20 from 1000 on.
    const float tolerance = 40.0f - 0.02f * capped;
    const float bearing = __GetSignedBearing(other.NEW_GetCurPixelPositionRef());
    if (instance_base_battle::BearingGap(bearing, axis) <= tolerance) candidates.push_back({capped, &other});
    return true;
  });
  instance_base_battle::SortCandidates(&candidates);
  for (const auto& candidate : candidates) out->push_back(candidate.instance);
  return !candidates.empty();
}

// Same range test and appending as the fan search, but without a bearing test. Distances are not
// capped, so the order stays by distance beyond 1000 too.
bool CInstanceBase::NEW_GetInstanceVectorInCircleRange(float maxDistance, std::vector<CInstanceBase*>* out) {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  if (!manager) return false;
  std::vector<instance_base_battle::SCandidate> candidates;
  manager->ForEachInstance([&](CInstanceBase& other) {
    if (&other == this || !IsAttackableInstance(other)) return true;
    if (!m_GraphicThingInstance.IsClickableDistanceDestInstance(other.m_GraphicThingInstance, maxDistance))
      return true;
    candidates.push_back({NEW_GetDistanceFromDestInstance(other), &other});
    return true;
  });
  instance_base_battle::SortCandidates(&candidates);
  for (const auto& candidate : candidates) out->push_back(candidate.instance);
  return !candidates.empty();
}

// Picks a point 8000 units away, up to 10 degrees to either side of the target's bearing.
void CInstanceBase::NEW_GetRandomPositionInFanRange(CInstanceBase& target, D3DXVECTOR3* position) {
  const float bearing = __GetSignedBearing(target.NEW_GetCurPixelPositionRef()) + frandom(-10.0f, 10.0f);
  const float radians = bearing / instance_base_battle::kRadiansToDegrees;
  const D3DXVECTOR3 own = NEW_GetCurPixelPositionRef();
  // Ahead along the bearing, in the server's axes.
  position->x = own.x + 8000.0f * std::sin(radians);
  // Sine goes with x and cosine with y because bearing 0 points along +y, matching
  // __GetSignedBearing. A bearing of 90 therefore moves the point along +x.
  position->y = own.y + 8000.0f * std::cos(radians);
  position->z = __GetBackgroundHeight(own.x, own.y);
}

bool CInstanceBase::IntersectBoundingBox() {
  float u = 0.0f, v = 0.0f, t = 0.0f;
  return m_GraphicThingInstance.Intersect(&u, &v, &t);
}

bool CInstanceBase::IsInSafe() {
  CPythonBackground* map = GetCharacterBackground();
  const D3DXVECTOR3& own = NEW_GetCurPixelPositionRef();
  // Takes the pixel position as it is, whereas __IsStepBlocked has to negate y. With no map loaded
  // the answer is false.
  return map && map->isAttrOn(own.x, own.y, static_cast<uint8_t>(4));
}

// ---- attacks and skills

bool CInstanceBase::NEW_Attack() {
  return NEW_Attack(GetRotation());
}

// The other attack entries that take a target end up here. True means the command was handed to
// the actor, not that a hit or even a motion followed.
bool CInstanceBase::NEW_Attack(float rotation) {
  if (IsDead() || IsStun() || IsKnockDown() || IsUsingSkill()) return false;
  if (IsWalking()) EndWalking();
  // Walking and going are ended before the command, so the character does not keep advancing
  // during the attack.
  m_isGoing = false;
  if (IsPoly())
    m_GraphicThingInstance.InputNormalAttackCommand(rotation);
  else
    m_GraphicThingInstance.InputComboAttackCommand(rotation);
  return true;
}

bool CInstanceBase::NEW_AttackToDestInstanceDirection(CInstanceBase& target) {
  return NEW_Attack(__GetSignedBearing(target.NEW_GetCurPixelPositionRef()));
}

// The handler is ignored; this overload behaves exactly like the one without it.
bool CInstanceBase::NEW_AttackToDestInstanceDirection(CInstanceBase& target, IFlyEventHandler* /*handler*/) {
  return NEW_AttackToDestInstanceDirection(target);
}

bool CInstanceBase::NEW_UseSkill(UINT skill, UINT motionIndex, UINT loopCount, bool isMovingSkill) {
  // A running skill is not a reason to refuse here, unlike in NEW_Attack, so one skill can
  // interrupt another.
  if (IsDead() || IsStun() || IsKnockDown()) return false;
  if (isMovingSkill) {
    // A moving skill needs the walk and the going flag on so that the character advances during
    // the motion; other skills end both.
    if (!IsWalking()) StartWalking();
    m_isGoing = true;
  } else {
    if (IsWalking()) EndWalking();
    m_isGoing = false;
  }
  SetAdvancingRotation(m_GraphicThingInstance.GetTargetRotation());
  m_GraphicThingInstance.InterceptOnceMotion(MOTION_SKILL + motionIndex, 0.1f, skill, 1.0f);
  m_GraphicThingInstance.ReportUseSkill(motionIndex, loopCount, isMovingSkill);
  // A loop count of 0 leaves the motion's looping as it is. The count is set after the skill
  // motion has been requested, so it is meant for that motion.
  if (loopCount != 0) m_GraphicThingInstance.SetMotionLoopCount(static_cast<int>(loopCount));
  return true;
}

// Starts the attack motion directly on the actor, without the dead, stun and skill checks that
// NEW_Attack makes. The caller must have decided that the attack takes place.
void CInstanceBase::RunNormalAttack(float rotation) {
  EndGoing();
  m_GraphicThingInstance.NormalAttack(rotation, 0.1f);
}

void CInstanceBase::RunComboAttack(float rotation, DWORD comboIndex) {
  EndGoing();
  m_GraphicThingInstance.ComboAttack(comboIndex, rotation, 0.1f);
}

void CInstanceBase::AttackProcess() {
  if (!m_GraphicThingInstance.CanCheckAttacking()) return;
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  if (!manager) return;
  manager->ForEachInstance([&](CInstanceBase& other) {
    // The result of CheckAttacking is ignored and the walk goes on, so one swing can hit several
    // characters.
    if (&other != this && IsAttackableInstance(other)) CheckAttacking(other);
    return true;
  });
}

bool CInstanceBase::CheckAttacking(CInstanceBase& victim) {
  // A safe zone under either side prevents the hit, so standing outside and striking in does not
  // work, nor the reverse.
  if (IsInSafe() || victim.IsInSafe()) return false;
  if (!m_GraphicThingInstance.AttackingProcess(victim.m_GraphicThingInstance)) return false;
  // When a swing hits several characters, the last one visited remains here.
  m_dwLastHitVID = victim.GetVirtualID();
  return true;
}

// ---- blocking while advancing

bool CInstanceBase::__CheckDynamicCollisionWithOtherCharacters() {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  if (!manager) return false;
  bool blocked = false;
  // One character in the way may be slid around; a second one met in the same walk blocks the
  // step, even if the first was cleared.
  CInstanceBase* first = nullptr;
  manager->ForEachInstance([&](CInstanceBase& other) {
    if (&other == this || other.IsBuffNPC()) return true;
    // During a skill only doors obstruct; other characters are passed through.
    if (IsUsingSkill() && !other.IsDoor()) return true;
    // Enemies and stones obstruct only while this character is attacking, so a plain walk passes
    // through them.
    if (!IsAttacking() && (other.IsEnemy() || other.IsStone() || other.IsStoneV2())) return true;
    if (!m_GraphicThingInstance.TestActorCollision(other.m_GraphicThingInstance)) return true;
    if (first) {
      // A second character in the way stops the step.
      blocked = true;
      return false;
    }
    first = &other;
    m_GraphicThingInstance.AdjustDynamicCollisionMovement(&other.m_GraphicThingInstance);
    // Tested again because the adjustment may not have freed the character. If they still overlap,
    // the step is blocked.
    if (m_GraphicThingInstance.TestActorCollision(other.m_GraphicThingInstance)) {
      blocked = true;
      return false;
    }
    // Sliding aside changed the line to the goal, so the heading is taken again toward the
    // unchanged destination.
    NEW_MoveToDestPixelPositionDirection(NEW_GetDstPixelPositionRef());
    return true;
  });
  if (blocked) BlockMovement();
  return blocked;
}

bool CInstanceBase::__IsStepBlocked(const D3DXVECTOR3& point) {
  CPythonBackground* map = GetCharacterBackground();
  // The point is in world axes, where y has the opposite sign to the map's attribute coordinates,
  // hence the negation. Without a map nothing is blocked.
  return map && map->isAttrOn(point.x, -point.y, static_cast<uint8_t>(1));
}

// Called only when the ground blocks a step; being stopped by a character or a door does not reach
// the auto hunt.
void CInstanceBase::__NotifyHuntBlocked() {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (player && __IsMainInstance() && player->IsAutoHunting()) player->OnAutoHuntBlocked();
}

// Returns true if this frame's step was blocked, after calling BlockMovement. Characters are
// tested before the ground because sliding around one can change the movement, which is read only
// afterwards.
bool CInstanceBase::CheckAdvancing() {
  const bool main = __IsMainInstance();
  if ((main || IsAttacking()) && !m_GraphicThingInstance.CanSkipCollision()) {
    if (__CheckDynamicCollisionWithOtherCharacters()) return true;
  }

  // The ground along this frame's step, every 10 units, then where it ends (world axes). A step
  // longer than a map cell (a server sync across the map) is a jump: only where it lands counts, so
  // a step asks the map at most a cell's worth of times.
  const D3DXVECTOR3 movement = m_GraphicThingInstance.GetMovementVectorRef();
  D3DXVECTOR3 position;
  m_GraphicThingInstance.GetPixelPosition(&position);
  const float length = D3DXVec3Length(&movement);
  // The division rounds down, so the probes lie at least 10 units apart: a step of 35 gives 3
  // probes, at about 11.7, 23.3 and 35. A step under 10 gives none and relies on the end test
  // below.
  const int count = length <= instance_base_battle::kJumpLength
                        ? static_cast<int>(length / instance_base_battle::kProbeGap)
                        : 0;
  for (int i = 1; i <= count; ++i) {
    const D3DXVECTOR3 point = position + movement * (static_cast<float>(i) / static_cast<float>(count));
    if (__IsStepBlocked(point)) {
      __NotifyHuntBlocked();
      BlockMovement();
      return true;
    }
  }
  // Covers the steps for which the loop makes no probe: those shorter than 10 units and the jumps.
  if (__IsStepBlocked(position + movement)) {
    __NotifyHuntBlocked();
    BlockMovement();
    return true;
  }

  // Other players who are not attacking skipped the character test above, so doors are tested for
  // them here. The step is stopped without any attempt to slide around.
  if (!main && IsPC() && IsWalking() && !IsAttacking()) {
    IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
    bool blocked = false;
    if (manager) {
      manager->ForEachInstance([&](CInstanceBase& other) {
        if (&other == this || !other.IsDoor()) return true;
        if (!m_GraphicThingInstance.TestActorCollision(other.m_GraphicThingInstance)) return true;
        blocked = true;
        return false;
      });
    }
    if (blocked) {
      BlockMovement();
      return true;
    }
  }
  return false;
}

// ---- projectiles

void CInstanceBase::SetFlyTargetInstance(CInstanceBase& target) {
  // Clearing first makes this the only target; the Add methods keep those already queued.
  m_GraphicThingInstance.ClearFlyTarget();
  m_GraphicThingInstance.SetFlyTarget(CFlyTarget(&target.m_GraphicThingInstance));
}

void CInstanceBase::AddFlyTargetInstance(CInstanceBase& target) {
  m_GraphicThingInstance.AddFlyTarget(CFlyTarget(&target.m_GraphicThingInstance));
}

void CInstanceBase::AddFlyTargetPosition(const D3DXVECTOR3& position) {
  m_GraphicThingInstance.AddFlyTarget(CFlyTarget(position));
}

// ---- life

void CInstanceBase::Die() {
  // Affects and attached effects are removed before the actor is put into its death state. The
  // saddle comes off here and is put back by Revive.
  __DetachHorseSaddle();
  __ClearAffects();
  __DetachSelectEffect();
  __DetachTargetEffect();
  m_GraphicThingInstance.Die();
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (player && __IsMainInstance() && player->IsAutoHunting()) player->SetAutoHuntDieCheck(12);
}

void CInstanceBase::Revive() {
  m_isGoing = false;
  m_GraphicThingInstance.Revive();
  // Only a character still mounted gets back the saddle that Die removed.
  if (IsMountingHorse()) __AttachHorseSaddle();
}

void CInstanceBase::Stun() {
  // Movement is stopped before the actor enters its stun state, so no walk carries on through it.
  NEW_Stop();
  m_GraphicThingInstance.Stun();
  __AttachEffect(EFFECT_STUN);
}

void CInstanceBase::Hide() {
  // Only transparency changes; the character keeps its place, its state and its effects.
  m_GraphicThingInstance.SetAlphaValue(0.0f);
  m_GraphicThingInstance.BlendAlphaValue(0.0f, 0.1f);
}

void CInstanceBase::Show() {
  m_GraphicThingInstance.SetAlphaValue(1.0f);
  m_GraphicThingInstance.BlendAlphaValue(1.0f, 0.1f);
}

// ---- damage numbers

void CInstanceBase::AddDamageEffect(DWORD damage, BYTE flag, BOOL self, BOOL target) {
  // The setting is read when the damage arrives: amounts received while it is off are dropped and
  // do not appear if it is turned on later.
  CPythonSystem* system = CPythonSystem::ms_singleton;
  if (!system || !system->IsShowDamage()) return;
  SEffectDamage entry;
  entry.damage = damage;
  entry.flag = flag;
  entry.bSelf = self;
  entry.bTarget = target;
  m_DamageQueue.push_back(entry);
  // The oldest entry gives way: the eleventh waiting number pushes out the first, so a burst of
  // hits cannot build up a long backlog.
  if (m_DamageQueue.size() > instance_base_battle::kMaxDamageEntries) m_DamageQueue.pop_front();
}

// Takes at most one entry from the queue per call. False does not mean the queue is empty: it is
// also returned while waiting for a camera, after a miss, and for an entry that is neither self
// nor target.
bool CInstanceBase::ProcessDamage() {
  if (m_DamageQueue.empty()) return false;
  CCameraManager* cameras = CCameraManager::ms_singleton;
  CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  CEffectManager* effects = CEffectManager::ms_singleton;
  // Without a camera the numbers wait for a frame that has one.
  if (!camera || !effects) return false;

  // Must be a copy, because pop_front destroys the queued element that a reference would point to.
  const SEffectDamage entry = m_DamageQueue.front();
  m_DamageQueue.pop_front();

  const D3DXVECTOR3& eye = camera->GetEye();
  const D3DXVECTOR3& target = camera->GetTarget();
  const D3DXVECTOR3 rotation(0.0f, 0.0f, GetDegreeFromPosition2(eye.x, eye.y, target.x, target.y));
  D3DXVECTOR3 position;
  m_GraphicThingInstance.GetPixelPosition(&position);
  // Raises the spot from the feet to the top of the character, where the numbers appear.
  position.z += m_GraphicThingInstance.GetHeight();

  // Either bit, value 4 or 8, replaces the digits with a single miss effect, whatever the damage
  // amount is.
  if (entry.flag & ((1u << 2) | (1u << 3))) {
    effects->CreateEffect(ms_adwCRCAffectEffect[entry.bSelf ? EFFECT_DAMAGE_MISS : EFFECT_DAMAGE_TARGETMISS],
                          position, rotation);
    return false;
  }

  const bool critical = (entry.flag & (1u << 5)) != 0;
  std::string set;
  UINT type = 0;
  if (entry.bSelf) {
    set = critical ? "damage_crit_" : "damage_";
    type = m_dwSelfDamageToggle ? EFFECT_DAMAGE_SELFDAMAGE2 : EFFECT_DAMAGE_SELFDAMAGE;
    // Alternates between two effects, so successive numbers on this character use different effect
    // ids.
    m_dwSelfDamageToggle ^= 1;
  } else if (entry.bTarget) {
    set = critical ? "fakepc_" : "target_";
    type = EFFECT_DAMAGE_TARGET;
  } else {
    return false;
  }
  // Zero would draw no digit in the loop below; the entry is consumed and still counts as
  // processed.
  if (entry.damage == 0) return true;

  const DWORD id = ms_adwCRCAffectEffect[type];
  DWORD value = entry.damage;
  const D3DXMATRIX& billboard = camera->GetBillboardMatrix();
  // Digits come out lowest first and are placed from right to left: 305 draws 5 at offset 0, 0 at
  // -30 and 3 at -60.
  for (int digit = 0; value > 0; ++digit) {
    if (digit >= instance_base_battle::kMaxDigits) {
      // A 32-bit amount has at most ten digits.
      TraceError("ProcessDamage Possibility of endless loop");
      break;
    }
    char texture[128];
    std::snprintf(texture, sizeof texture, "%s%s%u.dds", instance_base_battle::kDigitFolder, set.c_str(),
                  static_cast<unsigned>(value % 10));
    value /= 10;
    // The textures are set on the shared effect id, so this must come before the CreateEffect call
    // for the same digit.
    effects->SetEffectTextures(id, std::vector<std::string>{texture});

    // Each digit 30 units left of the one before, across the screen.
    D3DXMATRIX place, shift, at;
    D3DXMatrixTranslation(&shift, -instance_base_battle::kDigitWidth * static_cast<float>(digit), 0.0f, 0.0f);
    D3DXMatrixTranslation(&at, position.x, position.y, position.z);
    // The offset is turned by the billboard first and moved to the character afterwards. In the
    // other order the character's world position would be rotated as well, and the digits would
    // land far away.
    D3DXMatrixMultiply(&place, &shift, &billboard);
    D3DXMatrixMultiply(&place, &place, &at);
    const DWORD index = effects->CreateEffect(id, D3DXVECTOR3(place._41, place._42, place._43), rotation);
    // value has already been divided, so skipping a digit that cannot be selected still lets the
    // loop move on and end.
    if (!effects->SelectEffectInstance(index)) continue;
    effects->SetSelectedEffectAlwaysVisible();
    m_mapTimedEffects[index] = __SteadyNow();
  }
  return true;
}
