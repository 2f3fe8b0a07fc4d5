// The outdoor map over a loaded 3 x 3 against plain code over the same heights, timed in pairs in
// the same run (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_TerrainHeights: 1,000,000 GetTerrainHeight calls over the nine cells against a plain function
// (called once a query, as the map's is) that finds the cell and interpolates the same raw heights
// with the same triangle split. Goal: ratio <= 1.5. Beside: 1,000,000 GetCacheHeight calls over
// 10,000 cached squares and how many of them were hits.
// BM_PickingRays: 10,000 rays through GetPickingPointWithRayOnlyTerrain against a plain march over
// the same height arrays with the same steps. Goal: ratio <= 1.5.
// BM_MarkedLandPacket: the marked-area masks of a full land packet, 2,730 rectangles each as large as
// the world, over the 3 x 3 (no baseline: the cost of the walk, which fills each cell's rows at once).
// BM_MapMemory: the bytes of the loaded 3 x 3 (cells and what they hold on the device, areas, patch
// proxies, quadtree, index buffers) and the heap allocations of 1,000 updates that cross patches
// but no cell (none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Area.h"
#include "CameraManager.h"
#include "MapOutdoor.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "world_bench.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"

namespace {

namespace w = nerim::test::world;
using nerim::bench::TimeFramePairs;

constexpr float kHeightScale = 0.5f;

// 3 x 3 cells of rolling ground with eight textures, as the cell benchmark's map.
w::MapBuilder OuterMap() {
  w::MapBuilder map("benchouter", 3, 3);
  map.heightScale = kHeightScale;
  map.pictures = w::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  for (int i = 1; i <= 8; ++i) {
    w::GroundTexture texture;
    texture.name = "ground" + std::to_string(i);
    texture.image = nerim::test::SolidImage(8, 8, 0xFF000000u | uint32_t(i * 0x1F1F1F));
    map.textures.push_back(texture);
  }
  map.height = [](double x, double y) { return 2000 + 300 * std::sin(x / 1900) * std::cos(y / 2300); };
  map.tile = [](double x, double y) -> uint8_t {
    return uint8_t(1 + (int(x / 700) + 2 * int(y / 900) + int(std::sin(x / 300) * 2)) % 8);
  };
  map.water = [](double x, double y) -> std::optional<int32_t> {
    if (std::fmod(x, 3200) < 800 && std::fmod(y, 3200) < 800) return 2250;
    return std::nullopt;
  };
  return map;
}

// The product's traces go to standard error; a benchmark run keeps its terminal for the figures.
struct MapQuietTraces {
  MapQuietTraces() { std::freopen("/dev/null", "w", stderr); }
};

constexpr int kHeightQueries = 1000000;
constexpr int kCachedSquares = 10000;
constexpr int kLandAreas = 2730;
constexpr int kRays = 10000;

// The raw heights of the 3 x 3 cells, as plain code keeps them.
struct PlainTerrain {
  const uint16_t* heights[9] = {};
  float scale = kHeightScale;
};

// The height at (x, |y|) by the triangle split of its quad; false outside the nine cells.
inline bool PlainHeightAt(const PlainTerrain& t, float x, float y, float* height) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(std::fabs(y));
  const int cx = ix / 25600, cy = iy / 25600;
  if (ix < 0 || cx > 2 || cy > 2) return false;
  const int lx = ix - cx * 25600, ly = iy - cy * 25600;
  const uint16_t* h = t.heights[cx + 3 * cy];
  const int i = lx / 200, j = ly / 200;
  const float fx = float(lx % 200), fy = float(ly % 200);
  const float h00 = t.scale * h[(j + 1) * 131 + i + 1], h10 = t.scale * h[(j + 1) * 131 + i + 2];
  const float h01 = t.scale * h[(j + 2) * 131 + i + 1], h11 = t.scale * h[(j + 2) * 131 + i + 2];
  *height = fy < fx ? h00 + fx * (h10 - h00) / 200 + fy * (h11 - h10) / 200
                    : h00 + fx * (h11 - h01) / 200 + fy * (h01 - h00) / 200;
  return true;
}

