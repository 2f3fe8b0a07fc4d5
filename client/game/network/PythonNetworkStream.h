#pragma once

// The one connection to the game server. The server drives its phases with the phase packet
// (OffLine, HandShake, Login, Select, Loading, Game); each phase has a dispatcher that frames the
// next packet (CheckPacket, over the header table) and hands it to its handler. The scripts are
// told of each step through the handler object and the phase windows, called by method name.
// Game thread only.
//
// Framing gives a packet's header, start and total; handlers read it through m_kPacket, which
// stops at the packet's end, and after the handler the stream stands at start + total whatever
// the handler did. A total that cannot be a packet (shorter than its header and length field, or
// longer than the receive buffer) closes the connection as a loss; an unknown header quits.
//
// The handler and the phase windows are held counted while registered: a script that drops its
// last reference to a registered window cannot leave the connection calling a freed object.
//
// The Game phase's dispatcher takes up to 39 packets a frame (all of them while 8 KiB or more wait)
// and then, at most every 300 ms, calls the game window's refresh methods for the views its
// handlers flagged. The handlers of the actor and item packets decode their record (a decoder per
// record, reading only through m_kPacket) and act on it; the requests of the game phase build one
// record each and queue it whole or not at all. Chat of the command type runs as a server command
// (the game window's script first, then the built-in commands); notices, whispers and the combat
// records make their script calls from what the record holds.
//
// The Loading phase takes one packet a poll: the main character (the world is rebuilt around it
// and the game may start), its points and the few records it handles itself; any other header runs
// the Game dispatcher, which outside the Game phase drains every complete packet that waits.
//
// The shop add-on's packet 139 (game and login phases) reads its records and hands them to the
// add-on's client state (IAbstractOskeltShop) and its entities (IAbstractShopEntities); its requests
// go out on header 84, each whole or not at all. The messenger's friend list and the guild's other
// members reach the messenger (IAbstractMessenger). A speaker's chat line shows in its speech
// bubble (IAbstractTextTail).
//
// The select phase starts the guild-mark download (IAbstractGuildMarkDownloader) at most every three
// minutes; a land packet starts the download of the land-owning guilds' symbols.
//
// A direct enter goes to the warp phase when the map is already loaded, to the loading phase
// otherwise. The actor records go to the registry of announced actors the application hands over,
// and the handlers reach the characters through IAbstractCharacterManager and the map through the
// background; the accessory, switchbot and crafting records fill their models through IAbstractAcce,
// IAbstractSwitchbot and IAbstractCubeRenewal, the safebox and mall records theirs through
// IAbstractSafeBox, the shop records theirs through IAbstractShop (an open shop, like a trade,
// refuses equipment changes), the quest records the quest list (IAbstractQuest) and the dialogues
// (IAbstractEventManager), the ground items theirs through IAbstractGroundItems. The party, the
// calendar and the player's own state go to the player (IAbstractPlayer); names and values come from
// the item and monster tables.

#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractCharacterManager.h"
#include "AbstractGroundItems.h"
#include "AbstractMessenger.h"
#include "AbstractNetworkActorManager.h"
#include "AbstractPlayer.h"
#include "HaskShopRecords.h"
#include "InsultChecker.h"
#include "NetPacketHeaderMap.h"
#include "NetPacketReader.h"
#include "NetStream.h"
#include "NetworkActorData.h"
#include "Packet.h"
#include "PythonUtils.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"
#include "d3dx9.h"

class IAbstractSafeBox;

class CPythonNetworkStream : public CNetworkStream, public CSingleton<CPythonNetworkStream> {
 public:
  enum {
    PHASE_WINDOW_LOGO,
    PHASE_WINDOW_LOGIN,
    PHASE_WINDOW_SELECT,
    PHASE_WINDOW_CREATE,
    PHASE_WINDOW_LOAD,
    PHASE_WINDOW_GAME,
    PHASE_WINDOW_EMPIRE,
    PHASE_WINDOW_NUM,
  };
  enum { SERVER_COMMAND_PARSER_WINDOW = PHASE_WINDOW_NUM, WINDOW_SLOT_NUM };
  enum { PLAYER_PER_ACCOUNT = PLAYER_PER_ACCOUNT4 };

  // Slot data types of GetAccountCharacterSlotDatau/z (the net module's constants).
  enum {
    ACCOUNT_CHARACTER_SLOT_ID,
    ACCOUNT_CHARACTER_SLOT_NAME,
    ACCOUNT_CHARACTER_SLOT_RACE,
    ACCOUNT_CHARACTER_SLOT_LEVEL,
    ACCOUNT_CHARACTER_SLOT_STR,
    ACCOUNT_CHARACTER_SLOT_DEX,
    ACCOUNT_CHARACTER_SLOT_HTH,
    ACCOUNT_CHARACTER_SLOT_INT,
    ACCOUNT_CHARACTER_SLOT_PLAYTIME,
    ACCOUNT_CHARACTER_SLOT_FORM,
    ACCOUNT_CHARACTER_SLOT_ADDR,
    ACCOUNT_CHARACTER_SLOT_PORT,
    ACCOUNT_CHARACTER_SLOT_GUILD_ID,
    ACCOUNT_CHARACTER_SLOT_GUILD_NAME,
    ACCOUNT_CHARACTER_SLOT_CHANGE_NAME_FLAG,
    ACCOUNT_CHARACTER_SLOT_HAIR,
    ACCOUNT_CHARACTER_SLOT_ACCE,
    ACCOUNT_CHARACTER_SLOT_LAST_PLAYTIME,
  };

