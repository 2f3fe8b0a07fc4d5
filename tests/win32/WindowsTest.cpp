// Emulated windows: classes, creation and destruction with their messages, the main window,
// geometry and the render size, window longs, capture, and the system and shell calls.
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "UserTestSupport.h"

namespace {

using nerim::test::CallArgs;
using nerim::test::MessagesOf;
using nerim::test::ProcCall;
using nerim::test::ProcCalls;
using nerim::test::ProcHook;
using nerim::test::RecordingProc;
using nerim::test::ScopedCwd;
using nerim::test::TempDir;
using nerim::test::UpcallFakes;

using WindowsTest = nerim::test::UserTest;

// Answers every message with 77, where RecordingProc without a hook answers 0, and records
// nothing. A result of 77 from SendMessageA therefore shows that a window runs this procedure, and
// ProcCalls stays empty for such a window.
LRESULT CALLBACK OtherProc(HWND, UINT, WPARAM, LPARAM) {
  return 77;
}

// The rectangle starts at -1 on all sides so that a call which writes nothing cannot pass for one
// that reported zeros. A null handle goes straight through, which is how the tests ask for the
// main window's size or, without windows, the render size.
RECT ClientRect(HWND h) {
  RECT r{-1, -1, -1, -1};
  EXPECT_TRUE(GetClientRect(h, &r));
  return r;
}

// Gives screen edges, not a position and a size: a window at (30, 40) with size 800 by 600 reads
// {30, 40, 830, 640}.
RECT WindowRect(HWND h) {
  RECT r{-1, -1, -1, -1};
  EXPECT_TRUE(GetWindowRect(h, &r));
  return r;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- Classes and creation ------------------------------------------------------------------

TEST_F(WindowsTest, RegisterClassCountsClassesAndReplacesARegisteredName) {
  // Zero means refusal. The counts 1, 2 and 3 further down also show that neither refused call
  // added a class.
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  WNDCLASSA nameless{};
  nameless.lpfnWndProc = RecordingProc;
  EXPECT_EQ(RegisterClassA(&nameless), 0);

  EXPECT_EQ(RegisterRecordingClass("First"), 1);
  EXPECT_EQ(RegisterRecordingClass("Second"), 2);
  EXPECT_EQ(RegisterRecordingClass("second"), 3) << "class names are case-sensitive";

  // Registering "First" again keeps the count and makes new windows use the new procedure.
  WNDCLASSA again{};
  again.lpfnWndProc = OtherProc;
  again.lpszClassName = "First";
  // The result is the number of classes, not the place of this one: "First" was registered first,
  // yet the call answers 3.
  EXPECT_EQ(RegisterClassA(&again), 3);
  HWND h = CreateWindowExA(0, "First", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 77);
  // WM_CREATE went to OtherProc too. Had the window kept the procedure of the first registration,
  // that message would have been recorded here.
  EXPECT_TRUE(ProcCalls().empty());
}

TEST_F(WindowsTest, CreateWithoutARegisteredClassFailsWithInvalidParameter) {
  // One valid class is in the table, so the failures below come from comparing names and not from
  // an empty table. "gamewindow" differs from it only in case.
  RegisterRecordingClass("GameWindow");
  struct Case {
    const char* name;
    const char* className;
  };
  const Case kCases[] = {
      {"never registered", "Unknown"},
      {"other case", "gamewindow"},
      {"null name", nullptr},
      {"empty name", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, or the error left by the case before would satisfy the check even if
    // this call set none.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, c.className, "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_TRUE(ProcCalls().empty());
  // Two nulls match any window, so a null answer means that no failed creation left a window in
  // the table.
  EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
}

TEST_F(WindowsTest, CreateSendsWmCreateWithTheCreationRecord) {
  RegisterRecordingClass("GameWindow");
  const char* title = "Nerim";
  int param = 5;
  // The position and the three handles are non-zero on purpose. The creation record is expected to
  // carry none of them, only the size, styles, names and parameter, while the window itself still
  // lands at (30, 40).
  HWND h = CreateWindowExA(WS_EX_APPWINDOW, "GameWindow", title, WS_POPUP | WS_VISIBLE, 30, 40, 800, 600,
                           reinterpret_cast<HWND>(0x100), reinterpret_cast<HMENU>(0x200),
                           reinterpret_cast<HINSTANCE>(0x300), &param);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ProcCalls().size(), 1u);
  // A reference into the vector holds only until the next recorded message, since push_back may
  // move the elements. All reads through call and cs therefore come before the ShowWindow at the
  // end, which records a WM_SIZE.
  const ProcCall& call = ProcCalls()[0];
  EXPECT_EQ(call.hwnd, h);
  EXPECT_EQ(call.message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(call.wParam, 0u);
  const CREATESTRUCTA& cs = call.create;
  EXPECT_EQ(cs.lpCreateParams, &param);
  EXPECT_EQ(cs.cx, 800);
  EXPECT_EQ(cs.cy, 600);
  EXPECT_EQ(cs.style, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(cs.lpszName, title) << "the caller's own pointer";
  EXPECT_STREQ(cs.lpszClass, "GameWindow");
  EXPECT_EQ(cs.dwExStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(cs.hInstance, nullptr);
  EXPECT_EQ(cs.hMenu, nullptr);
  EXPECT_EQ(cs.hwndParent, nullptr);
  EXPECT_EQ(cs.x, 0);
  EXPECT_EQ(cs.y, 0);

  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(SameRect(WindowRect(h), RECT{30, 40, 830, 640}));
  EXPECT_TRUE(SameRect(ClientRect(h), RECT{0, 0, 800, 600}));
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0);
  // Created hidden, whatever the style says: the first show reports the size.
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
}

TEST_F(WindowsTest, DefaultPositionAndSizeBecomeZero) {
  RegisterRecordingClass("GameWindow");
  // The default marker is replaced field by field: x and the width become 0, while y = 25 and the
  // height of 300 are kept, giving {0, 25, 0, 325}.
  HWND h = CreateWindowExA(0, "GameWindow", nullptr, 0, CW_USEDEFAULT, 25, CW_USEDEFAULT, 300, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MessagesOf(h), std::vector<UINT>{WM_CREATE});
  EXPECT_EQ(ProcCalls()[0].create.cx, 0);
  EXPECT_EQ(ProcCalls()[0].create.cy, 300);
  EXPECT_EQ(ProcCalls()[0].create.lpszName, nullptr);
  EXPECT_TRUE(SameRect(WindowRect(h), RECT{0, 25, 0, 325}));
  EXPECT_EQ(FindWindowA(nullptr, ""), h) << "a null title is the empty title";
}

TEST_F(WindowsTest, WindowThatDestroysItselfWhileBeingCreatedIsNotReturned) {
  // The hook runs before CreateWindowExA has returned, so the handle can only come from the
  // message. The nested DestroyWindow sends WM_DESTROY through this same hook, which lets it pass.
  ProcHook() = [](HWND h, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_CREATE) DestroyWindow(h);
    return 0;
  };
  HWND h = CreateRecordingWindow("gone", 0, 0, 10, 10);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(MessagesOf(), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
  EXPECT_EQ(FindWindowA(nullptr, "gone"), nullptr);
  RECT r{};
  // A null handle falls back to the render size only when there is no main window. 640 by 480
  // differs from the window's 10 by 10, so a main window left behind would show in the rectangle.
  ZibarPlatform_SetRenderSize(640, 480);
  EXPECT_TRUE(GetClientRect(nullptr, &r));
  EXPECT_TRUE(SameRect(r, RECT{0, 0, 640, 480})) << "no main window is left behind";
}

// ---- Destruction and the main window --------------------------------------------------------

TEST_F(WindowsTest, DestroySendsWmDestroyWhileTheWindowIsStillListed) {
  HWND h = CreateRecordingWindow("w", 0, 0, 10, 10);
  ASSERT_NE(h, nullptr);
  SetCapture(h);
  bool listedDuringDestroy = false;
  // The hook holds references to locals and stays set after the test body ends. TearDown clears it
  // before it resets the window table, so it is not called once those locals are gone.
  ProcHook() = [&](HWND w, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DESTROY) listedDuringDestroy = IsWindow(w) != FALSE;
    return 0;
  };
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_TRUE(listedDuringDestroy);
  EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetCapture(), nullptr) << "a destroyed capture window is released";
  EXPECT_FALSE(DestroyWindow(h));
  // Still two messages: the refused second DestroyWindow sent no further WM_DESTROY.
  EXPECT_EQ(MessagesOf(h).size(), 2u);
}

TEST_F(WindowsTest, DestroyFromInsideWmDestroyDoesNotDestroyTwice) {
  HWND h = CreateRecordingWindow("w", 0, 0, 10, 10);
  // Starts as TRUE so that the check below fails if the hook never runs. The window is still
  // listed during WM_DESTROY, so the nested call has to be refused because destruction is under
  // way, not because the handle is unknown.
  BOOL nested = TRUE;
  ProcHook() = [&](HWND w, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DESTROY) nested = DestroyWindow(w);
    return 0;
  };
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(nested);
  EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowsTest, DestroyedMainWindowIsReplacedByTheFirstRemainingWindow) {
  // Each window has its own width, so the rectangle returned for a null handle tells which one is
  // the main window: 100 is a, 200 is b, 300 is c.
  HWND a = CreateRecordingWindow("a", 0, 0, 100, 10);
  HWND b = CreateRecordingWindow("b", 0, 0, 200, 20);
  HWND c = CreateRecordingWindow("c", 0, 0, 300, 30);
  // A size that no window has, so the fallback to the render size can be told from a window's own
  // size once all three are gone.
  ZibarPlatform_SetRenderSize(1280, 720);
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 100, 10})) << "the first window is the main window";

  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 200, 20}));
  EXPECT_TRUE(DestroyWindow(c));
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 200, 20})) << "another window leaves the main one";
  EXPECT_TRUE(DestroyWindow(b));
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 1280, 720})) << "no window: the render size";
  EXPECT_TRUE(SameRect(WindowRect(nullptr), RECT{0, 0, 1280, 720}));

  HWND d = CreateRecordingWindow("d", 0, 0, 400, 40);
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 400, 40})) << "a new window when there is none";
  EXPECT_TRUE(IsWindow(d));
}

