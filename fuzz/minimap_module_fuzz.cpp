// The miniMap module called from the interpreter with arbitrary argument tuples (the language of
// seeds/minimap_calls.h): its argument readers meet missing arguments, wrong types, unicode, huge
// and negative numbers and NaN, and its calls run over the minimap's world (tests/hud/MiniMapWorld.h,
// on the recording Direct3D fake) with a scene open for the drawing ones; no call raises. Each input
// starts with a new minimap.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FakeD3D9.h"
#include "MiniMapWorld.h"
#include "PythonLauncher.h"
#include "PythonMiniMapModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "StateManager.h"
#include "seeds/minimap_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace calls = nerim::fuzz::minimap;

struct MiniMapModuleWorld {
  nerim::test::hud::MiniMapWorld* world = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kMiniMapCalls' functions, in order
};

MiniMapModuleWorld& GetMiniMapModuleWorld() {
  static MiniMapModuleWorld fixture;
  static const bool made = [] {
    fixture.world = new nerim::test::hud::MiniMapWorld;
    // The world goes before the pools and managers of static storage go at exit; the interpreter
    // stays to the end.
    std::atexit([] { delete fixture.world; });
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("minimap-module-fuzz")) std::abort();
    initMiniMap();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kMiniMapDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kMiniMapCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

PyObject* MiniMapFuzzPair() {
  return Py_BuildValue("(ii)", 1, 2);
}

constexpr nerim::fuzz::ScriptCallStyle kMiniMapFuzzStyle{"", MiniMapFuzzPair, calls::kMiniMapDestroyers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  MiniMapModuleWorld& fixture = GetMiniMapModuleWorld();
  fixture.world->RemakeMiniMap();
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  CStateManager::Instance().BeginScene();
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kMiniMapCallCount;
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, handles, calls::kMiniMapCalls[index], kMiniMapFuzzStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    // Every call is answered: a bad one logs its error and gives None, raising nothing.
    if (!result) std::abort();
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    fixture.world->world().Advance(16);
  }
  CStateManager::Instance().EndScene();
  if (fixture.world->world().fake()) fixture.world->world().fake()->ClearCalls();
  return 0;
}
