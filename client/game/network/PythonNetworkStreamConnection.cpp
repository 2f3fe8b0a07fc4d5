// The small services the game connection offers the scripts and the handlers: the mark server's
// address, the insult filter's switch, emoticons, the exit and logout requests and the values of a
// betting guild war.
//
// Not built yet, so not called: the guild-mark uploader and downloader (an upload reports the
// uploader's "other error" once a guild exists), and the insult checker (a list file is looked up,
// its words are not kept, and no text holds a listed word).
#include <strings.h>

#include "MappedFile.h"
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
  return packs->Get(file, path, &data);
}

bool CPythonNetworkStream::IsChatInsultIn(const char* text) const {
  if (m_isEnableChatInsultFilter) return false;
  return IsInsultIn(text);
}

bool CPythonNetworkStream::IsInsultIn(const char*) const {
  return false;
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