TEST_F(WindowsTest, MainWindowDestroyingAnotherInItsWmDestroyHandsOverToTheSurvivor) {
  HWND a = CreateRecordingWindow("a", 0, 0, 100, 10);
  HWND b = CreateRecordingWindow("b", 0, 0, 200, 20);
  HWND c = CreateRecordingWindow("c", 0, 0, 300, 30);
  // While a is being destroyed its procedure destroys b, the next in line. A successor picked
  // before WM_DESTROY was sent would be b, which is no longer listed, so the choice has to follow
  // the message. The test on w keeps b's own WM_DESTROY from doing anything more.
  ProcHook() = [&](HWND w, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DESTROY && w == a) DestroyWindow(b);
    return 0;
  };
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_TRUE(IsWindow(c));
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 300, 30}));
}

TEST_F(WindowsTest, DefWindowProcDestroysOnCloseAndAnswersZero) {
  HWND h = CreateRecordingWindow("w", 0, 0, 10, 10);
  struct Case {
    UINT message;
    bool destroys;
  };
  // WM_CLOSE must stay last: it destroys the window, and the other cases expect it to be listed
  // still.
  const Case kCases[] = {{WM_USER, false}, {WM_SIZE, false}, {WM_DESTROY, false}, {WM_CLOSE, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(DefWindowProcA(h, c.message, 1, 2), 0);
    EXPECT_EQ(IsWindow(h) == FALSE, c.destroys);
  }
  // The direct calls to DefWindowProcA bypass the recording procedure. The one WM_DESTROY in the
  // list is therefore the message sent by the close, not the WM_DESTROY case of the table.
  EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
  EXPECT_EQ(DefWindowProcA(h, WM_CLOSE, 0, 0), 0) << "closing a destroyed window is harmless";
}

TEST_F(WindowsTest, CallsOnAWindowThatIsNotListedFailWithoutTouchingTheLastError) {
  HWND live = CreateRecordingWindow("w", 0, 0, 10, 10);
  HWND gone = CreateRecordingWindow("gone", 0, 0, 10, 10);
  ASSERT_TRUE(DestroyWindow(gone));
  const size_t callsBefore = ProcCalls().size();
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Widening each result
    // to LONG_PTR lets BOOL, LONG and pointer-sized answers share one comparison with 0.
    LONG_PTR (*call)(HWND);
  };
  const Case kCases[] = {
      {"DestroyWindow", [](HWND h) -> LONG_PTR { return DestroyWindow(h); }},
      {"IsWindow", [](HWND h) -> LONG_PTR { return IsWindow(h); }},
      {"ShowWindow", [](HWND h) -> LONG_PTR { return ShowWindow(h, SW_SHOW); }},
      {"SetWindowPos", [](HWND h) -> LONG_PTR { return SetWindowPos(h, nullptr, 1, 2, 3, 4, 0); }},
      {"MoveWindow", [](HWND h) -> LONG_PTR { return MoveWindow(h, 1, 2, 3, 4, TRUE); }},
      {"GetWindowLongPtrA", [](HWND h) -> LONG_PTR { return GetWindowLongPtrA(h, GWL_STYLE); }},
      {"SetWindowLongPtrA", [](HWND h) -> LONG_PTR { return SetWindowLongPtrA(h, GWLP_USERDATA, 9); }},
      {"GetWindowLongA", [](HWND h) -> LONG_PTR { return GetWindowLongA(h, GWL_EXSTYLE); }},
  };
  // Three kinds of bad handle: one that was destroyed, null, and one that was never issued. Null
  // gets no special treatment in these calls, unlike in GetClientRect or ScreenToClient, where it
  // stands for the main window.
  for (HWND bad : {gone, static_cast<HWND>(nullptr), reinterpret_cast<HWND>(0x1234)}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      // A value put there beforehand shows both kinds of change: a call that sets an error and a
      // call that clears it.
      SetLastError(1234);
      EXPECT_EQ(c.call(bad), 0);
      EXPECT_EQ(GetLastError(), 1234u);
    }
  }
  EXPECT_EQ(ProcCalls().size(), callsBefore);
  // The live window is the main window. Had null or an unknown handle been taken to mean it, the
  // calls above would have moved it to (1, 2) with size 3 by 4 and stored 9 as its user data.
  EXPECT_TRUE(SameRect(WindowRect(live), RECT{0, 0, 10, 10}));
  EXPECT_EQ(GetWindowLongPtrA(live, GWLP_USERDATA), 0);
}

