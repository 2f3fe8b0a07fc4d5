// The modules grp, grpImage and grpText called from the interpreter with arbitrary argument tuples
// (seeds/grp_calls.h): every argument reader and handle lookup of the three modules meets missing
// arguments, wrong types, unicode, huge and negative numbers, NaN, handles that are live, stale,
// of another kind or forged, and numbers whose conversion destroys the object a handle named (also
// through the item and skill modules' icon deleters, registered for that). The device is the
// recording Direct3D fake; screenshots reach the device and fail there, so nothing is written. Font
// names and sizes are kept small (the fonts' and the GDI's own limits are not what is fuzzed here).
// Between two calls is a frame's safe point; whatever an input made is deleted at its end.
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "GraphicTextInstance.h"
#include "PythonGraphic.h"
#include "PythonGraphicImageModule.h"
#include "PythonGraphicModule.h"
#include "PythonGraphicTextModule.h"
#include "PythonItemModule.h"
#include "PythonLauncher.h"
#include "PythonResource.h"
#include "PythonSkillModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "ScriptHandle.h"
#include "TextBar.h"
#include "Util.h"
#include "VornPackManager.h"
#include "ZibarPlatformIOS.h"
#include "seeds/grp_calls.h"
#include "windows.h"
#include "writers/ImageWriters.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace grp = nerim::fuzz::grp;

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CPythonGraphic> graphic;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  std::vector<PyObject*> calls;  // kGrpCalls' functions, in order

  World() {
    const std::filesystem::path dir = nerim::fuzz::EnterScriptFuzzDirectory("nerim-grp-fuzz");
    std::filesystem::create_directories(dir / "ui");
    const std::vector<uint8_t> png = nerim::test::WritePng(nerim::test::SolidImage(8, 4, 0xFFFFFFFFu));
    if (FILE* file = std::fopen((dir / "ui" / "white.png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), file);
      std::fclose(file);
    }

    fake.Fail("GetRenderTargetData", D3DERR_NOTAVAILABLE, nerim::test::d3d9fake::Times::Always);
    // Small atlas pages keep each font's textures small.
    fake.factoryCaps().MaxTextureWidth = fake.factoryCaps().MaxTextureHeight = 256;
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    packs = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    resources = std::make_unique<CPythonResource>();
    // Released fonts and images are cleared at once: memory stays bounded over the run.
    CResource::SetDeleteImmediately(true);
    graphic = std::make_unique<CPythonGraphic>();
    // The fonts the inputs name stay loaded for the run.
    nerim::fuzz::HoldScriptFonts(*resources);

    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("grp-fuzz")) std::abort();
    initgrp();
    initgrpImage();
    initgrpText();
    initItem();
    initskill();
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(grp::kGrpDestroyers);
    calls = nerim::fuzz::ScriptCallFunctions(grp::kGrpCalls);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

// The tuple tag: (1, 2).
constexpr nerim::fuzz::ScriptCallStyle kStyle{"grpText.SetFontName", nerim::fuzz::NumberPairTuple,
                                              grp::kGrpDestroyers};

// A big text bar's font is made at its size: a number given for it is held below 512, whatever its
// type. Widths and heights go as given (the module refuses sides beyond the largest texture).
void HoldTextBarFontSize(const std::string& call, PyObject* args) {
  if (call != "grp.CreateBigTextBar" || PyTuple_GET_SIZE(args) < 3) return;
  PyObject* item = PyTuple_GET_ITEM(args, 2);
  if (PyBool_Check(item) || !(PyInt_Check(item) || PyLong_Check(item) || PyFloat_Check(item))) return;
  const double value = PyFloat_Check(item) ? PyFloat_AsDouble(item) : double(PyLong_AsLongLong(item));
  PyErr_Clear();
  PyTuple_SET_ITEM(args, 2, PyInt_FromLong(std::isfinite(value) ? long(std::fmod(value, 512.0)) : 0));
  Py_DECREF(item);
}

void DeleteTextBar(void* bar) {
  delete static_cast<CTextBar*>(bar);
}

void DeleteText(void* text) {
  CGraphicTextInstance::Delete(static_cast<CGraphicTextInstance*>(text));
}

void DeleteImage(void* image) {
  CGraphicImageInstance::Delete(static_cast<CGraphicImageInstance*>(image));
}

void DeleteExpandedImage(void* image) {
  CGraphicExpandedImageInstance::Delete(
      static_cast<CGraphicExpandedImageInstance*>(static_cast<CGraphicImageInstance*>(image)));
}

// Deletes what the input's handles still name.
void Release(const std::vector<long long>& handles) {
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  for (const long long id : handles) {
    void* object = registry.Find(id, ~0u);
    if (!object) continue;
    switch (registry.GetKind(id)) {
      case SCRIPT_HANDLE_TEXT_BAR:
        registry.Release(object, DeleteTextBar);
        break;
      case SCRIPT_HANDLE_TEXT_INSTANCE:
        registry.Release(object, DeleteText);
        break;
      case SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE:
        registry.Release(object, DeleteExpandedImage);
        break;
      case SCRIPT_HANDLE_IMAGE_INSTANCE:
        registry.Release(object, DeleteImage);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  World& world = Get();
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  int pushes = 0;
  for (int calls = 0; calls < 64 && !in.Empty(); ++calls) {
    const size_t index = in.Byte() % grp::kGrpCallCount;
    const std::string call = grp::kGrpCalls[index];
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, call, kStyle);
    HoldTextBarFontSize(call, args);
    PyObject* result = world.collector->Call(world.calls[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    pushes += call == "grp.PushState";
    CScriptHandleRegistry::Instance().FreeReleased();
  }
  Release(handles);
  if (CScriptHandleRegistry::Instance().GetReleasedCount() != 0) std::abort();
  for (; pushes > 0; --pushes) world.graphic->PopState();
  while (SUCCEEDED(CGraphicBase::ms_lpd3dMatStack->Pop())) {
  }
  CGraphicBase::ms_lpd3dMatStack->LoadIdentity();
  world.fake.ClearCalls();
  return 0;
}
