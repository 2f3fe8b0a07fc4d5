/*
 * Turns the actor's callbacks into packets on the network stream and calls on the player, looking
 * both up afresh for each callback and skipping the work when they are absent. OnWaiting and
 * OnMoving each have a next due time, and OnMove pushes both back, so a fresh move is not followed
 * at once by a throttled report. OnSyncing and OnWaiting share the last position, which decides
 * whether a waiting character is worth reporting. OnHit only queues pushed victims;
 * FlushVictimList has to be called regularly to send and empty that queue. The bow handler must be
 * aimed through Set before its fly events mean anything.
 */
#include "PythonPlayerEventHandler.h"

#include <algorithm>
#include <cmath>

#include "InstanceBase.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "Timer.h"

namespace python_player_event_handler {

// The character state request's functions.
constexpr UINT kFuncWait = 0;
constexpr UINT kFuncMove = 1;
constexpr UINT kFuncAttack = 3;
constexpr UINT kFuncSkillBit = 0x80;

}  // namespace python_player_event_handler

CPythonPlayerEventHandler& CPythonPlayerEventHandler::GetSingleton() {
  static CPythonPlayerEventHandler s_handler;
  return s_handler;
}

CPythonNetworkStream* CPythonPlayerEventHandler::__Network() {
  return CPythonNetworkStream::ms_singleton;
}

// The signed difference works while both times lie less than 2^31 ms (about 24 days) apart. With
// time 0x10 just past the wrap and now 0xFFFFFFF0, the difference is -32, so the time is not
// reached yet. The isSet flag is needed because 0 is an ordinary clock value and cannot mark an
// unset time.
bool CPythonPlayerEventHandler::__HasReached(DWORD now, DWORD time, bool isSet) {
  // The engine clock wraps after 49 days: the distance decides, not the plain values.
  return !isSet || static_cast<int32_t>(now - time) >= 0;
}

// Sends nothing: it moves the base from which OnWaiting measures, so a position that came from a
// sync is not reported back as a change.
void CPythonPlayerEventHandler::OnSyncing(const SState& state) {
  m_v3LastPosition = state.kPPosSelf;
}

// The due time is renewed before the distance test, so a character standing still is also tested
// at most once per gap.
void CPythonPlayerEventHandler::OnWaiting(const SState& state) {
  const DWORD now = ELTimer_GetMSec();
  if (!__HasReached(now, m_dwNextWaitingNotifyTime, m_isWaitingNotifyTimeSet)) return;
  m_dwNextWaitingNotifyTime = now + kWaitingReportGapMs;
  m_isWaitingNotifyTimeSet = true;
  // Height is ignored, and less than one unit on the ground plane counts as not moved. The base is
  // advanced only when a report is due, so slow drift adds up until it reaches one unit.
  const float dx = m_v3LastPosition.x - state.kPPosSelf.x;
  const float dy = m_v3LastPosition.y - state.kPPosSelf.y;
  if (std::sqrt(dx * dx + dy * dy) < 1.0f) return;
  m_v3LastPosition = state.kPPosSelf;
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf, python_player_event_handler::kFuncWait, 0);
}

// Leaves m_v3LastPosition alone, so after a walk the next due OnWaiting sees the whole distance
// and reports where the character came to rest.
void CPythonPlayerEventHandler::OnMoving(const SState& state) {
  const DWORD now = ELTimer_GetMSec();
  if (!__HasReached(now, m_dwNextMovingNotifyTime, m_isMovingNotifyTimeSet)) return;
  m_dwNextMovingNotifyTime = now + kMovingReportGapMs;
  m_isMovingNotifyTimeSet = true;
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf, python_player_event_handler::kFuncMove, 0);
}

// Sent without asking the throttles, then both are restarted: a move at 1000 allows a waiting
// report from 1100 and a moving report from 1200, and moving reports then follow 150 ms apart.
void CPythonPlayerEventHandler::OnMove(const SState& state) {
  const DWORD now = ELTimer_GetMSec();
  m_dwNextWaitingNotifyTime = now + kWaitingReportGapMs;
  m_dwNextMovingNotifyTime = now + kMoveMovingReportGapMs;
  m_isWaitingNotifyTimeSet = m_isMovingNotifyTimeSet = true;
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf, python_player_event_handler::kFuncMove, 0);
}

// Sent at once and without touching the due times, so a stop is not held back by a report made
// just before it.
void CPythonPlayerEventHandler::OnStop(const SState& state) {
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf, python_player_event_handler::kFuncWait, 0);
}

void CPythonPlayerEventHandler::OnWarp(const SState& state) {
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf, python_player_event_handler::kFuncWait, 0);
}

void CPythonPlayerEventHandler::OnSetAffect(UINT affect) {
  if (CPythonPlayer* player = CPythonPlayer::ms_singleton) player->SetAffect(affect);
}

void CPythonPlayerEventHandler::OnResetAffect(UINT affect) {
  if (CPythonPlayer* player = CPythonPlayer::ms_singleton) player->ResetAffect(affect);
}

void CPythonPlayerEventHandler::OnClearAffects() {
  if (CPythonPlayer* player = CPythonPlayer::ms_singleton) player->ClearAffects();
}

void CPythonPlayerEventHandler::OnAttack(const SState& state, WORD motionIndex) {
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf, python_player_event_handler::kFuncAttack,
                                      motionIndex);
}

// The bit marks the function number as a skill motion: motion 5 is sent as 0x85, which cannot be
// mistaken for the plain wait, move or attack numbers.
void CPythonPlayerEventHandler::OnUseSkill(const SState& state, UINT motionIndex, UINT loopCount) {
  if (CPythonNetworkStream* network = __Network())
    network->SendCharacterStatePacket(state.kPPosSelf, state.fAdvRotSelf,
                                      motionIndex | python_player_event_handler::kFuncSkillBit, loopCount);
}

