// An outdoor map loaded from fuzzed text files (outdoor_map_input.h: its "MapProperty.txt",
// "Setting.txt" and its one cell's "AreaProperty.txt") over a one-cell map written once, on the
// recording Direct3D fake: the property read, the load, updates at a few positions (across the cell,
// off the map, far away) and the ground's queries after each.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CameraManager.h"
#include "CullingManager.h"
#include "FakeD3D9.h"
#include "FuzzScratch.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "MapOutdoor.h"
#include "PythonResource.h"
#include "TerrainPatch.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "outdoor_map_input.h"
#include "writers/MapBuilder.h"

namespace {

namespace input = nerim::fuzz::outdoor;
namespace w = nerim::test::world;

bool WriteText(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return true;
}

struct World {
  nerim::test::d3d9fake::Fake fake;
  CTimer timer;
  CVornPackManager packs;
  CGraphicDevice device;
  std::unique_ptr<CCameraManager> cameras;
  std::unique_ptr<CCullingManager> culling;

  World() {
    if (chdir(nerim::fuzz::ScratchDirectory("outdoor-map-fuzz").c_str()) != 0) std::abort();
    // The one-cell map "fz": a slope with two ground textures (pictures the fake decodes), a pool.
    w::MapBuilder map("fz", 1, 1);
    map.pictures = w::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    for (int i = 1; i <= 2; ++i) {
      w::GroundTexture texture;
      texture.name = "g" + std::to_string(i);
      texture.image = nerim::test::SolidImage(4, 4, 0xFF204060u * uint32_t(i));
      map.textures.push_back(texture);
    }
    map.height = [](double x, double y) { return 1000 + 0.04 * x + 0.02 * y; };
    map.tile = [](double x, double) -> uint8_t { return x < 9000 ? 1 : 2; };
    map.water = [](double x, double y) -> std::optional<int32_t> {
      if (x < 2000 && y < 2000) return 3000;
      return std::nullopt;
    };
    if (!map.WriteToFolder(".") || !map.WriteTextureSetToFolder(".")) std::abort();
    packs.SetSearchMode(false);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    RegisterGraphicResourceKinds();
    static CPythonResource resources;  // pictures stay loaded by name between inputs
    if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
    culling = std::make_unique<CCullingManager>();
  }
};

void Ask(CMapOutdoor& map) {
  for (float x : {-100.0f, 0.0f, 12800.5f, 25599.0f, 25600.0f, 60000.0f, 3e9f, NAN})
    for (float y : {-100.0f, 5000.0f, -25600.0f, 1e12f}) {
      (void)map.GetHeight(x, y);
      (void)map.GetCacheHeight(x, y);
      (void)map.GetShadowMapColor(x, y);
      (void)map.isAttrOn(x, y, 1);
    }
  for (int v : {-1, 0, 1999, 25599, 25600, 2147483647}) {
    D3DXVECTOR3 normal;
    map.GetNormal(v, 100, &normal);
    long height = 0;
    map.GetWaterHeight(v, 100, &height);
    (void)map.isAttrOn(100, v, 4);
  }
  D3DXVECTOR3 direction(0.3f, -0.2f, -0.9f);
  D3DXVec3Normalize(&direction, &direction);
  const D3DXVECTOR3 start(12000, -12000, 9000);
  const CRay ray{start, start + direction * 20000.0f, direction, 20000.0f};
  D3DXVECTOR3 point;
  map.GetPickingPointWithRay(ray, &point);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();  // lives to the process's end, as the resources it made
  std::string files[input::kFiles];
  input::Split(data, size, files);
  for (int i = 0; i < input::kFiles; ++i)
    if (!WriteText(std::string("fz/") + input::kFileNames[i], files[i])) return 0;

  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = (size & 1) != 0;
  {
    CMapOutdoor map;
    map.SetName("fz");
    map.LoadProperty();
    if (map.Load(100, -100, 0)) {
      world->culling->Update();
      Ask(map);
      static const float kPath[][2] = {
          {12800, -3300}, {25700, -100}, {-50000, 70000}, {4e9f, -4e9f}, {100, -100}};
      for (const auto& p : kPath) {
        map.Update(p[0], p[1], 0);
        Ask(map);
      }
    }
  }
  world->fake.ClearCalls();
  return 0;
}
