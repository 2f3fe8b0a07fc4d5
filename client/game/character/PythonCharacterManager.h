#pragma once

// Every character in the world: the live ones by VID, and those fading out before they go back to
// the instance pool (the dead list, no longer found by VID). The manager knows the player's own
// character (the main instance), the one the scripts selected and the one under the pointer. Each
// frame it updates, transforms, skins and draws the characters, fades out those farther than
// CHAR_STAGE_VIEW_BOUND + 10 from the main character, and picks the one under the pointer.
//
// It is published as itself, as the lower layers' IAbstractCharacterManager, as the actors'
// IObjectManager (pushed players stop at objects), as the world's IAbstractWorldCharacters (target
// markers and shadows) and as the effect module's IAbstractSelectedCharacter.
//
// The main, selected and picked references never outlive their instance: an instance going back to
// the pool clears every one that still points to it. While an instance fades in the dead list the
// selection may still point to it, and the pick does until the next pick.
//
// Game thread only. The loader's registrations (the class-wide effect, colour and title tables of the
// instances) come from the start-up thread before the select phase joins it; the scripts' own
// registrations and creations join the start-up thread first.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "AbstractCharacterManager.h"
#include "AbstractSelectedCharacter.h"
#include "AbstractWorldCharacters.h"
#include "InstanceBase.h"
#include "ObjectManager.h"
#include "Singleton.h"

