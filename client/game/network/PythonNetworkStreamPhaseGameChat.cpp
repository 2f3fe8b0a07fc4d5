// Chat lines and whispers from the server: commands, notices for the game window's script, lines
// for the chat, and whispers for the script and the unread-whisper badge. A speaking character's
// emoticon plays on it, its message is converted from another empire's and masked by the insult
// filter, and shows in a speech bubble over it (shouts excepted).
#include <cstring>
#include <string>
#include <vector>

#include "AbstractBadgeNotification.h"
#include "AbstractChat.h"
#include "AbstractTextTail.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"
#include "Util.h"

namespace {

#pragma pack(push, 1)
struct TPacketGCChat {
  BYTE header;
  WORD size;
  BYTE type;
  DWORD id;
  BYTE empire;
  BYTE localeFlag;
  char countryFlag[3];
};
struct TPacketGCWhisper {
  BYTE header;
  WORD size;
  BYTE type;
  char nameFrom[25];
  BYTE localeFlag;
  BYTE empire;
  char countryFlag[3];
};
#pragma pack(pop)
static_assert(sizeof(TPacketGCChat) == 13);
static_assert(sizeof(TPacketGCWhisper) == 34);

enum {
  CHAT_TYPE_NOTICE = 2,
  CHAT_TYPE_COMMAND = 5,
  CHAT_TYPE_SHOUT = 6,
  CHAT_TYPE_BIG_NOTICE = 8,
  CHAT_TYPE_MISSION = 11,
  CHAT_TYPE_MAX = 11,
};
enum {
  WHISPER_TYPE_CHAT = 0,
  WHISPER_TYPE_SYSTEM_4 = 4,
  WHISPER_TYPE_GM = 5,
  WHISPER_TYPE_SYSTEM = 255,
};
// The line handed to the script with a whisper.
constexpr size_t kWhisperLineMax = 255;

// Reads the text after the head into buffer (max characters and a NUL): the text is cut at max, the
// rest of the packet is left for the end of the packet to consume. False when the packet is shorter
// than its size field says.
bool ReadText(CNetworkPacketReader& packet, size_t textSize, char* buffer, size_t max) {
  const size_t kept = textSize < max ? textSize : max;
  if (static_cast<size_t>(packet.GetRemaining()) < textSize) return false;
  if (!packet.Read(static_cast<int>(kept), buffer)) return false;
  buffer[kept] = '\0';
  return true;
}

// The whisper counts as unread for the badge, when there is one.
void ReceiveWhisperBadge(const char* sender) {
  if (IAbstractBadgeNotification* badge = IAbstractBadgeNotification::ms_singleton) badge->ReceiveWhisper(sender);
}

}  // namespace

bool CPythonNetworkStream::RecvChatPacket() {
  TPacketGCChat head;
  if (!m_kPacket.Read(&head) || head.size < sizeof(head)) return false;
  char text[kChatTextMax + 1];
  if (!ReadText(m_kPacket, head.size - sizeof(head), text, kChatTextMax)) return false;

  std::vector<std::string> lines;
  if (head.localeFlag == 1) {
    if (CPythonLocale* locale = CPythonLocale::ms_singleton) {
      locale->FormatString(text, sizeof(text));
      locale->MultiLineSplit(text, lines);
    }
  }

  if (GetDefaultCodePage() == 1256) {
    char* colon = std::strchr(text, ':');
    if (colon && colon[1] == ' ') colon[1] = 8;
  }

  if (head.type > CHAT_TYPE_MAX) return true;
  if (head.type == CHAT_TYPE_COMMAND) {
    ServerCommand(text);
    return true;
  }

  if (head.id != 0) return __RecvSpeakerChat(head.type, head.id, head.empire, head.countryFlag,
                                             sizeof(head.countryFlag), text);

  const char* noticeMethod = nullptr;
  if (head.type == CHAT_TYPE_NOTICE)
    noticeMethod = "BINARY_SetTipMessage";
  else if (head.type == CHAT_TYPE_BIG_NOTICE)
    noticeMethod = "BINARY_SetBigMessage";
  else if (head.type == CHAT_TYPE_MISSION)
    noticeMethod = "BINARY_SetMissionMessage";
  if (noticeMethod) {
    if (lines.empty()) {
      __CallWindow(PHASE_WINDOW_GAME, noticeMethod, "(s)", text);
    } else {
      for (const std::string& line : lines)
        __CallWindow(PHASE_WINDOW_GAME, noticeMethod, "(s)", line.c_str());
    }
  }
  // A shout without a speaker is masked from its ':' on.
  if (head.type == CHAT_TYPE_SHOUT && m_isEnableChatInsultFilter) {
    if (char* colon = std::strchr(text, ':')) __FilterInsult(colon, static_cast<unsigned>(std::strlen(colon)));
  }

  IAbstractChat* chat = IAbstractChat::ms_singleton;
  if (!chat) return true;
  if (!lines.empty()) {
    for (const std::string& line : lines) chat->AppendChat(head.type, line.c_str(), 0, 0, "");
    return true;
  }
  const std::string flag = NetFieldText(head.countryFlag);
  if (text[0] == '$')
    chat->AppendChat(head.type, text + 1, IAbstractChat::CHAT_COLOR_MODE_2, 0, "");
  else if (text[0] == '@')
    chat->AppendChat(head.type, text + 1, IAbstractChat::CHAT_COLOR_MODE_1, 0, "");
  else
    chat->AppendChat(head.type, text, IAbstractChat::CHAT_COLOR_MODE_TYPE, head.empire, flag.c_str());
  return true;
}

