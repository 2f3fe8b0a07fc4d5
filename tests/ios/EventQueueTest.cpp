// The event queue from the UI thread to the game thread and the window-message queue that the
// emulated PeekMessageA reads. The test thread plays the game thread unless a test says otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "UiDriver.h"
#include "WindowMessages.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::Gate;
using nerim::test::ScopedCwd;
using nerim::test::TempDir;
using nerim::test::UiDriver;
using nerim::test::UpcallFakes;

// Bits of a mouse message's wParam. The tests OR them together, so left button plus Shift is 1 | 4
// = 5.
constexpr uint64_t MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8;
constexpr int kNeverMs = 3600 * 1000;  // hold-back time-out no test run reaches
// An arbitrary pointer value that stands for the layer. The tests pass it in and compare it
// afterwards, and never read through it.
void* const kLayer = reinterpret_cast<void*>(0x1a7e5);

// One window message as the tests compare it. The defaulted equality covers the three fields, so a
// message with the right number but a wrong flag or position still fails a test.
struct Msg {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Msg&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Msg.
// lParam is printed in hex because the expected values are bit fields. The longest text has 54
// characters, well within the buffer.
void PrintTo(const Msg& m, std::ostream* os) {
  char text[96];
  std::snprintf(text, sizeof text, "{%u, %llu, 0x%llx}", m.message, static_cast<unsigned long long>(m.wParam),
                static_cast<unsigned long long>(m.lParam));
  *os << text;
}

// Every message that can be delivered now, removed from the queue.
std::vector<Msg> Drain() {
  std::vector<Msg> out;
  // The loop stops at the first peek that returns false. A held mouse message at the front
  // therefore ends the drain, and whatever is queued behind it stays for a later call.
  Msg m{};
  while (ZibarPlatform_PeekMessage(&m.message, &m.wParam, &m.lParam, true)) out.push_back(m);
  return out;
}

// Reduces the recorded calls of one function to their argument strings, so a test can compare the
// number of calls, their order and their arguments in a single check.
std::vector<std::string> CallArgs(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& call : UpcallFakes::Calls(name)) out.push_back(call.args);
  return out;
}

// Packs a position as Win32 mouse messages do, y in the high 16 bits and x in the low 16. (640,
// 320) gives 0x01400280. The masks keep a negative x out of the y half: (-1, 0) gives 0x0000FFFF.
// Working in unsigned 32 bits also avoids sign extension when the result is widened.
constexpr int64_t CursorLParam(int x, int y) {
  return static_cast<int64_t>(((static_cast<uint32_t>(y) & 0xFFFFu) << 16) |
                              (static_cast<uint32_t>(x) & 0xFFFFu));
}

// Takes one keyboard read, indexed by scan code. For hardware keys a read is not neutral: changes
// that came in between two reads are spread over the following reads, so two calls in a row can
// give different tables. Call it once where a frame's read is meant.
std::array<uint8_t, 256> ScanKeys() {
  std::array<uint8_t, 256> keys{};
  ZibarInput_GetKeyboardState(keys.data());
  return keys;
}

// Collects the codes in ascending order, so the lists that tests compare with it must be sorted
// too, as in {1, 13, 65}.
std::vector<unsigned> VKeysDown() {
  std::vector<unsigned> down;
  for (unsigned vk = 0; vk < 256; ++vk)
    if (ZibarPlatform_IsVKeyDown(vk)) down.push_back(vk);
  return down;
}

// Records the window callback's calls (called on the game thread, read by the test thread).
struct CallbackLog {
  static std::mutex mutex;
  static std::vector<std::pair<void*, int>> calls;
  // Static, so that its address can be given to ZibarPlatform_SetWindowCallback as a plain
  // function pointer. For the same reason the log itself is static and has to be cleared between
  // tests.
  static void Record(void* window, int attached) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.emplace_back(window, attached);
  }
  // Returns a copy made under the lock, so the caller can compare it while the game thread goes on
  // recording.
  static std::vector<std::pair<void*, int>> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};
std::mutex CallbackLog::mutex;
std::vector<std::pair<void*, int>> CallbackLog::calls;

// Puts the platform, the input state, the fakes and the callback log back to a fresh start.
// Table-driven tests call it for each case too, because a finger or key left down by one case
// would change the next one's messages.
void ResetAll() {
  ZibarPlatform_Reset();
  ZibarInput_Reset();
  UpcallFakes::Clear();
  {
    std::lock_guard<std::mutex> lock(CallbackLog::mutex);
    CallbackLog::calls.clear();
  }
  // Has to come after ZibarPlatform_Reset, which restores the default time-out. With an hour in
  // place, a held button comes out in a test because of a cursor read or a quit, not because a
  // slow machine let the time pass.
  ZibarPlatform_SetHeldMessageTimeout(kNeverMs);
}

// Attaches a window of the given screen size (and render size when not 0) and empties the queue.
void Attach(int screenW, int screenH, int renderW = 0, int renderH = 0) {
  // The window event takes effect when it is pumped, so the pump must come before the render size.
  // SetRenderSize then finds a window and applies the size at once, and the final drain removes
  // the WM_SIZE that the window posted.
  NerimIOS_PostWindow(kLayer, screenW, screenH);
  ZibarPlatform_PumpEvents(0);
  if (renderW || renderH) ZibarPlatform_SetRenderSize(renderW, renderH);
  Drain();
}

class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  // Clears the global platform state after the last case as well, so that nothing held or queued
  // here is carried into whatever test runs next in the process.
  void TearDown() override { ZibarPlatform_Reset(); }

  // "tag: text" of every line sent to the system log during the test.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> out;
    for (const auto& line : log_.Lines()) out.push_back(line.tag + ": " + line.text);
    return out;
  }

  // A member, so it lives as long as the test object. Tests that want only the later lines call
  // Clear on it first.
  nerim::test::LogCapture log_;
};

// ---- Touches and the emulated mouse --------------------------------------------------------

TEST_F(EventQueueTest, TouchPositionBecomesCursorInRenderPixels) {
  struct Case {
    const char* name;
    int screenW, screenH, renderW, renderH;
    float x, y;
    int cursorX, cursorY;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each axis is scaled by render size / screen size and then truncated. With 2000x1000 rendered
  // at 1280x640 the factor is 0.64: x 1000 gives 640, 999.9 gives 639.936 and so 639, and y 0.5
  // gives 0.32 and so 0. Without a render size the factor is 1. In the last row the NaN axis
  // becomes 0, while the other is still scaled, 10 to 6.
  const Case kCases[] = {
      {"scaled to the render size", 2000, 1000, 1280, 640, 1000.0f, 500.0f, 640, 320},
      {"fractions truncate", 2000, 1000, 1280, 640, 999.9f, 0.5f, 639, 0},
      {"no render size keeps screen pixels", 2000, 1000, 0, 0, 1000.7f, 500.2f, 1000, 500},
      {"equal sizes keep screen pixels", 1280, 640, 1280, 640, 33.9f, 44.9f, 33, 44},
      {"one axis scaled only", 2000, 1000, 1000, 1000, 300.0f, 300.0f, 150, 300},
      {"left of the view truncates toward zero", 2000, 1000, 0, 0, -1.5f, -0.5f, -1, 0},
      {"a position that is not a number", 2000, 1000, 1280, 640, nan, 10.0f, 0, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The finger is never lifted in this test. Without the reset it would still be the primary
    // finger in the next case.
    ResetAll();
    Attach(c.screenW, c.screenH, c.renderW, c.renderH);
    NerimIOS_PostTouch(0, 7, c.x, c.y);
    ZibarPlatform_PumpEvents(0);

    // Start values that no case expects, so a call that leaves them unwritten shows up as a
    // failure.
    int x = -99, y = -99;
    EXPECT_TRUE(ZibarPlatform_GetMousePos(&x, &y));
    EXPECT_EQ(x, c.cursorX);
    EXPECT_EQ(y, c.cursorY);
    // The button message is held until the cursor has been read after it was posted. Without this
    // call the drain below would come back empty.
    ZibarPlatform_MarkCursorRead();
    EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(c.cursorX, c.cursorY)}}));
    EXPECT_TRUE(ZibarPlatform_IsVKeyDown(1));
  }
}