TEST_F(WindowsTest, FindWindowComparesClassAndTitleExactly) {
  RegisterRecordingClass("Game");
  RegisterRecordingClass("Tool");
  HWND game1 = CreateWindowExA(0, "Game", "Nerim", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND tool = CreateWindowExA(0, "Tool", "Nerim", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND game2 = CreateWindowExA(0, "Game", "Console", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    const char* className;
    const char* title;
    HWND expected;
  };
  // A null argument matches anything, and the earliest created match wins, so two nulls give
  // game1. An empty title is a real value to compare, not a wildcard: "Game" with "" finds
  // nothing.
  const Case kCases[] = {
      {"Game", nullptr, game1},    {"Tool", nullptr, tool},      {nullptr, "Console", game2},
      {"Game", "Console", game2},  {"Tool", "Console", nullptr}, {"game", nullptr, nullptr},
      {nullptr, "nerim", nullptr}, {nullptr, nullptr, game1},    {"Game", "", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.className ? c.className : "(null)") + "/" + (c.title ? c.title : "(null)"));
    EXPECT_EQ(FindWindowA(c.className, c.title), c.expected);
  }
  DestroyWindow(game1);
  EXPECT_EQ(FindWindowA("Game", nullptr), game2);
}

// ---- Showing and geometry ------------------------------------------------------------------

TEST_F(WindowsTest, ShowWindowSendsTheSizeOnlyWhenTheWindowBecomesVisible) {
  struct Case {
    int command;
    bool hides;
  };
  // Four commands hide the window. The others count as showing it, SW_FORCEMINIMIZE included,
  // despite its name.
  const Case kCases[] = {
      {SW_HIDE, true},
      {SW_SHOWMINIMIZED, true},
      {SW_MINIMIZE, true},
      {SW_SHOWMINNOACTIVE, true},
      {SW_SHOWNORMAL, false},
      {SW_SHOWMAXIMIZED, false},
      {SW_SHOWNOACTIVATE, false},
      {SW_SHOW, false},
      {SW_SHOWNA, false},
      {SW_RESTORE, false},
      {SW_SHOWDEFAULT, false},
      {SW_FORCEMINIMIZE, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    // Every case needs a new window that has never been shown. The recorded calls belong to the
    // test support and not to the window table, so they are cleared separately.
    ZibarUser_Reset();
    ProcCalls().clear();
    HWND h = CreateRecordingWindow("w", 0, 0, 640, 480);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW)) << "created hidden";
    EXPECT_TRUE(ShowWindow(h, SW_SHOW)) << "already visible";
    // ShowWindow answers whether the window was visible before the call, so this result says
    // nothing about the command's effect. The next call reveals it: after a hiding command it
    // answers FALSE and sends a second WM_SIZE.
    EXPECT_TRUE(ShowWindow(h, c.command));
    EXPECT_EQ(ShowWindow(h, SW_SHOW), c.hides ? FALSE : TRUE);
    const std::vector<UINT> expected =
        c.hides ? std::vector<UINT>{WM_CREATE, WM_SIZE, WM_SIZE} : std::vector<UINT>{WM_CREATE, WM_SIZE};
    EXPECT_EQ(MessagesOf(h), expected);
    for (const ProcCall& call : ProcCalls()) {
      if (call.message != WM_SIZE) continue;
      EXPECT_EQ(call.wParam, 0u);
      // The width is in the low word and the height in the high word: 480 * 65536 + 640 =
      // 31457920.
      EXPECT_EQ(call.lParam, (480 << 16) | 640);
    }
  }
}

