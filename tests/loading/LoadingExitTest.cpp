// The process's exit while the loading thread registers the player races, in the two shapes a
// program that exits during the game's start-up has: a static whose destructor ends the loader (as a
// benchmark holds its session), and a loader never destroyed (as the client holds its application)
// with exit() called from anywhere. Neither destroys what the thread still reads, and the thread has
// ended before the statics made before it go. Each exit runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ActorWorld.h"
#include "ChildProcess.h"
#include "FlyingManager.h"
#include "LoadingData.h"
#include "PythonLoading.h"

// Named after the file: the room's sources may be built as one.
namespace loading_exit_test {

using namespace nerim::test;

// The child's status when the thread still ran as the statics made before it went.
constexpr int kStillRunning = 5;

// Registered before the loader begins, so it runs after the loader's own exit steps and before the
// statics made earlier go: the thread holds its lock from its first step to its last. With the thread
// ended, the rest of the exit no longer concerns it: the child ends here, leaving the world it gave the
// thread to the system rather than to the leak checker.
void CheckTheThreadHasEnded() {
  if (!CPythonLoading::ms_mutex.try_lock()) _exit(kStillRunning);
  _exit(0);
}

// A static's destructor that waits for the whole load, registered once the thread has started: it
// runs after the destructors of whatever the thread made since.
void WaitForTheThread() {
  CPythonLoading::ms_mutex.lock();
  CPythonLoading::ms_mutex.unlock();
}

enum class Shape {
  kStaticLoader,    // a static whose destructor ends the loader, made before the thread
  kWaitAfterStart,  // a static made after the thread started, whose destructor waits for it
  kNeverDestroyed,  // exit() with the loader never destroyed
};

int ExitWhileTheRacesLoad(Shape shape) {
  // Never destroyed: the exit leaves the data and the managers to the thread.
  auto* world = new ActorWorld;
  world->WritePlayerRaceTree();
  WriteProjectiles(world->dir());
  CPythonLoading::SetSleepFunction([](DWORD) {});
  std::atexit(CheckTheThreadHasEnded);
  CPythonLoading* loading = nullptr;
  if (shape == Shape::kStaticLoader) {
    static CPythonLoading s_loading;
    loading = &s_loading;
  } else {
    loading = new CPythonLoading;
  }
  if (!loading->BeginThreadLoading()) return 90;
  if (shape == Shape::kWaitAfterStart) std::atexit(WaitForTheThread);
  // The projectiles come just before the races: the eight races are still to come, each read with
  // its motions and its combos.
  while (CFlyingManager::Instance().GetFlyingDataCount() < kFlyEffectCount) std::this_thread::yield();
  std::exit(0);
}

// Which exit the child runs (a Shape's number): set only in the child.
constexpr const char* kShapeVariable = "NERIM_LOADING_EXIT_SHAPE";

// The child: this binary started again with this test alone, so that it starts with one thread (a
// fork of the test process, which earlier tests left with threads of theirs, could not start any
// under ThreadSanitizer).
TEST(LoadingExitChild, Run) {
  const char* shape = std::getenv(kShapeVariable);
  if (!shape) GTEST_SKIP() << "run by LoadingExitTest in a process of its own";
  ExitWhileTheRacesLoad(static_cast<Shape>(std::atoi(shape)));
}

TEST(LoadingExitTest, AnExitWhileTheThreadLoadsTheRacesEndsTheProcessCleanly) {
  struct Case {
    const char* name;
    Shape shape;
  };
  const Case kCases[] = {
      {"a static loader, ended by its destructor", Shape::kStaticLoader},
      {"a static made after the thread started waits for it", Shape::kWaitAfterStart},
      {"a loader never destroyed, exit() from the main thread", Shape::kNeverDestroyed},
  };
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = RunInChild(
        [&] {
          setenv(kShapeVariable, std::to_string(static_cast<int>(c.shape)).c_str(), 1);
          return ExecProgram({self, "--gtest_filter=LoadingExitChild.Run"});
        },
        120000);
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0) << (result.exitCode == kStillRunning
                                          ? "the thread outlived the exit's steps"
                                          : "");
  }
}

}  // namespace loading_exit_test
