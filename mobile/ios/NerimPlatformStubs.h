// Stand-ins for desktop features the application calls: the embedded web page opens in the
// system's browser instead, and the logo movie is skipped with a log line. Game thread only.
#pragma once

#include <windows.h>

// There is never an embedded browser: Show opens the address outside the app (http and https
// only, through the platform) and keeps the rectangle; IsVisible is always false.
BOOL WebBrowser_Startup();
void WebBrowser_Cleanup();
void WebBrowser_Destroy();
BOOL WebBrowser_Show(HWND owner, const char* url, const RECT* rect);
void WebBrowser_Hide();
void WebBrowser_Move(const RECT* rect);
BOOL WebBrowser_IsVisible();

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
