/*
 * Keeps one shared line of wide characters with a cursor and edits it for window messages, direct
 * calls and the clipboard. WMChar turns each byte into a character with the input code page,
 * IsRefusedKey and IsMax decide whether it may enter, InsertString places it, and NotifyUpdate
 * tells the sink. SetText and GetText convert whole texts, while CheckInputLocale picks the code
 * pages and may empty the text. Throughout, 0 <= ms_curpos <= ms_lastpos <= IMESTR_MAXLEN holds,
 * with a terminator at ms_lastpos.
 */
#include "IME_mobile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "CodePageToken.h"
#include "TextTag.h"
#include "ZibarPlatformIOS.h"

wchar_t CIME::m_wText[CIME::IMESTR_MAXLEN + 1];
int CIME::ms_lastpos = 0;
int CIME::ms_curpos = 0;
int CIME::ms_compLen = 0;
int CIME::ms_ulbegin = 0;
int CIME::ms_ulend = 0;
UINT CIME::ms_uInputCodePage = CP_ACP;
UINT CIME::ms_uOutputCodePage = CP_ACP;
bool CIME::ms_bInitialized = false;
bool CIME::ms_bDisableIMECompletely = false;
bool CIME::ms_bImeEnabled = false;
bool CIME::ms_bCaptureInput = false;
HWND CIME::ms_hWnd = nullptr;
HKL CIME::ms_hklCurrent = nullptr;
char CIME::ms_szKeyboardLayout[KL_NAMELENGTH];
wchar_t CIME::ms_wszCurrentIndicator[3];
wchar_t CIME::ms_wszCandidate[CIME::MAX_CANDLIST][CIME::MAX_CANDIDATE_LENGTH];
DWORD CIME::ms_dwCandidateCount = 0;
DWORD CIME::ms_dwCandidateSelection = 0;
DWORD CIME::ms_dwCandidatePageSize = 0;
bool CIME::ms_bCandidateList = false;
std::vector<wchar_t> CIME::ms_wstrReading;
int CIME::ms_iReadingError = 0;
IIMEEventSink* CIME::ms_pEvent = nullptr;

namespace {

constexpr UINT kArabicCodePage = 1256;
constexpr int kTokenLength = 5;      // "@" and four digits
constexpr int kTextAreaBytes = 1024;  // GetText converts each piece into this much

constexpr WORD kLangChinese = 0x04;
constexpr WORD kLangJapanese = 0x11;
constexpr WORD kLangKorean = 0x12;

// 1268 is what the scripts use for UTF-8 output.
UINT ConversionCodePage(UINT codePage) {
  return codePage == 1268 ? CP_UTF8 : codePage;
}

// Bytes to wide characters into out; all or nothing: a text that does not fit gives 0.
// An empty room must not reach the conversion, which then only measures.
int Decode(UINT codePage, const char* bytes, int count, wchar_t* out, int room) {
  if (!bytes || count <= 0 || room <= 0) return 0;
  // The count is explicit, so no terminator is converted or counted. Five ASCII bytes into a room
  // of 4 give 0, not four characters.
  int n = MultiByteToWideChar(codePage, 0, bytes, count, out, room);
  return (n > 0 && n <= room) ? n : 0;
}

// Bytes the characters take in the code page.
int EncodedSize(UINT codePage, const wchar_t* text, int count) {
  // A count of -1 would make the API read on to a terminator, so it must not get through. The null
  // buffer below makes the call only measure.
  if (count <= 0) return 0;
  int n = WideCharToMultiByte(ConversionCodePage(codePage), 0, text, count, nullptr, 0, nullptr, nullptr);
  return n > 0 ? n : 0;
}

void AppendEncoded(std::string& out, UINT codePage, const wchar_t* text, int count) {
  if (count <= 0) return;
  char area[kTextAreaBytes];
  int n = WideCharToMultiByte(ConversionCodePage(codePage), 0, text, count, area, kTextAreaBytes, nullptr, nullptr);
  if (n > 0) out.append(area, static_cast<size_t>(std::min(n, kTextAreaBytes)));
}

// Takes decimal or 0x hexadecimal: "1252" and "0x4E4" both give 1252, and text without digits
// gives 0, which is CP_ACP.
UINT ParseCodePage(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return static_cast<UINT>(std::strtoul(text + 2, nullptr, 16));
  return static_cast<UINT>(std::strtoul(text, nullptr, 10));
}

void NotifyUpdate() {
  if (CIME::ms_pEvent) CIME::ms_pEvent->OnUpdate();
}

}  // namespace