  // The deferred refreshes of the game window, in the order they are served.
  enum ERefresh {
    REFRESH_CHARACTER,
    REFRESH_EQUIPMENT,
    REFRESH_INVENTORY,
    REFRESH_EXCHANGE,
    REFRESH_SKILL,
    REFRESH_SAFEBOX,
    REFRESH_MALL,
    REFRESH_STATUS,
    REFRESH_MESSENGER,
    REFRESH_GUILD_INFO_PAGE,
    REFRESH_GUILD_BOARD_PAGE,
    REFRESH_GUILD_MEMBER_PAGE,
    REFRESH_GUILD_MEMBER_GRADE_LIST,
    REFRESH_GUILD_SKILL_PAGE,
    REFRESH_GUILD_GRADE_PAGE,
    REFRESH_NUM,
  };

  // Receive and send buffers of a new connection.
  static constexpr int kBufferSize = 64 * 1024;
  // Headers remembered for the error traces.
  static constexpr size_t kLastHeaderCount = 11;
  // The Game phase's packets a frame, unless this many bytes wait.
  static constexpr int kGamePhasePacketBudget = 39;
  static constexpr int kGamePhaseBacklogBytes = 8192;
  // The least time between two batches of deferred refreshes.
  static constexpr int kRefreshIntervalMs = 300;
  static constexpr size_t kEmoticonStringMax = 128;
  // An empire's text conversion table: 26 upper-case letters, 26 lower-case, 5000 two-byte characters.
  static constexpr size_t kEmpireConvertTableSize = 26 + 26 + 5000 * 2;

  CPythonNetworkStream();
  ~CPythonNetworkStream() override;

  // ---- connection and login ----
  void ConnectLoginServer(const char* host, unsigned port);
  void ConnectGameServer(unsigned slot);
  void __DirectEnterMode_Set(unsigned slot);
  bool __DirectEnterMode_IsSet() const { return m_isEnableDirectEnter; }
  void __DirectEnterMode_Initialize();

  void SetLoginInfo(const char* id, const char* password);
  // Empties (and wipes) the password only.
  void ClearLoginInfo();
  void SetLoginKey(DWORD loginKey) { m_dwLoginKey = loginKey; }
  DWORD GetLoginKey() const { return m_dwLoginKey; }
  const char* GetLoginID() const { return m_stID.c_str(); }
  bool HasPassword() const { return !m_stPassword.empty(); }

  // None or null is none.
  void SetHandler(PyObject* handler);
  PyObject* GetHandler() const { return m_poHandler.Get(); }
  void SetPhaseWindow(unsigned index, PyObject* window);
  void ClearPhaseWindow(unsigned index, PyObject* window);
  void SetServerCommandParserWindow(PyObject* window);
  // Lets go of the handler and every window (before the script host stops).
  void ReleaseScriptObjects();
  // The window of a slot 0..7, borrowed; null when none is registered.
  PyObject* GetPhaseWindow(unsigned index) const;

  // ---- phases ----
  void SetOffLinePhase();
  void SetHandShakePhase();
  void SetLoginPhase();
  void SetSelectPhase();
  void SetLoadingPhase();
  void SetGamePhase();
  const std::string& GetPhase() const { return m_strPhase; }
  void ClosePhase();

  void StartGame() { m_isStartGame = TRUE; }
  void SetGameOnline() { m_isGameOnline = TRUE; }
  BOOL IsGameOnline() const { return m_isGameOnline; }

  // The registry of announced actors the handlers and every poll call (the application's; null:
  // the records go nowhere). Not owned.
  void SetNetworkActorManager(IAbstractNetworkActorManager* actors) { m_pkNetActorMgr = actors; }
  IAbstractNetworkActorManager* GetNetworkActorManager() const { return m_pkNetActorMgr; }

  DWORD GetMainActorVID() const { return m_dwMainActorVID; }
  DWORD GetMainActorRace() const { return m_dwMainActorRace; }
  DWORD GetMainActorEmpire() const { return m_dwMainActorEmpire; }
  DWORD GetMainActorSkillGroup() const { return m_dwMainActorSkillGroup; }
  void SetEmpireID(DWORD empire) { m_dwEmpireID = empire; }
  DWORD GetEmpireID() const { return m_dwEmpireID; }
  bool IsSelectedEmpire() const { return m_dwEmpireID != 0; }
  void __ServerTimeSync_Initialize();
  DWORD GetLastPingTime() const { return m_dwLastGamePingTime; }
  DWORD GetMarkHandle() const { return m_dwMarkHandle; }
  DWORD GetMarkRandomKey() const { return m_dwMarkRandomKey; }
  DWORD GetSelectedSlot() const { return m_dwSelectedCharacterIndex; }

  void OnScriptEventStart(int a, int b);

