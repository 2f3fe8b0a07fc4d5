// The shell's side of the X error handling (NerimHostXErrors.cpp): which windows are the shell's.
#pragma once

namespace nerim::host {

// Installs this host's X error and I/O error handlers (again at each call: SDL puts back the ones
// it found when its video stops) and makes `window` the shell window whose errors mean the display
// is lost. Main thread.
void XErrors_Watch(unsigned long window);
// The overlay over the shell window, 0 when none: its errors count as the shell window's.
void XErrors_WatchOverlay(unsigned long window);
// The shell is closing its window: later errors are only reported.
void XErrors_Forget();

}  // namespace nerim::host
