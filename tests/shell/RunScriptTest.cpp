// The run command (scripts/client.sh) as a user types it: the script runs in a checkout of its own
// whose build folder holds the built client, demo servers and data tool, with the setup script and
// cmake standing in as no-ops (the test's build made them already). By default it starts the demo
// servers, the demo logs in, loads the character and enters the game; without a display the run ends
// a number of frames into the world with its closing line, with one (Xvfb) it goes on until the
// player closes the window. --no-servers runs the plain demo window; a way into the game that fails
// ends a headless run at once; bad command lines are refused before anything runs. Each run waits on
// the script's end, and the window is closed once the game log shows the frames it waits for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Picture.h"
#include "RunScriptCheckout.h"
#include "ShellTestSupport.h"

// Named after the file: the room's sources may be built as one.
namespace run_script_test {

using nerim::test::Checkout;
using nerim::test::kData;
using nerim::test::kNotCame;
using nerim::test::Picture;
using nerim::test::Rgb;
using nerim::test::ScriptRun;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The first log line at or after from that holds text, or -1.
int LineOf(const ScriptRun& run, const std::string& text, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < run.log.size(); ++i)
    if (run.log[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

bool IsGrass(const Rgb& c) {
  return c.g > c.r + 30 && c.g > c.b + 40;
}
// The HUD's boards: their slate over the world, dark and a little blue.
bool IsBoardSlate(const Rgb& c) {
  return c.b >= c.g && c.g >= c.r && c.b - c.r >= 10 && c.b - c.r <= 45 && std::max({c.r, c.g, c.b}) < 120;
}

TEST(RunScriptTest, ByDefaultTheDemoEntersTheGameAndTheHeadlessRunEndsFramesIntoTheWorld) {
  Checkout checkout;
  checkout.WriteData("ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\n");
  const std::string picture = checkout.file("frame.png");
  const ScriptRun run = checkout.Run({"--picture", "5", picture}, {{"NERIM_DEMO_FRAMES", "60"}});
  ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << run.logText;
  EXPECT_EQ(run.result.exitCode, 0) << run.output << run.logText;
  EXPECT_FALSE(run.result.leftRunning) << "the servers end with the run";

  // The way in, then the frames counted from the first world frame.
  const int entered = LineOf(run, "Nerim demo: In the game on demo_meadow");
  const int hud = LineOf(run, "Nerim demo: the HUD is built for 640x360");
  const int shown = LineOf(run, "Nerim demo: the first world frame is shown");
  const int counted = LineOf(run, "Nerim demo: in the world from frame ");
  const int left = LineOf(run, " frames, 60 in the world, leaving");
  const int ended = LineOf(run, "Nerim demo: the loop ended after ");
  ASSERT_GE(entered, 0) << run.logText;
  EXPECT_GT(hud, entered) << run.logText;
  EXPECT_GT(shown, hud) << run.logText;
  ASSERT_GT(counted, entered) << run.logText;
  ASSERT_GT(left, counted) << run.logText;
  ASSERT_GT(ended, left) << run.logText;
  EXPECT_EQ(LineOf(run, "the game was not entered"), -1) << run.logText;
  const int world = std::atoi(run.log[static_cast<size_t>(counted)].c_str() +
                              run.log[static_cast<size_t>(counted)].find("frame ") + 6);
  const int frames = std::atoi(run.log[static_cast<size_t>(ended)].c_str() +
                               run.log[static_cast<size_t>(ended)].find("after ") + 6);
  EXPECT_GT(world, 0);
  EXPECT_EQ(frames, world + 60) << run.logText;

  // One closing line says so, with the picture and the servers' packets log.
  EXPECT_EQ(run.closing, "nerim-client: exit status 0 after " + std::to_string(frames) +
                             " frames, 60 in the world; game log build/default/demo/nerim-ios.log; picture " +
                             picture + "; packets log build/default/demo/demo-packets.log")
      << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("last errors")));
  EXPECT_THAT(checkout.ReadData("demo-packets.log"), HasSubstr("game 10 enter-game"));

  // The picture's frame counts from the main character's arrival: the world with its HUD.
  EXPECT_GE(LineOf(run, "Nerim demo: the picture of the world's frame 5 is asked for"), 0) << run.logText;
  Picture frame;
  ASSERT_TRUE(frame.Read(picture));
  ASSERT_EQ(frame.width(), 640);
  ASSERT_EQ(frame.height(), 360);
  EXPECT_GT(frame.Count(8, 228, 8, 72, IsBoardSlate), 220 * 64 / 2) << "the status board, top left";
  EXPECT_GT(frame.Count(420, 630, 210, 250, IsGrass), 210 * 40 / 2) << "the meadow's grass";
}

TEST(RunScriptTest, NoServersRunsThePlainDemoWindowFromTheFirstFrame) {
  Checkout checkout;
  const ScriptRun run = checkout.Run({"--no-servers"}, {{"NERIM_DEMO_FRAMES", "30"}});
  ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << run.logText;
  EXPECT_EQ(run.result.exitCode, 0) << run.output << run.logText;
  EXPECT_FALSE(run.result.leftRunning);
  EXPECT_EQ(run.closing,
            "nerim-client: exit status 0 after 30 frames; game log build/default/demo/nerim-ios.log")
      << run.output;
  EXPECT_GE(LineOf(run, "Nerim demo: the world is demo_meadow"), 0) << run.logText;
  EXPECT_GE(LineOf(run, "Nerim demo: 30 frames, leaving"), 0) << run.logText;
  EXPECT_EQ(LineOf(run, "Connecting to the login server"), -1) << run.logText;
  EXPECT_FALSE(checkout.DataExists("demo-packets.log")) << "no servers ran";
}

// The number after "text" in the last game log line that holds it, or -1.
int LastNumberAfter(const std::string& log, const std::string& text) {
  const size_t at = log.rfind(text);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + text.size());
}

