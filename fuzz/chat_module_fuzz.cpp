// The chat module and the wndMgr rows a whisper's partner window needs, called from the interpreter
// with arbitrary argument tuples (the language of seeds/chat_calls.h): the argument readers meet
// missing arguments, wrong types, unicode, huge and negative numbers and NaN; boards of any id,
// height, step and end position in every state; whisper windows of any name, box and position,
// drawn at any place; windows and forged handles for CreateWhisper; a button maker (the tuple tag)
// that clears and makes whisper windows while InitWhisper walks them. The chat model and the badge
// stand over a device on the recording Direct3D fake with DejaVu Sans; each input ends with every
// board and whisper window drawn, and a new chat for the next one.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BadgeNotificationManager.h"
#include "DefaultFont.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "ItemManager.h"
#include "PythonChat.h"
#include "PythonChatModule.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonResource.h"
#include "PythonSystem.h"
#include "PythonWindowManagerModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "StateManager.h"
#include "Timer.h"
#include "Whisper.h"
#include "WindowManager.h"
#include "seeds/chat_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace chat_module_fuzz {

namespace calls = nerim::fuzz::chat;

constexpr const char* kMaker = R"(
import chat
class Maker(object):
    def MakeWhisperButton(self, name):
        chat.ClearWhisper(name)
        if len(name) < 3:
            chat.CreateWhisper(name + 'x')
maker = Maker()
)";

struct Fixture {
  nerim::test::d3d9fake::Fake* fake = nullptr;
  CTimer* timer = nullptr;
  CGraphicDevice* device = nullptr;
  CPythonResource* resources = nullptr;
  CPythonGraphic* graphic = nullptr;
  CPythonSystem* system = nullptr;
  CItemManager* items = nullptr;
  CBadgeNotificationManager* badge = nullptr;
  UI::CWindowManager* windows = nullptr;
  CPythonLauncher* host = nullptr;
  PyObject* maker = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kChatCalls' functions, in order
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-chat-module-fuzz");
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
    fixture.system = new CPythonSystem();
    fixture.system->SetShowCountryFlag(true);
    fixture.system->SetShowEmpireFlag(true);
    fixture.items = new CItemManager();
    fixture.items->MakeItemData(10);
    fixture.badge = new CBadgeNotificationManager();
    fixture.windows = new UI::CWindowManager();
    DefaultFont_SetName("dejavusans:12");
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("chat-module-fuzz")) std::abort();
    initwndMgr();
    initChat();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = main ? PyModule_GetDict(main) : nullptr;
    PyObject* result = dict ? PyRun_String(kMaker, Py_file_input, dict, dict) : nullptr;
    if (!result) std::abort();
    Py_DECREF(result);
    fixture.maker = PyDict_GetItemString(dict, "maker");
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kChatDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kChatCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

// The tuple tag stands for the button maker.
PyObject* Maker() {
  Py_INCREF(Get().maker);
  return Get().maker;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", Maker, calls::kChatDestroyers};

}  // namespace chat_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chat_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  auto chat = std::make_unique<CPythonChat>();

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 48 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kChatCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kChatCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }

  // A frame of every board and whisper window, as the scripts would draw them.
  CStateManager::Instance().BeginScene();
  for (DWORD set = 0; set < 4; ++set) {
    chat->Update(set);
    chat->Render(set);
  }
  for (const char* name : {"", "a", "ax", "Elif"}) {
    CWhisper* whisper = nullptr;
    if (chat->GetWhisper(name, &whisper)) whisper->Render(10.0f, 20.0f);
  }
  CStateManager::Instance().EndScene();

  // Nothing an input made outlives it.
  chat.reset();
  fixture.windows->Destroy();
  fixture.fake->ClearCalls();
  return 0;
}
