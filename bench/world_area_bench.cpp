// Area cells against plain code making the same calls, timed in pairs in the same run
// (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_LoadArea: an area of 400 objects (300 trees of three tree files, 80 buildings of four models
// with attribute data and a lower level of detail, 20 effects) loaded from its two files and given
// back, against a plain loop that creates and destroys the same tree, thing, attribute and effect
// instances from a vector of records with the same calls (the resources, the property look-ups'
// results and the file names already at hand). Goal: ratio <= 1.3.
// BM_AreaFrame: a frame of nine such areas (Update, both collect calls into reused lists,
// RenderEffect) against plain loops over arrays of the same objects making the same calls. Goal:
// ratio <= 1.2; the heap allocations of a frame after warm-up on each side (the area adds none;
// the effects' emitted particles take a list node each on both), and the heap an area and an object
// of it take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Area.h"
#include "AttributeData.h"
#include "AttributeInstance.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "GraphicImageInstance.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "LightManager.h"
#include "PropertyManager.h"
#include "ResourceManager.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "Timer.h"
#include "Utils.h"
#include "VornPackManager.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "world_bench.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"
#include "writers/WorldObjectWriters.h"

namespace {

namespace w = nerim::test::world;
using nerim::bench::TimeFramePairs;

constexpr int kTrees = 300, kBuildings = 80, kEffects = 20;
constexpr int kTreeFiles = 3;
constexpr int kFrameAreas = 3;  // a side: 3 x 3 areas in the frame
constexpr uint32_t kTreeCrc = 7000, kHouseCrc = 8000, kEffectCrc = 9000;
const std::string kZone = "d:/tolv work/zone/bench/";
const std::string kHouseFile = kZone + "house.gr2";
const std::string kEffectFile = "d:/tolv work/effect/bench/spark.mse";

std::string TreeFile(int f) {
  return "d:/tolv work/tree/bench/tree" + std::to_string(f) + ".spt";
}

uint32_t g_areaBenchMs = 1000;
uint32_t AreaBenchClock() {
  return g_areaBenchMs;
}

size_t AreaHeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// One record as the plain loop has it: the kind and where, and every name already worked out.
struct PlainRecord {
  int kind = 0;
  D3DXVECTOR3 position;
  float yaw = 0;
  uint32_t crc = 0;
  std::string file, attributeFile;
  int shadow = 0;
};

// What the plain loop made of one load.
struct PlainObjects {
  std::vector<std::shared_ptr<CSpeedTreeWrapper>> trees;
  std::vector<CGraphicThingInstance*> things;
  std::vector<CAttributeInstance*> attributes;  // at the things' indices, null for none
  std::vector<CEffectInstance*> effects;
};

// What the plain frame walks: the same objects as the areas' lists, in arrays.
struct PlainArea {
  std::vector<CGraphicThingInstance*> things, animated;
  std::vector<CEffectInstance*> effects;
};

class AreaBench {
 public:
  static AreaBench* Get() { return nerim::bench::OpenOnce<AreaBench>("world_bench areas"); }
  const char* Error() const { return error_; }

  ~AreaBench() {
    // The frame areas go with CArea's pools, which are the process's: a map of another scene of this
    // binary gives every area back when it is destroyed (before this scene, at exit), so the areas
    // are not given back one by one.
    CArea::DestroySystem();
    forest_.reset();
    if (effects_) effects_->Destroy();
    if (lights_) lights_->Destroy();
  }

  bool Open() {
    nerim::test::TempDir* dir = nerim::bench::OpenWorldScene();
    if (!dir) return Fail("no world scene");
    ELTimer_SetTimeSource(AreaBenchClock);
    timer_ = std::make_unique<CTimer>();
    g_areaBenchMs += 1;
    timer_->Advance();
    nerim::bench::LookAt(D3DXVECTOR3(38400, -25600, 3000), D3DXVECTOR3(38400, -38400, 0));
    culling_ = std::make_unique<CCullingManager>();
    lights_ = std::make_unique<CLightManager>();
    lights_->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    forest_ = std::make_unique<CSpeedTreeForestDirectX>();
    forest_->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice);

