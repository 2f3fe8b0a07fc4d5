// Doubles of what the game connection asks of the characters and player subsystem, for tests, fuzz
// targets and benchmarks: a player and a character manager that answer as they are set up and
// record what they are told ("SetRace(7)", ...), or only count it. And a game connection fed from
// memory, with its Game-phase dispatcher, decoders and the setters nothing of the game calls yet in
// reach.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractBadgeNotification.h"
#include "AbstractCharacterManager.h"
#include "AbstractChat.h"
#include "AbstractEventManager.h"
#include "AbstractGroundItems.h"
#include "AbstractMessenger.h"
#include "AbstractMiniMap.h"
#include "AbstractNetworkActorManager.h"
#include "AbstractPlayer.h"
#include "AbstractQuest.h"
#include "AbstractSafeBox.h"
#include "AbstractShop.h"
#include "AbstractShopEntities.h"
#include "AbstractTextTail.h"
#include "AbstractVoiceChat.h"
#include "NetPackets.h"
#include "PythonNetworkStream.h"

namespace nerim::test::net {

// Registered as the player while it lives.
class RecordingPlayer : public IAbstractPlayer {
 public:
  // When false, calls are counted only (no strings are made).
  bool record = true;
  size_t count = 0;
  std::vector<std::string> calls;

  // The main character: its VID, and whether it has an instance (then it may act).
  DWORD mainVID = 0;
  bool hasMainActor = false;
  std::string name = "hero";
  // Cells (window, cell) holding wearable equipment, and the item numbers of cells.
  std::set<std::pair<int, int>> equipment;
  std::map<std::pair<int, int>, DWORD> items;

  std::vector<std::string> TakeCalls();