  // ---- connection services ----
  // The mark server's address; false, and the address kept, when the host does not resolve.
  bool SetMarkServer(const char* host, unsigned port);
  const CNetworkAddress& GetMarkServerAddress() const { return m_kMarkServerAddr; }
  DWORD GetGuildID() const { return m_dwGuildID; }
  // The guild-mark upload: 6 without a guild; the uploader's error + 1 (2 to 5), or 1, when it cannot
  // start; otherwise a mark download starts at once and the answer is 7 while the guild has no mark
  // id yet, else 0.
  int UploadMark(const char* imagePath);
  // The guild-symbol upload: 0 once started, else the uploader's error + 1 (2 to 5), or 1.
  int UploadSymbol(const char* symbolPath);
  // The mark download of the select phase starts at most every kMarkDownloadIntervalMs: the
  // process-wide time of the next one (engine milliseconds, 0 at start; an upload clears it).
  static constexpr DWORD kMarkDownloadIntervalMs = 180000;
  static DWORD GetNextMarkDownloadTime();
  static void SetNextMarkDownloadTime(DWORD engineMs);
  // The file's lines become the listed words (blanks kept, empty lines skipped); a file the packs do
  // not have leaves the list as it was (false).
  bool LoadInsultList(const char* path);
  void EnableChatInsultFilter(bool enable) { m_isEnableChatInsultFilter = enable; }
  bool IsChatInsultFilterEnabled() const { return m_isEnableChatInsultFilter; }
  // False while the filter masks incoming chat instead; otherwise IsInsultIn.
  bool IsChatInsultIn(const char* text) const;
  bool IsInsultIn(const char* text) const;
  // Masks every listed word of the first length bytes with '*' (incoming chat while the filter is on).
  void __FilterInsult(char* text, unsigned length);
  // The registered emoticon text of that index as a chat line; nothing for an index past the list.
  bool SendEmoticon(unsigned index);
  // The chat commands "/quit", "/phase_select" and "/logout".
  bool ExitApplication();
  bool ExitGame();
  bool LogOutGame();
  // "OBSERVER_COUNT" or "BETTING_MONEY" in any case; 0 for another name.
  DWORD EXPORT_GetBettingGuildWarValue(const char* name) const;

  // ---- character slots ----
  unsigned GetAccountCharacterSlotDatau(unsigned slot, unsigned type) const;
  // Type 10 is the dotted address, lowest byte first.
  std::string GetAccountCharacterSlotDataz(unsigned slot, unsigned type) const;
  void __ClearSelectCharacterData();

  // ---- requests of the select phases ----
  bool SendLoginPacketNew(const char* id, const char* password);
  bool SendLoginPacket(const char* id, const char* password);
  bool SendSelectEmpirePacket(DWORD empire);
  bool SendSelectCharacterPacket(BYTE slot);
  bool SendCreateCharacterPacket(BYTE slot, const char* name, WORD race, BYTE shape, BYTE stat1, BYTE stat2,
                                 BYTE stat3, BYTE stat4);
  bool SendDestroyCharacterPacket(BYTE slot, const char* privateCode);
  bool SendChangeNamePacket(BYTE slot, const char* name);

  // ---- framing and the packets every phase shares ----
  // Frames the next complete packet: its header in *header, its place in m_kPacket. False when
  // none is complete yet, or when the bytes cannot be framed (see the class comment).
  bool CheckPacket(BYTE* header);
  bool RecvPhasePacket();
  bool RecvPingPacket();
  bool RecvHandshakePacket();
  bool RecvHandshakeOKPacket();
  bool RecvHybridCryptKeyPacket();
  bool RecvHybridCryptSDBPacket();
  bool RecvErrorPacket(int header);
  bool RecvDefaultPacket(int header);

  // The headers of the last complete packets, oldest first (at most 11).
  static std::vector<BYTE> GetLastHeaders();

  // ---- the Game phase ----
  // Deferred refreshes: each raises its flag; GamePhase serves the flags.
  void __RaiseRefresh(ERefresh refresh) { m_abRefresh[refresh] = true; }
  void __RefreshStatus() { __RaiseRefresh(REFRESH_STATUS); }
  void __RefreshInventoryWindow() { __RaiseRefresh(REFRESH_INVENTORY); }
  void __RefreshEquipmentWindow() { __RaiseRefresh(REFRESH_EQUIPMENT); }
  void __RefreshSafeboxWindow() { __RaiseRefresh(REFRESH_SAFEBOX); }
  void __RefreshMallWindow() { __RaiseRefresh(REFRESH_MALL); }
  // Immediate refreshes of the game window.
  void __RefreshAlignmentWindow();
  void __RefreshTargetBoardByName(const char* name);
  void __RefreshTargetBoard();

  // ---- actors ----
  bool RecvCharacterAppendPacket();
  bool RecvCharacterAdditionalInfo();
  bool RecvCharacterAppendPacketNew();
  bool RecvCharacterUpdatePacket();
  bool RecvCharacterDeletePacket();
  bool RecvCharacterMovePacket();
  bool RecvOwnerShipPacket();
  bool RecvSyncPositionPacket();
  bool RecvBuffNPCUseSkill();
  // The common tails of the three add handlers and of the update.
  void __RecvCharacterAppendPacket(SNetworkActorData* actor);
  void __RecvCharacterUpdatePacket(SNetworkUpdateActorData* update);
  // Global world coordinates to coordinates relative to the loaded map, and back.
  void __GlobalPositionToLocalPosition(LONG& x, LONG& y);
  void __LocalPositionToGlobalPosition(LONG& x, LONG& y);
  // The main character exists and may act.
  bool __CanActMainInstance();
  // The main character exists and is in an attacking motion.
  bool __IsPlayerAttacking();
  // An equipment change is not sent: during a trade or while a shop window is open (with the game
  // window's notice), or while the player is attacking.
  bool __RefuseEquipmentChange();
  // The ground items, for their sounds: in the game phase only (the loader set the files by then).
  IAbstractGroundItems* __GameGroundItems() const;
  // The drop sound of a safebox or mall slot's item (slotItem: the store's question for that slot).
  void __PlayStoredItemDropSound(BYTE slot, bool (IAbstractSafeBox::*slotItem)(DWORD, DWORD*));
  // Forgets every announced actor.
  void __ClearNetworkActorManager();
  // The account slots of the local player's name take the guild id.
  void __SetGuildID(DWORD guildID);
  // Starts the mark download when its time has come (the next one kMarkDownloadIntervalMs later).
  void __DownloadMark();

