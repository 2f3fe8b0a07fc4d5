// The automatic hunt and the stone queue: the server's "auto_hunt" line, the hunt's frame (restart
// after death, pauses, buff items, skills, the victim's pursuit, the search and the leash), the path
// test against the map's blocking cells, the hunt's answers to the main character's death and
// blocked steps, and the queue: its toggle, its emptying, its frame and nearby searches.
//
// The hunt's deadlines and pauses run on the server's clock (seconds); the buff items' timers on the
// local epoch clock, kept in 64 bits. Game thread only.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractChat.h"
#include "AbstractMiniMap.h"
#include "AbstractSkill.h"
#include "InstanceBase.h"
#include "PhysicsWorld.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"

namespace python_player_auto_hunt {

// Ties an item's vnum to the seconds that must pass before the next attempt to use it.
struct SItemKind {
  DWORD vnum;
  int64_t intervalSeconds;
};
// Indexed by item kind, which is the place of a piece in the start line's item field: "1?0?1"
// picks the first and third rows. Reordering the rows changes what an existing line switches on.
constexpr SItemKind kItemKinds[CPythonPlayer::AUTO_HUNT_ITEM_KIND_NUM] = {
    {70038, 5},
    {72049, 300},
    {71016, 300},
};

// The start line is read up to tokens[6], so fewer than seven tokens cannot be indexed.
constexpr size_t kStartTokenCount = 7;
constexpr DWORD kBowSkillRange = 2500;
constexpr DWORD kSkillRange = 250;
constexpr float kRangeMargin = 100.0f;
constexpr float kRangeScale = 40.0f;
constexpr float kRangeWidening = 1.5f;
constexpr int64_t kTargetSeconds = 30;
constexpr int64_t kAbandonPauseSeconds = 2;
constexpr int64_t kRestartPauseSeconds = 5;
constexpr int64_t kBlockedPauseSeconds = 2;
constexpr int kPathProbes = 100;
constexpr float kReach = 20.0f;
constexpr float kMountedReach = 110.0f;
constexpr float kLeash = 500.0f;
constexpr float kMountedLeash = 800.0f;
constexpr BYTE kChatTypeTalk = 0;
constexpr int kChatTypeInfo = 1;
constexpr size_t kNearbyEnemyCount = 8;
constexpr const char* kRestartCommand = "/restart_here";

// Answers 0 when there is no application object. The hunt's time members also use 0 for "nothing
// pending".
int64_t ServerNow() {
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  return application ? static_cast<int64_t>(application->GetServerTimeStamp()) : 0;
}


// Split at one delimiter; with keepEmpty the pieces keep their places ("1??1" has four).
std::vector<std::string> Split(const std::string& text, char delimiter, bool keepEmpty) {
  // Without keepEmpty, runs of delimiters collapse and an empty text gives no pieces. With it, an
  // empty text gives one empty piece, and a trailing delimiter adds one at the end.
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(delimiter, from);
    std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (keepEmpty || !piece.empty()) pieces.push_back(std::move(piece));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return pieces;
}

// A skill slot piece: its leading number as a long (as the server writes them; no number reads 0),
// refused outside 0..255, including the numbers a narrower read would wrap into range.
bool ReadSkillSlot(const std::string& piece, BYTE* slot) {
  // strtol sets errno on overflow but never resets it, so a stale ERANGE would refuse a good
  // number.
  errno = 0;
  const long value = std::strtol(piece.c_str(), nullptr, 10);
  // The range is tested on the long, before the cast: 300 is refused here, whereas a byte would
  // hold it as 44.
  if (errno == ERANGE || value < 0 || value > 255) return false;
  *slot = static_cast<BYTE>(value);
  return true;
}

// Height is ignored, so slopes do not lengthen reach or leash.
float Distance2D(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

D3DXVECTOR3 PixelPosition(CInstanceBase& instance) {
  D3DXVECTOR3 position;
  instance.NEW_GetPixelPosition(&position);
  return position;
}

bool IsMounted(CInstanceBase& instance) {
  return instance.IsMountingHorse() || instance.IsNewMount();
}

bool IsAnyStone(CInstanceBase& instance) {
  return instance.IsStone() || instance.IsStoneV2();
}

// Every live character but the main one, with its distance from the main character.
template <typename F>
void VisitOthers(CInstanceBase& main, F&& visit) {
  // The lambda captures nothing so that it can be passed as a plain function; its state travels
  // through the void pointer instead. The context and the visitor live on the caller's stack and
  // are good only during this call.
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (!characters) return;
  struct Context {
    CInstanceBase* main;
    F* visit;
  } context{&main, &visit};
  characters->VisitInstances(
      [](CInstanceBase& instance, void* raw) {
        Context& c = *static_cast<Context*>(raw);
        if (&instance != c.main && !instance.IsDead()) (*c.visit)(instance, c.main->GetDistance(&instance));
        return true;
      },
      &context);
}

using DistanceVID = std::pair<float, DWORD>;

void AppendInfoChat(const char* text) {
  if (IAbstractChat* chat = IAbstractChat::ms_singleton)
    chat->AppendChat(kChatTypeInfo, text, IAbstractChat::CHAT_COLOR_MODE_TYPE, 0, "");
}

}  // namespace python_player_auto_hunt

// While this is null, the item timers read std::time.
CPythonPlayer::TLocalClock CPythonPlayer::ms_pfnAutoHuntLocalClock = nullptr;

void CPythonPlayer::SetAutoHuntLocalClock(TLocalClock clock) {
  ms_pfnAutoHuntLocalClock = clock;
}

// ---- the command

void CPythonPlayer::__AutoHuntSwitchOff() {
  // Touches only the flag, the minimap display and the two lists. The anchor, the deadlines and
  // the abandoned VID keep their values.
  m_bAutoHunt = false;
  if (IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton) minimap->SetAutoHuntDisplay(false);
  m_vecAutoHuntItems.clear();
  m_vecAutoHuntSkillSlots.clear();
}

void CPythonPlayer::AutoHuntSettings(const char* commandLine) {
  namespace hunt = python_player_auto_hunt;
  // Runs before any parsing, so every call drops the current movement, target and reserved action,
  // even with a null or unknown command.
  NEW_Stop();
  __ClearAutoAttackTargetActorID();
  __ClearTarget();
  __ClearReservedAction();
  if (!commandLine) return;

  const std::vector<std::string> tokens = hunt::Split(commandLine, ' ', false);
  if (tokens.size() < 2) return;
  if (tokens[1] == "end") {
    __AutoHuntSwitchOff();
    return;
  }
  if (tokens[1] != "start") return;

  // A start begins from the switched-off state: the lists do not pile up over repeated starts, and
  // a line with too few tokens leaves the hunt off.
  __AutoHuntSwitchOff();
  if (tokens.size() < hunt::kStartTokenCount) return;

  if (tokens[2] != "empty") {
    const std::vector<std::string> pieces = hunt::Split(tokens[2], '?', true);
    // Empty pieces are kept so that the index still equals the item kind. The first use time of 0
    // makes a chosen item due on the first active frame.
    for (size_t kind = 0; kind < pieces.size() && kind < AUTO_HUNT_ITEM_KIND_NUM; ++kind)
      if (pieces[kind] == "1") m_vecAutoHuntItems.push_back(SAutoHuntItemUse{static_cast<BYTE>(kind), 0});
  }
  if (tokens[3] != "empty") {
    const std::vector<std::string> pieces = hunt::Split(tokens[3], '?', true);
    // The cap counts pieces, not accepted slots, so a refused piece still uses up one of the
    // places.
    for (size_t i = 0; i < pieces.size() && i < AUTO_HUNT_SKILL_MAX_NUM; ++i) {
      BYTE slot = 0;
      // A slot number that does not fit a byte would wrap into another slot.
      if (!hunt::ReadSkillSlot(pieces[i], &slot)) continue;
      m_vecAutoHuntSkillSlots.push_back(slot);
    }
  }
  m_bAutoHuntMonsters = tokens[5] == "1";
  m_bAutoHuntStones = tokens[6] == "1";

  m_bAutoHunt = true;
  // The anchor is where the character stands at the start. The search is centred on it, and the
  // hunt walks back to it. Without a main character the previous anchor stays.
  if (CInstanceBase* main = NEW_GetMainActorPtr()) main->NEW_GetPixelPosition(&m_v3AutoHuntAnchor);
  if (IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton) minimap->SetAutoHuntDisplay(true);
}

// ---- the hunt's frame

void CPythonPlayer::AutoHuntLoop() {
  namespace hunt = python_player_auto_hunt;
  // The order of the steps matters. A pending restart or a pause holds back everything, buff items
  // included. Items come before the skill test, so they are still used during a skill. A cast ends
  // the frame, so pursuit and search run only when no skill was cast.
  if (!m_bAutoHunt) return;
  const int64_t now = hunt::ServerNow();
  if (__AutoHunt_RestartAfterDeath(now) || __AutoHunt_IsPaused(now)) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  CInstanceBase* victim = __GetTargetActorPtr();
  __AutoHunt_UseItems();
  if (main->IsUsingSkill()) return;
  if (__AutoHunt_CastSkill(*main, victim)) return;
  if (victim && !victim->IsDead())
    __AutoHunt_Pursue(*main, *victim, now);
  else
    __AutoHunt_SearchOrGoHome(*main);
}

// Returns true while it owns the frame. With SetAutoHuntDieCheck(10) called at 1000, frames up to
// 1009 only wait; the first at 1010 or later clears the timer, sends the command and sets a pause
// to 1015. The timer is zeroed first, so the command goes out once per death check.
bool CPythonPlayer::__AutoHunt_RestartAfterDeath(int64_t now) {
  namespace hunt = python_player_auto_hunt;
  if (m_lAutoHuntRestartTime == 0) return false;
  if (now < m_lAutoHuntRestartTime) return true;
  // Fallen: ask for a restart in place once the wait is over.
  m_lAutoHuntRestartTime = 0;
  m_lAutoHuntPauseUntil = now + hunt::kRestartPauseSeconds;
  NEW_Stop();
  __ClearAutoAttackTargetActorID();
  __ClearTarget();
  __ClearReservedAction();
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton)
    network->SendChatPacket(hunt::kRestartCommand, hunt::kChatTypeTalk);
  return true;
}

