/*
 * Carries work from any thread to one main thread through a single locked queue. Posting adds the
 * task under the lock and calls the waker after releasing it; the main thread's loop then calls
 * the drain, which moves due delayed work behind the ready work and runs tasks one by one with the
 * lock released. Closing is final, since the flag is not reset: later posts return without
 * queuing.
 */
#include "NerimMainQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Queue {
  std::mutex lock;
  std::condition_variable ran;         // a synchronous task has run, or the queue closed
  std::deque<std::function<void()>> ready;  // guarded by lock
  std::multimap<Clock::time_point, std::function<void()>> later;  // guarded by lock
  bool closed = false;                 // guarded by lock
};

Queue& TheQueue() {
  static Queue* queue = new Queue;  // never destroyed: threads may still post at exit
  return *queue;
}

std::atomic<std::thread::id> g_mainThread{};
std::atomic<void (*)()> g_waker{nullptr};

void Wake() {
  if (auto wake = g_waker.load()) wake();
}

}  // namespace

void NerimMain_BecomeMainThread() { g_mainThread = std::this_thread::get_id(); }

bool NerimMain_IsMainThread() { return g_mainThread.load() == std::this_thread::get_id(); }

void NerimMain_SetWaker(void (*wake)()) { g_waker = wake; }

void NerimMain_Async(std::function<void()> task) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.closed) return;
    q.ready.push_back(std::move(task));
  }
  Wake();
}

void NerimMain_Sync(const std::function<void()>& task) {
  // Queuing here would block for good: the main thread would wait for a task that only it can run.
  if (NerimMain_IsMainThread()) {
    task();
    return;
  }
  Queue& q = TheQueue();
  // Shared with the queued task, so the flag outlives this call when closing ends the wait first.
  auto done = std::make_shared<bool>(false);  // guarded by q.lock
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.closed) return;
    q.ready.push_back([&task, done, &q] {
      task();
      std::lock_guard<std::mutex> hold(q.lock);
      *done = true;
      q.ran.notify_all();
    });
  }
  Wake();
  std::unique_lock<std::mutex> hold(q.lock);
  q.ran.wait(hold, [&] { return *done || q.closed; });
}

void NerimMain_After(double seconds, std::function<void()> task) {
  // A negative or NaN delay fails the comparison and counts as zero.
  const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.closed) return;
    q.later.emplace(Clock::now() + delay, std::move(task));
  }
  Wake();
}

int NerimMain_Drain() {
  Queue& q = TheQueue();
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      const auto now = Clock::now();
      // Delayed work that is due joins the ready work in due order.
      while (!q.later.empty() && q.later.begin()->first <= now) {
        q.ready.push_back(std::move(q.later.begin()->second));
        q.later.erase(q.later.begin());
      }
      if (q.ready.empty()) {
        if (q.later.empty()) return -1;
        // Rounded up: with 0.4 ms left, rounding down would return 0 and the loop would spin until
        // the task was due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(q.later.begin()->first - now).count();
        return wait < 0 ? 0 : static_cast<int>(wait);
      }
      // Taken out under the lock but run after it is released, so a task may itself post work.
      task = std::move(q.ready.front());
      q.ready.pop_front();
    }
    task();
  }
}

void NerimMain_Close() {
  Queue& q = TheQueue();
  std::deque<std::function<void()>> ready;
  std::multimap<Clock::time_point, std::function<void()>> later;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.closed = true;
    ready.swap(q.ready);
    later.swap(q.later);
    q.ran.notify_all();
  }
  // The dropped tasks are destroyed outside the lock: their captures may post again.
}
