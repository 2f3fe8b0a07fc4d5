// The module effect called from the interpreter with arbitrary argument tuples (the language of
// seeds/effect_calls.h): its argument readers meet missing arguments, wrong types, unicode, huge
// and negative numbers and NaN, and its indices are live, deleted or forged. The effect and flying
// managers run on the recording Direct3D fake over a data directory with one effect and one
// projectile script; the effects an input made are deleted at its end.
#include <Python.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "FlyingManager.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "LightManager.h"
#include "PythonEffectModule.h"
#include "PythonLauncher.h"
#include "PythonResource.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "seeds/effect_calls.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace calls = nerim::fuzz::effect;

uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CTimer> timer;
  std::unique_ptr<CLightManager> lights;
  std::unique_ptr<CEffectManager> effects;
  std::unique_ptr<CFlyingManager> flying;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  std::vector<PyObject*> functions;  // kEffectCalls' functions, in order

  World() {
    const std::filesystem::path dir = nerim::fuzz::EnterScriptFuzzDirectory("nerim-effect-module-fuzz");
    Write(dir / "fx" / "spark.mse",
          "BoundingSphereRadius 0\n" +
              nerim::test::ParticleGroup({{"MaxEmissionCount", "20"}}, {{"TextureFiles", "spark.dds"}}));
    Write(dir / "fly" / "arrow.msf", nerim::test::FlyingScript());
    ELTimer_SetTimeSource(Clock);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    packs->SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterEffectResourceKinds();
    resources = std::make_unique<CPythonResource>();
    timer = std::make_unique<CTimer>();
    lights = std::make_unique<CLightManager>();
    lights->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects = std::make_unique<CEffectManager>();
    flying = std::make_unique<CFlyingManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -500.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));

    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("effect-fuzz")) std::abort();
    initeffect();
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(calls::kEffectDestroyers);
    functions = nerim::fuzz::ScriptCallFunctions(calls::kEffectCalls);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kEffectDestroyers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& world = Get();
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> indices;  // what CreateEffect answered
  CStateManager::Instance().BeginScene();
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kEffectCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, indices, calls::kEffectCalls[index], kStyle);
    PyObject* result = world.collector->Call(world.functions[index], args);
    Py_DECREF(args);
    // An error is raised exactly when there is no result.
    if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    if (result && PyInt_Check(result)) indices.push_back(PyInt_AsLong(result));
    Py_XDECREF(result);
    g_clockMs += 16;
  }
  CStateManager::Instance().EndScene();
  world.effects->DeleteAllInstances();
  world.fake.ClearCalls();
  return 0;
}
