// Affects and the effects a character shows: the class-wide effect table, the affect flags and what
// each affect turns into, the effect container, timed, wiki and Zididoro effects, the empire mark,
// emoticons, and the refine and shining glows of worn items.
#include <chrono>
#include <cstring>
#include <string>

#include "AbstractPlayer.h"
#include "EffectManager.h"
#include "GameUtil.h"
#include "InstanceBase.h"
#include "ItemData.h"
#include "NerimTrace.h"
#include "PythonSystem.h"
#include "Timer.h"
#include "Utils.h"

// Turns character state into visible effects. RegisterEffect fills a class-wide table of effect
// ids and attach bones by type, and __AttachEffect reads it and returns an index that the caller
// must keep so it can detach the effect later. Affects, worn items, empire marks and emoticons
// each keep their indices in a store of their own, where 0 means nothing is shown. Being hidden
// runs through all of it: who sees what depends on this character's affect flags and on whether
// the main character has AFFECT_TOLV.
DWORD CInstanceBase::ms_adwCRCAffectEffect[CInstanceBase::EFFECT_NUM];
std::string CInstanceBase::ms_astAffectEffectAttachBone[CInstanceBase::EFFECT_NUM];
float CInstanceBase::ms_fDustGap = 0.0f;
float CInstanceBase::ms_fHorseDustGap = 0.0f;
CInstanceBase::TSteadyClock CInstanceBase::ms_pfnSteadyClock = nullptr;

namespace instance_base_effect {

// The test in IsPossibleEmoticon is "greater than", so the shortest wait between two emoticons is
// 1000 ms.
constexpr DWORD kEmoticonGapMs = 999;
// Empires 0 to 4 (the name colours hold as many).
constexpr DWORD kMaxEmpire = 4;
// Sub types the glows tell apart: body costumes, sash costumes and body armour.
constexpr BYTE kCostumeBody = 0;
constexpr BYTE kCostumeAcce = 3;
constexpr BYTE kArmorBody = 0;
constexpr const char* kShiningBone = "Bip01";
constexpr const char* kGhostRiderLight = "d:/tolv work/effect/halloween_ghost_rider/hair_light.mse";

// ---- the refine glows' numbers

// From this grade (refine level + sockets) weapons and armour glow.
constexpr DWORD kGlowingGrade = 10;
// Body armour glows 235 + grade; every body costume glows 247.
constexpr UINT kArmourGlowBase = 235;
// The same type as an armour of grade 12, since 235 + 12 = 247. The costume's own grade is not
// read.
constexpr UINT kBodyCostumeGlow = 247;

// The glows of the right and the left hand (0: none).
struct SHandGlows {
  UINT right;
  UINT left;
};

// A weapon's glow bases by sub type (+ grade); the rest 220.
SHandGlows WeaponGlowBases(BYTE subType) {
  // The grade is added by __GetRefinedEffect. A dagger of grade 12 gets 229 + 12 = 241 on the
  // right and 232 + 12 = 244 on the left. A left base of 0 must be tested before adding, or it
  // would turn into type 12.
  switch (subType) {
    case CItemData::WEAPON_DAGGER:
      return {229, 232};
    case CItemData::WEAPON_BOW:
      return {223, 0};
    case CItemData::WEAPON_BELL:
    case CItemData::WEAPON_ARROW:
    case CItemData::WEAPON_QUIVER:
      return {229, 0};
    case CItemData::WEAPON_FAN:
      return {226, 0};
    default:
      return {220, 0};
  }
}

// A weapon costume's glows by its value 3 (its weapon kind); the rest 232.
SHandGlows CostumeWeaponGlows(long kind) {
  // These are final types, with no grade to add. Each row equals a row of WeaponGlowBases at grade
  // 12: 241 and 244 are 229 + 12 and 232 + 12, 235 is 223 + 12, 238 is 226 + 12 and 232 is 220 +
  // 12.
  switch (kind) {
    case 1:
      return {241, 244};
    case 2:
      return {235, 0};
    case 4:
    case 6:
      return {241, 0};
    case 5:
      return {238, 0};
    default:
      return {232, 0};
  }
}

// The extra glows of listed items, by item number range (0: none); the first range that holds the
// item counts.
struct SExtraGlows {
  DWORD first, last;
  UINT glows[2];
};
constexpr SExtraGlows kBodyCostumeExtraGlows[] = {
    {56340, 56351, {250, 0}}, {41311, 41314, {250, 0}}, {57220, 57225, {252, 0}},
    {57183, 57184, {252, 0}}, {57286, 57287, {254, 0}}, {57910, 57911, {248, 249}},
};
constexpr SExtraGlows kBodyArmourExtraGlows[] = {
    {12010, 12049, {248, 249}}, {21210, 21279, {251, 0}}, {56370, 56409, {251, 0}},
    {59259, 59289, {251, 0}},   {56940, 56979, {250, 251}},
};

// Both ends of a range belong to it. The result points into the constant table, so it stays valid
// and must not be freed; null means the item has no extra glows.
template <size_t N>
const SExtraGlows* FindExtraGlows(DWORD vnum, const SExtraGlows (&table)[N]) {
  for (const SExtraGlows& row : table)
    if (vnum >= row.first && vnum <= row.last) return &row;
  return nullptr;
}

// The result of the registration call is not used. Success is judged by asking for the effect's
// data afterwards, so a file that yields none is reported as false and the callers attach nothing.
bool RegisterShiningFile(const char* fileName) {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return false;
  effects->RegisterEffect(fileName, false, false);
  CEffectData* data = nullptr;
  return effects->GetEffectData(CEffectManager::GetEffectID(fileName), &data);
}

}  // namespace instance_base_effect