// Called once a query, as the map's own height is: not inlined into the loop.
__attribute__((noinline)) float PlainHeight(const PlainTerrain& t, float x, float y) {
  float h = 0.0f;
  return PlainHeightAt(t, x, y, &h) ? h : 0.0f;
}

// The march with steps 5, 10 and 100 up to 5000, 10000 and 100000.
bool PlainPick(const PlainTerrain& t, const CRay& ray, D3DXVECTOR3* point) {
  float s = 0.0f;
  const float steps[3] = {5, 10, 100}, limits[3] = {5000, 10000, 100000};
  for (int k = 0; k < 3; ++k) {
    if (s >= ray.length || s >= limits[k]) continue;
    do {
      const float f = s / ray.length;
      const D3DXVECTOR3 p = ray.start + (ray.end - ray.start) * f;
      float rate = 1.0f, h = 0.0f;
      if (PlainHeightAt(t, p.x, p.y, &h)) {
        const float z = ray.start.z + (ray.end.z - ray.start.z) * f;
        if (h >= z) {
          *point = D3DXVECTOR3(p.x, p.y, z);
          return true;
        }
        rate = std::max(1.0f, (z - h) * 0.01f);
      }
      s += steps[k] * rate;
    } while (s < ray.length && s < limits[k]);
  }
  return false;
}

class MapBench {
 public:
  static MapBench* Get() { return nerim::bench::OpenOnce<MapBench>("world_bench (map)"); }
  const char* Error() const { return error_; }