  // ---- items ----
  bool RecvItemSetPacket();
  bool RecvItemSetPacket2();
  bool RecvItemUsePacket();
  bool RecvItemUpdatePacket();
  bool RecvItemGroundAddPacket();
  bool RecvItemGroundDelPacket();
  bool RecvItemOwnership();
  bool RecvQuickSlotAddPacket();
  bool RecvQuickSlotDelPacket();
  bool RecvQuickSlotMovePacket();
  bool RecvSafeBoxMoneyChangePacket();
  bool RecvSafeBoxSetPacket();
  bool RecvSafeBoxDelPacket();
  bool RecvSafeBoxWrongPasswordPacket();
  bool RecvSafeBoxSizePacket();
  bool RecvMallOpenPacket();
  bool RecvMallItemSetPacket();
  bool RecvMallItemDelPacket();

  // ---- shops, trade, quests and script dialogues ----
  bool RecvShopPacket();
  bool RecvShopSignPacket();
  bool RecvExchangePacket();
  bool RecvQuestInfoPacket();
  bool RecvScriptPacket();
  bool RecvQuestConfirmPacket();

  // ---- guild ----
  bool RecvGuild();

  // ---- party, messenger, skills, refine, fishing ----
  bool RecvPartyInvite();
  bool RecvPartyAdd();
  bool RecvPartyUpdate();
  bool RecvPartyLink();
  bool RecvPartyUnlink();
  bool RecvMessenger();
  bool RecvSkillLevel();
  bool RecvSkillLevelNew();
  bool RecvRefineInformationPacket();
  bool RecvRefineInformationPacketNew();
  bool RecvFishing();

  // ---- item shop and event calendar ----
  bool RecvItemShop();
  bool RecvEventManager();

  // ---- feature windows ----
  // The dispatcher passes false, which is also the result of a failed read.
  bool RecvAccePacket(bool result);
  bool RecvSwitchbotPacket();
  bool RecvCubeRenewalPacket();
  bool RecvChestDropInfo();
  bool RecvCaptchaPacket();
  bool RecvRankInfo();
  bool RecvViewEquipPacket();
  bool RecvSoulRoulette();
  bool RecvDragonSoulRefine();
  bool RecvVoiceChatPacket();

  // ---- requests of the game phase ----
  // Each queues its whole record or nothing: true when queued, and when it was not to be sent;
  // false when the send buffer has no room (or a check of the phase or the arguments refuses).
  // Items.
  bool SendItemUsePacket(SItemPos pos);
  bool SendOpenChestPacket(SItemPos pos, WORD count);
  bool SendItemUseToItemPacket(SItemPos source, SItemPos target);
  bool SendItemDropPacket(SItemPos pos, DWORD money);
  // The count goes out as one byte: a count above 255 is refused.
  bool SendItemDropPacketNew(SItemPos pos, DWORD money, DWORD count);
  bool SendItemDestroyPacket(SItemPos pos);
  bool SendItemMovePacket(SItemPos source, SItemPos target, BYTE count);
  bool SendItemPickUpPacket(DWORD vid);
  bool SendQuickSlotAddPacket(BYTE slot, BYTE type, BYTE position);
  bool SendQuickSlotDelPacket(BYTE slot);
  bool SendQuickSlotMovePacket(BYTE slot, BYTE target);
  bool SendShopEndPacket();
  bool SendShopBuyPacket(BYTE slot);
  bool SendShopSellPacket(BYTE slot);
  bool SendShopSellPacketNew(WORD slot, BYTE count);
  bool SendSafeBoxCheckinPacket(SItemPos pos, BYTE safeboxSlot);
  bool SendSafeBoxCheckoutPacket(BYTE safeboxSlot, SItemPos pos);
  bool SendSafeBoxItemMovePacket(BYTE source, BYTE target, BYTE count);
  bool SendMallCheckoutPacket(BYTE mallSlot, SItemPos pos);
  // Sends nothing.
  bool SendSafeBoxMoneyPacket(BYTE state, DWORD money);

  // Movement and combat.
  bool SendCharacterStatePacket(const D3DXVECTOR3& destination, float rotation, UINT func, UINT arg);
  bool SendAttackPacket(UINT type, DWORD victimVID);
  bool SendShootPacket(UINT type);
  bool SendFlyTargetingPacket(DWORD targetVID, const D3DXVECTOR3& targetPosition);
  bool SendAddFlyTargetingPacket(DWORD targetVID, const D3DXVECTOR3& targetPosition);
  bool SendTargetPacket(DWORD vid);
  // One element of the sync-position frame (the player writes the frame's head).
  bool SendSyncPositionElementPacket(DWORD vid, LONG x, LONG y);
  bool SendUseSkillPacket(DWORD skillIndex, DWORD targetVID);
  bool SendOnClickPacket(DWORD vid);
  bool SendCharacterPositionPacket(BYTE position);
  bool SendTargetInfoLoadPacket(DWORD vid);

  // Chat, whisper and emoticons.
  bool SendChatPacket(const char* text, BYTE type = 0);
  bool SendWhisperPacket(const char* name, const char* text);
  void RegisterEmoticonString(const char* text);
  // The loader's table of texts, put before those registered so far (a text's position in the table
  // is its emoticon number); what does not fit the list's 128 is traced and dropped.
  void RegisterEmoticonStringsFirst(const std::vector<std::string>& texts);
  const std::vector<std::string>& GetEmoticonStrings() const { return m_EmoticonStringVector; }
  const std::string& GetLastSlashCommand() const { return m_strLastCommand; }
  // Hands in the conversion table of empire 1, 2 or 3 (kEmpireConvertTableSize bytes); false for
  // another empire or size. Nothing converts while an empire has no table.
  bool SetEmpireConvertTable(DWORD empireID, const BYTE* table, size_t size);
  // Converts a NUL-ended text in place with the empire's table (nothing without one).
  void __ConvertEmpireText(DWORD empireID, char* text);

