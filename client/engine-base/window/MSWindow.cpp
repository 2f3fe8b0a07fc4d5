/*
 * Creates and manages one native window per object and routes its messages back to that object.
 * Create obtains a class name, makes the window and finally stores the object's pointer in the
 * window's user data, where MSWindowProcedure finds it. From then on messages reach the virtual
 * WindowProcedure, which updates the activity flags and still hands each message to the default
 * procedure. The instance handle and the set of class names are shared by all windows, so the
 * instance must be set before the first Create.
 */
#include "MSWindow.h"

#include <cstdio>
#include <cwchar>

#include "Stl.h"

HINSTANCE CMSWindow::ms_hInstance = nullptr;
std::set<const char*, stl_sz_less> CMSWindow::ms_stWCSet;

namespace {

constexpr int kIdiApplication = 32512;
constexpr DWORD kVersionInfoSize = 148;
constexpr int kAppIdLength = 128;

}  // namespace

LRESULT CALLBACK MSWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CMSWindow* window = reinterpret_cast<CMSWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (window) return window->WindowProcedure(hwnd, message, wParam, lParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

CMSWindow::CMSWindow() : m_hWnd(nullptr), m_rect{}, m_isActive(false), m_isVisible(false) {}

CMSWindow::~CMSWindow() = default;

void CMSWindow::Destroy() {
  // IsWindow skips a handle whose window is already gone, for instance after default close
  // handling.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_isVisible = false;
}

const char* CMSWindow::RegisterWindowClass(DWORD classStyle, int brush, WNDPROC procedure, HICON icon,
                                           int cursorId) {
  char name[256];
  // Style and brush are printed in hexadecimal: style 3 with brush 10 starts the name with "vorn -
  // s3:ba:p:". Icon and cursor are not part of it, so a later call differing only in those reuses
  // the first class.
  std::snprintf(name, sizeof name, "vorn - s%x:b%x:p:%p", static_cast<unsigned>(classStyle),
                static_cast<unsigned>(brush), reinterpret_cast<void*>(procedure));

  auto found = ms_stWCSet.find(name);
  if (found != ms_stWCSet.end()) return *found;

  // The set stores bare pointers, so it needs text that outlives the local buffer.
  const char* kept = stl_static_string(name);
  ms_stWCSet.insert(kept);

  WNDCLASSA wc{};
  wc.style = 0;  // the class style only tells the names apart
  wc.lpfnWndProc = procedure;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = ms_hInstance;
  wc.hIcon = icon ? icon : LoadIconA(ms_hInstance, MAKEINTRESOURCEA(kIdiApplication));
  wc.hCursor = LoadCursorA(ms_hInstance, MAKEINTRESOURCEA(cursorId));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
  wc.lpszMenuName = "";
  wc.lpszClassName = kept;
  if (!RegisterClassA(&wc)) return "";
  return kept;
}

bool CMSWindow::Create(const char* title, int brush, DWORD classStyle, DWORD windowStyle, HICON icon,
                       int cursorId) {
  Destroy();

  const char* className = RegisterWindowClass(classStyle, brush, MSWindowProcedure, icon, cursorId);
  // The window starts with zero size; AdjustSize gives it its real one.
  m_hWnd = CreateWindowExA(0, className, title, windowStyle, 0, 0, 0, 0, nullptr, nullptr, ms_hInstance,
                           nullptr);
  if (!m_hWnd) return false;

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = kVersionInfoSize;
  GetVersionExA(&version);
  // Holds from version 6.1 upwards: 6.1 and 10.0 pass, 6.0 and 5.1 do not. The process id in the
  // string gives each running client its own ID.
  if (version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion != 0)) {
    wchar_t appId[kAppIdLength];
    std::swprintf(appId, kAppIdLength, L"MyRavok2AppID%u", static_cast<unsigned>(GetCurrentProcessId()));
    if (SetCurrentProcessExplicitAppUserModelID(appId) < 0) return false;
  }

  SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void CMSWindow::SetVisibleMode(bool visible) {
  m_isVisible = visible;
  ShowWindow(m_hWnd, visible ? SW_SHOW : SW_HIDE);
}

bool CMSWindow::IsActive() {
  return m_isActive;
}

HINSTANCE CMSWindow::GetInstance() {
  return ms_hInstance;
}

HWND CMSWindow::GetWindowHandle() {
  return m_hWnd;
}

int CMSWindow::GetScreenWidth() {
  return GetSystemMetrics(SM_CXSCREEN);
}

int CMSWindow::GetScreenHeight() {
  return GetSystemMetrics(SM_CYSCREEN);
}

void CMSWindow::GetWindowRect(RECT* rect) {
  ::GetWindowRect(m_hWnd, rect);
}

void CMSWindow::GetClientRect(RECT* rect) {
  ::GetClientRect(m_hWnd, rect);
}

void CMSWindow::GetMousePosition(POINT* point) {
  // The cursor arrives in screen coordinates; after conversion, a point left of or above the
  // client area is negative.
  GetCursorPos(point);
  ScreenToClient(m_hWnd, point);
}

void CMSWindow::SetPosition(int x, int y) {
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CMSWindow::AdjustSize(int width, int height) {
  SetRect(&m_rect, 0, 0, width, height);
  // Grows the client rectangle by the frame, and by a menu bar if there is one. With borders of 8
  // and a top of 31, 800 x 600 becomes (-8, -31, 808, 608), hence a window of 816 x 639.
  AdjustWindowRectEx(&m_rect, static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)), GetMenu(m_hWnd) != nullptr,
                     static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
  MoveWindow(m_hWnd, 0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, FALSE);
}

LRESULT CMSWindow::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATEAPP:
      m_isActive = (wParam == 1 || wParam == 2);
      break;
    case WM_SIZE:
      OnSize(wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void CMSWindow::OnSize(WPARAM wParam, LPARAM) {
  // Minimizing clears both flags without a call to SetVisibleMode; any other size message sets
  // them again.
  if (wParam == SIZE_MINIMIZED) {
    InvalidateRect(m_hWnd, nullptr, TRUE);
    m_isActive = false;
    m_isVisible = false;
  } else {
    m_isActive = true;
    m_isVisible = true;
  }
}
