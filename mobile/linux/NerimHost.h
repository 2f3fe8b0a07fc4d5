// The one door from the platform logic to the host system. Everything below it (SDL2, syslog,
// pthread specifics) is a stand-in for the device's frameworks; another host implements the
// same functions.
#pragma once

#include <string>
#include <vector>

namespace nerim::host {

// ---- System log --------------------------------------------------------------------------
// Sends "tag: text" to the system log; error selects the error type, else the default type.
void SystemLog(bool error, const char* tag, const char* text);

// Replaces the system-log destination (tests observe lines through it); null restores syslog.
using SystemLogSink = void (*)(bool error, const char* tag, const char* text);
void SetSystemLogSink(SystemLogSink sink);

// ---- Threads -----------------------------------------------------------------------------
// Names the calling thread (shown by debuggers and crash reports).
void SetCurrentThreadName(const char* name);

// ---- Game controllers --------------------------------------------------------------------
// One connected controller, as the host's game-controller service sees it. Ids are not reused
// while the service is being observed.
using GamepadId = int;

// The extended gamepad profile's controls. A control the controller lacks reads as released / 0.
struct GamepadValues {
  bool a = false, b = false, x = false, y = false;
  bool leftShoulder = false, rightShoulder = false;
  bool leftTriggerPressed = false, rightTriggerPressed = false;  // trigger value >= 0.5
  bool leftThumb = false, rightThumb = false;
  bool menu = false, options = false, home = false;
  bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
  float leftX = 0, leftY = 0;  // -1 to 1; stick y: up is positive, as the service reports it
  float rightX = 0, rightY = 0;
  float leftTrigger = 0, rightTrigger = 0;  // 0 to 1
};

// Callbacks run on the UI thread, never under a host lock: they may call the functions below.
struct GamepadObserver {
  void (*connected)(GamepadId id) = nullptr;     // a controller appeared (any profile)
  void (*disconnected)(GamepadId id) = nullptr;  // gone (a host may still list it meanwhile)
  void (*changed)(GamepadId id) = nullptr;       // a value of an extended gamepad changed
};

// Starts watching controllers (starting the service when needed); notifications arrive on the
// UI thread, from HandleHostEvent. Controllers already connected are listed by
// Gamepad_Connected() and get no connected notification. Returns false when the host has no
// game-controller service.
bool Gamepad_Observe(const GamepadObserver& observer);
// Stops watching and closes every controller.
void Gamepad_StopObserving();
// Every connected controller, in the order they connected.
std::vector<GamepadId> Gamepad_Connected();
bool Gamepad_HasExtendedProfile(GamepadId id);
// Empty for an unknown id.
std::string Gamepad_VendorName(GamepadId id);
// False (out untouched) for an unknown id or a controller without the extended profile.
bool Gamepad_Read(GamepadId id, GamepadValues* out);

// The UI thread's event loop hands every host event here (an SDL_Event* on this host).
// Returns true when the event was a game-controller event and has been handled.
bool HandleHostEvent(const void* event);

// ---- Native windows ----------------------------------------------------------------------
// What the Direct3D emulation draws into: an opaque handle with a pixel size, posted to the
// game thread like the game view's layer. The host chooses the EGL display that serves its
// windows and how a window becomes an EGL surface, so the emulation stays host-neutral.
// EGL handles are passed as void* (EGLDisplay, EGLConfig, EGLSurface) to keep EGL out of here.
struct NativeWindow;

// A window without a display (tests, CI): its surface is an off-screen buffer of its size.
// Null for a size below 1 pixel.
NativeWindow* NativeWindow_CreateHeadless(int width, int height);
// Forgets the window; surfaces made for it must be destroyed first. Null is ignored.
void NativeWindow_Destroy(NativeWindow* window);
// False (outputs untouched) for a handle that is not a live window of this host.
bool NativeWindow_GetSize(const void* window, int* width, int* height);

// The EGL display of the host's windows (not yet initialised), or null when the host has none.
void* NativeWindow_EglDisplay();
// The EGL_SURFACE_TYPE bit a configuration needs to make surfaces for the host's windows.
int NativeWindow_EglSurfaceType();
// Makes the surface for a live window of this host; null (EGL_NO_SURFACE) on failure: EGL's
// error tells why, and is left untouched for a handle the host does not know.
void* NativeWindow_CreateEglSurface(void* display, void* config, const void* window);

}  // namespace nerim::host
