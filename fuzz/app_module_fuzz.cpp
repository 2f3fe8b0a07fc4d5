// The app module called from the interpreter with arbitrary argument tuples (seeds/app_calls.h), on
// the application object created on the recording Direct3D fake as the game creates it: every
// argument reader meets missing arguments, wrong types, unicode, huge and negative numbers, NaN and
// numbers whose conversion lets the handlers go. The frame's calls into the app's mouse handler
// (its update and render, the cursor's change) and into the settings' interface handler run among
// the calls, the collector armed for them as for the calls, with handlers of every kind
// (ScriptHandlers.h): dropped between calls, let go by a finalizer or by their own method in the
// middle of a call made to them. Each input ends with the handlers let go and the software cursor
// back (the hardware one needs the cursors' files).
#include <Python.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ActorResourceKinds.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "GrannyLODController.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "PythonApplication.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"
#include "PythonLoading.h"
#include "PythonSystem.h"
#include "PythonSystemModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "ScriptHandlers.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "seeds/app_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace app_module_fuzz {

namespace calls = nerim::fuzz::app;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct World {
  // First: the device factory comes from the fake while it lives.
  nerim::test::d3d9fake::Fake fake;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonApplication> application;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptHandlers> handlers;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  std::vector<PyObject*> functions;  // kAppCalls' functions, in order (null for the events)

  World() {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-app-module-fuzz");
    packs = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    RegisterActorResourceKinds();
    // The application puts its crash handler in place of the sanitizer's: the sanitizer's stay.
    constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
    struct sigaction kept[sizeof kSignals / sizeof kSignals[0]] = {};
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &kept[i]);
    application = std::make_unique<CPythonApplication>();
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &kept[i], nullptr);
    if (!application->Create(nullptr, "nerim-app-fuzz", kWidth, kHeight, 1)) std::abort();
    CPythonLoading::Instance().JoinThreadLoading();
    // The application lives as long as the process; the deform buffers it shares are freed before
    // their list goes at exit, as its Destroy would.
    std::atexit(GrannyDestroySharedDeformBuffer);
    application->SetCursorMode(CPythonApplication::CURSOR_MODE_SOFTWARE);

    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("app-module-fuzz")) std::abort();
    initapp();
    initsystemSetting();
    handlers = std::make_unique<nerim::fuzz::ScriptHandlers>(
        "    import app, systemSetting\n    app.SetMouseHandler(None)\n    systemSetting.DestroyInterfaceHandler()");
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(calls::kAppDestroyers);
    for (size_t row = 0; row < calls::kAppCallCount; ++row)
      functions.push_back(row < calls::kFirstEvent ? nerim::fuzz::ScriptFunction(calls::kAppCalls[row]) : nullptr);
    CheckTable();
  }

  // Every function of the app module is a row of the table or left out on purpose.
  static void CheckTable() {
    std::set<std::string> named(std::begin(calls::kAppLeftOut), std::end(calls::kAppLeftOut));
    for (const char* call : calls::kAppCalls)
      if (std::strncmp(call, "app.", 4) == 0) named.insert(call + 4);
    PyObject* module = PyImport_ImportModule("app");
    PyObject* names = module ? PyObject_Dir(module) : nullptr;
    if (!names) std::abort();
    for (Py_ssize_t i = 0; i < PyList_Size(names); ++i) {
      const char* name = PyString_AsString(PyList_GetItem(names, i));
      PyObject* attribute = PyObject_GetAttrString(module, name);
      if (attribute && PyCFunction_Check(attribute) && !named.count(name)) std::abort();
      Py_XDECREF(attribute);
    }
    Py_DECREF(names);
    Py_DECREF(module);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"app.SetDefaultFontName", nerim::fuzz::NumberPairTuple,
                                              calls::kAppDestroyers, nerim::fuzz::ScriptHandler};

// Argument i of an event row as a 16-bit coordinate, as a window message carries it (its conversion
// may run script code); 0 when it is missing or has no number.
int EventCoordinate(PyObject* args, Py_ssize_t i) {
  if (i >= PyTuple_GET_SIZE(args) || !PyNumber_Check(PyTuple_GET_ITEM(args, i))) return 0;
  const long long value = PyLong_AsLongLong(PyTuple_GET_ITEM(args, i));
  if (value == -1 && PyErr_Occurred()) PyErr_Clear();
  return int16_t(value);
}

void RunEvent(CPythonApplication& application, size_t row, PyObject* args) {
  switch (row - calls::kFirstEvent) {
    case 0:
      application.OnMouseMove(EventCoordinate(args, 0), EventCoordinate(args, 1));
      break;
    case 1:
      application.OnMouseUpdate();
      break;
    case 2:
      application.OnMouseRender();
      break;
    default:
      CPythonSystem::Instance().SaveInterfaceStatus();
      break;
  }
}

}  // namespace app_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace target = app_module_fuzz;
  namespace calls = nerim::fuzz::app;
  if (size > 4096) return 0;
  target::World& world = target::Get();
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kAppCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kAppCalls[index], target::kStyle);
    if (index >= calls::kFirstEvent) {
      world.collector->Run([&] { target::RunEvent(*world.application, index, args); }, args);
      Py_DECREF(args);
      PyErr_Clear();
      continue;
    }
    PyObject* result = world.collector->Call(world.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }
  world.application->SetMouseHandler(nullptr);
  CPythonSystem::Instance().DestroyInterfaceHandler();
  world.handlers->EndInput();
  world.application->SetCursorMode(CPythonApplication::CURSOR_MODE_SOFTWARE);
  world.fake.ClearCalls();
  PyErr_Clear();
  return 0;
}