// The first frame at or past the deadline resets it to 0 and lets the hunt go on at once.
bool CPythonPlayer::__AutoHunt_IsPaused(int64_t now) {
  if (m_lAutoHuntPauseUntil == 0) return false;
  if (now < m_lAutoHuntPauseUntil) return true;
  m_lAutoHuntPauseUntil = 0;
  return false;
}

void CPythonPlayer::__AutoHunt_UseItems() {
  namespace hunt = python_player_auto_hunt;
  // Buff items on their own timers; a missing item waits a whole interval too.
  const int64_t localNow =
      ms_pfnAutoHuntLocalClock ? ms_pfnAutoHuntLocalClock() : static_cast<int64_t>(std::time(nullptr));
  for (SAutoHuntItemUse& use : m_vecAutoHuntItems) {
    // The kind is checked against the table size because it indexes kItemKinds below.
    if (use.nextUse > localNow || use.kind >= AUTO_HUNT_ITEM_KIND_NUM) continue;
    const hunt::SItemKind& kind = hunt::kItemKinds[use.kind];
    // Takes the first cell holding the vnum and stops, so one use at most is requested per
    // interval.
    for (WORD cell = 0; cell < INVENTORY_SLOT_COUNT; ++cell) {
      const SItemPos pos(INVENTORY, cell);
      if (GetItemIndex(pos) != kind.vnum) continue;
      if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton) network->SendItemUsePacket(pos);
      break;
    }
    // Counted from now rather than from the old due time, so a long pause is not made up by a
    // burst of uses: an item with a 300 second interval, handled at 5000, is next due at 5300
    // however late it was.
    use.nextUse = localNow + kind.intervalSeconds;
  }
}