TEST_F(WindowsTest, SetWindowPosMovesShowsAndResizes) {
  // The rectangle is given as screen edges. With SWP_NOMOVE the window stays at (10, 20) and takes
  // 640 by 480, giving {10, 20, 650, 500}; with SWP_NOSIZE it moves to (5, 6) and keeps 300 by
  // 200, giving {5, 6, 305, 206}. When both show and hide are asked for, it ends up hidden.
  struct Case {
    const char* name;
    int x, y, cx, cy;
    UINT flags;
    RECT rect;
    bool sendsSize;
    BOOL visibleAfter;
  };
  // The window starts hidden at (10, 20) with size 300 by 200.
  const Case kCases[] = {
      {"move and size", 5, 6, 640, 480, 0, {5, 6, 645, 486}, true, FALSE},
      {"no move", 5, 6, 640, 480, SWP_NOMOVE, {10, 20, 650, 500}, true, FALSE},
      {"no size", 5, 6, 640, 480, SWP_NOSIZE, {5, 6, 305, 206}, false, FALSE},
      {"same size", 5, 6, 300, 200, 0, {5, 6, 305, 206}, false, FALSE},
      {"neither", 5, 6, 1, 1, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, {10, 20, 310, 220}, false, FALSE},
      {"show", 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW, {10, 20, 310, 220}, false, TRUE},
      {"show and hide",
       0,
       0,
       0,
       0,
       SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_HIDEWINDOW,
       {10, 20, 310, 220},
       false,
       FALSE},
      {"zero size", 5, 6, 0, 0, 0, {5, 6, 5, 6}, true, FALSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarUser_Reset();
    // Created first so that it takes the main window's place. The window under test is then an
    // ordinary one, and resizing it leaves the render size alone.
    CreateRecordingWindow("other", 0, 0, 1, 1);  // the main window
    HWND h = CreateRecordingWindow("w", 10, 20, 300, 200);
    ProcCalls().clear();
    EXPECT_TRUE(SetWindowPos(h, HWND_TOP, c.x, c.y, c.cx, c.cy, c.flags));
    EXPECT_TRUE(SameRect(WindowRect(h), c.rect));
    std::vector<UINT> expected;
    if (c.sendsSize) expected.push_back(WM_SIZE);
    EXPECT_EQ(MessagesOf(h), expected) << "showing through SetWindowPos sends nothing";
    if (c.sendsSize) {
      EXPECT_EQ(ProcCalls()[0].lParam, MAKELPARAM(c.cx, c.cy));
    }
    // The answer is the visibility before this call, which is what SetWindowPos left. It has to be
    // the last step, because it can itself show the window and send WM_SIZE.
    EXPECT_EQ(ShowWindow(h, SW_SHOWNA), c.visibleAfter);
  }
}

TEST_F(WindowsTest, ResizingTheMainWindowSetsTheRenderSize) {
  AttachView(2000, 1000);
  HWND main = CreateRecordingWindow("main", 0, 0, 1000, 500);
  HWND other = CreateRecordingWindow("other", 0, 0, 10, 10);
  EXPECT_EQ(ZibarPlatform_GetWidth(), 2000) << "creating a window leaves the render size alone";

  struct Case {
    const char* name;
    // The calls capture the two window handles, so a plain function pointer would not do.
    std::function<BOOL()> call;
    int renderW, renderH;
  };
  // The cases build on each other and their order matters, since each starts from the render size
  // left by the one before. 1280 by 640 holds until the main window moves to 1558 by 720. A zero
  // or negative width is accepted by the call but never becomes the render size.
  const Case kCases[] = {
      {"SetWindowPos main", [&] { return SetWindowPos(main, nullptr, 0, 0, 1280, 640, SWP_NOMOVE); }, 1280,
       640},
      {"same size again", [&] { return SetWindowPos(main, nullptr, 9, 9, 1280, 640, 0); }, 1280, 640},
      {"no size flag", [&] { return SetWindowPos(main, nullptr, 0, 0, 800, 400, SWP_NOSIZE); }, 1280, 640},
      {"other window", [&] { return SetWindowPos(other, nullptr, 0, 0, 900, 450, 0); }, 1280, 640},
      {"zero width", [&] { return SetWindowPos(main, nullptr, 0, 0, 0, 400, 0); }, 1280, 640},
      {"MoveWindow main", [&] { return MoveWindow(main, 0, 0, 1558, 720, TRUE); }, 1558, 720},
      {"MoveWindow negative", [&] { return MoveWindow(main, 0, 0, -5, 720, TRUE); }, 1558, 720},
      {"MoveWindow other", [&] { return MoveWindow(other, 0, 0, 640, 320, FALSE); }, 1558, 720},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(ZibarPlatform_GetWidth(), c.renderW);
    EXPECT_EQ(ZibarPlatform_GetHeight(), c.renderH);
  }
}

TEST_F(WindowsTest, RenderSizeReachesTheViewOnceAWindowIsPosted) {
  TempDir dir;
  // Declared after dir and so destroyed before it, while the directory object still exists.
  ScopedCwd cwd(dir.path());
  dir.write("nerim-ui-hires.cfg", "0");
  HWND main = CreateRecordingWindow("main", 0, 0, 0, 0);
  // With no view posted, the new size is kept and already answered by ZibarPlatform_GetWidth, but
  // the view is not called.
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, 1280, 640, 0));
  EXPECT_TRUE(CallArgs("IOSBridge_SetRenderSize").empty()) << "no view yet";
  EXPECT_EQ(ZibarPlatform_GetWidth(), 1280);

  AttachView(2000, 1000);
  ASSERT_TRUE(MoveWindow(main, 0, 0, 1558, 720, TRUE));
  ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, 1558, 720, 0));  // same size: nothing more
  // The first entry is the size set before the view existed, delivered once the view was attached.
  // The second comes from MoveWindow, and the repeated size adds no third.
  EXPECT_EQ(CallArgs("IOSBridge_SetRenderSize"), (std::vector<std::string>{"1280,640", "1558,720"}));
}

