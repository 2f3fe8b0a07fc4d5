// The Game phase's guild record (header 75): one length-prefixed packet whose sub-header says what
// its payload is. Every payload is checked against the framed packet before it is read: fixed ones
// by their exact size, counted lists by their count. What it says goes to the guild model
// (IAbstractGuild), the characters' guild-war pairs and the game window, and the guild pages are
// flagged for their refresh; the guild's other members reach the messenger (IAbstractMessenger).
#include <cstring>
#include <string>
#include <vector>

#include "AbstractGuild.h"
#include "AbstractMessenger.h"
#include "AbstractPlayer.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"

namespace {

#pragma pack(push, 1)
// Packed, the head takes 1 + 2 + 1 = 4 bytes, so the payload starts at the fifth byte. RecvGuild
// tests the size field against a minimum only; the payload length it works with is what the packet
// still holds after the head.
struct TPacketGCGuildHead {
  BYTE header;
  WORD size;
  BYTE subheader;
};
// The fixed part is 4 + 1 + 1 + 1 + 1 + 4 + 1 = 13 bytes, so a list record takes 13 bytes without
// a name and 38 with one. Because of that varying length, where a record starts is known only once
// the one before it has been read.
struct TPacketGCGuildMemberHead {  // then the name (25) when name_flag is not 0
  DWORD pid;
  BYTE grade;
  BYTE is_general;
  BYTE job;
  BYTE level;
  DWORD offer;
  BYTE name_flag;
};
struct TPacketGCGuildGrade {
  BYTE grade;
  char name[9];
  BYTE auth;
};
struct TPacketGCGuildComment {
  DWORD id;
  char writer[25];
  char text[51];
};
struct TPacketGCGuildInfo {
  WORD member_count;
  WORD max_member_count;
  DWORD guild_id;
  DWORD master_pid;
  DWORD exp;
  BYTE level;
  char name[13];
  // RecvGuild does not use this byte, but it has to stay: it keeps gold at offset 31 and the whole
  // record at 36 bytes.
  BYTE unused;
  DWORD gold;
  BYTE has_land;
};
struct TPacketGCGuildSkill {
  BYTE skill_point;
  BYTE skill_levels[12];
  WORD dragon_power;
  WORD max_dragon_power;
};
struct TPacketGCGuildInvite {
  DWORD guild_id;
  // One byte wider than the 13-byte guild names of the info and name records, so the field sizes
  // are not interchangeable.
  char guild_name[14];
};
struct TPacketGCGuildWar {
  DWORD guild_self;
  DWORD guild_opp;
  BYTE type;
  BYTE war_state;
  DWORD value1;
  DWORD value2;
};
struct TPacketGCGuildName {
  DWORD guild_id;
  char name[13];
};
// Eight bytes per pair. The war lists carry no count, so RecvGuild derives it from the payload: 24
// bytes are three pairs.
struct TPacketGCGuildWarPair {
  DWORD guild_a;
  DWORD guild_b;
};
struct TPacketGCGuildWarPoint {
  DWORD gain_guild_id;
  DWORD opp_guild_id;
  // Signed, unlike the guild ids beside it, so a negative value reaches the window as a negative
  // number.
  int32_t point;
};
#pragma pack(pop)

// These sizes serve as exact payload lengths, as factors in the count checks and as divisors for
// the uncounted lists. A padding byte or a changed field type would make RecvGuild refuse good
// packets or cut lists in the wrong place, so the build stops here instead.
static_assert(sizeof(TPacketGCGuildMemberHead) == 13);
static_assert(sizeof(TPacketGCGuildGrade) == 11);
static_assert(sizeof(TPacketGCGuildComment) == 80);
static_assert(sizeof(TPacketGCGuildInfo) == 36);
static_assert(sizeof(TPacketGCGuildSkill) == 17);
static_assert(sizeof(TPacketGCGuildInvite) == 18);
static_assert(sizeof(TPacketGCGuildWar) == 18);
static_assert(sizeof(TPacketGCGuildName) == 17);
static_assert(sizeof(TPacketGCGuildWarPoint) == 12);

// The order is the wire format: values count up from 0, so LOGIN is 0, MONEY_CHANGE is 20 and
// GC_NUM is 21. An entry put in the middle would renumber those after it; a new one belongs
// directly before GC_NUM, which RecvGuild uses as its upper bound.
enum {
  GUILD_SUBHEADER_GC_LOGIN,
  GUILD_SUBHEADER_GC_LOGOUT,
  GUILD_SUBHEADER_GC_LIST,
  GUILD_SUBHEADER_GC_GRADE,
  GUILD_SUBHEADER_GC_ADD,
  GUILD_SUBHEADER_GC_REMOVE,
  GUILD_SUBHEADER_GC_GRADE_NAME,
  GUILD_SUBHEADER_GC_GRADE_AUTH,
  GUILD_SUBHEADER_GC_INFO,
  GUILD_SUBHEADER_GC_COMMENTS,
  GUILD_SUBHEADER_GC_CHANGE_EXP,
  GUILD_SUBHEADER_GC_CHANGE_MEMBER_GRADE,
  GUILD_SUBHEADER_GC_SKILL_INFO,
  GUILD_SUBHEADER_GC_CHANGE_MEMBER_GENERAL,
  GUILD_SUBHEADER_GC_GUILD_INVITE,
  GUILD_SUBHEADER_GC_WAR,
  GUILD_SUBHEADER_GC_GUILD_NAME,
  GUILD_SUBHEADER_GC_GUILD_WAR_LIST,
  GUILD_SUBHEADER_GC_GUILD_WAR_END_LIST,
  GUILD_SUBHEADER_GC_WAR_POINT,
  GUILD_SUBHEADER_GC_MONEY_CHANGE,
  GUILD_SUBHEADER_GC_NUM,
};

// The values of war_state that RecvGuild acts on. They have gaps, so they are written out; a state
// in between, such as 2, is accepted and has no effect.
enum {
  GUILD_WAR_SEND_DECLARE = 1,
  GUILD_WAR_RECV_DECLARE = 3,
  GUILD_WAR_ON_WAR = 6,
  GUILD_WAR_END = 7,
};

// A grade's name (9 bytes) as the locale formats it within its field: what the field holds before
// and after.
std::string GradeName(const char (&field)[9]) {
  std::string name = NetFieldText(field);
  if (CPythonLocale* locale = CPythonLocale::ms_singleton) locale->FormatString(name);
  // FormatString works on a std::string, which has no limit of its own, so the result is measured
  // against the 9-byte field again.
  return NetFieldText(name.c_str(), sizeof(field));
}

// The exact payload of a fixed sub-header; 0 for the variable ones (2, 3, 9, 16, 17, 18) and the
// ignored one (4).
size_t FixedPayloadSize(BYTE subheader) {
  // This table has to agree with the reads in RecvGuild's cases. A fixed sub-header missing here
  // gets 0 and so loses its size check.
  switch (subheader) {
    case GUILD_SUBHEADER_GC_LOGIN:
    case GUILD_SUBHEADER_GC_LOGOUT:
    case GUILD_SUBHEADER_GC_REMOVE:
    case GUILD_SUBHEADER_GC_MONEY_CHANGE:
      return 4;
    case GUILD_SUBHEADER_GC_GRADE_NAME:
      // One grade byte and the 9-byte name.
      return 10;
    case GUILD_SUBHEADER_GC_GRADE_AUTH:
      return 2;
    case GUILD_SUBHEADER_GC_INFO:
      return sizeof(TPacketGCGuildInfo);
    case GUILD_SUBHEADER_GC_CHANGE_EXP:
    case GUILD_SUBHEADER_GC_CHANGE_MEMBER_GRADE:
    case GUILD_SUBHEADER_GC_CHANGE_MEMBER_GENERAL:
      // One DWORD and one BYTE, though not in the same order: CHANGE_EXP has the byte first, the
      // two member changes have the pid first.
      return 5;
    case GUILD_SUBHEADER_GC_SKILL_INFO:
      return sizeof(TPacketGCGuildSkill);
    case GUILD_SUBHEADER_GC_GUILD_INVITE:
      return sizeof(TPacketGCGuildInvite);
    case GUILD_SUBHEADER_GC_WAR:
      return sizeof(TPacketGCGuildWar);
    case GUILD_SUBHEADER_GC_WAR_POINT:
      return sizeof(TPacketGCGuildWarPoint);
    default:
      // Zero means "no fixed size", and RecvGuild then skips the comparison; the list cases watch
      // their own lengths.
      return 0;
  }
}

// The messenger lists the guild's other members: never the main character, never a nameless one
// (a member the guild model does not know by name has no row to show).
bool IsMessengerGuildName(const std::string& name) {
  if (name.empty()) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const char* own = player ? player->GetName() : nullptr;
  // With no player, or a player without a name, nothing can be recognised as the main character,
  // so every name that is not empty passes.
  return !own || name != own;
}

}  // namespace