  const char* GetName() override;
  bool IsMainCharacterIndex(DWORD vid) override;
  CInstanceBase* NEW_GetMainActorPtr() override;
  void SetRace(DWORD race) override;
  void SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                      DWORD addPower) override;
  void SetTarget(DWORD vid, int forceChange, bool forceTargetable) override;
  void SetComboSkillFlag(int flag) override;
  void NotifyCharacterUpdate(DWORD vid) override;
  DWORD GetItemIndex(SItemPos pos) override;
  bool IsEquipItemInSlot(SItemPos pos) override;
  void SetItemData(SItemPos pos, const packet_item& item) override;
  void SetItemCount(SItemPos pos, BYTE count) override;
  void SetItemRavokSocket(SItemPos pos, int socketIndex, long value) override;
  void SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) override;
  void AddQuickSlot(int slot, BYTE type, BYTE position) override;
  void DeleteQuickSlot(int slot) override;
  void MoveQuickSlot(int slot, int target) override;
  // Clear, SetName and SetMainCharacterIndex are recorded as calls; the points are kept in status
  // (a points packet sets all 255 of them), and Clear empties it.
  std::map<DWORD, int64_t> status;
  void Clear() override;
  void SetName(const char* name) override;
  void SetMainCharacterIndex(DWORD vid) override;
  void SetStatus(DWORD type, int64_t value) override;
  void SetObserverMode(bool on) override;
  void StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) override;
  void StopStaminaConsume(DWORD currentStamina) override;

  // ---- what the characters ask. The answers come from the fields below; every call is recorded
  // ("IsSamePartyMember(3, 4)", ...) except the pure reads GetStatus and the Zididoro lookups.
  std::set<DWORD> party;  // VIDs in the player's party
  bool observer = false;
  bool autoHunting = false;
  std::set<DWORD> queuedStones;
  std::map<DWORD, SZididoroEffect> zididoro;  // by id
  std::map<BYTE, std::string> zididoroFiles;  // by kind
  void NotifyChangePKMode() override;
  bool IsSamePartyMember(DWORD vid1, DWORD vid2) override;
  bool IsPartyMemberByVID(DWORD vid) override;
  int64_t GetStatus(DWORD type) override;
  bool IsObserverMode() override;
  void StartEmotionProcess() override;
  void EndEmotionProcess() override;
  void NotifyDeletingCharacterInstance(DWORD vid) override;
  void CheckZididoroEffect(DWORD vid) override;
  const SZididoroEffect* GetZididoroEffect(DWORD id) override;
  const char* GetZididoroEffectFileName(BYTE kind) override;
  bool IsAutoHunting() override;
  void SetAutoHuntDieCheck(int seconds) override;
  void OnAutoHuntBlocked() override;
  bool IsAutoFarmQueued(DWORD vid) override;
  // Recorded as "AutoHuntSettings(line)" and "SetAutoFarmLimit(6)".
  void AutoHuntSettings(const char* commandLine) override;
  void SetAutoFarmLimit(BYTE limit) override;

  // ---- what the character manager and the registry ask: the dead and the re-aims are recorded
  // ("NotifyCharacterDead(5)", "ReaimNormalBowAttack(1, 5)" with the instances' VIDs).
  DWORD targetVID = 0;
  DWORD abandonedVictimVID = 0;
  void NotifyCharacterDead(DWORD vid) override;
  DWORD GetTargetVID() override;
  void ReaimNormalBowAttack(CInstanceBase* mainInstance, CInstanceBase* target) override;
  DWORD GetAutoHuntAbandonedVictimVID() override;

  // ---- what the connection tells the player besides, recorded ("AddAffect(5, 1, 10, 0, 60, 0)",
  // "SetCalendarDay(3, 1:e, 2:f)", ...); the reads (the main VID, a party member's state, PID and
  // VID, a skill's slot) answer from the fields below and are not recorded. Party members with a
  // VID of 0 are not linked.
  struct PartyMember {
    BYTE state = 0;
    DWORD vid = 0;
  };
  std::map<DWORD, PartyMember> partyMembers;  // by player id
  bool refusesNew = false;                    // new affects and party members answer refused
  std::map<DWORD, DWORD> skillSlots;          // skill index -> slot
  DWORD GetMainCharacterIndex() override;
  void NotifyDeadMainCharacter() override;
  bool AddAffect(DWORD type, const SPacketAffectElement& element) override;
  void RemoveAffect(DWORD type, BYTE pointIndex) override;
  void AddZididoroEffect(DWORD id, DWORD vid, BYTE kind, float x, float y, float z, float rotation,
                         bool followPlayer) override;
  void RemoveZididoroEffect(DWORD id) override;
  bool AppendPartyMember(DWORD pid, const char* name) override;
  bool GetPartyMemberState(DWORD pid, BYTE* state) override;
  void UpdatePartyMemberInfo(DWORD pid, BYTE state, BYTE hpPercentage) override;
  void UpdatePartyMemberAffect(DWORD pid, BYTE slot, short affect) override;
  bool PartyMemberPIDToVID(DWORD pid, DWORD* vid) override;
  bool PartyMemberVIDToPID(DWORD vid, DWORD* pid) override;
  void LinkPartyMember(DWORD pid, DWORD vid) override;
  void UnlinkPartyMember(DWORD pid) override;
  void ForgetInstance(DWORD vid) override;
  void RememberChallengeInstance(DWORD vid) override;
  void RememberRevengeInstance(DWORD vid) override;
  void RememberCantFightInstance(DWORD vid) override;
  void SetSkill(DWORD slot, DWORD skillIndex) override;
  bool GetSkillSlotIndex(DWORD skillIndex, DWORD* slot) override;
  void SetSkillLevel(DWORD slot, DWORD level) override;
  void SetSkillLevel_(DWORD skillIndex, DWORD gradeKind, DWORD totalLevel) override;
  void NEW_ClearSkillData(bool all) override;
  void OpenPrivateShop() override;
  void ClosePrivateShop() override;
  void SetDungeonDestinationPosition(int32_t x, int32_t y) override;
  void ClearCalendar() override;
  void SetCalendarDay(BYTE day, const std::vector<event_struct_>& events) override;
  void UpdateCalendarEvent(WORD id, BYTE state, int32_t value, const char* text) override;
  bool RegisterEffect(DWORD type, const char* fileName, bool cache) override;
  void RegisterEmotionIcon(int emotion, const char* fileName) override;

 private:
  template <typename... T>
  void Note(const char* method, T... values);
  char m_mainActor = 0;  // its address is the opaque instance
};

