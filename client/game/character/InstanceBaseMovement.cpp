// The server's movement states and how a character follows them, the per-frame cycle (update,
// transform, deform, render, fade-out), positions and rotation, walking, fishing and emotions.
#include <cmath>
#include <cstdint>

#include "AbstractApplication.h"
#include "AbstractCharacterManager.h"
#include "AbstractPlayer.h"
#include "ActorInstanceBackground.h"
#include "AngleHelpers.h"
#include "InstanceBase.h"
#include "PythonBackground.h"
#include "NerimTrace.h"
#include "PythonSystem.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"

namespace instance_base_movement {

// The server's times are trusted only this far: the lag estimate stays within it, and no state waits
// longer than it after the current server frame.
constexpr int64_t kMaxLagMs = 10000;
constexpr int32_t kMaxScheduleMs = 10000;
// States waiting at most; one more drops the oldest.
constexpr size_t kMaxWaitingStates = 256;
// How far past the end of its path a followed character may get before __FollowWalk starts its
// walk again from where it stands.
constexpr float kOvershoot = 100.0f;
// A two-character emotion holds its pair this long at most.
constexpr DWORD kDualEmotionWaitMs = 10000;
// NEW_MoveToDirection puts its destination this far ahead. The point gives only a direction, since
// that walk does not end on reaching it.
constexpr float kStepLength = 300.0f;
// Shared by the search for water and the placing of the fishing point, so both look equally far
// ahead.
constexpr float kFishingReach = 600.0f;
constexpr float kFishingPi = 3.141592f;
constexpr float kDegreesToRadians = 0.017453292f;

// Height is ignored, so a state whose z differs from the character's own does not cause a walk.
float HorizontalDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// How a state played where its character stands turns it: not at all, at once (advancing rotation
// and body), blending the body over 0.1 s, or steering (the advancing rotation at once, the body
// blended). The two rows: a state near enough to play at once, and one played at the end of its
// walk.
enum EStateTurn { STATE_TURN_NONE, STATE_TURN_SET, STATE_TURN_BLEND, STATE_TURN_STEER };
// One row per server function. __PlayStateHere picks the column by whether the state ended a walk
// or was played on the spot.
struct SStateTurn {
  UINT func;  // FUNC_SKILL stands for every skill
  EStateTurn onTheSpot;
  EStateTurn afterWalk;
};
// FUNC_MOVE and FUNC_EMOTION have no row because __PlayStateHere returns for both before the
// lookup. Any other function without a row counts as unknown there.
constexpr SStateTurn kStateTurns[] = {
    {CInstanceBase::FUNC_WAIT, STATE_TURN_SET, STATE_TURN_STEER},
    {CInstanceBase::FUNC_ATTACK, STATE_TURN_BLEND, STATE_TURN_SET},
    {CInstanceBase::FUNC_COMBO, STATE_TURN_NONE, STATE_TURN_NONE},
    {CInstanceBase::FUNC_MOB_SKILL, STATE_TURN_BLEND, STATE_TURN_SET},
    {CInstanceBase::FUNC_SKILL, STATE_TURN_SET, STATE_TURN_STEER},
};

// Every func with the FUNC_SKILL bit shares one row, because its low bits carry the skill number
// and would match no row as they stand. Returns null for a function the table lacks.
const SStateTurn* FindStateTurn(UINT func) {
  const UINT key = (func & CInstanceBase::FUNC_SKILL) ? static_cast<UINT>(CInstanceBase::FUNC_SKILL) : func;
  for (const SStateTurn& turn : kStateTurns)
    if (turn.func == key) return &turn;
  return nullptr;
}

// Whether a state this far from its position is walked to first: a wait farther than 1, an
// emotion farther than 100, the attacks and skills from 50, a move always.
bool MustWalkTo(UINT func, float distance) {
  // The skill bit is tested before the switch, since the skill number in the same value would keep
  // it from matching a case.
  if (func & CInstanceBase::FUNC_SKILL) return distance >= 50.0f;
  switch (func) {
    case CInstanceBase::FUNC_WAIT:
      return distance > 1.0f;
    case CInstanceBase::FUNC_MOVE:
      return true;
    case CInstanceBase::FUNC_ATTACK:
    case CInstanceBase::FUNC_COMBO:
    case CInstanceBase::FUNC_MOB_SKILL:
      return distance >= 50.0f;
    case CInstanceBase::FUNC_EMOTION:
      return distance > 100.0f;
    // An unknown function never starts a walk. It goes straight to __PlayStateHere, which ignores
    // it on the spot.
    default:
      return false;
  }
}

// Whether a float truncates to an int32 (false for NaN).
bool FitsInt32(float value) {
  // The upper bound is strict because 2147483647 has no exact float: the next float above
  // 2147483520 is already 2147483648, which an int32 cannot hold.
  return value >= -2147483648.0f && value < 2147483648.0f;
}

// Whether the server clock has reached the time (modulo 2^32).
bool IsDue(DWORD now, DWORD time) {
  // The signed difference survives the clock's wrap: now = 5 and time = 0xFFFFFFFB differ by 10,
  // so the time is due. This holds while the two lie less than 2^31 ms apart, about 24 days.
  return static_cast<int32_t>(now - time) >= 0;
}

// The point `reach` units ahead of (x, y) along the rotation, server axes.
D3DXVECTOR3 PointAhead(const D3DXVECTOR3& from, float rotation, float reach) {
  // Rotation 0 points toward larger y and 90 toward larger x: from (0, 0) with rotation 90 and
  // reach 600 the point is about (600, 0). NEW_GetAdvancingRotationFromPixelPosition uses the same
  // convention.
  const float radians = rotation * kFishingPi / 180.0f;
  return D3DXVECTOR3(from.x + reach * std::sin(radians), from.y + reach * std::cos(radians), from.z);
}

}  // namespace instance_base_movement

// ---- server states

void CInstanceBase::PushTCPState(DWORD cmdTime, const D3DXVECTOR3& position, float rotation, UINT func, UINT arg) {
  // The main character does not follow states sent this way. Its queue is filled only through
  // PushTCPStateExpanded, which has no such check.
  if (__IsMainInstance()) {
    TraceError("CInstanceBase::PushTCPState You can't send move packets to yourself!");
    return;
  }
  const DWORD now = ELTimer_GetServerFrameMSec();
  // The server's stamps may be far off: the estimate is kept in 64 bits and held to +-10 s.
  const int64_t gap = static_cast<int32_t>(now - cmdTime);
  // A moving average, 30 parts the new gap and 70 parts the old estimate: with an estimate of 100
  // ms and a gap of 200 ms it becomes (6000 + 7000) / 100 = 130 ms.
  int64_t lag = (gap * 30 + static_cast<int64_t>(m_nAverageNetworkGap) * 70) / 100;
  if (lag > instance_base_movement::kMaxLagMs) lag = instance_base_movement::kMaxLagMs;
  if (lag < -instance_base_movement::kMaxLagMs) lag = -instance_base_movement::kMaxLagMs;
  // The clamped value is what is kept, so one wild stamp fades out: from 10000 ms, a following gap
  // of 0 brings the estimate down to 7000 ms.
  m_nAverageNetworkGap = static_cast<int>(lag);

  SCommand command;
  command.m_dwCmdTime = cmdTime;
  // The state is played one estimated lag after its stamp, which evens out uneven arrival. A
  // negative lag wraps when cast to DWORD, and the addition modulo 2^32 then subtracts it as
  // intended.
  command.m_dwChkTime = cmdTime + static_cast<DWORD>(static_cast<int32_t>(lag));
  command.m_fDstRot = rotation;
  command.m_eFunc = func;
  command.m_uArg = arg;
  command.m_kPPosDst = position;
  __PushCommand(command);
}

