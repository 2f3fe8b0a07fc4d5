// The character instance: its pool, creation in order, destruction, and its looks: race, hair, armour,
// weapon, sash, arrows, the horse, and the motion mode every change of them chooses.
#include "InstanceBase.h"

#include <map>

#include "AbstractApplication.h"
#include "AbstractCharacterManager.h"
#include "AbstractPlayer.h"
#include "AbstractTextTail.h"
#include "ActorInstanceBackground.h"
#include "AngleHelpers.h"
#include "GameSwitches.h"
#include "GameUtil.h"
#include "GameType.h"
#include "GrannyLODController.h"
#include "ItemData.h"
#include "PythonBackground.h"
#include "NerimTrace.h"
#include "PythonNonPlayer.h"
#include "PythonSystem.h"
#include "Utils.h"

// Creates, dresses and takes apart pooled characters, each of them one graphic actor with an
// optional second actor for the horse. Create runs fixed steps, from race and name over place,
// looks and state to the fade-in and the text tail, and only the first step can make it fail. The
// Set methods put a part on together with its glow, while the Change methods first skip a value
// that is already in force. RefreshState derives the motion mode from what the actor carries, so
// it has to follow a change of looks. Destroy releases what was attached and then resets the
// fields for the next use.
CDynamicPool<CInstanceBase> CInstanceBase::ms_kPool;
DWORD CInstanceBase::ms_dwUpdateCounter = 0;
DWORD CInstanceBase::ms_dwRenderCounter = 0;
DWORD CInstanceBase::ms_dwDeformCounter = 0;

namespace instance_base {

constexpr DWORD kRenderBufferingSkipMs = 300;
constexpr float kPlayerFadeInSeconds = 0.05f;
constexpr float kOtherFadeInSeconds = 0.5f;
constexpr float kHorseRotationSpeed = 1500.0f;
constexpr float kRotationSpeed = 1200.0f;
// Says that no sash value is in force. It is kept apart from 0, which is a real request to wear
// none.
constexpr DWORD kNoAcce = 0xFFFFFFFFu;
constexpr const char* kSaddleBone = "saddle";

// The hairs with a specular shine, and its power; every other hair has none.
float HairSpecular(DWORD hair) {
  static const std::map<DWORD, float> allowed = {{331, 50.0f}, {521, 50.0f}, {522, 50.0f}};
  const auto found = allowed.find(hair);
  return found == allowed.end() ? 0.0f : found->second;
}

// Takes a body shape, not an item number. While one of these four shapes is worn, SetWeapon,
// SetAcce and SetArrow refuse.
bool IsCostumeShape(DWORD shape) {
  return shape >= 100 && shape <= 103;
}

// Speeds from the server: 1101 percent or more count as 0.
float SpeedRatio(UINT percent) {
  // So 100 becomes 1.0 and 1100 becomes 11.0, but 1101 drops to 0.0.
  return percent >= 1101 ? 0.0f : static_cast<float>(percent) / 100.0f;
}

}  // namespace instance_base

// ---- the horse

CInstanceBase::SHORSE::SHORSE() = default;

CInstanceBase::SHORSE::~SHORSE() {
  Destroy();
}

void CInstanceBase::SHORSE::Create(const D3DXVECTOR3& position, UINT race, UINT hitEffect) {
  // An earlier horse goes first, so that a second Create does not leak its actor.
  Destroy();
  m_pkActor = new CActorInstance;
  m_pkActor->SetEventHandler(CActorInstance::IEventHandler::GetEmptyPtr());
  // When the race is refused the actor is freed again, the pointer is null and m_isMounting stays
  // false, so the other methods of the horse find nothing to act on.
  if (!m_pkActor->SetRace(race)) {
    delete m_pkActor;
    m_pkActor = nullptr;
    return;
  }
  m_pkActor->SetShape(0, 0.0f);
  m_pkActor->SetBattleHitEffect(hitEffect);
  m_pkActor->SetAlphaValue(0.0f);
  m_pkActor->BlendAlphaValue(1.0f, 0.5f);
  m_pkActor->SetMoveSpeed(1.0f);
  m_pkActor->SetAttackSpeed(1.0f);
  m_pkActor->SetMotionMode(MOTION_MODE_GENERAL);
  m_pkActor->Stop(0.15f);
  m_pkActor->RefreshActorInstance();
  m_pkActor->SetCurPixelPosition(position);
  // Set only when the actor is complete, because CanAttack and the speed setters take it as the
  // sign that there is a horse.
  m_isMounting = true;
}

void CInstanceBase::SHORSE::Destroy() {
  if (m_pkActor) {
    m_pkActor->Destroy();
    delete m_pkActor;
    m_pkActor = nullptr;
  }
  m_isMounting = false;
}

bool CInstanceBase::SHORSE::CanAttack() const {
  // Without a horse nothing stands in the way of attacking; with one, its actor must exist and
  // have a race other than 0.
  if (!m_isMounting) return true;
  return m_pkActor && m_pkActor->GetRace() != 0;
}

void CInstanceBase::SHORSE::SetMoveSpeed(UINT percent) {
  if (m_isMounting && m_pkActor) m_pkActor->SetMoveSpeed(static_cast<float>(percent) / 100.0f);
}

void CInstanceBase::SHORSE::SetAttackSpeed(UINT percent) {
  if (m_isMounting && m_pkActor) m_pkActor->SetAttackSpeed(static_cast<float>(percent) / 100.0f);
}

