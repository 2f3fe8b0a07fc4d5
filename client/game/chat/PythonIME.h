#pragma once

// The script-facing side of text input: the buffer (CIME) as the game's one text-input object, and
// its sink, which hands every input event to the application and so to the focused window's script
// ("OnIMEUpdate", "OnIMETab", "OnIMEReturn", ...). Return is reported whether or not input is
// captured; Tab and Escape only while it is, and Escape goes no further. The ime module drives it.
// Game thread only.

#include <windows.h>

#include "IME_mobile.h"
#include "Singleton.h"

class CPythonIME : public IIMEEventSink, public CIME, public CSingleton<CPythonIME> {
 public:
  // Becomes the buffer's sink.
  CPythonIME();
  ~CPythonIME() override;

  // The application's create step: the buffer for its window.
  void Create(HWND window);

  // The cursor, one character at a time (a colour tag counts as one), at the ends, or at a
  // position in rendered characters (past the end: the end); Delete takes what is at the cursor.
  void MoveLeft();
  void MoveRight();
  void MoveHome();
  void MoveEnd();
  void SetCursorPosition(int position);
  void Delete();

  // The buffer's cursor in rendered characters: where edit lines draw theirs. 0 without the object.
  static int GetInputCursorPosition();

  // ---- the buffer's events
  // True when the character was consumed (CIME then inserts nothing).
  bool OnWM_CHAR(WPARAM wParam, LPARAM lParam) override;
  void OnUpdate() override;
  void OnChangeCodePage() override;
  void OnOpenCandidateList() override;
  void OnCloseCandidateList() override;
  void OnOpenReadingWnd() override;
  void OnCloseReadingWnd() override;

  virtual void OnTab();
  virtual void OnReturn();
  virtual void OnEscape();
};
