// Requests of the messenger, the party and the guild.
#include <cstring>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"

// ---- messenger ----

bool CPythonNetworkStream::SendMessengerAddByVIDPacket(DWORD vid) {
  // The usual course of a request here: fill a fixed record, queue it with __SendRecord, trace it,
  // then finish with SendSequence. The trace shows that the record was accepted; the method can
  // still return false if SendSequence fails afterwards.
  TPacketCGMessengerAddByVID packet;
  packet.header = HEADER_CG_MESSENGER;
  packet.subheader = MESSENGER_SUBHEADER_CG_ADD_BY_VID;
  packet.vid = vid;
  if (!__SendRecord(packet)) return false;
  Tracef(" << SendMessengerAddByVIDPacket : %u\n", vid);
  return SendSequence();
}

// Shares its record type with the remove request; the sub-header decides whether the name is added
// or removed.
bool CPythonNetworkStream::SendMessengerAddByNamePacket(const char* name) {
  TPacketCGMessengerName packet;
  packet.header = HEADER_CG_MESSENGER;
  packet.subheader = MESSENGER_SUBHEADER_CG_ADD_BY_NAME;
  NetCopyText(packet.name, sizeof(packet.name), name, MESSENGER_NAME_MAX_LEN);
  if (!__SendRecord(packet)) return false;
  // Logs the copy in the packet, so the line shows the text that was sent rather than the
  // argument.
  Tracef(" << SendMessengerAddByNamePacket : %s\n", packet.name);
  return SendSequence();
}

// The two strings have different uses: key goes to the server, while name never leaves the client
// and serves only to refresh the target board.
bool CPythonNetworkStream::SendMessengerRemovePacket(const char* key, const char* name) {
  TPacketCGMessengerName packet;
  packet.header = HEADER_CG_MESSENGER;
  packet.subheader = MESSENGER_SUBHEADER_CG_REMOVE;
  NetCopyText(packet.name, sizeof(packet.name), key, MESSENGER_NAME_MAX_LEN);
  if (!__SendRecord(packet)) return false;
  Tracef(" << SendMessengerRemovePacket : %s\n", packet.name);
  // Reached only once the record is accepted. It runs before SendSequence, so the board is
  // refreshed even if that last step fails.
  __RefreshTargetBoardByName(name);
  return SendSequence();
}

// ---- party ----

bool CPythonNetworkStream::SendPartyInvitePacket(DWORD vid) {
  TPacketCGPartyInvite packet;
  packet.header = HEADER_CG_PARTY_INVITE;
  packet.vid = vid;
  // Unlike the messenger requests, the party ones also trace a refused record, with the arguments
  // that were lost.
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::SendPartyInvitePacket [%ud] - PACKET SEND ERROR\n", vid);
    return false;
  }
  Tracef(" << SendPartyInvitePacket : %d\n", vid);
  return SendSequence();
}

bool CPythonNetworkStream::SendPartyInviteAnswerPacket(DWORD leaderVID, BYTE answer) {
  TPacketCGPartyInviteAnswer packet;
  packet.header = HEADER_CG_PARTY_INVITE_ANSWER;
  // The leader's VID is stored as it comes, although the field is named leader_pid; no conversion
  // takes place here.
  packet.leader_pid = leaderVID;
  packet.accept = answer;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::SendPartyInviteAnswerPacket [%u %u] - PACKET SEND ERROR\n", leaderVID,
           answer);
    return false;
  }
  Tracef(" << SendPartyInviteAnswerPacket : %d, %d\n", leaderVID, answer);
  return SendSequence();
}

