/*
 * Holds what the client knows of the player's own guild (info, grades, board comments, members,
 * wars, buildings) and the names of other guilds. Members live in numbered slots that stay put; a
 * map finds the slot by player id, and m_memberOrder lists the slots sorted by grade. A change of
 * grade or a new member only flags the slot, and __PlaceMovedMembers later puts all flagged ones
 * in place in one pass. The level and experience sums are kept up to date by differences, so each
 * method that touches a member must adjust them too.
 */
#include "PythonGuild.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "AbstractPlayer.h"
#include "NerimTrace.h"

std::map<DWORD, DWORD> g_GuildSkillSlotToIndexMap;

CPythonGuild::CPythonGuild() {
  __Initialize();
}

CPythonGuild::~CPythonGuild() = default;

void CPythonGuild::Destroy() {
  __Initialize();
}

// Drops the own guild but keeps m_GuildNameMap. The member containers refer to each other by slot
// number, so they have to be emptied together, along with the moved count and the sums.
void CPythonGuild::__ClearGuild() {
  m_GuildInfo = TGuildInfo();
  m_GuildSkillData = SGuildSkillData();
  std::fill(std::begin(m_adwEnemyGuildID), std::end(m_adwEnemyGuildID), 0u);
  m_GradeDataMap.clear();
  m_memberSlots.clear();
  m_freeMemberSlots.clear();
  m_memberSlotByPID.clear();
  m_memberOrder.clear();
  m_memberMoved.clear();
  m_movedMemberCount = 0;
  m_dwMemberLevelSummary = 0;
  m_dwMemberLevelAverage = 0;
  m_dwMemberExperienceSummary = 0;
  m_dwGuildEnable = 0;
  m_poGuildBuildingList.Reset();
}

// Unlike LeaveGuild, this also forgets the guild names, and it lets a full name table be reported
// once more.
void CPythonGuild::__Initialize() {
  __ClearGuild();
  m_GuildNameMap.clear();
  m_isGuildNameRefused = false;
}

// The own guild's name is put into the name map before its info is wiped, so GetGuildName can
// still find it afterwards.
void CPythonGuild::LeaveGuild() {
  if (m_GuildInfo.dwGuildID != 0 && m_GuildInfo.szGuildName[0] != '\0')
    __SetGuildName(m_GuildInfo.dwGuildID, m_GuildInfo.szGuildName);
  __ClearGuild();
}

void CPythonGuild::EnableGuild() {
  m_dwGuildEnable = 1;
}

void CPythonGuild::SetGuildMoney(DWORD money) {
  m_GuildInfo.dwGuildMoney = money;
}

void CPythonGuild::SetGuildEXP(BYTE level, DWORD experience) {
  m_GuildInfo.dwGuildLevel = level;
  m_GuildInfo.dwCurrentExperience = experience;
}

// ---- grades

void CPythonGuild::SetGradeData(BYTE grade, const SGuildGradeData& data) {
  m_GradeDataMap[grade] = data;
}

// Changes only a grade that SetGradeData has already made; an unknown grade is ignored rather than
// created.
void CPythonGuild::SetGradeName(BYTE grade, const char* name) {
  const auto found = m_GradeDataMap.find(grade);
  if (found != m_GradeDataMap.end()) found->second.strName = name ? name : "";
}

void CPythonGuild::SetGradeAuthority(BYTE grade, BYTE authority) {
  const auto found = m_GradeDataMap.find(grade);
  if (found != m_GradeDataMap.end()) found->second.byAuthorityFlag = authority;
}

// Hands out a pointer to the held record itself, so writing through it changes the guild's data.
// On false, data is left as it was.
bool CPythonGuild::GetGradeDataPtr(BYTE grade, SGuildGradeData** data) {
  const auto found = m_GradeDataMap.find(grade);
  if (found == m_GradeDataMap.end()) return false;
  *data = &found->second;
  return true;
}

// ---- the board

void CPythonGuild::ClearComment() {
  m_GuildBoardCommentVector.clear();
}

// A comment without text is dropped. Ids are not compared, so registering the same one twice
// without ClearComment lists it twice.
void CPythonGuild::RegisterComment(DWORD id, const char* writer, const char* text) {
  if (!text || !*text) return;
  SGuildBoardCommentData comment;
  comment.dwCommentID = id;
  comment.strName = writer ? writer : "";
  comment.strComment = text;
  m_GuildBoardCommentVector.push_back(std::move(comment));
}