TEST_F(EventQueueTest, ButtonMessagesCarryTheModifierKeys) {
  struct Case {
    const char* name;
    std::vector<int> keysDown;
    uint64_t downWParam, upWParam;
  };
  // The flags describe the state after the event: a press includes its own button and a release
  // does not. With the right button, Shift and Control down, the press carries 1 | 2 | 4 | 8 = 15
  // and the release 2 | 4 | 8 = 14. Code 2 posted as a key counts as the right button.
  const Case kCases[] = {
      {"none", {}, MK_LBUTTON, 0},
      {"shift", {16}, MK_LBUTTON | MK_SHIFT, MK_SHIFT},
      {"right button, shift, control",
       {2, 16, 17},
       MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL,
       MK_RBUTTON | MK_SHIFT | MK_CONTROL},
      {"other keys do not count", {65, 13}, MK_LBUTTON, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Attach(800, 600);
    // The keys go in before the touch because a button message takes its flags from the keys that
    // are down when its event is handled.
    for (int vk : c.keysDown) NerimIOS_PostKey(vk, 1);
    NerimIOS_PostTouch(0, 1, 10.0f, 20.0f);
    NerimIOS_PostTouch(2, 1, 30.0f, 40.0f);
    ZibarPlatform_PumpEvents(0);
    // One read is enough for the press and the release, since both were posted before it.
    ZibarPlatform_MarkCursorRead();

    // The modifier keys post WM_KEYDOWN messages of their own, which are not the subject here and
    // are filtered out.
    std::vector<Msg> buttons;
    for (const Msg& m : Drain())
      if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) buttons.push_back(m);
    EXPECT_EQ(buttons, (std::vector<Msg>{{WM_LBUTTONDOWN, c.downWParam, CursorLParam(10, 20)},
                                         {WM_LBUTTONUP, c.upWParam, CursorLParam(30, 40)}}));
    EXPECT_FALSE(ZibarPlatform_IsVKeyDown(1));
  }
}

TEST_F(EventQueueTest, OnlyTheFirstFingerDrivesTheMouse) {
  Attach(1000, 1000);
  auto cursor = [] {
    int x = 0, y = 0;
    ZibarPlatform_GetMousePos(&x, &y);
    return std::make_pair(x, y);
  };
  ZibarPlatform_SetHeldMessageTimeout(0);  // the order of messages is what matters here

  // The first argument is the phase: 0 puts a finger down, 1 moves it, 2 lifts it and 3 cancels
  // it. The second is the finger's id, which decides whether the event belongs to the primary
  // finger.
  NerimIOS_PostTouch(0, 1, 100.0f, 100.0f);  // primary
  NerimIOS_PostTouch(0, 2, 500.0f, 500.0f);  // second finger
  NerimIOS_PostTouch(1, 2, 600.0f, 600.0f);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(cursor(), std::make_pair(100, 100)) << "the second finger neither moves nor clicks";
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(100, 100)}}));
  EXPECT_EQ(ZibarInput_GetTouchCount(), 2) << "both fingers reach the shared touch state";

  NerimIOS_PostTouch(1, 1, 150.0f, 160.0f);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(cursor(), std::make_pair(150, 160));
  EXPECT_TRUE(Drain().empty()) << "moves post nothing";

  // The lift moves the cursor before its message is built, so WM_LBUTTONUP carries 170, 180 and
  // not the last move's 150, 160.
  NerimIOS_PostTouch(2, 1, 170.0f, 180.0f);  // primary ends
  NerimIOS_PostTouch(1, 2, 700.0f, 700.0f);  // second finger still down, moving
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(cursor(), std::make_pair(170, 180)) << "the second finger does not take over";
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONUP, 0, CursorLParam(170, 180)}}));
  EXPECT_FALSE(ZibarPlatform_IsVKeyDown(1));

  NerimIOS_PostTouch(3, 2, 710.0f, 710.0f);  // second finger cancelled: not the primary
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(Drain().empty());
  SZibarTouch touch{};
  // The second finger is still found at index 1 after the first one has lifted. Its phase 3 shows
  // that the cancel reached the shared touch state although no mouse message came of it.
  ASSERT_TRUE(ZibarInput_GetTouch(1, &touch));
  EXPECT_EQ(touch.id, 2);
  EXPECT_EQ(touch.phase, 3);

  NerimIOS_PostTouch(0, 3, 300.0f, 310.0f);  // the next new finger is the primary again
  NerimIOS_PostTouch(3, 3, 320.0f, 330.0f);  // and a cancel ends it like a lift
  NerimIOS_PostTouch(7, 3, 1.0f, 1.0f);      // an unknown phase does nothing
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(300, 310)},
                                       {WM_LBUTTONUP, 0, CursorLParam(320, 330)}}));
  // The event with the unknown phase carried the position 1, 1. The cursor staying at 320, 330
  // shows that its coordinates were ignored as well.
  EXPECT_EQ(cursor(), std::make_pair(320, 330));
}

TEST_F(EventQueueTest, ButtonIsHeldBackUntilTheCursorIsReadAfterPosting) {
  Attach(1000, 1000);
  ZibarPlatform_MarkCursorRead();  // reads before the touch do not count
  NerimIOS_PostTouch(0, 1, 40.0f, 50.0f);
  NerimIOS_PostKey(65, 1);
  ZibarPlatform_PumpEvents(0);
  // Posted straight to the message queue, without passing through the event queue. It lines up
  // behind the held button all the same and must wait with it.
  ZibarPlatform_PostMessage(0x400, 1, 2);

  uint32_t m = 0;
  uint64_t w = 0;
  int64_t l = 0;
  // Checked with and without removal, because a peek that merely looks must not reveal the held
  // message either.
  EXPECT_FALSE(ZibarPlatform_PeekMessage(&m, &w, &l, false));
  EXPECT_FALSE(ZibarPlatform_PeekMessage(&m, &w, &l, true)) << "nothing behind the button passes it";

  ZibarPlatform_MarkCursorRead();
  ASSERT_TRUE(ZibarPlatform_PeekMessage(&m, &w, &l, false));
  EXPECT_EQ(m, WM_LBUTTONDOWN) << "peeking without removing leaves it first";
  EXPECT_EQ(Drain(),
            (std::vector<Msg>{
                {WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(40, 50)}, {WM_KEYDOWN, 65, 1}, {0x400, 1, 2}}));

  // The release is held for its own read too.
  NerimIOS_PostTouch(2, 1, 41.0f, 51.0f);
  // The read that freed the press came before this release was posted, so it does not count for
  // it. A button message needs a read of its own, made after it was queued.
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(Drain().empty());
  ZibarPlatform_MarkCursorRead();
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONUP, 0, CursorLParam(41, 51)}}));
}

TEST_F(EventQueueTest, HeldButtonGivesWayToAQueuedQuit) {
  struct Case {
    const char* name;
    void (*quit)();
  };
  // The lambdas capture nothing, so they convert to plain function pointers. The first case sends
  // the quit through the event queue and a pump, the second puts WM_QUIT directly into the message
  // queue; the effect on the held button must be the same.
  const Case kCases[] = {
      {"the app quits",
       [] {
         NerimIOS_PostQuit();
         ZibarPlatform_PumpEvents(0);
       }},
      {"the engine posts its own quit", [] { ZibarPlatform_PostMessage(WM_QUIT, 0, 0); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Attach(1000, 1000);
    NerimIOS_PostTouch(0, 1, 5.0f, 6.0f);
    NerimIOS_PostKey(65, 1);
    ZibarPlatform_PumpEvents(0);
    EXPECT_TRUE(Drain().empty());

    c.quit();
    // Nothing has read the cursor and the time-out is an hour away, so the queued quit alone can
    // have let these messages out. They keep their order, with the quit last.
    EXPECT_EQ(Drain(),
              (std::vector<Msg>{
                  {WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(5, 6)}, {WM_KEYDOWN, 65, 1}, {WM_QUIT, 0, 0}}))
        << "the held button first, then the rest in order";

    // Once the quit has been taken, a new button is held again.
    NerimIOS_PostTouch(2, 1, 7.0f, 8.0f);
    ZibarPlatform_PumpEvents(0);
    EXPECT_TRUE(Drain().empty());
  }
}

TEST_F(EventQueueTest, HeldButtonIsReleasedByTheTimeOut) {
  Attach(1000, 1000);
  NerimIOS_PostTouch(0, 1, 5.0f, 6.0f);
  NerimIOS_PostTouch(2, 1, 9.0f, 9.0f);
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(Drain().empty()) << "held while the time-out is far away";

  // The time-out is changed after the messages were queued and still applies to them, so it is
  // looked up when a message is peeked and not fixed when it is posted. With 0, the press and the
  // release come out in one drain.
  ZibarPlatform_SetHeldMessageTimeout(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(5, 6)},
                                       {WM_LBUTTONUP, 0, CursorLParam(9, 9)}}));
}

