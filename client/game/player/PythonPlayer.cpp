/*
 * Holds the local player's state on the client: status values, item cells, affects, party,
 * fighting lists, placed effects and the calendar. Setters store incoming values and, where
 * something depends on them, pass the change to the actor, the derived battle values or the script
 * window. Update then runs the parts that change with time or position. Actors are kept as VIDs
 * and looked up at each use, so a lookup may give null and the methods have to cope. Affects,
 * party members, fighting lists and placed effects are capped, and a flag keeps their refusals
 * from flooding the log.
 */
#include "PythonPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "AbstractApplication.h"
#include "AbstractMiniMap.h"
#include "AbstractTextTail.h"
#include "AngleHelpers.h"
#include "EffectManager.h"
#include "NerimTrace.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayerEventHandler.h"
#include "Timer.h"

namespace python_player {

// The affects that show a toggle skill as switched on, and that skill.
struct SAffectSkill {
  DWORD affect;
  DWORD skill;
};
// The constructor copies these pairs into a map keyed by affect. Two affects may lead to one
// skill, as both CHEONGEUN entries do with 19.
constexpr SAffectSkill kAffectSkills[] = {
    {CInstanceBase::AFFECT_JEONGWI, 3},     {CInstanceBase::AFFECT_GEOMGYEONG, 4},
    {CInstanceBase::AFFECT_CHEONGEUN, 19},  {CInstanceBase::AFFECT_GYEONGGONG, 49},
    {CInstanceBase::AFFECT_EUNHYEONG, 34},  {CInstanceBase::AFFECT_GWIGEOM, 63},
    {CInstanceBase::AFFECT_GONGPO, 64},     {CInstanceBase::AFFECT_JUMAGAP, 65},
    {CInstanceBase::AFFECT_HOSIN, 94},      {CInstanceBase::AFFECT_BOHO, 95},
    {CInstanceBase::AFFECT_KWAESOK, 110},   {CInstanceBase::AFFECT_HEUKSIN, 79},
    {CInstanceBase::AFFECT_MUYEONG, 78},    {CInstanceBase::AFFECT_GICHEON, 96},
    {CInstanceBase::AFFECT_JEUNGRYEOK, 111}, {CInstanceBase::AFFECT_PABEOP, 66},
    {CInstanceBase::AFFECT_FALLEN_CHEONGEUN, 19}, {CInstanceBase::AFFECT_CHEONUN, 182},
};

// The server's effects by kind.
constexpr const char* kZididoroEffectFiles[CPythonPlayer::ZIDIDORO_EFFECT_KIND_NUM] = {
    "d:/tolv work/effect/monster2/guild_whitedragon_boss_s2_area.mse",
    "d:/tolv work/effect/monster2/guild_whitedragon_ground_drop.mse",
    "d:/tolv work/effect/monster2/whitedragon_ground_ice.mse",
    "d:/tolv work/effect/monster2/guild_whitedragon_egg_arrow.mse",
    "d:/tolv work/effect/monster2/guild_whitedragon_egg_flood.mse",
    "d:/tolv work/effect/monster2/guild_whitedragon_egg_guard.mse",
    "d:/tolv work/effect/monster2/guild_whitedragon_egg_moojuk.mse",
    "d:/tolv work/effect/etc/direction/direction_land.mse",
    "d:/tolv work/effect/etc/npc_location/npc_location_direction.mse",
};

constexpr const char* kCompassEffectFile = "d:/tolv work/effect/etc/compass/appear_middle.mse";
constexpr DWORD kCompassGapMs = 20000;
// Compared with |dx| + |dy|, not the straight distance: 6000 and 5000 make 11000, which is still
// outside.
constexpr int64_t kDungeonArrivalDistance = 10000;

// The status types whose change moves the battle values.
constexpr DWORD kBattleStatusTypes[] = {1, 12, 14, 15, 18, 29, 30, 200, 201, 204};

// A coordinate as the 32-bit integer it holds, toward zero; out of range: the nearer bound (0 for not
// a number).
int64_t ToInteger(float value) {
  // Not a number is the one value unequal to itself. It has to go first, since both range tests
  // below are false for it and the cast would be undefined.
  if (!(value == value)) return 0;
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  // As a float this bound rounds up to 2147483648, so each value that passes is below it and fits
  // the integer.
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(value);
}

DWORD ToUnsigned(float value) {
  // Written as a negated comparison so that not a number gives 0 as well as zero and negative
  // values.
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<DWORD>(value);
}

// A text into a fixed field: at most size - 1 bytes, always ended.
void CopyField(char* field, size_t size, const char* text) {
  // The size must be at least 1, or size - 1 would wrap. With a size of 8, "abcdefghij" is cut to
  // "abcdefg".
  const size_t length = text ? strnlen(text, size - 1) : 0;
  if (length) std::memcpy(field, text, length);
  // Zeroes the whole rest of the field, so nothing of an earlier, longer text stays behind the
  // end.
  std::memset(field + length, 0, size - length);
}

}  // namespace python_player

DWORD CPythonPlayer::__ClockMs() {
  CTimer* timer = CTimer::ms_singleton;
  return timer ? timer->GetCurrentMillisecond() : 0;
}

float CPythonPlayer::__ClockSeconds() {
  CTimer* timer = CTimer::ms_singleton;
  return timer ? timer->GetCurrentSecond() : 0.0f;
}