// Until SetMax raises max, typing and pasting insert nothing; SetText does not consult it.
CIME::CIME() : max(0), userMax(0), numberMode(0), paste(false), useDefaultIME(false) {}

CIME::~CIME() = default;

// ---- Input-method life cycle --------------------------------------------------------------------

bool CIME::Initialize(HWND window) {
  if (ms_bInitialized) return true;
  ms_hWnd = window;

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);

  char path[MAX_PATH] = {};
  GetSystemDirectoryA(path, MAX_PATH);
  std::string library = std::string(path) + "\\imm32.dll";
  // Only a probe: a failed load sets the flag that makes EnableIME keep the input method off.
  HMODULE module = LoadLibraryA(library.c_str());
  if (module)
    FreeLibrary(module);  // nothing of it is used here
  else
    ms_bDisableIMECompletely = true;

  ms_bInitialized = true;
  CheckInputLocale();
  ResetIMEState();
  CheckInputLocale();
  return true;
}

void CIME::Uninitialize() {
  if (!ms_bInitialized) return;
  ms_hWnd = nullptr;
  ms_bInitialized = false;
}

void CIME::UseDefaultIME() {
  useDefaultIME = true;
}

void CIME::EnableCaptureInput() {
  ZibarPlatform_ShowKeyboard(1);
  ms_bCaptureInput = true;
}

void CIME::DisableCaptureInput() {
  ZibarPlatform_ShowKeyboard(0);
  ms_bCaptureInput = false;
}

void CIME::EnableIME(bool enable) {
  if (!ms_bInitialized || !ms_hWnd) return;
  ms_bImeEnabled = enable && !ms_bDisableIMECompletely;
}

void CIME::DisableIME() {
  if (!ms_bInitialized || !ms_hWnd) return;
  ms_bImeEnabled = false;
}

void CIME::SetInputMode(DWORD) {}

DWORD CIME::GetInputMode() {
  return 0;
}

// ---- Text and cursor ----------------------------------------------------------------------------

int CIME::SetText(const char* text, int length) {
  ms_compLen = 0;
  ms_ulbegin = 0;
  ms_ulend = 0;
  ms_lastpos = 0;
  if (text && length < 0) length = static_cast<int>(std::strlen(text));
  if (text && length > 0) {
    const char* end = text + length;
    // The head before the token is read in the input code page, the tail in the one the token
    // names. In "ab@1252cd" the head is 2 bytes, the five token characters are skipped and the
    // tail is 2 bytes, giving a text of 4 characters.
    const char* token = FindToken(text, end);
    ms_lastpos = Decode(ms_uInputCodePage, text, static_cast<int>(token - text), m_wText, IMESTR_MAXLEN);
    if (token != end) {
      // The tail gets only the room the head left: a tail that does not fit is dropped whole.
      const char* tail = token + kTokenLength;
      ms_lastpos += Decode(static_cast<UINT>(ReadToken(token)), tail, static_cast<int>(end - tail),
                           m_wText + ms_lastpos, IMESTR_MAXLEN - ms_lastpos);
    }
  }
  m_wText[ms_lastpos] = 0;
  // The cursor keeps its place where it can: from 10 it drops to 4 when the new text has 4
  // characters.
  ms_curpos = std::min(ms_curpos, ms_lastpos);
  return ms_lastpos;
}

int CIME::GetText(std::string& out, bool) {
  AppendEncoded(out, ms_uOutputCodePage, m_wText, ms_curpos);
  // The composition (always empty here) would go between the two halves.
  AppendEncoded(out, ms_uOutputCodePage, m_wText + ms_curpos, ms_lastpos - ms_curpos);
  return static_cast<int>(out.size());
}

void CIME::PasteString(const char* text) {
  wchar_t converted[IMESTR_MAXLEN];
  int n = text ? Decode(ms_uInputCodePage, text, static_cast<int>(std::strlen(text)), converted, IMESTR_MAXLEN) : 0;
  // A paste goes in whole or not at all, and the sink is notified either way.
  if (n > 0 && !IsMax(converted, n)) InsertString(converted, n);
  NotifyUpdate();
}