TEST_F(WindowsTest, MoveWindowAlwaysMovesAndReportsOnlyANewSize) {
  HWND h = CreateRecordingWindow("w", 0, 0, 300, 200);
  ProcCalls().clear();
  EXPECT_TRUE(MoveWindow(h, 7, 8, 300, 200, TRUE));
  EXPECT_TRUE(SameRect(WindowRect(h), RECT{7, 8, 307, 208}));
  EXPECT_TRUE(ProcCalls().empty());
  // A negative position is kept as it is: -3 + 320 = 317 and 4 + 240 = 244.
  EXPECT_TRUE(MoveWindow(h, -3, 4, 320, 240, FALSE));
  EXPECT_TRUE(SameRect(WindowRect(h), RECT{-3, 4, 317, 244}));
  ASSERT_EQ(MessagesOf(h), std::vector<UINT>{WM_SIZE});
  EXPECT_EQ(ProcCalls()[0].lParam, MAKELPARAM(320, 240));
}

TEST_F(WindowsTest, RectanglesAndPointsUseTheWindowElseTheMainWindow) {
  HWND main = CreateRecordingWindow("main", 100, 50, 640, 480);
  HWND other = CreateRecordingWindow("other", -20, 30, 200, 100);
  struct Case {
    const char* name;
    HWND h;
    RECT client, window;
    POINT origin;
  };
  // A null or unlisted handle answers with the main window's rectangles and origin. For the other
  // window the negative origin adds to the point: x = 1000 becomes 1000 - (-20) = 1020.
  const Case kCases[] = {
      {"main", main, {0, 0, 640, 480}, {100, 50, 740, 530}, {100, 50}},
      {"other", other, {0, 0, 200, 100}, {-20, 30, 180, 130}, {-20, 30}},
      {"null", nullptr, {0, 0, 640, 480}, {100, 50, 740, 530}, {100, 50}},
      {"unlisted", reinterpret_cast<HWND>(0x99), {0, 0, 640, 480}, {100, 50, 740, 530}, {100, 50}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameRect(ClientRect(c.h), c.client));
    EXPECT_TRUE(SameRect(WindowRect(c.h), c.window));
    POINT p{1000, 2000};
    EXPECT_TRUE(ScreenToClient(c.h, &p));
    EXPECT_EQ(p.x, 1000 - c.origin.x);
    EXPECT_EQ(p.y, 2000 - c.origin.y);
    EXPECT_TRUE(ClientToScreen(c.h, &p));
    EXPECT_EQ(p.x, 1000);
    EXPECT_EQ(p.y, 2000);
  }
  EXPECT_FALSE(GetClientRect(main, nullptr));
  EXPECT_FALSE(GetWindowRect(main, nullptr));
  // Unlike the two rectangle calls above, the point conversions accept a null pointer and still
  // report success.
  EXPECT_TRUE(ScreenToClient(main, nullptr));
  EXPECT_TRUE(ClientToScreen(main, nullptr));

  // Windows have no frame: adjusting leaves the rectangle as it is.
  RECT r{0, 0, 800, 600};
  EXPECT_TRUE(AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CLIENTEDGE));
  EXPECT_TRUE(SameRect(r, RECT{0, 0, 800, 600}));
  EXPECT_TRUE(InvalidateRect(main, nullptr, TRUE));
  EXPECT_EQ(GetMenu(main), nullptr);
}

