// The game view and the bridge in one process: the test thread is both the main thread and the
// game thread, and reads what the view posted through the event queue.
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "IOSBridge.h"
#include "LogCapture.h"
#include "NerimAppShell.h"
#include "NerimMainQueue.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "WindowMessages.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::LogCapture;
using nerim::test::TempDir;
using nerim::test::UpcallFakes;
using Microphone = NerimShellSettings::Microphone;

// The cases call the view, controller, app delegate and bridge as the system or the game would,
// then check the messages, touches, log lines or state that result. Input and layout go through
// the platform queue, which Drain and Touches read, while work meant for the main thread waits for
// NerimMain_Drain. The g_ variables, the platform state and the main queue belong to the whole
// process, so the fixture resets them around each case. Cases that end the process, change its
// environment or redirect its output run in a child, which answers with its exit code. The layer
// is a made-up address that the cases only compare.
void* const kLayer = reinterpret_cast<void*>(0x1000);

// The part of a queued message that the cases compare; lParam is read from the queue but dropped,
// so no expectation here covers it.
struct Msg {
  uint32_t message;
  uint64_t wParam;
  bool operator==(const Msg&) const = default;
};

// Pumps first, so that what was just posted is there to be read, then takes messages until none is
// left. Called for its effect alone, it empties the queue before the next check.
std::vector<Msg> Drain() {
  ZibarPlatform_PumpEvents(0);
  std::vector<Msg> out;
  uint32_t m = 0;
  uint64_t w = 0;
  int64_t l = 0;
  while (ZibarPlatform_PeekMessage(&m, &w, &l, true)) out.push_back({m, w});
  return out;
}

// A finger's position in pixels, compared exactly; the cases use points such as 40.25 whose
// products with the scale have no rounding.
struct TouchSeen {
  int id;
  float x, y;
  bool operator==(const TouchSeen&) const = default;
};

// The fingers down after the game thread has read its events.
std::vector<TouchSeen> Touches() {
  ZibarPlatform_PumpEvents(0);
  std::vector<TouchSeen> out;
  for (int i = 0; i < ZibarInput_GetTouchCount(); ++i) {
    SZibarTouch t{};
    // Phases 2 and 3 take a finger away, so only 0 and 1 count as down. The index i is a place in
    // the list and not the touch's id, which is read from the touch.
    if (ZibarInput_GetTouch(i, &t) && t.phase < 2) out.push_back({t.id, t.x, t.y});
  }
  return out;
}

// Makes the test's thread the main thread, so bridge calls from it act at once and those from
// other threads wait for NerimMain_Drain. The window starts out neither allowed nor posted.
class GameViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    UpcallFakes::Clear();
    ZibarPlatform_SetHeldMessageTimeout(0);
    g_windowAllowed = false;
    g_windowPosted = false;
    g_gameStarted = false;
    g_renderW = g_renderH = 0;
    NerimMain_BecomeMainThread();
    NerimMain_SetWaker(nullptr);
  }
  void TearDown() override {
    NerimMain_Drain();
    g_controller = nullptr;
    // A case's opener may hold references to its local variables, so it must not stay installed
    // after the case.
    NerimShell_SetSystemOpener(nullptr);
    ZibarPlatform_Reset();
    ZibarInput_Reset();
  }
  // A view of the size (points) at the scale whose window the game thread has.
  void Attach(NerimView& view, double width, double height) {
    view.setBounds(width, height);
    g_windowAllowed = true;
    view.layoutSubviews();
    // Throws away the messages that posting the window caused, so a case's next Drain holds only
    // what the case did itself.
    Drain();
  }
};

TEST_F(GameViewTest, TheWindowIsPostedOnceTheGameStartedThenOnlySizeChanges) {
  NerimView view(kLayer, 3.0);
  view.setBounds(844, 390);
  view.layoutSubviews();
  Drain();
  EXPECT_EQ(ZibarPlatform_GetWindow(), nullptr) << "before the game starts the window stays";

  g_windowAllowed = true;
  view.layoutSubviews();
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 0}}));
  EXPECT_EQ(ZibarPlatform_GetWindow(), kLayer);
  // Bounds are in points and the screen in pixels: 844 x 3 = 2532 and 390 x 3 = 1170.
  EXPECT_EQ(ZibarPlatform_GetScreenWidth(), 2532);
  EXPECT_EQ(ZibarPlatform_GetScreenHeight(), 1170);

  view.layoutSubviews();
  EXPECT_TRUE(Drain().empty()) << "the same size posts nothing";

  view.setBounds(800, 390);
  view.layoutSubviews();
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 0}}));
  EXPECT_EQ(ZibarPlatform_GetScreenWidth(), 2400);

  // The size has not changed, so without clearing this flag the layout would post nothing, as in
  // the step before.
  g_windowPosted = false;  // back from the background: the same layer again
  view.layoutSubviews();
  Drain();
  EXPECT_EQ(ZibarPlatform_GetWindow(), kLayer);
}

