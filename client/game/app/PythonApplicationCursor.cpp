// The cursor set: fifteen cursors loaded with the window, hardware or software drawing, and the
// script's notification when the cursor changes. The hardware cursor is the platform's pointer in
// the system shape nearest each cursor's picture.
#include "IOSBridge.h"
#include "NerimPlatformStubs.h"
#include "PythonApplication.h"
#include "PythonUtils.h"

namespace {

constexpr int kCursorResources[CPythonApplication::CURSOR_COUNT] = {
    102,  // NORMAL
    104,  // ATTACK
    104,  // TARGET
    109,  // TALK
    107,  // CANT_GO
    108,  // PICK
    106,  // DOOR
    105,  // CHAIR
    105,  // MAGIC
    110,  // BUY
    111,  // SELL
    139,  // CAMERA_ROTATE
    140,  // HSIZE
    141,  // VSIZE
    142,  // HVSIZE
};
constexpr int kSystemShapes[CPythonApplication::CURSOR_COUNT] = {
    IOS_CURSOR_ARROW,      // NORMAL
    IOS_CURSOR_CROSSHAIR,  // ATTACK
    IOS_CURSOR_CROSSHAIR,  // TARGET
    IOS_CURSOR_HAND,       // TALK
    IOS_CURSOR_NO,         // CANT_GO
    IOS_CURSOR_HAND,       // PICK
    IOS_CURSOR_HAND,       // DOOR
    IOS_CURSOR_HAND,       // CHAIR
    IOS_CURSOR_CROSSHAIR,  // MAGIC
    IOS_CURSOR_HAND,       // BUY
    IOS_CURSOR_HAND,       // SELL
    IOS_CURSOR_SIZE_ALL,   // CAMERA_ROTATE
    IOS_CURSOR_SIZE_WE,    // HSIZE
    IOS_CURSOR_SIZE_NS,    // VSIZE
    IOS_CURSOR_SIZE_NWSE,  // HVSIZE
};
constexpr UINT kDefaultColorFlag = 128;  // LR_VGACOLOR
constexpr int kShapeUnknown = -2;

// The shape the platform was last asked for, so that only changes are sent. Game thread only.
int g_shownShape = kShapeUnknown;

void ShowShape(int shape) {
  if (shape == g_shownShape) return;
  g_shownShape = shape;
  SystemCursor_Show(shape);
}

bool IsBaseCursor(int number) {
  switch (number) {
    case CPythonApplication::CURSOR_SHAPE_NORMAL:
    case CPythonApplication::CURSOR_SHAPE_ATTACK:
    case CPythonApplication::CURSOR_SHAPE_TARGET:
    case CPythonApplication::CURSOR_SHAPE_MAGIC:
    case CPythonApplication::CURSOR_SHAPE_BUY:
    case CPythonApplication::CURSOR_SHAPE_SELL:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CPythonApplication::__ShowSystemCursor() {
  const bool shown = m_iCursorMode == CURSOR_MODE_HARDWARE && m_bCursorVisible;
  const bool known = m_iCursorNum >= 0 && m_iCursorNum < CURSOR_COUNT;
  ShowShape(shown ? (known ? kSystemShapes[m_iCursorNum] : IOS_CURSOR_ARROW) : IOS_CURSOR_HIDDEN);
}

bool CPythonApplication::CreateCursors() {
  g_shownShape = kShapeUnknown;
  m_bCursorVisible = 1;
  m_bLiarCursorOn = false;
  m_CursorHandleMap.clear();
  for (int number = 0; number < CURSOR_COUNT; ++number) {
    HANDLE cursor = LoadImageA(GetInstance(), MAKEINTRESOURCEA(kCursorResources[number]), IMAGE_CURSOR, 32,
                               32, kDefaultColorFlag);
    if (!cursor) return false;
    m_CursorHandleMap[number] = cursor;
  }
  return true;
}

void CPythonApplication::DestroyCursors() {
  for (const auto& [number, cursor] : m_CursorHandleMap) DestroyCursor(static_cast<HCURSOR>(cursor));
  m_CursorHandleMap.clear();
}

void CPythonApplication::SetCursorVisible(int visible, bool liarCursor) {
  m_bCursorVisible = visible;
  m_bLiarCursorOn = liarCursor;
  if (m_iCursorMode != CURSOR_MODE_HARDWARE) return;
  if (visible) {
    while (ShowCursor(TRUE) < 0) {
    }
  } else {
    while (ShowCursor(FALSE) >= 0) {
    }
  }
  __ShowSystemCursor();
}

bool CPythonApplication::SetCursorNum(int number) {
  if (number == CURSOR_SHAPE_NORMAL) {
    if (!IsBaseCursor(m_iCursorNum)) number = m_iContinuousCursorNum;
  } else if (IsBaseCursor(m_iCursorNum)) {
    m_iContinuousCursorNum = m_iCursorNum;
  }

  if (m_iCursorMode == CURSOR_MODE_HARDWARE) {
    const auto found = m_CursorHandleMap.find(number);
    if (found == m_CursorHandleMap.end()) return false;
    m_hCurrentCursor = static_cast<HCURSOR>(found->second);
    SetCursor(m_hCurrentCursor);
  }

  m_iCursorNum = number;
  if (m_iCursorMode == CURSOR_MODE_HARDWARE) __ShowSystemCursor();
  if (Py_IsInitialized()) PyCallClassMemberFunc(m_poMouseHandler, "ChangeCursor", ScriptArgs("(i)", number));
  return true;
}

void CPythonApplication::SetCursorMode(int mode) {
  switch (mode) {
    case CURSOR_MODE_SOFTWARE:
      m_iCursorMode = CURSOR_MODE_SOFTWARE;
      SetCursor(nullptr);
      // Hidden whatever the display count was, so that a second switch cannot push it further.
      while (ShowCursor(FALSE) >= 0) {
      }
      break;
    case CURSOR_MODE_HARDWARE: {
      m_iCursorMode = CURSOR_MODE_HARDWARE;
      // The software mode took the system cursor away and may have hidden it more than once: the
      // display count follows the scripts' visibility again, and the system cursor is the current
      // cursor's (the normal one for a number only the scripts draw).
      auto found = m_CursorHandleMap.find(m_iCursorNum);
      if (found == m_CursorHandleMap.end()) found = m_CursorHandleMap.find(CURSOR_SHAPE_NORMAL);
      if (found != m_CursorHandleMap.end()) m_hCurrentCursor = static_cast<HCURSOR>(found->second);
      SetCursor(m_hCurrentCursor);
      if (m_bCursorVisible) {
        while (ShowCursor(TRUE) < 0) {
        }
      } else {
        while (ShowCursor(FALSE) >= 0) {
        }
      }
      break;
    }
    default:
      return;
  }
  __ShowSystemCursor();
}
