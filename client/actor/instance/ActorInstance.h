#pragma once

// The animated body under every character, monster, NPC, horse, door, building, stone and tree: a thing
// instance built from its race (shape, hair, parts and their levels of detail) that plays a queue of
// blended motions with random variants, turns, walks by the root motion of its animations, slides out of
// pushes, keeps out of objects and other actors, rides a horse, dies and revives, carries attached
// effects and is the target of projectiles. It knows nothing of the network, the player or the scripts:
// it reports through its event handler and asks the world only through IPhysicsWorld, IObjectManager,
// IBackground and IFlyEventHandler, any of which may be missing.
//
// Positions are kept in world axes (y negated against the server's); the pixel-position copies are in
// server axes. Angles are degrees; motion times are seconds of the actor's own clock (the thing
// instance's local time).
//
// The sources by topic: ActorInstance.cpp (life cycle, race, shape and parts, events),
// ActorInstanceMotion.cpp (the motion queue), ActorInstanceMotionEvent.cpp (frame stepping),
// ActorInstanceRotation.cpp and ActorInstancePosition.cpp (turning, positions, movement),
// ActorInstancePhysics.cpp (pushes), ActorInstanceCollision.cpp (collision shapes and tests),
// ActorInstanceBattle.cpp (life states, gates, shaking), ActorInstanceAttach.cpp (attached effects,
// weapon traces, fly targets), ActorInstanceRender.cpp (alpha and render-mode state),
// ActorInstanceCombo.cpp (attack inputs and combos), ActorInstanceHit.cpp (hit tests, what a hit does,
// the victims' reactions), ActorInstanceEvent.cpp (what each motion event does at its frame),
// ActorInstanceItem.cpp (worn weapons and sashes, their trails, showing attached effects),
// ActorInstanceFlyTarget.cpp (turning to the target) and ActorInstanceDraw.cpp (drawing by render mode,
// shadows, debug shapes).
//
// Game thread only. Actors are pooled by their owners and reused through Destroy.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "ActorInstanceInterface.h"
#include "BackgroundInterface.h"
#include "CollisionData.h"
#include "FlyEventHandler.h"
#include "FlyTarget.h"
#include "MotionEvent.h"
#include "MotionKey.h"
#include "PhysicsObject.h"
#include "RaceData.h"
#include "RaceDataRecords.h"
#include "RaceMotionData.h"
#include "Timer.h"
#include "d3dx9.h"

class CAttributeInstance;
class CGraphicObjectInstance;
class CItemData;
class CSpeedTreeWrapper;
class CWeaponTrace;

// Whether the moving spheres touch: a box test, then the closest points of the two swept segments.
bool DetectCollisionDynamicSphereVSDynamicSphere(const CDynamicSphereInstance& a,
                                                 const CDynamicSphereInstance& b);
// The same test on vertical cylinders: heights are ignored.
bool DetectCollisionDynamicZCylinderVSDynamicZCylinder(const CDynamicSphereInstance& a,
                                                       const CDynamicSphereInstance& b);

class CActorInstance : public IActorInstance, public IFlyTargetableObject {
 public:
  // What the actor reports. The character instance installs the empty handler until it has its own
  // (the player's, which sends the reports to the server).
  class IEventHandler {
   public:
    // A position in server axes and a rotation in degrees.
    struct SState {
      D3DXVECTOR3 kPPosSelf = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
      float fAdvRotSelf = 0.0f;
    };

    // One handler shared by every actor, whose operations do nothing.
    static IEventHandler* GetEmptyPtr();

    IEventHandler() = default;
    virtual ~IEventHandler() = default;
    IEventHandler(const IEventHandler&) = delete;
    IEventHandler& operator=(const IEventHandler&) = delete;

    virtual void OnSyncing(const SState& state) = 0;
    virtual void OnWaiting(const SState& state) = 0;
    virtual void OnMoving(const SState& state) = 0;
    virtual void OnMove(const SState& state) = 0;
    virtual void OnStop(const SState& state) = 0;
    virtual void OnWarp(const SState& state) = 0;
    virtual void OnSetAffect(UINT affect) = 0;
    virtual void OnResetAffect(UINT affect) = 0;
    virtual void OnClearAffects() = 0;
    virtual void OnAttack(const SState& state, WORD motionIndex) = 0;
    virtual void OnUseSkill(const SState& state, UINT motionIndex, UINT loopCount) = 0;
    virtual void OnHit(UINT skill, CActorInstance& victim, BOOL sendFlag) = 0;
    virtual void OnChangeShape() = 0;
  };

  enum EType {
    TYPE_ENEMY = 0,
    TYPE_NPC = 1,
    TYPE_STONE = 2,
    TYPE_WARP = 3,
    TYPE_DOOR = 4,
    TYPE_BUILDING = 5,
    TYPE_PC = 6,
    TYPE_POLY = 7,
    TYPE_HORSE = 8,
    TYPE_GOTO = 9,
    TYPE_OBJECT = 10,
  };

  enum EMotionPushType {
    MOTION_TYPE_NONE = 0,
    MOTION_TYPE_ONCE = 1,
    MOTION_TYPE_LOOP = 2,
  };