TEST_F(GameViewTest, TouchesKeepSmallIdsThatAreNeverGivenAgainAndArePostedInPixels) {
  NerimView view(kLayer, 3.0);
  Attach(view, 844, 390);
  // The keys 101 and 102 are the platform's; the view gives them the ids 0 and 1. At scale 3 the
  // point (100.5, 40.25) becomes (301.5, 120.75).
  view.post({{101, 100.5, 40.25}, {102, 10, 10}}, 0);
  EXPECT_EQ(Touches(), (std::vector<TouchSeen>{{0, 301.5f, 120.75f}, {1, 30, 30}}));

  view.post({{101, 100.5, 40.25}}, 2);
  // Id 0 is free again by now, yet key 103 gets 2: a game still holding the old id must not take
  // the new finger for the lifted one.
  view.post({{103, 1, 2}}, 0);
  view.post({{101, 5, 5}}, 1);  // lifted: its moves are not posted
  view.post({{999, 5, 5}}, 2);  // never began
  EXPECT_EQ(Touches(), (std::vector<TouchSeen>{{1, 30, 30}, {2, 3, 6}}));
  // With false the lookup hands out no new id, so a lifted key gives -1.
  EXPECT_EQ(view.idForTouch(101, false), -1);

  view.post({{102, 10, 10}}, 3);
  view.post({{103, 1, 2}}, 2);
  view.post({{101, 7, 7}}, 0);  // the same platform key later is a new touch
  // Key 101 had id 0 the first time and now gets 3, the next unused number.
  EXPECT_EQ(Touches(), (std::vector<TouchSeen>{{3, 21, 21}}));
}