// A window or point far out at the ends of the coordinate range must not overflow: the
// conversions still undo each other and the rectangle still spans the window's size.
TEST_F(WindowsTest, FarOffCoordinatesRoundTrip) {
  HWND main = CreateRecordingWindow("main", INT_MAX - 5, INT_MIN + 3, 100, 100);
  RECT r = WindowRect(main);
  // The right edge, INT_MAX - 5 + 100, does not fit in 32 bits and wraps round to INT_MIN + 94.
  // Subtracting as unsigned works modulo 2^32 and still gives 100, where a signed subtraction
  // would itself overflow.
  EXPECT_EQ(static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left), 100u);
  EXPECT_EQ(static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top), 100u);
  const POINT kPoints[] = {{0, 0}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {-1, 1}};
  for (const POINT& start : kPoints) {
    SCOPED_TRACE(std::to_string(start.x) + "," + std::to_string(start.y));
    POINT p = start;
    // The point in between may wrap and is not checked. Only the return to the start counts, since
    // subtracting and then adding the same origin modulo 2^32 cancels out.
    EXPECT_TRUE(ScreenToClient(main, &p));
    EXPECT_TRUE(ClientToScreen(main, &p));
    EXPECT_EQ(p.x, start.x);
    EXPECT_EQ(p.y, start.y);
    EXPECT_TRUE(SetCursorPos(start.x, start.y));
    POINT cursor{};
    EXPECT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, start.x);
    EXPECT_EQ(cursor.y, start.y);
  }
}

TEST_F(WindowsTest, PointsStayWhenThereIsNoWindow) {
  POINT p{12, 34};
  EXPECT_TRUE(ScreenToClient(nullptr, &p));
  EXPECT_TRUE(ClientToScreen(nullptr, &p));
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 34);
  // Attaching the view gives a screen size but sets no render size. For a null handle the order is
  // therefore the main window, then the render size, then the screen.
  AttachView(2532, 1170);
  EXPECT_TRUE(SameRect(ClientRect(nullptr), RECT{0, 0, 2532, 1170})) << "the screen while no render size";
}

// ---- Window longs and capture --------------------------------------------------------------