bool CPythonNetworkStream::SendPartyRemovePacket(DWORD pid) {
  // A removal outside the "Game" phase reports false, whereas the shop's close requests report
  // true in the same situation. Callers cannot treat the two alike.
  if (m_strPhase != "Game") return false;
  // Borrows the invite record, as both requests are a header and one 32-bit value. The header
  // marks it as a removal, and the vid field carries the player's pid.
  TPacketCGPartyInvite packet;
  packet.header = HEADER_CG_PARTY_REMOVE;
  packet.vid = pid;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::SendPartyRemovePacket [%u] - PACKET SEND ERROR\n", pid);
    return false;
  }
  Tracef(" << SendPartyRemovePacket : %d\n", pid);
  return SendSequence();
}

// State and flag are separate bytes that pass through unchecked; which combinations are valid is
// not decided here.
bool CPythonNetworkStream::SendPartySetStatePacket(DWORD pid, BYTE state, BYTE flag) {
  TPacketCGPartySetState packet;
  packet.header = HEADER_CG_PARTY_SET_STATE;
  packet.pid = pid;
  packet.byState = state;
  packet.byFlag = flag;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::SendPartySetStatePacket [%u %u %u] - PACKET SEND ERROR\n", pid, state,
           flag);
    return false;
  }
  Tracef(" << SendPartySetStatePacket : %d, %d, %d\n", pid, state, flag);
  return SendSequence();
}

// The trace prints the skill first and the target second, in the same order as the parameters.
bool CPythonNetworkStream::SendPartyUseSkillPacket(BYTE skill, DWORD vid) {
  TPacketCGPartyUseSkill packet;
  packet.header = HEADER_CG_PARTY_USE_SKILL;
  packet.bySkillIndex = skill;
  packet.vid = vid;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::SendPartyUseSkillPacket [%u %u] - PACKET SEND ERROR\n", skill, vid);
    return false;
  }
  Tracef(" << SendPartyUseSkillPacket : %d, %d\n", skill, vid);
  return SendSequence();
}

bool CPythonNetworkStream::SendPartyParameterPacket(BYTE mode) {
  TPacketCGPartyParameter packet;
  packet.header = HEADER_CG_PARTY_PARAMETER;
  // The mode is forwarded as given, with no range check and no change to local party state.
  packet.bDistributeMode = mode;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::SendPartyParameterPacket [%u] - PACKET SEND ERROR\n", mode);
    return false;
  }
  Tracef(" << SendPartyParameterPacket : %d\n", mode);
  return SendSequence();
}

// ---- guild ----

bool CPythonNetworkStream::__SendGuildU32(BYTE subheader, DWORD value) {
  // Common body of the guild requests that carry one 32-bit value. SendSequence is already done
  // when it returns, so callers must not call it again; they only add their own trace after a true
  // result.
  TPacketCGGuildU32 packet;
  packet.head.byHeader = HEADER_CG_GUILD;
  packet.head.bySubHeader = subheader;
  packet.value = value;
  if (!__SendRecord(packet)) return false;
  return SendSequence();
}

// The same with one extra byte, which callers use for a grade, a general flag or an invitation
// answer.
bool CPythonNetworkStream::__SendGuildU32U8(BYTE subheader, DWORD value, BYTE flag) {
  TPacketCGGuildU32U8 packet;
  packet.head.byHeader = HEADER_CG_GUILD;
  packet.head.bySubHeader = subheader;
  packet.value = value;
  packet.flag = flag;
  if (!__SendRecord(packet)) return false;
  return SendSequence();
}

// The trace is written only after both the record and the sequence succeeded, because the helper
// does both. Requests that build their own record trace between the two steps.
bool CPythonNetworkStream::SendGuildAddMemberPacket(DWORD vid) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_ADD_MEMBER, vid)) return false;
  Tracef(" SendGuildAddMemberPacket %d\n", vid);
  return true;
}

bool CPythonNetworkStream::SendGuildRemoveMemberPacket(DWORD pid) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_REMOVE_MEMBER, pid)) return false;
  Tracef(" SendGuildRemoveMemberPacket %d\n", pid);
  return true;
}

