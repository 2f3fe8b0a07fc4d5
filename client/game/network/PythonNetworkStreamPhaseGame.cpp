// The Game phase's dispatcher: a frame's budget of packets, each to its handler, then the deferred
// refreshes of the game window; and the small records the dispatcher reads itself.
#include <cstring>

#include "AbstractApplication.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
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

// The packets after which the dispatcher returns at once: they change the connection's footing.
bool EndsTheFrame(BYTE header) {
  return header == HEADER_GC_HYBRIDCRYPT_KEYS || header == HEADER_GC_HYBRIDCRYPT_SDB ||
         header == HEADER_GC_HANDSHAKE_OK || header == HEADER_GC_PHASE || header == HEADER_GC_HANDSHAKE;
}

}  // namespace

void CPythonNetworkStream::GamePhase() {
  if (!m_isNextRefreshTimeSet) {
    m_nextRefreshTime = static_cast<int32_t>(ELTimer_GetMSec());
    m_isNextRefreshTimeSet = true;
  }

  int handled = 0;
  while (true) {
    // The budget holds in the Game phase only (the Loading phase drains everything it is handed).
    if (handled >= kGamePhasePacketBudget && GetRecvBufferSize() < kGamePhaseBacklogBytes &&
        m_strPhase == "Game") {
      break;
    }
    BYTE header;
    if (!CheckPacket(&header)) break;
    ++handled;
    const bool ok = __DispatchGamePacket(header);
    if (!ok) RecvErrorPacket(header);
    __EndPacket();
    if (!ok) break;
    if (EndsTheFrame(header)) {
      if (header == HEADER_GC_PHASE) {
        CPythonApplication* application = CPythonApplication::ms_pInstance;
        if (application && !application->IsWindowVisisble()) application->SetWindowInvisible(false);
      }
      return;
    }
  }
  __ServeRefreshes();
}

void CPythonNetworkStream::__ServeRefreshes() {
  const int32_t now = static_cast<int32_t>(ELTimer_GetMSec());
  if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_nextRefreshTime)) < 0) return;
  for (int i = 0; i < REFRESH_NUM; ++i) {
    if (!m_abRefresh[i]) continue;
    m_abRefresh[i] = false;
    __CallWindow(PHASE_WINDOW_GAME, kRefreshMethods[i], "()");
    m_nextRefreshTime = static_cast<int32_t>(static_cast<uint32_t>(now) + kRefreshIntervalMs);
  }
}

void CPythonNetworkStream::__RefreshAlignmentWindow() {
  __CallWindow(PHASE_WINDOW_GAME, "RefreshAlignment", "()");
}

void CPythonNetworkStream::__RefreshTargetBoardByName(const char* name) {
  __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoardByName", "(s)", name ? name : "");
}

void CPythonNetworkStream::__RefreshTargetBoard() {
  __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoard", "()");
}