void CIME::PasteTextFromClipBoard() {
  if (!paste) return;
  if (!OpenClipboard(ms_hWnd)) return;
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) text = bytes;
    GlobalUnlock(data);
    GlobalFree(data);
  }
  CloseClipboard();
  if (text.empty()) return;

  wchar_t converted[IMESTR_MAXLEN];
  int n = Decode(ms_uInputCodePage, text.data(), static_cast<int>(text.size()), converted, IMESTR_MAXLEN);
  if (n <= 0) return;
  if (!IsMax(converted, n)) InsertString(converted, n);
  NotifyUpdate();
}

void CIME::EnablePaste(bool allow) {
  paste = allow;
}

void CIME::SetMax(int n) {
  max = n;
}

void CIME::SetUserMax(int n) {
  userMax = n;
}

void CIME::SetNumberMode() {
  numberMode = 1;
}

void CIME::SetStringMode() {
  numberMode = 0;
}

void CIME::AddExceptKey(wchar_t ch) {
  exceptKeys.push_back(ch);
}

void CIME::ClearExceptKey() {
  exceptKeys.clear();
}

bool CIME::IsRefusedKey(wchar_t ch) {
  if (numberMode && !(ch >= L'0' && ch <= L'9')) return true;
  if (ch < 32 || ch == 127) return true;
  return std::find(exceptKeys.begin(), exceptKeys.end(), ch) != exceptKeys.end();
}

// Checks three limits in turn: characters in the buffer, encoded bytes of the stored text with its
// tags, and encoded bytes of the visible text. Reaching a limit exactly is allowed: with max 10
// and 8 bytes stored, 2 more bytes fit and 3 do not.
bool CIME::IsMax(const wchar_t* text, int length) {
  if (length < 0 || ms_lastpos + length > IMESTR_MAXLEN) return true;
  if (EncodedSize(ms_uOutputCodePage, m_wText, ms_lastpos) + EncodedSize(ms_uOutputCodePage, text, length) > max)
    return true;
  // With max 100 and userMax 20, 50 stored bytes of which 18 are visible still take 2 visible
  // bytes. Current and added text are stripped of tags separately.
  if (userMax != 0 && userMax != max) {
    const std::wstring current = GetTextTagOutputString(m_wText, ms_lastpos);
    const std::wstring added = GetTextTagOutputString(text, length);
    const int visibleBytes = EncodedSize(ms_uOutputCodePage, current.data(), static_cast<int>(current.size())) +
                             EncodedSize(ms_uOutputCodePage, added.data(), static_cast<int>(added.size()));
    if (visibleBytes > userMax) return true;
  }
  return false;
}

void CIME::OnChar(wchar_t ch) {
  if (IsRefusedKey(ch) || IsMax(&ch, 1)) return;
  InsertString(&ch, 1);
}

// Opens a gap at the cursor and fills it: inserting XY at 1 in abcd moves three characters from 1
// to 3 and gives aXYbcd with cursor 3 and length 6. The callers ask IsMax first; the check here
// guards only the buffer's size.
void CIME::InsertString(const wchar_t* text, int length) {
  if (length <= 0 || ms_lastpos + length > IMESTR_MAXLEN) return;
  std::memmove(m_wText + ms_curpos + length, m_wText + ms_curpos,
               static_cast<size_t>(ms_lastpos - ms_curpos) * sizeof(wchar_t));
  std::memcpy(m_wText + ms_curpos, text, static_cast<size_t>(length) * sizeof(wchar_t));
  ms_curpos += length;
  ms_lastpos += length;
  m_wText[ms_lastpos] = 0;
}

// A positive n from the tag search is taken as the offset of the run's last character, so the
// cursor lands one past it: from 3 with n = 9 it goes to 13. Otherwise it moves by one.
void CIME::IncCurPos() {
  if (ms_curpos >= ms_lastpos) return;
  int n = FindColorTagEndPosition(m_wText + ms_curpos, ms_lastpos - ms_curpos);
  ms_curpos = n > 0 ? std::min(ms_curpos + n + 1, ms_lastpos) : ms_curpos + 1;
}

// Mirrors IncCurPos: the search starts at the character before the cursor and may look back over
// ms_curpos characters. From 13 with n = 9 the cursor goes to 3.
void CIME::DecCurPos() {
  if (ms_curpos <= 0) return;
  int n = FindColorTagStartPosition(m_wText + ms_curpos - 1, ms_curpos);
  ms_curpos = n > 0 ? std::max(ms_curpos - n - 1, 0) : ms_curpos - 1;
}

