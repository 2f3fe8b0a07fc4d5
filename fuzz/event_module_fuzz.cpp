// The event and quest modules called from the interpreter with arbitrary argument tuples (the
// language of seeds/event_calls.h): missing arguments, wrong types, unicode, huge and negative
// numbers and NaN; slots of any index; texts of any bytes registered and typed; left-time formats of
// any text, printed by the confirm waits; dialogue windows (the tuple tag) whose callbacks clear their
// own set, the next one, or destroy the engine while a command runs, and windows held counted whose
// __del__ destroys the engine when a set, a new window or Destroy lets them go; numbers whose
// conversion clears the set the call names, destroys the engine or clears the quest list (the killer
// tag), and containers that change while they are read. The engine and the quest list (filled with a
// few quests) stand over a device on the recording Direct3D fake with DejaVu Sans; each input ends with
// frames of every set and a new engine for the next one.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DefaultFont.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "PythonEventManager.h"
#include "PythonEventModule.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonQuest.h"
#include "PythonQuestModule.h"
#include "PythonResource.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "StateManager.h"
#include "Timer.h"
#include "WindowManager.h"
#include "seeds/event_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace event_module_fuzz {

namespace calls = nerim::fuzz::event_module;

constexpr const char* kWindow = R"(
import event
class Window(object):
    count = 0
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            Window.count += 1
            if Window.count % 3 == 0:
                event.ClearEventSet(Window.count % 4)
            if Window.count % 17 == 0:
                event.Destroy()
        return call
window = Window()

class Kept(object):
    __slots__ = ('calls',)
    def __init__(self):
        self.calls = 0
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            self.calls += 1
        return call
    def __del__(self):
        event.Destroy()
)";

uint32_t g_ms = 1;
int g_windows = 0;  // the tuple tags of the input so far

uint32_t FuzzClock() {
  return g_ms;
}

struct Fixture {
  nerim::test::d3d9fake::Fake* fake = nullptr;
  CTimer* timer = nullptr;
  CGraphicDevice* device = nullptr;
  CPythonResource* resources = nullptr;
  CPythonGraphic* graphic = nullptr;
  UI::CWindowManager* windows = nullptr;
  CPythonQuest* quests = nullptr;
  CPythonLauncher* host = nullptr;
  PyObject* window = nullptr;
  PyObject* keptClass = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kEventCalls' functions, in order
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-event-module-fuzz");
    ELTimer_SetTimeSource(FuzzClock);
    fixture.fake = new nerim::test::d3d9fake::Fake();
    fixture.timer = new CTimer();
    fixture.device = new CGraphicDevice();
    if (!(fixture.device->Create(reinterpret_cast<HWND>(0x5A5A0), 800, 600, true, 32, 60) &
          CGraphicDevice::CREATE_OK))
      std::abort();
    RegisterGraphicResourceKinds();
    fixture.resources = new CPythonResource();
    fixture.graphic = new CPythonGraphic();
    fixture.graphic->SetInterfaceRenderState();
    fixture.windows = new UI::CWindowManager();
    DefaultFont_SetName("dejavusans:12");
    fixture.quests = new CPythonQuest();
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("event-module-fuzz")) std::abort();
    initEvent();
    initquest();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = main ? PyModule_GetDict(main) : nullptr;
    PyObject* result = dict ? PyRun_String(kWindow, Py_file_input, dict, dict) : nullptr;
    if (!result) std::abort();
    Py_DECREF(result);
    fixture.window = PyDict_GetItemString(dict, "window");
    fixture.keptClass = PyDict_GetItemString(dict, "Kept");
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kEventDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kEventCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

// A new window held counted, then the clearing window, in turn.
PyObject* Window() {
  if (g_windows++ % 2 == 0) return PyObject_CallObject(Get().keptClass, nullptr);
  Py_INCREF(Get().window);
  return Get().window;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", Window, calls::kEventDestroyers};

void FillQuests(CPythonQuest& quests) {
  CPythonQuest::SQuestInstance quest;
  quest.dwIndex = 7;
  quest.strTitle = "Hunt";
  quest.strIconFileName = "ring.tga";
  quest.iClockValue = 60;
  quests.RegisterQuestInstance(quest);
  quest.dwIndex = 8;
  quest.strIconFileName = "../x.tga";
  quest.iClockValue = -1;
  quests.RegisterQuestInstance(quest);
}

}  // namespace event_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace event_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  auto events = std::make_unique<CPythonEventManager>();
  FillQuests(*fixture.quests);
  g_windows = 0;

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 48 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kEventCallCount;
    if (index % 4 == 0) {
      g_ms += 17;
      fixture.timer->Advance();
    }
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kEventCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    PyErr_Clear();
  }

  // Frames of every set, as the dialogue windows would draw them.
  CStateManager::Instance().BeginScene();
  for (int frame = 0; frame < 3; ++frame) {
    g_ms += 17;
    fixture.timer->Advance();
    for (int index = 0; index < static_cast<int>(events->GetSlotCount()); ++index) {
      events->UpdateEventSet(index, 0, 0);
      events->RenderEventSet(index);
    }
  }
  CStateManager::Instance().EndScene();

  // Nothing an input made outlives it.
  events.reset();
  fixture.quests->Clear();
  fixture.windows->SetInputBlock(false, 0);
  fixture.fake->ClearCalls();
  return 0;
}
