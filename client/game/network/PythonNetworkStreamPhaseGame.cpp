// The Game phase's dispatcher: a frame's budget of packets, each to its handler, then the deferred
// refreshes of the game window; and the small records the dispatcher reads itself.
#include <array>
#include <cstddef>
#include <cstring>

#include "AbstractApplication.h"
#include "AbstractMiniMap.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
#include "PythonBackground.h"
#include "PythonNetworkStream.h"
#include "Timer.h"

namespace {

// The game window's method of each deferred refresh, in the order of CPythonNetworkStream::ERefresh.
const char* const kRefreshMethods[CPythonNetworkStream::REFRESH_NUM] = {
    "RefreshCharacter",
    "RefreshEquipment",
    "RefreshInventory",
    "RefreshExchange",
    "RefreshSkill",
    "RefreshSafebox",
    "RefreshMall",
    "RefreshStatus",
    "RefreshMessenger",
    "RefreshGuildInfoPage",
    "RefreshGuildBoardPage",
    "RefreshGuildMemberPage",
    "RefreshGuildMemberPageGradeComboBox",
    "RefreshGuildSkillPage",
    "RefreshGuildGradePage",
};

// A Game-phase handler as the dispatcher's table holds it: the stream and the framed packet's header.
using TGameRoute = bool (*)(CPythonNetworkStream& stream, BYTE header);
// A plain aggregate, so that the rows can be written as a constexpr list in __DispatchGamePacket.
struct SGameRoute {
  BYTE header;
  TGameRoute route;
};

// The handlers of the table, by what they take and answer: the plain ones; those that take the
// header; those whose refusal is consumed with its trace (no error path); and the main-character
// packets, which only the Loading phase hands on.
template <bool (CPythonNetworkStream::*Handler)()>
bool GameRoute(CPythonNetworkStream& stream, BYTE) {
  // The handler is a template argument, so each instance is an ordinary function that fits
  // TGameRoute, and the table needs no member pointers. The header is dropped because the handler
  // has no use for it.
  return (stream.*Handler)();
}

// For a handler shared by several headers: it needs the header to tell which record lies in the
// packet.
template <bool (CPythonNetworkStream::*Handler)(BYTE)>
bool GameRouteOfHeader(CPythonNetworkStream& stream, BYTE header) {
  return (stream.*Handler)(header);
}

template <bool (CPythonNetworkStream::*Handler)()>
bool GameRouteConsumed(CPythonNetworkStream& stream, BYTE) {
  (stream.*Handler)();
  // The handler's answer is dropped on purpose, so GamePhase neither calls RecvErrorPacket nor
  // leaves by its error exit. The headers routed this way are all in EndsTheFrame, so the frame
  // ends after them anyway.
  return true;
}

template <bool (CPythonNetworkStream::*Handler)()>
bool GameRouteWhileLoading(CPythonNetworkStream& stream, BYTE header) {
  // The phase is tested as each packet is handled, not when the table is built, so one row serves
  // both phases. Outside Loading the packet goes the way of a header without a row.
  return stream.GetPhase() == "Loading" ? (stream.*Handler)() : stream.RecvDefaultPacket(header);
}

// The rows as a table indexed by header.
template <size_t N>
std::array<TGameRoute, 256> GameRoutesByHeader(const SGameRoute (&rows)[N]) {
  // The braces set all 256 entries to null, which is how a header without a row is recognised. 256
  // entries cover every value of a BYTE, so the lookup needs no range check.
  std::array<TGameRoute, 256> byHeader{};
  // Should a header be listed twice, the later row wins without a word.
  for (const SGameRoute& row : rows) byHeader[row.header] = row.route;
  return byHeader;
}

// The packets after which the dispatcher returns at once: they change the connection's footing.
bool EndsTheFrame(BYTE header) {
  // GamePhase asks this only after the packet has been handled without a refusal and closed.
  return header == HEADER_GC_HYBRIDCRYPT_KEYS || header == HEADER_GC_HYBRIDCRYPT_SDB ||
         header == HEADER_GC_HANDSHAKE_OK || header == HEADER_GC_PHASE || header == HEADER_GC_HANDSHAKE;
}

}  // namespace

