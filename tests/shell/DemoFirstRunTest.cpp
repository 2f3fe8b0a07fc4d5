// The demo as a new user first sees it: the built client on the demo data directory with a window
// on an X server of our own (Xvfb). The demo's start-up script says it has loaded once its window
// is built, so the loading screen goes within the first second of the demo, not at the shell's
// fallback (120 s). The second is counted from the built window: building it is the machine's
// work (a few hundred milliseconds on a quiet one, more on a loaded one). The first run, which has
// no settings yet, draws its picture at the window's aspect, as every later run does, and logs no
// error line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "ShellTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::GameLogLine;
using nerim::test::TempDir;

int Milliseconds(const GameLogLine& line) {
  return ((line.hour * 60 + line.minute) * 60 + line.second) * 1000 + line.millisecond;
}

// The first well-formed line that holds text, or null.
const GameLogLine* Find(const std::vector<GameLogLine>& log, const std::string& text) {
  for (const GameLogLine& line : log)
    if (line.wellFormed && line.text.find(text) != std::string::npos) return &line;
  return nullptr;
}

TEST(DemoFirstRunTest, TheLoadingScreenGoesWithinTheFirstSecondOfTheDemo) {
  if (access(nerim::test::kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed; the test needs it";
  nerim::test::Xvfb server("1280x720x24");
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;

  TempDir data, keychain;
  fs::copy(NERIM_SHELL_TEST_DEMO_DATA, data.path(), fs::copy_options::recursive);
  ASSERT_FALSE(data.exists("ravok2.cfg")) << "not a first run";
  std::vector<std::string> args = {NERIM_SHELL_TEST_CLIENT, "--data", data.path(), "--keychain",
                                   keychain.path()};
  const nerim::test::ChildResult run = nerim::test::RunInChild(
      [&] {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("NERIM_DEMO_FRAMES", "90", 1);
        return nerim::test::ExecProgram(args);
      },
      120000);
  const std::string logText = data.read("nerim-ios.log");
  ASSERT_TRUE(run.exited) << "signal " << run.signal << (run.timedOut ? " (timed out)" : "") << "\n"
                          << logText;
  EXPECT_EQ(run.exitCode, 0) << logText;

  const std::vector<GameLogLine> log = nerim::test::ParseGameLog(logText);
  const GameLogLine* built = Find(log, "Nerim demo: the window is built");
  const GameLogLine* closed = Find(log, "carregamento: tela fechada");
  ASSERT_NE(built, nullptr) << logText;
  ASSERT_NE(closed, nullptr) << "the loading screen never went:\n" << logText;
  EXPECT_EQ(Find(log, "o jogo nao avisou"), nullptr) << logText;
  // The script's line is stamped when the log thread reads it, so it may come a little after the
  // shell's own; across midnight the clock starts again.
  int elapsed = Milliseconds(*closed) - Milliseconds(*built);
  if (elapsed < -43200000) elapsed += 86400000;
  EXPECT_LE(elapsed, 1000) << logText;

  // The window's size and the picture's, as the shell and the device say them.
  int windowWidth = 0, windowHeight = 0, pictureWidth = 0, pictureHeight = 0;
  for (const GameLogLine& line : log) {
    if (line.tag == "ZibarMobil") std::sscanf(line.text.c_str(), "pencere %dx%d", &windowWidth, &windowHeight);
    if (line.tag == "ZibarD3D8")
      std::sscanf(line.text.c_str(), "cihaz hazir: %dx%d", &pictureWidth, &pictureHeight);
  }
  ASSERT_EQ(windowWidth, 1280) << logText;
  ASSERT_EQ(windowHeight, 720) << logText;
  // The settings' height (768) kept, the width that gives it the window's aspect.
  EXPECT_EQ(pictureWidth, 1366) << logText;
  EXPECT_EQ(pictureHeight, 768) << logText;
  EXPECT_NE(Find(log, "NERIM_CLIENT_ASPECT screen=1280x720 resolution=1366x768 (was 1024x768)"), nullptr)
      << logText;

  // Nothing went wrong, and the log says nothing did (where the machine has no sound, its sound
  // library is not asked to find some).
  std::string errors;
  for (const GameLogLine& line : log)
    if (nerim::test::IsErrorLogLine(line.level, line.text)) errors += line.raw + "\n";
  EXPECT_EQ(errors, "");
}

}  // namespace
