// The world's data against plain code doing the same work, timed in pairs in the same run
// (support/FramePairs.h): "ratio" is the median of the pairs' ratios.
//
// BM_LoadCell: one terrain cell from an archive: its water, height, attribute, tile and shadow
// files, the normals, eight splats with their alpha textures (five levels each) and 64 patches
// with their vertex and water buffers, then the cell back to the pool; against a plain function
// that reads the same five files through the pack manager into plain arrays, does the same normal,
// mask, box-filter and vertex arithmetic, fills the same textures and buffers through the
// Direct3D 9 device and releases them. Goal: ratio <= 1.3. Beside: the bytes of a pooled cell and of
// its textures and buffers on the device.
// BM_RegisterProperties: 2,000 property files registered from "property/list" in an archive by the
// property manager, against a loop that reads the same files and parses each into a map from key
// to values under its identifier. Goal: ratio <= 1.5.
// BM_TerrainHeights: 1,000,000 GetTerrainHeight calls over an outdoor map's loaded 3 x 3 cells,
// against a plain function that finds the cell and interpolates the same raw heights with the same
// triangle split. Goal: ratio <= 1.5. Beside: 1,000,000 GetCacheHeight calls over 10,000 cached
// squares and how many of them were hits.
// BM_PickingRays: 10,000 rays through GetPickingPointWithRayOnlyTerrain against a plain march over
// the same height arrays with the same steps. Goal: ratio <= 1.5.
// BM_MapMemory: the bytes of the loaded 3 x 3 (cells and what they hold on the device, areas, patch
// proxies, quadtree, index buffers) and the heap allocations of 1,000 updates that cross patches
// but no cell (none).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Area.h"
#include "CameraManager.h"
#include "MapOutdoor.h"
#include "MappedFile.h"
#include "PropertyManager.h"
#include "Terrain.h"
#include "TerrainQuadtree.h"
#include "TextureSet.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"
#include "writers/WorldFileWriters.h"

namespace {

namespace w = nerim::test::world;
using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;

constexpr int kTextures = 8;
constexpr int kProperties = 2000;
constexpr float kHeightScale = 0.5f;
constexpr float kWaterDepth = 400.0f;

// Rolling ground, eight textures in bands and blobs over every patch, a pool in a corner of every
// patch.
w::MapBuilder BenchMap(const char* name = "benchmap", int cells = 1) {
  w::MapBuilder map(name, cells, cells);
  map.heightScale = kHeightScale;
  map.pictures = w::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  for (int i = 1; i <= kTextures; ++i) {
    w::GroundTexture texture;
    texture.name = "ground" + std::to_string(i);
    texture.image = nerim::test::SolidImage(8, 8, 0xFF000000u | uint32_t(i * 0x1F1F1F));
    map.textures.push_back(texture);
  }
  map.height = [](double x, double y) { return 2000 + 300 * std::sin(x / 1900) * std::cos(y / 2300); };
  map.tile = [](double x, double y) -> uint8_t {
    return uint8_t(1 + (int(x / 700) + 2 * int(y / 900) + int(std::sin(x / 300) * 2)) % kTextures);
  };
  map.attribute = [](double x, double y) -> uint8_t {
    return (int(x) / 100 + int(y) / 100) % 7 == 0 ? 1 : 0;
  };
  map.water = [](double x, double y) -> std::optional<int32_t> {
    if (std::fmod(x, 3200) < 800 && std::fmod(y, 3200) < 800) return 2250;
    return std::nullopt;
  };
  map.shadow = [](double x, double y) -> uint16_t { return uint16_t(int(x + y) / 100 & 0x7FFF); };
  return map;
}

// What the plain function keeps between loads, as the pool keeps its cells.
struct PlainCell {
  uint16_t heights[131 * 131];
  uint8_t tiles[258 * 258];
  uint8_t attributes[256 * 256];
  uint8_t water[128 * 128];
  int32_t levels[256];
  int waterCount;
  uint16_t shadow[256 * 256];
  int8_t normals[129 * 129 * 3];
  uint32_t tileCount[256];
  uint32_t patchTileCount[64][256];
  uint8_t mask[258 * 258];
  uint8_t alpha[256 * 256];
  IDirect3DTexture9* textures[256];
  IDirect3DVertexBuffer9* vertexBuffers[64];
  IDirect3DVertexBuffer9* waterBuffers[64];
};

class WorldBench {
 public:
  static WorldBench* Get() { return nerim::bench::OpenOnce<WorldBench>("world_bench"); }
  const char* Error() const { return gfx_.error(); }

