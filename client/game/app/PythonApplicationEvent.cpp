// The main window's procedure and the input events it makes: double clicks, the counted mouse
// capture, the input block of quest camera scenes, and the routing to the window manager.
#include <cstdlib>
#include <cstring>

#include "Camera.h"
#include "CameraManager.h"
#include "PythonApplication.h"
#include "ZibarTouch_mobile.h"

namespace {

// Sorts window messages into input events and passes them on to the window manager. Button presses
// take a counted mouse capture and releases give it back, so a release is handled only while this
// window holds the capture. The press and key handlers first ask whether a quest scene blocks
// input, and left-button events also pass the touch filter. What the window manager leaves of the
// wheel goes to the camera. Messages that are not answered here end in the base class procedure.
constexpr UINT kContextMenu = 0x007B;    // WM_CONTEXTMENU
constexpr UINT kNcLButtonDown = 0x00A1;  // WM_NCLBUTTONDOWN
constexpr UINT kNcLButtonUp = 0x00A2;    // WM_NCLBUTTONUP
constexpr UINT kNcRButtonDown = 0x00A4;  // WM_NCRBUTTONDOWN
constexpr UINT kNcRButtonUp = 0x00A5;    // WM_NCRBUTTONUP
constexpr WPARAM kHitCaption = 2;
constexpr WPARAM kHitSystemMenu = 3;
constexpr WPARAM kHitMinimizeButton = 8;
constexpr WPARAM kHitMaximizeButton = 9;
constexpr WPARAM kHitCloseButton = 20;
constexpr WPARAM kKeyboardMenu = 0xF100;  // SC_KEYMENU
constexpr WPARAM kSizeRestored = 0;
constexpr WPARAM kSizeMinimized = 1;
constexpr WPARAM kSizeMaximized = 2;
// Clears bit 31 and the low four bits, with which Windows asks for its own composition and
// candidate windows: 0xC000000F becomes 0x40000000.
constexpr LPARAM kImeContextMask = 0x7FFFFFF0;
constexpr DWORD kDoubleClickMs = 299;
constexpr int kDoubleClickDistance = 4;
constexpr DWORD kInputBlockMs = 30001;
constexpr int kEscapeKey = 1;  // scan code
// The button messages also carry Shift and Ctrl bits in wParam; this mask keeps those from
// counting as held buttons.
constexpr WPARAM kMouseButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

// The cast to short keeps the sign: with the mouse captured, a pointer left of the window gives
// 0xFFFB, which must read as -5, not 65531.
int SignedLow(LPARAM value) {
  return static_cast<short>(LOWORD(value));
}

int SignedHigh(LPARAM value) {
  return static_cast<short>(HIWORD(value));
}

}  // namespace