    // The objects' files and a 3 x 3 map whose every cell holds the 400 objects.
    w::MapBuilder map("areabench", kFrameAreas, kFrameAreas);
    for (int f = 0; f < kTreeFiles; ++f) {
      map.zoneFiles[TreeFile(f)] =
          nerim::test::spt::WriteFile(w::ScaledTree(nerim::test::spt::SampleTree(), 60.0f + 20 * f));
      map.properties["property/bench/tree" + std::to_string(f) + ".prb"] =
          w::TreeProperty(kTreeCrc + f, TreeFile(f));
    }
    for (auto& [path, bytes] : w::TreeTextures("d:/tolv work/tree/bench/")) map.zoneFiles[path] = bytes;
    w::HouseModel house;
    house.textureFolder = kZone;
    house.extraModels = 2;
    house.wallColumns = 8;
    map.zoneFiles[kHouseFile] = nerim::test::gr2::WriteFile(w::HouseFile(house));
    map.zoneFiles[kZone + "house_lod_01.gr2"] = nerim::test::gr2::WriteFile(w::HouseLodFile(house));
    map.zoneFiles[kZone + "house.mdatr"] =
        nerim::test::attr::WriteFile(w::HouseAttributeFile(house, house.height));
    for (auto& [path, bytes] : w::HouseTextures(house)) map.zoneFiles[path] = bytes;
    map.properties["property/bench/house.prb"] = w::BuildingProperty(kHouseCrc, "house", kHouseFile, 1);
    map.effectFiles[kEffectFile] = w::ToBytes(w::SparkEffectScript("spark.png", 2.0f, true));
    map.effectFiles["d:/tolv work/effect/bench/spark.png"] =
        nerim::test::WritePng(nerim::test::SolidImage(4, 4, 0xFFFF8000u));
    map.properties["property/bench/spark.prb"] = w::EffectProperty(kEffectCrc, "spark", kEffectFile);
    for (int cy = 0; cy < kFrameAreas; ++cy)
      for (int cx = 0; cx < kFrameAreas; ++cx) PlaceObjects(map, cx, cy);

    nerim::test::PlovArchiveWriter archive;
    for (const auto& [path, bytes] : map.MapFiles()) archive.Add(path, bytes);
    // The property files alone: the world benchmark's archive holds the one "property/list".
    for (const auto& [path, property] : map.properties) archive.Add(path, w::WritePropertyFile(property));
    for (const auto* files : {&map.zoneFiles, &map.effectFiles})
      for (const auto& [path, bytes] : *files) archive.Add(path, bytes);
    const std::string file = dir->file("areabench.ipk");
    if (!archive.WriteTo(file) || !CVornPackManager::Instance().RegisterPack(file.c_str(), ""))
      return Fail("the archive did not register");
    for (const auto& [path, property] : map.properties) propertyFiles_.push_back(path);
    folder_ = map.CellFolder(0, 0);

    // The plain loop's records: the first cell's, as its area sorts them.
    PlainRecords(map);

    // A load of each kind, to check it and to load every resource once.
    CPropertyManager properties;
    RegisterProperties(properties);
    CArea* area = CArea::New();
    area->Load(folder_.c_str());
    const bool complete = area->GetTreeInstanceVector().size() == size_t(kTrees) &&
                          area->GetThingInstanceVector().size() == size_t(kBuildings) &&
                          area->GetEffectInstanceMap().size() == size_t(kEffects) &&
                          area->GetAnimatedThingVector().size() == size_t(kBuildings) &&
                          area->GetObjectInstanceVector().back()->pAttributeInstance == nullptr &&
                          area->GetObjectInstanceVector()[kTrees]->pAttributeInstance != nullptr;
    CArea::Delete(area);
    culling_->Update();
    if (!complete) return Fail("the area did not make every object");
    return true;
  }

  // 300 trees in rows, 80 buildings in a block, 20 effects along a line, inside cell (cx, cy).
  static void PlaceObjects(w::MapBuilder& map, int cx, int cy) {
    const float ox = 25600.0f * cx, oy = 25600.0f * cy;
    for (int i = 0; i < kTrees; ++i) {
      w::AreaObject tree;
      tree.x = ox + 500 + 1200.0f * (i % 20);
      tree.y = -(oy + 500 + 900.0f * (i / 20));
      tree.crc = kTreeCrc + uint32_t(i % kTreeFiles);
      map.Place(tree);
    }
    for (int i = 0; i < kBuildings; ++i) {
      w::AreaObject building;
      building.x = ox + 1000 + 1100.0f * (i % 10);
      building.y = -(oy + 15000 + 1100.0f * (i / 10));
      building.crc = kHouseCrc;
      building.yaw = 45 * (i % 8);
      map.Place(building);
    }
    for (int i = 0; i < kEffects; ++i) {
      w::AreaObject effect;
      effect.x = ox + 13000 + 600.0f * i;
      effect.y = -(oy + 24000);
      effect.crc = kEffectCrc;
      map.Place(effect);
    }
  }

