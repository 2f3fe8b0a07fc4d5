// The display taken away from a game in play: the run command (scripts/client.sh) plays the demo in
// a window on an X server of our own, in a checkout of its own whose build folder holds the built
// client, demo servers and data tool (setup and cmake stand in as no-ops); once the game log shows the
// world, the window is destroyed by another client, or the X server is killed. The client ends with
// the lost display's status (not a signal: no crash on its way out), the game log and the closing
// line say the display was lost, and the servers end with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LostDisplayX11.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

// Named after the file: the room's sources may be built as one.
namespace lost_display_test {

namespace fs = std::filesystem;

// A bound against a hang only: on two loaded cores the way into the game takes a minute or two.
constexpr int kRunBoundMs = 600000;
constexpr const char* kData = "build/default/demo";
// The exit status of a run in which the display was not taken away (the game never showed the world,
// or the window was not found).
constexpr int kNotTaken = 96;

struct PlayRun {
  nerim::test::ChildResult result;
  int status = -1;      // the run command's exit status
  std::string output;   // its standard output and error
  std::string closing;  // its closing line ("nerim-client: ..."), or empty
  std::string log;      // the game log
};

// A checkout holding the run script, stand-ins for its setup and build steps, and the built programs
// where the script looks for them.
class Checkout {
 public:
  Checkout() {
    root_.write("scripts/setup.sh", "echo 'setup: all dependencies present'\n");
    root_.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    fs::permissions(root_.file("bin/cmake"), fs::perms::owner_all);
    fs::copy_file(NERIM_SHELL_TEST_RUN_SCRIPT, root_.file("scripts/client.sh"));
    Link("client/nerim-client", NERIM_SHELL_TEST_CLIENT);
    Link("demo-data/nerim-demo-data", NERIM_SHELL_TEST_DEMO_TOOL);
    Link("demo-servers/nerim-demo-servers", NERIM_SHELL_TEST_DEMO_SERVERS);
    // A small game: quicker frames on a loaded machine.
    root_.write(std::string(kData) + "/ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\n");
  }

  // Runs "bash scripts/client.sh --name title" on the display; takeAway runs beside it once the game
  // log shows the world, and is false when it could not take the display away.
  PlayRun Play(const std::string& display, const std::string& title,
               const std::function<bool()>& takeAway) const {
    const std::string output = root_.file("output.txt");
    const std::string log = root_.file(std::string(kData) + "/nerim-ios.log");
    const std::string path =
        root_.file("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::vector<std::string> words = {"/bin/bash", root_.file("scripts/client.sh"), "--name", title};
    PlayRun run;
    run.result = nerim::test::RunInChild(
        [&] {
          for (const char* name :
               {"NERIM_DEMO_FRAMES", "NERIM_DEMO_INPUT_SCRIPT", "NERIM_DEMO_PICTURE", "NERIM_DEMO_SERVERS"})
            unsetenv(name);
          setenv("DISPLAY", display.c_str(), 1);
          setenv("HOME", home_.path().c_str(), 1);
          setenv("PATH", path.c_str(), 1);
          const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) return 97;
          dup2(fd, STDOUT_FILENO);
          dup2(fd, STDERR_FILENO);
          close(fd);
          const pid_t script = fork();
          if (script == 0) _exit(nerim::test::ExecProgram(words));
          bool taken = false;
          while (waitpid(script, nullptr, WNOHANG) == 0) {
            if (nerim::test::ReadFile(log).find("Nerim demo: in the world from frame ") !=
                std::string::npos) {
              taken = takeAway();
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          // Otherwise the game would run on to the bound: the run and its programs are ended.
          if (!taken) {
            signal(SIGTERM, SIG_IGN);
            kill(0, SIGTERM);
          }
          int status = 0;
          while (waitpid(script, &status, 0) < 0 && errno == EINTR) {
          }
          if (!taken) return kNotTaken;
          return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        },
        kRunBoundMs);
    run.status = run.result.exited ? run.result.exitCode : -1;
    run.output = root_.read("output.txt");
    size_t begin = 0;
    for (size_t end; (end = run.output.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const std::string line = run.output.substr(begin, end - begin);
      if (line.rfind("nerim-client: ", 0) == 0) run.closing = line;
    }
    run.log = nerim::test::ReadFile(log);
    return run;
  }

 private:
  void Link(const std::string& name, const std::string& built) const {
    const fs::path link = root_.file("build/default/apps/" + name);
    fs::create_directories(link.parent_path());
    fs::create_symlink(built, link);
  }

  nerim::test::TempDir root_;
  nerim::test::TempDir home_;  // the client's default keychain lies below it
};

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
    const PlayRun run = checkout.Play(server.display(), title, [&] {
      return c.killServer ? nerim::test::KillXServer(server.display())
                          : nerim::test::DestroyWindowTitled(server.display(), title);
    });
    ASSERT_TRUE(run.result.exited) << (run.result.timedOut ? "timed out\n" : "") << run.output << run.log;
    ASSERT_NE(run.status, kNotTaken) << "the display was not taken away\n" << run.output << run.log;
    // The lost display's status: not 128 and a signal's number, which a crash on the way out gives.
    EXPECT_EQ(run.status, 3) << run.output << run.log;
    EXPECT_FALSE(run.result.leftRunning) << "the servers end with the client";
    EXPECT_EQ(
        run.closing,
        "nerim-client: exit status 3, the display was lost; packets log build/default/demo/demo-packets.log")
        << run.output;

    const size_t lost = run.log.find(std::string("E/NerimIOS: janela: a tela foi perdida: ") + c.cause);
    if (lost == std::string::npos) {
      // The window's lines first: a long log is cut in the middle where it is shown.
      std::string windowLines;
      for (size_t at = run.log.find("janela: "); at != std::string::npos; at = run.log.find("janela: ", at + 1))
        windowLines += run.log.substr(at, run.log.find('\n', at) - at) + "\n";
      ADD_FAILURE() << "no line says the display was lost\n" << windowLines << run.log;
      continue;
    }
    const std::string line = run.log.substr(lost, run.log.find('\n', lost) - lost);
    EXPECT_EQ(line.substr(line.size() - std::string(c.end).size()), c.end) << line;
    EXPECT_EQ(run.log.find("COKME"), std::string::npos) << "a crash report\n" << run.log;
    if (!c.killServer) {
      // The game ended in order, after the line, through its own end.
      EXPECT_NE(run.log.find("NERIM_CLIENT_EXIT code=", lost), std::string::npos) << run.log;
    }
  }
}

}  // namespace lost_display_test