CPythonPlayer::CPythonPlayer()
    : m_dwMainCharacterIndex(0),
      m_dwRace(0),
      m_alStatus(),
      m_dwWeaponMinPower(0),
      m_dwWeaponMaxPower(0),
      m_dwWeaponMinMagicPower(0),
      m_dwWeaponMaxMagicPower(0),
      m_dwWeaponAddPower(0),
      m_dwPlayTime(0),
      m_isConsumingStamina(false),
      m_fCurrentStamina(0.0f),
      m_fConsumeStaminaPerSec(0.0f),
      m_akInventory(INVENTORY_SLOT_COUNT),
      m_akDragonSoulInventory(DRAGON_SOUL_INVENTORY_SLOT_COUNT),
      m_akSwitchbot(SWITCHBOT_SLOT_COUNT),
      m_akBuffEquipment(BUFF_EQUIPMENT_SLOT_COUNT),
      m_dwQuickSlotPage(0),
      m_isQuickSlotExpanded(false),
      m_isCoolTime(true),
      m_isLevelLimit(true),
      m_dwcurSkillSlotIndex(0xFFFFFFFF),
      m_isOpenPrivateShop(false),
      m_isObserverMode(false),
      m_isProcessingEmotion(false),
      m_dwDungeonDestinationFlag(0),
      m_lDungeonDestinationX(0),
      m_lDungeonDestinationY(0),
      m_dwLastCompassTime(0),
      m_iGuildAreaID(-1),
      m_dwPickingEffectID(0),
      m_dwAutoAttackTargetVID(0),
      m_isUp(false),
      m_isDown(false),
      m_isLeft(false),
      m_isRight(false),
      m_isDirKey(false),
      m_isAtkKey(false),
      m_isSmtMov(false),
      m_isDirMov(false),
      m_isCameraFollowsWalk(1),
      m_fAutoCameraRotationSpeed(20.0f),
      m_aeMBFButton{MBF_SMART, MBF_CAMERA, MBF_CAMERA},
      m_fMovableGroundDistance(40.0f),
      m_fMovDirRot(0.0f),
      m_dwTargetVID(0),
      m_dwTargetEndTime(0),
      m_dwComboIndex(0),
      m_bAutoHunt(false),
      m_v3AutoHuntAnchor(0.0f, 0.0f, 0.0f),
      m_bAutoHuntMonsters(false),
      m_bAutoHuntStones(false),
      m_lAutoHuntRestartTime(0),
      m_lAutoHuntPauseUntil(0),
      m_lAutoHuntTargetDeadline(0),
      m_dwAutoHuntAbandonedVictimVID(0),
      m_byAutoFarmLimit(3) {
  // Filled once here; Clear leaves this map alone, as the pairs do not depend on the character.
  for (const python_player::SAffectSkill& pair : python_player::kAffectSkills)
    m_kMap_dwAffectIndexToSkillIndex[pair.affect] = pair.skill;
  for (int16_t& slot : m_aiCombinationSlot) slot = -1;
  Clear();
}

CPythonPlayer::~CPythonPlayer() = default;

int64_t CPythonPlayer::__StatusMask() {
  // From the system's random source, once a run; never written anywhere.
  static const int64_t s_mask = [] {
    // Built on the first call and kept, so each caller in a run gets the same mask.
    std::random_device source;
    const uint64_t high = source();
    const uint64_t low = source();
    // Each draw gives 32 bits, so two are joined: 0x1 and 0x2 make 0x100000002.
    return static_cast<int64_t>((high << 32) ^ low);
  }();
  return s_mask;
}

void CPythonPlayer::SetGameWindow(PyObject* window) {
  m_ppyGameWindow.Reset(window == Py_None ? nullptr : window);
}

// ---- life cycle

void CPythonPlayer::Clear() {
  m_mapCalendar.clear();
  for (packet_item& item : m_akInventory) item = packet_item{};
  for (packet_item& item : m_akDragonSoulInventory) item = packet_item{};
  for (packet_item& item : m_akSwitchbot) item = packet_item{};
  for (packet_item& item : m_akBuffEquipment) item = packet_item{};
  for (SQuickSlot& slot : m_akQuickSlot) slot = SQuickSlot{};
  for (SSkillInstance& skill : m_akSkillInstance) skill = SSkillInstance{};
  // Uses the raw setter: SetStatus would recompute battle values from a half-reset state and look
  // up the main actor.
  for (DWORD type = 0; type < POINT_MAX_NUM; ++type) __SetStatusValue(type, 0);
  NEW_ClearSkillData(true);

  m_isProcessingEmotion = false;
  m_stName.clear();
  m_dwMainCharacterIndex = 0;
  m_dwRace = 0;
  m_dwWeaponMinPower = m_dwWeaponMaxPower = 0;
  m_dwWeaponMinMagicPower = m_dwWeaponMaxMagicPower = 0;
  m_dwWeaponAddPower = 0;
  __ClearReservedAction();
  m_isUp = m_isDown = m_isLeft = m_isRight = m_isDirKey = m_isAtkKey = false;
  m_isCameraFollowsWalk = 1;
  m_isSmtMov = false;
  m_isDirMov = false;
  m_fMovDirRot = 0.0f;
  m_dwComboIndex = 0;
  m_dwTargetVID = 0;
  m_dwTargetEndTime = 0;
  m_dwcurSkillSlotIndex = 0xFFFFFFFF;
  m_fAutoCameraRotationSpeed = 20.0f;
  m_vecAutoFarmQueue.clear();
  m_byAutoFarmLimit = 3;
  m_vecAffectData.clear();
  // These lists hold indexes into m_vecAffectData, so both must be emptied together.
  m_kMap_dwAffectPositions.clear();
  // Lets the next overflow be logged again.
  m_isAffectRefused = false;
  m_PartyMemberMap.clear();
  m_isPartyMemberRefused = false;
  m_ChallengeInstanceSet.clear();
  m_RevengeInstanceSet.clear();
  m_isFightInstanceRefused = false;
  m_isOpenPrivateShop = false;
  m_isObserverMode = false;
  m_isConsumingStamina = false;
  m_fCurrentStamina = 0.0f;
  m_fConsumeStaminaPerSec = 0.0f;
  // -1 is outside any area, so a new character standing in one gets an enter event at the next
  // update.
  m_iGuildAreaID = -1;
  __ClearAutoAttackTargetActorID();
}

