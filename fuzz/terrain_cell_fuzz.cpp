// A terrain cell loaded from fuzzed files (terrain_cell_input.h: the five raw files and a texture
// set file from one input) in the map's order on the recording Direct3D fake: its splats and alpha
// textures, its patches built on both drawing paths and lit, and its queries asked at the edges.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FakeD3D9.h"
#include "FuzzScratch.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "PythonResource.h"
#include "Terrain.h"
#include "TextureSet.h"
#include "VornPackManager.h"
#include "terrain_cell_input.h"
#include "writers/ImageWriters.h"

namespace {

namespace input = nerim::fuzz::terrain;

bool WriteScratch(const char* path, const void* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  CVornPackManager packs;

  World() {
    if (chdir(nerim::fuzz::ScratchDirectory("terrain-cell-fuzz").c_str()) != 0) std::abort();
    mkdir("cell", 0700);
    // The pictures a fuzzed texture set may name: the fake decodes PNG.
    const std::vector<uint8_t> picture = nerim::test::WritePng(nerim::test::SolidImage(4, 4, 0xFF408020));
    for (const char* name : {"a.png", "b.png", "c.dds"}) WriteScratch(name, picture.data(), picture.size());
    packs.SetSearchMode(false);
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
    RegisterGraphicResourceKinds();
    static CPythonResource resources;  // pictures stay loaded by name between inputs
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();  // lives to the process's end, as the resources it made
  input::Input files;
  if (!input::Split(data, size, &files)) return 0;
  for (int i = 0; i < input::kFiles; ++i) {
    const std::string path = std::string("cell/") + input::kFileNames[i];
    if (!WriteScratch(path.c_str(), files.files[i].data(), files.files[i].size())) return 0;
  }
  if (!WriteScratch("cell/set.txt", files.textureSet.data(), files.textureSet.size())) return 0;

  CTextureSet textureSet;
  textureSet.Load("cell/set.txt", 1.0f / 3200.0f);
  CTerrainImpl::SetTextureSet(&textureSet);
  CGraphicBase::ms_bSupportDXT = (size & 1) != 0;
  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = (size & 2) != 0;

  CTerrain* cell = CTerrain::New();
  cell->Clear();
  cell->SetCoordinate(1, 2);
  cell->SetHeightScale(0.5f);
  cell->SetWaterOpacityDepth(400.0f);
  cell->LoadWaterMap("cell\\water.wtr");
  cell->LoadHeightMap("cell\\height.raw");
  cell->LoadAttrMap("cell\\attr.atr");
  cell->RAW_LoadTileMap("cell\\tile.raw");
  cell->LoadShadowMap("cell\\shadowmap.raw");
  cell->CalculateTerrainPatch();

  for (int x : {-1, 0, 25599, 25600, 25601, 51200, 12345})
    for (int y : {-7, 0, 51200, 64000, 76800, 76801}) {
      (void)cell->GetHeight(25600 + x, y);
      D3DXVECTOR3 normal;
      cell->GetNormal(x, y, &normal);
      (void)cell->GetShadowMapColor(float(x), float(y));
    }
  (void)cell->GetShadowMapColor(NAN, 1.0f);
  for (uint16_t c : {0, 1, 127, 128, 255, 256, 65535}) {
    long height = 0;
    cell->GetWaterHeight(c, uint16_t(127 - (c & 127)), &height);
    (void)cell->isAttrOn(c, c, uint8_t(c));
    (void)cell->isAttrOn(c, 3, 0x20);
  }
  D3DLIGHT9 light{};
  light.Direction = {0.3f, -0.4f, -0.8f};
  light.Diffuse = {1, 1, 1, 1};
  D3DMATERIAL9 material{};
  material.Diffuse = {1, 1, 1, 1};
  for (uint8_t p = 0; p < 8; ++p)
    if (CTerrainPatch* patch = cell->GetTerrainPatchPtr(p, uint8_t(7 - p)))
      patch->SoftwareTransformPatch_UpdateTerrainLighting(1, light, material);

  CTerrain::Delete(cell);
  CTerrainImpl::SetTextureSet(nullptr);
  world->fake.ClearCalls();
  return 0;
}