// Handles packets until the budget, the buffer, a refusal or a packet of the connection itself
// stops it. The refreshes are served on every way out but the last, so the handlers can raise
// flags and have the window told once for many packets.
void CPythonNetworkStream::GamePhase() {
  // The first call makes the refresh time the present, so refreshes are due from the start. A
  // separate flag is needed because every clock value, 0 included, is a possible time.
  if (!m_isNextRefreshTimeSet) {
    m_nextRefreshTime = static_cast<int32_t>(ELTimer_GetMSec());
    m_isNextRefreshTimeSet = true;
  }

  // Refused packets count as well, since the counter is raised before the dispatch.
  int handled = 0;
  while (true) {
    // The budget holds in the Game phase only (the Loading phase drains everything it is handed).
    if (handled >= kGamePhasePacketBudget && GetRecvBufferSize() < kGamePhaseBacklogBytes &&
        m_strPhase == "Game") {
      // What is left stays in the buffer for a later call. A backlog of kGamePhaseBacklogBytes or
      // more keeps the loop running past the budget, so that a busy stream is caught up with
      // instead of falling further behind.
      break;
    }
    // Has no value until CheckPacket fills it, and is used only when that call succeeds.
    BYTE header;
    if (!CheckPacket(&header)) break;
    ++handled;
    const bool ok = __DispatchGamePacket(header);
    // The error is reported before __EndPacket, while the packet is still open. __EndPacket then
    // runs for handled and refused packets alike, so each successful CheckPacket has its closing
    // call.
    if (!ok) RecvErrorPacket(header);
    __EndPacket();
    // A refused packet ends the loop even if more are waiting, but the refreshes below are still
    // served. This test comes before EndsTheFrame, so a refused phase packet leaves here and not
    // by the return.
    if (!ok) break;
    // After these packets the bytes that follow may belong to another phase or be read under other
    // keys, so none of them is taken in this call.
    if (EndsTheFrame(header)) {
      if (header == HEADER_GC_PHASE) {
        // A change of phase also brings back a window that is not visible at that moment. The
        // application may be missing, hence the null test.
        CPythonApplication* application = CPythonApplication::ms_pInstance;
        if (application && !application->IsWindowVisisble()) application->SetWindowInvisible(false);
      }
      // Returns past __ServeRefreshes: flags raised in this frame stay set and wait for a later
      // call.
      return;
    }
  }
  __ServeRefreshes();
}

// Calls the game window once for each raised flag, in the order of ERefresh, and at most once per
// kRefreshIntervalMs, however many packets raised the same flag.
void CPythonNetworkStream::__ServeRefreshes() {
  const int32_t now = static_cast<int32_t>(ELTimer_GetMSec());
  // The times are subtracted as unsigned and the sign is read afterwards, which survives the
  // clock's wrap. With a next time of 2147483600 and a clock 100 ms later, now is -2147483596 as a
  // signed value; a plain comparison would call that early, while the difference is 100 and the
  // refresh is due. A clock 30 ms early gives -30 and returns.
  if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_nextRefreshTime)) < 0) return;
  for (int i = 0; i < REFRESH_NUM; ++i) {
    if (!m_abRefresh[i]) continue;
    // Cleared before the call, so that a flag the script raises again from inside its own refresh
    // is kept for the next pass. Clearing it afterwards would lose that request.
    m_abRefresh[i] = false;
    __CallWindow(PHASE_WINDOW_GAME, kRefreshMethods[i], "()");
    // The next time moves only when something was served. After an idle pass a new flag is
    // therefore served at the next call, without waiting out an interval. The sum is unsigned so
    // that it wraps cleanly.
    m_nextRefreshTime = static_cast<int32_t>(static_cast<uint32_t>(now) + kRefreshIntervalMs);
  }
}

// This and the two target board calls go to the window at once; they use neither the flags nor the
// interval.
void CPythonNetworkStream::__RefreshAlignmentWindow() {
  __CallWindow(PHASE_WINDOW_GAME, "RefreshAlignment", "()");
}

