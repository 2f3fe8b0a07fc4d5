// The module background called from the interpreter with arbitrary argument tuples (the language
// of seeds/background_calls.h): its argument readers meet missing arguments, wrong types, unicode,
// huge and negative numbers and NaN, and its calls run with and without a map: warps inside and
// outside the atlas, map loads by any name, environment files, view-distance sets, shadows, snow and
// every pass drawn. The world runs on the recording Direct3D fake over a data directory with a
// one-cell map and its atlas; each input ends with the world destroyed.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Area.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "PythonBackground.h"
#include "PythonBackgroundModule.h"
#include "PythonLauncher.h"
#include "PythonResource.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "seeds/background_calls.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace calls = nerim::fuzz::background;
namespace w = nerim::test::world;

uint32_t g_backgroundFuzzMs = 1000;
uint32_t BackgroundFuzzClock() {
  return g_backgroundFuzzMs;
}

struct BackgroundFuzzWorld {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CTimer> timer;
  std::unique_ptr<CLightManager> lights;
  std::unique_ptr<CEffectManager> effects;
  std::unique_ptr<CCullingManager> culling;
  std::unique_ptr<CPythonBackground> background;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  std::vector<PyObject*> functions;  // kBackgroundCalls' functions, in order

  BackgroundFuzzWorld() {
    const std::filesystem::path dir = nerim::fuzz::EnterScriptFuzzDirectory("nerim-background-module-fuzz");
    // One cell of a slope with its environment set, at global (0, 0).
    w::MapBuilder map("fuzzmap", 1, 1);
    map.heightScale = 0.5f;
    map.pictures = w::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    map.height = [](double x, double) { return 2000.0 + x / 100.0; };
    w::MsenvFile env;
    env.reserved = true;
    env.fog = w::MsenvFile::Fog{std::nullopt, true, 1800.0f, 11600.0f, w::Rgba{0.5f, 0.5f, 0.5f, 1.0f}};
    map.environment = env;
    if (!map.WriteToFolder(dir.string()) || !map.WriteTextureSetToFolder(dir.string())) std::abort();
    if (!w::MapBuilder::WriteFilesToFolder(dir.string(),
                                           {{"AtlasInfo.txt", w::ToBytes(w::WriteAtlasInfo({map.Atlas()}))}}))
      std::abort();

    ELTimer_SetTimeSource(BackgroundFuzzClock);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    packs->SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    resources = std::make_unique<CPythonResource>();
    timer = std::make_unique<CTimer>();
    lights = std::make_unique<CLightManager>();
    lights->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects = std::make_unique<CEffectManager>();
    culling = std::make_unique<CCullingManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -500.0f, 1500.0f), D3DXVECTOR3(0.0f, 0.0f, 1000.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    background = std::make_unique<CPythonBackground>();

    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("background-fuzz")) std::abort();
    initBackground();
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(calls::kBackgroundDestroyers);
    functions = nerim::fuzz::ScriptCallFunctions(calls::kBackgroundCalls);
  }
};

BackgroundFuzzWorld& GetBackgroundFuzzWorld() {
  static BackgroundFuzzWorld* world = new BackgroundFuzzWorld;
  return *world;
}

PyObject* BackgroundFuzzPair() {
  return Py_BuildValue("(ii)", 1, 2);
}

constexpr nerim::fuzz::ScriptCallStyle kBackgroundFuzzStyle{"", BackgroundFuzzPair,
                                                            calls::kBackgroundDestroyers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  BackgroundFuzzWorld& world = GetBackgroundFuzzWorld();
  nerim::fuzz::ScriptCallInput in(data, size);
  const std::vector<long long> noHandles;
  CStateManager::Instance().BeginScene();
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kBackgroundCallCount;
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, noHandles, calls::kBackgroundCalls[index], kBackgroundFuzzStyle);
    PyObject* result = world.collector->Call(world.functions[index], args);
    Py_DECREF(args);
    // An error is raised exactly when there is no result.
    if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    Py_XDECREF(result);
    g_backgroundFuzzMs += 16;
    world.timer->Advance();
  }
  // A BeginEnvironment left open is closed, as the frame's end would.
  world.background->EndEnvironment();
  CStateManager::Instance().EndScene();
  world.background->SetShadowTargetLevel(0);
  world.background->SetShadowQualityLevel(0);
  world.background->Destroy();
  world.effects->DeleteAllInstances();
  world.fake.ClearCalls();
  return 0;
}