bool CPythonNetworkStream::SendGuildChangeGradeNamePacket(BYTE grade, const char* name) {
  TPacketCGGuildGradeName packet;
  packet.head.byHeader = HEADER_CG_GUILD;
  packet.head.bySubHeader = GUILD_SUBHEADER_CG_CHANGE_GRADE_NAME;
  packet.grade = grade;
  // The grade name is limited to GUILD_GRADE_NAME_MAX_LEN characters, and the trace below prints
  // this copy.
  NetCopyText(packet.name, sizeof(packet.name), name, GUILD_GRADE_NAME_MAX_LEN);
  if (!__SendRecord(packet)) return false;
  Tracef(" SendGuildChangeGradeNamePacket %d, %s\n", grade, packet.name);
  return SendSequence();
}

// Grade and authority are both bytes, so swapped arguments would compile; the order is grade
// first.
bool CPythonNetworkStream::SendGuildChangeGradeAuthorityPacket(BYTE grade, BYTE authority) {
  TPacketCGGuildGradeAuthority packet;
  packet.head.byHeader = HEADER_CG_GUILD;
  packet.head.bySubHeader = GUILD_SUBHEADER_CG_CHANGE_GRADE_AUTHORITY;
  packet.grade = grade;
  packet.authority = authority;
  if (!__SendRecord(packet)) return false;
  Tracef(" SendGuildChangeGradeAuthorityPacket %d, %d\n", grade, authority);
  return SendSequence();
}

bool CPythonNetworkStream::SendGuildOfferPacket(DWORD experience) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_OFFER, experience)) return false;
  Tracef(" SendGuildOfferPacket %d\n", experience);
  return true;
}

bool CPythonNetworkStream::SendGuildPostCommentPacket(const char* comment) {
  // A null comment is refused without a log line; an empty one is accepted and sent as a lone NUL
  // with length byte 1.
  if (!comment) return false;
  // Looking one character past the limit is enough to tell a text of exactly the limit, which
  // passes, from a longer one, without scanning the rest.
  const size_t length = strnlen(comment, GUILD_COMMENT_MAX_LEN + 1);
  if (length > GUILD_COMMENT_MAX_LEN) {
    TraceError("SendGuildPostCommentPacket: comment too long (length > %d)", GUILD_COMMENT_MAX_LEN);
    return false;
  }
  // Head, length byte (with the NUL), text and NUL: one record, queued whole.
  char buffer[sizeof(TPacketCGGuild) + 1 + GUILD_COMMENT_MAX_LEN + 1];
  TPacketCGGuild head;
  head.byHeader = HEADER_CG_GUILD;
  head.bySubHeader = GUILD_SUBHEADER_CG_POST_COMMENT;
  std::memcpy(buffer, &head, sizeof(head));
  // The length byte counts the terminator: "hello" has length 5 and writes 6.
  // GUILD_COMMENT_MAX_LEN + 1 must therefore fit in one byte.
  buffer[sizeof(head)] = static_cast<char>(length + 1);
  // Copies the characters alone; the terminator is written separately at the next free position.
  std::memcpy(buffer + sizeof(head) + 1, comment, length);
  buffer[sizeof(head) + 1 + length] = '\0';
  // Sends only the used part of the buffer. For "hello" that is the head plus 7 bytes: one for the
  // length, five of text and the NUL.
  if (!Send(static_cast<int>(sizeof(head) + 1 + length + 1), buffer)) return false;
  Tracef(" SendGuildPostCommentPacket %d, %s\n", static_cast<int>(length), comment);
  return SendSequence();
}

bool CPythonNetworkStream::SendGuildDeleteCommentPacket(DWORD index) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_DELETE_COMMENT, index)) return false;
  Tracef(" SendGuildDeleteCommentPacket %d\n", index);
  return true;
}

