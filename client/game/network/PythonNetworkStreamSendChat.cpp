// Chat lines, whispers and emoticons out, the last slash command, and the conversion that garbles
// other empires' chat.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"

int gs_bEmpireLanuageEnable = 1;

// Sends one chat line, after slash commands have been remembered and ClientCommand has had its
// chance to take the line. False means the wrong phase or a failed send; an empty or overlong line
// is dropped with true.
bool CPythonNetworkStream::SendChatPacket(const char* text, BYTE type) {
  if (m_strPhase != "Game") return false;
  // strnlen stops at CHAT_MAX_LEN, so a length equal to it means that no end was found within the
  // limit.
  size_t length = text ? strnlen(text, CHAT_MAX_LEN) : 0;
  if (length == 0 || length >= CHAT_MAX_LEN) return true;

  // A lone "/" repeats the last slash command (or goes out as it is when there was none).
  if (text[0] == '/') {
    if (length == 1) {
      if (!m_strLastCommand.empty()) {
        text = m_strLastCommand.c_str();
        length = m_strLastCommand.size();
      }
    } else {
      // Remembered before ClientCommand sees it, so commands handled in the client can be repeated
      // too. Its length is below CHAT_MAX_LEN, so a repeat fits the buffer as well.
      m_strLastCommand.assign(text, length);
    }
  }
  if (ClientCommand(text)) return true;

  // One record, queued whole.
  char buffer[sizeof(TPacketCGChat) + CHAT_MAX_LEN];
  TPacketCGChat head;
  head.header = HEADER_CG_CHAT;
  // The length counts the head, the text and its terminating zero: "hello" makes it sizeof(head) +
  // 6. The longest text, CHAT_MAX_LEN - 1 characters, fills the buffer exactly.
  head.length = static_cast<WORD>(sizeof(head) + length + 1);
  head.type = type;
  std::memcpy(buffer, &head, sizeof(head));
  std::memcpy(buffer + sizeof(head), text, length);
  buffer[sizeof(head) + length] = '\0';
  if (!Send(head.length, buffer)) return false;
  return SendSequence();
}

// Unlike a chat line, an empty whisper is sent, and null counts as empty. A text that is too long
// is dropped whole, not cut, and returns true, as does a whisper outside the Game phase.
bool CPythonNetworkStream::SendWhisperPacket(const char* name, const char* text) {
  if (!text) text = "";
  const size_t length = strnlen(text, WHISPER_MAX_LEN);
  if (length >= WHISPER_MAX_LEN) return true;
  if (m_strPhase != "Game") return true;

  char buffer[sizeof(TPacketCGWhisper) + WHISPER_MAX_LEN];
  TPacketCGWhisper head;
  head.bHeader = HEADER_CG_WHISPER;
  head.wSize = static_cast<WORD>(sizeof(head) + length + 1);
  NetCopyText(head.szNameTo, sizeof(head.szNameTo), name, CHARACTER_NAME_MAX_LEN);
  std::memcpy(buffer, &head, sizeof(head));
  std::memcpy(buffer + sizeof(head), text, length);
  buffer[sizeof(head) + length] = '\0';
  if (!Send(head.wSize, buffer)) return false;
  return SendSequence();
}

void CPythonNetworkStream::RegisterEmoticonString(const char* text) {
  if (m_EmoticonStringVector.size() >= kEmoticonStringMax) {
    TraceError("Can't register emoticon string... vector is full (size:%d)",
               static_cast<int>(m_EmoticonStringVector.size()));
    return;
  }
  // A null text still takes a place, as an empty entry, so the entries after it keep their
  // positions.
  m_EmoticonStringVector.emplace_back(text ? text : "");
}

// Puts the texts in front of those already registered, which move back by the number taken. If
// there is room for 2 and 5 come, the first 2 go in and the rest are traced and left out.
void CPythonNetworkStream::RegisterEmoticonStringsFirst(const std::vector<std::string>& texts) {
  // The min keeps the unsigned subtraction from wrapping if the vector is ever larger than the
  // limit.
  const size_t room = kEmoticonStringMax - std::min(kEmoticonStringMax, m_EmoticonStringVector.size());
  const size_t taken = std::min(room, texts.size());
  if (taken < texts.size()) {
    TraceError("Can't register emoticon string... vector is full (size:%d)",
               static_cast<int>(m_EmoticonStringVector.size() + taken));
  }
  m_EmoticonStringVector.insert(m_EmoticonStringVector.begin(), texts.begin(),
                                texts.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool CPythonNetworkStream::SetEmpireConvertTable(DWORD empireID, const BYTE* table, size_t size) {
  // A refused table leaves the one already stored in place.
  if (empireID < 1 || empireID > 3 || !table || size != kEmpireConvertTableSize) return false;
  m_akEmpireConvertTable[empireID - 1].assign(table, table + size);
  return true;
}

// Replaces letters in place, one byte by one and pair by pair, so the text keeps its length.
void CPythonNetworkStream::__ConvertEmpireText(DWORD empireID, char* text) {
  if (empireID < 1 || empireID > 3 || !text) return;
  // No table, no conversion: another empire's line is shown as it was written.
  const std::vector<BYTE>& table = m_akEmpireConvertTable[empireID - 1];
  if (table.size() != kEmpireConvertTableSize) return;
  // The table starts with 26 capitals and 26 small letters; the byte pairs follow from offset 52.
  const BYTE* upper = table.data();
  const BYTE* lower = upper + 26;
  const BYTE* wide = lower + 26;

  BYTE* p = reinterpret_cast<BYTE*>(text);
  while (*p) {
    if (*p < 0x80) {
      if (*p >= 'a' && *p <= 'z') {
        *p = lower[*p - 'a'];
      } else if (*p >= 'A' && *p <= 'Z') {
        *p = upper[*p - 'A'];
      }
      ++p;
      continue;
    }
    // A double-byte character; a lead byte right before the end ends the walk.
    if (!p[1]) break;
    // Only lead bytes B0 to C8 with trail bytes A1 to FE have entries: 25 rows of 94 pairs. B1 A3
    // gives 1 * 94 + 2 = 96, so bytes 192 and 193 of the wide part replace it. The last pair ends
    // at byte 52 + 4700 = 4752 of the table, which kEmpireConvertTableSize has to cover.
    if (p[0] >= 0xB0 && p[0] <= 0xC8 && p[1] >= 0xA1 && p[1] <= 0xFE) {
      const size_t index = static_cast<size_t>(p[0] - 0xB0) * 94 + static_cast<size_t>(p[1] - 0xA1);
      p[0] = wide[index * 2];
      p[1] = wide[index * 2 + 1];
    }
    // Pairs outside the range are stepped over whole, so that a trail byte is not taken for a
    // letter or a lead byte.
    p += 2;
  }
}
