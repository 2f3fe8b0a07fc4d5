#pragma once

// The local player: its character (the main character), name, race and status values, the items in
// its windows, its quick slots, skill slots with their cool times, affects, party, the lists of
// characters it may or may not fight, server-placed effects, the event calendar, and the state
// behind targeting, attacks, skill use, input and the automatic hunt with the stone queue. One
// object for the run, published as itself and as the lower layers' IAbstractPlayer; the game window
// script object hears its notifications by method name.
//
// The sources by concern: PythonPlayer.cpp (identity, status, affects, party, fighting lists, the
// frame, server-placed effects, calendar, life cycle), PythonPlayerItem.cpp (item windows and quick
// slots), PythonPlayerTarget.cpp (targeting, the automatic repeat attack, clicks, reserved actions),
// PythonPlayerSkill.cpp (skill data and skill use), PythonPlayerInput.cpp (pointer, keys, the reserved
// actions' step, ground items, fishing, backing away), PythonPlayerAutoHunt.cpp (the automatic hunt
// and the stone queue). The item rules of the player module are PlayerItemCheck.h's.
//
// Status values never lie in memory as they are: every store and read goes through a mask made
// from the system's random source once per run.
//
// Game thread only, except RegisterEffect, which the start-up loader calls on its thread before the
// select phase joins it (the picking effect's id is atomic).

#include <Python.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractPlayer.h"
#include "InstanceBase.h"
#include "Packet.h"
#include "PythonUtils.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"
#include "d3dx9.h"

class IAbstractSkillData;
class CGraphicImage;

// The mobile attack direction (the mobile layer's direction control sets them): whether it holds,
// and its angle in degrees 0..360. While it holds, an attack without a target turns that way
// instead of the keys' way. Game thread only.
extern bool g_bNerimAtkDir;
extern float g_fNerimAtkRot;

class CPythonPlayer : public CSingleton<CPythonPlayer>, public IAbstractPlayer {
 public:
  // ---- status types (the player module's names)
  enum {
    POINT_NONE = 0,
    POINT_LEVEL = 1,
    POINT_HP = 5,
    POINT_SP = 7,
    POINT_STAMINA = 9,
    POINT_ST = 12,
    POINT_HT = 13,
    POINT_DX = 14,
    POINT_IQ = 15,
    POINT_EVADE_RATE = 18,
    POINT_CASTING_SPEED = 21,
    POINT_ATT_MIN = 29,
    POINT_ATT_MAX = 30,
    POINT_BOW_DISTANCE = 34,
    POINT_MIN_WEP = 200,
    POINT_MAX_WEP = 201,
    POINT_MIN_MAGIC_WEP = 202,
    POINT_MAX_MAGIC_WEP = 203,
    POINT_HIT_RATE = 204,
    POINT_MAX_NUM = 255,
  };

  // ---- windows and their cells
  enum {
    INVENTORY_SLOT_COUNT = 1251,
    EQUIPMENT_SLOT_COUNT = 269,
    DRAGON_SOUL_INVENTORY_SLOT_COUNT = 1152,
    SWITCHBOT_SLOT_COUNT = 5,
    BUFF_EQUIPMENT_SLOT_COUNT = 10,
    EQUIPMENT_SLOT_START = 225,
    EQUIPMENT_SLOT_END = 256,
    BELT_INVENTORY_SLOT_START = 287,
    BELT_INVENTORY_SLOT_END = 350,
    SKILL_BOOK_INVENTORY_SLOT_START = 351,
    UPGRADE_ITEMS_INVENTORY_SLOT_START = 576,
    STONE_INVENTORY_SLOT_START = 801,
    GIFT_BOX_INVENTORY_SLOT_START = 1026,
    SPECIAL_INVENTORY_SLOT_COUNT = 225,
    ARROW_SLOT = 234,
    COMB_WND_SLOT_MAX = 4,
  };

  // ---- quick slots
  enum {
    QUICKSLOT_MAX_NUM = 36,
    QUICKSLOT_PAGE_COUNT = 4,
    QUICKSLOT_PAGE_SLOT_COUNT = 8,
    QUICKSLOT_REQUEST_MAX_NUM = 32,  // the global slots the requests may name
  };
  enum { SLOT_TYPE_NONE = 0, SLOT_TYPE_INVENTORY = 1, SLOT_TYPE_SKILL = 2, SLOT_TYPE_EMOTION = 3 };

  // ---- skills
  enum { SKILL_MAX_NUM = 255 };
  enum { SKILL_INDEX_COMBO = 122, SKILL_INDEX_FISHING = 123, SKILL_INDEX_SUMMON = 131 };
  enum { SKILL_SLOT_HORSE = 107 };
  enum { ITEM_VNUM_EMPTY_BOTTLE = 27995, ITEM_VNUM_POISON_BOTTLE = 27996 };
  enum { AFFECT_DASH = 31 };
  enum { PARTY_AFFECT_SLOT_MAX_NUM = 7 };