bool CPythonPlayer::__AutoHunt_CastSkill(CInstanceBase& main, CInstanceBase* victim) {
  namespace hunt = python_player_auto_hunt;
  // Skills in the order given; the first one cast ends the frame.
  for (const BYTE slot : m_vecAutoHuntSkillSlots) {
    IAbstractSkillData* skill = __GetSkillData(slot);
    if (!skill || !skill->IsCanUseSkill()) continue;
    // Standing skills are handled before the victim test, so they can be cast with no target at
    // all.
    if (skill->IsStandingSkill()) {
      // A toggle skill that is on stays on.
      if (IsSkillActive(slot) || __CheckRestSkillCoolTime(slot) || !__CheckSkillUsable(slot)) continue;
      __UseSkill(slot);
      return true;
    }
    if (!victim || victim->IsDead() || victim->IsStun()) continue;
    if (__CheckRestSkillCoolTime(slot) || !__CheckSkillUsable(slot)) continue;
    DWORD range = skill->GetTargetRange();
    // A skill that reports no range gets a default: 2500 if it needs a bow, otherwise 250.
    if (range == 0) range = skill->IsNeedBow() ? hunt::kBowSkillRange : hunt::kSkillRange;
    // Too far means trying the next skill, not walking closer; closing the distance is left to the
    // pursuit later in the frame.
    if (main.GetDistance(victim) > static_cast<float>(range)) continue;
    if (!__ProcessEnemySkillTargetRange(main, *victim, *skill, slot)) continue;
    // A refused cast falls through to the next slot instead of ending the frame.
    if (__UseSkill(slot)) return true;
  }
  return false;
}

