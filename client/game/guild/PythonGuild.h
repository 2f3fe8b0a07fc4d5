#pragma once

// What the client knows of the player's guild: its record, the grades with their names and
// authority bits, the members sorted by grade with their level and offer sums, the board's comments,
// the guild skills, six war slots, other guilds' names by id and the guild building list. The game
// connection's guild handler fills it (through IAbstractGuild), the guild module reads it, and the
// player, name tags and the select screen ask it for guild names. Game thread only.

#include <windows.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractGuild.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

// Guild skill id -> index into the guild's skill levels, filled by the scripts (guild.SetSkillIndex).
extern std::map<DWORD, DWORD> g_GuildSkillSlotToIndexMap;

class CPythonGuild : public CSingleton<CPythonGuild>, public IAbstractGuild {
 public:
  // The guild's record counts its members in 16 bits: no guild holds more.
  enum { MEMBER_MAX_COUNT = 0xFFFF };

  // A grade's authority bits.
  enum {
    AUTH_ADD_MEMBER = 1 << 0,
    AUTH_REMOVE_MEMBER = 1 << 1,
    AUTH_NOTICE = 1 << 2,
    AUTH_SKILL = 1 << 3,
  };

  struct SGuildBoardCommentData {
    DWORD dwCommentID = 0;
    std::string strName;
    std::string strComment;
  };

  typedef std::map<BYTE, SGuildGradeData> TGradeDataMap;
  typedef std::vector<SGuildMemberData> TGuildMemberDataVector;
  typedef std::vector<SGuildBoardCommentData> TGuildBoardCommentDataVector;
  typedef std::map<DWORD, std::string> TGuildNameMap;

  CPythonGuild();
  ~CPythonGuild() override;
  // The class's own instance (the interface's pointer is the same object).
  using CSingleton<CPythonGuild>::ms_singleton;

  // Everything of the guild forgotten, other guilds' names too (the board stays).
  void Destroy();

  void EnableGuild() override;
  bool IsGuildEnable() const { return m_dwGuildEnable != 0; }
  void SetGuildMoney(DWORD money) override;
  void SetGuildEXP(BYTE level, DWORD experience) override;
  void SetGradeData(BYTE grade, const SGuildGradeData& data) override;
  void SetGradeName(BYTE grade, const char* name) override;
  void SetGradeAuthority(BYTE grade, BYTE authority) override;
  void ClearComment() override;
  // An empty text is ignored.
  void RegisterComment(DWORD id, const char* writer, const char* text) override;
  // A known PID takes the record's grade, level, general flag and offer (its job and name stay); an
  // unknown one is appended. Then the members are sorted by grade, each keeping its place among
  // those of its grade (the new ones after the ones before them), as a stable sort of the whole
  // order would leave them.
  void RegisterMember(SGuildMemberData& member) override;
  // The same for every record of a member list, the members sorted once. A new PID is refused while
  // the guild holds MEMBER_MAX_COUNT members; the list keeps the records taken, a nameless one with
  // the name of the member it updated. Its cost grows with the list, not with the guild, but for a
  // member that changes grade or comes new: then one pass over the order.
  void RegisterMemberList(std::vector<SGuildMemberData>& members) override;
  // One field of the member with the PID: it keeps its place until the next member list sorts it.
  void ChangeGuildMemberGrade(DWORD pid, BYTE grade) override;
  void ChangeGuildMemberGeneralFlag(DWORD pid, BYTE flag) override;
  // The member with the PID goes, the others keep their order; the sums follow.
  void RemoveMember(DWORD pid) override;
  // Other guilds' names held at most: far above the guilds a session meets. A known id takes its
  // new name; a new id past it is refused, traced once until the names are emptied (Destroy).
  static constexpr size_t kMaxGuildNames = 16384;
  void RegisterGuildName(DWORD guildID, const char* name) override;
  bool GetGuildName(DWORD guildID, std::string* name) override;
  bool GetMemberDataPtrByPID(DWORD pid, SGuildMemberData** member) override;
  bool GetMemberDataPtrByName(const char* name, SGuildMemberData** member);
  bool IsMainPlayer(DWORD pid) override;
  // A guild already at war changes nothing; a war goes into the first free slot, or nowhere when the
  // six are taken. Ending one clears every slot holding it.
  void StartGuildWar(DWORD guildID) override;
  void EndGuildWar(DWORD guildID) override;
  bool IsDoingGuildWar() override;
  // The guild id in an enemy slot; 0 for a slot of 6 or more.
  DWORD GetEnemyGuildID(DWORD slot) const;
  // The guild's own id-to-name pair goes among the names; the board and the names stay, the rest
  // (the building list too) goes.
  void LeaveGuild() override;

