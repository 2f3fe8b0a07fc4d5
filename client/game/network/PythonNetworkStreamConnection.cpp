// The small services the game connection offers the scripts and the handlers: the mark server's
// address, the insult filter's word list and switch, emoticons, the exit and logout requests and the
// values of a betting guild war.
//
// Not built yet, so not called: the guild-mark uploader and downloader (an upload reports the
// uploader's "other error" once a guild exists).
#include <strings.h>

#include <cstring>

#include "MappedFile.h"
#include "Stl.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "VornPackManager.h"

namespace {

// The uploader's error codes as the scripts know them.
constexpr int kMarkErrorOther = 1;
constexpr int kMarkErrorNeedReconnect = 6;

}  // namespace

bool CPythonNetworkStream::SetMarkServer(const char* host, unsigned port) {
  return m_kMarkServerAddr.Set(host ? host : "", static_cast<int>(port));
}

int CPythonNetworkStream::UploadMark(const char* imagePath) {
  if (m_dwGuildID == 0) return kMarkErrorNeedReconnect;
  TraceError("UploadMark(%s): the guild mark uploader is not available", imagePath ? imagePath : "");
  return kMarkErrorOther;
}

int CPythonNetworkStream::UploadSymbol(const char* symbolPath) {
  TraceError("UploadSymbol(%s): the guild mark uploader is not available", symbolPath ? symbolPath : "");
  return kMarkErrorOther;
}

bool CPythonNetworkStream::LoadInsultList(const char* path) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  if (!packs || !path) return false;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs->Get(file, path, &data)) return false;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), data);
  m_kInsultChecker.Clear();
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) m_kInsultChecker.AppendInsult(lines.GetLineString(i));
  return true;
}

bool CPythonNetworkStream::IsChatInsultIn(const char* text) const {
  if (m_isEnableChatInsultFilter) return false;
  return IsInsultIn(text);
}

bool CPythonNetworkStream::IsInsultIn(const char* text) const {
  if (!text) return false;
  return m_kInsultChecker.IsInsultIn(text, static_cast<unsigned>(std::strlen(text)));
}

void CPythonNetworkStream::__FilterInsult(char* text, unsigned length) {
  m_kInsultChecker.FilterInsult(text, length);
}

bool CPythonNetworkStream::SendEmoticon(unsigned index) {
  if (index >= m_EmoticonStringVector.size()) return true;
  return SendChatPacket(m_EmoticonStringVector[index].c_str());
}

bool CPythonNetworkStream::ExitApplication() {
  return SendChatPacket("/quit");
}

bool CPythonNetworkStream::ExitGame() {
  return SendChatPacket("/phase_select");
}

bool CPythonNetworkStream::LogOutGame() {
  return SendChatPacket("/logout");
}

DWORD CPythonNetworkStream::EXPORT_GetBettingGuildWarValue(const char* name) const {
  if (!name) return 0;
  if (strcasecmp(name, "OBSERVER_COUNT") == 0) return m_dwObserverCount;
  if (strcasecmp(name, "BETTING_MONEY") == 0) return m_dwBettingMoney;
  return 0;
}
