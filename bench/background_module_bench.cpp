// The background module's cost over the interpreter's own: 10,000 calls made from a script over a
// loaded map (GetHeight, GetPickingPoint and Update, a third each) through background, against the
// same script calling a native module of this benchmark that reads the same arguments with
// PyArg_ParseTuple and makes the same calls of the background. Both answer the same values.
// Goal: <= 1.5x. On the null GL driver (the device only loads the map's textures).
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "GraphicImageInstance.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "PythonBackground.h"
#include "PythonBackgroundModule.h"
#include "Timer.h"
#include "WorldResourceKinds.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"

namespace {

namespace w = nerim::test::world;

// The script makes n // 3 passes of three calls, so 10000 gives 3333 passes and 9999 calls.
constexpr int kCalls = 10000;

// Dereferences the singleton pointer with no null check, so a CPythonBackground must exist before
// a bgbase function runs. Open creates it before it starts the interpreter.
CPythonBackground& BenchBackground() {
  return *CSingleton<CPythonBackground>::ms_singleton;
}

// ---- the baseline module: PyArg_ParseTuple and the same calls ----

PyObject* bgbaseGetHeight(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f;
  // PyArg_ParseTuple has already set the Python exception when it fails; returning null passes it
  // on to the script.
  if (!PyArg_ParseTuple(args, "ff", &x, &y)) return nullptr;
  return Py_BuildValue("f", BenchBackground().GetHeight(x, y));
}

// A miss still answers a tuple of three zeros, because the script indexes [2] on whatever comes
// back. On a hit y changes sign, while the z that the script adds up is passed as it is.
PyObject* bgbaseGetPickingPoint(PyObject*, PyObject*) {
  D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
  if (!BenchBackground().GetPickingPoint(&point)) return Py_BuildValue("(fff)", 0.0f, 0.0f, 0.0f);
  return Py_BuildValue("(fff)", point.x, -point.y, point.z);
}

PyObject* bgbaseUpdate(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!PyArg_ParseTuple(args, "fff", &x, &y, &z)) return nullptr;
  BenchBackground().Update(x, y, z);
  Py_RETURN_NONE;
}