void CPythonPlayer::__AutoHunt_Pursue(CInstanceBase& main, CInstanceBase& victim, int64_t now) {
  namespace hunt = python_player_auto_hunt;
  // A victim chosen at 1000 has the deadline 1030. It is still pursued at 1030 and given up at
  // 1031, with a pause to 1033. A deadline of 0 means no time limit.
  if (m_lAutoHuntTargetDeadline != 0 && now > m_lAutoHuntTargetDeadline) {
    // Out of time: give it up, pause, and go home.
    m_dwAutoHuntAbandonedVictimVID = m_kReservedAction.dwTargetVID;
    // The reserved action's VID was copied just above because the clearing from here on wipes the
    // target state.
    __ClearReservedAction();
    __ClearAutoAttackTargetActorID();
    __ClearTarget();
    m_kReservedAction.dwTargetVID = 0;
    m_dwTargetVID = 0;
    // A victim chosen by hand later gets its own time.
    m_lAutoHuntTargetDeadline = 0;
    m_lAutoHuntPauseUntil = now + hunt::kAbandonPauseSeconds;
    main.NEW_MoveToDestPixelPositionDirection(m_v3AutoHuntAnchor);
    return;
  }
  // Tested before the walking check, as is the deadline, so both can end a pursuit while the
  // character is still on its way. No pause is set here, so the next frame can search again.
  if (IsPathBlockedToTarget(&main, &victim)) {
    m_dwAutoHuntAbandonedVictimVID = m_kReservedAction.dwTargetVID;
    __ClearTarget();
    return;
  }
  // A walk in progress is left to finish instead of being ordered anew each frame.
  if (main.IsWalking()) return;
  // A mounted character counts as arrived from 110 units away, one on foot only from 20.
  const float reach = hunt::IsMounted(main) ? hunt::kMountedReach : hunt::kReach;
  const D3DXVECTOR3 victimPosition = hunt::PixelPosition(victim);
  if (hunt::Distance2D(hunt::PixelPosition(main), victimPosition) > reach) {
    main.NEW_MoveToDestPixelPositionDirection(victimPosition);
  } else {
    // Within reach the character stops first, then presses the target and processes the reserved
    // click.
    NEW_Stop();
    __OnPressActor(main, m_dwTargetVID, true);
    __ReserveProcess_ClickActor();
  }
}

void CPythonPlayer::__AutoHunt_SearchOrGoHome(CInstanceBase& main) {
  namespace hunt = python_player_auto_hunt;
  // Going home is considered only when the search finds nobody. Inside the leash the character
  // stays where it is, which avoids small walks back to the exact anchor.
  if (__AutoHunt_FindAndSetNewTarget(main)) return;
  const float leash = hunt::IsMounted(main) ? hunt::kMountedLeash : hunt::kLeash;
  if (hunt::Distance2D(hunt::PixelPosition(main), m_v3AutoHuntAnchor) > leash)
    main.NEW_MoveToDestPixelPositionDirection(m_v3AutoHuntAnchor);
}

