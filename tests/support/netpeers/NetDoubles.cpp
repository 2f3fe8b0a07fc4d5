/*
 * Test doubles for the parts of the client that its network code talks to: player, characters,
 * chat, minimap, shops, quests and others. Calls that change something are written as lines such
 * as "SetRace(3)" into a list, which the matching Take method hands over and empties. Queries are
 * answered from public maps, sets and flags that a test fills beforehand, and recording a call
 * seldom changes those answers. FedGameStream stands at the other end and lets a test put bytes
 * into the receive buffer and collect what was sent. The exact text of the lines is what tests
 * compare, so a change of format reaches them.
 */
#include "NetDoubles.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "InstanceBase.h"

namespace nerim::test::net {

namespace {

// Writes the first value, then calls itself for the rest with ", " between them. An item position
// becomes window:cell, so a position in window 1, cell 5 followed by true gives "1:5, true".
template <typename T, typename... Rest>
void Append(std::ostringstream& out, T value, Rest... rest) {
  if constexpr (std::is_same_v<T, SItemPos>) {
    // The window is widened so that it prints as a number and not as a character.
    out << static_cast<int>(value.window_type) << ":" << value.cell;
  } else if constexpr (std::is_same_v<T, bool>) {
    // Tested before the one-byte case, which would otherwise catch a bool and print 1 or 0.
    out << (value ? "true" : "false");
  } else if constexpr (sizeof(T) == 1) {
    // A BYTE sent to the stream as it is would print as a character: 65 would come out as A.
    out << static_cast<int>(value);
  } else {
    out << value;
  }
  if constexpr (sizeof...(rest) > 0) {
    out << ", ";
    Append(out, rest...);
  }
}

// The key of a slot, copied out of the packed record (a reference into it would be misaligned).
std::pair<int, int> Slot(SItemPos pos) {
  const BYTE window = pos.window_type;
  const WORD cell = pos.cell;
  return {window, cell};
}

}  // namespace

// Counts the call even while record is off; only the text is skipped then, so count may be larger
// than the number of lines in calls.
template <typename... T>
void RecordingPlayer::Note(const char* method, T... values) {
  ++count;
  if (!record) return;
  std::ostringstream out;
  out << method << "(";
  // Append needs at least one value, so a call without arguments has to bypass it to give
  // "Clear()".
  if constexpr (sizeof...(values) > 0) Append(out, values...);
  out << ")";
  calls.push_back(out.str());
}

// Swapping with an empty list returns the calls since the last take and starts a new list in one
// step.
std::vector<std::string> RecordingPlayer::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// Drops the status values only; items, party and the other prepared answers stay as the test set
// them.
void RecordingPlayer::Clear() {
  status.clear();
  Note("Clear");
}

// The text is wrapped in a string because a null char pointer must not reach the stream; null is
// recorded like an empty name. GetName still answers from the name field, which this call does not
// change.
void RecordingPlayer::SetName(const char* newName) {
  Note("SetName", std::string(newName ? newName : ""));
}

void RecordingPlayer::SetMainCharacterIndex(DWORD vid) {
  Note("SetMainCharacterIndex", vid);
}

// Counted but not written to calls: the effect is checked through GetStatus, which reads the same
// map.
void RecordingPlayer::SetStatus(DWORD type, int64_t value) {
  ++count;
  status[type] = value;
}

const char* RecordingPlayer::GetName() {
  return name.c_str();
}

bool RecordingPlayer::IsMainCharacterIndex(DWORD vid) {
  return vid == mainVID;
}

// The address serves to identify the main actor, for comparing and passing on.
// RecordingCharacterManager::VidOf maps it back to mainVID. A test clears hasMainActor to play the
// state without a main actor.
CInstanceBase* RecordingPlayer::NEW_GetMainActorPtr() {
  return hasMainActor ? reinterpret_cast<CInstanceBase*>(&m_mainActor) : nullptr;
}

void RecordingPlayer::SetRace(DWORD race) {
  Note("SetRace", race);
}

void RecordingPlayer::SetWeaponPower(DWORD minPower, DWORD maxPower, DWORD minMagicPower, DWORD maxMagicPower,
                                     DWORD addPower) {
  Note("SetWeaponPower", minPower, maxPower, minMagicPower, maxMagicPower, addPower);
}

void RecordingPlayer::SetTarget(DWORD vid, int forceChange, bool forceTargetable) {
  Note("SetTarget", vid, forceChange, forceTargetable);
}

void RecordingPlayer::SetComboSkillFlag(int flag) {
  Note("SetComboSkillFlag", flag);
}

void RecordingPlayer::NotifyCharacterUpdate(DWORD vid) {
  Note("NotifyCharacterUpdate", vid);
}

// An empty slot answers 0. The answer comes from items alone, which SetItemData does not fill, so
// a test that needs an item here must put it in the map.
DWORD RecordingPlayer::GetItemIndex(SItemPos pos) {
  const auto found = items.find(Slot(pos));
  return found == items.end() ? 0 : found->second;
}

bool RecordingPlayer::IsEquipItemInSlot(SItemPos pos) {
  return equipment.count(Slot(pos)) != 0;
}

// Sockets and attributes are each joined by spaces into one argument, so the line keeps a fixed
// number of arguments. Attributes read type=value, as in "1=50 2=0", and zero entries are written
// too.
void RecordingPlayer::SetItemData(SItemPos pos, const packet_item& item) {
  std::ostringstream sockets;
  for (int i = 0; i < ITEM_SOCKET_SLOT_MAX_NUM; ++i) sockets << (i ? " " : "") << item.alSockets[i];
  std::ostringstream attributes;
  for (int i = 0; i < ITEM_ATTRIBUTE_SLOT_MAX_NUM; ++i)
    attributes << (i ? " " : "") << static_cast<int>(item.aAttr[i].bType) << "=" << item.aAttr[i].sValue;
  Note("SetItemData", pos, item.vnum, item.count, item.flags, item.anti_flags, sockets.str(), attributes.str());
}

void RecordingPlayer::SetItemCount(SItemPos pos, BYTE count) {
  Note("SetItemCount", pos, count);
}

void RecordingPlayer::SetItemRavokSocket(SItemPos pos, int socketIndex, long value) {
  Note("SetItemRavokSocket", pos, socketIndex, value);
}

void RecordingPlayer::SetItemAttribute(SItemPos pos, int attributeIndex, BYTE type, short value) {
  Note("SetItemAttribute", pos, attributeIndex, type, value);
}

void RecordingPlayer::AddQuickSlot(int slot, BYTE type, BYTE position) {
  Note("AddQuickSlot", slot, type, position);
}

void RecordingPlayer::DeleteQuickSlot(int slot) {
  Note("DeleteQuickSlot", slot);
}

void RecordingPlayer::MoveQuickSlot(int slot, int target) {
  Note("MoveQuickSlot", slot, target);
}

// Only recorded; IsObserverMode keeps answering from the observer flag that the test controls.
void RecordingPlayer::SetObserverMode(bool on) {
  Note("SetObserverMode", on);
}

void RecordingPlayer::StartStaminaConsume(DWORD consumePerSecond, DWORD currentStamina) {
  Note("StartStaminaConsume", consumePerSecond, currentStamina);
}

void RecordingPlayer::StopStaminaConsume(DWORD currentStamina) {
  Note("StopStaminaConsume", currentStamina);
}

void RecordingPlayer::NotifyChangePKMode() {
  Note("NotifyChangePKMode");
}

// These party queries are recorded as well as answered, so a test sees that they were asked. Both
// vids must be in party for a true result.
bool RecordingPlayer::IsSamePartyMember(DWORD vid1, DWORD vid2) {
  Note("IsSamePartyMember", vid1, vid2);
  return party.count(vid1) != 0 && party.count(vid2) != 0;
}

bool RecordingPlayer::IsPartyMemberByVID(DWORD vid) {
  Note("IsPartyMemberByVID", vid);
  return party.count(vid) != 0;
}

// A status that was never set, or was dropped by Clear, reads as 0.
int64_t RecordingPlayer::GetStatus(DWORD type) {
  const auto found = status.find(type);
  return found == status.end() ? 0 : found->second;
}

bool RecordingPlayer::IsObserverMode() {
  return observer;
}

void RecordingPlayer::StartEmotionProcess() {
  Note("StartEmotionProcess");
}

void RecordingPlayer::EndEmotionProcess() {
  Note("EndEmotionProcess");
}

void RecordingPlayer::NotifyDeletingCharacterInstance(DWORD vid) {
  Note("NotifyDeletingCharacterInstance", vid);
}

void RecordingPlayer::CheckZididoroEffect(DWORD vid) {
  Note("CheckZididoroEffect", vid);
}

// The pointer leads into the map's own entry, so it is good only while the test leaves that entry
// in place. An unknown id gives null.
const SZididoroEffect* RecordingPlayer::GetZididoroEffect(DWORD id) {
  const auto found = zididoro.find(id);
  return found == zididoro.end() ? nullptr : &found->second;
}

const char* RecordingPlayer::GetZididoroEffectFileName(BYTE kind) {
  const auto found = zididoroFiles.find(kind);
  return found == zididoroFiles.end() ? nullptr : found->second.c_str();
}

bool RecordingPlayer::IsAutoHunting() {
  return autoHunting;
}

void RecordingPlayer::SetAutoHuntDieCheck(int seconds) {
  Note("SetAutoHuntDieCheck", seconds);
}

void RecordingPlayer::OnAutoHuntBlocked() {
  Note("OnAutoHuntBlocked");
}

bool RecordingPlayer::IsAutoFarmQueued(DWORD vid) {
  return queuedStones.count(vid) != 0;
}

void RecordingPlayer::AutoHuntSettings(const char* commandLine) {
  Note("AutoHuntSettings", std::string(commandLine ? commandLine : ""));
}

void RecordingPlayer::SetAutoFarmLimit(BYTE limit) {
  Note("SetAutoFarmLimit", static_cast<int>(limit));
}

void RecordingPlayer::NotifyCharacterDead(DWORD vid) {
  Note("NotifyCharacterDead", vid);
}

DWORD RecordingPlayer::GetTargetVID() {
  return targetVID;
}

void RecordingPlayer::ReaimNormalBowAttack(CInstanceBase* mainInstance, CInstanceBase* target) {
  // Asks the instances themselves for their ids, so it needs real instances or null and not the
  // opaque addresses that NEW_GetMainActorPtr gives out. Null is recorded as 0.
  Note("ReaimNormalBowAttack", mainInstance ? mainInstance->GetVirtualID() : 0, target ? target->GetVirtualID() : 0);
}

DWORD RecordingPlayer::GetAutoHuntAbandonedVictimVID() {
  return abandonedVictimVID;
}

DWORD RecordingPlayer::GetMainCharacterIndex() {
  return mainVID;
}

void RecordingPlayer::NotifyDeadMainCharacter() {
  Note("NotifyDeadMainCharacter");
}

// The call is recorded before the answer, so a refused affect still shows up in calls. The
// refusesNew flag also governs AppendPartyMember.
bool RecordingPlayer::AddAffect(DWORD type, const SPacketAffectElement& element) {
  Note("AddAffect", type, element.pointIndex, element.pointValue, element.flag, element.duration, element.value);
  return !refusesNew;
}

void RecordingPlayer::RemoveAffect(DWORD type, BYTE pointIndex) {
  Note("RemoveAffect", type, pointIndex);
}

void RecordingPlayer::AddZididoroEffect(DWORD id, DWORD vid, BYTE kind, float x, float y, float z, float rotation,
                                        bool followPlayer) {
  Note("AddZididoroEffect", id, vid, kind, x, y, z, rotation, followPlayer);
}

void RecordingPlayer::RemoveZididoroEffect(DWORD id) {
  Note("RemoveZididoroEffect", id);
}

bool RecordingPlayer::AppendPartyMember(DWORD pid, const char* memberName) {
  Note("AppendPartyMember", pid, std::string(memberName ? memberName : ""));
  return !refusesNew;
}

// When the pid is unknown, state is left unwritten, so the caller may read it only after a true
// result.
bool RecordingPlayer::GetPartyMemberState(DWORD pid, BYTE* state) {
  const auto found = partyMembers.find(pid);
  if (found == partyMembers.end()) return false;
  *state = found->second.state;
  return true;
}

void RecordingPlayer::UpdatePartyMemberInfo(DWORD pid, BYTE state, BYTE hpPercentage) {
  Note("UpdatePartyMemberInfo", pid, state, hpPercentage);
}

void RecordingPlayer::UpdatePartyMemberAffect(DWORD pid, BYTE slot, short affect) {
  Note("UpdatePartyMemberAffect", pid, slot, affect);
}

// A member whose vid is 0 is in the party but has no instance to point to, and counts as not
// found.
bool RecordingPlayer::PartyMemberPIDToVID(DWORD pid, DWORD* vid) {
  const auto found = partyMembers.find(pid);
  if (found == partyMembers.end() || found->second.vid == 0) return false;
  *vid = found->second.vid;
  return true;
}

// The map is keyed by pid, so the reverse lookup walks the members and takes the first one with
// this vid.
bool RecordingPlayer::PartyMemberVIDToPID(DWORD vid, DWORD* pid) {
  for (const auto& [memberPid, member] : partyMembers) {
    if (member.vid != vid) continue;
    *pid = memberPid;
    return true;
  }
  return false;
}

// Recorded without touching partyMembers, so the pid and vid lookups go on giving the test's own
// answers after a link or unlink.
void RecordingPlayer::LinkPartyMember(DWORD pid, DWORD vid) {
  Note("LinkPartyMember", pid, vid);
}

void RecordingPlayer::UnlinkPartyMember(DWORD pid) {
  Note("UnlinkPartyMember", pid);
}

void RecordingPlayer::ForgetInstance(DWORD vid) {
  Note("ForgetInstance", vid);
}

void RecordingPlayer::RememberChallengeInstance(DWORD vid) {
  Note("RememberChallengeInstance", vid);
}

void RecordingPlayer::RememberRevengeInstance(DWORD vid) {
  Note("RememberRevengeInstance", vid);
}

void RecordingPlayer::RememberCantFightInstance(DWORD vid) {
  Note("RememberCantFightInstance", vid);
}

void RecordingPlayer::SetSkill(DWORD slot, DWORD skillIndex) {
  Note("SetSkill", slot, skillIndex);
}

// Leaves slot unwritten when the skill has no entry in skillSlots.
bool RecordingPlayer::GetSkillSlotIndex(DWORD skillIndex, DWORD* slot) {
  const auto found = skillSlots.find(skillIndex);
  if (found == skillSlots.end()) return false;
  *slot = found->second;
  return true;
}

void RecordingPlayer::SetSkillLevel(DWORD slot, DWORD level) {
  Note("SetSkillLevel", slot, level);
}

// A skill with zero grade and level returns before Note, so it is missing from count as well as
// from calls.
void RecordingPlayer::SetSkillLevel_(DWORD skillIndex, DWORD gradeKind, DWORD totalLevel) {
  // Only the skills learned are recorded: a grade record sets all 255 every time.
  if (gradeKind == 0 && totalLevel == 0) return;
  Note("SetSkillLevel_", skillIndex, gradeKind, totalLevel);
}

void RecordingPlayer::NEW_ClearSkillData(bool all) {
  Note("NEW_ClearSkillData", all);
}

void RecordingPlayer::OpenPrivateShop() {
  Note("OpenPrivateShop");
}

void RecordingPlayer::ClosePrivateShop() {
  Note("ClosePrivateShop");
}

void RecordingPlayer::SetDungeonDestinationPosition(int32_t x, int32_t y) {
  Note("SetDungeonDestinationPosition", x, y);
}

void RecordingPlayer::ClearCalendar() {
  Note("ClearCalendar");
}

// The day's events are folded into one argument of id:text pairs with spaces between them, such as
// "3:Race 4:Hunt"; a day without events gives an empty argument.
void RecordingPlayer::SetCalendarDay(BYTE day, const std::vector<event_struct_>& events) {
  std::ostringstream list;
  for (size_t i = 0; i < events.size(); ++i) {
    // The text field may be filled to its last byte without a NUL, so its length is bounded by the
    // size of the array.
    const std::string text(events[i].text, strnlen(events[i].text, sizeof(events[i].text)));
    list << (i ? " " : "") << events[i].id << ":" << text;
  }
  Note("SetCalendarDay", day, list.str());
}

void RecordingPlayer::UpdateCalendarEvent(WORD id, BYTE state, int32_t value, const char* text) {
  Note("UpdateCalendarEvent", id, state, value, std::string(text ? text : ""));
}

// Succeeds for type 0 and fails for other types, so a caller's handling of both results can be
// tested without any setup.
bool RecordingPlayer::RegisterEffect(DWORD type, const char* fileName, bool cache) {
  Note("RegisterEffect", type, std::string(fileName ? fileName : ""), cache);
  return type == 0;
}

void RecordingPlayer::RegisterEmotionIcon(int emotion, const char* fileName) {
  Note("RegisterEmotionIcon", emotion, std::string(fileName ? fileName : ""));
}

std::vector<std::string> RecordingNetworkActorManager::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

namespace {

// Has no branch for an empty argument list, and Append needs at least one value; that is why
// Destroy writes its line by hand.
template <typename... T>
std::string RegistryCall(const char* method, T... values) {
  std::ostringstream out;
  out << method << "(";
  Append(out, values...);
  out << ")";
  return out.str();
}

}  // namespace

void RecordingNetworkActorManager::Destroy() {
  calls.push_back("Destroy()");
}

void RecordingNetworkActorManager::SetMainActorVID(DWORD vid) {
  calls.push_back(RegistryCall("SetMainActorVID", vid));
}

// Only the id, type, position and name get into the line; a difference in another field of data
// would not show. The quotes make an empty name visible as ''.
void RecordingNetworkActorManager::AppendActor(const SNetworkActorData& data) {
  calls.push_back(RegistryCall("AppendActor", data.m_dwVID, static_cast<int>(data.m_bType), data.m_lCurX,
                               data.m_lCurY, "'" + data.m_stName + "'"));
}

void RecordingNetworkActorManager::RemoveActor(DWORD vid) {
  calls.push_back(RegistryCall("RemoveActor", vid));
}

// Records the id, m_dwArmor and m_dwStateFlags; other changes in data leave no trace in the line.
void RecordingNetworkActorManager::UpdateActor(const SNetworkUpdateActorData& data) {
  calls.push_back(RegistryCall("UpdateActor", data.m_dwVID, data.m_dwArmor, data.m_dwStateFlags));
}

void RecordingNetworkActorManager::MoveActor(const SNetworkMoveActorData& data) {
  calls.push_back(RegistryCall("MoveActor", data.m_dwVID, data.m_lPosX, data.m_lPosY, data.m_dwDuration));
}

void RecordingNetworkActorManager::SyncActor(DWORD vid, LONG x, LONG y) {
  calls.push_back(RegistryCall("SyncActor", vid, x, y));
}

void RecordingNetworkActorManager::SetActorOwner(DWORD ownerVID, DWORD vid) {
  calls.push_back(RegistryCall("SetActorOwner", ownerVID, vid));
}

// One line holds the five arguments with bars between them: type 1, text "hi", colour mode 0,
// empire 2 and no flag give "1|hi|0|2|". The text is not escaped, so a bar inside it looks like a
// separator.
void RecordingChat::AppendChat(int type, const char* text, BYTE colorMode, BYTE empire, const char* countryFlag) {
  lines.push_back(std::to_string(type) + "|" + (text ? text : "") + "|" + std::to_string(colorMode) + "|" +
                  std::to_string(empire) + "|" + (countryFlag ? countryFlag : ""));
}

std::vector<std::string> RecordingChat::TakeLines() {
  std::vector<std::string> out;
  out.swap(lines);
  return out;
}

// ---- the minimap

template <typename... T>
void RecordingMiniMap::Note(const char* method, T... values) {
  std::ostringstream out;
  out << method << "(";
  // The stream's default of six significant digits applies to float coordinates: 100.5 stays
  // 100.5, but 1234567 is written as 1.23457e+06.
  if constexpr (sizeof...(values) > 0) Append(out, values...);
  out << ")";
  calls.push_back(out.str());
}

void RecordingMiniMap::AddSignalPoint(float x, float y) {
  Note("AddSignalPoint", x, y);
}
void RecordingMiniMap::ClearAllSignalPoint() {
  Note("ClearAllSignalPoint");
}
void RecordingMiniMap::OpenAtlasWindow() {
  Note("OpenAtlasWindow");
}
void RecordingMiniMap::SetAtlasCenterPosition(int x, int y) {
  Note("SetAtlasCenterPosition", x, y);
}

std::vector<std::string> RecordingMiniMap::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

namespace {
// Null and empty both become '', so a line does not tell them apart, but the argument keeps its
// place.
std::string Quoted(const char* text) {
  return std::string("'") + (text ? text : "") + "'";
}
}  // namespace

void RecordingMiniMap::AddObserver(DWORD id, float x, float y) {
  Note("AddObserver", id, x, y);
}
void RecordingMiniMap::MoveObserver(DWORD id, float x, float y) {
  Note("MoveObserver", id, x, y);
}
void RecordingMiniMap::RemoveObserver(DWORD id) {
  Note("RemoveObserver", id);
}
void RecordingMiniMap::CreateTarget(int id, const char* name) {
  Note("CreateTarget", id, Quoted(name));
}
// Recorded under the same name as the overload above; the third argument, the vid, tells them
// apart in the list.
void RecordingMiniMap::CreateTarget(int id, const char* name, DWORD vid) {
  Note("CreateTarget", id, Quoted(name), vid);
}
void RecordingMiniMap::UpdateTarget(int id, int x, int y) {
  Note("UpdateTarget", id, x, y);
}
void RecordingMiniMap::DeleteTarget(int id) {
  Note("DeleteTarget", id);
}
void RecordingMiniMap::ClearGuildArea() {
  Note("ClearGuildArea");
}
void RecordingMiniMap::RegisterGuildArea(DWORD areaID, DWORD guildID, int64_t x, int64_t y, int64_t width,
                                         int64_t height) {
  Note("RegisterGuildArea", areaID, guildID, x, y, width, height);
}
void RecordingMiniMap::ClearAtlasMarkInfo() {
  Note("ClearAtlasMarkInfo");
}
void RecordingMiniMap::RegisterAtlasMark(BYTE type, const char* name, int64_t x, int64_t y) {
  Note("RegisterAtlasMark", type, Quoted(name), x, y);
}
void RecordingMiniMap::ClearAtlasMarkInfoBoss() {
  Note("ClearAtlasMarkInfoBoss");
}
// Has its own method name in the record, and race and value follow the fields that
// RegisterAtlasMark also writes.
void RecordingMiniMap::RegisterAtlasMarkBoss(BYTE type, const char* name, int64_t x, int64_t y, DWORD race,
                                             DWORD value) {
  Note("RegisterAtlasMarkBoss", type, Quoted(name), x, y, race, value);
}

std::vector<std::string> RecordingShopEntities::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// A picked value of 0 means that no shop is under the cursor. vid may be null when the caller only
// wants to know whether there is one.
bool RecordingShopEntities::CheckPickedShopEntity(DWORD* vid) {
  if (!picked) return false;
  if (vid) *vid = picked;
  return true;
}

void RecordingShopEntities::SendOnClickShopEntity(DWORD vid) {
  calls.push_back("SendOnClickShopEntity(" + std::to_string(vid) + ")");
}

// Gives the same format as RegistryCall but also accepts a call without arguments. The safe box
// and the shop share it.
template <typename... T>
std::string StoreCall(const char* method, T... values) {
  std::ostringstream out;
  out << method << "(";
  if constexpr (sizeof...(values) > 0) Append(out, values...);
  out << ")";
  return out.str();
}

std::vector<std::string> RecordingSafeBox::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

void RecordingSafeBox::OpenSafeBox(int rows) {
  calls.push_back(StoreCall("OpenSafeBox", rows));
}

// Of the item only the vnum is recorded. The braces pass it on as a DWORD copy and would refuse to
// compile if that narrowed the value.
void RecordingSafeBox::SetItemData(DWORD slot, const packet_item& item) {
  calls.push_back(StoreCall("SetItemData", slot, DWORD{item.vnum}));
}

void RecordingSafeBox::DelItemData(DWORD slot) {
  calls.push_back(StoreCall("DelItemData", slot));
}

void RecordingSafeBox::SetMoney(DWORD money) {
  calls.push_back(StoreCall("SetMoney", money));
}

void RecordingSafeBox::OpenMall(int rows) {
  calls.push_back(StoreCall("OpenMall", rows));
}

void RecordingSafeBox::SetMallItemData(DWORD slot, const packet_item& item) {
  calls.push_back(StoreCall("SetMallItemData", slot, DWORD{item.vnum}));
}

void RecordingSafeBox::DelMallItemData(DWORD slot) {
  calls.push_back(StoreCall("DelMallItemData", slot));
}

// Answers from items, which the recorded SetItemData and DelItemData do not change; the test fills
// it. vnum is left unwritten for an empty slot.
bool RecordingSafeBox::GetSlotItemID(DWORD slot, DWORD* vnum) {
  auto found = items.find(slot);
  if (found == items.end()) return false;
  *vnum = found->second;
  return true;
}

// The mall has its own map, so the same slot number can hold different items in the two stores.
bool RecordingSafeBox::GetSlotMallItemID(DWORD slot, DWORD* vnum) {
  auto found = mallItems.find(slot);
  if (found == mallItems.end()) return false;
  *vnum = found->second;
  return true;
}

std::vector<std::string> RecordingShop::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

void RecordingShop::Clear() {
  calls.push_back("Clear()");
}

void RecordingShop::SetTabCount(BYTE count) {
  calls.push_back(StoreCall("SetTabCount", count));
}

void RecordingShop::SetTabCoinType(BYTE tab, BYTE coinType) {
  calls.push_back(StoreCall("SetTabCoinType", tab, coinType));
}

// Built by hand so that the name gets its quotes; to_string widens the tab to int, so it prints as
// a number.
void RecordingShop::SetTabName(BYTE tab, const char* name) {
  calls.push_back("SetTabName(" + std::to_string(tab) + ", '" + (name ? name : "") + "')");
}

void RecordingShop::SetItemData(DWORD position, const packet_shop_item& item) {
  calls.push_back(StoreCall("SetItemData", position, DWORD{item.vnum}));
}

// Shares its name with the overload that takes a single position; a line with three numbers
// instead of two came through here.
void RecordingShop::SetItemData(BYTE tab, DWORD slot, const packet_shop_item& item) {
  calls.push_back(StoreCall("SetItemData", tab, slot, DWORD{item.vnum}));
}

// The name is quoted between the numbers, so an empty or null one still shows as ''.
void RecordingShopEntities::InsertEntity(DWORD vid, int skin, const char* name, int x, int y) {
  calls.push_back("InsertEntity(" + std::to_string(vid) + ", " + std::to_string(skin) + ", '" +
                  (name ? name : "") + "', " + std::to_string(x) + ", " + std::to_string(y) + ")");
}

void RecordingShopEntities::RemoveEntity(DWORD vid) {
  calls.push_back("RemoveEntity(" + std::to_string(vid) + ")");
}

void RecordingShopEntities::DeleteEntities() {
  calls.push_back("DeleteEntities()");
}

void RecordingShopEntities::RenderShopNames() {
  calls.push_back("RenderShopNames()");
}

std::vector<std::string> RecordingGroundItems::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// The fifth parameter is unnamed and not recorded. Coordinates are cut toward zero, so 12.9 is
// written as 12, and drop appears as 1 or 0, not as the true or false that Append would write.
void RecordingGroundItems::CreateItem(DWORD id, DWORD vnum, float x, float y, float, bool drop) {
  calls.push_back("CreateItem(" + std::to_string(id) + ", " + std::to_string(vnum) + ", " +
                  std::to_string(static_cast<long>(x)) + ", " + std::to_string(static_cast<long>(y)) + ", " +
                  std::to_string(drop ? 1 : 0) + ")");
}

void RecordingGroundItems::SetOwnership(DWORD id, const char* ownerName) {
  calls.push_back("SetOwnership(" + std::to_string(id) + ", '" + (ownerName ? ownerName : "") + "')");
}

void RecordingGroundItems::SetUseSoundFileName(DWORD slot, const std::string& fileName) {
  calls.push_back("SetUseSoundFileName(" + std::to_string(slot) + ", '" + fileName + "')");
}

void RecordingGroundItems::SetDropSoundFileName(DWORD slot, const std::string& fileName) {
  calls.push_back("SetDropSoundFileName(" + std::to_string(slot) + ", '" + fileName + "')");
}

std::vector<std::string> RecordingTextTail::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// Recorded under the short name Chat, which is what a test has to look for.
void RecordingTextTail::RegisterChatTail(DWORD vid, const char* text) {
  calls.push_back("Chat(" + std::to_string(vid) + ", '" + (text ? text : "") + "')");
}

// The sender is written without quotes, unlike the names in the other doubles, so an empty or null
// sender gives "ReceiveWhisper()".
void RecordingBadge::ReceiveWhisper(const char* sender) {
  calls.push_back(std::string("ReceiveWhisper(") + (sender ? sender : "") + ")");
}

std::vector<std::string> RecordingBadge::TakeCalls() {
  std::vector<std::string> taken;
  taken.swap(calls);
  return taken;
}

// Shared by the messenger's methods, which take one name each; null is recorded as ''.
void RecordingMessenger::Note(const char* method, const char* name) {
  calls.push_back(std::string(method) + "('" + (name ? name : "") + "')");
}

std::vector<std::string> RecordingMessenger::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

void RecordingVoiceChat::Initialize() {
  calls.push_back("Initialize()");
}

void RecordingVoiceChat::Destroy() {
  calls.push_back("Destroy()");
}

// bytes must hold at least packet.dataSize bytes, as that many are copied. Each packet adds one
// line to calls and one entry to data, but TakeCalls empties calls only, so after a take the two
// lists no longer match by index.
void RecordingVoiceChat::OnRecvVoiceChatPacket(const SVoiceChatPacket& packet, const char* bytes) {
  // The name field need not end in a NUL, so the search for one stops at the size of the array.
  const std::string name(packet.name, strnlen(packet.name, sizeof(packet.name)));
  calls.push_back("OnRecvVoiceChatPacket('" + name + "', " + std::to_string(packet.chatType) + ", " +
                  std::to_string(packet.encoded) + ", " + std::to_string(packet.distance) + ", " +
                  std::to_string(packet.dataSize) + ")");
  data.emplace_back(bytes, bytes + packet.dataSize);
}

std::vector<std::string> RecordingVoiceChat::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// Turning recordLookups off silences every call that goes through here, not only lookups, while
// the prepared answers keep working. Unlike the player's Note, this one keeps no count.
template <typename... T>
void RecordingCharacterManager::Note(const char* method, T... values) {
  if (!recordLookups) return;
  std::ostringstream out;
  out << method << "(";
  if constexpr (sizeof...(values) > 0) Append(out, values...);
  out << ")";
  calls.push_back(out.str());
}

std::vector<std::string> RecordingCharacterManager::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// Turns an instance pointer back into its vid by comparing addresses, without calling into the
// object, so it works for real and opaque instances alike. It tries the real instances first, then
// the opaque ones and last the main actor. Null and unknown pointers give 0, and the queries below
// then look up key 0.
DWORD RecordingCharacterManager::VidOf(CInstanceBase* instance) {
  if (!instance) return 0;
  for (const auto& [vid, real] : instances)
    if (real == instance) return vid;
  for (auto& [vid, opaque] : m_opaque)
    if (reinterpret_cast<CInstanceBase*>(&opaque) == instance) return vid;
  // The player's main actor is known only to the player double. The cast gives null when another
  // kind of player, or none, is installed, and the search then ends with 0.
  if (auto* player = dynamic_cast<RecordingPlayer*>(IAbstractPlayer::ms_singleton))
    if (player->NEW_GetMainActorPtr() == instance) return player->mainVID;
  return 0;
}

void RecordingCharacterManager::Destroy() {
  Note("Destroy");
}

// A real instance wins over a live vid, and a vid in neither gives null.
CInstanceBase* RecordingCharacterManager::GetInstancePtr(DWORD vid) {
  // Kept as plain vids in a list of its own, so these frequent queries do not mix with the lines
  // in calls.
  if (recordLookups) lookups.push_back(vid);
  const auto found = instances.find(vid);
  if (found != instances.end()) return found->second;
  if (!live.count(vid)) return nullptr;
  // The entry is created on first use and its address becomes the instance. The same vid must give
  // the same pointer each time, because VidOf finds it again by that address, so m_opaque has to
  // keep its entries in place.
  return reinterpret_cast<CInstanceBase*>(&m_opaque[vid]);
}

// Looks only among the real instances: a main vid that is merely in live gives null here, although
// GetInstancePtr returns an opaque pointer for it.
CInstanceBase* RecordingCharacterManager::GetMainInstancePtr() {
  const auto found = instances.find(mainVID);
  return mainVID != 0 && found != instances.end() ? found->second : nullptr;
}

void RecordingCharacterManager::SetMainInstance(DWORD vid) {
  mainVID = vid;
}

void RecordingCharacterManager::ClearMainInstance() {
  mainVID = 0;
}

// Visits real instances only, not those that are just live, and stops at the first visitor that
// returns false. The visitor must not remove the entry it is being shown, since the loop still
// steps on from it.
void RecordingCharacterManager::VisitInstances(TInstanceVisitor visit, void* context) {
  for (const auto& [vid, instance] : instances)
    if (instance && !visit(*instance, context)) return;
}

void RecordingCharacterManager::Update() {
  Note("Update");
}

// The set lists the exceptions, so an instance that the test did not mention can act. IsAttacking
// works the same way, while the queries after it answer false by default.
bool RecordingCharacterManager::CanAct(CInstanceBase* instance) {
  return !cannotAct.count(VidOf(instance));
}

bool RecordingCharacterManager::IsAttacking(CInstanceBase* instance) {
  return !notAttacking.count(VidOf(instance));
}

bool RecordingCharacterManager::IsDead(CInstanceBase* instance) {
  return dead.count(VidOf(instance)) != 0;
}

bool RecordingCharacterManager::IsBuilding(CInstanceBase* instance) {
  return buildings.count(VidOf(instance)) != 0;
}

bool RecordingCharacterManager::IsPC(CInstanceBase* instance) {
  return players.count(VidOf(instance)) != 0;
}

bool RecordingCharacterManager::IsNPC(CInstanceBase* instance) {
  return npcs.count(VidOf(instance)) != 0;
}

bool RecordingCharacterManager::IsEnemy(CInstanceBase* instance) {
  return enemies.count(VidOf(instance)) != 0;
}

bool RecordingCharacterManager::IsFishing(CInstanceBase* instance) {
  return fishing.count(VidOf(instance)) != 0;
}

// The viewer is ignored: visibility depends on the target's vid alone.
bool RecordingCharacterManager::CanViewTargetHP(CInstanceBase*, CInstanceBase* target) {
  return hpVisible.count(VidOf(target)) != 0;
}

// Two instances without an entry in empires both count as empire 0 and are therefore in the same
// one.
bool RecordingCharacterManager::IsSameEmpire(CInstanceBase* instance, CInstanceBase* other) {
  return GetEmpireID(instance) == GetEmpireID(other);
}

DWORD RecordingCharacterManager::GetEmpireID(CInstanceBase* instance) {
  const auto found = empires.find(VidOf(instance));
  return found == empires.end() ? 0 : found->second;
}

DWORD RecordingCharacterManager::GetGuildID(CInstanceBase* instance) {
  const auto found = guilds.find(VidOf(instance));
  return found == guilds.end() ? 0 : found->second;
}

DWORD RecordingCharacterManager::GetLevel(CInstanceBase* instance) {
  const auto found = levels.find(VidOf(instance));
  return found == levels.end() ? 0 : found->second;
}

// The text belongs to the names map, so the pointer is good only while that entry is unchanged. An
// instance without a name gives an empty string and not null.
const char* RecordingCharacterManager::GetNameString(CInstanceBase* instance) {
  const auto found = names.find(VidOf(instance));
  return found == names.end() ? "" : found->second.c_str();
}

// Always writes position; an instance without an entry stands at the origin.
void RecordingCharacterManager::GetPixelPosition(CInstanceBase* instance, D3DXVECTOR3* position) {
  const auto found = positions.find(VidOf(instance));
  *position = found == positions.end() ? D3DXVECTOR3(0.0f, 0.0f, 0.0f) : found->second;
}

DWORD RecordingCharacterManager::GetDuelMode(CInstanceBase* instance) {
  const auto found = duelModes.find(VidOf(instance));
  return found == duelModes.end() ? 0 : found->second;
}

// The mode is stored as well as recorded, so GetDuelMode returns it afterwards, even when
// recordLookups is off and no line is written.
void RecordingCharacterManager::SetDuelMode(CInstanceBase* instance, DWORD mode) {
  duelModes[VidOf(instance)] = mode;
  Note("SetDuelMode", VidOf(instance), mode);
}

// Recorded only; IsDead goes on answering from the dead set, so a test that needs the character
// dead afterwards must add its vid there.
void RecordingCharacterManager::Die(CInstanceBase* instance) {
  Note("Die", VidOf(instance));
}

void RecordingCharacterManager::Stun(CInstanceBase* instance) {
  Note("Stun", VidOf(instance));
}

void RecordingCharacterManager::SetLevel(CInstanceBase* instance, DWORD level) {
  Note("SetLevel", VidOf(instance), level);
}

void RecordingCharacterManager::AddDamageEffect(CInstanceBase* instance, DWORD damage, BYTE flag, bool self,
                                                bool target) {
  Note("AddDamageEffect", VidOf(instance), damage, flag, self, target);
}

void RecordingCharacterManager::PushOnceMotion(CInstanceBase* instance, WORD motion, float blendTime, float speed) {
  Note("PushOnceMotion", VidOf(instance), motion, blendTime, speed);
}

void RecordingCharacterManager::LookAt(CInstanceBase* instance, CInstanceBase* target) {
  Note("LookAt", VidOf(instance), VidOf(target));
}

// The flag picks the recorded name and is not an argument: false gives "SetRunMode(7)" for vid 7.
void RecordingCharacterManager::SetWalkMode(CInstanceBase* instance, bool walk) {
  Note(walk ? "SetWalkMode" : "SetRunMode", VidOf(instance));
}

void RecordingCharacterManager::ActEmotion(CInstanceBase* instance, WORD motion) {
  Note("ActEmotion", VidOf(instance), motion);
}

// Answers with the useSkill flag, after recording, so a refused skill is still seen in calls.
bool RecordingCharacterManager::UseSkill(CInstanceBase* instance, DWORD skill, DWORD motionIndex, DWORD loopCount,
                                         bool moving) {
  Note("UseSkill", VidOf(instance), skill, motionIndex, loopCount, moving);
  return useSkill;
}

void RecordingCharacterManager::ActDualEmotion(CInstanceBase* instance, CInstanceBase* partner, WORD partnerMotion,
                                               WORD ownMotion) {
  Note("ActDualEmotion", VidOf(instance), VidOf(partner), partnerMotion, ownMotion);
}

void RecordingCharacterManager::SetEmoticon(CInstanceBase* instance, UINT index) {
  Note("SetEmoticon", VidOf(instance), index);
}

void RecordingCharacterManager::AttachSpecialEffect(CInstanceBase* instance, DWORD type) {
  Note("AttachSpecialEffect", VidOf(instance), type);
}

void RecordingCharacterManager::CreateSpecialEffect(CInstanceBase* instance, DWORD type) {
  Note("CreateSpecialEffect", VidOf(instance), type);
}

void RecordingCharacterManager::ShowPointEffect(DWORD type, DWORD vid) {
  Note("ShowPointEffect", type, vid);
}

void RecordingCharacterManager::CreateIndexedFly(DWORD index, CInstanceBase* shooter, CInstanceBase* target) {
  Note("CreateIndexedFly", index, VidOf(shooter), VidOf(target));
}

void RecordingCharacterManager::SetFlyTarget(CInstanceBase* shooter, CInstanceBase* target,
                                             const D3DXVECTOR3& position, bool add) {
  // With a target only its vid is recorded and position is dropped; without one the three
  // coordinates take its place. The add flag picks the method name in both cases.
  if (target)
    Note(add ? "AddFlyTarget" : "SetFlyTarget", VidOf(shooter), VidOf(target));
  else
    Note(add ? "AddFlyTarget" : "SetFlyTarget", VidOf(shooter), position.x, position.y, position.z);
}

void RecordingCharacterManager::StartFishing(CInstanceBase* instance, float rotation) {
  Note("StartFishing", VidOf(instance), rotation);
}

void RecordingCharacterManager::StopFishing(CInstanceBase* instance) {
  Note("StopFishing", VidOf(instance));
}

void RecordingCharacterManager::ReactFishing(CInstanceBase* instance) {
  Note("ReactFishing", VidOf(instance));
}

void RecordingCharacterManager::CatchSuccess(CInstanceBase* instance) {
  Note("CatchSuccess", VidOf(instance));
}

void RecordingCharacterManager::CatchFail(CInstanceBase* instance) {
  Note("CatchFail", VidOf(instance));
}

void RecordingCharacterManager::InsertPVPKey(DWORD vidA, DWORD vidB) {
  Note("InsertPVPKey", vidA, vidB);
}

void RecordingCharacterManager::RemovePVPKey(DWORD vidA, DWORD vidB) {
  Note("RemovePVPKey", vidA, vidB);
}

void RecordingCharacterManager::InsertGVGKey(DWORD guildA, DWORD guildB) {
  Note("InsertGVGKey", guildA, guildB);
}

void RecordingCharacterManager::RemoveGVGKey(DWORD guildA, DWORD guildB) {
  Note("RemoveGVGKey", guildA, guildB);
}

void RecordingCharacterManager::ChangeGVG(DWORD guildA, DWORD guildB) {
  Note("ChangeGVG", guildA, guildB);
}

// The number of ids is known only at run time, which Note's argument list cannot express, so the
// line is built here and recordLookups is checked here too. Ids 3 and 7 give "ChangeGVGList(3, 7)"
// and an empty list gives "ChangeGVGList()".
void RecordingCharacterManager::ChangeGVGList(const std::vector<DWORD>& guildIDs) {
  if (!recordLookups) return;
  std::string call = "ChangeGVGList(";
  for (size_t i = 0; i < guildIDs.size(); ++i) call += (i ? ", " : "") + std::to_string(guildIDs[i]);
  calls.push_back(call + ")");
}

void RecordingCharacterManager::InsertDUELKey(DWORD vidA, DWORD vidB) {
  Note("InsertDUELKey", vidA, vidB);
}

void RecordingCharacterManager::ClearPVPKeySystem() {
  Note("ClearPVPKeySystem");
}

void RecordingCharacterManager::RefreshAllPCTextTail() {
  Note("RefreshAllPCTextTail");
}

void RecordingCharacterManager::RefreshAllGuildMark() {
  Note("RefreshAllGuildMark");
}

// Succeeds for every type, unlike RecordingPlayer::RegisterEffect, which accepts type 0 alone.
bool RecordingCharacterManager::RegisterEffect(UINT type, const char* bone, const char* fileName, bool cache) {
  Note("RegisterEffect", type, std::string(bone ? bone : ""), std::string(fileName ? fileName : ""), cache);
  return true;
}

void RecordingCharacterManager::SetDustGap(float gap) {
  Note("SetDustGap", gap);
}

void RecordingCharacterManager::SetHorseDustGap(float gap) {
  Note("SetHorseDustGap", gap);
}

void RecordingCharacterManager::RegisterNameColor(UINT index, UINT red, UINT green, UINT blue) {
  Note("RegisterNameColor", index, red, green, blue);
}

void RecordingCharacterManager::RegisterTitleColor(UINT index, UINT red, UINT green, UINT blue) {
  Note("RegisterTitleColor", index, red, green, blue);
}

void RecordingCharacterManager::RegisterTitleName(int index, const char* name) {
  Note("RegisterTitleName", index, std::string(name ? name : ""));
}

// Returns how many bytes were taken, which is less than size when the buffer is nearly full; the
// caller must feed the rest after the stream has read some.
size_t FedGameStream::Feed(const uint8_t* data, size_t size) {
  // What a readable poll does first: the unread bytes move to the front.
  if (m_recvBufOutputPos > 0) {
    const int unread = m_recvBufInputPos - m_recvBufOutputPos;
    // With the input at 10 and the output at 4, the 6 unread bytes move to the front and the
    // positions become 6 and 0. The two ranges may overlap, so memmove is needed here and not
    // memcpy.
    std::memmove(m_recvBuf.get(), m_recvBuf.get() + m_recvBufOutputPos, static_cast<size_t>(unread));
    m_recvBufInputPos = unread;
    m_recvBufOutputPos = 0;
  }
  const size_t room = static_cast<size_t>(m_recvBufSize - m_recvBufInputPos);
  // Cutting the size to the free room keeps the copy inside the buffer; a full buffer takes
  // nothing and the call returns 0.
  if (size > room) size = room;
  if (size > 0) std::memcpy(m_recvBuf.get() + m_recvBufInputPos, data, size);
  m_recvBufInputPos += static_cast<int>(size);
  return size;
}

// Copies the bytes between the output and input positions first and only then calls DropSent, so
// out does not depend on what happens to the buffer.
Bytes FedGameStream::TakeSent() {
  Bytes out(m_sendBuf.get() + m_sendBufOutputPos, m_sendBuf.get() + m_sendBufInputPos);
  DropSent();
  return out;
}

void FedGameStream::EndPacket() {
  // Reading goes on at the packet's end, however much of it the handler read: a start of 20 and a
  // total of 9 give position 29. Both values are taken from m_kPacket before End is called on it.
  if (m_kPacket.IsValid()) SetRecvReadPos(m_kPacket.GetStart() + m_kPacket.GetTotal());
  m_kPacket.End();
}

}  // namespace nerim::test::net

