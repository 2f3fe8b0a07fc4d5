// The window and application base classes over the emulated user32, called as the application
// object calls them. The test thread plays the game thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MSApplication.h"
#include "NetDevice.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace {

// Passed to Create as the window style; the creation test reads it back unchanged through
// GWL_STYLE.
constexpr DWORD kWindowedStyle = 0xCA0000;
// Goes into the class name in hex: class style 0 with this brush gives a name that begins "vorn -
// s0:b4:p:".
constexpr int kBlackBrush = 4;
constexpr int kCursorId = 102;

// An application that records the messages its virtual procedure receives.
class RecordingApplication : public CMSApplication {
 public:
  // The base destructor leaves the window standing, with its user data still pointing here.
  // Destroying it in this body means WM_DESTROY is handled while the override and seen still
  // exist.
  ~RecordingApplication() override { Destroy(); }

  // Records before forwarding, so a message sent from inside the base handling comes after the one
  // that caused it: WM_CLOSE, then WM_DESTROY.
  LRESULT WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(message);
    return CMSApplication::WindowProcedure(hwnd, message, wParam, lParam);
  }

  // This Create hides the inherited one, hence the qualified call. Class style 0 and kBlackBrush
  // are also what the tests pass to ClassNameFor to find the window again.
  bool Create() { return CMSWindow::Create("nerim", kBlackBrush, 0, kWindowedStyle, nullptr, kCursorId); }
  bool IsVisible() const { return m_isVisible; }
  // Fixes the cursor, so that style, brush and procedure are the only inputs a test varies.
  const char* Register(DWORD classStyle, int brush, WNDPROC procedure) {
    return RegisterWindowClass(classStyle, brush, procedure, nullptr, kCursorId);
  }
  // The set is static and outlives each application object, so the tests compare this count with
  // an earlier reading instead of a fixed number.
  static size_t RegisteredNames() { return ms_stWCSet.size(); }

  std::vector<UINT> seen;
};

class MSWindowTest : public ::testing::Test {
 protected:
  // The emulated platform, its input and the upcall records are shared by the whole process, so
  // they are cleared before the application is set up. The instance handle is just a non-null
  // value for GetInstance to return.
  void SetUp() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    nerim::test::UpcallFakes::Clear();
    app.Initialize(reinterpret_cast<HINSTANCE>(0x400000));
  }
  // The window goes first, while the emulated platform still holds the state it was made with.
  void TearDown() override {
    app.Destroy();
    ZibarPlatform_Reset();
  }

  RecordingApplication app;
};

// Builds the expected class name from the same three inputs as the registration, with style and
// brush in hex: (0x20, 3, p) gives "vorn - s20:b3:p:" and then the address of p.
std::string ClassNameFor(DWORD classStyle, int brush, WNDPROC procedure) {
  char name[128];
  std::snprintf(name, sizeof name, "vorn - s%x:b%x:p:%p", static_cast<unsigned>(classStyle),
                static_cast<unsigned>(brush), reinterpret_cast<void*>(procedure));
  return name;
}

TEST_F(MSWindowTest, CreateMakesAHiddenWindowOfTheRegisteredClass) {
  ASSERT_TRUE(app.Create());
  HWND h = app.GetWindowHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(IsWindow(h));
  // Searching by class and title together shows that the window belongs to the class named after
  // this style, brush and procedure.
  EXPECT_EQ(FindWindowA(ClassNameFor(0, kBlackBrush, MSWindowProcedure).c_str(), "nerim"), h);
  // This pointer ties the window to its object. Without it messages go to DefWindowProcA, as the
  // test of the bare window shows.
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&app));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), kWindowedStyle);
  EXPECT_EQ(app.GetInstance(), reinterpret_cast<HINSTANCE>(0x400000));
  // WM_CREATE comes before the object is attached: only DefWindowProcA sees it.
  EXPECT_TRUE(app.seen.empty());
  // Both flags are still false because no WM_SIZE or WM_ACTIVATEAPP has reached the object yet.
  EXPECT_FALSE(app.IsVisible());
  EXPECT_FALSE(app.IsActive());
}

