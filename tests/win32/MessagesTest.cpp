// The message loop over the platform queue (PeekMessageA, GetMessageA, dispatching, the sticky
// quit), key state, the emulated cursor, message boxes and the clipboard.
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "UiDriver.h"
#include "UserTestSupport.h"

namespace {

using nerim::test::CallArgs;
using nerim::test::Gate;
using nerim::test::kLayer;
using nerim::test::MessagesOf;
using nerim::test::ProcCall;
using nerim::test::ProcCalls;
using nerim::test::ProcHook;
using nerim::test::UiDriver;
using nerim::test::UpcallFakes;

using MessagesTest = nerim::test::UserTest;

// ---- PeekMessageA --------------------------------------------------------------------------

TEST_F(MessagesTest, PeekPumpsEventsAndAddressesEveryMessageToTheMainWindow) {
  // Messages are addressed to the window created first. The second exists to show that naming it
  // in the peek changes nothing. Each creation calls the procedure once, which accounts for the
  // two calls counted at the end.
  HWND main = CreateRecordingWindow("main", 100, 50, 640, 480);
  HWND other = CreateRecordingWindow("other", 0, 0, 10, 10);
  ZibarPlatform_SetMousePos(33, 44);
  NerimIOS_PostKey('A', 1);  // the posting side; the peek pumps it

  // The message time must lie between two tick counts taken around the peek.
  const DWORD before = GetTickCount();
  MSG msg{};
  // No filtering: the window and the range are ignored.
  ASSERT_TRUE(PeekMessageA(&msg, other, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));
  const DWORD after = GetTickCount();
  EXPECT_EQ(msg.hwnd, main);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(msg.lParam, 1);
  EXPECT_GE(msg.time, before);
  EXPECT_LE(msg.time, after);
  EXPECT_EQ(msg.pt.x, 33) << "the cursor without the window origin";
  EXPECT_EQ(msg.pt.y, 44);

  MSG again{};
  ASSERT_TRUE(PeekMessageA(&again, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD));
  EXPECT_EQ(again.message, static_cast<UINT>(WM_KEYDOWN)) << "not removed";
  // Key down of 'A' queues no WM_CHAR, so removing this one message empties the queue.
  ASSERT_TRUE(PeekMessageA(&again, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(again.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_FALSE(PeekMessageA(&again, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(ProcCalls().size() == 2u) << "peeking calls no procedure";
}

TEST_F(MessagesTest, PeekWithoutAWindowLeavesTheMessageUnaddressed) {
  // Escape queues two messages, WM_KEYDOWN and then WM_CHAR. The second is the one taken by the
  // peek with a null record.
  NerimIOS_PostKey(VK_ESCAPE, 1);
  MSG msg{};
  // A stale value that the peek has to overwrite with null, as no window exists.
  msg.hwnd = reinterpret_cast<HWND>(0x55);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  ASSERT_TRUE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE)) << "a null record still takes the message";
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_CHAR of escape was taken";
}

TEST_F(MessagesTest, RemovedQuitIsSeenForEverWithoutPumping) {
  struct Case {
    const char* name;
    int code;
    bool nullRecord;  // the quit is removed by a peek without a record
  };
  const Case kCases[] = {
      {"zero", 0, false},
      {"seven", 7, false},
      {"minus one", -1, false},
      {"lowest", INT_MIN, false},
      {"removed without a record", 42, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A removed quit stays in force, so without both resets every later case would see the code of
    // the first one.
    ZibarUser_Reset();
    ZibarPlatform_Reset();
    HWND main = CreateRecordingWindow("main", 5, 5, 10, 10);
    // Not at the origin, so the zero points expected further down cannot simply be the current
    // cursor.
    ZibarPlatform_SetMousePos(3, 4);
    PostQuitMessage(c.code);

    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.hwnd, main) << "the quit in the queue is an ordinary message";
    // When the record is null, msg keeps the copy made by the peek above, and the next check reads
    // the code from there.
    ASSERT_TRUE(PeekMessageA(c.nullRecord ? nullptr : &msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<int>(msg.wParam), c.code);
    const WPARAM firstWParam = msg.wParam;

    // Events posted now are never pumped: the loop only sees the quit.
    NerimIOS_PostKey('B', 1);
    // Noted after the key is posted. The count staying the same to the end shows that the loop
    // finished no event after the quit.
    const uint64_t ticketDone = ZibarPlatform_GetTicketDone();
    for (int i = 0; i < 3; ++i) {
      MSG later;
      // Filled with junk so that each zero expected below must have been written by the call.
      std::memset(&later, 0x5A, sizeof later);
      // The first pass only looks and the others remove; both give the same quit, and removing it
      // never uses it up.
      ASSERT_TRUE(PeekMessageA(&later, nullptr, 0, 0, i == 0 ? PM_NOREMOVE : PM_REMOVE));
      EXPECT_EQ(later.message, static_cast<UINT>(WM_QUIT));
      EXPECT_EQ(later.wParam, firstWParam);
      EXPECT_EQ(static_cast<int>(later.wParam), c.code);
      EXPECT_EQ(later.hwnd, nullptr);
      EXPECT_EQ(later.lParam, 0);
      EXPECT_EQ(later.time, 0u);
      EXPECT_EQ(later.pt.x, 0);
      EXPECT_EQ(later.pt.y, 0);
    }
    EXPECT_TRUE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    MSG got{};
    EXPECT_FALSE(GetMessageA(&got, nullptr, 0, 0));
    EXPECT_EQ(got.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(ZibarPlatform_GetTicketDone(), ticketDone);
    // Key state changes when an event is pumped, so 'B' still counts as up although it was posted.
    EXPECT_FALSE(ZibarPlatform_IsVKeyDown('B'));
  }
}

TEST_F(MessagesTest, QuitEventOfTheAppEndsTheLoopWithCodeZero) {
  CreateRecordingWindow("main", 0, 0, 10, 10);
  // This quit comes in as a platform event, not through PostQuitMessage. GetMessageA has to pump
  // it, and pumping also sets the destroy request.
  NerimIOS_PostQuit();
  MSG msg{};
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_TRUE(ZibarPlatform_IsDestroyRequested());
}

// ---- GetMessageA with the UI thread --------------------------------------------------------

// The loop of a desktop program: GetMessageA until it returns FALSE, each message translated and
// dispatched. Returns the messages GetMessageA handed out (without the quit).
std::vector<MSG> RunMessageLoop(MSG* last) {
  std::vector<MSG> got;
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    got.push_back(msg);
    // Translation does nothing and answers FALSE, because the platform queues WM_CHAR messages
    // itself.
    EXPECT_FALSE(TranslateMessage(&msg));
    DispatchMessageA(&msg);
  }
  *last = msg;
  return got;
}

TEST_F(MessagesTest, GetMessageWaitsForTheUiThreadUntilQuit) {
  HWND main = CreateRecordingWindow("main", 0, 0, 1280, 720);
  UiDriver ui;
  // The steps run on the UI thread while this one sits in the message loop. The quit comes last
  // because it is what lets the loop return.
  ui.Start({UiDriver::Window(kLayer, 1280, 720), UiDriver::Key(VK_F1, true), UiDriver::Key(VK_F1, false),
            UiDriver::Text(u"a"), UiDriver::Focus(false), UiDriver::Quit()});
  MSG last{};
  const std::vector<MSG> got = RunMessageLoop(&last);
  ui.Join();

  EXPECT_EQ(last.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(last.wParam, 0u);
  struct Expected {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // One message per step, in posting order. In the key-up lParam the two top bits say that the key
  // was down and is now released, and the low 1 is the repeat count. Text gives WM_CHAR alone,
  // without key messages around it.
  const Expected kExpected[] = {
      {WM_SIZE, 0, MAKELPARAM(1280, 720)},
      {WM_KEYDOWN, VK_F1, 1},
      {WM_KEYUP, VK_F1, 0xC0000001},
      {WM_CHAR, 'a', 1},
      {WM_ACTIVATEAPP, 0, 0},
  };
  ASSERT_EQ(got.size(), std::size(kExpected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].hwnd, main);
    EXPECT_EQ(got[i].message, kExpected[i].message);
    EXPECT_EQ(got[i].wParam, kExpected[i].wParam);
    EXPECT_EQ(got[i].lParam, kExpected[i].lParam);
  }
  // One entry more than the loop handed out: WM_CREATE goes straight to the procedure during
  // creation and never passes through GetMessageA.
  EXPECT_EQ(MessagesOf(main),
            (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_ACTIVATEAPP}));
}

// The game learns where a touch is only by reading the cursor: the button message waits for that
// read, and the read through GetCursorPos releases it.
TEST_F(MessagesTest, ReadingTheCursorReleasesTheHeldButtonInAGetMessageLoop) {
  HWND main = CreateRecordingWindow("main", 100, 50, 0, 0);
  ASSERT_TRUE(SetWindowPos(main, nullptr, 100, 50, 1280, 640, 0));  // render 1280 by 640
  // The gates order the two threads: inProc says the game thread is inside WM_SIZE, posted says
  // the whole batch is queued, and sawUp says the button release reached the procedure.
  Gate inProc, posted, sawUp;
  std::atomic<bool> upBeforeQuit{false};
  std::vector<POINT> cursorReads;
  // Installed after the window has been created and sized, so cursorReads gets one entry for each
  // message of the loop and nothing from the set-up.
  ProcHook() = [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    POINT p{};
    // This read lets the next held button message through. Without it, the loop would stall in
    // front of WM_LBUTTONDOWN.
    GetCursorPos(&p);  // each message is one step of the game
    cursorReads.push_back(p);
    // Only the first WM_SIZE blocks; once the gate is open, a later one passes straight through.
    if (message == WM_SIZE && !inProc.IsOpen()) {
      // Hold the game thread so that the whole batch is pumped at once.
      inProc.Open();
      EXPECT_TRUE(posted.Wait());
    }
    if (message == WM_LBUTTONUP) sawUp.Open();
    return 0;
  };
  ProcCalls().clear();
  UiDriver ui;
  ui.Start({UiDriver::Window(kLayer, 2000, 1000), UiDriver::WaitGate(inProc), UiDriver::Key(VK_SHIFT, true),
            UiDriver::Touch(0, 1, 1000.0f, 500.0f), UiDriver::Touch(2, 1, 500.0f, 250.0f),
            UiDriver::OpenGate(posted), [&] {
              // The quit is posted only after the button release was seen, so the quit cannot be
              // what freed the button messages. If they stay stuck, Wait gives false and the test
              // fails instead of hanging.
              upBeforeQuit = sawUp.Wait();
              NerimIOS_PostQuit();
            }});
  MSG last{};
  const std::vector<MSG> got = RunMessageLoop(&last);
  ui.Join();

  EXPECT_TRUE(upBeforeQuit) << "the button messages came without the quit's help";
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
  // While the button goes down its own flag is set beside shift; on release only shift is left.
  EXPECT_EQ(got[2].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_SHIFT));
  // The view of 2000 by 1000 is scaled to 1280 by 640, a factor of 0.64, so the touch at 1000, 500
  // lands on 640, 320 and the release at 500, 250 on 320, 160.
  EXPECT_EQ(got[2].lParam, MAKELPARAM(640, 320)) << "render pixels";
  EXPECT_EQ(got[3].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got[3].wParam, static_cast<WPARAM>(MK_SHIFT));
  EXPECT_EQ(got[3].lParam, MAKELPARAM(320, 160));
  EXPECT_EQ(got[3].pt.x, 320) << "the message point has no window origin";
  EXPECT_EQ(got[3].pt.y, 160);
  ASSERT_EQ(cursorReads.size(), 4u);
  // 320 + 100 gives 420 and 160 + 50 gives 210.
  EXPECT_EQ(cursorReads[3].x, 420) << "GetCursorPos adds the window origin";
  EXPECT_EQ(cursorReads[3].y, 210);
}

TEST_F(MessagesTest, HeldButtonWaitsForACursorReadInAPeekLoop) {
  AttachView(2000, 1000);
  HWND main = CreateRecordingWindow("main", 0, 0, 0, 0);
  ASSERT_TRUE(SetWindowPos(main, nullptr, -10, 20, 1280, 640, 0));
  NerimIOS_PostTouch(0, 7, 1000.0f, 500.0f);
  NerimIOS_PostKey('Z', 1);  // behind the button: waits with it
  MSG msg{};
  // The touch has been pumped but its message is held back, and the key behind it may not overtake
  // it, so the peek finds nothing.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0) << "the button is down although its message waits";
  // A null pointer makes the read fail, and a failed read must not release the button.
  EXPECT_FALSE(GetCursorPos(nullptr));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "a failed read counts nothing";

  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  // The touch is at 640, 320 in render pixels, and the origin -10, 20 makes that 630, 340.
  EXPECT_EQ(p.x, 630);
  EXPECT_EQ(p.y, 340);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(msg.lParam, MAKELPARAM(640, 320));
  EXPECT_EQ(msg.pt.x, 640);
  EXPECT_EQ(msg.pt.y, 320);
  // With the button message gone, the key that waited behind it follows without another cursor
  // read.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
}

// ---- Dispatching ---------------------------------------------------------------------------

TEST_F(MessagesTest, DispatchAndSendGoToTheListedWindowElseTheMainWindow) {
  HWND main = CreateRecordingWindow("main", 0, 0, 10, 10);
  HWND other = CreateRecordingWindow("other", 0, 0, 10, 10);
  HWND gone = CreateRecordingWindow("gone", 0, 0, 10, 10);
  DestroyWindow(gone);
  // Answers with the sum of its arguments, so a single return value shows that the message and
  // both parameters arrived intact and that the result was passed back.
  ProcHook() = [](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return static_cast<LRESULT>(message) + static_cast<LRESULT>(wParam) + lParam;
  };
  struct Case {
    const char* name;
    HWND hwnd;
    HWND target;
  };
  // A handle that is not in the window list, whether null, destroyed or made up, falls back to the
  // main window.
  const Case kCases[] = {
      {"main", main, main},
      {"other", other, other},
      {"null", nullptr, main},
      {"destroyed", gone, main},
      {"never a window", reinterpret_cast<HWND>(0x4242), main},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProcCalls().clear();
    MSG msg{};
    msg.hwnd = c.hwnd;
    msg.message = WM_USER + 1;
    msg.wParam = 20;
    msg.lParam = -300;
    EXPECT_EQ(DispatchMessageA(&msg), static_cast<LRESULT>(WM_USER + 1 + 20 - 300));
    EXPECT_EQ(SendMessageA(c.hwnd, WM_USER + 2, 1, 2), static_cast<LRESULT>(WM_USER + 2 + 1 + 2));
    ASSERT_EQ(ProcCalls().size(), 2u);
    // The procedure is given the window that really handles the message, not the stale handle the
    // caller passed.
    for (const ProcCall& call : ProcCalls()) EXPECT_EQ(call.hwnd, c.target) << "the procedure's own window";
    EXPECT_EQ(ProcCalls()[0].wParam, 20u);
    EXPECT_EQ(ProcCalls()[0].lParam, -300);
  }
  EXPECT_EQ(DispatchMessageA(nullptr), 0);

  // A window without a procedure answers 0.
  ProcCalls().clear();
  // The window stays listed but has no procedure. Its messages are answered with 0 and are not
  // passed on to the main window, as the empty call list shows.
  SetWindowLongPtrA(other, GWLP_WNDPROC, 0);
  MSG msg{};
  msg.hwnd = other;
  msg.message = WM_USER;
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(SendMessageA(other, WM_USER, 5, 5), 0);
  EXPECT_TRUE(ProcCalls().empty());
  EXPECT_TRUE(DestroyWindow(other)) << "destroying a window without a procedure";
}

TEST_F(MessagesTest, NothingIsDispatchedWithoutAWindow) {
  // With no window at all there is nothing to fall back to, so both calls give 0.
  MSG msg{};
  msg.message = WM_USER;
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
  EXPECT_TRUE(ProcCalls().empty());
}

TEST_F(MessagesTest, CloseThroughTheDefaultProcedureDestroysTheWindow) {
  HWND main = CreateRecordingWindow("main", 0, 0, 10, 10);
  // The default procedure answers WM_CLOSE by destroying the window. That brings WM_DESTROY back
  // into this hook while SendMessageA is still running, and the hook then posts the quit.
  ProcHook() = [](HWND h, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_DESTROY) PostQuitMessage(3);
    return DefWindowProcA(h, message, wParam, lParam);
  };
  EXPECT_EQ(SendMessageA(main, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(main));
  MSG msg{};
  // The quit is still delivered although the window it came from no longer exists.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(MessagesOf(), (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
}

// ---- Key state and cursor ------------------------------------------------------------------

TEST_F(MessagesTest, KeyStateOfAHeldKeyIsNegativeAsSixteenBits) {
  NerimIOS_PostKey(VK_SHIFT, 1);
  NerimIOS_PostKey('A', 1);
  // Posting alone changes no key state; the events have to be pumped first.
  ZibarPlatform_PumpEvents(0);
  struct Case {
    int key;
    bool down;
  };
  // The last three lie outside the key range. 0x10041 has the code of 'A' in its low byte, so
  // cutting the number down to a byte would wrongly report the held key.
  const Case kCases[] = {{VK_SHIFT, true}, {'A', true},  {'B', false},    {VK_CONTROL, false},
                         {-1, false},      {256, false}, {0x10041, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const SHORT state = GetKeyState(c.key);
    if (c.down) {
      EXPECT_LT(state, 0);
      // As a signed 16-bit number 0xFF80 is -128: negative for a caller that tests the sign, with
      // the low toggle bit clear.
      EXPECT_EQ(static_cast<USHORT>(state), 0xFF80u);
      EXPECT_EQ(state & 1, 0) << "no toggle state";
    } else {
      EXPECT_EQ(state, 0);
    }
  }
  NerimIOS_PostKey('A', 0);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(GetKeyState('A'), 0);
}

TEST_F(MessagesTest, CursorPositionIsOffsetByTheMainWindowOrigin) {
  struct Case {
    const char* name;
    bool window;
    int originX, originY;
  };
  const Case kCases[] = {{"no window", false, 0, 0}, {"origin", true, 100, 50}, {"negative", true, -30, -7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops the windows of the previous case, so that the next one created becomes the main window
    // again.
    ZibarUser_Reset();
    if (c.window) {
      CreateRecordingWindow("main", c.originX, c.originY, 640, 480);
      CreateRecordingWindow("other", 999, 999, 10, 10);  // not the main window: no effect
    }
    // The caller gives screen coordinates and the platform keeps them relative to the main window.
    // With the origin 100, 50 it stores 50, 30; with -30, -7 it stores 180, 87. GetCursorPos adds
    // the origin again, so the caller gets back 150, 80.
    EXPECT_TRUE(SetCursorPos(150, 80));
    int x = 0, y = 0;
    ZibarPlatform_GetMousePos(&x, &y);
    EXPECT_EQ(x, 150 - c.originX);
    EXPECT_EQ(y, 80 - c.originY);
    POINT p{};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 80);
  }
}

TEST_F(MessagesTest, CursorCounterAndHandles) {
  struct Step {
    BOOL show;
    int count;
  };
  // The counter starts at 0 and each call returns the new value. It may go above 0, as the last
  // step shows.
  const Step kSteps[] = {{FALSE, -1}, {FALSE, -2}, {TRUE, -1}, {TRUE, 0}, {TRUE, 1}};
  for (const Step& s : kSteps) EXPECT_EQ(ShowCursor(s.show), s.count);

  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(arrow), 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadIconA(nullptr, IDI_APPLICATION)), 18u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(LoadImageA(nullptr, "mark.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)),
            19u);
  // Returns the cursor set before, which is null at the start and again after the null cursor is
  // set.
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_TRUE(DestroyCursor(arrow));
  EXPECT_TRUE(DestroyIcon(LoadIconA(nullptr, IDI_APPLICATION)));
}

// ---- Message boxes -------------------------------------------------------------------------

TEST_F(MessagesTest, MessageBoxShowsAnAlertAndAnswersAtOnce) {
  nerim::test::LogCapture log;
  struct Case {
    UINT type;
    int answer;
  };
  // Only the button choice decides the answer; icon and topmost flags change nothing. MB_YESNO
  // gives IDYES, and the others give IDOK, including MB_YESNOCANCEL.
  const Case kCases[] = {
      {MB_OK, IDOK},       {MB_YESNO, IDYES},      {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, IDYES},
      {MB_OKCANCEL, IDOK}, {MB_YESNOCANCEL, IDOK}, {MB_ICONERROR, IDOK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MessageBoxA(nullptr, "Ba\xc4\x9flant\xc4\xb1 kesildi", "Nerim", c.type), c.answer);
  }
  // Null text and caption are treated as empty strings, which is why the bridge receives just the
  // separator and the log shows empty brackets.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);

  // One alert per case, all with the same UTF-8 text passed on unchanged, plus the one for the
  // null call.
  std::vector<std::string> expected(std::size(kCases), "Nerim|Ba\xc4\x9flant\xc4\xb1 kesildi");
  expected.push_back("|");
  EXPECT_EQ(CallArgs("IOSBridge_ShowMessage"), expected);
  const auto lines = log.LinesWithTag("ZibarMobil");
  ASSERT_EQ(lines.size(), std::size(kCases) + 1);
  EXPECT_EQ(lines[0].text, "[Nerim] Ba\xc4\x9flant\xc4\xb1 kesildi");
  EXPECT_FALSE(lines[0].error);
  EXPECT_EQ(lines.back().text, "[] ");
}

// ---- Clipboard -----------------------------------------------------------------------------

TEST_F(MessagesTest, ClipboardTextComesAsWideOrAnsiBlocks) {
  struct Case {
    const char* name;
    std::string pasteboard;
    bool failing;
    UINT format;
    std::vector<WCHAR> wide;          // for CF_UNICODETEXT, with the terminator
    std::vector<unsigned char> ansi;  // for the other formats, with the terminator
  };
  // A wide character holds a whole code point, so 0x1F600 takes one element and no surrogate pair.
  // The other formats use single bytes of the Turkish Windows code page, where a character without
  // a counterpart becomes '?'; CF_OEMTEXT gets the same bytes as CF_TEXT. A failing bridge still
  // gives a block, holding only the terminator.
  const Case kCases[] = {
      {"wide Turkish",
       "\xc4\x9f"
       "a\xc5\x9e",
       false,
       CF_UNICODETEXT,
       {0x011F, 'a', 0x015E, 0},
       {}},
      {"wide beyond the plane", "\xf0\x9f\x98\x80", false, CF_UNICODETEXT, {0x1F600, 0}, {}},
      {"wide empty", "", false, CF_UNICODETEXT, {0}, {}},
      {"wide failing bridge", "ignored", true, CF_UNICODETEXT, {0}, {}},
      {"ansi Turkish",
       "\xc4\x9f"
       "a\xc4\xb0",
       false,
       CF_TEXT,
       {},
       {0xF0, 'a', 0xDD, 0}},
      {"ansi euro",
       "\xe2\x82\xac"
       "5",
       false,
       CF_TEXT,
       {},
       {0x80, '5', 0}},
      {"ansi unmappable", "\xe4\xb8\x80", false, CF_TEXT, {}, {'?', 0}},
      {"oem text", "\xc4\x9f", false, CF_OEMTEXT, {}, {0xF0, 0}},
      {"ansi empty", "", false, CF_TEXT, {}, {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpcallFakes::SetClipboard(c.pasteboard, c.failing);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE block = GetClipboardData(c.format);
    ASSERT_NE(block, nullptr);
    const void* data = GlobalLock(block);
    if (c.format == CF_UNICODETEXT) {
      const WCHAR* text = static_cast<const WCHAR*>(data);
      // The expected list includes the terminator, so its length is also the number of elements to
      // read, and a missing terminator fails the comparison.
      EXPECT_EQ(std::vector<WCHAR>(text, text + c.wide.size()), c.wide);
    } else {
      const unsigned char* text = static_cast<const unsigned char*>(data);
      EXPECT_EQ(std::vector<unsigned char>(text, text + c.ansi.size()), c.ansi);
    }
    GlobalUnlock(block);
    // The test frees the block it was given, and GlobalFree reports success by returning null.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_TRUE(CloseClipboard());
  }
}

}  // namespace