// Registered as the character manager while it lives: the VIDs in live have an opaque instance of
// their own (never to be followed), and the instances a test keeps by VID are real ones, found,
// walked in VID order and made main. What the connection does to a character is recorded by VID
// ("Die(5)", "AddDamageEffect(5, 100, 0, true, false)"; the recording player's main actor counts as
// its main VID); its questions are answered from the sets below.
class RecordingCharacterManager : public IAbstractCharacterManager {
 public:
  std::set<DWORD> live;
  std::vector<DWORD> lookups;
  bool recordLookups = true;  // false: lookups and calls stay empty (benchmarks, fuzz targets)
  std::map<DWORD, CInstanceBase*> instances;  // not owned
  DWORD mainVID = 0;                          // 0: none
  std::vector<std::string> calls;

  // The answers by VID: characters that cannot act or are not attacking (every other one can and
  // is: the interim rule of the connection), dead ones, buildings, players, NPCs, enemies, fishing
  // ones, targets whose HP the main character may see, empires, guilds, levels, names and duel modes.
  std::set<DWORD> cannotAct, notAttacking, dead, buildings, players, npcs, enemies, fishing, hpVisible;
  std::map<DWORD, DWORD> empires, guilds, duelModes, levels;
  std::map<DWORD, std::string> names;
  std::map<DWORD, D3DXVECTOR3> positions;

  std::vector<std::string> TakeCalls();
  // The VID of an instance this double or the recording player handed out; 0 for another.
  DWORD VidOf(CInstanceBase* instance);

  void Destroy() override;
  CInstanceBase* GetInstancePtr(DWORD vid) override;
  CInstanceBase* GetMainInstancePtr() override;
  void SetMainInstance(DWORD vid) override;
  void ClearMainInstance() override;
  void VisitInstances(TInstanceVisitor visit, void* context) override;
  void Update() override;
  bool CanAct(CInstanceBase* instance) override;
  bool IsAttacking(CInstanceBase* instance) override;
  bool IsDead(CInstanceBase* instance) override;
  bool IsBuilding(CInstanceBase* instance) override;
  bool IsPC(CInstanceBase* instance) override;
  bool IsNPC(CInstanceBase* instance) override;
  bool IsEnemy(CInstanceBase* instance) override;
  bool IsFishing(CInstanceBase* instance) override;
  bool CanViewTargetHP(CInstanceBase* viewer, CInstanceBase* target) override;
  bool IsSameEmpire(CInstanceBase* instance, CInstanceBase* other) override;
  DWORD GetEmpireID(CInstanceBase* instance) override;
  DWORD GetGuildID(CInstanceBase* instance) override;
  DWORD GetLevel(CInstanceBase* instance) override;
  const char* GetNameString(CInstanceBase* instance) override;
  void GetPixelPosition(CInstanceBase* instance, D3DXVECTOR3* position) override;
  DWORD GetDuelMode(CInstanceBase* instance) override;
  void SetDuelMode(CInstanceBase* instance, DWORD mode) override;
  void Die(CInstanceBase* instance) override;
  void Stun(CInstanceBase* instance) override;
  void SetLevel(CInstanceBase* instance, DWORD level) override;
  void AddDamageEffect(CInstanceBase* instance, DWORD damage, BYTE flag, bool self, bool target) override;
  void PushOnceMotion(CInstanceBase* instance, WORD motion, float blendTime, float speed) override;
  void LookAt(CInstanceBase* instance, CInstanceBase* target) override;
  void SetWalkMode(CInstanceBase* instance, bool walk) override;
  void ActEmotion(CInstanceBase* instance, WORD motion) override;
  void ActDualEmotion(CInstanceBase* instance, CInstanceBase* partner, WORD partnerMotion,
                      WORD ownMotion) override;
  // Recorded as "UseSkill(5, 94, 1, 1, false)"; answers useSkill.
  bool useSkill = true;
  bool UseSkill(CInstanceBase* instance, DWORD skill, DWORD motionIndex, DWORD loopCount,
                bool moving) override;
  void SetEmoticon(CInstanceBase* instance, UINT index) override;
  void AttachSpecialEffect(CInstanceBase* instance, DWORD type) override;
  void CreateSpecialEffect(CInstanceBase* instance, DWORD type) override;
  void ShowPointEffect(DWORD type, DWORD vid) override;
  void CreateIndexedFly(DWORD index, CInstanceBase* shooter, CInstanceBase* target) override;
  void SetFlyTarget(CInstanceBase* shooter, CInstanceBase* target, const D3DXVECTOR3& position,
                    bool add) override;
  void StartFishing(CInstanceBase* instance, float rotation) override;
  void StopFishing(CInstanceBase* instance) override;
  void ReactFishing(CInstanceBase* instance) override;
  void CatchSuccess(CInstanceBase* instance) override;
  void CatchFail(CInstanceBase* instance) override;
  void InsertPVPKey(DWORD vidA, DWORD vidB) override;
  void RemovePVPKey(DWORD vidA, DWORD vidB) override;
  void InsertGVGKey(DWORD guildA, DWORD guildB) override;
  void RemoveGVGKey(DWORD guildA, DWORD guildB) override;
  void ChangeGVG(DWORD guildA, DWORD guildB) override;
  // Recorded as "ChangeGVGList(7, 8, 9, 10)".
  void ChangeGVGList(const std::vector<DWORD>& guildIDs) override;
  void InsertDUELKey(DWORD vidA, DWORD vidB) override;
  void ClearPVPKeySystem() override;
  void RefreshAllPCTextTail() override;
  void RefreshAllGuildMark() override;
  bool RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache) override;
  void SetDustGap(float gap) override;
  void SetHorseDustGap(float gap) override;
  void RegisterNameColor(UINT index, UINT red, UINT green, UINT blue) override;
  void RegisterTitleColor(UINT index, UINT red, UINT green, UINT blue) override;
  void RegisterTitleName(int index, const char* name) override;

 private:
  template <typename... T>
  void Note(const char* method, T... values);
  std::map<DWORD, char> m_opaque;  // its nodes' addresses are the opaque instances
};

