/*
 * Runs posted functions one at a time, in order, on a single thread that lives as long as the
 * singleton. The constructor starts that thread, then has it call Egl_Init twice inside a
 * temporary data directory and keeps the results, log and GPU file for tests to inspect.
 */
#include "D3dGameThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "TempDir.h"
#include "zd3d_egl.h"

namespace nerim::test {

struct D3dGameThread::Impl {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::packaged_task<void()>> tasks;  // guarded by lock
  bool stop = false;                             // guarded by lock
  std::thread thread;

  void Loop() {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [this] { return stop || !tasks.empty(); });
        // Stop ends the loop only once the queue is empty, so work posted before destruction still
        // runs.
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      // Run without the lock, so a task can Post more work; calling Run from a task would wait on
      // itself forever.
      task();
    }
  }
};

D3dGameThread& D3dGameThread::Get() {
  static D3dGameThread instance;
  return instance;
}

D3dGameThread::D3dGameThread() : impl_(new Impl) {
  impl_->thread = std::thread([this] { impl_->Loop(); });
  TempDir dir;
  dir.write("nerim-gl.cfg", kInitGlConfig);
  LogCapture capture;
  {
    ScopedCwd cwd(dir.path());
    // Blocks until done, which keeps the working directory in place while Egl_Init runs on the
    // other thread.
    Run([this] {
      init_.result = zd3d::Egl_Init();
      init_.secondResult = zd3d::Egl_Init();
      init_.renderThreadOnGame = zd3d::Egl_IsRenderThread() == 1;
    });
  }
  init_.gpuFileExists = dir.exists("nerim-gpu.txt");
  init_.gpuFile = dir.read("nerim-gpu.txt");
  init_.log = capture.Lines();
}

D3dGameThread::~D3dGameThread() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
  delete impl_;
}

std::future<void> D3dGameThread::Post(std::function<void()> fn) {
  std::packaged_task<void()> task(std::move(fn));
  std::future<void> done = task.get_future();
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_all();
  return done;
}

}  // namespace nerim::test