TEST_F(GameViewTest, KeyboardTextAndBackspaceBecomeTextAndKeyEvents) {
  NerimView view(kLayer, 1.0);
  Attach(view, 100, 100);
  view.insertText("");
  EXPECT_TRUE(Drain().empty()) << "an empty text posts nothing";
  view.insertText("ok");
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_CHAR, 'o'}, {WM_CHAR, 'k'}}));
  view.deleteBackward();
  // Backspace is 8 both as a key and as a character, and it comes as a full key press around the
  // character; ordinary letters come as WM_CHAR alone.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_KEYDOWN, 8}, {WM_CHAR, 8}, {WM_KEYUP, 8}}));
  view.insertText("\n");
  // The line feed that the keyboard inserts (10) is turned into the carriage return (13) of a
  // return key.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_KEYDOWN, 13}, {WM_CHAR, 13}, {WM_KEYUP, 13}})) << "return comes as text";

  // The last character, U+1F600, needs a surrogate pair: less 0x10000 it is 0xF600, whose upper
  // ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
  EXPECT_EQ(NerimUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), (std::vector<uint16_t>{'a', 0xE9, 0xD83D, 0xDE00}));
  // The literal is split because "\xFFb" would be read as one hex escape. E0 80 80 is an overlong
  // form, so each of its three bytes becomes its own U+FFFD.
  EXPECT_EQ(NerimUtf16("a\xFF" "b\xE0\x80\x80"), (std::vector<uint16_t>{'a', 0xFFFD, 'b', 0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST_F(GameViewTest, TheRenderSizeSetsTheLayersScale) {
  NerimShellSettings settings;
  NerimViewController controller(settings);
  controller.loadView();
  g_controller = &controller;
  controller.setRootBounds(844, 390);
  IOSBridge_SetRenderSize(1558, 720);
  // The width alone decides the scale: 1558 / 844 is about 1.84597, while 720 / 390 is about
  // 1.84615, far outside the tolerance.
  EXPECT_NEAR(controller.gameView()->contentsScale(), 1558.0 / 844.0, 1e-9);
  // A size of zero takes the render size away and brings the layer back to scale 1.
  IOSBridge_SetRenderSize(0, 0);
  EXPECT_EQ(controller.gameView()->contentsScale(), 1.0);

  // From another thread the work is queued for the main thread.
  std::thread([] { IOSBridge_SetRenderSize(1000, 500); }).join();
  // The other thread has already been joined, so a zero here shows that its call only queued the
  // work; the next drain carries it out.
  EXPECT_EQ(g_renderW, 0);
  NerimMain_Drain();
  EXPECT_EQ(g_renderW, 1000);
  EXPECT_NEAR(controller.gameView()->contentsScale(), 1000.0 / 844.0, 1e-9);
}

TEST_F(GameViewTest, GameUrlsReachTheControllerAndOnlyWebAddressesLeave) {
  NerimShellSettings settings;
  // With the permission denied, a microphone request writes a fixed log line at once, and the
  // cases use that line as the sign that the address reached the controller.
  settings.microphone = Microphone::Denied;
  NerimViewController controller(settings);
  g_controller = &controller;
  std::vector<std::string> opened;
  // Stands in for the system's opener, so that no address really leaves the test and each one can
  // be compared.
  NerimShell_SetSystemOpener([&](const std::string& url) { opened.push_back(url); });
  LogCapture log;

  struct Case {
    const char* url;
    bool handled;        // reached the controller (its microphone line)
    const char* opened;  // what went to the system, null for nothing
  };
  // Scheme and host match in either case, and a path or query after the host changes nothing. A
  // web address goes out with its capitals kept and only the space encoded, as %20.
  const Case kCases[] = {
      {"nerim://microfone-auto", true, nullptr},
      {"NERIM://MICROFONE-AUTO", true, nullptr},
      {"NeRiM://Microfone-Auto/x?y=1", true, nullptr},
      {"nerim://microfone-auto extra", false, nullptr},  // made valid by encoding: another host
      {"nerim://outra-coisa", false, nullptr},
      {"https://example.org/a b", false, "https://example.org/a%20b"},
      {"HTTP://Example.org/?q=1", false, "HTTP://Example.org/?q=1"},
      {"file:///etc/passwd", false, nullptr},
      {"javascript:alert(1)", false, nullptr},
      {"ftp://example.org/x", false, nullptr},
      {"smb://host/share", false, nullptr},
      {"mailto:a@b.c", false, nullptr},
      {"/usr/bin/xterm", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    // The list and the log outlive one pass, so both are emptied; otherwise an earlier address
    // could satisfy a later case.
    opened.clear();
    log.Clear();
    IOSBridge_OpenURL(c.url);
    bool handled = false;
    for (const auto& line : log.LinesWithTag("NerimIOS")) handled |= line.text == "microfone (auto): recusado";
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
  }
  EXPECT_FALSE(controller.microphoneSettingsOpened()) << "the game's own ask never offers the settings";
  IOSBridge_OpenURL(nullptr);
  EXPECT_TRUE(opened.empty());
}

TEST_F(GameViewTest, MicrophoneRequestsFollowThePermission) {
  // One starting permission, the answer the prompt will give, and a series of requests, with the
  // state expected after the last one.
  struct Case {
    const char* name;
    Microphone permission;
    bool answer;
    std::vector<bool> asks;  // true: the player asked
    bool asked, settingsOffered;
    Microphone after;
  };
  // The settings are offered only when the player asks and the permission is already denied. In
  // the last case the first request brings the prompt, which is refused, and the second then finds
  // Denied and offers the settings.
  const Case kCases[] = {
      {"granted", Microphone::Granted, true, {true, true}, false, false, Microphone::Granted},
      {"denied, player twice", Microphone::Denied, true, {true, true}, false, true, Microphone::Denied},
      {"denied, game only", Microphone::Denied, true, {false, false}, false, false, Microphone::Denied},
      {"undecided, prompt allows", Microphone::Undetermined, true, {false}, true, false, Microphone::Granted},
      {"undecided, prompt refuses, then the player", Microphone::Undetermined, false, {true, true}, true, true,
       Microphone::Denied},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NerimShellSettings settings;
    settings.microphone = c.permission;
    settings.microphoneAnswer = c.answer;
    NerimViewController controller(settings);
    g_controller = &controller;
    LogCapture log;
    for (bool asked : c.asks) {
      controller.requestMicrophone(asked);
      // The answer comes through the main queue; without this drain a second request would still
      // find the permission undecided.
      NerimMain_Drain();  // the prompt's answer
    }
    EXPECT_EQ(controller.microphoneAsked(), c.asked);
    EXPECT_EQ(controller.microphoneSettingsOpened(), c.settingsOffered);
    EXPECT_EQ(controller.microphonePermission(), c.after);
    if (c.asked) {
      EXPECT_TRUE(log.WaitForText(c.answer ? "microfone: jogador permitiu" : "microfone: jogador recusou", 1000));
    }
    // The controller ends with this pass of the loop, so the global pointer must not go on naming
    // it.
    g_controller = nullptr;
  }
}

TEST_F(GameViewTest, TheClipboardReadWaitsForTheMainThread) {
  // Filled with seven characters and the terminator, so that an empty string afterwards proves the
  // read wrote to the buffer.
  char buffer[8] = "xxxxxxx";
  auto read = std::async(std::launch::async, [&] { return IOSBridge_GetClipboard(buffer, sizeof buffer); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The reading thread waits for work that runs on this one, so simply waiting for its result
  // would block both. The loop drains between short waits, for ten seconds at most.
  while (read.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    NerimMain_Drain();
  }
  ASSERT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(read.get(), 0) << "no clipboard without a display: the empty text";
  EXPECT_STREQ(buffer, "");
}

TEST_F(GameViewTest, GameExitedEndsTheProcessWithTheGamesResultOnTheMainThread) {
  // Runs in a child because the call under test ends the whole process.
  const auto result = nerim::test::RunInChild([] {
    NerimMain_BecomeMainThread();
    std::thread game([] { IOSBridge_GameExited(7); });
    game.detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) NerimMain_Drain();
    // Reached only if ten seconds of draining did not end the process; 99 cannot be mistaken for
    // the game's 7.
    return 99;
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 7);
}

TEST_F(GameViewTest, GoingToTheBackgroundBeforeTheWindowWasPostedPostsOnlyThePause) {
  NerimShellSettings settings;
  NerimAppDelegate delegate(settings);
  LogCapture log;
  // The four calls come in the order in which iOS sends an app away and brings it back.
  delegate.resignActive();
  delegate.enterBackground();  // would wait for the game thread if a window had been posted
  delegate.enterForeground();
  delegate.becomeActive();
  EXPECT_EQ(Drain(), (std::vector<Msg>{{0x1C, 0}, {0x1C, 1}})) << "focus lost and back, no window change";
  // Two calls lead out and two lead back, but the sound must be suspended once and resumed once.
  EXPECT_EQ(UpcallFakes::Calls("ZibarMss_Suspend").size(), 1u);
  EXPECT_EQ(UpcallFakes::Calls("ZibarMss_Resume").size(), 1u);
  EXPECT_EQ(ZibarPlatform_GetWindow(), nullptr);
  std::vector<std::string> lines;
  for (const auto& line : log.LinesWithTag("NerimIOS")) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"app: perdeu o foco", "app: minimizado", "app: ativo"}));
}

TEST_F(GameViewTest, MessagesWithoutADisplayAreLoggedAndBadTextCountsAsEmpty) {
  LogCapture log;
  IOSBridge_ShowMessage("Aviso", "Sem rede");
  // C3 opens a two-byte character and "(" cannot continue it. The whole text then counts as empty,
  // as the null title does, so the log line keeps only its separators.
  IOSBridge_ShowMessage(nullptr, "\xC3(");
  // The join returns before anything is drained, so showing a message does not hold up the calling
  // thread as reading the clipboard does.
  std::thread([] { IOSBridge_ShowMessage("Jogo", "fim"); }).join();
  NerimMain_Drain();
  std::vector<std::string> lines;
  for (const auto& line : log.LinesWithTag("NerimIOS")) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"alerta: Aviso: Sem rede", "alerta: : ", "alerta: Jogo: fim"}));
}

