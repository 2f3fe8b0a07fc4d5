// The display taken away from a game in play: the run command (scripts/client.sh) plays the demo in
// a window on an X server of our own, in a checkout of its own whose build folder holds the built
// client, demo servers and data tool (setup and cmake stand in as no-ops); once the game log shows the
// world, the window is destroyed by another client, or the X server is killed. The client ends with
// the lost display's status (not a signal: no crash on its way out), the game log, its exit line and
// the closing line say the display was lost, and the servers end with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "RunScriptCheckout.h"
#include "ShellTestSupport.h"

// Named after the file: the room's sources may be built as one.
namespace lost_display_test {

using nerim::test::Checkout;
using nerim::test::kData;
using nerim::test::kNotCame;
using nerim::test::ScriptRun;

TEST(LostDisplayTest, TheClientEndsWithoutACrashWhenItsDisplayIsTakenAway) {
  if (access(nerim::test::kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed; the test needs it";
  struct Case {
    const char* name;
    bool killServer;    // else the window is destroyed
    const char* cause;  // the game log's line, after "a tela foi perdida: "
    const char* end;    // how the game log's line ends
  };
  const Case kCases[] = {
      // The first request to meet the destroyed window may be a window's (BadWindow) or, from the
      // drawing, a drawable's (BadDrawable): both say the window is gone.
      {"the window destroyed by another client", false, "a janela foi destruida (Bad", "; o jogo termina"},
      {"the X server killed", true, "a conexao com o servidor X :", " caiu; o cliente termina agora"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    nerim::test::Xvfb server("1280x720x24");
    std::string why;
    ASSERT_TRUE(server.Start(&why)) << why;
    const std::string title = "Nerim lost display";
    Checkout checkout;
    // A small game: quicker frames on a loaded machine.
    checkout.WriteData("ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\n");
    const std::string logFile = checkout.file(std::string(kData) + "/nerim-ios.log");
    const ScriptRun run = checkout.Run({"--name", title}, {{"DISPLAY", server.display()}}, [&](pid_t script) {
      while (waitpid(script, nullptr, WNOHANG) == 0) {
        if (nerim::test::ReadFile(logFile).find("Nerim demo: in the world from frame ") !=
            std::string::npos) {
          if (c.killServer ? nerim::test::KillXServer(server.display())
                           : nerim::test::DestroyWindowTitled(server.display(), title))
            return true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // Otherwise the game would run on to the bound: the run and its programs are ended.
      signal(SIGTERM, SIG_IGN);
      kill(0, SIGTERM);
      return false;
    });
    // The game log's lines whole, with their level: the lost display's line is an error.
    const std::string log = checkout.ReadData("nerim-ios.log");
    ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << log;
    ASSERT_NE(run.result.exitCode, kNotCame) << "the display was not taken away\n" << run.output << log;
    // The lost display's status: not 128 and a signal's number, which a crash on the way out gives.
    EXPECT_EQ(run.result.exitCode, 3) << run.output << log;
    EXPECT_FALSE(run.result.leftRunning) << "the servers end with the client";
    EXPECT_EQ(
        run.closing,
        "nerim-client: exit status 3, the display was lost; packets log build/default/demo/demo-packets.log")
        << run.output;

    const size_t lost = log.find(std::string("E/NerimIOS: janela: a tela foi perdida: ") + c.cause);
    if (lost == std::string::npos) {
      // The window's lines first: a long log is cut in the middle where it is shown.
      std::string windowLines;
      for (size_t at = log.find("janela: "); at != std::string::npos; at = log.find("janela: ", at + 1))
        windowLines += log.substr(at, log.find('\n', at) - at) + "\n";
      ADD_FAILURE() << "no line says the display was lost\n" << windowLines << log;
      continue;
    }
    const std::string line = log.substr(lost, log.find('\n', lost) - lost);
    EXPECT_EQ(line.substr(line.size() - std::string(c.end).size()), c.end) << line;
    EXPECT_EQ(log.find("COKME"), std::string::npos) << "a crash report\n" << log;
    if (!c.killServer) {
      // The game ended in order, after the line, through its own end, and its exit line gives the
      // status the client ended with.
      const size_t exit = log.find("NERIM_CLIENT_EXIT code=", lost);
      ASSERT_NE(exit, std::string::npos) << log;
      EXPECT_EQ(log.substr(exit, log.find('\n', exit) - exit), "NERIM_CLIENT_EXIT code=3") << log;
    }
  }
}

}  // namespace lost_display_test