  bool Open() {
    nerim::test::TempDir* dir = nerim::bench::OpenWorldScene();
    if (!dir) return Fail("no world scene");
    const w::MapBuilder map = OuterMap();
    nerim::test::PlovArchiveWriter archive;
    map.WriteTo(archive);
    map.WriteTextureSetTo(archive);
    const std::string path = dir->file("outer.ipk");
    if (!archive.WriteTo(path) || !CVornPackManager::Instance().RegisterPack(path.c_str(), ""))
      return Fail("the map's archive did not register");
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();

    map_ = std::make_unique<CMapOutdoor>();
    map_->SetName("benchouter");
    if (!map_->Load(38400, -38400, 0) || map_->GetTerrainVector().size() != 9)
      return Fail("the map did not load");
    for (int slot = 0; slot < 9; ++slot) {
      CTerrain* cell = nullptr;
      if (!map_->GetTerrainPointer(uint8_t(slot), &cell)) return Fail("a slot is empty");
      plain_.heights[slot] = cell->GetHeightMap();
    }

    // Points and rays over the nine cells, the same for both sides.
    uint32_t state = 12345;
    auto next = [&state](float lo, float hi) {
      state = state * 1664525u + 1013904223u;
      return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    points_.resize(kHeightQueries);
    for (auto& p : points_) p = {next(0, 76799), next(0, 76799) * (next(0, 1) < 0.5f ? -1.0f : 1.0f)};
    squares_.resize(kCachedSquares);
    for (auto& p : squares_) p = {next(0, 76799), next(0, 76799)};
    rays_.resize(kRays);
    for (CRay& ray : rays_) {
      D3DXVECTOR3 start(next(12800, 64000), -next(12800, 64000), 0);
      start.z = PlainHeight(plain_, start.x, start.y) + next(200, 3000);
      D3DXVECTOR3 direction(next(-1, 1), next(-1, 1), -next(0.2f, 1.0f));
      D3DXVec3Normalize(&direction, &direction);
      ray = CRay{start, start + direction * 20000.0f, direction, 20000.0f};
    }
    // Both sides agree before they are timed.
    for (size_t i = 0; i < points_.size(); i += 997)
      if (map_->GetTerrainHeight(points_[i].first, points_[i].second) !=
          PlainHeight(plain_, points_[i].first, points_[i].second))
        return Fail("the plain heights differ");
    for (size_t i = 0; i < rays_.size(); i += 101) {
      D3DXVECTOR3 a(0, 0, 0), b(0, 0, 0);
      if (map_->GetPickingPointWithRayOnlyTerrain(rays_[i], &a) != PlainPick(plain_, rays_[i], &b) || a != b)
        return Fail("the plain march differs");
    }
    return true;
  }

  float Heights() {
    float sum = 0;
    for (const auto& [x, y] : points_) sum += map_->GetTerrainHeight(x, y);
    return sum;
  }
  float PlainHeights() {
    float sum = 0;
    for (const auto& [x, y] : points_) sum += PlainHeight(plain_, x, y);
    return sum;
  }
  // 100 passes over the cached squares; the misses are the items the cache gained.
  float CachedHeights(size_t* misses) {
    auto items = [&] {
      size_t n = 0;
      for (const auto& bucket : map_->GetHeightCache().m_akVct_kItem) n += bucket.size();
      return n;
    };
    const size_t before = items();
    float sum = 0;
    for (int pass = 0; pass < kHeightQueries / kCachedSquares; ++pass)
      for (const auto& [x, y] : squares_) sum += map_->GetCacheHeight(x, y);
    *misses = items() - before;
    return sum;
  }
  void WarmCache() {
    map_->Update(38400, -38400, 0);
    for (const auto& [x, y] : squares_) map_->GetCacheHeight(x, y);
  }

  int Picks() {
    int hits = 0;
    D3DXVECTOR3 point;
    for (const CRay& ray : rays_) hits += map_->GetPickingPointWithRayOnlyTerrain(ray, &point);
    return hits;
  }
  int PlainPicks() {
    int hits = 0;
    D3DXVECTOR3 point;
    for (const CRay& ray : rays_) hits += PlainPick(plain_, ray, &point);
    return hits;
  }

  // What the loaded 3 x 3 holds.
  void Measure(benchmark::State& state) {
    double cells = 0, device = 0;
    for (CTerrain* cell : map_->GetTerrainVector()) {
      cells += sizeof(CTerrain);
      for (int i = 0; i < 256; ++i) {
        IDirect3DTexture9* texture = cell->GetAlphaTexture(i);
        if (!texture) continue;
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
          D3DSURFACE_DESC desc{};
          texture->GetLevelDesc(level, &desc);
          device += double(desc.Width) * desc.Height * (desc.Format == D3DFMT_A8R8G8B8 ? 4 : 2);
        }
      }
      for (uint8_t p = 0; p < 64; ++p) {
        CTerrainPatch* patch = cell->GetTerrainPatchPtr(p % 8, p / 8);
        device += double(patch->HardwareTransformPatch_GetVertexBufferPtr()->GetVertexCount()) * 24 +
                  double(patch->GetWaterVertexBufferPointer()->GetVertexCount()) * 16;
        if (patch->SoftwareTransformPatch_GetTerrainVertexDataPtr())
          cells += sizeof(SoftwareTransformPatch_SLitVertex) * 289.0;
      }
    }
    size_t nodes = 0;
    std::function<void(const CTerrainQuadtreeNode*)> count = [&](const CTerrainQuadtreeNode* node) {
      if (!node) return;
      ++nodes;
      for (const CTerrainQuadtreeNode* child : {node->NW_Node, node->NE_Node, node->SW_Node, node->SE_Node})
        count(child);
    };
    count(map_->GetQuadTreeRoot());
    const double proxies = double(map_->GetPatchCount()) * map_->GetPatchCount() * sizeof(CTerrainPatchProxy);
    const double areas = double(map_->GetAreaVector().size()) * sizeof(CArea);
    const double indices = 3.0 * CMapOutdoor::kIndexBufferCapacity * sizeof(WORD);
    state.counters["cells_bytes"] = cells;
    state.counters["cell_device_bytes"] = device;
    state.counters["areas_bytes"] = areas;
    state.counters["proxies_bytes"] = proxies;
    state.counters["quadtree_bytes"] = double(nodes) * sizeof(CTerrainQuadtreeNode);
    state.counters["index_buffer_bytes"] = indices;
    state.counters["map_object_bytes"] = double(sizeof(CMapOutdoor));
    state.counters["total_bytes"] = cells + device + areas + proxies +
                                    double(nodes) * sizeof(CTerrainQuadtreeNode) + indices +
                                    double(sizeof(CMapOutdoor));
  }