float CPythonPlayer::GetAutoHuntSearchRange() const {
  namespace hunt = python_player_auto_hunt;
  // Without a minimap its stored range is 0.
  IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
  // A stored range of 0 gives (0 + 100) * 40 = 4000 units, and 50 gives 6000.
  const float stored = minimap ? minimap->GetAutoHuntRange() : 0.0f;
  return (stored + hunt::kRangeMargin) * hunt::kRangeScale;
}

bool CPythonPlayer::__AutoHunt_FindAndSetNewTarget(CInstanceBase& main) {
  namespace hunt = python_player_auto_hunt;
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  if (!characters) return false;
  const float range = GetAutoHuntSearchRange();
  // The search measures from the anchor in the world's axes.
  const D3DXVECTOR3 center(m_v3AutoHuntAnchor.x, -m_v3AutoHuntAnchor.y, m_v3AutoHuntAnchor.z);
  // Searches twice: at the set range, then at one and a half times that range only if the first
  // finds nothing. With a range of 4000 the second pass uses 6000.
  CInstanceBase* victim =
      characters->FindVictim(&main, range, &center, m_bAutoHuntMonsters, m_bAutoHuntStones);
  if (!victim)
    victim = characters->FindVictim(&main, range * hunt::kRangeWidening, &center, m_bAutoHuntMonsters,
                                    m_bAutoHuntStones);
  if (!victim) {
    m_dwAutoHuntAbandonedVictimVID = 0;
    return false;
  }

  const DWORD vid = victim->GetVirtualID();
  SetTarget(vid, 1, true);
  // Each successful search starts a fresh 30 second limit, which the pursuit checks.
  m_lAutoHuntTargetDeadline = hunt::ServerNow() + hunt::kTargetSeconds;
  // The pursuit reads the VID from the reserved action when it gives a victim up, so it has to be
  // stored here as well as in m_dwTargetVID.
  m_kReservedAction.dwTargetVID = vid;
  m_dwTargetVID = vid;
  // Moving on to a different victim forgets the abandoned one; picking the same one again keeps
  // the mark.
  if (m_dwAutoHuntAbandonedVictimVID != vid) m_dwAutoHuntAbandonedVictimVID = 0;
  __OnPressActor(main, vid, true);
  return true;
}

bool CPythonPlayer::IsPathBlockedToTarget(CInstanceBase* from, CInstanceBase* to) {
  namespace hunt = python_player_auto_hunt;
  // A missing end counts as blocked, while a missing physics world counts as open, so the hunt can
  // still walk without collision data.
  if (!from || !to) return true;
  IPhysicsWorld* world = IPhysicsWorld::ms_pWorld;
  if (!world) return false;
  const D3DXVECTOR3 s = hunt::PixelPosition(*from);
  const D3DXVECTOR3 t = hunt::PixelPosition(*to);
  const float dx = t.x - s.x;
  // Pixel positions and the physics world have opposite y signs, so both ends are negated, here
  // and in the probe.
  const float dy = -t.y - -s.y;
  // Probes run from 0 to 99 hundredths of the way: the start is tested, the target's own position
  // is not. The spacing grows with distance, 20 units over a 2000 unit path, and the height stays
  // that of the start.
  for (int i = 0; i < hunt::kPathProbes; ++i) {
    const float along = static_cast<float>(i) / hunt::kPathProbes;
    if (world->isPhysicalCollision(D3DXVECTOR3(s.x + dx * along, -s.y + dy * along, s.z))) return true;
  }
  return false;
}

// ---- the hunt's answers to the main character


void CPythonPlayer::SetAutoHuntDieCheck(int seconds) {
  // Zero cancels a pending restart; other values set it that many seconds ahead on the server's
  // clock.
  if (seconds == 0) {
    m_lAutoHuntRestartTime = 0;
    return;
  }
  m_lAutoHuntRestartTime = python_player_auto_hunt::ServerNow() + seconds;
}