  enum ERenderMode {
    RENDER_MODE_DIFFUSE = 0,
    RENDER_MODE_BLEND = 1,
    RENDER_MODE_ADD = 2,
    RENDER_MODE_MODULATE = 3,
  };

  // Model parts of a character.
  enum EPart {
    PART_MAIN = 0,
    PART_WEAPON = 1,
    PART_HEAD = 2,
    PART_WEAPON_LEFT = 3,
    PART_HAIR = 4,
    PART_ACCE = 5,
    PART_MAX_NUM = 6,
  };

  // Life types of an attached effect.
  enum EAttachingEffectLife {
    EFFECT_LIFE_WITH_TIME = 0,    // removed at its end time
    EFFECT_LIFE_WITH_MOTION = 1,  // follows its bone while the effect lives
    EFFECT_LIFE_INFINITE = 2,     // left alone
  };

  // One queued motion.
  struct SReservingMotionNode {
    int iMotionType = MOTION_TYPE_NONE;
    float fStartTime = 0.0f;  // actor local time
    float fBlendTime = 0.0f;
    float fDuration = 0.0f;  // as the motion states it, not divided by the speed
    float fSpeedRatio = 1.0f;
    MOTION_KEY dwMotionKey = 0;
  };

  // The motion playing now.
  struct SCurrentMotionNode {
    int iMotionType = MOTION_TYPE_NONE;
    MOTION_KEY dwMotionKey = 0;
    DWORD dwcurFrame = 0;
    DWORD dwFrameCount = 0;
    float fStartTime = 0.0f;
    float fEndTime = 0.0f;
    float fSpeedRatio = 0.0f;
    int iLoopCount = 0;  // -1 endless
    UINT uSkill = 0;     // 0 when the motion is no skill
  };

  struct SSetMotionData {
    MOTION_KEY dwMotKey = 0;
    float fSpeedRatio = 1.0f;
    float fBlendTime = 0.0f;
    int iLoopCount = 0;  // 1 for a once motion, 0 for an endless loop
    UINT uSkill = 0;
  };

  // A collision shape bound to the actor.
  struct SCollisionPointInstance {
    const NRaceData::SCollisionData* c_pCollisionData = nullptr;
    BOOL isAttached = FALSE;
    DWORD dwModelIndex = 0;
    DWORD dwBoneIndex = 0;
    std::vector<CDynamicSphereInstance> SphereInstanceVector;
  };
  typedef std::vector<SCollisionPointInstance> TCollisionPointInstanceList;

  // Victims by address, each with the local time until which it is not hit again. The addresses are
  // compared, never followed: a victim destroyed in mid-motion leaves a harmless key. Clearing keeps the
  // storage, so an actor that keeps fighting allocates nothing for its victims once warmed up.
  class CHittedInstanceMap {
   public:
    // The time of a recorded victim, or null.
    const float* Find(const CActorInstance* victim) const {
      const auto it =
          std::lower_bound(m_victims.begin(), m_victims.end(), victim, std::less<const CActorInstance*>());
      return it != m_victims.end() && *it == victim ? &m_until[static_cast<size_t>(it - m_victims.begin())]
                                                    : nullptr;
    }
    // A victim recorded before keeps its first time.
    void Insert(const CActorInstance* victim, float until);
    size_t size() const { return m_victims.size(); }
    bool empty() const { return m_victims.empty(); }
    void clear() {
      m_victims.clear();
      m_until.clear();
    }

   private:
    // The addresses apart from their times: a look-up reads addresses only.
    std::vector<const CActorInstance*> m_victims;
    std::vector<float> m_until;
  };
  typedef CHittedInstanceMap THittedInstanceMap;

  // The victims of each hit window of the running attack, by the window's record.
  class CHitDataMap {
   public:
    // The window's victims, added empty when the window has none yet.
    CHittedInstanceMap& operator[](const NRaceData::SHitData* hitData);
    const CHittedInstanceMap* Find(const NRaceData::SHitData* hitData) const {
      for (size_t i = 0; i < m_used; ++i)
        if (m_entries[i].first == hitData) return &m_entries[i].second;
      return nullptr;
    }
    // Windows with a victim list.
    size_t size() const { return m_used; }
    bool empty() const { return m_used == 0; }
    // Every list emptied; their storage stays for the next attack.
    void clear();

   private:
    std::vector<std::pair<const NRaceData::SHitData*, CHittedInstanceMap>> m_entries;
    size_t m_used = 0;
  };
  typedef CHitDataMap THitDataMap;

  // The running splash attack of a skill.
  struct SSplashArea {
    BOOL isEnableHitProcess = TRUE;
    UINT uSkill = 0;
    MOTION_KEY MotionKey = 0;
    float fDisappearingTime = 0.0f;  // actor local time
    const NMotionEvent::SMotionEventDataAttack* c_pAttackingEvent = nullptr;
    std::vector<CDynamicSphereInstance> SphereInstanceVector;
    // Each victim is hit once by an area.
    CHittedInstanceMap HittedInstanceMap;
  };

  struct TAttachingEffect {
    DWORD dwEffectIndex = 0;
    int iBoneIndex = -1;  // -1: the actor's origin
    DWORD dwModelIndex = 0;
    D3DXMATRIX matTranslation;
    BOOL isAttaching = FALSE;
    int iLifeType = EFFECT_LIFE_WITH_MOTION;
    DWORD dwEndTime = 0;  // game clock milliseconds
  };