// Uses a fixed delay of 100 ms instead of the lag estimate and leaves that estimate alone. It also
// accepts the main character, which ActDualEmotion needs when the main character is the one that
// walks to its partner.
void CInstanceBase::PushTCPStateExpanded(DWORD cmdTime, const D3DXVECTOR3& position, float rotation, UINT func,
                                         UINT arg, UINT targetVID) {
  SCommand command;
  command.m_dwCmdTime = cmdTime;
  command.m_dwChkTime = cmdTime + 100;
  command.m_fDstRot = rotation;
  command.m_eFunc = func;
  command.m_uArg = arg;
  command.m_uTargetVID = targetVID;
  command.m_kPPosDst = position;
  __PushCommand(command);
}

// Takes the command by value because its due time may be pulled in. States stay in order of
// arrival and are not sorted by time, so StateProcess only ever looks at the front one.
void CInstanceBase::__PushCommand(SCommand command) {
  // A state from far ahead would hold back every later one.
  const DWORD now = ELTimer_GetServerFrameMSec();
  // The signed difference leaves times already past untouched. With now = 50000, a due time of
  // 70000 is pulled in to 60000.
  if (static_cast<int32_t>(command.m_dwChkTime - now) > instance_base_movement::kMaxScheduleMs)
    command.m_dwChkTime = now + instance_base_movement::kMaxScheduleMs;
  // Tested before the push, so the queue never holds more than the limit.
  if (m_kQue_kCmdNew.size() >= instance_base_movement::kMaxWaitingStates) {
    TraceError("CInstanceBase::PushTCPState - VID %u: %zu states wait, the oldest is dropped",
               static_cast<unsigned>(GetVirtualID()), m_kQue_kCmdNew.size());
    // Copied out before the erase, since the front element no longer exists when
    // __DropEmotionState is told which function was lost.
    const UINT dropped = m_kQue_kCmdNew.front().m_eFunc;
    m_kQue_kCmdNew.erase(m_kQue_kCmdNew.begin());
    __DropEmotionState(dropped);
  }
  m_kQue_kCmdNew.push_back(command);
}

void CInstanceBase::__EnableSkipCollision() {
  if (__IsMainInstance()) {
    TraceError("CInstanceBase::__EnableSkipCollision - You should not skip your own collisions!!");
    return;
  }
  m_GraphicThingInstance.EnableSkipCollision();
}

// Starts the walk and stores what is to be played at its end. __FollowWalk reads m_kMovAfterFunc
// on arrival, and a later state that must be walked to simply replaces it.
void CInstanceBase::__SetMovingFunction(const SCommand& command) {
  // The walk is measured from here. __FollowWalk compares the distance from this source with the
  // length of the path, so an old source would make it arrive too early or too late.
  NEW_SetSrcPixelPosition(NEW_GetCurPixelPositionRef());
  NEW_SetDstPixelPosition(command.m_kPPosDst);
  // An emotion may make the main character walk, and __EnableSkipCollision refuses that one with
  // an error, so emotion walks keep their collisions.
  if (command.m_eFunc != FUNC_EMOTION) __EnableSkipCollision();
  m_kMovAfterFunc.eFunc = command.m_eFunc;
  m_kMovAfterFunc.uArg = command.m_uArg;
  // Only an emotion has a partner. Every other function stores 0, so a partner from an earlier
  // emotion is not carried over.
  m_kMovAfterFunc.uArgExpanded = command.m_eFunc == FUNC_EMOTION ? command.m_uTargetVID : 0;
  m_kMovAfterFunc.kPosDst = command.m_kPPosDst;
  m_fDstRot = command.m_fDstRot;
  m_isGoing = true;
  if (!IsWalking()) StartWalking();
}

// Plays the waiting states in order of arrival until the front one is not yet due. Several due
// states can be handled in one frame, and each one taken off the queue is either played, turned
// into a walk or dropped.
void CInstanceBase::StateProcess() {
  while (!m_kQue_kCmdNew.empty()) {
    const DWORD now = ELTimer_GetServerFrameMSec();
    if (!instance_base_movement::IsDue(now, m_kQue_kCmdNew.front().m_dwChkTime)) return;
    // Copied before the erase, which would leave a reference to the front element dangling.
    const SCommand command = m_kQue_kCmdNew.front();
    m_kQue_kCmdNew.erase(m_kQue_kCmdNew.begin());

    // A skill in progress blocks states only while it cannot be cancelled. Being dead or knocked
    // down always blocks, apart from the case below.
    const bool cannotAct = IsDead() || IsKnockDown() || (IsUsingSkill() && !m_GraphicThingInstance.CanCancelSkill());
    // Enemies still take waits and moves while dead, knocked down or in a skill, so their position
    // keeps following the server.
    const bool monsterWalk = IsEnemy() && (command.m_eFunc == FUNC_WAIT || command.m_eFunc == FUNC_MOVE);
    // The state is already off the queue and is lost. Returning leaves the later ones for the next
    // frame, so at most one state is dropped this way per call.
    if (cannotAct && !monsterWalk) {
      Tracenf("vid=%d Skip State as unable to process IsDead=%d, IsKnockDown=%d", static_cast<int>(GetVirtualID()),
              IsDead() ? 1 : 0, IsKnockDown() ? 1 : 0);
      __DropEmotionState(command.m_eFunc);
      return;
    }
    // A running emotion is not interrupted: the state is consumed, not kept for later.
    if (m_GraphicThingInstance.IsActEmotion()) {
      __DropEmotionState(command.m_eFunc);
      return;
    }
    // While a two-character emotion is pending, ordinary states are dropped but the emotion itself
    // must get through, because __ProcessFunctionEmotion is what switches the states on again.
    if (command.m_eFunc != FUNC_EMOTION && !m_bEnableTCPState) return;

    const float distance =
        instance_base_movement::HorizontalDistance(NEW_GetCurPixelPositionRef(), command.m_kPPosDst);
    // The distance is taken from where the character stands now. A further due state in the same
    // loop may therefore replace the walk that was just set up.
    if (instance_base_movement::MustWalkTo(command.m_eFunc, distance))
      __SetMovingFunction(command);
    else
      __PlayStateHere(command.m_eFunc, command.m_uArg, command.m_fDstRot, command.m_kPPosDst, command.m_uTargetVID,
                      false);
  }
}

