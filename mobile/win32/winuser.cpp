// The user32 side of the Win32 emulation: a small table of emulated windows over the platform's
// window-message queue. Game thread only; nothing here is locked.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ZibarPlatformIOS.h"
#include "windows.h"

namespace {

// One emulated window; an HWND is the address of one.
struct SWindow {
  std::string className;
  std::string title;
  WNDPROC wndProc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool visible = false;
  bool destroying = false;  // inside its WM_DESTROY: a nested DestroyWindow must not free it twice
};

std::map<std::string, WNDCLASSA> g_classes;
std::vector<SWindow*> g_windows;  // creation order
SWindow* g_mainWindow = nullptr;
HWND g_capture = nullptr;
bool g_quit = false;
int32_t g_quitCode = 0;
HCURSOR s_cursor = nullptr;
int32_t g_cursorCount = 0;

// Frees the windows still alive when the process ends.
struct SWindowTableOwner {
  ~SWindowTableOwner() { ZibarUser_Reset(); }
} s_windowTableOwner;

// The fixed handles of resources that are never loaded.
constexpr uintptr_t kCursorHandle = 16;
constexpr uintptr_t kIconHandle = 18;
constexpr uintptr_t kImageHandle = 19;

constexpr int kGetMessageWaitMs = 16;
constexpr int kNoWindowWaitMs = 30;

SWindow* Find(HWND h) {
  if (!h) return nullptr;
  for (SWindow* w : g_windows)
    if (reinterpret_cast<HWND>(w) == h) return w;
  return nullptr;
}

// Coordinates add and subtract in 32-bit two's complement: a far-off window or point wraps
// instead of overflowing.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

HWND Handle(SWindow* w) {
  return reinterpret_cast<HWND>(w);
}

// The window itself when listed, else the main window (may be null).
SWindow* FindOrMain(HWND h) {
  SWindow* w = Find(h);
  return w ? w : g_mainWindow;
}

void SendSize(SWindow* w) {
  if (!w->wndProc) return;
  w->wndProc(Handle(w), WM_SIZE, 0, MAKELPARAM(w->width, w->height));
}

// A size change of the main window is a new render size for the game.
void ApplySize(SWindow* w, int width, int height) {
  w->width = width;
  w->height = height;
  if (w == g_mainWindow && width > 0 && height > 0) ZibarPlatform_SetRenderSize(width, height);
  SendSize(w);
}

// The record sizes of the accessibility queries, and how many leading bytes (the size field)
// are the caller's to keep. Only these buffers are known; anything else is left alone.
struct SSpiRecord {
  UINT action;
  size_t size;
  size_t keep;
};
constexpr SSpiRecord kSpiRecords[] = {
    {SPI_GETSTICKYKEYS, sizeof(STICKYKEYS), sizeof(UINT)},
    {SPI_GETTOGGLEKEYS, sizeof(TOGGLEKEYS), sizeof(UINT)},
    {SPI_GETFILTERKEYS, sizeof(FILTERKEYS), sizeof(UINT)},
};

}  // namespace