// The registry of announced actors as the connection sees it: every call recorded ("AppendActor(5,
// 6, 100, 200, 'name')" with VID, type, position and name; "MoveActor(5, 300, 400, 1000)" with
// VID, destination and duration; ...), the polls' updates only counted.
class RecordingNetworkActorManager : public IAbstractNetworkActorManager {
 public:
  std::vector<std::string> calls;
  size_t updates = 0;
  std::vector<std::string> TakeCalls();

  void Destroy() override;
  void SetMainActorVID(DWORD vid) override;
  void AppendActor(const SNetworkActorData& data) override;
  void RemoveActor(DWORD vid) override;
  void UpdateActor(const SNetworkUpdateActorData& data) override;
  void MoveActor(const SNetworkMoveActorData& data) override;
  void SyncActor(DWORD vid, LONG x, LONG y) override;
  void SetActorOwner(DWORD ownerVID, DWORD vid) override;
  void Update() override { ++updates; }
};

// Registered as the chat while it lives: each line as "type|text|colour mode|empire|flag".
class RecordingChat : public IAbstractChat {
 public:
  std::vector<std::string> lines;
  void AppendChat(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag) override;
  std::vector<std::string> TakeLines();
};

// Registered as the minimap while it lives: the connection's calls recorded ("AddObserver(5, 100,
// 200)", "CreateTarget(7, 'Gate')", "CreateTarget(8, 'Chief', 300)", "RegisterGuildArea(1, 9, 10, 20,
// 30, 40)", ...), and the player's questions answered from its fields.
class RecordingMiniMap : public IAbstractMiniMap {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> TakeCalls();
  DWORD area = 0xFFFFFFFF;  // the guild area every point lies in
  float storedRange = 0.0f;
  bool display = false;