TEST_F(MSWindowTest, ClassesAreRegisteredOncePerStyleBrushAndProcedure) {
  const char* first = app.Register(0x20, 3, MSWindowProcedure);
  // Read after the first registration, so the repeated one below must leave it unchanged.
  const size_t names = RecordingApplication::RegisteredNames();
  EXPECT_EQ(std::string(first), ClassNameFor(0x20, 3, MSWindowProcedure));
  // Both sides are const char*, so this compares addresses: the very same stored string has to
  // come back, not an equal copy.
  EXPECT_EQ(app.Register(0x20, 3, MSWindowProcedure), first) << "the stored name comes back";
  EXPECT_EQ(RecordingApplication::RegisteredNames(), names);
  const char* other = app.Register(0x21, 3, MSWindowProcedure);
  EXPECT_EQ(std::string(other), ClassNameFor(0x21, 3, MSWindowProcedure));
  // At most one more, not exactly one: the set lasts for the process, so the name may already be
  // in it when the test is repeated.
  EXPECT_LE(RecordingApplication::RegisteredNames(), names + 1);
  EXPECT_EQ(app.Register(0x21, 3, MSWindowProcedure), other);
  // Both classes are known to the window table.
  for (const char* name : {first, other}) {
    // CreateWindowExA fails for an unknown class, so a handle proves the registration. These
    // probes carry no object, so destroying them adds nothing to app.seen, which is compared
    // exactly further down.
    HWND h = CreateWindowExA(0, name, "probe", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(h, nullptr) << name;
    DestroyWindow(h);
  }

  // A second Create of the same kind replaces the window with one of the same class.
  ASSERT_TRUE(app.Create());
  // Taken after the first Create, which may itself add the name for style 0 and brush 4.
  const size_t afterFirst = RecordingApplication::RegisteredNames();
  ASSERT_TRUE(app.Create());
  HWND after = app.GetWindowHandle();
  // The old window is still attached when it is destroyed, so its WM_DESTROY is recorded. The new
  // window's WM_CREATE comes before attachment and is not.
  EXPECT_EQ(app.seen, std::vector<UINT>{WM_DESTROY}) << "the first window was destroyed";
  EXPECT_TRUE(IsWindow(after));
  EXPECT_EQ(RecordingApplication::RegisteredNames(), afterFirst);
  // A null title matches any title, so the class alone has to lead to the new window.
  EXPECT_EQ(FindWindowA(ClassNameFor(0, kBlackBrush, MSWindowProcedure).c_str(), nullptr), after);
}

// One message and the flags expected after it. The rows run in order on one window, so a flag that
// a message does not touch keeps its value from the row before.
struct MessageCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  bool active;
  bool visible;
};

TEST_F(MSWindowTest, ActivationAndSizeMessagesSetTheFlags) {
  ASSERT_TRUE(app.Create());
  HWND h = app.GetWindowHandle();
  // WM_SIZE sets both flags, WM_ACTIVATEAPP just the active one: after "minimised" the click
  // activation gives active but still not visible. Values 1 and 2 activate, while 3 clears the
  // flag although it is not zero.
  const MessageCase kCases[] = {
      {"restored", WM_SIZE, SIZE_RESTORED, true, true},
      {"app deactivated", WM_ACTIVATEAPP, 0, false, true},
      {"app activated", WM_ACTIVATEAPP, 1, true, true},
      {"minimised", WM_SIZE, SIZE_MINIMIZED, false, false},
      {"activated by click", WM_ACTIVATEAPP, 2, true, false},
      {"activated with another value", WM_ACTIVATEAPP, 3, false, false},
      {"maximised", WM_SIZE, SIZE_MAXIMIZED, true, true},
  };
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendMessageA(h, c.message, c.wParam, 0), 0);
    EXPECT_EQ(app.IsActive(), c.active);
    EXPECT_EQ(app.IsVisible(), c.visible);
  }
  EXPECT_TRUE(IsWindow(h)) << "other messages pass through DefWindowProcA untouched";
}

