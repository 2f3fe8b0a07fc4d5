// Cost of the model layer's animated, skinned models over the Direct3D 9 device they draw through,
// on a 64x64 headless window with the device made through CGraphicDevice::Create and the model
// loaded by path through the resource manager from an archive:
//
// BM_SkinnedInstancesVsDirect: a frame of 100 instances of a skinned model (2,000 vertices of the
// 40-byte skinned layout, two bones each, 3,822 triangles, 30 bones animated by keyframed
// orientations) through CGrannyModelInstance: the clock update, the pose, the skinning into each
// instance's dynamic buffer and the opaque pass with its material. Against it, in the same run,
// the same vertices skinned by a hand-written loop with the same bone matrices into 100 dynamic
// buffers of the device and drawn directly on it with the model's index buffer and texture (no
// animation is sampled there). Goal: "vs_direct" at most 1.3. Both frames end with glFinish.
// Counters beside: "allocs_per_frame", the heap allocations of a model frame after warm-up (goal
// 0); "model_kib", the heap a loaded model holds (model, buffers, palette, texture and the file's
// kept sections); "instance_kib", the heap of one instance (its deform buffer, pose, bindings and
// controls); "sections_kept_kib" and "sections_returned_kib", the file's sections 0 and 3 (read
// after the load) and those given back after it.
//
// BM_ThingInstancesVsModelInstances: a frame of 500 thing instances, each one part of three levels
// of detail of the same skinned model (every level the full model, so that both sides draw the
// same), through CGraphicThingInstance: the level choice from the camera, the clock, the pose, the
// skinning into the part's shared deform buffer and the opaque pass. Against it, in the same run,
// 500 model instances of the model driven directly through CGrannyModelInstance with the same
// clock steps. Goal: "vs_models" at most 1.1, with "allocs_per_frame" 0 after warm-up.
//
// BM_ForestVsDirect: a frame of 500 placed trees of three tree files (the writer's sample tree at
// three sizes: two branch strips, one frond strip, four leaf cards each) drawn with the graphics
// forest's Render(15). Against it, in the same run, the same vertices and indices in buffers of
// the device and the same leaf cards, expanded from centre and corner offsets and written into the
// leaf buffer per tree as the forest does, drawn directly on the device. Goal: "vs_direct" at most 1.3, with
// "allocs_per_frame" 0 after warm-up. Beside: "leaf_update_us", the runtime's leaf-card update of
// one tree file after a camera change; "file_kib", the heap a loaded tree file holds; "tree_bytes",
// the heap of one placed tree.
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; on Mesa the
// rasteriser's time is in both sides.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/models/ModelScene.h"
#include "CameraManager.h"
#include "GrannyFile.h"
#include "GrannyLODController.h"
#include "GrannyModelInstance.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "ModelResourceKinds.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "windows.h"
#include "writers/ImageWriters.h"
#include "writers/PlovArchiveWriter.h"
#include "writers/TreeFileWriter.h"


