// Model files and their textures made by the tests, read the client's way: written into a Plov
// archive, registered with the pack manager, and loaded by path through the resource manager with
// the graphics core's and the model layer's resource kinds. FakeModelTest does it on the recording
// Direct3D 9 fake, with the engine clock driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeD3D9.h"
#include "GrannyModelInstance.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "GraphicThing.h"
#include "ModelResourceKinds.h"
#include "ModelScene.h"
#include "PythonResource.h"
#include "StateManager.h"
#include "TempDir.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "windows.h"
#include "writers/GrannyFileWriter.h"
#include "writers/ImageWriters.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test::models {

namespace gr2 = nerim::test::gr2;
namespace fake = nerim::test::d3d9fake;

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kGlass = 0x800000FFu;  // blue at half alpha
constexpr uint32_t kYellow = 0xFFFFFF00u;

inline std::vector<uint8_t> SolidPng(uint32_t argb) {
  return WritePng(SolidImage(4, 4, argb));
}

// The scene's textures, at the paths a model in `folder` (with its trailing '/') names them by.
inline Files SceneTextures(const std::string& folder) {
  return {{folder + "red.png", SolidPng(kRed)},
          {folder + "green.png", SolidPng(kGreen)},
          {folder + "glass_a.png", SolidPng(kGlass)},
          {folder + "glass_b.png", SolidPng(kYellow)}};
}

// ---- loading -------------------------------------------------------------------------------------

// The pack manager and the resource owner with the graphics and model kinds; archives are added as
// tests need them. Open and Close run on the loading thread; the device must outlive Close.
class ModelData {
 public:
  void Open() {
    packs_ = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
  }

  void Close() {
    CGrannyMaterial::DestroySphereMap();
    if (resources_) resources_->Destroy();
    resources_.reset();
    packs_.reset();
    CResource::SetDeleteImmediately(false);
  }

  // Writes the files into a new archive of the directory and registers it.
  void AddArchive(const TempDir& dir, const Files& files) {
    PlovArchiveWriter writer;
    for (const auto& [name, bytes] : files) writer.Add(name, bytes);
    const std::string archive = dir.file("models" + std::to_string(archives_++) + ".plv");
    ASSERT_TRUE(writer.WriteTo(archive));
    ASSERT_TRUE(packs_->RegisterPack(archive.c_str(), "*"));
  }

  CResourceManager& Manager() { return resources_->GetResourceManager(); }

  // The model resource of a path, referenced (so loaded); null when the path gives none.
  CGraphicThing* Thing(const std::string& path) {
    CResource* r = Manager().GetResourcePointer(path.c_str());
    if (!r || !r->IsType(CGraphicThing::Type())) return nullptr;
    r->AddReference();
    return static_cast<CGraphicThing*>(r);
  }

 private:
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonResource> resources_;
  int archives_ = 0;
};

// ---- the recording device ------------------------------------------------------------------------

inline uint32_t g_fakeNow = 0;
inline uint32_t FakeNow() {
  return g_fakeNow;
}

inline const HWND kWindow = reinterpret_cast<HWND>(0x5A5A0);

class FakeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Well past any time a texture-memory query was cached at, real or fake.
    ELTimer_SetTimeSource(nullptr);
    g_fakeNow = std::max(g_fakeNow, timeGetTime()) + 1000000;
    ELTimer_SetTimeSource(FakeNow);
    ASSERT_EQ(device_.Create(kWindow, 64, 48, true, 32, 60), CGraphicDevice::CREATE_OK);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    data_.Open();
  }

  void TearDown() override {
    for (CGrannyModelInstance* instance : instances_) CGrannyModelInstance::Delete(instance);
    data_.Close();
    cwd_.reset();
    device_.Destroy();
    ELTimer_SetTimeSource(nullptr);
  }

  // Writes the model (and any other files) into an archive and loads it by path.
  CGraphicThing* Load(const std::string& path, const gr2::File& model, const Files& more = {}) {
    Files files = more;
    files.emplace_back(path, gr2::WriteFile(model));
    data_.AddArchive(dir_, files);
    return data_.Thing(path);
  }

  // A pooled instance of the thing's first model, deleted with the test.
  CGrannyModelInstance* Instance(CGraphicThing* thing, CGrannyModelInstance** skeletonOwner = nullptr) {
    CGrannyModelInstance* instance = CGrannyModelInstance::New();
    instances_.push_back(instance);
    instance->SetLinkedModelPointer(thing->GetModelPointer(0), nullptr, skeletonOwner);
    return instance;
  }

  CStateManager& State() { return CStateManager::Instance(); }
  const fake::DeviceState& DeviceState() { return fake_.device()->state(); }

  // Declared first: the factory comes from the fake while it lives.
  fake::Fake fake_;
  CGraphicDevice device_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  ModelData data_;
  std::vector<CGrannyModelInstance*> instances_;
};

// What the standard error received while it lived.
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  ~StderrCapture() { Text(); }
  const std::string& Text() {
    if (!done_) text_ = ::testing::internal::GetCapturedStderr();
    done_ = true;
    return text_;
  }

 private:
  bool done_ = false;
  std::string text_;
};

}  // namespace nerim::test::models
