#include "NerimPlatformStubs.h"

#include <cctype>
#include <cstring>
#include <string>

#include "IOSBridge.h"
#include "NerimTrace.h"
#include "NerimUpdater.h"
#include "ZibarPlatformIOS.h"

namespace {

RECT webBrowserRect{};  // kept only; game thread only

// Only web addresses leave the client: another scheme could start a local program, or reach the
// game's own address handler from a page the scripts were given.
bool IsWebAddress(const char* url) {
  for (const char* scheme : {"http://", "https://"}) {
    const size_t n = std::strlen(scheme);
    size_t i = 0;
    while (i < n && url[i] && std::tolower(static_cast<unsigned char>(url[i])) == scheme[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// Script text as the log may hold it: a control character could forge a log line or drive a
// terminal that shows the log.
std::string Loggable(const char* text) {
  return nerim::updater::Printable(text ? text : "");
}

}  // namespace

BOOL WebBrowser_Startup() {
  return TRUE;
}

void WebBrowser_Cleanup() {}

void WebBrowser_Destroy() {}

BOOL WebBrowser_Show(HWND, const char* url, const RECT* rect) {
  if (rect) webBrowserRect = *rect;
  if (!url || !*url) return TRUE;
  if (!IsWebAddress(url)) {
    TraceError("MOBILE_WEB_BROWSER refused url=%s", Loggable(url).c_str());
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TraceError("MOBILE_WEB_BROWSER external=1 url=%s", Loggable(url).c_str());
  ZibarPlatform_OpenURL(url);
  return TRUE;
}

void WebBrowser_Hide() {}

void WebBrowser_Move(const RECT* rect) {
  if (rect) webBrowserRect = *rect;
}

BOOL WebBrowser_IsVisible() {
  return FALSE;
}

void SystemCursor_Show(int shape) {
  IOSBridge_SetCursor(shape);
}

CMovieMan* CMovieMan::ms_singleton = nullptr;

CMovieMan::CMovieMan() {
  ms_singleton = this;
}

CMovieMan::~CMovieMan() {
  if (ms_singleton == this) ms_singleton = nullptr;
}

void CMovieMan::PlayLogo(const char* fileName) {
  TraceError("MOBILE_MOVIE_SKIPPED logo=%s", Loggable(fileName).c_str());
}