namespace nerim::bench {
namespace {

namespace gr2 = nerim::test::gr2;
using Clock = std::chrono::steady_clock;

constexpr int kSize = 64;
constexpr int kInstances = 100;
constexpr int kBones = 30;
constexpr int kRows = 50, kColumns = 40;  // 2,000 vertices
constexpr int kKeys = 31;
constexpr float kFrameSeconds = 1.0f / 60;
constexpr const char* kModelPath = "bench/skinned.gr2";

// The source vertex the deformer reads: the skinned layout's 40 bytes.
struct SSkinnedVertex {
  float position[3];
  uint8_t weights[4];
  uint8_t bones[4];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(SSkinnedVertex) == 40);

struct SPNTVertex {
  float position[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(SPNTVertex) == 32);

// A tube of kRows rings of kColumns vertices climbing a chain of kBones bones 0.1 apart; each ring
// lies between two bones and takes both. Each bone sways about z by keyframes.
gr2::File SkinnedFile() {
  gr2::File file;
  const int layout = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  gr2::Skeleton skeleton{"chain"};
  for (int b = 0; b < kBones; ++b) {
    gr2::Bone bone{"bone" + std::to_string(b), b - 1};
    if (b > 0) bone.local.position = {0, 0.1f, 0};
    bone.inverseWorld[13] = -0.1f * b;
    skeleton.bones.push_back(bone);
  }
  file.skeletons.push_back(skeleton);
  const int material = nerim::test::models::AddTexturedMaterial(file, "skin", "skin.png");

  gr2::Mesh mesh{"tube", layout};
  const float height = 0.1f * (kBones - 1);
  for (int r = 0; r < kRows; ++r) {
    const float y = height * r / (kRows - 1);
    const float along = y / 0.1f;
    const int bone = std::min(static_cast<int>(along), kBones - 2);
    const double upper = std::min(1.0f, along - bone);
    for (int c = 0; c < kColumns; ++c) {
      const double angle = 2 * M_PI * c / kColumns;
      mesh.vertices.push_back({{"Position", {0.2 * std::cos(angle), y, 0.2 * std::sin(angle)}},
                               {"BoneWeights", {1 - upper, upper, 0, 0}},
                               {"BoneIndices", {double(bone), double(bone + 1), 0, 0}},
                               {"Normal", {std::cos(angle), 0, std::sin(angle)}},
                               {"TextureCoordinates0", {double(c) / kColumns, double(r) / kRows}}});
    }
  }
  for (int r = 0; r + 1 < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) {
      const uint32_t a = r * kColumns + c, b = a + kColumns;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  mesh.groups = {{0, 0, static_cast<int>(mesh.indices.size() / 3)}};
  mesh.materials = {material};
  for (int b = 0; b < kBones; ++b)
    mesh.bones.push_back({"bone" + std::to_string(b), {-0.2f, 0, -0.2f}, {0.2f, 0.1f, 0.2f}});
  file.meshes.push_back(mesh);
  file.models.push_back({"skinned", 0, {0}});

  gr2::TrackGroup group{"skinned"};
  for (int b = 0; b < kBones; ++b) {
    std::vector<float> keys;
    for (int k = 0; k < kKeys; ++k) {
      const float half = 0.5f * 0.15f * std::sin(2 * float(M_PI) * (k / float(kKeys - 1) + b * 0.1f));
      keys.insert(keys.end(), {0, 0, std::sin(half), std::cos(half)});
    }
    const float y = b > 0 ? 0.1f : 0.0f;
    group.tracks.push_back({"bone" + std::to_string(b), gr2::Curve::Keyframes(keys),
                            gr2::Curve::Constant({0, y, 0}), gr2::Curve::Null()});
  }
  file.animations.push_back({"sway", 1, 1.0f / (kKeys - 1), {group}});
  return file;
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

class ModelsBench {
 public:
  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(kSize, kSize, "NerimModelsBench")) return false;
    bytes_ = gr2::WriteFile(SkinnedFile());
    nerim::test::PlovArchiveWriter writer;
    writer.Add(kModelPath, bytes_);
    writer.Add("bench/skin.png", nerim::test::WritePng(nerim::test::SolidImage(64, 64, 0xFFC08040u)));
    if (!writer.WriteTo(gfx_.dir().file("models.plv"))) return gfx_.Fail("cannot write the archive");
    if (!gfx_.CreatePacks().RegisterPack(gfx_.dir().file("models.plv").c_str(), "*"))
      return gfx_.Fail("cannot register the archive");
    RegisterModelResourceKinds();
    gfx_.CreateResources();

    const size_t before = HeapInUse();
    CResource* resource = gfx_.resources().GetResourceManager().GetResourcePointer(kModelPath);
    if (!resource || !resource->IsType(CGraphicThing::Type())) return gfx_.Fail("no model resource");
    thing_ = static_cast<CGraphicThing*>(resource);
    thing_->AddReference();
    if (thing_->IsEmpty() || thing_->GetModelCount() != 1) return gfx_.Fail("the model did not load");
    modelBytes_ = HeapInUse() - before;

    const size_t beforeInstances = HeapInUse();
    for (int i = 0; i < kInstances; ++i) {
      CGrannyModelInstance* instance = CGrannyModelInstance::New();
      instance->SetMainModelPointer(thing_->GetModelPointer(0), nullptr);
      instance->SetLocalTime(0.01f * i);
      instance->SetMotionPointer(thing_->GetMotionPointer(0), 0, 0, 1);
      instances_.push_back(instance);
      D3DXMATRIX world;
      D3DXMatrixTranslation(&world, -0.8f + 0.16f * (i % 10), -0.8f + 0.16f * (i / 10), 0);
      worlds_.push_back(world);
    }
    instanceBytes_ = (HeapInUse() - beforeInstances) / kInstances;
    return MeasureSections() && OpenDirect();
  }

  ~ModelsBench() {
    for (IDirect3DVertexBuffer9* buffer : direct_)
      if (buffer) buffer->Release();
    for (CGrannyModelInstance* instance : instances_) CGrannyModelInstance::Delete(instance);
  }

  // A model frame: each instance's clock, pose, skinning and opaque pass.
  void ModelFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    for (int i = 0; i < kInstances; ++i) {
      CGrannyModelInstance* instance = instances_[i];
      instance->Update(60);
      instance->UpdateLocalTime(kFrameSeconds);
      instance->Deform(&worlds_[i]);
      instance->RenderWithOneTexture();
    }
    state.EndScene();
    glFinish();
  }

