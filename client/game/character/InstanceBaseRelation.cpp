// How characters relate and how their name tags look: the kind predicates, empires, the PVP, guild-war
// and duel pair sets, PK modes and alignment, the name and title colour tables, the nameplate title,
// the level, flag and phone lines of the name tag and its life, and the selection rings.
#include <cstdio>
#include <string>

#include "AbstractCharacterManager.h"
#include "AbstractPlayer.h"
#include "AbstractTextTail.h"
#include "ActorInstanceBackground.h"
#include "InstanceBase.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonNonPlayer.h"
#include "PythonSystem.h"

// Works out how a character stands towards the player's own one and turns that into the tag over
// its head. Pair inserts and removals fill shared key sets; GetNameColorIndex reads them along
// with map name, duel mode, party and empire to pick a slot in the colour table. RefreshTextTail
// hands the colour of that slot and the title picked by GetNameplateTitleGrade to the tag manager.
// Colours and title names are shared by all characters and must be registered before a refresh can
// show them. Colour, title, level and flag updates reach the tag only once AttachTextTail has set
// the attached flag.
D3DXCOLOR g_akD3DXClrName[CInstanceBase::NAMECOLOR_NUM];
D3DXCOLOR g_akD3DXClrTitle[CInstanceBase::TITLE_NUM];
std::map<int, std::string> g_TitleNameMap;
bool g_isEmpireNameMode = false;

// Each set holds keys made by __GetPVPKey, so a pair is found whichever id comes first.
// IsPVPInstance looks up the PVP set by virtual ids and the guild-war set by guild ids; the two
// kinds of id must not be mixed in one set.
std::set<DWORD> g_kSet_dwPVPReadyKey;
std::set<DWORD> g_kSet_dwPVPKey;
std::set<DWORD> g_kSet_dwGVGKey;
std::set<DWORD> g_kSet_dwDUELKey;

namespace instance_base_relation {

// Whether each pair set refused a key since ClearPVPKeySystem: PVP ready, PVP, guild wars, duels.
bool g_isPVPReadyKeyRefused = false;
bool g_isPVPKeyRefused = false;
bool g_isGVGKeyRefused = false;
bool g_isDUELKeyRefused = false;

// A server names the pairs: a set takes a new key only below the bound.
void InsertPairKey(std::set<DWORD>& keys, bool& refused, const char* name, DWORD key) {
  // The bound applies only to a key not yet held; a held key passes on to an insert that changes
  // nothing. Removing a pair makes room for new keys again, but the flag stays set, so later
  // refusals are silent until ClearPVPKeySystem.
  if (keys.size() >= CInstanceBase::kMaxPairKeys && keys.count(key) == 0) {
    if (!refused)
      TraceError("CInstanceBase::Insert%sKey - %zu pairs held, new ones are refused", name, keys.size());
    refused = true;
    return;
  }
  keys.insert(key);
}

// GetIndexedNameColor and GetTitleColor return this by reference for an index past their tables,
// so it must outlive the call.
const D3DXCOLOR kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const D3DXCOLOR kLevelColour(152.0f / 255.0f, 1.0f, 51.0f / 255.0f, 1.0f);

// Both ends are inside: 20047 and 20059 each match the first range of IsResource.
bool InRange(DWORD value, DWORD low, DWORD high) {
  return value >= low && value <= high;
}

const std::string& WarpMapName() {
  // The result is a reference, so the empty name needs static life. With no background it equals
  // none of the map names tested below, and the map predicates answer false.
  static const std::string none;
  CPythonBackground* background = GetCharacterBackground();
  return background ? background->GetWarpMapName() : none;
}

// Null while there is no tag manager; the callers here test the pointer before using it.
IAbstractTextTail* TextTail() {
  return IAbstractTextTail::ms_singleton;
}

}  // namespace instance_base_relation

// ---- kinds

bool CInstanceBase::IsResource() const {
  // Goes by the virtual number, while IsPet and IsMount go by m_dwRace.
  return instance_base_relation::InRange(m_dwVirtualNumber, 20047, 20059) ||
         instance_base_relation::InRange(m_dwVirtualNumber, 30301, 30306);
}