TEST_F(EventQueueTest, ResetRestoresTheDefaultHoldTimeOut) {
  // SetUp has already replaced the time-out with the hour-long one. This second reset has to bring
  // the default back, and nothing after it in this test sets another.
  ZibarPlatform_Reset();
  Attach(1000, 1000);
  NerimIOS_PostTouch(0, 1, 5.0f, 6.0f);
  const auto posted = std::chrono::steady_clock::now();
  ZibarPlatform_PumpEvents(0);
  // Bounded wait, no sleep: the button comes out on its own, no earlier than the default.
  std::vector<Msg> out;
  // Caps the wait, so that a button which never comes out ends as a failed comparison with an
  // empty list and not as a test that hangs.
  const auto limit = posted + std::chrono::seconds(30);
  while ((out = Drain()).empty() && std::chrono::steady_clock::now() < limit) ZibarPlatform_PumpEvents(20);
  // Only the lower limit is checked. How much later than the default the button appears depends on
  // how busy the machine is.
  EXPECT_GE(std::chrono::steady_clock::now() - posted,
            std::chrono::milliseconds(kZibarDefaultHeldMessageTimeoutMs));
  EXPECT_EQ(out, (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(5, 6)}}));
}

// ---- Text and keys -------------------------------------------------------------------------

TEST_F(EventQueueTest, TextBecomesCharacterMessages) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<Msg> expected;
  };
  // In lParam the low word is the repeat count, 1, and bits 16 to 23 are the scan code, 0x1C for
  // Return. The release adds bits 30 and 31, the previous state and the transition, which makes
  // 0xC01C0001.
  const std::vector<Msg> kReturn = {
      {WM_KEYDOWN, 13, 0x001C0001}, {WM_CHAR, 13, 0x001C0001}, {WM_KEYUP, 13, 0xC01C0001}};
  auto concat = [](std::vector<std::vector<Msg>> parts) {
    std::vector<Msg> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // A typed character has no key behind it, so its lParam is the bare repeat count 1, while a
  // return is a full press, character and release. In the literals a hex escape runs on over hex
  // digits: \xD800 ends at the z, and the space after \x1f is needed because b would otherwise
  // belong to the escape.
  const Case kCases[] = {
      {"one letter", u"a", {{WM_CHAR, 97, 1}}},
      {"Turkish letters in code page 1254",
       u"\u011f\u0130\u015f\u0131",
       {{WM_CHAR, 0xF0, 1}, {WM_CHAR, 0xDD, 1}, {WM_CHAR, 0xFE, 1}, {WM_CHAR, 0xFD, 1}}},
      {"carriage return", u"\r", kReturn},
      {"line feed acts as return", u"\n", kReturn},
      {"CR LF gives two returns", u"x\r\ny",
       concat({{{WM_CHAR, 'x', 1}}, kReturn, kReturn, {{WM_CHAR, 'y', 1}}})},
      {"control units below 32 are dropped",
       u"a\t\x01\x1f b",
       {{WM_CHAR, 'a', 1}, {WM_CHAR, ' ', 1}, {WM_CHAR, 'b', 1}}},
      {"a lone surrogate converts to nothing", u"\xD800z", {{WM_CHAR, 'z', 1}}},
      {"a letter outside the code page", u"\u4E2D", {{WM_CHAR, '?', 1}}},
      {"empty text", u"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    // The length is passed separately, so the text needs no terminator, and the empty case posts
    // an event with a count of 0.
    NerimIOS_PostText(reinterpret_cast<const uint16_t*>(c.text.data()), static_cast<int>(c.text.size()));
    ZibarPlatform_PumpEvents(0);
    EXPECT_EQ(Drain(), c.expected);
    EXPECT_FALSE(ZibarPlatform_IsVKeyDown(13)) << "a typed return does not stay down";
    // Index 28 is 0x1C, the scan code of Return. The release must clear this table as well as the
    // one that IsVKeyDown reads.
    EXPECT_EQ(ScanKeys()[28], 0);
    for (const auto& call : UpcallFakes::Calls("WideCharToMultiByte"))
      EXPECT_EQ(call.args, "0") << "the current code page";
  }
}

TEST_F(EventQueueTest, TypedReturnWhileTheReturnKeyIsDownRepeatsAndReleasesIt) {
  NerimIOS_PostKey(13, 1);
  const std::u16string text = u"\r";
  // Return is already down here, so the typed press counts as a repeat and has bit 30 set:
  // 0x401C0001 in place of 0x001C0001. The typed release then lets go of the key as a whole, with
  // one WM_KEYUP for the two presses.
  NerimIOS_PostText(reinterpret_cast<const uint16_t*>(text.data()), 1);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_KEYDOWN, 13, 0x001C0001},
                                       {WM_CHAR, 13, 0x001C0001},
                                       {WM_KEYDOWN, 13, 0x401C0001},
                                       {WM_CHAR, 13, 0x401C0001},
                                       {WM_KEYUP, 13, 0xC01C0001}}));
  EXPECT_FALSE(ZibarPlatform_IsVKeyDown(13));
  EXPECT_EQ(ScanKeys()[28], 0);
}

TEST_F(EventQueueTest, TextWithNullPointerOrNegativeCountPostsNothing) {
  NerimIOS_PostText(nullptr, 5);
  const uint16_t a = 'a';
  NerimIOS_PostText(&a, -1);
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(Drain().empty());
  // The ticket counts handled events, not the messages that came of them. An event with unusable
  // text must still count, or a thread waiting for its ticket would wait in vain.
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), 2u) << "both events were handled";
}