// ---- the pool

CInstanceBase* CInstanceBase::New() {
  return ms_kPool.Alloc();
}

void CInstanceBase::Delete(CInstanceBase* instance) {
  if (!instance) return;
  // The character is taken apart before its object returns to the pool, so no effect, text tail or
  // main-character link stays tied to a free object. A null instance is ignored above.
  instance->Destroy();
  ms_kPool.Free(instance);
}

void CInstanceBase::DestroySystem() {
  ms_kPool.Destroy();
}

void CInstanceBase::GetInfo(std::string* info) {
  char text[128];
  std::snprintf(text, sizeof text, "Inst - UC %lu, RC %lu Pool - %zu ", static_cast<unsigned long>(ms_dwUpdateCounter),
                static_cast<unsigned long>(ms_dwRenderCounter), ms_kPool.GetFreeCount());
  info->append(text);
}

void CInstanceBase::ResetPerformanceCounter() {
  ms_dwUpdateCounter = 0;
  ms_dwRenderCounter = 0;
  ms_dwDeformCounter = 0;
}

CInstanceBase::CInstanceBase() {
  __Initialize();
}

CInstanceBase::~CInstanceBase() {
  Destroy();
}

// Puts the fields into the state of a character that is not created yet, both in the constructor
// and at the end of Destroy. Effect numbers are simply overwritten here and their effects are not
// detached, so whatever is attached must be released before this runs.
void CInstanceBase::__Initialize() {
  m_dwStoneSmoke = 0;
  m_kEffectContainer.clear();
  __InitializeRotationSpeed();
  // ChangeArmor calls the handler through a reference, so a handler object has to be in place even
  // before anyone sets a real one.
  m_GraphicThingInstance.SetEventHandler(CActorInstance::IEventHandler::GetEmptyPtr());
  m_kAffectFlagContainer.Clear();
  m_dwLevel = 0;
  m_dwGuildID = 0;
  m_dwEmpireID = 0;
  m_eShape = 0;
  m_dwRace = 0;
  m_dwVirtualNumber = 0;
  m_byMonsterInstanceType = CActorInstance::TYPE_PC;
  m_dwTextTailAttached = 0;
  m_eRotatingDirection = DEGREE_DIRECTION_SAME;
  m_nAverageNetworkGap = 0;
  m_dwLastMovementTime = 0;
  m_isGoing = false;
  m_kPPosDust = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_kMovAfterFunc = SMoveAfterFunc();
  m_fDstRot = 0.0f;
  m_GraphicThingInstance.NEW_SetSrcPixelPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  m_GraphicThingInstance.NEW_SetDstPixelPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  m_kQue_kCmdNew.clear();
  m_DamageQueue.clear();
  m_swordRefineEffectRight = 0;
  m_swordRefineEffectLeft = 0;
  m_armorRefineEffect = 0;
  m_vecArmorExtraEffects.clear();
  m_dwAcceEffectType = 0;
  m_dwAcceValue = instance_base::kNoAcce;
  m_sAlignment = 0;
  for (int32_t& value : m_alBattleInfo) value = 0;
  m_byPKMode = 0;
  m_isKiller = false;
  m_isPartyMember = false;
  m_bEnableTCPState = true;
  m_kDualEmotionWait = SDualEmotionWait();
  m_stName.clear();
  m_stCountry.clear();
  for (DWORD& effect : m_adwCRCAffectEffect) effect = 0;
  for (auto& hand : m_weaponShiningEffects)
    for (DWORD& effect : hand) effect = 0;
  for (DWORD& effect : m_armorShiningEffects) effect = 0;
  for (DWORD& effect : m_acceShiningEffects) effect = 0;
  for (DWORD& part : m_awPart) part = 0;
  m_dwLastHitVID = 0;
  m_dwSelfDamageToggle = 0;
  m_dwDuelMode = 0;
  m_dwWarriorAuraEffect = 0;
  m_dwEmoticonTime = 0;
  m_dwEmoticonEffect = 0;
  m_bEmoticonShown = false;
  m_bAlwaysRender = false;
  m_vecWikiEffects.clear();
  m_mapTimedEffects.clear();
  m_kMap_dwZididoroEffect.clear();
  m_bShiningRebuildRequested = false;
  m_dwShiningArmor = 0;
}

void CInstanceBase::__InitializeRotationSpeed() {
  m_fMaxRotSpd = instance_base::kRotationSpeed;
  m_fRotSpd = instance_base::kRotationSpeed;
}

