// The renderTarget module and the wndMgr rows that make and bind render-target windows, called from
// the interpreter with arbitrary argument tuples (the language of seeds/render_target_calls.h): their
// argument readers meet missing arguments, wrong types, unicode, huge and negative numbers and NaN;
// indices with and without a target, hidden ones, ones removed under a window that still draws them
// and ones removed or destroyed by a number's conversion while a call reads it.
// The characters fixture's races and tables on the recording Direct3D fake stand behind the previews,
// and every input ends with a frame of the previews' passes and the windows' render pass; nothing an
// input made outlives it.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "FakeD3D9.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonRenderTargetModule.h"
#include "PythonWindowManagerModule.h"
#include "RenderTargetManager.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "StateManager.h"
#include "WindowManager.h"
#include "characters/CharacterWorld.h"
#include "seeds/render_target_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace render_target_module_fuzz {

namespace calls = nerim::fuzz::render_targets;
using nerim::test::characters::CharacterWorld;

struct Fixture {
  CharacterWorld* world = nullptr;
  CPythonGraphic* graphic = nullptr;
  CRenderTargetManager* targets = nullptr;
  UI::CWindowManager* windows = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kRenderTargetCalls' functions, in order
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    fixture.world = new CharacterWorld();
    fixture.graphic = new CPythonGraphic();
    fixture.targets = new CRenderTargetManager();
    fixture.windows = new UI::CWindowManager();
    std::atexit([] {
      delete fixture.windows;
      delete fixture.targets;
      delete fixture.graphic;
      delete fixture.world;
    });
    fixture.world->player().record = false;
    fixture.world->tails().record = false;
    fixture.world->manager().recordLookups = false;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("render-target-module-fuzz")) std::abort();
    initwndMgr();
    initRenderTarget();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kRenderTargetDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kRenderTargetCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple,
                                              calls::kRenderTargetDestroyers};

}  // namespace render_target_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace render_target_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 48 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kRenderTargetCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kRenderTargetCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }

  // A frame: the previews turn, deform and draw into their textures; the windows draw them.
  fixture.world->Advance(17);
  CStateManager::Instance().BeginScene();
  fixture.targets->UpdateModels();
  fixture.targets->RenderBackgrounds();
  fixture.targets->DeformModels();
  fixture.targets->RenderModels();
  fixture.windows->Update();
  fixture.windows->Render();
  CStateManager::Instance().EndScene();

  // Nothing an input made outlives it.
  fixture.windows->Destroy();
  fixture.targets->Destroy();
  fixture.world->effects().DeleteAllInstances();
  if (fixture.world->fake()) fixture.world->fake()->ClearCalls();
  return 0;
}