  ~WorldBench() {
    CTerrain::DestroySystem();
    CTerrainImpl::SetTextureSet(nullptr);
    textureSet_.reset();
    properties_.reset();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(64, 64, "NerimWorldBench")) return false;
    gfx_.CreatePacks().SetSearchMode(true);
    gfx_.CreateResources();

    const w::MapBuilder map = BenchMap();
    nerim::test::PlovArchiveWriter maps, sets, props;
    map.WriteTo(maps);
    map.WriteTextureSetTo(sets);
    std::vector<std::string> list;
    for (int i = 0; i < kProperties; ++i) {
      char path[64];
      std::snprintf(path, sizeof path, "property/bench/object%04d.prb", i);
      props.Add(path, w::WritePropertyFile(w::BuildingProperty(
                          uint32_t(100000 + i), "object " + std::to_string(i),
                          "d:/tolv work/bench/object" + std::to_string(i) + ".gr2", i % 2)));
      list.push_back(path);
    }
    props.Add("property/list", w::ToBytes(w::PropertyList(list)));
    CVornPackManager& packs = CVornPackManager::Instance();
    for (const auto& [name, writer] :
         {std::pair<const char*, nerim::test::PlovArchiveWriter*>{"maps.ipk", &maps},
          {"textureset.ipk", &sets},
          {"property.ipk", &props}})
      if (!writer->WriteTo(gfx_.dir().file(name)) || !packs.RegisterPack(gfx_.dir().file(name).c_str(), ""))
        return gfx_.Fail("an archive did not register");

    textureSet_ = std::make_unique<CTextureSet>();
    if (!textureSet_->Load(map.TextureSetFileName().c_str(), 1.0f / 3200.0f))
      return gfx_.Fail("no texture set");
    CTerrainImpl::SetTextureSet(textureSet_.get());
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = false;
    folder_ = map.CellFolder(0, 0);
    plain_ = std::make_unique<PlainCell>();
    std::memset(plain_.get(), 0, sizeof(PlainCell));

