#include "PythonGuild.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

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

void CPythonGuild::__ClearGuild() {
  m_GuildInfo = TGuildInfo();
  m_GuildSkillData = SGuildSkillData();
  std::fill(std::begin(m_adwEnemyGuildID), std::end(m_adwEnemyGuildID), 0u);
  m_GradeDataMap.clear();
  m_GuildMemberDataVector.clear();
  m_dwMemberLevelSummary = 0;
  m_dwMemberLevelAverage = 0;
  m_dwMemberExperienceSummary = 0;
  m_dwGuildEnable = 0;
  m_poGuildBuildingList.Reset();
}

void CPythonGuild::__Initialize() {
  __ClearGuild();
  m_GuildNameMap.clear();
}

void CPythonGuild::LeaveGuild() {
  if (m_GuildInfo.dwGuildID != 0 && m_GuildInfo.szGuildName[0] != '\0')
    m_GuildNameMap[m_GuildInfo.dwGuildID] = m_GuildInfo.szGuildName;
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

void CPythonGuild::SetGradeName(BYTE grade, const char* name) {
  const auto found = m_GradeDataMap.find(grade);
  if (found != m_GradeDataMap.end()) found->second.strName = name ? name : "";
}

void CPythonGuild::SetGradeAuthority(BYTE grade, BYTE authority) {
  const auto found = m_GradeDataMap.find(grade);
  if (found != m_GradeDataMap.end()) found->second.byAuthorityFlag = authority;
}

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
  m_dwMemberLevelSummary = 0;
  m_dwMemberExperienceSummary = 0;
  for (const SGuildMemberData& member : m_GuildMemberDataVector) {
    m_dwMemberLevelSummary += member.byLevel;
    m_dwMemberExperienceSummary += member.dwOffer;
  }
  const DWORD count = GetMemberCount();
  m_dwMemberLevelAverage = count ? m_dwMemberLevelSummary / count : 0;
}

void CPythonGuild::__SortMember() {
  std::sort(m_GuildMemberDataVector.begin(), m_GuildMemberDataVector.end(),
            [](const SGuildMemberData& a, const SGuildMemberData& b) { return a.byGrade < b.byGrade; });
}

void CPythonGuild::RegisterMember(SGuildMemberData& member) {
  std::vector<SGuildMemberData> list(1, member);
  RegisterMemberList(list);
}

void CPythonGuild::RegisterMemberList(std::vector<SGuildMemberData>& members) {
  // The members by PID, the first of a PID kept, for the whole list.
  std::unordered_map<DWORD, size_t> indexByPID;
  indexByPID.reserve(m_GuildMemberDataVector.size() + members.size());
  for (size_t i = 0; i < m_GuildMemberDataVector.size(); ++i)
    indexByPID.emplace(m_GuildMemberDataVector[i].dwPID, i);

  size_t taken = 0;
  DWORD refused = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    SGuildMemberData& record = members[i];
    const auto found = indexByPID.find(record.dwPID);
    if (found != indexByPID.end()) {
      SGuildMemberData& known = m_GuildMemberDataVector[found->second];
      known.byGrade = record.byGrade;
      known.byLevel = record.byLevel;
      known.byGeneralFlag = record.byGeneralFlag;
      known.dwOffer = record.dwOffer;
      if (record.strName.empty()) record.strName = known.strName;
    } else if (m_GuildMemberDataVector.size() >= MEMBER_MAX_COUNT) {
      ++refused;
      continue;
    } else {
      indexByPID.emplace(record.dwPID, m_GuildMemberDataVector.size());
      m_GuildMemberDataVector.push_back(record);
    }
    if (taken != i) members[taken] = std::move(record);
    ++taken;
  }
  members.resize(taken);
  if (refused != 0)
    TraceError("CPythonGuild: %u new members refused, the guild holds %u", refused,
               static_cast<unsigned>(MEMBER_MAX_COUNT));
  __CalculateLevelAverage();
  __SortMember();
}

void CPythonGuild::ChangeGuildMemberGrade(DWORD pid, BYTE grade) {
  SGuildMemberData* member = nullptr;
  if (GetMemberDataPtrByPID(pid, &member)) member->byGrade = grade;
}

void CPythonGuild::ChangeGuildMemberGeneralFlag(DWORD pid, BYTE flag) {
  SGuildMemberData* member = nullptr;
  if (GetMemberDataPtrByPID(pid, &member)) member->byGeneralFlag = flag;
}

void CPythonGuild::RemoveMember(DWORD pid) {
  const auto found = std::find_if(m_GuildMemberDataVector.begin(), m_GuildMemberDataVector.end(),
                                  [pid](const SGuildMemberData& member) { return member.dwPID == pid; });
  if (found == m_GuildMemberDataVector.end()) return;
  m_GuildMemberDataVector.erase(found);
  __CalculateLevelAverage();
}

bool CPythonGuild::GetMemberDataPtr(DWORD index, SGuildMemberData** member) {
  if (index >= m_GuildMemberDataVector.size()) return false;
  *member = &m_GuildMemberDataVector[index];
  return true;
}

bool CPythonGuild::GetMemberDataPtrByPID(DWORD pid, SGuildMemberData** member) {
  for (SGuildMemberData& data : m_GuildMemberDataVector) {
    if (data.dwPID != pid) continue;
    *member = &data;
    return true;
  }
  return false;
}

bool CPythonGuild::GetMemberDataPtrByName(const char* name, SGuildMemberData** member) {
  if (!name) return false;
  for (SGuildMemberData& data : m_GuildMemberDataVector) {
    if (data.strName != name) continue;
    *member = &data;
    return true;
  }
  return false;
}

bool CPythonGuild::IsMainPlayer(DWORD pid) {
  SGuildMemberData* member = nullptr;
  if (!GetMemberDataPtrByPID(pid, &member)) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const char* name = player ? player->GetName() : nullptr;
  return name && member->strName == name;
}

// ---- names

void CPythonGuild::RegisterGuildName(DWORD guildID, const char* name) {
  m_GuildNameMap[guildID] = name ? name : "";
}

bool CPythonGuild::GetGuildName(DWORD guildID, std::string* name) {
  const auto found = m_GuildNameMap.find(guildID);
  if (found == m_GuildNameMap.end()) return false;
  *name = found->second;
  return true;
}

// ---- wars

void CPythonGuild::StartGuildWar(DWORD guildID) {
  if (std::find(std::begin(m_adwEnemyGuildID), std::end(m_adwEnemyGuildID), guildID) !=
      std::end(m_adwEnemyGuildID))
    return;
  for (DWORD& slot : m_adwEnemyGuildID) {
    if (slot != 0) continue;
    slot = guildID;
    return;
  }
}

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