// Releases first and resets last, because the steps still need the virtual ID, the effect numbers
// and the horse that __Initialize wipes. Delete and the destructor both call it, so it has to cope
// with a character that is already empty.
void CInstanceBase::Destroy() {
  __EndDualEmotionWait();
  DetachTextTail();
  // A tag or bubble the scripts registered over this character goes with it too, attached or not.
  if (IAbstractTextTail* tails = IAbstractTextTail::ms_singleton)
    tails->ForgetCharacter(GetVirtualID(), &m_GraphicThingInstance);
  // The actor gives up its horse before the horse is deleted; the other way round it would be left
  // with a pointer to freed memory.
  m_GraphicThingInstance.MountHorse(nullptr);
  m_kHorse.Destroy();
  m_kQue_kCmdNew.clear();

  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // Only effects whose record names a target are detached here. Without a player object no record
  // can be found, and this loop detaches nothing.
  for (const auto& [id, index] : m_kMap_dwZididoroEffect) {
    const SZididoroEffect* record = player ? player->GetZididoroEffect(id) : nullptr;
    if (record && record->dwTargetVID != 0) __DetachEffect(index);
  }
  m_kMap_dwZididoroEffect.clear();

  __EffectContainer_Destroy();
  // The damage numbers stand free of the actor: they go with the character.
  RemoveExpiredEffects(0);
  if (m_dwStoneSmoke) __DetachEffect(m_dwStoneSmoke);
  m_dwStoneSmoke = 0;

  // Without this the manager would go on handing out an emptied character as the main one.
  if (__IsMainInstance()) {
    if (IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton) manager->ClearMainInstance();
  }
  // A building actor may be one of this frame's see-through blockers, drawn after the update that
  // ends its fade.
  if (CPythonBackground* background = GetCharacterBackground()) background->ForgetObject(&m_GraphicThingInstance);
  m_GraphicThingInstance.Destroy();
  __Initialize();
}

// ---- the manager and the main instance

CInstanceBase* CInstanceBase::__GetMainInstancePtr() {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  return manager ? manager->GetMainInstancePtr() : nullptr;
}

bool CInstanceBase::__IsMainInstance() {
  // Without a manager the main pointer is null and the answer is false.
  return __GetMainInstancePtr() == this;
}

CInstanceBase* CInstanceBase::__FindInstancePtr(DWORD vid) {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  return manager ? manager->GetInstancePtr(vid) : nullptr;
}

// ---- creation

bool CInstanceBase::Create(const SCreateData& c) {
  // While this deadline lies ahead, the application's __AfterRender leaves its buffered render
  // time alone, so the cost of loading a new character is not taken for slow drawing.
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
    application->SkipRenderBuffering(instance_base::kRenderBufferingSkipMs);
  // Nothing else is built when the actor refuses the race. The character then holds only its type
  // and race number, without virtual ID, name or text tail.
  if (!__Create_SetIdentity(c)) return false;
  __Create_Place(c);
  __Create_Dress(c);
  __Create_SetState(c);
  __Create_Appear(c);
  __Create_Mark(c);
  __Create_Finish(c);
  return true;
}

bool CInstanceBase::__Create_SetIdentity(const SCreateData& c) {
  SetInstanceType(c.m_bType);
  if (!SetRace(c.m_dwRace)) return false;

  SetVirtualID(c.m_dwVID);
  __Create_SetName(c);

  if (c.m_isMain) {
    if (IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton)
      manager->SetMainInstance(c.m_dwVID);
    m_GraphicThingInstance.SetMainInstance();
    if (CPythonSystem* system = CPythonSystem::ms_singleton) system->LoadCharConfig(c.m_stName.c_str());
  }
  return true;
}

void CInstanceBase::__Create_Place(const SCreateData& c) {
  if (IsWall(c.m_dwRace)) {
    // A wall's flags hold the place of the ground it stands on.
    unsigned groundX = 0, groundY = 0;
    // For a wall only the height is read at the place decoded from the flags; x and y still come
    // from the position sent. As these flags are no affects, __Create_Appear does not apply them
    // to a wall.
    c.m_kAffectFlags.ConvertToPosition(&groundX, &groundY);
    const float z = __GetBackgroundHeight(static_cast<float>(groundX), static_cast<float>(groundY));
    NEW_SetPixelPosition(D3DXVECTOR3(static_cast<float>(c.m_lPosX), static_cast<float>(c.m_lPosY), z));
  } else {
    SCRIPT_SetPixelPosition(static_cast<float>(c.m_lPosX), static_cast<float>(c.m_lPosY));
  }
  // Follows the placing, because MountHorse creates the horse at the rider's current position.
  if (c.m_dwMountVnum != 0) MountHorse(c.m_dwMountVnum);
}

void CInstanceBase::__Create_Dress(const SCreateData& c) {
  if (c.m_dwRace == 10 || c.m_dwRace == 11) {
    // The buff NPCs are shown as players of a job.
    SetInstanceType(CActorInstance::TYPE_PC);
    // Race 10 is drawn as race 7 and race 11 as race 3. The creation data keeps the race that was
    // sent, and m_dwVirtualNumber later takes that one, not the one drawn.
    SetRace(c.m_dwRace == 10 ? 7 : 3);
    SetHair(c.m_dwHair);
    SetWeapon(c.m_dwWeapon);
  }

  // Armour goes on before the sash and the arrow and, for players, the weapon: they read the shape
  // it sets in order to refuse the costume bodies.
  SetArmor(c.m_dwArmor);
  if (IsPC()) {
    SetHair(c.m_dwHair);
    SetWeapon(c.m_dwWeapon);
    SetAcce(c.m_dwAcce);
    SetArrow(c.m_dwArrow);
  }
}