LRESULT CPythonApplication::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = SignedLow(lParam);
  const int y = SignedHigh(lParam);

  switch (message) {
    case WM_DESTROY:
      return 0;

    case WM_SIZE:
      // A minimized window has no useful client size, so the back buffer keeps its old one.
      if (wParam == kSizeRestored || wParam == kSizeMaximized) {
        int width = 0, height = 0;
        __ClientSize(&width, &height);
        m_grpDevice.ResizeBackBuffer(width, height);
      }
      m_isMinimizedWnd = wParam == kSizeMinimized;
      break;

    case WM_CLOSE:
      // Returning 0 keeps the message from the default handling, which would destroy the window;
      // the window manager's exit handler decides instead.
      RunPressExitKey();
      return 0;

    case WM_ACTIVATEAPP:
      if (wParam == 1 || wParam == 2) {
        m_kBadgeNotificationManager.ActivateApp();
        m_SoundEngine.RestoreVolume();
        if (m_isWindowFullScreenEnable)
          __SetFullScreenWindow(hwnd, m_dwWidth, m_dwHeight, m_pySystem.GetBPP());
      } else {
        m_SoundEngine.SaveVolume(m_isMinimizedWnd);
        if (m_isWindowFullScreenEnable) __MinimizeFullScreenWindow(hwnd, m_dwWidth, m_dwHeight);
        __ResetCameraWhenMinimize();
        SetUserMovingMainWindow(false);
      }
      break;

    case WM_SETCURSOR:
      // Answered here only while active, so that the default handling does not put the window
      // class's cursor back.
      if (IsActive()) {
        if (m_bCursorVisible && m_iCursorMode == CURSOR_MODE_HARDWARE)
          SetCursor(m_hCurrentCursor);
        else
          SetCursor(nullptr);
        return 0;
      }
      break;

    case kContextMenu:
      return 0;

    case kNcLButtonDown:
      switch (wParam) {
        case kHitCaption:
          // The application tracks the move itself; returning 0 keeps Windows from entering its
          // own move loop.
          if (!IsUserMovingMainWindow()) SetUserMovingMainWindow(true);
          return 0;
        case kHitSystemMenu:
        case kHitMaximizeButton:
          return 0;
        case kHitMinimizeButton:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case kHitCloseButton:
          RunPressExitKey();
          return 0;
        default:
          break;
      }
      break;

    case kNcLButtonUp:
      SetUserMovingMainWindow(false);
      break;

    case kNcRButtonDown:
    case kNcRButtonUp:
      return 0;

    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) SetUserMovingMainWindow(false);
      OnIMEKeyDown(LOWORD(wParam));
      break;

    case WM_SYSKEYDOWN:
      // Alt on its own would put the window into menu mode. Other Alt combinations still go to the
      // base class.
      if (LOWORD(wParam) == VK_MENU) return 0;
      break;

    case WM_SYSCOMMAND:
      if (wParam == kKeyboardMenu) return 0;
      break;

    case WM_LBUTTONDOWN:
      // Taken before the handler decides anything, so the count goes up even for a press that the
      // input block or the touch filter drops.
      __TakeCapture(hwnd);
      __DoubleClickTest(x, y, lParam);
      SetUserMovingMainWindow(false);
      return 0;

    case WM_LBUTTONUP:
      if (__ReleaseCapture(hwnd, wParam)) OnMouseLeftButtonUp(x, y);
      return 0;

    case WM_RBUTTONDOWN:
      __TakeCapture(hwnd);
      OnMouseRightButtonDown(x, y);
      return 0;

    case WM_RBUTTONUP:
      if (__ReleaseCapture(hwnd, wParam)) OnMouseRightButtonUp(x, y);
      return 0;

    case WM_MBUTTONDOWN:
      __TakeCapture(hwnd);
      // The middle button goes straight to the window manager, past the input block and touch
      // filter, and then on to the base class.
      m_kWndMgr.RunMouseMiddleButtonDown(x, y);
      break;

    case WM_MBUTTONUP:
      if (__ReleaseCapture(hwnd, wParam)) m_kWndMgr.RunMouseMiddleButtonUp(x, y);
      break;

    case WM_MOUSEWHEEL:
      if (!WebBrowser_IsVisible()) {
        // The wheel step is the signed high word: 0xFF88 is -120, a turn toward the user.
        const short delta = static_cast<short>(HIWORD(wParam));
        if (!OnMouseWheelEvent(delta)) OnMouseWheel(delta);
      }
      break;

    case WM_EXITSIZEMOVE: {
      int width = 0, height = 0;
      __ClientSize(&width, &height);
      m_grpDevice.ResizeBackBuffer(width, height);
      break;
    }

    case WM_IME_SETCONTEXT:
      lParam &= kImeContextMask;
      break;

    // The text-input messages, to the text input once Create has made it.
    case WM_INPUTLANGCHANGE:
      if (m_isTextInputCreated) return m_pyIME.WMInputLanguage(hwnd, message, wParam, lParam);
      break;
    case WM_CHAR:
      if (m_isTextInputCreated) return m_pyIME.WMChar(hwnd, message, wParam, lParam);
      break;
    case WM_IME_STARTCOMPOSITION:
      if (m_isTextInputCreated) return m_pyIME.WMStartComposition(hwnd, message, wParam, lParam);
      break;
    case WM_IME_ENDCOMPOSITION:
      if (m_isTextInputCreated) return m_pyIME.WMEndComposition(hwnd, message, wParam, lParam);
      break;
    case WM_IME_COMPOSITION:
      if (m_isTextInputCreated) return m_pyIME.WMComposition(hwnd, message, wParam, lParam);
      break;
    case WM_IME_NOTIFY:
      if (m_isTextInputCreated) return m_pyIME.WMNotify(hwnd, message, wParam, lParam);
      break;

    default:
      break;
  }
  // Reached by each case that ends in break; the WM_IME_SETCONTEXT case passes its masked lParam
  // on this way.
  return CMSApplication::WindowProcedure(hwnd, message, wParam, lParam);
}

void CPythonApplication::__ClientSize(int* width, int* height) {
  RECT client;
  GetClientRect(&client);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
}