void CPythonPlayer::OnAutoHuntBlocked() {
  // While the hunt runs, a blocked step gives the victim up, backs off and pauses.
  if (!m_bAutoHunt || !NEW_GetMainActorPtr()) return;
  const int64_t now = python_player_auto_hunt::ServerNow();
  // Further blocked steps during a pause are ignored, so they neither prolong it nor make the
  // character back off again.
  if (m_lAutoHuntPauseUntil != 0 && now < m_lAutoHuntPauseUntil) return;
  // Saved before the target is cleared below. With no target, the earlier abandoned VID is kept.
  if (m_dwTargetVID) m_dwAutoHuntAbandonedVictimVID = m_dwTargetVID;
  __ClearReservedAction();
  m_kReservedAction.dwTargetVID = 0;
  __ClearAutoAttackTargetActorID();
  __ClearTarget();
  m_dwTargetVID = 0;
  MoveBackwards();
  m_lAutoHuntPauseUntil = now + python_player_auto_hunt::kBlockedPauseSeconds;
}

bool CPythonPlayer::IsAutoFarmQueued(DWORD vid) {
  for (DWORD queued : m_vecAutoFarmQueue)
    if (queued == vid) return true;
  return false;
}

// ---- the stone queue


bool CPythonPlayer::AutoFarmQuqueSet(bool add, DWORD vid) {
  // Adding works as a toggle: an already queued VID is removed and the answer is false. True means
  // that the requested add or removal was carried out. The iterator goes stale once the queue
  // changes, so it is not used after that.
  const auto queued = std::find(m_vecAutoFarmQueue.begin(), m_vecAutoFarmQueue.end(), vid);
  if (add) {
    if (queued != m_vecAutoFarmQueue.end()) {
      python_player_auto_hunt::AppendInfoChat("[Fila de Ravoks] Alvo removido da fila.");
      AutoFarmQuqueSet(false, vid);
      return false;
    }
    // With a limit of 5, a stone is accepted while four are queued and refused once five are.
    if (m_vecAutoFarmQueue.size() + 1 > m_byAutoFarmLimit) {
      python_player_auto_hunt::AppendInfoChat("[Fila de Ravoks] Limite de Alvos atingido.");
      return false;
    }
    python_player_auto_hunt::AppendInfoChat("[Fila de Ravoks] Alvo adicionado na fila.");
    m_vecAutoFarmQueue.push_back(vid);
  } else {
    if (queued == m_vecAutoFarmQueue.end()) return false;
    m_vecAutoFarmQueue.erase(queued);
  }

  // The queue has already changed by now; a stone with no instance only misses its mark.
  if (CInstanceBase* stone = NEW_FindActorPtr(vid)) {
    stone->SetAutoFarmAffect(add);
    // Removing the stone under attack also stops the character, which would otherwise go on with a
    // target no longer queued.
    if (!add && __IsSameTargetVID(vid)) {
      NEW_Stop();
      __ClearAutoAttackTargetActorID();
      __ClearTarget();
      __ClearReservedAction();
    }
  }
  return true;
}

void CPythonPlayer::__EmptyAutoFarmQueue() {
  // Returning early on an empty queue also keeps the chat message from appearing when nothing was
  // cleared.
  if (m_vecAutoFarmQueue.empty()) return;
  // Takes the marks off directly and clears the list in one go; unlike a removal through
  // AutoFarmQuqueSet, it leaves the current target and movement alone.
  for (DWORD vid : m_vecAutoFarmQueue) {
    CInstanceBase* stone = NEW_FindActorPtr(vid);
    if (stone && !stone->IsDead()) stone->SetAutoFarmAffect(false);
  }
  m_vecAutoFarmQueue.clear();
  python_player_auto_hunt::AppendInfoChat("[Ravok Farm] Queue has been cleared.");
}

