// The motion queue: starting motions with their variants, intercepting, looping and reserving them, and
// the per-frame hand-over from the running motion to the reserved ones.
#include "ActorInstance.h"
#include "EffectManager.h"
#include "GraphicThing.h"
#include "NerimTrace.h"

namespace actor_instance_motion {

// Motions still accepted by a dead actor: knocked down, dead.
bool IsDeadActorMotion(WORD index) {
  return index == MOTION_DAMAGE_FLYING || index == MOTION_DAMAGE_FLYING_BACK || index == MOTION_DEAD ||
         index == MOTION_DEAD_BACK;
}

// Motions a moving actor other than the main one refuses: it is hit only by the server's word.
bool IsDamageMotion(WORD index) {
  return index == MOTION_DAMAGE || index == MOTION_DAMAGE_FLYING || index == MOTION_DAMAGE_BACK ||
         index == MOTION_DAMAGE_FLYING_BACK;
}

// A polymorphed actor plays every motion in this many seconds at speed 1.
constexpr float kPolymorphMotionSeconds = 1.1f;
// Added to the end time of a motion that holds its last pose, each time that end is reached.
constexpr float kHeldEndingSeconds = 3.0f;
// Added to the start time of the reserved motions while a fainted actor is due to stand up.
constexpr float kFaintSlideSeconds = 1.0f;

}  // namespace actor_instance_motion

// The length in seconds at speed 1; callers that need playing time divide it by the speed ratio. A
// motion that cannot be found is logged and counts as 0 seconds.
float CActorInstance::GetMotionDuration(MOTION_KEY key) {
  CGraphicThing* thing = nullptr;
  if (!GetMotionThingPointer(key, &thing) || !thing || !thing->CheckMotionIndex(0)) {
    TraceError("CActorInstance::GetMotionDuration - Cannot get motion: %d / %d", GetMotionModeOfKey(key),
               GetMotionIndexOfKey(key));
    return 0.0f;
  }
  return thing->GetMotionPointer(0)->GetDuration();
}

bool CActorInstance::__BindMotionData(MOTION_KEY key) {
  // The swing of the last frame belongs to the motion it was made for.
  m_kHitSweep.motion = nullptr;
  CRaceMotionData* data = nullptr;
  if (m_pkCurRaceData && m_pkCurRaceData->GetMotionDataPointer(key, &data) && data) {
    m_pkCurRaceMotionData = data;
    return true;
  }
  // Null on failure, so that the predicates further down do not answer from the previous motion's
  // data.
  m_pkCurRaceMotionData = nullptr;
  return false;
}

