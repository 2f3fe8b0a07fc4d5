// Shared input state polled by the engine: keys by scan code, touches, one gamepad.
// A key of the hardware keyboard (ZibarInput_PressKey) pressed and released between two keyboard
// reads is read once as down, so a short tap on a slow frame is not lost.
#pragma once

#include <cstdint>

struct SZibarTouch {
  int32_t id;
  float x;
  float y;
  float startX;
  float startY;
  int32_t startTime;  // monotonic milliseconds, kept in 32 bits
  int32_t phase;      // 0 began, 1 moved, 2 ended, 3 cancelled
};

constexpr int kZibarMaxTouches = 10;
constexpr int kZibarPadAxes = 6;

// Gamepad button bits.
enum : uint32_t {
  ZIBAR_PAD_A = 1u << 0,
  ZIBAR_PAD_B = 1u << 1,
  ZIBAR_PAD_X = 1u << 2,
  ZIBAR_PAD_Y = 1u << 3,
  ZIBAR_PAD_LEFT_SHOULDER = 1u << 4,
  ZIBAR_PAD_RIGHT_SHOULDER = 1u << 5,
  ZIBAR_PAD_LEFT_TRIGGER = 1u << 6,
  ZIBAR_PAD_RIGHT_TRIGGER = 1u << 7,
  ZIBAR_PAD_LEFT_THUMB = 1u << 8,
  ZIBAR_PAD_RIGHT_THUMB = 1u << 9,
  ZIBAR_PAD_MENU = 1u << 10,
  ZIBAR_PAD_OPTIONS = 1u << 11,
  ZIBAR_PAD_DPAD_UP = 1u << 12,
  ZIBAR_PAD_DPAD_DOWN = 1u << 13,
  ZIBAR_PAD_DPAD_LEFT = 1u << 14,
  ZIBAR_PAD_DPAD_RIGHT = 1u << 15,
  ZIBAR_PAD_HOME = 1u << 16,
};

extern "C" {
void ZibarInput_SetKey(unsigned int scanCode, int down);
// The hardware keyboard's key: as ZibarInput_SetKey, and a press is kept for the next
// ZibarInput_GetKeyboardState even when the key was released before it.
void ZibarInput_PressKey(unsigned int scanCode, int down);
// The 256 key bytes, with the presses kept since the last call read as down (and then let go).
void ZibarInput_GetKeyboardState(uint8_t* keys256);
void ZibarInput_ReleaseAllKeys(void);
void ZibarInput_TouchBegin(int id, float x, float y);
void ZibarInput_TouchMove(int id, float x, float y);
void ZibarInput_TouchEnd(int id, int cancelled, float x, float y);
int ZibarInput_GetTouchCount(void);
bool ZibarInput_GetTouch(int index, SZibarTouch* out);
void ZibarInput_SetPadButtons(int mask);
void ZibarInput_SetPadAxis(unsigned int index, float value);
void ZibarInput_SetPadConnected(int connected);
int ZibarInput_GetPad(int* mask, float* axes6);
}

// Gamepad watching (UI thread): observes controller connects and disconnects through the host
// and feeds every extended gamepad into the shared state.
void StartGamepads();

// Returns the shared state to its start (tests, and a process that runs more than one session).
void ZibarInput_Reset();