  DWORD GetGuildAreaID(DWORD, DWORD) override { return area; }
  float GetAutoHuntRange() override { return storedRange; }
  void SetAutoHuntDisplay(bool on) override { display = on; }
  void AddObserver(DWORD id, float x, float y) override;
  void MoveObserver(DWORD id, float x, float y) override;
  void RemoveObserver(DWORD id) override;
  void CreateTarget(int id, const char* name) override;
  void CreateTarget(int id, const char* name, DWORD vid) override;
  void UpdateTarget(int id, int x, int y) override;
  void DeleteTarget(int id) override;
  void ClearGuildArea() override;
  void RegisterGuildArea(DWORD areaID, DWORD guildID, int64_t x, int64_t y, int64_t width,
                         int64_t height) override;
  void ClearAtlasMarkInfo() override;
  void RegisterAtlasMark(BYTE type, const char* name, int64_t x, int64_t y) override;
  void ClearAtlasMarkInfoBoss() override;
  void RegisterAtlasMarkBoss(BYTE type, const char* name, int64_t x, int64_t y, DWORD race,
                             DWORD value) override;
  void AddSignalPoint(float x, float y) override;
  void ClearAllSignalPoint() override;
  void OpenAtlasWindow() override;
  void SetAtlasCenterPosition(int x, int y) override;

 private:
  template <typename... T>
  void Note(const char* method, T... values);
};

// Registered as the quest dialogue engine while it lives: "Register('text')" (bytes outside
// printable ASCII as \xNN; answered with slot) and "SetVisibleLineCount(0, 30)".
class RecordingEventManager : public IAbstractEventManager {
 public:
  std::vector<std::string> calls;
  int slot = 0;
  std::vector<std::string> TakeCalls();
  int RegisterEventSetFromString(const std::string& text) override;
  void SetVisibleLineCount(int index, int count) override;
};

// Registered as the quest list while it lives: "Register(12, 'icon', 'title', 'clock', 'counter', 60,
// 3)", "Delete(12)", "IsQuest(12)" (answered from known), "Make(12)", "Title(12, 'text')",
// "ClockName", "CounterName", "Icon", "Clock(12, 60)", "Counter(12, 3)".
class RecordingQuest : public IAbstractQuest {
 public:
  std::vector<std::string> calls;
  std::set<DWORD> known;
  std::vector<std::string> TakeCalls();
  void RegisterQuestInstance(const SQuestInstance& instance) override;
  void DeleteQuestInstance(DWORD index) override;
  bool IsQuest(DWORD index) override;
  void MakeQuest(DWORD index) override;
  void SetQuestTitle(DWORD index, const char* title) override;
  void SetQuestClockName(DWORD index, const char* name) override;
  void SetQuestCounterName(DWORD index, const char* name) override;
  void SetQuestIconFileName(DWORD index, const char* name) override;
  void SetQuestClockValue(DWORD index, int seconds) override;
  void SetQuestCounterValue(DWORD index, int value) override;

 private:
  void Note(const std::string& call) { calls.push_back(call); }
};

// Registered as the shop entities while it lives: "InsertEntity(5, 999, 'Elif', 100, 200)",
// "RemoveEntity(5)", "DeleteEntities()", "SendOnClickShopEntity(5)", "RenderShopNames()"; picked is
// the VID under the pointer (0: none).
class RecordingShopEntities : public IAbstractShopEntities {
 public:
  std::vector<std::string> calls;
  DWORD picked = 0;
  std::vector<std::string> TakeCalls();

  bool CheckPickedShopEntity(DWORD* vid) override;
  void SendOnClickShopEntity(DWORD vid) override;
  void InsertEntity(DWORD vid, int skin, const char* name, int x, int y) override;
  void RemoveEntity(DWORD vid) override;
  void DeleteEntities() override;
  void RenderShopNames() override;
};

// Registered as the safebox and mall store while it lives: "OpenSafeBox(3)", "SetItemData(0, 101)"
// (slot, item number), "DelItemData(0)", "SetMoney(5)", "OpenMall(2)", "SetMallItemData(0, 201)",
// "DelMallItemData(0)"; the slot questions answer from items and mallItems (unrecorded; a slot
// missing there is outside the store).
class RecordingSafeBox : public IAbstractSafeBox {
 public:
  std::vector<std::string> calls;
  std::map<DWORD, DWORD> items, mallItems;  // slot -> item number
  std::vector<std::string> TakeCalls();