  // Where the actor's random numbers come from: random() for motion variants, rand() for hit shaking.
  // Tests feed their own; null restores the C library's.
  typedef long (*TVariantRandom)();
  typedef int (*TShakeRandom)();
  static void SetRandomSources(TVariantRandom variant, TShakeRandom shake);

  CActorInstance();
  ~CActorInstance() override;

  // ---- life cycle and identity (ActorInstance.cpp)
  // Back to the state after construction; fly targets aiming at it become position targets.
  void Destroy();
  // Class-wide clean-up at shutdown: actors keep nothing class-wide.
  static void DestroySystem();

  bool SetRace(DWORD race);
  DWORD GetRace() const { return m_eRace; }
  void SetShape(DWORD shape, float specular = 0.0f);
  DWORD GetShape() const { return m_eShape; }
  void SetHair(DWORD hair, float specular = 0.0f);
  DWORD GetHair() const { return m_eHair; }
  // The shape's first texture replaced by an image (a guild's symbol on its buildings).
  void ChangeMaterial(const char* imageFileName);
  // Rebuilds the collision shapes and the worn items' effects.
  void RefreshActorInstance();
  CRaceData* GetRaceDataPointer() const { return m_pkCurRaceData; }

  void SetVirtualID(DWORD vid) { m_dwSelfVID = vid; }
  uint32_t GetVirtualID() override { return m_dwSelfVID; }
  void SetOwner(DWORD ownerVid);
  DWORD GetOwnerVID() const { return m_dwOwnerVID; }
  float GetOwnerBaseTime() const { return m_fOwnerBaseTime; }
  void SetActorType(UINT type) { m_eActorType = type; }
  UINT GetActorType() const { return m_eActorType; }
  void SetMainInstance() { m_isMain = TRUE; }
  bool IsMainInstance() const { return m_isMain != 0; }
  // Null gives the empty handler.
  void SetEventHandler(IEventHandler* handler);
  float GetHeight();
  // Rides the horse from here on (null dismounts). An actor never rides itself nor a horse that leads
  // back to it (refused, traced).
  void MountHorse(CActorInstance* horse);
  CActorInstance* GetHorseActorPointer() const { return m_pkHorse; }

  bool IsEnemy() const { return m_eActorType == TYPE_ENEMY; }
  bool IsNPC() const { return m_eActorType == TYPE_NPC; }
  bool IsStone() const { return m_eActorType == TYPE_STONE; }
  bool IsStoneV2() const { return IsStone() || m_eRace == 11505; }
  bool IsWarp() const { return m_eActorType == TYPE_WARP; }
  bool IsDoor() const { return m_eActorType == TYPE_DOOR || m_eRace == 20494; }
  bool IsBuilding() override { return m_eActorType == TYPE_BUILDING; }
  bool IsPC() const { return m_eActorType == TYPE_PC; }
  bool IsPoly() const { return m_eActorType == TYPE_POLY || (m_eActorType == TYPE_PC && m_eRace > 7); }
  bool IsGoto() const { return m_eActorType == TYPE_GOTO; }
  bool IsObject() const { return m_eActorType == TYPE_OBJECT; }
  bool IsZididoroEgg() const { return m_eRace == 20497; }
  bool IsTree() const { return m_pkTree != nullptr; }

  // ---- the motion queue (ActorInstanceMotion.cpp)
  void PushMotion(EMotionPushType type, MOTION_KEY key, float blend, float speed = 1.0f);
  bool PushOnceMotion(UINT index, float blend = 0.1f, float speed = 1.0f);
  bool PushLoopMotion(UINT index, float blend = 0.1f, float speed = 1.0f);
  bool InterceptMotion(EMotionPushType type, WORD index, float blend = 0.1f, UINT skill = 0,
                       float speed = 1.0f);
  bool InterceptOnceMotion(UINT index, float blend = 0.1f, UINT skill = 0, float speed = 1.0f);
  bool InterceptLoopMotion(UINT index, float blend = 0.1f);
  bool SetLoopMotion(UINT index, float blend = 0.1f, float speed = 1.0f);
  void SetMotionMode(int mode);
  int GetMotionMode() const { return m_wcurMotionMode; }
  void SetMotionLoopCount(int count) { m_kCurMotNode.iLoopCount = count; }
  void Stop(float blend = 0.15f);
  void SetSleep(bool sleep);
  void MotionProcess(BOOL isPC);
  void HORSE_MotionProcess(BOOL isPC);
  // The duration of a key's animation; 0 (traced) when the key has none.
  float GetMotionDuration(MOTION_KEY key);

  const SCurrentMotionNode& GetCurrentMotionNode() const { return m_kCurMotNode; }
  const std::deque<SReservingMotionNode>& GetReservedMotions() const { return m_MotionDeque; }
  CRaceMotionData* GetCurrentMotionData() const { return m_pkCurRaceMotionData; }