// Passing null goes back to the standard steady clock. The clock drives the ageing in
// RemoveExpiredEffects; emoticons use ELTimer_GetMSec instead.
void CInstanceBase::SetSteadyClock(TSteadyClock clock) {
  ms_pfnSteadyClock = clock;
}

std::chrono::steady_clock::time_point CInstanceBase::__SteadyNow() {
  return ms_pfnSteadyClock ? ms_pfnSteadyClock() : std::chrono::steady_clock::now();
}

// ---- the effect table

bool CInstanceBase::RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache) {
  if (type >= EFFECT_NUM) return false;
  // An empty bone name means "no bone" and is passed on as null by __AttachEffect. The names
  // PART_WEAPON and PART_WEAPON_LEFT are placeholders, replaced by the real bone when the effect
  // is attached.
  ms_astAffectEffectAttachBone[type] = bone ? bone : "";
  CEffectManager* effects = CEffectManager::ms_singleton;
  unsigned id = 0;
  if (!effects || !fileName || !effects->RegisterEffect2(fileName, &id, cache)) {
    // A failed registration clears the id, so a type that was registered before does not go on
    // showing its old effect under the new bone.
    ms_adwCRCAffectEffect[type] = 0;
    TraceError(
        "CInstanceBase::RegisterEffect(eEftType=%d, c_szEftAttachBone=%s, c_szEftName=%s, isCache=%d) - Error",
        static_cast<int>(type), bone ? bone : "", fileName ? fileName : "", cache ? 1 : 0);
    return false;
  }
  ms_adwCRCAffectEffect[type] = id;
  return true;
}

// Does no range check on the type, so callers must make sure it is below EFFECT_NUM.
DWORD CInstanceBase::__AttachEffectOnBone(UINT type, const char* bone) {
  return m_GraphicThingInstance.AttachEffectByID(CActorInstance::PART_MAIN, bone, ms_adwCRCAffectEffect[type]);
}

DWORD CInstanceBase::__AttachEffect(UINT type) {
  // A result of 0 means nothing was attached: the type is out of range, the main character cannot
  // see this one, or the weapon bone was not found. Callers use 0 as their empty mark.
  if (type >= EFFECT_NUM) return 0;
  if (__IsInvisibleToMain()) return 0;
  const std::string& name = ms_astAffectEffectAttachBone[type];
  if (name.empty()) return __AttachEffectOnBone(type, nullptr);
  if (name == "PART_WEAPON" || name == "PART_WEAPON_LEFT") {
    // The bone is asked for at each attach because it belongs to the weapon part in use. The
    // effect itself still hangs on the main part, at that bone.
    const char* bone = nullptr;
    const DWORD part = name == "PART_WEAPON" ? CActorInstance::PART_WEAPON : CActorInstance::PART_WEAPON_LEFT;
    if (!m_GraphicThingInstance.GetAttachingBoneName(part, &bone) || !bone) return 0;
    return __AttachEffectOnBone(type, bone);
  }
  return __AttachEffectOnBone(type, name.c_str());
}

void CInstanceBase::__DetachEffect(DWORD index) {
  m_GraphicThingInstance.DettachEffect(index);
}

void CInstanceBase::CreateSpecialEffect(DWORD type) {
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects || type >= EFFECT_NUM) return;
  const unsigned index = effects->GetEmptyIndex();
  effects->CreateEffectInstance(index, ms_adwCRCAffectEffect[type]);
  // The effect is placed once at the character's present transform. It is not attached, so it does
  // not follow the character, and its index is not kept, so nothing here can remove it later.
  if (effects->SelectEffectInstance(index)) effects->SetEffectInstanceGlobalMatrix(*m_GraphicThingInstance.GetTransform());
}

// ---- the effect container: one effect per type

DWORD CInstanceBase::__EffectContainer_AttachEffect(DWORD type) {
  // A type already held is left alone and also gives 0, so 0 does not prove that the effect is
  // missing.
  if (m_kEffectContainer.count(type)) return 0;
  const DWORD index = __AttachEffect(type);
  m_kEffectContainer[type] = index;
  return index;
}