  // The marked areas of a full land packet (64 KB: 2,730 rectangles of 24 bytes), each as large as the
  // world, turned into the nine cells' masks; the squares marked in the centre cell.
  int MarkedLand() {
    map_->ClearGuildArea();
    for (int i = 0; i < kLandAreas; ++i) map_->RegisterGuildArea(-i, i, 2000000000 - i, 2000000000 + i);
    map_->VisibleMarkedArea();
    CTerrain* centre = nullptr;
    const int marked = map_->GetTerrainPointer(4, &centre) && centre->IsMarked() ? 1 : 0;
    map_->DisableMarkedArea();
    map_->ClearGuildArea();
    return marked;
  }

  // 1,000 updates walking across the patches of the centre cell, allocations counted.
  uint64_t UpdatesWithoutCellChange() {
    map_->Update(25700, -38400, 0);  // warm: the patch walk's first re-pointing
    uint64_t allocations = 0;
    nerim::bench::CountAllocationsOf(&allocations, [&] {
      for (int i = 0; i < 1000; ++i)
        map_->Update(25700.0f + 25.0f * float(i), -38400.0f - 7.0f * float(i), 0);
    });
    return allocations;
  }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CMapOutdoor> map_;
  PlainTerrain plain_;
  std::vector<std::pair<float, float>> points_, squares_;
  std::vector<CRay> rays_;
  const char* error_ = nullptr;
};

void BM_TerrainHeights(benchmark::State& state) {
  MapBench* bench = MapBench::Get();
  if (!bench) {
    state.SkipWithError("no map");
    return;
  }
  static MapQuietTraces quiet;
  float sink = 0;
  const auto times = TimeFramePairs(
      state, [&] { sink += bench->Heights(); }, [&] { sink += bench->PlainHeights(); });
  nerim::bench::ReportFramePairs(state, times, "map_ms", "plain_ms");
  bench->WarmCache();
  size_t misses = 0;
  const auto start = std::chrono::steady_clock::now();
  sink += bench->CachedHeights(&misses);
  state.counters["cache_ms"] =
      1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["cache_hits"] = double(kHeightQueries) - double(misses);
  benchmark::DoNotOptimize(sink);
  state.counters["queries"] = kHeightQueries;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_TerrainHeights)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PickingRays(benchmark::State& state) {
  MapBench* bench = MapBench::Get();
  if (!bench) {
    state.SkipWithError("no map");
    return;
  }
  static MapQuietTraces quiet;
  int hits = 0, plainHits = 0;
  const auto times = TimeFramePairs(
      state, [&] { hits = bench->Picks(); }, [&] { plainHits = bench->PlainPicks(); });
  nerim::bench::ReportFramePairs(state, times, "map_ms", "plain_ms");
  state.counters["rays"] = kRays;
  state.counters["hits"] = hits;
  if (hits != plainHits) state.SkipWithError("the two marches disagree");
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_PickingRays)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MapMemory(benchmark::State& state) {
  MapBench* bench = MapBench::Get();
  if (!bench) {
    state.SkipWithError("no map");
    return;
  }
  static MapQuietTraces quiet;
  uint64_t allocations = 0;
  for (auto _ : state) allocations += bench->UpdatesWithoutCellChange();
  state.counters["update_allocations"] = double(allocations);
  bench->Measure(state);
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_MapMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkedLandPacket(benchmark::State& state) {
  MapBench* bench = MapBench::Get();
  if (!bench) {
    state.SkipWithError("no map");
    return;
  }
  static MapQuietTraces quiet;
  int marked = 0;
  for (auto _ : state) marked = bench->MarkedLand();
  if (!marked) state.SkipWithError("the centre cell was not marked");
  state.counters["areas"] = kLandAreas;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_MarkedLandPacket)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