// A null name is passed as an empty text, so the format's s always has a string to take.
void CPythonNetworkStream::__RefreshTargetBoardByName(const char* name) {
  __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoardByName", "(s)", name ? name : "");
}

void CPythonNetworkStream::__RefreshTargetBoard() {
  __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoard", "()");
}

// Finds the header's handler and returns its answer, which GamePhase takes as success or refusal.
// To add a packet, add a row with the wrapper that fits its handler; a lambda without captures
// does where the handler takes an argument of its own, as for HEADER_GC_ACCE.
bool CPythonNetworkStream::__DispatchGamePacket(BYTE header) {
  using S = CPythonNetworkStream;
  // One row a header; a header without one is traced and consumed (RecvDefaultPacket).
  static constexpr SGameRoute kRoutes[] = {
      // Actors.
      {HEADER_GC_CHARACTER_ADD, GameRoute<&S::RecvCharacterAppendPacket>},
      {HEADER_GC_CHARACTER_DEL, GameRoute<&S::RecvCharacterDeletePacket>},
      {HEADER_GC_MOVE, GameRoute<&S::RecvCharacterMovePacket>},
      {HEADER_GC_SYNC_POSITION, GameRoute<&S::RecvSyncPositionPacket>},
      {HEADER_GC_CHARACTER_UPDATE, GameRoute<&S::RecvCharacterUpdatePacket>},
      {HEADER_GC_OWNERSHIP, GameRoute<&S::RecvOwnerShipPacket>},
      {HEADER_GC_CHARACTER_ADD2, GameRoute<&S::RecvCharacterAppendPacketNew>},
      {HEADER_GC_CHAR_ADDITIONAL_INFO, GameRoute<&S::RecvCharacterAdditionalInfo>},
      {HEADER_GC_BUFF_NPC_USE_SKILL, GameRoute<&S::RecvBuffNPCUseSkill>},

      // Items.
      {HEADER_GC_ITEM_SET, GameRoute<&S::RecvItemSetPacket>},
      {HEADER_GC_ITEM_SET2, GameRoute<&S::RecvItemSetPacket2>},
      {HEADER_GC_ITEM_USE, GameRoute<&S::RecvItemUsePacket>},
      {HEADER_GC_ITEM_UPDATE, GameRoute<&S::RecvItemUpdatePacket>},
      {HEADER_GC_ITEM_GROUND_ADD, GameRoute<&S::RecvItemGroundAddPacket>},
      {HEADER_GC_ITEM_GROUND_DEL, GameRoute<&S::RecvItemGroundDelPacket>},
      {HEADER_GC_QUICKSLOT_ADD, GameRoute<&S::RecvQuickSlotAddPacket>},
      {HEADER_GC_QUICKSLOT_DEL, GameRoute<&S::RecvQuickSlotDelPacket>},
      {HEADER_GC_QUICKSLOT_SWAP, GameRoute<&S::RecvQuickSlotMovePacket>},
      {HEADER_GC_ITEM_OWNERSHIP, GameRoute<&S::RecvItemOwnership>},
      {HEADER_GC_SAFEBOX_MONEY_CHANGE, GameRoute<&S::RecvSafeBoxMoneyChangePacket>},
      {HEADER_GC_SAFEBOX_SET, GameRoute<&S::RecvSafeBoxSetPacket>},
      {HEADER_GC_SAFEBOX_DEL, GameRoute<&S::RecvSafeBoxDelPacket>},
      {HEADER_GC_SAFEBOX_WRONG_PASSWORD, GameRoute<&S::RecvSafeBoxWrongPasswordPacket>},
      {HEADER_GC_SAFEBOX_SIZE, GameRoute<&S::RecvSafeBoxSizePacket>},
      {HEADER_GC_MALL_OPEN, GameRoute<&S::RecvMallOpenPacket>},
      {HEADER_GC_MALL_SET, GameRoute<&S::RecvMallItemSetPacket>},
      {HEADER_GC_MALL_DEL, GameRoute<&S::RecvMallItemDelPacket>},

      // The main character and its points, entering the game, warps and the map. The Loading
      // phase hands the rest of what waits here; a main character among it is still the main
      // character (in the Game phase it is no packet of the game).
      {HEADER_GC_PLAYER_POINTS, GameRoute<&S::__RecvPlayerPoints>},
      {HEADER_GC_WARP, GameRoute<&S::RecvWarpPacket>},
      {HEADER_GC_LAND_LIST, GameRoute<&S::RecvLandPacket>},
      {HEADER_GC_NPC_POSITION, GameRoute<&S::RecvNPCList>},
      {HEADER_GC_BOSS_POSITION, GameRoute<&S::RecvBossList>},
      {HEADER_GC_TARGET_CREATE_NEW, GameRoute<&S::RecvTargetCreatePacketNew>},
      {HEADER_GC_MAIN_CHARACTER, GameRouteWhileLoading<&S::RecvMainCharacter>},
      {HEADER_GC_MAIN_CHARACTER2_EMPIRE, GameRouteWhileLoading<&S::RecvMainCharacter2_EMPIRE>},
      {HEADER_GC_MAIN_CHARACTER3_BGM, GameRouteWhileLoading<&S::RecvMainCharacter3_BGM>},
      {HEADER_GC_MAIN_CHARACTER4_BGM_VOL, GameRouteWhileLoading<&S::RecvMainCharacter4_BGM_VOL>},

      // Shops, trade, quests and script dialogues.
      {HEADER_GC_SHOP, GameRoute<&S::RecvShopPacket>},
      {HEADER_GC_SHOP_SIGN, GameRoute<&S::RecvShopSignPacket>},
      {HEADER_GC_EXCHANGE, GameRoute<&S::RecvExchangePacket>},
      {HEADER_GC_QUEST_INFO, GameRoute<&S::RecvQuestInfoPacket>},
      {HEADER_GC_SCRIPT, GameRoute<&S::RecvScriptPacket>},
      {HEADER_GC_QUEST_CONFIRM, GameRoute<&S::RecvQuestConfirmPacket>},

      // Guild.
      {HEADER_GC_GUILD, GameRoute<&S::RecvGuild>},

      // Party, messenger, skills, refine and fishing.
      {HEADER_GC_PARTY_INVITE, GameRoute<&S::RecvPartyInvite>},
      {HEADER_GC_PARTY_ADD, GameRoute<&S::RecvPartyAdd>},
      {HEADER_GC_PARTY_UPDATE, GameRoute<&S::RecvPartyUpdate>},
      {HEADER_GC_PARTY_LINK, GameRoute<&S::RecvPartyLink>},
      {HEADER_GC_PARTY_UNLINK, GameRoute<&S::RecvPartyUnlink>},
      {HEADER_GC_MESSENGER, GameRoute<&S::RecvMessenger>},
      {HEADER_GC_SKILL_LEVEL, GameRoute<&S::RecvSkillLevel>},
      {HEADER_GC_SKILL_LEVEL_NEW, GameRoute<&S::RecvSkillLevelNew>},
      {HEADER_GC_REFINE_INFORMATION, GameRoute<&S::RecvRefineInformationPacket>},
      {HEADER_GC_REFINE_INFORMATION_NEW, GameRoute<&S::RecvRefineInformationPacketNew>},
      {HEADER_GC_FISHING, GameRoute<&S::RecvFishing>},

      // Item shop and event calendar.
      {HEADER_GC_ITEMSHOP, GameRoute<&S::RecvItemShop>},
      {HEADER_GC_EVENT_MANAGER, GameRoute<&S::RecvEventManager>},

      // Feature windows.
      {HEADER_GC_ACCE, [](S& stream, BYTE) { return stream.RecvAccePacket(false); }},
      {HEADER_GC_SWITCHBOT, GameRoute<&S::RecvSwitchbotPacket>},
      {HEADER_GC_CUBE_RENEWAL, GameRoute<&S::RecvCubeRenewalPacket>},
      {HEADER_GC_CHEST_DROP_INFO, GameRoute<&S::RecvChestDropInfo>},
      {HEADER_GC_CAPTCHA, GameRoute<&S::RecvCaptchaPacket>},
      {HEADER_GC_RANK_INFO, GameRoute<&S::RecvRankInfo>},
      {HEADER_GC_VIEW_EQUIP, GameRoute<&S::RecvViewEquipPacket>},
      {HEADER_GC_SOUL_ROULETTE, GameRoute<&S::RecvSoulRoulette>},
      {HEADER_GC_DRAGON_SOUL_REFINE, GameRoute<&S::RecvDragonSoulRefine>},
      {HEADER_GC_VOICE_CHAT, GameRoute<&S::RecvVoiceChatPacket>},

      // Chat and whispers.
      {HEADER_GC_CHAT, GameRoute<&S::RecvChatPacket>},
      {HEADER_GC_WHISPER, GameRoute<&S::RecvWhisperPacket>},

      // Combat, target, projectile and effect.
      {HEADER_GC_DEAD, GameRoute<&S::RecvDeadPacket>},
      {HEADER_GC_CHARACTER_POINT_CHANGE, GameRoute<&S::RecvPointChange>},
      {HEADER_GC_PVP, GameRoute<&S::RecvPVPPacket>},
      {HEADER_GC_DUEL_START, GameRoute<&S::RecvDuelStartPacket>},
      {HEADER_GC_TARGET, GameRoute<&S::RecvTargetPacket>},
      {HEADER_GC_DAMAGE_INFO, GameRoute<&S::RecvDamageInfoPacket>},
      {HEADER_GC_CREATE_FLY, GameRoute<&S::RecvCreateFlyPacket>},
      {HEADER_GC_FLY_TARGETING, GameRoute<&S::RecvFlyTargetingPacket>},
      {HEADER_GC_ADD_FLY_TARGETING, GameRoute<&S::RecvAddFlyTargetingPacket>},
      {HEADER_GC_AFFECT_ADD, GameRoute<&S::RecvAffectAddPacket>},
      {HEADER_GC_AFFECT_REMOVE, GameRoute<&S::RecvAffectRemovePacket>},
      {HEADER_GC_DIG_MOTION, GameRoute<&S::RecvDigMotionPacket>},
      {HEADER_GC_TARGET_INFO, GameRoute<&S::RecvTargetInfoPacket>},
      {HEADER_GC_SPECIAL_EFFECT, GameRoute<&S::RecvSpecialEffect>},
      {HEADER_GC_SPECIFIC_EFFECT, GameRoute<&S::RecvSpecificEffect>},

      // The connection's own. A refused hybrid record or handshake answer is consumed with its
      // trace, as in the phases before.
      {HEADER_GC_PING, GameRoute<&S::RecvPingPacket>},
      {HEADER_GC_PHASE, GameRoute<&S::RecvPhasePacket>},
      {HEADER_GC_HYBRIDCRYPT_KEYS, GameRouteConsumed<&S::RecvHybridCryptKeyPacket>},
      {HEADER_GC_HYBRIDCRYPT_SDB, GameRouteConsumed<&S::RecvHybridCryptSDBPacket>},
      {HEADER_GC_HANDSHAKE_OK, GameRouteConsumed<&S::RecvHandshakeOKPacket>},
      {HEADER_GC_HANDSHAKE, GameRouteConsumed<&S::RecvHandshakePacket>},

      // Read by the dispatcher itself.
      {HEADER_GC_STUN, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_CHANGE_SPEED, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_MOTION, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_CHARACTER_POSITION, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_MOUNT, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_PARTY_REMOVE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_REQUEST_MAKE_GUILD, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_PARTY_PARAMETER, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_TIME, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_DUNGEON, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_WALK_MODE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_CHANGE_SKILL_GROUP, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_CHANNEL, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_OBSERVER_ADD, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_OBSERVER_REMOVE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_OBSERVER_MOVE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_TARGET_UPDATE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_TARGET_DELETE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_LOVER_INFO, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_LOVE_POINT_UPDATE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_CHAMPIONS_LEAGUE_QUEUE_TIME, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_MARK_UPLOAD_VALUE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_BUFF_NPC_WINDOW, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_EVENT_SCORE, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_KILL_INFO, GameRouteOfHeader<&S::__RecvGameInlinePacket>},
      {HEADER_GC_LOOTING, GameRouteOfHeader<&S::__RecvGameInlinePacket>},

      // The shop add-on.
      {HEADER_GC_OFFLINESHOP, GameRoute<&S::RecvOfflineshopPacket>},
  };
  // Built from the rows once, on the first packet, and kept for the rest of the run, so that each
  // packet costs one lookup instead of a search through the rows.
  static const std::array<TGameRoute, 256> kRouteOfHeader = GameRoutesByHeader(kRoutes);
  const TGameRoute route = kRouteOfHeader[header];
  // A null entry means that the header has no row.
  return route ? route(*this, header) : RecvDefaultPacket(header);
}

