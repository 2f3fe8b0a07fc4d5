// Game controllers over SDL2's game-controller API. A joystick that SDL knows as a game
// controller has the extended gamepad profile; any other joystick is listed without it.
#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "NerimHost.h"

namespace nerim::host {
namespace {

// Owns pad without a destructor: the handle is closed by hand, on removal in HandleHostEvent or in
// Gamepad_StopObserving, so dropping an entry any other way would leak it.
struct Controller {
  SDL_JoystickID id = -1;
  SDL_GameController* pad = nullptr;  // null: no extended profile (the joystick stays closed)
  std::string name;
};

// Guards everything below. Never held while an observer callback runs, since the callbacks
// call back into this file.
std::mutex g_lock;
bool g_observing = false;
bool g_startedService = false;  // Gamepad_Observe initialised SDL's subsystem itself
GamepadObserver g_observer;
std::vector<Controller> g_controllers;  // in connection order

// The caller must hold g_lock. The pointer goes into g_controllers, so it is good only until the
// next push_back, erase or clear.
Controller* Find(SDL_JoystickID id) {
  for (Controller& c : g_controllers) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Opens device `index` into the table; false when it is already there or cannot be had.
bool AddLocked(int index) {
  // A device index shifts as joysticks come and go; the instance id stays with one connection, so
  // the table is keyed by id. SDL gives -1 when it has none.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (id < 0 || Find(id)) return false;
  Controller c;
  c.id = id;
  if (SDL_IsGameController(index)) {
    c.pad = SDL_GameControllerOpen(index);
    const char* name = c.pad ? SDL_GameControllerName(c.pad) : nullptr;
    if (name) c.name = name;
  }
  // Also reached when SDL knows the controller but could not open it: it is still listed by name,
  // just without the profile.
  if (!c.pad) {
    const char* name = SDL_JoystickNameForIndex(index);
    if (name) c.name = name;
  }
  g_controllers.push_back(std::move(c));
  return true;
}

// Stick axes: SDL's -32768..32767 onto -1..1 with both ends reached exactly.
float Stick(Sint16 v) {
  return v >= 0 ? v / 32767.0f : v / 32768.0f;
}
// The trigger range is 0..1; a negative reading counts as released.
float Trigger(Sint16 v) {
  return std::max<Sint16>(v, 0) / 32767.0f;
}

// Compared after scaling: a raw 16384 gives just over 0.5 and is pressed, 16383 just under and is
// not.
constexpr float kTriggerPressed = 0.5f;

}  // namespace

// Calling it again replaces the observer and keeps the known controllers. Returns false, with
// nothing changed, when SDL's subsystem does not start.
bool Gamepad_Observe(const GamepadObserver& observer) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    g_startedService = true;
  }
  g_observer = observer;
  g_observing = true;
  // Controllers already plugged in are listed without a connected callback. When SDL also queues
  // an added event for one, AddLocked finds its id and refuses it, so none is reported later
  // either.
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) AddLocked(i);
  return true;
}

void Gamepad_StopObserving() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (Controller& c : g_controllers) {
    if (c.pad) SDL_GameControllerClose(c.pad);
  }
  g_controllers.clear();
  g_observer = GamepadObserver{};
  g_observing = false;
  // Only a subsystem started here is shut down, and only after the pads are closed, since their
  // handles belong to it.
  if (g_startedService) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_startedService = false;
  }
}

// Returns a copy, so callers such as Shell_Rumble can loop over it without the lock. Controllers
// without the profile are included.
std::vector<GamepadId> Gamepad_Connected() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<GamepadId> ids;
  ids.reserve(g_controllers.size());
  for (const Controller& c : g_controllers) ids.push_back(c.id);
  return ids;
}

bool Gamepad_HasExtendedProfile(GamepadId id) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Controller* c = Find(id);
  return c && c->pad;
}

std::string Gamepad_VendorName(GamepadId id) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Controller* c = Find(id);
  return c ? c->name : std::string();
}

