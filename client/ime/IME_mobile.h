#pragma once

// The game's one text-input buffer. Typed characters arrive as WM_CHAR bytes of the default code page
// (the platform queue makes them from the keyboard's text) and are kept as wide characters with a
// cursor, two length limits, a number-only mode, refused characters and clipboard paste. Colour tags
// in the text are stored as ordinary characters; the cursor steps over a colour run as one unit.
// There is no input method on the device: its entry points answer as one that is never present.
//
// The text and nearly all state are static, shared by every instance. Game thread only.

#include <windows.h>

#include <string>
#include <vector>

// Input-method notifications (wParam of WM_IME_NOTIFY).
#ifndef IMN_CLOSECANDIDATE
#define IMN_CLOSECANDIDATE 0x0004
#define IMN_SETCONVERSIONMODE 0x0006
#define IMN_SETOPENSTATUS 0x0008
#endif

// Who hears about the buffer: the script-facing text-input object.
class IIMEEventSink {
 public:
  // True when the sink consumed the character.
  virtual bool OnWM_CHAR(WPARAM wParam, LPARAM lParam) = 0;
  // The text or the cursor changed.
  virtual void OnUpdate() = 0;
  virtual void OnChangeCodePage() = 0;
  virtual void OnOpenCandidateList() = 0;
  virtual void OnCloseCandidateList() = 0;
  virtual void OnOpenReadingWnd() = 0;
  virtual void OnCloseReadingWnd() = 0;

 protected:
  ~IIMEEventSink() = default;
};

class CIME {
 public:
  enum {
    IMESTR_MAXLEN = 1024,  // characters the buffer holds
    IMEREADING_MAXLEN = 128,
    MAX_CANDLIST = 10,
    MAX_CANDIDATE_LENGTH = 256,
  };

  CIME();
  virtual ~CIME();

  // Input-method life cycle.
  bool Initialize(HWND window);
  void Uninitialize();
  void UseDefaultIME();
  void EnableCaptureInput();
  void DisableCaptureInput();
  void EnableIME(bool enable = true);
  void DisableIME();
  void SetInputMode(DWORD mode);
  DWORD GetInputMode();

  // Text and cursor.
  int SetText(const char* text, int length);
  // Appends the text in the output code page; returns the length of out. The flag has no effect.
  int GetText(std::string& out, bool flag = false);
  void PasteString(const char* text);
  void PasteTextFromClipBoard();
  void EnablePaste(bool allow);

  void SetMax(int n);
  void SetUserMax(int n);
  void SetNumberMode();
  void SetStringMode();
  void AddExceptKey(wchar_t ch);
  void ClearExceptKey();

  void IncCurPos();
  void DecCurPos();
  void DelCurPos();
  // The cursor as a visible position (colour tags not counted).
  int GetCurPos();
  void SetCurPos(int visiblePos);

  UINT GetCodePage();
  int GetCompLen();
  int GetULBegin();
  int GetULEnd();

  int GetReading(std::string& out);
  int GetReadingError();
  int GetCandidatePageCount();
  int GetCandidateSelection();
  int GetCandidate(DWORD index, std::string& out);

  // Window-message handlers, called from the application's window procedure.
  LRESULT WMChar(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WMStartComposition(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WMComposition(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WMEndComposition(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WMInputLanguage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WMNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Types one character at the cursor unless it is refused or does not fit. Does not notify.
  void OnChar(wchar_t ch);
  // True when the buffer cannot take these characters.
  bool IsMax(const wchar_t* text, int length);

  // Refused whatever the room: number mode, control characters, refused keys.
  bool IsRefusedKey(wchar_t ch);
  void InsertString(const wchar_t* text, int length);
  void CheckInputLocale();
  void ResetIMEState();
  void ClearCandidateState();

  // Per instance.
  int max;      // bytes of the whole text in the output code page, tags included; 0: nothing fits
  int userMax;  // bytes of the visible text; 0: no separate limit
  std::vector<wchar_t> exceptKeys;
  int numberMode;
  bool paste;
  bool useDefaultIME;

  // Shared by every instance.
  static wchar_t m_wText[IMESTR_MAXLEN + 1];
  static int ms_lastpos;  // text length
  static int ms_curpos;   // cursor index into m_wText, 0 to ms_lastpos
  static int ms_compLen;
  static int ms_ulbegin;
  static int ms_ulend;
  static UINT ms_uInputCodePage;
  static UINT ms_uOutputCodePage;

  static bool ms_bInitialized;
  static bool ms_bDisableIMECompletely;
  static bool ms_bImeEnabled;
  static bool ms_bCaptureInput;
  static HWND ms_hWnd;
  static HKL ms_hklCurrent;
  static char ms_szKeyboardLayout[KL_NAMELENGTH];
  static wchar_t ms_wszCurrentIndicator[3];

  static wchar_t ms_wszCandidate[MAX_CANDLIST][MAX_CANDIDATE_LENGTH];
  static DWORD ms_dwCandidateCount;
  static DWORD ms_dwCandidateSelection;
  static DWORD ms_dwCandidatePageSize;
  static bool ms_bCandidateList;
  static std::vector<wchar_t> ms_wstrReading;
  static int ms_iReadingError;

 public:
  static IIMEEventSink* ms_pEvent;
};