// Takes the packets too small for a handler of their own. Each case reads its whole record before
// acting, and false means that a read failed. A missing manager, window owner or character only
// drops the effect: the packet was still consumed, so the answer is true.
bool CPythonNetworkStream::__RecvGameInlinePacket(BYTE header) {
  switch (header) {
    case HEADER_GC_STUN: {
      TPacketGCStun packet;
      if (!m_kPacket.Read(&packet)) {
        TraceError("CPythonNetworkStream::RecvStunPacket Error");
        return false;
      }
      IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
      CInstanceBase* instance = characters ? characters->GetInstancePtr(packet.vid) : nullptr;
      // The character may be unknown here, or there may be no manager at all; neither is an error
      // of the stream.
      if (!instance) return true;
      // Stunned, the main character falls as dead.
      IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
      // Without a player object nobody can be recognised as the main character, so the character
      // is merely stunned.
      if (player && player->IsMainCharacterIndex(packet.vid))
        characters->Die(instance);
      else
        characters->Stun(instance);
      return true;
    }
    // The record is read and checked for length, but nothing is done with it.
    case HEADER_GC_CHANGE_SPEED: {
      TPacketGCChangeSpeed packet;
      if (!m_kPacket.Read(&packet)) {
        TraceError("Recv Speed Packet Error");
        return false;
      }
      return true;
    }
    case HEADER_GC_MOTION: {
      TPacketGCMotion packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The second character plays the motion. A character that has already left is no error: its
      // packet is consumed like any other.
      IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
      // A victim of 0 stands for no second character, so there is nobody to play the motion and no
      // lookup is made.
      if (!characters || packet.victim_vid == 0) return true;
      CInstanceBase* instance = characters->GetInstancePtr(packet.vid);
      CInstanceBase* victim = characters->GetInstancePtr(packet.victim_vid);
      // Both characters must be present, although the motion is played on the victim alone: the
      // first one serves only as a condition.
      if (instance && victim) characters->PushOnceMotion(victim, packet.motion, 0.1f, 1.0f);
      return true;
    }
    // Only consumed: the answer is whether the record could be read.
    case HEADER_GC_CHARACTER_POSITION: {
      TPacketGCCharacterPosition packet;
      return m_kPacket.Read(&packet);
    }
    // Like the speed packet, read in full without any effect on the character.
    case HEADER_GC_MOUNT: {
      TPacketGCMount packet;
      if (!m_kPacket.Read(&packet)) {
        TraceError("Recv Mount Packet Error");
        return false;
      }
      return true;
    }
    // The window is told only after the whole record is in, so a short packet removes nobody.
    case HEADER_GC_PARTY_REMOVE: {
      TPacketGCPartyRemove packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "RemovePartyMember", "(i)", packet.pid);
      Tracef(" >> RecvPartyRemove : %u\n", packet.pid);
      return true;
    }
    case HEADER_GC_REQUEST_MAKE_GUILD:
      // The packet has no record to read, just one byte that is passed over without being looked
      // at.
      if (!m_kPacket.Skip(1)) {
        TraceError("RecvRequestMakeGuild Packet Error");
        return false;
      }
      __CallWindow(PHASE_WINDOW_GAME, "AskGuildName", "()");
      return true;
    case HEADER_GC_PARTY_PARAMETER: {
      TPacketGCPartyParameter packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "ChangePartyParameter", "(i)", packet.bDistributeMode);
      Tracef(" >> RecvPartyParameter : %d\n", packet.bDistributeMode);
      return true;
    }
    case HEADER_GC_TIME: {
      TPacketGCTime packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The application is reached through its abstract interface here, not through the
      // CPythonApplication pointer that GamePhase uses, so its presence is tested separately.
      if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
        application->SetServerTime(static_cast<time_t>(packet.time));
      return true;
    }
    case HEADER_GC_DUNGEON: {
      TPacketGCDungeon packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The position is a second record that follows the head for this sub-header only. Other
      // sub-headers are accepted with just the head read.
      if (packet.subheader == DUNGEON_SUBHEADER_GC_DESTINATION_POSITION) {
        TPacketGCDungeonDestPosition position;
        // The head alone is not enough here: without the whole position the packet is refused and
        // the player keeps the old destination.
        if (!m_kPacket.Read(&position)) return false;
        if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
          player->SetDungeonDestinationPosition(static_cast<int32_t>(position.x), static_cast<int32_t>(position.y));
      }
      return true;
    }
    case HEADER_GC_WALK_MODE: {
      TPacketGCWalkMode packet;
      if (!m_kPacket.Read(&packet)) return false;
      IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
      // Any mode other than 0 switches walking on.
      if (CInstanceBase* instance = characters ? characters->GetInstancePtr(packet.vid) : nullptr)
        characters->SetWalkMode(instance, packet.mode != 0);
      return true;
    }
    case HEADER_GC_CHANGE_SKILL_GROUP: {
      TPacketGCChangeSkillGroup packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The new group is stored first, then the skill data is cleared, then the refresh is raised,
      // so the window's RefreshCharacter, which comes later from __ServeRefreshes, finds both
      // changes made.
      m_dwMainActorSkillGroup = packet.skill_group;
      if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->NEW_ClearSkillData(false);
      __RaiseRefresh(REFRESH_CHARACTER);
      return true;
    }
    case HEADER_GC_CHANNEL: {
      TPacketGCChannel packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_NEW_CurrentChannel", "(i)", packet.channel);
      return true;
    }
    case HEADER_GC_OBSERVER_ADD:
    case HEADER_GC_OBSERVER_REMOVE:
    case HEADER_GC_OBSERVER_MOVE: {
      // The three messages share one record, so a removal carries a position too; it has to be
      // read but is not used.
      TPacketGCObserver packet;
      if (!m_kPacket.Read(&packet)) return false;
      IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
      // Tested after the read, so the packet is consumed even when there is no minimap.
      if (!minimap) return true;
      // The packet's coordinates are scaled by 100 before they reach the minimap: 12 becomes
      // 1200.0. The scaling is done in float, after the conversion.
      const float x = static_cast<float>(packet.x) * 100.0f, y = static_cast<float>(packet.y) * 100.0f;
      if (header == HEADER_GC_OBSERVER_ADD)
        minimap->AddObserver(packet.vid, x, y);
      else if (header == HEADER_GC_OBSERVER_MOVE)
        minimap->MoveObserver(packet.vid, x, y);
      else
        minimap->RemoveObserver(packet.vid);
      return true;
    }
    case HEADER_GC_TARGET_UPDATE: {
      TPacketGCTargetUpdate packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The target is shown in two places, a mark on the minimap and an effect in the world. Each
      // is tested for on its own, so one still works without the other. Unlike an observer's,
      // these coordinates are passed on unscaled.
      if (IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton)
        minimap->UpdateTarget(static_cast<int>(packet.dwID), packet.lX, packet.lY);
      if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
        background->CreateTargetEffect(packet.dwID, static_cast<long>(packet.lX),
                                       static_cast<long>(packet.lY));
      return true;
    }
    case HEADER_GC_TARGET_DELETE: {
      TPacketGCTargetDelete packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The counterpart of the update: the same id has to be taken from both places, or a mark or
      // an effect would stay behind.
      if (IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton)
        minimap->DeleteTarget(static_cast<int>(packet.dwID));
      if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
        background->DeleteTargetEffect(packet.dwID);
      return true;
    }
    case HEADER_GC_LOVER_INFO: {
      TPacketGCLoverInfo packet;
      if (!m_kPacket.Read(&packet)) return false;
      // Held in a named string so that the pointer given to __CallWindow stays valid for the whole
      // call.
      const std::string name = NetFieldText(packet.name);
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_LoverInfo", "(si)", name.c_str(), packet.love_point);
      return true;
    }
    case HEADER_GC_LOVE_POINT_UPDATE: {
      TPacketGCLovePointUpdate packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_UpdateLovePoint", "(i)", packet.love_point);
      return true;
    }
    case HEADER_GC_CHAMPIONS_LEAGUE_QUEUE_TIME: {
      TPacketGCChampionsLeagueQueueTime packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "ChampionsLeagueQueueTime", "(i)", packet.value);
      return true;
    }
    case HEADER_GC_MARK_UPLOAD_VALUE: {
      TPacketGCMarkUploadValue packet;
      if (!m_kPacket.Read(&packet)) return false;
      // Only stored: no window is told and no refresh is raised.
      m_qwMarkUploadValue = packet.value;
      return true;
    }
    case HEADER_GC_BUFF_NPC_WINDOW: {
      TPacketGCBuffNPCWindow packet;
      if (!m_kPacket.Read(&packet)) return false;
      // Types 0 and 1 each open a window of their own; any other type is consumed without effect.
      if (packet.type == 0) {
        __CallWindow(PHASE_WINDOW_GAME, "BINARY_OpenCreateBuffWindow", "()");
      } else if (packet.type == 1) {
        __CallWindow(PHASE_WINDOW_GAME, "BINARY_OpenChangeNameWindow", "()");
      }
      return true;
    }
    case HEADER_GC_EVENT_SCORE: {
      TPacketGCEventScore packet;
      if (!m_kPacket.Read(&packet)) return false;
      // The six numbers are passed singly, packet.a first and then the five values in order, and
      // must match the six i's of the format.
      __CallWindow(PHASE_WINDOW_GAME, "UpdateEventScore", "(iiiiii)", packet.a, packet.values[0],
                   packet.values[1], packet.values[2], packet.values[3], packet.values[4]);
      return true;
    }
    case HEADER_GC_KILL_INFO: {
      TPacketGCKillInfo packet;
      if (!m_kPacket.Read(&packet)) return false;
      const std::string first = NetFieldText(packet.first);
      const std::string second = NetFieldText(packet.second);
      // The last three arguments are not in alphabetical order: a, c, b. With a = 1, b = 2 and c =
      // 3 the script receives 1, 3, 2, so its parameters must keep that order.
      __CallWindow(PHASE_WINDOW_GAME, "AddKillInfo", "(ssiii)", first.c_str(), second.c_str(), packet.a,
                   packet.c, packet.b);
      return true;
    }
    case HEADER_GC_LOOTING: {
      // The type chooses who is told: 1 goes to the game window and leaves item_id unused, the
      // rest go to the ground items with it.
      TPacketGCLooting packet;
      if (!m_kPacket.Read(&packet)) return false;
      // Other types hide the ground item from the nearest-item search.
      if (packet.type == 1)
        __CallWindow(PHASE_WINDOW_GAME, "LootingSystemProcess", "()");
      else if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton)
        items->InsertLootFilteredItem(packet.item_id);
      return true;
    }
    default:
      // Each header that the table routes here has its case above, so this is met only if a row is
      // added without one; the packet is then treated as unknown.
      return RecvDefaultPacket(header);
  }
}
