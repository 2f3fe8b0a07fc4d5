/*
 * Forwards text-input events to the application and cursor commands to the CIME buffer.
 * Constructing the object registers it as the event sink, and from then on each callback looks the
 * application up afresh, so an event that arrives when there is none is dropped. Control
 * characters come in through OnWM_CHAR, which turns them into the virtual OnTab, OnReturn and
 * OnEscape; a derived class can replace those without touching the dispatch.
 */
#include "PythonIME.h"

#include "AbstractApplication.h"
#include "NerimTrace.h"

namespace {

constexpr unsigned char kTab = 9;
constexpr unsigned char kReturn = 13;
constexpr unsigned char kEscape = 27;

// The application while it lives; the events go nowhere without one.
IAbstractApplication* Application() {
  return IAbstractApplication::ms_singleton;
}

}  // namespace

CPythonIME::CPythonIME() {
  ms_pEvent = this;
}

CPythonIME::~CPythonIME() {
  Tracen("PythonIME Clear");
  // The sink is cleared only if it is still this object, so one registered later by another object
  // stays in place.
  if (ms_pEvent == this) ms_pEvent = nullptr;
}

void CPythonIME::Create(HWND window) {
  Initialize(window);
}

void CPythonIME::MoveLeft() {
  DecCurPos();
}

void CPythonIME::MoveRight() {
  IncCurPos();
}

void CPythonIME::MoveHome() {
  ms_curpos = 0;
}

void CPythonIME::MoveEnd() {
  ms_curpos = ms_lastpos;
}

void CPythonIME::SetCursorPosition(int position) {
  SetCurPos(position);
}

void CPythonIME::Delete() {
  DelCurPos();
}

int CPythonIME::GetInputCursorPosition() {
  return ms_singleton ? ms_singleton->GetCurPos() : 0;
}

// The result decides who handles the character: false leaves it to CIME. Without capture, 13 is
// still consumed, while 9 and 27 return false before their handlers run.
bool CPythonIME::OnWM_CHAR(WPARAM wParam, LPARAM) {
  switch (static_cast<unsigned char>(wParam & 0xFF)) {
    case kReturn:
      OnReturn();
      return true;
    case kTab:
      if (!ms_bCaptureInput) return false;
      OnTab();
      return true;
    case kEscape:
      if (!ms_bCaptureInput) return false;
      OnEscape();
      return true;
    default:
      return false;
  }
}

void CPythonIME::OnUpdate() {
  if (IAbstractApplication* application = Application()) application->RunIMEUpdate();
}

void CPythonIME::OnChangeCodePage() {
  if (IAbstractApplication* application = Application()) application->RunIMEChangeCodePage();
}

void CPythonIME::OnOpenCandidateList() {
  if (IAbstractApplication* application = Application()) application->RunIMEOpenCandidateListEvent();
}

void CPythonIME::OnCloseCandidateList() {
  if (IAbstractApplication* application = Application()) application->RunIMECloseCandidateListEvent();
}

void CPythonIME::OnOpenReadingWnd() {
  if (IAbstractApplication* application = Application()) application->RunIMEOpenReadingWndEvent();
}

void CPythonIME::OnCloseReadingWnd() {
  if (IAbstractApplication* application = Application()) application->RunIMECloseReadingWndEvent();
}

void CPythonIME::OnTab() {
  if (IAbstractApplication* application = Application()) application->RunIMETabEvent();
}

void CPythonIME::OnReturn() {
  if (IAbstractApplication* application = Application()) application->RunIMEReturnEvent();
}

// Empty, yet OnWM_CHAR still returns true after calling it, so a captured Escape is consumed.
void CPythonIME::OnEscape() {}