void CPythonPlayer::Update() {
  AutoHuntLoop();
  NEW_RefreshMouseWalkingDirection();
  UpdateZididoroEffect();
  AutoFarmLoop();
  CPythonPlayerEventHandler::GetSingleton().FlushVictimList();
  __UpdateDungeonDestination();
  __UpdateStamina();
  __Update_AutoAttack();
  __Update_NotifyGuildAreaEvent();
}

void CPythonPlayer::__UpdateDungeonDestination() {
  if (!m_dwDungeonDestinationFlag) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  D3DXVECTOR3 position;
  main->NEW_GetPixelPosition(&position);
  // Taken in 64 bits, since two 32-bit coordinates can lie up to 4294967295 apart.
  const int64_t dx = int64_t{m_lDungeonDestinationX} - python_player::ToInteger(position.x);
  const int64_t dy = int64_t{m_lDungeonDestinationY} - python_player::ToInteger(position.y);
  const int64_t distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
  if (distance >= python_player::kDungeonArrivalDistance) {
    const DWORD now = __ClockMs();
    // The signed difference survives the wrap of the millisecond counter: now 100 and last
    // 0xFFFFFF9C give 200.
    if (static_cast<int32_t>(now - m_dwLastCompassTime) > static_cast<int32_t>(python_player::kCompassGapMs))
      AlarmHaveToGo();
  } else {
    // Having arrived ends the reminders until a new destination is set.
    m_dwDungeonDestinationFlag = 0;
  }
}

void CPythonPlayer::__UpdateStamina() {
  if (!m_isConsumingStamina) return;
  CTimer* timer = CTimer::ms_singleton;
  const float elapsed = timer ? timer->GetElapsedSecond() : 0.0f;
  // Counted down as a float, so fractions survive between updates: 100 at 10 a second is 99.5
  // after 0.05 seconds, and the status shows 99.
  m_fCurrentStamina -= elapsed * m_fConsumeStaminaPerSec;
  // The float may fall below zero; the conversion then holds the status at 0.
  __SetStatusValue(POINT_STAMINA, python_player::ToUnsigned(m_fCurrentStamina));
  __CallGameWindow("RefreshStamina", "()");
}

void CPythonPlayer::__Update_NotifyGuildAreaEvent() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  if (!main) return;
  D3DXVECTOR3 position;
  main->NEW_GetPixelPosition(&position);
  IAbstractMiniMap* minimap = IAbstractMiniMap::ms_singleton;
  // Outside every area the minimap answers 0xFFFFFFFF: -1 here.
  const int id = minimap ? static_cast<int>(minimap->GetGuildAreaID(python_player::ToUnsigned(position.x),
                                                                    python_player::ToUnsigned(position.y)))
                         : -1;
  // Reports changes only, so standing still in an area makes no calls.
  if (id == m_iGuildAreaID) return;
  // Crossing straight from area 5 to area 7 gives one enter event for 7 and no exit event for 5.
  if (id == -1)
    __CallGameWindow("BINARY_Guild_ExitGuildArea", "(i)", id);
  else
    __CallGameWindow("BINARY_Guild_EnterGuildArea", "(i)", id);
  m_iGuildAreaID = id;
}

// ---- identity and notifications

void CPythonPlayer::SetMainCharacterIndex(DWORD vid) {
  m_dwMainCharacterIndex = vid;
  // The handler is attached only if the actor can be found at this moment; otherwise just the VID
  // is kept.
  if (CInstanceBase* main = NEW_GetMainActorPtr()) main->SetEventHandler(&CPythonPlayerEventHandler::GetSingleton());
}

void CPythonPlayer::SetName(const char* name) {
  m_stName = name ? name : "";
}

CInstanceBase* CPythonPlayer::NEW_GetMainActorPtr() {
  // VID 0 stands for no main character and is not looked up.
  return m_dwMainCharacterIndex ? NEW_FindActorPtr(m_dwMainCharacterIndex) : nullptr;
}

CInstanceBase* CPythonPlayer::NEW_FindActorPtr(DWORD vid) {
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  return characters ? characters->GetInstancePtr(vid) : nullptr;
}

void CPythonPlayer::NEW_GetMainActorPosition(D3DXVECTOR3* position) {
  if (CInstanceBase* main = NEW_GetMainActorPtr()) {
    main->NEW_GetPixelPosition(position);
    return;
  }
  // Without a main actor the application's centre position stands in, and without an application
  // the origin does.
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
    application->GetCenterPosition(position);
  else
    *position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void CPythonPlayer::NotifyDeletingCharacterInstance(DWORD vid) {
  // Forgetting the VID makes NEW_GetMainActorPtr return null from here on, so the callers skip
  // their work for the main actor.
  if (m_dwMainCharacterIndex == vid) m_dwMainCharacterIndex = 0;
}

void CPythonPlayer::NotifyCharacterDead(DWORD vid) {
  if (__IsSameTargetVID(vid)) SetTarget(0, 1, false);
}

void CPythonPlayer::NotifyCharacterUpdate(DWORD vid) {
  if (!__IsSameTargetVID(vid)) return;
  CInstanceBase* main = NEW_GetMainActorPtr();
  CInstanceBase* target = NEW_FindActorPtr(vid);
  // A target that can still be targeted only has its board refreshed. Otherwise, or when either
  // actor is gone, the target is dropped and the board closed.
  if (main && target && main->IsTargetableInstance(*target)) {
    __CallGameWindow("RefreshTargetBoardByVID", "(i)", vid);
    return;
  }
  SetTarget(0, 1, false);
  __CallGameWindow("CloseTargetBoard", "()");
}

void CPythonPlayer::NotifyDeadMainCharacter() {
  __ClearAutoAttackTargetActorID();
}

void CPythonPlayer::NotifyChangePKMode() {
  __CallGameWindow("OnChangePKMode", "()");
}

BYTE CPythonPlayer::GetPKMode() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  return main ? main->GetPKMode() : 0;
}