// "MB" and the first five bytes of SHA-256(salt + seed); the salt is fixed for good (a new one
// would give every device a new identifier), so the test pins it.
std::string ExpectedDeviceId(const std::string& seed) {
  const std::string input = "nerim-device:" + seed;
  CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
  CryptoPP::SHA256().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(input.data()),
                                     input.size());
  // "MB" takes 2 characters, five groups of a dash and two digits take 15, and the terminator
  // makes 18.
  char id[18];
  std::snprintf(id, sizeof id, "MB-%02X-%02X-%02X-%02X-%02X", digest[0], digest[1], digest[2], digest[3],
                digest[4]);
  return id;
}

TEST_F(GameViewTest, TheDeviceIdIsMBAndFiveHexPairsOfTheSaltedSeedsSha256) {
  for (const std::string seed : {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                                 "E621E1F8-C36C-495A-93FC-0C247A3E6E5E", "s\xC3\xA9mente", ""}) {
    SCOPED_TRACE(seed);
    const std::string id = NerimDeviceId(seed);
    // Checks the form by itself, so a mistake shared with ExpectedDeviceId, such as lower-case
    // digits, would still show.
    EXPECT_TRUE(std::regex_match(id, std::regex("MB(-[0-9A-F]{2}){5}"))) << id;
    EXPECT_EQ(id, ExpectedDeviceId(seed));
  }
  // SHA-256 of "nerim-device:abc" begins e3 b9 ad 23 3f (worked out apart from this code).
  EXPECT_EQ(NerimDeviceId("abc"), "MB-E3-B9-AD-23-3F");
}

