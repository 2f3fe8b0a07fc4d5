#pragma once

// The application window: the message pump over the emulated queue, and the close message turned
// into the quit message. The application's loop is: while IsMessage, MessageProcess (false ends the
// game); otherwise run one frame. Game thread only.

#include "MSWindow.h"

class CMSApplication : public CMSWindow {
 public:
  CMSApplication();
  ~CMSApplication() override;

  void Initialize(HINSTANCE instance);

  // True when a message is waiting (it stays queued).
  bool IsMessage();
  // Takes and dispatches one message, waiting for it; false for the quit message.
  bool MessageProcess();

  LRESULT WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};