// Removes what IncCurPos would step over and leaves the cursor in place; at the end of the text it
// does nothing. Deleting one character at 1 in abcde moves three characters down and leaves acde.
void CIME::DelCurPos() {
  if (ms_curpos >= ms_lastpos) return;
  int n = FindColorTagEndPosition(m_wText + ms_curpos, ms_lastpos - ms_curpos);
  int count = std::min(n > 0 ? n + 1 : 1, ms_lastpos - ms_curpos);
  std::memmove(m_wText + ms_curpos, m_wText + ms_curpos + count,
               static_cast<size_t>(ms_lastpos - ms_curpos - count) * sizeof(wchar_t));
  ms_lastpos -= count;
  m_wText[ms_lastpos] = 0;
  ms_curpos = std::min(ms_curpos, ms_lastpos);
}

int CIME::GetCurPos() {
  return GetTextTagOutputLen(m_wText, ms_curpos);
}

void CIME::SetCurPos(int visiblePos) {
  // Negative positions, and those at or past the visible end, put the cursor at the end of the
  // text.
  if (visiblePos >= 0 && visiblePos < GetTextTagOutputLen(m_wText, ms_lastpos))
    ms_curpos = std::clamp(GetTextTagInternalPosFromRenderPos(m_wText, ms_lastpos, visiblePos), 0, ms_lastpos);
  else
    ms_curpos = ms_lastpos;
}

UINT CIME::GetCodePage() {
  return ms_uOutputCodePage;
}

int CIME::GetCompLen() {
  return ms_compLen;
}

int CIME::GetULBegin() {
  return ms_ulbegin;
}

int CIME::GetULEnd() {
  return ms_ulend;
}

// ---- Reading and candidates (never filled on the device) ----------------------------------------

int CIME::GetReading(std::string&) {
  return 0;
}

int CIME::GetReadingError() {
  return ms_iReadingError;
}

int CIME::GetCandidatePageCount() {
  return 0;
}

int CIME::GetCandidateSelection() {
  return 0;
}

int CIME::GetCandidate(DWORD index, std::string& out) {
  if (index >= MAX_CANDLIST) return 0;
  const wchar_t* candidate = ms_wszCandidate[index];
  int length = 0;
  while (length < MAX_CANDIDATE_LENGTH && candidate[length]) ++length;
  if (length == 0) return 0;
  char utf8[MAX_CANDIDATE_LENGTH * 4];
  int n = WideCharToMultiByte(CP_UTF8, 0, candidate, length, utf8, sizeof utf8, nullptr, nullptr);
  if (n <= 0) return 0;
  // The prefix goes ahead of the converted text, but the result counts only the converted bytes.
  out.append("@9999");
  out.append(utf8, static_cast<size_t>(n));
  return n;
}

// ---- Window messages ----------------------------------------------------------------------------

LRESULT CIME::WMChar(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const unsigned char byte = static_cast<unsigned char>(wParam & 0xFF);
  // Backspace is handled before the sink is asked, so OnWM_CHAR does not get it.
  if (byte == VK_BACK) {
    if (!ms_bCaptureInput) return 0;
    // At the start there is nothing before the cursor to take away.
    if (ms_curpos > 0) {
      // Stepping back and then deleting forward removes what the step passed over, so a colour run
      // goes as a whole.
      DecCurPos();
      DelCurPos();
    }
    NotifyUpdate();
    return 0;
  }

  // The sink is asked first, so it hears characters even while capture is off.
  if ((ms_pEvent && ms_pEvent->OnWM_CHAR(wParam, lParam)) || !ms_bCaptureInput) return 0;

  const char in = static_cast<char>(byte);
  wchar_t ch = 0;
  // One byte is converted on its own; if it gives no character, nothing is inserted but the update
  // is still sent.
  if (MultiByteToWideChar(ms_uInputCodePage, 0, &in, 1, &ch, 1) == 1) {
    if (ch == L'|') {
      // A typed bar is stored as the escaped pair; the pair goes in whole or not at all, so a lone
      // bar never turns the next character into a tag.
      static const wchar_t kEscapedBar[2] = {L'|', L'|'};
      if (!IsRefusedKey(ch) && !IsMax(kEscapedBar, 2)) InsertString(kEscapedBar, 2);
    } else {
      OnChar(ch);
    }
  }
  NotifyUpdate();
  return 0;
}

LRESULT CIME::WMStartComposition(HWND, UINT, WPARAM, LPARAM) {
  return 1;
}