void CInstanceBase::__EffectContainer_DetachEffect(DWORD type) {
  const auto found = m_kEffectContainer.find(type);
  if (found == m_kEffectContainer.end()) return;
  __DetachEffect(found->second);
  m_kEffectContainer.erase(found);
}

void CInstanceBase::__EffectContainer_Initialize() {
  // Only forgets the indices and detaches nothing. Use __EffectContainer_Destroy while the effects
  // are still on the actor.
  m_kEffectContainer.clear();
}

void CInstanceBase::__EffectContainer_Destroy() {
  for (const auto& [type, index] : m_kEffectContainer) __DetachEffect(index);
  m_kEffectContainer.clear();
}

void CInstanceBase::RemoveExpiredEffects(DWORD maxAgeMs) {
  if (m_mapTimedEffects.empty()) return;
  const auto now = __SteadyNow();
  CEffectManager* effects = CEffectManager::ms_singleton;
  for (auto it = m_mapTimedEffects.begin(); it != m_mapTimedEffects.end();) {
    // An effect whose age equals the limit is already removed: with maxAgeMs 1000, one started 999
    // ms ago stays and one started 1000 ms ago goes.
    if (now - it->second < std::chrono::milliseconds(maxAgeMs)) {
      ++it;
      continue;
    }
    __DetachEffect(it->first);
    // Damage numbers stand free of the actor.
    if (effects) effects->DestroyEffectInstance(it->first);
    // Erasing makes the iterator invalid, so the loop goes on from the one erase returns and steps
    // forward by itself only for effects that stay.
    it = m_mapTimedEffects.erase(it);
  }
}

// ---- affects

void CInstanceBase::SetAffectFlagContainer(const CAffectFlagContainer& flags) {
  if (IsBuilding()) return;
  if (IsStone()) {
    // A stone's flags tell how damaged it is, shown by its smoke.
    m_kAffectFlagContainer.CopyInstance(flags);
    // The highest flag group wins: flags 2 and 5 together give level 2, and flag 7 gives level 3
    // whatever else is set. The old smoke is detached first because only one index is kept.
    DWORD level = 0;
    if (flags.IsSet(7))
      level = 3;
    else if (flags.IsSet(4) || flags.IsSet(5) || flags.IsSet(6))
      level = 2;
    else if (flags.IsSet(1) || flags.IsSet(2) || flags.IsSet(3))
      level = 1;
    if (m_dwStoneSmoke) __DetachEffect(m_dwStoneSmoke);
    m_dwStoneSmoke = m_GraphicThingInstance.AttachSmokeEffect(level);
    return;
  }

  // Only affects that differ from the present state are handled, so sending the same flags again
  // does not restart their effects.
  for (UINT affect = 0; affect < AFFECT_NUM; ++affect) {
    const bool on = flags.IsSet(affect);
    if (on == IsAffect(affect)) continue;
    __SetAffect(affect, on);
    if (on)
      m_GraphicThingInstance.ReportSetAffect(affect);
    else
      m_GraphicThingInstance.ReportResetAffect(affect);
  }
  // Copied after the loop on purpose: the loop compares against the old flags, and __SetAffect and
  // its helpers run while the container still holds the old set. Copying first would leave no
  // differences to handle.
  m_kAffectFlagContainer.CopyInstance(flags);

  CInstanceBase* main = __GetMainInstancePtr();
  // Comes last so that it also covers effects the loop has just attached. It runs on each call
  // while one of these flags is set, even if no flag changed.
  if (!(main && main->IsAffect(AFFECT_TOLV)) &&
      (flags.IsSet(AFFECT_INVISIBILITY) || flags.IsSet(AFFECT_EUNHYEONG) || flags.IsSet(AFFECT_REVIVE_INVISIBILITY)))
    m_GraphicThingInstance.HideAllAttachingEffect();
}

void CInstanceBase::SCRIPT_SetAffect(UINT affect, bool isVisible) {
  // Same order as in SetAffectFlagContainer: the effect is handled first and the flag stored
  // after. An affect out of range is traced by __SetAffect and not stored.
  __SetAffect(affect, isVisible);
  if (affect < AFFECT_NUM) m_kAffectFlagContainer.Set(affect, isVisible);
}