// Plays a state at its place, either straight from StateProcess or, with afterWalk set, from
// __FollowWalk when the walk to it ends. The steps run in order: stop and place the character,
// turn it, then start the attack or skill.
void CInstanceBase::__PlayStateHere(UINT func, UINT arg, float rotation, const D3DXVECTOR3& position,
                                    DWORD partnerVID, bool afterWalk) {
  namespace movement = instance_base_movement;
  const bool skill = (func & FUNC_SKILL) != 0;
  if (func == FUNC_EMOTION) {
    if (afterWalk) {
      m_isGoing = false;
      // Cleared so that the finished walk leaves no emotion behind to be played a second time.
      m_kMovAfterFunc.eFunc = 0;
      __DisableSkipCollision();
      BlockMovement();
    }
    // Emotions skip the turn table: __ProcessFunctionEmotion places the character and turns both
    // partners toward each other, so the state's rotation is not used.
    __ProcessFunctionEmotion(arg, partnerVID, position);
    return;
  }
  // Leaving m_isGoing set is what keeps the character moving past the destination. If no newer
  // state comes, __FollowWalk turns it back once it is more than 100 units too far.
  if (func == FUNC_MOVE) return;  // walks on
  const movement::SStateTurn* turn = movement::FindStateTurn(func);
  if (!turn) {
    // A function the client does not know: nothing on the spot, a plain stop after a walk.
    if (!afterWalk) return;
    // func is changed along with the row, so the tests further down also treat the state as a
    // wait.
    func = FUNC_WAIT;
    turn = movement::FindStateTurn(func);
  }

  // A skill at the end of its walk plays on the move; everything else stops on the state's place,
  // and a walk that ended there stops skipping collisions and drops what is left of its step.
  if (!(skill && afterWalk)) {
    // A wait has to end in the waiting motion, so anything else is ended. The other functions need
    // only an end to the walk, as they start a motion of their own below.
    if (func == FUNC_WAIT ? !IsWaiting() : IsWalking()) EndWalking();
    if (afterWalk) {
      __DisableSkipCollision();
      BlockMovement();
    }
    m_isGoing = false;
    // Only x and y come from the state. The height is read from the ground, so the z that was sent
    // has no effect.
    SCRIPT_SetPixelPosition(position.x, position.y);
  }

  switch (afterWalk ? turn->afterWalk : turn->onTheSpot) {
    case movement::STATE_TURN_SET:
      SetAdvancingRotation(rotation);
      SetRotation(rotation);
      break;
    case movement::STATE_TURN_BLEND:
      BlendRotation(rotation, 0.1f);
      break;
    case movement::STATE_TURN_STEER:
      SetAdvancingRotation(rotation);
      BlendRotation(rotation, 0.1f);
      break;
    case movement::STATE_TURN_NONE:
      break;
  }

  // For a skill, the low seven bits of func are the skill number, the low four bits of arg are
  // passed on, and any higher bit of arg sets the last flag: skill 5 with arg 0x13 calls
  // NEW_UseSkill(0, 5, 3, true). A mob skill plays motion 33 + arg, so arg 2 gives motion 35.
  if (skill)
    NEW_UseSkill(0, func & 0x7F, arg & 0xF, arg > 15);
  else if (func == FUNC_ATTACK)
    RunNormalAttack(rotation);
  else if (func == FUNC_COMBO)
    RunComboAttack(rotation, arg);
  else if (func == FUNC_MOB_SKILL)
    m_GraphicThingInstance.InterceptOnceMotion(33 + arg, 0.1f, 0, 1.0f);
}

// The high 16 bits of motion are this character's motion and the low 16 bits the partner's, as
// packed by ActDualEmotion. If the partner is gone, the character is still placed and its wait
// still ends, but no motion plays.
void CInstanceBase::__ProcessFunctionEmotion(DWORD motion, DWORD partnerVID, const D3DXVECTOR3& position) {
  if (IsWalking()) EndWalkingWithoutBlending();
  // States go on again for both sides before anything else can return, undoing the block set by
  // ActDualEmotion.
  __EnableChangingTCPState();
  SCRIPT_SetPixelPosition(position.x, position.y);

  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  CInstanceBase* partner = __FindInstancePtr(partnerVID);
  if (partner) {
    partner->__EnableChangingTCPState();
    if (partner->IsWalking()) partner->EndWalkingWithoutBlending();
    // Each motion is shifted by the other one's race modulo 4. With motion 0x00640050, a partner
    // of race 5 and an own race of 2, this character plays 100 + 1 = 101 and the partner 80 + 2 =
    // 82.
    const DWORD ownMotion = (motion >> 16) + partner->GetRace() % 4;
    const DWORD partnerMotion = (motion & 0xFFFF) + GetRace() % 4;

    NEW_LookAtDestInstance(*partner);
    m_GraphicThingInstance.InterceptOnceMotion(ownMotion, 0.1f, 0, 1.0f);
    // Both rotations take the target set by looking at the partner, so the character faces it at
    // once and has no turn left to finish.
    SetRotation(m_GraphicThingInstance.GetTargetRotation());
    SetAdvancingRotation(m_GraphicThingInstance.GetTargetRotation());

    partner->NEW_LookAtDestInstance(*this);
    partner->m_GraphicThingInstance.InterceptOnceMotion(partnerMotion, 0.1f, 0, 1.0f);
    partner->SetRotation(partner->m_GraphicThingInstance.GetTargetRotation());
    partner->SetAdvancingRotation(partner->m_GraphicThingInstance.GetTargetRotation());

    // The main character may be on either side of the pair, so the player object is released here
    // for the partner and below for this character.
    if (partner->__IsMainInstance() && player) player->EndEmotionProcess();
    partner->m_kDualEmotionWait = SDualEmotionWait();
  }
  if (__IsMainInstance() && player) player->EndEmotionProcess();
  // Clearing the wait also cancels its time limit, which Update would otherwise act on later.
  m_kDualEmotionWait = SDualEmotionWait();
}

// Gives up a pending two-character emotion and frees both sides. It does nothing when no wait is
// running, so callers need not check first.
void CInstanceBase::__EndDualEmotionWait() {
  if (!m_kDualEmotionWait.waiting) return;
  // Copied because the partner and the main flag are still needed after the member is reset.
  const SDualEmotionWait wait = m_kDualEmotionWait;
  m_kDualEmotionWait = SDualEmotionWait();
  __EnableChangingTCPState();
  CInstanceBase* partner = __FindInstancePtr(wait.partnerVID);
  // The partner is released only if it waits for this very character. It may have begun another
  // emotion since, and that one must stay pending.
  if (partner && partner != this && partner->m_kDualEmotionWait.waiting &&
      partner->m_kDualEmotionWait.partnerVID == GetVirtualID()) {
    partner->m_kDualEmotionWait = SDualEmotionWait();
    partner->__EnableChangingTCPState();
  }
  // The flag was stored when the emotion began, so the player object is released even if the
  // partner that was the main character can no longer be found.
  if (wait.mainInvolved)
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->EndEmotionProcess();
}