bool CPythonNetworkStream::SendGuildRefreshCommentsPacket(DWORD highIndex) {
  // At most one refresh a second; the first of the run always goes.
  const DWORD now = timeGetTime();
  // A separate flag marks the first call, since any tick value could be a real time. Setting the
  // stamp 1001 ms back makes the difference below 1001, which passes the 1000 ms limit.
  if (!m_isCommentRefreshTimeSet) {
    m_dwLastCommentRefreshTime = now - 1001;
    m_isCommentRefreshTimeSet = true;
  }
  // Unsigned subtraction stays right when the millisecond counter wraps: a last time of 4294967290
  // and a now of 494 give 500, which is still too early. A skipped refresh returns true, so the
  // caller cannot tell it from a sent one.
  if (now - m_dwLastCommentRefreshTime < 1000) return true;
  // Stamped before the send, so a failed attempt also uses up its second and a retry has to wait.
  m_dwLastCommentRefreshTime = now;

  TPacketCGGuild packet;
  packet.byHeader = HEADER_CG_GUILD;
  packet.bySubHeader = GUILD_SUBHEADER_CG_REFRESH_COMMENT;
  if (!__SendRecord(packet)) return false;
  // highIndex appears only in this trace; the record holds just the header and sub-header.
  Tracef(" SendGuildRefreshCommentPacket %d\n", highIndex);
  return SendSequence();
}

bool CPythonNetworkStream::SendGuildChangeMemberGradePacket(DWORD pid, BYTE grade) {
  if (!__SendGuildU32U8(GUILD_SUBHEADER_CG_CHANGE_MEMBER_GRADE, pid, grade)) return false;
  Tracef(" SendGuildChangeMemberGradePacket %d, %d\n", pid, grade);
  return true;
}

// Two 32-bit values do not fit the shared helpers, so this request fills its own record. The
// target's VID goes into the field named dwPID.
bool CPythonNetworkStream::SendGuildUseSkillPacket(DWORD skillID, DWORD targetVID) {
  TPacketCGGuildUseSkill packet;
  packet.head.byHeader = HEADER_CG_GUILD;
  packet.head.bySubHeader = GUILD_SUBHEADER_CG_USE_SKILL;
  packet.dwVnum = skillID;
  packet.dwPID = targetVID;
  if (!__SendRecord(packet)) return false;
  Tracef(" SendGuildUseSkillPacket %d, %d\n", skillID, targetVID);
  return SendSequence();
}

bool CPythonNetworkStream::SendGuildChangeMemberGeneralPacket(DWORD pid, BYTE flag) {
  if (!__SendGuildU32U8(GUILD_SUBHEADER_CG_CHANGE_MEMBER_GENERAL, pid, flag)) return false;
  Tracef(" SendGuildChangeMemberGeneralFlagPacket %d, %d\n", pid, flag);
  return true;
}

// The answer travels in the helper's flag byte, next to the guild ID.
bool CPythonNetworkStream::SendGuildInviteAnswerPacket(DWORD guildID, BYTE answer) {
  if (!__SendGuildU32U8(GUILD_SUBHEADER_CG_GUILD_INVITE_ANSWER, guildID, answer)) return false;
  Tracef(" SendGuildInviteAnswerPacket %d, %d\n", guildID, answer);
  return true;
}

bool CPythonNetworkStream::SendGuildChargeGSPPacket(DWORD amount) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_CHARGE_GSP, amount)) return false;
  Tracef(" SendGuildChargeGSPPacket %d\n", amount);
  return true;
}

bool CPythonNetworkStream::SendGuildDepositMoneyPacket(DWORD amount) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_DEPOSIT_MONEY, amount)) return false;
  Tracef(" SendGuildDepositMoneyPacket %d\n", amount);
  return true;
}

// True says only that the request was queued; no money or guild balance changes here.
bool CPythonNetworkStream::SendGuildWithdrawMoneyPacket(DWORD amount) {
  if (!__SendGuildU32(GUILD_SUBHEADER_CG_WITHDRAW_MONEY, amount)) return false;
  Tracef(" SendGuildWithdrawMoneyPacket %d\n", amount);
  return true;
}