// One count per pressed button: with left and right down, releasing the left leaves 1 and keeps
// the capture for the right.
void CPythonApplication::__TakeCapture(HWND hwnd) {
  SetCapture(hwnd);
  ++m_iMouseCaptureCount;
}

bool CPythonApplication::__ReleaseCapture(HWND hwnd, WPARAM buttonsHeld) {
  if (GetCapture() != hwnd) return false;
  // A press whose release never came (or came while the capture was elsewhere) would keep the
  // count up for good: a release with no button left down ends the capture whatever the count.
  if (m_iMouseCaptureCount > 0) --m_iMouseCaptureCount;
  // With a count of 2 left by a lost release, letting go of the last held button gives 1, which is
  // set to 0 here.
  if ((buttonsHeld & kMouseButtons) == 0) m_iMouseCaptureCount = 0;
  if (m_iMouseCaptureCount == 0) ReleaseCapture();
  return true;
}

void CPythonApplication::__DoubleClickTest(int x, int y, LPARAM lParam) {
  const DWORD now = ELTimer_GetMSec();
  const WORD pressX = LOWORD(lParam);
  const WORD pressY = HIWORD(lParam);
  const bool near =
      std::abs(static_cast<int>(pressX) - static_cast<int>(m_wLastPressX)) <= kDoubleClickDistance &&
      std::abs(static_cast<int>(pressY) - static_cast<int>(m_wLastPressY)) <= kDoubleClickDistance;
  // Unsigned subtraction stays right when the millisecond timer wraps around. The distance limit
  // holds for each axis by itself.
  if (now - m_dwLButtonDownTime <= kDoubleClickMs && near) {
    // Zero keeps a third press from pairing with the second: presses at 10000, 10200 and 10350 ms
    // give single, double, single.
    m_dwLButtonDownTime = 0;
    OnMouseLeftButtonDoubleClick(x, y);
  } else {
    m_dwLButtonDownTime = now;
    OnMouseLeftButtonDown(x, y);
  }
  m_wLastPressX = pressX;
  m_wLastPressY = pressY;
}

// Asking can also end the block: it holds through 30000 ms, and the first call after that clears
// it, so a scene that never lifts it cannot shut input out for good.
bool CPythonApplication::__IsInputBlocked() {
  if (!m_kWndMgr.IsInputBlocked()) return false;
  if (ELTimer_GetMSec() - m_kWndMgr.GetInputBlockTime() < kInputBlockMs) return true;
  m_kWndMgr.SetInputBlock(false, 0);
  return false;
}

void CPythonApplication::GetMousePosition(POINT* point) {
  CMSApplication::GetMousePosition(point);
}

void CPythonApplication::OnMouseMove(int x, int y) {
  // While blocked, only the camera drag and the resolution update are skipped; the window manager
  // still gets the move.
  if (!__IsInputBlocked()) {
    // A drag turns the camera over a shown map; the cursor goes back to where the drag began.
    CCamera* camera = CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
    POINT anchor{0, 0};
    if (camera && m_pyBackground.IsMapReady() && camera->Drag(x, y, &anchor)) {
      // Copied first, because ClientToScreen overwrites anchor with screen coordinates while the
      // window manager needs client ones.
      x = anchor.x;
      y = anchor.y;
      ClientToScreen(GetWindowHandle(), &anchor);
      SetCursorPos(anchor.x, anchor.y);
    }
    int width = 0, height = 0;
    __ClientSize(&width, &height);
    m_kWndMgr.SetResolution(width, height);
  }
  m_kWndMgr.RunMouseMove(x, y);
}

void CPythonApplication::OnMouseLeftButtonDown(int x, int y) {
  if (__IsInputBlocked()) return;
  // The gesture engine keeps the presses of touches that are not on a plain interface window.
  if (ZibarTouch_FilterMouseButton(0, x, y)) return;
  m_kWndMgr.RunMouseLeftButtonDown(x, y);
}

void CPythonApplication::OnMouseLeftButtonUp(int x, int y) {
  // Releases are not held back by the input block, so a button pressed before the block still gets
  // its release.
  if (ZibarTouch_FilterMouseButton(1, x, y)) return;
  m_kWndMgr.RunMouseLeftButtonUp(x, y);
}

void CPythonApplication::OnMouseLeftButtonDoubleClick(int x, int y) {
  if (ZibarTouch_FilterMouseButton(2, x, y)) return;
  m_kWndMgr.RunMouseLeftButtonDoubleClick(x, y);
}

void CPythonApplication::OnMouseRightButtonDown(int x, int y) {
  if (__IsInputBlocked()) return;
  m_kWndMgr.RunMouseRightButtonDown(x, y);
}