bool CInstanceBase::IsPet() const {
  const DWORD race = m_dwRace;
  return instance_base_relation::InRange(race, 34001, 34999) || instance_base_relation::InRange(race, 56001, 56003) ||
         instance_base_relation::InRange(race, 56011, 56015) || instance_base_relation::InRange(race, 56219, 56223) ||
         race == 56231 || race == 56232 || instance_base_relation::InRange(race, 58063, 58065);
}

// Takes the number as an argument so that a race can be tested without a character at hand;
// IsMount passes its own.
bool CInstanceBase::IsMountRace(DWORD race) {
  return instance_base_relation::InRange(race, 20101, 20290) || race == 56218 || race == 56229 || race == 56230 ||
         race == 56233 || race == 56234 || race == 56235 || instance_base_relation::InRange(race, 56422, 56424);
}

bool CInstanceBase::IsMount() const {
  return IsMountRace(m_dwRace);
}

// Needs a mob table entry: without the mob manager or an entry for the race the answer is false,
// whatever the character is.
bool CInstanceBase::IsBoss() {
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  const CPythonNonPlayer::SMobTable_r255* table = mobs ? mobs->GetTable(GetRace()) : nullptr;
  return table && table->bRank >= 4 && table->bType == 0 && !IsStone();
}

// Looks the character up by VID, so an unknown VID gives false. Number 10 or 11 counts only if the
// mob table also has an entry for it.
bool CInstanceBase::IsBuffNPC(DWORD vid) {
  IAbstractCharacterManager* manager = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* instance = manager ? manager->GetInstancePtr(vid) : nullptr;
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  if (!instance || !mobs) return false;
  const DWORD number = instance->GetVirtualNumber();
  return mobs->GetTable(number) && (number == 10 || number == 11);
}

bool CInstanceBase::IsInvisibility() {
  return __IsInvisibleToMain();
}

bool CInstanceBase::IsWarInsigniaMap() {
  return instance_base_relation::WarpMapName() == "mapa_zoduvuda_insignias";
}

bool CInstanceBase::IsChampionsLeague() {
  const std::string& name = instance_base_relation::WarpMapName();
  return name == "ravok2_map_t3_v2" || name == "guild_war_map1";
}

// Takes in the maps of both predicates above and two more, so a map name added to either of those
// belongs here too if that is to hold.
bool CInstanceBase::IsMapaGuerras() {
  const std::string& name = instance_base_relation::WarpMapName();
  return name == "ravok2_map_t3_v2" || name == "guild_war_map1" || name == "mapa_zoduvuda_insignias" ||
         name == "ravok2_map_kingdomwar" || name == "ravok2_map_kingdoomswar";
}

// ---- empires and fights

bool CInstanceBase::IsSameEmpire(CInstanceBase& other) {
  // The test is not symmetric. An empire of 0 on the other side counts as the same, but 0 on this
  // side against 1 on the other is a mismatch unless a later exception applies. GetNameColorIndex
  // calls it on the named character and passes the main one as other.
  if (other.GetEmpireID() == 0) return true;
  if (other.IsPet() || other.IsMount() || other.IsShops()) return true;
  if (IsAffect(AFFECT_TOLV) || other.IsAffect(AFFECT_TOLV)) return true;
  return GetEmpireID() == other.GetEmpireID();
}

bool CInstanceBase::IsPVPInstance(CInstanceBase& other) {
  // A nonzero duel mode on this character settles it before any pair is looked up, whoever the
  // other one is.
  if (m_dwDuelMode != 0) return true;
  if (__FindPVPKey(GetVirtualID(), other.GetVirtualID())) return true;
  return __FindGVGKey(GetGuildID(), other.GetGuildID());
}

// Sorting the ids first makes the key the same for (a, b) and (b, a). The bytes of the lower id,
// then those of the higher, are folded in by multiply and xor, with DWORD overflow wrapping as
// part of the mix. Inserts, removals and look-ups must all go through here, or a stored pair is
// not found again.
DWORD CInstanceBase::__GetPVPKey(DWORD a, DWORD b) {
  const DWORD low = a < b ? a : b;
  const DWORD high = a < b ? b : a;
  DWORD key = low & 0xFF;
  for (int shift = 8; shift < 32; shift += 8) key = (key * 16777619u) ^ ((low >> shift) & 0xFF);
  for (int shift = 0; shift < 32; shift += 8) key = (key * 16777619u) ^ ((high >> shift) & 0xFF);
  return key;
}