// Returns false when a record is cut short or its size does not fit, and true when it was handled
// or deliberately ignored. A missing guild, messenger or character singleton is no failure: the
// payload is still read and only the step that needs the singleton is left out.
bool CPythonNetworkStream::RecvGuild() {
  TPacketGCGuildHead head;
  if (!m_kPacket.Read(&head)) return false;
  // The smallest size accepted is 4, the length of the head itself.
  if (head.size <= 3) {
    TraceError("RecvGuild: invalid packet size %u for subheader %u", head.size, head.subheader);
    return false;
  }
  // The payload is what the framed packet holds behind the head.
  const size_t payload = static_cast<size_t>(m_kPacket.GetRemaining());
  const BYTE sub = head.subheader;
  IAbstractGuild* guild = IAbstractGuild::ms_singleton;
  // This return comes before the size check, so sub-header 4 and values from 21 upwards are
  // accepted whatever their payload length.
  if (sub == GUILD_SUBHEADER_GC_ADD || sub >= GUILD_SUBHEADER_GC_NUM) return true;  // consumed whole
  // The match must be exact: a LOGIN with 5 payload bytes is refused just like one with 3. The
  // fixed cases below can therefore read their fields knowing that nothing is left over.
  if (const size_t expected = FixedPayloadSize(sub); expected != 0 && payload != expected) {
    TraceError("RecvGuild: invalid payload size %zu (expected %zu) for subheader %u", payload, expected, sub);
    return false;
  }

  switch (sub) {
    case GUILD_SUBHEADER_GC_LOGIN:
    case GUILD_SUBHEADER_GC_LOGOUT: {
      DWORD pid;
      if (!m_kPacket.Read(&pid)) return false;
      IAbstractGuild::SGuildMemberData* member = nullptr;
      IAbstractMessenger* messenger = IAbstractMessenger::ms_singleton;
      // A pid the guild does not know is no error: there is no name to show, so the record counts
      // as handled.
      if (!messenger || !guild || !guild->GetMemberDataPtrByPID(pid, &member)) return true;
      // A copy, so the text no longer depends on the guild's own record while the messenger works
      // with it.
      const std::string name = member->strName;
      if (!IsMessengerGuildName(name)) return true;
      if (sub == GUILD_SUBHEADER_GC_LOGIN)
        messenger->LoginGuildMember(name.c_str());
      else
        messenger->LogoutGuildMember(name.c_str());
      return true;
    }
    case GUILD_SUBHEADER_GC_LIST: {
      // The whole list is read first, so the guild takes it at once: sorted and summed once.
      std::vector<IAbstractGuild::SGuildMemberData> members;
      // An upper bound, reckoned with the shortest record: ten named members take 380 bytes and
      // reserve room for 29.
      members.reserve(payload / sizeof(TPacketGCGuildMemberHead));
      // A record cut short ends the loop without discarding the ones before it. They are still
      // registered and shown, and the failure is reported afterwards.
      bool whole = true;
      while (m_kPacket.GetRemaining() > 0) {
        TPacketGCGuildMemberHead member;
        if (!m_kPacket.Read(&member)) {
          whole = false;
          break;
        }
        IAbstractGuild::SGuildMemberData data;
        // Without the flag the next record starts right here; reading a name regardless would
        // shift every record after it.
        if (member.name_flag) {
          char field[CHARACTER_NAME_MAX_LEN + 1];
          if (!m_kPacket.Read(&field)) {
            // The incomplete member is dropped, since the loop ends before push_back.
            whole = false;
            break;
          }
          data.strName = NetFieldText(field);
        }
        data.dwPID = member.pid;
        data.byGrade = member.grade;
        data.byJob = member.job;
        data.byLevel = member.level;
        data.byGeneralFlag = member.is_general;
        data.dwOffer = member.offer;
        members.push_back(std::move(data));
      }
      // A nameless record comes back with the name of the member the guild knows.
      if (guild) guild->RegisterMemberList(members);
      // This loop has to follow RegisterMemberList: before it, the nameless records would still be
      // empty and IsMessengerGuildName would turn them away.
      for (const IAbstractGuild::SGuildMemberData& member : members) {
        // Names from the packet are already bounded by their field; the cut holds a name supplied
        // by the guild to the same limit.
        const std::string name = member.strName.substr(0, CHARACTER_NAME_MAX_LEN);
        if (IAbstractMessenger* messenger = IAbstractMessenger::ms_singleton; messenger && IsMessengerGuildName(name))
          messenger->AppendGuildMember(name.c_str());
        // Outside the messenger's filter, so the main character's name is passed on here too.
        __RefreshTargetBoardByName(name.c_str());
      }
      // Members read before the cut have been handed on by now, but a list cut short raises none
      // of the refresh flags below.
      if (!whole) return false;
      __RaiseRefresh(REFRESH_GUILD_MEMBER_PAGE);
      __RaiseRefresh(REFRESH_MESSENGER);
      __RaiseRefresh(REFRESH_GUILD_INFO_PAGE);
      __RaiseRefresh(REFRESH_CHARACTER);
      return true;
    }
    case GUILD_SUBHEADER_GC_GRADE: {
      BYTE count;
      if (!m_kPacket.Read(&count)) return false;
      // The count byte is already read, hence payload - 1, which cannot wrap because that read
      // needed at least one byte. Fifteen grades need 165 bytes: a payload of 166 passes, one of
      // 165 is refused. Surplus bytes are tolerated.
      if (static_cast<size_t>(count) * sizeof(TPacketGCGuildGrade) > payload - 1) {
        TraceError("RecvGuild: %u grades do not fit a payload of %zu bytes", count, payload);
        return false;
      }
      for (int i = 0; i < count; ++i) {
        TPacketGCGuildGrade grade;
        if (!m_kPacket.Read(&grade)) return false;
        // The record is read even without a guild model, so the loop keeps its place in the
        // packet.
        if (guild) {
          const std::string name = GradeName(grade.name);
          guild->SetGradeData(grade.grade, IAbstractGuild::SGuildGradeData(grade.auth, name.c_str()));
        }
      }
      __RaiseRefresh(REFRESH_GUILD_GRADE_PAGE);
      __RaiseRefresh(REFRESH_GUILD_MEMBER_GRADE_LIST);
      return true;
    }
    case GUILD_SUBHEADER_GC_REMOVE: {
      DWORD pid;
      if (!m_kPacket.Read(&pid)) return false;
      // Without a guild model the main player cannot be recognised, so the record takes the other
      // branch, where only the refreshes remain to be done.
      if (guild && guild->IsMainPlayer(pid)) {
        // The player left: the guild, its id on the account's slots and the mark upload value go.
        guild->LeaveGuild();
        __CallWindow(PHASE_WINDOW_GAME, "DeleteGuild", "()");
        if (IAbstractMessenger* messenger = IAbstractMessenger::ms_singleton) messenger->RemoveAllGuildMember();
        __SetGuildID(0);
        m_qwMarkUploadValue = 0;
        __RaiseRefresh(REFRESH_MESSENGER);
        __RefreshTargetBoard();
        __RaiseRefresh(REFRESH_CHARACTER);
      } else {
        // The name is fetched before RemoveMember, because the messenger and the target board go
        // by name while the packet gives only a pid. For an unknown pid it stays empty and the
        // messenger is left alone.
        std::string name;
        IAbstractGuild::SGuildMemberData* member = nullptr;
        if (guild && guild->GetMemberDataPtrByPID(pid, &member)) name = member->strName;
        IAbstractMessenger* messenger = IAbstractMessenger::ms_singleton;
        if (messenger && IsMessengerGuildName(name)) messenger->RemoveGuildMember(name.c_str());
        if (guild) guild->RemoveMember(pid);
        __RefreshTargetBoardByName(name.c_str());
        __RaiseRefresh(REFRESH_GUILD_MEMBER_PAGE);
      }
      Tracef(" <Remove> %u\n", pid);
      return true;
    }
    case GUILD_SUBHEADER_GC_GRADE_NAME: {
      BYTE grade;
      char name[9];
      if (!m_kPacket.Read(&grade) || !m_kPacket.Read(&name)) return false;
      // Passed through the same GradeName as the full grade list, so a grade reads the same
      // whichever record brought its name.
      const std::string text = GradeName(name);
      if (guild) guild->SetGradeName(grade, text.c_str());
      __CallWindow(PHASE_WINDOW_GAME, "RefreshGuildGrade", "()");
      // Only the traced text goes through Printable; the guild model received it unchanged.
      Tracef(" <Change Grade Name> %u, %s\n", grade, nerim::updater::Printable(text).c_str());
      __RaiseRefresh(REFRESH_GUILD_GRADE_PAGE);
      __RaiseRefresh(REFRESH_GUILD_MEMBER_GRADE_LIST);
      return true;
    }
    case GUILD_SUBHEADER_GC_GRADE_AUTH: {
      BYTE grade, auth;
      // The || fixes the order of the reads: the grade first, then its authority, as they lie in
      // the packet.
      if (!m_kPacket.Read(&grade) || !m_kPacket.Read(&auth)) return false;
      if (guild) guild->SetGradeAuthority(grade, auth);
      __CallWindow(PHASE_WINDOW_GAME, "RefreshGuildGrade", "()");
      Tracef(" <Change Grade Authority> %u, %u\n", grade, auth);
      __RaiseRefresh(REFRESH_GUILD_GRADE_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_INFO: {
      TPacketGCGuildInfo info;
      if (!m_kPacket.Read(&info)) return false;
      if (guild) {
        guild->EnableGuild();
        // A reference into the model's own record, so the assignments below take effect at once,
        // without a setter.
        IAbstractGuild::TGuildInfo& record = guild->GetGuildInfoRef();
        record.dwGuildID = info.guild_id;
        // The guild's name keeps all 13 bytes of its field: a full one is a whole name.
        std::memset(record.szGuildName, 0, sizeof(record.szGuildName));
        // Only the text is copied, at most 13 bytes. The memset before it keeps the end of a
        // longer earlier name from showing behind a shorter one.
        std::memcpy(record.szGuildName, info.name, NetFieldLength(info.name, sizeof(info.name)));
        record.dwMasterPID = info.master_pid;
        record.dwGuildLevel = info.level;
        record.dwCurrentExperience = info.exp;
        record.dwCurrentMemberCount = info.member_count;
        record.dwMaxMemberCount = info.max_member_count;
        record.dwGuildMoney = info.gold;
        record.bHasLand = info.has_land;
      }
      __RaiseRefresh(REFRESH_GUILD_INFO_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_COMMENTS: {
      BYTE count;
      if (!m_kPacket.Read(&count)) return false;
      // The same check as for the grades, with 80-byte records: 12 comments need a payload of 961
      // bytes, the count byte included.
      if (static_cast<size_t>(count) * sizeof(TPacketGCGuildComment) > payload - 1) {
        TraceError("RecvGuild: %u comments do not fit a payload of %zu bytes", count, payload);
        return false;
      }
      // Cleared only after the count has passed, so a refused packet leaves the old comments in
      // place, while a count of 0 empties the board.
      if (guild) guild->ClearComment();
      for (int i = 0; i < count; ++i) {
        TPacketGCGuildComment comment;
        if (!m_kPacket.Read(&comment)) return false;
        const std::string writer = NetFieldText(comment.writer);
        const std::string text = NetFieldText(comment.text);
        if (guild) guild->RegisterComment(comment.id, writer.c_str(), text.c_str());
      }
      __RaiseRefresh(REFRESH_GUILD_BOARD_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_CHANGE_EXP: {
      // Here the level comes before the experience, the reverse of TPacketGCGuildInfo, so the two
      // reads cannot be swapped.
      BYTE level;
      DWORD exp;
      if (!m_kPacket.Read(&level) || !m_kPacket.Read(&exp)) return false;
      if (guild) guild->SetGuildEXP(level, exp);
      Tracef(" <ChangeEXP> %u, %u\n", level, exp);
      __RaiseRefresh(REFRESH_GUILD_INFO_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_CHANGE_MEMBER_GRADE: {
      DWORD pid;
      BYTE grade;
      if (!m_kPacket.Read(&pid) || !m_kPacket.Read(&grade)) return false;
      if (guild) guild->ChangeGuildMemberGrade(pid, grade);
      Tracef(" <ChangeMemberGrade> %u, %u\n", pid, grade);
      __RaiseRefresh(REFRESH_GUILD_MEMBER_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_SKILL_INFO: {
      TPacketGCGuildSkill skill;
      if (!m_kPacket.Read(&skill)) return false;
      if (guild) {
        IAbstractGuild::SGuildSkillData& record = guild->GetGuildSkillDataRef();
        record.bySkillPoint = skill.skill_point;
        // The copy is sized by the model's array, which therefore must not be larger than the 12
        // bytes of skill_levels.
        std::memcpy(record.bySkillLevel, skill.skill_levels, sizeof(record.bySkillLevel));
        // What the packet calls dragon power is kept by the model as guild points.
        record.wGuildPoint = skill.dragon_power;
        record.wMaxGuildPoint = skill.max_dragon_power;
      }
      Tracef(" <SkillInfo> %u / %u, %u\n", skill.skill_point, skill.dragon_power, skill.max_dragon_power);
      __RaiseRefresh(REFRESH_GUILD_SKILL_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_CHANGE_MEMBER_GENERAL: {
      DWORD pid;
      BYTE flag;
      if (!m_kPacket.Read(&pid) || !m_kPacket.Read(&flag)) return false;
      if (guild) guild->ChangeGuildMemberGeneralFlag(pid, flag);
      Tracef(" <ChangeMemberGeneralFlag> %u, %u\n", pid, flag);
      __RaiseRefresh(REFRESH_GUILD_MEMBER_PAGE);
      return true;
    }
    case GUILD_SUBHEADER_GC_GUILD_INVITE: {
      TPacketGCGuildInvite invite;
      if (!m_kPacket.Read(&invite)) return false;
      const std::string name = NetFieldText(invite.guild_name);
      // The guild model is not touched by an invitation; the id and the name go only to the
      // window.
      __CallWindow(PHASE_WINDOW_GAME, "RecvGuildInviteQuestion", "(is)", invite.guild_id, name.c_str());
      Tracef(" <Guild Invite> %u, %s\n", invite.guild_id, nerim::updater::Printable(name).c_str());
      return true;
    }
    case GUILD_SUBHEADER_GC_WAR: {
      TPacketGCGuildWar war;
      if (!m_kPacket.Read(&war)) return false;
      switch (war.war_state) {
        case GUILD_WAR_SEND_DECLARE:
          Tracef(" >> GUILD_SUBHEADER_GC_WAR : GUILD_WAR_SEND_DECLARE\n");
          // Declaring a war changes nothing in the guild model, whichever side declares; only the
          // start and the end of a war do.
          __CallWindow(PHASE_WINDOW_GAME, "BINARY_GuildWar_OnSendDeclare", "(i)", war.guild_opp);
          break;
        case GUILD_WAR_RECV_DECLARE:
          Tracef(" >> GUILD_SUBHEADER_GC_WAR : GUILD_WAR_RECV_DECLARE\n");
          __CallWindow(PHASE_WINDOW_GAME, "BINARY_GuildWar_OnRecvDeclare", "(iiii)", war.guild_opp, war.type,
                       war.value1, war.value2);
          break;
        case GUILD_WAR_ON_WAR:
          Tracef(" >> GUILD_SUBHEADER_GC_WAR : GUILD_WAR_ON_WAR : %u, %u\n", war.guild_self, war.guild_opp);
          __CallWindow(PHASE_WINDOW_GAME, "BINARY_GuildWar_OnStart", "(ii)", war.guild_self, war.guild_opp);
          // The window is told before the model, as at the war's end, and it is told even when
          // there is no guild model.
          if (guild) guild->StartGuildWar(war.guild_opp);
          break;
        case GUILD_WAR_END:
          Tracef(" >> GUILD_SUBHEADER_GC_WAR : GUILD_WAR_END\n");
          __CallWindow(PHASE_WINDOW_GAME, "BINARY_GuildWar_OnEnd", "(ii)", war.guild_self, war.guild_opp);
          if (guild) guild->EndGuildWar(war.guild_opp);
          break;
        default:
          break;
      }
      return true;
    }
    case GUILD_SUBHEADER_GC_GUILD_NAME: {
      // Whole entries only; a remainder is skipped with the packet.
      for (size_t i = 0; i < payload / sizeof(TPacketGCGuildName); ++i) {
        // The loop bound counts whole entries of 17 bytes: a payload of 40 gives two entries and
        // leaves 6 bytes unread.
        TPacketGCGuildName entry;
        if (!m_kPacket.Read(&entry)) return false;
        // A guild's name keeps all 13 bytes of its field, as the guild's own record does.
        const std::string name(entry.name, NetFieldLength(entry.name, sizeof(entry.name)));
        if (guild) guild->RegisterGuildName(entry.guild_id, name.c_str());
      }
      return true;
    }
    case GUILD_SUBHEADER_GC_GUILD_WAR_LIST:
    case GUILD_SUBHEADER_GC_GUILD_WAR_END_LIST: {
      // Every pair first, then the name tags of the guilds named, each character's once: a tag
      // depends only on the pairs of its own guild, all in place by then.
      IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
      // Integer division drops an incomplete pair at the end: 20 bytes give two pairs.
      const size_t count = payload / sizeof(TPacketGCGuildWarPair);
      std::vector<DWORD> guilds;
      // Each pair adds two guild ids, so the vector does not have to grow in the loop.
      guilds.reserve(2 * count);
      bool whole = true;
      for (size_t i = 0; i < count; ++i) {
        TPacketGCGuildWarPair pair;
        if (!m_kPacket.Read(&pair)) {
          whole = false;
          break;
        }
        // Both lists have the same layout; the sub-header alone decides whether a pair is inserted
        // or removed.
        if (sub == GUILD_SUBHEADER_GC_GUILD_WAR_LIST) {
          Tracef(" >> GulidWarList [%u vs %u]\n", pair.guild_a, pair.guild_b);
          if (characters) characters->InsertGVGKey(pair.guild_a, pair.guild_b);
        } else {
          Tracef(" >> GulidWarEndList [%u vs %u]\n", pair.guild_a, pair.guild_b);
          if (characters) characters->RemoveGVGKey(pair.guild_a, pair.guild_b);
        }
        // Duplicates are left in: guild 5 at war with 7 and 9 gives 5, 7, 5, 9.
        guilds.push_back(pair.guild_a);
        guilds.push_back(pair.guild_b);
      }
      // Runs even if a read failed, so pairs already inserted or removed still reach the name tags
      // before the failure is returned.
      if (characters && !guilds.empty()) characters->ChangeGVGList(guilds);
      return whole;
    }
    case GUILD_SUBHEADER_GC_WAR_POINT: {
      TPacketGCGuildWarPoint point;
      if (!m_kPacket.Read(&point)) return false;
      // The score goes straight to the window; the guild model keeps no part of it here.
      __CallWindow(PHASE_WINDOW_GAME, "BINARY_GuildWar_OnRecvPoint", "(iii)", point.gain_guild_id,
                   point.opp_guild_id, point.point);
      return true;
    }
    case GUILD_SUBHEADER_GC_MONEY_CHANGE: {
      DWORD money;
      if (!m_kPacket.Read(&money)) return false;
      if (guild) guild->SetGuildMoney(money);
      __RaiseRefresh(REFRESH_GUILD_INFO_PAGE);
      Tracef(" >> Guild Money Change : %u\n", money);
      return true;
    }
    default:
      return true;
  }
}