bool CPythonPlayer::IsDead() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  return main && main->IsDead();
}

bool CPythonPlayer::IsPoly() {
  CInstanceBase* main = NEW_GetMainActorPtr();
  return main && main->IsPoly();
}

// ---- status

void CPythonPlayer::SetStatus(DWORD type, int64_t value) {
  // Guards the status array against a type out of range; the value is dropped.
  if (type >= POINT_MAX_NUM) {
    Tracef("CPythonPlayer::SetStatus - Set Status Type Error\n");
    return;
  }
  __SetStatusValue(type, value);
  // The actor keeps a level of its own and shows it in its text tail, so both follow the status.
  if (type == POINT_LEVEL) {
    if (CInstanceBase* main = NEW_GetMainActorPtr()) {
      main->SetLevel(static_cast<DWORD>(value));
      main->UpdateTextTailLevel(static_cast<DWORD>(value));
    }
  }
  // Recomputes only for the listed types. The results are written with __SetStatusValue, so this
  // does not call itself again.
  for (DWORD battleType : python_player::kBattleStatusTypes) {
    if (battleType != type) continue;
    __UpdateBattleStatus();
    break;
  }
}

int64_t CPythonPlayer::GetStatus(DWORD type) {
  if (type >= POINT_MAX_NUM) {
    Tracef("CPythonPlayer::GetStatus - Get Status Type Error\n");
    return 0;
  }
  return __GetStatusValue(type);
}

void CPythonPlayer::SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                                   DWORD addPower) {
  m_dwWeaponMinPower = minPower;
  m_dwWeaponMaxPower = maxPower;
  m_dwWeaponMinMagicPower = minMagicPower;
  m_dwWeaponMaxMagicPower = maxMagicPower;
  m_dwWeaponAddPower = addPower;
  __UpdateBattleStatus();
}

namespace python_player {

// A status value as the battle formulas take it: held to 32 bits (the server's values are small).
int64_t BattleValue(int64_t value) {
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  return value < kLow ? kLow : (value > kHigh ? kHigh : value);
}

// a x b held to 64 bits. Even from 32-bit status values the attack's product can leave them: a
// hit factor of -7 x 10^8 (level and dexterity at INT32_MIN) times stats and weapon powers of
// 2 x 10^10 (the item values of -1 the points carry).
int64_t SaturatingProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  // A product that overflows has no zero factor, so the signs alone tell which bound is the
  // nearer.
  return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace python_player

void CPythonPlayer::__UpdateBattleStatus() {
  const int64_t level = python_player::BattleValue(__GetStatusValue(POINT_LEVEL));
  const int64_t dx = python_player::BattleValue(__GetStatusValue(POINT_DX));
  __SetStatusValue(POINT_NONE, 0);
  // A dexterity of -95 would divide by zero: no evasion then.
  const int64_t evadeDivisor = dx + 95;
  // Integer division: a dexterity of 55 gives (3300 + 150) / 150 = 23.
  __SetStatusValue(POINT_EVADE_RATE, evadeDivisor != 0 ? (dx * 60 + 150) / evadeDivisor : 0);
  const int64_t add = m_dwWeaponAddPower;
  // Widened before the addition, as two 32-bit powers could wrap.
  __SetStatusValue(POINT_MIN_WEP, int64_t{m_dwWeaponMinPower} + add);
  __SetStatusValue(POINT_MAX_WEP, int64_t{m_dwWeaponMaxPower} + add);
  // Level 50 and dexterity 40 give 260 / 6 = 43, then (4300 + 21000) / 300 = 84. The cap of 90
  // makes 100 the highest factor.
  const int64_t hitFactor = (std::min<int64_t>((level * 2 + dx * 4) / 6, 90) * 100 + 21000) / 300;
  __SetStatusValue(POINT_HIT_RATE, hitFactor);
  __SetStatusValue(POINT_MIN_MAGIC_WEP, int64_t{m_dwWeaponMinMagicPower} + add);
  __SetStatusValue(POINT_MAX_MAGIC_WEP, int64_t{m_dwWeaponMaxMagicPower} + add);
  // Takes the weapon power without the added power, which goes in as its own argument; passing
  // POINT_MIN_WEP would count it twice.
  __SetStatusValue(POINT_ATT_MIN, __GetTotalAtk(m_dwWeaponMinPower, add, hitFactor));
  __SetStatusValue(POINT_ATT_MAX, __GetTotalAtk(m_dwWeaponMaxPower, add, hitFactor));
}

int64_t CPythonPlayer::__GetTotalAtk(int64_t weaponPower, int64_t addPower, int64_t hitFactor) {
  DWORD mainStatType = POINT_ST;
  // Races outside these cases keep POINT_ST as the main stat, so strength then takes both weights:
  // (2 + 4) / 3, twice its value.
  switch (m_dwRace) {
    case 1:
    case 5:
      mainStatType = POINT_DX;
      break;
    case 3:
    case 7:
      mainStatType = POINT_IQ;
      break;
    default:
      break;
  }
  const int64_t mainStat = python_player::BattleValue(__GetStatusValue(mainStatType));
  const int64_t st = python_player::BattleValue(__GetStatusValue(POINT_ST));
  const int64_t level = python_player::BattleValue(__GetStatusValue(POINT_LEVEL));
  const int64_t statPart = (mainStat * 2 + st * 4) / 3;
  // With strength 60 as main stat, weapon 50, added power 10, hit factor 100 and level 30: the
  // stats give 120, the weapon 120, and 100 * 240 / 100 + 60 is 300.
  return python_player::SaturatingProduct(hitFactor, statPart + (weaponPower + addPower) * 2) / 100 + level * 2;
}

void CPythonPlayer::StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) {
  m_isConsumingStamina = true;
  m_fConsumeStaminaPerSec = static_cast<float>(consumePerSecond);
  // __UpdateStamina counts down from this float, so it has to start at the same value as the
  // status.
  m_fCurrentStamina = static_cast<float>(currentStamina);
  SetStatus(POINT_STAMINA, currentStamina);
}

