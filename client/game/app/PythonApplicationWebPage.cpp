// The web page over the game. On this platform the page opens outside the client (http and https
// only) and is never shown inside it, so the device keeps its own presentation.
#include "NerimPlatformStubs.h"
#include "NerimTrace.h"
#include "PythonApplication.h"

bool CPythonApplication::IsWebPageMode() {
  return WebBrowser_IsVisible() != FALSE;
}

void CPythonApplication::ShowWebPage(const char* url, const RECT& rect) {
  if (WebBrowser_IsVisible()) return;
  if (!WebBrowser_Show(GetWindowHandle(), url, &rect))
    TraceError("CREATE_WEBBROWSER_ERROR:%d", GetLastError());
  // Web-page presentation only for a page shown over the game: one opened outside is never hidden
  // again, and would leave the device presenting around a page that is not there.
  if (WebBrowser_IsVisible()) m_grpDevice.EnableWebBrowserMode(rect);
  SetCursorMode(CURSOR_MODE_HARDWARE);
}

void CPythonApplication::MoveWebPage(const RECT& rect) {
  if (!WebBrowser_IsVisible()) return;
  m_grpDevice.MoveWebBrowserRect(rect);
  WebBrowser_Move(&rect);
}

void CPythonApplication::HideWebPage() {
  if (!WebBrowser_IsVisible()) return;
  WebBrowser_Hide();
  m_grpDevice.DisableWebBrowserMode();
  SetCursorMode(m_pySystem.IsSoftwareCursor() ? CURSOR_MODE_SOFTWARE : CURSOR_MODE_HARDWARE);
}