    // The cell once, to check it and to measure what it holds.
    CTerrain* cell = LoadCell();
    for (int i = 1; i <= kTextures; ++i)
      if (!cell->GetAlphaTexture(i)) return gfx_.Fail("a splat has no alpha texture");
    for (uint8_t p = 0; p < 64; ++p) {
      CTerrainPatch* patch = cell->GetTerrainPatchPtr(p % 8, p / 8);
      if (!patch->IsWaterExist() || !patch->HardwareTransformPatch_GetVertexBufferPtr()->GetD3DVertexBuffer())
        return gfx_.Fail("a patch has no vertex or water buffer");
      bufferBytes_ += double(patch->HardwareTransformPatch_GetVertexBufferPtr()->GetVertexCount()) * 24 +
                      double(patch->GetWaterVertexBufferPointer()->GetVertexCount()) * 16;
    }
    for (int i = 1; i <= kTextures; ++i) {
      IDirect3DTexture9* texture = cell->GetAlphaTexture(i);
      for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        textureBytes_ += double(desc.Width) * desc.Height * (desc.Format == D3DFMT_A8R8G8B8 ? 4 : 2);
      }
    }
    CTerrain::Delete(cell);
    if (!PlainLoad()) return gfx_.Fail("the plain load failed");
    return true;
  }

  CTerrain* LoadCell() {
    CTerrain* cell = CTerrain::New();
    cell->Clear();
    cell->SetCoordinate(0, 0);
    cell->SetHeightScale(kHeightScale);
    cell->SetWaterOpacityDepth(kWaterDepth);
    cell->LoadWaterMap((folder_ + "water.wtr").c_str());
    cell->LoadHeightMap((folder_ + "height.raw").c_str());
    cell->LoadAttrMap((folder_ + "attr.atr").c_str());
    cell->RAW_LoadTileMap((folder_ + "tile.raw").c_str());
    cell->LoadShadowMap((folder_ + "shadowmap.raw").c_str());
    cell->CalculateTerrainPatch();
    return cell;
  }

  void CellRoundTrip() { CTerrain::Delete(LoadCell()); }

  // ---- the plain function -------------------------------------------------------------------

  bool ReadPlain(const char* name, size_t size, size_t skip, void* into) {
    CMappedFile file;
    const void* data = nullptr;
    if (!CVornPackManager::Instance().Get(file, (folder_ + name).c_str(), &data) || file.Size() != size)
      return false;
    std::memcpy(into, static_cast<const uint8_t*>(data) + skip, size - skip);
    return true;
  }

  bool PlainLoad() {
    PlainCell& c = *plain_;
    IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;

    // The files.
    {
      CMappedFile file;
      const void* data = nullptr;
      if (!CVornPackManager::Instance().Get(file, (folder_ + "water.wtr").c_str(), &data)) return false;
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      c.waterCount = bytes[6];
      if (file.Size() != 7 + 16384 + 2 * size_t(c.waterCount)) return false;
      std::memcpy(c.water, bytes + 7, sizeof c.water);
      for (int i = 0; i < c.waterCount; ++i)
        c.levels[i] = bytes[7 + 16384 + 2 * i] | (bytes[7 + 16384 + 2 * i + 1] << 8);
    }
    if (!ReadPlain("height.raw", sizeof c.heights, 0, c.heights) ||
        !ReadPlain("attr.atr", 6 + sizeof c.attributes, 6, c.attributes) ||
        !ReadPlain("tile.raw", sizeof c.tiles, 0, c.tiles) ||
        !ReadPlain("shadowmap.raw", sizeof c.shadow, 0, c.shadow))
      return false;

    // Normals.
    for (int i = 0; i < 129; ++i)
      for (int j = 0; j < 129; ++j) {
        const float nx =
            kHeightScale * (float(c.heights[(i + 1) * 131 + j + 2]) - float(c.heights[(i + 1) * 131 + j]));
        const float ny =
            kHeightScale * (float(c.heights[(i + 2) * 131 + j + 1]) - float(c.heights[i * 131 + j + 1]));
        const float k = 127.0f / std::sqrt(nx * nx + ny * ny + 160000.0f);
        int8_t* n = &c.normals[(i * 129 + j) * 3];
        n[0] = int8_t(int(nx * k)), n[1] = int8_t(int(ny * k)), n[2] = int8_t(int(400.0f * k));
      }

    // Tile counts, home patch and the patch across a seam.
    std::memset(c.tileCount, 0, sizeof c.tileCount);
    std::memset(c.patchTileCount, 0, sizeof c.patchTileCount);
    for (int y = 0; y < 258; ++y)
      for (int x = 0; x < 258; ++x) {
        const uint8_t t = c.tiles[y * 258 + x];
        ++c.tileCount[t];
        const int px = std::clamp((x - 1) / 32, 0, 7), py = std::clamp((y - 1) / 32, 0, 7);
        ++c.patchTileCount[py * 8 + px][t];
        const int ox =
            x >= 32 && x <= 224 && x % 32 == 0 ? px + 1 : (x >= 33 && x <= 225 && x % 32 == 1 ? px - 1 : -1);
        const int oy =
            y >= 32 && y <= 224 && y % 32 == 0 ? py + 1 : (y >= 33 && y <= 225 && y % 32 == 1 ? py - 1 : -1);
        if (ox >= 0) ++c.patchTileCount[py * 8 + ox][t];
        if (oy >= 0) ++c.patchTileCount[oy * 8 + px][t];
        if (ox >= 0 && oy >= 0) ++c.patchTileCount[oy * 8 + ox][t];
      }

    // Alpha textures.
    for (int i = 1; i <= kTextures; ++i) {
      if (!c.tileCount[i]) continue;
      for (int y = 0; y < 258; ++y)
        for (int x = 0; x < 258; ++x) {
          const uint8_t t = c.tiles[y * 258 + x];
          bool on = t == i;
          for (int dy = -1; dy <= 1 && !on && t > i; ++dy) {
            const int ny = y + dy;
            if (ny < 0 || ny >= 258) continue;
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx;
              if ((dx == 0 && dy == 0) || nx < 0 || nx >= 258) continue;
              if (c.tiles[ny * 258 + nx] == i) {
                on = true;
                break;
              }
            }
          }
          c.mask[y * 258 + x] = on ? 255 : 0;
        }
      IDirect3DTexture9* texture = nullptr;
      if (FAILED(device->CreateTexture(256, 256, 5, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       &texture, nullptr)))
        return false;
      c.textures[i] = texture;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          const uint8_t* m = &c.mask[(y + 1) * 258 + x + 1];
          const int sum = m[-259] + m[-258] + m[-257] + m[-1] + m[1] + m[257] + m[258] + m[259];
          c.alpha[y * 256 + x] = uint8_t((m[0] + (sum >> 3)) >> 1);
        }
      for (int level = 0, side = 256; level < 5; ++level, side /= 2) {
        if (level > 0)
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
              const uint8_t* a = &c.alpha[(2 * y) * (2 * side) + 2 * x];
              c.alpha[y * side + x] = uint8_t((a[0] + a[1] + a[2 * side] + a[2 * side + 1]) >> 2);
            }
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(UINT(level), &locked, nullptr, 0))) return false;
        for (int y = 0; y < side; ++y) {
          DWORD* row = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
          for (int x = 0; x < side; ++x) row[x] = DWORD(c.alpha[y * side + x]) << 24;
        }
        texture->UnlockRect(UINT(level));
      }
    }

    // Patches: 289 vertices each, water where it stands above the ground.
    HardwareTransformPatch_SSourceVertex vertices[289];
    SWaterVertex water[16 * 16 * 6];
    for (int py = 0; py < 8; ++py)
      for (int px = 0; px < 8; ++px) {
        const float minX = 3200.0f * px, minY = 3200.0f * py;
        for (int r = 0; r <= 16; ++r)
          for (int col = 0; col <= 16; ++col) {
            const int u = 16 * px + col, v = 16 * py + r;
            const int8_t* n = &c.normals[(v * 129 + u) * 3];
            vertices[r * 17 + col] = {D3DXVECTOR3(minX + 200.0f * col, -(minY + 200.0f * r),
                                                  kHeightScale * c.heights[(v + 1) * 131 + u + 1]),
                                      D3DXVECTOR3(-n[0] * 0.007874f, n[1] * 0.007874f, n[2] * 0.007874f)};
          }
        IDirect3DVertexBuffer9* buffer = nullptr;
        void* data = nullptr;
        if (FAILED(device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_DYNAMIC, D3DFVF_XYZ | D3DFVF_NORMAL,
                                              D3DPOOL_DEFAULT, &buffer, nullptr)) ||
            FAILED(buffer->Lock(0, 0, &data, 0)))
          return false;
        std::memcpy(data, vertices, sizeof vertices);
        buffer->Unlock();
        c.vertexBuffers[py * 8 + px] = buffer;

        int count = 0;
        for (int r = 0; r < 16; ++r)
          for (int col = 0; col < 16; ++col) {
            const int u = 16 * px + col, v = 16 * py + r;
            const uint8_t w = c.water[v * 128 + u];
            if (w == 255 || w >= c.waterCount) continue;
            const float level = float(c.levels[w]);
            DWORD alpha[4];
            bool any = false;
            for (int k = 0; k < 4; ++k) {
              const float depth = std::clamp(level - c.heights[(v + 1 + k % 2) * 131 + u + 1 + k / 2], 0.0f,
                                             0.8f * kWaterDepth);
              alpha[k] = DWORD(depth / kWaterDepth * 255.0f);
              any = any || alpha[k];
            }
            if (!any) continue;
            const int order[6] = {0, 1, 2, 2, 1, 3};
            for (int k : order)
              water[count++] = {minX + 200.0f * (col + k / 2), -(minY + 200.0f * (r + k % 2)),
                                kHeightScale * level, (alpha[k] << 24) | 0xFFFFFF};
          }
        c.waterBuffers[py * 8 + px] = nullptr;
        if (count) {
          if (FAILED(device->CreateVertexBuffer(UINT(count) * sizeof(SWaterVertex), D3DUSAGE_DYNAMIC,
                                                D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer,
                                                nullptr)) ||
              FAILED(buffer->Lock(0, 0, &data, 0)))
            return false;
          std::memcpy(data, water, size_t(count) * sizeof(SWaterVertex));
          buffer->Unlock();
          c.waterBuffers[py * 8 + px] = buffer;
        }
      }

    // And all of it released, as the cell's return to the pool releases its own.
    for (IDirect3DTexture9*& texture : c.textures)
      if (texture) texture->Release(), texture = nullptr;
    for (int p = 0; p < 64; ++p) {
      c.vertexBuffers[p]->Release();
      if (c.waterBuffers[p]) c.waterBuffers[p]->Release();
    }
    return true;
  }

  // ---- properties ----------------------------------------------------------------------------

  void RegisterProperties() {
    properties_ = std::make_unique<CPropertyManager>();
    properties_->Initialize("pack/property");
    registered_ = properties_->GetPropertyCount();
    properties_.reset();
  }

  void PlainProperties() {
    CVornPackManager& packs = CVornPackManager::Instance();
    CMappedFile listFile;
    const void* listData = nullptr;
    if (!packs.Get(listFile, "property/list", &listData)) return;
    const std::string_view list(static_cast<const char*>(listData), listFile.Size());
    std::map<uint32_t, std::map<std::string, std::vector<std::string>>> parsed;
    for (size_t start = 0; start < list.size();) {
      size_t end = list.find('\n', start);
      if (end == std::string_view::npos) end = list.size();
      std::string_view line = list.substr(start, end - start);
      start = end + 1;
      while (!line.empty() && std::strchr(" \t\r", line.back())) line.remove_suffix(1);
      if (line.empty()) continue;
      CMappedFile file;
      const void* data = nullptr;
      if (!packs.Get(file, std::string(line).c_str(), &data)) continue;
      const std::string_view text(static_cast<const char*>(data), file.Size());
      if (text.size() < 6 || text.compare(0, 6, "TPRT\r\n") != 0) continue;
      std::map<std::string, std::vector<std::string>>* keys = nullptr;
      for (size_t at = 6; at < text.size();) {
        size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string_view::npos) stop = text.size();
        const std::string_view row = text.substr(at, stop - at);
        at = stop + (stop + 1 < text.size() && text[stop] == '\r' && text[stop + 1] == '\n' ? 2 : 1);
        if (!keys) {
          keys = &parsed[uint32_t(std::strtoul(std::string(row).c_str(), nullptr, 10))];
          continue;
        }
        std::vector<std::string> tokens;
        for (size_t p = 0; p < row.size();) {
          while (p < row.size() && (row[p] == ' ' || row[p] == '\t')) ++p;
          if (p >= row.size()) break;
          size_t q = p;
          if (row[p] == '"') {
            q = row.find('"', p + 1);
            if (q == std::string_view::npos) q = row.size();
            tokens.emplace_back(row.substr(p + 1, q - p - 1));
            p = q + 1;
            continue;
          }
          while (q < row.size() && row[q] != ' ' && row[q] != '\t') ++q;
          tokens.emplace_back(row.substr(p, q - p));
          p = q;
        }
        if (tokens.empty()) continue;
        std::string key = std::move(tokens.front());
        for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        tokens.erase(tokens.begin());
        keys->emplace(std::move(key), std::move(tokens));
      }
    }
    plainRegistered_ = parsed.size();
  }

  double cellBytes() const { return double(sizeof(CTerrain)); }
  double textureBytes() const { return textureBytes_; }
  double bufferBytes() const { return bufferBytes_; }
  size_t registered() const { return registered_; }
  size_t plainRegistered() const { return plainRegistered_; }

 private:
  BenchGraphics gfx_;
  std::unique_ptr<CTextureSet> textureSet_;
  std::unique_ptr<CPropertyManager> properties_;
  std::unique_ptr<PlainCell> plain_;
  std::string folder_;
  double textureBytes_ = 0, bufferBytes_ = 0;
  size_t registered_ = 0, plainRegistered_ = 0;
};