LRESULT CIME::WMComposition(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

LRESULT CIME::WMEndComposition(HWND, UINT, WPARAM, LPARAM) {
  ms_compLen = 0;
  ms_ulbegin = 0;
  ms_ulend = 0;
  NotifyUpdate();
  return 0;
}

LRESULT CIME::WMInputLanguage(HWND, UINT, WPARAM, LPARAM) {
  CheckInputLocale();
  ResetIMEState();
  if (ms_pEvent) ms_pEvent->OnChangeCodePage();
  return 0;
}

LRESULT CIME::WMNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!ms_bCaptureInput) return 0;
  switch (wParam) {
    case IMN_CLOSECANDIDATE:
      // The default handler takes over fully here: no state is cleared and no update is sent.
      if (useDefaultIME) return DefWindowProcA(window, message, wParam, lParam);
      ClearCandidateState();
      if (ms_pEvent) ms_pEvent->OnCloseCandidateList();
      break;
    case IMN_SETCONVERSIONMODE:
    case IMN_SETOPENSTATUS:
      CheckInputLocale();
      break;
    default:
      break;
  }
  NotifyUpdate();
  return 0;
}

// ---- Locale -------------------------------------------------------------------------------------

void CIME::CheckInputLocale() {
  // These remember the last layout and code page across all instances, so the work below runs only
  // on a change. Another layout with the same code page keeps the text and the indicator.
  static HKL s_hklPrevious = nullptr;
  static UINT s_uPreviousCodePage = 0xFFFF;

  ms_hklCurrent = GetKeyboardLayout(0);
  if (ms_hklCurrent == s_hklPrevious) return;
  s_hklPrevious = ms_hklCurrent;

  // The low word of the layout handle is the language identifier, and its low 10 bits are the
  // primary language: 0x0411 & 0x3FF = 0x11, Japanese.
  const WORD language = LOWORD(reinterpret_cast<uintptr_t>(ms_hklCurrent));
  char text[16] = {};
  GetLocaleInfoA(language, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text);
  ms_uInputCodePage = ParseCodePage(text);
  if (ms_uInputCodePage == s_uPreviousCodePage) return;
  s_uPreviousCodePage = ms_uInputCodePage;

  GetKeyboardLayoutNameA(ms_szKeyboardLayout);
  switch (language & 0x3FF) {
    case kLangChinese:
      ms_wszCurrentIndicator[0] = 0x4E2D;  // 中
      ms_wszCurrentIndicator[1] = 0;
      break;
    case kLangJapanese:
      ms_wszCurrentIndicator[0] = 0x3042;  // あ
      ms_wszCurrentIndicator[1] = 0;
      break;
    case kLangKorean:
      ms_wszCurrentIndicator[0] = 0xD55C;  // 한
      ms_wszCurrentIndicator[1] = 0;
      break;
    default: {
      char name[16] = {};
      GetLocaleInfoA(language, LOCALE_SABBREVLANGNAME, name, sizeof name);
      // An abbreviation such as ENU becomes En.
      ms_wszCurrentIndicator[0] = static_cast<unsigned char>(name[0]);
      ms_wszCurrentIndicator[1] = static_cast<wchar_t>(std::towlower(static_cast<unsigned char>(name[1])));
      break;
    }
  }
  ms_wszCurrentIndicator[2] = 0;

  // Once the output code page is 1256 it stays so here, and the text survives layout changes.
  // Otherwise the output follows the input and the text is emptied, so length and cursor go to 0
  // together.
  if (ms_uOutputCodePage != kArabicCodePage) {
    ms_uOutputCodePage = ms_uInputCodePage;
    ms_lastpos = 0;
    ms_curpos = 0;
    ms_compLen = 0;
    m_wText[0] = 0;
  }
}

void CIME::ResetIMEState() {
  ms_compLen = 0;
  ms_ulbegin = 0;
  ms_ulend = 0;
  ClearCandidateState();
  ms_wstrReading.clear();
  ms_iReadingError = 0;
}

void CIME::ClearCandidateState() {
  // Zeroing the first character is enough, since GetCandidate stops at the first zero.
  for (auto& candidate : ms_wszCandidate) candidate[0] = 0;
  ms_dwCandidateCount = 0;
  ms_dwCandidateSelection = 0;
  ms_dwCandidatePageSize = 0;
  ms_bCandidateList = false;
}
