// The shell's main thread for the updater view's tests: tasks queue up and run when the test
// (standing in for the main thread) drains them; timers fire when the test ticks them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "NerimUpdaterView.h"

namespace nerim::test {

class TestHost : public NerimUpdaterViewHost {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  void repeat(double seconds, std::function<bool()> tick) override {
    intervals_.push_back(seconds);
    timers_.push_back(std::move(tick));
  }

  // Runs what is queued now; returns how many tasks ran.
  size_t drain() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }
  // Runs tasks as they come until done() holds; false when it did not within the time.
  bool runUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      drain();
      if (done()) return true;
      std::unique_lock<std::mutex> hold(lock_);
      if (!posted_.wait_until(hold, deadline, [&] { return !tasks_.empty(); })) return false;
    }
  }
  // Fires every live timer once; a timer that answers false is gone.
  void tick() {
    for (size_t i = 0; i < timers_.size();) {
      if (timers_[i]()) {
        ++i;
      } else {
        timers_.erase(timers_.begin() + static_cast<long>(i));
        intervals_.erase(intervals_.begin() + static_cast<long>(i));
      }
    }
  }
  size_t timers() const { return timers_.size(); }
  const std::vector<double>& intervals() const { return intervals_; }

 private:
  std::mutex lock_;  // guards tasks_ (any thread posts)
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::function<bool()>> timers_;  // test thread only
  std::vector<double> intervals_;
};

// A painter that keeps every scene; the detail needs 17 points per 40 characters.
class RecordingPainter : public nerim::host::UpdaterPainter {
 public:
  explicit RecordingPainter(std::vector<nerim::host::UpdaterScene>* scenes) : scenes_(scenes) {}
  double textHeight(const std::string& text, double, bool, double) override {
    return 17.0 * static_cast<double>((text.size() + 39) / 40);
  }
  bool imageSize(const std::string&, int*, int*) override { return false; }
  void paint(const nerim::host::UpdaterScene& scene) override { scenes_->push_back(scene); }

 private:
  std::vector<nerim::host::UpdaterScene>* scenes_;
};

}  // namespace nerim::test
