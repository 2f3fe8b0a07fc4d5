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

// ---- model files ---------------------------------------------------------------------------------

// A material whose "Diffuse Color" map leads to a material holding the texture; its index. With
// `twoSided`, the extended data carries "Two-sided" = 1.
inline int AddTexturedMaterial(gr2::File& file, const std::string& name, const std::string& texture,
                               bool twoSided = false) {
  file.materials.push_back({name + " texture", texture});
  const int map = static_cast<int>(file.materials.size()) - 1;
  gr2::Material material{name, std::nullopt, {{"Diffuse Color", map}}};
  if (twoSided) {
    material.extendedLayout = gr2::AddLayout(file, {{{19, "Two-sided"}}});
    material.extended = {{"Two-sided", {1}}};
  }
  file.materials.push_back(material);
  return static_cast<int>(file.materials.size()) - 1;
}

// A rectangle from (x0, y0) to (x1, y1) at z = 0 facing -z, as `columns` pairs of vertices (bottom,
// top) joined by two triangles per step; members the mesh's layout lacks are left out.
inline void AddStrip(gr2::Mesh& mesh, float x0, float y0, float x1, float y1, int columns) {
  const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
  for (int k = 0; k < columns; ++k) {
    const double t = columns > 1 ? double(k) / (columns - 1) : 0.0;
    const double x = x0 + (x1 - x0) * t;
    for (double y : {double(y0), double(y1)})
      mesh.vertices.push_back({{"Position", {x, y, 0}},
                               {"Normal", {0, 0, -1}},
                               {"TextureCoordinates0", {t, y == y0 ? 1.0 : 0.0}},
                               {"TextureCoordinates1", {t, 0.5}}});
  }
  for (int k = 0; k + 1 < columns; ++k) {
    const uint32_t a = first + 2 * k;
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
}

// A skinned quad from x = -2 to 2 and y = -0.5 to 0.5: its left side follows bone binding 0, its
// right side binding 1.
inline void AddSkinnedQuad(gr2::Mesh& mesh) {
  const double corners[4][3] = {{-2, -0.5, 0}, {-2, 0.5, 1}, {2, -0.5, 0}, {2, 0.5, 1}};
  for (int i = 0; i < 4; ++i) {
    const double bone = i < 2 ? 0 : 1;
    mesh.vertices.push_back({{"Position", {corners[i][0], corners[i][1], 0}},
                             {"BoneWeights", {1, 0, 0, 0}},
                             {"BoneIndices", {bone, 0, 0, 0}},
                             {"Normal", {0, 0, -1}},
                             {"TextureCoordinates0", {i < 2 ? 0.0 : 1.0, corners[i][2]}}});
  }
  mesh.indices = {0, 1, 2, 1, 3, 2};
}

// A bone position held for the whole motion.
inline gr2::Track HeldTrack(const char* bone, float x, float y, float z) {
  return {bone, gr2::Curve::Identity(), gr2::Curve::Constant({x, y, z}), gr2::Curve::Null()};
}

// Bone "root" moving along x at one unit a second, from 0 to 4 over a 4-second animation (played
// with a loop count: an endless control wraps the last knot round to the first control).
inline gr2::Animation SlideAnimation(const std::string& model) {
  gr2::TrackGroup group{model};
  group.tracks.push_back({"root", gr2::Curve::Identity(), gr2::Curve::Spline(1, {0, 4}, {0, 0, 0, 4, 0, 0}),
                          gr2::Curve::Null()});
  return {"slide", 4, 1.0f / 30, {group}};
}

// The scene model "scene" of the drawing tests: a two-bone skeleton ("root", and "arm" under it,
// both at the origin at rest); a rigid mesh "left" of 10 vertices from (-3, 0) to (-1, 1) on
// "root" in red; a rigid mesh "right" of 20 vertices from (1, 0) to (3, 1) on "arm" in green; a
// skinned quad "glass" (AddSkinnedQuad) bound to "root" and "arm" with the "Blend" material, whose
// two maps hold the half-transparent blue "glass_a.png" and the yellow "glass_b.png". Motion
// "idle" holds both bones at rest; motion "walk" moves "root" to (0, -1, 0) and "arm" to
// (0, 1.5, 0) under it, so "arm" ends at (0, 0.5, 0).
inline gr2::File SceneFile() {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  const int skinned = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  file.skeletons.push_back({"scene skeleton", {{"root"}, {"arm", 0}}});
  const int red = AddTexturedMaterial(file, "red", "red.png");
  const int green = AddTexturedMaterial(file, "green", "green.png");
  const int glassA = AddTexturedMaterial(file, "glass front", "glass_a.png");
  const int glassB = AddTexturedMaterial(file, "glass back", "glass_b.png");
  file.materials.push_back({"Blend glass", std::nullopt, {{"Layer 1", glassA}, {"Layer 2", glassB}}});
  const int glass = static_cast<int>(file.materials.size()) - 1;

  gr2::Mesh left{"left", rigid};
  AddStrip(left, -3, 0, -1, 1, 5);
  left.groups = {{0, 0, 8}};
  left.materials = {red};
  left.bones = {{"root"}};
  gr2::Mesh right{"right", rigid};
  AddStrip(right, 1, 0, 3, 1, 10);
  right.groups = {{0, 0, 18}};
  right.materials = {green};
  right.bones = {{"arm"}};
  gr2::Mesh quad{"glass", skinned};
  AddSkinnedQuad(quad);
  quad.groups = {{0, 0, 2}};
  quad.materials = {glass};
  quad.bones = {{"root"}, {"arm"}};
  file.meshes = {left, right, quad};
  file.models.push_back({"scene", 0, {0, 1, 2}});

  gr2::TrackGroup idle{"scene"};
  idle.tracks = {HeldTrack("root", 0, 0, 0), HeldTrack("arm", 0, 0, 0)};
  gr2::TrackGroup walk{"scene"};
  walk.tracks = {HeldTrack("root", 0, -1, 0), HeldTrack("arm", 0, 1.5f, 0)};
  file.animations.push_back({"idle", 1, 1.0f / 30, {idle}});
  file.animations.push_back({"walk", 1, 1.0f / 30, {walk}});
  return file;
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