  // Messenger, party and guild.
  bool SendMessengerAddByVIDPacket(DWORD vid);
  bool SendMessengerAddByNamePacket(const char* name);
  bool SendMessengerRemovePacket(const char* key, const char* name);
  bool SendPartyInvitePacket(DWORD vid);
  bool SendPartyInviteAnswerPacket(DWORD leaderVID, BYTE answer);
  bool SendPartyRemovePacket(DWORD pid);
  bool SendPartySetStatePacket(DWORD pid, BYTE state, BYTE flag);
  bool SendPartyUseSkillPacket(BYTE skill, DWORD vid);
  bool SendPartyParameterPacket(BYTE mode);
  bool SendGuildAddMemberPacket(DWORD vid);
  bool SendGuildRemoveMemberPacket(DWORD pid);
  bool SendGuildChangeGradeNamePacket(BYTE grade, const char* name);
  bool SendGuildChangeGradeAuthorityPacket(BYTE grade, BYTE authority);
  bool SendGuildOfferPacket(DWORD experience);
  bool SendGuildPostCommentPacket(const char* comment);
  bool SendGuildDeleteCommentPacket(DWORD index);
  bool SendGuildRefreshCommentsPacket(DWORD highIndex);
  bool SendGuildChangeMemberGradePacket(DWORD pid, BYTE grade);
  bool SendGuildUseSkillPacket(DWORD skillID, DWORD targetVID);
  bool SendGuildChangeMemberGeneralPacket(DWORD pid, BYTE flag);
  bool SendGuildInviteAnswerPacket(DWORD guildID, BYTE answer);
  bool SendGuildChargeGSPPacket(DWORD amount);
  bool SendGuildDepositMoneyPacket(DWORD amount);
  bool SendGuildWithdrawMoneyPacket(DWORD amount);

  // Trade, quests and script dialogues.
  bool SendExchangeStartPacket(DWORD vid);
  bool SendExchangeItemAddPacket(SItemPos pos, BYTE displaySlot);
  bool SendExchangeItemDelPacket(BYTE displaySlot);
  bool SendExchangeElkAddPacket(int64_t amount);
  bool SendExchangeChequeAddPacket(DWORD amount);
  bool SendExchangeAcceptPacket();
  bool SendExchangeExitPacket();
  bool SendScriptAnswerPacket(int answer);
  bool SendScriptButtonPacket(unsigned int index);
  bool SendAnswerMakeGuildPacket(const char* name);
  bool SendQuestInputStringPacket(const char* text);
  bool SendQuestConfirmPacket(BYTE answer, DWORD requestPID);
  bool SendQuestCancelPacket();
  void ToggleGameDebugInfo();
  void __TEST_SetSkillGroupFake(int group);

  // Feature windows.
  bool SendItemCombinationPacket(int first, int second, int third);
  bool SendItemCombinationPacketCancel();
  bool SoulRoulette(BYTE option);
  bool CubeRenewalMakeItem(int index, int count, int improveIndex);
  bool CubeRenewalClose();
  bool SendChampionLeagueSearch(const char* name);
  bool GetTopClassification();
  bool LoadHistory(const char* name);
  bool GetHistoryDetailsInfo(int64_t id);
  bool StartQueue();
  bool StopQueue();
  bool AcceptBattle(int answer);
  bool SendFishingPacket(int rotation);
  bool SendGiveItemPacket(DWORD targetVID, SItemPos pos, int count);
  // At most 255 items: the count goes out as one byte.
  bool SendBuildPrivateShopPacket(const char* sign, const std::vector<SShopItemTable>& items);
  bool SendRefinePacket(BYTE cell, BYTE type);
  bool SendSelectItemPacket(DWORD item);
  bool SendLootFilterPacket(const BYTE (&settings)[LOOT_FILTER_SETTINGS_SIZE]);
  bool SendSwitchbotStartPacket(BYTE slot,
                                const std::vector<TSwitchbotAttributeAlternativeTable>& alternatives);
  bool SendSwitchbotStopPacket(BYTE slot);
  bool SendDragonSoulRefinePacket(BYTE subType, const SItemPos (&grid)[DRAGON_SOUL_REFINE_GRID_SIZE]);
  bool SendAcceClosePacket();
  bool SendAcceAddPacket(SItemPos pos, BYTE slot);
  bool SendAcceRemovePacket(BYTE slot);
  bool SendAcceRefinePacket();
  bool SendChestDropInfo(WORD cell);
  bool SendCaptchaPacket(int16_t answer);
  // name may be null: the name field goes out all zero.
  bool SendBuffNPCCreate(BYTE first, const char* name, BYTE second);
  bool SendBuffNPCAction(BYTE action, DWORD first, DWORD second, DWORD third, DWORD fourth);
  bool SendClientVersionPacket();

  // ---- the Loading phase and entering the game ----
  bool RecvMainCharacter();
  bool RecvMainCharacter2_EMPIRE();
  bool RecvMainCharacter3_BGM();
  bool RecvMainCharacter4_BGM_VOL();
  bool __RecvPlayerPoints();
  // The field music of the last main character (its name empty when the server's was refused).
  std::string GetFieldMusicFileName() const;
  float GetFieldMusicVolume() const;
  // The machine identifier (158) and the enter-game request (10), flushed at once.
  bool SendEnterGame();

  // ---- the game phase's entry, warps and the map ----
  // Rebuilds the world at a global position and tells the game window the map's name.
  void Warp(LONG x, LONG y);
  void __ShowMapName(LONG x, LONG y);
  bool RecvWarpPacket();
  bool RecvLandPacket();
  bool RecvNPCList();
  bool RecvBossList();
  bool RecvTargetCreatePacketNew();