void CInstanceBase::InsertPVPKey(DWORD a, DWORD b) {
  instance_base_relation::InsertPairKey(g_kSet_dwPVPKey, instance_base_relation::g_isPVPKeyRefused, "PVP",
                                        __GetPVPKey(a, b));
}

void CInstanceBase::InsertPVPReadyKey(DWORD a, DWORD b) {
  instance_base_relation::InsertPairKey(g_kSet_dwPVPReadyKey, instance_base_relation::g_isPVPReadyKeyRefused,
                                        "PVPReady", __GetPVPKey(a, b));
}

// One key serves both sets, so ending a fight also withdraws a ready mark for the same pair.
void CInstanceBase::RemovePVPKey(DWORD a, DWORD b) {
  const DWORD key = __GetPVPKey(a, b);
  g_kSet_dwPVPKey.erase(key);
  g_kSet_dwPVPReadyKey.erase(key);
}

void CInstanceBase::InsertGVGKey(DWORD a, DWORD b) {
  instance_base_relation::InsertPairKey(g_kSet_dwGVGKey, instance_base_relation::g_isGVGKeyRefused, "GVG",
                                        __GetPVPKey(a, b));
}

void CInstanceBase::RemoveGVGKey(DWORD a, DWORD b) {
  g_kSet_dwGVGKey.erase(__GetPVPKey(a, b));
}

void CInstanceBase::InsertDUELKey(DWORD a, DWORD b) {
  instance_base_relation::InsertPairKey(g_kSet_dwDUELKey, instance_base_relation::g_isDUELKeyRefused, "DUEL",
                                        __GetPVPKey(a, b));
}

bool CInstanceBase::__FindPVPKey(DWORD a, DWORD b) {
  return g_kSet_dwPVPKey.count(__GetPVPKey(a, b)) != 0;
}

bool CInstanceBase::__FindPVPReadyKey(DWORD a, DWORD b) {
  return g_kSet_dwPVPReadyKey.count(__GetPVPKey(a, b)) != 0;
}

bool CInstanceBase::__FindGVGKey(DWORD a, DWORD b) {
  return g_kSet_dwGVGKey.count(__GetPVPKey(a, b)) != 0;
}

bool CInstanceBase::__FindDUELKey(DWORD a, DWORD b) {
  return g_kSet_dwDUELKey.count(__GetPVPKey(a, b)) != 0;
}

// The refusal flags go back with the sets, so that the next time a set fills up it is traced once
// more.
void CInstanceBase::ClearPVPKeySystem() {
  g_kSet_dwPVPReadyKey.clear();
  g_kSet_dwPVPKey.clear();
  g_kSet_dwGVGKey.clear();
  g_kSet_dwDUELKey.clear();
  instance_base_relation::g_isPVPReadyKeyRefused = false;
  instance_base_relation::g_isPVPKeyRefused = false;
  instance_base_relation::g_isGVGKeyRefused = false;
  instance_base_relation::g_isDUELKeyRefused = false;
}

void CInstanceBase::SetPKMode(BYTE mode) {
  // Setting the mode already held stops here, so the player object is told of real changes only,
  // and only for the main character.
  if (m_byPKMode == mode) return;
  m_byPKMode = mode;
  if (!__IsMainInstance()) return;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->NotifyChangePKMode();
}

// Bounds count inwards to the outer grade on both sides: 4000 is grade 2 and 3999 grade 3, while
// -4000 is grade 6 and -3999 grade 5. Zero up to 999 is grade 4.
UINT CInstanceBase::GetAlignmentGrade() const {
  const int alignment = m_sAlignment;
  if (alignment >= 12000) return 0;
  if (alignment >= 8000) return 1;
  if (alignment >= 4000) return 2;
  if (alignment >= 1000) return 3;
  if (alignment >= 0) return 4;
  if (alignment > -4000) return 5;
  if (alignment > -8000) return 6;
  if (alignment > -12000) return 7;
  return 8;
}

