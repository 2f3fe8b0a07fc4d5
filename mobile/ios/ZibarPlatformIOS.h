// The event queue from the UI thread to the game thread, and the window-message queue.
#pragma once

#include <cstdint>

// Event kinds posted by the UI side.
enum EZibarEventKind : int32_t {
  ZIBAR_EVENT_WINDOW = 0,
  ZIBAR_EVENT_WINDOW_LOST = 1,
  ZIBAR_EVENT_RESIZE = 2,
  ZIBAR_EVENT_TOUCH = 3,
  ZIBAR_EVENT_TEXT = 4,
  ZIBAR_EVENT_KEY = 5,
  ZIBAR_EVENT_FOCUS = 6,
  ZIBAR_EVENT_PAUSE = 7,
  ZIBAR_EVENT_QUIT = 8,
  // The hardware keyboard and a mouse, where the device has them: a: virtual key, b: DirectInput
  // scan code in bits 0-15, bit 16 down, bit 17 a repeat of a held key.
  ZIBAR_EVENT_HARDWARE_KEY = 9,
  ZIBAR_EVENT_RIGHT_BUTTON = 10,  // a: 1 down, 0 up; x, y: screen pixels
  ZIBAR_EVENT_WHEEL = 11,         // a: the turn, 120 a notch, positive away from the user; x, y
};

using ZibarWindowCallback = void (*)(void* window, int attached);

extern "C" {

// Producers (UI thread).
void NerimIOS_PostWindow(void* layer, int width, int height);
void NerimIOS_PostWindowLost(int timeoutMs);
void NerimIOS_PostResize(int width, int height);
void NerimIOS_PostTouch(int phase, int touchId, float x, float y);
void NerimIOS_PostText(const uint16_t* text, int count);
void NerimIOS_PostKey(int virtualKey, int down);
void NerimIOS_PostFocus(int focused);
void NerimIOS_PostPause(int paused);
void NerimIOS_PostQuit(void);
// A key of the hardware keyboard: its Win32 virtual key (the sided one for Shift, Ctrl and Alt:
// VK_LSHIFT...VK_RMENU) and DirectInput scan code (0x80 set for the extended keys); down 1 or 0;
// repeat 1 for the repeats of a key held down.
void NerimIOS_PostHardwareKey(int virtualKey, int scanCode, int down, int repeat);
// The right mouse button at x, y (screen pixels).
void NerimIOS_PostRightButton(int down, float x, float y);
// The mouse wheel turned by delta (120 a notch, positive away from the user) at x, y.
void NerimIOS_PostWheel(int delta, float x, float y);
void NerimIOS_SetDataPath(const char* path);

// Game thread.
void ZibarPlatform_Init(void);
void ZibarPlatform_PumpEvents(int timeoutMs);
bool ZibarPlatform_IsDestroyRequested(void);
void* ZibarPlatform_GetWindow(void);
int ZibarPlatform_GetWidth(void);
int ZibarPlatform_GetHeight(void);
int ZibarPlatform_GetScreenWidth(void);
int ZibarPlatform_GetScreenHeight(void);
void ZibarPlatform_SetRenderSize(int width, int height);
void ZibarPlatform_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
bool ZibarPlatform_PeekMessage(uint32_t* message, uint64_t* wParam, int64_t* lParam, bool remove);
bool ZibarPlatform_GetMousePos(int* x, int* y);
void ZibarPlatform_MarkCursorRead(void);
void ZibarPlatform_SetMousePos(int x, int y);
bool ZibarPlatform_IsVKeyDown(unsigned int virtualKey);
void ZibarPlatform_SetWindowCallback(ZibarWindowCallback callback);
void ZibarPlatform_OpenURL(const char* url);
void ZibarPlatform_Vibrate(int ignored);
void ZibarPlatform_ShowKeyboard(int show);
const char* ZibarPlatform_GetClipboardText(void);
const char* ZibarPlatform_GetDataPath(void);
void ZibarPlatform_ShowMessage(const char* caption, const char* text);

}  // extern "C"

// A held-back left-button message is delivered anyway once it has waited this long
// (or as soon as a WM_QUIT is queued), so a game that never reads the cursor is not stuck.
void ZibarPlatform_SetHeldMessageTimeout(int milliseconds);
constexpr int kZibarDefaultHeldMessageTimeoutMs = 500;

// The ticket of the last event the game thread has finished handling (0 before any).
uint64_t ZibarPlatform_GetTicketDone();

// Returns every queue and window value to its start state. For a process that runs more
// than one game session (tests do); never while the game thread runs.
void ZibarPlatform_Reset();