void CInstanceBase::__Create_SetState(const SCreateData& c) {
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  CPythonSystem* system = CPythonSystem::ms_singleton;
  // The table's level replaces the one sent only for monsters and stones, and only while the
  // option to show monster levels is on.
  if ((IsEnemy() || IsStone()) && system && system->IsShowMobLevel() && mobs)
    m_dwLevel = mobs->GetMonsterLevel(GetRace());
  else
    m_dwLevel = c.m_dwLevel;

  m_dwEmpireID = c.m_dwEmpireID;
  m_dwGuildID = c.m_dwGuildID;
  m_stCountry = c.m_stCountryFlag;
  m_dwVirtualNumber = c.m_dwRace;
  SetRotation(c.m_fRot);
  SetAlignment(c.m_sAlignment);
  SetBattleInfo(c.m_alBattleInfo);
  SetPKMode(c.m_byPKMode);

  SetMoveSpeed(c.m_dwMovSpd);
  SetAttackSpeed(c.m_dwAtkSpd);

  // Players and the exempt races are left out. When GetScale finds nothing for the race, the
  // actor's scale stays untouched.
  if (!IsPC() && !__IsScaleExemptRace(GetRace()) && mobs) {
    float x = 1.0f, y = 1.0f, z = 1.0f;
    if (mobs->GetScale(GetRace(), x, y, z)) m_GraphicThingInstance.SetScaleWorld(x, y, z);
  }
}

void CInstanceBase::__Create_Appear(const SCreateData& c) {
  // Players blend in over 0.05 seconds and others over 0.5. A character in a dress is not faded,
  // so the alpha it already has is kept.
  if (!IsWearingDress()) {
    m_GraphicThingInstance.SetAlphaValue(0.0f);
    m_GraphicThingInstance.BlendAlphaValue(
        1.0f, IsPC() ? instance_base::kPlayerFadeInSeconds : instance_base::kOtherFadeInSeconds);
  }

  if (!IsWall(c.m_dwRace)) SetAffectFlagContainer(c.m_kAffectFlags);

  // The affects were applied just above, so AFFECT_SPAWN can be asked for here. Only a freshly
  // spawned character that is no player plays the spawn motion, once; the others go straight into
  // the looping wait.
  if (c.m_dwStateFlags & STATE_FLAG_SPAWN) {
    if (IsAffect(AFFECT_SPAWN)) __AttachEffect(EFFECT_SPAWN_APPEAR);
    if (IsPC())
      RefreshState(MOTION_WAIT, true);
    else
      RefreshState(MOTION_SPAWN, false);
  } else {
    RefreshState(MOTION_WAIT, true);
  }
}

void CInstanceBase::__Create_Mark(const SCreateData& c) {
  __AttachEmpireEffect(c.m_dwEmpireID);
  RegisterBoundingSphere();

  AttachTextTail();
  RefreshTextTail();

  // Comes after __Create_Appear, whose RefreshState starts a waiting or spawn motion even for a
  // character that arrives dead.
  if (c.m_dwStateFlags & STATE_FLAG_DEAD) m_GraphicThingInstance.DieEnd();
  // The text tail exists by now, so a killer flag that turns on here can refresh it.
  SetStateFlags(c.m_dwStateFlags);

  m_GraphicThingInstance.SetBattleHitEffect(ms_adwCRCAffectEffect[EFFECT_HIT]);

  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  if (!IsPC() && mobs) {
    // The bytes are alpha, red, green and blue from the top down: 0x80FF0000 gives red 1.0, green
    // and blue 0.0 and alpha about 0.5. The value 0 means no tint and leaves the render mode
    // alone.
    const DWORD colour = mobs->GetMonsterColor(c.m_dwRace);
    if (colour != 0) {
      m_GraphicThingInstance.SetModulateRenderMode();
      m_GraphicThingInstance.SetAddColor(D3DXCOLOR(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                                                   static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                                                   static_cast<float>(colour & 0xFF) / 255.0f,
                                                   static_cast<float>((colour >> 24) & 0xFF) / 255.0f));
    }
  }

  if (c.m_dwRace == 6896 || c.m_dwRace == 6897) m_GraphicThingInstance.DisableCulling();
}

void CInstanceBase::__Create_Finish(const SCreateData& c) {
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->CheckZididoroEffect(c.m_dwVID);

  // The horse was made in __Create_Place, but the rider is hung on its saddle only now that the
  // body and its parts are set.
  if (IsMountingHorse()) __AttachHorseSaddle();

  // This race shows the symbol of its guild. The guild number was stored in __Create_SetState, and
  // the material changes only when the symbol's file exists.
  if (c.m_dwRace == 14200) {
    const char* symbol = GetGuildSymbolFileName(m_dwGuildID);
    if (IsFile(symbol)) m_GraphicThingInstance.ChangeMaterial(symbol);
  }

  // Follows the fade-in on purpose: this blend to half alpha replaces the target of 1.0 set there.
  // The main character can be missing, and then nothing changes.
  CInstanceBase* main = __GetMainInstancePtr();
  if (IsAffect(AFFECT_INVISIBILITY) && main && main->IsAffect(AFFECT_TOLV))
    m_GraphicThingInstance.BlendAlphaValue(0.5f, 0.5f);
}

void CInstanceBase::__Create_SetName(const SCreateData& c) {
  if (IsGoto()) {
    SetNameString("", 0);
    return;
  }
  if (IsWarp()) {
    __Create_SetWarpName(c);
    return;
  }
  CPythonSystem* system = CPythonSystem::ms_singleton;
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  // With the option on, an aggressive monster named "Wolf" is shown as "Wolf*". The star becomes
  // part of the stored name.
  if (IsEnemy() && system && system->IsShowMobAIFlag() && mobs && mobs->IsAggressive(c.m_dwRace)) {
    const std::string name = c.m_stName + "*";
    SetNameString(name.c_str(), static_cast<int>(name.size()));
    return;
  }
  SetNameString(c.m_stName.c_str(), static_cast<int>(c.m_stName.size()));
}

