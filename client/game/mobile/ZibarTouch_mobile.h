// The touch gesture engine: the raw touches of the shared input state become what the desktop
// interface understands. Taps, long presses and item drags go to the script handlers of the
// touched window, left-button clicks are emulated through the window manager for every finger
// but the one that drives the mouse, and game-area fingers turn, pitch and zoom the camera. It
// also keeps the touch settings and their file "touch.cfg". Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SZibarTouchConfig {
  int32_t mobileHud = 1;      // "MOBILE_HUD", for the scripts
  float deadZone = 0.15f;     // "DEAD_ZONE", the joystick's, for the scripts
  float joystickSize = 0.0f;  // "JOYSTICK_SIZE", for the scripts
  float attackSize = 0.0f;    // "ATTACK_SIZE", for the scripts
  float returnPitch = 14.0f;  // "RETURN_PITCH", degrees the camera return steers to
  int32_t cameraReturn = 0;   // "CAMERA_RETURN": a camera return follows each one-finger drag
  float dragSens = 1.0f;      // "DRAG_SENS"
  float pinchSens = 1.0f;     // "PINCH_SENS"
};

// The settings, read from "touch.cfg" in the working directory on the first call only. A file
// larger than 64 KiB, or a name that is no regular file, is not read (logged): the defaults stand.
SZibarTouchConfig& ZibarTouch_Config();
// Rewrites "touch.cfg" from the settings (loading them first if needed), through a temporary file
// and a rename. A file that cannot be replaced is left alone; the values stay in memory.
void ZibarTouch_SaveConfig();
// Steers the camera's pitch back to the return pitch over the next updates.
void ZibarTouch_StartCameraReturn();
// Switches the double-tap gate (game-area and window taps act on the second of two quick taps)
// and forgets the last tap.
void ZibarTouch_SetDoubleTapGate(bool on);
// Whether the window manager must not get this emulated left-button event (action 0 down, 1 up,
// 2 double click; render pixels): true unless the touch lies on a plain interface window.
bool ZibarTouch_FilterMouseButton(int action, int x, int y);
// One gesture step; once per frame, before the window manager's update.
void ZibarTouch_Update();
// Touches of the input state that are down (began or moved).
int ZibarTouch_GetActiveCount();
// The n-th touch that is down, in input order: its id, position in interface coordinates and
// target (0 game area or nothing, 1 an interface window, 2 a touch-native window).
bool ZibarTouch_GetActive(int n, int* id, int* x, int* y, int* target);

// "touch.cfg" as text: whitespace-separated key and number pairs up to the first pair that does
// not read; unknown keys are skipped. A value that is not a finite number leaves its key alone.
void ZibarTouch_ParseConfig(const char* text, size_t size, SZibarTouchConfig* config);
// The file's eight lines for a settings record.
std::string ZibarTouch_FormatConfig(const SZibarTouchConfig& config);

// Forgets every track, the settings and the gate, dropping the script objects held (a process
// that runs more than one session; tests).
void ZibarTouch_Reset();