// The victim becomes the player's target on every hit, also when sendFlag is off and no attack
// packet goes out.
void CPythonPlayerEventHandler::OnHit(UINT skillIndex, CActorInstance& victim, BOOL sendFlag) {
  const DWORD vid = victim.GetVirtualID();
  if (CPythonPlayer* player = CPythonPlayer::ms_singleton) player->SetTarget(vid, 0, false);
  if (sendFlag)
    if (CPythonNetworkStream* network = __Network()) network->SendAttackPacket(skillIndex, vid);
  if (!victim.IsPushing() || IS_HUGE_RACE(victim.GetRace())) return;
  // The position is read after this adjustment, so a correction made by it is part of what gets
  // queued.
  if (CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton)
    characters->AdjustCollisionWithOtherObjects(&victim);
  const D3DXVECTOR3& last = victim.NEW_GetLastPixelPositionRef();
  SVictim pushed;
  pushed.m_dwVID = vid;
  // The cast drops the fraction (1234.9 becomes 1234). The same whole numbers go to TEMP_Push and
  // into the queue, so the local victim and the request agree.
  pushed.m_lPixelX = static_cast<int64_t>(last.x);
  pushed.m_lPixelY = static_cast<int64_t>(last.y);
  victim.TEMP_Push(static_cast<int>(pushed.m_lPixelX), static_cast<int>(pushed.m_lPixelY));
  // A victim hit twice before the flush is queued twice; the order is kept, so its newest position
  // is sent last.
  m_kVctkVictim.push_back(pushed);
}

void CPythonPlayerEventHandler::OnChangeShape() {
  if (CPythonPlayer* player = CPythonPlayer::ms_singleton) player->NEW_Stop();
}

void CPythonPlayerEventHandler::FlushVictimList() {
  if (m_kVctkVictim.empty()) return;
  CPythonNetworkStream* network = __Network();
  if (!network) {
    // Without a network stream the positions are dropped, or the queue would grow and later send
    // stale places.
    m_kVctkVictim.clear();
    return;
  }
  // A long list goes in several requests: one length field counts at most kSyncPositionMaxElements
  // elements, and a request must fit the send buffer whole; what does not fit waits a frame.
  size_t sent = 0;
  while (sent < m_kVctkVictim.size()) {
    size_t count = std::min(kSyncPositionMaxElements, m_kVctkVictim.size() - sent);
    // Halving finds a size that fits without knowing the free space: 100 victims need 1203 bytes,
    // and if that is too much, 50 are tried with 603. The outer loop then goes on with the rest.
    while (count > 0 && !network->HasSpaceToSend(static_cast<int>(kSyncPositionHeadSize + kSyncPositionElementSize * count)))
      count /= 2;
    if (count == 0) break;
    // The length counts the head as well and is written low byte first: two victims give 27, sent
    // as 0x1B 0x00. The largest count, 5461, gives exactly 65535.
    const WORD length = static_cast<WORD>(kSyncPositionHeadSize + kSyncPositionElementSize * count);
    const BYTE head[kSyncPositionHeadSize] = {kSyncPositionHeader, static_cast<BYTE>(length & 0xFF),
                                               static_cast<BYTE>(length >> 8)};
    network->Send(static_cast<int>(sizeof head), head);
    for (size_t i = sent; i < sent + count; ++i) {
      const SVictim& victim = m_kVctkVictim[i];
      network->SendSyncPositionElementPacket(victim.m_dwVID, static_cast<LONG>(victim.m_lPixelX),
                                             static_cast<LONG>(victim.m_lPixelY));
    }
    network->SendSequence();
    sent += count;
  }
  // Erases just the part that was sent from the front, so waiting victims keep their order; with
  // nothing sent the range is empty.
  m_kVctkVictim.erase(m_kVctkVictim.begin(), m_kVctkVictim.begin() + static_cast<std::ptrdiff_t>(sent));
}

CPythonPlayerEventHandler::CNormalBowAttack_FlyEventHandler_AutoClear&
CPythonPlayerEventHandler::GetNormalBowAttackFlyEventHandler(CInstanceBase* shooter, CInstanceBase* target) {
  // There is a single handler object, so aiming again also changes the target for whoever still
  // holds the reference from an earlier call.
  m_kNormalBowAttack_FlyEventHandler.Set(this, shooter, target);
  return m_kNormalBowAttack_FlyEventHandler;
}

void CPythonPlayerEventHandler::CNormalBowAttack_FlyEventHandler_AutoClear::Set(CPythonPlayerEventHandler* owner,
                                                                               CInstanceBase* shooter,
                                                                               CInstanceBase* target) {
  m_pkOwner = owner;
  // VID 0 stands for no character; OnSetFlyTarget sends nothing for a target of 0.
  m_dwShooterVID = shooter ? shooter->GetVirtualID() : 0;
  m_dwTargetVID = target ? target->GetVirtualID() : 0;
}

void CPythonPlayerEventHandler::CNormalBowAttack_FlyEventHandler_AutoClear::OnSetFlyTarget() {
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* target = characters && m_dwTargetVID ? characters->GetInstancePtr(m_dwTargetVID) : nullptr;
  if (!target) return;
  // Taken at the moment of the call, so the server gets the target's current place rather than the
  // one it had when Set was called.
  const D3DXVECTOR3 position = target->GetGraphicThingInstanceRef().OnGetFlyTargetPosition();
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
    network->SendFlyTargetingPacket(m_dwTargetVID, position);
}

void CPythonPlayerEventHandler::CNormalBowAttack_FlyEventHandler_AutoClear::OnShoot(uint32_t skill) {
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton) network->SendShootPacket(skill);
}