// Python 2 keeps pointers into this table for as long as the functions live, so it needs static
// storage. The null row marks its end.
PyMethodDef s_bgbaseMethods[] = {
    {"GetHeight", bgbaseGetHeight, METH_VARARGS, nullptr},
    {"GetPickingPoint", bgbaseGetPickingPoint, METH_VARARGS, nullptr},
    {"Update", bgbaseUpdate, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The mask keeps x between 12000 and 12000 + 255 * 3 = 12765, and pass 256 starts again at 12000.
// Both modules get the same arguments in the same order, which lets their totals be compared.
// Update adds nothing to the total.
constexpr const char* kBackgroundBenchScript = R"(
import background
import bgbase

def run(module, n):
    total = 0.0
    for i in xrange(n // 3):
        x = 12000.0 + (i & 255) * 3.0
        total += module.GetHeight(x, 12800.0)
        total += module.GetPickingPoint()[2]
        module.Update(x, 12800.0, 1000.0)
    return total
)";

class BackgroundModuleBench {
 public:
  static BackgroundModuleBench* Get() {
    return nerim::bench::OpenOnce<BackgroundModuleBench>("background_module_bench");
  }
  const char* Error() const { return gfx_.error(); }

  ~BackgroundModuleBench() { background_.reset(); }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(64, 64, "NerimBackgroundBench")) return false;
    gfx_.CreatePacks().SetSearchMode(false);
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    gfx_.CreateResources();

    w::MapBuilder map("benchmeadow", 1, 1);
    map.heightScale = 0.5f;
    map.pictures = w::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    // The ground slopes along both axes, so the answers change with the position: the formula
    // gives about 2162.7 at (12000, 12800) and 2170.7 at (12800, 12800).
    map.height = [](double x, double y) { return 2000.0 + x / 100.0 + y / 300.0; };
    const std::string root = gfx_.dir().path();
    if (!map.WriteToFolder(root) || !map.WriteTextureSetToFolder(root) ||
        !w::MapBuilder::WriteFilesToFolder(root,
                                           {{"AtlasInfo.txt", w::ToBytes(w::WriteAtlasInfo({map.Atlas()}))}}))
      return gfx_.Fail("the map could not be written");

    // A timer or camera manager that already exists is used as it is. The pointer here then stays
    // empty, and the destructor leaves that object to its owner.
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    // The camera's y is the negative of the map's: the target at -12800 is the spot that Warp
    // names as 12800.
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(D3DXVECTOR3(12800.0f, -11000.0f, 3000.0f),
                                                                 D3DXVECTOR3(12800.0f, -12800.0f, 1000.0f),
                                                                 D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    lights_ = std::make_unique<CLightManager>();
    lights_->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    culling_ = std::make_unique<CCullingManager>();
    background_ = std::make_unique<CPythonBackground>();
    background_->Create();
    background_->Warp(12800, 12800);
    if (!background_->IsMapReady()) return gfx_.Fail("the map did not load");
    // The pick ray through the screen's centre.
    CScreen::SetCursorPosition(32, 32, 64, 64);

    if (!gfx_.StartInterpreter("background-module-bench")) return false;
    // Both modules must be registered before the script runs, since its first two lines import
    // them.
    initBackground();
    Py_InitModule4_64("bgbase", s_bgbaseMethods, nullptr, nullptr, PYTHON_API_VERSION);
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    // One dict serves as globals and locals, so the imports and run all land in __main__, where
    // run finds them when it is called later.
    PyObject* result = PyRun_String(kBackgroundBenchScript, Py_file_input, dict, dict);
    if (!result) {
      PyErr_Print();
      return gfx_.Fail("the script did not run");
    }
    Py_DECREF(result);
    // This reference is borrowed: run stays alive through __main__'s dict. The two imports below
    // return references of their own.
    run_ = PyDict_GetItemString(dict, "run");
    module_ = PyImport_ImportModule("background");
    base_ = PyImport_ImportModule("bgbase");
    return run_ && module_ && base_;
  }

  // One run through a module; the sum of what it answered.
  double Run(bool module) {
    // "Oi" builds the argument pair (module, 10000). The cast is there because Python 2 declares
    // the format as a plain char*.
    PyObject* result = PyObject_CallFunction(run_, const_cast<char*>("Oi"), module ? module_ : base_, kCalls);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    const double total = PyFloat_AsDouble(result);
    Py_DECREF(result);
    return total;
  }

 private:
  // Members are destroyed in reverse order, so the graphics, declared first, outlive the managers
  // and the background.
  nerim::bench::BenchGraphics gfx_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CCullingManager> culling_;
  std::unique_ptr<CPythonBackground> background_;
  PyObject* run_ = nullptr;
  PyObject* module_ = nullptr;
  PyObject* base_ = nullptr;
};

void BM_BackgroundModuleCalls(benchmark::State& state) {
  BackgroundModuleBench* bench = BackgroundModuleBench::Get();
  if (!bench) {
    state.SkipWithError("no background");
    return;
  }
  double moduleTotal = 0, baseTotal = 0;
  // Each run overwrites its side's total, so the check below sees only the last run of each side.
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { moduleTotal = bench->Run(true); }, [&] { baseTotal = bench->Run(false); });
  // Exact equality is fair here, since both sides add the same doubles in the same order. A zero
  // total is refused too, as two sides that both answered nothing would otherwise agree.
  if (moduleTotal != baseTotal || moduleTotal == 0) state.SkipWithError("the two runs answered differently");
  nerim::bench::ReportFramePairs(state, times, "module_ms", "base_ms");
  state.counters["calls"] = kCalls;
  // The goal is only reported beside the ratio; a slower result does not fail the run.
  state.counters["goal"] = 1.5;
}
BENCHMARK(BM_BackgroundModuleCalls)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
