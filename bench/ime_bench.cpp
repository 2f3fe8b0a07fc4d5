// Cost of the text input's and the messenger's ways to the scripts, in the embedded interpreter:
//
// BM_TypedCharacter: a typed character's way: the character message to the buffer (CIME::WMChar),
// its insertion, the sink's update through the application to the window manager and the focused
// script window's "OnIMEUpdate". Against it, the window's script method called straight from C++
// with the same empty tuple. 32 characters an iteration, the text emptied after them (both sides
// keep their loop). Goal: "ratio" (the median of the pairs) at most 1.3.
//
// BM_RefreshGuildMember: messenger.RefreshGuildMember's replay of 200 guild members (half of them
// online) to the handler, against a plain loop calling the handler's methods 200 times with the same
// (group, name) tuples. Goal: "ratio" at most 1.2.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "PythonIME.h"
#include "PythonIMEModule.h"
#include "PythonLauncher.h"
#include "PythonMessenger.h"
#include "PythonMessengerModule.h"
#include "PythonUtils.h"
#include "PythonWindowManagerModule.h"
#include "WindowManager.h"
#include "support/FramePairs.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace nerim::bench {
namespace {

constexpr int kCharactersPerIteration = 32;
constexpr int kMembers = 200;

constexpr const char* kScripts = R"(
import wndMgr

class Edit(object):
    def OnIMEUpdate(self):
        pass

class Handler(object):
    def OnLogin(self, group, name):
        pass
    def OnLogout(self, group, name):
        pass

edit = Edit()
handle = wndMgr.Register(edit, 'UI')
wndMgr.Show(handle)
wndMgr.SetFocus(handle)
handler = Handler()
)";

// What the text input asks of the application: its events to the window manager.
class Application : public IAbstractApplication {
 public:
  void GetMousePosition(POINT* point) override { *point = POINT{0, 0}; }
  float GetGlobalTime() override { return 0.0f; }
  float GetGlobalElapsedTime() override { return 0.0f; }
  void SkipRenderBuffering(DWORD) override {}
  void SetServerTime(time_t) override {}
  void SetCenterPosition(float, float, float) override {}
  void GetCenterPosition(D3DXVECTOR3* position) const override { *position = D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
  time_t GetServerTimeStamp() override { return 0; }
  void SetEventCamera(const SCameraSetting&) override {}
  void BlendEventCamera(const SCameraSetting&, float) override {}
  void SetDefaultCamera() override {}
  void RunIMEUpdate() override { UI::CWindowManager::Instance().RunIMEUpdate(); }
  void RunIMETabEvent() override { UI::CWindowManager::Instance().RunIMETabEvent(); }
  void RunIMEReturnEvent() override { UI::CWindowManager::Instance().RunIMEReturnEvent(); }
  void RunIMEChangeCodePage() override {}
  void RunIMEOpenCandidateListEvent() override {}
  void RunIMECloseCandidateListEvent() override {}
  void RunIMEOpenReadingWndEvent() override {}
  void RunIMECloseReadingWndEvent() override {}
};

// The interpreter, the window manager with the focused edit window, the text input and the
// messenger, made once.
struct World {
  World() {
    if (!host.Create("ime-bench")) return;
    initwndMgr();
    initime();
    initMessenger();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    PyObject* done = PyRun_String(kScripts, Py_file_input, dict, dict);
    if (!done) {
      PyErr_Print();
      return;
    }
    Py_DECREF(done);
    edit = PyDict_GetItemString(dict, "edit");
    handler = PyDict_GetItemString(dict, "handler");
    ime.SetMax(CIME::IMESTR_MAXLEN);
    ime.EnableCaptureInput();
    ready = edit && handler && windows.GetActivateWindow() != nullptr;
  }

  // The interpreter's flags, before the host starts it.
  struct Flags {
    Flags() {
      Py_NoSiteFlag = 1;
      Py_IgnoreEnvironmentFlag = 1;
    }
  } flags;
  Application application;
  UI::CWindowManager windows;
  CPythonLauncher host;
  CPythonIME ime;
  CPythonMessenger messenger;
  PyObject* edit = nullptr;     // borrowed from __main__
  PyObject* handler = nullptr;  // borrowed from __main__
  bool ready = false;
};

World& Get() {
  static World* world = new World;
  return *world;
}

void BM_TypedCharacter(benchmark::State& state) {
  World& world = Get();
  if (!world.ready) {
    state.SkipWithError("the interpreter or the edit window could not be made");
    return;
  }
  world.ime.SetText("", 0);
  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        for (int i = 0; i < kCharactersPerIteration; ++i) world.ime.WMChar(nullptr, WM_CHAR, 'a', 1);
        world.ime.SetText("", 0);
      },
      [&] {
        for (int i = 0; i < kCharactersPerIteration; ++i)
          PyCallClassMemberFunc(world.edit, "OnIMEUpdate", PyTuple_New(0));
      });
  ReportFramePairs(state, times, "typed_ms", "direct_ms");
  state.counters["typed_ns"] = 1e9 * times.first / double(state.iterations()) / kCharactersPerIteration;
  state.SetLabel("goal: ratio <= 1.3");
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_RefreshGuildMember(benchmark::State& state) {
  World& world = Get();
  if (!world.ready) {
    state.SkipWithError("the interpreter or the handler could not be made");
    return;
  }
  world.messenger.Destroy();
  world.messenger.SetMessengerHandler(nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < kMembers; ++i) {
    names.push_back("Member" + std::to_string(1000 + i));
    if (i % 2)
      world.messenger.LoginGuildMember(names.back().c_str());
    else
      world.messenger.LogoutGuildMember(names.back().c_str());
  }
  world.messenger.SetMessengerHandler(world.handler);
  const FramePairTimes times = TimeFramePairs(
      state, [&] { world.messenger.RefreshGuildMember(); },
      [&] {
        for (int i = 0; i < kMembers; ++i)
          PyCallClassMemberFunc(world.handler, i % 2 ? "OnLogin" : "OnLogout",
                                ZibarPy_BuildValue("(is)", 1, names[i].c_str()));
      });
  ReportFramePairs(state, times, "refresh_ms", "loop_ms");
  state.SetLabel("goal: ratio <= 1.2");
  world.messenger.SetMessengerHandler(nullptr);
}
BENCHMARK(BM_RefreshGuildMember)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace nerim::bench