// The product's traces go to standard error; a benchmark run keeps its terminal for the figures.
struct QuietTraces {
  QuietTraces() { std::freopen("/dev/null", "w", stderr); }
};

void BM_LoadCell(benchmark::State& state) {
  WorldBench* bench = WorldBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or cell");
    return;
  }
  static QuietTraces quiet;
  for (int i = 0; i < 3; ++i) bench->CellRoundTrip(), bench->PlainLoad();
  const auto times = TimeFramePairs(
      state, [&] { bench->CellRoundTrip(); }, [&] { bench->PlainLoad(); });
  nerim::bench::ReportFramePairs(state, times, "cell_ms", "plain_ms");
  state.counters["cell_bytes"] = bench->cellBytes();
  state.counters["texture_bytes"] = bench->textureBytes();
  state.counters["buffer_bytes"] = bench->bufferBytes();
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_LoadCell)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_RegisterProperties(benchmark::State& state) {
  WorldBench* bench = WorldBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or archives");
    return;
  }
  static QuietTraces quiet;
  bench->RegisterProperties();
  bench->PlainProperties();
  if (bench->registered() != kProperties || bench->plainRegistered() != kProperties) {
    state.SkipWithError("not every property registered");
    return;
  }
  const auto times = TimeFramePairs(
      state, [&] { bench->RegisterProperties(); }, [&] { bench->PlainProperties(); });
  nerim::bench::ReportFramePairs(state, times, "manager_ms", "plain_ms");
  state.counters["files"] = kProperties;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_RegisterProperties)->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- the outdoor map over a loaded 3 x 3 ------------------------------------------------------

constexpr int kHeightQueries = 1000000;
constexpr int kCachedSquares = 10000;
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
    if (!WorldBench::Get()) return Fail("no graphics device");
    const w::MapBuilder map = BenchMap("benchouter", 3);
    nerim::test::PlovArchiveWriter archive;
    map.WriteTo(archive);
    map.WriteTextureSetTo(archive);
    const std::string path = "outer.ipk";  // in the data directory, the current one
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
  static QuietTraces quiet;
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
  static QuietTraces quiet;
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
  static QuietTraces quiet;
  uint64_t allocations = 0;
  for (auto _ : state) allocations += bench->UpdatesWithoutCellChange();
  state.counters["update_allocations"] = double(allocations);
  bench->Measure(state);
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_MapMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
