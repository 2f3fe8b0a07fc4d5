// A scene for area cells on the recording Direct3D 9 fake: a data directory of the test's own (loose
// files first), the resource owner with the graphics, model, effect and world kinds, a device with
// its camera, the culling manager, lights, the effect manager, the tree forest, the property manager
// and, on request, the sound engine on miniaudio's null backend; the engine clock (and with it the
// game clock) is the test's. Maps come from the map builder, written as loose files with their
// objects; their properties are registered from "property/list".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Area.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "GrannyLODController.h"
#include "GrannyMaterial.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "GraphicThingInstance.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "PropertyManager.h"
#include "PythonResource.h"
#include "SoundEngine.h"
#include "SpeedTreeForest.h"
#include "TempDir.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "writers/MapBuilder.h"

namespace nerim::test {

inline uint32_t g_areaSceneMs = 1000;

inline uint32_t AreaSceneClock() {
  return g_areaSceneMs;
}

class AreaScene {
 public:
  // Without the world's managers, the forest and the property manager are left to the background
  // the test makes (each is one of a kind).
  explicit AreaScene(bool worldManagers = true) {
    g_areaSceneMs = 1000;
    ELTimer_SetTimeSource(AreaSceneClock);
    timer_ = std::make_unique<CTimer>();
    // The clock's start (a reading of 0 would count as none): frames count from here.
    g_areaSceneMs += 1;
    timer_->Advance();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    packs_ = std::make_unique<CVornPackManager>();
    packs_->SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
    device_ = std::make_unique<CGraphicDevice>();
    created_ =
        device_->Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) == CGraphicDevice::CREATE_OK;
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -500.0f, 300.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    culling_ = std::make_unique<CCullingManager>();
    lights_ = std::make_unique<CLightManager>();
    lights_->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    if (!worldManagers) return;
    forest_ = std::make_unique<CSpeedTreeForestDirectX>();
    forest_->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice);
    properties_ = std::make_unique<CPropertyManager>();
  }

  ~AreaScene() {
    CArea::DestroySystem();
    sound_.reset();
    SoundEngine::SetClock(nullptr);
    properties_.reset();
    forest_.reset();
    effects_.reset();
    CEffectInstance::DestroySystem();
    if (!shutDown_) lights_->Destroy();
    lights_.reset();
    culling_.reset();
    CGraphicThingInstance::DestroySystem();
    GrannyDestroySharedDeformBuffer();
    CGrannyMaterial::DestroySphereMap();
    if (!shutDown_) resources_->Destroy();
    resources_.reset();
    cameras_.reset();
    device_->Destroy();
    device_.reset();
    packs_.reset();
    cwd_.reset();
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
  }

  bool created() const { return created_; }
  const TempDir& dir() const { return dir_; }
  d3d9fake::Fake& fake() { return fake_; }
  CEffectManager& effects() { return *effects_; }
  CSpeedTreeForestDirectX& forest() { return *forest_; }
  CPropertyManager& properties() { return *properties_; }
  CCullingManager& culling() { return *culling_; }

  // The sound engine on the null backend (there is no audio output in tests).
  SoundEngine& Sound() {
    if (!sound_) {
      sound_ = std::make_unique<SoundEngine>();
      EXPECT_TRUE(sound_->Initialize());
    }
    return *sound_;
  }

  // The map's folders and its objects' files as loose files, and its properties registered.
  bool Install(const world::MapBuilder& map) {
    if (!map.WriteToFolder(dir_.path()) || !map.WriteObjectsToFolder(dir_.path())) return false;
    properties_->Clear();
    return properties_->Initialize("pack");
  }

  // A fresh area of the cell, loaded from its folder.
  CArea* Load(const world::MapBuilder& map, int cellX = 0, int cellY = 0) {
    CArea* area = CArea::New();
    area->SetCoordinate(static_cast<uint16_t>(cellX), static_cast<uint16_t>(cellY));
    area->Load(map.CellFolder(cellX, cellY).c_str());
    return area;
  }

  // The application's end while areas are still loaded: the forest and the effect manager go, then
  // the resource owner runs its shutdown sequence (areas first).
  void ShutDown() {
    forest_.reset();
    effects_->Destroy();
    lights_->Destroy();
    resources_->Destroy();
    shutDown_ = true;
  }

  // Moves the engine clock on, and the game clock's frame with it.
  void Step(uint32_t ms) {
    g_areaSceneMs += ms;
    timer_->Advance();
  }

 private:
  d3d9fake::Fake fake_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CGraphicDevice> device_;
  bool created_ = false;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CCullingManager> culling_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CSpeedTreeForestDirectX> forest_;
  std::unique_ptr<CPropertyManager> properties_;
  std::unique_ptr<SoundEngine> sound_;
  bool shutDown_ = false;
};

// A flat one-cell map at height 1000 (raw 2000 at scale 0.5) with PNG pictures, ready for objects.
inline world::MapBuilder FlatAreaMap(const std::string& name = "areamap") {
  world::MapBuilder map(name, 1, 1);
  map.heightScale = 0.5f;
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.height = [](double, double) { return 2000.0; };
  return map;
}

}  // namespace nerim::test
