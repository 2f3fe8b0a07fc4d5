// The window manager driven directly, the way the application's input handlers and the scripts
// drive it: the tree it builds, registration, destruction, focus and lock with their stacks,
// picking, mouse scaling, and the routing of mouse, wheel, key and text events, each checked by
// the ordered log of the script handlers it reached.
#include <gtest/gtest.h>

#include <string>

#include "Layer.h"
#include "TestClock.h"
#include "WindowScene.h"

namespace nerim::test {
namespace {

using UI::CWindow;

class WindowManagerTest : public WindowScene {};

TEST_F(WindowManagerTest, RootLayersAndRegistration) {
  CWindow* root = manager().GetRootWindow();
  EXPECT_EQ(root->GetName(), "root");
  EXPECT_TRUE(root->IsShow());
  const char* kLayers[] = {"GAME", "UI_BOTTOM", "UI", "TOP_MOST", "CURTAIN"};
  ASSERT_EQ(root->GetChildCount(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    CWindow* layer = root->GetChildren()[i];
    EXPECT_EQ(layer->GetName(), kLayers[i]);
    EXPECT_EQ(manager().GetLayer(kLayers[i]), layer);
    EXPECT_TRUE(layer->IsShow());
    EXPECT_FALSE(layer->IsWindow());
    EXPECT_EQ(layer->GetWidth(), kScreenWidth);
  }
  EXPECT_EQ(root->GetWidth(), 0);

  Run("A = Win('A', show=False)\nB = Win('B', show=False)\n");
  CWindow* ui = manager().GetLayer("UI");
  EXPECT_EQ(ui->GetChildren(), (std::vector<CWindow*>{W("A"), W("B")}));
  EXPECT_FALSE(W("A")->IsShow());
  EXPECT_EQ(W("A")->GetRect().right, 0);

  // A layer that does not exist: no window, an error line, and the script gets 0.
  StderrCapture err;
  Run("Stray = Win('Stray', layer='HUD')\n");
  EXPECT_NE(err.Take().find("no layer named \"HUD\""), std::string::npos);
  EXPECT_EQ(world().Eval("Stray.h"), "0");
  // Handles the manager did not make are refused.
  EXPECT_EQ(world().Eval("wndprobe.ChildCount(A.h + 8)"), "None");
  EXPECT_EQ(world().Eval("wndprobe.ChildCount(0)"), "None");
  EXPECT_EQ(world().Eval("wndprobe.ChildCount(A.h)"), "0");
}

TEST_F(WindowManagerTest, FocusHistory) {
  Run("A = Win('A')\nB = Win('B')\n");
  manager().ActivateWindow(W("A"));
  manager().ActivateWindow(W("B"));
  EXPECT_EQ(Log(), (Lines{"A focus", "A kill-focus", "B focus"}));
  manager().ActivateWindow(W("B"));
  EXPECT_EQ(Log(), Lines{});
  manager().DeactivateWindow();
  EXPECT_EQ(Log(), (Lines{"B kill-focus", "A focus"}));
  EXPECT_EQ(manager().GetActivateWindow(), W("A"));
  manager().DeactivateWindow();
  EXPECT_EQ(Log(), (Lines{"A kill-focus"}));
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  manager().DeactivateWindow();
  EXPECT_EQ(Log(), Lines{});

  // Hiding the active window gives the focus back to the one before it.
  manager().ActivateWindow(W("A"));
  manager().ActivateWindow(W("B"));
  Log();
  W("B")->Hide();
  EXPECT_EQ(Log(), (Lines{"B kill-focus", "A focus"}));
}

TEST_F(WindowManagerTest, LockStack) {
  Run("A = Win('A')\nB = Win('B')\nF = Win('F')\n");
  manager().ActivateWindow(W("F"));
  Log();
  manager().LockWindow(W("A"));
  manager().LockWindow(W("B"));
  EXPECT_EQ(Log(), (Lines{"F kill-focus", "F kill-focus"}));
  EXPECT_EQ(manager().GetLockWindow(), W("B"));
  manager().UnlockWindow();
  EXPECT_EQ(manager().GetLockWindow(), W("A"));
  EXPECT_EQ(Log(), Lines{});
  manager().UnlockWindow();
  EXPECT_EQ(manager().GetLockWindow(), nullptr);
  EXPECT_EQ(Log(), (Lines{"F focus"}));
  manager().UnlockWindow();
  EXPECT_EQ(Log(), Lines{});

  // The same window twice: two kill-focus calls, nothing stacked.
  manager().LockWindow(W("A"));
  manager().LockWindow(W("A"));
  EXPECT_EQ(Log(), (Lines{"F kill-focus", "F kill-focus"}));
  manager().UnlockWindow();
  EXPECT_EQ(manager().GetLockWindow(), nullptr);
}

TEST_F(WindowManagerTest, PickingWithLockPickAlwaysAndLayers) {
  Run("U = Win('U', pos=(100, 100), size=(100, 100))\n"
      "C = Win('C', layer='CURTAIN', pos=(150, 150), size=(100, 100))\n"
      "G = Win('G', layer='GAME', pos=(0, 0), size=(800, 450))\n"
      "P = Win('P', layer='UI_BOTTOM', pos=(400, 0), size=(100, 100))\n"
      "P1 = Win('P1', parent=P, size=(50, 50))\n"
      "L = Win('L', pos=(600, 300), size=(50, 50))\n"
      "L1 = Win('L1', parent=L, pos=(10, 10), size=(10, 10))\n");
  EXPECT_EQ(manager().__PickWindow(120, 120), W("U"));
  EXPECT_EQ(manager().__PickWindow(160, 160), W("C"));  // later layers first
  EXPECT_EQ(manager().__PickWindow(10, 400), W("G"));
  EXPECT_EQ(manager().__PickWindow(410, 10), W("P1"));

  // A pick-always window is found before the layers, itself and never its child.
  manager().SetPickAlways(W("P"));
  EXPECT_EQ(manager().__PickWindow(410, 10), W("P"));
  // Hidden, or under a hidden parent, it is not picked.
  W("P")->Hide();
  manager().SetPickAlways(W("P1"));
  EXPECT_EQ(manager().__PickWindow(410, 10), W("G"));

  // A lock takes all picking, outside its rectangle too.
  manager().LockWindow(W("L"));
  EXPECT_EQ(manager().__PickWindow(615, 315), W("L1"));
  EXPECT_EQ(manager().__PickWindow(160, 160), W("L"));
  EXPECT_EQ(manager().__PickWindow(410, 10), W("L"));
  W("L")->AddFlag(CWindow::FLAG_NOT_PICK);
  EXPECT_EQ(manager().__PickWindow(160, 160), nullptr);
}

TEST_F(WindowManagerTest, MouseScalingDraggingAndAspect) {
  manager().SetScreenSize(1280, 720);
  manager().SetResolution(2560, 1440);
  manager().RunMouseMove(101, 51);
  int64_t x = 0, y = 0;
  manager().GetMousePosition(&x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);

  manager().SetResolution(1024, 768);
  EXPECT_FLOAT_EQ(manager().GetAspect(), 1.3333334f);
  manager().SetResolution(0, 768);
  manager().SetResolution(1024, -1);
  EXPECT_FLOAT_EQ(manager().GetAspect(), 1.3333334f);

  Run("A = Win('A', size=(800, 450))\n");
  manager().SetResolution(1280, 720);
  manager().RunMouseMove(100, 100);
  manager().RunMouseLeftButtonDown(100, 100);
  manager().RunMouseMove(105, 105);
  EXPECT_TRUE(manager().IsDragging());
  manager().RunMouseMove(104, 105);
  EXPECT_FALSE(manager().IsDragging());
}

// After DestroyWindow the manager holds the window nowhere, which each of these shows.
TEST_F(WindowManagerTest, DestroyForgetsEveryReference) {
  Run("W = Win('W', pos=(100, 100), size=(100, 100))\n"
      "X = Win('X', pos=(300, 100), size=(100, 100))\n"
      "Y = Win('Y', pos=(500, 100), size=(100, 100))\n"
      "W.answer('key-down', 1)\n");
  CWindow* w = W("W");
  manager().ActivateWindow(w);
  manager().RunKeyDown(7);  // W takes it and is recorded
  manager().ActivateWindow(W("X"));
  manager().RunMouseMove(150, 150);
  manager().RunMouseLeftButtonDown(150, 150);
  manager().RunMouseRightButtonDown(150, 150);
  manager().RunMouseMiddleButtonDown(150, 150);
  manager().SetPickAlways(w);
  manager().LockWindow(w);
  manager().LockWindow(W("Y"));
  EXPECT_EQ(manager().GetWheelTopWindow(), w);
  EXPECT_EQ(manager().GetPointWindow(), w);
  Log();

  manager().DestroyWindow(w);
  EXPECT_EQ(Log(), Lines{});
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_EQ(w->GetHandler(), nullptr);
  EXPECT_FALSE(w->IsShow());
  EXPECT_EQ(manager().GetPointWindow(), nullptr);
  EXPECT_EQ(manager().GetWheelTopWindow(), nullptr);
  manager().UnlockWindow();
  EXPECT_EQ(manager().GetLockWindow(), nullptr);  // W left the lock stack
  EXPECT_EQ(Log(), (Lines{"X focus"}));
  manager().RunKeyUp(7);  // no longer recorded for W: the active window is asked
  EXPECT_EQ(Log(), (Lines{"X key-up 7", "Y key-up 7", "X key-up 7"}));
  manager().RunMouseMove(350, 150);
  manager().RunMouseLeftButtonUp(350, 150);  // no capture left: the window under the mouse
  EXPECT_EQ(Log(), (Lines{"X over-in", "X left-up"}));
  manager().DeactivateWindow();  // W left the focus history
  EXPECT_EQ(Log(), (Lines{"X kill-focus"}));
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  w->Show();  // and the pick-always list
  EXPECT_NE(manager().__PickWindow(150, 150), w);
}

TEST_F(WindowManagerTest, DestroyingTheLockOrTheActiveWindowCallsNoFocus) {
  Run("A = Win('A')\nB = Win('B')\nC = Win('C')\nF = Win('F')\nE = Win('E')\n");
  manager().ActivateWindow(W("F"));
  manager().LockWindow(W("A"));
  manager().LockWindow(W("B"));
  Log();
  manager().DestroyWindow(W("B"));
  EXPECT_EQ(manager().GetLockWindow(), nullptr);
  EXPECT_EQ(Log(), Lines{});
  manager().UnlockWindow();
  EXPECT_EQ(manager().GetLockWindow(), nullptr);
  // The stacked lock comes back when a later lock is undone.
  manager().LockWindow(W("C"));
  manager().UnlockWindow();
  EXPECT_EQ(manager().GetLockWindow(), W("A"));
  manager().UnlockWindow();
  Log();

  manager().ActivateWindow(W("E"));
  Log();
  manager().DestroyWindow(W("E"));
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  EXPECT_EQ(Log(), Lines{});
}

// A kill-focus handler that destroys the window about to take the focus or the lock, or a window
// it lies in: the dead window is not installed (a dead lock window would take every click and key),
// and a window destroyed before it is asked for is refused at once.
TEST_F(WindowManagerTest, FocusAndLockNeverGoToADeadWindow) {
  struct Case {
    const char* name;
    const char* script;  // F is active; T is the window asked for
    bool lock;
    Lines log;
  };
  const Case kCases[] = {
      {"activate, the handler destroys it", "F.on('kill-focus', T.destroy)\n", false, {"F kill-focus"}},
      {"activate, the handler destroys its parent",
       "F.on('kill-focus', P.destroy)\n",
       false,
       {"F kill-focus"}},
      {"activate, destroyed before", "T.destroy()\n", false, {}},
      {"lock, the handler destroys it", "F.on('kill-focus', T.destroy)\n", true, {"F kill-focus"}},
      {"lock, the handler destroys its parent", "F.on('kill-focus', P.destroy)\n", true, {"F kill-focus"}},
      {"lock, destroyed before", "T.destroy()\n", true, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Run("F = Win('F', logs=('focus', 'kill-focus'))\n"
        "O = Win('O', pos=(500, 0), size=(100, 100), logs=('over-in', 'left-down'))\n"
        "P = Win('P', size=(300, 300), logs=())\n"
        "T = Win('T', parent=P, size=(100, 100), logs=('focus', 'kill-focus', 'key-down'))\n");
    manager().ActivateWindow(W("F"));
    Run(std::string(c.script) + "take_log()\n");
    CWindow* t = W("T");
    if (c.lock) {
      manager().LockWindow(t);
    } else {
      manager().ActivateWindow(t);
    }
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(manager().GetLockWindow(), nullptr);
    EXPECT_NE(manager().GetActivateWindow(), t);
    // Input still reaches the windows.
    manager().RunMouseMove(550, 50);
    manager().RunMouseLeftButtonDown(550, 50);
    manager().RunKeyDown(9);
    manager().RunKeyUp(9);
    EXPECT_EQ(Log(), (Lines{"O over-in", "O left-down"}));
    manager().RunMouseLeftButtonUp(550, 50);
    for (const char* name : {"F", "O", "P"}) manager().DestroyWindow(W(name));
    Log();
  }
}

// A window cleared because a window it lies in was destroyed is forgotten like the destroyed one:
// as the lock it would take all input, as the capture or point window the mouse.
TEST_F(WindowManagerTest, DestroyingAParentForgetsItsDescendants) {
  Run("P = Win('P', pos=(0, 0), size=(300, 300), logs=())\n"
      "L = Win('L', parent=P, size=(100, 100), logs=())\n"
      "C = Win('C', parent=L, size=(50, 50), logs=())\n"
      "O = Win('O', pos=(500, 0), size=(100, 100), logs=('over-in', 'left-down'))\n");
  manager().RunMouseMove(10, 10);
  manager().RunMouseLeftButtonDown(10, 10);  // C captured and under the mouse
  manager().LockWindow(W("L"));
  manager().SetWheelTopWindow(W("C"));
  ASSERT_EQ(manager().GetPointWindow(), W("C"));
  manager().DestroyWindow(W("P"));
  EXPECT_EQ(manager().GetLockWindow(), nullptr);
  EXPECT_EQ(manager().GetPointWindow(), nullptr);
  EXPECT_EQ(manager().GetWheelTopWindow(), nullptr);
  manager().RunMouseMove(550, 50);
  manager().RunMouseLeftButtonDown(550, 50);
  EXPECT_EQ(Log(), (Lines{"O over-in", "O left-down"}));
}

TEST_F(WindowManagerTest, MouseOverInAndOut) {
  Run("A = Win('A', pos=(0, 0), size=(100, 100))\n"
      "B = Win('B', pos=(200, 0), size=(100, 100))\n");
  manager().RunMouseMove(50, 50);
  manager().RunMouseMove(250, 50);
  manager().RunMouseMove(260, 60);
  manager().RunMouseMove(500, 300);
  EXPECT_EQ(Log(), (Lines{"A over-in", "A over-out", "B over-in", "B over-out"}));

  // A handler that destroys the window about to be entered.
  Run("A.on('over-out', B.destroy)\n");
  manager().RunMouseMove(50, 50);
  manager().RunMouseMove(250, 50);
  EXPECT_EQ(Log(), (Lines{"A over-in", "A over-out"}));
  EXPECT_EQ(manager().GetPointWindow(), nullptr);
}

TEST_F(WindowManagerTest, LeftButtonCapturesAndMoves) {
  Run("N = Win('N', pos=(0, 0), size=(100, 100), flags=128)\n"  // no capture, like a button
      "A = Win('A', pos=(200, 0), size=(100, 100))\n"
      "T = Win('T', pos=(400, 100), size=(200, 100), flags=1)\n"             // movable
      "T1 = Win('T1', parent=T, pos=(50, 50), size=(20, 20), flags=16)\n");  // attach
  manager().RunMouseMove(50, 50);
  manager().RunMouseLeftButtonDown(50, 50);
  manager().RunMouseMove(250, 50);
  manager().RunMouseLeftButtonUp(250, 50);
  EXPECT_EQ(Log(), (Lines{"N over-in", "N left-down", "N over-out", "A over-in", "A left-up"}));

  // A press on the attached child captures and moves its top-level window, keeping the grab.
  manager().RunMouseMove(455, 155);
  manager().RunMouseLeftButtonDown(455, 155);
  manager().RunMouseMove(465, 150);
  manager().RunMouseLeftButtonUp(465, 150);
  EXPECT_EQ(Log(), (Lines{"A over-out", "T1 over-in", "T left-down", "T move 410 95", "T left-up"}));
  EXPECT_EQ(W("T1")->GetRect().left, 460);
}

TEST_F(WindowManagerTest, MovedWindowsKeepTheirLimitsAndRestrictions) {
  struct Case {
    const char* name;
    unsigned flags;
    int64_t toX, toY;
    const char* logged;
  };
  // The window is 100 x 50 at (300, 200), grabbed at (10, 10); the screen is 800 x 450.
  const Case kCases[] = {
      {"free", 1, 760, 20, "M move 750 10"},
      {"limit right", 1 | 2, 760, 20, "M move 700 10"},
      {"limit left and bottom", 1 | 2, 5, 440, "M move 0 400"},
      {"restrict x", 1 | 32, 760, 20, "M move 300 10"},
      {"restrict y", 1 | 64, 760, 20, "M move 750 200"},
      {"movable wins over dragable", 1 | 8, 20, 30, "M move 10 20"},
      {"dragable", 8, 20, 30, "M drag 10 20"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Run("M = Win('M', pos=(300, 200), size=(100, 50), flags=" + std::to_string(c.flags) +
        ", logs=('move', 'drag'))\n");
    manager().RunMouseMove(310, 210);
    manager().RunMouseLeftButtonDown(310, 210);
    manager().RunMouseMove(c.toX, c.toY);
    manager().RunMouseLeftButtonUp(c.toX, c.toY);
    EXPECT_EQ(Log(), (Lines{c.logged}));
    manager().DestroyWindow(W("M"));
  }
}

TEST_F(WindowManagerTest, OnceIgnoredReleaseWithinHalfASecond) {
  FixedClock clock(10000);
  Run("A = Win('A', size=(100, 100), logs=('left-down', 'left-up'))\n");
  manager().RunMouseMove(50, 50);
  manager().RunMouseLeftButtonDown(50, 50);
  manager().OnceIgnoreMouseLeftButtonUpEvent();
  clock.Set(10200);
  manager().RunMouseLeftButtonUp(50, 50);
  EXPECT_EQ(Log(), (Lines{"A left-down"}));
  // The capture stayed; the next release is routed.
  manager().RunMouseMove(500, 300);
  manager().RunMouseLeftButtonUp(500, 300);
  EXPECT_EQ(Log(), (Lines{"A left-up"}));

  manager().OnceIgnoreMouseLeftButtonUpEvent();
  clock.Set(10800);
  manager().RunMouseMove(50, 50);
  manager().RunMouseLeftButtonUp(50, 50);
  EXPECT_EQ(Log(), (Lines{"A left-up"}));
}

TEST_F(WindowManagerTest, RightButtonReleaseDropsTheAttachedIcon) {
  Run("mouse = Mouse()\nwndprobe.SetMouseHandler(mouse)\n"
      "A = Win('A', size=(100, 100), logs=('right-down', 'right-up'))\n"
      "B = Win('B', pos=(200, 0), size=(100, 100), logs=('right-up',))\n");
  manager().AttachIcon(1, 2, 3, 1, 1);
  manager().RunMouseMove(50, 50);
  manager().RunMouseRightButtonDown(50, 50);
  manager().RunMouseMove(250, 50);
  manager().RunMouseRightButtonUp(250, 50);
  EXPECT_EQ(Log(), (Lines{"A right-down", "A right-up", "B right-up", "mouse deattach"}));
  EXPECT_FALSE(manager().IsAttaching());

  Run("A.answer('right-up', 1)\n");
  manager().AttachIcon(1, 2, 3, 1, 1);
  manager().RunMouseMove(50, 50);
  manager().RunMouseRightButtonDown(50, 50);
  manager().RunMouseRightButtonUp(50, 50);
  EXPECT_EQ(Log(), (Lines{"A right-down", "A right-up"}));
  EXPECT_TRUE(manager().IsAttaching());
  Run("wndprobe.SetMouseHandler(None)\n");
}

TEST_F(WindowManagerTest, MiddleButtonCapture) {
  Run("A = Win('A', size=(100, 100), logs=('middle-down', 'middle-up'))\n");
  manager().RunMouseMove(50, 50);
  manager().RunMouseMiddleButtonDown(50, 50);
  manager().RunMouseMove(500, 300);
  manager().RunMouseMiddleButtonUp(500, 300);  // nothing under the mouse: the capture stays
  manager().RunMouseMove(50, 50);
  manager().RunMouseMiddleButtonUp(50, 50);
  EXPECT_EQ(Log(), (Lines{"A middle-down", "A middle-up", "A middle-up", "A middle-up"}));
  manager().RunMouseMiddleButtonUp(50, 50);  // released now: only the window under the mouse
  EXPECT_EQ(Log(), (Lines{"A middle-up"}));
}

TEST_F(WindowManagerTest, WheelClimbsToTheRoot) {
  Run("P = Win('P', size=(200, 200), logs=('wheel',))\n"
      "C = Win('C', parent=P, size=(100, 100), logs=('wheel', 'wheel-up', 'wheel-down'))\n");
  EXPECT_FALSE(manager().RunMouseWheel(120));  // no window under the mouse
  manager().RunMouseMove(50, 50);
  EXPECT_FALSE(manager().RunMouseWheel(-120));
  EXPECT_EQ(Log(), (Lines{"C wheel -120", "P wheel -120"}));
  Run("P.answer('wheel', 1)\n");
  EXPECT_TRUE(manager().RunMouseWheel(120));
  EXPECT_EQ(Log(), (Lines{"C wheel 120", "P wheel 120"}));

  // The wheel buttons go to the wheel-top window only, by the truth rule.
  EXPECT_FALSE(manager().OnMouseWheelButtonUp());
  manager().SetWheelTopWindow(W("C"));
  EXPECT_TRUE(manager().OnMouseWheelButtonUp());
  Run("C.answer('wheel-down', 0)\n");
  EXPECT_FALSE(manager().OnMouseWheelButtonDown());
  EXPECT_EQ(Log(), (Lines{"C wheel-up", "C wheel-down"}));
  // A press over nothing of the "UI" layer clears it.
  manager().RunMouseMove(500, 300);
  manager().RunMouseLeftButtonDown(500, 300);
  EXPECT_EQ(manager().GetWheelTopWindow(), nullptr);
}

TEST_F(WindowManagerTest, KeysReachTheWindowThatTookTheKeyDown) {
  Run("A = Win('A', logs=('key-down', 'key-up'))\n"
      "L = Win('L', logs=('key-down', 'key-up'))\n");
  manager().ActivateWindow(W("A"));
  manager().LockWindow(W("L"));
  manager().RunKeyDown(57);
  manager().RunKeyDown(57);  // held: already recorded
  manager().UnlockWindow();
  manager().RunKeyUp(57);
  EXPECT_EQ(Log(), (Lines{"L key-down 57", "L key-down 57", "L key-up 57"}));
  manager().RunKeyUp(57);  // the record is gone: the active window, then the walk
  EXPECT_EQ(Log(), (Lines{"A key-up 57", "L key-up 57", "A key-up 57"}));

  // The active window took it; the lock that comes in between does not matter.
  Run("A.answer('key-down', 1)\n");
  manager().RunKeyDown(30);
  manager().LockWindow(W("L"));
  manager().RunKeyUp(30);
  EXPECT_EQ(Log(), (Lines{"A key-down 30", "A key-up 30"}));
  manager().UnlockWindow();
}

TEST_F(WindowManagerTest, AKeyTakerThatDestroysItselfIsNotRecorded) {
  Run("A = Win('A', logs=('key-up',))\n"
      "K = Win('K', logs=('key-down', 'key-up'))\n"
      "K.answer('key-down', 1).on('key-down', K.destroy)\n");
  manager().RunKeyDown(44);
  manager().RunKeyUp(44);
  EXPECT_EQ(Log(), (Lines{"K key-down 44", "A key-up 44"}));
}

TEST_F(WindowManagerTest, EscapeExitAndTextInputTargets) {
  Run("A = Win('A', logs=('escape', 'exit', 'ime-key', 'key-down', 'return', 'code-page', 'ime-update'))\n"
      "B = Win('B', logs=('escape', 'exit'))\n"
      "L = Win('L', show=False, logs=('escape', 'exit', 'ime-key', 'key-down', 'return', 'code-page'))\n"
      "B.answer('escape', 1)\n");
  manager().ActivateWindow(W("A"));
  // The active window is not asked first for escape; it is for exit.
  manager().RunPressEscapeKey();
  manager().RunPressExitKey();
  EXPECT_EQ(Log(), (Lines{"B escape", "A exit", "B exit", "A exit"}));

  manager().RunIMEKeyDown(13);
  manager().RunIMEReturnEvent();
  manager().RunChangeCodePage();
  manager().RunIMEUpdate();
  EXPECT_EQ(Log(), (Lines{"A ime-key 13", "A return", "A return", "A code-page", "A ime-update"}));

  manager().LockWindow(W("L"));
  manager().RunIMEKeyDown(13);
  manager().RunIMEReturnEvent();
  manager().RunChangeCodePage();  // the lock is not looked at
  manager().RunPressEscapeKey();
  manager().RunPressExitKey();
  EXPECT_EQ(Log(), (Lines{"L key-down 13", "L return", "A code-page", "L escape", "L exit"}));
}

TEST_F(WindowManagerTest, TabCyclesThroughTheFocusHistory) {
  Run("T = Win('T', layer='GAME', size=(100, 100), flags=256, logs=('top',))\n"
      "O = Win('O', layer='GAME', size=(100, 100), flags=256, logs=('top',))\n"
      "A = Win('A', parent=T, logs=('focus', 'kill-focus'))\n"
      "B = Win('B', logs=('focus', 'kill-focus'))\n"
      "C = Win('C', logs=('focus', 'kill-focus'))\n");
  for (const char* name : {"A", "B", "C"}) manager().ActivateWindow(W(name));
  Log();
  manager().RunIMETabEvent();
  // A's top-level window in the game layer rises.
  EXPECT_EQ(Log(), (Lines{"C kill-focus", "A focus", "T top"}));
  EXPECT_EQ(manager().GetLayer("GAME")->GetChildren().back(), W("T"));
  manager().RunIMETabEvent();
  manager().RunIMETabEvent();
  EXPECT_EQ(Log(), (Lines{"A kill-focus", "B focus", "B kill-focus", "C focus"}));

  // A window that takes the Tab stops the cycle.
  Run("B.answer('tab', 1)\n");
  manager().RunIMETabEvent();
  EXPECT_EQ(Log(), Lines{});
  EXPECT_EQ(manager().GetActivateWindow(), W("C"));
}

TEST_F(WindowManagerTest, OverWindowNameTrace) {
  Run("A = Win('Alpha', size=(100, 100))\nB = Win('Beta', pos=(200, 0), size=(100, 100))\n");
  StderrCapture err;
  g_bShowOverInWindowName = 1;
  manager().RunMouseMove(50, 50);
  manager().RunMouseMove(60, 50);
  manager().RunMouseMove(250, 50);
  g_bShowOverInWindowName = 0;
  manager().RunMouseMove(50, 50);
  EXPECT_EQ(err.Take(), " OverInWindowName [Alpha]\n OverInWindowName [Beta]\n");
}

}  // namespace
}  // namespace nerim::test