  // The same vertices skinned by hand with each instance's bone matrices into buffers of the device,
  // drawn directly.
  void DirectFrame() {
    IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetVertexDeclaration(CGraphicBase::ms_pntVS);
    device->SetIndices(indices_);
    device->SetTexture(0, texture_);
    const UINT bytes = kRows * kColumns * sizeof(SPNTVertex);
    for (int i = 0; i < kInstances; ++i) {
      void* data = nullptr;
      if (FAILED(direct_[i]->Lock(0, bytes, &data, 0))) continue;
      Skin(matrices_[i].data(), static_cast<SPNTVertex*>(data));
      direct_[i]->Unlock();
      device->SetTransform(D3DTS_WORLD, &worlds_[i]);
      device->SetStreamSource(0, direct_[i], 0, sizeof(SPNTVertex));
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kRows * kColumns, 0, triangles_);
    }
    // Leave the cache's picture of the device true for the model frame.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    state.SetStreamSource(0, nullptr, 0);
    state.SetIndices(nullptr, 0);
    state.SetTexture(0, nullptr);
    state.EndScene();
    glFinish();
  }

  // Each instance's current composite matrices, for the direct frame.
  void TakeMatrices() {
    matrices_.assign(kInstances, std::vector<D3DXMATRIX>(kBones));
    for (int i = 0; i < kInstances; ++i)
      for (int b = 0; b < kBones; ++b) matrices_[i][b] = *instances_[i]->GetCompositeBoneMatrixPointer(b);
  }

  const char* error() const { return gfx_.error(); }
  BenchGraphics& gfx() { return gfx_; }
  CGraphicThing* thing() const { return thing_; }
  double modelKiB() const { return modelBytes_ / 1024.0; }
  double instanceKiB() const { return instanceBytes_ / 1024.0; }
  double keptKiB() const { return keptBytes_ / 1024.0; }
  double returnedKiB() const { return returnedBytes_ / 1024.0; }

  static ModelsBench* Get() {
    static ModelsBench* bench = new ModelsBench;
    static const bool ready = bench->Open();
    return ready ? bench : nullptr;
  }

 private:
  // Sections 0 and 3 stay with the loaded model; 1, 2, 4 and 5 are given back.
  bool MeasureSections() {
    granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(bytes_.size()), bytes_.data());
    if (!file) return gfx_.Fail("the file does not read");
    for (int s = 0; s < file->SectionCount; ++s)
      (s == 0 || s == 3 ? keptBytes_ : returnedBytes_) += file->Memory[s].length;
    GrannyFreeFile(file);
    return true;
  }