bool CPythonNetworkStream::__DispatchGamePacket(BYTE header) {
  switch (header) {
    // Actors.
    case HEADER_GC_CHARACTER_ADD:
      return RecvCharacterAppendPacket();
    case HEADER_GC_CHARACTER_DEL:
      return RecvCharacterDeletePacket();
    case HEADER_GC_MOVE:
      return RecvCharacterMovePacket();
    case HEADER_GC_SYNC_POSITION:
      return RecvSyncPositionPacket();
    case HEADER_GC_CHARACTER_UPDATE:
      return RecvCharacterUpdatePacket();
    case HEADER_GC_OWNERSHIP:
      return RecvOwnerShipPacket();
    case HEADER_GC_CHARACTER_ADD2:
      return RecvCharacterAppendPacketNew();
    case HEADER_GC_CHAR_ADDITIONAL_INFO:
      return RecvCharacterAdditionalInfo();
    case HEADER_GC_BUFF_NPC_USE_SKILL:
      return RecvBuffNPCUseSkill();

    // Items.
    case HEADER_GC_ITEM_SET:
      return RecvItemSetPacket();
    case HEADER_GC_ITEM_SET2:
      return RecvItemSetPacket2();
    case HEADER_GC_ITEM_USE:
      return RecvItemUsePacket();
    case HEADER_GC_ITEM_UPDATE:
      return RecvItemUpdatePacket();
    case HEADER_GC_ITEM_GROUND_ADD:
      return RecvItemGroundAddPacket();
    case HEADER_GC_ITEM_GROUND_DEL:
      return RecvItemGroundDelPacket();
    case HEADER_GC_QUICKSLOT_ADD:
      return RecvQuickSlotAddPacket();
    case HEADER_GC_QUICKSLOT_DEL:
      return RecvQuickSlotDelPacket();
    case HEADER_GC_QUICKSLOT_SWAP:
      return RecvQuickSlotMovePacket();
    case HEADER_GC_ITEM_OWNERSHIP:
      return RecvItemOwnership();
    case HEADER_GC_SAFEBOX_MONEY_CHANGE:
      return RecvSafeBoxMoneyChangePacket();
    case HEADER_GC_SAFEBOX_SET:
      return RecvSafeBoxSetPacket();
    case HEADER_GC_SAFEBOX_DEL:
      return RecvSafeBoxDelPacket();
    case HEADER_GC_SAFEBOX_WRONG_PASSWORD:
      return RecvSafeBoxWrongPasswordPacket();
    case HEADER_GC_SAFEBOX_SIZE:
      return RecvSafeBoxSizePacket();
    case HEADER_GC_MALL_OPEN:
      return RecvMallOpenPacket();
    case HEADER_GC_MALL_SET:
      return RecvMallItemSetPacket();
    case HEADER_GC_MALL_DEL:
      return RecvMallItemDelPacket();

    // The main character and its points, entering the game, warps and the map.
    case HEADER_GC_PLAYER_POINTS:
      return __RecvPlayerPoints();
    case HEADER_GC_WARP:
      return RecvWarpPacket();
    case HEADER_GC_LAND_LIST:
      return RecvLandPacket();
    case HEADER_GC_NPC_POSITION:
      return RecvNPCList();
    case HEADER_GC_BOSS_POSITION:
      return RecvBossList();
    case HEADER_GC_TARGET_CREATE_NEW:
      return RecvTargetCreatePacketNew();
    // The Loading phase hands the rest of what waits here; a main character among it is still
    // the main character (in the Game phase it is no packet of the game).
    case HEADER_GC_MAIN_CHARACTER:
    case HEADER_GC_MAIN_CHARACTER2_EMPIRE:
    case HEADER_GC_MAIN_CHARACTER3_BGM:
    case HEADER_GC_MAIN_CHARACTER4_BGM_VOL:
      if (m_strPhase != "Loading") return RecvDefaultPacket(header);
      if (header == HEADER_GC_MAIN_CHARACTER) return RecvMainCharacter();
      if (header == HEADER_GC_MAIN_CHARACTER2_EMPIRE) return RecvMainCharacter2_EMPIRE();
      if (header == HEADER_GC_MAIN_CHARACTER3_BGM) return RecvMainCharacter3_BGM();
      return RecvMainCharacter4_BGM_VOL();

    // Shops, trade, quests and script dialogues.
    case HEADER_GC_SHOP:
      return RecvShopPacket();
    case HEADER_GC_SHOP_SIGN:
      return RecvShopSignPacket();
    case HEADER_GC_EXCHANGE:
      return RecvExchangePacket();
    case HEADER_GC_QUEST_INFO:
      return RecvQuestInfoPacket();
    case HEADER_GC_SCRIPT:
      return RecvScriptPacket();
    case HEADER_GC_QUEST_CONFIRM:
      return RecvQuestConfirmPacket();

    // Guild.
    case HEADER_GC_GUILD:
      return RecvGuild();

    // Party, messenger, skills, refine and fishing.
    case HEADER_GC_PARTY_INVITE:
      return RecvPartyInvite();
    case HEADER_GC_PARTY_ADD:
      return RecvPartyAdd();
    case HEADER_GC_PARTY_UPDATE:
      return RecvPartyUpdate();
    case HEADER_GC_PARTY_LINK:
      return RecvPartyLink();
    case HEADER_GC_PARTY_UNLINK:
      return RecvPartyUnlink();
    case HEADER_GC_MESSENGER:
      return RecvMessenger();
    case HEADER_GC_SKILL_LEVEL:
      return RecvSkillLevel();
    case HEADER_GC_SKILL_LEVEL_NEW:
      return RecvSkillLevelNew();
    case HEADER_GC_REFINE_INFORMATION:
      return RecvRefineInformationPacket();
    case HEADER_GC_REFINE_INFORMATION_NEW:
      return RecvRefineInformationPacketNew();
    case HEADER_GC_FISHING:
      return RecvFishing();

    // Item shop and event calendar.
    case HEADER_GC_ITEMSHOP:
      return RecvItemShop();
    case HEADER_GC_EVENT_MANAGER:
      return RecvEventManager();

    // Feature windows.
    case HEADER_GC_ACCE:
      return RecvAccePacket(false);
    case HEADER_GC_SWITCHBOT:
      return RecvSwitchbotPacket();
    case HEADER_GC_CUBE_RENEWAL:
      return RecvCubeRenewalPacket();
    case HEADER_GC_CHEST_DROP_INFO:
      return RecvChestDropInfo();
    case HEADER_GC_CAPTCHA:
      return RecvCaptchaPacket();
    case HEADER_GC_RANK_INFO:
      return RecvRankInfo();
    case HEADER_GC_VIEW_EQUIP:
      return RecvViewEquipPacket();
    case HEADER_GC_SOUL_ROULETTE:
      return RecvSoulRoulette();
    case HEADER_GC_DRAGON_SOUL_REFINE:
      return RecvDragonSoulRefine();
    case HEADER_GC_VOICE_CHAT:
      return RecvVoiceChatPacket();

    // The connection's own.
    case HEADER_GC_PING:
      return RecvPingPacket();
    case HEADER_GC_PHASE:
      return RecvPhasePacket();
    // A refused hybrid record or handshake answer is consumed with its trace, as in the phases
    // before.
    case HEADER_GC_HYBRIDCRYPT_KEYS:
      RecvHybridCryptKeyPacket();
      return true;
    case HEADER_GC_HYBRIDCRYPT_SDB:
      RecvHybridCryptSDBPacket();
      return true;
    case HEADER_GC_HANDSHAKE_OK:
      RecvHandshakeOKPacket();
      return true;
    case HEADER_GC_HANDSHAKE:
      RecvHandshakePacket();
      return true;

    // Read by the dispatcher itself.
    case HEADER_GC_STUN:
    case HEADER_GC_CHANGE_SPEED:
    case HEADER_GC_MOTION:
    case HEADER_GC_CHARACTER_POSITION:
    case HEADER_GC_MOUNT:
    case HEADER_GC_PARTY_REMOVE:
    case HEADER_GC_REQUEST_MAKE_GUILD:
    case HEADER_GC_PARTY_PARAMETER:
    case HEADER_GC_TIME:
    case HEADER_GC_DUNGEON:
    case HEADER_GC_WALK_MODE:
    case HEADER_GC_CHANGE_SKILL_GROUP:
    case HEADER_GC_CHANNEL:
    case HEADER_GC_TARGET_UPDATE:
    case HEADER_GC_TARGET_DELETE:
    case HEADER_GC_LOVER_INFO:
    case HEADER_GC_LOVE_POINT_UPDATE:
    case HEADER_GC_CHAMPIONS_LEAGUE_QUEUE_TIME:
    case HEADER_GC_MARK_UPLOAD_VALUE:
    case HEADER_GC_BUFF_NPC_WINDOW:
    case HEADER_GC_EVENT_SCORE:
    case HEADER_GC_KILL_INFO:
    case HEADER_GC_LOOTING:
      return __RecvGameInlinePacket(header);

    // The families of the later game phase and the shop add-on: consumed whole and traced.
    case HEADER_GC_CHAT:
    case HEADER_GC_DEAD:
    case HEADER_GC_CHARACTER_POINT_CHANGE:
    case HEADER_GC_WHISPER:
    case HEADER_GC_DUEL_START:
    case HEADER_GC_PVP:
    case HEADER_GC_TARGET:
    case HEADER_GC_ADD_FLY_TARGETING:
    case HEADER_GC_CREATE_FLY:
    case HEADER_GC_FLY_TARGETING:
    case HEADER_GC_SPECIAL_EFFECT:
    case HEADER_GC_AFFECT_ADD:
    case HEADER_GC_AFFECT_REMOVE:
    case HEADER_GC_DIG_MOTION:
    case HEADER_GC_DAMAGE_INFO:
    case HEADER_GC_OFFLINESHOP:
    case HEADER_GC_TARGET_INFO:
    case HEADER_GC_SPECIFIC_EFFECT:
      return __RecvUnbuiltFamilyPacket(header);

    default:
      return RecvDefaultPacket(header);
  }
}