// Starts a motion and returns the key really played, or 0 when it is refused. The variant draw can
// change the key, so callers must measure the duration of the returned one. They also fill in
// m_kCurMotNode only afterwards, because the checks in here still need to see the motion that was
// running. A non-zero fixedKey skips the draw.
MOTION_KEY CActorInstance::__SetMotion(const SSetMotionData& data, MOTION_KEY fixedKey) {
  // 1. The key, with a variant drawn by the race's percentages.
  MOTION_KEY key = fixedKey;
  if (!key) {
    key = data.dwMotKey;
    const CRaceData::TMotionVector* motions = nullptr;
    const WORD mode = GetMotionModeOfKey(key), index = GetMotionIndexOfKey(key);
    if (m_pkCurRaceData && m_pkCurRaceData->GetMotionVectorPointer(mode, index, &motions) && motions &&
        motions->size() >= 2) {
      // With percentages 60 and 40, a draw of 75 leaves 15 after the first variant and -25 after
      // the second, so variant 1 plays. If the percentages add up to less than the draw needs, the
      // key asked for stays.
      long r = ms_pfnVariantRandom() % 100;
      for (size_t variant = 0; variant < motions->size(); ++variant) {
        r -= (*motions)[variant].byPercentage;
        if (r < 0) {
          key = MakeMotionKey(mode, index, static_cast<uint8_t>(variant));
          break;
        }
      }
    }
  }
  const WORD requested = GetMotionIndexOfKey(key);

  // 2. The dead only fall and lie.
  if (IsDead() && !actor_instance_motion::IsDeadActorMotion(requested)) return 0;

  // 3. What the motion running now tells the handler.
  const bool movingSkill = data.uSkill == kMovingSkillIndex;
  // The node's key and the bound motion data still describe the old motion here, since both are
  // replaced further down.
  if (IsSkillMotionIndex(__GetCurrentMotionIndex())) __OnStop();
  if (__IsStandUpMotion()) __OnStop();
  if (__IsMoveMotion()) {
    if (actor_instance_motion::IsDamageMotion(requested) && !IsMainInstance()) {
      Tracen("Only MainActor can receive damage when moving");
      return 0;
    }
    // Walking, running and the moving skill carry the movement on, so only other motions report a
    // stop.
    if (requested != MOTION_WALK && requested != MOTION_RUN && !movingSkill) __OnStop();
  } else if (requested == MOTION_RUN || movingSkill) {
    __OnMove();
  }

  // 4. A new motion shows a hidden actor and ends an effect at the target.
  if (__IsHiding()) __ShowEvent();
  __DeactivateEffectToTarget();

  // 5. Play, on the horse too.
  if (m_pkHorse) {
    // ChangeMotion is given no blend time, unlike the SetMotion call for other motions.
    if (requested == MOTION_DEAD)
      ChangeMotion(key, data.iLoopCount, data.fSpeedRatio);
    else
      SetMotion(key, data.fBlendTime, data.iLoopCount, data.fSpeedRatio);

    CActorInstance& horse = *m_pkHorse;
    // The horse plays the same index and variant as the rider but in its own mode, so the variant
    // drawn above serves both.
    const MOTION_KEY horseKey = MakeMotionKey(horse.m_wcurMotionMode, requested, GetMotionVariantOfKey(key));
    horse.SetMotion(horseKey, data.fBlendTime, data.iLoopCount, data.fSpeedRatio);
    if (!horse.__BindMotionData(horseKey)) {
      TraceError("Failed to bind motion.");
      horse.m_dwcurComboIndex = 0;
    }
    // A loop count of 0 means an endless loop, anything else a single play. The horse's node gets
    // no start or end time, as HORSE_MotionProcess works by frames alone.
    horse.m_kCurMotNode.iMotionType = data.iLoopCount != 0 ? MOTION_TYPE_ONCE : MOTION_TYPE_LOOP;
    horse.m_kCurMotNode.dwcurFrame = 0;
    horse.m_kCurMotNode.dwMotionKey = horseKey;
    horse.m_kCurMotNode.dwFrameCount = GameTimeToFrame(horse.GetMotionDuration(horseKey));
  } else {
    SetMotion(key, data.fBlendTime, data.iLoopCount, data.fSpeedRatio);
  }

  // 6. The motion's data.
  __HideWeaponTrace();
  // The model is already playing by now, so a motion without data still returns its key and the
  // callers go on to set its times.
  if (!__BindMotionData(key)) {
    TraceError("Failed to bind motion.");
    m_dwcurComboIndex = 0;
    return key;
  }

  // 7. Its loop count; an attack shows the trails and starts a new hit map.
  m_kCurMotNode.iLoopCount = m_pkCurRaceMotionData->GetLoopCount();
  if (m_pkCurRaceMotionData->isAttackingMotion()) {
    __ShowWeaponTrace();
    __ClearHittedActorInstanceMap();
  }

  // 8. A combo goes on only through motions with an input window.
  if (m_dwcurComboIndex != 0 && !m_pkCurRaceMotionData->IsComboInputTimeData()) m_dwcurComboIndex = 0;
  return key;
}

// Drops the running motion and the queue. Type NONE matters to PushMotion, which then starts a new
// entry at once and does not wait for the old end time.
void CActorInstance::__ClearMotion() {
  __HideWeaponTrace();
  m_MotionDeque.clear();
  // The key and times stay: the next motion's start reads what was running.
  m_kCurMotNode.iMotionType = MOTION_TYPE_NONE;
  m_kCurMotNode.dwcurFrame = 0;
  m_kCurMotNode.dwFrameCount = 0;
  m_kCurMotNode.iLoopCount = 0;
  m_kCurMotNode.uSkill = 0;
}

void CActorInstance::__InitializeMotionData() {
  m_MotionDeque.clear();
  // Unlike __ClearMotion this wipes the key and times as well, so no trace of the last motion is
  // left for the next start.
  m_kCurMotNode = SCurrentMotionNode();
}