TEST_F(MSWindowTest, VisibleModeShowsAndHides) {
  ASSERT_TRUE(app.Create());
  app.SetVisibleMode(true);
  EXPECT_TRUE(app.IsVisible());
  EXPECT_TRUE(app.IsActive()) << "showing sends WM_SIZE";
  EXPECT_EQ(app.seen, std::vector<UINT>{WM_SIZE});
  app.SetVisibleMode(false);
  EXPECT_FALSE(app.IsVisible());
  // ShowWindow returns whether the window was visible before the call, so false means
  // SetVisibleMode had already hidden it.
  EXPECT_FALSE(ShowWindow(app.GetWindowHandle(), SW_HIDE)) << "the window was hidden";
}

TEST_F(MSWindowTest, GeometryGoesThroughTheEmulatedWindow) {
  // The host window's size arrives as an event, so the pump on the next line has to run before the
  // screen size is read.
  NerimIOS_PostWindow(reinterpret_cast<void*>(0x1), 2532, 1170);
  ZibarPlatform_PumpEvents(0);
  ASSERT_TRUE(app.Create());
  EXPECT_EQ(app.GetScreenWidth(), 2532);
  EXPECT_EQ(app.GetScreenHeight(), 1170);

  // A position away from the origin, so that the move to 0,0 by AdjustSize shows in the rectangle.
  app.SetPosition(40, 30);
  app.AdjustSize(1280, 720);  // no frame, no menu: the window gets the client size, at the origin
  RECT r{};
  app.GetWindowRect(&r);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 1280, 720}));
  app.GetClientRect(&r);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 1280, 720}));
  EXPECT_EQ(ZibarPlatform_GetWidth(), 1280) << "the main window's size is the render size";
  EXPECT_EQ(ZibarPlatform_GetHeight(), 720);

  app.SetPosition(10, 20);
  app.GetWindowRect(&r);
  // Moving keeps the size: 10 + 1280 = 1290 and 20 + 720 = 740.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{10, 20, 1290, 740}));

  // The window now stands at 10,20, yet 100,50 comes back as it was set: the window's position is
  // not subtracted.
  ZibarPlatform_SetMousePos(100, 50);
  POINT p{};
  app.GetMousePosition(&p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
}

TEST_F(MSWindowTest, DestroyIsTheOnlyWayTheWindowGoes) {
  ASSERT_TRUE(app.Create());
  app.SetVisibleMode(true);
  HWND h = app.GetWindowHandle();
  app.Destroy();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(app.GetWindowHandle(), nullptr);
  EXPECT_FALSE(app.IsVisible());
  app.Destroy();  // nothing left to destroy

  // Deleting the object leaves its window alone.
  CMSWindow* other = new CMSWindow;
  ASSERT_TRUE(other->Create("other", kBlackBrush, 0, kWindowedStyle, nullptr, kCursorId));
  HWND kept = other->GetWindowHandle();
  delete other;
  EXPECT_TRUE(IsWindow(kept));
  // DestroyWindow sends WM_DESTROY, which the window procedure would hand to the deleted object.
  // Clearing the pointer first sends it to DefWindowProcA instead.
  SetWindowLongPtrA(kept, GWLP_USERDATA, 0);
  DestroyWindow(kept);
}