TEST_F(WindowsTest, WindowLongsReadAndReplaceTheFourFields) {
  RegisterRecordingClass("GameWindow");
  HWND h = CreateWindowExA(0x00040008, "GameWindow", "t", 0x96000000u, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  struct Case {
    const char* name;
    int index;
    LONG_PTR initial;
    LONG_PTR replacement;
  };
  // The user data value needs more than 32 bits, so it would lose its top part in a LONG. The
  // style has its high bit set and is expected widened without a sign, as 0x96000000. The
  // procedure comes last, so that the window ends up with OtherProc for the SendMessageA below.
  const Case kCases[] = {
      {"style", GWL_STYLE, static_cast<LONG_PTR>(0x96000000u), 0x10000000},
      {"extended style", GWL_EXSTYLE, 0x00040008, 0x8},
      {"user data", GWLP_USERDATA, 0, static_cast<LONG_PTR>(0x123456789ABCll)},
      {"procedure", GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc),
       reinterpret_cast<LONG_PTR>(&OtherProc)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetWindowLongPtrA(h, c.index), c.initial);
    // The narrow call returns the low 32 bits of the same field, so for the procedure this
    // compares only the lower part of the pointer.
    EXPECT_EQ(GetWindowLongA(h, c.index), static_cast<LONG>(c.initial));
    EXPECT_EQ(SetWindowLongPtrA(h, c.index, c.replacement), c.initial);
    EXPECT_EQ(GetWindowLongPtrA(h, c.index), c.replacement);
  }
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 77) << "the replaced procedure gets the messages";
  // Writes to any of these indexes are dropped: the set call answers 0 and a later read does not
  // see the 5.
  for (int index : {GWLP_HINSTANCE, GWLP_HWNDPARENT, GWLP_ID, 0, 4}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(SetWindowLongPtrA(h, index, 5), 0);
    EXPECT_EQ(GetWindowLongPtrA(h, index), 0);
  }
}

TEST_F(WindowsTest, CaptureIsStoredAndReleased) {
  HWND a = CreateRecordingWindow("a", 0, 0, 1, 1);
  HWND b = CreateRecordingWindow("b", 0, 0, 1, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  // SetCapture returns the previous holder: null the first time, then a when b takes over.
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_EQ(GetCapture(), b) << "only the capture window's own destruction releases it";
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowsTest, FlashingVibratesTheDevice) {
  HWND h = CreateRecordingWindow("w", 0, 0, 1, 1);
  FLASHWINFO info{sizeof(FLASHWINFO), h, FLASHW_ALL | FLASHW_TIMERNOFG, 3, 0};
  EXPECT_TRUE(FlashWindowEx(&info));
  // One call to the view for the whole request, although the record asks for three flashes.
  EXPECT_EQ(CallArgs("IOSBridge_Vibrate").size(), 1u);
}

// ---- System and shell ----------------------------------------------------------------------

TEST_F(WindowsTest, SystemMetricsReportTheScreen) {
  AttachView(2532, 1170);
  HWND h = CreateRecordingWindow("w", 0, 0, 1, 1);
  SetWindowPos(h, nullptr, 0, 0, 1558, 720, 0);  // the render size does not change the screen
  struct Case {
    int index;
    int expected;
  };
  // Apart from the screen size, these queries answer 0, the number of monitors included. The
  // full-screen metrics equal the screen, as nothing is taken off for a caption.
  const Case kCases[] = {
      {SM_CXSCREEN, 2532}, {SM_CYSCREEN, 1170}, {SM_CXFULLSCREEN, 2532}, {SM_CYFULLSCREEN, 1170},
      {SM_CYCAPTION, 0},   {SM_CXFRAME, 0},     {SM_CMONITORS, 0},       {-1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(GetSystemMetrics(c.index), c.expected);
  }
}

// The accessibility queries report every feature off, and only a record of known size is ever
// written: a caller's small buffer behind an unknown action or a short size stays untouched.
TEST_F(WindowsTest, SystemParametersWriteOnlyRecordsOfKnownSize) {
  // The zeroed bytes run from zeroFrom up to but not including zeroTo, so 0 and 0 mean that the
  // buffer stays untouched. The size field in the first four bytes is never among them.
  struct Case {
    const char* name;
    UINT action;
    UINT uiParam;
    size_t zeroFrom, zeroTo;  // bytes expected to be zeroed
  };
  const Case kCases[] = {
      {"sticky keys", SPI_GETSTICKYKEYS, sizeof(STICKYKEYS), 4, 8},
      {"sticky keys without size", SPI_GETSTICKYKEYS, 0, 4, 8},
      {"sticky keys, size too large", SPI_GETSTICKYKEYS, 64, 4, 8},
      {"sticky keys, size too small", SPI_GETSTICKYKEYS, 6, 4, 6},
      {"sticky keys, size field only", SPI_GETSTICKYKEYS, 4, 0, 0},
      {"toggle keys", SPI_GETTOGGLEKEYS, sizeof(TOGGLEKEYS), 4, 8},
      {"filter keys", SPI_GETFILTERKEYS, sizeof(FILTERKEYS), 4, 24},
      {"set sticky keys", SPI_SETSTICKYKEYS, sizeof(STICKYKEYS), 0, 0},
      {"set filter keys", SPI_SETFILTERKEYS, sizeof(FILTERKEYS), 0, 0},
      {"unknown action with a size", 0x0030, 16, 0, 0},
      {"unknown action with a large size", 0x1234, 4000, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned char buffer[64];
    // The pattern differs from zero, so written and untouched bytes can be told apart. The buffer
    // is larger than any of the records, so a write beyond a record lands inside it and is seen.
    std::memset(buffer, 0xAB, sizeof buffer);
    // The call reports success even for an unknown action, so the caller cannot learn from the
    // result whether anything was written. The sizes 0 and 64 are both treated as the 8-byte
    // sticky keys record, while 6 limits the zeroing to bytes 4 and 5.
    EXPECT_TRUE(SystemParametersInfoA(c.action, c.uiParam, buffer, 0));
    for (size_t i = 0; i < sizeof buffer; ++i) {
      const unsigned char expected = (i >= c.zeroFrom && i < c.zeroTo) ? 0 : 0xAB;
      ASSERT_EQ(buffer[i], expected) << "byte " << i;
    }
  }
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(STICKYKEYS), nullptr, 0));
}

TEST_F(WindowsTest, StickyKeysRoundTripOfTheEngine) {
  // All three flags are set beforehand, so the zero read back must have been written by the query.
  // cbSize has to survive, because the same record is handed to the set call later.
  STICKYKEYS saved{sizeof(STICKYKEYS), SKF_STICKYKEYSON | SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY};
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(STICKYKEYS), &saved, 0));
  EXPECT_EQ(saved.cbSize, sizeof(STICKYKEYS));
  EXPECT_EQ(saved.dwFlags, 0u);
  STICKYKEYS changed = saved;
  changed.dwFlags &= ~static_cast<DWORD>(SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(STICKYKEYS), &changed, 0));
  EXPECT_EQ(changed.cbSize, sizeof(STICKYKEYS));
}