TEST_F(EventQueueTest, KeysBecomeKeyMessagesWithWin32LParams) {
  struct Step {
    int vk;
    bool down;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Msg> expected;
    std::map<int, uint8_t> scanKeysAfter;  // DirectInput keys expected down at the end
    std::vector<unsigned> vkeysAfter;
  };
  // Backspace, Tab, Return and Escape are followed by a WM_CHAR with the same lParam; space and
  // letters are not. The scan code comes from the key code: 8 gives 0x0E, 9 gives 0x0F, 13 gives
  // 0x1C, 27 gives 1 and 32 gives 0x39. Code 65 has none and keeps a bare 1. Bit 30 comes from the
  // key table, so code 300, which the table cannot hold, never shows as a repeat. Code -1 arrives
  // as 0xFFFFFFFF, not widened to 64 one bits.
  const Case kCases[] = {
      {"backspace press, repeat, release",
       {{8, true}, {8, true}, {8, false}},
       {{WM_KEYDOWN, 8, 0x000E0001},
        {WM_CHAR, 8, 0x000E0001},
        {WM_KEYDOWN, 8, 0x400E0001},
        {WM_CHAR, 8, 0x400E0001},
        {WM_KEYUP, 8, 0xC00E0001}},
       {},
       {}},
      {"tab down", {{9, true}}, {{WM_KEYDOWN, 9, 0x000F0001}, {WM_CHAR, 9, 0x000F0001}}, {{15, 0x80}}, {9}},
      {"return down",
       {{13, true}},
       {{WM_KEYDOWN, 13, 0x001C0001}, {WM_CHAR, 13, 0x001C0001}},
       {{28, 0x80}},
       {13}},
      {"escape down",
       {{27, true}},
       {{WM_KEYDOWN, 27, 0x00010001}, {WM_CHAR, 27, 0x00010001}},
       {{1, 0x80}},
       {27}},
      {"space has no character",
       {{32, true}, {32, false}},
       {{WM_KEYDOWN, 32, 0x00390001}, {WM_KEYUP, 32, 0xC0390001}},
       {},
       {}},
      {"a letter key has no scan code",
       {{65, true}, {65, true}},
       {{WM_KEYDOWN, 65, 1}, {WM_KEYDOWN, 65, 0x40000001}},
       {},
       {65}},
      {"a letter key up",
       {{65, true}, {65, false}},
       {{WM_KEYDOWN, 65, 1}, {WM_KEYUP, 65, 0xC0000001}},
       {},
       {}},
      {"release of a key never pressed", {{27, false}}, {{WM_KEYUP, 27, 0xC0010001}}, {}, {}},
      {"code 255 is the last tracked",
       {{255, true}, {255, true}},
       {{WM_KEYDOWN, 255, 1}, {WM_KEYDOWN, 255, 0x40000001}},
       {},
       {255}},
      {"code above 255 leaves the key table alone",
       {{256, true}, {300, true}, {300, true}, {300, false}},
       {{WM_KEYDOWN, 256, 1}, {WM_KEYDOWN, 300, 1}, {WM_KEYDOWN, 300, 1}, {WM_KEYUP, 300, 0xC0000001}},
       {},
       {}},
      {"negative code leaves the key table alone", {{-1, true}}, {{WM_KEYDOWN, 0xFFFFFFFFu, 1}}, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    for (const Step& s : c.steps) NerimIOS_PostKey(s.vk, s.down ? 1 : 0);
    ZibarPlatform_PumpEvents(0);
    EXPECT_EQ(Drain(), c.expected);
    EXPECT_EQ(VKeysDown(), c.vkeysAfter);
    // Starts as zeros and is compared as a whole, so a key that is down without being listed fails
    // too. A single read is enough here: a key posted with PostKey and released again is expected
    // up at once, unlike the hardware keys further down.
    std::array<uint8_t, 256> expectedScan{};
    for (const auto& [scan, value] : c.scanKeysAfter) expectedScan[scan] = value;
    EXPECT_EQ(ScanKeys(), expectedScan);
  }
  // Codes past the table have to answer false. These two were posted as pressed in the last cases
  // above.
  EXPECT_FALSE(ZibarPlatform_IsVKeyDown(256));
  EXPECT_FALSE(ZibarPlatform_IsVKeyDown(0xFFFFFFFFu));
}

TEST_F(EventQueueTest, ScanCodeKeysReachTheSharedKeyboardState) {
  NerimIOS_PostKey(8, 1);
  NerimIOS_PostKey(32, 1);
  ZibarPlatform_PumpEvents(0);
  // Backspace has scan code 14 and space 57. A pressed key reads as 0x80, the value DirectInput
  // uses, and releasing one key leaves the other down.
  auto keys = ScanKeys();
  EXPECT_EQ(keys[14], 0x80);
  EXPECT_EQ(keys[57], 0x80);
  NerimIOS_PostKey(8, 0);
  ZibarPlatform_PumpEvents(0);
  keys = ScanKeys();
  EXPECT_EQ(keys[14], 0);
  EXPECT_EQ(keys[57], 0x80);
}

// ---- The hardware keyboard, the right button and the wheel ------------------------------------

constexpr uint32_t WM_RBUTTONDOWN = 516, WM_RBUTTONUP = 517, WM_MOUSEWHEEL = 0x020A;

TEST_F(EventQueueTest, HardwareKeysBecomeKeyMessagesWithTheirScanCodes) {
  struct Step {
    // Hardware keys bring their own scan code and say themselves whether a press is a repeat, so
    // neither has to be worked out from the key code or the key table.
    int vk, scan;
    bool down, repeat;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Msg> expected;
    std::vector<unsigned> vkeysAfter;
    std::vector<int> scanKeysHeld;  // DirectInput keys still down at the end
  };
  // A DirectInput code from 0x80 up is an extended key: its low seven bits go into lParam as the
  // scan code and bit 24 is set. So 0xC9 gives 0x49 and 0x01490001, and the keypad's 0x9C gives
  // 0x011C0001. A sided key such as 0xA0 posts the neutral code 16 but is tracked under both
  // codes, which is why 16 stays down while 0xA1 is held. 0x1002C must be rejected before it is
  // cut to 8 bits, or it would pass for 0x2C.
  const Case kCases[] = {
      {"a letter pressed and released",
       {{'Z', 0x2C, true, false}, {'Z', 0x2C, false, false}},
       {{WM_KEYDOWN, 'Z', 0x002C0001}, {WM_KEYUP, 'Z', 0xC02C0001}},
       {},
       {}},
      {"an extended key carries bit 24",
       {{0x21, 0xC9, true, false}, {0x21, 0xC9, false, false}},
       {{WM_KEYDOWN, 0x21, 0x01490001}, {WM_KEYUP, 0x21, 0xC1490001}},
       {},
       {}},
      {"repeats set the previous-state bit",
       {{'A', 0x1E, true, false}, {'A', 0x1E, true, true}, {'A', 0x1E, true, true}},
       {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_KEYDOWN, 'A', 0x401E0001}, {WM_KEYDOWN, 'A', 0x401E0001}},
       {'A'},
       {0x1E}},
      {"a repeat of a key not held leaves the tables alone",
       {{'A', 0x1E, true, true}},
       {{WM_KEYDOWN, 'A', 0x401E0001}},
       {},
       {}},
      {"backspace gives its character, repeats too",
       {{8, 0x0E, true, false}, {8, 0x0E, true, true}, {8, 0x0E, false, false}},
       {{WM_KEYDOWN, 8, 0x000E0001},
        {WM_CHAR, 8, 0x000E0001},
        {WM_KEYDOWN, 8, 0x400E0001},
        {WM_CHAR, 8, 0x400E0001},
        {WM_KEYUP, 8, 0xC00E0001}},
       {},
       {}},
      {"the keypad's Enter is an extended Return",
       {{13, 0x9C, true, false}},
       {{WM_KEYDOWN, 13, 0x011C0001}, {WM_CHAR, 13, 0x011C0001}},
       {13},
       {0x9C}},
      {"space has no character", {{32, 0x39, true, false}}, {{WM_KEYDOWN, 32, 0x00390001}}, {32}, {0x39}},
      {"Shift is down while either side is",
       {{0xA0, 0x2A, true, false}, {0xA1, 0x36, true, false}, {0xA0, 0x2A, false, false}},
       {{WM_KEYDOWN, 16, 0x002A0001}, {WM_KEYDOWN, 16, 0x00360001}, {WM_KEYUP, 16, 0xC02A0001}},
       {16, 0xA1},
       {0x36}},
      {"the right Alt", {{0xA5, 0xB8, true, false}}, {{WM_KEYDOWN, 18, 0x01380001}}, {18, 0xA5}, {0xB8}},
      {"codes outside the tables are dropped",
       {{0, 0x2C, true, false},
        {256, 0x2C, true, false},
        {'Z', 0, true, false},
        {'Z', 256, true, false},
        {'Z', 0x1002C, true, false},
        {'Z', -1, true, false}},
       {},
       {},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    // The steps of a case are posted before the single pump, so a press and its release may both
    // arrive before the first keyboard read.
    for (const Step& s : c.steps) NerimIOS_PostHardwareKey(s.vk, s.scan, s.down ? 1 : 0, s.repeat ? 1 : 0);
    ZibarPlatform_PumpEvents(0);
    EXPECT_EQ(Drain(), c.expected);
    EXPECT_EQ(VKeysDown(), c.vkeysAfter);
    ScanKeys();  // the read that takes the taps
    std::array<uint8_t, 256> expectedScan{};
    for (int scan : c.scanKeysHeld) expectedScan[static_cast<size_t>(scan)] = 0x80;
    EXPECT_EQ(ScanKeys(), expectedScan);
  }
}

// A game thread's frames as the engine runs them: the events pumped, the window messages handled (an
// edit line that Return's character opens and, open, sends and closes, asking for text while open),
// then the keyboard read once. Every change of a key reaches the reads in order; the keys typed into
// the line that no read took before Return closed it never reach them.
TEST_F(EventQueueTest, TheKeyboardReadsEveryChangeAndNotTheKeysTypedIntoTheText) {
  struct Key {
    int vk, scan;
    bool down;
  };
  // A key pressed and released within one frame, the case in which a plain table of current states
  // would show nothing to the next read.
  const auto tap = [](int vk, int scan) { return std::vector<Key>{{vk, scan, true}, {vk, scan, false}}; };
  const auto join = [](std::initializer_list<std::vector<Key>> parts) {
    std::vector<Key> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  struct Case {
    const char* name;
    bool lineOpen;
    std::vector<std::vector<Key>> frames;  // the keys posted before each frame
    std::vector<std::string> reads;        // the scan codes each frame's read gives down
    bool lineOpenAfter;
  };
  // In the first case M goes down, up and down before one frame. A table holds one state per key,
  // so the changes take three reads: 32, nothing, 32. When Return closes the line, the unread keys
  // typed before it are dropped, Return included. A letter that was already read as down must
  // still be seen going up, or it would stay pressed. When Return opens the line nothing is
  // dropped, so 1c and 23 show together.
  const Case kCases[] = {
      {"press, release, press of one key between two frames",
       false,
       {{{'M', 0x32, true}, {'M', 0x32, false}, {'M', 0x32, true}}, {}, {}, {{'M', 0x32, false}}},
       {"32", "", "32", ""},
       false},
      {"letters typed in the frame of the Return that sends the line",
       true,
       {join({tap('O', 0x18), tap('L', 0x26), tap('A', 0x1E), tap(13, 0x1C)}), {}},
       {"", ""},
       false},
      {"a letter still held when the line closes, let go later",
       true,
       {join({{{'O', 0x18, true}}, tap(13, 0x1C)}), {{'O', 0x18, false}}, {}},
       {"", "", ""},
       false},
      {"a letter read while the line is open, let go with the Return that closes it",
       true,
       {{{'O', 0x18, true}}, join({{{'O', 0x18, false}}, tap(13, 0x1C)}), {}},
       {"18", "", ""},
       false},
      {"the Return that opens the line and the first letter in one frame",
       false,
       {join({tap(13, 0x1C), tap('H', 0x23)}), {}},
       {"1c 23", ""},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    bool lineOpen = c.lineOpen;
    // Tells the platform whether text is being asked for. It has to follow ResetAll, and it must
    // agree with lineOpen before the first key is posted.
    ZibarPlatform_ShowKeyboard(lineOpen ? 1 : 0);
    std::vector<std::string> reads;
    for (const std::vector<Key>& frame : c.frames) {
      for (const Key& k : frame) NerimIOS_PostHardwareKey(k.vk, k.scan, k.down ? 1 : 0, 0);
      ZibarPlatform_PumpEvents(0);
      // Handled between the pump and the keyboard read, as in the engine. Closing the line is what
      // discards the typed keys, so a read made any earlier would still see them. The loop walks
      // over a list that Drain has already taken out, so the calls inside it do not disturb it.
      for (const Msg& m : Drain()) {
        // Only Return's character opens or closes the line. The key messages of Return carry the
        // same wParam and would flip it again if the message number were not checked.
        if (m.message != WM_CHAR || m.wParam != 13) continue;
        lineOpen = !lineOpen;
        ZibarPlatform_ShowKeyboard(lineOpen ? 1 : 0);
      }
      std::string down;
      const auto keys = ScanKeys();
      for (size_t scan = 0; scan < keys.size(); ++scan) {
        if (!keys[scan]) continue;
        char code[24];
        // Two hex digits per key with a space between keys, in ascending scan code order, so
        // Return and H read together give "1c 23".
        std::snprintf(code, sizeof code, "%s%02zx", down.empty() ? "" : " ", scan);
        down += code;
      }
      reads.push_back(down);
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(lineOpen, c.lineOpenAfter);
  }
}

TEST_F(EventQueueTest, RightButtonMovesTheCursorAndCarriesTheButtonFlags) {
  Attach(2000, 1000, 1280, 640);
  // Queued ahead of the button, so its message can be taken while the button is still held. Code
  // 0xA2 arrives as the neutral 17 and supplies the Control flag in the messages that follow.
  NerimIOS_PostHardwareKey(0xA2, 0x1D, 1, 0);  // left Ctrl held
  NerimIOS_PostRightButton(1, 1000.0f, 500.0f);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_KEYDOWN, 17, 0x001D0001}})) << "held until the cursor is read";
  int x = 0, y = 0;
  ZibarPlatform_GetMousePos(&x, &y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(640, 320));
  // Lets the right button through: it follows the same hold-back rule as the left one.
  ZibarPlatform_MarkCursorRead();
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, CursorLParam(640, 320)}}));
  EXPECT_TRUE(ZibarPlatform_IsVKeyDown(2));

  // The left button pressed meanwhile, then the right one let go elsewhere.
  NerimIOS_PostTouch(0, 3, 1000.0f, 500.0f);
  // Scaled by 0.64 to 320, 160. The right button's release still carries the left button's flag,
  // because that finger has not been lifted, but no longer its own.
  NerimIOS_PostRightButton(0, 500.0f, 250.0f);
  ZibarPlatform_PumpEvents(0);
  ZibarPlatform_MarkCursorRead();
  EXPECT_EQ(Drain(),
            (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, CursorLParam(640, 320)},
                              {WM_RBUTTONUP, MK_LBUTTON | MK_CONTROL, CursorLParam(320, 160)}}));
  EXPECT_FALSE(ZibarPlatform_IsVKeyDown(2));

  // A release whose press went with the focus posts nothing.
  NerimIOS_PostRightButton(1, 10.0f, 10.0f);
  // Losing the focus clears the pressed buttons and keys, so the release posted next finds no
  // press to end. The press handled before it keeps the flags it was built with, and its position
  // 10, 10 becomes 6, 6.
  NerimIOS_PostFocus(0);
  NerimIOS_PostRightButton(0, 10.0f, 10.0f);
  ZibarPlatform_PumpEvents(0);
  ZibarPlatform_MarkCursorRead();
  EXPECT_EQ(Drain(),
            (std::vector<Msg>{{WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, CursorLParam(6, 6)},
                              {WM_ACTIVATEAPP, 0, 0}}));
  EXPECT_TRUE(VKeysDown().empty());
}