void CInstanceBase::__Create_SetWarpName(const SCreateData& c) {
  const char* tableName = nullptr;
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  if (mobs && mobs->GetName(c.m_dwRace, &tableName) && tableName) {
    std::string name = tableName;
    // The first word names the place; a name that begins with a blank is kept whole.
    const size_t blank = name.find(' ');
    // "Forest Gate" becomes "Forest". When the table has no name for the race, the name sent is
    // used whole.
    if (blank != std::string::npos && blank > 0) name.resize(blank);
    SetNameString(name.c_str(), static_cast<int>(name.size()));
    return;
  }
  SetNameString(c.m_stName.c_str(), static_cast<int>(c.m_stName.size()));
}

bool CInstanceBase::__IsScaleExemptRace(DWORD race) {
  // Mounts keep their model's size.
  return IsMountRace(race);
}

// ---- identity

bool CInstanceBase::SetRace(DWORD race) {
  // Written before the actor has accepted the race: after a false return it holds the refused
  // number, while the instance type is still the old one.
  m_dwRace = race;
  if (!m_GraphicThingInstance.SetRace(race)) return false;
  BYTE type = CActorInstance::TYPE_PC;
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  // A race that the monster table does not know counts as a player, and so does any race while
  // there is no table.
  if (!mobs || !mobs->GetInstanceType(race, &type)) type = CActorInstance::TYPE_PC;
  m_byMonsterInstanceType = type;
  return true;
}

void CInstanceBase::SetNameString(const char* name, int length) {
  // A null name or a length of 0 or less gives an empty name. Otherwise exactly that many
  // characters are copied, so the length must not exceed the text.
  m_stName.assign(name ? name : "", name && length > 0 ? static_cast<size_t>(length) : 0);
}

void CInstanceBase::SetLevel(DWORD level) {
  m_dwLevel = level;
  UpdateTextTailLevel(level);
}

void CInstanceBase::ChangeGuild(DWORD guildID) {
  m_dwGuildID = guildID;
  // The tail is taken down and attached again, not merely refreshed, so that it is built with the
  // new guild number.
  DetachTextTail();
  AttachTextTail();
  RefreshTextTail();
}

void CInstanceBase::SetAlignment(int alignment) {
  m_sAlignment = alignment;
  RefreshTextTailTitle();
}

void CInstanceBase::SetBattleInfo(const int32_t values[5]) {
  for (int i = 0; i < 5; ++i) m_alBattleInfo[i] = values[i];
  RefreshTextTail();
}

void CInstanceBase::SetStateFlags(DWORD flags) {
  const bool killer = (flags & STATE_FLAG_KILLER) != 0;
  // Only a change of the killer flag costs a refresh of the text tail; the party flag is stored
  // without one.
  if (killer != m_isKiller) {
    m_isKiller = killer;
    RefreshTextTail();
  }
  m_isPartyMember = (flags & STATE_FLAG_PARTY) != 0;
}

// ---- looks

void CInstanceBase::SetHair(DWORD hair) {
  if (!HAIR_COLOR_ENABLE) return;
  // Races 0 to 7 may have hair even when the instance is no player; other non-players are ignored.
  // ChangeArmor and SetAcce use the same test.
  if (!IsPC() && GetRace() > 7) return;
  m_awPart[CActorInstance::PART_HAIR] = hair;
  m_GraphicThingInstance.SetHair(hair, instance_base::HairSpecular(hair));
}

void CInstanceBase::ChangeHair(DWORD hair) {
  if (!HAIR_COLOR_ENABLE || !IsPC()) return;
  if (m_awPart[CActorInstance::PART_HAIR] == hair) return;
  SetHair(hair);
  RefreshState(MOTION_WAIT, true);
}

// Takes either an item number or a bare shape. If the armour shine is switched on and the item is
// found, its value 3 is the shape and its specular power is applied; otherwise the number itself
// is the shape, without shine. While IsPoly holds, the actor is drawn with shape 0, but m_eShape
// still records the armour's own shape for later comparisons.
void CInstanceBase::SetArmor(DWORD armor) {
  __ClearArmorShiningEffect();
  m_dwShiningArmor = 0;
  CItemData* item = armor >= 2 && USE_ARMOR_SPECULAR ? FindItemData(armor) : nullptr;
  if (item) {
    const DWORD shape = static_cast<DWORD>(item->GetValue(3));
    if (IsPoly())
      m_GraphicThingInstance.SetShape(0, 0.0f);
    else
      m_GraphicThingInstance.SetShape(shape, item->GetSpecularPowerf());
    m_eShape = shape;
    __GetRefinedEffect(item);
    m_dwShiningArmor = armor;
    __RequestShiningEffectRebuild();
    return;
  }
  m_GraphicThingInstance.SetShape(IsPoly() ? 0 : armor, 0.0f);
  m_eShape = armor;
}