void CInstanceBase::ActEmotion(DWORD motionIndex) {
  // Motion numbers are 16 bits wide here, as in the packed pair of ActDualEmotion. Larger ones are
  // ignored.
  if (motionIndex > 0xFFFF) return;
  m_GraphicThingInstance.InterceptOnceMotion(motionIndex, 0.1f, 0, 1.0f);
}

// This character walks to the partner, and the emotion plays when it arrives. Until then both
// ignore ordinary states, and the wait recorded on each side limits how long that can last.
void CInstanceBase::ActDualEmotion(CInstanceBase& partner, WORD partnerMotion, WORD ownMotion) {
  if (!IsWaiting()) m_GraphicThingInstance.SetLoopMotion(MOTION_WAIT, 0.05f, 1.0f);
  if (!partner.IsWaiting()) partner.m_GraphicThingInstance.SetLoopMotion(MOTION_WAIT, 0.05f, 1.0f);

  const D3DXVECTOR3 own = NEW_GetCurPixelPositionRef();
  const D3DXVECTOR3 other = partner.NEW_GetCurPixelPositionRef();
  D3DXVECTOR3 toward = own - other;
  toward.z = 0.0f;
  const float length = D3DXVec3Length(&toward);
  D3DXVECTOR3 meeting = other;
  // The meeting point lies 100 units from the partner on the line to this character: with the
  // partner at (0, 0) and this one at (500, 0) it is (100, 0). Two characters on the same spot
  // have length 0, and the test avoids dividing by it.
  if (length > 0.0f) meeting += toward * (100.0f / length);

  // A pair still waiting for an earlier emotion lets it go first.
  __EndDualEmotionWait();
  partner.__EndDualEmotionWait();

  // Due 600 ms from now: the 500 here plus the 100 that PushTCPStateExpanded adds. The rotation is
  // a mere filler, since the emotion turns the pair itself.
  PushTCPStateExpanded(ELTimer_GetServerMSec() + 500, meeting, 0.0f, FUNC_EMOTION,
                       static_cast<UINT>(partnerMotion) | (static_cast<UINT>(ownMotion) << 16),
                       partner.GetVirtualID());
  // Blocking the states does not lose the emotion just queued, because StateProcess lets
  // FUNC_EMOTION through.
  __DisableChangingTCPState();
  partner.__DisableChangingTCPState();
  const bool mainInvolved = __IsMainInstance() || partner.__IsMainInstance();
  // If the walk never ends, for instance because the way is blocked, Update gives up at this time
  // and frees both characters.
  const DWORD until = ELTimer_GetServerFrameMSec() + instance_base_movement::kDualEmotionWaitMs;
  m_kDualEmotionWait = SDualEmotionWait{true, partner.GetVirtualID(), until, mainInvolved};
  // Skipped when a character is its own partner, whose wait has just been written.
  if (&partner != this) partner.m_kDualEmotionWait = SDualEmotionWait{true, GetVirtualID(), until, mainInvolved};
  if (mainInvolved) {
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->StartEmotionProcess();
  }
}

// ---- movement

bool CInstanceBase::__IsSyncing() const {
  // While this holds, walking orders are refused and Transform reports no movement.
  return IsDead() || IsStun() || IsPushing();
}

// Gives degrees from 0 up to 360, with 0 toward larger y and 90 toward larger x on the server's
// axes. From (0, 0) to (-100, 0) the result is 270.
float CInstanceBase::NEW_GetAdvancingRotationFromPixelPosition(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  D3DXVECTOR3 way(std::floor(to.x - from.x), std::floor(from.y - to.y), 0.0f);
  D3DXVec3Normalize(&way, &way);
  float degrees = std::acos(-way.y) / instance_base_movement::kDegreesToRadians;
  // acos covers only 0 to 180 degrees, so a way toward smaller x is mirrored into the other half:
  // 90 becomes 270.
  if (way.x < 0.0f) degrees = 360.0f - degrees;
  degrees = std::fmod(degrees, 360.0f);
  if (degrees < 0.0f) degrees += 360.0f;
  return degrees;
}

// Sets where the body is to turn, not the body itself. __TurnTowardAdvancingRotation then moves it
// there frame by frame, using the speed and direction chosen here.
void CInstanceBase::SetAdvancingRotation(float rotation) {
  const float turn = GetDegreeDifference(m_GraphicThingInstance.GetRotation(), rotation);
  // Turns of up to 45 degrees run at 5/12 of the full speed, so small corrections look softer: a
  // maximum of 600 gives 250.
  m_fRotSpd = turn > 45.0f ? m_fMaxRotSpd : m_fMaxRotSpd * 5.0f / 12.0f;
  // Only one full turn is added or taken off, so the rotation must lie between -360 and 720 to end
  // up in range.
  if (rotation < 0.0f) rotation += 360.0f;
  if (rotation >= 360.0f) rotation -= 360.0f;
  m_GraphicThingInstance.SetAdvancingRotation(rotation);
  m_eRotatingDirection =
      GetRotatingDirection(m_GraphicThingInstance.GetRotation(), m_GraphicThingInstance.GetAdvancingRotation());
}

// Walks to a point and remembers the rotation to take there. Returns false when the character may
// not move now. True means the order was accepted, even if all it did was steer a moving skill or
// stop.
bool CInstanceBase::NEW_Goto(const D3DXVECTOR3& destination, float rotation) {
  if (__IsSyncing()) return false;
  const D3DXVECTOR3 source = NEW_GetCurPixelPositionRef();
  // Tested before isLock(), so a skill that moves its user can still be steered; the destination
  // is then used only for its direction.
  if (IsUsingMovingSkill()) {
    SetAdvancingRotation(NEW_GetAdvancingRotationFromPixelPosition(source, destination));
    return true;
  }
  if (isLock()) return false;

  if (destination.x != source.x || destination.y != source.y) {
    NEW_SetSrcPixelPosition(source);
    // The source's height is kept because walks are measured on x and y only, and Update sets the
    // height from the ground.
    NEW_SetDstPixelPosition(D3DXVECTOR3(destination.x, destination.y, source.z));
    m_fDstRot = rotation;
    m_isGoing = true;
    if (!IsWalking()) StartWalking();
    m_GraphicThingInstance.SetAdvancingRotation(NEW_GetAdvancingRotationFromPixelPosition(source, destination));
    m_eRotatingDirection =
        GetRotatingDirection(m_GraphicThingInstance.GetRotation(), m_GraphicThingInstance.GetAdvancingRotation());
  } else if (!IsWaiting()) {
    // Already at the place: there is nothing to walk, so a motion still running is ended instead.
    EndWalking();
  }
  return true;
}

