// The script handlers of the application and its settings, as the start-up scripts hand them over
// (often as temporaries): app's mouse handler, wndMgr's mouse handler and systemSetting's interface
// handler are kept while they are the handlers, released when replaced and by the application's
// Clear, and the interface handler dropped by the script is still asked at shutdown, so
// "interface.cfg" keeps what it stored. The shutdown runs in the game's order: the application's
// Clear, the interpreter's end, the application's Destroy. The interpreter lives in a child; the
// handlers are big enough to live outside the interpreter's small-object pools, so a call into a
// freed one is seen by the address checker.
#include <Python.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"
#include "PythonSystemModule.h"
#include "PythonWindowManagerModule.h"

namespace {

constexpr const char* kScript = R"(
import app, systemSetting, wndMgr, _weakref as weakref

log = []

def big(*names):
    return ('__weakref__',) + names + tuple('pad%d' % i for i in range(64))

class Mouse(object):
    __slots__ = big('name')
    def __init__(self, name):
        self.name = name
    def Update(self, x, y):
        log.append(self.name + ' update')
    def Render(self):
        log.append(self.name + ' render')
    def DeattachObject(self):
        log.append(self.name + ' deattach')

class Interface(object):
    __slots__ = big()
    def OnSaveInterfaceStatus(self):
        systemSetting.SaveWindowStatus(0, 1, -2, 3, 4, 5)
        log.append('saved')

def handed(setter, obj):
    setter(obj)
    return weakref.ref(obj)

first = handed(app.SetMouseHandler, Mouse('first'))
wnd = handed(wndMgr.SetMouseHandler, Mouse('wnd'))
interface = handed(systemSetting.SetInterfaceHandler, Interface())
)";

// Evaluates an expression in __main__; its str(), or "<error>".
std::string Eval(const char* expression) {
  PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* value = PyRun_String(expression, Py_eval_input, main, main);
  if (!value) {
    PyErr_Clear();
    return "<error>";
  }
  PyObject* text = PyObject_Str(value);
  std::string out = text ? PyString_AsString(text) : "<error>";
  Py_XDECREF(text);
  Py_DECREF(value);
  return out;
}

bool RunScript(CPythonLauncher& host, const char* code) {
  return host.RunMemoryTextFile("<handlers>", std::strlen(code), code);
}

class ScriptHandlerTest : public nerim::test::app::ApplicationTest {};

TEST_F(ScriptHandlerTest, TemporaryHandlersLiveUntilReplacedAndTheShutdownStillSaves) {
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("handler-test")) return 10;
    initapp();
    initsystemSetting();
    initwndMgr();
    if (!RunScript(host, kScript)) return 11;
    if (Eval("(first() is not None, wnd() is not None, interface() is not None)") != "(True, True, True)")
      return 12;

    app_->OnMouseUpdate();
    app_->OnMouseRender();
    UI::CWindowManager::Instance().DeattachIcon();
    if (Eval("log") != "['first update', 'first render', 'wnd deattach']") return 13;

    if (!RunScript(host, "second = handed(app.SetMouseHandler, Mouse('second'))\ndel log[:]\n")) return 14;
    if (Eval("(first() is None, second() is not None)") != "(True, True)") return 15;
    app_->OnMouseUpdate();
    if (Eval("log") != "['second update']") return 16;
    // None is no handler: the one before goes.
    if (!RunScript(host, "app.SetMouseHandler(None)\ndel log[:]\n")) return 17;
    app_->OnMouseUpdate();
    if (Eval("(second() is None, log)") != "(True, [])") return 18;
    if (!RunScript(host, "third = handed(app.SetMouseHandler, Mouse('third'))\n")) return 19;

    // The shutdown: the dropped interface handler is asked, then every handler is let go.
    app_->Clear();
    if (Eval("log") != "['saved']") return 20;
    if (Eval("(third() is None, wnd() is None, interface() is None)") != "(True, True, True)") return 21;
    host.Clear();
    app_->Destroy();  // saves the status again: without a handler nothing is written over it
    const std::string saved = nerim::test::ReadFile("interface.cfg");
    const std::string expected("\x01\0\0\0\xfe\xff\xff\xff\x03\0\0\0\x04\0\0\0\x05\0\0\0", 20);
    if (saved.size() != 200 || saved.compare(0, 20, expected) != 0) return 22;
    return 0;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
