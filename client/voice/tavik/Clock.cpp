#include "tavik/Clock.h"

#include <atomic>
#include <chrono>

namespace tavik {

namespace {

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Read by the audio threads as well: atomics, although tests set them before any device opens.
std::atomic<ClockFunction> g_clock{nullptr};
std::atomic<ma_context*> g_context{nullptr};

}  // namespace

void SetClock(ClockFunction clock) {
  g_clock.store(clock, std::memory_order_release);
}

uint64_t NowMs() {
  const ClockFunction clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : SteadyMs();
}

void SetDeviceContext(ma_context* context) {
  g_context.store(context, std::memory_order_release);
}

ma_context* GetDeviceContext() {
  return g_context.load(std::memory_order_acquire);
}

}  // namespace tavik