// Gives the state SDL last recorded, not a fresh poll of the device. On false, out is left
// untouched.
bool Gamepad_Read(GamepadId id, GamepadValues* out) {
  std::lock_guard<std::mutex> lock(g_lock);
  const Controller* c = Find(id);
  if (!out || !c || !c->pad) return false;
  SDL_GameController* pad = c->pad;
  auto button = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; };
  auto axis = [pad](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad, a); };
  GamepadValues v;
  v.a = button(SDL_CONTROLLER_BUTTON_A);
  v.b = button(SDL_CONTROLLER_BUTTON_B);
  v.x = button(SDL_CONTROLLER_BUTTON_X);
  v.y = button(SDL_CONTROLLER_BUTTON_Y);
  v.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  v.rightShoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  v.leftThumb = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
  v.rightThumb = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
  v.menu = button(SDL_CONTROLLER_BUTTON_START);
  v.options = button(SDL_CONTROLLER_BUTTON_BACK);
  v.home = button(SDL_CONTROLLER_BUTTON_GUIDE);
  v.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  v.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  v.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  v.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  // SDL's stick y grows downwards; the service's grows upwards.
  v.leftX = Stick(axis(SDL_CONTROLLER_AXIS_LEFTX));
  v.leftY = -Stick(axis(SDL_CONTROLLER_AXIS_LEFTY));
  v.rightX = Stick(axis(SDL_CONTROLLER_AXIS_RIGHTX));
  v.rightY = -Stick(axis(SDL_CONTROLLER_AXIS_RIGHTY));
  v.leftTrigger = Trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  v.rightTrigger = Trigger(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  v.leftTriggerPressed = v.leftTrigger >= kTriggerPressed;
  v.rightTriggerPressed = v.rightTrigger >= kTriggerPressed;
  *out = v;
  return true;
}

// Returns true when the event belongs to the gamepads, even if nobody is notified; Dispatch then
// stops there. The callback and id are picked under the lock and used after it is released,
// because g_lock is not recursive and a callback that calls Gamepad_Read would deadlock.
bool HandleHostEvent(const void* event) {
  if (!event) return false;
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  void (*notify)(GamepadId) = nullptr;
  GamepadId id = -1;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_observing) return false;
    switch (e.type) {
      case SDL_JOYDEVICEADDED:
        // For an added event, which is a device index; for a removed one it is the instance id.
        if (AddLocked(e.jdevice.which)) {
          id = g_controllers.back().id;
          notify = g_observer.connected;
        }
        break;
      case SDL_JOYDEVICEREMOVED: {
        auto it = std::find_if(g_controllers.begin(), g_controllers.end(),
                               [&](const Controller& c) { return c.id == e.jdevice.which; });
        if (it != g_controllers.end()) {
          if (it->pad) SDL_GameControllerClose(it->pad);
          // Copied before erase invalidates the iterator. By the time disconnected runs the entry
          // is gone, so Gamepad_VendorName gives an empty string for this id.
          id = it->id;
          g_controllers.erase(it);
          notify = g_observer.disconnected;
        }
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        SDL_JoystickID which = e.type == SDL_CONTROLLERAXISMOTION ? e.caxis.which : e.cbutton.which;
        const Controller* c = Find(which);
        if (c && c->pad) {
          id = c->id;
          notify = g_observer.changed;
        }
        break;
      }
      // The joystick view of the same devices, and what the profile has no place for.
      case SDL_JOYAXISMOTION:
      case SDL_JOYBALLMOTION:
      case SDL_JOYHATMOTION:
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
      case SDL_JOYBATTERYUPDATED:
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
      case SDL_CONTROLLERDEVICEREMAPPED:
      case SDL_CONTROLLERTOUCHPADDOWN:
      case SDL_CONTROLLERTOUCHPADMOTION:
      case SDL_CONTROLLERTOUCHPADUP:
      case SDL_CONTROLLERSENSORUPDATE:
        break;
      default:
        // Not a gamepad event: Dispatch goes on to its own cases.
        return false;
    }
  }
  if (notify) notify(id);
  return true;
}

}  // namespace nerim::host