  // Keeps one reference to the list (releasing the one before); null keeps none.
  void SetGuildBuildingList(PyObject* list);
  PyObject* GetGuildBuildingList() const { return m_poGuildBuildingList.Get(); }  // borrowed or null

  TGuildInfo& GetGuildInfoRef() override { return m_GuildInfo; }
  SGuildSkillData& GetGuildSkillDataRef() override { return m_GuildSkillData; }
  const TGuildInfo& GetGuildInfoRef() const { return m_GuildInfo; }
  const SGuildSkillData& GetGuildSkillDataRef() const { return m_GuildSkillData; }
  bool GetGradeDataPtr(BYTE grade, SGuildGradeData** data);
  const TGuildBoardCommentDataVector& GetGuildBoardCommentVector() const { return m_GuildBoardCommentVector; }
  DWORD GetMemberCount() const { return static_cast<DWORD>(m_memberOrder.size()); }
  // The member at an index of the sorted order.
  bool GetMemberDataPtr(DWORD index, SGuildMemberData** member);
  DWORD GetGuildMemberLevelSummary() const { return m_dwMemberLevelSummary; }
  DWORD GetGuildMemberLevelAverage() const { return m_dwMemberLevelAverage; }
  DWORD GetGuildExperienceSummary() const { return m_dwMemberExperienceSummary; }

 private:
  void __Initialize();
  void __ClearGuild();  // what leaving and the reset both forget
  void __CalculateLevelAverage();
  // Stores an id-to-name pair unless the names are full and the id is new (traced once).
  void __SetGuildName(DWORD guildID, const char* name);
  // The slot of a new member (a freed one first); the member is placed at the next __PlaceMovedMembers.
  DWORD __AddMember(const SGuildMemberData& member);
  void __MarkMoved(DWORD slot);
  // Puts the members whose grade changed, and the new ones, in their place by grade.
  void __PlaceMovedMembers();

  // A member in the scripts' order: its slot and the grade it was placed by.
  struct SMemberPlace {
    DWORD slot;
    BYTE grade;
  };
  // A member leaving the order to be placed again: its grade now and where it stood.
  struct SMovingMember {
    BYTE grade;
    DWORD at;
    DWORD slot;
  };

  TGuildInfo m_GuildInfo;
  TGradeDataMap m_GradeDataMap;
  // The members keep their slot while they are in the guild (a removed one's slot goes to the next
  // new member), found by PID through the index; the scripts' order is the list of places, sorted by
  // the grade each was placed by. A member whose grade changed since, or a new one, is marked moved
  // until the next member list places it.
  TGuildMemberDataVector m_memberSlots;
  std::vector<DWORD> m_freeMemberSlots;
  std::unordered_map<DWORD, DWORD> m_memberSlotByPID;
  std::vector<SMemberPlace> m_memberOrder;
  std::vector<BYTE> m_memberMoved;  // by slot
  DWORD m_movedMemberCount = 0;
  // Reused by each placement.
  std::vector<SMovingMember> m_movingMembers;
  std::vector<SMemberPlace> m_placedOrder;
  TGuildBoardCommentDataVector m_GuildBoardCommentVector;
  SGuildSkillData m_GuildSkillData;
  TGuildNameMap m_GuildNameMap;
  bool m_isGuildNameRefused = false;
  DWORD m_adwEnemyGuildID[ENEMY_GUILD_SLOT_MAX_COUNT] = {};
  DWORD m_dwMemberLevelSummary = 0;
  DWORD m_dwMemberLevelAverage = 0;
  DWORD m_dwMemberExperienceSummary = 0;
  DWORD m_dwGuildEnable = 0;
  CScriptObjectRef m_poGuildBuildingList;
};