// The final rotation is the direction of the way itself, so the character does not turn on
// arrival.
bool CInstanceBase::NEW_MoveToDestPixelPositionDirection(const D3DXVECTOR3& destination) {
  return NEW_Goto(destination, NEW_GetAdvancingRotationFromPixelPosition(NEW_GetCurPixelPositionRef(), destination));
}

bool CInstanceBase::NEW_MoveToDestInstanceDirection(CInstanceBase& other) {
  const D3DXVECTOR3 destination = other.NEW_GetCurPixelPositionRef();
  return NEW_Goto(destination,
                  NEW_GetAdvancingRotationFromPixelPosition(NEW_GetCurPixelPositionRef(), destination));
}

bool CInstanceBase::NEW_MoveToDirection(float rotation) {
  if (__IsSyncing()) return false;
  if (IsUsingMovingSkill()) {
    SetAdvancingRotation(rotation);
    return true;
  }
  if (isLock()) return false;

  // Marks a walk without an end: __FollowWalk leaves it alone, and it lasts until another order
  // stops or replaces it.
  m_isGoing = false;
  SetAdvancingRotation(rotation);
  if (!IsWalking()) StartWalking();

  const D3DXVECTOR3 source = NEW_GetCurPixelPositionRef();
  D3DXMATRIX turn;
  D3DXMatrixRotationZ(&turn, rotation * instance_base_movement::kDegreesToRadians);
  D3DXVECTOR3 step;
  // Rotation 0 in world axes. Turned by 90 degrees it becomes (1, 0, 0), so the destination lies
  // 300 units toward larger x.
  const D3DXVECTOR3 ahead(0.0f, -1.0f, 0.0f);
  D3DXVec3TransformCoord(&step, &ahead, &turn);
  step *= instance_base_movement::kStepLength;
  NEW_SetSrcPixelPosition(source);
  // The step is in world axes: its y is taken off the server's.
  NEW_SetDstPixelPosition(D3DXVECTOR3(source.x + step.x, source.y - step.y, source.z + step.z));
  return true;
}

// The player's own stop, refused while the character is pushed, locked or in a skill. ReportStop
// runs even if it was already waiting, whereas EndGoing stops without these checks and without a
// report.
void CInstanceBase::NEW_Stop() {
  if (__IsSyncing() || isLock() || IsUsingSkill()) return;
  if (!IsWaiting()) EndWalking();
  m_GraphicThingInstance.ReportStop();
}

void CInstanceBase::EndGoing() {
  if (!IsWaiting()) EndWalking();
  m_isGoing = false;
}

// The two speed effects show only while walking, one at a time with AFFECT_GYEONGGONG first.
// EndWalking tests them in the same order to detach the one attached here.
void CInstanceBase::StartWalking() {
  m_GraphicThingInstance.Move();
  if (IsAffect(AFFECT_GYEONGGONG))
    m_adwCRCAffectEffect[AFFECT_GYEONGGONG] = __EffectContainer_AttachEffect(EFFECT_AFFECT + static_cast<UINT>(AFFECT_GYEONGGONG));
  else if (IsAffect(AFFECT_KWAESOK))
    m_adwCRCAffectEffect[AFFECT_KWAESOK] = __EffectContainer_AttachEffect(EFFECT_AFFECT + static_cast<UINT>(AFFECT_KWAESOK));
}

void CInstanceBase::EndWalking(float blendTime) {
  // Cleared before the early return below, so the character stops following its walk even when its
  // motion is left alone.
  m_isGoing = false;
  // A character standing still while it is hit keeps its reaction.
  if (!IsWalking() && m_GraphicThingInstance.IsAttacked()) return;
  m_GraphicThingInstance.Stop(blendTime);
  if (IsAffect(AFFECT_GYEONGGONG))
    __EffectContainer_DetachEffect(EFFECT_AFFECT + static_cast<UINT>(AFFECT_GYEONGGONG));
  else if (IsAffect(AFFECT_KWAESOK))
    __EffectContainer_DetachEffect(EFFECT_AFFECT + static_cast<UINT>(AFFECT_KWAESOK));
}

void CInstanceBase::MovementProcess() {
  // The main character's emotion at the end of its walk is all of this frame's step.
  if (!__FollowWalk()) return;
  // Has to come after __FollowWalk, which sets the advancing rotation that the body is turned
  // toward here.
  __TurnTowardAdvancingRotation();
  __LeaveDust();
}

// Checks whether a walk has reached its end and plays what was stored for it. Progress is the
// straight distance from the source, compared with the length of the path. Returns false only when
// the main character has just played its emotion.
bool CInstanceBase::__FollowWalk() {
  const D3DXVECTOR3 current = NEW_GetCurPixelPositionRef();
  const D3DXVECTOR3 movement = m_GraphicThingInstance.GetMovementVectorRef();
  const D3DXVECTOR3 source = NEW_GetSrcPixelPositionRef();
  const D3DXVECTOR3 destination = NEW_GetDstPixelPositionRef();
  const float path = instance_base_movement::HorizontalDistance(destination, source);
  const float walked = instance_base_movement::HorizontalDistance(current, source);
  // Below zero once the character is farther from the source than the destination is.
  const float remaining = path - walked;

  if (__IsMainInstance()) {
    if (m_isGoing && IsWalking()) {
      SetAdvancingRotation(NEW_GetAdvancingRotationFromPixelPosition(current, destination));
      // The main character just stops where it is and is not put on the exact destination. Of the
      // stored functions, only an emotion is played for it.
      if (remaining <= 0.0f) {
        if (IsWalking()) EndWalking();
        m_isGoing = false;
        BlockMovement();
        if (m_kMovAfterFunc.eFunc == FUNC_EMOTION) {
          // Copied and cleared first, so the emotion is played once and from values that stay the
          // same while it runs.
          const SMoveAfterFunc after = m_kMovAfterFunc;
          m_kMovAfterFunc.eFunc = 0;
          __ProcessFunctionEmotion(after.uArg, after.uArgExpanded, after.kPosDst);
          return false;
        }
      }
    }
  } else if (m_isGoing && IsWalking()) {
    SetAdvancingRotation(NEW_GetAdvancingRotationFromPixelPosition(current, destination));
    // With a path of 500, the walk starts again once the character is more than 600 from the
    // source. Up to there it only keeps steering toward the destination.
    if (remaining < -instance_base_movement::kOvershoot) {
      // Gone past: start again from here toward the same place.
      NEW_SetSrcPixelPosition(current);
      SetAdvancingRotation(NEW_GetAdvancingRotationFromPixelPosition(current, destination));
      // A move would run past the place again. As a wait, the next arrival ends the walk there.
      if (m_kMovAfterFunc.eFunc == FUNC_MOVE) m_kMovAfterFunc.eFunc = FUNC_WAIT;
    } else {
      // The movement vector is in world axes, whose y runs opposite to the server's, so it is
      // subtracted.
      const D3DXVECTOR3 next(current.x + movement.x, current.y - movement.y, current.z);
      const float nextWalked = instance_base_movement::HorizontalDistance(next, source);
      // Looks one step ahead: with a path of 500, 490 walked and a step of 15, the next position
      // would be at 505, so the state is played now and the character does not overshoot.
      if (walked <= path && path <= nextWalked) {
        // This frame's step reaches the destination.
        if (IsDead() || IsKnockDown()) {
          // A character that died or was knocked down on the way plays nothing on arrival. The
          // walk is only closed, and an emotion waiting at its end is given up.
          __DisableSkipCollision();
          m_isGoing = false;
          __DropEmotionState(m_kMovAfterFunc.eFunc);
        } else {
          // A copy, because playing the state may change m_kMovAfterFunc while its values are
          // still in use.
          const SMoveAfterFunc after = m_kMovAfterFunc;
          __PlayStateHere(after.eFunc, after.uArg, m_fDstRot,
                          after.eFunc == FUNC_EMOTION ? after.kPosDst : destination, after.uArgExpanded, true);
        }
      }
    }
  }
  return true;
}

