#pragma once

// One character in the world as the client shows it (a player, a monster, an NPC, a stone, a door, a
// guild building, a warp or a shop entity): the actor that carries its models, motions and physics,
// and what the game knows of it besides: its server identity, its worn parts and horse, the affect
// flags and their effects, the server's movement states waiting for their time, its battle
// bookkeeping and damage numbers, and its name tag.
//
// Created only by the character manager, from a creation record the network registry or the scripts
// fill. It reaches the manager and the player only through IAbstractCharacterManager and
// IAbstractPlayer, and the name tags through IAbstractTextTail; each may be missing.
//
// Positions called pixel positions are in the server's axes (y positive); the actor keeps world axes
// (y negated). Rotations are degrees.
//
// The sources by concern: InstanceBase.cpp (creation, looks, horse, the pool), InstanceBaseMovement.cpp
// (server states, movement, the per-frame cycle, positions, fishing, emotions), InstanceBaseBattle.cpp
// (who attacks whom, searches, attacks, life, damage numbers), InstanceBaseEffect.cpp (affects and
// effects, refine and shining glows) and InstanceBaseRelation.cpp (relations, colours, name tags, the
// PVP key sets).
//
// Game thread only, apart from the class-wide tables noted at their declaration.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ActorInstance.h"
#include "AdvancingCharacter.h"
#include "NetworkActorData.h"
#include "Pool.h"
#include "d3dx9.h"

struct SZididoroEffect;

class CInstanceBase : public IAdvancingCharacter {
 public:
  // ---- numbers the scripts and the network share

  enum {
    AFFECT_TOLV = 0,  // the staff's affect
    AFFECT_INVISIBILITY = 1,
    AFFECT_SPAWN = 2,
    AFFECT_POISON = 3,
    AFFECT_SLOW = 4,
    AFFECT_STUN = 5,
    AFFECT_DUNGEON_READY = 6,
    AFFECT_SHOW_ALWAYS = 7,
    AFFECT_BUILDING_CONSTRUCTION_SMALL = 8,
    AFFECT_BUILDING_CONSTRUCTION_LARGE = 9,
    AFFECT_BUILDING_UPGRADE = 10,
    AFFECT_MOV_SPEED_POTION = 11,
    AFFECT_ATT_SPEED_POTION = 12,
    AFFECT_FISH_MIND = 13,
    AFFECT_JEONGWI = 14,
    AFFECT_GEOMGYEONG = 15,
    AFFECT_CHEONGEUN = 16,
    AFFECT_GYEONGGONG = 17,
    AFFECT_EUNHYEONG = 18,
    AFFECT_GWIGEOM = 19,
    AFFECT_GONGPO = 20,
    AFFECT_JUMAGAP = 21,
    AFFECT_HOSIN = 22,
    AFFECT_BOHO = 23,
    AFFECT_KWAESOK = 24,
    AFFECT_HEUKSIN = 25,
    AFFECT_MUYEONG = 26,
    AFFECT_REVIVE_INVISIBILITY = 27,
    AFFECT_FIRE = 28,
    AFFECT_GICHEON = 29,
    AFFECT_JEUNGRYEOK = 30,
    AFFECT_PABEOP = 32,
    AFFECT_FALLEN_CHEONGEUN = 33,
    AFFECT_WAR_FLAG1 = 35,
    AFFECT_WAR_FLAG2 = 36,
    AFFECT_WAR_FLAG3 = 37,
    AFFECT_CHINA_FIREWORK = 38,
    AFFECT_PREMIUM_SILVER = 39,
    AFFECT_PREMIUM_GOLD = 40,
    AFFECT_RAMADAN_RING = 41,
    AFFECT_KING = 42,
    AFFECT_CHEONUN = 47,
    AFFECT_NUM = 64,
  };

  enum {
    EFFECT_DUST = 0,
    EFFECT_STUN = 1,
    EFFECT_HIT = 2,
    EFFECT_FLAME_ATTACK = 3,
    EFFECT_FLAME_HIT = 4,
    EFFECT_FLAME_ATTACH = 5,
    EFFECT_ELECTRIC_ATTACK = 6,
    EFFECT_ELECTRIC_HIT = 7,
    EFFECT_ELECTRIC_ATTACH = 8,
    EFFECT_SPAWN_APPEAR = 9,
    EFFECT_SPAWN_DISAPPEAR = 10,
    EFFECT_LEVELUP = 11,
    EFFECT_SKILLUP = 12,
    EFFECT_HPUP_RED = 13,
    EFFECT_SPUP_BLUE = 14,
    EFFECT_SPEEDUP_GREEN = 15,
    EFFECT_DXUP_PURPLE = 16,
    EFFECT_CRITICAL = 17,
    EFFECT_PENETRATE = 18,
    EFFECT_BLOCK = 19,
    EFFECT_DODGE = 20,
    EFFECT_FIRECRACKER = 21,
    EFFECT_SPIN_TOP = 22,
    EFFECT_WEAPON = 23,  // 24, 25: the warrior aura, one hand and two hands
    EFFECT_WEAPON_ONEHANDED = 24,
    EFFECT_WEAPON_TWOHANDED = 25,
    EFFECT_AFFECT = 27,  // + affect number
    EFFECT_DEFENSE_WAVE_LASER = 76,
    EFFECT_EMOTICON = 92,  // + emoticon index
    EFFECT_SELECT = 221,
    EFFECT_TARGET = 222,
    EFFECT_EMPIRE = 223,  // + empire
    EFFECT_HORSE_DUST = 228,
    EFFECT_REFINED = 229,
    EFFECT_DAMAGE_TARGET = 256,
    EFFECT_DAMAGE_NOT_TARGET = 257,
    EFFECT_DAMAGE_SELFDAMAGE = 258,
    EFFECT_DAMAGE_SELFDAMAGE2 = 259,
    EFFECT_DAMAGE_POISON = 260,
    EFFECT_DAMAGE_MISS = 261,
    EFFECT_DAMAGE_TARGETMISS = 262,
    EFFECT_DAMAGE_CRITICAL = 263,
    EFFECT_SUCCESS = 264,
    EFFECT_FAIL = 265,
    EFFECT_FR_SUCCESS = 266,
    EFFECT_LEVELUP_ON_14_FOR_GERMANY = 267,
    EFFECT_LEVELUP_UNDER_15_FOR_GERMANY = 268,
    EFFECT_PERCENT_DAMAGE1 = 269,
    EFFECT_PERCENT_DAMAGE2 = 270,
    EFFECT_PERCENT_DAMAGE3 = 271,
    EFFECT_AUTO_HPUP = 272,
    EFFECT_AUTO_SPUP = 273,
    EFFECT_RAMADAN_RING_EQUIP = 274,
    EFFECT_HALLOWEEN_CANDY_EQUIP = 275,
    EFFECT_HAPPINESS_RING_EQUIP = 276,
    EFFECT_LOVE_PENDANT_EQUIP = 277,
    EFFECT_ACCE_SUCESS_ABSORB = 279,
    EFFECT_ACCE_EQUIP = 280,
    EFFECT_ACCE_BACK = 281,
    EFFECT_BOSS = 282,
    EFFECT_TALISMAN_EQUIP_FIRE = 284,
    EFFECT_TALISMAN_EQUIP_ICE = 285,
    EFFECT_TALISMAN_EQUIP_WIND = 286,
    EFFECT_TALISMAN_EQUIP_EARTH = 287,
    EFFECT_TALISMAN_EQUIP_DARK = 288,
    EFFECT_TALISMAN_EQUIP_ELEC = 289,
    EFFECT_VOICE_CHAT = 291,
    EFFECT_NUM = 292,
  };