// Swaps the body by building the looks anew: it saves what must survive, clears affects and glows,
// sets the race again and then puts the parts, rotation, saddle, motion and affects back. If the
// shape stays the same, only the glows are exchanged. It returns false when nothing had to change,
// when the race may not wear armour or when the race cannot be set.
bool CInstanceBase::ChangeArmor(DWORD armor) {
  CItemData* specularItem = armor >= 2 && USE_ARMOR_SPECULAR ? FindItemData(armor) : nullptr;
  // Derived in the same way as in SetArmor, so that it can be compared with m_eShape. Two armours
  // with the same value 3 therefore count as one body.
  const DWORD shape = specularItem ? static_cast<DWORD>(specularItem->GetValue(3)) : armor;

  if (shape == m_eShape) {
    // The same body: only the glows change.
    if (m_dwShiningArmor == armor) return false;
    __ClearArmorShiningEffect();
    m_dwShiningArmor = 0;
    if (CItemData* item = FindItemData(armor)) {
      m_dwShiningArmor = armor;
      __GetRefinedEffect(item);
      __RequestShiningEffectRebuild();
    } else {
      __ClearArmorRefineEffect();
    }
    return true;
  }

  if (!IsPC() && GetRace() > 7) return false;

  // A copy, because __ClearAffects works on the original before the flags are applied again at the
  // end.
  const CAffectFlagContainer affects = m_kAffectFlagContainer;
  const DWORD vid = GetVirtualID();
  const DWORD race = GetRace();
  const DWORD weapon = m_awPart[CActorInstance::PART_WEAPON];
  const DWORD hair = m_awPart[CActorInstance::PART_HAIR];
  // The value asked for keeps the sash's glow, which the worn part has lost.
  const DWORD acce = m_dwAcceValue != instance_base::kNoAcce ? m_dwAcceValue : m_awPart[CActorInstance::PART_ACCE];
  const float rotation = GetRotation();
  const float advancingRotation = GetAdvancingRotation();

  // Walking is ended before the race is set again, since the body that walks is about to be
  // replaced.
  if (IsWalking()) EndWalking(0.15f);
  __ClearAffects();
  // A request still waiting belongs to the old looks; the Set calls below raise a new one for the
  // items they find.
  m_bShiningRebuildRequested = false;
  __ClearAllShiningEffects();

  if (!SetRace(race)) {
    TraceError("CPythonCharacterManager::ChangeArmor - SetRace VID[%d] Race[%d] ERROR", static_cast<int>(vid),
               static_cast<int>(race));
    return false;
  }
  SetArmor(armor);
  SetHair(hair);
  SetWeapon(weapon);
  SetAcce(acce);
  m_GraphicThingInstance.SetRotation(rotation);
  m_GraphicThingInstance.SetAdvancingRotation(advancingRotation);
  if (IsMountingHorse()) __AttachHorseSaddle();
  RefreshState(MOTION_WAIT, true);
  SetAffectFlagContainer(affects);
  GetEventHandlerRef().OnChangeShape();
  return true;
}

bool CInstanceBase::SetWeapon(DWORD weapon) {
  if (IsPoly()) return false;
  if (instance_base::IsCostumeShape(m_eShape)) return false;
  // With a dress on, only 50201 to 50204 stay in the hand. Another weapon turns into 0, an empty
  // hand, and the call still succeeds.
  if (IsWearingDress() && !(weapon >= 50201 && weapon <= 50204)) weapon = 0;

  __ClearWeaponShiningEffect();
  m_GraphicThingInstance.AttachWeapon(weapon, static_cast<DWORD>(CActorInstance::PART_MAIN),
                                      static_cast<DWORD>(CActorInstance::PART_WEAPON));
  m_awPart[CActorInstance::PART_WEAPON] = weapon;

  if (CItemData* item = FindItemData(weapon)) {
    // A costume weapon must not keep the refine effect of the weapon before it, so that goes
    // before the new item is read.
    if (item->GetType() == CItemData::ITEM_TYPE_COSTUME) __ClearWeaponRefineEffect();
    __GetRefinedEffect(item);
    __RequestShiningEffectRebuild();
  } else {
    __ClearWeaponRefineEffect();
  }
  return true;
}

void CInstanceBase::ChangeWeapon(DWORD weapon) {
  // Compares with the item the actor carries, not with the stored part. If SetWeapon refuses, the
  // running motion is left alone.
  if (m_GraphicThingInstance.GetPartItemID(CActorInstance::PART_WEAPON) == weapon) return;
  if (SetWeapon(weapon)) RefreshState(MOTION_WAIT, true);
}