TEST_F(EventQueueTest, WheelTurnsMoveTheCursorAndWaitForItsRead) {
  struct Case {
    const char* name;
    int delta;
    bool shift, leftButton;
    uint64_t wParam;
  };
  // The high word of wParam is the turn as a signed 16-bit number and the low word holds the
  // button and key flags. -120 is 0xFF88 in 16 bits. A turn of 40000 does not fit and becomes
  // 32767, 0x7FFF, while -40000 becomes -32768, 0x8000; simply cutting the bits off would reverse
  // the direction.
  const Case kCases[] = {
      {"a notch away", 120, false, false, 120ull << 16},
      {"a notch toward with Shift held", -120, true, false, 0xFF88ull << 16 | MK_SHIFT},
      {"two notches with the left button held", 240, false, true, 240ull << 16 | MK_LBUTTON},
      {"a turn beyond 16 bits is cut", 40000, false, false, 0x7FFFull << 16},
      {"and back", -40000, false, false, 0x8000ull << 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Attach(2000, 1000, 1280, 640);
    if (c.shift) NerimIOS_PostHardwareKey(0xA1, 0x36, 1, 0);
    if (c.leftButton) NerimIOS_PostTouch(0, 1, 0.0f, 0.0f);
    // Takes the setup's key and button messages out of the way, with a cursor read so that the
    // button is not held. What is drained after this belongs to the wheel alone.
    ZibarPlatform_PumpEvents(0);
    ZibarPlatform_MarkCursorRead();
    Drain();

    NerimIOS_PostWheel(c.delta, 1000.0f, 500.0f);
    ZibarPlatform_PumpEvents(0);
    EXPECT_TRUE(Drain().empty()) << "held until the cursor is read";
    // The wheel event moves the cursor to its own position, so the handler that reads the cursor
    // finds the place where the wheel was turned.
    int x = 0, y = 0;
    ZibarPlatform_GetMousePos(&x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(640, 320));
    ZibarPlatform_MarkCursorRead();
    EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_MOUSEWHEEL, c.wParam, CursorLParam(640, 320)}}));
  }
}

// ---- Focus, pause, quit --------------------------------------------------------------------

