// What the running motion's events do at their frames: effects placed or following a bone, the screen
// waving near the player, a skill's splash area, sounds, projectiles at the fly target, showing and
// hiding the body, the warp to the target and effects on the target.
#include <climits>
#include <cmath>

#include "ActorInstance.h"
#include "BackgroundInterface.h"
#include "EffectManager.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "GameEventManager.h"
#include "NerimTrace.h"
#include "SoundEngine.h"

namespace actor_instance_event {

constexpr float kDegreesToRadians = 0.017453292f;
// The splash spheres' offsets turn with the actor through this angle less its rotation.
constexpr float kSplashTurnDegrees = 630.0f;
// A warp ends this far short of its target.
constexpr float kWarpShortfall = 270.0f;

// Also passed as the position of effects that get their real place from a matrix straight after
// creation.
const D3DXVECTOR3 kNoRotation(0.0f, 0.0f, 0.0f);

// A world coordinate as the terrain's integer cells take it: truncated, saturated, NaN as 0.
int CellCoordinate(float value) {
  // Only NaN differs from itself. It has to go first, because it would fail both range tests below
  // and reach the cast.
  if (!(value == value)) return 0;
  // As a float INT_MAX rounds up to 2147483648, so >= catches each value an int can't hold;
  // casting one of those is undefined.
  if (value >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<float>(INT_MIN)) return INT_MIN;
  // Truncates toward zero: 12.7 gives 12 and -12.7 gives -12.
  return static_cast<int>(value);
}

}  // namespace actor_instance_event

// Offers the current motion's events to the handler below, which runs those set for the current
// frame. Does nothing when no motion data is set.
void CActorInstance::MotionEventProcess() {
  // The motion's records stay while its race lives, whatever an event's handler starts meanwhile.
  const CRaceMotionData* motion = m_pkCurRaceMotionData;
  if (!motion) return;
  // Taken once before the loop: a handler that starts another motion can't change which frame the
  // remaining events are compared with.
  const DWORD frame = m_kCurMotNode.dwcurFrame;
  // The index is as wide as the count: every event is looked at, however many the motion has.
  for (size_t i = 0; i < motion->GetMotionEventDataCount(); ++i) {
    const NMotionEvent::SMotionEventData* event = nullptr;
    if (motion->GetMotionEventDataPointer(i, &event) && event)
      MotionEventProcess(frame, static_cast<int>(i), event);
  }
}

void CActorInstance::MotionEventProcess(DWORD frame, int eventIndex,
                                        const NMotionEvent::SMotionEventData* event) {
  // The frame must match exactly, so the caller has to bring each frame here once: an event at
  // frame 12 doesn't run at 13, and a second call with 12 would run it again.
  if (!event || event->dwFrame != frame) return;
  switch (event->iType) {
    case NMotionEvent::MOTION_EVENT_TYPE_EFFECT:
      ProcessMotionEventEffectEvent(event);
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_SCREEN_WAVING:
      if (CGameEventManager* events = CGameEventManager::ms_singleton)
        events->ProcessEventScreenWaving(
            this, dynamic_cast<const NMotionEvent::SMotionEventDataScreenWaving*>(event));
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_SPECIAL_ATTACKING:
      ProcessMotionEventSpecialAttacking(eventIndex, event);
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_SOUND:
      ProcessMotionEventSound(event);
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_FLY:
      ProcessMotionEventFly(event);
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_CHARACTER_SHOW:
      __ShowEvent();
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_CHARACTER_HIDE:
      __HideEvent();
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_WARP:
      ProcessMotionEventWarp(event);
      break;
    case NMotionEvent::MOTION_EVENT_TYPE_EFFECT_TO_TARGET:
      ProcessMotionEventEffectToTargetEvent(event);
      break;
    default:
      break;
  }
}

void CActorInstance::__HideEvent() {
  // The blend mode is needed for the alpha to count, as OnRender looks at alpha in that mode
  // alone. At 0 it draws no body, and RenderToShadowMap stops before casting a shadow.
  m_isHiding = TRUE;
  SetBlendRenderMode();
  SetAlphaValue(0.0f);
}