  bool IsUsingSkill() const;
  bool IsUsingMovingSkill() const { return m_kCurMotNode.uSkill == kMovingSkillIndex; }
  bool IsFishing() const;
  bool CanCancelSkill() const;
  bool isLock() const;
  bool IsActEmotion() const;
  bool IsWaiting() const { return __IsWaitMotion(); }
  bool IsMoving() const { return __IsMoveMotion(); }
  bool IsKnockDown() const { return __IsKnockDownMotion(); }
  bool IsAttacked() const;

  // ---- rotation (ActorInstanceRotation.cpp)
  void SetRotation(float rotation);
  void BlendRotation(float target, float duration = 0.1f);
  void SetAdvancingRotation(float rotation);
  void SetXYRotation(float x, float y);
  void RotationProcess();
  void LookAt(float x, float y);
  void LookAt(CActorInstance* other);
  float GetRotation() override { return m_rotation; }
  float GetTargetRotation() const { return m_rotEnd; }
  float GetAdvancingRotation() const { return m_fAdvancingRotation; }

  // ---- positions and movement (ActorInstancePosition.cpp)
  // World axes.
  void SetPixelPosition(const D3DXVECTOR3& position);
  // Server axes.
  void SetCurPixelPosition(const D3DXVECTOR3& position);
  void GetPixelPosition(D3DXVECTOR3* position) override;
  const D3DXVECTOR3& NEW_GetCurPixelPositionRef();
  void NEW_SetSrcPixelPosition(const D3DXVECTOR3& position) { m_kPPosSrc = position; }
  void NEW_SetDstPixelPosition(const D3DXVECTOR3& position) { m_kPPosDst = position; }
  void NEW_SetDstPixelPositionZ(float z) { m_kPPosDst.z = z; }
  void NEW_SetAtkPixelPosition(const D3DXVECTOR3& position) { m_kPPosAtk = position; }
  const D3DXVECTOR3& NEW_GetSrcPixelPositionRef() const { return m_kPPosSrc; }
  const D3DXVECTOR3& NEW_GetDstPixelPositionRef() const { return m_kPPosDst; }
  const D3DXVECTOR3& NEW_GetAtkPixelPositionRef() const { return m_kPPosAtk; }
  const D3DXVECTOR3& NEW_GetLastPixelPositionRef();

  void AccumulationMovement();
  void PhysicsProcess();
  void INSTANCEBASE_Transform();
  void INSTANCEBASE_Deform();
  bool IsMovement() const;
  void BlockMovement();
  const D3DXVECTOR3& GetMovementVectorRef() const;
  void SetWalkMode();
  void SetRunMode();
  bool IsWalkMode() const { return m_isWalking != 0; }
  void Move();
  void SetMoveSpeed(float speed);
  float GetMoveSpeed() const { return m_fMovSpd; }
  void SetAttackSpeed(float speed) { m_fAtkSpd = speed; }
  float __GetAttackSpeed() const { return m_fAtkSpd; }
  void SetReachScale(float scale) { m_fReachScale = scale; }
  float __GetReachScale() const { return m_fReachScale; }
  // The material colour from the ground's shadow, kept on the horse too; the alpha byte stays.
  void SetMaterialColor(DWORD argb);
  DWORD GetMaterialColor() const { return m_dwMtrlColor; }
  // Rebuilds the object's collision and height data after the transform changed.
  void UpdateAttribute();

  // ---- pushes (ActorInstancePhysics.cpp)
  // A push to a position the server sends (server axes).
  void TEMP_Push(int x, int y);
  void SetBlendingPosition(const D3DXVECTOR3& position, float duration = 1.0f);
  void ResetBlendingPosition();
  void GetBlendingPosition(D3DXVECTOR3* position);
  bool IsPushing() const { return m_PhysicsObject.isBlending(); }
  CPhysicsObject& GetPhysicsObject() { return m_PhysicsObject; }

  // ---- collision (ActorInstanceCollision.cpp)
  bool CreateCollisionInstancePiece(DWORD part, const NRaceData::SAttachingData* attaching,
                                    SCollisionPointInstance* out);
  void UpdatePointInstance();
  void UpdateAdvancingPointInstance();
  void AdjustDynamicCollisionMovement(const CActorInstance* other);
  bool AvoidObject(const CGraphicObjectInstance& object);
  bool IsBlockObject(const CGraphicObjectInstance& object);
  bool TestActorCollision(CActorInstance& other);
  bool TestPhysicsBlendingCollision(CActorInstance& other);
  bool TestCollisionWithDynamicSphere(const CDynamicSphereInstance& sphere) override;
  bool IntersectDefendingSphere();
  void EnableSkipCollision() { m_canSkipCollision = TRUE; }
  void DisableSkipCollision() { m_canSkipCollision = FALSE; }
  bool CanSkipCollision() const { return m_canSkipCollision != 0; }
  const TCollisionPointInstanceList& GetBodyPointInstances() const { return m_BodyPointInstanceList; }
  const TCollisionPointInstanceList& GetDefendingPointInstances() const {
    return m_DefendingPointInstanceList;
  }

