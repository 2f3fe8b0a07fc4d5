// Throughput of the event queue (UI thread -> game thread) and of the window-message queue.
// Each benchmark times a plain std::mutex + std::deque doing the same hand-over in the same run
// and reports our time over that baseline as "vs_mutex_deque" (1.0 = as cheap as the baseline).
// The reported time is ours alone (manual time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatch = 256;
constexpr uint32_t WM_QUIT = 0x12;

// What the baseline moves: an event of the same size as ours.
struct PlainEvent {
  int32_t kind, a, b;
  float x, y;
  void* window;
  std::u16string text;
  uint64_t ticket;
};

struct PlainMessage {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  int32_t tag;
};

// The baseline event queue: lock, push, notify; the consumer swaps the whole queue out.
struct PlainEventQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<PlainEvent> events;
  uint64_t posted = 0;
  uint64_t done = 0;

  void Post(int32_t kind, int32_t a, int32_t b) {
    PlainEvent e{kind, a, b, 0, 0, nullptr, {}, 0};
    {
      std::lock_guard<std::mutex> lock(mutex);
      e.ticket = ++posted;
      events.push_back(std::move(e));
    }
    cv.notify_all();
  }
  // Returns the number of events taken; handle sees each one.
  template <typename Handle>
  size_t Pump(bool wait, Handle handle) {
    std::deque<PlainEvent> taken;
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (wait) cv.wait(lock, [&] { return !events.empty(); });
      taken.swap(events);
    }
    for (const PlainEvent& e : taken) handle(e);
    if (!taken.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      done = taken.back().ticket;
    }
    cv.notify_all();
    return taken.size();
  }
};

struct PlainMessageQueue {
  std::mutex mutex;
  std::deque<PlainMessage> queue;
  void Post(uint32_t m, uint64_t w, int64_t l) {
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back({m, w, l, 0});
  }
  bool Peek(uint32_t* m, uint64_t* w, int64_t* l) {
    std::lock_guard<std::mutex> lock(mutex);
    if (queue.empty()) return false;
    *m = queue.front().message;
    *w = queue.front().wParam;
    *l = queue.front().lParam;
    queue.pop_front();
    return true;
  }
};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void Finish(benchmark::State& state, double ours, double baseline, int64_t itemsPerIteration) {
  state.counters["vs_mutex_deque"] = baseline > 0 ? ours / baseline : 0;
  state.SetItemsProcessed(state.iterations() * itemsPerIteration);
}

void Fresh() {
  ZibarPlatform_Reset();
  ZibarInput_Reset();
}

// Posting and pumping moves of a finger that does not drive the mouse: the queue itself, the
// shared touch state, no window messages.
void BM_PostAndPumpTouchMoves(benchmark::State& state) {
  Fresh();
  PlainEventQueue plain;
  double ours = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) NerimIOS_PostTouch(1, 5, static_cast<float>(i), 1.0f);
    ZibarPlatform_PumpEvents(0);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) plain.Post(3, 1, 5);
    plain.Pump(false, [](const PlainEvent& e) {
      benchmark::DoNotOptimize(e.x);
      ZibarInput_TouchMove(e.b, e.x, e.y);
    });
    auto t2 = Clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    ours += Seconds(t1 - t0);
    base += Seconds(t2 - t1);
  }
  Finish(state, ours, base, kBatch);
}
BENCHMARK(BM_PostAndPumpTouchMoves)->UseManualTime();

// Key presses all the way to the engine: post, pump (one WM_KEYDOWN each), peek them out.
void BM_KeysToMessages(benchmark::State& state) {
  Fresh();
  PlainEventQueue plainEvents;
  PlainMessageQueue plainMessages;
  double ours = 0, base = 0;
  uint32_t m;
  uint64_t w;
  int64_t l;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) NerimIOS_PostKey(65, 1);
    ZibarPlatform_PumpEvents(0);
    while (ZibarPlatform_PeekMessage(&m, &w, &l, true)) benchmark::DoNotOptimize(m);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) plainEvents.Post(5, 65, 1);
    plainEvents.Pump(false, [&](const PlainEvent& e) { plainMessages.Post(256, e.a, 1); });
    while (plainMessages.Peek(&m, &w, &l)) benchmark::DoNotOptimize(m);
    auto t2 = Clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    ours += Seconds(t1 - t0);
    base += Seconds(t2 - t1);
  }
  Finish(state, ours, base, kBatch);
}
BENCHMARK(BM_KeysToMessages)->UseManualTime();

// The window-message queue alone: the engine's own posts and PeekMessageA's reads.
void BM_MessageQueue(benchmark::State& state) {
  Fresh();
  PlainMessageQueue plain;
  double ours = 0, base = 0;
  uint32_t m;
  uint64_t w;
  int64_t l;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) ZibarPlatform_PostMessage(0x400, i, i);
    while (ZibarPlatform_PeekMessage(&m, &w, &l, true)) benchmark::DoNotOptimize(w);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) plain.Post(0x400, i, i);
    while (plain.Peek(&m, &w, &l)) benchmark::DoNotOptimize(w);
    auto t2 = Clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    ours += Seconds(t1 - t0);
    base += Seconds(t2 - t1);
  }
  Finish(state, ours, base, kBatch);
}
BENCHMARK(BM_MessageQueue)->UseManualTime();

// A UI thread posting while the game thread pumps with waits: the hand-over under contention.
void BM_ProducerWhileGameThreadPumps(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  double ours = 0, base = 0;
  for (auto _ : state) {
    Fresh();
    auto t0 = Clock::now();
    {
      std::thread game([] {
        uint32_t m;
        uint64_t w;
        int64_t l;
        for (;;) {
          ZibarPlatform_PumpEvents(-1);
          while (ZibarPlatform_PeekMessage(&m, &w, &l, true))
            if (m == WM_QUIT) return;
        }
      });
      for (int i = 0; i < events; ++i) NerimIOS_PostKey(300, 1);  // a bare WM_KEYDOWN each
      NerimIOS_PostQuit();
      game.join();
    }
    auto t1 = Clock::now();
    {
      PlainEventQueue plainEvents;
      PlainMessageQueue plainMessages;
      std::thread game([&] {
        uint32_t m;
        uint64_t w;
        int64_t l;
        for (;;) {
          plainEvents.Pump(
              true, [&](const PlainEvent& e) { plainMessages.Post(e.kind == 8 ? WM_QUIT : 256, 0, 0); });
          while (plainMessages.Peek(&m, &w, &l))
            if (m == WM_QUIT) return;
        }
      });
      for (int i = 0; i < events; ++i) plainEvents.Post(5, 300, 1);
      plainEvents.Post(8, 0, 0);
      game.join();
    }
    auto t2 = Clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    ours += Seconds(t1 - t0);
    base += Seconds(t2 - t1);
  }
  Fresh();
  Finish(state, ours, base, events);
}
BENCHMARK(BM_ProducerWhileGameThreadPumps)->Arg(20000)->UseManualTime();

}  // namespace
