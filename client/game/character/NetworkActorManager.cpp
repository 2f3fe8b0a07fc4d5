/*
 * Keeps a record for each announced actor, in view or not, and makes the drawn character in the
 * character manager once the actor comes into view. AppendActor stores a record; updates, moves
 * and syncs change both the record and its character; Update advances the records along their
 * moves and makes characters that are due. View is measured from the main actor's position, so
 * SetMainActorVID, which drops the records, belongs before the announcements. A VID whose creation
 * failed is held in a refusal set, so that it is not tried again on each Update.
 */
#include "NetworkActorManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "AbstractGroundItems.h"
#include "AbstractPlayer.h"
#include "InstanceBase.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonCharacterManager.h"
#include "Timer.h"

// Measured as a straight line from the main actor, and exclusive: at exactly this distance an
// actor is out of view.
const int CHAR_STAGE_VIEW_BOUND = 20000;

namespace network_actor {

CPythonCharacterManager* Characters() {
  return CPythonCharacterManager::ms_singleton;
}

// A float position between two int32 ends, truncated toward zero and kept between them (the float
// may round past an end near the int32 limits); a position that is no number is the first end.
LONG TruncateBetween(float value, LONG a, LONG b) {
  // No number compares with NaN, so the clamp could not catch it, and casting it to an integer is
  // undefined.
  if (std::isnan(value)) return a;
  const double low = static_cast<double>(std::min(a, b));
  const double high = static_cast<double>(std::max(a, b));
  // Done in double, which holds each int32 exactly, and before the cast, since casting a value out
  // of range is undefined. Between 10 and 12, 12.9 gives 12; between 0 and -10, -3.7 gives -3.
  const double kept = std::clamp(std::trunc(static_cast<double>(value)), low, high);
  return static_cast<LONG>(kept);
}

// A character's float position as a record's int32, truncated and kept within int32.
LONG TruncateToLong(float value) {
  return TruncateBetween(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
}

}  // namespace network_actor

CNetworkActorManager::CNetworkActorManager() : m_dwMainVID(0), m_lMainPosX(0), m_lMainPosY(0) {}

CNetworkActorManager::~CNetworkActorManager() = default;

void CNetworkActorManager::Destroy() {
  m_kNetActorDict.clear();
  m_kSet_dwRefusedVID.clear();
  m_isActorRefusalTraced = false;
  m_dwMainVID = 0;
  m_lMainPosX = 0;
  m_lMainPosY = 0;
}

// Changing the main actor drops the records and refusals. The view centre stays at 0, 0 until the
// main character is made or Update reads its position.
void CNetworkActorManager::SetMainActorVID(DWORD vid) {
  m_dwMainVID = vid;
  m_lMainPosX = 0;
  m_lMainPosY = 0;
  m_kNetActorDict.clear();
  m_kSet_dwRefusedVID.clear();
  m_isActorRefusalTraced = false;
}

// The pointer leads into the dictionary and ends with the record: do not keep it across a removal,
// Destroy or a change of main actor.
const SNetworkActorData* CNetworkActorManager::FindActorData(DWORD vid) const {
  const auto found = m_kNetActorDict.find(vid);
  return found == m_kNetActorDict.end() ? nullptr : &found->second;
}

bool CNetworkActorManager::__IsVisiblePos(LONG x, LONG y) const {
  // int32 differences need 64 bits; a difference past the bound on one axis is out of view (and
  // its square could pass 64 bits), otherwise comparing squares is comparing the truncated distance
  // with the bound.
  const int64_t bound = CHAR_STAGE_VIEW_BOUND;
  const int64_t dx = static_cast<int64_t>(x) - m_lMainPosX;
  const int64_t dy = static_cast<int64_t>(y) - m_lMainPosY;
  if (dx <= -bound || dx >= bound || dy <= -bound || dy >= bound) return false;
  // Strictly less: offsets of 12000 and 16000 give exactly 20000 and are out of view, 12000 and
  // 15999 are in.
  return dx * dx + dy * dy < bound * bound;
}

bool CNetworkActorManager::__IsVisibleActor(const SNetworkActorData& data) const {
  // The main actor, actors flagged to show always and walls count as visible at any distance.
  if (__IsMainActorVID(data.m_dwVID)) return true;
  if (data.m_kAffectFlags.IsSet(CInstanceBase::AFFECT_SHOW_ALWAYS)) return true;
  if (__IsVisiblePos(data.m_lCurX, data.m_lCurY)) return true;
  return CInstanceBase::IsWall(data.m_dwRace);
}

void CNetworkActorManager::AppendActor(const SNetworkActorData& data) {
  CPythonCharacterManager* characters = network_actor::Characters();
  if (__IsMainActorVID(data.m_dwVID)) {
    // A main actor announced anew takes the world around it with it, unless only its mount changed.
    CInstanceBase* main = characters ? characters->GetInstancePtr(data.m_dwVID) : nullptr;
    // An equal mount state means a full new announcement; a different one means only a mount or
    // dismount, and the surroundings stay. The clearing has to come before the record is stored
    // below, because it can erase the main actor's own record.
    if (!main || main->IsMountingHorse() == (data.m_dwMountVnum != 0)) {
      __RemoveDynamicActors();
      if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton) items->DeleteAllItems();
    }
  }