  // ---- life states and gates (ActorInstanceBattle.cpp)
  void Die();
  void DieEnd();
  void Revive();
  void Stun() { m_isStun = TRUE; }
  bool IsStun() const { return m_isStun != 0; }
  void SetFaint(bool faint) { m_isFaint = faint; }
  bool IsFaint() const { return m_isFaint != 0; }
  bool IsSleep() const { return m_isSleep != 0; }
  void SetResistFallen(bool resist) { m_isResistFallen = resist; }
  bool IsResistFallen() const { return m_isResistFallen != 0; }
  bool IsParalysis() const { return m_isParalysis != 0; }
  bool IsDead() const { return m_isRealDead != 0; }
  bool CanAct() const;
  bool CanMove() const;
  bool CanAttack() const;
  bool CanUseSkill() const;
  bool CanFishing() const;
  // An attack that hits by its motion type (a normal attack or a combo), or a skill with a splash area.
  bool isAttacking() const {
    if (!m_pkCurRaceMotionData) return false;
    if (m_pkCurRaceMotionData->isAttackingMotion()) {
      const int type = m_pkCurRaceMotionData->GetMotionAttackDataPointer()->iMotionType;
      if (type == 1 || type == 2) return true;
    }
    return m_pkCurRaceMotionData->HasSplashMotionEvent();
  }
  bool CanCheckAttacking() const { return isAttacking(); }
  bool isValidAttacking() const {
    return m_pkCurRaceMotionData && m_pkCurRaceMotionData->isAttackingMotion();
  }
  void ShakeProcess();
  // Hit by a projectile.
  void OnShootDamage() override;
  DWORD GetComboIndex() const { return m_dwcurComboIndex; }
  const THitDataMap& GetHitDataMap() const { return m_HitDataMap; }
  DWORD GetShakeTime() const { return m_dwShakeTime; }

  // ---- attached effects, weapon traces and fly targets (ActorInstanceAttach.cpp)
  // The effect instance's index, or 0 when nothing was attached.
  DWORD AttachEffectByID(DWORD part, const char* bone, DWORD effectId, const D3DXVECTOR3* offset = nullptr);
  DWORD AttachEffectByName(DWORD part, const char* bone, const char* effectFileName);
  void DettachEffect(DWORD effectIndex);
  void UpdateAttachingInstances();
  void UpdateBoneAttachingInstances();
  const std::list<TAttachingEffect>& GetAttachingEffects() const { return m_AttachingEffectList; }
  DWORD GetPartItemID(DWORD part) const;
  const std::vector<CWeaponTrace*>& GetWeaponTraces() const { return m_WeaponTraceVector; }

  // The further targets queued at most: far above a multi-target skill's 255. A target past it is
  // refused, traced once until the queue has emptied (shots took them all, or a clear).
  static constexpr size_t kMaxQueuedFlyTargets = 1024;
  void SetFlyTarget(const CFlyTarget& target);
  void AddFlyTarget(const CFlyTarget& target);
  void ClearFlyTarget();
  bool IsFlyTargetObject() const { return m_kFlyTarget.IsObject(); }
  const CFlyTarget& GetFlyTarget() const { return m_kFlyTarget; }
  const CFlyTarget& GetReservedFlyTarget() const { return m_kBackupFlyTarget; }
  size_t GetFlyTargetQueueSize() const { return m_kQue_kFlyTarget.size(); }
  bool CanChangeTarget() const { return !__IsNeedFlyTargetMotion(); }
  void SetFlyEventHandler(IFlyEventHandler* handler) { m_pFlyEventHandler = handler; }
  // Where projectiles aiming at the actor fly to.
  D3DXVECTOR3 OnGetFlyTargetPosition() override;

  // ---- alpha and render-mode state (ActorInstanceRender.cpp)
  void RestoreRenderMode();
  void SetBlendRenderMode();
  int GetRenderMode() const { return m_iRenderMode; }
  void SetAlphaValue(float alpha) { m_fAlphaValue = alpha; }
  float GetAlphaValue() const { return m_fAlphaValue; }
  void BlendAlphaValue(float to, float duration);
  bool IsHiding() const { return __IsHiding(); }

  // ---- attack inputs and combos (ActorInstanceCombo.cpp)
  // The race's normal attack of the motion mode, while waiting or near the end of a normal attack.
  bool InputNormalAttackCommand(float direction);
  bool NormalAttack(float direction, float blend = 0.1f);
  // The next step of the combo, or the step reserved for when its time comes; whether one started.
  bool InputComboAttackCommand(float direction);
  void ComboAttack(DWORD motionIndex, float direction, float blend = 0.1f);
  // Per frame: starts a reserved combo step once its time has come.
  void ComboProcess();
  void SetComboType(WORD type) { m_wcurComboType = type; }
  WORD GetComboType() const { return m_wcurComboType; }
  bool IsBowMode() const;
  bool IsHandMode() const;
  bool IsTwoHandMode() const;
  bool IsComboStepReserved() const { return m_isPreInput != 0; }
  bool IsBowComboReserved() const { return m_isNextPreInput != 0; }
  void SetBattleHitEffect(DWORD effectId) { m_dwBattleHitEffectID = effectId; }

  // ---- hits (ActorInstanceHit.cpp)
  // The running attack against one victim: its skill's splash area, else its weapon's swing.
  bool AttackingProcess(CActorInstance& victim);
  bool IsClickableDistanceDestInstance(CActorInstance& other, float distance);
  // Game clock seconds until which hits pass the actor by.
  float GetInvisibleTime() const { return m_fInvisibleTime; }
  const SSplashArea& GetSplashArea() const { return m_kSplashArea; }

