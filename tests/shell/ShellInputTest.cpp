// The player's keyboard and mouse at the window: under Xvfb, keys, buttons and the wheel go in through
// the X server's own input (XTEST) and must come out on the game thread as the engine reads them: the
// DirectInput key table that the keyboard poll reads, and the window messages of a Win32 window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "IOSBridge.h"
#include "NerimAppShell.h"
#include "NerimHost.h"
#include "NerimMainQueue.h"
#include "ShellTestSupport.h"
#include "ShellXTest.h"
#include "TempDir.h"
#include "WindowMessages.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

// Named after the file: the room's sources may be built as one.
namespace shell_input_test {

using nerim::test::GameMsg;
using nerim::test::Note;
using nerim::test::PumpUntil;
using nerim::test::TempDir;
using nerim::test::XTestInput;

constexpr const char* kTitle = "Nerim input";
// Against a hang only: a wait for a message, and the whole run.
constexpr int kBoundMs = 30000;
constexpr int kRunBoundMs = 300000;
constexpr uint32_t kMouseWheel = 0x020A, kRButtonDown = 0x0204, kRButtonUp = 0x0205;

// The README's keys (and a few extended ones): the keysym pressed, the virtual key of its messages
// and its DirectInput scan code.
struct KeyCase {
  const char* name;
  const char* keysym;
  int virtualKey;
  int scanCode;
};
constexpr KeyCase kKeys[] = {
    {"Z", "z", 'Z', 0x2C},
    {"M", "m", 'M', 0x32},
    {"L", "l", 'L', 0x26},
    {"F", "f", 'F', 0x21},
    {"G", "g", 'G', 0x22},
    {"W", "w", 'W', 0x11},
    {"1", "1", '1', 0x02},
    {"2", "2", '2', 0x03},
    {"3", "3", '3', 0x04},
    {"4", "4", '4', 0x05},
    {"+ of the main row", "plus", 0xBB, 0x0D},
    {"- of the main row", "minus", 0xBD, 0x0C},
    {"+ of the keypad", "KP_Add", 0x6B, 0x4E},
    {"- of the keypad", "KP_Subtract", 0x6D, 0x4A},
    {"Page Up", "Page_Up", 0x21, 0xC9},
    {"Page Down", "Page_Down", 0x22, 0xD1},
    {"Space", "space", 0x20, 0x39},
    {"Return", "Return", 0x0D, 0x1C},
    {"Enter of the keypad", "KP_Enter", 0x0D, 0x9C},
    {"right Ctrl", "Control_R", 0x11, 0x9D},
    {"left Shift", "Shift_L", 0x10, 0x2A},
};

// What one key did: its messages' virtual key and lParam, the key table while it was down and after.
std::string KeyLine(const char* name, int virtualKey, int64_t downLParam, int keyDown, int64_t upLParam,
                    int keyUp) {
  char line[160];
  std::snprintf(line, sizeof line, "%s: vk %#x scan %#x ext %d table %#x; up %#llx table %#x", name,
                virtualKey, static_cast<unsigned>((downLParam >> 16) & 0xFF),
                static_cast<int>((downLParam >> 24) & 1), keyDown,
                static_cast<unsigned long long>(upLParam & 0xFFFFFFFF), keyUp);
  return line;
}

std::string ExpectedKeyLine(const KeyCase& c) {
  const bool extended = (c.scanCode & 0x80) != 0;
  const int64_t down = static_cast<int64_t>(c.scanCode & 0x7F) << 16 | (extended ? 0x01000000 : 0) | 1;
  return KeyLine(c.name, c.virtualKey, down, 0x80, down | 0xC0000000, 0);
}

// Set once a message did not come: the waits after it give up at once (the notes then show where).
bool g_missed = false;

// Pumps and reads messages until one matches (wParam < 0: any); every message read goes to *seen.
// The matching one, or a message 0 when none came.
GameMsg Await(uint32_t message, int64_t wParam, std::vector<GameMsg>* seen = nullptr) {
  std::vector<GameMsg> local;
  std::vector<GameMsg>* into = seen ? seen : &local;
  if (g_missed || !nerim::test::WaitForMessage(message, wParam, into, kBoundMs)) {
    if (!g_missed) Note("missing: message " + std::to_string(message) + " " + std::to_string(wParam));
    g_missed = true;
    return {};
  }
  return into->back();
}

std::array<uint8_t, 256> KeyTable() {
  std::array<uint8_t, 256> keys{};
  ZibarInput_GetKeyboardState(keys.data());
  return keys;
}

// The scan codes one read of the key table gives down ("1c 23"), as the keyboard poll reads it.
std::string KeysDown() {
  std::string out;
  const auto keys = KeyTable();
  for (size_t scan = 0; scan < keys.size(); ++scan) {
    if (!keys[scan]) continue;
    char code[24];
    std::snprintf(code, sizeof code, "%s%02zx", out.empty() ? "" : " ", scan);
    out += code;
  }
  return out.empty() ? "none" : out;
}

bool AnyKeyDown() {
  for (uint8_t key : KeyTable())
    if (key) return true;
  for (unsigned vk = 0; vk < 256; ++vk)
    if (ZibarPlatform_IsVKeyDown(vk)) return true;
  return false;
}

bool FingerDown() {
  for (int i = 0; i < ZibarInput_GetTouchCount(); ++i) {
    SZibarTouch t{};
    if (ZibarInput_GetTouch(i, &t) && t.phase < 2) return true;
  }
  return false;
}

std::string Cursor(int64_t lParam) {
  return std::to_string(static_cast<int16_t>(lParam & 0xFFFF)) + "," +
         std::to_string(static_cast<int16_t>((lParam >> 16) & 0xFFFF));
}

std::string Name(uint32_t message) {
  switch (message) {
    case WM_KEYDOWN:
      return "keydown";
    case WM_KEYUP:
      return "keyup";
    case WM_CHAR:
      return "char";
    case WM_LBUTTONDOWN:
      return "lbuttondown";
    case WM_LBUTTONUP:
      return "lbuttonup";
    case kRButtonDown:
      return "rbuttondown";
    case kRButtonUp:
      return "rbuttonup";
    case WM_ACTIVATEAPP:
      return "activate";
    default:
      return "";
  }
}

// The key, button and focus messages among those read, with their wParam.
std::string Sequence(const std::vector<GameMsg>& seen) {
  std::string out;
  for (const GameMsg& m : seen) {
    const std::string name = Name(m.message);
    if (name.empty()) continue;
    if (!out.empty()) out += " ";
    out += name + " " + std::to_string(m.wParam);
  }
  return out;
}

bool TextInputOn() {
  bool on = false;
  NerimMain_Sync([&] { on = SDL_IsTextInputActive(); });
  return on;
}

int InputGame() {
  // The loading screen's overlay goes first: until then the focus may be on it.
  IOSBridge_OpenURL("nerim://carregado");
  PumpUntil([] {
    bool open = true;
    NerimMain_Sync([&] { open = nerim::host::Shell_HasOverlay(); });
    return !open;
  });
  XTestInput x(std::getenv("DISPLAY"));
  const unsigned long window = x.FindWindow(kTitle);
  if (!x.ok() || !window) {
    Note("no xtest or no window");
    return 5;
  }

  // Every key reaches the key table and the window procedure, pressed and released.
  for (const KeyCase& c : kKeys) {
    if (!x.PressKey(c.keysym)) {
      Note(std::string(c.name) + ": no such key");
      continue;
    }
    const GameMsg down = Await(WM_KEYDOWN, c.virtualKey);
    const int keyDown = KeyTable()[static_cast<size_t>(c.scanCode)];
    x.ReleaseKey(c.keysym);
    const GameMsg up = Await(WM_KEYUP, c.virtualKey);
    Note(KeyLine(c.name, down.message ? c.virtualKey : 0, down.lParam, keyDown, up.lParam,
                 KeyTable()[static_cast<size_t>(c.scanCode)]));
  }

  // With text asked for, a letter comes as text once and as a key; Backspace and Return once each.
  ZibarPlatform_ShowKeyboard(1);
  Note(PumpUntil(TextInputOn, kBoundMs) ? "text input on" : "text input off");
  std::vector<GameMsg> seen;
  x.PressKey("a");
  Await(WM_CHAR, 'a', &seen);
  Note(std::string("a in the key table while typed: ") + (KeyTable()[0x1E] ? "yes" : "no"));
  x.ReleaseKey("a");
  Await(WM_KEYUP, 'A', &seen);
  for (const char* key : {"BackSpace", "Return"}) {
    x.PressKey(key);
    x.ReleaseKey(key);
  }
  // A key behind them: once it is here, everything they gave is.
  x.PressKey("F1");
  Await(WM_KEYDOWN, 0x70, &seen);
  x.ReleaseKey("F1");
  Await(WM_KEYUP, 0x70, &seen);
  Note("typed: " + Sequence(seen));
  ZibarPlatform_ShowKeyboard(0);
  PumpUntil([] { return !TextInputOn(); }, kBoundMs);

  // A tap pressed and released between two reads of the keyboard is read once as a press.
  KeyTable();
  x.PressKey("z");
  x.ReleaseKey("z");
  Await(WM_KEYUP, 'Z');
  const int tapRead = KeyTable()[0x2C];
  const int nextRead = KeyTable()[0x2C];
  Note("tap read " + std::to_string(tapRead) + " then " + std::to_string(nextRead));

  // Press, release and press again of one key between two reads (each waited for, so the host takes
  // none of them for a held key's repeat): the reads give the three changes in order.
  KeyTable();
  x.PressKey("m");
  Await(WM_KEYDOWN, 'M');
  x.ReleaseKey("m");
  Await(WM_KEYUP, 'M');
  x.PressKey("m");
  Await(WM_KEYDOWN, 'M');
  std::string reads;
  for (int i = 0; i < 3; ++i) reads += std::to_string(KeyTable()[0x32]) + " ";
  x.ReleaseKey("m");
  Await(WM_KEYUP, 'M');
  Note("press, release, press read " + reads + "then " + std::to_string(KeyTable()[0x32]));

  // Text asked for (an open edit line): letters and the Return that sends the line in one frame.
  // The game stops asking on Return's character, before its next read: the keys typed for the text
  // are not read.
  ZibarPlatform_ShowKeyboard(1);
  PumpUntil(TextInputOn, kBoundMs);
  KeyTable();
  for (const char* key : {"o", "l", "a", "Return"}) {
    x.PressKey(key);
    x.ReleaseKey(key);
  }
  Await(WM_CHAR, 13);
  ZibarPlatform_ShowKeyboard(0);
  Await(WM_KEYUP, 13);
  const std::string afterLine = KeysDown();
  Note("typed and sent in one frame, read " + afterLine + " then " + KeysDown());
  PumpUntil([] { return !TextInputOn(); }, kBoundMs);

  // The other way round: the Return that opens the line and the first letter in one frame are read,
  // with the line open.
  KeyTable();
  x.PressKey("Return");
  x.ReleaseKey("Return");
  x.PressKey("h");
  x.ReleaseKey("h");
  Await(WM_CHAR, 13);
  ZibarPlatform_ShowKeyboard(1);
  Await(WM_KEYUP, 'H');
  const std::string opening = KeysDown();
  Note("opened and typed in one frame, read " + opening + " then " + KeysDown());
  ZibarPlatform_ShowKeyboard(0);
  PumpUntil([] { return !TextInputOn(); }, kBoundMs);
  Note("after the line: " + KeysDown());

  // A key struck as soon as the game has asked for text is typed text: the window takes text by the
  // time the ask returns. The window's thread is kept busy meanwhile (until the ask returns, or a
  // fifth of a second at most): work queued for it would not have run when the state is read.
  std::atomic<bool> busy{false}, asked{false}, idle{false};
  NerimMain_Async([&] {
    busy = true;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!asked && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    idle = true;
  });
  PumpUntil([&] { return busy.load(); }, kBoundMs);
  ZibarPlatform_ShowKeyboard(1);
  const bool takesText = SDL_IsTextInputActive();
  asked = true;
  PumpUntil([&] { return idle.load(); }, kBoundMs);
  seen.clear();
  x.PressKey("q");
  x.ReleaseKey("q");
  Await(WM_KEYUP, 'Q', &seen);
  Note(std::string("asked and struck at once: text input ") + (takesText ? "on" : "off") +
       ", typed: " + Sequence(seen));
  ZibarPlatform_ShowKeyboard(0);
  PumpUntil([] { return !TextInputOn(); }, kBoundMs);

  // The wheel moves the cursor to where it turned and tells its turn.
  const struct { int x, y, notches; } kTurns[] = {{200, 100, 1}, {300, 150, -1}};
  for (const auto& turn : kTurns) {
    x.MovePointer(window, turn.x, turn.y);
    x.TurnWheel(turn.notches);
    const GameMsg wheel = Await(kMouseWheel, -1);
    int cx = 0, cy = 0;
    ZibarPlatform_GetMousePos(&cx, &cy);
    Note("wheel " + std::to_string(static_cast<int16_t>(wheel.wParam >> 16)) + " keys " +
         std::to_string(wheel.wParam & 0xFFFF) + " at " + Cursor(wheel.lParam) + " cursor " +
         std::to_string(cx) + "," + std::to_string(cy));
  }

  // The right button: its messages with the button flags and where it was pressed.
  x.MovePointer(window, 120, 80);
  x.PressButton(3);
  const GameMsg rdown = Await(kRButtonDown, -1);
  const bool held = ZibarPlatform_IsVKeyDown(2);
  x.ReleaseButton(3);
  const GameMsg rup = Await(kRButtonUp, -1);
  Note("right down " + std::to_string(rdown.wParam) + " at " + Cursor(rdown.lParam) +
       (held ? " held" : " not held") + ", up " + std::to_string(rup.wParam) + " at " + Cursor(rup.lParam) +
       (ZibarPlatform_IsVKeyDown(2) ? " held" : " not held"));

  // Focus taken by another window while a key and both buttons are held: nothing stays held, the
  // buttons going up before the focus is lost.
  x.PressKey("z");
  x.MovePointer(window, 50, 60);
  x.PressButton(1);
  x.PressButton(3);
  seen.clear();
  Await(kRButtonDown, -1, &seen);
  Note("held: " + Sequence(seen));
  seen.clear();
  x.SetFocus(x.Root());
  Await(WM_ACTIVATEAPP, 0, &seen);
  Note("focus lost: " + Sequence(seen));
  Note(std::string(AnyKeyDown() ? "a key stays down" : "no key down") +
       (FingerDown() ? ", a finger down" : ""));
  // The player lets go elsewhere and comes back: nothing more arrives for what was released.
  x.ReleaseButton(1);
  x.ReleaseButton(3);
  x.ReleaseKey("z");
  seen.clear();
  x.SetFocus(window);
  Await(WM_ACTIVATEAPP, 1, &seen);
  Note("focus back: " + Sequence(seen));
  return 5;
}

TEST(ShellInputTest, TheWindowsKeyboardButtonsAndWheelReachTheGame) {
  if (access(nerim::test::kXvfb, X_OK) != 0)
    GTEST_SKIP() << "Xvfb is not installed; the window test needs it";
  nerim::test::Xvfb server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  TempDir data, keychain;
  setenv("DISPLAY", server.display().c_str(), 1);
  const auto result = nerim::test::RunShell(
      {"--size", "640x360", "--name", kTitle, "--data", data.path(), "--keychain", keychain.path()},
      InputGame, kRunBoundMs);
  unsetenv("DISPLAY");
  ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
  EXPECT_EQ(result.exitCode, 5);

  std::vector<std::string> expected;
  for (const KeyCase& c : kKeys) expected.push_back(ExpectedKeyLine(c));
  const std::vector<std::string> rest = {
      "text input on",
      "a in the key table while typed: yes",
      // Backspace and Return give their characters (8, 13) from the key, once; typed text as text.
      "typed: keydown 65 char 97 keyup 65 keydown 8 char 8 keyup 8 keydown 13 char 13 keyup 13 keydown 112 "
      "keyup 112",
      "tap read 128 then 0",
      "press, release, press read 128 0 128 then 0",
      "typed and sent in one frame, read none then none",
      "opened and typed in one frame, read 1c 23 then none",
      "after the line: none",
      "asked and struck at once: text input on, typed: keydown 81 char 113 keyup 81",
      "wheel 120 keys 0 at 200,100 cursor 200,100",
      "wheel -120 keys 0 at 300,150 cursor 300,150",
      "right down 2 at 120,80 held, up 0 at 120,80 not held",
      "held: keydown 90 lbuttondown 1 rbuttondown 3",
      "focus lost: keyup 90 lbuttonup 2 rbuttonup 0 activate 0",
      "no key down",
      "focus back: activate 1",
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(nerim::test::ProbeLines(data.path()), expected);
}

// The view counts the wheel as a Win32 window does: 120 a notch, a turn too small for one step
// dropped, one too large for the message's 16 bits cut.
TEST(ShellInputTest, TheViewCountsTheWheelInWin32Steps) {
  struct Case {
    const char* name;
    double notches;
    int delta;  // 0: nothing posted
  };
  const Case kCases[] = {
      {"one notch away", 1.0, 120},           {"two notches toward", -2.0, -240},
      {"a fine wheel's half notch", 0.5, 60}, {"no turn", 0.0, 0},
      {"far too far", 1000.0, 32767},         {"far too far back", -1000.0, -32768},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarPlatform_Reset();
    ZibarPlatform_SetHeldMessageTimeout(0);
    NerimView view(nullptr, 2.0);
    view.scrollWheel(c.notches, 10, 20);
    ZibarPlatform_PumpEvents(0);
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    const bool posted = ZibarPlatform_PeekMessage(&message, &wParam, &lParam, true);
    EXPECT_EQ(posted, c.delta != 0);
    if (!posted) continue;
    EXPECT_EQ(message, kMouseWheel);
    EXPECT_EQ(static_cast<int16_t>(wParam >> 16), c.delta);
    EXPECT_EQ(Cursor(lParam), "20,40") << "points times the view's scale";
  }
  ZibarPlatform_Reset();
}

}  // namespace shell_input_test