TEST_F(EventQueueTest, LosingFocusReleasesKeysAndTheMouse) {
  Attach(1000, 1000);
  // Button messages are not held in this test, so the drains show what was posted without a cursor
  // read in between.
  ZibarPlatform_SetHeldMessageTimeout(0);
  NerimIOS_PostFocus(1);
  NerimIOS_PostKey(65, 1);
  NerimIOS_PostKey(13, 1);
  NerimIOS_PostTouch(0, 4, 10.0f, 10.0f);
  ZibarPlatform_PumpEvents(0);
  // Code 1 is the left button, set by the finger. This is an ASSERT because the checks after the
  // focus loss would prove nothing if no key had been down.
  ASSERT_EQ(VKeysDown(), (std::vector<unsigned>{1, 13, 65}));
  Drain();

  NerimIOS_PostFocus(0);
  ZibarPlatform_PumpEvents(0);
  // The keys and the button are released in the tables without messages of their own: no WM_KEYUP
  // and no WM_LBUTTONUP is expected, just the loss of the focus.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_ACTIVATEAPP, 0, 0}}));
  EXPECT_TRUE(VKeysDown().empty());
  EXPECT_EQ(ScanKeys(), (std::array<uint8_t, 256>{}));
  EXPECT_EQ(ZibarInput_GetTouchCount(), 0);

  // The pointer is free: the lift of the old finger posts nothing, a new finger clicks.
  NerimIOS_PostTouch(2, 4, 10.0f, 10.0f);
  NerimIOS_PostTouch(0, 5, 20.0f, 20.0f);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_LBUTTONDOWN, MK_LBUTTON, CursorLParam(20, 20)}}));
}

TEST_F(EventQueueTest, FocusGainedAndPause) {
  NerimIOS_PostFocus(1);
  NerimIOS_PostPause(1);
  NerimIOS_PostPause(0);
  // A non-zero value other than 1 counts as a pause too. Pausing posts no window message; its
  // effect is the call to the sound functions.
  NerimIOS_PostPause(2);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_ACTIVATEAPP, 1, 0}}));
  std::vector<std::string> sound;
  // Keeps the calls whose name starts with the prefix, since rfind from position 0 can match only
  // at the very start.
  for (const auto& call : UpcallFakes::Calls())
    if (call.name.rfind("ZibarMss_", 0) == 0) sound.push_back(call.name);
  EXPECT_EQ(sound, (std::vector<std::string>{"ZibarMss_Suspend", "ZibarMss_Resume", "ZibarMss_Suspend"}));
}

TEST_F(EventQueueTest, QuitRequestsDestroyAndPostsWmQuit) {
  EXPECT_FALSE(ZibarPlatform_IsDestroyRequested());
  NerimIOS_PostQuit();
  EXPECT_FALSE(ZibarPlatform_IsDestroyRequested()) << "only the game thread acts on it";
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(ZibarPlatform_IsDestroyRequested());
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_QUIT, 0, 0}}));

  // Waits no longer block once a destroy was requested.
  ZibarPlatform_PumpEvents(-1);
  // If a requested destroy did not end the waits, these calls would block, the first one without
  // limit. Init would likewise wait for a window that never comes. The test passes by getting to
  // its last line.
  ZibarPlatform_PumpEvents(kNeverMs);
  ZibarPlatform_Init();
  EXPECT_TRUE(ZibarPlatform_IsDestroyRequested());
}

// ---- Window, size and geometry ---------------------------------------------------------------

TEST_F(EventQueueTest, WindowAndWindowLostCallTheCallbackAndPostSizes) {
  ZibarPlatform_SetWindowCallback(&CallbackLog::Record);
  NerimIOS_PostWindowLost(0);  // no window yet: no callback
  ZibarPlatform_PumpEvents(0);
  // WM_SIZE with wParam 1 means minimised and carries no size. It is posted even though there was
  // no window to lose.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 1, 0}}));
  EXPECT_TRUE(CallbackLog::Calls().empty());
  // Drops the line logged when PostWindowLost(0) timed out, so that the next comparison sees the
  // window's line alone.
  log_.Clear();

  NerimIOS_PostWindow(kLayer, 2000, 1000);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(ZibarPlatform_GetWindow(), kLayer);
  // The height is in the high word and the width in the low word. Without a render size the
  // screen's own size is reported.
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 0, (1000 << 16) | 2000}}));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"ZibarMobil: pencere 2000x1000 (cizim 0x0)"}));
  EXPECT_EQ(ZibarPlatform_GetWidth(), 2000);
  EXPECT_EQ(ZibarPlatform_GetHeight(), 1000);

  // From here on width and height mean the render size, while the screen calls keep giving the
  // size of the view. Code that works on touch positions needs the second pair.
  ZibarPlatform_SetRenderSize(1280, 640);
  EXPECT_EQ(ZibarPlatform_GetWidth(), 1280);
  EXPECT_EQ(ZibarPlatform_GetHeight(), 640);
  EXPECT_EQ(ZibarPlatform_GetScreenWidth(), 2000);
  EXPECT_EQ(ZibarPlatform_GetScreenHeight(), 1000);

  NerimIOS_PostWindowLost(0);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(ZibarPlatform_GetWindow(), nullptr);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 1, 0}}));

  // Back from the background: the same layer again, the engine's size in WM_SIZE.
  log_.Clear();
  NerimIOS_PostWindow(kLayer, 2000, 1000);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 0, (640 << 16) | 1280}}));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"ZibarMobil: pencere 2000x1000 (cizim 1280x640)"}));

  // The loss before the first window is missing from the list, so each detach that the callback
  // sees belongs to an earlier attach.
  EXPECT_EQ(CallbackLog::Calls(),
            (std::vector<std::pair<void*, int>>{{kLayer, 1}, {kLayer, 0}, {kLayer, 1}}));
}

TEST_F(EventQueueTest, WindowCallbackSeesTheWindowBeforeTheSizeMessage) {
  // Static, because the callback must be a function pointer and its lambda therefore cannot
  // capture. It is cleared by hand as it outlives the test body.
  static std::vector<Msg> seenInCallback;
  seenInCallback.clear();
  ZibarPlatform_SetWindowCallback([](void* window, int attached) {
    // Holds for the detach call as well: the window is still set while the callback runs and is
    // cleared afterwards, so the callback can still use it to let go of the surface.
    EXPECT_EQ(ZibarPlatform_GetWindow(), window);
    // Draining in here takes out whatever was posted too early. A WM_SIZE queued before the
    // callback would end up in this list and be missing from the one below.
    if (attached) seenInCallback = Drain();
  });
  NerimIOS_PostWindow(kLayer, 640, 480);
  NerimIOS_PostWindowLost(0);
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(seenInCallback.empty()) << "WM_SIZE comes after the device has its surface";
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 0, (480 << 16) | 640}, {WM_SIZE, 1, 0}}));
}

TEST_F(EventQueueTest, ResizeToTheSameSizePostsNothing) {
  Attach(2000, 1000, 1280, 640);
  // Attaching the window and setting the render size already made calls of this name. They are
  // removed so that the next check counts only what the resize causes.
  UpcallFakes::Clear();
  NerimIOS_PostResize(2000, 1000);
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(UpcallFakes::Calls("IOSBridge_SetRenderSize").empty());

  // The view is turned to 1000x2000. WM_SIZE still reports the render size, 1280x640, but 1280 is
  // now wider than the screen, so the size of the drawable has to be set again.
  NerimIOS_PostResize(1000, 2000);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Drain(), (std::vector<Msg>{{WM_SIZE, 0, (640 << 16) | 1280}}));
  EXPECT_EQ(ZibarPlatform_GetScreenWidth(), 1000);
  EXPECT_EQ(ZibarPlatform_GetScreenHeight(), 2000);
  EXPECT_EQ(CallArgs("IOSBridge_SetRenderSize"), (std::vector<std::string>{"1280,640"}))
      << "render wider than the new screen: drawable at render size";

  // Without a window the size is kept but nothing is posted or applied.
  NerimIOS_PostWindowLost(0);
  ZibarPlatform_PumpEvents(0);
  Drain();
  UpcallFakes::Clear();
  NerimIOS_PostResize(800, 600);
  ZibarPlatform_PumpEvents(0);
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(UpcallFakes::Calls("IOSBridge_SetRenderSize").empty());
  EXPECT_EQ(ZibarPlatform_GetScreenWidth(), 800);
}

