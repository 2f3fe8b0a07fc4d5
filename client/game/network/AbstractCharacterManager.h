#pragma once

// What the layers below the character manager ask of it (the characters and player subsystem
// implements it): the live character of a VID, the player's own character (the main instance), a
// walk over the live characters; what the game connection's handlers do to a character they looked
// up (its death, stun, damage numbers, motions, emotions, fishing, projectiles and effects, and the
// questions the target board and the requests ask); the fight pairs and name-tag refreshes; and
// what the start-up loader registers for the characters (effects, dust gaps, colours, titles).
// While none is registered no character is found.
//
// The instance arguments are what GetInstancePtr or GetMainInstancePtr gave, never null: the layers
// below hold and compare those pointers and never follow them.
//
// Game thread only, except the loader's registrations, which the start-up thread makes before the
// select phase joins it.

#include <windows.h>

#include <type_traits>
#include <vector>

#include "Singleton.h"
#include "d3dx9.h"

class CInstanceBase;

class IAbstractCharacterManager : public TAbstractSingleton<IAbstractCharacterManager> {
 public:
  // Called for each live character; false stops the walk.
  typedef bool (*TInstanceVisitor)(CInstanceBase& instance, void* context);

  IAbstractCharacterManager() = default;
  ~IAbstractCharacterManager() override = default;

  // Destroys every character (leaving the game).
  virtual void Destroy() = 0;
  // The live character with that VID, or null.
  virtual CInstanceBase* GetInstancePtr(DWORD vid) = 0;

  // The player's own character, or null.
  virtual CInstanceBase* GetMainInstancePtr() = 0;
  // The character of that VID becomes the main one.
  virtual void SetMainInstance(DWORD vid) = 0;
  virtual void ClearMainInstance() = 0;
  // Every live character in VID order (the order searches keep among equals).
  virtual void VisitInstances(TInstanceVisitor visit, void* context) = 0;
  // One frame of every character, run again when the main character is announced anew.
  virtual void Update() = 0;

  // ---- questions about a character
  virtual bool CanAct(CInstanceBase* instance) = 0;
  // In an attacking motion.
  virtual bool IsAttacking(CInstanceBase* instance) = 0;
  virtual bool IsDead(CInstanceBase* instance) = 0;
  virtual bool IsBuilding(CInstanceBase* instance) = 0;
  virtual bool IsPC(CInstanceBase* instance) = 0;
  // The insult filter leaves what NPCs and enemies say as it is.
  virtual bool IsNPC(CInstanceBase* instance) = 0;
  virtual bool IsEnemy(CInstanceBase* instance) = 0;
  virtual bool IsFishing(CInstanceBase* instance) = 0;
  // Whether the viewer may see the target's hit points on the target board.
  virtual bool CanViewTargetHP(CInstanceBase* viewer, CInstanceBase* target) = 0;
  virtual bool IsSameEmpire(CInstanceBase* instance, CInstanceBase* other) = 0;
  virtual DWORD GetEmpireID(CInstanceBase* instance) = 0;
  virtual DWORD GetGuildID(CInstanceBase* instance) = 0;
  virtual DWORD GetLevel(CInstanceBase* instance) = 0;
  virtual const char* GetNameString(CInstanceBase* instance) = 0;
  // Where the character stands, map-local with the server's orientation of y.
  virtual void GetPixelPosition(CInstanceBase* instance, D3DXVECTOR3* position) = 0;
  virtual DWORD GetDuelMode(CInstanceBase* instance) = 0;

