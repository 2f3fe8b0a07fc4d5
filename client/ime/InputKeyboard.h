#pragma once

// The keyboard-state base of the application: once per frame it reads the 256 key states the
// platform keeps (DirectInput scan codes, bit 7 = down) and reports every change once.
// Game thread only.

#include <windows.h>

#include <cstdint>

class CInputKeyboard {
 public:
  CInputKeyboard();
  virtual ~CInputKeyboard();

  BOOL InitializeKeyboard(HWND window);
  void UpdateKeyboard();
  // The key as last reported by UpdateKeyboard.
  bool IsPressed(int key);

 protected:
  virtual void OnKeyDown(int key) = 0;
  virtual void OnKeyUp(int key) = 0;

  static uint8_t ms_diks[256];      // read this frame
  static bool ms_bPressedKey[256];  // as last reported
};