bool CPythonNetworkStream::__RecvSpeakerChat(BYTE type, DWORD vid, BYTE empire, const char* countryFlag,
                                             size_t countryFlagSize, char* text) {
  // A speaker that is not present drops the line.
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* speaker = characters ? characters->GetInstancePtr(vid) : nullptr;
  if (!speaker) return true;

  // Talk, party, guild, shout and its like: the message is what follows "name: ".
  char* message = text;
  if (type == 0 || type == 3 || type == 4 || type == 6 || type == 7) {
    if (char* colon = std::strchr(text, ':')) message = colon[1] != '\0' ? colon + 2 : colon + 1;
    for (size_t i = 0; i < m_EmoticonStringVector.size(); ++i) {
      if (m_EmoticonStringVector[i] != message) continue;
      characters->SetEmoticon(speaker, static_cast<UINT>(i));
      return true;
    }
    IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
    CInstanceBase* main = player ? player->NEW_GetMainActorPtr() : nullptr;
    if (gs_bEmpireLanuageEnable && main && !characters->IsSameEmpire(main, speaker))
      __ConvertEmpireText(characters->GetEmpireID(speaker), message);
    if (m_isEnableChatInsultFilter && !characters->IsNPC(speaker) && !characters->IsEnemy(speaker))
      __FilterInsult(message, static_cast<unsigned>(std::strlen(message)));
  }
  // The bubble shows the message as masked and converted; a shout has none.
  if (type != CHAT_TYPE_SHOUT) {
    if (IAbstractTextTail* tails = IAbstractTextTail::ms_singleton) tails->RegisterChatTail(vid, message);
  }
  if (!characters->IsPC(speaker)) return true;
  if (IAbstractChat* chat = IAbstractChat::ms_singleton) {
    const std::string flag = NetFieldText(countryFlag, countryFlagSize);
    chat->AppendChat(type, text, IAbstractChat::CHAT_COLOR_MODE_TYPE, empire, flag.c_str());
  }
  return true;
}

bool CPythonNetworkStream::RecvWhisperPacket() {
  TPacketGCWhisper head;
  if (!m_kPacket.Read(&head) || head.size < sizeof(head)) return false;
  char text[kWhisperTextMax + 1];
  if (!ReadText(m_kPacket, head.size - sizeof(head), text, kWhisperTextMax)) return false;
  if (head.localeFlag == 1) {
    if (CPythonLocale* locale = CPythonLocale::ms_singleton) locale->FormatString(text, sizeof(text));
  }

  const std::string sender = NetFieldText(head.nameFrom);
  const std::string flag = NetFieldText(head.countryFlag);
  if (head.type == WHISPER_TYPE_CHAT || head.type == WHISPER_TYPE_GM) {
    std::string line = sender + " : " + text;
    if (line.size() > kWhisperLineMax) line.resize(kWhisperLineMax);
    __CallWindow(PHASE_WINDOW_GAME, "OnRecvWhisper", "(issis)", static_cast<int>(head.type), sender.c_str(),
                 line.c_str(), static_cast<int>(head.empire), flag.c_str());
    if (sender.find("svside") == std::string::npos && sender.find("Svside") == std::string::npos)
      ReceiveWhisperBadge(sender.c_str());
  } else if (head.type == WHISPER_TYPE_SYSTEM_4 || head.type == WHISPER_TYPE_SYSTEM) {
    __CallWindow(PHASE_WINDOW_GAME, "OnRecvWhisperSystemMessage", "(iss)", static_cast<int>(head.type),
                 sender.c_str(), text);
    if (sender.find("Switchbot") != std::string::npos || sender.find("switchbot") != std::string::npos)
      ReceiveWhisperBadge(sender.c_str());
  } else {
    __CallWindow(PHASE_WINDOW_GAME, "OnRecvWhisperError", "(iss)", static_cast<int>(head.type),
                 sender.c_str(), text);
  }
  return true;
}
