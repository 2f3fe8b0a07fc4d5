// The small services the game connection offers the scripts and the handlers: the mark server's
// address, the guild mark and symbol uploads (with the mark download they start), the insult
// filter's word list and switch, emoticons, the exit and logout requests and the values of a betting
// guild war.
#include <strings.h>

#include <cstring>

#include "AbstractGuildMarks.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "Stl.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

// The uploader's error codes as the scripts know them.
constexpr int kMarkErrorOther = 1;
constexpr int kMarkErrorNeedReconnect = 6;
constexpr int kMarkErrorNoMarkID = 7;

// Process-wide: every connection object shares the schedule of the mark download.
DWORD gs_nextDownloadMarkTime = 0;

// An upload that could not start: the uploader's error 1 to 4 as 2 to 5, anything else as 1.
int UploadStartError(DWORD error) {
  return error >= 1 && error <= 4 ? static_cast<int>(error) + 1 : kMarkErrorOther;
}

}  // namespace

DWORD CPythonNetworkStream::GetNextMarkDownloadTime() {
  return gs_nextDownloadMarkTime;
}

void CPythonNetworkStream::SetNextMarkDownloadTime(DWORD engineMs) {
  gs_nextDownloadMarkTime = engineMs;
}

void CPythonNetworkStream::__DownloadMark() {
  const DWORD now = ELTimer_GetMSec();
  if (now < gs_nextDownloadMarkTime) return;
  gs_nextDownloadMarkTime = now + kMarkDownloadIntervalMs;
  if (IAbstractGuildMarkDownloader* downloader = IAbstractGuildMarkDownloader::ms_singleton)
    downloader->Connect(m_kMarkServerAddr, m_dwMarkHandle, m_dwMarkRandomKey);
}

bool CPythonNetworkStream::SetMarkServer(const char* host, unsigned port) {
  return m_kMarkServerAddr.Set(host ? host : "", static_cast<int>(port));
}

int CPythonNetworkStream::UploadMark(const char* imagePath) {
  if (m_dwGuildID == 0) return kMarkErrorNeedReconnect;
  gs_nextDownloadMarkTime = 0;
  IAbstractGuildMarkUploader* uploader = IAbstractGuildMarkUploader::ms_singleton;
  DWORD error = IAbstractGuildMarkUploader::ERROR_CONNECT;
  if (!uploader || !uploader->Connect(m_kMarkServerAddr, m_dwMarkHandle, m_dwMarkRandomKey, m_dwGuildID,
                                      imagePath ? imagePath : "", &error, m_qwMarkUploadValue))
    return UploadStartError(error);
  __DownloadMark();
  IAbstractGuildMarkManager* marks = IAbstractGuildMarkManager::ms_singleton;
  if (!marks || marks->GetMarkID(m_dwGuildID) == IAbstractGuildMarkManager::INVALID_MARK_ID)
    return kMarkErrorNoMarkID;
  return 0;
}

int CPythonNetworkStream::UploadSymbol(const char* symbolPath) {
  IAbstractGuildMarkUploader* uploader = IAbstractGuildMarkUploader::ms_singleton;
  DWORD error = IAbstractGuildMarkUploader::ERROR_CONNECT;
  if (!uploader || !uploader->ConnectToSendSymbol(m_kMarkServerAddr, m_dwMarkHandle, m_dwMarkRandomKey, m_dwGuildID,
                                                  symbolPath ? symbolPath : "", &error, m_qwMarkUploadValue))
    return UploadStartError(error);
  return 0;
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