TEST_F(MSWindowTest, AWindowWithoutItsObjectUsesDefWindowProc) {
  // The class has the usual procedure, but the window is made without CMSWindow::Create, so no
  // object is ever attached to it.
  const char* className = app.Register(0, kBlackBrush, MSWindowProcedure);
  HWND h = CreateWindowExA(0, className, "bare", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessageA(h, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(h)) << "DefWindowProcA destroys a window on WM_CLOSE";
  EXPECT_TRUE(app.seen.empty());
}

TEST_F(MSWindowTest, MessageProcessDispatchesQueuedMessages) {
  ASSERT_TRUE(app.Create());
  EXPECT_FALSE(app.IsMessage());
  ZibarPlatform_PostMessage(WM_USER + 1, 7, 8);
  ZibarPlatform_PostMessage(WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(app.IsMessage());
  EXPECT_TRUE(app.IsMessage()) << "peeking leaves the message queued";
  // Each call takes one message off the queue, so two posts need two calls, and they arrive in
  // posting order.
  EXPECT_TRUE(app.MessageProcess());
  EXPECT_TRUE(app.MessageProcess());
  EXPECT_FALSE(app.IsMessage());
  EXPECT_EQ(app.seen, (std::vector<UINT>{WM_USER + 1, WM_ACTIVATEAPP}));
  EXPECT_TRUE(app.IsActive());
}

// The quit state of the emulated queue lasts for the process: these run in a child.
TEST(MSApplicationQuitTest, CloseEndsTheMessageLoop) {
  // The lambda's return value becomes the child's exit code. Each check has a number of its own,
  // so the code in a failure names the step that went wrong.
  nerim::test::ChildResult child = nerim::test::RunInChild([] {
    ZibarPlatform_Reset();
    RecordingApplication app;
    app.Initialize(nullptr);
    if (!app.Create()) return 10;
    HWND h = app.GetWindowHandle();
    ZibarPlatform_PostMessage(WM_CLOSE, 0, 0);
    // The application's loop: while a message is there, process it; false ends the game.
    int processed = 0;
    // The first pass handles WM_CLOSE, which destroys the window and leads to WM_QUIT.
    // MessageProcess returns false for WM_QUIT, so the loop ends with processed still at 1.
    while (app.IsMessage()) {
      if (!app.MessageProcess()) break;
      // Turns a loop that does not end into exit code 11 instead of a hanging test.
      if (++processed > 10) return 11;
    }
    if (processed != 1) return 12;  // WM_CLOSE, then WM_QUIT
    if (app.seen != std::vector<UINT>{WM_CLOSE, WM_DESTROY}) return 13;
    if (IsWindow(h)) return 14;  // DefWindowProcA destroyed it
    if (app.MessageProcess()) return 15;  // WM_QUIT for ever
    return 0;
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exitCode, 0);
}

// A class that the window table has forgotten is not registered again (its name is kept), so the
// window cannot be made and Create says so.
TEST(MSApplicationQuitTest, CreateFailsWhenTheWindowCannotBeMade) {
  nerim::test::ChildResult child = nerim::test::RunInChild([] {
    RecordingApplication app;
    app.Initialize(nullptr);
    if (!app.Create()) return 10;
    app.Destroy();
    // Empties the emulated window table while the application's static set of names still holds
    // the class, which is the mismatch under test.
    ZibarUser_Reset();
    // Clears the error left by earlier calls, so that the code read below comes from the second
    // Create.
    SetLastError(0);
    if (app.Create()) return 11;
    // Destroy had set the handle to null, and the failed Create must leave it so.
    if (app.GetWindowHandle() != nullptr) return 12;
    if (GetLastError() != ERROR_INVALID_PARAMETER) return 13;
    return 0;
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exitCode, 0);
}

// Makes the inherited m_isCreated readable for the test.
class RecordingNetworkDevice : public CNetworkDevice {
 public:
  bool IsCreated() const { return m_isCreated; }
};

TEST(NetworkDeviceTest, CreateOnlyMarksTheDevice) {
  RecordingNetworkDevice device;
  EXPECT_FALSE(device.IsCreated());
  EXPECT_TRUE(device.Create());
  EXPECT_TRUE(device.IsCreated());
  // A second Create on a device already marked succeeds as well.
  EXPECT_TRUE(device.Create());
}

}  // namespace
