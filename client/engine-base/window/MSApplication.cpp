/*
 * Pumps the thread's message queue with a peek and a blocking take, and adds quitting to the
 * inherited window handling.
 */
#include "MSApplication.h"

CMSApplication::CMSApplication() = default;

CMSApplication::~CMSApplication() = default;

void CMSApplication::Initialize(HINSTANCE instance) {
  ms_hInstance = instance;
}

bool CMSApplication::IsMessage() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

bool CMSApplication::MessageProcess() {
  MSG msg;
  if (!GetMessageA(&msg, nullptr, 0, 0)) return false;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

LRESULT CMSApplication::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The close message still continues to the base procedure, so its default handling runs as well.
  if (message == WM_CLOSE) PostQuitMessage(0);
  return CMSWindow::WindowProcedure(hwnd, message, wParam, lParam);
}