void CInstanceBase::__SetAffect(UINT affect, bool isVisible) {
  if (affect >= AFFECT_NUM) {
    TraceError("CInstanceBase[VID:%d]::SetAffect(eAffect:%d<AFFECT_NUM:%d, isVisible=%d)",
               static_cast<int>(GetVirtualID()), static_cast<int>(affect), AFFECT_NUM, isVisible ? 1 : 0);
    return;
  }
  CInstanceBase* main = __GetMainInstancePtr();
  // AFFECT_TOLV on the main character lets the player see hidden characters, so they are drawn
  // half transparent instead of vanishing.
  const bool mainSeesHidden = main && main->IsAffect(AFFECT_TOLV);

  switch (affect) {
    case AFFECT_TOLV:
      // A character the player cannot see must not get an effect that would give its place away.
      if (IsAffect(AFFECT_INVISIBILITY) && !mainSeesHidden) return;
      break;
    case AFFECT_INVISIBILITY:
      // For a player who cannot see the character, effects, container and name all go, and all but
      // the container's effects are brought back when the affect ends. It returns early because no
      // effect of the affect itself may show.
      if (!mainSeesHidden) {
        if (isVisible) {
          m_GraphicThingInstance.HideAllAttachingEffect();
          __EffectContainer_Destroy();
          DetachTextTail();
        } else {
          m_GraphicThingInstance.BlendAlphaValue(1.0f, 1.0f);
          m_GraphicThingInstance.ShowAllAttachingEffect();
          // The shining glows are not attached while AFFECT_INVISIBILITY is set, so any skipped in
          // that time have to be built again.
          __RequestShiningEffectRebuild();
          AttachTextTail();
          RefreshTextTail();
        }
        return;
      }
      m_GraphicThingInstance.BlendAlphaValue(isVisible ? 0.5f : 1.0f, 1.0f);
      break;
    case AFFECT_STUN:
      m_GraphicThingInstance.SetSleep(isVisible);
      break;
    case AFFECT_GEOMGYEONG:
      __Warrior_SetGeomgyeongAffect(isVisible);
      // Returns because the aura is kept in m_dwWarriorAuraEffect and picked by weapon grip, not
      // taken from the affect's own table type.
      return;
    case AFFECT_CHEONGEUN:
      m_GraphicThingInstance.SetResistFallen(isVisible);
      break;
    case AFFECT_GYEONGGONG:
    case AFFECT_KWAESOK:
      // Walking shows these; standing, they wait for the next walk.
      if (isVisible && !IsWalking()) return;
      break;
    case AFFECT_EUNHYEONG:
    case AFFECT_REVIVE_INVISIBILITY:
      __Assassin_SetEunhyeongAffect(isVisible);
      break;
    default:
      break;
  }

  if (isVisible) {
    // An affect switched on twice keeps its first effect. If the attach gave 0 the slot stays
    // empty, so a later call can try again.
    if (!m_adwCRCAffectEffect[affect]) m_adwCRCAffectEffect[affect] = __AttachEffect(EFFECT_AFFECT + affect);
  } else if (m_adwCRCAffectEffect[affect]) {
    __DetachEffect(m_adwCRCAffectEffect[affect]);
    m_adwCRCAffectEffect[affect] = 0;
  }
}

void CInstanceBase::__Warrior_SetGeomgyeongAffect(bool on) {
  if (on) {
    // A character in a dress gets neither the aura nor the longer reach; switching off has no such
    // test and puts the reach back to 1.0 in any case.
    if (IsWearingDress()) return;
    // Switching on again replaces the aura, which lets it follow a change between one-handed and
    // two-handed weapons.
    if (m_dwWarriorAuraEffect) __DetachEffect(m_dwWarriorAuraEffect);
    m_GraphicThingInstance.SetReachScale(1.5f);
    m_dwWarriorAuraEffect =
        __AttachEffect(m_GraphicThingInstance.IsTwoHandMode() ? EFFECT_WEAPON_TWOHANDED : EFFECT_WEAPON_ONEHANDED);
    return;
  }
  m_GraphicThingInstance.SetReachScale(1.0f);
  if (m_dwWarriorAuraEffect) __DetachEffect(m_dwWarriorAuraEffect);
  m_dwWarriorAuraEffect = 0;
}

void CInstanceBase::__Assassin_SetEunhyeongAffect(bool on) {
  CInstanceBase* main = __GetMainInstancePtr();
  const bool mainSeesHidden = main && main->IsAffect(AFFECT_TOLV);
  if (on) {
    if (IsWearingDress()) return;
    // The player's own character, or one seen through AFFECT_TOLV, is only drawn half transparent
    // and keeps its effects. For others it fades out fully.
    if (__IsMainInstance() || mainSeesHidden) {
      m_GraphicThingInstance.BlendAlphaValue(0.5f, 1.0f);
      return;
    }
    m_GraphicThingInstance.BlendAlphaValue(0.0f, 1.0f);
    m_GraphicThingInstance.HideAllAttachingEffect();
    // These two are detached, not just hidden. The loop at the end of this method attaches them
    // again when the affect ends, if their flags are still set and their slots are empty.
    for (UINT affect : {45u, 46u}) {
      if (m_adwCRCAffectEffect[affect]) __DetachEffect(m_adwCRCAffectEffect[affect]);
      m_adwCRCAffectEffect[affect] = 0;
    }
    return;
  }
  // The character is still invisible but visible to this player, so it must keep the half
  // transparency set for AFFECT_INVISIBILITY.
  if (IsAffect(AFFECT_INVISIBILITY) && mainSeesHidden) return;
  m_GraphicThingInstance.BlendAlphaValue(1.0f, 1.0f);
  m_GraphicThingInstance.ShowAllAttachingEffect();
  for (UINT affect : {45u, 46u})
    if (IsAffect(affect) && !m_adwCRCAffectEffect[affect])
      m_adwCRCAffectEffect[affect] = __AttachEffect(EFFECT_AFFECT + affect);
}