  enum { EMOTICON_NUM = 128 };

  // Indices of the name colour table.
  enum {
    NAMECOLOR_NORMAL_MOB = 0,  // the colours shown, copied by the empire name mode
    NAMECOLOR_NORMAL_NPC = 1,
    NAMECOLOR_NORMAL_PC = 2,  // + empire 0-4
    NAMECOLOR_MOB = 7,
    NAMECOLOR_NPC = 8,
    NAMECOLOR_PC = 9,  // + empire
    NAMECOLOR_EMPIRE_MOB = 14,
    NAMECOLOR_EMPIRE_NPC = 15,
    NAMECOLOR_EMPIRE_PC = 16,  // + empire
    NAMECOLOR_FUNC = 21,
    NAMECOLOR_PK = 22,
    NAMECOLOR_PVP = 23,
    NAMECOLOR_PARTY = 24,
    NAMECOLOR_WARP = 25,
    NAMECOLOR_WAYPOINT = 26,
    NAMECOLOR_BOSS = 27,
    NAMECOLOR_EXTRA = 31,
    NAMECOLOR_NUM = 41,
  };

  enum { TITLE_NUM = 20, TITLE_NONE = 20 };

  enum {
    PK_MODE_PEACE = 0,
    PK_MODE_REVENGE = 1,
    PK_MODE_FREE = 2,
    PK_MODE_PROTECT = 3,
    PK_MODE_GUILD = 4,
  };

  enum {
    DIR_NORTH = 0,
    DIR_NORTHEAST = 1,
    DIR_EAST = 2,
    DIR_SOUTHEAST = 3,
    DIR_SOUTH = 4,
    DIR_SOUTHWEST = 5,
    DIR_WEST = 6,
    DIR_NORTHWEST = 7,
  };

  // Server state functions.
  enum {
    FUNC_WAIT = 0,
    FUNC_MOVE = 1,
    FUNC_ATTACK = 2,
    FUNC_COMBO = 3,
    FUNC_MOB_SKILL = 4,
    FUNC_EMOTION = 5,
    FUNC_SKILL = 0x80,  // + the skill's motion index
  };

  // Bits of the creation record's state flags.
  enum {
    STATE_FLAG_DEAD = 1u << 0,
    STATE_FLAG_SPAWN = 1u << 1,
    STATE_FLAG_KILLER = 1u << 3,
    STATE_FLAG_PARTY = 1u << 4,
  };

  // ---- records

  // The creation record (in memory only).
  struct SCreateData {
    BYTE m_bType = 0;  // actor type
    DWORD m_dwStateFlags = 0;
    DWORD m_dwEmpireID = 0;
    DWORD m_dwGuildID = 0;
    DWORD m_dwLevel = 0;
    DWORD m_dwVID = 0;
    DWORD m_dwRace = 0;
    DWORD m_dwMovSpd = 0;
    DWORD m_dwAtkSpd = 0;
    LONG m_lPosX = 0;  // map-local, server axes
    LONG m_lPosY = 0;
    FLOAT m_fRot = 0.0f;
    DWORD m_dwArmor = 0;
    DWORD m_dwWeapon = 0;
    DWORD m_dwHair = 0;
    DWORD m_dwAcce = 0;  // + 500 for the glowing sash
    DWORD m_dwMountVnum = 0;
    DWORD m_dwArrow = 0;
    int32_t m_sAlignment = 0;
    int32_t m_alBattleInfo[5] = {0, 0, 0, 0, 0};  // the fifth: title points
    BYTE m_byPKMode = 0;
    CAffectFlagContainer m_kAffectFlags;  // guild walls: a terrain position instead
    std::string m_stName;
    std::string m_stCountryFlag;
    bool m_isMain = false;
  };

  // One server state waiting for its time.
  struct SCommand {
    DWORD m_dwChkTime = 0;  // server-frame milliseconds at which it plays
    DWORD m_dwCmdTime = 0;  // the server's time stamp
    float m_fDstRot = 0.0f;
    UINT m_eFunc = 0;
    UINT m_uArg = 0;
    UINT m_uTargetVID = 0;
    D3DXVECTOR3 m_kPPosDst = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  };

