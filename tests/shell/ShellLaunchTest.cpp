// The whole shell headless over a temporary data directory: the update against our own patch
// server, then the data directory's files and the game thread, and the life cycle reaching it.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "IOSBridge.h"
#include "NerimAppShell.h"
#include "NerimMainQueue.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "WindowMessages.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::GameMsg;
using nerim::test::Note;
using nerim::test::ProbeLines;
using nerim::test::PushWindowEvent;
using nerim::test::RunShell;
using nerim::test::TempDir;
using nerim::test::UpcallFakes;
using nerim::test::WaitForMessage;

// False for a missing path as well as for a plain file.
bool IsDir(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// regex_match takes the whole text, so a trailing newline in the file would fail. MB and five
// pairs, each led by a dash, make 2 + 5 * 3 = 17 characters.
bool IsDeviceId(const std::string& text) { return std::regex_match(text, std::regex("MB(-[0-9A-F]{2}){5}")); }

// Returns at once: the process ends with this result.
int QuickGame() {
  // This line is the proof that the game ran. The result 0 is not, since closing the window before
  // the game starts ends the process with 0 as well.
  Note("winmain");
  return 0;
}

TEST(ShellLaunchTest, UpdatesThenStartsTheGameAndEveryLifeCycleEventReachesIt) {
  TempDir data, keychain;
  // The lambda is the game's WinMain. What it sees comes back only as Note's lines and its return
  // value, which the checks after the run compare.
  const auto result = RunShell({"--headless", "--size", "640x360", "--data", data.path(), "--keychain",
                                keychain.path(), "--ui-height", "720"},
                               [] {
                                 Note("winmain");
                                 Note("screen " + std::to_string(ZibarPlatform_GetScreenWidth()) + "x" +
                                      std::to_string(ZibarPlatform_GetScreenHeight()));
                                 Note("audio output " + std::to_string(IOSBridge_HasAudioOutput()));
                                 // Pushes one event and pumps until its message comes with exactly
                                 // this wParam. Messages read on the way are dropped, so each step
                                 // must wait for its own message before the next event is pushed.
                                 // A message that never comes leaves a "missing: " line, which
                                 // names the failed step in the comparison below.
                                 const auto step = [](uint8_t event, uint32_t message, int64_t wParam,
                                                      const char* line) {
                                   PushWindowEvent(event);
                                   Note(WaitForMessage(message, wParam) ? line : std::string("missing: ") + line);
                                 };
                                 // Counted after the WM_SIZE message has been read, so "suspended
                                 // 1" asks for exactly one call by the time the game knows its
                                 // window is gone.
                                 const auto called = [](const char* name) {
                                   return std::to_string(UpcallFakes::Calls(name).size());
                                 };
                                 step(SDL_WINDOWEVENT_FOCUS_LOST, WM_ACTIVATEAPP, 0, "focus 0");
                                 step(SDL_WINDOWEVENT_FOCUS_GAINED, WM_ACTIVATEAPP, 1, "focus 1");
                                 // In Win32 a WM_SIZE with wParam 1 means minimized and 0 means
                                 // restored.
                                 step(SDL_WINDOWEVENT_MINIMIZED, WM_SIZE, 1, "window lost");
                                 Note("suspended " + called("ZibarMss_Suspend"));
                                 step(SDL_WINDOWEVENT_RESTORED, WM_SIZE, 0, "window again");
                                 Note("resumed " + called("ZibarMss_Resume"));
                                 SDL_Event quit{};
                                 quit.type = SDL_QUIT;
                                 nerim::test::PushEvent(quit);
                                 // -1 matches whatever wParam the quit message carries.
                                 Note(WaitForMessage(WM_QUIT, -1) ? "quit" : "missing: quit");
                                 // 7 differs from QuickGame's 0 and from the 2 that RunShellWith
                                 // gives for arguments that do not parse, so it can be told apart
                                 // from both.
                                 return 7;
                               });
  ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
  EXPECT_EQ(result.exitCode, 7) << "the process ends with WinMain's result";
  // The whole list is compared, so the order counts and a second start of the game would show as
  // an extra "winmain".
  EXPECT_EQ(ProbeLines(data.path()),
            (std::vector<std::string>{"winmain", "screen 640x360", "audio output 0", "focus 0", "focus 1",
                                      "window lost", "suspended 1", "window again", "resumed 1", "quit"}));

  // One name is published with a backslash and looked up here with a slash, so this also checks
  // that the update made a directory of it.
  for (const auto& [path, bytes] : nerim::test::PublishedFiles()) {
    EXPECT_EQ(data.read(path), bytes) << path;
  }
  EXPECT_TRUE(data.exists(".nerim-update-state"));
  const std::string id = data.read("nerim-device-id");
  EXPECT_TRUE(IsDeviceId(id)) << "'" << id << "'";
  EXPECT_EQ(id.size(), 17u);
  EXPECT_EQ(data.read("nerim-ui-height"), "720");
  for (const char* dir : {"UserData/config", "UserData/VoiceChat", "shop"}) EXPECT_TRUE(IsDir(data.file(dir))) << dir;
}

TEST(ShellLaunchTest, TheDeviceIdStaysAcrossRunsAndComesFromTheKeptSeed) {
  // first and second share a keychain and must get the same id; other has a keychain of its own
  // and must get a different one. The id therefore follows the keychain and not the data
  // directory.
  TempDir first, second, other, keychain, otherKeychain;
  // Has to be there before the run: it stands for a height kept from earlier, which a launch
  // without --ui-height must leave alone.
  second.write("nerim-ui-height", "999");
  // The checks in here are EXPECT because gtest's ASSERT needs a function returning void. After a
  // failed run the id file is still read and returned.
  const auto run = [](const TempDir& data, const TempDir& keys, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--data", data.path(), "--keychain", keys.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto result = RunShell(args, QuickGame);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << "signal " << result.signal;
    EXPECT_EQ(ProbeLines(data.path()), std::vector<std::string>{"winmain"});
    return data.read("nerim-device-id");
  };
  const std::string id = run(first, keychain, {"--ui-height", "600"});
  ASSERT_TRUE(IsDeviceId(id)) << id;
  EXPECT_EQ(id, NerimDeviceId(nerim::test::ReadFile(keychain.file("net.korrindal.nerim.seed"))))
      << "written from the seed the keychain keeps";
  EXPECT_EQ(run(second, keychain, {}), id) << "a second launch on the same device";
  EXPECT_EQ(second.read("nerim-ui-height"), "999") << "without the key the file stays as it was";
  EXPECT_NE(run(other, otherKeychain, {}), id) << "another device's seed";

  // The seed is the user's alone.
  struct stat st{};
  ASSERT_EQ(stat(keychain.path().c_str(), &st), 0);
  int items = 0;
  // A missing file is skipped here without a failure; the count after the loop is what catches it.
  for (const std::string name : {"net.korrindal.nerim.seed"}) {
    struct stat item{};
    if (stat((keychain.path() + "/" + name).c_str(), &item) != 0) continue;
    ++items;
    // The mask drops the file type bits from st_mode; 0600 is read and write for the owner alone.
    EXPECT_EQ(item.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(items, 1);
}

// The loading screen stays over the game (and goes on moving) until the game says it has
// loaded, by its "carregado" URL or by hideLoading, or until the fallback fires; a second
// hideLoading and a view appearing again change nothing.
TEST(ShellLaunchTest, TheLoadingScreenStaysUntilTheGameSaysItHasLoaded) {
  enum class How { Url, HideTwice, Fallback };
  struct Case {
    const char* name;
    How how;
  };
  for (const Case& c : {Case{"carregado", How::Url}, Case{"hideLoading twice", How::HideTwice},
                        Case{"fallback", How::Fallback}}) {
    SCOPED_TRACE(c.name);
    TempDir data, keychain;
    const std::string terminal = data.file("terminal.txt");
    // Static, so the game's lambda can read it without a capture. It has to be set before each
    // run, or the game would act out the case before.
    static How s_how;
    s_how = c.how;
    const auto result = nerim::test::RunShellWith(
        {"--headless", "--data", data.path(), "--keychain", keychain.path()},
        [] {
          // Sync returns once the task has run on the main thread, so locals captured by reference
          // can be written there and read right after the call.
          const auto onMain = [](const std::function<void()>& task) { NerimMain_Sync(task); };
          const auto shown = [&] {
            bool up = false;
            onMain([&] { up = g_controller && g_controller->loadingShown(); });
            return up;
          };
          // With a fallback of 0.2 s the screen may be gone before the first look, so that case
          // claims nothing about it being up.
          if (s_how != How::Fallback) {
            Note(shown() ? "loading" : "no loading");
            // Still moving while the game runs: the dot timer keeps turning.
            int first = -1;
            onMain([&] { first = g_controller->updater()->scene().spinnerStep; });
            // One changed step is enough: the first value is read once, then compared on each
            // pump.
            const bool moving = nerim::test::PumpUntil([&] {
              int now = first;
              onMain([&] { now = g_controller->updater()->scene().spinnerStep; });
              return now != first;
            });
            Note(moving ? "moving" : "frozen");
            // Back from the background: no second updater.
            onMain([] {
              NerimUpdaterView* before = g_controller->updater();
              g_controller->viewDidAppear();
              Note(g_controller->updater() == before ? "same view" : "new view");
            });
          }
          // Upper case on purpose of the check: the address must be recognised whatever its case.
          if (s_how == How::Url) IOSBridge_OpenURL("nerim://CARREGADO");
          if (s_how == How::HideTwice) {
            // Both calls sit in one task, so nothing else queued for the main thread runs between
            // them.
            onMain([] {
              g_controller->hideLoading();
              g_controller->hideLoading();
            });
          }
          Note(nerim::test::PumpUntil([&] { return !shown(); }, 30000) ? "hidden" : "still shown");
          // Once the loading screen is gone, a view that appears again must not create another
          // updater.
          onMain([] {
            g_controller->viewDidAppear();
            Note(g_controller->updater() ? "updater again" : "no updater");
          });
          return 0;
        },
        [&](NerimShellSettings& settings) {
          // 600 s lies far beyond the 30 s the game waits for the screen to go, so in the other
          // two cases the fallback cannot be what hid it.
          settings.loadingFallbackSeconds = c.how == How::Fallback ? 0.2 : 600;
          // The terminal the progress line is written to.
          const int fd = open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          // Runs before the shell starts, so the progress line already goes to the file. The copy
          // on standard output stays open when the first descriptor is closed.
          dup2(fd, STDOUT_FILENO);
          close(fd);
        });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> waited = {"loading", "moving", "same view"};
    std::vector<std::string> expected = c.how == How::Fallback ? std::vector<std::string>{} : waited;
    expected.insert(expected.end(), {"hidden", "no updater"});
    EXPECT_EQ(ProbeLines(data.path()), expected);
    // The loading line stays on the terminal; the game's log does not get it.
    const std::string shownText = nerim::test::ReadFile(terminal);
    EXPECT_NE(shownText.find("Carregando"), std::string::npos) << shownText;
    EXPECT_EQ(data.read("nerim-ios.log").find("Carregando"), std::string::npos);
  }
}

TEST(ShellLaunchTest, ClosingTheWindowBeforeTheGameStartsEndsTheProcess) {
  TempDir data, keychain;
  // A server that answers nothing: the run fails and the failure waits for the player.
  data.write("nerim-update.cfg", "server=http://127.0.0.1:9/\n");
  // RunShell would start a patch server and pass its address; here no server runs and the address
  // comes from the file in the data directory.
  const auto result = nerim::test::RunInChild([&] {
    // Closing the window before the game exists: nobody else would end the process.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    UpcallFakes::SetWinMain(QuickGame);
    std::string dataDir = data.path(), keys = keychain.path();
    std::vector<std::string> all = {"nerim", "--headless", "--data", dataDir, "--keychain", keys};
    // The pointers lead into the strings of all, which must not grow or go away from here on. The
    // closing null is not an argument, so the count passed is all.size(), 6, and not argv.size(),
    // 7.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The event waits in the loop's queue; it is handled once the updater has been created.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    // The event subsystem must be up first, as SDL has no queue to take the event before that.
    SDL_PushEvent(&quit);
    return NerimShell_Main(static_cast<int>(all.size()), argv.data());
  });
  ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
  // QuickGame would give 0 too, so only the two checks that follow tell that the game never ran.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(data.exists("nerim-device-id")) << "the game was never started";
  EXPECT_TRUE(ProbeLines(data.path()).empty());
}

}  // namespace