TEST_F(GameViewTest, KeychainItemsAreTheUsersAloneAndNeverReplaced) {
  TempDir dir;
  // Neither "a" nor "keys" exists yet, so adding the first item has to create the whole path.
  const std::string keys = dir.file("a/keys");
  nerim::host::Keychain_SetDirectory(keys);
  std::string data;
  EXPECT_FALSE(nerim::host::Keychain_Find("svc", "seed", &data));
  EXPECT_TRUE(nerim::host::Keychain_Add("svc", "seed", "abc"));
  // The second add must fail and leave "abc" in place: an identifier made from a stored seed would
  // change if the seed could be overwritten.
  EXPECT_FALSE(nerim::host::Keychain_Add("svc", "seed", "xyz"));
  ASSERT_TRUE(nerim::host::Keychain_Find("svc", "seed", &data));
  EXPECT_EQ(data, "abc");
  struct stat st{};
  ASSERT_EQ(stat(keys.c_str(), &st), 0);
  // The mask leaves the permission bits without the file type: the owner alone may enter the
  // directory, and the item below can be read and written by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((keys + "/svc.seed").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The directory is a setting of the whole process, and this one belongs to the case's own
  // temporary directory.
  nerim::host::Keychain_SetDirectory("");
}

// Without a directory of the user's own the keychain refuses (and says so); it never falls back
// to a directory that other users share.
TEST_F(GameViewTest, TheKeychainRefusesWithoutADirectoryOfTheUsersOwn) {
  // The child may change HOME and XDG_DATA_HOME without touching the other tests. A failed
  // expectation there would not reach the parent, so mistakes are counted and returned as the exit
  // code.
  const auto result = nerim::test::RunInChild([] {
    LogCapture log;
    nerim::host::Keychain_SetDirectory("");
    struct Case {
      const char* home;
      const char* xdg;
      bool usable;
    };
    // One absolute path in either variable is enough. Unset, empty and relative values count as no
    // directory, since a relative one would depend on where the program was started.
    const Case kCases[] = {{nullptr, nullptr, false}, {"", nullptr, false},  {"relativo", "", false},
                           {"/h", nullptr, true},     {nullptr, "/x", true}, {"rel", "rel", false}};
    int wrong = 0;
    for (const Case& c : kCases) {
      c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
      c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
      // Adds one when the directory is empty although it should be usable, or is given although it
      // should be refused.
      wrong += nerim::host::Keychain_Directory().empty() == c.usable;
    }
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    std::string data;
    wrong += nerim::host::Keychain_Add("svc", "seed", "abc");
    wrong += nerim::host::Keychain_Find("svc", "seed", &data);
    bool said = false;
    for (const auto& line : log.Lines()) said = said || line.text.find("--keychain") != std::string::npos;
    wrong += !said;
    // The shell itself stops before anything starts.
    TempDir dataDir;
    std::vector<std::string> all = {"nerim", "--headless", "--data", dataDir.path()};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Exit code 1 is the refusal at start; a bad option gives 2 instead. The check after it makes
    // sure that no device identifier was written on the way.
    wrong += NerimShell_Main(static_cast<int>(all.size()), argv.data()) != 1;
    wrong += dataDir.exists("nerim-device-id");
    return wrong;
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << "cases that went wrong";
}

TEST_F(GameViewTest, TheCommandLineIsCheckedBeforeAnythingStarts) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // "0x600" is a width of 0 and a height of 600, not a hexadecimal number, and "72O" ends in the
  // letter O. An option that lacks its value is refused, like an unknown one.
  const Case kCases[] = {
      {{"--data", "/tmp/x", "--headless", "--size", "800x600", "--ui-height", "720"}, true},
      {{"--microphone", "granted", "--microphone-answer", "no", "--no-audio-input"}, true},
      {{"--size", "800"}, false},
      {{"--size", "0x600"}, false},
      {{"--ui-height", "72O"}, false},
      {{"--ui-height", "-1"}, false},
      {{"--data"}, false},
      {{"--microphone", "maybe"}, false},
      {{"--bogus"}, false},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> all = {"nerim"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(all.size() > 1 ? all[1] : "");
    // The pointers lead into the strings of all, so all must be complete before they are taken and
    // must not change while argv is in use.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    NerimShellSettings settings;
    std::string error;
    EXPECT_EQ(NerimShell_ParseArguments(static_cast<int>(argv.size()), argv.data(), &settings, &error), c.ok) << error;
    // The error text is filled in exactly when parsing fails, so a caller can print it without
    // further checks.
    EXPECT_EQ(error.empty(), c.ok);
  }
  NerimShellSettings settings;
  std::vector<std::string> all = {"nerim", "--size", "800x600", "--ui-height", "720", "--microphone", "denied"};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  std::string error;
  ASSERT_TRUE(NerimShell_ParseArguments(static_cast<int>(argv.size()), argv.data(), &settings, &error));
  EXPECT_EQ(settings.width, 800);
  EXPECT_EQ(settings.height, 600);
  // The height of the interface stays text in the settings, although the parser accepts only a
  // number; width and height are stored as integers.
  EXPECT_EQ(settings.uiHeight, "720");
  EXPECT_EQ(settings.microphone, Microphone::Denied);
}

// --help prints the usage on standard output and starts nothing; a bad option prints the error and
// the usage on standard error; the program's own options come first in the usage.
TEST_F(GameViewTest, HelpPrintsTheUsageAndABadOptionTheErrorWithIt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* out;  // expected in standard output ("" none)
    const char* err;  // expected in standard error ("" none)
  };
  // The program's own option must stand before "--data" in the usage. Asking for help ends with 0
  // even after another option, and a bad option ends with 2.
  const Case kCases[] = {
      {"help", {"--help"}, 0, "uso: nerim [--picture QUADRO ARQUIVO] [--data DIR]", ""},
      {"short help", {"--headless", "-h"}, 0, "[--help]", ""},
      {"unknown",
       {"--bogus"},
       2,
       "",
       "opcao desconhecida: --bogus\nuso: nerim [--picture QUADRO ARQUIVO] [--data DIR]"},
      {"no value", {"--data"}, 2, "", "--data: falta o valor\nuso: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    const nerim::test::ChildResult result = nerim::test::RunInChild([&] {
      // Only the child's streams are redirected. If that fails, 90 tells it apart from the codes 0
      // and 2 that the cases expect.
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) return 90;
      std::vector<std::string> all = {"nerim"};
      all.insert(all.end(), c.args.begin(), c.args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int code =
          NerimShell_Main(static_cast<int>(all.size()), argv.data(), "[--picture QUADRO ARQUIVO]");
      // Output to a file is buffered, and the child may end without flushing it; the parent would
      // then read files that are cut short.
      std::fflush(stdout);
      std::fflush(stderr);
      return code;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, c.code);
    const std::string printed = dir.read("out.txt"), errors = dir.read("err.txt");
    // A search for an empty text would succeed anywhere, so an empty expectation is checked as a
    // stream that has nothing in it.
    if (*c.out) {
      EXPECT_NE(printed.find(c.out), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed, "");
    }
    if (*c.err) {
      EXPECT_NE(errors.find(c.err), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

}  // namespace