void CPythonPlayer::StopStaminaConsume(DWORD currentStamina) {
  // Stops the countdown, then takes the given amount in place of the locally counted one.
  m_isConsumingStamina = false;
  m_fConsumeStaminaPerSec = 0.0f;
  m_fCurrentStamina = static_cast<float>(currentStamina);
  SetStatus(POINT_STAMINA, currentStamina);
}

// ---- affects

bool CPythonPlayer::AddAffect(DWORD type, const SPacketAffectElement& element) {
  // The element is packed: its fields are read by value.
  const DWORD elementType = element.type;
  // Searches under the caller's type, which may differ from the type inside the element. A match
  // is replaced in place, even when the list is full.
  const DWORD found = GetAffectDataIndex(type, element.pointIndex);
  if (found != 0xFFFFFFFF) {
    SPacketAffectElement& stored = m_vecAffectData[found];
    // Read before the overwrite, since it names the position list the entry must leave.
    const DWORD oldType = stored.type;
    stored = element;
    if (elementType != oldType) {
      // Now found under the element's own type.
      std::vector<DWORD>& from = m_kMap_dwAffectPositions[oldType];
      from.erase(std::find(from.begin(), from.end(), found));
      // An emptied list is removed from the map, because GetAffectDuration takes the front of a
      // list without testing it.
      if (from.empty()) m_kMap_dwAffectPositions.erase(oldType);
      std::vector<DWORD>& to = m_kMap_dwAffectPositions[elementType];
      // Inserted in order: the lists stay ascending, so a lookup finds the earliest stored affect
      // first.
      to.insert(std::lower_bound(to.begin(), to.end(), found), found);
    }
    return true;
  }
  if (m_vecAffectData.size() >= kMaxAffects) {
    if (!m_isAffectRefused)
      TraceError("CPythonPlayer::AddAffect - %zu affects held, new ones are refused (first: type %u, point %u)",
                 m_vecAffectData.size(), type, static_cast<unsigned>(element.pointIndex));
    m_isAffectRefused = true;
    return false;
  }
  // Must come before the push: the current size is the new element's index, and as the highest so
  // far it keeps the list ascending.
  m_kMap_dwAffectPositions[elementType].push_back(static_cast<DWORD>(m_vecAffectData.size()));
  m_vecAffectData.push_back(element);
  return true;
}

void CPythonPlayer::RemoveAffect(DWORD type, BYTE pointIndex) {
  const DWORD index = GetAffectDataIndex(type, pointIndex);
  if (index == 0xFFFFFFFF) return;
  const auto positions = m_kMap_dwAffectPositions.find(type);
  // The index leaves its list before the others are shifted. With affects 0, 1 and 2, removing 1
  // leaves 0 and 2, and the loop below turns 2 into 1.
  positions->second.erase(std::find(positions->second.begin(), positions->second.end(), index));
  if (positions->second.empty()) m_kMap_dwAffectPositions.erase(positions);
  m_vecAffectData.erase(m_vecAffectData.begin() + index);
  // The elements behind it moved up by one (at most kMaxAffects of them).
  for (auto& [kept, list] : m_kMap_dwAffectPositions)
    for (DWORD& position : list)
      if (position > index) --position;
}

DWORD CPythonPlayer::GetAffectDataIndex(DWORD type, BYTE pointIndex) const {
  const auto positions = m_kMap_dwAffectPositions.find(type);
  if (positions == m_kMap_dwAffectPositions.end()) return 0xFFFFFFFF;
  // A point index of 0 matches any element of the type, so the earliest one is returned.
  for (const DWORD position : positions->second)
    if (pointIndex == 0 || m_vecAffectData[position].pointIndex == pointIndex) return position;
  return 0xFFFFFFFF;
}

DWORD CPythonPlayer::GetAffectDuration(DWORD type) const {
  const auto positions = m_kMap_dwAffectPositions.find(type);
  if (positions == m_kMap_dwAffectPositions.end()) return 0;
  // If several elements share the type, the one stored first gives the duration.
  return static_cast<DWORD>(m_vecAffectData[positions->second.front()].duration);
}

// ---- party

bool CPythonPlayer::AppendPartyMember(DWORD pid, const char* name) {
  // A known member counts as success and keeps the stored name and state.
  if (m_PartyMemberMap.count(pid)) return true;
  if (m_PartyMemberMap.size() >= kMaxPartyMembers) {
    if (!m_isPartyMemberRefused)
      TraceError("CPythonPlayer::AppendPartyMember - %zu members held, new ones are refused (first: %u)",
                 m_PartyMemberMap.size(), pid);
    m_isPartyMemberRefused = true;
    return false;
  }
  SPartyMemberInfo member;
  member.dwPID = pid;
  member.strName = name ? name : "";
  m_PartyMemberMap.emplace(pid, member);
  return true;
}

void CPythonPlayer::LinkPartyMember(DWORD pid, DWORD vid) {
  SPartyMemberInfo* member;
  if (!GetPartyMemberPtr(pid, &member)) {
    TraceError(" CPythonPlayer::LinkPartyMember(dwPID=%d, dwVID=%d) - Failed to find party member", pid, vid);
    return;
  }
  member->dwVID = vid;
  // Refreshed after the VID is stored, so a party lookup made meanwhile already finds the member.
  if (CInstanceBase* character = NEW_FindActorPtr(vid)) character->RefreshTextTail();
}

void CPythonPlayer::UnlinkPartyMember(DWORD pid) {
  SPartyMemberInfo* member;
  if (!GetPartyMemberPtr(pid, &member)) {
    TraceError(" CPythonPlayer::UnlinkPartyMember(dwPID=%d) - Failed to find party member", pid);
    return;
  }
  // VID 0 marks a member without an actor here. The entry itself stays, with its name and state,
  // until RemovePartyMember or ExitParty.
  member->dwVID = 0;
}

