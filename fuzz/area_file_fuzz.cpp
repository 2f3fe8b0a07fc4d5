// An area cell loaded from a fuzzed "AreaData.txt" and "AreaAmbienceData.txt" (one input, the two
// files split at its first zero byte) over registered properties of every kind, on the recording
// Direct3D fake without model files: the records read, their objects set up (an effect of its own
// script; buildings, trees and dungeon blocks whose files are missing), and every list and pass of
// the area run, the portals and the ambience updated at a few places.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Area.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "FuzzScratch.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "PropertyManager.h"
#include "PythonResource.h"
#include "SpeedTreeForest.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "writers/ImageWriters.h"
#include "writers/WorldFileWriters.h"
#include "writers/WorldObjectWriters.h"

namespace {

namespace w = nerim::test::world;

bool WriteAreaScratch(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

bool WriteAreaScratch(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteAreaScratch(path, bytes.data(), bytes.size());
}

uint32_t g_areaFuzzMs = 1000;
uint32_t AreaFuzzClock() {
  return g_areaFuzzMs;
}

struct AreaWorld {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  CVornPackManager packs;
  CTimer* timer = nullptr;

  AreaWorld() {
    if (chdir(nerim::fuzz::ScratchDirectory("area-file-fuzz").c_str()) != 0) std::abort();
    for (const char* folder : {"cell", "property", "fx"}) mkdir(folder, 0700);
    // One property of every kind (the identifiers the seeds use, 1 to 8), and the one effect's files.
    const std::vector<std::pair<std::string, w::PropertyFile>> properties = {
        {"property/tree.prb", w::TreeProperty(1, "d:/missing/tree.spt")},
        {"property/house.prb", w::BuildingProperty(2, "house", "d:/missing/house.gr2", 1)},
        {"property/effect.prb", w::EffectProperty(3, "spark", "fx/spark.mse")},
        {"property/loop.prb", w::AmbienceProperty(4, "loop", "LOOP", 0, 0, 0.5f, {"sound/wind.wav"})},
        {"property/once.prb", w::AmbienceProperty(5, "once", "ONCE", 0, 0, std::nullopt, {"sound/bell.wav"})},
        {"property/step.prb", w::AmbienceProperty(6, "step", "STEP", 2, 1, std::nullopt, {"sound/bell.wav"})},
        {"property/block.prb", w::DungeonBlockProperty(7, "block", "d:/missing/dungeon/block.gr2")},
        {"property/nothing.prb", w::AmbienceProperty(8, "nothing", "loop", 0, 0, std::nullopt, {})},
        {"property/dead.prb", w::EffectProperty(9, "dead", "fx/missing.mse")},
    };
    std::string list;
    for (const auto& [path, property] : properties) {
      if (!WriteAreaScratch(path, w::WritePropertyFile(property))) std::abort();
      list += path + "\n";
    }
    if (!WriteAreaScratch("property/list", list.data(), list.size())) std::abort();
    const std::string script = w::SparkEffectScript("spark.png", 1.0f, true);
    WriteAreaScratch("fx/spark.mse", script.data(), script.size());
    WriteAreaScratch("fx/spark.png", nerim::test::WritePng(nerim::test::SolidImage(4, 4, 0xFFFF8000u)));

    ELTimer_SetTimeSource(AreaFuzzClock);
    timer = new CTimer;
    packs.SetSearchMode(false);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    // Everything lives to the process's end, as the resources they hold.
    new CPythonResource;
    new CCullingManager;
    (new CLightManager)->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    new CEffectManager;
    (new CSpeedTreeForestDirectX)->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice);
    (new CPropertyManager)->Initialize("pack");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AreaWorld* world = new AreaWorld();
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  if (!WriteAreaScratch("cell/AreaData.txt", data, split)) return 0;
  const size_t rest = split < size ? split + 1 : size;
  if (!WriteAreaScratch("cell/AreaAmbienceData.txt", data + rest, size - rest)) return 0;

  CArea* area = CArea::New();
  area->SetCoordinate(1, 2);
  area->Load("cell\\");

  std::vector<CGraphicThingInstance*> things;
  for (int frame = 0; frame < 3; ++frame) {
    g_areaFuzzMs += 700;
    world->timer->Advance();
    area->Update();
    for (float d : {0.0f, 99.5f, 1000.0f}) area->UpdateAroundAmbience(d, -d, 0.0f);
    area->RenderEffect();
    things.clear();
    area->CollectRenderingObject(things);
    area->CollectBlendRenderingObject(things);
    area->RenderCollision();
    area->RenderDungeon();
  }
  area->EnablePortal(true);
  for (int id : {0, 1, 255}) {
    area->AddShowingPortalID(id);
    area->RefreshPortal();
  }
  area->ClearPortal();
  area->RefreshPortal();
  area->Refresh();
  CArea::Delete(area);
  world->fake.ClearCalls();
  return 0;
}
