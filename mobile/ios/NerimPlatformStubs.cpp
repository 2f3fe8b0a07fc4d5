#include "NerimPlatformStubs.h"

#include "NerimTrace.h"
#include "ZibarPlatformIOS.h"

namespace {

RECT webBrowserRect{};  // kept only; game thread only

}  // namespace

BOOL WebBrowser_Startup() {
  return TRUE;
}

void WebBrowser_Cleanup() {}

void WebBrowser_Destroy() {}

BOOL WebBrowser_Show(HWND, const char* url, const RECT* rect) {
  if (rect) webBrowserRect = *rect;
  if (url && *url) {
    TraceError("MOBILE_WEB_BROWSER external=1 url=%s", url);
    ZibarPlatform_OpenURL(url);
  }
  return TRUE;
}

void WebBrowser_Hide() {}

void WebBrowser_Move(const RECT* rect) {
  if (rect) webBrowserRect = *rect;
}

BOOL WebBrowser_IsVisible() {
  return FALSE;
}

CMovieMan* CMovieMan::ms_singleton = nullptr;

CMovieMan::CMovieMan() {
  ms_singleton = this;
}

CMovieMan::~CMovieMan() {
  if (ms_singleton == this) ms_singleton = nullptr;
}

void CMovieMan::PlayLogo(const char* fileName) {
  TraceError("MOBILE_MOVIE_SKIPPED logo=%s", fileName ? fileName : "");
}