TEST_F(WindowsTest, SmallShellAndDisplayCalls) {
  DEVMODEA mode{};
  mode.dmSize = sizeof(mode);
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);

  RECT r{};
  EXPECT_TRUE(SetRect(&r, 1, -2, 3, 4));
  EXPECT_TRUE(SameRect(r, RECT{1, -2, 3, 4}));
  EXPECT_FALSE(SetRect(nullptr, 1, 2, 3, 4));

  char text[8] = "keep";
  EXPECT_EQ(LoadStringA(nullptr, 101, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // The call before emptied the text, so it is filled again to show that a zero size leaves it
  // alone.
  std::strcpy(text, "keep");
  EXPECT_EQ(LoadStringA(nullptr, 101, text, 0), 0);
  EXPECT_STREQ(text, "keep") << "a zero size writes nothing";
  EXPECT_EQ(LoadStringA(nullptr, 101, nullptr, 8), 0);

  // The low word is the language identifier; here both words hold the same value, 0x041F.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x041F041Fu);
}

TEST_F(WindowsTest, SpecialFolderIsTheDataDirectory) {
  TempDir dir;
  const std::string docs = dir.file("Documents");
  NerimIOS_SetDataPath(docs.c_str());
  struct Case {
    int folder;
    BOOL create;
    bool exists;
  };
  // The order matters: the first case only names the path and leaves the directory missing, the
  // second creates it, and the third finds it there without asking for creation. All three folders
  // answer with the same data directory.
  const Case kCases[] = {
      {CSIDL_PERSONAL, FALSE, false}, {CSIDL_APPDATA, TRUE, true}, {CSIDL_LOCAL_APPDATA, FALSE, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    char buffer[MAX_PATH] = "x";
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, c.folder, c.create));
    EXPECT_EQ(std::string(buffer), docs);
    struct stat st {};
    EXPECT_EQ(stat(docs.c_str(), &st) == 0 && S_ISDIR(st.st_mode), c.exists);
  }
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, nullptr, CSIDL_PERSONAL, TRUE));
}

TEST_F(WindowsTest, SpecialFolderIsCutToMaxPath) {
  // 401 characters, well past MAX_PATH, so the path has to be cut.
  const std::string longPath = "/" + std::string(400, 'd');
  NerimIOS_SetDataPath(longPath.c_str());
  // The 16 extra bytes lie past what the call may use, so a write beyond the limit changes a '#'
  // there.
  char buffer[MAX_PATH + 16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PERSONAL, FALSE));
  // MAX_PATH counts the terminating zero: 259 characters and the zero fill the 260 bytes, and
  // index 260 is the first that must stay untouched.
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(MAX_PATH - 1));
  EXPECT_EQ(std::string(buffer), longPath.substr(0, MAX_PATH - 1));
  EXPECT_EQ(buffer[MAX_PATH], '#') << "nothing written past MAX_PATH bytes";
}

}  // namespace
