// A recording stand-in for the script-facing text-input object: it is the buffer's event sink and
// answers WM_CHAR the way the script object does (Return always, Escape and Tab while capturing).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IME_mobile.h"

namespace nerim::test {

class CPythonIME : public CIME, public IIMEEventSink {
 public:
  CPythonIME() { ms_pEvent = this; }
  ~CPythonIME() override { ms_pEvent = nullptr; }

  bool OnWM_CHAR(WPARAM wParam, LPARAM) override {
    switch (wParam & 0xFF) {
      case 13:
        OnReturn();
        return true;
      case 27:
        if (!ms_bCaptureInput) return false;
        OnEscape();
        return true;
      case 9:
        if (!ms_bCaptureInput) return false;
        OnTab();
        return true;
      default:
        return false;
    }
  }
  void OnUpdate() override { calls.push_back("OnUpdate"); }
  void OnChangeCodePage() override { calls.push_back("OnChangeCodePage"); }
  void OnOpenCandidateList() override { calls.push_back("OnOpenCandidateList"); }
  void OnCloseCandidateList() override { calls.push_back("OnCloseCandidateList"); }
  void OnOpenReadingWnd() override { calls.push_back("OnOpenReadingWnd"); }
  void OnCloseReadingWnd() override { calls.push_back("OnCloseReadingWnd"); }

  void OnReturn() { calls.push_back("OnReturn"); }
  void OnEscape() {
    calls.push_back("OnEscape");
    if (onEscape) onEscape();
  }
  void OnTab() { calls.push_back("OnTab"); }

  // What the buffer holds, seen from inside.
  static std::wstring Text() { return std::wstring(m_wText, static_cast<size_t>(ms_lastpos)); }
  static int Cursor() { return ms_curpos; }
  static bool Capturing() { return ms_bCaptureInput; }
  static UINT InputCodePage() { return ms_uInputCodePage; }
  static const char* KeyboardLayout() { return ms_szKeyboardLayout; }
  static std::wstring Indicator() { return ms_wszCurrentIndicator; }
  static bool InputMethodDisabled() { return ms_bDisableIMECompletely; }

  std::vector<std::string> calls;
  std::function<void()> onEscape;
};

}  // namespace nerim::test