  // The bound stops only new VIDs. A known actor may be announced again and the main actor gets in
  // even when the dictionary is full.
  if (m_kNetActorDict.size() >= kMaxActors && !__IsMainActorVID(data.m_dwVID) &&
      m_kNetActorDict.count(data.m_dwVID) == 0) {
    if (!m_isActorRefusalTraced)
      TraceError("CNetworkActorManager::AppendActor - %zu actors announced, new ones are refused (first: %u)",
                 m_kNetActorDict.size(), data.m_dwVID);
    m_isActorRefusalTraced = true;
    return;
  }

  SNetworkActorData& record = m_kNetActorDict[data.m_dwVID];
  record = data;
  // A new announcement earns a new attempt; with the old mark left in place the creation below
  // would return null at once.
  m_kSet_dwRefusedVID.erase(data.m_dwVID);
  if (!__IsVisibleActor(record)) return;
  // A visible actor that cannot be made loses its record too, so later updates and moves for it
  // are ignored. One out of view keeps its record and waits for Update.
  if (!__AppendCharacterManagerActor(record)) {
    m_kNetActorDict.erase(data.m_dwVID);
    m_kSet_dwRefusedVID.erase(data.m_dwVID);
  }
}

CInstanceBase* CNetworkActorManager::__AppendCharacterManagerActor(SNetworkActorData& data) {
  CPythonCharacterManager* characters = network_actor::Characters();
  // A refused VID stays refused until it is announced, updated or removed, or the records are
  // cleared.
  if (!characters || m_kSet_dwRefusedVID.count(data.m_dwVID)) return nullptr;
  Lognf(0, "CNetworkActorManager::__AppendCharacterManagerActor(%d, %s)", static_cast<int>(data.m_dwVID),
        nerim::updater::Printable(data.m_stName).c_str());

  CInstanceBase::SCreateData create;
  create.m_bType = data.m_bType;
  create.m_dwStateFlags = data.m_dwStateFlags;
  create.m_dwEmpireID = data.m_dwEmpireID;
  create.m_dwGuildID = data.m_dwGuildID;
  create.m_dwLevel = data.m_dwLevel;
  create.m_dwVID = data.m_dwVID;
  create.m_dwRace = data.m_dwRace;
  create.m_dwMovSpd = data.m_dwMovSpd;
  create.m_dwAtkSpd = data.m_dwAtkSpd;
  create.m_lPosX = data.m_lCurX;
  create.m_lPosY = data.m_lCurY;
  create.m_fRot = data.m_fRot;
  create.m_dwArmor = data.m_dwArmor;
  create.m_dwWeapon = data.m_dwWeapon;
  create.m_dwHair = data.m_dwHair;
  create.m_dwAcce = data.m_dwAcce;
  create.m_dwMountVnum = data.m_dwMountVnum;
  create.m_dwArrow = data.m_dwArrow;
  create.m_sAlignment = data.m_sAlignment;
  std::copy(std::begin(data.m_alBattleInfo), std::end(data.m_alBattleInfo), create.m_alBattleInfo);
  create.m_byPKMode = data.m_byPKMode;
  create.m_kAffectFlags.CopyInstance(data.m_kAffectFlags);
  create.m_stName = data.m_stName;
  create.m_stCountryFlag = data.m_stCountryFlag;
  create.m_isMain = __IsMainActorVID(data.m_dwVID);

  if (CInstanceBase* old = characters->GetInstancePtr(data.m_dwVID)) {
    // A rider who only mounts or dismounts is made again where it stands.
    if (old->IsMountingHorse() != (data.m_dwMountVnum != 0)) {
      // Read before the old character is deleted below; the drawn position can differ from the one
      // in the record.
      D3DXVECTOR3 position;
      old->NEW_GetPixelPosition(&position);
      create.m_lPosX = network_actor::TruncateToLong(position.x);
      create.m_lPosY = network_actor::TruncateToLong(position.y);
    }
    characters->DeleteInstance(data.m_dwVID);
  }

  CInstanceBase* instance = characters->CreateInstance(create);
  if (!instance) {
    // Without this mark Update would try to make the same character on each pass while it is in
    // view.
    m_kSet_dwRefusedVID.insert(data.m_dwVID);
    return nullptr;
  }

  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (player && player->GetTargetVID() == data.m_dwVID) {
    // Arrows in flight keep their target across the new instance.
    CInstanceBase* main = characters->GetMainInstancePtr();
    if (main && main != instance) {
      main->SetFlyTargetInstance(*instance);
      player->ReaimNormalBowAttack(main, instance);
    }
  }

  // Moving the view centre here lets the actors announced next be measured from the right place
  // without waiting for an Update.
  if (create.m_isMain) {
    if (player) player->SetMainCharacterIndex(data.m_dwVID);
    m_lMainPosX = data.m_lCurX;
    m_lMainPosY = data.m_lCurY;
  }

  // A move still under way goes on from where it is now.
  const DWORD elapsed = ELTimer_GetMSec() - data.m_dwMoveStartTime;
  if (elapsed < data.m_dwMoveDuration) {
    // The server time is moved on by the same span: 400 ms into a 1000 ms move stamped 50000, the
    // state is stamped 50400, and the character already stands at the record's current position.
    instance->PushTCPState(
        data.m_dwMoveServerTime + elapsed,
        D3DXVECTOR3(static_cast<float>(data.m_lDstX), static_cast<float>(data.m_lDstY), 0.0f), data.m_fRot,
        CInstanceBase::FUNC_MOVE, 0);
  }
  return instance;
}

