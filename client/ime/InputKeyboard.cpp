/*
 * Turns snapshots of 256 key states into press and release events: UpdateKeyboard compares each
 * key's top bit with the stored flag and calls OnKeyDown or OnKeyUp only on a change. The tables
 * are static, so constructing another instance clears them for all.
 */
#include "InputKeyboard.h"

#include <cstring>

#include "ZibarInput.h"

uint8_t CInputKeyboard::ms_diks[256];
bool CInputKeyboard::ms_bPressedKey[256];

namespace {

constexpr uint8_t kDownBit = 0x80;

}  // namespace

CInputKeyboard::CInputKeyboard() {
  std::memset(ms_diks, 0, sizeof ms_diks);
  std::memset(ms_bPressedKey, 0, sizeof ms_bPressedKey);
}

CInputKeyboard::~CInputKeyboard() = default;

BOOL CInputKeyboard::InitializeKeyboard(HWND) {
  return TRUE;
}

void CInputKeyboard::UpdateKeyboard() {
  ZibarInput_GetKeyboardState(ms_diks);
  for (int key = 0; key < 256; ++key) {
    const bool down = (ms_diks[key] & kDownBit) != 0;
    if (down && !ms_bPressedKey[key]) {
      // Set before the call, so IsPressed already answers true inside OnKeyDown.
      ms_bPressedKey[key] = true;
      OnKeyDown(key);
    } else if (!down && ms_bPressedKey[key]) {
      ms_bPressedKey[key] = false;
      OnKeyUp(key);
    }
  }
}

bool CInputKeyboard::IsPressed(int key) {
  if (key < 0 || key > 255) return false;
  return ms_bPressedKey[key];
}