  bool OpenDirect() {
    const CGrannyModel* model = thing_->GetModelPointer(0);
    const CGrannyMesh* mesh = model->GetMeshPointer(0);
    source_ = static_cast<const SSkinnedVertex*>(GrannyGetMeshVertices(mesh->GetGrannyMeshPointer()));
    indices_ = model->GetD3DIndexBuffer();
    texture_ = model->GetMaterialPalette().GetMaterialRef(0).GetD3DTexture(0);
    triangles_ = static_cast<UINT>(mesh->GetIndexCount() / 3);
    if (!source_ || !indices_ || !texture_) return gfx_.Fail("no vertices, indices or texture");
    const UINT bytes = kRows * kColumns * sizeof(SPNTVertex);
    direct_.assign(kInstances, nullptr);
    for (IDirect3DVertexBuffer9*& buffer : direct_)
      if (FAILED(CGraphicBase::ms_lpd3dDevice->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC,
                                                                  D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                                                  D3DPOOL_DEFAULT, &buffer, nullptr)))
        return gfx_.Fail("no direct buffers");
    return true;
  }

  // Position and normal by the weighted bone matrices, texture coordinates copied.
  void Skin(const D3DXMATRIX* bones, SPNTVertex* out) const {
    for (int v = 0; v < kRows * kColumns; ++v) {
      const SSkinnedVertex& in = source_[v];
      float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        if (in.weights[k] == 0) continue;
        const float w = in.weights[k] / 255.0f;
        const D3DXMATRIX& m = bones[in.bones[k]];
        for (int j = 0; j < 3; ++j) {
          p[j] += w * (in.position[0] * m.m[0][j] + in.position[1] * m.m[1][j] + in.position[2] * m.m[2][j] +
                       m.m[3][j]);
          n[j] += w * (in.normal[0] * m.m[0][j] + in.normal[1] * m.m[1][j] + in.normal[2] * m.m[2][j]);
        }
      }
      std::memcpy(out[v].position, p, sizeof p);
      std::memcpy(out[v].normal, n, sizeof n);
      std::memcpy(out[v].uv, in.uv, sizeof in.uv);
    }
  }

  BenchGraphics gfx_;
  std::vector<uint8_t> bytes_;
  CGraphicThing* thing_ = nullptr;
  std::vector<CGrannyModelInstance*> instances_;
  std::vector<D3DXMATRIX> worlds_;
  std::vector<std::vector<D3DXMATRIX>> matrices_;
  std::vector<IDirect3DVertexBuffer9*> direct_;
  const SSkinnedVertex* source_ = nullptr;
  IDirect3DIndexBuffer9* indices_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  UINT triangles_ = 0;
  size_t modelBytes_ = 0, instanceBytes_ = 0, keptBytes_ = 0, returnedBytes_ = 0;
};

