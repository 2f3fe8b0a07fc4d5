// Entering and leaving the Game phase, rebuilding the world at a position (a warp), and the
// packets that change the map's side: the warp to another game server, guild lands, the NPC and
// boss marks of the world map and the target marks.
//
// The minimap takes the guild land, the atlas' marks and the target marks through IAbstractMiniMap;
// guild lands also start the download of their guilds' symbols. Entering the game phase opens voice
// chat; leaving it closes voice chat, forgets the announced actors and destroys the characters, the
// ground items and the shop entities.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractGuildMarks.h"
#include "AbstractMiniMap.h"
#include "AbstractShopEntities.h"
#include "AbstractVoiceChat.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"
#include "PythonNonPlayer.h"
#include "Timer.h"

void CPythonNetworkStream::__InitializeGamePhase() {
  __ServerTimeSync_Initialize();
  for (bool& flag : m_abRefresh) flag = false;
  m_EmoticonStringVector.clear();
}

void CPythonNetworkStream::SetGamePhase() {
  __SwitchPhase("Game", "## Network - Game Phase ##", &CPythonNetworkStream::GamePhase,
                &CPythonNetworkStream::__LeaveGamePhase);
  if (IAbstractVoiceChat* voiceChat = IAbstractVoiceChat::ms_singleton) voiceChat->Initialize();
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_ReloadVoiceChatVolumes", "()");
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton)
    player->SetMainCharacterIndex(GetMainActorVID());
  __RefreshStatus();
}

void CPythonNetworkStream::__LeaveGamePhase() {
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (characters) characters->ClearPVPKeySystem();
  __ClearNetworkActorManager();
  m_bComboSkillFlag = false;
  if (IAbstractVoiceChat* voiceChat = IAbstractVoiceChat::ms_singleton) voiceChat->Destroy();
  if (characters) characters->Destroy();
  if (IAbstractGroundItems* items = IAbstractGroundItems::ms_singleton) items->Destroy();
  if (IAbstractShopEntities* shops = IAbstractShopEntities::ms_singleton) shops->DeleteEntities();
}

void CPythonNetworkStream::Warp(LONG x, LONG y) {
  float height = 0.0f;
  LONG localX = x;
  LONG localY = y;
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton) {
    background->Destroy();
    background->Create();
    background->Warp(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    background->RefreshShadowTargetLevel();
    background->RefreshShadowQualityLevel();
    __GlobalPositionToLocalPosition(localX, localY);
    height = background->GetHeight(static_cast<float>(localX), static_cast<float>(localY));
  }
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
    application->SetCenterPosition(static_cast<float>(localX), static_cast<float>(localY), height);
  __ShowMapName(localX, localY);
}

void CPythonNetworkStream::__ShowMapName(LONG x, LONG y) {
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  const std::string mapName = background ? background->GetWarpMapName() : std::string();
  __CallWindow(PHASE_WINDOW_GAME, "ShowMapName", "(sii)", mapName.c_str(), static_cast<int>(x),
               static_cast<int>(y));
}

bool CPythonNetworkStream::RecvWarpPacket() {
  TPacketGCWarp packet;
  if (!m_kPacket.Read(&packet)) return false;
  __CallWindow(PHASE_WINDOW_GAME, "OpenWarpShowerWindow", "()");
  // The new connection enters the game with the same character, without the select windows.
  __DirectEnterMode_Set(m_dwSelectedCharacterIndex);
  Connect(static_cast<unsigned>(packet.lAddr), packet.wPort, 3);
  return true;
}

namespace {

// The far edge of a land area (its start plus its size, both the server's): summed in 64 bits and
// held to the int range, so an area sized past the world's edge ends at that edge.
int FarEdge(int32_t start, int32_t size) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{start} + size, INT_MIN, INT_MAX));
}

}  // namespace

