#pragma once

// The guild as the game connection and the local player reach it (the communication and HUD
// subsystem's guild model implements it and registers itself by being constructed): the guild
// packets' records and what they change (members, grades, board, skills, wars, other guilds' names),
// whether the player's guild is at war (skills only for guild wars) and a guild's name. While none
// is registered the records are read and dropped, no guild is at war and no guild has a name.

#include <windows.h>

#include <string>
#include <vector>

#include "Singleton.h"

class IAbstractGuild : public TAbstractSingleton<IAbstractGuild> {
 public:
  enum {
    GUILD_SKILL_MAX_NUM = 12,
    ENEMY_GUILD_SLOT_MAX_COUNT = 6,
    GUILD_NAME_MAX_LEN = 13,  // the guild's own name is kept with at most this many characters
  };

  // The guild's own record (all unsigned 32-bit but the name, which is NUL-terminated).
  struct SGuildInfo {
    DWORD dwGuildID = 0;
    char szGuildName[GUILD_NAME_MAX_LEN + 1] = {};
    DWORD dwMasterPID = 0;
    DWORD dwGuildLevel = 0;
    DWORD dwCurrentExperience = 0;
    DWORD dwCurrentMemberCount = 0;
    DWORD dwMaxMemberCount = 0;
    DWORD dwGuildMoney = 0;
    DWORD bHasLand = 0;
  };
  typedef SGuildInfo TGuildInfo;

  // A grade: its authority bits and its name.
  struct SGuildGradeData {
    SGuildGradeData() = default;
    SGuildGradeData(BYTE authorityFlag, const char* name) : byAuthorityFlag(authorityFlag), strName(name) {}
    BYTE byAuthorityFlag = 0;
    std::string strName;
  };

  // A member, in the order the module's GetMemberData answers it.
  struct SGuildMemberData {
    DWORD dwPID = 0;
    std::string strName;
    BYTE byGrade = 0;
    BYTE byJob = 0;
    BYTE byLevel = 0;
    BYTE byGeneralFlag = 0;
    DWORD dwOffer = 0;
  };

  struct SGuildSkillData {
    BYTE bySkillPoint = 0;
    BYTE bySkillLevel[GUILD_SKILL_MAX_NUM] = {};
    WORD wGuildPoint = 0;
    WORD wMaxGuildPoint = 0;
  };

  IAbstractGuild() = default;
  ~IAbstractGuild() override = default;

  // ---- what the local player and the connection read
  // Any enemy guild slot in use.
  virtual bool IsDoingGuildWar() = 0;
  // The name of a guild by its id; false when the guild is not known.
  virtual bool GetGuildName(DWORD guildID, std::string* name) = 0;
  // The first member with the PID; false when there is none.
  virtual bool GetMemberDataPtrByPID(DWORD pid, SGuildMemberData** member) = 0;
  // A member with the PID exists and bears the main player's name.
  virtual bool IsMainPlayer(DWORD pid) = 0;

  // ---- what the guild packets change
  virtual void EnableGuild() = 0;
  virtual TGuildInfo& GetGuildInfoRef() = 0;
  virtual SGuildSkillData& GetGuildSkillDataRef() = 0;
  virtual void SetGuildMoney(DWORD money) = 0;
  virtual void SetGuildEXP(BYTE level, DWORD experience) = 0;
  virtual void SetGradeData(BYTE grade, const SGuildGradeData& data) = 0;
  // Change an existing grade; an unknown one is ignored.
  virtual void SetGradeName(BYTE grade, const char* name) = 0;
  virtual void SetGradeAuthority(BYTE grade, BYTE authority) = 0;
  virtual void ClearComment() = 0;
  virtual void RegisterComment(DWORD id, const char* writer, const char* text) = 0;
  // Adds the member, or updates the one with its PID; then the summaries and the order by grade.
  virtual void RegisterMember(SGuildMemberData& member) = 0;
  // A member list's records in order, each as RegisterMember takes it, the summaries made and the
  // members sorted once after the last. On return the list holds the records the guild took, each
  // nameless one with the name of the member it updated.
  virtual void RegisterMemberList(std::vector<SGuildMemberData>& members) = 0;
  virtual void ChangeGuildMemberGrade(DWORD pid, BYTE grade) = 0;
  virtual void ChangeGuildMemberGeneralFlag(DWORD pid, BYTE flag) = 0;
  virtual void RemoveMember(DWORD pid) = 0;
  virtual void RegisterGuildName(DWORD guildID, const char* name) = 0;
  virtual void StartGuildWar(DWORD guildID) = 0;
  virtual void EndGuildWar(DWORD guildID) = 0;
  // The player left the guild: everything of it goes but the board and its name among the names.
  virtual void LeaveGuild() = 0;
};
