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

}  // namespace nerim::host