  // ---- motion events (ActorInstanceEvent.cpp)
  // Fires the running motion's events of the current frame.
  void MotionEventProcess();
  // Fires the event when its frame is `frame`.
  void MotionEventProcess(DWORD frame, int eventIndex, const NMotionEvent::SMotionEventData* event);
  // Where the fishing float lies (world axes): the fishing effect appears there.
  void SetFishingPosition(const D3DXVECTOR3& position) { m_v3FishingPosition = position; }
  int GetEffectToTargetIndex() const { return m_iFishingEffectID; }

  // ---- worn items and weapon trails (ActorInstanceItem.cpp)
  // The weapon of the item number in the hands it is held in; an unknown item empties the hands. Pass
  // the numbers as DWORD: a literal 0 would also read as the item pointer of the overload below.
  void AttachWeapon(DWORD itemVnum, DWORD parentPart, DWORD part);
  void AttachWeapon(DWORD parentPart, DWORD part, CItemData* item);
  // The sash on the back; an unknown item empties its part.
  void AttachAcce(DWORD itemVnum, DWORD ignored, DWORD part);
  void AttachAcce(DWORD ignored, DWORD part, CItemData* item);
  // The race's bone that holds the part.
  bool GetAttachingBoneName(DWORD part, const char** bone);
  DWORD AttachSmokeEffect(DWORD kind);
  void ShowAllAttachingEffect();
  void HideAllAttachingEffect();
  // The encyclopedia's preview of the attached effects.
  void RenderAllAttachingEffectWiki();
  void SetWeaponTraceTexture(const char* fileName);
  void UseTextureWeaponTrace();
  void UseAlphaWeaponTrace();
  // From the deform step: the trails follow the actor and sample their blades.
  void TraceProcess();
  void RenderTrace();

  // ---- fly targets (ActorInstanceFlyTarget.cpp)
  void LookAtFlyTarget();

  // ---- drawing (ActorInstanceDraw.cpp)
  void OnRender() override;
  void BeginDiffuseRender();
  void BeginBlendRender();
  void BeginAddRender();
  void BeginModulateRender();
  void SetAddRenderMode();
  void SetModulateRenderMode();
  void SetAddColor(const D3DXCOLOR& colour);
  const D3DXCOLOR& GetAddColor() const { return m_AddColor; }
  // The shape's first skin's material on the part.
  void SetSpecularInfo(BOOL enable, int part, float power);
  // Every material of the part.
  void SetSpecularInfoForce(BOOL enable, int part, float power);
  using CGraphicThingInstance::SetSpecularInfo;
  // The actor and the horses it rides, up to the first fading below half.
  void RenderToShadowMap();
  // Debug drawing of the collision shapes.
  void RenderCollisionData();
  static void ShowDirectionLine(bool show) { ms_isDirLine = show; }
  static bool IsDirLine() { return ms_isDirLine; }

