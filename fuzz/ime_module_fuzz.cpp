// The ime module called from the interpreter with arbitrary argument tuples (the language of
// seeds/ime_calls.h), with typed characters between the calls: the text input's events go through an
// application double to a window manager whose focused script window answers them the way an edit
// line does (it reads the text back, deletes at the cursor on an update, stops capturing on Return,
// takes Tab). The argument readers meet missing arguments, wrong types, unicode, huge and negative
// numbers and NaN; the buffer meets any limit, cursor, text and paste. Each input starts with a new
// text-input object, an empty text and a fixed clipboard text with colour tags.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "PythonIME.h"
#include "PythonIMEModule.h"
#include "PythonLauncher.h"
#include "PythonWindowManagerModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "WindowManager.h"
#include "fakes/UpcallFakes.h"
#include "seeds/ime_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace ime_module_fuzz {

namespace calls = nerim::fuzz::ime;

constexpr const char* kClipboard = "a|cFFFF0000red|r b||c";
constexpr size_t kModuleCalls = calls::kImeCallCount - 1;  // the last row is the typed character

constexpr const char* kEditWindow = R"(
import ime
import wndMgr
class Edit(object):
    def OnIMEUpdate(self):
        if len(ime.GetText()) > 200:
            ime.Delete()
    def OnIMETab(self):
        return 1
    def OnIMEReturn(self):
        ime.DisableCaptureInput()
        return 1
    def OnIMEChangeCodePage(self):
        ime.GetCodePage()
edit = Edit()
handle = wndMgr.Register(edit, 'UI')
wndMgr.Show(handle)
wndMgr.SetFocus(handle)
)";

// The application as the text input sees it: its events go to the window manager.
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
  void RunIMEChangeCodePage() override { UI::CWindowManager::Instance().RunChangeCodePage(); }
  void RunIMEOpenCandidateListEvent() override { UI::CWindowManager::Instance().RunOpenCandidate(); }
  void RunIMECloseCandidateListEvent() override { UI::CWindowManager::Instance().RunCloseCandidate(); }
  void RunIMEOpenReadingWndEvent() override { UI::CWindowManager::Instance().RunOpenReading(); }
  void RunIMECloseReadingWndEvent() override { UI::CWindowManager::Instance().RunCloseReading(); }
};

struct Fixture {
  Application* application = nullptr;
  UI::CWindowManager* windows = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // the module rows of kImeCalls, in order
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-ime-module-fuzz");
    fixture.application = new Application();
    fixture.windows = new UI::CWindowManager();
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("ime-module-fuzz")) std::abort();
    initwndMgr();
    initime();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = main ? PyModule_GetDict(main) : nullptr;
    PyObject* result = dict ? PyRun_String(kEditWindow, Py_file_input, dict, dict) : nullptr;
    if (!result) std::abort();
    Py_DECREF(result);
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kImeDestroyers);
    fixture.functions =
        nerim::fuzz::ScriptCallFunctions(std::span<const char* const>(calls::kImeCalls, kModuleCalls));
    nerim::test::UpcallFakes::SetClipboard(kClipboard);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kImeDestroyers};

}  // namespace ime_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ime_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  auto ime = std::make_unique<CPythonIME>();
  ime->SetText("", 0);
  ime->EnableCaptureInput();

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kImeCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kImeCalls[index], kStyle);
    if (index == kModuleCalls) {
      // A typed character: the first argument's low byte, if it is a number.
      PyObject* first = PyTuple_Size(args) > 0 ? PyTuple_GetItem(args, 0) : nullptr;
      const long character = first && PyInt_Check(first) ? PyInt_AsLong(first) : 'a';
      ime->WMChar(nullptr, WM_CHAR, static_cast<WPARAM>(character & 0xFF), 1);
      Py_DECREF(args);
      PyErr_Clear();
      continue;
    }
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }

  // The buffer reads back whole, and its cursor stands within the text.
  std::string text;
  ime->GetText(text);
  if (CPythonIME::GetInputCursorPosition() < 0) std::abort();
  ime->DisableCaptureInput();
  ime.reset();
  // The platform's calls recorded this input (the keyboard shown, the clipboard read) go with it.
  nerim::test::UpcallFakes::Clear();
  nerim::test::UpcallFakes::SetClipboard(kClipboard);
  return 0;
}