// Appends a motion to the queue, timed to overlap the one before it by the blend time. If the last
// entry starts at 10.0 and lasts 2.0 seconds, a blend of 0.5 makes the new one start at 11.5. A
// key without a motion is logged and leaves the queue alone.
void CActorInstance::PushMotion(EMotionPushType type, MOTION_KEY key, float blend, float speed) {
  if (!CheckMotionThingIndex(key)) {
    TraceError(" Error - Not found want to using motion : %d\n", GetMotionIndexOfKey(key));
    return;
  }
  float start;
  if (!m_MotionDeque.empty()) {
    const SReservingMotionNode& last = m_MotionDeque.back();
    start = last.fStartTime + last.fDuration - blend;
  } else if (m_kCurMotNode.iMotionType == MOTION_TYPE_ONCE) {
    start = m_kCurMotNode.fEndTime - blend;
  } else {
    // Behind a loop or nothing there is no end to wait for, so the motion is due at once.
    start = GetLocalTime();
  }
  SReservingMotionNode node;
  node.iMotionType = type;
  node.fStartTime = start;
  node.fBlendTime = blend;
  node.fDuration = GetMotionDuration(key);
  node.fSpeedRatio = speed;
  node.dwMotionKey = key;
  m_MotionDeque.push_back(node);
}

bool CActorInstance::PushOnceMotion(UINT index, float blend, float speed) {
  MOTION_KEY key = 0;
  // The index is looked up in the mode held now; a later change of mode does not alter an entry
  // already queued.
  if (!m_pkCurRaceData || !m_pkCurRaceData->GetMotionKey(m_wcurMotionMode, static_cast<WORD>(index), &key))
    return false;
  PushMotion(MOTION_TYPE_ONCE, key, blend, speed);
  return true;
}

bool CActorInstance::PushLoopMotion(UINT index, float blend, float speed) {
  MOTION_KEY key = 0;
  if (!m_pkCurRaceData || !m_pkCurRaceData->GetMotionKey(m_wcurMotionMode, static_cast<WORD>(index), &key))
    return false;
  PushMotion(MOTION_TYPE_LOOP, key, blend, speed);
  return true;
}

// Replaces the running motion and everything queued with one motion that starts now. False means
// that the race has no such motion in this mode or that __SetMotion refused it.
bool CActorInstance::InterceptMotion(EMotionPushType type, WORD index, float blend, UINT skill, float speed) {
  if (!m_pkCurRaceData) {
    TraceError(
        "CActorInstance::InterceptMotion(iMotionType=%d, wMotion=%d, fBlendTime=%f) - m_pkCurRaceData=NULL",
        type, index, blend);
    return false;
  }
  MOTION_KEY key = 0;
  if (!m_pkCurRaceData->GetMotionKey(m_wcurMotionMode, index, &key)) {
    TraceError(
        "CActorInstance::InterceptMotion(iLoopType=%d, wMotionMode=%d, wMotion=%d, fBlendTime=%f) - "
        "GetMotionKey(m_wcurMotionMode=%d, wMotion=%d, &MotionKey) ERROR",
        type, m_wcurMotionMode, index, blend, m_wcurMotionMode, index);
    return false;
  }

  // Cleared only after the key is found, so a missing motion leaves the running one and the queue
  // as they were.
  __ClearMotion();

  SSetMotionData data;
  data.dwMotKey = key;
  data.fSpeedRatio = speed;
  data.fBlendTime = blend;
  data.iLoopCount = type == MOTION_TYPE_ONCE ? 1 : 0;
  data.uSkill = skill;
  MOTION_KEY fixedKey = 0;
  if (IsPoly()) {
    // A 2.2 second motion at speed 1 gets the ratio 2, and dividing its length by that below gives
    // 1.1 seconds. The key is fixed because the ratio fits this variant's length and would be
    // wrong for another.
    data.fSpeedRatio = GetMotionDuration(key) / actor_instance_motion::kPolymorphMotionSeconds * speed;
    fixedKey = key;
  }
  const MOTION_KEY played = __SetMotion(data, fixedKey);
  if (!played) return false;

  if (m_pFlyEventHandler && __IsNeedFlyTargetMotion()) m_pFlyEventHandler->OnSetFlyTarget();

  const float now = GetLocalTime();
  // Measured on the variant played: 1.5 seconds at ratio 1.5 end 1.0 second from now.
  const float seconds = GetMotionDuration(played) / data.fSpeedRatio;
  m_kCurMotNode.iMotionType = type;
  m_kCurMotNode.fStartTime = now;
  m_kCurMotNode.fEndTime = now + seconds;
  m_kCurMotNode.dwMotionKey = played;
  m_kCurMotNode.dwcurFrame = 0;
  m_kCurMotNode.dwFrameCount = GameTimeToFrame(seconds);
  m_kCurMotNode.uSkill = skill;
  m_kCurMotNode.fSpeedRatio = data.fSpeedRatio;
  return true;
}

