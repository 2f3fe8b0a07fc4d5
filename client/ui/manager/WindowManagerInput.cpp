// Input routing: which window is asked first, which next, and what the manager remembers between
// events. Every handler called here may change the manager's state; nothing is read from before
// a handler ran that the handler could have changed.
#include "NerimTrace.h"
#include "WindowManager.h"

namespace UI {

// ---- mouse -----------------------------------------------------------------------------------

void CWindowManager::RunMouseMove(int64_t x, int64_t y) {
  if (m_bAttachingFlag) {
    if (x > m_lWidth) x = m_lWidth;
    if (y > m_lHeight) y = m_lHeight;
  }
  // Scales the point to interface units, and must come before the pick and the drag, which read
  // the result. With an interface 800 wide and a resolution 1600 wide, x 400 becomes 200.
  __SetMousePosition(x, y);
  CWindow* picked = __PickWindow(m_lMouseX, m_lMouseY);

  if (g_bShowOverInWindowName && picked && picked->GetName() != m_strLastOverInName) {
    m_strLastOverInName = picked->GetName();
    Tracef(" OverInWindowName [%s]\n", m_strLastOverInName.c_str());
  }

  if (CWindow* captured = m_pLeftCaptureWindow) {
    if (captured->IsFlag(CWindow::FLAG_MOVABLE)) {
      // The new position keeps the grabbed spot under the mouse and is relative to the parent:
      // mouse 300, grab offset 20 and a parent whose left is 100 give 180.
      int64_t newX = m_lMouseX - m_lPickedX;
      int64_t newY = m_lMouseY - m_lPickedY;
      if (CWindow* parent = captured->GetParent()) {
        newX -= parent->GetRect().left;
        newY -= parent->GetRect().top;
      }
      if (captured->IsFlag(CWindow::FLAG_RESTRICT_X)) newX = captured->GetPositionX();
      if (captured->IsFlag(CWindow::FLAG_RESTRICT_Y)) newY = captured->GetPositionY();
      if (captured->IsFlag(CWindow::FLAG_LIMIT)) {
        // The screen bounds a child window too.
        const RECT& bias = captured->GetLimitBias();
        const int64_t width = captured->GetWidth(), height = captured->GetHeight();
        // With a screen 800 wide, a right bias of 10 and a window 200 wide, newX 600 would end at
        // 800, past 790, so it becomes 590.
        if (newX < bias.left) {
          newX = bias.left;
        } else if (newX + width >= m_lWidth - bias.right) {
          newX = m_lWidth - bias.right - width;
        }
        if (newY < bias.top) {
          newY = bias.top;
        } else if (newY + height >= m_lHeight - bias.bottom) {
          newY = m_lHeight - bias.bottom - height;
        }
      }
      captured->SetPosition(newX, newY);
      captured->OnMoveWindow(newX, newY);
    } else if (captured->IsFlag(CWindow::FLAG_DRAGABLE)) {
      captured->OnMouseDrag(m_lMouseX - m_lPickedX, m_lMouseY - m_lPickedY);
    }
  }

  if (picked != m_pPointWindow) {
    if (m_pPointWindow) m_pPointWindow->OnMouseOverOut();
    // A handler above may have destroyed the window just picked, or a window it lies in.
    if (picked && !__IsAlive(picked)) picked = nullptr;
    // Stored before OnMouseOverIn runs: if that handler destroys the window, NotifyDestroyWindow
    // nulls the pointer, and the check below then skips OnMouseOver.
    m_pPointWindow = picked;
    if (picked) picked->OnMouseOverIn();
  }
  if (m_pPointWindow) m_pPointWindow->OnMouseOver();
}

void CWindowManager::RunMouseLeftButtonDown(int64_t x, int64_t y) {
  SetTopUIWindow();
  __SetMousePosition(x, y);
  // The press goes to the window found by the last mouse move; nothing is picked again here.
  CWindow* target = m_pPointWindow;
  if (!target) return;
  // Pressing an attached child acts on its top-level window, so dragging the child moves the whole
  // window.
  if (target->IsFlag(CWindow::FLAG_ATTACH)) target = target->GetRoot();
  if (!target->IsFlag(CWindow::FLAG_NOT_CAPTURE)) m_pLeftCaptureWindow = target;
  // The grab offset that RunMouseMove subtracts while dragging: mouse 300 on a window whose left
  // is 280 gives 20.
  m_lPickedX = m_lMouseX - target->GetRect().left;
  m_lPickedY = m_lMouseY - target->GetRect().top;
  // IsDragging measures from this point and turns true once the horizontal and vertical distances
  // add up to more than 9.
  m_lPressX = m_lMouseX;
  m_lPressY = m_lMouseY;
  // Runs last, so that a handler destroying the target also clears the capture set above.
  target->OnMouseLeftButtonDown();
}

void CWindowManager::RunMouseLeftButtonUp(int64_t x, int64_t y) {
  if (m_bOnceIgnoreMouseLeftButtonUpEvent) {
    // Cleared even when the deadline has passed, so one request drops at most one release and a
    // late release is handled normally.
    m_bOnceIgnoreMouseLeftButtonUpEvent = FALSE;
    if (timeGetTime() < m_dwIgnoreDeadline) return;
  }
  __SetMousePosition(x, y);
  CWindow* captured = m_pLeftCaptureWindow;
  // The captured window is asked first, wherever the mouse is now; the window under the mouse
  // hears of the release only if that one declines or there is no capture.
  if (!captured || !captured->OnMouseLeftButtonUp()) {
    if (m_pPointWindow) m_pPointWindow->OnMouseLeftButtonUp();
  }
  m_pLeftCaptureWindow = nullptr;
}

void CWindowManager::RunMouseLeftButtonDoubleClick(int64_t x, int64_t y) {
  __SetMousePosition(x, y);
  if (m_pPointWindow) m_pPointWindow->OnMouseLeftButtonDoubleClick();
}

void CWindowManager::RunMouseRightButtonDown(int64_t x, int64_t y) {
  SetTopUIWindow();
  __SetMousePosition(x, y);
  CWindow* target = m_pPointWindow;
  if (!target) return;
  if (target->IsFlag(CWindow::FLAG_ATTACH)) target = target->GetRoot();
  // No grab offset or press point is kept here, since only the left capture drags windows.
  if (!target->IsFlag(CWindow::FLAG_NOT_CAPTURE)) m_pRightCaptureWindow = target;
  target->OnMouseRightButtonDown();
}

void CWindowManager::RunMouseRightButtonUp(int64_t, int64_t) {
  // A captured window that takes the release ends the matter here, and an attached icon then stays
  // attached.
  if (m_pRightCaptureWindow && m_pRightCaptureWindow->OnMouseRightButtonUp()) {
    m_pRightCaptureWindow = nullptr;
    return;
  }
  if (m_pPointWindow) m_pPointWindow->OnMouseRightButtonUp();
  m_pRightCaptureWindow = nullptr;
  // An icon that was being dragged is dropped.
  m_bAttachingFlag = FALSE;
  // The mouse handler is told on this path even if no icon was attached.
  __CallDeattachObject();
}

void CWindowManager::RunMouseMiddleButtonDown(int64_t x, int64_t y) {
  __SetMousePosition(x, y);
  CWindow* target = m_pPointWindow;
  if (!target) return;
  m_pMiddleCaptureWindow = target;
  target->OnMouseMiddleButtonDown();
}

void CWindowManager::RunMouseMiddleButtonUp(int64_t x, int64_t y) {
  __SetMousePosition(x, y);
  if (m_pMiddleCaptureWindow && m_pMiddleCaptureWindow->OnMouseMiddleButtonUp()) {
    m_pMiddleCaptureWindow = nullptr;
    return;
  }
  if (!m_pPointWindow) return;
  m_pPointWindow->OnMouseMiddleButtonUp();
  m_pMiddleCaptureWindow = nullptr;
}

bool CWindowManager::RunMouseWheel(int16_t delta) {
  // The wheel climbs from the window under the mouse through its parents until one takes it.
  for (CWindow* window = m_pPointWindow; window; window = window->GetParent()) {
    if (window->OnMouseWheel(delta)) return true;
  }
  return false;
}

bool CWindowManager::OnMouseWheelButtonUp() {
  return m_pWheelTopWindow && m_pWheelTopWindow->OnMouseWheelButtonUp();
}

bool CWindowManager::OnMouseWheelButtonDown() {
  return m_pWheelTopWindow && m_pWheelTopWindow->OnMouseWheelButtonDown();
}

// ---- keyboard --------------------------------------------------------------------------------
// A key-down records the window that took it, so that the key-up reaches the same window even
// when focus or lock changed in between. A key already recorded keeps its window.

void CWindowManager::RunKeyDown(int key) {
  // A lock window takes the key whatever it answers. If its handler unlocked the last lock, null
  // is recorded, and RunKeyUp then swallows the release instead of passing it to a window that
  // never saw the press.
  if (m_pLockWindow) {
    m_pLockWindow->OnKeyDown(key);
    m_KeyCaptureWindowMap.emplace(key, m_pLockWindow);  // as it is now, whatever it answered
    return;
  }
  if (m_pActiveWindow && m_pActiveWindow->IsShow() && m_pActiveWindow->OnKeyDown(key)) {
    m_KeyCaptureWindowMap.emplace(key, m_pActiveWindow);
    return;
  }
  CWindow* taker = m_pRootWindow->RunKeyDownEvent(key);
  // A handler may have destroyed the taker, whose references were cleared before this point;
  // recording it now would bring one back.
  if (taker && !__IsDestroyed(taker)) m_KeyCaptureWindowMap.emplace(key, taker);
}

void CWindowManager::RunKeyUp(int key) {
  const auto recorded = m_KeyCaptureWindowMap.find(key);
  if (recorded != m_KeyCaptureWindowMap.end()) {
    CWindow* window = recorded->second;
    // Erased before the call, because the handler may destroy windows or route keys, which changes
    // this map and could invalidate the iterator.
    m_KeyCaptureWindowMap.erase(recorded);
    if (window) window->OnKeyUp(key);
    return;
  }
  if (m_pLockWindow) {
    m_pLockWindow->OnKeyUp(key);
    return;
  }
  // Reached only for a release with no recorded press. Unlike RunKeyDown, this does not require
  // the active window to be shown.
  if (m_pActiveWindow && m_pActiveWindow->OnKeyUp(key)) return;
  m_pRootWindow->RunKeyUpEvent(key);
}

void CWindowManager::RunPressEscapeKey() {
  if (m_pLockWindow) {
    m_pLockWindow->OnPressEscapeKey();
    return;
  }
  // The active window gets no first say here, unlike for the exit key.
  m_pRootWindow->RunPressEscapeKeyEvent();
}

void CWindowManager::RunPressExitKey() {
  if (m_pLockWindow) {
    m_pLockWindow->OnPressExitKey();
    return;
  }
  if (m_pActiveWindow && m_pActiveWindow->OnPressExitKey()) return;
  m_pRootWindow->RunPressExitKeyEvent();
}

// ---- text input ------------------------------------------------------------------------------

void CWindowManager::RunIMEUpdate() {
  __ToLockOrActive(&CWindow::OnIMEUpdate);
}

void CWindowManager::RunIMETabEvent() {
  if (m_pLockWindow) {
    m_pLockWindow->OnIMETabEvent();
    return;
  }
  if (m_pActiveWindow && m_pActiveWindow->IsRendering() && m_pActiveWindow->OnIMETabEvent()) return;
  if (m_pRootWindow->RunIMETabEvent()) return;

  // Nobody took the Tab: the oldest window of the focus history takes the focus, and its
  // top-level window rises when it lies in the game layer.
  if (m_ActiveWindowList.empty()) return;
  // Taking the oldest entry makes Tab cycle: with history first, second and third active,
  // ActivateWindow makes first active and leaves second, third as the history. DeactivateWindow
  // takes the newest instead.
  CWindow* next = m_ActiveWindowList.front();
  ActivateWindow(next);
  CWindow* gameLayer = __FindLayer("GAME");
  CWindow* window = next;
  // Climbs to the direct child of the game layer, the one whose order counts there. A window in
  // another layer reaches the root and nothing is raised; the step limit bounds the climb.
  for (int step = 0; step < 19 && window; ++step) {
    CWindow* parent = window->GetParent();
    if (!parent) break;
    if (parent == gameLayer) {
      parent->SetTop(window);
      break;
    }
    window = parent;
  }
}

void CWindowManager::RunIMEReturnEvent() {
  if (m_pLockWindow) {
    m_pLockWindow->OnIMEReturnEvent();
    return;
  }
  if (m_pActiveWindow && m_pActiveWindow->IsRendering() && m_pActiveWindow->OnIMEReturnEvent()) return;
  m_pRootWindow->RunIMEReturnEvent();
}

void CWindowManager::RunIMEKeyDown(int key) {
  if (m_pLockWindow) {
    // A lock window gets the plain key event, while an active window gets the text input one.
    m_pLockWindow->OnKeyDown(key);
  } else if (m_pActiveWindow && m_pActiveWindow->IsRendering()) {
    m_pActiveWindow->OnIMEKeyDownEvent(key);
  }
}

void CWindowManager::RunChangeCodePage() {
  // Goes to the active window even while another window holds the lock.
  if (m_pActiveWindow && m_pActiveWindow->IsRendering()) m_pActiveWindow->OnIMEChangeCodePage();
}

void CWindowManager::RunOpenCandidate() {
  __ToLockOrActive(&CWindow::OnIMEOpenCandidateListEvent);
}

void CWindowManager::RunCloseCandidate() {
  __ToLockOrActive(&CWindow::OnIMECloseCandidateListEvent);
}

void CWindowManager::RunOpenReading() {
  __ToLockOrActive(&CWindow::OnIMEOpenReadingWndEvent);
}

void CWindowManager::RunCloseReading() {
  __ToLockOrActive(&CWindow::OnIMECloseReadingWndEvent);
}

// The answer type is a parameter so that handlers with different return types fit; the answer
// itself is dropped, so an event never falls through from the lock window to the active one.
template <typename TAnswer>
void CWindowManager::__ToLockOrActive(TAnswer (CWindow::*event)()) {
  if (m_pLockWindow) {
    (m_pLockWindow->*event)();
  } else if (m_pActiveWindow && m_pActiveWindow->IsRendering()) {
    (m_pActiveWindow->*event)();
  }
}

}  // namespace UI