// With a display the game runs in its window until the player closes it: past the frames a headless
// run ends after, with no frame limit and the servers going on; closing the window ends the client
// and the servers with it, and the closing line names the packets log.
TEST(RunScriptTest, WithADisplayTheGameRunsUntilThePlayerClosesItsWindow) {
  if (access(nerim::test::kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed; the test needs it";
  nerim::test::Xvfb server("1280x720x24");
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  Checkout checkout;
  checkout.WriteData("ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\n");
  const std::string title = "Nerim run command";
  const std::string log = checkout.file(std::string(kData) + "/nerim-ios.log");
  // The frames a headless run stays in the world unless told otherwise, and some.
  constexpr int kPastHeadless = 360;
  const ScriptRun run = checkout.Run({"--name", title}, {{"DISPLAY", server.display()}}, [&](pid_t script) {
    // The loop reports its frame every five seconds of the game's clock.
    while (waitpid(script, nullptr, WNOHANG) == 0) {
      const std::string text = nerim::test::ReadFile(log);
      const int world = LastNumberAfter(text, "Nerim demo: in the world from frame ");
      if (world > 0 && LastNumberAfter(text, "Nerim demo: frame ") >= world + kPastHeadless)
        return nerim::test::CloseWindowTitled(server.display(), title);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;  // the script ended on its own
  });
  ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << run.logText;
  ASSERT_NE(run.result.exitCode, kNotCame) << "the game ended before its window was closed\n"
                                           << run.output << run.logText;
  EXPECT_EQ(run.result.exitCode, 0) << run.output << run.logText;
  EXPECT_FALSE(run.result.leftRunning) << "the servers end with the client";
  EXPECT_EQ(run.closing, "nerim-client: exit status 0; packets log build/default/demo/demo-packets.log")
      << run.output;
  EXPECT_GE(LineOf(run, "Nerim demo: the first world frame is shown"), 0) << run.logText;
  EXPECT_EQ(LineOf(run, "leaving"), -1) << "no frame limit ended it\n" << run.logText;
  EXPECT_GE(LineOf(run, "Nerim demo: the loop ended after "), 0) << run.logText;
}

// Servers that print their ports and never answer on them: the client's login fails, and the run
// ends then, not after a frame count that would never start. The servers take a moment to end when
// told to, and the script waits for them.
TEST(RunScriptTest, AWayIntoTheGameThatFailsEndsTheRunAtOnce) {
  Checkout checkout;
  checkout.ReplaceServers(
      "#!/bin/sh\ntrap 'kill $idle; sleep 0.5; exit 0' TERM\necho 'login 1 game 1 mark 0'\n"
      "sleep 600 &\nidle=$!\nwait\n");
  // The option older command lines give is taken and changes nothing.
  const ScriptRun run = checkout.Run({"--demo-servers"});
  ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << run.logText;
  EXPECT_EQ(run.result.exitCode, 1) << run.output << run.logText;
  EXPECT_FALSE(run.result.leftRunning) << "the script ends the servers it started";
  EXPECT_THAT(run.closing, StartsWith("nerim-client: exit status 0 after ")) << run.output;
  EXPECT_THAT(run.closing,
              HasSubstr(" frames, the game was never entered; game log build/default/demo/nerim-ios.log;"))
      << run.output;
  EXPECT_THAT(run.output, HasSubstr(run.closing + "\nlast errors in the game log:\n"));
  const int refused = LineOf(run, "Nerim demo: The login server cannot be reached.");
  ASSERT_GE(refused, 0) << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the game was not entered, leaving"), refused) << run.logText;
}

TEST(RunScriptTest, BadCommandLinesAreRefusedBeforeTheClientRuns) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{"--no-servers", "--characters", "3"},
       "scripts/client.sh: --characters, --close-in-game and --log-packets go with the servers, not with "
       "--no-servers"},
      {{"--log-packets"}, "scripts/client.sh: --log-packets needs a value"},
      {{"--picture", "0", "frame.png"},
       "scripts/client.sh: --picture needs the frame's number (1 or more) and the file's name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    Checkout checkout;
    const ScriptRun run = checkout.Run(c.args);
    ASSERT_TRUE(run.result.exited) << run.output;
    EXPECT_EQ(run.result.exitCode, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr(std::string(c.message) + "\n"));
    EXPECT_EQ(run.closing, "") << run.output;
    EXPECT_FALSE(checkout.DataExists("nerim-ios.log")) << "the client never ran";
  }
}

}  // namespace run_script_test
