// The process's exit, called from anywhere, while a thread of the game writes to its standard output:
// the log thread goes on turning what it reads into log lines as the statics go (an exit writes lines
// of its own meanwhile), and nothing it uses is destroyed under it. In a child: the start takes over
// the standard streams for good.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

// Named after the file: the room's sources may be built as one.
namespace log_thread_exit_test {

// Set by the game thread inside WinMain.
std::atomic<bool> g_inWinMain{false};

// Longer than a string keeps inside itself: the log thread's unfinished line lives on the heap.
constexpr char kPiece[] = "a piece of a long line that the game writes without its end yet, ";

TEST(LogThreadExitTest, AnExitWhileTheGameWritesLeavesTheLogThreadWhole) {
  nerim::test::TempDir data;
  const nerim::test::ChildResult result = nerim::test::RunInChild(
      [&]() -> int {
        // The child's lines stay out of the system log, through a sink that keeps nothing (a test's
        // capture would be a static that the exit destroys under the log thread).
        nerim::host::SetSystemLogSink([](bool, const char*, const char*) {});
        ZibarPlatform_Reset();
        nerim::test::UpcallFakes::Clear();
        // The game waits; a writer of its own writes without end, through the descriptor alone (the
        // exit's teardown of the standard streams is not what this is about).
        nerim::test::UpcallFakes::SetWinMain([]() -> int {
          g_inWinMain.store(true);
          for (;;) pause();
        });
        static int layer;
        NerimIOS_PostWindow(&layer, 640, 480);
        NerimIOS_StartGame(data.path().c_str());
        std::thread([] {
          for (;;) {
            if (write(STDOUT_FILENO, kPiece, sizeof kPiece - 1) < 0) return;
          }
        }).detach();
        // The test double's record of the call is done: the exit destroys it.
        while (!g_inWinMain.load()) std::this_thread::yield();
        // A run without a newline is written out in pieces of 8 KiB: once one is in the log, the
        // thread is at work.
        while (nerim::test::ReadFile(data.file("nerim-ios.log")).find(kPiece) == std::string::npos)
          std::this_thread::yield();
        std::exit(0);
      },
      60000);
  // The log's lines but the game's pieces, for a failure's message.
  std::string others;
  for (const nerim::test::GameLogLine& line : nerim::test::ParseGameLog(data.read("nerim-ios.log")))
    if (line.text.find(kPiece) == std::string::npos) others += line.text + "\n";
  ASSERT_FALSE(result.timedOut) << others;
  EXPECT_TRUE(result.exited) << "signal " << result.signal << "\n" << others;
  EXPECT_EQ(result.exitCode, 0) << others;
}

}  // namespace log_thread_exit_test