// Handles three placements, tested in this order: independent, placed once at a bone, and
// following. An independent event ignores its attaching flags.
void CActorInstance::ProcessMotionEventEffectEvent(const NMotionEvent::SMotionEventData* base) {
  // The cast checks the event's real class as well as its type number; a mismatch gives null and
  // the event is skipped.
  const auto* event = dynamic_cast<const NMotionEvent::SMotionEventDataEffect*>(base);
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!event || !effects) return;
  D3DXMATRIX offset;
  D3DXMatrixTranslation(&offset, event->v3EffectPosition.x, event->v3EffectPosition.y,
                        event->v3EffectPosition.z);

  if (event->isIndependent) {
    // Placed where the actor stands now and left there.
    const unsigned index = effects->CreateEffect(event->dwEffectIndex, actor_instance_event::kNoRotation,
                                                 actor_instance_event::kNoRotation);
    // The matrix call below works on the selected effect, so the new one must be selected first.
    if (!effects->SelectEffectInstance(index)) return;
    D3DXMATRIX global;
    // With Direct3D's row vectors the left matrix applies first: the offset is in the actor's own
    // space and turns with it.
    D3DXMatrixMultiply(&global, &offset, GetTransform());
    effects->SetEffectInstanceGlobalMatrix(global);
    return;
  }
  if (event->isAttaching && !event->isFollowing) {
    // Placed once at the bone.
    int bone = 0;
    D3DXMATRIX* boneMatrix = nullptr;
    // The bone is looked up before the effect is created, so a missing bone leaves no stray effect
    // at the origin.
    if (!FindBoneIndex(PART_MAIN, event->strAttachingBoneName.c_str(), &bone) ||
        !GetBoneMatrix(PART_MAIN, bone, &boneMatrix))
      return;
    const unsigned index = effects->CreateEffect(event->dwEffectIndex, actor_instance_event::kNoRotation,
                                                 actor_instance_event::kNoRotation);
    if (!effects->SelectEffectInstance(index)) return;
    D3DXMATRIX global;
    // The offset comes after the bone matrix, so it runs along the actor's axes and not the
    // bone's. The actor's transform then takes the result into the world.
    D3DXMatrixMultiply(&global, boneMatrix, &offset);
    D3DXMatrixMultiply(&global, &global, GetTransform());
    effects->SetEffectInstanceGlobalMatrix(global);
    return;
  }
  // Following the bone, or the actor's origin.
  AttachEffectByID(PART_MAIN, event->isAttaching ? event->strAttachingBoneName.c_str() : nullptr,
                   event->dwEffectIndex, &event->v3EffectPosition);
}

// Only arms the splash area; the hits are found later, when AttackingProcess tests victims while
// the splash time lasts.
void CActorInstance::ProcessMotionEventSpecialAttacking([[maybe_unused]] int eventIndex,
                                                        const NMotionEvent::SMotionEventData* base) {
  const auto* event = dynamic_cast<const NMotionEvent::SMotionEventDataAttack*>(base);
  if (!event) return;
  m_kSplashArea.isEnableHitProcess = event->isEnableHitProcess;
  // Skill and motion key are copied because the actor may be in another motion by the time the
  // splash touches someone.
  m_kSplashArea.uSkill = m_kCurMotNode.uSkill;
  m_kSplashArea.MotionKey = m_kCurMotNode.dwMotionKey;
  // Measured on the actor's local clock, the one its hit times also use.
  m_kSplashArea.fDisappearingTime = GetLocalTime() + event->fDurationTime;
  // Kept as a bare pointer, not owned: __SplashAttackProcess reads the attack data through it, so
  // the event must outlive the splash.
  m_kSplashArea.c_pAttackingEvent = event;
  // Forgets the previous splash's victims, who would otherwise be passed over by this one.
  m_kSplashArea.HittedInstanceMap.clear();

  const std::vector<CSphereCollisionInstance>& spheres = event->CollisionData.SphereDataVector;
  m_kSplashArea.SphereInstanceVector.resize(spheres.size());
  const float theta =
      (actor_instance_event::kSplashTurnDegrees - m_rotation) * actor_instance_event::kDegreesToRadians;
  const float s = std::sin(theta), c = std::cos(theta);
  for (size_t i = 0; i < spheres.size(); ++i) {
    const D3DXVECTOR3& p = spheres[i].GetAttribute().v3Position;
    CDynamicSphereInstance& sphere = m_kSplashArea.SphereInstanceVector[i];
    // With rotation 0 the angle is 630 degrees, so s is -1 and c is 0, and an offset of (10, 20)
    // lands at (-10, 20) from the actor. With rotation 90 it lands at (-20, -10). Height is added
    // unturned.
    sphere.v3Position =
        D3DXVECTOR3(m_x3Pos.x + p.x * s + p.y * c, m_x3Pos.y + p.x * c - p.y * s, m_x3Pos.z + p.z);
    // Both ends are the same point, so the sphere starts without a swept path; this also
    // overwrites positions that resize kept from an earlier splash.
    sphere.v3LastPosition = sphere.v3Position;
    sphere.fRadius = spheres[i].GetAttribute().fRadius;
  }
}

void CActorInstance::ProcessMotionEventSound(const NMotionEvent::SMotionEventData* base) {
  const auto* event = dynamic_cast<const NMotionEvent::SMotionEventDataSound*>(base);
  SoundEngine* sound = SoundEngine::ms_singleton;
  if (!event || !sound) return;
  sound->PlaySound3D(event->strSoundFileName, m_x3Pos.x, m_x3Pos.y, m_x3Pos.z);
}

