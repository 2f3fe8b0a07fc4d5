// The whole road from the UI thread to the engine's message loop: a child process starts the
// game, a driver thread plays the posts of a session, and a test WinMain runs a message loop
// the way the engine does (pump, peek until empty, then a frame that reads the cursor).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "NerimMainIOS.h"
#include "TempDir.h"
#include "UiDriver.h"
#include "WindowMessages.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::Gate;
using nerim::test::TempDir;
using nerim::test::UiDriver;
using nerim::test::UpcallFakes;

struct Delivered {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  int cursorX, cursorY;  // the cursor as the engine last read it before this message
};

std::string Describe(const Delivered& d, bool withCursor) {
  char line[128];
  std::snprintf(line, sizeof line, "%u %llu 0x%llx", d.message, static_cast<unsigned long long>(d.wParam),
                static_cast<unsigned long long>(d.lParam));
  std::string s = line;
  if (withCursor) s += " @" + std::to_string(d.cursorX) + "," + std::to_string(d.cursorY);
  return s;
}

bool IsButton(uint32_t message) { return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP; }

constexpr int64_t Pos(int x, int y) { return (static_cast<int64_t>(y) << 16) | x; }

// Everything the child observed, written to files the parent compares.
void RunSession(const std::string& dir) {
  static void* const kLayer = reinterpret_cast<void*>(0x5eed);
  Gate ready, sawDown, gameBusy, release, exited;
  std::atomic<int> exitCode{-1};
  std::vector<Delivered> delivered;
  std::vector<std::string> callbacks;
  std::string settingsSeenByWinMain;

  UpcallFakes::SetGameExited([&](int code) {
    exitCode = code;
    exited.Open();
  });
  UpcallFakes::SetWinMain([&]() -> int {
    std::ifstream cfg("ravok2.cfg", std::ios::binary);  // the working directory is the data directory
    std::stringstream ss;
    ss << cfg.rdbuf();
    settingsSeenByWinMain = ss.str();
    // What creating the engine's window of 1558x720 does to the platform.
    ZibarPlatform_SetRenderSize(1558, 720);
    ZibarPlatform_SetWindowCallback([](void* window, int attached) {
      UpcallFakes::Record("windowCallback", std::to_string(reinterpret_cast<uintptr_t>(window)) + "," +
                                                std::to_string(attached));
    });
    ready.Open();

    int cursorX = 0, cursorY = 0;
    for (int frame = 0; frame < 100000; ++frame) {
      ZibarPlatform_PumpEvents(20);
      uint32_t m;
      uint64_t w;
      int64_t l;
      while (ZibarPlatform_PeekMessage(&m, &w, &l, true)) {
        delivered.push_back({m, w, l, cursorX, cursorY});
        if (m == WM_LBUTTONDOWN) sawDown.Open();
        if (m == WM_ACTIVATEAPP && w == 0) {
          // Busy in the engine while the UI thread gives up the window.
          gameBusy.Open();
          release.Wait();
        }
        if (m == WM_QUIT) return 3;
      }
      // The frame: the engine reads the cursor.
      ZibarPlatform_GetMousePos(&cursorX, &cursorY);
      ZibarPlatform_MarkCursorRead();
    }
    return -1;
  });

  // Big enough that a slow machine never releases the button by time during this test.
  ZibarPlatform_SetHeldMessageTimeout(60000);
  NerimIOS_StartGame(dir.c_str());

  UiDriver driver;
  driver.Start({
      UiDriver::Focus(true),  // the app's first activation comes before the window
      UiDriver::Window(kLayer, 2532, 1170),
      UiDriver::WaitGate(ready),
      UiDriver::Touch(0, 11, 1266.0f, 585.0f),  // first finger: drives the mouse
      UiDriver::WaitGate(sawDown),
      UiDriver::Touch(0, 12, 100.0f, 100.0f),   // second finger: no message
      UiDriver::Touch(1, 11, 700.0f, 300.0f),
      UiDriver::Touch(2, 11, 633.0f, 292.5f),
      UiDriver::Touch(2, 12, 110.0f, 110.0f),
      UiDriver::Text(u"A\u011f\r"),
      UiDriver::Key(8, true),
      UiDriver::Key(8, false),
      UiDriver::Pause(true),
      UiDriver::Pause(false),
      UiDriver::Focus(false),
      UiDriver::WaitGate(gameBusy),
      UiDriver::WindowLost(50),  // the game thread is busy: this times out
      UiDriver::OpenGate(release),
      UiDriver::Quit(),
  });
  driver.Join();
  bool gameEnded = exited.Wait(20000);

  std::ofstream out(dir + "/observed.txt");
  out << "ended " << gameEnded << " code " << exitCode << "\n";
  out << "settings " << (settingsSeenByWinMain.find("WIDTH\t\t\t\t\t\t1558\r\n") != std::string::npos) << "\n";
  for (const Delivered& d : delivered) out << "msg " << Describe(d, IsButton(d.message)) << "\n";
  for (const auto& call : UpcallFakes::Calls()) out << "call " << call.name << "(" << call.args << ")\n";
}