  // One damage number waiting to be shown.
  struct SEffectDamage {
    DWORD damage = 0;
    BYTE flag = 0;  // bit 2 or 3: a miss; bit 5: the critical texture set
    BOOL bSelf = FALSE;
    BOOL bTarget = FALSE;
  };

  // The horse under a rider: its own actor, owned.
  struct SHORSE {
    SHORSE();
    ~SHORSE();
    SHORSE(const SHORSE&) = delete;
    SHORSE& operator=(const SHORSE&) = delete;

    void Create(const D3DXVECTOR3& position, UINT race, UINT hitEffect);
    void Destroy();
    bool IsMounting() const { return m_isMounting; }
    bool CanAttack() const;
    bool IsNewMount() const { return false; }
    void SetMoveSpeed(UINT percent);
    void SetAttackSpeed(UINT percent);
    CActorInstance* GetActorPtr() const { return m_pkActor; }
    CActorInstance& GetActorRef() const { return *m_pkActor; }

    bool m_isMounting = false;
    CActorInstance* m_pkActor = nullptr;
  };

  // The steady clock of the timed effects; tests put their own in.
  typedef std::chrono::steady_clock::time_point (*TSteadyClock)();
  static void SetSteadyClock(TSteadyClock clock);

  // ---- life cycle
  static CInstanceBase* New();
  static void Delete(CInstanceBase* instance);
  static void DestroySystem();
  // "Inst - UC %lu, RC %lu Pool - %zu " appended.
  static void GetInfo(std::string* info);
  static void ResetPerformanceCounter();
  static size_t GetPoolFreeCount() { return ms_kPool.GetFreeCount(); }
  static size_t GetPoolSlotCount() { return ms_kPool.GetSlotCount(); }

  CInstanceBase();
  ~CInstanceBase() override;
  CInstanceBase(const CInstanceBase&) = delete;
  CInstanceBase& operator=(const CInstanceBase&) = delete;

  // Builds the character; false only when the actor rejects the race (the instance is then left
  // half-built for the caller to delete).
  bool Create(const SCreateData& data);
  void Destroy();

  // ---- identity
  void SetInstanceType(int type) { m_GraphicThingInstance.SetActorType(static_cast<UINT>(type)); }
  UINT GetInstanceType() const { return m_GraphicThingInstance.GetActorType(); }
  void SetVirtualID(DWORD vid) { m_GraphicThingInstance.SetVirtualID(vid); }
  DWORD GetVirtualID() { return m_GraphicThingInstance.GetVirtualID(); }
  bool SetRace(DWORD race);
  DWORD GetRace() const { return m_dwRace; }
  DWORD GetVirtualNumber() const { return m_dwVirtualNumber; }
  BYTE GetMonsterInstanceType() const { return m_byMonsterInstanceType; }
  void SetNameString(const char* name, int length);
  const char* GetNameString() const { return m_stName.c_str(); }
  void SetLevel(DWORD level);
  DWORD GetLevel() const { return m_dwLevel; }
  void ChangeGuild(DWORD guildID);
  DWORD GetEmpireID() const { return m_dwEmpireID; }
  DWORD GetGuildID() const { return m_dwGuildID; }
  int GetAlignment() const { return m_sAlignment; }
  void SetAlignment(int alignment);
  void SetBattleInfo(const int32_t values[5]);
  int32_t GetBattleInfo(int index) const { return index >= 0 && index < 5 ? m_alBattleInfo[index] : 0; }
  void SetStateFlags(DWORD flags);
  const char* GetCountry() const { return m_stCountry.c_str(); }
  DWORD GetShape() const { return m_eShape; }

  // ---- looks
  void SetHair(DWORD hair);
  void ChangeHair(DWORD hair);
  void SetArmor(DWORD armor);
  bool ChangeArmor(DWORD armor);
  bool SetWeapon(DWORD weapon);
  void ChangeWeapon(DWORD weapon);
  bool SetAcce(DWORD acce);
  void ChangeAcce(DWORD acce);
  bool SetArrow(DWORD arrow);
  DWORD GetPartData(UINT part) const { return part < CActorInstance::PART_MAX_NUM ? m_awPart[part] : 0; }
  DWORD GetAcceEffectType() const { return m_dwAcceEffectType; }
  const D3DXVECTOR3& GetAcceScale() const { return m_GraphicThingInstance.GetAcceScale(); }
  bool IsWearingDress() const { return m_eShape == 201; }
  bool IsHoldingPickAxe() const;
  void RefreshState(DWORD motionIndex, bool isLoop);
  // Plays the motion once over the current one; the actor's answer (false when it has no such motion).
  bool SetMotionIndex(DWORD motionIndex);

  // ---- horse
  void MountHorse(UINT race);
  void DismountHorse();
  bool IsMountingHorse() const { return m_kHorse.IsMounting(); }
  DWORD GetHorseVnum() const;
  bool IsNewMount() const { return m_kHorse.IsNewMount(); }
  float GetBaseHeight() const;
  bool CanAttackHorseLevel() const;
  CActorInstance* GetHorseActorPtr() const { return m_kHorse.GetActorPtr(); }

  // ---- actor wiring
  void SetEventHandler(CActorInstance::IEventHandler* handler);
  CActorInstance::IEventHandler& GetEventHandlerRef() { return m_GraphicThingInstance.EventHandler(); }
  void NEW_SetOwner(DWORD vid) { m_GraphicThingInstance.SetOwner(vid); }