CInstanceBase* CNetworkActorManager::__FindActor(SNetworkActorData& data) {
  CPythonCharacterManager* characters = network_actor::Characters();
  if (!characters) return nullptr;
  // An existing character is returned even when out of view; the view test only limits making new
  // ones. The result may be null, so callers have to test it.
  if (CInstanceBase* instance = characters->GetInstancePtr(data.m_dwVID)) return instance;
  if (!__IsVisibleActor(data)) return nullptr;
  return __AppendCharacterManagerActor(data);
}

void CNetworkActorManager::RemoveActor(DWORD vid) {
  const auto found = m_kNetActorDict.find(vid);
  // A VID without a record is ignored, and no character is deleted for it.
  if (found == m_kNetActorDict.end()) return;
  if (CPythonCharacterManager* characters = network_actor::Characters()) {
    // The main character goes at once, others through the fading delete.
    if (__IsMainActorVID(vid))
      characters->DeleteInstance(vid);
    else
      characters->DeleteInstanceByFade(vid);
  }
  m_kNetActorDict.erase(found);
  m_kSet_dwRefusedVID.erase(vid);
}

void CNetworkActorManager::UpdateActor(const SNetworkUpdateActorData& update) {
  const auto found = m_kNetActorDict.find(update.m_dwVID);
  if (found == m_kNetActorDict.end()) return;
  SNetworkActorData& record = found->second;
  // A changed record may be made where it was refused.
  m_kSet_dwRefusedVID.erase(update.m_dwVID);

  // A character made here is built from the old record, so the new values are applied to it
  // afterwards, and the record takes them last.
  if (CInstanceBase* instance = __FindActor(record)) {
    instance->ChangeArmor(update.m_dwArmor);
    instance->ChangeWeapon(update.m_dwWeapon);
    instance->ChangeHair(update.m_dwHair);
    instance->ChangeAcce(update.m_dwAcce);
    instance->SetArrow(update.m_dwArrow);
    instance->ChangeGuild(update.m_dwGuildID);
    instance->SetAffectFlagContainer(update.m_kAffectFlags);
    instance->SetMoveSpeed(update.m_dwMovSpd);
    instance->SetAttackSpeed(update.m_dwAtkSpd);
    instance->SetAlignment(update.m_sAlignment);
    instance->SetBattleInfo(update.m_alBattleInfo);
    instance->SetPKMode(update.m_byPKMode);
    instance->SetStateFlags(update.m_dwStateFlags);
  }
  // The battle values and the state flags reach only a live character; a record made again later
  // keeps those of its announcement.
  record.m_kAffectFlags.CopyInstance(update.m_kAffectFlags);
  record.m_dwGuildID = update.m_dwGuildID;
  record.m_dwMovSpd = update.m_dwMovSpd;
  record.m_dwAtkSpd = update.m_dwAtkSpd;
  record.m_dwArmor = update.m_dwArmor;
  record.m_dwWeapon = update.m_dwWeapon;
  record.m_dwHair = update.m_dwHair;
  record.m_dwAcce = update.m_dwAcce;
  record.m_dwArrow = update.m_dwArrow;
  record.m_sAlignment = update.m_sAlignment;
  record.m_byPKMode = update.m_byPKMode;
}