DWORD CInstanceBase::HasAffect(DWORD affect) {
  if (affect >= AFFECT_NUM) {
    TraceError("CInstanceBase[VID:%d]::HasAffect(index = %d)", static_cast<int>(GetVirtualID()),
               static_cast<int>(affect));
    return 0;
  }
  // Gives the index of the attached effect, not the flag. An affect that is set but shows nothing,
  // such as AFFECT_KWAESOK while standing, gives 0 here; use IsAffect for the flag.
  return m_adwCRCAffectEffect[affect];
}

void CInstanceBase::__ClearAffects() {
  if (IsStone()) {
    if (m_dwStoneSmoke) __DetachEffect(m_dwStoneSmoke);
    m_dwStoneSmoke = 0;
  } else {
    for (DWORD& effect : m_adwCRCAffectEffect) {
      if (effect) __DetachEffect(effect);
      effect = 0;
    }
    m_kAffectFlagContainer.Clear();
  }
  m_GraphicThingInstance.ReportClearAffects();
}

// Goes through the container, so calling it again with the same value does nothing more, and the
// effect is lost when invisibility empties the container.
void CInstanceBase::SetAutoFarmAffect(bool on) {
  if (on)
    __EffectContainer_AttachEffect(EFFECT_BOSS);
  else
    __EffectContainer_DetachEffect(EFFECT_BOSS);
}

// ---- the empire mark

void CInstanceBase::__AttachEmpireEffect(DWORD empire) {
  CInstanceBase* main = __GetMainInstancePtr();
  if (!main) return;
  // The marks are types 223 to 227: a larger empire from the server would name another effect, or
  // wrap round to one.
  if (empire > instance_base_effect::kMaxEmpire) return;
  if (IsWarp() || IsObject() || IsFlag() || IsResource() || IsKING() || IsNPC() || IsPet() || IsMountRace(GetRace()) ||
      IsShops() || IsBuffNPC())
    return;
  if (IsWarInsigniaMap() || IsChampionsLeague()) return;
  if (IsAffect(AFFECT_TOLV)) return;
  // A player with AFFECT_TOLV also sees the marks of the same empire and of characters under
  // AFFECT_EUNHYEONG. Others see marks on visible strangers from other empires only.
  if (!main->IsAffect(AFFECT_TOLV)) {
    if (IsSameEmpire(*main)) return;
    if (IsAffect(AFFECT_EUNHYEONG)) return;
  }
  __EffectContainer_AttachEffect(EFFECT_EMPIRE + empire);
}

// ---- emoticons

bool CInstanceBase::IsPossibleEmoticon() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  // An emoticon still playing blocks the next one however long it lasts. After it ends the time
  // gap must have passed too, and the first emoticon skips that wait through m_bEmoticonShown.
  if (m_dwEmoticonEffect && effects && effects->IsAliveEffect(m_dwEmoticonEffect)) return false;
  return !m_bEmoticonShown || ELTimer_GetMSec() - m_dwEmoticonTime > instance_base_effect::kEmoticonGapMs;
}

void CInstanceBase::SetEmoticon(UINT emoticon) {
  if (emoticon >= EMOTICON_NUM) {
    TraceError("CInstanceBase[VID:%d]::SetEmoticon(eEmoticon:%d<EMOTICON_NUM:%d, isVisible=%d)",
               static_cast<int>(GetVirtualID()), static_cast<int>(emoticon), EMOTICON_NUM, 1);
    return;
  }
  if (!IsPossibleEmoticon()) return;
  // The offset puts the emoticon at the top of the model, with the base height added so that it
  // also fits a raised character.
  const D3DXVECTOR3 above(0.0f, 0.0f, GetBaseHeight() + m_GraphicThingInstance.GetHeight());
  m_dwEmoticonEffect = m_GraphicThingInstance.AttachEffectByID(CActorInstance::PART_MAIN, nullptr,
                                                               ms_adwCRCAffectEffect[EFFECT_EMOTICON + emoticon], &above);
  m_dwEmoticonTime = ELTimer_GetMSec();
  m_bEmoticonShown = true;
}