bool CInstanceBase::SetAcce(DWORD acce) {
  if ((!IsPC() && GetRace() > 7) || IsPoly() || IsWearingDress() || instance_base::IsCostumeShape(m_eShape)) {
    // Forgets the value, so that a later ChangeAcce with the same number is not taken for a repeat
    // once the sash may be worn again.
    m_dwAcceValue = instance_base::kNoAcce;
    return false;
  }
  m_dwAcceValue = acce;
  __ClearAcceShiningEffect();

  // A plain value wears the sash without its glow, as a character created with it does.
  DWORD worn = acce;
  // The last three digits decide about the glow: 85600 leaves 600, so the sash 85100 is worn with
  // the back effect. A plain 85100 is worn as it is and drops an effect left from before.
  if (acce % 1000 >= 500) {
    worn = acce - 500;
    m_dwAcceEffectType = EFFECT_ACCE_BACK;
  } else if (m_dwAcceEffectType != 0) {
    __EffectContainer_DetachEffect(m_dwAcceEffectType);
    m_dwAcceEffectType = 0;
  }

  m_GraphicThingInstance.AttachAcce(worn, 0, static_cast<DWORD>(CActorInstance::PART_ACCE));

  CItemData* item = worn != 0 ? FindItemData(worn) : nullptr;
  if (item) {
    if (m_dwAcceEffectType) __EffectContainer_AttachEffect(m_dwAcceEffectType);
    const DWORD race = GetRace();
    // The scale is looked up by job and sex: race 5 gives job 1 and sex 1, race 6 gives job 2 and
    // sex 0.
    const BYTE job = static_cast<BYTE>(race % 4);
    // Races 0, 2, 5 and 7 are male (the scale table's 1); 1, 3, 4, 6 and the others female (0).
    const BYTE sex = (race == 0 || race == 2 || race == 5 || race == 7) ? 1 : 0;
    if (const D3DXVECTOR3* scale = item->GetItemScaleVector(job, sex))
      m_GraphicThingInstance.SetAcceScale(*scale, static_cast<unsigned char>(race));
    m_awPart[CActorInstance::PART_ACCE] = worn;
    __RequestShiningEffectRebuild();
    return true;
  }
  // Reached for 0 and for a number without an item. The worn part becomes 0, but m_dwAcceValue
  // keeps the number asked for, so ChangeAcce does not try it again.
  if (m_dwAcceEffectType) __EffectContainer_DetachEffect(m_dwAcceEffectType);
  m_dwAcceEffectType = 0;
  m_GraphicThingInstance.SetAcceScale(1.0f, 1.0f, 1.0f);
  m_awPart[CActorInstance::PART_ACCE] = 0;
  return true;
}

void CInstanceBase::ChangeAcce(DWORD acce) {
  if (!IsPC()) return;
  // Compares the full value with its glow part: going from 85100 to 85600 is a change, although
  // the same sash is worn.
  if (m_dwAcceValue == acce) return;
  SetAcce(acce);
}

bool CInstanceBase::SetArrow(DWORD arrow) {
  if (IsPoly() || instance_base::IsCostumeShape(m_eShape)) return false;
  CItemData* item = arrow != 0 ? FindItemData(arrow) : nullptr;
  if (!item || item->GetType() != CItemData::ITEM_TYPE_WEAPON) return false;
  return item->GetSubType() == CItemData::WEAPON_ARROW || item->GetSubType() == CItemData::WEAPON_QUIVER;
}

bool CInstanceBase::IsHoldingPickAxe() const {
  const DWORD weapon = m_awPart[CActorInstance::PART_WEAPON];
  return weapon >= 29101 && weapon <= 29110;
}

// Picks the motion mode and then starts the motion. The first match wins: IsPoly, the dress, the
// pickaxes, item type 13 and last the weapon type, so a dress hides whatever weapon is held. Call
// it after a change of weapon, dress or horse, because the mode is not derived again by itself.
void CInstanceBase::RefreshState(DWORD motionIndex, bool isLoop) {
  // With no item in hand both stay 255 and the switch ends in its default: the horse mode when
  // mounted, the general one on foot.
  BYTE itemType = 255;
  BYTE weaponType = 255;
  const DWORD weapon = m_GraphicThingInstance.GetPartItemID(CActorInstance::PART_WEAPON);
  if (CItemData* item = FindItemData(weapon)) {
    itemType = item->GetType();
    weaponType = item->GetWeaponType();
  }
  const bool mounted = IsMountingHorse();

  int mode = MOTION_MODE_GENERAL;
  if (IsPoly()) {
    mode = MOTION_MODE_GENERAL;
  } else if (IsWearingDress()) {
    mode = MOTION_MODE_WEDDING_DRESS;
  } else if (weapon >= 29101 && weapon <= 29110) {
    mode = mounted ? MOTION_MODE_HORSE : MOTION_MODE_GENERAL;
  } else if (itemType == 13) {
    mode = mounted ? MOTION_MODE_HORSE : MOTION_MODE_FISHING;
  } else {
    switch (weaponType) {
      case CItemData::WEAPON_SWORD:
        mode = mounted ? MOTION_MODE_HORSE_ONEHAND_SWORD : MOTION_MODE_ONEHAND_SWORD;
        break;
      case CItemData::WEAPON_DAGGER:
        mode = mounted ? MOTION_MODE_HORSE_DUALHAND_SWORD : MOTION_MODE_DUALHAND_SWORD;
        break;
      case CItemData::WEAPON_BOW:
        mode = mounted ? MOTION_MODE_HORSE_BOW : MOTION_MODE_BOW;
        break;
      case CItemData::WEAPON_TWO_HANDED:
        mode = mounted ? MOTION_MODE_HORSE_TWOHAND_SWORD : MOTION_MODE_TWOHAND_SWORD;
        break;
      case CItemData::WEAPON_BELL:
        mode = mounted ? MOTION_MODE_HORSE_BELL : MOTION_MODE_BELL;
        break;
      case CItemData::WEAPON_FAN:
        mode = mounted ? MOTION_MODE_HORSE_FAN : MOTION_MODE_FAN;
        break;
      default:
        mode = mounted ? MOTION_MODE_HORSE : MOTION_MODE_GENERAL;
        break;
    }
  }

  m_GraphicThingInstance.SetMotionMode(mode);
  if (isLoop)
    m_GraphicThingInstance.InterceptLoopMotion(motionIndex, 0.1f);
  else
    m_GraphicThingInstance.InterceptOnceMotion(motionIndex, 0.1f, 0, 1.0f);
  m_GraphicThingInstance.RefreshActorInstance();
}

