// The cursor set: fifteen cursors loaded with the window, hardware or software drawing, and the
// script's notification when the cursor changes.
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
constexpr UINT kDefaultColorFlag = 128;  // LR_VGACOLOR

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

bool CPythonApplication::CreateCursors() {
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
  if (m_poMouseHandler && Py_IsInitialized())
    PyCallClassMemberFunc(m_poMouseHandler, "ChangeCursor", ZibarPy_BuildValue("(i)", number));
  return true;
}

void CPythonApplication::SetCursorMode(int mode) {
  switch (mode) {
    case CURSOR_MODE_SOFTWARE:
      m_iCursorMode = CURSOR_MODE_SOFTWARE;
      SetCursor(nullptr);
      ShowCursor(FALSE);
      break;
    case CURSOR_MODE_HARDWARE:
      m_iCursorMode = CURSOR_MODE_HARDWARE;
      ShowCursor(TRUE);
      break;
    default:
      break;
  }
}