void CActorInstance::ProcessMotionEventFly(const NMotionEvent::SMotionEventData* base) {
  const auto* event = dynamic_cast<const NMotionEvent::SMotionEventDataFly*>(base);
  // Without a valid target nothing is launched and OnShoot isn't called either.
  if (!event || !m_kFlyTarget.IsValidTarget()) return;

  // The offset is added along the world's axes, without turning it by the actor's rotation.
  D3DXVECTOR3 start = GetPosition() + event->v3FlyPosition;
  if (event->isAttaching) {
    int bone = 0;
    D3DXMATRIX* boneMatrix = nullptr;
    // A missing bone doesn't cancel the shot, which then starts from the position and offset
    // alone.
    if (FindBoneIndex(PART_MAIN, event->strAttachingBoneName.c_str(), &bone) &&
        GetBoneMatrix(PART_MAIN, bone, &boneMatrix))
      start += D3DXVECTOR3(boneMatrix->_41, boneMatrix->_42, boneMatrix->_43);
  }
  // Read once, so that the projectile and the report below carry the same skill.
  const UINT skill = m_kCurMotNode.uSkill;
  CFlyingManager* flying = CFlyingManager::ms_singleton;
  CFlyingInstance* projectile =
      flying ? flying->CreateFlyingInstanceFlyTarget(event->dwFlyIndex, start, m_kFlyTarget, true) : nullptr;
  if (projectile) {
    projectile->SetEventHandler(m_pFlyEventHandler);
    projectile->SetOwner(this);
    projectile->SetSkillType(skill);
  } else {
    TraceError("CActorInstance::ProcessMotionEventFly - no projectile of fly data %u (%s)",
               static_cast<unsigned>(event->dwFlyIndex), event->strFlyFileName.c_str());
  }
  // The shot is reported whether or not it could be shown: the server's side does not hang on it.
  if (m_pFlyEventHandler) m_pFlyEventHandler->OnShoot(skill);
}

void CActorInstance::ProcessMotionEventWarp(const NMotionEvent::SMotionEventData* base) {
  // Checks the type number instead of casting, since nothing else in the event is read.
  if (!base || base->iType != NMotionEvent::MOTION_EVENT_TYPE_WARP || !m_kFlyTarget.IsValidTarget()) return;
  const D3DXVECTOR3 target = m_kFlyTarget.GetFlyTargetPosition();
  const D3DXVECTOR3 way = target - m_x3Pos;
  const float length = D3DXVec3Length(&way);
  // From 1000 units away the actor ends 730 units along the way. From 100 units away it is moved
  // back 170, since the end point is 270 from the target either way. At distance 0 there is no
  // direction to divide by, so the target itself is used.
  const D3DXVECTOR3 destination =
      length > 0.0f ? target - way * (actor_instance_event::kWarpShortfall / length) : target;
  IBackground* background = FindBackground();
  // The terrain's y runs opposite to the world's, hence the minus sign. A blocked destination
  // leaves the actor where it is, though it still turns and reports the warp; with no background
  // the move isn't checked.
  if (!background || !background->IsBlock(actor_instance_event::CellCoordinate(destination.x),
                                          actor_instance_event::CellCoordinate(-destination.y)))
    SetPixelPosition(destination);
  LookAt(target.x, target.y);
  __OnWarp();
}

void CActorInstance::ProcessMotionEventEffectToTargetEvent(const NMotionEvent::SMotionEventData* base) {
  const auto* event = dynamic_cast<const NMotionEvent::SMotionEventDataEffectToTarget*>(base);
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!event || !effects) return;
  // Tested before the fly target, because a fishing effect goes to the fishing position and needs
  // no target.
  if (event->isFishingEffect) {
    // Removes the earlier fishing effect while its number is still in m_iFishingEffectID; the next
    // statement overwrites it.
    __DeactivateEffectToTarget();
    m_iFishingEffectID = static_cast<int>(
        effects->CreateEffect(event->dwEffectIndex, m_v3FishingPosition, actor_instance_event::kNoRotation));
    return;
  }
  if (!m_kFlyTarget.IsValidTarget()) return;
  if (event->isFollowing && m_kFlyTarget.IsObject()) {
    // A target object that isn't an actor can't carry the effect, so it falls through to the
    // placed one below.
    if (CActorInstance* target = dynamic_cast<CActorInstance*>(m_kFlyTarget.GetFlyTarget())) {
      target->AttachEffectByID(PART_MAIN, nullptr, event->dwEffectIndex, &event->v3EffectPosition);
      return;
    }
  }
  // Placed once at the target's present position and not moved from here afterwards; the offset is
  // along the world's axes.
  effects->CreateEffect(event->dwEffectIndex, m_kFlyTarget.GetFlyTargetPosition() + event->v3EffectPosition,
                        actor_instance_event::kNoRotation);
}