bool CPythonNetworkStream::__RecvGameInlinePacket(BYTE header) {
  switch (header) {
    case HEADER_GC_STUN: {
      TPacketGCStun packet;
      if (!m_kPacket.Read(&packet)) {
        TraceError("CPythonNetworkStream::RecvStunPacket Error");
        return false;
      }
      // The main character's death or another's stun joins with the character instances.
      return true;
    }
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
      // The second character's motion joins with the character instances. A character that has
      // already left is no error: its packet is consumed like any other.
      return true;
    }
    case HEADER_GC_CHARACTER_POSITION: {
      TPacketGCCharacterPosition packet;
      return m_kPacket.Read(&packet);
    }
    case HEADER_GC_MOUNT: {
      TPacketGCMount packet;
      if (!m_kPacket.Read(&packet)) {
        TraceError("Recv Mount Packet Error");
        return false;
      }
      return true;
    }
    case HEADER_GC_PARTY_REMOVE: {
      TPacketGCPartyRemove packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "RemovePartyMember", "(i)", packet.pid);
      Tracef(" >> RecvPartyRemove : %u\n", packet.pid);
      return true;
    }
    case HEADER_GC_REQUEST_MAKE_GUILD:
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
      if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
        application->SetServerTime(static_cast<time_t>(packet.time));
      return true;
    }
    case HEADER_GC_DUNGEON: {
      TPacketGCDungeon packet;
      if (!m_kPacket.Read(&packet)) return false;
      if (packet.subheader == DUNGEON_SUBHEADER_GC_DESTINATION_POSITION) {
        TPacketGCDungeonDestPosition position;
        if (!m_kPacket.Read(&position)) return false;
        // The player's dungeon destination (the low 32 bits of x and y) joins with the player.
      }
      return true;
    }
    case HEADER_GC_WALK_MODE: {
      TPacketGCWalkMode packet;
      if (!m_kPacket.Read(&packet)) return false;
      // Walking or running joins with the character instances.
      return true;
    }
    case HEADER_GC_CHANGE_SKILL_GROUP: {
      TPacketGCChangeSkillGroup packet;
      if (!m_kPacket.Read(&packet)) return false;
      m_dwMainActorSkillGroup = packet.skill_group;
      // Clearing the player's learned skills joins with the player.
      __RaiseRefresh(REFRESH_CHARACTER);
      return true;
    }
    case HEADER_GC_CHANNEL: {
      TPacketGCChannel packet;
      if (!m_kPacket.Read(&packet)) return false;
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_NEW_CurrentChannel", "(i)", packet.channel);
      return true;
    }
    case HEADER_GC_TARGET_UPDATE: {
      // The minimap marker and the target effect join with the minimap and the world.
      TPacketGCTargetUpdate packet;
      return m_kPacket.Read(&packet);
    }
    case HEADER_GC_TARGET_DELETE: {
      TPacketGCTargetDelete packet;
      return m_kPacket.Read(&packet);
    }
    case HEADER_GC_LOVER_INFO: {
      TPacketGCLoverInfo packet;
      if (!m_kPacket.Read(&packet)) return false;
      const std::string name(packet.name, NetFieldLength(packet.name, sizeof(packet.name)));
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
      m_qwMarkUploadValue = packet.value;
      return true;
    }
    case HEADER_GC_BUFF_NPC_WINDOW: {
      TPacketGCBuffNPCWindow packet;
      if (!m_kPacket.Read(&packet)) return false;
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
      __CallWindow(PHASE_WINDOW_GAME, "UpdateEventScore", "(iiiiii)", packet.a, packet.values[0],
                   packet.values[1], packet.values[2], packet.values[3], packet.values[4]);
      return true;
    }
    case HEADER_GC_KILL_INFO: {
      TPacketGCKillInfo packet;
      if (!m_kPacket.Read(&packet)) return false;
      const std::string first(packet.first, NetFieldLength(packet.first, sizeof(packet.first)));
      const std::string second(packet.second, NetFieldLength(packet.second, sizeof(packet.second)));
      __CallWindow(PHASE_WINDOW_GAME, "AddKillInfo", "(ssiii)", first.c_str(), second.c_str(), packet.a,
                   packet.c, packet.b);
      return true;
    }
    case HEADER_GC_LOOTING: {
      TPacketGCLooting packet;
      if (!m_kPacket.Read(&packet)) return false;
      // Other types hide the ground item through the loot filter of the item model, which joins
      // with the game features.
      if (packet.type == 1) __CallWindow(PHASE_WINDOW_GAME, "LootingSystemProcess", "()");
      return true;
    }
    default:
      return RecvDefaultPacket(header);
  }
}