bool CPythonNetworkStream::RecvLandPacket() {
  TPacketGCLandListHead head;
  if (!m_kPacket.Read(&head)) return false;
  // Whole areas inside the framed packet; a remainder that makes no area is skipped.
  const int count =
      (m_kPacket.GetTotal() - static_cast<int>(sizeof(head))) / static_cast<int>(sizeof(TLandPacketElement));
  // The main character's guild has its areas marked on the map.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* main = player ? player->NEW_GetMainActorPtr() : nullptr;
  const DWORD mainGuild = main && characters ? characters->GetGuildID(main) : 0;
  // Every guild's land goes to the minimap; the map marks only the main character's guild's.
  IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  if (minimap) minimap->ClearGuildArea();
  if (background) background->ClearGuildArea();
  std::vector<DWORD> guildIDs;
  for (int i = 0; i < count; ++i) {
    TLandPacketElement area;
    if (!m_kPacket.Read(&area)) return false;
    if (minimap)
      minimap->RegisterGuildArea(area.dwID, area.dwGuildID, area.x, area.y, area.width, area.height);
    if (main && background && area.dwGuildID == mainGuild)
      background->RegisterGuildArea(area.x, area.y, FarEdge(area.x, area.width), FarEdge(area.y, area.height));
    guildIDs.push_back(area.dwGuildID);
  }
  // The symbols of the guilds that own land.
  if (IAbstractGuildMarkDownloader* downloader = IAbstractGuildMarkDownloader::ms_singleton)
    downloader->ConnectToRecvSymbol(m_kMarkServerAddr, m_dwMarkHandle, m_dwMarkRandomKey, guildIDs);
  return true;
}

namespace {

// A count of marks of size bytes each that does not fit in what the packet holds after its head.
bool MarksFit(int count, int size, int remaining) {
  return static_cast<int64_t>(count) * size <= remaining;
}

}  // namespace

bool CPythonNetworkStream::RecvNPCList() {
  TPacketGCMarkListHead head;
  if (!m_kPacket.Read(&head)) return false;
  if (!MarksFit(head.count, sizeof(TNPCPosition), m_kPacket.GetRemaining())) {
    TraceError("NPC mark list refused: %u marks do not fit in %d bytes", static_cast<unsigned>(head.count),
               m_kPacket.GetTotal());
    return false;
  }
  IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
  if (minimap) minimap->ClearAtlasMarkInfo();
  for (int i = 0; i < head.count; ++i) {
    TNPCPosition mark;
    if (!m_kPacket.Read(&mark)) return false;
    const std::string name = NetFieldText(mark.name);
    if (minimap) minimap->RegisterAtlasMark(mark.bType, name.c_str(), mark.x, mark.y);
  }
  return true;
}

bool CPythonNetworkStream::RecvBossList() {
  TPacketGCMarkListHead head;
  if (!m_kPacket.Read(&head)) return false;
  if (!MarksFit(head.count, sizeof(TBossPosition), m_kPacket.GetRemaining())) {
    TraceError("Boss mark list refused: %u marks do not fit in %d bytes", static_cast<unsigned>(head.count),
               m_kPacket.GetTotal());
    return false;
  }
  IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
  if (minimap) minimap->ClearAtlasMarkInfoBoss();
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  for (int i = 0; i < head.count; ++i) {
    TBossPosition mark;
    if (!m_kPacket.Read(&mark)) return false;
    const char* name = mobs ? mobs->GetMonsterName(mark.dwRace) : "";
    if (minimap) minimap->RegisterAtlasMarkBoss(mark.bType, name, mark.x, mark.y, mark.dwRace, mark.dwValue);
  }
  return true;
}

bool CPythonNetworkStream::RecvTargetCreatePacketNew() {
  TPacketGCTargetCreateNew packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Formatted within the field: what the field holds before and after.
  std::string name = NetFieldText(packet.szTargetName);
  if (CPythonLocale* locale = CPythonLocale::ms_singleton) locale->FormatString(name);
  name = NetFieldText(name.c_str(), sizeof(packet.szTargetName));
  IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
  // Kind 1 is a mark of its own; any other follows the character.
  if (packet.byType == 1) {
    if (minimap) minimap->CreateTarget(static_cast<int>(packet.lID), name.c_str());
  } else {
    if (minimap) minimap->CreateTarget(static_cast<int>(packet.lID), name.c_str(), packet.dwVID);
    if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
      background->CreateTargetEffect(packet.lID, packet.dwVID);
  }
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_OpenAtlasWindow", "()");
  return true;
}
