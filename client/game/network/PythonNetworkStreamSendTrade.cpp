// Requests of a trade between two players and answers in the server's dialogues (quest windows,
// questions, text input, confirmations, guild founding), and two developer aids.
#include <cstring>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"

namespace {

// The item place of a trade request that carries no item.
const SItemPos kNoItem(INVENTORY, 0xFFFF);

}  // namespace

// Common body of the trade requests. The record has one fixed shape, so callers fill the parts
// they do not use with 0 or kNoItem, and the sub-header tells which parts count.
bool CPythonNetworkStream::__SendExchange(BYTE subheader, uint64_t arg1, BYTE arg2, SItemPos pos,
                                          const char* errorLine) {
  // When the player's character cannot act, the request is dropped silently and reported as true;
  // errorLine is not traced.
  if (!__CanActMainInstance()) return true;
  TPacketCGExchange packet;
  packet.header = HEADER_CG_EXCHANGE;
  packet.subheader = subheader;
  packet.arg1 = arg1;
  packet.arg2 = arg2;
  packet.Pos = pos;
  if (!__SendRecord(packet)) {
    // Passing the text through "%s" keeps any percent sign in it from being read as a format. The
    // callers' texts bring their own newline.
    Tracef("%s", errorLine);
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendExchangeStartPacket(DWORD vid) {
  // __SendExchange tests this too, but it returns true for a dropped request. Without the test
  // here, the trace below would report a start that was never queued.
  if (!__CanActMainInstance()) return true;
  if (!__SendExchange(EXCHANGE_SUBHEADER_CG_START, vid, 0, kNoItem, "send_trade_start_packet Error\n"))
    return false;
  Tracef("send_trade_start_packet   vid %d \n", vid);
  return true;
}

// The item is named by pos and its place in the trade window by arg2; arg1 stays 0.
bool CPythonNetworkStream::SendExchangeItemAddPacket(SItemPos pos, BYTE displaySlot) {
  return __SendExchange(EXCHANGE_SUBHEADER_CG_ITEM_ADD, 0, displaySlot, pos,
                        "send_trade_item_add_packet Error\n");
}

bool CPythonNetworkStream::SendExchangeItemDelPacket(BYTE) {
  // Taking an item back out of a trade has no request.
  return true;
}

bool CPythonNetworkStream::SendExchangeElkAddPacket(int64_t amount) {
  // Passed as 64 bits, so an amount such as 5000000000, too large for a DWORD, stays whole.
  return __SendExchange(EXCHANGE_SUBHEADER_CG_ELK_ADD, static_cast<uint64_t>(amount), 0, kNoItem,
                        "send_trade_elk_add_packet Error\n");
}

bool CPythonNetworkStream::SendExchangeChequeAddPacket(DWORD amount) {
  return __SendExchange(EXCHANGE_SUBHEADER_CG_CHEQUE_ADD, amount, 0, kNoItem,
                        "send_trade_cheque_add_packet Error\n");
}

bool CPythonNetworkStream::SendExchangeAcceptPacket() {
  return __SendExchange(EXCHANGE_SUBHEADER_CG_ACCEPT, 0, 0, kNoItem, "send_trade_accept_packet Error\n");
}

// Leaving a trade is sent under the cancel sub-header; there is no separate exit request.
bool CPythonNetworkStream::SendExchangeExitPacket() {
  return __SendExchange(EXCHANGE_SUBHEADER_CG_CANCEL, 0, 0, kNoItem, "send_trade_exit_packet Error\n");
}

bool CPythonNetworkStream::SendScriptAnswerPacket(int answer) {
  TPacketCGScriptAnswer packet;
  packet.header = HEADER_CG_SCRIPT_ANSWER;
  // The answer is narrowed to one byte: 0 to 255 arrive unchanged, while 256 would arrive as 0.
  packet.answer = static_cast<BYTE>(answer);
  if (!__SendRecord(packet)) {
    TraceError("Send Script Answer Packet Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendScriptButtonPacket(unsigned int index) {
  TPacketCGScriptButton packet;
  packet.header = HEADER_CG_SCRIPT_BUTTON;
  // Unlike the script answer, the index is not narrowed to a byte by a cast.
  packet.idx = index;
  if (!__SendRecord(packet)) {
    TraceError("Send Script Button Packet Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendAnswerMakeGuildPacket(const char* name) {
  TPacketCGAnswerMakeGuild packet;
  packet.header = HEADER_CG_ANSWER_MAKE_GUILD;
  NetCopyText(packet.guild_name, sizeof(packet.guild_name), name, GUILD_NAME_MAX_LEN + 1);
  if (!__SendRecord(packet)) {
    TraceError("SendAnswerMakeGuild Packet Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendQuestInputStringPacket(const char* text) {
  TPacketCGQuestInputString packet;
  packet.bHeader = HEADER_CG_QUEST_INPUT_STRING;
  // The text is limited to QUEST_INPUT_STRING_MAX_NUM characters, but the record is sent at its
  // full fixed size.
  NetCopyText(packet.szString, sizeof(packet.szString), text, QUEST_INPUT_STRING_MAX_NUM);
  if (!__SendRecord(packet)) {
    TraceError("SendQuestInputStringPacket Error");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendQuestConfirmPacket(BYTE answer, DWORD requestPID) {
  TPacketCGQuestConfirm packet;
  packet.header = HEADER_CG_QUEST_CONFIRM;
  packet.answer = answer;
  // Identifies whose confirmation is being answered, so it must be the PID that came with the
  // request.
  packet.requestPID = requestPID;
  if (!__SendRecord(packet)) {
    TraceError("SendQuestConfirmPacket Error");
    return false;
  }
  Tracenf(" SendQuestConfirmPacket : %d, %d", answer, requestPID);
  return SendSequence();
}

bool CPythonNetworkStream::SendQuestCancelPacket() {
  TPacketCGQuestCancel packet;
  // The header is the only field filled in; the request names no particular quest.
  packet.header = HEADER_CG_QUEST_CANCEL;
  if (!__SendRecord(packet)) {
    TraceError("SendQuestCancelPacket Error");
    return false;
  }
  Tracen(" SendQuestCancelPacket");
  return SendSequence();
}

// Purely local: it calls the game window's handler with no arguments and sends nothing.
void CPythonNetworkStream::ToggleGameDebugInfo() {
  __CallWindow(PHASE_WINDOW_GAME, "ToggleDebugInfo", "()");
}

// Changes the skill group on the client alone; the server is not told. The group is set and the
// old skill data cleared before the window refreshes, so the refresh works from the new state.
void CPythonNetworkStream::__TEST_SetSkillGroupFake(int group) {
  m_dwMainActorSkillGroup = static_cast<DWORD>(group);
  // Without a player object the clearing is skipped, but the window is still refreshed.
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->NEW_ClearSkillData(false);
  __CallWindow(PHASE_WINDOW_GAME, "RefreshCharacter", "()");
}
