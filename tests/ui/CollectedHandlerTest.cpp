// Calls into script objects that the cycle collector frees in the middle of the call: a window's
// object that a script dropped without hiding its window (cyclic garbage that only the window's
// weak reference still reaches, as interface windows that keep a bound callback of their own are),
// and the window manager's mouse handler let go by a finalizer. The collector is armed to run at
// the call's first container: its threshold at 1 and the free lists of tuples and bound methods
// emptied, so the method's look-up or the argument tuple makes a new container. The objects are
// big enough to live outside the interpreter's small-object pools, so a call into a freed one is
// seen by the address checker. Each call must reach the object it was made for, which goes once
// the call is over.
#include <Python.h>

#include <functional>
#include <string>

#include "WndMgrScene.h"

namespace nerim::test {
namespace {

constexpr const char* kDoomedObjects = R"(
import gc, _weakref as weakref

def big(*names):
    return ('__weakref__',) + names + tuple('pad%d' % i for i in range(100))

def _logger(event):
    def method(self, *args):
        log.append(' '.join([event] + [str(a) for a in args]))
        return 1
    return method

class Doomed(object):
    # Once dropped, cyclic garbage: it keeps a bound method of its own.
    __slots__ = big('h', 'callback')
    def __init__(self, register):
        self.h = register(self, 'UI')
        wndMgr.SetWindowPosition(self.h, 100, 100)
        wndMgr.SetWindowSize(self.h, 200, 100)
        wndMgr.Show(self.h)
        self.callback = self.OnUpdate

for _event in ('OnKeyDown', 'OnKeyUp', 'OnUpdate', 'OnSetFocus', 'OnMouseOverIn', 'OnMouseLeftButtonDown',
               'OnSelectEmptySlot', 'CallEvent', 'OnEndFrame'):
    setattr(Doomed, _event, _logger(_event))

class Mouse(object):
    __slots__ = big()
    DeattachObject = _logger('DeattachObject')

class _Node(object):
    pass

_traps = []

def finalizer(action):
    # Garbage whose collection runs action, as a weak reference's callback.
    node = _Node()
    node.cycle = node
    _traps.append(weakref.ref(node, lambda ref: action()))

def drop(register):
    # A window whose object only the window still reaches.
    global h, alive
    d = Doomed(register)
    h, alive = d.h, weakref.ref(d)
)";

struct CollectedCase {
  const char* name;
  const char* prepare;  // script lines run with the collector off; `alive` is the object called
  std::function<void(UI::CWindowManager&, UI::CWindow*)> before;  // input given before the arming
  std::function<void(UI::CWindowManager&, UI::CWindow*)> event;
  const char* logged;  // what the object logs of the call
};

class CollectedHandlerTest : public WndMgrScene {
 protected:
  void SetUp() override {
    WndMgrScene::SetUp();
    Run(kDoomedObjects);
  }

  void TearDown() override {
    Run("gc.set_threshold(700, 10, 10)\ngc.enable()\ndel _traps[:]\ngc.collect()\n");
    WndMgrScene::TearDown();
  }

  // From here the first container made runs the collector.
  static void Arm() {
    PyObject* enable = PyObject_GetAttrString(PyImport_AddModule("gc"), "enable");
    ASSERT_NE(enable, nullptr);
    PyTuple_ClearFreeList();
    PyMethod_ClearFreeList();
    PyObject* done = PyObject_CallObject(enable, nullptr);  // makes no container
    ASSERT_NE(done, nullptr);
    Py_DECREF(done);
    Py_DECREF(enable);
  }
};

TEST_F(CollectedHandlerTest, AnEventReachesTheObjectTheCollectorFreesDuringIt) {
  using Manager = UI::CWindowManager;
  using Window = UI::CWindow;
  const auto nothing = [](Manager&, Window*) {};
  const auto focus = [](Manager& m, Window* w) { m.ActivateWindow(w); };
  const CollectedCase kCases[] = {
      {"key down", "drop(wndMgr.Register)\n", focus, [](Manager& m, Window*) { m.RunKeyDown(7); }, "OnKeyDown 7"},
      {"key up", "drop(wndMgr.Register)\n", focus, [](Manager& m, Window*) { m.RunKeyUp(7); }, "OnKeyUp 7"},
      {"update", "drop(wndMgr.Register)\n", nothing, [](Manager& m, Window*) { m.Update(); }, "OnUpdate"},
      {"focus", "drop(wndMgr.Register)\n", nothing, focus, "OnSetFocus"},
      {"mouse over", "drop(wndMgr.Register)\n", nothing,
       [](Manager& m, Window*) { m.RunMouseMove(150, 150); }, "OnMouseOverIn"},
      {"left button", "drop(wndMgr.Register)\n", [](Manager& m, Window*) { m.RunMouseMove(150, 150); },
       [](Manager& m, Window*) { m.RunMouseLeftButtonDown(150, 150); }, "OnMouseLeftButtonDown"},
      {"slot", "drop(wndMgr.RegisterSlotWindow)\nwndMgr.AppendSlot(h, 3, 0, 0, 32, 32)\n",
       [](Manager& m, Window*) { m.RunMouseMove(110, 110); },
       [](Manager& m, Window*) { m.RunMouseLeftButtonDown(110, 110); }, "OnSelectEmptySlot 3"},
      {"button", "drop(wndMgr.RegisterButton)\n",
       [](Manager& m, Window*) {
         m.RunMouseMove(150, 150);
         m.RunMouseLeftButtonDown(150, 150);
       },
       [](Manager& m, Window*) { m.RunMouseLeftButtonUp(150, 150); }, "CallEvent"},
      {"mouse handler", "m = Mouse()\nalive = weakref.ref(m)\nwndMgr.SetMouseHandler(m)\ndel m\n"
                        "finalizer(lambda: wndMgr.SetMouseHandler(None))\n",
       nothing, [](Manager& m, Window*) { m.DeattachIcon(); }, "DeattachObject"},
  };
  for (const CollectedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Run("gc.disable()\n" + std::string(c.prepare) + "del log[:]\n");
    UI::CWindow* window = world().Eval("'h' in globals()") == "True" ? H("h") : nullptr;
    c.before(manager(), window);
    // The collection notes how far the call had got when it came.
    Run("del log[:]\nsprung = []\nfinalizer(lambda: sprung.append(len(log)))\ngc.set_threshold(1)\n");
    Arm();
    c.event(manager(), window);
    Run("gc.set_threshold(700, 10, 10)\n");
    EXPECT_EQ(world().Eval("sprung"), "[0]") << "the collector did not come before the method ran";
    EXPECT_EQ(Log(), Lines{c.logged});
    // Nothing keeps the object once the call is over.
    Run("gc.collect()\n");
    EXPECT_EQ(world().Eval("alive()"), "None");
    Run("if 'h' in globals():\n    wndMgr.Destroy(h)\n    del h\n");
  }
}

}  // namespace
}  // namespace nerim::test
