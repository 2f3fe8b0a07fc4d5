#pragma once

// What the engine's devices report to: the implementation of the voice engine.

#include <cstdint>

namespace tavik {

class SignalReceiver {
 public:
  virtual ~SignalReceiver() = default;
  virtual void onSignal(uint8_t signal) = 0;
  // An error code of the engine (1 to 8, see VoiceChat.h).
  virtual void onError(uint8_t code) = 0;
};

}  // namespace tavik