  // ---- what happens to a character
  virtual void SetDuelMode(CInstanceBase* instance, DWORD mode) = 0;
  virtual void Die(CInstanceBase* instance) = 0;
  virtual void Stun(CInstanceBase* instance) = 0;
  // The level and the level on its name tag.
  virtual void SetLevel(CInstanceBase* instance, DWORD level) = 0;
  // A floating damage number: taken by the main character (self), or dealt to the target-board one.
  virtual void AddDamageEffect(CInstanceBase* instance, DWORD damage, BYTE flag, bool self, bool target) = 0;
  virtual void PushOnceMotion(CInstanceBase* instance, WORD motion, float blendTime, float speed) = 0;
  // Turns the character toward the other.
  virtual void LookAt(CInstanceBase* instance, CInstanceBase* target) = 0;
  // Walking (true) or running.
  virtual void SetWalkMode(CInstanceBase* instance, bool walk) = 0;
  virtual void ActEmotion(CInstanceBase* instance, WORD motion) = 0;
  // The character and its partner play an emotion together, each its motion.
  virtual void ActDualEmotion(CInstanceBase* instance, CInstanceBase* partner, WORD partnerMotion,
                              WORD ownMotion) = 0;
  // The character starts a skill's motion, looped loopCount times (moving: it walks while it plays);
  // false when it cannot.
  virtual bool UseSkill(CInstanceBase* instance, DWORD skill, DWORD motionIndex, DWORD loopCount,
                        bool moving) = 0;
  // An emoticon (an index of the registered texts) over the character's head.
  virtual void SetEmoticon(CInstanceBase* instance, UINT index) = 0;
  // An effect type fixed to the character, or played where it stands.
  virtual void AttachSpecialEffect(CInstanceBase* instance, DWORD type) = 0;
  virtual void CreateSpecialEffect(CInstanceBase* instance, DWORD type) = 0;
  // The level-up (1) or skill-up (25) effect on the character of a VID (0xFFFFFFFF: the main one);
  // other types show nothing.
  virtual void ShowPointEffect(DWORD type, DWORD vid) = 0;

  // ---- projectiles
  // An indexed projectile from the shooter's actor to the target's.
  virtual void CreateIndexedFly(DWORD index, CInstanceBase* shooter, CInstanceBase* target) = 0;
  // The shooter's projectile target: the target's actor when there is one, else the position
  // (world axes). add false replaces the shooter's targets, true queues another.
  virtual void SetFlyTarget(CInstanceBase* shooter, CInstanceBase* target, const D3DXVECTOR3& position,
                            bool add) = 0;

  // ---- fishing
  // Starts fishing facing the rotation (degrees).
  virtual void StartFishing(CInstanceBase* instance, float rotation) = 0;
  virtual void StopFishing(CInstanceBase* instance) = 0;
  // A fish bites: the fish emoticon and the bite motion.
  virtual void ReactFishing(CInstanceBase* instance) = 0;
  virtual void CatchSuccess(CInstanceBase* instance) = 0;
  virtual void CatchFail(CInstanceBase* instance) = 0;

  // ---- fight pairs and name tags
  // A player-versus-player pair (VIDs), with both name tags refreshed.
  virtual void InsertPVPKey(DWORD vidA, DWORD vidB) = 0;
  virtual void RemovePVPKey(DWORD vidA, DWORD vidB) = 0;
  // A guild war (guild ids); ChangeGVG refreshes the name tags of both guilds' members.
  virtual void InsertGVGKey(DWORD guildA, DWORD guildB) = 0;
  virtual void RemoveGVGKey(DWORD guildA, DWORD guildB) = 0;
  virtual void ChangeGVG(DWORD guildA, DWORD guildB) = 0;
  // The same for all the guilds of a war list at once (repeats allowed): every member of any of
  // them has its name tag refreshed once.
  virtual void ChangeGVGList(const std::vector<DWORD>& guildIDs) = 0;
  // A duel pair (VIDs).
  virtual void InsertDUELKey(DWORD vidA, DWORD vidB) = 0;
  // Forgets every PVP, guild-war and duel pair.
  virtual void ClearPVPKeySystem() = 0;
  virtual void RefreshAllPCTextTail() = 0;
  // The player characters take their guild's mark anew (after a mark download).
  virtual void RefreshAllGuildMark() = 0;

  // ---- the start-up loader's registrations
  // The effect of a type (0 to 291) and the bone it hangs on; false when the type is out of range.
  virtual bool RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache) = 0;
  // The distances between the dust effects of walking and of riding characters.
  virtual void SetDustGap(float gap) = 0;
  virtual void SetHorseDustGap(float gap) = 0;
  // Colours on a 0 to 255 scale.
  virtual void RegisterNameColor(UINT index, UINT red, UINT green, UINT blue) = 0;
  virtual void RegisterTitleColor(UINT index, UINT red, UINT green, UINT blue) = 0;
  virtual void RegisterTitleName(int index, const char* name) = 0;

  // The walk with a callable taking a CInstanceBase& and answering whether to go on.
  template <typename F>
  void ForEachInstance(F&& visit) {
    using Visit = std::remove_reference_t<F>;
    VisitInstances(
        [](CInstanceBase& instance, void* context) { return (*static_cast<Visit*>(context))(instance); },
        const_cast<void*>(static_cast<const void*>(&visit)));
  }
};
