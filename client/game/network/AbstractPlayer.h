#pragma once

// What the game connection asks of the local player (the characters and player subsystem
// implements it and registers itself by being constructed): the main character, its items and
// quick slots, its target and its attack values. Until a player exists the connection knows no
// main character: the requests that need one to act send nothing, and the handlers skip the
// player's steps.

#include <windows.h>

#include <cstdint>

#include "Packet.h"
#include "Singleton.h"

// A character instance of the characters subsystem. The network layer holds and compares the
// pointers its interfaces hand out, and never follows them.
class CInstanceBase;

// A Zididoro effect the player keeps: shown on the character of the target VID, in a kind whose
// file the player names.
struct SZididoroEffect {
  DWORD dwID = 0;
  DWORD dwTargetVID = 0;
  BYTE bEffectKind = 0;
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
  virtual void SetTarget(DWORD vid, int flag, bool forceChange) = 0;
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
};