void CPythonPlayer::UpdatePartyMemberInfo(DWORD pid, BYTE state, BYTE hpPercentage) {
  SPartyMemberInfo* member;
  if (!GetPartyMemberPtr(pid, &member)) {
    TraceError(" CPythonPlayer::UpdatePartyMemberInfo(dwPID=%d, byState=%d, byHPPercentage=%d) - Failed to find character",
               pid, state, hpPercentage);
    return;
  }
  member->byState = state;
  member->byHPPercentage = hpPercentage;
}

void CPythonPlayer::UpdatePartyMemberAffect(DWORD pid, BYTE slot, short affect) {
  // Checked before the lookup because the slot indexes a fixed array in the member.
  if (slot >= PARTY_AFFECT_SLOT_MAX_NUM) {
    TraceError(" CPythonPlayer::UpdatePartyMemberAffect(dwPID=%d, byAffectSlotIndex=%d, sAffectNumber=%d) - Strange "
               "affect slot index",
               pid, slot, affect);
    return;
  }
  SPartyMemberInfo* member;
  if (!GetPartyMemberPtr(pid, &member)) {
    TraceError(" CPythonPlayer::UpdatePartyMemberAffect(dwPID=%d, byAffectSlotIndex=%d, sAffectNumber=%d) - Failed "
               "to find character",
               pid, slot, affect);
    return;
  }
  member->sAffects[slot] = affect;
}

void CPythonPlayer::RemovePartyMember(DWORD pid) {
  const auto found = m_PartyMemberMap.find(pid);
  if (found == m_PartyMemberMap.end()) return;
  // Copied out first, since the erase destroys the entry it is read from.
  const DWORD vid = found->second.dwVID;
  m_PartyMemberMap.erase(found);
  // Refusals are logged again only after the party has emptied, not each time one place becomes
  // free.
  if (m_PartyMemberMap.empty()) m_isPartyMemberRefused = false;
  if (vid == 0) return;
  if (CInstanceBase* character = NEW_FindActorPtr(vid)) character->RefreshTextTail();
}

void CPythonPlayer::ExitParty() {
  m_PartyMemberMap.clear();
  m_isPartyMemberRefused = false;
  // Done after the list is emptied, so lookups made during the refresh find no members.
  if (CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton) characters->RefreshAllPCTextTail();
}

// Hands out a pointer into the map, so writes through it change the stored member. It must not be
// used after that member is removed. On false the output is left untouched.
bool CPythonPlayer::GetPartyMemberPtr(DWORD pid, SPartyMemberInfo** member) {
  const auto found = m_PartyMemberMap.find(pid);
  if (found == m_PartyMemberMap.end()) return false;
  *member = &found->second;
  return true;
}

bool CPythonPlayer::GetPartyMemberState(DWORD pid, BYTE* state) {
  SPartyMemberInfo* member;
  if (!GetPartyMemberPtr(pid, &member)) return false;
  *state = member->byState;
  return true;
}

bool CPythonPlayer::PartyMemberPIDToVID(DWORD pid, DWORD* vid) {
  SPartyMemberInfo* member;
  // Fails for an unlinked member as well as an unknown one, so a successful call never yields VID
  // 0.
  if (!GetPartyMemberPtr(pid, &member) || member->dwVID == 0) return false;
  *vid = member->dwVID;
  return true;
}

bool CPythonPlayer::PartyMemberVIDToPID(DWORD vid, DWORD* pid) {
  // The map is keyed by PID, so a VID needs a walk over the members; the cap keeps that short.
  for (const auto& [memberPid, member] : m_PartyMemberMap) {
    if (member.dwVID != vid) continue;
    *pid = memberPid;
    return true;
  }
  return false;
}

bool CPythonPlayer::IsPartyMemberByVID(DWORD vid) {
  DWORD pid;
  return PartyMemberVIDToPID(vid, &pid);
}

bool CPythonPlayer::IsPartyMemberByName(const char* name) {
  if (!name) return false;
  for (const auto& [pid, member] : m_PartyMemberMap)
    if (member.strName == name) return true;
  return false;
}

bool CPythonPlayer::IsSamePartyMember(DWORD vid1, DWORD vid2) {
  return IsPartyMemberByVID(vid1) && IsPartyMemberByVID(vid2);
}

// ---- fighting lists

bool CPythonPlayer::__AcceptFightInstance(const std::set<DWORD>& list, DWORD vid, const char* name) {
  // A VID already in the list is accepted even at the cap, since inserting it again adds nothing.
  if (list.size() < kMaxFightInstances || list.count(vid) != 0) return true;
  if (!m_isFightInstanceRefused)
    TraceError("CPythonPlayer::Remember%sInstance - %zu held, new ones are refused (first: %u)", name, list.size(),
               vid);
  // One flag serves all three lists, so a refusal in one also silences the log for the others.
  m_isFightInstanceRefused = true;
  return false;
}

void CPythonPlayer::RememberChallengeInstance(DWORD vid) {
  if (!__AcceptFightInstance(m_ChallengeInstanceSet, vid, "Challenge")) return;
  // A VID is in the challenge or the revenge list, not both; the later call wins. The cap is
  // tested first, so a refused VID keeps its old entry.
  m_RevengeInstanceSet.erase(vid);
  m_ChallengeInstanceSet.insert(vid);
}

void CPythonPlayer::RememberRevengeInstance(DWORD vid) {
  if (!__AcceptFightInstance(m_RevengeInstanceSet, vid, "Revenge")) return;
  // The mirror of RememberChallengeInstance: the VID moves over from the challenge list.
  m_ChallengeInstanceSet.erase(vid);
  m_RevengeInstanceSet.insert(vid);
}