  // ---- server commands ----
  // Runs one command line of the server: the game window's (else the parser window's) script first,
  // then the built-in commands.
  void ServerCommand(const char* command);
  // The client's own commands: there are none, so every text is declined (false) and sent.
  bool ClientCommand(const char* command);

  // ---- chat and whispers in ----
  // Texts longer than their buffers are cut; the packet is consumed whole either way.
  static constexpr size_t kChatTextMax = 1024;
  static constexpr size_t kWhisperTextMax = 512;
  bool RecvChatPacket();
  bool RecvWhisperPacket();
  // A line of a character (vid): its emoticon, or its message, converted from another empire's and
  // masked while the insult filter is on (not for NPCs and enemies), and for a player the chat line.
  // text is the whole line, changed in place.
  bool __RecvSpeakerChat(BYTE type, DWORD vid, BYTE empire, const char* countryFlag, size_t countryFlagSize,
                         char* text);

  // ---- combat, target, projectile and effect packets ----
  bool RecvDeadPacket();
  bool RecvPointChange();
  bool RecvPVPPacket();
  bool RecvDuelStartPacket();
  bool RecvTargetPacket();
  bool RecvDamageInfoPacket();
  bool RecvCreateFlyPacket();
  bool RecvFlyTargetingPacket();
  bool RecvAddFlyTargetingPacket();
  bool RecvAffectAddPacket();
  bool RecvAffectRemovePacket();
  bool RecvDigMotionPacket();
  bool RecvTargetInfoPacket();
  bool RecvSpecialEffect();
  bool RecvSpecificEffect();
  // The character last shown on the target board (0: none).
  DWORD GetTargetBoardVID() const { return m_dwTargetBoardVID; }

  // ---- the shop add-on: packet 139 in, requests of header 84 out ----
  // Reads the head and the sub-header's records and hands them on; false for an unknown sub-header
  // and for records that cannot be read whole (a count whose records the packet cannot hold is
  // refused before anything is allocated).
  bool RecvOfflineshopPacket();
  bool RecvOfflineshopShopOpen();
  bool RecvOfflineshopShopOpenOwner();
  bool RecvOfflineshopShopExpiredGuesting();
  bool RecvOfflineshopShopRemoveItem(bool owner);
  bool RecvOfflineshopShopOwnerEditItem();
  bool RecvOfflineshopShopGuestEditItem();
  bool RecvOfflineshopOfferList();
  bool RecvOfflineshopShopFilterResult();
  bool RecvOfflineshopShopSafeboxRefresh();
  bool RecvOfflineshopShopSafeboxRemoveItem();
  bool RecvOfflineshopShopSafeboxAddItem();
  bool RecvOfflineshopAuctionList();
  bool RecvOfflineshopOpenMyAuction();
  bool RecvOfflineshopOpenAuction();
  bool RecvOfflineshopPopupMessage();
  bool RecvOfflineshopInsertEntity();
  bool RecvOfflineshopRemoveEntity();
  bool RecvOfflineshopBoardCounters();
  bool RecvOfflineshopNotificationList();
  bool RecvOfflineshopPriceAverageResponse();
  bool RecvOfflineshopTitle();
  bool RecvOfflineshopTitleChange();
  bool RecvOfflineshopSearchResultDelete();

  // Each request goes out whole (head and payload) or not at all; a request that does not fit is
  // logged (the head's line when not even the head fits) and dropped, never retried. True when
  // queued, and when it was not to be sent (27, 28, 29 and 37 go out in the Game phase only).
  bool SendOskeltShopCreateShop();
  bool SendOskeltShopForceCloseShop();
  bool SendOskeltShopOpenShop(DWORD shopID);
  bool SendOskeltShopOpenShopOwner();
  bool SendOskeltShopBuyItem(DWORD shopID, DWORD itemID, bool flag, int64_t price);
  // On the wire the destination cell goes behind the price.
  bool SendOskeltShopAddItem(const haskshop::TShopItemInfo& item);
  bool SendOskeltShopRemoveItem(DWORD itemID);
  bool SendOfflineShopEditItem(DWORD itemID, const haskshop::TPriceInfo& price);
  bool SendOskeltShopFilterRequest(const haskshop::TFilterInfo& filter);
  bool SendOskeltShopSearchFillRequest();
  bool SendOskeltShopOfferCreate(const haskshop::TOfferInfo& offer);
  bool SendOskeltShopOfferAccept(DWORD offerID);
  bool SendOskeltShopOfferCancel(DWORD first, DWORD second);
  bool SendOskeltShopOfferListRequest();
  bool SendOskeltShopSafeboxOpen();
  bool SendOskeltShopSafeboxGetItem(DWORD itemID);
  bool SendOskeltShopSafeboxGetValutes();
  bool SendOskeltShopSafeboxClose();
  bool SendOskeltShopAuctionListRequest();
  bool SendOskeltShopAuctionOpen(DWORD auctionID);
  bool SendOskeltShopMyAuctionOpen();
  bool SendOskeltShopMyAuctionClose();
  bool SendOskeltShopMyAuctionCancel();
  bool SendOskeltShopAuctionCreate(SItemPos pos, const haskshop::TPriceInfo& price);
  bool SendOskeltShopAuctionAddOffer(DWORD auctionID, const haskshop::TPriceInfo& price);
  bool SendOskeltShopAuctionExitFrom(DWORD auctionID);
  bool SendOskeltMyShopCloseBoard();
  bool SendOskeltOffersListClose();
  bool SendOskeltCloseShopGuestBoard();
  bool SendOskeltShopOnClickShopEntity(DWORD vid);
  bool SendOskeltShopMoveShopEntity();
  bool SendOskeltNotificationListRequest();
  bool SendOskeltNotificationListClose();
  bool SendPriceAverageRequest(DWORD first, DWORD second);
  bool SendShopDecorationUsage(int decoration);
  bool SendShopMoveItem(int first, int second);
  // At most 32 characters of the title, in a 33-byte field ending with a NUL.
  bool SendOskeltShopTitleChange(const char* title);