void BM_SkinnedInstancesVsDirect(benchmark::State& state) {
  ModelsBench* bench = ModelsBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or model");
    return;
  }
  // Warm-up: the programs, the pool of controls, the scratch pose, the buffers' first uploads.
  for (int i = 0; i < 3; ++i) bench->ModelFrame();
  bench->TakeMatrices();
  for (int i = 0; i < 3; ++i) bench->DirectFrame();

  double model = 0, direct = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = nerim::bench::AllocationsSoFar();
    nerim::bench::CountAllocations(true);
    const auto t0 = Clock::now();
    bench->ModelFrame();
    const auto t1 = Clock::now();
    nerim::bench::CountAllocations(false);
    allocations += nerim::bench::AllocationsSoFar() - before;
    bench->DirectFrame();
    const auto t2 = Clock::now();
    model += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_direct"] = direct > 0 ? model / direct : 0;
  state.counters["model_ms"] = 1e3 * model / frames;
  state.counters["direct_ms"] = 1e3 * direct / frames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.counters["model_kib"] = bench->modelKiB();
  state.counters["instance_kib"] = bench->instanceKiB();
  state.counters["sections_kept_kib"] = bench->keptKiB();
  state.counters["sections_returned_kib"] = bench->returnedKiB();
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 1.3, allocs_per_frame 0");
}
BENCHMARK(BM_SkinnedInstancesVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kThings = 500;

// The thing instances and, beside them, the model instances driven directly.
class ThingsBench {
 public:
  explicit ThingsBench(CGraphicThing* thing) {
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    GrannyCreateSharedDeformBuffer();
    // The eye among the instances, the target far away: full detail through the level choice.
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0, 0, -2), D3DXVECTOR3(1000, 0, 0), D3DXVECTOR3(0, 0, 1));
    for (int i = 0; i < kThings; ++i) {
      const float x = -0.8f + 0.0704f * (i % 25), y = -0.8f + 0.08f * (i / 25);
      CGraphicThingInstance* t = CGraphicThingInstance::New();
      t->ReserveModelInstance(1);
      t->ReserveModelThing(1);
      t->RegisterModelThing(0, thing);
      t->RegisterLODThing(0, thing);
      t->RegisterLODThing(0, thing);
      t->SetModelInstance(0, 0, 0);
      t->RegisterMotionThing(0, thing);
      t->SetMotion(0);
      t->__SetLocalTime(0.01f * i);
      t->SetPosition(x, y, 0);
      t->Transform();
      things_.push_back(t);

      CGrannyModelInstance* m = CGrannyModelInstance::New();
      m->SetMainModelPointer(thing->GetModelPointer(0), nullptr);
      m->SetLocalTime(0.01f * i);
      m->SetMotionPointer(thing->GetMotionPointer(0), 0, 0, 1);
      models_.push_back(m);
      D3DXMATRIX world;
      D3DXMatrixTranslation(&world, x, y, 0);
      worlds_.push_back(world);
    }
  }

  ~ThingsBench() {
    for (CGraphicThingInstance* t : things_) CGraphicThingInstance::Delete(t);
    for (CGrannyModelInstance* m : models_) CGrannyModelInstance::Delete(m);
    GrannyDestroySharedDeformBuffer();
  }

  // The clock's step of this frame, shared by both sides.
  float Step() {
    CTimer::Instance().Advance();
    return CTimer::Instance().GetElapsedSecond();
  }

  void ThingFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    for (CGraphicThingInstance* t : things_) {
      t->Update();
      t->Deform();
      t->Render();
    }
    state.EndScene();
    glFinish();
  }

  void ModelFrame(float seconds) {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    for (int i = 0; i < kThings; ++i) {
      CGrannyModelInstance* m = models_[i];
      m->Update(CGrannyModelInstance::kMaxUpdateFrequency);
      m->UpdateLocalTime(seconds);
      m->Deform(&worlds_[i]);
      m->RenderWithOneTexture();
    }
    state.EndScene();
    glFinish();
  }

 private:
  std::unique_ptr<CTimer> timer_;
  std::vector<CGraphicThingInstance*> things_;
  std::vector<CGrannyModelInstance*> models_;
  std::vector<D3DXMATRIX> worlds_;
};

void BM_ThingInstancesVsModelInstances(benchmark::State& state) {
  ModelsBench* models = ModelsBench::Get();
  if (!models) {
    state.SkipWithError("no graphics device or model");
    return;
  }
  ThingsBench bench(models->thing());
  for (int i = 0; i < 3; ++i) {
    bench.ThingFrame();
    bench.ModelFrame(bench.Step());
  }

  double things = 0, direct = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const float seconds = bench.Step();
    const uint64_t before = nerim::bench::AllocationsSoFar();
    nerim::bench::CountAllocations(true);
    const auto t0 = Clock::now();
    bench.ThingFrame();
    const auto t1 = Clock::now();
    nerim::bench::CountAllocations(false);
    allocations += nerim::bench::AllocationsSoFar() - before;
    bench.ModelFrame(seconds);
    const auto t2 = Clock::now();
    things += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_models"] = direct > 0 ? things / direct : 0;
  state.counters["things_ms"] = 1e3 * things / frames;
  state.counters["models_ms"] = 1e3 * direct / frames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_models <= 1.1, allocs_per_frame 0");
}
BENCHMARK(BM_ThingInstancesVsModelInstances)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kTrees = 500;
constexpr int kTreeFiles = 3;