void CNetworkActorManager::MoveActor(const SNetworkMoveActorData& move) {
  const auto found = m_kNetActorDict.find(move.m_dwVID);
  if (found == m_kNetActorDict.end()) return;
  SNetworkActorData& record = found->second;

  // Only where the move ends counts here: a missing character is made when that lies in view.
  CPythonCharacterManager* characters = network_actor::Characters();
  CInstanceBase* instance = characters ? characters->GetInstancePtr(move.m_dwVID) : nullptr;
  // Made from the record before the new move is written into it. Were the record changed first,
  // the creation would push this move itself and the call below would push it again.
  if (!instance && __IsVisiblePos(move.m_lPosX, move.m_lPosY))
    instance = __AppendCharacterManagerActor(record);
  if (instance) {
    instance->PushTCPState(
        move.m_dwTime, D3DXVECTOR3(static_cast<float>(move.m_lPosX), static_cast<float>(move.m_lPosY), 0.0f),
        move.m_fRot, move.m_dwFunc, move.m_dwArg);
  }

  // The new move starts from where the actor has got to, not from the old destination: turned back
  // at 400 on the way from 0 to 1000, it starts at 400.
  record.m_lSrcX = record.m_lCurX;
  record.m_lSrcY = record.m_lCurY;
  record.m_lDstX = move.m_lPosX;
  record.m_lDstY = move.m_lPosY;
  record.m_dwMoveServerTime = move.m_dwTime;
  record.m_dwMoveDuration = move.m_dwDuration;
  // Local clock, used to advance the record; the server's stamp is kept apart for states pushed to
  // the character.
  record.m_dwMoveStartTime = ELTimer_GetMSec();
  record.m_fRot = move.m_fRot;
}

void CNetworkActorManager::SyncActor(DWORD vid, LONG x, LONG y) {
  const auto found = m_kNetActorDict.find(vid);
  if (found == m_kNetActorDict.end()) return;
  SNetworkActorData& record = found->second;
  long syncX = x;
  long syncY = y;
  // The record takes what the two locals hold after this call, so a position changed by the
  // character would be the one kept.
  if (CInstanceBase* instance = __FindActor(record)) instance->NEW_SyncPixelPosition(syncX, syncY);
  record.SetPosition(static_cast<LONG>(syncX), static_cast<LONG>(syncY));
}