UINT CInstanceBase::GetNameplateTitleGrade() const {
  if (!IsPC()) return TITLE_NONE;
  const int32_t points = m_alBattleInfo[4];
  // From level 90 a character with at least one point is graded by points instead of alignment. At
  // level 95 with 36000 points the grade is 11; at level 89 with the same points and an alignment
  // of 5000 it is 2.
  if (m_dwLevel >= 90 && points >= 1) {
    if (points >= 80000) return 9;
    if (points >= 40000) return 10;
    if (points >= 35000) return 11;
    if (points >= 20000) return 12;
    if (points >= 10000) return 13;
    if (points >= 2500) return 14;
    // Below 2500 points alignment only decides whether there is a title; its size and sign do not
    // matter.
    return m_sAlignment != 0 ? 15u : static_cast<UINT>(TITLE_NONE);
  }
  // GetAlignmentGrade gives 4 for an alignment of 0, so zero has to be caught first to show no
  // title.
  return m_sAlignment == 0 ? static_cast<UINT>(TITLE_NONE) : GetAlignmentGrade();
}

// ---- colours

UINT CInstanceBase::GetNameColorIndex() {
  // The first match wins, so the order is the rule: observer mode hides every hostile colour, the
  // special maps come before the killer mark, and party colour is reached only when no fight or
  // foreign empire applies.
  if (IsPC()) {
    if (IsBuffNPC()) return NAMECOLOR_NORMAL_NPC;
    IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
    if (player && player->IsObserverMode()) return NAMECOLOR_NORMAL_PC;
    if (IsWarInsigniaMap()) return NAMECOLOR_PVP;
    if (IsChampionsLeague())
      return player && player->IsPartyMemberByVID(GetVirtualID()) ? static_cast<UINT>(NAMECOLOR_PARTY) : static_cast<UINT>(NAMECOLOR_PVP);
    if (m_isKiller) return NAMECOLOR_PK;
    CInstanceBase* main = __GetMainInstancePtr();
    if (main && main != this) {
      // In duel mode 2 only characters paired with the main one look hostile; in mode 1 none do.
      // Both return here, so empire, PVP and guild-war pairs do not count during a duel.
      if (main->GetDuelMode() == 2)
        return __FindDUELKey(main->GetVirtualID(), GetVirtualID()) ? static_cast<UINT>(NAMECOLOR_PVP)
                                                                 : NAMECOLOR_NORMAL_PC + m_dwEmpireID;
      if (main->GetDuelMode() == 1) return NAMECOLOR_NORMAL_PC + m_dwEmpireID;
      if (!IsSameEmpire(*main)) return NAMECOLOR_PVP;
      if (__FindPVPKey(main->GetVirtualID(), GetVirtualID())) return NAMECOLOR_PVP;
      if (__FindGVGKey(main->GetGuildID(), GetGuildID())) return NAMECOLOR_PVP;
    }
    if (IsPartyMember()) return NAMECOLOR_PARTY;
    return NAMECOLOR_NORMAL_PC + m_dwEmpireID;
  }
  if (IsNPC()) return NAMECOLOR_NORMAL_NPC;
  if (IsEnemy() || IsPoly()) return NAMECOLOR_NORMAL_MOB;
  // White packed: beyond the table.
  return ColorToArgb(instance_base_relation::kWhite);
}

const D3DXCOLOR& CInstanceBase::GetNameColor() {
  return GetIndexedNameColor(GetNameColorIndex());
}

const D3DXCOLOR& CInstanceBase::GetIndexedNameColor(UINT index) {
  // GetNameColorIndex may add an empire id to its base slot or return packed white, so the index
  // is checked here before the table is read.
  return index < NAMECOLOR_NUM ? g_akD3DXClrName[index] : instance_base_relation::kWhite;
}

const D3DXCOLOR& CInstanceBase::GetTitleColor(UINT grade) {
  return grade < TITLE_NUM ? g_akD3DXClrTitle[grade] : instance_base_relation::kWhite;
}