bool CInstanceBase::SetMotionIndex(DWORD motionIndex) {
  return m_GraphicThingInstance.InterceptOnceMotion(motionIndex, 0.1f);
}

// ---- the horse

void CInstanceBase::MountHorse(UINT race) {
  // The old horse is released and deleted before the new one is made, so remounting without a
  // dismount is allowed.
  m_GraphicThingInstance.MountHorse(nullptr);
  m_kHorse.Destroy();
  m_kHorse.Create(NEW_GetCurPixelPositionRef(), race, ms_adwCRCAffectEffect[EFFECT_HIT]);
  SetMotionMode(MOTION_MODE_HORSE);
  SetRotationSpeed(instance_base::kHorseRotationSpeed);
  // If the horse's race was refused, this pointer is null, and the call is the same one that takes
  // a rider off.
  m_GraphicThingInstance.MountHorse(m_kHorse.GetActorPtr());
  m_GraphicThingInstance.Stop(0.15f);
  m_GraphicThingInstance.RefreshActorInstance();
}

void CInstanceBase::DismountHorse() {
  m_GraphicThingInstance.MountHorse(nullptr);
  m_kHorse.Destroy();
}

DWORD CInstanceBase::GetHorseVnum() const {
  return m_kHorse.GetActorPtr() ? m_kHorse.GetActorPtr()->GetRace() : 0;
}

float CInstanceBase::GetBaseHeight() const {
  // On foot the height is 0, and so it is when the horse has no actor to ask for its race.
  if (!IsMountingHorse() || !m_kHorse.GetActorPtr()) return 0.0f;
  const DWORD horse = m_kHorse.GetActorPtr()->GetRace();
  if (horse == 20029 || horse == 20030 || (horse >= 20101 && horse <= 20109)) return 100.0f;
  return 50.0f;
}

bool CInstanceBase::CanAttackHorseLevel() const {
  if (!IsMountingHorse()) return true;
  return m_kHorse.CanAttack();
}

void CInstanceBase::__AttachHorseSaddle() {
  if (!m_kHorse.GetActorPtr()) return;
  // The rider hangs on the horse, not the horse on the rider: the horse's saddle bone carries the
  // rider's main part. __DetachHorseSaddle has to name the same parts to undo it.
  m_kHorse.GetActorRef().AttachModelInstance(CActorInstance::PART_MAIN, instance_base::kSaddleBone,
                                             m_GraphicThingInstance, CActorInstance::PART_MAIN);
}

void CInstanceBase::__DetachHorseSaddle() {
  if (!m_kHorse.GetActorPtr()) return;
  m_kHorse.GetActorRef().DetachModelInstance(CActorInstance::PART_MAIN, m_GraphicThingInstance,
                                             CActorInstance::PART_MAIN);
}

// ---- actor wiring and the scene

void CInstanceBase::SetEventHandler(CActorInstance::IEventHandler* handler) {
  m_GraphicThingInstance.SetEventHandler(handler);
}

void CInstanceBase::RegisterBoundingSphere() {
  // Actors other than stones are deformed once before their sphere is registered, so that it fits
  // the pose they have now.
  if (!IsStone()) m_GraphicThingInstance.DeformNoSkin();
  m_GraphicThingInstance.RegisterBoundingSphere();
}

bool CInstanceBase::GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) {
  m_GraphicThingInstance.GetBoundBox(minimum, maximum);
  return true;
}

void CInstanceBase::GetBoundingSphere(D3DXVECTOR3* centre, float* radius) {
  m_GraphicThingInstance.GetBoundingSphere(*centre, *radius);
}

bool CInstanceBase::AvoidObject(const CGraphicObjectInstance& object) {
  return m_GraphicThingInstance.AvoidObject(object);
}

bool CInstanceBase::IsBlockObject(const CGraphicObjectInstance& object) {
  return m_GraphicThingInstance.IsBlockObject(object);
}

void CInstanceBase::BlockMovement() {
  m_GraphicThingInstance.BlockMovement();
}

// An ordering for sorting characters before they are drawn: opaque ones before translucent ones,
// then by race, shape, level of detail and weapon, which puts equal models next to each other. Two
// characters alike in all of these give false both ways, as a sort needs. The other character must
// not be null.
bool CInstanceBase::LessRenderOrder(CInstanceBase* other) {
  const bool opaque = __GetAlphaValue() >= 1.0f;
  const bool otherOpaque = other->__GetAlphaValue() >= 1.0f;
  if (opaque != otherOpaque) return opaque;
  if (GetRace() != other->GetRace()) return GetRace() < other->GetRace();
  if (GetShape() != other->GetShape()) return GetShape() < other->GetShape();
  const CGrannyLODController* lod = m_GraphicThingInstance.GetLODControllerPointer(0);
  const CGrannyLODController* otherLod = other->m_GraphicThingInstance.GetLODControllerPointer(0);
  // An actor without a level-of-detail controller is sorted as level 0.
  const unsigned level = lod ? lod->GetLODLevel() : 0;
  const unsigned otherLevel = otherLod ? otherLod->GetLODLevel() : 0;
  if (level != otherLevel) return level < otherLevel;
  return m_awPart[CActorInstance::PART_WEAPON] < other->m_awPart[CActorInstance::PART_WEAPON];
}