// ---- members

void CPythonGuild::__CalculateLevelAverage() {
  // Whole-number division, rounding down: levels 30, 31 and 45 give 106 / 3 = 35. An empty guild
  // gets 0 instead of a division by zero.
  const DWORD count = GetMemberCount();
  m_dwMemberLevelAverage = count ? m_dwMemberLevelSummary / count : 0;
}

// The player id must not be held yet: emplace would keep the old slot while the order and the sums
// counted the member twice. A slot freed by RemoveMember is used first; its moved flag is already
// 0. The new place goes to the end of the order regardless of grade, so the slot is flagged, and
// __PlaceMovedMembers must run before the order is used as sorted.
DWORD CPythonGuild::__AddMember(const SGuildMemberData& member) {
  DWORD slot;
  if (!m_freeMemberSlots.empty()) {
    slot = m_freeMemberSlots.back();
    m_freeMemberSlots.pop_back();
    m_memberSlots[slot] = member;
  } else {
    slot = static_cast<DWORD>(m_memberSlots.size());
    m_memberSlots.push_back(member);
    m_memberMoved.push_back(0);
  }
  m_memberSlotByPID.emplace(member.dwPID, slot);
  m_memberOrder.push_back({slot, member.byGrade});
  m_dwMemberLevelSummary += member.byLevel;
  m_dwMemberExperienceSummary += member.dwOffer;
  __MarkMoved(slot);
  return slot;
}

// The flag keeps a slot from being counted twice, so m_movedMemberCount equals the number of flags
// set.
void CPythonGuild::__MarkMoved(DWORD slot) {
  if (m_memberMoved[slot]) return;
  m_memberMoved[slot] = 1;
  ++m_movedMemberCount;
}

// Sorts only the flagged members and merges them in one pass over the rest. Example: the order is
// A (grade 1), B (2), C (3), and C changes to grade 1. C is taken out with at = 2; A stays ahead
// of it, having the same grade and an earlier place, and C goes in before B, which gives A, C, B.
void CPythonGuild::__PlaceMovedMembers() {
  if (m_movedMemberCount == 0) return;
  // The moved members leave the order, sorted by grade, each keeping its order among its grade...
  m_movingMembers.clear();
  for (DWORD at = 0; at < m_memberOrder.size(); ++at) {
    const DWORD slot = m_memberOrder[at].slot;
    if (m_memberMoved[slot]) m_movingMembers.push_back({m_memberSlots[slot].byGrade, at, slot});
  }
  std::stable_sort(m_movingMembers.begin(), m_movingMembers.end(),
                   [](const SMovingMember& a, const SMovingMember& b) { return a.grade < b.grade; });
  // ...and are merged back among the others (sorted by grade already), by grade and then by where
  // each stood: what a stable sort of the whole order by grade gives.
  m_placedOrder.clear();
  m_placedOrder.reserve(m_memberOrder.size());
  size_t next = 0;
  for (DWORD at = 0; at < m_memberOrder.size(); ++at) {
    const SMemberPlace& place = m_memberOrder[at];
    if (m_memberMoved[place.slot]) continue;
    for (; next < m_movingMembers.size(); ++next) {
      const SMovingMember& moving = m_movingMembers[next];
      // Within one grade the earlier old place wins, so a new member, appended last, comes after
      // those already in its grade.
      if (moving.grade > place.grade || (moving.grade == place.grade && moving.at > at)) break;
      m_placedOrder.push_back({moving.slot, moving.grade});
    }
    m_placedOrder.push_back(place);
  }
  for (; next < m_movingMembers.size(); ++next)
    m_placedOrder.push_back({m_movingMembers[next].slot, m_movingMembers[next].grade});
  // The flags are cleared only now, because the merge above reads them to skip the moved places.
  for (const SMovingMember& moving : m_movingMembers) m_memberMoved[moving.slot] = 0;
  m_movedMemberCount = 0;
  // Swapping leaves the old order's memory in m_placedOrder for the next run.
  m_memberOrder.swap(m_placedOrder);
}