// ---- wiki and Zididoro effects

void CInstanceBase::AttachWikiAffect(DWORD type) {
  const DWORD index = __AttachEffect(type);
  // The same type may be added more than once, unlike in the effect container. RemoveWikiAffect
  // then takes off the oldest one of that type, one for each call.
  if (index) m_vecWikiEffects.emplace_back(type, index);
}

void CInstanceBase::RemoveWikiAffect(DWORD type) {
  for (auto it = m_vecWikiEffects.begin(); it != m_vecWikiEffects.end(); ++it) {
    if (it->first != type) continue;
    __DetachEffect(it->second);
    m_vecWikiEffects.erase(it);
    return;
  }
}

void CInstanceBase::ClearWikiAffect() {
  for (const auto& [type, index] : m_vecWikiEffects) __DetachEffect(index);
  m_vecWikiEffects.clear();
}

void CInstanceBase::AddZididoroEffect(const SZididoroEffect& record) {
  // Effects are kept by the record's id, so a repeated record adds nothing, while two records of
  // the same kind each get their own effect.
  if (m_kMap_dwZididoroEffect.count(record.dwID)) return;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  CEffectManager* effects = CEffectManager::ms_singleton;
  const char* file = player ? player->GetZididoroEffectFileName(record.bEffectKind) : nullptr;
  // A kind without a file shows nothing.
  if (!file || !*file || !effects) return;
  effects->RegisterEffect(file, false, false);
  const DWORD index = m_GraphicThingInstance.AttachEffectByName(CActorInstance::PART_MAIN, "Bip01", file);
  // A failed attach is not stored, so the same record can be tried again later.
  if (index) m_kMap_dwZididoroEffect[record.dwID] = index;
}

void CInstanceBase::RemoveZididoroEffect(const SZididoroEffect& record) {
  const auto found = m_kMap_dwZididoroEffect.find(record.dwID);
  if (found == m_kMap_dwZididoroEffect.end()) return;
  __DetachEffect(found->second);
  m_kMap_dwZididoroEffect.erase(found);
}

// ---- refine glows

void CInstanceBase::__ClearWeaponRefineEffect() {
  if (m_swordRefineEffectRight) __DetachEffect(m_swordRefineEffectRight);
  if (m_swordRefineEffectLeft) __DetachEffect(m_swordRefineEffectLeft);
  m_swordRefineEffectRight = 0;
  m_swordRefineEffectLeft = 0;
}

void CInstanceBase::__DetachArmorExtraEffects() {
  for (DWORD index : m_vecArmorExtraEffects) __DetachEffect(index);
  m_vecArmorExtraEffects.clear();
}

void CInstanceBase::__ClearArmorRefineEffect() {
  if (m_armorRefineEffect) __DetachEffect(m_armorRefineEffect);
  m_armorRefineEffect = 0;
  // The listed armours' extra glows go with it, so that none is left behind by a change.
  __DetachArmorExtraEffects();
}

DWORD CInstanceBase::GetRefineEffect(int slot) const {
  switch (slot) {
    case 0:
      return m_swordRefineEffectRight;
    case 1:
      return m_swordRefineEffectLeft;
    case 2:
      return m_armorRefineEffect;
    default:
      return 0;
  }
}

void CInstanceBase::__GetRefinedEffect(CItemData* item) {
  namespace effect = instance_base_effect;
  // Leaving here keeps the glows already shown. For an empty slot the caller has to use the clear
  // methods itself.
  if (!item || !IsPC() || IsPoly()) return;
  // Refine level and sockets together make the glow's grade.
  const DWORD grade = item->GetRefine() + item->GetSocketCount();
  const DWORD vnum = item->GetIndex();
  auto attachExtraGlows = [this, vnum](const auto& table) {
    if (const effect::SExtraGlows* row = effect::FindExtraGlows(vnum, table))
      for (const UINT type : row->glows)
        if (type)
          if (const DWORD index = __AttachEffect(type)) m_vecArmorExtraEffects.push_back(index);
  };

  switch (item->GetType()) {
    case CItemData::ITEM_TYPE_COSTUME:
      if (item->GetSubType() == CItemData::COSTUME_TYPE_WEAPON) {
        __ClearWeaponRefineEffect();
        const effect::SHandGlows glows = effect::CostumeWeaponGlows(item->GetValue(3));
        m_swordRefineEffectRight = __AttachEffect(glows.right);
        if (glows.left) m_swordRefineEffectLeft = __AttachEffect(glows.left);
      } else if (item->GetSubType() == effect::kCostumeBody) {
        // Clearing must come before attachExtraGlows: it empties m_vecArmorExtraEffects, so the
        // other way round it would take off the extra glows just added.
        __ClearArmorRefineEffect();
        attachExtraGlows(effect::kBodyCostumeExtraGlows);
        m_armorRefineEffect = __AttachEffect(effect::kBodyCostumeGlow);
      }
      break;
    case CItemData::ITEM_TYPE_ARMOR:
      __ClearArmorRefineEffect();
      if (item->GetSubType() == effect::kArmorBody)
        attachExtraGlows(effect::kBodyArmourExtraGlows);
      // Refine 9 with 3 sockets is grade 12 and gives 235 + 12 = 247. Below grade 10 the old glow
      // has been cleared and none takes its place, though listed body armour still has its extra
      // glows.
      if (grade >= effect::kGlowingGrade) m_armorRefineEffect = __AttachEffect(effect::kArmourGlowBase + grade);
      break;
    case CItemData::ITEM_TYPE_WEAPON:
      __ClearWeaponRefineEffect();
      if (grade >= effect::kGlowingGrade) {
        const effect::SHandGlows bases = effect::WeaponGlowBases(item->GetSubType());
        m_swordRefineEffectRight = __AttachEffect(bases.right + grade);
        if (bases.left) m_swordRefineEffectLeft = __AttachEffect(bases.left + grade);
      }
      break;
    default:
      break;
  }
}

