// Typing from the UI thread to the text-input buffer: a child process starts the game, the game
// thread runs an application built on CMSApplication and CInputKeyboard whose window procedure
// hands WM_CHAR to the buffer, and the scripted UI-thread driver posts text, backspaces, return,
// tab and escape through the platform's event queue.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "InputKeyboard.h"
#include "MSApplication.h"
#include "NerimMainIOS.h"
#include "PythonIMEDouble.h"
#include "TempDir.h"
#include "UiDriver.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::CPythonIME;
using nerim::test::Gate;
using nerim::test::TempDir;
using nerim::test::UiDriver;
using nerim::test::UpcallFakes;

constexpr int kMaxFrames = 20000;
constexpr int kFrameWaitMs = 5;
constexpr int kDikEscape = 1;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int length = static_cast<int>(text.size());
  std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

// The application object as the engine builds it: the window and message pump, the keyboard state,
// and the text input that its window procedure feeds.
class TestApplication : public CMSApplication, public CInputKeyboard {
 public:
  TestApplication(Gate& escapeDown, Gate& escapeUp) : escapeDown_(escapeDown), escapeUp_(escapeUp) {}

  LRESULT WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_CHAR) return CMSApplication::WindowProcedure(hwnd, message, wParam, lParam);
    ime.calls.clear();
    ime.WMChar(hwnd, message, wParam, lParam);
    std::string row = std::to_string(wParam) + " [" + Utf8(CPythonIME::Text()) + "] " + std::to_string(ime.GetCurPos());
    for (const std::string& call : ime.calls) row += " " + call;
    rows.push_back(row);
    return 0;
  }

  CPythonIME ime;
  std::vector<std::string> rows;  // one per WM_CHAR: byte, text, visible cursor, sink calls
  std::vector<std::string> keys;

 protected:
  // Only escape is recorded: the driver waits for its reports, so they are seen in every run.
  void OnKeyDown(int key) override {
    if (key != kDikEscape) return;
    keys.push_back("down " + std::to_string(key));
    escapeDown_.Open();
  }
  void OnKeyUp(int key) override {
    if (key != kDikEscape) return;
    keys.push_back("up " + std::to_string(key));
    escapeUp_.Open();
  }

 private:
  Gate& escapeDown_;
  Gate& escapeUp_;
};

