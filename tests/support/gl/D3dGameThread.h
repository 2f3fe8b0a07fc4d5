// The one game thread of the d3d test binary. The EGL context belongs to the thread that made
// it current and is never destroyed, so every test that touches GL runs its GL work here.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "LogCapture.h"

namespace nerim::test {

class D3dGameThread {
 public:
  // What the first (and only) initialisation left behind. It runs in a data directory of its
  // own holding this "nerim-gl.cfg".
  static constexpr const char* kInitGlConfig = "stream=7\nring_mb=65\nswap_interval=0\n";
  struct InitRecord {
    int result = 0;
    int secondResult = 0;
    bool renderThreadOnGame = false;
    std::string gpuFile;  // "nerim-gpu.txt" as written
    bool gpuFileExists = false;
    std::vector<SystemLogLine> log;
  };

  // Started, and the context initialised, on first use.
  static D3dGameThread& Get();

  // Runs fn on the game thread; the future is ready when it has run.
  std::future<void> Post(std::function<void()> fn);
  void Run(std::function<void()> fn) { Post(std::move(fn)).get(); }

  const InitRecord& init() const { return init_; }

  ~D3dGameThread();

 private:
  D3dGameThread();
  struct Impl;
  Impl* impl_;
  InitRecord init_;
};

}  // namespace nerim::test