 protected:
  void OnConnectFailure() override;
  void OnRemoteDisconnect() override;
  void OnDisconnect() override;
  bool OnProcess() override;

  // The phase dispatchers: one packet per call, the Game phase's a frame's worth.
  void OffLinePhase();
  void HandShakePhase();
  void LoginPhase();
  void SelectPhase();
  void LoadingPhase();
  void GamePhase();
  // Hands the framed packet to its Game-phase handler; false when the handler failed. The stream
  // is not moved past the packet.
  bool __DispatchGamePacket(BYTE header);

  // ---- decoders: the framed packet to its record (a fresh one, as constructed); false when it
  // cannot be read ----
  // Header 1: *show when the actor is shown now, else the record waits for its additional
  // information (players and NPCs).
  bool __DecodeCharacterAppend(SNetworkActorData* actor, bool* show);
  // Header 136: the waiting record completed; *show false when its race is never shown or the
  // record is another actor's.
  bool __DecodeCharacterAdditionalInfo(SNetworkActorData* actor, bool* show);
  // Header 120: *show false for a race that is never shown.
  bool __DecodeCharacterAppendNew(SNetworkActorData* actor, bool* show);
  bool __DecodeCharacterUpdate(SNetworkUpdateActorData* update);
  bool __DecodeCharacterMove(SNetworkMoveActorData* move);
  bool __DecodeCharacterDelete(DWORD* vid);
  bool __DecodeOwnership(DWORD* ownerVID, DWORD* ownedVID);
  // Header 5: the number of whole elements; the elements follow with __DecodeSyncPositionElement.
  bool __DecodeSyncPositionHead(int* count);
  bool __DecodeSyncPositionElement(TPacketGCSyncPositionElement* element);
  struct SBuffNPCSkillUse {
    DWORD dwSkillIndex = 0;
    DWORD dwVID = 0;
    DWORD dwSkillLevel = 0;
    int iGrade = 0;  // 0 below level 20, 1 to 29, 2 to 39, 3 from 40
  };
  bool __DecodeBuffNPCUseSkill(SBuffNPCSkillUse* use);

  // The packet of the current frame.
  CNetworkPacketReader m_kPacket;

  // The betting guild war's values. No server command stores them ("BettingMoney" only checks its
  // count, "ObserverCount" goes to the game window), so only tests set them.
  void SetBettingGuildWarValues(DWORD observerCount, DWORD bettingMoney) {
    m_dwObserverCount = observerCount;
    m_dwBettingMoney = bettingMoney;
  }

 private:
  typedef void (CPythonNetworkStream::*TPhaseFunc)();

  void __SwitchPhase(const char* name, const char* banner, TPhaseFunc process, TPhaseFunc leave);
  // Puts the stream past the framed packet (unless a callback reset the stream).
  void __EndPacket();
  void __TraceLastHeaders();
  // An impossible total: trace, drop, close as a loss.
  void __RefuseFrame(BYTE header, uint64_t total);

  bool __RecvHandshakeInHandShakePhase();
  bool __RecvLoginFailurePacket();
  bool __RecvEmpirePacket();
  bool __RecvLoginKeyPacket();
  template <int N>
  bool __RecvLoginSuccessPacket();
  bool __RecvPlayerCreateSuccessPacket();
  bool __RecvPlayerCreateFailurePacket();
  bool __RecvPlayerDestroySuccessPacket();
  bool __RecvPlayerDestroyFailurePacket();
  bool __RecvPointChangeInSelectPhase();
  bool __RecvChangeName();
  bool __RecvHybridCryptPacket(bool keys);

  // The four main-character packets after their own fields.
  void __RecvMainCharacterCommon(DWORD vid, DWORD race, const char* name, size_t nameSize, LONG x, LONG y,
                                 DWORD empire, DWORD skillGroup);
  void __InitializeGamePhase();
  void __LeaveGamePhase();

  // The Game phase's own records.
  bool __RecvGameInlinePacket(BYTE header);
  // Server commands.
  void __ServerCommandCube(const char* command, const std::vector<std::string>& tokens);
  void __ServerCommandStoneDetect(const char* command, const std::vector<std::string>& tokens);
  // Headers 71 (set) and 69 (add).
  bool __RecvFlyTargeting(bool add);
  void __ServeRefreshes();
  // Queues a whole record: false (and nothing queued) when it does not fit.
  template <typename T>
  bool __SendRecord(const T& record) {
    return Send(static_cast<int>(sizeof(T)), &record);
  }
  // Room for a record of len bytes in the send buffer, by Send's bound.
  bool __HasRoomToSend(int len) const { return len >= 0 && len < m_sendBufSize - m_sendBufInputPos; }
  bool __SendCharacterStatePacket(const D3DXVECTOR3& destination, float rotation, UINT func, UINT arg);
  bool __SendFlyTargeting(BYTE header, DWORD targetVID, const D3DXVECTOR3& targetPosition);
  bool __SendExchange(BYTE subheader, uint64_t arg1, BYTE arg2, SItemPos pos, const char* errorLine);
  bool __SendGuildU32(BYTE subheader, DWORD value);
  bool __SendGuildU32U8(BYTE subheader, DWORD value, BYTE flag);
  bool __SendAcce(BYTE subheader, BYTE slot, SItemPos pos);
  // One request of header 84: head and payload queued together or not at all.
  bool __SendOfflineshop(BYTE subheader, const void* payload = nullptr, int size = 0);

