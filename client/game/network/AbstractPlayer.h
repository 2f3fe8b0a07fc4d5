#pragma once

// What the game connection asks of the local player (the characters and player subsystem
// implements it and registers itself by being constructed): the main character, its items and
// quick slots, its target and its attack values. While none is registered the connection knows
// no main character: the requests that need one to act send nothing, and the handlers skip the
// player's steps.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Packet.h"
#include "Singleton.h"

// A character instance of the characters subsystem. The network layer holds and compares the
// pointers its interfaces hand out, and never follows them.
class CInstanceBase;

// A Zididoro effect the player keeps: shown on the character of the target VID, in a kind whose
// file the player names, or placed on the ground (target VID 0) at (x, y), already times 100, with
// its height offset, rotation (degrees) and whether it turns to follow the player.
struct SZididoroEffect {
  DWORD dwID = 0;
  DWORD dwTargetVID = 0;
  BYTE bEffectKind = 0;
  float fX = 0.0f;
  float fY = 0.0f;
  float fZ = 0.0f;
  float fRotation = 0.0f;
  BYTE bFollowPlayer = 0;
  DWORD dwEffectInstance = 0;  // a ground effect's instance
};

class IAbstractPlayer : public TAbstractSingleton<IAbstractPlayer> {
 public:
  IAbstractPlayer() = default;
  ~IAbstractPlayer() override = default;