class TreesBench {
 public:
  using SGeometry = CSpeedTreeRT::SGeometry;

  bool Open(ModelsBench& models) {
    namespace spt = nerim::test::spt;
    nerim::test::PlovArchiveWriter writer;
    for (int f = 0; f < kTreeFiles; ++f) {
      spt::Tree tree = spt::SampleTree();
      tree.header.treeSize = 6.0f + 2.0f * f;
      writer.Add("trees/t" + std::to_string(f) + ".spt", spt::WriteFile(tree));
    }
    for (const char* name : {"trees/bark.dds", "trees/composite.dds", "trees/shadow.dds"})
      writer.Add(name, nerim::test::WritePng(nerim::test::SolidImage(16, 16, 0xFF80C040u)));
    const std::string archive = models.gfx().dir().file("trees.plv");
    if (!writer.WriteTo(archive) || !CVornPackManager::Instance().RegisterPack(archive.c_str(), "*"))
      return false;

    forest_ = std::make_unique<CSpeedTreeForestDirectX>();
    if (!forest_->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice)) return false;
    const size_t beforeFiles = HeapInUse();
    std::shared_ptr<CSpeedTreeWrapper> main;
    for (int f = 0; f < kTreeFiles; ++f)
      if (!forest_->GetMainTree(f, main, ("trees/t" + std::to_string(f) + ".spt").c_str())) return false;
    fileBytes_ = (HeapInUse() - beforeFiles) / kTreeFiles;
    const size_t beforeTrees = HeapInUse();
    for (int i = 0; i < kTrees; ++i) {
      auto tree = forest_->CreateInstance(float(i % 25) * 10, float(i / 25) * 10, 0, i % kTreeFiles, nullptr);
      if (!tree) return false;
      trees_.push_back(tree);
    }
    treeBytes_ = (HeapInUse() - beforeTrees) / kTrees;
    return OpenDirect();
  }

  ~TreesBench() {
    for (SDirect& d : direct_)
      for (IDirect3DResource9* r :
           {static_cast<IDirect3DResource9*>(d.branch), static_cast<IDirect3DResource9*>(d.frond),
            static_cast<IDirect3DResource9*>(d.leaves), static_cast<IDirect3DResource9*>(d.branchIndices),
            static_cast<IDirect3DResource9*>(d.frondIndices)})
        if (r) r->Release();
    trees_.clear();
    forest_.reset();
  }

  void ForestFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    forest_->Render(CSpeedTreeForestDirectX::RENDER_ALL);
    state.EndScene();
    glFinish();
  }

  // The same draws straight on the device: per file the buffers and texture, per tree its world,
  // its strips and its leaf cards written and drawn.
  void DirectFrame() {
    IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 84);
    device->SetTexture(0, texture_);
    for (int f = 0; f < kTreeFiles; ++f) {
      const SDirect& d = direct_[f];
      device->SetVertexDeclaration(CSpeedTreeWrapper::ms_dwBranchVertexShader);
      for (int pass = 0; pass < 2; ++pass) {
        const SPart& part = pass == 0 ? d.branchPart : d.frondPart;
        device->SetStreamSource(0, pass == 0 ? d.branch : d.frond, 0, 32);
        device->SetIndices(pass == 0 ? d.branchIndices : d.frondIndices);
        for (size_t i = f; i < trees_.size(); i += kTreeFiles) {
          device->SetTransform(D3DTS_WORLD, &worlds_[i]);
          for (size_t j = 0; j < part.lengths.size(); ++j)
            if (part.lengths[j] > 2)
              device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, part.vertices, part.starts[j],
                                           part.lengths[j] - 2);
        }
      }
      device->SetVertexDeclaration(CSpeedTreeWrapper::ms_pLeafVertexShaderDecl);
      device->SetStreamSource(0, d.leaves, 0, 24);
      const UINT cards = static_cast<UINT>(d.cards.size() / 18);
      for (size_t i = f; i < trees_.size(); i += kTreeFiles) {
        void* data = nullptr;
        if (FAILED(d.leaves->Lock(0, 0, &data, D3DLOCK_DISCARD))) continue;
        uint8_t* bytes = static_cast<uint8_t*>(data);
        for (UINT v = 0; v < cards * 6; ++v) {
          const float* centre = d.centres.data() + (v / 6) * 3;
          const float* offset = d.cards.data() + v * 3;
          const float position[3] = {centre[0] + offset[0], centre[1] + offset[1], centre[2] + offset[2]};
          std::memcpy(bytes + v * 24, position, 12);
        }
        d.leaves->Unlock();
        device->SetTransform(D3DTS_WORLD, &worlds_[i]);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * cards);
      }
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    state.SetStreamSource(0, nullptr, 0);
    state.SetIndices(nullptr, 0);
    state.SetTexture(0, nullptr);
    state.SetVertexDeclaration(nullptr);
    state.EndScene();
    glFinish();
  }

  // The runtime's card update of one tree file after the camera turns, in seconds.
  double LeafUpdate(float angle) {
    const float eye[3] = {0, 0, 0}, toward[3] = {std::cos(angle), std::sin(angle), 0.1f};
    CSpeedTreeRT::SetCamera(eye, toward);
    const auto t0 = Clock::now();
    forest_->GetMainTreeMap().begin()->second->GetSpeedTree()->GetGeometry(scratch_,
                                                                           CSpeedTreeRT::GEOMETRY_LEAVES);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  double fileKiB() const { return fileBytes_ / 1024.0; }
  double treeBytes() const { return static_cast<double>(treeBytes_); }

 private:
  struct SPart {
    UINT vertices = 0;
    std::vector<UINT> starts, lengths;
  };
  struct SDirect {
    IDirect3DVertexBuffer9 *branch = nullptr, *frond = nullptr, *leaves = nullptr;
    IDirect3DIndexBuffer9 *branchIndices = nullptr, *frondIndices = nullptr;
    SPart branchPart, frondPart;
    std::vector<float> centres;  // x, y, z per card
    std::vector<float> cards;    // the corner offsets of 6 vertices per card
  };

  static bool Indexed(const SGeometry::SIndexed& g, IDirect3DVertexBuffer9*& vb, IDirect3DIndexBuffer9*& ib,
                      SPart& part) {
    IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;
    part.vertices = g.m_usVertexCount;
    if (FAILED(device->CreateVertexBuffer(part.vertices * 32, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb,
                                          nullptr)))
      return false;
    void* data = nullptr;
    if (FAILED(vb->Lock(0, 0, &data, 0))) return false;
    for (UINT v = 0; v < part.vertices; ++v) {
      uint8_t* out = static_cast<uint8_t*>(data) + v * 32;
      const uint32_t colour = static_cast<uint32_t>(g.m_pColors[v]);
      std::memcpy(out, g.m_pCoords + 3 * v, 12);
      std::memcpy(out + 12, &colour, 4);
      std::memcpy(out + 16, g.m_pTexCoords0 + 2 * v, 8);
      std::memcpy(out + 24, g.m_pTexCoords1 + 2 * v, 8);
    }
    vb->Unlock();
    std::vector<uint16_t> indices;
    for (unsigned j = 0; j < g.m_usStripCount; ++j) {
      part.starts.push_back(static_cast<UINT>(indices.size()));
      part.lengths.push_back(g.m_pStripLengths[j]);
      indices.insert(indices.end(), g.m_pStrips[j], g.m_pStrips[j] + g.m_pStripLengths[j]);
    }
    if (FAILED(device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr)) ||
        FAILED(ib->Lock(0, 0, &data, 0)))
      return false;
    std::memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();
    return true;
  }

  bool OpenDirect() {
    static constexpr int kCorner[6] = {0, 1, 2, 0, 2, 3};
    CResource* bark = CResourceManager::Instance().GetResourcePointer("trees/bark.dds");
    if (!bark || !bark->IsType(CGraphicImage::Type())) return false;
    texture_ = static_cast<CGraphicImage*>(bark)->GetTextureReference().GetD3DTexture();
    direct_.resize(kTreeFiles);
    for (int f = 0; f < kTreeFiles; ++f) {
      CSpeedTreeRT* tree = forest_->GetMainTreeMap().at(f)->GetSpeedTree();
      tree->SetLodLevel(1.0f);
      SGeometry g;
      tree->GetGeometry(g, CSpeedTreeRT::GEOMETRY_ALL);
      SDirect& d = direct_[f];
      if (!Indexed(g.m_sBranches, d.branch, d.branchIndices, d.branchPart) ||
          !Indexed(g.m_sFronds, d.frond, d.frondIndices, d.frondPart))
        return false;
      const SGeometry::SLeaf& leaves = g.m_sLeaves[0];
      d.centres.assign(leaves.m_pCenterCoords, leaves.m_pCenterCoords + 3 * leaves.m_usLeafCount);
      for (unsigned j = 0; j < leaves.m_usLeafCount; ++j)
        for (int v = 0; v < 6; ++v)
          for (int a = 0; a < 3; ++a) d.cards.push_back(leaves.m_pLeafCorners[j][4 * kCorner[v] + a]);
      if (FAILED(CGraphicBase::ms_lpd3dDevice->CreateVertexBuffer(leaves.m_usLeafCount * 144,
                                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                                  D3DPOOL_DEFAULT, &d.leaves, nullptr)))
        return false;
    }
    for (const auto& tree : trees_) {
      D3DXMATRIX world;
      const float* p = tree->GetPosition();
      D3DXMatrixTranslation(&world, p[0], p[1], p[2]);
      worlds_.push_back(world);
    }
    return true;
  }

  std::unique_ptr<CSpeedTreeForestDirectX> forest_;
  std::vector<std::shared_ptr<CSpeedTreeWrapper>> trees_;
  std::vector<D3DXMATRIX> worlds_;
  std::vector<SDirect> direct_;
  IDirect3DTexture9* texture_ = nullptr;
  SGeometry scratch_;
  size_t fileBytes_ = 0, treeBytes_ = 0;
};

