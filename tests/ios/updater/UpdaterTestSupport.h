// A recording view for the updater, and helpers shared by the updater's tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "NerimUpdater.h"

namespace nerim::test {

// Records what the updater reports, from its thread; waits are bounded.
class RecordingView : public NerimUpdaterReporter {
 public:
  struct Ui {
    std::string header, file, left, right;
    int64_t done = 0, total = 0;
  };

  void ui(const std::string& header, const std::string& file, const std::string& left, const std::string& right,
          int64_t done, int64_t total) override {
    std::lock_guard<std::mutex> hold(lock_);
    uis_.push_back(Ui{header, file, left, right, done, total});
  }
  void received(int64_t length) override {
    std::lock_guard<std::mutex> hold(lock_);
    received_ += length;
  }
  std::string speed(int64_t remaining, double) override {
    std::lock_guard<std::mutex> hold(lock_);
    remaining_.push_back(remaining);
    return "velocidade";
  }
  void failed(const std::string& reason) override {
    std::lock_guard<std::mutex> hold(lock_);
    failures_.push_back(reason);
    changed_.notify_all();
  }
  void finish() override {
    std::lock_guard<std::mutex> hold(lock_);
    ++finishes_;
    changed_.notify_all();
  }

  // Waits until `count` runs have ended (finish or failed); false on time-out.
  bool waitForEnds(size_t count, int timeoutMs = 30000) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return failures_.size() + static_cast<size_t>(finishes_) >= count; });
  }

  std::vector<Ui> uis() const {
    std::lock_guard<std::mutex> hold(lock_);
    return uis_;
  }
  std::vector<std::string> failures() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failures_;
  }
  int finishes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return finishes_;
  }
  int64_t receivedBytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  std::vector<int64_t> speedRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return remaining_;
  }

 private:
  mutable std::mutex lock_;  // guards everything below (updater thread and test thread)
  std::condition_variable changed_;
  std::vector<Ui> uis_;
  std::vector<std::string> failures_;
  std::vector<int64_t> remaining_;
  int finishes_ = 0;
  int64_t received_ = 0;
};

}  // namespace nerim::test