void CPythonPlayer::RememberCantFightInstance(DWORD vid) {
  if (!__AcceptFightInstance(m_CantFightInstanceSet, vid, "CantFight")) return;
  m_CantFightInstanceSet.insert(vid);
}

void CPythonPlayer::ForgetInstance(DWORD vid) {
  m_ChallengeInstanceSet.erase(vid);
  m_RevengeInstanceSet.erase(vid);
  m_CantFightInstanceSet.erase(vid);
}

// ---- other state

void CPythonPlayer::StartEmotionProcess() {
  // Reserved actions and the automatic attack are dropped first, so neither is still pending when
  // the emotion begins.
  __ClearReservedAction();
  __ClearAutoAttackTargetActorID();
  m_isProcessingEmotion = true;
}

void CPythonPlayer::ActEmotion(DWORD /*emotion*/) {
  CInstanceBase* target = __GetAliveTargetInstancePtr();
  // Without a living target nothing is sent, and the script window is told why.
  if (!target) {
    __CallGameWindow("OnCannotShotError", "(is)", GetMainCharacterIndex(), "NEED_TARGET");
    return;
  }
  char line[256];
  std::snprintf(line, sizeof line, "/kiss %s", target->GetNameString());
  if (CPythonNetworkStream* network = CPythonNetworkStream::ms_singleton) network->SendChatPacket(line, 0);
}

void CPythonPlayer::SetDungeonDestinationPosition(int32_t x, int32_t y) {
  m_dwDungeonDestinationFlag = 1;
  m_lDungeonDestinationX = x;
  m_lDungeonDestinationY = y;
  // Shows the first arrow at once; __UpdateDungeonDestination repeats it after the gap while the
  // player is still far away.
  AlarmHaveToGo();
}

void CPythonPlayer::AlarmHaveToGo() {
  // Stamped before the checks, so a call that cannot show anything also waits out the full gap.
  m_dwLastCompassTime = __ClockMs();
  CInstanceBase* main = NEW_GetMainActorPtr();
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!main || !effects) return;
  D3DXVECTOR3 position;
  main->NEW_GetPixelPosition(&position);
  const float degree = GetDegreeFromPosition2(position.x, position.y, static_cast<float>(m_lDungeonDestinationX),
                                              static_cast<float>(m_lDungeonDestinationY));
  // This is 180 - degree, raised by a full turn to stay positive: a degree of 270 gives 270
  // instead of -90.
  const float angle = std::fmod(540.0f - degree, 360.0f);
  unsigned id = 0;
  if (!effects->RegisterEffect2(python_player::kCompassEffectFile, &id)) return;
  // Effects use a y axis opposite to pixel positions, hence the negated y here and in the other
  // effect calls.
  effects->CreateEffect(id, D3DXVECTOR3(position.x, -position.y, position.z), D3DXVECTOR3(0.0f, 0.0f, angle));
}

CPythonPlayer::SAutoPotionInfo* CPythonPlayer::GetAutoPotionInfo(int type) {
  // Gives null for a type out of range, negative ones included, so callers must test the pointer.
  return type >= 0 && type < AUTO_POTION_TYPE_NUM ? &m_kAutoPotionInfo[type] : nullptr;
}

bool CPythonPlayer::RegisterEffect(DWORD type, const char* fileName, bool cache) {
  if (type != EFFECT_PICK) return false;
  CEffectManager* effects = CEffectManager::ms_singleton;
  unsigned id = 0;
  // The result tells whether the type is known, not whether the file was registered; a failed
  // registration keeps the previous id.
  if (effects && fileName && effects->RegisterEffect2(fileName, &id, cache))
    m_dwPickingEffectID.store(id, std::memory_order_release);
  return true;
}