  // Calls a method of the handler or of a window slot; nothing (no argument built) without one.
  template <typename... T>
  void __CallHandler(const char* method, const char* format, T... args);
  template <typename... T>
  void __CallWindow(unsigned index, const char* method, const char* format, T... args);
  void __Call(const CScriptObjectRef& target, const char* method, PyObject* args);

  IAbstractNetworkActorManager* m_pkNetActorMgr = nullptr;
  TPacketGCHandshake m_kHandshake{};
  DWORD m_dwPhaseStartTime = 0;
  DWORD m_dwMainActorVID = 0;
  DWORD m_dwMainActorRace = 0;
  DWORD m_dwMainActorEmpire = 0;
  DWORD m_dwMainActorSkillGroup = 0;
  BOOL m_isGameOnline = FALSE;
  BOOL m_isStartGame = FALSE;
  DWORD m_dwGuildID = 0;
  uint64_t m_qwMarkUploadValue = 0;
  DWORD m_dwEmpireID = 0;
  DWORD m_dwServerTime = 0;
  DWORD m_dwServerTimeEngine = 0;
  DWORD m_dwLastGamePingTime = 0;

  std::string m_stID;
  std::string m_stPassword;
  DWORD m_dwLoginKey = 0;

  std::string m_strPhase;
  TPhaseFunc m_phaseProcessFunc = nullptr;
  TPhaseFunc m_phaseLeaveFunc = nullptr;

  CScriptObjectRef m_poHandler;
  CScriptObjectRef m_apoPhaseWnd[WINDOW_SLOT_NUM];

  TSimplePlayerInformation m_akSimplePlayerInfo[PLAYER_PER_ACCOUNT];
  DWORD m_adwGuildID[PLAYER_PER_ACCOUNT];
  std::string m_astrGuildName[PLAYER_PER_ACCOUNT];

  DWORD m_dwMarkHandle = 0;
  DWORD m_dwMarkRandomKey = 0;

  DWORD m_dwSelectedCharacterIndex = 0;
  bool m_isEnableDirectEnter = false;
  DWORD m_dwDirectEnterSlot = 0;
  DWORD m_dwBettingMoney = 0;
  DWORD m_dwObserverCount = 0;
  CNetworkAddress m_kMarkServerAddr;
  bool m_isEnableChatInsultFilter = false;
  CInsultChecker m_kInsultChecker;

  // The Game phase.
  bool m_abRefresh[REFRESH_NUM] = {};
  // The engine time from which the next batch of refreshes may run; set by the first GamePhase.
  int32_t m_nextRefreshTime = 0;
  bool m_isNextRefreshTimeSet = false;
  // Set by the "combo" server command; an announced main character gets the combo skill back.
  bool m_bComboSkillFlag = false;
  DWORD m_dwTargetBoardVID = 0;

  // The state request's filter, shared by every state request of the run.
  struct SStateFilter {
    DWORD c_packet = 0;  // requests counted in the current window
    DWORD t_packet = 0;  // start of the window
    DWORD l_func = 0;    // function of the last request that passed
    DWORD t_f = 0;       // its time
    float f_x = 0.0f;    // the main character's scene position at that request
    float f_y = 0.0f;
  } m_kStateFilter;

  std::string m_strLastCommand;
  std::string m_strScriptText;  // the last quest script's text, its buffer reused
  std::vector<std::string> m_EmoticonStringVector;
  std::vector<BYTE> m_akEmpireConvertTable[3];

  // The last comment refresh sent (timeGetTime); the first one of the run always goes.
  DWORD m_dwLastCommentRefreshTime = 0;
  bool m_isCommentRefreshTimeSet = false;
};

// The field music of the main-character packets 137 and 138: its file name (empty at start) and
// volume (0.02 at start). 137 sets the name and keeps the volume.
extern std::string gs_fieldMusic_fileName;
extern float gs_fieldMusic_volume;
// A field music name the server sent, up to its first NUL and never past its field: false for a
// name that could reach outside the data (a ".." component, a leading '/' or '\\', a drive letter).
bool NetIsSafeDataFileName(const char* field, size_t size, std::string* name);

// The machine identifier of the enter-game request: "PC-" and 32 upper-case hexadecimal digits,
// made once per run (the emulation's registry keeps no stored one).
const std::string& MultiFarm_GetMachineID();
void MultiFarm_BuildMachineID();
// A stored identifier that may be reused: "PC-" and 32 hexadecimal digits, 35 characters in all.
bool MultiFarm_IsMachineID(const char* text, size_t length);

// Tokens of line split at any byte of delimiters; a double-quoted token keeps its delimiters (and may
// be empty), a quote inside a token is a plain character. False for a line without tokens or with an
// unclosed quote.
bool SplitToken(const char* line, std::vector<std::string>* tokens, const char* delimiters);

// Whether the chat receive side applies the empire conversion to other empires' lines (the net
// module switches it).
extern int gs_bEmpireLanuageEnable;

template <typename... T>
void CPythonNetworkStream::__CallHandler(const char* method, const char* format, T... args) {
  if (!m_poHandler) return;
  __Call(m_poHandler, method, ZibarPy_BuildValue(format, args...));
}

template <typename... T>
void CPythonNetworkStream::__CallWindow(unsigned index, const char* method, const char* format, T... args) {
  if (index >= WINDOW_SLOT_NUM || !m_apoPhaseWnd[index]) return;
  __Call(m_apoPhaseWnd[index], method, ZibarPy_BuildValue(format, args...));
}