void CPythonGuild::RegisterMember(SGuildMemberData& member) {
  std::vector<SGuildMemberData> list(1, member);
  RegisterMemberList(list);
}

// Updates known members and adds new ones up to MEMBER_MAX_COUNT. On return the list holds only
// the records taken, in their old order, and a known member's empty name is filled in from the
// held one. A player id that occurs twice in the list is added once and then updated.
void CPythonGuild::RegisterMemberList(std::vector<SGuildMemberData>& members) {
  size_t taken = 0;
  DWORD refused = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    SGuildMemberData& record = members[i];
    const auto found = m_memberSlotByPID.find(record.dwPID);
    if (found != m_memberSlotByPID.end()) {
      SGuildMemberData& known = m_memberSlots[found->second];
      // The old grade, level and offer must be read before they are overwritten below. A level
      // going from 30 to 25 adds 4294967291 to the sum, which wraps round to 5 less.
      if (known.byGrade != record.byGrade) __MarkMoved(found->second);
      // The sums wrap as a sum made again would.
      m_dwMemberLevelSummary += DWORD{record.byLevel} - known.byLevel;
      m_dwMemberExperienceSummary += record.dwOffer - known.dwOffer;
      known.byGrade = record.byGrade;
      known.byLevel = record.byLevel;
      known.byGeneralFlag = record.byGeneralFlag;
      known.dwOffer = record.dwOffer;
      if (record.strName.empty()) record.strName = known.strName;
    } else if (GetMemberCount() >= MEMBER_MAX_COUNT) {
      ++refused;
      continue;
    } else {
      __AddMember(record);
    }
    // Closes the gaps left by refused records: if the second of three is refused, the third moves
    // to index 1 and the list is cut to two. The test avoids moving a record onto itself.
    if (taken != i) members[taken] = std::move(record);
    ++taken;
  }
  members.resize(taken);
  if (refused != 0)
    TraceError("CPythonGuild: %u new members refused, the guild holds %u", refused,
               static_cast<unsigned>(MEMBER_MAX_COUNT));
  __CalculateLevelAverage();
  // Done once for the whole list, however many members were added or changed grade.
  __PlaceMovedMembers();
}

// The place in m_memberOrder keeps the grade it was sorted by, so the order remains sorted by its
// own entries even though the member's grade now differs. The flag tells __PlaceMovedMembers to
// move it and RemoveMember not to search by grade.
void CPythonGuild::ChangeGuildMemberGrade(DWORD pid, BYTE grade) {
  const auto found = m_memberSlotByPID.find(pid);
  if (found == m_memberSlotByPID.end()) return;
  SGuildMemberData& member = m_memberSlots[found->second];
  if (member.byGrade == grade) return;
  member.byGrade = grade;
  __MarkMoved(found->second);
}

void CPythonGuild::ChangeGuildMemberGeneralFlag(DWORD pid, BYTE flag) {
  SGuildMemberData* member = nullptr;
  if (GetMemberDataPtrByPID(pid, &member)) member->byGeneralFlag = flag;
}

void CPythonGuild::RemoveMember(DWORD pid) {
  const auto found = m_memberSlotByPID.find(pid);
  if (found == m_memberSlotByPID.end()) return;
  const DWORD slot = found->second;
  m_memberSlotByPID.erase(found);
  SGuildMemberData& member = m_memberSlots[slot];
  // Its place lies among those placed by its grade, unless it moved since it was placed.
  auto first = m_memberOrder.begin(), last = m_memberOrder.end();
  // A moved member still stands under its former grade, so the whole order is searched for it.
  // Otherwise equal_range narrows the search to the places of its grade.
  if (m_memberMoved[slot]) {
    m_memberMoved[slot] = 0;
    --m_movedMemberCount;
  } else {
    const auto byGrade = [](const SMemberPlace& a, const SMemberPlace& b) { return a.grade < b.grade; };
    std::tie(first, last) = std::equal_range(first, last, SMemberPlace{slot, member.byGrade}, byGrade);
  }
  const auto place = std::find_if(first, last, [slot](const SMemberPlace& p) { return p.slot == slot; });
  if (place != last) m_memberOrder.erase(place);
  // The sums need the level and offer, so they are reduced before the record is blanked. The freed
  // slot goes to the next new member; a pointer to this record must not be kept.
  m_dwMemberLevelSummary -= member.byLevel;
  m_dwMemberExperienceSummary -= member.dwOffer;
  member = SGuildMemberData();  // its name goes now
  m_freeMemberSlots.push_back(slot);
  __CalculateLevelAverage();
}

