#pragma once

// The engine's main window over the emulated user32: registers its class once, routes the window's
// messages to a virtual procedure and answers questions about size, position and activity.
// Game thread only: the emulated message queue is pumped there.

#include <windows.h>

#include <cstring>
#include <set>

// Orders C strings by their text (strcmp), not by their address.
struct stl_sz_less {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

class CMSWindow {
 public:
  CMSWindow();
  // Leaves the window alive: owners call Destroy.
  virtual ~CMSWindow();

  // Creates the main window (destroying a previous one); false when the window cannot be made or the
  // application user model ID is refused.
  bool Create(const char* title, int brush, DWORD classStyle, DWORD windowStyle, HICON icon, int cursorId);
  void Destroy();

  void SetVisibleMode(bool visible);
  bool IsActive();

  HINSTANCE GetInstance();
  HWND GetWindowHandle();

  int GetScreenWidth();
  int GetScreenHeight();
  void GetWindowRect(RECT* rect);
  void GetClientRect(RECT* rect);
  void GetMousePosition(POINT* point);
  void SetPosition(int x, int y);
  // Sizes the window so that its client area is width x height; moves it to the origin.
  void AdjustSize(int width, int height);

  virtual LRESULT WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnSize(WPARAM wParam, LPARAM lParam);

 protected:
  // The class name to create windows with: one class per (class style, brush, procedure), registered
  // on first use. Empty when the registration failed.
  const char* RegisterWindowClass(DWORD classStyle, int brush, WNDPROC procedure, HICON icon, int cursorId);

  HWND m_hWnd;
  RECT m_rect;  // scratch for AdjustSize
  bool m_isActive;
  bool m_isVisible;

  static HINSTANCE ms_hInstance;
  // Names of the classes already registered; the names live until process exit.
  static std::set<const char*, stl_sz_less> ms_stWCSet;
};

// The procedure of every class RegisterWindowClass makes: forwards to the CMSWindow stored in the
// window's user data, or to DefWindowProcA while there is none (during creation).
LRESULT CALLBACK MSWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