// Copies the colours of the chosen mode into the normal slots, so look-ups need not know the mode.
// A source colour registered afterwards shows only when this is called again.
void CInstanceBase::SetEmpireNameMode(bool on) {
  g_isEmpireNameMode = on;
  if (on) {
    g_akD3DXClrName[NAMECOLOR_NORMAL_MOB] = g_akD3DXClrName[NAMECOLOR_EMPIRE_MOB];
    g_akD3DXClrName[NAMECOLOR_NORMAL_NPC] = g_akD3DXClrName[NAMECOLOR_EMPIRE_NPC];
    g_akD3DXClrName[NAMECOLOR_NORMAL_PC] = g_akD3DXClrName[NAMECOLOR_PC];
    for (int empire = 1; empire <= 3; ++empire)
      g_akD3DXClrName[NAMECOLOR_NORMAL_PC + empire] = g_akD3DXClrName[NAMECOLOR_EMPIRE_PC + empire];
    return;
  }
  g_akD3DXClrName[NAMECOLOR_NORMAL_MOB] = g_akD3DXClrName[NAMECOLOR_MOB];
  g_akD3DXClrName[NAMECOLOR_NORMAL_NPC] = g_akD3DXClrName[NAMECOLOR_NPC];
  // With the mode off, empires 0 to 3 share one player colour; with it on, only slot 0 keeps that
  // colour.
  for (int empire = 0; empire <= 3; ++empire)
    g_akD3DXClrName[NAMECOLOR_NORMAL_PC + empire] = g_akD3DXClrName[NAMECOLOR_PC];
}

bool CInstanceBase::IsEmpireNameMode() {
  return g_isEmpireNameMode;
}

// Channels run from 0 to 255 and alpha is full: 51 becomes 0.2. An index past the table is refused
// and changes nothing.
bool CInstanceBase::RegisterNameColor(UINT index, UINT r, UINT g, UINT b) {
  if (index >= NAMECOLOR_NUM) return false;
  g_akD3DXClrName[index] = D3DXCOLOR(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                                     static_cast<float>(b) / 255.0f, 1.0f);
  return true;
}

bool CInstanceBase::RegisterTitleColor(UINT index, UINT r, UINT g, UINT b) {
  if (index >= TITLE_NUM) return false;
  g_akD3DXClrTitle[index] = D3DXCOLOR(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                                      static_cast<float>(b) / 255.0f, 1.0f);
  return true;
}

bool CInstanceBase::RegisterTitleName(int index, const char* name) {
  // A null name is stored as an empty one, since building a std::string from null is undefined. An
  // index registered twice keeps the later name.
  g_TitleNameMap[index] = name ? name : "";
  return true;
}