// The index is a position in the grade order, not a slot number, so it may mean another member
// after a registration or a removal.
bool CPythonGuild::GetMemberDataPtr(DWORD index, SGuildMemberData** member) {
  if (index >= m_memberOrder.size()) return false;
  *member = &m_memberSlots[m_memberOrder[index].slot];
  return true;
}

bool CPythonGuild::GetMemberDataPtrByPID(DWORD pid, SGuildMemberData** member) {
  const auto found = m_memberSlotByPID.find(pid);
  if (found == m_memberSlotByPID.end()) return false;
  *member = &m_memberSlots[found->second];
  return true;
}

// Walks the members in order and compares names exactly, case included.
bool CPythonGuild::GetMemberDataPtrByName(const char* name, SGuildMemberData** member) {
  if (!name) return false;
  for (const SMemberPlace& place : m_memberOrder) {
    SGuildMemberData& data = m_memberSlots[place.slot];
    if (data.strName != name) continue;
    *member = &data;
    return true;
  }
  return false;
}

// Decides by name: the member with this id must bear the player's current name. Without a player
// object or a name the answer is false.
bool CPythonGuild::IsMainPlayer(DWORD pid) {
  SGuildMemberData* member = nullptr;
  if (!GetMemberDataPtrByPID(pid, &member)) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const char* name = player ? player->GetName() : nullptr;
  return name && member->strName == name;
}

// ---- names

void CPythonGuild::RegisterGuildName(DWORD guildID, const char* name) {
  __SetGuildName(guildID, name ? name : "");
}

// A guild already known gets its new name even when the table is full; only new ids are refused
// then. The refusal is traced once, until __Initialize clears the flag. name must not be null,
// which RegisterGuildName sees to.
void CPythonGuild::__SetGuildName(DWORD guildID, const char* name) {
  const auto found = m_GuildNameMap.find(guildID);
  if (found != m_GuildNameMap.end()) {
    found->second = name;
    return;
  }
  if (m_GuildNameMap.size() >= kMaxGuildNames) {
    if (!m_isGuildNameRefused)
      TraceError("CPythonGuild::RegisterGuildName - %zu names held, new ones are refused (first: %u)",
                 m_GuildNameMap.size(), guildID);
    m_isGuildNameRefused = true;
    return;
  }
  m_GuildNameMap.emplace(guildID, name);
}

bool CPythonGuild::GetGuildName(DWORD guildID, std::string* name) {
  const auto found = m_GuildNameMap.find(guildID);
  if (found == m_GuildNameMap.end()) return false;
  *name = found->second;
  return true;
}

// ---- wars

void CPythonGuild::StartGuildWar(DWORD guildID) {
  // A guild already listed is not entered twice. If no slot is 0, the new war is not recorded.
  if (std::find(std::begin(m_adwEnemyGuildID), std::end(m_adwEnemyGuildID), guildID) !=
      std::end(m_adwEnemyGuildID))
    return;
  for (DWORD& slot : m_adwEnemyGuildID) {
    if (slot != 0) continue;
    slot = guildID;
    return;
  }
}

// Sets the slot to 0, the mark of a free one, without moving the others up: when the war in slot 0
// ends, an enemy in slot 1 stays there. Readers must therefore go through all slots and not stop
// at the first 0.
void CPythonGuild::EndGuildWar(DWORD guildID) {
  for (DWORD& slot : m_adwEnemyGuildID)
    if (slot == guildID) slot = 0;
}

bool CPythonGuild::IsDoingGuildWar() {
  for (DWORD slot : m_adwEnemyGuildID)
    if (slot != 0) return true;
  return false;
}

DWORD CPythonGuild::GetEnemyGuildID(DWORD slot) const {
  return slot < ENEMY_GUILD_SLOT_MAX_COUNT ? m_adwEnemyGuildID[slot] : 0;
}

void CPythonGuild::SetGuildBuildingList(PyObject* list) {
  m_poGuildBuildingList.Reset(list);
}