bool CActorInstance::InterceptOnceMotion(UINT index, float blend, UINT skill, float speed) {
  return InterceptMotion(MOTION_TYPE_ONCE, static_cast<WORD>(index), blend, skill, speed);
}

bool CActorInstance::InterceptLoopMotion(UINT index, float blend) {
  return InterceptMotion(MOTION_TYPE_LOOP, static_cast<WORD>(index), blend, 0, 1.0f);
}

// Starts a loop at once, like InterceptMotion, but with a fallback for walking, no polymorph speed
// and no real end time.
bool CActorInstance::SetLoopMotion(UINT index, float blend, float speed) {
  if (!m_pkCurRaceData) return false;
  MOTION_KEY key = 0;
  if (!m_pkCurRaceData->GetMotionKey(m_wcurMotionMode, static_cast<WORD>(index), &key)) {
    if (index != MOTION_WALK) {
      TraceError(
          "CActorInstance::SetLoopMotion(dwMotion=%d, fBlendTime=%f, fSpeedRatio=%f) - "
          "GetMotionKey(m_wcurMotionMode=%d, dwMotion=%d, &MotionKey) for race %u ERROR",
          static_cast<int>(index), blend, speed, m_wcurMotionMode, static_cast<int>(index),
          static_cast<unsigned>(m_eRace));
      return false;
    }
    // Walking falls back to the two-handed walk.
    if (!m_pkCurRaceData->GetMotionKey(MOTION_MODE_TWOHAND_SWORD, MOTION_WALK, &key)) return false;
    // The mode changes along with the motion, so later lookups use the two-handed set too. It is
    // left alone when that walk is missing as well.
    m_wcurMotionMode = MOTION_MODE_TWOHAND_SWORD;
  }

  __ClearMotion();
  SSetMotionData data;
  data.dwMotKey = key;
  data.fSpeedRatio = speed;
  data.fBlendTime = blend;
  data.iLoopCount = 0;
  data.uSkill = 0;
  const MOTION_KEY played = __SetMotion(data);
  if (!played) return false;

  // End time 0: the next frame's process counts the loop as ended at once, which for the wait loop
  // reserves the next wait (a new variant).
  m_kCurMotNode.iMotionType = MOTION_TYPE_LOOP;
  m_kCurMotNode.fStartTime = GetLocalTime();
  m_kCurMotNode.dwMotionKey = played;
  m_kCurMotNode.fEndTime = 0.0f;
  m_kCurMotNode.fSpeedRatio = speed;
  m_kCurMotNode.dwcurFrame = 0;
  m_kCurMotNode.dwFrameCount = GameTimeToFrame(GetMotionDuration(played));
  m_kCurMotNode.uSkill = 0;
  return true;
}

void CActorInstance::SetMotionMode(int mode) {
  // A polymorphed actor stays in the general mode whatever mode is asked for.
  m_wcurMotionMode = IsPoly() ? static_cast<WORD>(MOTION_MODE_GENERAL) : static_cast<WORD>(mode);
}

void CActorInstance::Stop(float blend) {
  // SetLoopMotion clears too, but only once it has found a key; this call empties the queue even
  // for a race with no wait motion.
  __ClearMotion();
  SetLoopMotion(MOTION_WAIT, blend, 1.0f);
}

void CActorInstance::SetSleep(bool sleep) {
  m_isSleep = sleep;
  // Falling asleep and waking both drop what was running and restart the wait loop.
  __ClearMotion();
  SetLoopMotion(MOTION_WAIT, 0.15f, 1.0f);
}

// The order counts: events of the current frame come first, then the check for an ended motion,
// which may queue a new wait that the last call can start in the same frame.
void CActorInstance::MotionProcess(BOOL isPC) {
  __MotionEventProcess(isPC);
  CurrentMotionProcess();
  ReservingMotionProcess();
}

void CActorInstance::HORSE_MotionProcess(BOOL isPC) {
  __MotionEventProcess(isPC);
  // The horse only wraps its frame count here; its motions are started by the rider's __SetMotion,
  // so no queue is handled.
  if (m_kCurMotNode.iMotionType == MOTION_TYPE_LOOP && m_kCurMotNode.dwcurFrame >= m_kCurMotNode.dwFrameCount)
    m_kCurMotNode.dwcurFrame = 0;
}