  void OpenSafeBox(int rows) override;
  void SetItemData(DWORD slot, const packet_item& item) override;
  void DelItemData(DWORD slot) override;
  void SetMoney(DWORD money) override;
  bool GetSlotItemID(DWORD slot, DWORD* vnum) override;
  void OpenMall(int rows) override;
  void SetMallItemData(DWORD slot, const packet_item& item) override;
  void DelMallItemData(DWORD slot) override;
  bool GetSlotMallItemID(DWORD slot, DWORD* vnum) override;
};

// Registered as the shop while it lives: "Clear()", "SetTabCount(2)", "SetTabCoinType(1, 1)",
// "SetTabName(0, 'name')", "SetItemData(45, 777)" (position, item number) and "SetItemData(1, 5,
// 777)" (tab, slot, item number); IsOpen answers open, unrecorded.
class RecordingShop : public IAbstractShop {
 public:
  std::vector<std::string> calls;
  BOOL open = FALSE;
  std::vector<std::string> TakeCalls();

  void Clear() override;
  void SetTabCount(BYTE count) override;
  void SetTabCoinType(BYTE tab, BYTE coinType) override;
  void SetTabName(BYTE tab, const char* name) override;
  void SetItemData(DWORD position, const packet_shop_item& item) override;
  void SetItemData(BYTE tab, DWORD slot, const packet_shop_item& item) override;
  BOOL IsOpen() override { return open; }
};

// Registered as the ground items while it lives: what the connection and the loader tell recorded
// ("CreateItem(5, 1001, 100, 200, 1)" with id, vnum, x, y and drop; "DeleteItem(5)", "SetOwnership(5,
// 'hero')", "InsertLootFilteredItem(5)", "ClearLootFilteredItems()", "Destroy()", "DeleteAllItems()",
// "PlayUseSound(1001)", "PlayDropSound(1001)", "PlayUsePotionSound()", "SetUseSoundFileName(1,
// 'file')", "SetDropSoundFileName(1, 'file')"); the player's questions answer nothing unless a test
// overrides them.
class RecordingGroundItems : public IAbstractGroundItems {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> TakeCalls();

  void CreateItem(DWORD id, DWORD vnum, float x, float y, float z, bool drop) override;
  void DeleteItem(DWORD id) override { Note("DeleteItem", id); }
  void SetOwnership(DWORD id, const char* ownerName) override;
  void InsertLootFilteredItem(DWORD id) override { Note("InsertLootFilteredItem", id); }
  void ClearLootFilteredItems() override { calls.push_back("ClearLootFilteredItems()"); }
  void Destroy() override { calls.push_back("Destroy()"); }
  void PlayUseSound(DWORD vnum) override { Note("PlayUseSound", vnum); }
  void PlayDropSound(DWORD vnum) override { Note("PlayDropSound", vnum); }
  void PlayUsePotionSound() override { calls.push_back("PlayUsePotionSound()"); }
  void SetUseSoundFileName(DWORD slot, const std::string& fileName) override;
  void SetDropSoundFileName(DWORD slot, const std::string& fileName) override;
  void DeleteAllItems() override { calls.push_back("DeleteAllItems()"); }
  bool GetPickedItemID(DWORD*) override { return false; }
  bool GetGroundItemPosition(DWORD, D3DXVECTOR3*) override { return false; }
  bool GetCloseItem(const D3DXVECTOR3&, DWORD*, DWORD) override { return false; }
  bool GetCloseItemVector(const std::string&, const D3DXVECTOR3&, std::vector<DWORD>*) override {
    return false;
  }
  bool GetOwnership(DWORD, const char**) override { return false; }
  DWORD GetVirtualNumberOfGroundItem(DWORD) override { return 0; }

 private:
  void Note(const char* call, DWORD value) {
    calls.push_back(std::string(call) + "(" + std::to_string(value) + ")");
  }
};