class CPythonCharacterManager : public CSingleton<CPythonCharacterManager>,
                                public IAbstractCharacterManager,
                                public IObjectManager,
                                public IAbstractWorldCharacters,
                                public IAbstractSelectedCharacter {
 public:
  enum { POINT_EFFECT_NUM = 255 };
  // Point types ShowPointEffect plays.
  enum { POINT_LEVEL = 1, POINT_SKILL = 25 };

  CPythonCharacterManager();
  ~CPythonCharacterManager() override;

  using CSingleton<CPythonCharacterManager>::ms_singleton;

  // ---- registry
  // A new instance (from the pool) under the VID; null when the VID is live.
  CInstanceBase* RegisterInstance(DWORD vid);
  // Registers and creates; null (with its line) when the VID is live or the creation fails, which
  // leaves no trace. The main character's creation selects it.
  CInstanceBase* CreateInstance(const CInstanceBase::SCreateData& data);
  // At once; an absent VID is traced.
  void DeleteInstance(DWORD vid);
  // Fades out through the dead list and tells the player; an absent VID is nothing.
  void DeleteInstanceByFade(DWORD vid);
  void DeleteAllInstances();
  // Every fading instance goes at once.
  void DestroyDeadInstanceList();
  // Every instance goes and the references with them; the instance pool is freed by the destructor.
  void Destroy() override;

  CInstanceBase* GetInstancePtr(DWORD vid) override;
  CInstanceBase* GetMainInstancePtr() override { return m_pkInstMain; }
  void SetMainInstance(DWORD vid) override;
  void ClearMainInstance() override { m_pkInstMain = nullptr; }
  void VisitInstances(TInstanceVisitor visit, void* context) override;
  // An absent VID is traced and keeps the selection.
  void SelectInstance(DWORD vid);
  CInstanceBase* GetSelectedInstancePtr() { return m_pkInstSelected; }
  bool IsRegisteredVID(DWORD vid) const { return m_kAliveInstMap.count(vid) != 0; }
  bool IsAliveVID(DWORD vid) const { return IsRegisteredVID(vid); }
  bool IsDeadVID(DWORD vid) const;
  size_t GetAliveCount() const { return m_kAliveInstMap.size(); }
  // The VIDs the live characters are kept under, in order (an instance only registered has none of
  // its own yet).
  std::vector<DWORD> GetAliveVIDs() const;
  size_t GetDeadCount() const { return m_kDeadInstList.size(); }
  // "Actor: ", the instances' statistics, "Container - Live %d, Dead %d".
  void GetInfo(std::string* info);

  // ---- per frame (Update, then Deform, then Render)
  void Update() override;
  void UpdateTransform();
  void Deform();
  void Render();
  void RenderShadowMainInstance() override;
  void RenderShadowAllInstances() override;
  void RenderCollision();

  // ---- picking
  bool OLD_GetPickedInstanceVID(DWORD* vid);
  CInstanceBase* OLD_GetPickedInstancePtr() { return m_pkInstPick; }
  // The first live instance in VID order whose defending sphere the pick ray hits; 0xFFFFFFFF for none.
  DWORD PickAll();

  // ---- effects, relations, name tags
  // Slots 0 to 254; false (nothing registered) for a larger index.
  bool RegisterPointEffect(DWORD index, const char* fileName);
  DWORD GetPointEffectID(DWORD index) const { return index < POINT_EFFECT_NUM ? m_adwPointEffect[index] : 0; }
  void ShowPointEffect(DWORD type, DWORD vid) override;
  void InsertPVPKey(DWORD vidA, DWORD vidB) override;
  void RemovePVPKey(DWORD vidA, DWORD vidB) override;
  void ChangeGVG(DWORD guildA, DWORD guildB) override;
  void ChangeGVGList(const std::vector<DWORD>& guildIDs) override;
  void RefreshAllPCTextTail() override;
  void RefreshAllGuildMark() override;
  void RefreshAllCharacterCountryFlags();
  // The settings' display options on the live characters.
  void RefreshAllMobAIFlags();
  void RefreshAllMobLevels();
  void RefreshAllShiningEffects();

  // ---- combat queries
  void AdjustCollisionWithOtherObjects(CActorInstance* actor) override;
  // True (leave the target alone) when the target is missing or dead, or a living player other than
  // the attacker stands within 200 units of it (a player target stands there itself).
  bool CanAttackToTarget(CInstanceBase* attacker, CInstanceBase* target);
  // The automatic hunt's nearest victim within range of center (world axes), in sight of the
  // attacker, never a player (one stands near itself); null when there is none or no physics world.
  CInstanceBase* FindVictim(CInstanceBase* attacker, float range, const D3DXVECTOR3* center, bool includeMonsters,
                            bool includeStones);

  // ---- the world and the effect module
  bool GetCharacterPosition(uint32_t vid, D3DXVECTOR3* pixelPosition) override;
  bool GetSelectedCharacterPixelPosition(D3DXVECTOR3* position) override;

  // ---- what the game connection does to characters (IAbstractCharacterManager)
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
  void ActDualEmotion(CInstanceBase* instance, CInstanceBase* partner, WORD partnerMotion, WORD ownMotion) override;
  bool UseSkill(CInstanceBase* instance, DWORD skill, DWORD motionIndex, DWORD loopCount, bool moving) override;
  void SetEmoticon(CInstanceBase* instance, UINT index) override;
  void AttachSpecialEffect(CInstanceBase* instance, DWORD type) override;
  void CreateSpecialEffect(CInstanceBase* instance, DWORD type) override;
  void CreateIndexedFly(DWORD index, CInstanceBase* shooter, CInstanceBase* target) override;
  void SetFlyTarget(CInstanceBase* shooter, CInstanceBase* target, const D3DXVECTOR3& position, bool add) override;
  void StartFishing(CInstanceBase* instance, float rotation) override;
  void StopFishing(CInstanceBase* instance) override;
  void ReactFishing(CInstanceBase* instance) override;
  void CatchSuccess(CInstanceBase* instance) override;
  void CatchFail(CInstanceBase* instance) override;
  void InsertGVGKey(DWORD guildA, DWORD guildB) override;
  void RemoveGVGKey(DWORD guildA, DWORD guildB) override;
  void InsertDUELKey(DWORD vidA, DWORD vidB) override;
  void ClearPVPKeySystem() override;
  bool RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache) override;
  void SetDustGap(float gap) override;
  void SetHorseDustGap(float gap) override;
  void RegisterNameColor(UINT index, UINT red, UINT green, UINT blue) override;
  void RegisterTitleColor(UINT index, UINT red, UINT green, UINT blue) override;
  void RegisterTitleName(int index, const char* name) override;

 protected:
  // Whether an instance was made (it has a race); an instance only registered does nothing a frame.
  static bool __IsCreated(CInstanceBase& instance);
  // Out of the map into the dead list, fading; the player told.
  void __FadeOut(std::map<DWORD, CInstanceBase*>::iterator entry);
  // Back to the pool, with every reference to it cleared.
  void __DeleteToPool(CInstanceBase* instance);
  void __UpdateDeadInstances();
  void __NEW_Pick();
  void __SetPicked(CInstanceBase* instance);
  void __RenderPass(std::vector<CInstanceBase*>& pass, bool traces);

  CInstanceBase* m_pkInstMain;
  CInstanceBase* m_pkInstPick;
  CInstanceBase* m_pkInstSelected;
  std::map<DWORD, CInstanceBase*> m_kAliveInstMap;
  std::vector<CInstanceBase*> m_kDeadInstList;  // in the order they began to fade
  // Reused every frame: they keep their capacity.
  std::vector<CInstanceBase*> m_kVct_pkInstPicked;
  std::vector<CInstanceBase*> m_kVct_pkInstAliveRender;
  std::vector<CInstanceBase*> m_kVct_pkInstDeadRender;
  struct SPickCandidate {
    CInstanceBase* instance;
    bool isDead;
    float distanceSquared;
  };
  std::vector<SPickCandidate> m_kVct_kPickCandidates;
  DWORD m_adwPointEffect[POINT_EFFECT_NUM];
};