// Turns the body by at most speed times elapsed time per frame. A character that neither walks nor
// uses a moving skill is left as it is.
void CInstanceBase::__TurnTowardAdvancingRotation() {
  if (IsWalking() || IsUsingMovingSkill()) {
    float rotation = m_GraphicThingInstance.GetRotation();
    const float advancing = m_GraphicThingInstance.GetAdvancingRotation();
    const int direction = GetRotatingDirection(rotation, advancing);
    if (m_eRotatingDirection != DEGREE_DIRECTION_SAME) {
      const float elapsed = m_GraphicThingInstance.GetSecondElapsed();
      // Turning right lowers the angle. The added 360 keeps it positive: from 10 degrees, a step
      // of 15 gives 355.
      if (direction == DEGREE_DIRECTION_RIGHT)
        rotation = std::fmod(rotation - m_fRotSpd * elapsed + 360.0f, 360.0f);
      else if (direction == DEGREE_DIRECTION_LEFT)
        rotation = std::fmod(rotation + m_fRotSpd * elapsed, 360.0f);
      // When the direction flips, the step has passed the target, so the body is set exactly on it
      // and turning stops until the next SetAdvancingRotation. Without this it would swing to and
      // fro around the target.
      if (m_eRotatingDirection != GetRotatingDirection(rotation, advancing)) {
        m_eRotatingDirection = DEGREE_DIRECTION_SAME;
        rotation = advancing;
      }
      m_GraphicThingInstance.SetRotation(rotation);
    }
  }
}

// Drops a dust effect each time the character has moved far enough from the last one, but only
// near the main character: within 2000 for players and 1000 for the rest.
void CInstanceBase::__LeaveDust() {
  if (CInstanceBase* main = __GetMainInstancePtr()) {
    const float dustReach = IsPC() ? 2000.0f : 1000.0f;
    if (GetDistance(main) < dustReach) {
      const bool mounted = IsMountingHorse();
      const float gap = mounted ? ms_fHorseDustGap : ms_fDustGap;
      const D3DXVECTOR3 now = NEW_GetCurPixelPositionRef();
      const D3DXVECTOR3 sinceDust = now - m_kPPosDust;
      if (D3DXVec3Length(&sinceDust) > gap) {
        // Moved only when dust is laid, so steps shorter than the gap add up over several frames.
        m_kPPosDust = now;
        __AttachEffect(mounted ? EFFECT_HORSE_DUST : EFFECT_DUST);
      }
    }
  }
}

// ---- the frame

void CInstanceBase::Update() {
  ++ms_dwUpdateCounter;
  // Runs before StateProcess, so a character freed here already follows its due states in this
  // frame.
  if (m_kDualEmotionWait.waiting &&
      instance_base_movement::IsDue(ELTimer_GetServerFrameMSec(), m_kDualEmotionWait.untilMs)) {
    Tracenf("vid=%d gives up its two-character emotion with vid=%d", static_cast<int>(GetVirtualID()),
            static_cast<int>(m_kDualEmotionWait.partnerVID));
    __EndDualEmotionWait();
  }
  StateProcess();

  m_GraphicThingInstance.PhysicsProcess();
  m_GraphicThingInstance.RotationProcess();
  m_GraphicThingInstance.ComboProcess();
  m_GraphicThingInstance.AccumulationMovement();

  // Only a character that moved needs a new ground height and the shadow colour of its new place.
  // One that stands still keeps both.
  if (m_GraphicThingInstance.IsMovement()) {
    m_dwLastMovementTime = ELTimer_GetFrameMSec();
    D3DXVECTOR3 position = NEW_GetCurPixelPositionRef();
    position.z = __GetBackgroundHeight(position.x, position.y);
    NEW_SetPixelPosition(position);
    if (CPythonBackground* map = GetCharacterBackground())
      m_GraphicThingInstance.SetMaterialColor(map->GetShadowMapColor(position.x, position.y));
  }

  m_GraphicThingInstance.UpdateAdvancingPointInstance();

  if (CPythonSystem* system = CPythonSystem::ms_singleton) {
    // Stays true only for the kinds the options can hide. For everyone else the invisibility flag
    // is left alone, or this block would clear one that came from elsewhere.
    bool applies = true;
    bool hidden = false;
    if (IsPet())
      hidden = system->IsHidePets();
    else if (IsMountRace(GetRace()))
      hidden = system->IsHideMounts();
    else if (m_dwVirtualNumber == 10 || m_dwVirtualNumber == 11)
      hidden = system->IsHideBuffNPC();
    else if (IsShops())
      hidden = system->IsHideShops();
    else
      applies = false;
    // Acts only when the wanted state differs from the current one, so the affect is not set again
    // every frame.
    if (applies && hidden != IsAffect(AFFECT_INVISIBILITY)) {
      __SetAffect(AFFECT_INVISIBILITY, hidden);
      m_kAffectFlagContainer.Set(AFFECT_INVISIBILITY, hidden);
    }
  }

  CPythonSystem* system = CPythonSystem::ms_singleton;
  // With the option on, each character runs its own attack processing. Otherwise only the main
  // character does, and the others merely check their attacks against the main character.
  if (system && system->IsShowOtherCharAttacked()) {
    AttackProcess();
  } else if (m_GraphicThingInstance.CanCheckAttacking()) {
    if (__IsMainInstance()) {
      AttackProcess();
    } else if (CInstanceBase* main = __GetMainInstancePtr()) {
      if (IsAttackableInstance(*main)) CheckAttacking(*main);
    }
  }

  MovementProcess();
  RemoveExpiredEffects(5000);

  m_GraphicThingInstance.MotionProcess(IsPC());
  if (IsMountingHorse() && m_kHorse.GetActorPtr()) m_kHorse.GetActorRef().HORSE_MotionProcess(FALSE);

  // Repeats until nothing is left, so damage that piled up is shown in one frame.
  while (ProcessDamage()) {
  }
}