  // ---- the scene object's slots
  void OnUpdate() override;
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) override;
  void OnUpdateHeighInstance(CAttributeInstance* instance) override;
  bool OnGetObjectHeight(float x, float y, float* height) override;

  // The terrain, when there is one.
  static IBackground* FindBackground() { return CSingleton<IBackground>::ms_singleton; }

 protected:
  void __Initialize();
  void __InitializePositionData();
  void __InitializeMovement();
  void __InitializeRotationData();
  void __InitializeStateData();
  void __InitializeMotionData();
  void __InitializeCollisionData();

  // ---- events
  IEventHandler& __GetEventHandlerRef() { return *m_pkEventHandler; }
  void __OnWaiting();
  void __OnMoving();
  void __OnMove();
  void __OnStop();
  void __OnWarp();
  void __OnAttack(WORD motionIndex);
  void __OnUseSkill(UINT motionIndex, UINT loopCount, bool moving);
  void __OnHit(UINT skill, CActorInstance& victim, BOOL sendFlag);
  void __OnSetAffect(UINT affect);
  void __OnResetAffect(UINT affect);
  void __OnClearAffects();
  IEventHandler::SState __MakeState(const D3DXVECTOR3& position, float rotation) const;

  // ---- race and parts
  void __CreateTree(const char* fileName);
  void __DestroyTree();
  void __SetTreePosition(float x, float y, float z);
  void __ApplySkins(DWORD part, const std::vector<CRaceData::SSkin>& skins, float specular);
  void __ClearAttachingEffect();
  // The race's effect of an attaching record, unless a record of that effect already hangs there.
  void __AttachRaceEffect(const NRaceData::SAttachingData& attaching);
  void __DestroyWeaponTrace();
  void __ShowWeaponTrace();
  void __HideWeaponTrace();

  // ---- motions
  MOTION_KEY __SetMotion(const SSetMotionData& data, MOTION_KEY fixedKey = 0);
  void __ClearMotion();
  void __ClearHittedActorInstanceMap() { m_HitDataMap.clear(); }
  void CurrentMotionProcess();
  void ReservingMotionProcess();
  bool __BindMotionData(MOTION_KEY key);
  WORD __GetCurrentMotionIndex() const { return GetMotionIndexOfKey(m_kCurMotNode.dwMotionKey); }
  MOTION_KEY __GetCurrentMotionKey() const { return m_kCurMotNode.dwMotionKey; }
  bool __IsWaitMotion() const {
    return m_pkCurRaceMotionData && m_pkCurRaceMotionData->GetType() == CRaceMotionData::MOTION_TYPE_WAIT;
  }
  bool __IsMoveMotion() const;
  bool __IsDamageMotion() const;
  bool __IsKnockDownMotion() const;
  bool __IsDieMotion() const;
  bool __IsStandUpMotion() const;
  bool __IsMountingHorse() const { return m_pkHorse != nullptr; }
  // A horse does not walk its chain back to the rider.
  bool __IsRiddenBy(const CActorInstance* rider) const;

  // ---- motion events
  void __MotionEventProcess(BOOL isPC);
  // One event frame: the frame's events and sounds, then the next frame.
  void __StepMotionFrame(BOOL isPC);
  void SoundEventProcess(BOOL checkFrequency);
  // The running motion's time at its speed.
  float GetAttackingElapsedTime() const {
    return (GetLocalTime() - m_kCurMotNode.fStartTime) * m_kCurMotNode.fSpeedRatio;
  }
  void __ShowEvent();
  bool __IsHiding() const { return m_isHiding != 0; }
  void __DeactivateEffectToTarget();

  // ---- fly targets
  bool __IsNeedFlyTargetMotion() const;

  // ---- movement and collision helpers
  CActorInstance* __GetLastHorse();
  const CActorInstance* __GetLastHorse() const;
  bool __IsSyncing() const { return IsDead() || IsStun() || IsPushing(); }
  void __AdjustCollisionMovement(const CGraphicObjectInstance* object);
  bool __TestObjectCollision(const CGraphicObjectInstance* object) const;
  // The frame matrix the spheres of a point instance are placed by.
  bool __GetPointInstanceMatrix(const SCollisionPointInstance& instance, D3DXMATRIX* matrix) const;
  // The spheres the actor tests against others: its defending spheres while attacking or waiting, else
  // its body spheres.
  bool __UsesDefendingSpheres() const { return isAttacking() || IsWaiting(); }
  // The attaching effect's matrix, placed on the effect instance.
  void __UpdateAttachingEffectTransform(const TAttachingEffect& effect);

  // ---- alpha
  void __BlendAlpha_Initialize();
  void __BlendAlpha_Update();

  // ---- attacks and combos
  bool __CanInputNormalAttackCommand() const;
  void __RunNextCombo();
  void __ClearCombo();
  WORD __GetCurrentComboType() const;

  // ---- hits
  bool __IsInSplashTime() const { return m_kSplashArea.fDisappearingTime > GetLocalTime(); }
  // Dead, or within the game clock's time given by the last blow (never below 0: no time, no clock).
  bool __isInvisible() const {
    return IsDead() || (m_fInvisibleTime > 0.0f && CTimer::ms_singleton &&
                        CTimer::Instance().GetCurrentSecond() < m_fInvisibleTime);
  }
  typedef std::map<float, CDynamicSphereInstance>::const_iterator THitPositionIterator;
  // The weapon's swing of this frame, made at the first victim the attack tests in the frame and shared
  // by the others: which hit windows have weapon positions in the frame and where they start, and how
  // the positions are placed around the actor.
  struct SHitSweep {
    const CRaceMotionData* motion = nullptr;  // the attack it was made for; none, not made
    float from = 0.0f, to = 0.0f;             // the motion's times of this frame's weapon positions
    float reach = 1.0f;                       // the outer points' scale from the inner ones
    float radius = 0.0f;
    float rotation = 0.0f;  // the actor's, in degrees, as turn holds it
    D3DXMATRIX turn;
    struct SWindow {
      const NRaceData::SHitData* hit;
      THitPositionIterator first;  // its first weapon position of the frame
    };
    std::vector<SWindow> windows;  // in the attack's order; the storage is kept
  };
  bool __NormalAttackProcess(CActorInstance& victim);
  // The swing of this frame, made again when the frame, the attack, the turn or the reach changed.
  const SHitSweep& __GetHitSweep() const;
  // The first of the victim's defending spheres the window's positions of this frame touch, or null.
  const CDynamicSphereInstance* __SweepHitWindow(const SHitSweep& sweep, const SHitSweep::SWindow& window,
                                                 const CActorInstance& victim) const;
  const CDynamicSphereInstance* __TouchedDefendingSphere(const CDynamicSphereInstance& swing) const;

  bool __SplashAttackProcess(CActorInstance& victim);
  void __ProcessDataAttackSuccess(const NRaceData::SAttackData& attack, CActorInstance& victim,
                                  const D3DXVECTOR3& hitPoint, UINT skill, BOOL sendFlag);
  bool __CanPushDestActor(const CActorInstance& victim) const;
  // Whether the blow comes from behind the victim.
  bool __IsHitFromBehind(const CActorInstance& victim) const;
  void __HitGood(CActorInstance& victim);
  void __HitGreate(CActorInstance& victim);
  void __Shake();
  // The race has the motion in the current mode (or its fallback mode).
  bool __HasMotion(WORD index) const;

  // ---- motion events
  void ProcessMotionEventEffectEvent(const NMotionEvent::SMotionEventData* event);
  void ProcessMotionEventEffectToTargetEvent(const NMotionEvent::SMotionEventData* event);
  void ProcessMotionEventSpecialAttacking(int eventIndex, const NMotionEvent::SMotionEventData* event);
  void ProcessMotionEventSound(const NMotionEvent::SMotionEventData* event);
  void ProcessMotionEventFly(const NMotionEvent::SMotionEventData* event);
  void ProcessMotionEventWarp(const NMotionEvent::SMotionEventData* event);
  void __HideEvent();

  // ---- worn items
  // No model in the part and its instance emptied.
  void __ClearPart(DWORD part);

  // ---- fly targets
  D3DXVECTOR3 __GetFlyTargetPosition();

  // ---- drawing
  // The opaque pass, then the blend materials' pass alpha-tested.
  void __RenderDiffuse();
  void __RenderDirectionLines();

  // ---- fields, in their order
  IFlyEventHandler* m_pFlyEventHandler;  // not owned
  CFlyTarget m_kFlyTarget;
  CFlyTarget m_kBackupFlyTarget;  // reserved for the next loop or end of a shooting motion
  std::deque<CFlyTarget> m_kQue_kFlyTarget;
  bool m_isFlyTargetRefused = false;
  std::deque<SReservingMotionNode> m_MotionDeque;
  SCurrentMotionNode m_kCurMotNode;
  WORD m_wcurMotionMode;
  TCollisionPointInstanceList m_BodyPointInstanceList;
  TCollisionPointInstanceList m_DefendingPointInstanceList;
  SSplashArea m_kSplashArea;
  CAttributeInstance* m_pAttributeInstance;        // owned
  std::vector<CWeaponTrace*> m_WeaponTraceVector;  // owned
  CPhysicsObject m_PhysicsObject;
  DWORD m_dwcurComboIndex;
  UINT m_eActorType;
  DWORD m_eRace;
  DWORD m_eShape;
  DWORD m_eHair;
  BOOL m_isPreInput;      // the next combo step is reserved
  BOOL m_isNextPreInput;  // a bow combo is reserved
  WORD m_wcurComboType;
  float m_fAtkDirRot;
  CRaceData* m_pkCurRaceData;  // the race manager's
  CRaceMotionData* m_pkCurRaceMotionData;
  float m_fInvisibleTime;
  BOOL m_isHiding;
  BOOL m_isResistFallen;
  BOOL m_isSleep;
  BOOL m_isFaint;
  BOOL m_isParalysis;
  BOOL m_isStun;
  BOOL m_isRealDead;
  BOOL m_isWalking;
  BOOL m_isMain;
  DWORD m_dwBattleHitEffectID;
  D3DXVECTOR3 m_v3FishingPosition;
  int m_iFishingEffectID;
  D3DXVECTOR3 m_x3Pos;  // world axes
  D3DXVECTOR3 m_v3Movement;
  BOOL m_bNeedUpdateCollision;  // the transform changed
  DWORD m_dwShakeTime;          // engine milliseconds
  float m_fReachScale;
  float m_fMovSpd;
  float m_fAtkSpd;
  float m_rotation;
  float m_rotBegin;
  float m_rotEnd;
  float m_rotEndTime;
  float m_rotBlendStartTime;
  float m_rotBlendTime;
  float m_fAdvancingRotation;
  float m_rotX;
  float m_rotY;
  float m_fOwnerBaseTime;
  int m_iRenderMode;
  D3DXCOLOR m_AddColor;
  float m_fAlphaValue;
  DWORD m_adwPartItemID[PART_MAX_NUM];
  std::list<TAttachingEffect> m_AttachingEffectList;
  BOOL m_bEffectInitialized;  // the worn items' effects are attached
  DWORD m_dwMtrlColor;
  D3DXVECTOR3 m_kPPosCur;  // server axes, like the four below
  D3DXVECTOR3 m_kPPosSrc;
  D3DXVECTOR3 m_kPPosDst;
  D3DXVECTOR3 m_kPPosAtk;
  D3DXVECTOR3 m_kPPosLast;
  THitDataMap m_HitDataMap;
  mutable SHitSweep m_kHitSweep;  // __GetHitSweep's, for the frame it was made in
  CActorInstance* m_pkHorse;  // not owned
  std::shared_ptr<CSpeedTreeWrapper> m_pkTree;
  DWORD m_dwSelfVID;
  DWORD m_dwOwnerVID;
  BOOL m_canSkipCollision;
  struct SBlendAlpha {
    float m_fBaseTime = 0.0f;
    float m_fBaseAlpha = 0.0f;
    float m_fDuration = 0.0f;
    float m_fDstAlpha = 0.0f;
    int m_iOldRenderMode = 0;
    bool m_isBlending = false;
  } m_kBlendAlpha;
  IEventHandler* m_pkEventHandler;  // not owned

  static TVariantRandom ms_pfnVariantRandom;
  static TShakeRandom ms_pfnShakeRandom;
  static bool ms_isDirLine;
};

// The races of huge monsters: hit from farther away, at the touched sphere, and never pushed.
bool IS_HUGE_RACE(DWORD race);