  void PlainRecords(const w::MapBuilder& map) {
    for (const std::vector<std::string>& tokens : map.areaData.at({0, 0}).records) {
      PlainRecord record;
      record.position = D3DXVECTOR3(std::stof(tokens[0]), std::stof(tokens[1]), std::stof(tokens[2]));
      record.crc = uint32_t(std::stoul(tokens[3]));
      record.yaw = std::stof(tokens[4]);
      if (record.crc >= kEffectCrc) {
        record.kind = prt::PROPERTY_TYPE_EFFECT;
        record.file = kEffectFile;
      } else if (record.crc >= kHouseCrc) {
        record.kind = prt::PROPERTY_TYPE_BUILDING;
        record.file = kHouseFile;
        record.attributeFile = prt::AttributeDataFileName(kHouseFile);
        record.shadow = 1;
      } else {
        record.kind = prt::PROPERTY_TYPE_TREE;
        record.file = TreeFile(int(record.crc - kTreeCrc));
      }
      records_.push_back(record);
    }
    std::stable_sort(records_.begin(), records_.end(),
                     [](const PlainRecord& a, const PlainRecord& b) { return a.crc < b.crc; });
  }

  void RegisterProperties(CPropertyManager& properties) {
    for (const std::string& path : propertyFiles_) properties.Register(path.c_str());
  }

  // ---- loading ------------------------------------------------------------------------------

  void AreaRoundTrip() {
    CArea* area = CArea::New();
    area->Load(folder_.c_str());
    CArea::Delete(area);
    culling_->Update();
  }

  static CGraphicThing* ReferencedThing(const std::string& file) {
    CResource* resource = CResourceManager::Instance().GetResourcePointer(file.c_str());
    auto* thing = static_cast<CGraphicThing*>(resource);
    thing->AddReference();
    if (thing->IsEmpty()) {
      thing->Release();
      return nullptr;
    }
    return thing;
  }