  // ---- mouse button functions (by default the left button is smart, the others turn the camera)
  enum { MBT_LEFT = 0, MBT_RIGHT = 1, MBT_NUM = 3 };
  enum { MBF_SMART = 0, MBF_MOVE = 1, MBF_CAMERA = 2, MBF_ATTACK = 3, MBF_SKILL = 4, MBF_AUTO = 5 };

  // ---- the reserved action's kinds
  enum {
    RESERVED_TYPE_NONE = 0,
    RESERVED_TYPE_GROUND = 1,
    RESERVED_TYPE_ITEM = 2,
    RESERVED_TYPE_ACTOR = 3,
    RESERVED_TYPE_SKILL = 4,
  };

  enum { EFFECT_PICK = 0 };
  enum { ZIDIDORO_EFFECT_KIND_NUM = 9, ZIDIDORO_EFFECT_KIND_DIRECTION = 8 };
  enum { AUTO_POTION_TYPE_HP = 0, AUTO_POTION_TYPE_SP = 1, AUTO_POTION_TYPE_NUM = 2 };

  struct SSkillInstance {
    DWORD dwIndex = 0;  // 0: empty
    int iGrade = 0;     // 0 normal, 1 master, 2 grand master, 3 perfect master; -1 after SetSkillLevel
    int iLevel = 0;     // within the grade
    float fcurEfficientPercentage = 0.0f;
    float fnextEfficientPercentage = 0.05f;
    float fCoolTime = 0.0f;      // seconds
    float fLastUsedTime = 0.0f;  // game clock seconds
    BOOL bActive = FALSE;        // a toggle skill that is on
  };

  struct SPartyMemberInfo {
    DWORD dwVID = 0;  // 0: no character in view
    DWORD dwPID = 0;
    std::string strName;
    BYTE byState = 0;
    BYTE byHPPercentage = 0;
    short sAffects[PARTY_AFFECT_SLOT_MAX_NUM] = {0, 0, 0, 0, 0, 0, 0};
  };

  struct SQuickSlot {
    BYTE Type = SLOT_TYPE_NONE;
    BYTE Position = 0;
  };

  struct SAutoPotionInfo {
    bool bActivated = false;
    long currentAmount = 0;
    long totalAmount = 0;
    long inventorySlotIndex = 0;
  };

  // What to finish once the main character is close enough.
  struct SReservedAction {
    int eType = RESERVED_TYPE_NONE;
    DWORD dwTargetVID = 0;
    DWORD dwItemID = 0;
    D3DXVECTOR3 kPPosDst{0.0f, 0.0f, 0.0f};
    DWORD dwSkillSlotIndex = 0;
    DWORD dwRange = 0;
    float fDelay = 0.0f;
  };

  CPythonPlayer();
  ~CPythonPlayer() override;

  using CSingleton<CPythonPlayer>::ms_singleton;

  // ======== life cycle and the frame (PythonPlayer.cpp)
  void Clear() override;
  void Update();
  void SetGameWindow(PyObject* window);
  PyObject* GetGameWindow() const { return m_ppyGameWindow.Get(); }

  // ======== identity and notifications
  void SetMainCharacterIndex(DWORD vid) override;
  DWORD GetMainCharacterIndex() override { return m_dwMainCharacterIndex; }
  bool IsMainCharacterIndex(DWORD vid) override { return m_dwMainCharacterIndex == vid; }
  void SetRace(DWORD race) override { m_dwRace = race; }
  DWORD GetRace() const { return m_dwRace; }
  void SetName(const char* name) override;
  const char* GetName() override { return m_stName.c_str(); }
  CInstanceBase* NEW_GetMainActorPtr() override;
  CInstanceBase* NEW_FindActorPtr(DWORD vid);
  // The main character's pixel position; without one, the application's centre.
  void NEW_GetMainActorPosition(D3DXVECTOR3* position);
  void NotifyDeletingCharacterInstance(DWORD vid) override;
  void NotifyCharacterDead(DWORD vid) override;
  void NotifyCharacterUpdate(DWORD vid) override;
  void NotifyDeadMainCharacter() override;
  void NotifyChangePKMode() override;
  BYTE GetPKMode();
  bool IsDead();
  bool IsPoly();