TEST_F(EventQueueTest, GeometryFollowsTheHiresFile) {
  struct Case {
    const char* name;
    std::optional<std::string> hires;  // contents of "nerim-ui-hires.cfg", none when missing
    int screenW, screenH, renderW, renderH;
    std::string expected;  // last IOSBridge_SetRenderSize
  };
  // "0,0" asks for the native layer, other values for a drawable of that size. If the render size
  // equals the screen or lacks a dimension, it is "0,0" whatever the file says. If it reaches the
  // screen in width or height, it is used as it is: 1000x1170 on 2532x1170 counts, since 1170
  // reaches 1170. The file decides only when the render size is smaller both ways, and there just
  // the number 0 selects the render size.
  const Case kCases[] = {
      {"no file keeps the native layer", std::nullopt, 2532, 1170, 1558, 720, "0,0"},
      {"0 scales the render size up", "0", 2532, 1170, 1558, 720, "1558,720"},
      {"1 keeps the native layer", "1\n", 2532, 1170, 1558, 720, "0,0"},
      {"no number counts as 1", "sim", 2532, 1170, 1558, 720, "0,0"},
      {"empty file counts as 1", "", 2532, 1170, 1558, 720, "0,0"},
      {"any other number counts as 1", "  7", 2532, 1170, 1558, 720, "0,0"},
      {"render larger than the screen", std::nullopt, 2532, 1170, 2560, 1440, "2560,1440"},
      {"render wider only", "1", 2532, 1170, 2600, 720, "2600,720"},
      {"render as tall as the screen", std::nullopt, 2532, 1170, 1000, 1170, "1000,1170"},
      {"render equal to the screen", "0", 2532, 1170, 2532, 1170, "0,0"},
      {"render without a height", "0", 2532, 1170, 1558, 0, "0,0"},
  };
  // Declared before cwd, so it is destroyed after it, and the process is no longer inside the
  // directory when that goes away.
  TempDir dir;
  ScopedCwd cwd(dir.path());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    // The directory is shared by the cases and ResetAll does not touch files, so the previous
    // case's file has to go before the case without one can mean anything.
    std::remove("nerim-ui-hires.cfg");
    if (c.hires) dir.write("nerim-ui-hires.cfg", *c.hires);
    Attach(c.screenW, c.screenH);
    ZibarPlatform_SetRenderSize(c.renderW, c.renderH);
    std::vector<std::string> calls = CallArgs("IOSBridge_SetRenderSize");
    // Stops the test before back() would be called on an empty list. Only the last call counts, as
    // attaching the window may have made one of its own.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.expected);
  }
}

TEST_F(EventQueueTest, RenderSizeAppliesOnlyWithAWindowAndOnlyWhenChanged) {
  // An empty working directory guarantees that there is no hires file, which is what makes "0,0"
  // the expected answer below.
  TempDir dir;
  ScopedCwd cwd(dir.path());
  ZibarPlatform_SetRenderSize(1558, 720);
  EXPECT_TRUE(UpcallFakes::Calls("IOSBridge_SetRenderSize").empty()) << "no window yet";
  EXPECT_EQ(ZibarPlatform_GetWidth(), 1558);

  NerimIOS_PostWindow(kLayer, 2532, 1170);  // the window applies the stored render size
  ZibarPlatform_PumpEvents(0);
  ZibarPlatform_SetRenderSize(1558, 720);
  ZibarPlatform_SetRenderSize(1558, 721);
  // Two calls: one from the window applying the stored size, one from the change to 721. Setting
  // 720 a second time changes nothing and makes none.
  EXPECT_EQ(CallArgs("IOSBridge_SetRenderSize"), (std::vector<std::string>{"0,0", "0,0"}));
}

// ---- Requests forwarded to the app shell ------------------------------------------------------

TEST_F(EventQueueTest, ShowKeyboardTellsTheShellOnlyAboutChanges) {
  // Non-zero values count as "show", negative ones included. 5 opens, 1 is no change, 0 closes,
  // the second 0 is no change, -3 opens and the last 1 is no change, which leaves three calls.
  for (int show : {5, 1, 0, 0, -3, 1}) ZibarPlatform_ShowKeyboard(show);
  EXPECT_EQ(CallArgs("IOSBridge_ShowKeyboard"), (std::vector<std::string>{"1", "0", "1"}));
}

TEST_F(EventQueueTest, ClipboardText) {
  struct Case {
    const char* name;
    std::string clipboard;
    bool failing;
    std::string expected;
  };
  // The buffer has 65536 bytes and one is needed for the terminating zero, so 70000 characters are
  // cut to 65535. The byte 0xFC has to pass through unchanged, and a failing bridge must give an
  // empty text instead of what the buffer held before.
  const Case kCases[] = {
      {"plain text", "merhaba d\xFCnya", false, "merhaba d\xFCnya"},
      {"the bridge fails", "ignored", true, ""},
      {"longer than the buffer is cut", std::string(70000, 'x'), false, std::string(65535, 'x')},
      {"empty", "", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarPlatform_GetClipboardText();  // an earlier text must not leak into this one
    UpcallFakes::Clear();
    UpcallFakes::SetClipboard(c.clipboard, c.failing);
    EXPECT_EQ(std::string(ZibarPlatform_GetClipboardText()), c.expected);
    EXPECT_EQ(CallArgs("IOSBridge_GetClipboard"), (std::vector<std::string>{"65536"}));
    // Read by the next case's first GetClipboardText call, which leaves it in the buffer. A case
    // that failed to overwrite the buffer would then return this text.
    UpcallFakes::SetClipboard("previous text");
  }
}

TEST_F(EventQueueTest, SmallForwards) {
  ZibarPlatform_OpenURL(nullptr);
  ZibarPlatform_OpenURL("https://example.invalid/a?b=c");
  ZibarPlatform_Vibrate(42);
  ZibarPlatform_ShowMessage("Erro", "Falha ao ler");
  ZibarPlatform_ShowMessage(nullptr, nullptr);
  std::vector<std::string> calls;
  for (const auto& call : UpcallFakes::Calls()) calls.push_back(call.name + "(" + call.args + ")");
  // The null URL is missing because it is not forwarded at all, whereas null message texts are
  // forwarded as empty ones.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "IOSBridge_OpenURL(https://example.invalid/a?b=c)", "IOSBridge_Vibrate()",
                       "IOSBridge_ShowMessage(Erro|Falha ao ler)", "IOSBridge_ShowMessage(|)"}));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"ZibarMobil: [Erro] Falha ao ler", "ZibarMobil: [] "}));

  EXPECT_STREQ(ZibarPlatform_GetDataPath(), "");
  NerimIOS_SetDataPath("/var/dados");
  EXPECT_STREQ(ZibarPlatform_GetDataPath(), "/var/dados");
  NerimIOS_SetDataPath(nullptr);
  EXPECT_STREQ(ZibarPlatform_GetDataPath(), "");

  // The position is stored as given, without limiting it to the screen or to the 16 bits that a
  // mouse message has for each axis.
  ZibarPlatform_SetMousePos(-5, 123456);
  int x = 0, y = 0;
  ZibarPlatform_GetMousePos(&x, &y);
  EXPECT_EQ(x, -5);
  EXPECT_EQ(y, 123456);
}

// The levels are visible only in the game log file, written in a child process.
TEST_F(EventQueueTest, LogLinesHaveTheirLevels) {
  TempDir dir;
  bool ok = false;
  const std::string log = nerim::test::RunWithGameLog(
      dir.path(),
      [] {
        ZibarPlatform_ShowMessage("Aviso", "texto");
        // Nobody pumps in the child, so the loss cannot be confirmed, and a limit of 0 makes it
        // log the time-out without waiting.
        NerimIOS_PostWindowLost(0);  // no game thread: times out at once
      },
      &ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> lines;
  for (const auto& line : nerim::test::ParseGameLog(log))
    lines.push_back(std::string(1, line.level) + "/" + line.tag + ": " + line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "W/ZibarMobil: [Aviso] texto",
                       "I/ZibarMobil: pencere: thread do jogo nao largou a superficie em 0 ms"}));
}

// ---- Pumping -------------------------------------------------------------------------------

TEST_F(EventQueueTest, PumpWithoutEventsLeavesTheDoneTicket) {
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), 0u);
  NerimIOS_PostFocus(1);
  NerimIOS_PostPause(1);
  // A key code outside the key table is still an event with a ticket of its own, hence 3 below.
  NerimIOS_PostKey(999, 1);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), 3u);
  ZibarPlatform_PumpEvents(0);
  // A pump that waits and then runs out of time must leave the ticket as it is, just like one that
  // does not wait.
  ZibarPlatform_PumpEvents(1);
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), 3u);

  NerimIOS_PostFocus(1);
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), 3u) << "posted but not yet handled";
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), 4u);
}