void CPythonPlayer::AutoFarmLoop() {
  if (m_vecAutoFarmQueue.empty()) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  // Nothing is decided while the character attacks or walks, so orders already under way are not
  // interrupted.
  if (!main || main->IsAttacking() || main->IsWalking()) return;
  const DWORD head = m_vecAutoFarmQueue.front();
  if (!head) return;

  // A living target other than the head is dropped and the frame ends; with no living target left,
  // a later frame takes the path below to the head.
  if (CInstanceBase* target = __GetAliveTargetInstancePtr()) {
    if (target->GetVirtualID() == head) {
      // The approach is ordered again only when the character stands idle, but the reserved click
      // is processed on each frame that gets here.
      if (main->IsWaiting()) {
        SetTarget(head, 1, false);
        main->NEW_MoveToDestPixelPositionDirection(python_player_auto_hunt::PixelPosition(*target));
        __OnPressActor(*main, m_dwTargetVID, true);
        OpenCharacterMenu(head);
      }
      __ReserveProcess_ClickActor();
    } else {
      NEW_Stop();
      __ClearAutoAttackTargetActorID();
      __ClearTarget();
      __ClearReservedAction();
    }
    return;
  }

  CInstanceBase* stone = NEW_FindActorPtr(head);
  // A head that is gone, dead or not a stone leaves the queue, and the following entry gets its
  // turn on a later frame.
  if (!stone || stone->IsDead() || !python_player_auto_hunt::IsAnyStone(*stone)) {
    AutoFarmQuqueSet(false, head);
    return;
  }
  SetTarget(head, 1, false);
  main->NEW_MoveToDestPixelPositionDirection(python_player_auto_hunt::PixelPosition(*stone));
  __OnPressActor(*main, m_dwTargetVID, true);
  OpenCharacterMenu(head);
}

int CPythonPlayer::NerimAutoFarmAddNearby(float range) {
  namespace hunt = python_player_auto_hunt;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return 0;
  std::vector<hunt::DistanceVID> stones;
  // Candidates are gathered first and queued afterwards, because they need sorting before the
  // limit cuts them off.
  hunt::VisitOthers(*main, [&](CInstanceBase& instance, float distance) {
    const DWORD vid = instance.GetVirtualID();
    if (hunt::IsAnyStone(instance) && !IsAutoFarmQueued(vid) && distance <= range)
      stones.emplace_back(distance, vid);
  });
  // Pairs sort by distance, then by VID, so equal distances still give a fixed order.
  std::sort(stones.begin(), stones.end());
  int added = 0;
  for (const hunt::DistanceVID& stone : stones) {
    // The nearest stones win the free places: with a limit of 5 and three queued, only the two
    // nearest are added. They are pushed directly, without the toggle's chat lines.
    if (m_vecAutoFarmQueue.size() >= m_byAutoFarmLimit) break;
    m_vecAutoFarmQueue.push_back(stone.second);
    if (CInstanceBase* instance = NEW_FindActorPtr(stone.second)) instance->SetAutoFarmAffect(true);
    ++added;
  }
  return added;
}

void CPythonPlayer::NerimAutoFarmClear() {
  // Works on a copy because AutoFarmQuqueSet erases from the queue, which would invalidate a loop
  // over the member itself.
  const std::vector<DWORD> queued = m_vecAutoFarmQueue;
  for (DWORD vid : queued) AutoFarmQuqueSet(false, vid);
}

// Lists up to eight VIDs, players before monsters and the nearest first within each group. With
// three players and ten monsters in range, the result is the three players and the five nearest
// monsters. Without a main character it is empty.
std::vector<DWORD> CPythonPlayer::NerimNearbyEnemies(float range) {
  namespace hunt = python_player_auto_hunt;
  std::vector<DWORD> result;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return result;
  std::vector<hunt::DistanceVID> players;
  std::vector<hunt::DistanceVID> monsters;
  hunt::VisitOthers(*main, [&](CInstanceBase& instance, float distance) {
    // Applies to both groups; an attackable instance that is neither a player nor an enemy is left
    // out further down.
    if (distance > range || !main->IsAttackableInstance(instance)) return;
    const DWORD vid = instance.GetVirtualID();
    if (instance.IsPC()) {
      if (!instance.IsInvisibility() && !instance.IsAffect(CInstanceBase::AFFECT_EUNHYEONG) &&
          !instance.IsGameMaster())
        players.emplace_back(distance, vid);
    } else if (instance.IsEnemy()) {
      monsters.emplace_back(distance, vid);
    }
  });
  std::sort(players.begin(), players.end());
  std::sort(monsters.begin(), monsters.end());
  for (const auto* list : {&players, &monsters})
    for (const hunt::DistanceVID& entry : *list)
      if (result.size() < hunt::kNearbyEnemyCount) result.push_back(entry.second);
  return result;
}