void CPythonApplication::OnMouseRightButtonUp(int x, int y) {
  m_kWndMgr.RunMouseRightButtonUp(x, y);
}

bool CPythonApplication::OnMouseWheelEvent(short delta) {
  return m_kWndMgr.RunMouseWheel(delta);
}

void CPythonApplication::OnMouseWheel(int delta) {
  // A step of 0 counts as down. The camera zooms only if no window takes the step.
  const bool taken = delta < 1 ? m_kWndMgr.OnMouseWheelButtonDown() : m_kWndMgr.OnMouseWheelButtonUp();
  if (taken) return;
  if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera()) camera->Wheel(delta);
}

void CPythonApplication::OnKeyDown(int key) {
  if (__IsInputBlocked()) return;
  if (key == kEscapeKey) {
    // While the connection enters the game by itself (direct enter, loading) no window may take
    // Escape: it logs out.
    if (m_pyNetworkStream.__DirectEnterMode_IsSet() || m_pyNetworkStream.GetPhase() == "Loading") {
      m_pyNetworkStream.LogOutGame();
      return;
    }
    // Escape is reported twice, here as its own event and below as an ordinary key.
    m_kWndMgr.RunPressEscapeKey();
  }
  m_kWndMgr.RunKeyDown(key);
}

void CPythonApplication::OnKeyUp(int key) {
  if (__IsInputBlocked()) return;
  m_kWndMgr.RunKeyUp(key);
}

// Takes the virtual key code from WM_KEYDOWN, not the scan code OnKeyDown compares with, and
// ignores the input block.
void CPythonApplication::OnIMEKeyDown(int virtualKey) {
  m_kWndMgr.RunIMEKeyDown(virtualKey);
}

void CPythonApplication::RunIMEUpdate() {
  m_kWndMgr.RunIMEUpdate();
}

void CPythonApplication::RunIMETabEvent() {
  m_kWndMgr.RunIMETabEvent();
}

void CPythonApplication::RunIMEReturnEvent() {
  m_kWndMgr.RunIMEReturnEvent();
}

void CPythonApplication::RunIMEChangeCodePage() {
  m_kWndMgr.RunChangeCodePage();
}

void CPythonApplication::RunIMEOpenCandidateListEvent() {
  m_kWndMgr.RunOpenCandidate();
}

void CPythonApplication::RunIMECloseCandidateListEvent() {
  m_kWndMgr.RunCloseCandidate();
}

void CPythonApplication::RunIMEOpenReadingWndEvent() {
  m_kWndMgr.RunOpenReading();
}

void CPythonApplication::RunIMECloseReadingWndEvent() {
  m_kWndMgr.RunCloseReading();
}

void CPythonApplication::RunPressExitKey() {
  m_kWndMgr.RunPressExitKey();
}

void CPythonApplication::SetUserMovingMainWindow(bool moving) {
  if (!moving) {
    m_isUserMovingMainWindow = false;
    return;
  }
  POINT cursor;
  // The screen position where the move begins is its reference point; if it cannot be read, no
  // move starts.
  if (GetCursorPos(&cursor)) {
    m_InitialMouseMovingPoint = cursor;
    m_isUserMovingMainWindow = true;
  }
}

void CPythonApplication::__SetFullScreenWindow(HWND, DWORD width, DWORD height, DWORD bpp) {
  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = 124;
  mode.dmBitsPerPel = bpp;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  // Windows looks only at the fields named here, so the refresh rate and the rest stay out of the
  // request.
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // A mode that would need a restart is dropped by going back to the stored desktop mode.
  if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_RESTART)
    ChangeDisplaySettingsA(nullptr, 0);
}

void CPythonApplication::__MinimizeFullScreenWindow(HWND hwnd, DWORD width, DWORD height) {
  // The desktop mode comes back first, so the window is placed and minimized at the normal
  // resolution.
  ChangeDisplaySettingsA(nullptr, 0);
  SetWindowPos(hwnd, HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
  ShowWindow(hwnd, SW_MINIMIZE);
}

void CPythonApplication::__ResetCameraWhenMinimize() {
  if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera()) camera->EndDrag();
  // SetCursorNum may pick another cursor than the normal one: when the current cursor is not a
  // base cursor, as over a door, it returns to the remembered base cursor.
  SetCursorNum(CURSOR_SHAPE_NORMAL);
  if (m_iCursorMode == CURSOR_MODE_HARDWARE) SetCursorVisible(true, false);
}