  // ---- scene
  void RegisterBoundingSphere();
  bool GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum);
  void SetAlwaysRender(bool on) { m_bAlwaysRender = on; }
  bool IsAlwaysRender() const { return m_bAlwaysRender; }
  bool LessRenderOrder(CInstanceBase* other);
  CActorInstance& GetGraphicThingInstanceRef() { return m_GraphicThingInstance; }
  CActorInstance* GetGraphicThingInstancePtr() { return &m_GraphicThingInstance; }
  // The world's questions while advancing: the model's bounding sphere, and the actor's object tests.
  void GetBoundingSphere(D3DXVECTOR3* centre, float* radius) override;
  bool AvoidObject(const CGraphicObjectInstance& object) override;
  bool IsBlockObject(const CGraphicObjectInstance& object) override;
  void BlockMovement() override;

  // ---- server states (InstanceBaseMovement.cpp)
  void PushTCPState(DWORD cmdTime, const D3DXVECTOR3& position, float rotation, UINT func, UINT arg);
  void PushTCPStateExpanded(DWORD cmdTime, const D3DXVECTOR3& position, float rotation, UINT func, UINT arg,
                            UINT targetVID);
  void StateProcess();
  void __EnableChangingTCPState() { m_bEnableTCPState = true; }
  void __DisableChangingTCPState() { m_bEnableTCPState = false; }
  bool IsChangingTCPStateEnabled() const { return m_bEnableTCPState; }
  size_t GetCommandQueueSize() const { return m_kQue_kCmdNew.size(); }
  const std::vector<SCommand>& GetCommandQueue() const { return m_kQue_kCmdNew; }
  int GetNetworkLag() const { return m_nAverageNetworkGap; }
  bool IsGoing() const { return m_isGoing; }

  // ---- per frame
  void Update();
  void Transform();
  void Deform();
  void Render();
  void RenderToShadowMap();
  void RenderTrace();
  void RenderCollision();
  // The fade-out step; false once done.
  bool UpdateDeleting();
  void DeleteBlendOut();

  // ---- movement for the player's input
  bool NEW_Goto(const D3DXVECTOR3& destination, float rotation);
  bool NEW_MoveToDestPixelPositionDirection(const D3DXVECTOR3& destination) override;
  bool NEW_MoveToDestInstanceDirection(CInstanceBase& other);
  bool NEW_MoveToDirection(float rotation);
  void NEW_Stop();
  void EndGoing();
  void StartWalking();
  void EndWalking(float blendTime = 0.15f);
  void EndWalkingWithoutBlending() { EndWalking(0.0f); }
  bool IsWalking() const { return m_GraphicThingInstance.IsMoving(); }
  bool IsWaiting() const { return m_GraphicThingInstance.IsWaiting(); }
  void SetRunMode() { m_GraphicThingInstance.SetRunMode(); }
  void SetWalkMode() { m_GraphicThingInstance.SetWalkMode(); }
  void NEW_SyncPixelPosition(long x, long y) { m_GraphicThingInstance.TEMP_Push(x, y); }

  // ---- positions (server axes)
  void NEW_SetPixelPosition(const D3DXVECTOR3& position);
  void NEW_GetPixelPosition(D3DXVECTOR3* position);
  void NEW_SetSrcPixelPosition(const D3DXVECTOR3& position) { m_GraphicThingInstance.NEW_SetSrcPixelPosition(position); }
  void NEW_SetDstPixelPosition(const D3DXVECTOR3& position) { m_GraphicThingInstance.NEW_SetDstPixelPosition(position); }
  void NEW_SetDstPixelPositionZ(float z) { m_GraphicThingInstance.NEW_SetDstPixelPositionZ(z); }
  const D3DXVECTOR3& NEW_GetCurPixelPositionRef() { return m_GraphicThingInstance.NEW_GetCurPixelPositionRef(); }
  const D3DXVECTOR3& NEW_GetSrcPixelPositionRef() { return m_GraphicThingInstance.NEW_GetSrcPixelPositionRef(); }
  const D3DXVECTOR3& NEW_GetDstPixelPositionRef() override { return m_GraphicThingInstance.NEW_GetDstPixelPositionRef(); }
  // z from the terrain.
  void SCRIPT_SetPixelPosition(float x, float y);
  float NEW_GetAdvancingRotationFromPixelPosition(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

  // ---- rotation
  void SetRotation(float rotation);
  void BlendRotation(float rotation, float blendTime = 0.1f);
  float GetRotation() { return m_GraphicThingInstance.GetRotation(); }
  float GetAdvancingRotation() const { return m_GraphicThingInstance.GetAdvancingRotation(); }
  void SetAdvancingRotation(float rotation);
  void SetDirection(int direction);
  void SetRotationSpeed(float degreesPerSecond) { m_fMaxRotSpd = degreesPerSecond; }
  float GetRotatingSpeed() const { return m_fRotSpd; }
  void NEW_LookAtFlyTarget() { m_GraphicThingInstance.LookAtFlyTarget(); }
  void NEW_LookAtDestPixelPosition(const D3DXVECTOR3& position);
  void NEW_LookAtDestInstance(CInstanceBase& other);

  // ---- speeds and motions
  void SetMoveSpeed(UINT percent);
  void SetAttackSpeed(UINT percent);
  void SetMotionMode(int mode) { m_GraphicThingInstance.SetMotionMode(mode); }
  int GetMotionMode() const { return m_GraphicThingInstance.GetMotionMode(); }
  void SetLoopMotion(WORD index, float blend = 0.1f, float speed = 1.0f);
  void PushOnceMotion(WORD index, float blend = 0.1f, float speed = 1.0f);
  void PushLoopMotion(WORD index, float blend = 0.1f, float speed = 1.0f);
  bool isLock() const { return m_GraphicThingInstance.isLock(); }
  bool IsPushing() const { return m_GraphicThingInstance.IsPushing(); }
  bool IsKnockDown() const { return m_GraphicThingInstance.IsKnockDown(); }
  bool IsActingEmotion() const { return m_GraphicThingInstance.IsActEmotion(); }

  // ---- fishing and emotions
  void StartFishing(float rotation);
  void StopFishing();
  void ReactFishing();
  void CatchSuccess();
  void CatchFail();
  bool GetFishingRot(int* rotation);
  void ActEmotion(DWORD motionIndex);
  // Both characters stop following the server until the emotion plays; they follow again when its
  // state is dropped, when either character goes, or after 10 s at most.
  void ActDualEmotion(CInstanceBase& partner, WORD partnerMotion, WORD ownMotion);
  bool IsWaitingForDualEmotion() const { return m_kDualEmotionWait.waiting; }

  // ---- terrain
  float __GetBackgroundHeight(float x, float y);
  bool __Background_GetWaterHeight(const D3DXVECTOR3& position, float* height);
  bool __Background_IsWaterPixelPosition(const D3DXVECTOR3& position);
  static bool IsWall(DWORD race) { return race >= 14201 && race <= 14204; }

  // ---- render modes
  void SetAlpha(float alpha);
  void SetAddRenderMode() { m_GraphicThingInstance.SetAddRenderMode(); }
  void SetModulateRenderMode() { m_GraphicThingInstance.SetModulateRenderMode(); }
  void SetAddColor(const D3DXCOLOR& colour) { m_GraphicThingInstance.SetAddColor(colour); }
  void RestoreRenderMode() { m_GraphicThingInstance.RestoreRenderMode(); }
  void __SetBlendRenderingMode() { m_GraphicThingInstance.SetBlendRenderMode(); }
  void __SetAlphaValue(float alpha) { m_GraphicThingInstance.SetAlphaValue(alpha); }
  float __GetAlphaValue() const { return m_GraphicThingInstance.GetAlphaValue(); }

  // ---- battle (InstanceBaseBattle.cpp)
  bool IsAttackableInstance(CInstanceBase& other);
  bool IsTargetableInstance(CInstanceBase& other) { return other.CanPickInstance(); }
  bool CanPickInstance();
  bool CanViewTargetHP(CInstanceBase& other);
  bool CanChangeTarget() const { return m_GraphicThingInstance.CanChangeTarget(); }
  bool CanAttack();
  bool CanUseSkill();
  bool CanFishing() const { return m_GraphicThingInstance.CanFishing(); }
  bool CanAct() const { return m_GraphicThingInstance.CanAct(); }
  bool CanMove() const { return m_GraphicThingInstance.CanMove(); }

  float NEW_GetDistanceFromDestInstance(CInstanceBase& other);
  float NEW_GetDistanceFromDestPixelPosition(const D3DXVECTOR3& position);
  float NEW_GetDistanceFromDestInstanceSquared(CInstanceBase& other);
  float GetDistance(CInstanceBase* other);
  float GetDistance(const D3DXVECTOR3& position);
  float CalculateDistanceSq3d(const D3DXVECTOR3& position);
  bool NEW_IsClickableDistanceDestPixelPosition(const D3DXVECTOR3& position);
  bool NEW_IsClickableDistanceDestInstance(CInstanceBase& other);
  float __GetBowRange();

  bool NEW_GetFrontInstance(CInstanceBase** out, float maxDistance);
  bool NEW_GetInstanceVectorInFanRange(float maxDistance, CInstanceBase& target, std::vector<CInstanceBase*>* out);
  bool NEW_GetInstanceVectorInCircleRange(float maxDistance, std::vector<CInstanceBase*>* out);
  void NEW_GetRandomPositionInFanRange(CInstanceBase& target, D3DXVECTOR3* position);
  bool IntersectBoundingBox();
  bool IntersectDefendingSphere() { return m_GraphicThingInstance.IntersectDefendingSphere(); }
  bool IsInSafe();

  bool NEW_Attack();
  bool NEW_Attack(float rotation);
  bool NEW_AttackToDestInstanceDirection(CInstanceBase& target);
  bool NEW_AttackToDestInstanceDirection(CInstanceBase& target, IFlyEventHandler* handler);
  bool NEW_UseSkill(UINT skill, UINT motionIndex, UINT loopCount, bool isMovingSkill);
  void RunNormalAttack(float rotation);
  void RunComboAttack(float rotation, DWORD comboIndex);
  void AttackProcess();
  bool CheckAttacking(CInstanceBase& victim);
  bool CheckAdvancing();
  void SetComboType(UINT type) { m_GraphicThingInstance.SetComboType(static_cast<WORD>(type)); }
  DWORD GetComboIndex() const { return m_GraphicThingInstance.GetComboIndex(); }
  bool IsAttacking() const { return m_GraphicThingInstance.isAttacking(); }
  bool IsUsingSkill() const { return m_GraphicThingInstance.IsUsingSkill(); }
  bool IsUsingMovingSkill() const { return m_GraphicThingInstance.IsUsingMovingSkill(); }
  bool IsBowMode() const { return m_GraphicThingInstance.IsBowMode(); }
  bool IsHandMode() const { return m_GraphicThingInstance.IsHandMode(); }
  bool IsFishingMode() const { return m_GraphicThingInstance.GetMotionMode() == MOTION_MODE_FISHING; }
  DWORD GetLastHitVID() const { return m_dwLastHitVID; }

  void SetFlyTargetInstance(CInstanceBase& target);
  void AddFlyTargetInstance(CInstanceBase& target);
  void AddFlyTargetPosition(const D3DXVECTOR3& position);
  void ClearFlyTargetInstance() { m_GraphicThingInstance.ClearFlyTarget(); }
  bool IsFlyTargetObject() const { return m_GraphicThingInstance.IsFlyTargetObject(); }

  void Die();
  void Revive();
  void Stun();
  void Hide();
  void Show();
  bool IsDead() const { return m_GraphicThingInstance.IsDead(); }
  bool IsStun() const { return m_GraphicThingInstance.IsStun(); }
  bool IsSleep() const { return m_GraphicThingInstance.IsSleep(); }

  void AddDamageEffect(DWORD damage, BYTE flag, BOOL self, BOOL target);
  bool ProcessDamage();
  size_t GetDamageQueueSize() const { return m_DamageQueue.size(); }

  // ---- affects and effects (InstanceBaseEffect.cpp)
  void SetAffectFlagContainer(const CAffectFlagContainer& flags);
  const CAffectFlagContainer& GetAffectFlagContainer() const { return m_kAffectFlagContainer; }
  void SCRIPT_SetAffect(UINT affect, bool isVisible);
  void __SetAffect(UINT affect, bool isVisible);
  bool IsAffect(UINT affect) const { return m_kAffectFlagContainer.IsSet(affect); }
  DWORD HasAffect(DWORD affect);
  void __ClearAffects();
  void SetAutoFarmAffect(bool on);

  // Class-wide: the effect of a type and the bone it hangs on (types up to 291).
  static bool RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache);
  static DWORD GetRegisteredEffectID(UINT type) { return type < EFFECT_NUM ? ms_adwCRCAffectEffect[type] : 0; }
  DWORD __AttachEffect(UINT type);
  void __DetachEffect(DWORD index);
  DWORD AttachSpecialEffect(DWORD type) { return __AttachEffect(type); }
  void CreateSpecialEffect(DWORD type);
  DWORD __EffectContainer_AttachEffect(DWORD type);
  void __EffectContainer_DetachEffect(DWORD type);
  void __EffectContainer_Initialize();
  void __EffectContainer_Destroy();
  const std::map<DWORD, DWORD>& GetEffectContainer() const { return m_kEffectContainer; }
  void RemoveExpiredEffects(DWORD maxAgeMs);
  size_t GetTimedEffectCount() const { return m_mapTimedEffects.size(); }
  void LevelUp() { __AttachEffect(EFFECT_LEVELUP); }
  void SkillUp() { __AttachEffect(EFFECT_SKILLUP); }
  void __AttachEmpireEffect(DWORD empire);
  void __AttachSelectEffect() { __EffectContainer_AttachEffect(EFFECT_SELECT); }
  void __DetachSelectEffect() { __EffectContainer_DetachEffect(EFFECT_SELECT); }
  void __AttachTargetEffect() { __EffectContainer_AttachEffect(EFFECT_TARGET); }
  void __DetachTargetEffect() { __EffectContainer_DetachEffect(EFFECT_TARGET); }
  void AttachWikiAffect(DWORD type);
  void RemoveWikiAffect(DWORD type);
  void ClearWikiAffect();
  const std::vector<std::pair<DWORD, DWORD>>& GetWikiAffects() const { return m_vecWikiEffects; }
  void AddZididoroEffect(const SZididoroEffect& record);
  void RemoveZididoroEffect(const SZididoroEffect& record);
  const std::map<DWORD, DWORD>& GetZididoroEffects() const { return m_kMap_dwZididoroEffect; }
  DWORD GetStoneSmokeEffect() const { return m_dwStoneSmoke; }
  DWORD GetWarriorAuraEffect() const { return m_dwWarriorAuraEffect; }

  void SetEmoticon(UINT emoticon);
  bool IsPossibleEmoticon();
  void SetFishEmoticon() { SetEmoticon(11); }
  static void SetDustGap(float gap) { ms_fDustGap = gap; }
  static void SetHorseDustGap(float gap) { ms_fHorseDustGap = gap; }

  void __GetRefinedEffect(CItemData* item);
  void __GetShiningEffect(CItemData* item);
  void __AttachWeaponShiningEffect(int slot, const char* fileName, const char* partName);
  void __AttachArmorShiningEffect(int slot, const char* fileName, const char* boneName = "Bip01");
  void __ClearWeaponShiningEffect(bool detach = true);
  void __ClearArmorShiningEffect(bool detach = true);
  void __ClearAcceShiningEffect(bool detach = true);
  void __ClearAllShiningEffects();
  void __ClearWeaponRefineEffect();
  void __ClearArmorRefineEffect();
  void __RequestShiningEffectRebuild() { m_bShiningRebuildRequested = true; }
  bool IsShiningRebuildRequested() const { return m_bShiningRebuildRequested; }
  void __RebuildShiningEffects();
  DWORD GetWeaponType();
  DWORD GetShiningArmor() const { return m_dwShiningArmor; }
  // The refine glows: weapon right, weapon left, armour; the armour's extra glows kept with it.
  DWORD GetRefineEffect(int slot) const;
  const std::vector<DWORD>& GetArmorExtraEffects() const { return m_vecArmorExtraEffects; }
  // The twelve shining effects: weapon right 0-2, weapon left 3-5, armour 6-8, sash 9-11.
  DWORD GetShiningEffect(int slot) const;

  // ---- relations (InstanceBaseRelation.cpp)
  bool IsPC() const { return m_GraphicThingInstance.IsPC(); }
  bool IsNPC() const { return m_GraphicThingInstance.IsNPC(); }
  bool IsEnemy() const { return m_GraphicThingInstance.IsEnemy(); }
  bool IsStone() const { return m_GraphicThingInstance.IsStone(); }
  bool IsStoneV2() const { return m_GraphicThingInstance.IsStoneV2(); }
  bool IsWarp() const { return m_GraphicThingInstance.IsWarp(); }
  bool IsDoor() const { return m_GraphicThingInstance.IsDoor(); }
  bool IsBuilding() { return m_GraphicThingInstance.IsBuilding(); }
  bool IsObject() const { return m_GraphicThingInstance.IsObject(); }
  bool IsPoly() const { return m_GraphicThingInstance.IsPoly(); }
  bool IsGoto() const { return m_GraphicThingInstance.IsGoto(); }
  bool IsGuildWall() const { return IsWall(m_dwRace); }
  bool IsFlag() const { return m_dwRace >= 20035 && m_dwRace <= 20037; }
  bool IsResource() const;
  bool IsShops() const { return m_dwRace >= 30000 && m_dwRace <= 30007; }
  bool IsPet() const;
  bool IsMount() const;
  bool IsBoss();
  static bool IsBuffNPC(DWORD vid);
  bool IsBuffNPC() { return IsBuffNPC(GetVirtualID()); }
  bool IsGameMaster() const { return IsAffect(AFFECT_TOLV); }
  bool IsKING() const { return IsAffect(AFFECT_KING); }
  bool IsInvisibility();
  bool IsPartyMember() const { return m_isPartyMember; }
  bool IsKiller() const { return m_isKiller; }
  static bool IsMountRace(DWORD race);
  static bool IsWarInsigniaMap();
  static bool IsChampionsLeague();
  static bool IsMapaGuerras();

  bool IsSameEmpire(CInstanceBase& other);
  bool IsPVPInstance(CInstanceBase& other);
  // The keys each pair set holds at most: far above the fights of a map, and a whole list of guild
  // wars or a duel's VIDs in one packet (8,191 and 16,383 at most) fits. A new key past it is refused,
  // traced once a set until ClearPVPKeySystem.
  static constexpr size_t kMaxPairKeys = 16384;
  static void InsertPVPKey(DWORD a, DWORD b);
  static void InsertPVPReadyKey(DWORD a, DWORD b);
  static void RemovePVPKey(DWORD a, DWORD b);
  static void InsertGVGKey(DWORD a, DWORD b);
  static void RemoveGVGKey(DWORD a, DWORD b);
  static void InsertDUELKey(DWORD a, DWORD b);
  static bool __FindPVPKey(DWORD a, DWORD b);
  static bool __FindPVPReadyKey(DWORD a, DWORD b);
  static bool __FindGVGKey(DWORD a, DWORD b);
  static bool __FindDUELKey(DWORD a, DWORD b);
  static DWORD __GetPVPKey(DWORD a, DWORD b);
  static void ClearPVPKeySystem();
  void SetPKMode(BYTE mode);
  BYTE GetPKMode() const { return m_byPKMode; }
  void SetDuelMode(DWORD mode) { m_dwDuelMode = mode; }
  DWORD GetDuelMode() const { return m_dwDuelMode; }
  UINT GetAlignmentGrade() const;
  UINT GetNameplateTitleGrade() const;

  UINT GetNameColorIndex();
  const D3DXCOLOR& GetNameColor();
  static const D3DXCOLOR& GetIndexedNameColor(UINT index);
  static const D3DXCOLOR& GetTitleColor(UINT grade);
  static void SetEmpireNameMode(bool on);
  static bool IsEmpireNameMode();
  static bool RegisterNameColor(UINT index, UINT r, UINT g, UINT b);
  static bool RegisterTitleColor(UINT index, UINT r, UINT g, UINT b);
  static bool RegisterTitleName(int index, const char* name);
  static DWORD ColorToArgb(const D3DXCOLOR& colour);

  void AttachTextTail();
  void DetachTextTail();
  bool IsTextTailAttached() const { return m_dwTextTailAttached != 0; }
  void RefreshTextTail();
  void RefreshTextTailTitle() { RefreshTextTail(); }
  void UpdateTextTailLevel(DWORD level);
  void UpdateCountryFlagTextTail();
  void MobInfoAiFlagRefresh();
  void MobInfoLevelRefresh();

  void OnSelected();
  void OnUnselected();
  void OnTargeted();
  void OnUntargeted();

  // ---- class-wide
  static DWORD ms_dwUpdateCounter;
  static DWORD ms_dwRenderCounter;
  static DWORD ms_dwDeformCounter;
  // Written by the start-up thread before the select phase joins it, and by the game thread after.
  static DWORD ms_adwCRCAffectEffect[EFFECT_NUM];
  static std::string ms_astAffectEffectAttachBone[EFFECT_NUM];
  static float ms_fDustGap;
  static float ms_fHorseDustGap;

 protected:
  // The actor with the event reports a character makes itself.
  class CActor : public CActorInstance {
   public:
    IEventHandler& EventHandler() { return __GetEventHandlerRef(); }
    void ReportStop() { __OnStop(); }
    void ReportMoving() { __OnMoving(); }
    void ReportWaiting() { __OnWaiting(); }
    const D3DXVECTOR3& GetAcceScale() const { return m_v3AcceScale; }
    void ReportUseSkill(UINT motionIndex, UINT loopCount, bool moving) { __OnUseSkill(motionIndex, loopCount, moving); }
    void ReportSetAffect(UINT affect) { __OnSetAffect(affect); }
    void ReportResetAffect(UINT affect) { __OnResetAffect(affect); }
    void ReportClearAffects() { __OnClearAffects(); }
  };

  // A two-character emotion waiting to be played, kept on both characters.
  struct SDualEmotionWait {
    bool waiting = false;
    DWORD partnerVID = 0;
    DWORD untilMs = 0;        // server-frame ms
    bool mainInvolved = false;  // the player's own character is one of the two
  };

  // The function kept for the end of a walk.
  struct SMoveAfterFunc {
    UINT eFunc = 0;
    UINT uArg = 0;
    UINT uArgExpanded = 0;  // the emotion's partner
    D3DXVECTOR3 kPosDst = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  };

  void __Initialize();
  void __InitializeRotationSpeed();
  // Create's steps, in their order: type, race (false: refused), VID, name and the main flag; the
  // place on the ground and the horse; the worn parts; level, empire, guild, rotation, alignment,
  // battle values, PK mode, speeds and the table's scale; the fade-in, affects and first motion;
  // the empire mark, bounding sphere, name tag, state flags, hit effect, colour and culling; the
  // server's effects, the saddle, the guild flag's image and the staff's view of the invisible.
  bool __Create_SetIdentity(const SCreateData& data);
  void __Create_Place(const SCreateData& data);
  void __Create_Dress(const SCreateData& data);
  void __Create_SetState(const SCreateData& data);
  void __Create_Appear(const SCreateData& data);
  void __Create_Mark(const SCreateData& data);
  void __Create_Finish(const SCreateData& data);
  void __Create_SetName(const SCreateData& data);
  void __Create_SetWarpName(const SCreateData& data);
  bool __IsMainInstance();
  CInstanceBase* __GetMainInstancePtr();
  CInstanceBase* __FindInstancePtr(DWORD vid);
  static bool __IsScaleExemptRace(DWORD race);
  void __AttachHorseSaddle();
  void __DetachHorseSaddle();
  bool __IsInvisibleToMain();
  bool __CanRender();

  // movement
  bool __IsSyncing() const;
  void __EnableSkipCollision();
  void __DisableSkipCollision() { m_GraphicThingInstance.DisableSkipCollision(); }
  // Queues a state: never later than 10 s after the server frame, at most 256 waiting.
  void __PushCommand(SCommand command);
  void __SetMovingFunction(const SCommand& command);
  // A state played where its character stands, at once (near enough) or at the end of its walk.
  void __PlayStateHere(UINT func, UINT arg, float rotation, const D3DXVECTOR3& position, DWORD partnerVID,
                       bool afterWalk);
  void __ProcessFunctionEmotion(DWORD motion, DWORD partnerVID, const D3DXVECTOR3& position);
  // Both characters of a waiting two-character emotion follow the server again, and the player
  // leaves its emotion when it was one of them.
  void __EndDualEmotionWait();
  // The emotion state is gone unplayed.
  void __DropEmotionState(UINT func) {
    if (func == FUNC_EMOTION) __EndDualEmotionWait();
  }
  // The walk toward a state's position, the turn toward the advancing rotation and the dust.
  void MovementProcess();
  // Arrival at the end of a walk; false when the main character's emotion took the frame's step.
  bool __FollowWalk();
  void __TurnTowardAdvancingRotation();
  void __LeaveDust();
  void __Push(int x, int y);
  void __SetFishingPosition(float rotation);

  // battle
  float __DistanceSquaredTo(const D3DXVECTOR3& position);
  float __GetSignedBearing(const D3DXVECTOR3& to);
  bool __CheckDynamicCollisionWithOtherCharacters();
  bool __IsStepBlocked(const D3DXVECTOR3& point);
  void __NotifyHuntBlocked();

  // effects
  void __AttachEffectToArmours();
  void __Assassin_SetEunhyeongAffect(bool on);
  void __Warrior_SetGeomgyeongAffect(bool on);
  void __DetachArmorExtraEffects();
  DWORD __AttachEffectOnBone(UINT type, const char* bone);

  static std::chrono::steady_clock::time_point __SteadyNow();

  // ---- state, in the order of the class's record
  std::map<DWORD, DWORD> m_kMap_dwZididoroEffect;
  SHORSE m_kHorse;
  DWORD m_dwTextTailAttached;
  std::string m_stName;
  DWORD m_awPart[CActorInstance::PART_MAX_NUM];
  std::string m_stCountry;
  DWORD m_dwLevel;
  DWORD m_dwEmpireID;
  DWORD m_dwGuildID;
  CAffectFlagContainer m_kAffectFlagContainer;
  DWORD m_adwCRCAffectEffect[AFFECT_NUM];
  bool m_bShiningRebuildRequested;
  DWORD m_dwShiningArmor;
  std::map<DWORD, DWORD> m_kEffectContainer;
  DWORD m_dwStoneSmoke;
  BYTE m_byMonsterInstanceType;
  DWORD m_eShape;
  DWORD m_dwRace;
  DWORD m_dwVirtualNumber;
  int32_t m_sAlignment;
  int32_t m_alBattleInfo[5];
  BYTE m_byPKMode;
  bool m_isKiller;
  bool m_isPartyMember;
  // movement and rotation
  int m_eRotatingDirection;
  int m_nAverageNetworkGap;  // the lag estimate, ms
  DWORD m_dwLastMovementTime;
  bool m_isGoing;
  D3DXVECTOR3 m_kPPosDust;
  SMoveAfterFunc m_kMovAfterFunc;
  float m_fDstRot;  // the rotation kept for the end of a walk
  float m_fRotSpd;
  float m_fMaxRotSpd;
  bool m_bEnableTCPState;
  SDualEmotionWait m_kDualEmotionWait;
  // battle
  DWORD m_dwLastHitVID;
  DWORD m_dwSelfDamageToggle;
  // refine and shining glows
  DWORD m_swordRefineEffectRight;
  DWORD m_swordRefineEffectLeft;
  DWORD m_armorRefineEffect;
  std::vector<DWORD> m_vecArmorExtraEffects;  // the listed armours' extra glows, kept with the refine glow
  DWORD m_dwAcceEffectType;  // 0 or EFFECT_ACCE_BACK
  DWORD m_dwAcceValue;       // the sash value last asked for; 0xFFFFFFFF when none may be worn
  DWORD m_weaponShiningEffects[2][3];
  DWORD m_armorShiningEffects[3];
  DWORD m_acceShiningEffects[3];

  CActor m_GraphicThingInstance;

  std::vector<SCommand> m_kQue_kCmdNew;  // in arrival order
  std::deque<SEffectDamage> m_DamageQueue;

  DWORD m_dwWarriorAuraEffect;
  DWORD m_dwDuelMode;
  DWORD m_dwEmoticonTime;
  DWORD m_dwEmoticonEffect;  // the index of the last emoticon shown
  bool m_bEmoticonShown;
  std::vector<std::pair<DWORD, DWORD>> m_vecWikiEffects;
  bool m_bAlwaysRender;
  std::map<DWORD, std::chrono::steady_clock::time_point> m_mapTimedEffects;

  static CDynamicPool<CInstanceBase> ms_kPool;
  static TSteadyClock ms_pfnSteadyClock;
};

// The name and title colour tables, the title names and the name mode: filled by the start-up
// thread before the select phase joins it (the loader's registrations), by the game thread after.
extern D3DXCOLOR g_akD3DXClrName[CInstanceBase::NAMECOLOR_NUM];
extern D3DXCOLOR g_akD3DXClrTitle[CInstanceBase::TITLE_NUM];
extern std::map<int, std::string> g_TitleNameMap;
extern bool g_isEmpireNameMode;

// The pair sets of fights: PVP ready and PVP (VIDs), guild wars (guild ids), duels (VIDs). Keys do not
// depend on the order of the pair; each set holds at most CInstanceBase::kMaxPairKeys. Game thread only.
extern std::set<DWORD> g_kSet_dwPVPReadyKey;
extern std::set<DWORD> g_kSet_dwPVPKey;
extern std::set<DWORD> g_kSet_dwGVGKey;
extern std::set<DWORD> g_kSet_dwDUELKey;
