// The application's calls into its script handlers (app's mouse handler, systemSetting's interface
// handler) while the cycle collector runs a finalizer that lets the handler go: the collector is
// armed to run at the call's first container (its threshold at 1, the free lists of tuples and
// bound methods emptied), so the method's look-up or the argument tuple runs it. The handlers are
// big enough to live outside the interpreter's small-object pools, so a call into a freed one is
// seen by the address checker. Each call must reach the handler it was made for, which goes once
// the call is over. The interpreter lives in a child, one per case.
#include <Python.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"
#include "PythonSystem.h"
#include "PythonSystemModule.h"

namespace {

constexpr const char* kHandlers = R"(
import app, systemSetting, gc, _weakref as weakref

log = []

def big(*names):
    return ('__weakref__',) + names + tuple('pad%d' % i for i in range(100))

def _logger(event):
    def method(self, *args):
        log.append(' '.join([event] + [str(a) for a in args]))
    return method

class Handler(object):
    __slots__ = big()
    for _event in ('ChangeCursor', 'Update', 'Render', 'OnSaveInterfaceStatus'):
        locals()[_event] = _logger(_event)

class _Node(object):
    pass

_traps = []

def finalizer(action):
    # Garbage whose collection runs action, as a weak reference's callback.
    node = _Node()
    node.cycle = node
    _traps.append(weakref.ref(node, lambda ref: action()))

def hand(setter, letGo):
    # A handler that only the engine holds, and a finalizer that lets it go.
    global alive
    handler = Handler()
    alive = weakref.ref(handler)
    setter(handler)
    finalizer(letGo)
)";

// Evaluates an expression in __main__; its str(), or "<error>".
std::string EvalText(const char* expression) {
  PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* value = PyRun_String(expression, Py_eval_input, main, main);
  if (!value) {
    PyErr_Print();
    return "<error>";
  }
  PyObject* text = PyObject_Str(value);
  std::string out = text ? PyString_AsString(text) : "<error>";
  Py_XDECREF(text);
  Py_DECREF(value);
  return out;
}

bool RunText(CPythonLauncher& host, const std::string& code) {
  return host.RunMemoryTextFile("<collected>", code.size(), code.data());
}

// From here the first container made runs the collector.
bool ArmCollector() {
  PyObject* enable = PyObject_GetAttrString(PyImport_AddModule("gc"), "enable");
  if (!enable) return false;
  PyTuple_ClearFreeList();
  PyMethod_ClearFreeList();
  PyObject* done = PyObject_CallObject(enable, nullptr);  // makes no container
  Py_DECREF(enable);
  Py_XDECREF(done);
  return done != nullptr;
}

struct CollectedCase {
  const char* name;
  const char* hand;  // the script's hand(...) line
  std::function<bool(CPythonApplication&, PyObject* cursorArgs)> event;
  const char* logged;
};

class CollectedHandlerTest : public nerim::test::app::ApplicationTest {};

TEST_F(CollectedHandlerTest, ACallReachesTheHandlerAFinalizerLetsGoDuringIt) {
  const CollectedCase kCases[] = {
      {"cursor", "hand(app.SetMouseHandler, lambda: app.SetMouseHandler(None))\n",
       [](CPythonApplication&, PyObject* args) {
         // app.SetCursor(5), with its argument tuple made before the arming.
         PyObject* setCursor = PyObject_GetAttrString(PyImport_AddModule("app"), "SetCursor");
         PyObject* result = setCursor ? PyObject_Call(setCursor, args, nullptr) : nullptr;
         Py_XDECREF(setCursor);
         Py_XDECREF(result);
         return result != nullptr;
       },
       "ChangeCursor 5"},
      {"mouse update", "hand(app.SetMouseHandler, lambda: app.SetMouseHandler(None))\n",
       [](CPythonApplication& a, PyObject*) {
         a.OnMouseUpdate();
         return true;
       },
       "Update 100 100"},
      {"mouse render", "hand(app.SetMouseHandler, lambda: app.SetMouseHandler(None))\n",
       [](CPythonApplication& a, PyObject*) {
         a.OnMouseRender();
         return true;
       },
       "Render"},
      {"interface status",
       "hand(systemSetting.SetInterfaceHandler, lambda: systemSetting.DestroyInterfaceHandler())\n",
       [](CPythonApplication&, PyObject*) {
         CPythonSystem::Instance().SaveInterfaceStatus();
         return true;
       },
       "OnSaveInterfaceStatus"},
  };
  app_->SetCursorMode(CPythonApplication::CURSOR_MODE_SOFTWARE);
  for (const CollectedCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
      Py_NoSiteFlag = 1;
      Py_IgnoreEnvironmentFlag = 1;
      CPythonLauncher host;
      if (!host.Create("collected-test")) return 10;
      initapp();
      initsystemSetting();
      if (!RunText(host, kHandlers)) return 11;
      if (!RunText(host, std::string("gc.disable()\n") + c.hand)) return 12;
      if (EvalText("alive() is not None") != "True") return 13;
      PyObject* cursorArgs = Py_BuildValue("(i)", 5);
      // The collection notes how far the call had got when it came.
      if (!RunText(host, "sprung = []\nfinalizer(lambda: sprung.append(len(log)))\ngc.set_threshold(1)\n"))
        return 14;
      if (!ArmCollector()) return 15;
      if (!c.event(*app_, cursorArgs)) return 16;
      Py_DECREF(cursorArgs);
      if (!RunText(host, "gc.set_threshold(700, 10, 10)\n")) return 17;
      if (EvalText("sprung") != "[0]") return 18;  // the collector came before the method ran
      if (EvalText("log") != "['" + std::string(c.logged) + "']") return 19;
      if (EvalText("alive()") != "None") return 20;  // nothing keeps the handler after the call
      host.Clear();
      return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
  }
}

}  // namespace