void CInstanceBase::Transform() {
  // A character that is dead, stunned or pushed is not walking by its own will, so neither moving
  // nor waiting is reported for it.
  if (!__IsSyncing() && (IsWalking() || IsUsingMovingSkill())) {
    const D3DXVECTOR3& movement = m_GraphicThingInstance.GetMovementVectorRef();
    // The squared length is enough here because the limit is 1: a step must be longer than one
    // unit to count as moving.
    if (D3DXVec3LengthSq(&movement) > 1.0f)
      m_GraphicThingInstance.ReportMoving();
    else
      m_GraphicThingInstance.ReportWaiting();
  }
  m_GraphicThingInstance.INSTANCEBASE_Transform();
}

// A main character with AFFECT_TOLV sees invisible ones. Without a main character they stay
// hidden.
bool CInstanceBase::__IsInvisibleToMain() {
  if (!IsAffect(AFFECT_INVISIBILITY)) return false;
  CInstanceBase* main = __GetMainInstancePtr();
  return !main || !main->IsAffect(AFFECT_TOLV);
}

bool CInstanceBase::__CanRender() {
  // A hidden actor is never drawn, not even with m_bAlwaysRender, which overrides only the
  // invisibility.
  if (!m_GraphicThingInstance.isShow()) return false;
  if (m_bAlwaysRender) return true;
  return !__IsInvisibleToMain();
}

void CInstanceBase::Deform() {
  if (!__CanRender()) return;
  ++ms_dwDeformCounter;
  m_GraphicThingInstance.INSTANCEBASE_Deform();

  // The request stays set while the character is invisible or not drawn, and is carried out in the
  // first frame that shows it again.
  if (m_bShiningRebuildRequested && !IsInvisibility()) {
    m_bShiningRebuildRequested = false;
    __RebuildShiningEffects();
  }
  bool shining = false;
  // Stops at the first slot in use, since one is enough to need the update of the attached
  // instances below.
  for (int slot = 0; slot < 12 && !shining; ++slot) shining = GetShiningEffect(slot) != 0;
  if (shining) m_GraphicThingInstance.UpdateBoneAttachingInstances();

  if (IsMountingHorse() && m_kHorse.GetActorPtr()) m_kHorse.GetActorRef().INSTANCEBASE_Deform();
}

void CInstanceBase::Render() {
  if (!__CanRender()) return;
  ++ms_dwRenderCounter;
  if (IsMountingHorse() && m_kHorse.GetActorPtr()) m_kHorse.GetActorRef().Render();
  m_GraphicThingInstance.Render();

  const D3DXVECTOR3 destination = NEW_GetDstPixelPositionRef();
  // A destination with x = 0 is taken as not set, so no line is drawn to it.
  if (CActorInstance::IsDirLine() && destination.x != 0.0f && CStateManager::ms_singleton) {
    const D3DXVECTOR3 current = NEW_GetCurPixelPositionRef();
    CStateManager& states = CStateManager::Instance();
    // Every state saved here is restored below in reverse order. A Save without its Restore would
    // leak into whatever is drawn next.
    states.SaveRenderState(D3DRS_ZENABLE, TRUE);
    states.SaveRenderState(D3DRS_FOGENABLE, FALSE);
    states.SaveRenderState(D3DRS_LIGHTING, FALSE);
    states.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    states.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    CScreen::SetDiffuseColor(0.0f, 0.0f, 1.0f, 1.0f);
    // World y is the server's negated. Both ends use the character's own height, so the line is
    // level whatever the ground does.
    CScreen::RenderLine3d(current.x, -current.y, current.z, destination.x, -destination.y, current.z);
    states.RestoreTextureStageState(0, D3DTSS_COLORARG1);
    states.RestoreTextureStageState(0, D3DTSS_COLOROP);
    states.RestoreRenderState(D3DRS_LIGHTING);
    states.RestoreRenderState(D3DRS_FOGENABLE);
    states.RestoreRenderState(D3DRS_ZENABLE);
  }
}

void CInstanceBase::RenderToShadowMap() {
  if (IsDoor() || IsBuilding()) return;
  if (!__CanRender()) return;
  CInstanceBase* main = __GetMainInstancePtr();
  // Shadows are limited to 2500 units around the main character, and without one there are none.
  if (!main || GetDistance(main) >= 2500.0f) return;
  m_GraphicThingInstance.RenderToShadowMap();
}

void CInstanceBase::RenderTrace() {
  if (!__CanRender()) return;
  m_GraphicThingInstance.RenderTrace();
}

void CInstanceBase::RenderCollision() {
  m_GraphicThingInstance.RenderCollisionData();
}

// Begins the fade-out that UpdateDeleting carries on. The emotion wait ends first, so a partner is
// not left ignoring its states until the time limit.
void CInstanceBase::DeleteBlendOut() {
  __EndDualEmotionWait();
  __SetBlendRenderingMode();
  __SetAlphaValue(1.0f);
  DetachTextTail();
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->NotifyDeletingCharacterInstance(GetVirtualID());
}

// Keeps the character running while it fades. Returns false once the alpha has dropped below 0,
// after about 0.67 s from a full alpha at 1.5 per second.
bool CInstanceBase::UpdateDeleting() {
  Update();
  Transform();
  float elapsed = 0.0f;
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
    elapsed = application->GetGlobalElapsedTime();
  else if (CTimer::ms_singleton)
    elapsed = CTimer::Instance().GetElapsedSecond();
  // Without either clock the elapsed time is 0, so the alpha stays as it is and the fade does not
  // advance.
  const float alpha = __GetAlphaValue() - 1.5f * elapsed;
  __SetAlphaValue(alpha);
  return alpha >= 0.0f;
}

// ---- positions and rotation

void CInstanceBase::NEW_SetPixelPosition(const D3DXVECTOR3& position) {
  m_GraphicThingInstance.SetCurPixelPosition(position);
}

void CInstanceBase::NEW_GetPixelPosition(D3DXVECTOR3* position) {
  *position = NEW_GetCurPixelPositionRef();
}

// The height always comes from the ground, and is 0 when there is no map.
void CInstanceBase::SCRIPT_SetPixelPosition(float x, float y) {
  NEW_SetPixelPosition(D3DXVECTOR3(x, y, __GetBackgroundHeight(x, y)));
}

void CInstanceBase::SetRotation(float rotation) {
  m_GraphicThingInstance.SetRotation(rotation);
}

void CInstanceBase::BlendRotation(float rotation, float blendTime) {
  m_GraphicThingInstance.BlendRotation(rotation, blendTime);
}

void CInstanceBase::SetDirection(int direction) {
  // Direction 0 is 180 degrees and each step takes off 45, going on from 315 after 0: direction 5
  // is 315. A direction outside 0 to 7 faces 0 degrees.
  static const float kDirections[8] = {180.0f, 135.0f, 90.0f, 45.0f, 0.0f, 315.0f, 270.0f, 225.0f};
  const float rotation = direction >= 0 && direction < 8 ? kDirections[direction] : 0.0f;
  SetRotation(rotation);
  SetAdvancingRotation(rotation);
}

