/*
 * Turns one frame of platform input into window manager calls and lets another thread wait for
 * whole frames. Frame drains the message queue through Dispatch, then polls the keyboard, which
 * reports through OnKeyDown and OnKeyUp, then moves the mouse and updates. FrameClock shares two
 * counters between the threads under one mutex.
 */
#include "UiEventPump.h"

#include <chrono>

#include "ZibarPlatformIOS.h"

namespace nerim::test {

namespace {

constexpr int kEscapeKey = 1;

// Coordinates are signed 16-bit halves, so 0xFFFF must come out as -1, not 65535.
int64_t LowSigned(int64_t lParam) {
  return static_cast<int16_t>(LOWORD(lParam));
}
int64_t HighSigned(int64_t lParam) {
  return static_cast<int16_t>(HIWORD(lParam));
}

}  // namespace

UiEventPump::UiEventPump(UI::CWindowManager& manager) : manager_(manager) {}

void UiEventPump::Frame(int waitMs) {
  ZibarPlatform_PumpEvents(waitMs);
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  while (ZibarPlatform_PeekMessage(&message, &wParam, &lParam, true)) Dispatch(message, wParam, lParam);
  UpdateKeyboard();
  POINT cursor{};
  if (GetCursorPos(&cursor)) {
    ScreenToClient(nullptr, &cursor);
    // The manager scales mouse points by this resolution, so it has to be current before the move.
    manager_.SetResolution(ZibarPlatform_GetWidth(), ZibarPlatform_GetHeight());
    manager_.RunMouseMove(cursor.x, cursor.y);
  }
  manager_.Update();
}

void UiEventPump::Dispatch(uint32_t message, uint64_t wParam, int64_t lParam) {
  const int64_t x = LowSigned(lParam), y = HighSigned(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      manager_.RunMouseLeftButtonDown(x, y);
      break;
    case WM_LBUTTONUP:
      manager_.RunMouseLeftButtonUp(x, y);
      break;
    case WM_RBUTTONDOWN:
      manager_.RunMouseRightButtonDown(x, y);
      break;
    case WM_RBUTTONUP:
      manager_.RunMouseRightButtonUp(x, y);
      break;
    case WM_MBUTTONDOWN:
      manager_.RunMouseMiddleButtonDown(x, y);
      break;
    case WM_MBUTTONUP:
      manager_.RunMouseMiddleButtonUp(x, y);
      break;
    case WM_MOUSEWHEEL: {
      const int16_t delta = static_cast<int16_t>(HIWORD(wParam));
      // A window that takes the wheel ends it here; otherwise the wheel-top window gets a button
      // call, and a delta of 0 counts as down.
      if (manager_.RunMouseWheel(delta)) break;
      if (delta >= 1) {
        manager_.OnMouseWheelButtonUp();
      } else {
        manager_.OnMouseWheelButtonDown();
      }
      break;
    }
    case WM_KEYDOWN:
      manager_.RunIMEKeyDown(LOWORD(wParam));
      break;
    case WM_CHAR:
      // What the text input hands the application for these two characters.
      if (wParam == VK_TAB) manager_.RunIMETabEvent();
      if (wParam == VK_RETURN) manager_.RunIMEReturnEvent();
      break;
    case WM_CLOSE:
      manager_.RunPressExitKey();
      break;
    default:
      break;
  }
}

void UiEventPump::OnKeyDown(int key) {
  // Escape goes through its own routing first, then through the ordinary key-down as well.
  if (key == kEscapeKey) manager_.RunPressEscapeKey();
  manager_.RunKeyDown(key);
}

void UiEventPump::OnKeyUp(int key) {
  manager_.RunKeyUp(key);
}

void FrameClock::BeginFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++begun_;
}

void FrameClock::EndFrame() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
  }
  cv_.notify_all();
}

bool FrameClock::WaitTwoFrames(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With 5 begun and 4 ended the target is 7: the frame already running does not count, as it may
  // have pumped before the caller's step.
  const uint64_t target = begun_ + 2;
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ended_ >= target; });
}

}  // namespace nerim::test