TEST_F(EventQueueTest, InitHandlesEarlyEventsAndWaitsForTheWindow) {
  NerimIOS_PostFocus(1);  // the app's first activation, before the game thread exists
  UiDriver driver;
  // The driver plays the UI thread while this thread sits in Init. The key comes before the
  // window, so Init has to handle it and go on waiting.
  driver.Start({UiDriver::Key(65, true), UiDriver::Window(kLayer, 1024, 768)});
  ZibarPlatform_Init();
  driver.Join();
  EXPECT_EQ(ZibarPlatform_GetWindow(), kLayer);
  ZibarPlatform_PumpEvents(0);
  // The messages keep the order of posting: the focus from before Init, the key, then the window's
  // size.
  EXPECT_EQ(Drain(), (std::vector<Msg>{
                         {WM_ACTIVATEAPP, 1, 0}, {WM_KEYDOWN, 65, 1}, {WM_SIZE, 0, (768 << 16) | 1024}}));
}

TEST_F(EventQueueTest, InitReturnsWhenQuitComesBeforeAnyWindow) {
  UiDriver driver;
  driver.Start({UiDriver::Focus(true), UiDriver::Quit()});
  // There will never be a window here. Init returns because handling the quit requests the
  // destroy, and that ends its wait.
  ZibarPlatform_Init();
  driver.Join();
  EXPECT_TRUE(ZibarPlatform_IsDestroyRequested());
  EXPECT_EQ(ZibarPlatform_GetWindow(), nullptr);
}

// ---- Threads -------------------------------------------------------------------------------

// Runs body on a "game thread"; fails (and unblocks it with a quit) when it does not end in time.
void RunGameThread(const std::function<void()>& body, std::function<void()> whileRunning) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  // The captures by reference hold because the thread is joined before this function returns. The
  // join also makes results written by body visible to the caller.
  std::thread game([&] {
    body();
    finished.set_value();
  });
  // Runs on the test thread at the same time as body, in the role of the UI thread.
  whileRunning();
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the game thread did not finish";
    // A body blocked in an unlimited pump would keep the join below from ever returning. The quit
    // ends such waits, so the run goes on with the failure recorded.
    NerimIOS_PostQuit();
  }
  game.join();
}

TEST_F(EventQueueTest, ProducersAndGameThreadHandleEveryEventOnceInOrder) {
  constexpr int kProducers = 4;
  // Must stay below 0x10000, or the sequence number would run over into the producer part of the
  // code.
  constexpr int kPerProducer = 2000;
  // Codes above 255 encode producer and sequence; they post a bare WM_KEYDOWN each.
  auto code = [](int producer, int i) { return 0x10000 * (producer + 1) + i; };

  std::vector<std::vector<int>> seen(kProducers);
  int others = 0;
  bool sawQuit = false;
  RunGameThread(
      [&] {
        while (!sawQuit) {
          ZibarPlatform_PumpEvents(-1);
          for (const Msg& m : Drain()) {
            if (m.message == WM_QUIT) {
              sawQuit = true;
            } else if (m.message == WM_KEYDOWN && m.lParam == 1 && m.wParam >= 0x10000) {
              // Reverses the encoding: 0x20005 / 0x10000 - 1 = 1 is the producer and the
              // remainder, 5, is the sequence number.
              const int producer = static_cast<int>(m.wParam / 0x10000) - 1;
              seen[producer].push_back(static_cast<int>(m.wParam % 0x10000));
            } else {
              ++others;
            }
          }
        }
      },
      [&] {
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
          producers.emplace_back([p, &code] {
            for (int i = 0; i < kPerProducer; ++i) NerimIOS_PostKey(code(p, i), 1);
          });
        }
        for (auto& t : producers) t.join();
        // Posted after the producers have been joined, so the quit is the last event and the game
        // thread cannot stop with keys still unposted.
        NerimIOS_PostQuit();
      });

  std::vector<int> inOrder(kPerProducer);
  for (int i = 0; i < kPerProducer; ++i) inOrder[i] = i;
  for (int p = 0; p < kProducers; ++p) {
    SCOPED_TRACE(p);
    // A lost, doubled or swapped event breaks this equality. How the four producers interleave is
    // left open, since the scheduler decides that.
    EXPECT_EQ(seen[p], inOrder);
  }
  EXPECT_EQ(others, 0);
  // 4 * 2000 keys and the quit make 8001 handled events.
  EXPECT_EQ(ZibarPlatform_GetTicketDone(), static_cast<uint64_t>(kProducers * kPerProducer + 1));
}

TEST_F(EventQueueTest, WindowLostReturnsOnceTheGameThreadLetGoOfTheSurface) {
  ZibarPlatform_SetWindowCallback(&CallbackLog::Record);
  Attach(800, 600);
  std::vector<std::pair<void*, int>> callsWhenReturned;
  RunGameThread(
      [] {
        while (ZibarPlatform_GetWindow()) ZibarPlatform_PumpEvents(-1);
      },
      [&] {
        // Waits until the game thread has handled the loss. The log is copied directly afterwards,
        // so the detach must already be in it when the call returns; finding it there later would
        // not be enough.
        NerimIOS_PostWindowLost(kNeverMs);
        callsWhenReturned = CallbackLog::Calls();
      });
  EXPECT_EQ(callsWhenReturned, (std::vector<std::pair<void*, int>>{{kLayer, 1}, {kLayer, 0}}));
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find("nao largou"), std::string::npos) << line;
}

TEST_F(EventQueueTest, WindowLostGivesUpAfterItsTimeOutWhenTheGameThreadIsBusy) {
  // The callback cannot capture, so it reaches the two gates of this test through static pointers
  // that are set before the callback is installed.
  static Gate* inCallback;
  static Gate* release;
  Gate entered, go;
  inCallback = &entered;
  release = &go;
  ZibarPlatform_SetWindowCallback([](void* window, int attached) {
    CallbackLog::Record(window, attached);
    if (attached) {
      inCallback->Open();
      // Keeps the game thread inside the attach call, where it cannot get to the next event. That
      // is the busy state this test needs.
      release->Wait();
    }
  });
  NerimIOS_PostWindow(kLayer, 800, 600);

  std::vector<std::pair<void*, int>> callsWhenReturned;
  RunGameThread(
      [] {
        ZibarPlatform_PumpEvents(-1);  // the window: blocks in the callback until released
        while (ZibarPlatform_GetWindow()) ZibarPlatform_PumpEvents(-1);
      },
      [&] {
        // Without this wait the loss could be posted before the game thread has entered the
        // callback, and both events might be handled within the 20 ms.
        EXPECT_TRUE(entered.Wait());
        NerimIOS_PostWindowLost(20);
        callsWhenReturned = CallbackLog::Calls();
        // Opened only after the log was copied, so the copy cannot contain the detach. From here
        // the game thread finishes the attach and finds the loss still queued.
        go.Open();
      });
  EXPECT_EQ(callsWhenReturned, (std::vector<std::pair<void*, int>>{{kLayer, 1}}));
  EXPECT_EQ(LogLines().back(), "ZibarMobil: pencere: thread do jogo nao largou a superficie em 20 ms");
  EXPECT_EQ(CallbackLog::Calls(), (std::vector<std::pair<void*, int>>{{kLayer, 1}, {kLayer, 0}}))
      << "the game thread still lets go later";
}

TEST_F(EventQueueTest, BlockingPumpWakesForAPostAndForAQuit) {
  struct Case {
    const char* name;
    void (*post)();
    std::vector<Msg> expected;
  };
  const Case kCases[] = {
      {"a key", [] { NerimIOS_PostKey(65, 1); }, {{WM_KEYDOWN, 65, 1}}},
      {"a quit", [] { NerimIOS_PostQuit(); }, {{WM_QUIT, 0, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    Gate waiting;
    std::vector<Msg> got;
    RunGameThread(
        [&] {
          // Opened just before the pump, so the post may arrive shortly before the wait begins or
          // during it. The pump has to return in both cases.
          waiting.Open();
          ZibarPlatform_PumpEvents(-1);
          got = Drain();
        },
        [&] {
          // A failed ASSERT leaves only this lambda. Nothing is posted then, and RunGameThread's
          // own time-out ends the blocked pump with a quit.
          ASSERT_TRUE(waiting.Wait());
          c.post();
        });
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