void CActorInstance::CurrentMotionProcess() {
  // Back to frame 0, so that the events of a looping motion come again on every round.
  if (m_kCurMotNode.iMotionType == MOTION_TYPE_LOOP && m_kCurMotNode.dwcurFrame >= m_kCurMotNode.dwFrameCount)
    m_kCurMotNode.dwcurFrame = 0;
  // A dead actor stays in its last motion, and with something queued the hand-over belongs to
  // ReservingMotionProcess.
  if (IsDead() || !m_MotionDeque.empty()) return;

  const float now = GetLocalTime();
  if (m_pkCurRaceMotionData && m_pkCurRaceMotionData->IsLoopMotion()) {
    const float elapsed = now - m_kCurMotNode.fStartTime;
    const float loopStart = m_pkCurRaceMotionData->GetLoopStartTime();
    const float loopEnd = m_pkCurRaceMotionData->GetLoopEndTime();
    // Turns the local clock back and keeps the start time. For a motion started at 20.0 with a
    // loop from 0.4 to 0.9, passing 20.9 sets the clock to 20.4, so the end time still leaves room
    // for the part after the loop.
    auto jumpBack = [&] {
      m_kCurMotNode.dwcurFrame = GameTimeToFrame(loopStart);
      __SetLocalTime(m_kCurMotNode.fStartTime + loopStart);
    };
    // A count of 3 jumps back twice and then, at 1, lets the motion run on to its end, so the
    // section plays three times. A count of -1 never runs out.
    if (m_kCurMotNode.iLoopCount > 1 || m_kCurMotNode.iLoopCount == -1) {
      if (elapsed > loopEnd) {
        jumpBack();
        if (m_kCurMotNode.iLoopCount != -1) --m_kCurMotNode.iLoopCount;
      }
      return;
    }
    // The first target is kept in the backup once, then each round takes the next from the queue.
    // When the queue is empty the motion runs out and the first target is put back below.
    if (!m_kQue_kFlyTarget.empty()) {
      // One more target per loop of a shooting motion.
      if (!m_kBackupFlyTarget.IsObject()) m_kBackupFlyTarget = m_kFlyTarget;
      if (elapsed > loopEnd) {
        jumpBack();
        m_kFlyTarget = m_kQue_kFlyTarget.front();
        m_kQue_kFlyTarget.pop_front();
      }
      return;
    }
  }

  if (!(now > m_kCurMotNode.fEndTime)) return;
  if (m_kBackupFlyTarget.IsValidTarget()) {
    m_kFlyTarget = m_kBackupFlyTarget;
    m_kBackupFlyTarget.Clear();
  }
  const WORD index = __GetCurrentMotionIndex();
  if (m_kCurMotNode.iMotionType == MOTION_TYPE_ONCE) {
    if (IsEndStopMotionIndex(index)) {
      // The type stays ONCE, so this branch comes round again at each new end time and the pose is
      // held until another motion replaces it.
      m_kCurMotNode.fEndTime += actor_instance_motion::kHeldEndingSeconds;
      SetEndStopMotion();
    } else {
      InterceptMotion(MOTION_TYPE_LOOP, MOTION_WAIT, 0.1f, 0, 1.0f);
    }
  } else if (m_kCurMotNode.iMotionType == MOTION_TYPE_LOOP && index == MOTION_WAIT) {
    MOTION_KEY key = 0;
    // Queues the wait again so that __SetMotion draws a fresh variant. Other loops have no branch
    // here and run on until something replaces them.
    if (m_pkCurRaceData && m_pkCurRaceData->GetMotionKey(m_wcurMotionMode, MOTION_WAIT, &key))
      PushMotion(MOTION_TYPE_LOOP, key, 0.5f, 1.0f);
  }
}