void RunSession(const std::string& dir) {
  Gate ready, escapeDown, escapeUp, exited;
  std::atomic<int> exitCode{-1};
  std::vector<std::string> rows, keys;
  std::string facts;

  // The child starts from whatever the parent's earlier tests left in the platform.
  ZibarPlatform_Reset();
  ZibarInput_Reset();
  UpcallFakes::Clear();
  UpcallFakes::SetGameExited([&](int code) {
    exitCode = code;
    exited.Open();
  });
  UpcallFakes::SetWinMain([&]() -> int {
    TestApplication app(escapeDown, escapeUp);
    app.Initialize(nullptr);
    if (!app.Create("nerim", 4, 0, 0xCA0000, LoadIconA(nullptr, MAKEINTRESOURCEA(100)), 102)) return 1;
    app.AdjustSize(1280, 720);
    app.SetVisibleMode(true);
    app.InitializeKeyboard(app.GetWindowHandle());

    app.ime.Initialize(app.GetWindowHandle());
    app.ime.SetMax(64);
    const char kLink[] = "|cFFFF0000[ok]|r";  // a coloured item name, as the scripts put it in
    app.ime.SetText(kLink, static_cast<int>(sizeof kLink - 1));
    app.ime.SetCurPos(-1);
    app.ime.EnableCaptureInput();
    app.ime.onEscape = [&app] { app.ime.DisableCaptureInput(); };  // what the edit line's script does
    ready.Open();

    int code = -1;
    for (int frame = 0; frame < kMaxFrames && code < 0; ++frame) {
      while (code < 0 && app.IsMessage())
        if (!app.MessageProcess()) code = 7;
      if (code >= 0) break;
      app.UpdateKeyboard();
      ZibarPlatform_PumpEvents(kFrameWaitMs);
    }
    rows = app.rows;
    keys = app.keys;
    RECT client{};
    app.GetClientRect(&client);
    facts = "active " + std::to_string(app.IsActive()) + " client " + std::to_string(client.right) + "x" +
            std::to_string(client.bottom);
    app.Destroy();
    return code;
  });

  ZibarPlatform_SetHeldMessageTimeout(60000);
  NerimIOS_StartGame(dir.c_str());

  UiDriver driver;
  driver.Start({
      UiDriver::Focus(true),
      UiDriver::Window(reinterpret_cast<void*>(0x7e47), 1280, 720),
      UiDriver::WaitGate(ready),
      UiDriver::Text(u"Ab|"),
      UiDriver::Key(VK_BACK, true),  // the escaped bar goes as one
      UiDriver::Key(VK_BACK, false),
      UiDriver::Key(VK_BACK, true),
      UiDriver::Key(VK_BACK, true),  // held: repeats
      UiDriver::Key(VK_BACK, true),  // the whole coloured link
      UiDriver::Key(VK_BACK, false),
      UiDriver::Key(VK_BACK, true),  // nothing left
      UiDriver::Key(VK_BACK, false),
      UiDriver::Text(u"\u011F\u4E00\u007F\r"),  // a letter of 1254, one outside it, DEL, return
      UiDriver::Key(VK_TAB, true),
      UiDriver::Key(VK_TAB, false),
      UiDriver::Key(VK_ESCAPE, true),
      UiDriver::WaitGate(escapeDown),
      UiDriver::Key(VK_ESCAPE, false),
      UiDriver::WaitGate(escapeUp),
      UiDriver::Text(u"z"),  // capture is off now
      UiDriver::Key(VK_BACK, true),
      UiDriver::Key(VK_BACK, false),
      UiDriver::Quit(),
  });
  driver.Join();
  const bool ended = exited.Wait(20000);

  std::ofstream out(dir + "/observed.txt");
  out << "ended " << ended << " code " << exitCode << "\n";
  out << "facts " << facts << "\n";
  for (const std::string& row : rows) out << "char " << row << "\n";
  for (const std::string& key : keys) out << "key " << key << "\n";
  for (const auto& call : UpcallFakes::Calls("IOSBridge_ShowKeyboard")) out << "keyboard " << call.args << "\n";
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

TEST(TextInputEndToEndTest, TypingFromTheUiThreadEditsTheBuffer) {
  TempDir data;
  data.write("ravok2.cfg", "WIDTH\t1280\r\nHEIGHT\t720\r\n");
  const std::string dir = data.path();

  nerim::test::ChildResult child = nerim::test::RunInChild(
      [&] {
        RunSession(dir);
        return 0;
      },
      60000);
  ASSERT_FALSE(child.timedOut);
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  ASSERT_EQ(child.exitCode, 0);

  const std::string observed = data.read("observed.txt");
  EXPECT_EQ(Lines(observed, "ended "), std::vector<std::string>{"1 code 7"}) << "WM_QUIT ends the loop";
  EXPECT_EQ(Lines(observed, "facts "), std::vector<std::string>{"active 1 client 1280x720"});

  // byte, [text], visible cursor, what the sink heard
  const std::vector<std::string> expected = {
      "65 [|cFFFF0000[ok]|rA] 5 OnUpdate",
      "98 [|cFFFF0000[ok]|rAb] 6 OnUpdate",
      "124 [|cFFFF0000[ok]|rAb||] 7 OnUpdate",
      "8 [|cFFFF0000[ok]|rAb] 6 OnUpdate",
      "8 [|cFFFF0000[ok]|rA] 5 OnUpdate",
      "8 [|cFFFF0000[ok]|r] 4 OnUpdate",
      "8 [] 0 OnUpdate",
      "8 [] 0 OnUpdate",
      "240 [\xC4\x9F] 1 OnUpdate",
      "63 [\xC4\x9F?] 2 OnUpdate",
      "127 [\xC4\x9F?] 2 OnUpdate",
      "13 [\xC4\x9F?] 2 OnReturn",
      "9 [\xC4\x9F?] 2 OnTab",
      "27 [\xC4\x9F?] 2 OnEscape",
      "122 [\xC4\x9F?] 2",
      "8 [\xC4\x9F?] 2",
  };
  EXPECT_EQ(Lines(observed, "char "), expected);
  EXPECT_EQ(Lines(observed, "key "), (std::vector<std::string>{"down 1", "up 1"}));
  EXPECT_EQ(Lines(observed, "keyboard "), (std::vector<std::string>{"1", "0"}));
}

}  // namespace
