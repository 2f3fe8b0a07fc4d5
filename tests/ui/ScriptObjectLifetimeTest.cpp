// How long the script objects that windows and the window manager call live, seen through the
// wndMgr module as interface scripts use it: a window refers to its object weakly (a dropped
// object is simply no longer asked, and an object collected the usual way still destroys its
// window from its __del__), while the mouse handler is kept until it is replaced or the manager
// goes. The objects of the scene are big enough to live outside the interpreter's small-object
// pools, so a call into a freed one is a call into memory the address checker watches.
#include <string>

#include "WndMgrScene.h"

namespace nerim::test {
namespace {

using UI::CWindow;

constexpr const char* kObjects = R"(
import _weakref as weakref  # built in: the room's "lib" is small

def big(*names):
    return ('__weakref__',) + names + tuple('pad%d' % i for i in range(64))

LOGGED = ('OnMouseOverIn', 'OnMouseOverOut', 'OnMouseLeftButtonDown', 'OnMouseLeftButtonUp',
          'OnMouseRightButtonUp', 'OnSetFocus', 'OnKillFocus', 'OnKeyDown', 'OnKeyUp', 'OnUpdate', 'OnRender')

def _logger(event):
    def method(self, *args):
        log.append(' '.join([self.name, event] + [str(a) for a in args]))
        return 1
    return method

def _place(self, name, pos, size):
    self.name = name
    self.h = wndMgr.Register(self, 'UI')
    wndMgr.SetName(self.h, name)
    wndMgr.SetWindowPosition(self.h, pos[0], pos[1])
    wndMgr.SetWindowSize(self.h, size[0], size[1])
    wndMgr.Show(self.h)

class Board(object):
    __slots__ = big('name', 'h')
    __init__ = _place

class OldBoard:  # a classic class: its instances take weak references too
    __init__ = _place

for _event in LOGGED:
    setattr(Board, _event, _logger(_event))
    setattr(OldBoard, _event, _logger(_event))

class Dialog(object):
    def __init__(self, name, parent=None):
        self.name = name
        self.parts = []
        self.h = wndMgr.Register(self, 'UI')
        if parent is not None:
            wndMgr.SetParent(self.h, parent.h)
        wndMgr.Show(self.h)
    def __del__(self):
        wndMgr.Destroy(self.h)
        log.append(self.name + ' del')

class Mouse(object):
    __slots__ = big('name')
    def __init__(self, name):
        self.name = name
    def DeattachObject(self):
        log.append(self.name + ' deattach')

class SelfReplacingMouse(Mouse):
    __slots__ = ()
    def DeattachObject(self):
        wndMgr.SetMouseHandler(Mouse('next'))
        log.append(self.name + ' replaced')
)";

class ScriptObjectLifetimeTest : public WndMgrScene {
 protected:
  void SetUp() override {
    WndMgrScene::SetUp();
    Run(kObjects);
  }
};

// A window whose object was dropped without Destroy stays in the tree and keeps taking part in
// picking, focus, key walks and the passes; its object is asked nothing, and the events go on to
// the windows that still have one.
TEST_F(ScriptObjectLifetimeTest, AWindowWhoseObjectWasDroppedIsAskedNothing) {
  for (const char* kind : {"Board", "OldBoard"}) {
    SCOPED_TRACE(kind);
    Run("live = Board('live', (100, 100), (300, 200))\n"
        "dropped = " +
        std::string(kind) +
        "('dropped', (150, 150), (100, 100))\n"
        "h = dropped.h\n"
        "gone = weakref.ref(dropped)\n"
        "del dropped\n"
        "take_log()\n");
    ASSERT_EQ(world().Eval("gone() is None"), "True");
    CWindow* window = H("h");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetHandler(), nullptr);

    manager().RunMouseMove(200, 200);  // over the dropped one
    EXPECT_EQ(manager().GetPointWindow(), window);
    manager().RunMouseLeftButtonDown(200, 200);
    manager().RunMouseLeftButtonUp(200, 200);
    manager().RunMouseRightButtonDown(200, 200);
    manager().RunMouseRightButtonUp(200, 200);
    Run("wndMgr.SetFocus(h)\n");
    manager().RunKeyDown(7);  // the focused window does not take it: the walk goes on to live
    manager().RunKeyUp(7);
    manager().Update();
    RenderFrame();
    manager().RunMouseMove(110, 110);
    EXPECT_EQ(Log(), (Lines{"live OnKeyDown 7", "live OnKeyUp 7", "live OnUpdate", "live OnRender",
                            "live OnMouseOverIn"}));
    // The handle still names the window.
    EXPECT_EQ(world().Eval("wndMgr.GetName(h)"), "dropped");
    EXPECT_EQ(window->GetParent(), manager().GetLayer("UI"));

    Run("wndMgr.Destroy(h)\nwndMgr.Destroy(live.h)\ndel live\n");
  }
}

// Interface scripts destroy a window when its object is collected; the window's reference to the
// object must not keep that from happening, for the object of a window nor for those it keeps.
TEST_F(ScriptObjectLifetimeTest, AnObjectCollectedTheUsualWayStillDestroysItsWindow) {
  Run("d = Dialog('dialog')\n"
      "d.parts.append(Dialog('title', d))\n"
      "h, title = d.h, d.parts[0].h\n");
  CWindow* dialog = H("h");
  CWindow* part = H("title");
  ASSERT_EQ(part->GetParent(), dialog);
  ASSERT_EQ(dialog->GetParent(), manager().GetLayer("UI"));
  Run("del d\n");
  EXPECT_EQ(Log(), (Lines{"dialog del", "title del"}));
  for (CWindow* window : {dialog, part}) {
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_FALSE(window->IsShow());
  }
  EXPECT_EQ(manager().GetLayer("UI")->GetChildCount(), 0u);
}

// The mouse handler is often handed over as a temporary: it is kept while it is the handler,
// released when replaced (also from inside its own call), cleared or when the manager goes.
TEST_F(ScriptObjectLifetimeTest, AMouseHandlerLivesWhileItIsTheHandler) {
  Run("wndMgr.SetMouseHandler(Mouse('first'))\n");
  manager().DeattachIcon();
  manager().RunMouseRightButtonUp(0, 0);  // an icon dropped by the right button
  EXPECT_EQ(Log(), (Lines{"first deattach", "first deattach"}));

  Run("m = Mouse('second')\nsecond = weakref.ref(m)\nwndMgr.SetMouseHandler(m)\ndel m\n");
  EXPECT_EQ(world().Eval("second() is not None"), "True");
  manager().DeattachIcon();
  Run("wndMgr.SetMouseHandler(None)\n");
  EXPECT_EQ(world().Eval("second() is None"), "True");
  manager().DeattachIcon();
  EXPECT_EQ(Log(), (Lines{"second deattach"}));

  // A handler that replaces itself while it is asked finishes its call; the new one is asked next.
  Run("m = SelfReplacingMouse('old')\nold = weakref.ref(m)\nwndMgr.SetMouseHandler(m)\ndel m\n");
  manager().DeattachIcon();
  EXPECT_EQ(world().Eval("old() is None"), "True");
  manager().DeattachIcon();
  EXPECT_EQ(Log(), (Lines{"old replaced", "next deattach"}));

  Run("m = Mouse('last')\nlast = weakref.ref(m)\nwndMgr.SetMouseHandler(m)\ndel m\n");
  manager_.reset();
  EXPECT_EQ(world().Eval("last() is None"), "True");
}

}  // namespace
}  // namespace nerim::test
