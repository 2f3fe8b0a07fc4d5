// Stand-ins for desktop features the application calls: the embedded web page opens in the
// system's browser instead, the logo movie is skipped with a log line, and the cursors are the
// platform's system cursors where it has a mouse pointer. Game thread only.
#pragma once

#include <windows.h>

// There is never an embedded browser: Show opens the address outside the app through the
// platform, exactly as given, and keeps the rectangle; IsVisible is always false. Only http and
// https addresses leave: any other is refused (FALSE, last error ERROR_INVALID_PARAMETER).
BOOL WebBrowser_Startup();
void WebBrowser_Cleanup();
void WebBrowser_Destroy();
BOOL WebBrowser_Show(HWND owner, const char* url, const RECT* rect);
void WebBrowser_Hide();
void WebBrowser_Move(const RECT* rect);
BOOL WebBrowser_IsVisible();

// The platform's mouse pointer: a shape of IOSBridge.h's IOS_CURSOR_ list (IOS_CURSOR_HIDDEN hides
// it). Shown asynchronously; nothing where the platform has no pointer.
void SystemCursor_Show(int shape);

// The desktop movie player: one instance, registered while it lives; it plays nothing.
class CMovieMan {
 public:
  CMovieMan();
  ~CMovieMan();
  CMovieMan(const CMovieMan&) = delete;
  CMovieMan& operator=(const CMovieMan&) = delete;

  // Logs that the logo movie is skipped.
  void PlayLogo(const char* fileName);

  static CMovieMan* ms_singleton;
};