  // The same creations as the area's set-up and refresh, and the same destructions as its clear.
  void PlainRoundTrip() {
    PlainObjects& made = plain_;
    CEffectManager& effects = CEffectManager::Instance();
    for (const PlainRecord& r : records_) {
      switch (r.kind) {
        case prt::PROPERTY_TYPE_TREE:
          made.trees.push_back(
              forest_->CreateInstance(r.position.x, r.position.y, r.position.z, r.crc, r.file.c_str()));
          break;
        case prt::PROPERTY_TYPE_BUILDING: {
          CGraphicThing* thing = ReferencedThing(r.file);
          CGraphicThingInstance* instance = CGraphicThingInstance::New();
          instance->Initialize();
          const int models = thing->GetModelCount();
          instance->ReserveModelThing(models);
          instance->ReserveModelInstance(models);
          instance->RegisterModelThing(0, thing);
          const std::string stem = r.file.substr(0, r.file.rfind('.'));
          for (int level = 1; level <= 3; ++level) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "_lod_%.2d.gr2", level);
            const std::string lodFile = stem + suffix;
            if (!CVornPackManager::Instance().isExist(lodFile.c_str())) break;
            CGraphicThing* lod = ReferencedThing(lodFile);
            if (!lod) break;
            instance->RegisterLODThing(0, lod);
            lod->Release();
          }
          for (int i = 0; i < models; ++i) instance->SetModelInstance(i, 0, i);
          if (thing->GetMotionCount() > 0) instance->RegisterMotionThing(0, thing);
          instance->SetPosition(r.position.x, r.position.y, r.position.z);
          instance->SetRotation(r.yaw, 0.0f, 0.0f);
          instance->RegisterBoundingSphere();
          CVornPackManager::Instance().isExist(r.attributeFile.c_str());
          auto* data = static_cast<CAttributeData*>(
              CResourceManager::Instance().GetResourcePointer(r.attributeFile.c_str()));
          CAttributeInstance* attribute = CAttributeInstance::New();
          attribute->SetObjectPointer(data);
          made.things.push_back(instance);
          made.attributes.push_back(attribute);
          thing->Release();
          break;
        }
        case prt::PROPERTY_TYPE_EFFECT: {
          std::string normalised;
          StringPath(r.file.c_str(), normalised);
          const uint32_t id = GetCaseCRC32(normalised.c_str(), normalised.size());
          CEffectData* data = nullptr;
          effects.GetEffectData(id, &data);
          CEffectInstance* effect = nullptr;
          effects.CreateUnsafeEffectInstance(id, &effect);
          D3DXMATRIX matrix;
          D3DXMatrixRotationYawPitchRoll(&matrix, r.yaw * 0.017453292f, 0.0f, 0.0f);
          matrix._41 = r.position.x;
          matrix._42 = r.position.y;
          matrix._43 = r.position.z;
          effect->SetGlobalMatrix(matrix);
          made.effects.push_back(effect);
          break;
        }
        default:
          break;
      }
    }
    for (const auto& tree : made.trees) {
      tree->UpdateBoundingSphere();
      tree->UpdateCollisionData(nullptr);
    }
    for (size_t i = 0; i < made.things.size(); ++i) {
      CGraphicThingInstance* thing = made.things[i];
      thing->Update();
      thing->Transform();
      thing->Show();
      thing->Deform();
      thing->BuildBoundingSphere();
      thing->UpdateBoundingSphere();
      if (thing->IsMotionThing()) thing->SetMotion(0, 0.0f, 0, 1.0f);
      CAttributeInstance* attribute = made.attributes[i];
      thing->UpdateCollisionData(&attribute->GetObjectPointer()->GetCollisionDataVector());
      attribute->RefreshObject(*thing->GetTransform());
      thing->UpdateHeightInstance(attribute);
    }

    for (CEffectInstance* effect : made.effects) effects.DestroyUnsafeEffectInstance(effect);
    for (CAttributeInstance* attribute : made.attributes) {
      attribute->Clear();
      CAttributeInstance::Delete(attribute);
    }
    for (const auto& tree : made.trees) {
      tree->Clear();
      forest_->DeleteInstance(tree);
    }
    for (CGraphicThingInstance* thing : made.things) CGraphicThingInstance::Delete(thing);
    made.trees.clear();
    made.things.clear();
    made.attributes.clear();
    made.effects.clear();
    culling_->Update();
  }

  // ---- the frame -----------------------------------------------------------------------------

  bool LoadFrameAreas() {
    if (!frameAreas_.empty()) return true;
    CPropertyManager properties;
    RegisterProperties(properties);
    const size_t before = AreaHeapInUse();
    for (int cy = 0; cy < kFrameAreas; ++cy)
      for (int cx = 0; cx < kFrameAreas; ++cx) {
        CArea* area = CArea::New();
        area->SetCoordinate(uint16_t(cx), uint16_t(cy));
        area->Load(("areabench\\" + Cell(cx, cy) + "\\").c_str());
        frameAreas_.push_back(area);
      }
    culling_->Update();
    areaBytes_ = double(AreaHeapInUse() - before) / frameAreas_.size();
    for (CArea* area : frameAreas_) {
      PlainArea plain;
      plain.things = area->GetThingInstanceVector();
      plain.animated = area->GetAnimatedThingVector();
      for (const auto& [index, effect] : area->GetEffectInstanceMap()) plain.effects.push_back(effect);
      plainAreas_.push_back(plain);
    }
    opaque_.reserve(1024);
    blend_.reserve(1024);
    sorted_.reserve(64);
    return plainAreas_.size() == size_t(kFrameAreas * kFrameAreas);
  }

  static std::string Cell(int cx, int cy) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "%06d", cx * 1000 + cy);
    return folder;
  }

  void Tick() {
    g_areaBenchMs += 16;
    timer_->Advance();
  }

  void AreaFrame() {
    opaque_.clear();
    blend_.clear();
    for (CArea* area : frameAreas_) {
      area->Update();
      area->CollectRenderingObject(opaque_);
      area->CollectBlendRenderingObject(blend_);
      area->RenderEffect();
    }
  }

  void PlainFrame() {
    opaque_.clear();
    blend_.clear();
    CStateManager& state = CStateManager::Instance();
    for (PlainArea& area : plainAreas_) {
      for (CGraphicThingInstance* thing : area.things)
        if (thing->isShow()) thing->UpdateLODLevel();
      for (CGraphicThingInstance* thing : area.animated) thing->Update();
      for (CGraphicThingInstance* thing : area.things)
        if (thing->isShow()) opaque_.push_back(thing);
      for (CGraphicThingInstance* thing : area.things)
        if (thing->isShow() && thing->HaveBlendThing()) blend_.push_back(thing);
      for (size_t i = 0; i < area.effects.size();) {
        CEffectInstance* effect = area.effects[i];
        effect->Update();
        if (effect->isAlive()) {
          ++i;
          continue;
        }
        CEffectManager::Instance().DestroyUnsafeEffectInstance(effect);
        area.effects.erase(area.effects.begin() + std::ptrdiff_t(i));
      }
      state.SetTexture(0, nullptr);
      state.SetTexture(1, nullptr);
      sorted_.assign(area.effects.begin(), area.effects.end());
      std::sort(sorted_.begin(), sorted_.end(),
                [](const CEffectInstance* a, const CEffectInstance* b) { return a->LessRenderOrder(b); });
      for (CEffectInstance* effect : sorted_) effect->Render();
    }
  }

  double areaBytes() const { return areaBytes_; }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  const char* error_ = nullptr;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CCullingManager> culling_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CSpeedTreeForestDirectX> forest_;
  std::vector<std::string> propertyFiles_;
  std::string folder_;
  std::vector<PlainRecord> records_;
  PlainObjects plain_;
  std::vector<CArea*> frameAreas_;
  std::vector<PlainArea> plainAreas_;
  std::vector<CGraphicThingInstance*> opaque_, blend_;
  std::vector<CEffectInstance*> sorted_;
  double areaBytes_ = 0;
};