  // The local player's character name.
  virtual const char* GetName() = 0;
  virtual bool IsMainCharacterIndex(DWORD vid) = 0;
  // The main character's instance, or null while it has none.
  virtual CInstanceBase* NEW_GetMainActorPtr() = 0;
  virtual void SetRace(DWORD race) = 0;
  // Minimum and maximum attack power, minimum and maximum magic power, added power.
  virtual void SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                              DWORD addPower) = 0;
  // (0, 1, false) clears the target.
  virtual void SetTarget(DWORD vid, int forceChange, bool forceTargetable) = 0;
  virtual void SetComboSkillFlag(int flag) = 0;
  // Another character changed (its target board may show it).
  virtual void NotifyCharacterUpdate(DWORD vid) = 0;

  // The item number in a cell (0 when empty).
  virtual DWORD GetItemIndex(SItemPos pos) = 0;
  // The item there is equipment the player can wear.
  virtual bool IsEquipItemInSlot(SItemPos pos) = 0;
  virtual void SetItemData(SItemPos pos, const packet_item& item) = 0;
  virtual void SetItemCount(SItemPos pos, BYTE count) = 0;
  virtual void SetItemRavokSocket(SItemPos pos, int socketIndex, long value) = 0;
  virtual void SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) = 0;

  virtual void AddQuickSlot(int slot, BYTE type, BYTE position) = 0;
  virtual void DeleteQuickSlot(int slot) = 0;
  virtual void MoveQuickSlot(int slot, int target) = 0;

  // Entering the loading phase: everything of the previous character goes.
  virtual void Clear() = 0;
  virtual void SetName(const char* name) = 0;
  virtual void SetMainCharacterIndex(DWORD vid) = 0;
  // One point of the character sheet: a type 0 to 254 and its value.
  virtual void SetStatus(DWORD type, int64_t value) = 0;
  // The server's orders (server commands): observer mode, and the stamina consumption of a run.
  virtual void SetObserverMode(bool on) = 0;
  virtual void StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) = 0;
  virtual void StopStaminaConsume(DWORD currentStamina) = 0;

  // ---- what the characters ask
  // The main character's PK mode changed.
  virtual void NotifyChangePKMode() = 0;
  // Both VIDs are in the player's party.
  virtual bool IsSamePartyMember(DWORD vid1, DWORD vid2) = 0;
  virtual bool IsPartyMemberByVID(DWORD vid) = 0;
  // One point of the character sheet (34: the bow's extra range).
  virtual int64_t GetStatus(DWORD type) = 0;
  virtual bool IsObserverMode() = 0;
  // A two-character emotion with the main character starts and ends.
  virtual void StartEmotionProcess() = 0;
  virtual void EndEmotionProcess() = 0;
  // The character of the VID begins to fade out.
  virtual void NotifyDeletingCharacterInstance(DWORD vid) = 0;
  // Attaches the Zididoro effects the player keeps for the VID's new character.
  virtual void CheckZididoroEffect(DWORD vid) = 0;
  // The Zididoro record of an id, or null.
  virtual const SZididoroEffect* GetZididoroEffect(DWORD id) = 0;
  // The effect file of a Zididoro kind, or null for a kind without one.
  virtual const char* GetZididoroEffectFileName(BYTE kind) = 0;
  // The automatic hunt: whether it runs, the revival check after the main character's death, a
  // blocked step, and whether the stone of a VID waits in the stone queue.
  virtual bool IsAutoHunting() = 0;
  virtual void SetAutoHuntDieCheck(int seconds) = 0;
  virtual void OnAutoHuntBlocked() = 0;
  virtual bool IsAutoFarmQueued(DWORD vid) = 0;
  // The server's "auto_hunt" command line, whole; the stone queue's limit (the farming affect
  // raises it).
  virtual void AutoHuntSettings(const char* commandLine) = 0;
  virtual void SetAutoFarmLimit(BYTE limit) = 0;

  // ---- what the character manager and the actor registry ask
  // The character of the VID fades out of the world (out of view, or removed by the server).
  virtual void NotifyCharacterDead(DWORD vid) = 0;
  // The player's current target (0: none).
  virtual DWORD GetTargetVID() = 0;
  // The target was made anew while arrows may fly at it: the normal bow's projectile handler now
  // aims from the main character at the new instance, installed on the main character's actor.
  virtual void ReaimNormalBowAttack(CInstanceBase* mainInstance, CInstanceBase* target) = 0;
  // The last victim the automatic hunt gave up on (0: none); the victim search skips it.
  virtual DWORD GetAutoHuntAbandonedVictimVID() = 0;

  // ---- what the game connection tells the player besides
  virtual DWORD GetMainCharacterIndex() = 0;
  // The main character died.
  virtual void NotifyDeadMainCharacter() = 0;
  // The main character's affects: added (replacing one of the same type and point), removed. False
  // when a new one is refused (too many held): the scripts are not told of it.
  virtual bool AddAffect(DWORD type, const SPacketAffectElement& element) = 0;
  virtual void RemoveAffect(DWORD type, BYTE pointIndex) = 0;
  // Server-placed effects: on the character of vid, or on the ground (vid 0); id 0 removes all.
  virtual void AddZididoroEffect(DWORD id, DWORD vid, BYTE kind, float x, float y, float z, float rotation,
                                 bool followPlayer) = 0;
  virtual void RemoveZididoroEffect(DWORD id) = 0;
  // The party: members by player id, their state, HP and affects, and the characters they are.
  // False when a new member is refused (too many held): the scripts are not told of it.
  virtual bool AppendPartyMember(DWORD pid, const char* name) = 0;
  // False for a player id not in the party.
  virtual bool GetPartyMemberState(DWORD pid, BYTE* state) = 0;
  virtual void UpdatePartyMemberInfo(DWORD pid, BYTE state, BYTE hpPercentage) = 0;
  virtual void UpdatePartyMemberAffect(DWORD pid, BYTE slot, short affect) = 0;
  virtual bool PartyMemberPIDToVID(DWORD pid, DWORD* vid) = 0;
  virtual bool PartyMemberVIDToPID(DWORD vid, DWORD* pid) = 0;
  virtual void LinkPartyMember(DWORD pid, DWORD vid) = 0;
  virtual void UnlinkPartyMember(DWORD pid) = 0;
  // The lists of characters the player fights: challengers, revenge, those it may not fight.
  virtual void ForgetInstance(DWORD vid) = 0;
  virtual void RememberChallengeInstance(DWORD vid) = 0;
  virtual void RememberRevengeInstance(DWORD vid) = 0;
  virtual void RememberCantFightInstance(DWORD vid) = 0;
  // Skills: a slot's skill, the slot of a skill (false without one), levels, and forgetting them
  // (all, or only those of type 1).
  virtual void SetSkill(DWORD slot, DWORD skillIndex) = 0;
  virtual bool GetSkillSlotIndex(DWORD skillIndex, DWORD* slot) = 0;
  virtual void SetSkillLevel(DWORD slot, DWORD level) = 0;
  virtual void SetSkillLevel_(DWORD skillIndex, DWORD gradeKind, DWORD totalLevel) = 0;
  virtual void NEW_ClearSkillData(bool all) = 0;
  // The player's own private shop opened or closed.
  virtual void OpenPrivateShop() = 0;
  virtual void ClosePrivateShop() = 0;
  // The dungeon's destination (the compass points there until the player arrives).
  virtual void SetDungeonDestinationPosition(int32_t x, int32_t y) = 0;
  // The event calendar: emptied, a day's events stored, one event's state, value and text.
  virtual void ClearCalendar() = 0;
  virtual void SetCalendarDay(BYTE day, const std::vector<event_struct_>& events) = 0;
  virtual void UpdateCalendarEvent(WORD id, BYTE state, int32_t value, const char* text) = 0;

  // ---- what the start-up loader registers (on its own thread, before the select phase's join)
  // The effect of a type (0 only: the ground click); false for another type.
  virtual bool RegisterEffect(DWORD type, const char* fileName, bool cache) = 0;
  // The icon image of an emotion number, from its file (an emotion registered before keeps its own).
  virtual void RegisterEmotionIcon(int emotion, const char* fileName) = 0;
};
