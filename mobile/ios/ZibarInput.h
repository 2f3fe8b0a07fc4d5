// Shared input state polled by the engine: keys by scan code, touches, one gamepad.
// The keyboard is read once a frame. Every press and release of a hardware keyboard's key
// (ZibarInput_PressKey) reaches the reads in order, one change a key and read, so a tap or a quick
// second press on a slow frame is not lost. Keys typed while text is asked for that no read has taken
// when it stops being asked for belong to the text: the reads never see them.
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
// A key's level (the on-screen keyboard's keys): the next read gives it as it is then.
void ZibarInput_SetKey(unsigned int scanCode, int down);
// The hardware keyboard's key: each change is kept until a read has given it (at most 8 a key: past
// that a press and release in the middle are dropped).
void ZibarInput_PressKey(unsigned int scanCode, int down);
// The 256 key bytes: each key moves on by the oldest change not yet read, or stays as it was read.
void ZibarInput_GetKeyboardState(uint8_t* keys256);
// Whether the game asks for text (its keyboard shown). When it stops, the unread changes of the keys
// pressed meanwhile are dropped, and a key the reads hold down is let go at the next read.
void ZibarInput_SetTextAsked(int asked);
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