namespace nerim::test::net {

namespace {

// A text as the recording doubles write it: printable ASCII as it is, other bytes as \xNN.
std::string Shown(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    // A backslash is escaped too and comes out as \x5c, so a \x0a in the result can only stand for
    // a real byte 0x0a. A quote inside the text is left as it is.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      // c is unsigned, so it prints as exactly two hex digits; a negative char would be widened
      // and give eight. The four characters and the NUL fit in the 8 bytes.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out + "'";
}

// Turns null into '' so that callers can pass on a raw pointer unchecked.
std::string Shown(const char* text) {
  return Shown(std::string(text ? text : ""));
}

}  // namespace

// ---- the quest dialogue engine and the quest list

std::vector<std::string> RecordingEventManager::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// Hands back the slot that the test chose, whatever the text, so later calls can be matched to
// that index.
int RecordingEventManager::RegisterEventSetFromString(const std::string& text) {
  calls.push_back("Register(" + Shown(text) + ")");
  return slot;
}

void RecordingEventManager::SetVisibleLineCount(int index, int count) {
  calls.push_back("SetVisibleLineCount(" + std::to_string(index) + ", " + std::to_string(count) + ")");
}

std::vector<std::string> RecordingQuest::TakeCalls() {
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}

// Adding the index to known makes a later IsQuest true. The line lists icon, title, clock name,
// counter name, clock value and counter value, in that order.
void RecordingQuest::RegisterQuestInstance(const SQuestInstance& q) {
  known.insert(q.dwIndex);
  Note("Register(" + std::to_string(q.dwIndex) + ", " + Shown(q.strIconFileName) + ", " + Shown(q.strTitle) +
       ", " + Shown(q.strClockName) + ", " + Shown(q.strCounterName) + ", " + std::to_string(q.iClockValue) +
       ", " + std::to_string(q.iCounterValue) + ")");
}

// Forgets the index, so IsQuest turns false; deleting an unknown index changes nothing but is
// still recorded.
void RecordingQuest::DeleteQuestInstance(DWORD index) {
  known.erase(index);
  Note("Delete(" + std::to_string(index) + ")");
}

// The question itself is recorded, so it appears in calls between the changes around it.
bool RecordingQuest::IsQuest(DWORD index) {
  Note("IsQuest(" + std::to_string(index) + ")");
  return known.count(index) != 0;
}

// Makes the index known as a registration does, but without a title or values; those arrive
// through the setters below.
void RecordingQuest::MakeQuest(DWORD index) {
  known.insert(index);
  Note("Make(" + std::to_string(index) + ")");
}

// This setter and those after it only record: they neither need the index to be known nor make it
// known.
void RecordingQuest::SetQuestTitle(DWORD index, const char* title) {
  Note("Title(" + std::to_string(index) + ", " + Shown(title) + ")");
}

void RecordingQuest::SetQuestClockName(DWORD index, const char* name) {
  Note("ClockName(" + std::to_string(index) + ", " + Shown(name) + ")");
}

void RecordingQuest::SetQuestCounterName(DWORD index, const char* name) {
  Note("CounterName(" + std::to_string(index) + ", " + Shown(name) + ")");
}

void RecordingQuest::SetQuestIconFileName(DWORD index, const char* name) {
  Note("Icon(" + std::to_string(index) + ", " + Shown(name) + ")");
}

void RecordingQuest::SetQuestClockValue(DWORD index, int seconds) {
  Note("Clock(" + std::to_string(index) + ", " + std::to_string(seconds) + ")");
}

void RecordingQuest::SetQuestCounterValue(DWORD index, int value) {
  Note("Counter(" + std::to_string(index) + ", " + std::to_string(value) + ")");
}

}  // namespace nerim::test::net
