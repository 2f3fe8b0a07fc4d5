#pragma once

// The voice engine's two seams, both null in the product and set before init: the millisecond clock
// of the devices' heartbeats, retries and speakers, and the miniaudio context the devices open on.

#include <cstdint>

struct ma_context;

namespace tavik {

// Milliseconds of a monotonic clock. Called from the game thread and the audio threads.
typedef uint64_t (*ClockFunction)();

// null: the steady clock in milliseconds.
void SetClock(ClockFunction clock);
uint64_t NowMs();

// null: each device opens on miniaudio's own context, which picks the system's back end (the null
// device where there is none). The context must outlive every device opened on it.
void SetDeviceContext(ma_context* context);
ma_context* GetDeviceContext();

}  // namespace tavik