// ---- shining glows

DWORD CInstanceBase::GetShiningEffect(int slot) const {
  // Slots 0 to 2 are the right hand, 3 to 5 the left hand, 6 to 8 the armour and 9 to 11 the sash.
  // Slot 4 gives 4 / 3 = 1 and 4 % 3 = 1, the left hand's second glow.
  if (slot < 0 || slot >= 12) return 0;
  if (slot < 6) return m_weaponShiningEffects[slot / 3][slot % 3];
  if (slot < 9) return m_armorShiningEffects[slot - 6];
  return m_acceShiningEffects[slot - 9];
}

// With detach false the indices are only forgotten and the effects are not touched; the armour and
// sash versions work the same way.
void CInstanceBase::__ClearWeaponShiningEffect(bool detach) {
  for (auto& hand : m_weaponShiningEffects)
    for (DWORD& effect : hand) {
      if (detach && effect) __DetachEffect(effect);
      effect = 0;
    }
}

void CInstanceBase::__ClearArmorShiningEffect(bool detach) {
  for (DWORD& effect : m_armorShiningEffects) {
    if (detach && effect) __DetachEffect(effect);
    effect = 0;
  }
}

void CInstanceBase::__ClearAcceShiningEffect(bool detach) {
  for (DWORD& effect : m_acceShiningEffects) {
    if (detach && effect) __DetachEffect(effect);
    effect = 0;
  }
}

void CInstanceBase::__ClearAllShiningEffects() {
  __ClearWeaponShiningEffect();
  __ClearArmorShiningEffect();
  __ClearAcceShiningEffect();
}

void CInstanceBase::__AttachWeaponShiningEffect(int slot, const char* fileName, const char* partName) {
  // The slot is overwritten without detaching what it held, so the caller must clear the weapon
  // glows first, as __GetShiningEffect does.
  if (slot < 0 || slot > 2 || !fileName || !*fileName || !partName || !*partName) return;
  if (IsAffect(AFFECT_INVISIBILITY)) return;
  if (!instance_base_effect::RegisterShiningFile(fileName)) {
    TraceError("Shining: cannot register weapon effect %s", fileName);
    return;
  }
  int hand = 0;
  DWORD part = CActorInstance::PART_WEAPON;
  if (std::strcmp(partName, "PART_WEAPON_LEFT") == 0) {
    hand = 1;
    part = CActorInstance::PART_WEAPON_LEFT;
  } else if (std::strcmp(partName, "PART_WEAPON") != 0) {
    TraceError("Invalid partname for getting attaching bone name. %s - %s", fileName, partName);
    return;
  }
  const char* bone = nullptr;
  if (!m_GraphicThingInstance.GetAttachingBoneName(part, &bone) || !bone) return;
  m_weaponShiningEffects[hand][slot] =
      m_GraphicThingInstance.AttachEffectByName(CActorInstance::PART_MAIN, bone, fileName);
}

void CInstanceBase::__AttachArmorShiningEffect(int slot, const char* fileName, const char* boneName) {
  if (slot < 0 || slot > 2 || !fileName || !*fileName || !boneName || !*boneName) return;
  if (IsAffect(AFFECT_INVISIBILITY)) return;
  if (!instance_base_effect::RegisterShiningFile(fileName)) {
    TraceError("Shining: cannot register armor effect %s", fileName);
    return;
  }
  // Reads m_dwShiningArmor, not the item being handled, so that field must be set before the glows
  // are built.
  if ((m_dwShiningArmor == 63022 || m_dwShiningArmor == 63024) &&
      std::strcmp(fileName, instance_base_effect::kGhostRiderLight) == 0) {
    // The rider's light glows over the head.
    std::string path;
    StringPath(fileName, path);
    const D3DXVECTOR3 offset(0.0f, 0.0f, 12.0f);
    // The offset goes in through the attach by id, so the id is worked out here as the CRC of the
    // path as StringPath gives it.
    m_armorShiningEffects[slot] = m_GraphicThingInstance.AttachEffectByID(
        CActorInstance::PART_MAIN, "Bip01 Head", GetCaseCRC32(path.c_str(), path.size()), &offset);
    return;
  }
  m_armorShiningEffects[slot] = m_GraphicThingInstance.AttachEffectByName(CActorInstance::PART_MAIN, boneName, fileName);
}