// Name tags that take every call and keep nothing: a test or benchmark overrides what it watches.
class QuietTextTail : public IAbstractTextTail {
 public:
  void RegisterCharacterTextTail(DWORD, DWORD, const D3DXCOLOR&, float) override {}
  void DeleteCharacterTextTail(DWORD) override {}
  void ForgetCharacter(DWORD, const CGraphicObjectInstance*) override {}
  void SetCharacterTextTailColor(DWORD, const D3DXCOLOR&) override {}
  void AttachTitle(DWORD, const char*, const D3DXCOLOR&) override {}
  void DetachTitle(DWORD) override {}
  void AttachLevel(DWORD, const char*, const D3DXCOLOR&) override {}
  void DetachLevel(DWORD) override {}
  void AttachFlag(DWORD, const char*) override {}
  void DetachFlag(DWORD) override {}
  void AttachPhone(DWORD, bool) override {}
  void RegisterChatTail(DWORD, const char*) override {}
  void RegisterItemTextTail(DWORD, const char*, CGraphicObjectInstance*) override {}
  void SetItemTextTailOwner(DWORD, const char*) override {}
  void DeleteItemTextTail(DWORD) override {}
  DWORD Pick(int, int) override { return 0xFFFFFFFF; }
};

// Registered as the name tags while it lives: the chat bubbles as "Chat(5, 'text')", the tags'
// calls as "Tag(5)", "DeleteTag(5)" and "<Call>(5)" (their texts and colours are the characters'
// tests' concern).
class RecordingTextTail : public IAbstractTextTail {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> TakeCalls();

  void RegisterCharacterTextTail(DWORD, DWORD vid, const D3DXCOLOR&, float) override { Record("Tag", vid); }
  void DeleteCharacterTextTail(DWORD vid) override { Record("DeleteTag", vid); }
  // Not recorded: the double keeps no owners (the real tails' tests check it).
  void ForgetCharacter(DWORD, const CGraphicObjectInstance*) override {}
  void SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR&) override { Record("Color", vid); }
  void AttachTitle(DWORD vid, const char*, const D3DXCOLOR&) override { Record("Title", vid); }
  void DetachTitle(DWORD vid) override { Record("DetachTitle", vid); }
  void AttachLevel(DWORD vid, const char*, const D3DXCOLOR&) override { Record("Level", vid); }
  void DetachLevel(DWORD vid) override { Record("DetachLevel", vid); }
  void AttachFlag(DWORD vid, const char*) override { Record("Flag", vid); }
  void DetachFlag(DWORD vid) override { Record("DetachFlag", vid); }
  void AttachPhone(DWORD vid, bool) override { Record("Phone", vid); }
  void RegisterChatTail(DWORD vid, const char* text) override;
  void RegisterItemTextTail(DWORD id, const char*, CGraphicObjectInstance*) override {
    Record("ItemTag", id);
  }
  void SetItemTextTailOwner(DWORD id, const char*) override { Record("ItemOwner", id); }
  void DeleteItemTextTail(DWORD id) override { Record("DeleteItemTag", id); }
  DWORD Pick(int, int) override { return 0xFFFFFFFF; }

 private:
  void Record(const char* call, DWORD vid) {
    calls.push_back(std::string(call) + "(" + std::to_string(vid) + ")");
  }
};

// Registered as the unread-whisper badge while it lives: "ReceiveWhisper(name)" and "Reset()".
class RecordingBadge : public IAbstractBadgeNotification {
 public:
  std::vector<std::string> calls;
  void ReceiveWhisper(const char* sender) override;
  void Reset() override { calls.push_back("Reset()"); }
  std::vector<std::string> TakeCalls();
};

// Registered as voice chat while it lives: "Initialize()", "Destroy()", and each relayed packet as
// "OnRecvVoiceChatPacket('name', chat type, encoded, distance, data size)", its data kept in data.
class RecordingVoiceChat : public IAbstractVoiceChat {
 public:
  std::vector<std::string> calls;
  std::vector<Bytes> data;
  void Initialize() override;
  void Destroy() override;
  void OnRecvVoiceChatPacket(const SVoiceChatPacket& packet, const char* bytes) override;
  std::vector<std::string> TakeCalls();
};

// Registered as the messenger while it lives: "OnFriendLogin('name')", ..., "RemoveAllGuildMember()".
class RecordingMessenger : public IAbstractMessenger {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> TakeCalls();