void CActorInstance::ReservingMotionProcess() {
  if (m_MotionDeque.empty()) return;
  // Only the front entry is tested and at most one is started per call, so entries play in the
  // order they were pushed.
  if (GetLocalTime() < m_MotionDeque.front().fStartTime) return;

  const WORD frontIndex = GetMotionIndexOfKey(m_MotionDeque.front().dwMotionKey);
  if (IsStandUpMotionIndex(frontIndex) && IsFaint()) {
    // A fainted actor keeps lying: the queue waits a second more.
    SetEndStopMotion();
    // The whole queue slides, not just the front, which keeps the gaps between the motions.
    for (SReservingMotionNode& node : m_MotionDeque)
      node.fStartTime += actor_instance_motion::kFaintSlideSeconds;
    return;
  }
  // A copy, because pop_front destroys the entry it was read from.
  const SReservingMotionNode node = m_MotionDeque.front();
  m_MotionDeque.pop_front();
  // An actor that died while lying down must not get up: the rest of the queue goes too and the
  // pose is held.
  if (IsStandUpMotionIndex(frontIndex) && IsDead()) {
    __ClearMotion();
    SetEndStopMotion();
    return;
  }

  SSetMotionData data;
  data.dwMotKey = node.dwMotionKey;
  data.fSpeedRatio = node.fSpeedRatio;
  data.fBlendTime = node.fBlendTime;
  data.iLoopCount = node.iMotionType == MOTION_TYPE_ONCE ? 1 : 0;
  data.uSkill = 0;
  const MOTION_KEY played = __SetMotion(data);
  // The entry has already left the queue, so a refused motion is not tried again.
  if (!played) return;

  const float seconds = GetMotionDuration(played) / node.fSpeedRatio;
  m_kCurMotNode.uSkill = 0;
  m_kCurMotNode.iMotionType = node.iMotionType;
  m_kCurMotNode.fSpeedRatio = node.fSpeedRatio;
  // The reserved time is used, not the present one, so a late frame does not delay the end: due at
  // 12.0 and taken at 12.03, a 1.5 second motion at speed 1 still ends at 13.5.
  m_kCurMotNode.fStartTime = node.fStartTime;
  m_kCurMotNode.fEndTime = node.fStartTime + seconds;
  m_kCurMotNode.dwMotionKey = played;
  m_kCurMotNode.dwcurFrame = 0;
  m_kCurMotNode.dwFrameCount = GameTimeToFrame(seconds);
}

// ---- predicates

bool CActorInstance::IsUsingSkill() const {
  return IsSkillMotionIndex(__GetCurrentMotionIndex());
}

bool CActorInstance::IsFishing() const {
  return m_pkCurRaceMotionData && IsFishingHoldMotionIndex(__GetCurrentMotionIndex());
}

bool CActorInstance::CanCancelSkill() const {
  return m_pkCurRaceMotionData && m_pkCurRaceMotionData->IsCancelEnableSkill();
}

// A skill locks the actor unless its motion data allows cancelling; without bound data
// CanCancelSkill is false, so the skill locks.
bool CActorInstance::isLock() const {
  const WORD index = __GetCurrentMotionIndex();
  if (IsLockedMotionIndex(index)) return true;
  return IsSkillMotionIndex(index) && !CanCancelSkill();
}

bool CActorInstance::IsActEmotion() const {
  return IsActEmotionMotionIndex(__GetCurrentMotionIndex());
}

bool CActorInstance::__IsMoveMotion() const {
  return m_pkCurRaceMotionData && m_pkCurRaceMotionData->GetType() == CRaceMotionData::MOTION_TYPE_MOVE;
}

bool CActorInstance::__IsDamageMotion() const {
  return m_pkCurRaceMotionData && m_pkCurRaceMotionData->GetType() == CRaceMotionData::MOTION_TYPE_DAMAGE;
}

bool CActorInstance::__IsKnockDownMotion() const {
  return m_pkCurRaceMotionData && m_pkCurRaceMotionData->GetType() == CRaceMotionData::MOTION_TYPE_KNOCKDOWN;
}

// Being knocked down counts as well as dying, so this is wider than the single type.
bool CActorInstance::__IsDieMotion() const {
  if (!m_pkCurRaceMotionData) return false;
  const int type = m_pkCurRaceMotionData->GetType();
  return type == CRaceMotionData::MOTION_TYPE_KNOCKDOWN || type == CRaceMotionData::MOTION_TYPE_DIE;
}

bool CActorInstance::__IsStandUpMotion() const {
  return m_pkCurRaceMotionData && m_pkCurRaceMotionData->GetType() == CRaceMotionData::MOTION_TYPE_STANDUP;
}

bool CActorInstance::IsAttacked() const {
  // Pushing is tested first, so it counts even when no motion data is bound.
  if (IsPushing()) return true;
  if (!m_pkCurRaceMotionData) return false;
  const int type = m_pkCurRaceMotionData->GetType();
  return type == CRaceMotionData::MOTION_TYPE_DAMAGE || type == CRaceMotionData::MOTION_TYPE_KNOCKDOWN ||
         type == CRaceMotionData::MOTION_TYPE_DIE;
}