void CInstanceBase::__GetShiningEffect(CItemData* item) {
  if (!item || IsPoly()) return;
  auto weaponShine = [this, item](BYTE weaponType) {
    __ClearWeaponShiningEffect();
    for (int slot = 0; slot < 3; ++slot) {
      const char* file = item->GetItemShiningFileName(static_cast<BYTE>(slot));
      if (!file || !*file) continue;
      // Daggers shine in both hands, and so does a fan on horseback. A bow shines in the left hand
      // only, other weapons in the right only.
      if (weaponType == CItemData::WEAPON_DAGGER || (weaponType == CItemData::WEAPON_FAN && IsMountingHorse()))
        __AttachWeaponShiningEffect(slot, file, "PART_WEAPON_LEFT");
      __AttachWeaponShiningEffect(slot, file, weaponType == CItemData::WEAPON_BOW ? "PART_WEAPON_LEFT" : "PART_WEAPON");
    }
  };
  auto armorShine = [this, item]() {
    __ClearArmorShiningEffect();
    for (int slot = 0; slot < 3; ++slot) {
      const char* file = item->GetItemShiningFileName(static_cast<BYTE>(slot));
      if (file && *file) __AttachArmorShiningEffect(slot, file, instance_base_effect::kShiningBone);
    }
  };

  switch (item->GetType()) {
    case CItemData::ITEM_TYPE_WEAPON:
      weaponShine(item->GetSubType());
      break;
    case CItemData::ITEM_TYPE_COSTUME:
      if (item->GetSubType() == instance_base_effect::kCostumeAcce) {
        __ClearAcceShiningEffect();
        for (int slot = 0; slot < 3; ++slot) {
          const char* file = item->GetItemShiningFileName(static_cast<BYTE>(slot));
          // The old sash glows are already cleared at this point, so an invisible character ends
          // up with none.
          if (!file || !*file || IsAffect(AFFECT_INVISIBILITY)) continue;
          if (!instance_base_effect::RegisterShiningFile(file)) {
            TraceError("Shining: cannot register acce effect %s", file);
            continue;
          }
          m_acceShiningEffects[slot] =
              m_GraphicThingInstance.AttachEffectByName(CActorInstance::PART_MAIN, instance_base_effect::kShiningBone, file);
        }
      } else if (item->GetSubType() == CItemData::COSTUME_TYPE_WEAPON) {
        // A weapon costume's value 3 stands in for the weapon type, so it shines in the hands of
        // the weapon it covers.
        weaponShine(static_cast<BYTE>(item->GetValue(3)));
      } else if (item->GetSubType() == instance_base_effect::kCostumeBody) {
        armorShine();
      }
      break;
    case CItemData::ITEM_TYPE_ARMOR:
      armorShine();
      break;
    default:
      break;
  }
}

void CInstanceBase::__RebuildShiningEffects() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  // Other characters lose their glows when the player has switched them off, unless
  // m_bAlwaysRender is set. The player's own are not affected by the setting, and without a
  // CPythonSystem the glows are shown.
  if (IsPoly() || (!__IsMainInstance() && system && !system->IsShowOtherCharShining() && !m_bAlwaysRender)) {
    __ClearAllShiningEffects();
    return;
  }
  // __GetShiningEffect clears a group before filling it, so a group needs clearing here only when
  // no item data is found for it.
  if (CItemData* armor = FindItemData(m_dwShiningArmor))
    __GetShiningEffect(armor);
  else
    __ClearArmorShiningEffect();
  if (CItemData* weapon = FindItemData(m_awPart[CActorInstance::PART_WEAPON]))
    __GetShiningEffect(weapon);
  else
    __ClearWeaponShiningEffect();
  if (CItemData* acce = FindItemData(m_awPart[CActorInstance::PART_ACCE]))
    __GetShiningEffect(acce);
  else
    __ClearAcceShiningEffect();
}

DWORD CInstanceBase::GetWeaponType() {
  CItemData* weapon = FindItemData(m_awPart[CActorInstance::PART_WEAPON]);
  // 11 is the answer when the weapon part has no item data, so callers get a number in that case
  // too.
  return weapon ? weapon->GetWeaponType() : 11;
}
