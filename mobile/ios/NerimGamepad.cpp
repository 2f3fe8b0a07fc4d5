// Gamepad watching on the UI thread: every controller with the extended gamepad profile feeds
// the shared input state whenever one of its values changes.
#include <cstdint>
#include <string>

#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "ZibarInput.h"

namespace {

using nerim::host::GamepadId;

constexpr int kLogInfo = 4;
constexpr int kLogWarn = 5;
constexpr const char* kTag = "NerimIOS";

void PushGamepad(GamepadId gamepad) {
  nerim::host::GamepadValues v;
  // A controller that left between its event and this read keeps the state as it is; its
  // disconnect notification follows.
  if (!nerim::host::Gamepad_Read(gamepad, &v)) return;

  struct Bit {
    bool pressed;
    uint32_t bit;
  };
  const Bit kBits[] = {
      {v.a, ZIBAR_PAD_A},
      {v.b, ZIBAR_PAD_B},
      {v.x, ZIBAR_PAD_X},
      {v.y, ZIBAR_PAD_Y},
      {v.leftShoulder, ZIBAR_PAD_LEFT_SHOULDER},
      {v.rightShoulder, ZIBAR_PAD_RIGHT_SHOULDER},
      {v.leftTriggerPressed, ZIBAR_PAD_LEFT_TRIGGER},
      {v.rightTriggerPressed, ZIBAR_PAD_RIGHT_TRIGGER},
      {v.leftThumb, ZIBAR_PAD_LEFT_THUMB},
      {v.rightThumb, ZIBAR_PAD_RIGHT_THUMB},
      {v.menu, ZIBAR_PAD_MENU},
      {v.options, ZIBAR_PAD_OPTIONS},
      {v.dpadUp, ZIBAR_PAD_DPAD_UP},
      {v.dpadDown, ZIBAR_PAD_DPAD_DOWN},
      {v.dpadLeft, ZIBAR_PAD_DPAD_LEFT},
      {v.dpadRight, ZIBAR_PAD_DPAD_RIGHT},
      {v.home, ZIBAR_PAD_HOME},
  };
  uint32_t mask = 0;
  for (const Bit& b : kBits) {
    if (b.pressed) mask |= b.bit;
  }
  ZibarInput_SetPadButtons(static_cast<int>(mask));

  // The engine wants up negative; the service reports up positive.
  const float axes[kZibarPadAxes] = {v.leftX, -v.leftY, v.rightX, -v.rightY, v.leftTrigger, v.rightTrigger};
  for (unsigned i = 0; i < kZibarPadAxes; ++i) ZibarInput_SetPadAxis(i, axes[i]);
}

void WatchGamepad(GamepadId gamepad) {
  std::string name = nerim::host::Gamepad_VendorName(gamepad);
  if (!nerim::host::Gamepad_HasExtendedProfile(gamepad)) {
    NerimIOS_LogWrite(kLogInfo, kTag, ("controle sem perfil estendido, ignorado: " + name).c_str());
    return;
  }
  NerimIOS_LogWrite(kLogInfo, kTag, ("controle conectado: " + name).c_str());
  // The host reports value changes of every extended gamepad through the observer's `changed`.
  PushGamepad(gamepad);
}

void GamepadDisconnected(GamepadId gone) {
  NerimIOS_LogWrite(kLogInfo, kTag, "controle desconectado");
  for (GamepadId other : nerim::host::Gamepad_Connected()) {
    if (other != gone && nerim::host::Gamepad_HasExtendedProfile(other)) {
      PushGamepad(other);
      return;
    }
  }
  ZibarInput_SetPadConnected(0);
}

}  // namespace

void StartGamepads() {
  nerim::host::GamepadObserver observer;
  observer.connected = WatchGamepad;
  observer.disconnected = GamepadDisconnected;
  observer.changed = PushGamepad;
  if (!nerim::host::Gamepad_Observe(observer)) {
    NerimIOS_LogWrite(kLogWarn, kTag, "serviço de controles indisponível");
    return;
  }
  for (GamepadId gamepad : nerim::host::Gamepad_Connected()) WatchGamepad(gamepad);
}