void CNetworkActorManager::SetActorOwner(DWORD ownerVID, DWORD vid) {
  const auto found = m_kNetActorDict.find(vid);
  if (found == m_kNetActorDict.end()) return;
  SNetworkActorData& record = found->second;
  // Stored before the look-up, so the owner is kept even when there is no character to tell.
  record.m_dwOwnerVID = ownerVID;
  if (CInstanceBase* instance = __FindActor(record)) instance->NEW_SetOwner(ownerVID);
}

void CNetworkActorManager::Update() {
  __OLD_Update();
}

void CNetworkActorManager::__UpdateMovingPosition(SNetworkActorData& data, DWORD now) {
  const DWORD elapsed = now - data.m_dwMoveStartTime;
  // Also catches a duration of 0, which would divide by zero below. A record at rest is therefore
  // set to its destination on each pass, and that must hold its true place.
  if (elapsed >= data.m_dwMoveDuration) {
    data.m_lCurX = data.m_lDstX;
    data.m_lCurY = data.m_lDstY;
    return;
  }
  // A quarter of the way from 1000 to 2000, at 125 of 500 ms, gives 1250. The differences are
  // taken in 64 bits because two int32 ends can lie further apart than int32 holds.
  const float rate = static_cast<float>(elapsed) / static_cast<float>(data.m_dwMoveDuration);
  const float dx = static_cast<float>(static_cast<int64_t>(data.m_lDstX) - data.m_lSrcX);
  const float dy = static_cast<float>(static_cast<int64_t>(data.m_lDstY) - data.m_lSrcY);
  data.m_lCurX = network_actor::TruncateBetween(static_cast<float>(data.m_lSrcX) + dx * rate, data.m_lSrcX,
                                                data.m_lDstX);
  data.m_lCurY = network_actor::TruncateBetween(static_cast<float>(data.m_lSrcY) + dy * rate, data.m_lSrcY,
                                                data.m_lDstY);
}

void CNetworkActorManager::__OLD_Update() {
  CPythonCharacterManager* characters = network_actor::Characters();
  if (!characters) return;
  // The centre is refreshed before the loop, since the view tests measure from it. Without a main
  // character the last centre stays in use.
  if (CInstanceBase* main = characters->GetMainInstancePtr()) {
    D3DXVECTOR3 position;
    main->NEW_GetPixelPosition(&position);
    m_lMainPosX = network_actor::TruncateBetween(position.x, INT32_MIN, INT32_MAX);
    m_lMainPosY = network_actor::TruncateBetween(position.y, INT32_MIN, INT32_MAX);
  }

  // Read once, so that the records are all advanced to the same moment.
  const DWORD now = ELTimer_GetMSec();
  // Creation neither adds nor erases records, only refusal marks, so the walk stays valid; a
  // failed record is kept here, unlike in AppendActor.
  for (auto& [vid, record] : m_kNetActorDict) {
    __UpdateMovingPosition(record, now);
    // The view test first: most records are far away, and it is cheaper than the manager's look-up.
    if (__IsVisibleActor(record) && !characters->GetInstancePtr(vid)) __AppendCharacterManagerActor(record);
  }
}

void CNetworkActorManager::__RemoveDynamicActors() {
  CPythonCharacterManager* characters = network_actor::Characters();
  if (!characters) return;
  // The manager's keys first (deleting changes its map): a character is found by the VID it is kept
  // under, which one only registered does not carry itself.
  for (const DWORD vid : characters->GetAliveVIDs()) {
    CInstanceBase* instance = characters->GetInstancePtr(vid);
    if (!instance) continue;
    CActorInstance& actor = instance->GetGraphicThingInstanceRef();
    // Characters of other kinds stay, along with their records.
    if (!actor.IsPC() && !actor.IsNPC() && !actor.IsEnemy() && !actor.IsStone()) continue;
    characters->DeleteInstance(vid);
    // Only records whose character was deleted go; an actor without a character keeps its record.
    m_kNetActorDict.erase(vid);
    m_kSet_dwRefusedVID.erase(vid);
  }
  characters->DestroyDeadInstanceList();
}