std::vector<std::string> GameEndToEndLines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

std::string Hex(uint32_t message, uint64_t w, int64_t l) { return Describe({message, w, l, 0, 0}, false); }
std::string Button(uint32_t message, uint64_t w, int64_t l, int x, int y) {
  return Describe({message, w, l, x, y}, true);
}

TEST(GameEndToEndTest, PostsReachTheEngineAsWindowMessagesInOrder) {
  TempDir data;
  data.write("ravok2.cfg", "WIDTH\t1280\r\nHEIGHT\t720\r\nVOLUME\t3\r\n");
  data.write("pack/root.bin", "");
  const std::string dir = data.path();

  nerim::test::ChildResult child = nerim::test::RunInChild([&] {
    RunSession(dir);
    return 0;
  });
  ASSERT_FALSE(child.timedOut);
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  ASSERT_EQ(child.exitCode, 0);

  const std::string observed = data.read("observed.txt");
  EXPECT_EQ(GameEndToEndLines(observed, "ended "), std::vector<std::string>{"1 code 3"})
      << "WinMain's result reaches the shell";
  EXPECT_EQ(GameEndToEndLines(observed, "settings "), std::vector<std::string>{"1"})
      << "fitted before WinMain";

  // Render pixels: x * 1558 / 2532, y * 720 / 1170. The buttons carry the cursor the engine had
  // read when they came out: the hold-back lets them out only after a read of the new position.
  const std::vector<std::string> expected = {
      Hex(WM_ACTIVATEAPP, 1, 0),
      Hex(WM_SIZE, 0, Pos(2532, 1170)),
      Button(WM_LBUTTONDOWN, 1, Pos(779, 360), 779, 360),
      Button(WM_LBUTTONUP, 0, Pos(389, 180), 389, 180),
      Hex(WM_CHAR, 'A', 1),
      Hex(WM_CHAR, 0xF0, 1),  // g with breve in code page 1254
      Hex(WM_KEYDOWN, 13, 0x001C0001),
      Hex(WM_CHAR, 13, 0x001C0001),
      Hex(WM_KEYUP, 13, 0xC01C0001),
      Hex(WM_KEYDOWN, 8, 0x000E0001),
      Hex(WM_CHAR, 8, 0x000E0001),
      Hex(WM_KEYUP, 8, 0xC00E0001),
      Hex(WM_ACTIVATEAPP, 0, 0),
      Hex(WM_SIZE, 1, 0),
      Hex(WM_QUIT, 0, 0),
  };
  EXPECT_EQ(GameEndToEndLines(observed, "msg "), expected);

  std::vector<std::string> calls = GameEndToEndLines(observed, "call ");
  auto has = [&](const std::string& call) {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  };
  EXPECT_TRUE(has("ZibarGdi_SetFontDirectory(" + dir + "/fonts)"));
  EXPECT_TRUE(has("WinMain(null,null,\"\",1)"));
  EXPECT_TRUE(has("IOSBridge_SetRenderSize(0,0)")) << "smaller render size keeps the native layer";
  EXPECT_TRUE(has("ZibarMss_Suspend()"));
  EXPECT_TRUE(has("ZibarMss_Resume()"));
  EXPECT_TRUE(has("windowCallback(" + std::to_string(0x5eed) + ",0)"));
  EXPECT_TRUE(has("IOSBridge_GameExited(3)"));

  const std::string log = data.read("nerim-ios.log");
  for (const char* line : {
           "I/NerimClient: NERIM_CLIENT_PACK_DIR ok=1",
           "I/NerimClient: NERIM_CLIENT_ASPECT screen=2532x1170 resolution=1558x720 (was 1280x720)",
           "I/ZibarMobil: pencere 2532x1170 (cizim 0x0)",
           "I/ZibarMobil: pencere: thread do jogo nao largou a superficie em 50 ms",
           "I/NerimClient: NERIM_CLIENT_EXIT code=3",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n--- log:\n" << log;
  }
  EXPECT_EQ(data.read("ravok2.cfg"), "WIDTH\t\t\t\t\t\t1558\r\nHEIGHT\t\t\t\t\t\t720\r\nVOLUME\t3\r\n");
}

}  // namespace