// The product's traces go to standard error; a benchmark run keeps its terminal for the figures.
struct AreaQuietTraces {
  AreaQuietTraces() { std::freopen("/dev/null", "w", stderr); }
};

void BM_LoadArea(benchmark::State& state) {
  AreaBench* bench = AreaBench::Get();
  if (!bench) {
    state.SkipWithError("no area scene");
    return;
  }
  static AreaQuietTraces quiet;
  CPropertyManager properties;
  bench->RegisterProperties(properties);
  for (int i = 0; i < 2; ++i) bench->AreaRoundTrip(), bench->PlainRoundTrip();
  const auto times = TimeFramePairs(
      state, [&] { bench->AreaRoundTrip(); }, [&] { bench->PlainRoundTrip(); });
  nerim::bench::ReportFramePairs(state, times, "area_ms", "plain_ms");
  state.counters["objects"] = kTrees + kBuildings + kEffects;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_LoadArea)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AreaFrame(benchmark::State& state) {
  AreaBench* bench = AreaBench::Get();
  if (!bench || !bench->LoadFrameAreas()) {
    state.SkipWithError("no area scene");
    return;
  }
  static AreaQuietTraces quiet;
  for (int i = 0; i < 10; ++i) bench->Tick(), bench->AreaFrame(), bench->Tick(), bench->PlainFrame();
  uint64_t allocations = 0, plainAllocations = 0;
  const auto times = TimeFramePairs(
      state,
      [&] {
        bench->Tick();
        nerim::bench::CountAllocationsOf(&allocations, [&] { bench->AreaFrame(); });
      },
      [&] {
        bench->Tick();
        nerim::bench::CountAllocationsOf(&plainAllocations, [&] { bench->PlainFrame(); });
      });
  nerim::bench::ReportFramePairs(state, times, "area_ms", "plain_ms");
  // The effects' particles take a list node each when they are emitted, on both sides alike: the
  // area's own work is what the first figure has beyond the second.
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
  state.counters["plain_allocations_per_frame"] = double(plainAllocations) / double(state.iterations());
  state.counters["area_bytes"] = bench->areaBytes();
  state.counters["object_bytes"] = bench->areaBytes() / double(kTrees + kBuildings + kEffects);
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_AreaFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