  // ======== status
  void SetStatus(DWORD type, int64_t value) override;
  int64_t GetStatus(DWORD type) override;
  void SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                      DWORD addPower) override;
  void SetPlayTime(DWORD playTime) { m_dwPlayTime = playTime; }
  DWORD GetPlayTime() const { return m_dwPlayTime; }
  void StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) override;
  void StopStaminaConsume(DWORD currentStamina) override;
  bool IsConsumingStamina() const { return m_isConsumingStamina; }

  // ======== items (PythonPlayerItem.cpp); an invalid window or cell reads 0 or null, writes nothing
  const packet_item* GetItemData(SItemPos pos) const;
  DWORD GetItemIndex(SItemPos pos) override;
  DWORD GetItemFlags(SItemPos pos);
  DWORD GetItemAntiFlags(SItemPos pos);
  DWORD GetItemCount(SItemPos pos);
  DWORD GetItemRavokSocket(SItemPos pos, DWORD socketIndex);
  void GetItemAttribute(SItemPos pos, DWORD attributeIndex, BYTE* type, short* value);
  bool IsItem(SItemPos pos) { return GetItemIndex(pos) != 0; }
  DWORD GetItemTypeBySlot(SItemPos pos);
  DWORD GetItemSubTypeBySlot(SItemPos pos);
  DWORD GetItemCountByVnum(DWORD vnum);
  void SetItemData(SItemPos pos, const packet_item& item) override;
  void SetItemCount(SItemPos pos, BYTE count) override;
  void SetItemRavokSocket(SItemPos pos, int socketIndex, long value) override;
  void SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) override;
  void MoveItemData(SItemPos from, SItemPos to);
  void RefreshInventory();
  static bool IsValidItemPos(SItemPos pos);
  static bool IsEquipmentSlot(SItemPos pos);
  static bool IsBeltInventorySlot(SItemPos pos);
  static bool IsSkillBookInventorySlot(SItemPos pos);
  static bool IsUpgradeItemsInventorySlot(SItemPos pos);
  static bool IsStoneInventorySlot(SItemPos pos);
  static bool IsGiftBoxInventorySlot(SItemPos pos);
  bool IsEquipItemInSlot(SItemPos pos) override;
  // The combination window's four slots and the inventory cells attached to them (-1: none).
  void SetItemCombinationWindowActivedItemSlot(DWORD combSlot, int cell);
  int GetInvenSlotAttachedToConbWindowSlot(DWORD combSlot) const;

  // ======== quick slots
  void AddQuickSlot(int index, BYTE type, BYTE position) override;
  void DeleteQuickSlot(int index) override;
  void MoveQuickSlot(int from, int to) override;
  DWORD GetQuickPage() const { return m_dwQuickSlotPage; }
  // Any page: it becomes page mod 4 in 0..3.
  void SetQuickPage(int page);
  DWORD LocalQuickSlotIndexToGlobalQuickSlotIndex(DWORD local) const;
  void GetGlobalQuickSlotData(DWORD index, DWORD* type, DWORD* position) const;
  void GetLocalQuickSlotData(DWORD local, DWORD* type, DWORD* position) const;
  void RequestAddLocalQuickSlot(DWORD local, DWORD type, DWORD position);
  void RequestAddToEmptyLocalQuickSlot(DWORD type, DWORD position);
  void RequestAddGlobalQuickSlot(DWORD index, DWORD type, DWORD position);
  void RequestDeleteGlobalQuickSlot(DWORD index);
  void RequestMoveGlobalQuickSlot(DWORD from, DWORD to);
  void RequestMoveGlobalQuickSlotToLocalQuickSlot(DWORD global, DWORD local);
  void RemoveQuickSlotByValue(int type, int position);
  void RequestUseLocalQuickSlot(DWORD local);
  void RequestUseGlobalQuickSlot(DWORD index);
  bool IsQuickSlotExpanded() const { return m_isQuickSlotExpanded; }
  void SetQuickSlotExpanded(bool expanded) { m_isQuickSlotExpanded = expanded; }

  // ======== skill data (PythonPlayerSkill.cpp)
  void SetSkill(DWORD slot, DWORD skillIndex) override;
  DWORD GetSkillIndex(DWORD slot) const;
  int GetSkillGrade(DWORD slot) const;
  int GetSkillLevel(DWORD slot) const;
  float GetSkillCurrentEfficientPercentage(DWORD slot) const;
  float GetSkillNextEfficientPercentage(DWORD slot) const;
  float GetSkillCoolTime(DWORD slot) const;
  float GetSkillElapsedCoolTime(DWORD slot) const;
  bool IsSkillActive(DWORD slot) const;
  bool IsSkillCoolTime(DWORD slot) { return __CheckRestSkillCoolTime(slot); }
  void SetSkillLevel(DWORD slot, DWORD level) override;
  void SetSkillLevel_(DWORD skillIndex, DWORD gradeKind, DWORD totalLevel) override;
  bool GetSkillSlotIndex(DWORD skillIndex, DWORD* slot) override;
  bool FindSkillSlotIndexBySkillIndex(DWORD skillIndex, DWORD* slot) const;
  bool AffectIndexToSkillIndex(DWORD affect, DWORD* skillIndex) const;
  void __ActivateSkillSlot(DWORD slot);
  void __DeactivateSkillSlot(DWORD slot);
  // Called by the event handler; the toggle skill behind the affect is shown on or off.
  void SetAffect(UINT affect);
  void ResetAffect(UINT affect);
  void ClearAffects();
  void NEW_ClearSkillData(bool all) override;
  void ClearSkillDict();
  bool __ToggleCoolTime();
  bool __ToggleLevelLimit();
  DWORD GetCurrentSkillSlot() const { return m_dwcurSkillSlotIndex; }

  // ======== skill use (PythonPlayerSkillUse.cpp; the cool-time test and the combo flag live with
  // the skill data). Refusals reach the game window's "OnCannotUseSkill"(main VID, reason).
  // A click on a skill slot (skill window, quick slot, right button).
  void ClickSkillSlot(DWORD slot);
  // In right-button skill mode only the current skill changes; otherwise the slot is clicked when
  // there is a target.
  void ChangeCurrentSkillNumberOnly(DWORD slot);
  bool __UseCurrentSkill();
  // Checks, target choice, the motion, extra targets and the request; false when refused, reserved
  // until in range, or a toggle switched off.
  bool __UseSkill(DWORD slot);
  void UseGuildSkill(DWORD slot);
  bool __CheckSkillUsable(DWORD slot);
  bool __CheckRestSkillCoolTime(DWORD slot);
  bool __CheckShortLife(const SSkillInstance& instance, IAbstractSkillData& skill);
  bool __CheckShortMana(const SSkillInstance& instance, IAbstractSkillData& skill);
  bool __HasEnoughArrow();
  DWORD __GetSkillTargetRange(IAbstractSkillData& skill);
  // True when the target is within reach; otherwise the use is reserved (a charge skill starts from
  // afar) or refused, and false.
  bool __ProcessEnemySkillTargetRange(CInstanceBase& main, CInstanceBase& target, IAbstractSkillData& skill,
                                      DWORD slot);
  // The skill's target: the current one, the picked one, the nearest in front, the main character,
  // or the main character instead of an enemy for alliance skills; the main character is turned to
  // it. False when refused or reserved until in range; true with null for a skill without target.
  bool __ChooseSkillTarget(CInstanceBase& main, IAbstractSkillData& skill, DWORD slot, CInstanceBase** target);
  // A skill that may change direction faces the target, else the picked character, else the ground
  // under the pointer.
  void __FaceSkillDirection(CInstanceBase& main, CInstanceBase* target, DWORD slot);
  void __SendUseSkill(DWORD slot, DWORD targetVID);
  void __RunCoolTime(DWORD slot);
  // Fishing and combo: true when handled here.
  bool __CheckSpecialSkill(DWORD skillIndex);
  DWORD __GetSkillType(DWORD slot);
  bool __CheckDashAffect(CInstanceBase& character) const;
  // Whether a fighting list may take the VID; a refusal is traced once.
  bool __AcceptFightInstance(const std::set<DWORD>& list, DWORD vid, const char* name);
  // Whether a new server-placed effect may be held; a refusal is traced once.
  bool __AcceptZididoroEffect(DWORD id);
  void __AppendZididoroEffect(const SZididoroEffect& record);
  // Takes the record's effect off its character or the ground.
  void __DetachZididoroEffect(const SZididoroEffect& record);
  void SetComboSkillFlag(int on) override;
  // The extra targets of a multi-target skill, announced to the server.
  void __AddSkillExtraTargets(CInstanceBase& main, CInstanceBase& target, IAbstractSkillData& skill,
                              DWORD slot);
  void __NotifyCannotUseSkill(const char* reason);

  // ======== affects (PythonPlayer.cpp)
  // The affects held at most: far above what a character wears at once. A new one past it is
  // refused, traced once until the affects are cleared.
  static constexpr size_t kMaxAffects = 1024;
  // Replaces the first element of the type (and point, unless it is 0) or appends the element.
  bool AddAffect(DWORD type, const SPacketAffectElement& element) override;
  void RemoveAffect(DWORD type, BYTE pointIndex) override;
  // The first element of that type and point (any point for 0); 0xFFFFFFFF for none.
  DWORD GetAffectDataIndex(DWORD type, BYTE pointIndex) const;
  DWORD GetAffectDuration(DWORD type) const;
  const std::vector<SPacketAffectElement>& GetAffects() const { return m_vecAffectData; }

  // ======== party
  // The members the party holds at most: far above a party's few. A new PID past it is refused,
  // traced once until the party is emptied (left, its last member removed, or Clear).
  static constexpr size_t kMaxPartyMembers = 256;
  bool AppendPartyMember(DWORD pid, const char* name) override;
  void LinkPartyMember(DWORD pid, DWORD vid) override;
  void UnlinkPartyMember(DWORD pid) override;
  void UpdatePartyMemberInfo(DWORD pid, BYTE state, BYTE hpPercentage) override;
  void UpdatePartyMemberAffect(DWORD pid, BYTE slot, short affect) override;
  void RemovePartyMember(DWORD pid);
  void ExitParty();
  bool GetPartyMemberPtr(DWORD pid, SPartyMemberInfo** member);
  bool GetPartyMemberState(DWORD pid, BYTE* state) override;
  bool PartyMemberPIDToVID(DWORD pid, DWORD* vid) override;
  bool PartyMemberVIDToPID(DWORD vid, DWORD* pid) override;
  bool IsPartyMemberByVID(DWORD vid) override;
  bool IsPartyMemberByName(const char* name);
  bool IsSamePartyMember(DWORD vid1, DWORD vid2) override;
  size_t GetPartyMemberCount() const { return m_PartyMemberMap.size(); }

  // ======== fighting lists
  // The VIDs each fighting list holds at most: far above the players fighting one character. A new
  // one past it is refused (nothing changes), traced once until the lists are cleared.
  static constexpr size_t kMaxFightInstances = 4096;
  void RememberChallengeInstance(DWORD vid) override;
  void RememberRevengeInstance(DWORD vid) override;
  void RememberCantFightInstance(DWORD vid) override;
  void ForgetInstance(DWORD vid) override;
  bool IsChallengeInstance(DWORD vid) const { return m_ChallengeInstanceSet.count(vid) != 0; }
  bool IsRevengeInstance(DWORD vid) const { return m_RevengeInstanceSet.count(vid) != 0; }
  bool IsCantFightInstance(DWORD vid) const { return m_CantFightInstanceSet.count(vid) != 0; }

  // ======== other state
  void OpenPrivateShop() override { m_isOpenPrivateShop = true; }
  void ClosePrivateShop() override { m_isOpenPrivateShop = false; }
  bool IsOpenPrivateShop() const { return m_isOpenPrivateShop; }
  void SetObserverMode(bool on) override { m_isObserverMode = on; }
  bool IsObserverMode() override { return m_isObserverMode; }
  void StartEmotionProcess() override;
  void EndEmotionProcess() override { m_isProcessingEmotion = false; }
  bool __IsProcessingEmotion() const { return m_isProcessingEmotion; }
  void ActEmotion(DWORD emotion);
  void SetDungeonDestinationPosition(int32_t x, int32_t y) override;
  void AlarmHaveToGo();
  int GetGuildAreaID() const { return m_iGuildAreaID; }
  SAutoPotionInfo* GetAutoPotionInfo(int type);

  // ---- emotion icons (PythonPlayerEmotion.cpp): the loader's thread and the scripts register them,
  // the first image of an emotion stays; the images live as long as the resource manager.
  void RegisterEmotionIcon(int emotion, const char* fileName) override;
  CGraphicImage* GetEmotionIconImage(int emotion);

  // The effect of a type (only 0, the ground click, is kept); any thread before the select phase.
  bool RegisterEffect(DWORD type, const char* fileName, bool cache) override;
  void NEW_ShowEffect(int type, const D3DXVECTOR3& position);
  DWORD GetPickingEffectID() const { return m_dwPickingEffectID.load(std::memory_order_acquire); }

  // ======== server-placed effects
  // The records held at most: far above the few a dungeon places. A new id past it is refused
  // (nothing attached or created), traced once until every record is removed.
  static constexpr size_t kMaxZididoroEffects = 1024;
  void AddZididoroEffect(DWORD id, DWORD vid, BYTE kind, float x, float y, float z, float rotation,
                         bool followPlayer) override;
  void RemoveZididoroEffect(DWORD id) override;
  const SZididoroEffect* GetZididoroEffect(DWORD id) override;
  void CheckZididoroEffect(DWORD vid) override;
  const char* GetZididoroEffectFileName(BYTE kind) override;
  void UpdateZididoroEffect();
  const std::list<SZididoroEffect>& GetZididoroEffects() const { return m_lstZididoroEffect; }

  // ======== event calendar
  void ClearCalendar() override { m_mapCalendar.clear(); }
  void SetCalendarDay(BYTE day, const std::vector<event_struct_>& events) override;
  void UpdateCalendarEvent(WORD id, BYTE state, int32_t value, const char* text) override;
  const std::map<BYTE, std::vector<event_struct_>>& GetCalendar() const { return m_mapCalendar; }

  // ======== targeting and attack (PythonPlayerTarget.cpp)
  void SetTarget(DWORD vid, int forceChange, bool forceTargetable) override;
  DWORD GetTargetVID() override { return m_dwTargetVID; }
  DWORD __GetTargetVID() const { return m_dwTargetVID; }
  bool __IsTarget() const { return m_dwTargetVID != 0; }
  bool __IsSameTargetVID(DWORD vid) const { return m_dwTargetVID == vid; }
  void __ClearTarget();
  CInstanceBase* __GetTargetActorPtr();
  CInstanceBase* __GetAliveTargetInstancePtr();
  CInstanceBase* __GetDeadTargetInstancePtr();
  void __ChangeTargetToPickedInstance();
  void ReaimNormalBowAttack(CInstanceBase* mainInstance, CInstanceBase* target) override;
  bool __CanAttack();
  void __Update_AutoAttack();
  void __ClearAutoAttackTargetActorID() { m_dwAutoAttackTargetVID = 0; }
  void SetAutoAttackTargetVID(DWORD vid);
  DWORD GetAutoAttackTargetVID() const { return m_dwAutoAttackTargetVID; }
  void __SendClickActorPacket(CInstanceBase& character);
  void OpenCharacterMenu(DWORD vid);
  // The main character stops and the direction keys are let go.
  void NEW_Stop();

  // ---- the basic attack: melee, bow (toward the target), or in the keys', the mobile control's
  // direction, turned by the camera
  void NEW_Attack();
  // Whether the main character may shoot at the victim; a refusal reaches the game window.
  bool __CanShot(CInstanceBase& mainInstance, CInstanceBase& victim);
  // Screen directions in degrees (up 360, left 90, down 180, right 270) from a pointer position in
  // screen fractions, or from the held direction keys; false without a window manager.
  bool NEW_GetMouseDirRotation(float fx, float fy, float* rotation);
  bool NEW_GetMultiKeyDirRotation(bool left, bool right, bool up, bool down, float* rotation);

  // ======== reserved actions
  void __ClearReservedAction() { m_kReservedAction.eType = RESERVED_TYPE_NONE; }
  void __ReserveClickActor(DWORD vid);
  void __ReserveUseSkill(DWORD vid, DWORD slot, DWORD range);
  bool __IsReservedUseSkill(DWORD slot) const;
  const SReservedAction& GetReservedAction() const { return m_kReservedAction; }

  // ======== input (PythonPlayerInput.cpp): pointer buttons, keys, the mobile direction, picking,
  // the reserved actions' frame step, ground items, fishing, backing away
  enum { MBS_CLICK = 0, MBS_PRESS = 1 };
  enum { DIR_UP = 0, DIR_DOWN = 1, DIR_LEFT = 2, DIR_RIGHT = 3 };
  // Pointer buttons: 0 left, 1 right, 2 the third; other buttons are refused.
  bool NEW_SetMouseFunc(int button, int func);
  int NEW_GetMouseFunc(int button) const;
  bool __IsRightButtonSkillMode() const { return m_aeMBFButton[MBT_RIGHT] == MBF_SKILL; }
  bool NEW_SetMouseState(int button, int state);
  void NEW_SetMouseMiddleButtonState(int state) { NEW_SetMouseCameraState(state); }
  void NEW_SetMouseSmartState(int state, bool isAuto);
  void NEW_SetMouseMoveState(int state);
  void NEW_SetMouseCameraState(int state);
  void SetQuickCameraMode(bool on);
  void NEW_ResetCameraRotation();
  void NEW_SetAutoCameraRotationSpeed(float speed) { m_fAutoCameraRotationSpeed = speed; }
  void SetMovableGroundDistance(float distance) { m_fMovableGroundDistance = distance; }
  float GetMovableGroundDistance() const { return m_fMovableGroundDistance; }
  bool __GetPickedActorPtr(CInstanceBase** instance);
  bool __GetPickedActorID(DWORD* vid);
  bool __GetPickedItemID(DWORD* id);
  // The ground under the pointer as a pixel position.
  bool __GetPickedGroundPos(D3DXVECTOR3* position);

  // ---- keys and directions (screen degrees: 360 up, 270 right, 180 down, 90 left)
  void SetAttackKeyState(bool pressed);
  void NEW_SetSingleDIKKeyState(int keyCode, bool pressed);
  void NEW_SetSingleDirKeyState(int direction, bool pressed);
  void NEW_SetMultiDirKeyState(bool left, bool right, bool up, bool down);
  bool NEW_MoveToDirection(float screenDegrees);
  // The mobile direction control: fishing is cancelled first; a cancel is all it does.
  bool MoveToDirectionFromMobile(float degrees);
  void NEW_MoveToMouseScreenDirection();
  bool __CanMove();
  bool IsSmartPressing() const { return m_isSmtMov; }
  bool IsMouseWalking() const { return m_isDirMov; }

  // ---- clicks and presses on what the pointer shows
  void __OnPressSmart(CInstanceBase& main, bool isAuto);
  void __OnClickSmart(CInstanceBase& main, bool isAuto);
  void __OnPressItem(CInstanceBase& main, DWORD itemID);
  void __OnClickItem(CInstanceBase&, DWORD) {}
  void __OnPressActor(CInstanceBase& main, DWORD vid, bool isAuto);
  void __OnClickActor(CInstanceBase& main, DWORD vid, bool isAuto);
  void __OnPressGround(CInstanceBase& main, const D3DXVECTOR3& position);
  void __OnClickGround(CInstanceBase& main, const D3DXVECTOR3& position);
  void __OnPressScreen(CInstanceBase& main);
  void __ShowPickedEffect(const D3DXVECTOR3& position) { NEW_ShowEffect(EFFECT_PICK, position); }

  // ---- the reserved action's frame step (Update runs it)
  void NEW_RefreshMouseWalkingDirection();
  void __ReserveProcess_ClickActor();
  // Counts the delay down by elapsed seconds; true once it ran out.
  bool NEW_IsEmptyReservedDelayTime(float elapsed);

  // ---- ground items
  void SendClickItemPacket(DWORD itemID);
  void PickCloseItem();
  void PickCloseItemVector();

  // ---- fishing
  void NEW_Fishing();
  // True when a pull request went out (at most one each 500 ms).
  bool NEW_CancelFishing();

  // ---- backing away from where the main character faces
  void MoveBackwards();

  // ======== the automatic hunt and the stone queue (PythonPlayerAutoHunt.cpp)
  enum { AUTO_HUNT_ITEM_KIND_NUM = 3, AUTO_HUNT_SKILL_MAX_NUM = 5 };
  enum { AUTO_FARM_LIMIT = 3, AUTO_FARM_LIMIT_EXTENDED = 6 };
  enum { AFFECT_AUTO_RAVOK_FARM = 832 };
  // The server's "auto_hunt" line, whole: "start" (with at least 7 tokens) or "end".
  void AutoHuntSettings(const char* commandLine) override;
  // One frame of the hunt (the first step of Update), its steps in their order: the restart after
  // death, the pause, the main character and victim, the buff items, a skill running, the skills,
  // the victim's pursuit, and else the search or the walk home.
  void AutoHuntLoop();
  // True when the frame ends here (the restart is waited for, or asked for now).
  bool __AutoHunt_RestartAfterDeath(int64_t now);
  bool __AutoHunt_IsPaused(int64_t now);
  void __AutoHunt_UseItems();
  // True when a skill was cast.
  bool __AutoHunt_CastSkill(CInstanceBase& main, CInstanceBase* victim);
  // Its deadline, the path to it, then a walk into reach or the attack.
  void __AutoHunt_Pursue(CInstanceBase& main, CInstanceBase& victim, int64_t now);
  void __AutoHunt_SearchOrGoHome(CInstanceBase& main);
  bool __AutoHunt_FindAndSetNewTarget(CInstanceBase& main);
  // A straight walk from one character to the other crosses a blocking cell (either missing:
  // blocked; no world: free).
  bool IsPathBlockedToTarget(CInstanceBase* from, CInstanceBase* to);
  bool IsAutoHunting() override { return m_bAutoHunt; }
  void SetAutoHuntDieCheck(int seconds) override;
  void OnAutoHuntBlocked() override;
  DWORD GetAutoHuntAbandonedVictimVID() override { return m_dwAutoHuntAbandonedVictimVID; }
  const D3DXVECTOR3& GetAutoHuntAnchor() const { return m_v3AutoHuntAnchor; }
  // The hunt's victim search range before widening (the minimap's stored range + 100, x 40).
  float GetAutoHuntSearchRange() const;
  // Off, its minimap display off, its items and skills emptied.
  void __AutoHuntSwitchOff();
  // The local clock of the buff items' timers (epoch seconds, 64 bits); null for the system's.
  // Tests put their own in.
  typedef int64_t (*TLocalClock)();
  static void SetAutoHuntLocalClock(TLocalClock clock);

  // ---- the stone queue
  bool AutoFarmQuqueSet(bool add, DWORD vid);
  const std::vector<DWORD>& GetAutoFarmQueue() const { return m_vecAutoFarmQueue; }
  // Pressing the ground empties it (with its chat line).
  void __EmptyAutoFarmQueue();
  bool IsAutoFarmQueued(DWORD vid) override;
  void SetAutoFarmLimit(BYTE limit) override { m_byAutoFarmLimit = limit; }
  BYTE GetAutoFarmLimit() const { return m_byAutoFarmLimit; }
  // One frame of the queue (the fourth step of Update).
  void AutoFarmLoop();
  DWORD GetAutoFarmTarget() const { return m_vecAutoFarmQueue.empty() ? 0 : m_vecAutoFarmQueue.front(); }
  // Live stones within range, nearest first, while the queue has room; the number added.
  int NerimAutoFarmAddNearby(float range);
  void NerimAutoFarmClear();
  // Up to 8 VIDs of what the main character may fight within range: players, then monsters, each
  // nearest first.
  std::vector<DWORD> NerimNearbyEnemies(float range);

 protected:
  // ---- the engine clock (0 before there is one), in milliseconds and in seconds
  static DWORD __ClockMs();
  static float __ClockSeconds();
  // Distances to huge races are this much shorter (their bodies reach farther).
  static constexpr float kHugeRaceShortening = 200.0f;

  // ---- calls to the game window by name (nothing without one)
  template <typename... T>
  void __CallGameWindow(const char* method, const char* format, T... args);

  // ---- status
  // Status values through the mask.
  void __SetStatusValue(DWORD type, int64_t value) { m_alStatus[type] = value ^ __StatusMask(); }
  int64_t __GetStatusValue(DWORD type) const { return m_alStatus[type] ^ __StatusMask(); }
  static int64_t __StatusMask();
  void __UpdateBattleStatus();
  int64_t __GetTotalAtk(int64_t weaponPower, int64_t addPower, int64_t hitFactor);

  // ---- items
  packet_item* __GetItemDataPtr(SItemPos pos);

  // ---- the frame's steps
  void __UpdateDungeonDestination();
  void __UpdateStamina();
  void __Update_NotifyGuildAreaEvent();

  // ---- skills
  IAbstractSkillData* __GetSkillData(DWORD slot);

  // ---- identity and status
  DWORD m_dwMainCharacterIndex;
  DWORD m_dwRace;
  std::string m_stName;
  int64_t m_alStatus[POINT_MAX_NUM];  // masked
  DWORD m_dwWeaponMinPower;
  DWORD m_dwWeaponMaxPower;
  DWORD m_dwWeaponMinMagicPower;
  DWORD m_dwWeaponMaxMagicPower;
  DWORD m_dwWeaponAddPower;
  DWORD m_dwPlayTime;
  bool m_isConsumingStamina;
  float m_fCurrentStamina;
  float m_fConsumeStaminaPerSec;

  // ---- items: the main array (INVENTORY, and EQUIPMENT over its first cells) and the others
  std::vector<packet_item> m_akInventory;
  std::vector<packet_item> m_akDragonSoulInventory;
  std::vector<packet_item> m_akSwitchbot;
  std::vector<packet_item> m_akBuffEquipment;
  int16_t m_aiCombinationSlot[COMB_WND_SLOT_MAX];

  // ---- quick slots
  SQuickSlot m_akQuickSlot[QUICKSLOT_MAX_NUM];
  DWORD m_dwQuickSlotPage;
  bool m_isQuickSlotExpanded;

  // ---- skills
  SSkillInstance m_akSkillInstance[SKILL_MAX_NUM];
  std::map<DWORD, DWORD> m_kMap_dwSkillSlotIndex;  // skill index -> slot
  std::map<DWORD, DWORD> m_kMap_dwAffectIndexToSkillIndex;
  bool m_isCoolTime;
  bool m_isLevelLimit;
  DWORD m_dwcurSkillSlotIndex;

  // ---- affects, party, fighting lists
  std::vector<SPacketAffectElement> m_vecAffectData;  // in arrival order
  // Each type's positions in m_vecAffectData, ascending: the look-ups walk one type's elements only
  // (the server's adds keep one element a point, so at most 256).
  std::unordered_map<DWORD, std::vector<DWORD>> m_kMap_dwAffectPositions;
  bool m_isAffectRefused = false;
  std::map<DWORD, SPartyMemberInfo> m_PartyMemberMap;
  bool m_isPartyMemberRefused = false;
  std::set<DWORD> m_ChallengeInstanceSet;
  std::set<DWORD> m_RevengeInstanceSet;
  std::set<DWORD> m_CantFightInstanceSet;  // kept by Clear
  bool m_isFightInstanceRefused = false;

  // ---- other
  CScriptObjectRef m_ppyGameWindow;  // counted, as the connection's phase windows are
  bool m_isOpenPrivateShop;
  bool m_isObserverMode;
  bool m_isProcessingEmotion;
  DWORD m_dwDungeonDestinationFlag;
  int32_t m_lDungeonDestinationX;
  int32_t m_lDungeonDestinationY;
  DWORD m_dwLastCompassTime;
  int m_iGuildAreaID;
  std::atomic<DWORD> m_dwPickingEffectID;  // written by the start-up thread, read by the game thread
  // In arrival order, found by id through the index (a list: the records stay where they are).
  std::list<SZididoroEffect> m_lstZididoroEffect;
  std::unordered_map<DWORD, std::list<SZididoroEffect>::iterator> m_kMap_ZididoroEffectByID;
  bool m_isZididoroEffectRefused = false;
  std::map<BYTE, std::vector<event_struct_>> m_mapCalendar;
  SAutoPotionInfo m_kAutoPotionInfo[AUTO_POTION_TYPE_NUM];
  std::mutex m_emotionIconMutex;  // the loading thread registers while the scripts may read
  std::map<int, CGraphicImage*> m_kMap_iEmotionIndex_pkIconImage;

  // ---- input, target
  DWORD m_dwAutoAttackTargetVID;
  SReservedAction m_kReservedAction;
  bool m_isUp, m_isDown, m_isLeft, m_isRight, m_isDirKey, m_isAtkKey;
  bool m_isSmtMov;
  bool m_isDirMov;
  int m_isCameraFollowsWalk;
  float m_fAutoCameraRotationSpeed;
  int m_aeMBFButton[MBT_NUM];
  float m_fMovableGroundDistance;  // clicks on the ground nearer than this do not move
  float m_fMovDirRot;
  DWORD m_dwTargetVID;
  DWORD m_dwTargetEndTime;  // game clock ms: until then a change needs force
  DWORD m_dwComboIndex;
  DWORD m_dwLastFishingCancelTime = 0;  // game clock ms of the last pull request a cancel sent
  bool m_isFishingCancelled = false;    // whether one was sent yet

  // ---- the automatic hunt and the stone queue
  struct SAutoHuntItemUse {
    BYTE kind = 0;
    int64_t nextUse = 0;  // local epoch seconds, 64-bit past 2038
  };
  bool m_bAutoHunt;
  D3DXVECTOR3 m_v3AutoHuntAnchor;
  std::vector<SAutoHuntItemUse> m_vecAutoHuntItems;
  std::vector<BYTE> m_vecAutoHuntSkillSlots;
  bool m_bAutoHuntMonsters;
  bool m_bAutoHuntStones;
  static TLocalClock ms_pfnAutoHuntLocalClock;
  int64_t m_lAutoHuntRestartTime;  // server time stamps (seconds), 0: not set
  int64_t m_lAutoHuntPauseUntil;
  int64_t m_lAutoHuntTargetDeadline;
  DWORD m_dwAutoHuntAbandonedVictimVID;
  std::vector<DWORD> m_vecAutoFarmQueue;
  BYTE m_byAutoFarmLimit;
};

template <typename... T>
void CPythonPlayer::__CallGameWindow(const char* method, const char* format, T... args) {
  if (!m_ppyGameWindow) return;
  // Our own reference for the call: the method may set another window.
  CScriptObjectRef window(m_ppyGameWindow);
  PyCallClassMemberFunc(window.Get(), method, ZibarPy_BuildValue(format, args...));
}