void CPythonPlayer::NEW_ShowEffect(int type, const D3DXVECTOR3& position) {
  if (type != EFFECT_PICK) return;
  CEffectManager* effects = CEffectManager::ms_singleton;
  const DWORD id = GetPickingEffectID();
  // An id of 0 means no picking effect has been registered, so nothing is drawn.
  if (!effects || id == 0) return;
  effects->CreateEffect(id, D3DXVECTOR3(position.x, -position.y, position.z), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
}

// ---- server-placed effects

const char* CPythonPlayer::GetZididoroEffectFileName(BYTE kind) {
  return kind < ZIDIDORO_EFFECT_KIND_NUM ? python_player::kZididoroEffectFiles[kind] : nullptr;
}

const SZididoroEffect* CPythonPlayer::GetZididoroEffect(DWORD id) {
  const auto found = m_kMap_ZididoroEffectByID.find(id);
  return found == m_kMap_ZididoroEffectByID.end() ? nullptr : &*found->second;
}

bool CPythonPlayer::__AcceptZididoroEffect(DWORD id) {
  if (m_lstZididoroEffect.size() < kMaxZididoroEffects) return true;
  if (!m_isZididoroEffectRefused)
    TraceError("CPythonPlayer::AddZididoroEffect - %zu held, new ones are refused (first: %u)",
               m_lstZididoroEffect.size(), id);
  m_isZididoroEffectRefused = true;
  return false;
}

void CPythonPlayer::__AppendZididoroEffect(const SZididoroEffect& record) {
  // The map stores iterators into the list, so the container must keep them valid while other
  // records come and go.
  m_kMap_ZididoroEffectByID[record.dwID] = m_lstZididoroEffect.insert(m_lstZididoroEffect.end(), record);
}

void CPythonPlayer::AddZididoroEffect(DWORD id, DWORD vid, BYTE kind, float x, float y, float z, float rotation,
                                      bool followPlayer) {
  // An id already in use is ignored; to change an effect it must be removed first.
  if (GetZididoroEffect(id)) return;
  SZididoroEffect record;
  record.dwID = id;
  record.dwTargetVID = vid;
  record.bEffectKind = kind;
  // x and y are scaled by 100 while z is taken as it is: an x of 12.5 becomes 1250.
  record.fX = x * 100.0f;
  record.fY = y * 100.0f;
  record.fZ = z;
  record.fRotation = rotation;
  record.bFollowPlayer = followPlayer ? 1 : 0;
  if (vid != 0) {
    if (!__AcceptZididoroEffect(id)) return;
    // The character may not exist yet. The record is kept either way, and CheckZididoroEffect
    // attaches it later.
    if (CInstanceBase* character = NEW_FindActorPtr(vid)) character->AddZididoroEffect(record);
    __AppendZididoroEffect(record);
    return;
  }
  const char* file = GetZididoroEffectFileName(kind);
  CInstanceBase* main = NEW_GetMainActorPtr();
  CEffectManager* effects = CEffectManager::ms_singleton;
  // The cap is tested last, so a refusal is logged only for an effect that could otherwise be
  // placed.
  if (!file || !main || !__AcceptZididoroEffect(id)) return;
  if (effects) {
    D3DXVECTOR3 position;
    // Only the player's height is used: z is an offset from it, whereas x and y are absolute.
    main->NEW_GetPixelPosition(&position);
    unsigned effectID = 0;
    if (effects->RegisterEffect2(file, &effectID))
      record.dwEffectInstance = effects->CreateEffect(effectID, D3DXVECTOR3(record.fX, -record.fY, position.z + z),
                                                      D3DXVECTOR3(0.0f, 0.0f, rotation));
  }
  // Recorded even if no effect could be created, so the id stays taken until it is removed.
  __AppendZididoroEffect(record);
}

// At most kMaxZididoroEffects records to walk, once a character is made.
void CPythonPlayer::CheckZididoroEffect(DWORD vid) {
  CInstanceBase* character = NEW_FindActorPtr(vid);
  if (!character) return;
  for (const SZididoroEffect& record : m_lstZididoroEffect)
    if (record.dwTargetVID == vid) character->AddZididoroEffect(record);
}

void CPythonPlayer::__DetachZididoroEffect(const SZididoroEffect& record) {
  // Undoes the effect where it was attached: on the character if the record names one, otherwise
  // as a free instance in the effect manager.
  if (record.dwTargetVID != 0) {
    if (CInstanceBase* character = NEW_FindActorPtr(record.dwTargetVID))
      character->RemoveZididoroEffect(record);
  } else if (record.dwEffectInstance != 0) {
    if (CEffectManager* effects = CEffectManager::ms_singleton)
      effects->DestroyEffectInstance(record.dwEffectInstance);
  }
}

void CPythonPlayer::RemoveZididoroEffect(DWORD id) {
  // Id 0 removes all records. Each is detached first, since detaching reads the record.
  if (id == 0) {
    for (const SZididoroEffect& record : m_lstZididoroEffect) __DetachZididoroEffect(record);
    m_lstZididoroEffect.clear();
    m_kMap_ZididoroEffectByID.clear();
  } else {
    const auto found = m_kMap_ZididoroEffectByID.find(id);
    if (found == m_kMap_ZididoroEffectByID.end()) return;
    __DetachZididoroEffect(*found->second);
    // Erased from the list before the map, because the map entry holds the iterator needed here.
    m_lstZididoroEffect.erase(found->second);
    m_kMap_ZididoroEffectByID.erase(found);
  }
  if (m_lstZididoroEffect.empty()) m_isZididoroEffectRefused = false;
}

void CPythonPlayer::UpdateZididoroEffect() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  for (const SZididoroEffect& record : m_lstZididoroEffect) {
    // Only a free direction effect that follows the player is moved; the others stay where they
    // were created.
    if (record.bEffectKind != ZIDIDORO_EFFECT_KIND_DIRECTION || record.dwTargetVID != 0 ||
        record.bFollowPlayer != 1 || record.dwEffectInstance == 0)
      continue;
    CInstanceBase* main = NEW_GetMainActorPtr();
    if (!main) return;
    D3DXVECTOR3 position;
    main->NEW_GetPixelPosition(&position);
    // The arrow stands on the player and points to the recorded place.
    const float degree = GetDegreeFromPosition2(record.fX, record.fY, position.x, position.y);
    const float angle = std::fmod(540.0f - degree, 360.0f) + 180.0f;
    D3DXMATRIX matrix;
    D3DXMatrixRotationZ(&matrix, D3DXToRadian(angle));
    // Set after D3DXMatrixRotationZ, which writes the whole matrix and would wipe the position
    // out.
    matrix._41 = position.x;
    matrix._42 = -position.y;
    matrix._43 = position.z;
    if (effects && effects->SelectEffectInstance(record.dwEffectInstance)) effects->SetEffectInstanceGlobalMatrix(matrix);
  }
}

// ---- event calendar

void CPythonPlayer::SetCalendarDay(BYTE day, const std::vector<event_struct_>& events) {
  // Creates the day if it is new and replaces its events completely; an empty list leaves the day
  // without events.
  std::vector<event_struct_>& stored = m_mapCalendar[day];
  stored = events;
  // The server's texts end within their fields.
  for (event_struct_& event : stored) {
    // Forces an end into both fields, so reading them as strings cannot run past them.
    event.name[sizeof(event.name) - 1] = '\0';
    event.text[sizeof(event.text) - 1] = '\0';
  }
}

void CPythonPlayer::UpdateCalendarEvent(WORD id, BYTE state, int32_t value, const char* text) {
  for (auto& [day, events] : m_mapCalendar) {
    for (event_struct_& event : events) {
      // No early exit: an event stored under several days is updated in each of them.
      if (event.id != id) continue;
      event.value3 = state;
      // The value lands in end_time and the state in value3; the other fields keep what
      // SetCalendarDay stored.
      event.end_time = static_cast<DWORD>(value);
      python_player::CopyField(event.text, sizeof(event.text), text);
    }
  }
}
