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
// One connected controller, as the host's game-controller service sees it.
using GamepadId = int;

struct GamepadValues {
  bool a = false, b = false, x = false, y = false;
  bool leftShoulder = false, rightShoulder = false;
  bool leftTriggerPressed = false, rightTriggerPressed = false;
  bool leftThumb = false, rightThumb = false;
  bool menu = false, options = false, home = false;
  bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
  float leftX = 0, leftY = 0;    // stick y: up is positive, as the service reports it
  float rightX = 0, rightY = 0;
  float leftTrigger = 0, rightTrigger = 0;  // 0 to 1
};

struct GamepadObserver {
  void (*connected)(GamepadId id) = nullptr;
  void (*disconnected)(GamepadId id) = nullptr;
  void (*changed)(GamepadId id) = nullptr;  // any value of the controller changed
};

// Starts watching controllers; notifications arrive on the UI thread (from HandleHostEvent).
// Returns false when the host has no game-controller service.
bool Gamepad_Observe(const GamepadObserver& observer);
// Stops watching and closes every controller.
void Gamepad_StopObserving();
std::vector<GamepadId> Gamepad_Connected();
bool Gamepad_HasExtendedProfile(GamepadId id);
std::string Gamepad_VendorName(GamepadId id);
bool Gamepad_Read(GamepadId id, GamepadValues* out);

// The UI thread's event loop hands every host event here (an SDL_Event* on this host).
// Returns true when the event was a game-controller event and has been handled.
bool HandleHostEvent(const void* event);

}  // namespace nerim::host