void BM_ForestVsDirect(benchmark::State& state) {
  ModelsBench* models = ModelsBench::Get();
  TreesBench bench;
  if (!models || !bench.Open(*models)) {
    state.SkipWithError("no graphics device or trees");
    return;
  }
  for (int i = 0; i < 3; ++i) {
    bench.ForestFrame();
    bench.DirectFrame();
  }

  double forest = 0, direct = 0, leafUpdate = 0;
  uint64_t allocations = 0;
  float angle = 0;
  for (auto _ : state) {
    const uint64_t before = nerim::bench::AllocationsSoFar();
    nerim::bench::CountAllocations(true);
    const auto t0 = Clock::now();
    bench.ForestFrame();
    const auto t1 = Clock::now();
    nerim::bench::CountAllocations(false);
    allocations += nerim::bench::AllocationsSoFar() - before;
    bench.DirectFrame();
    const auto t2 = Clock::now();
    forest += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
    leafUpdate += bench.LeafUpdate(angle += 0.01f);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_direct"] = direct > 0 ? forest / direct : 0;
  state.counters["forest_ms"] = 1e3 * forest / frames;
  state.counters["direct_ms"] = 1e3 * direct / frames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.counters["leaf_update_us"] = 1e6 * leafUpdate / frames;
  state.counters["file_kib"] = bench.fileKiB();
  state.counters["tree_bytes"] = bench.treeBytes();
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 1.3, allocs_per_frame 0");
}
BENCHMARK(BM_ForestVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