void CInstanceBase::NEW_LookAtDestPixelPosition(const D3DXVECTOR3& position) {
  // Takes a server position, so y is negated for the actor's world axes.
  m_GraphicThingInstance.LookAt(position.x, -position.y);
}

void CInstanceBase::NEW_LookAtDestInstance(CInstanceBase& other) {
  m_GraphicThingInstance.LookAt(&other.m_GraphicThingInstance);
}

// ---- speeds and motions

void CInstanceBase::SetMoveSpeed(UINT percent) {
  // Anything above 1100 becomes 0 instead of being held at the limit, and the horse gets the same
  // corrected value. 100 percent is a factor of 1.0.
  if (percent >= 1101) percent = 0;
  m_GraphicThingInstance.SetMoveSpeed(static_cast<float>(percent) / 100.0f);
  m_kHorse.SetMoveSpeed(percent);
}

void CInstanceBase::SetAttackSpeed(UINT percent) {
  if (percent >= 1101) percent = 0;
  m_GraphicThingInstance.SetAttackSpeed(static_cast<float>(percent) / 100.0f);
  m_kHorse.SetAttackSpeed(percent);
}

namespace instance_base_movement {

// Part 0 must have a model before motions can be played on it. The three methods below silently do
// nothing until then.
bool HasBody(const CActorInstance& actor) {
  const CGrannyLODController* body = actor.GetLODControllerPointer(0);
  return body && body->isModelInstance();
}

}  // namespace instance_base_movement

void CInstanceBase::SetLoopMotion(WORD index, float blend, float speed) {
  if (!instance_base_movement::HasBody(m_GraphicThingInstance)) return;
  m_GraphicThingInstance.SetLoopMotion(index, blend, speed);
}

void CInstanceBase::PushOnceMotion(WORD index, float blend, float speed) {
  if (!instance_base_movement::HasBody(m_GraphicThingInstance)) return;
  m_GraphicThingInstance.PushOnceMotion(index, blend, speed);
}

void CInstanceBase::PushLoopMotion(WORD index, float blend, float speed) {
  if (!instance_base_movement::HasBody(m_GraphicThingInstance)) return;
  m_GraphicThingInstance.PushLoopMotion(index, blend, speed);
}

// ---- fishing

void CInstanceBase::__SetFishingPosition(float rotation) {
  const D3DXVECTOR3 current = NEW_GetCurPixelPositionRef();
  D3DXVECTOR3 point = instance_base_movement::PointAhead(current, rotation, instance_base_movement::kFishingReach);
  float water = 0.0f;
  // Where the map gives no water height, the point stays level with the character.
  point.z = __Background_GetWaterHeight(point, &water) ? water : current.z;
  m_GraphicThingInstance.SetFishingPosition(D3DXVECTOR3(point.x, -point.y, point.z));
}

void CInstanceBase::StartFishing(float rotation) {
  BlendRotation(rotation, 0.1f);
  // Uses the target rotation because the body is still blending toward it. The current one would
  // put the point in the old direction.
  __SetFishingPosition(m_GraphicThingInstance.GetTargetRotation());
  m_GraphicThingInstance.InterceptOnceMotion(MOTION_FISHING_THROW, 0.1f, 0, 1.0f);
  m_GraphicThingInstance.PushLoopMotion(MOTION_FISHING_WAIT, 0.1f, 1.0f);
}

void CInstanceBase::StopFishing() {
  // The single motion takes over from the current one, and the loop pushed after it follows once
  // it has ended. The other fishing steps work the same way.
  m_GraphicThingInstance.InterceptOnceMotion(MOTION_FISHING_STOP, 0.1f);
  m_GraphicThingInstance.PushLoopMotion(MOTION_WAIT, 0.1f);
}

void CInstanceBase::ReactFishing() {
  m_GraphicThingInstance.InterceptOnceMotion(MOTION_FISHING_REACT, 0.1f);
  m_GraphicThingInstance.PushLoopMotion(MOTION_FISHING_WAIT, 0.1f);
}

void CInstanceBase::CatchSuccess() {
  m_GraphicThingInstance.InterceptOnceMotion(MOTION_FISHING_CATCH, 0.1f);
  m_GraphicThingInstance.PushLoopMotion(MOTION_WAIT, 0.1f);
}

void CInstanceBase::CatchFail() {
  m_GraphicThingInstance.InterceptOnceMotion(MOTION_FISHING_FAIL, 0.1f);
  m_GraphicThingInstance.PushLoopMotion(MOTION_WAIT, 0.1f);
}

// Looks for water around the character, nearest direction first: straight ahead, then 10 degrees
// to either side, then 20, up to 180. When it returns false, the rotation is not written.
bool CInstanceBase::GetFishingRot(int* rotation) {
  const float facing = GetRotation();
  const D3DXVECTOR3 current = NEW_GetCurPixelPositionRef();
  for (int step = 0; step <= 18; ++step) {
    for (int sign : {1, -1}) {
      const float tried = facing + static_cast<float>(sign * step * 10);
      const D3DXVECTOR3 point =
          instance_base_movement::PointAhead(current, tried, instance_base_movement::kFishingReach);
      if (__Background_IsWaterPixelPosition(point)) {
        *rotation = static_cast<int>(tried);
        return true;
      }
    }
  }
  return false;
}

// ---- the ground

float CInstanceBase::__GetBackgroundHeight(float x, float y) {
  CPythonBackground* map = GetCharacterBackground();
  return map ? map->GetHeight(x, y) : 0.0f;
}

bool CInstanceBase::__Background_GetWaterHeight(const D3DXVECTOR3& position, float* height) {
  CPythonBackground* map = GetCharacterBackground();
  // A point past the int32 range (or no number) lies on no map: no water there.
  if (!map || !instance_base_movement::FitsInt32(position.x) || !instance_base_movement::FitsInt32(position.y))
    return false;
  // The map hands the height back as a whole number. The caller's float is written only when the
  // lookup succeeds.
  long water = 0;
  if (!map->GetWaterHeight(static_cast<int>(position.x), static_cast<int>(position.y), &water)) return false;
  *height = static_cast<float>(water);
  return true;
}

bool CInstanceBase::__Background_IsWaterPixelPosition(const D3DXVECTOR3& position) {
  CPythonBackground* map = GetCharacterBackground();
  // Tests the map's attribute, not its water height. A direction found this way can therefore
  // still have no height, and __SetFishingPosition then falls back to the character's own.
  return map && map->isAttrOn(position.x, position.y, static_cast<uint8_t>(2));
}

// ---- render modes

void CInstanceBase::SetAlpha(float alpha) {
  // An alpha needs the blending mode to show. The mode stays on afterwards, even for an alpha of
  // 1.
  __SetBlendRenderingMode();
  __SetAlphaValue(alpha);
}
