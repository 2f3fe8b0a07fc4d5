// A data directory of the test's own as the current directory, with the pack manager (loose files
// first; archives the test registers), the resource manager with the graphics resource kinds, and a
// graphics device on the recording Direct3D 9 fake. Cells come from the terrain pool and the
// texture set the test installs; both are taken down before the device.
#pragma once

#include <memory>
#include <string>

#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "PythonResource.h"
#include "TempDir.h"
#include "Terrain.h"
#include "TextureSet.h"
#include "VornPackManager.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test {

class WorldScene {
 public:
  WorldScene() {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    packFirst_ = CVornPackManager::Instance().GetSearchMode() == 1;
    CVornPackManager::Instance().SetSearchMode(false);
    RegisterGraphicResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
    device_ = std::make_unique<CGraphicDevice>();
    created_ = (device_->Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) &
                CGraphicDevice::CREATE_OK) != 0;
    supportDXT_ = CGraphicBase::ms_bSupportDXT;
    softwarePatches_ = CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE;
  }
  ~WorldScene() {
    CTerrain::DestroySystem();
    CTerrainImpl::SetTextureSet(nullptr);
    textureSet_.reset();
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = softwarePatches_;
    CGraphicBase::ms_bSupportDXT = supportDXT_;
    resources_->Destroy();
    resources_.reset();
    device_->Destroy();
    device_.reset();
    CVornPackManager::Instance().SetSearchMode(packFirst_);
    packs_.reset();
    cwd_.reset();
  }

  bool created() const { return created_; }
  const TempDir& dir() const { return dir_; }
  d3d9fake::Fake& fake() { return fake_; }

  // Writes the archive into the data directory and registers it.
  bool AddArchive(const std::string& name, const PlovArchiveWriter& archive) {
    return archive.WriteTo(dir_.file(name)) && CVornPackManager::Instance().RegisterPack(name.c_str(), "");
  }

  // Writes the map and its texture set as loose files and installs the set as every cell's.
  bool InstallMap(const world::MapBuilder& map) {
    if (!map.WriteToFolder(dir_.path()) || !map.WriteTextureSetToFolder(dir_.path())) return false;
    return InstallTextureSet(map.TextureSetFileName());
  }
  bool InstallTextureSet(const std::string& fileName) {
    CTerrainImpl::SetTextureSet(nullptr);
    textureSet_ = std::make_unique<CTextureSet>();
    if (!textureSet_->Load(fileName.c_str(), 1.0f / 3200.0f)) return false;
    CTerrainImpl::SetTextureSet(textureSet_.get());
    return true;
  }

  // A cell from the pool, cleared and given its place and the map's settings, its files read in
  // the map's order and its patches built.
  CTerrain* LoadCell(const world::MapBuilder& map, int cellX, int cellY) {
    CTerrain* cell = CTerrain::New();
    cell->Clear();
    cell->SetCoordinate(static_cast<uint16_t>(cellX), static_cast<uint16_t>(cellY));
    cell->SetHeightScale(map.heightScale);
    cell->SetWaterOpacityDepth(400.0f);
    const std::string folder = map.CellFolder(cellX, cellY);
    cell->LoadWaterMap((folder + "water.wtr").c_str());
    cell->LoadHeightMap((folder + "height.raw").c_str());
    cell->LoadAttrMap((folder + "attr.atr").c_str());
    cell->RAW_LoadTileMap((folder + "tile.raw").c_str());
    cell->LoadShadowTexture((folder + "shadowmap.dds").c_str());
    cell->LoadShadowMap((folder + "shadowmap.raw").c_str());
    cell->LoadMiniMapTexture((folder + "minimap.dds").c_str());
    cell->CalculateTerrainPatch();
    cell->SetReady();
    return cell;
  }

 private:
  d3d9fake::Fake fake_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  bool packFirst_ = false;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CGraphicDevice> device_;
  bool created_ = false;
  bool supportDXT_ = true;
  bool softwarePatches_ = true;
  std::unique_ptr<CTextureSet> textureSet_;
};

// Everything written to standard error while body runs.
template <typename Body>
std::string CapturedLog(Body body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

}  // namespace nerim::test