extern "C" {

// ---- Windows and classes --------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  g_classes[wc->lpszClassName] = *wc;
  return static_cast<ATOM>(g_classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID param) {
  auto cls = className ? g_classes.find(className) : g_classes.end();
  if (cls == g_classes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto value = [](int v) { return v == CW_USEDEFAULT ? 0 : v; };
  SWindow* w = new SWindow;
  w->className = className;
  w->title = title ? title : "";
  w->wndProc = cls->second.lpfnWndProc;
  w->style = style;
  w->exStyle = exStyle;
  w->x = value(x);
  w->y = value(y);
  w->width = value(width);
  w->height = value(height);
  g_windows.push_back(w);
  if (!g_mainWindow) g_mainWindow = w;

  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.cx = w->width;
  create.cy = w->height;
  create.style = static_cast<LONG>(style);
  create.lpszName = title;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  HWND h = Handle(w);
  if (w->wndProc) w->wndProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  // A procedure that destroyed its window while creating it must not hand back a freed record.
  return Find(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  SWindow* w = Find(h);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (w->wndProc) w->wndProc(h, WM_DESTROY, 0, 0);
  // The procedure may have created or destroyed other windows: look again.
  auto it = std::find(g_windows.begin(), g_windows.end(), w);
  if (it != g_windows.end()) g_windows.erase(it);
  if (g_mainWindow == w) g_mainWindow = g_windows.empty() ? nullptr : g_windows.front();
  if (g_capture == h) g_capture = nullptr;
  delete w;
  return TRUE;
}

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(h);
  return 0;
}

BOOL IsWindow(HWND h) {
  return Find(h) ? TRUE : FALSE;
}

HWND FindWindowA(LPCSTR className, LPCSTR title) {
  for (SWindow* w : g_windows) {
    if (className && w->className != className) continue;
    if (title && w->title != title) continue;
    return Handle(w);
  }
  return nullptr;
}

BOOL ShowWindow(HWND h, int command) {
  SWindow* w = Find(h);
  if (!w) return FALSE;
  const bool wasVisible = w->visible;
  switch (command) {
    case SW_HIDE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      w->visible = false;
      break;
    default:
      w->visible = true;
      if (!wasVisible) SendSize(w);
      break;
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flags) {
  SWindow* w = Find(h);
  if (!w) return FALSE;
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (flags & SWP_SHOWWINDOW) w->visible = true;
  if (flags & SWP_HIDEWINDOW) w->visible = false;
  if ((flags & SWP_NOSIZE) || (cx == w->width && cy == w->height)) return TRUE;
  ApplySize(w, cx, cy);
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL) {
  SWindow* w = Find(h);
  if (!w) return FALSE;
  w->x = x;
  w->y = y;
  if (width != w->width || height != w->height) ApplySize(w, width, height);
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT rect) {
  if (!rect) return FALSE;
  if (SWindow* w = FindOrMain(h)) {
    *rect = {0, 0, w->width, w->height};
  } else {
    *rect = {0, 0, ZibarPlatform_GetWidth(), ZibarPlatform_GetHeight()};
  }
  return TRUE;
}

BOOL GetWindowRect(HWND h, LPRECT rect) {
  if (!rect) return FALSE;
  if (SWindow* w = FindOrMain(h)) {
    *rect = {w->x, w->y, Add32(w->x, w->width), Add32(w->y, w->height)};
  } else {
    *rect = {0, 0, ZibarPlatform_GetWidth(), ZibarPlatform_GetHeight()};
  }
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT, DWORD, BOOL, DWORD) {
  return TRUE;  // windows have no frame
}

BOOL ScreenToClient(HWND h, LPPOINT point) {
  SWindow* w = FindOrMain(h);
  if (w && point) {
    point->x = Sub32(point->x, w->x);
    point->y = Sub32(point->y, w->y);
  }
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT point) {
  SWindow* w = FindOrMain(h);
  if (w && point) {
    point->x = Add32(point->x, w->x);
    point->y = Add32(point->y, w->y);
  }
  return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND h, int index) {
  SWindow* w = Find(h);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->wndProc);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  SWindow* w = Find(h);
  if (!w) return 0;
  const LONG_PTR previous = GetWindowLongPtrA(h, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->wndProc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_STYLE:
      w->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      w->userData = value;
      break;
    default:
      return 0;
  }
  return previous;
}

LONG GetWindowLongA(HWND h, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(h, index));
}

BOOL InvalidateRect(HWND, const RECT*, BOOL) {
  return TRUE;
}

BOOL FlashWindowEx(PFLASHWINFO) {
  ZibarPlatform_Vibrate(60);  // a device has no task bar to flash
  return TRUE;
}

HWND SetCapture(HWND h) {
  HWND previous = g_capture;
  g_capture = h;
  return previous;
}

BOOL ReleaseCapture(void) {
  g_capture = nullptr;
  return TRUE;
}

HWND GetCapture(void) {
  return g_capture;
}

// ---- Messages -------------------------------------------------------------------------------

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
  if (g_quit) {
    // The loop has seen the quit once; it sees it for ever after, without pumping.
    if (msg) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(static_cast<intptr_t>(g_quitCode));
    }
    return TRUE;
  }
  ZibarPlatform_PumpEvents(0);
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  const bool removing = (remove & PM_REMOVE) != 0;
  if (!ZibarPlatform_PeekMessage(&message, &wParam, &lParam, removing)) {
    // Until the view has a window there is nothing to draw: wait for events instead of spinning.
    if (!ZibarPlatform_GetWindow()) ZibarPlatform_PumpEvents(kNoWindowWaitMs);
    return FALSE;
  }
  if (message == WM_QUIT && removing) {
    g_quit = true;
    g_quitCode = static_cast<int32_t>(wParam);
  }
  if (msg) {
    int mouseX = 0;
    int mouseY = 0;
    ZibarPlatform_GetMousePos(&mouseX, &mouseY);
    msg->hwnd = Handle(g_mainWindow);
    msg->message = message;
    msg->wParam = static_cast<WPARAM>(wParam);
    msg->lParam = static_cast<LPARAM>(lParam);
    msg->time = GetTickCount();
    msg->pt = {mouseX, mouseY};
  }
  return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND h, UINT first, UINT last) {
  MSG local{};
  LPMSG out = msg ? msg : &local;
  while (!PeekMessageA(out, h, first, last, PM_REMOVE)) ZibarPlatform_PumpEvents(kGetMessageWaitMs);
  return out->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;  // the platform queue posts the character messages itself
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  SWindow* w = FindOrMain(msg->hwnd);
  if (!w || !w->wndProc) return 0;
  return w->wndProc(Handle(w), msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  SWindow* w = FindOrMain(h);
  if (!w || !w->wndProc) return 0;
  return w->wndProc(Handle(w), message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  ZibarPlatform_PostMessage(WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(exitCode)), 0);
}

// ---- Input state and cursor -----------------------------------------------------------------

SHORT GetKeyState(int virtualKey) {
  // Down: high bit set; the toggle bit is never set.
  return ZibarPlatform_IsVKeyDown(static_cast<unsigned>(virtualKey)) ? static_cast<SHORT>(-128) : 0;
}

HKL GetKeyboardLayout(DWORD) {
  return reinterpret_cast<HKL>(static_cast<uintptr_t>(0x041F041F));  // Turkish
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  int x = 0;
  int y = 0;
  ZibarPlatform_GetMousePos(&x, &y);
  // The engine has now seen the cursor: a held-back button message may follow.
  ZibarPlatform_MarkCursorRead();
  if (g_mainWindow) {
    x = Add32(x, g_mainWindow->x);
    y = Add32(y, g_mainWindow->y);
  }
  *point = {x, y};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (g_mainWindow) {
    x = Sub32(x, g_mainWindow->x);
    y = Sub32(y, g_mainWindow->y);
  }
  ZibarPlatform_SetMousePos(x, y);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = s_cursor;
  s_cursor = cursor;
  return previous;
}

int ShowCursor(BOOL show) {
  g_cursorCount += show ? 1 : -1;
  return g_cursorCount;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  return reinterpret_cast<HCURSOR>(kCursorHandle);
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
  return reinterpret_cast<HICON>(kIconHandle);
}

HANDLE LoadImageA(HINSTANCE, LPCSTR, UINT, int, int, UINT) {
  return reinterpret_cast<HANDLE>(kImageHandle);
}

BOOL DestroyCursor(HCURSOR) {
  return TRUE;
}

BOOL DestroyIcon(HICON) {
  return TRUE;
}

HMENU GetMenu(HWND) {
  return nullptr;
}

// ---- System and shell -----------------------------------------------------------------------

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return ZibarPlatform_GetScreenWidth();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
      return ZibarPlatform_GetScreenHeight();
    default:
      return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT) {
  if (!pvParam) return TRUE;
  // The queries report every feature off. Only records of known size are written, never past
  // uiParam when the caller gave one; the size field stays as the caller set it.
  for (const SSpiRecord& record : kSpiRecords) {
    if (record.action != action) continue;
    size_t end = record.size;
    if (uiParam != 0) end = std::min(end, static_cast<size_t>(uiParam));
    if (end > record.keep) std::memset(static_cast<char*>(pvParam) + record.keep, 0, end - record.keep);
    break;
  }
  return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA*, DWORD) {
  return DISP_CHANGE_SUCCESSFUL;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  // The alert does not block the game thread: the answer is the one that lets the engine go on.
  ZibarPlatform_ShowMessage(caption, text);
  return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

int LoadStringA(HINSTANCE, UINT, LPSTR buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = {left, top, right, bottom};
  return TRUE;
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR buffer, int, BOOL create) {
  if (!buffer) return FALSE;
  const char* path = ZibarPlatform_GetDataPath();
  std::snprintf(buffer, MAX_PATH, "%s", path);
  if (create) mkdir(path, 0755);
  return TRUE;
}

// ---- Clipboard ------------------------------------------------------------------------------

BOOL OpenClipboard(HWND) {
  return TRUE;
}

BOOL CloseClipboard(void) {
  return TRUE;
}

HANDLE GetClipboardData(UINT format) {
  const char* utf8 = ZibarPlatform_GetClipboardText();
  // The count includes the terminator.
  int count = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (count < 1) count = 1;
  std::vector<WCHAR> wide(static_cast<size_t>(count), 0);
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), count);
  wide.back() = 0;

  if (format == CF_UNICODETEXT) {
    const size_t bytes = wide.size() * sizeof(WCHAR);
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, bytes);
    if (block) std::memcpy(block, wide.data(), bytes);
    return block;
  }
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
  if (size < 1) size = 1;
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(size));
  if (block)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), count, static_cast<char*>(block), size, nullptr, nullptr);
  return block;
}

}  // extern "C"

void ZibarUser_Reset() {
  for (SWindow* w : g_windows) delete w;
  g_windows.clear();
  g_classes.clear();
  g_mainWindow = nullptr;
  g_capture = nullptr;
  g_quit = false;
  g_quitCode = 0;
  s_cursor = nullptr;
  g_cursorCount = 0;
}