// Each channel is held to 0 to 255 before shifting, so none can spill into its neighbour; adding
// 0.5 rounds to the nearest. The level colour packs to 0xFF98FF33.
DWORD CInstanceBase::ColorToArgb(const D3DXCOLOR& colour) {
  auto channel = [](float c) -> DWORD {
    if (c >= 1.0f) return 255;
    if (c <= 0.0f) return 0;
    return static_cast<DWORD>(c * 255.0f + 0.5f);
  };
  return (channel(colour.a) << 24) | (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}

// ---- the name tag

void CInstanceBase::AttachTextTail() {
  if (m_dwTextTailAttached) {
    TraceError("CInstanceBase::AttachTextTail - VID [%d] ALREADY EXIST", static_cast<int>(GetVirtualID()));
    return;
  }
  // Only the manager's characters carry a tag (a window's preview model has none to delete later).
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  if (!characters || characters->GetInstancePtr(GetVirtualID()) != this) return;
  // Has to be set before the level and flag calls below, which return at once while it is zero.
  m_dwTextTailAttached = 1;
  // The tag starts white and without a title; RefreshTextTail supplies both.
  if (IAbstractTextTail* tail = instance_base_relation::TextTail())
    tail->RegisterCharacterTextTail(m_dwGuildID, GetVirtualID(), instance_base_relation::kWhite, GetBaseHeight() + 10.0f);
  if (m_dwLevel != 0) UpdateTextTailLevel(m_dwLevel);
  UpdateCountryFlagTextTail();
}

void CInstanceBase::DetachTextTail() {
  if (!m_dwTextTailAttached) return;
  // Clearing the flag lets AttachTextTail register again and makes a second detach harmless.
  m_dwTextTailAttached = 0;
  if (IAbstractTextTail* tail = instance_base_relation::TextTail()) tail->DeleteCharacterTextTail(GetVirtualID());
}

void CInstanceBase::RefreshTextTail() {
  IAbstractTextTail* tail = instance_base_relation::TextTail();
  if (!tail || !m_dwTextTailAttached) return;
  tail->SetCharacterTextTailColor(GetVirtualID(), IsBuffNPC() ? GetIndexedNameColor(NAMECOLOR_NORMAL_PC) : GetNameColor());
  const UINT grade = GetNameplateTitleGrade();
  // TITLE_NONE and anything above it means no title, so one attached earlier is taken off.
  if (grade >= TITLE_NONE) {
    tail->DetachTitle(GetVirtualID());
    return;
  }
  const auto title = g_TitleNameMap.find(static_cast<int>(grade));
  if (title != g_TitleNameMap.end()) tail->AttachTitle(GetVirtualID(), title->second.c_str(), GetTitleColor(grade));
}

void CInstanceBase::UpdateTextTailLevel(DWORD level) {
  IAbstractTextTail* tail = instance_base_relation::TextTail();
  if (!tail || !m_dwTextTailAttached) return;
  char text[32];
  // The first two labels replace the level number, whatever level was passed in.
  if (IsGameMaster())
    std::snprintf(text, sizeof text, "[Admin]");
  else if (IsKING())
    std::snprintf(text, sizeof text, "[IMP]");
  else
    std::snprintf(text, sizeof text, "Lv %d", static_cast<int>(level));
  tail->AttachLevel(GetVirtualID(), text, instance_base_relation::kLevelColour);
}

void CInstanceBase::UpdateCountryFlagTextTail() {
  IAbstractTextTail* tail = instance_base_relation::TextTail();
  if (!tail || !m_dwTextTailAttached) return;
  // An upper-case code marks a phone player.
  const bool phone = !m_stCountry.empty() && m_stCountry[0] >= 'A' && m_stCountry[0] <= 'Z';
  tail->AttachPhone(GetVirtualID(), phone);
  std::string lower = m_stCountry;
  // The flag is looked up by the lower-case code: "DE" gives a phone mark and flag "de", "de"
  // gives the same flag without the mark.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  CPythonSystem* system = CPythonSystem::ms_singleton;
  if (system && system->IsShowCountryFlag())
    tail->AttachFlag(GetVirtualID(), lower.c_str());
  else
    tail->DetachFlag(GetVirtualID());
}

void CInstanceBase::MobInfoAiFlagRefresh() {
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  CPythonSystem* system = CPythonSystem::ms_singleton;
  const char* name = nullptr;
  if (mobs && mobs->GetName(GetRace(), &name) && name) {
    // The name is rebuilt from the mob table each time, so the star neither piles up nor stays
    // once the option is off.
    std::string shown = name;
    if (system && system->IsShowMobAIFlag() && mobs->IsAggressive(GetRace())) shown += "*";
    SetNameString(shown.c_str(), static_cast<int>(shown.size()));
  }
  // Detaching first is required: AttachTextTail only traces and returns while a tag is attached.
  // The new tag is white, hence the refresh last.
  DetachTextTail();
  AttachTextTail();
  RefreshTextTail();
}

void CInstanceBase::MobInfoLevelRefresh() {
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  CPythonSystem* system = CPythonSystem::ms_singleton;
  IAbstractTextTail* tail = instance_base_relation::TextTail();
  if (system && system->IsShowMobLevel()) {
    m_dwLevel = mobs ? mobs->GetMonsterLevel(GetRace()) : 0;
    if (m_dwLevel != 0) {
      UpdateTextTailLevel(m_dwLevel);
      return;
    }
  } else {
    // Zeroing the stored level also keeps a later AttachTextTail from bringing the level line
    // back.
    m_dwLevel = 0;
  }
  if (tail && m_dwTextTailAttached) tail->DetachLevel(GetVirtualID());
}

// ---- selection

void CInstanceBase::OnSelected() {
  // Race 13001 and the dead get no ring. The detaching calls have no such test, so a ring put on
  // before death can still come off.
  if (GetRace() == 13001 || IsDead()) return;
  __AttachSelectEffect();
}

void CInstanceBase::OnUnselected() {
  __DetachSelectEffect();
}

void CInstanceBase::OnTargeted() {
  if (GetRace() == 13001 || IsDead()) return;
  __AttachTargetEffect();
}

void CInstanceBase::OnUntargeted() {
  __DetachTargetEffect();
}