  void OnFriendLogin(const char* name) override { Note("OnFriendLogin", name); }
  void OnFriendLogout(const char* name) override { Note("OnFriendLogout", name); }
  void RemoveFriend(const char* name) override { Note("RemoveFriend", name); }
  void AppendGuildMember(const char* name) override { Note("AppendGuildMember", name); }
  void LoginGuildMember(const char* name) override { Note("LoginGuildMember", name); }
  void LogoutGuildMember(const char* name) override { Note("LogoutGuildMember", name); }
  void RemoveGuildMember(const char* name) override { Note("RemoveGuildMember", name); }
  void RemoveAllGuildMember() override { calls.push_back("RemoveAllGuildMember()"); }

 private:
  void Note(const char* method, const char* name);
};

// Registered as the application while it lives, for what the game's features ask of it: whether
// its window is in the foreground. Everything else answers as a host without a window does.
class ForegroundApplication : public IAbstractApplication {
 public:
  bool active = true;
  bool IsActive() override { return active; }
  void GetMousePosition(POINT* point) override { *point = POINT{0, 0}; }
  float GetGlobalTime() override { return 0.0f; }
  float GetGlobalElapsedTime() override { return 0.0f; }
  void SkipRenderBuffering(DWORD) override {}
  void SetServerTime(time_t) override {}
  void SetCenterPosition(float, float, float) override {}
  void GetCenterPosition(D3DXVECTOR3* position) const override { *position = D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
  time_t GetServerTimeStamp() override { return 0; }
  void SetEventCamera(const SCameraSetting&) override {}
  void BlendEventCamera(const SCameraSetting&, float) override {}
  void SetDefaultCamera() override {}
  void RunIMEUpdate() override {}
  void RunIMETabEvent() override {}
  void RunIMEReturnEvent() override {}
  void RunIMEChangeCodePage() override {}
  void RunIMEOpenCandidateListEvent() override {}
  void RunIMECloseCandidateListEvent() override {}
  void RunIMEOpenReadingWndEvent() override {}
  void RunIMECloseReadingWndEvent() override {}
};

// The game connection fed from memory instead of a socket: what a readable poll hands the phase,
// and what the requests queued.
class FedGameStream : public CPythonNetworkStream {
 public:
  // Appends bytes to what waits (as much as the buffer takes); the count taken.
  size_t Feed(const uint8_t* data, size_t size);
  size_t Feed(const Bytes& bytes) { return Feed(bytes.data(), bytes.size()); }
  // The bytes queued for sending, taken.
  Bytes TakeSent();
  void DropSent() { m_sendBufInputPos = m_sendBufOutputPos = 0; }
  // Fills the send buffer (with nothing that is kept) until room bytes are free.
  void LeaveSendRoom(int room) {
    m_sendBufOutputPos = 0;
    m_sendBufInputPos = m_sendBufSize - room;
  }

  using CPythonNetworkStream::__DecodeBuffNPCUseSkill;
  using CPythonNetworkStream::__DecodeCharacterAdditionalInfo;
  using CPythonNetworkStream::__DecodeCharacterAppend;
  using CPythonNetworkStream::__DecodeCharacterAppendNew;
  using CPythonNetworkStream::__DecodeCharacterDelete;
  using CPythonNetworkStream::__DecodeCharacterMove;
  using CPythonNetworkStream::__DecodeCharacterUpdate;
  using CPythonNetworkStream::__DecodeOwnership;
  using CPythonNetworkStream::__DecodeSyncPositionElement;
  using CPythonNetworkStream::__DecodeSyncPositionHead;
  using CPythonNetworkStream::__DispatchGamePacket;
  using CPythonNetworkStream::GamePhase;
  using CPythonNetworkStream::OnProcess;
  using CPythonNetworkStream::OnRemoteDisconnect;
  using CPythonNetworkStream::SBuffNPCSkillUse;
  using CPythonNetworkStream::SetBettingGuildWarValues;
  // Frames the next packet (CheckPacket); false when none is complete.
  bool Frame(BYTE* header) { return CheckPacket(header); }
  // The framed packet's bytes not read yet; then the stream past it.
  int Unread() const { return m_kPacket.GetRemaining(); }
  void EndPacket();
};

}  // namespace nerim::test::net
