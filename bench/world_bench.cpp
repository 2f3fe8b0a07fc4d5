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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EffectResourceKinds.h"
#include "MappedFile.h"
#include "ModelResourceKinds.h"
#include "PropertyManager.h"
#include "Terrain.h"
#include "TextureSet.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "world_bench.h"
#include "writers/MapBuilder.h"
#include "writers/PlovArchiveWriter.h"
#include "writers/WorldFileWriters.h"

namespace {

namespace w = nerim::test::world;
using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;

// Tile values run from 1 to this count; the loops over splats start at 1, so value 0 has no
// texture here.
constexpr int kTextures = 8;
constexpr int kProperties = 2000;
constexpr float kHeightScale = 0.5f;
// The plain function caps depth at 0.8 of this, 320 units, so the strongest water alpha is 320 /
// 400 * 255 = 204.
constexpr float kWaterDepth = 400.0f;

// Rolling ground, eight textures in bands and blobs over every patch, a pool in a corner of every
// patch.
w::MapBuilder BenchMap() {
  w::MapBuilder map("benchmap", 1, 1);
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
  // Stored heights stay between 1700 and 2300, so the water level of 2250 lies above nearly all of
  // the ground.
  map.height = [](double x, double y) { return 2000 + 300 * std::sin(x / 1900) * std::cos(y / 2300); };
  // Adding one after the remainder puts the bands in 1 to 8. At x = 1500, y = 1000 the terms are
  // 2, 2 and -1, so the tile is 4.
  map.tile = [](double x, double y) -> uint8_t {
    return uint8_t(1 + (int(x / 700) + 2 * int(y / 900) + int(std::sin(x / 300) * 2)) % kTextures);
  };
  map.attribute = [](double x, double y) -> uint8_t {
    return (int(x) / 100 + int(y) / 100) % 7 == 0 ? 1 : 0;
  };
  // The period of 3200 is a patch's side, which puts the 800 by 800 pool in the same corner of
  // each patch. Ground outside the pools gets no water level at all.
  map.water = [](double x, double y) -> std::optional<int32_t> {
    if (std::fmod(x, 3200) < 800 && std::fmod(y, 3200) < 800) return 2250;
    return std::nullopt;
  };
  map.shadow = [](double x, double y) -> uint16_t { return uint16_t(int(x + y) / 100 & 0x7FFF); };
  return map;
}

// What the plain function keeps between loads, as the pool keeps its cells.
struct PlainCell {
  // 129 by 129 vertices with a border of one sample on each side: vertex (i, j) is at (i + 1) *
  // 131 + j + 1, and an edge vertex still has both neighbours for its normal.
  uint16_t heights[131 * 131];
  // 256 by 256 tiles with a border of one, which the mask filter reads at the cell's edge.
  uint8_t tiles[258 * 258];
  uint8_t attributes[256 * 256];
  // For each ground square, an index into levels; 255 means no water.
  uint8_t water[128 * 128];
  int32_t levels[256];
  int waterCount;
  uint16_t shadow[256 * 256];
  int8_t normals[129 * 129 * 3];
  uint32_t tileCount[256];
  uint32_t patchTileCount[64][256];
  uint8_t mask[258 * 258];
  // Holds one texture level at a time; each smaller level overwrites the one before it.
  uint8_t alpha[256 * 256];
  // Indexed by tile value. An entry is null between loads, which is how the release loop passes
  // over textures the cell did not need.
  IDirect3DTexture9* textures[256];
  IDirect3DVertexBuffer9* vertexBuffers[64];
  // Null for a patch without water.
  IDirect3DVertexBuffer9* waterBuffers[64];
};

// Holds the device, the archives and the reusable storage that both benchmarks share. Get gives
// null when Open failed, so callers must test it; the load functions rely on what Open has
// registered and set.
class WorldBench {
 public:
  static WorldBench* Get() { return nerim::bench::OpenOnce<WorldBench>("world_bench"); }
  const char* Error() const { return gfx_.error(); }
  nerim::test::TempDir& Dir() { return gfx_.dir(); }

  // The terrain code's static pointer to the texture set is cleared before the set is freed. All
  // of this runs while gfx_ still exists, since members are destroyed after the destructor's body.
  ~WorldBench() {
    CTerrain::DestroySystem();
    CTerrainImpl::SetTextureSet(nullptr);
    textureSet_.reset();
    properties_.reset();
  }

  // Prepares everything in dependency order: device, packs, resource kinds, archives, texture set,
  // then one trial run of each cell load. The timed code ignores failures, so they have to be
  // caught here.
  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(64, 64, "NerimWorldBench")) return false;
    gfx_.CreatePacks().SetSearchMode(true);
    // The kinds the area benchmarks (world_area_bench.cpp) load, registered before the resource
    // owner is made, as the client's start does.
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    gfx_.CreateResources();

    const w::MapBuilder map = BenchMap();
    nerim::test::PlovArchiveWriter maps, sets, props;
    map.WriteTo(maps);
    map.WriteTextureSetTo(sets);
    std::vector<std::string> list;
    // Each file gets its own identifier, from 100000 to 101999. Both sides count distinct
    // identifiers or properties, so a repeated one would make the count fall short of kProperties.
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
    // Each archive is written to the temporary directory before it is registered, and the first
    // failure ends the setup.
    for (const auto& [name, writer] :
         {std::pair<const char*, nerim::test::PlovArchiveWriter*>{"maps.ipk", &maps},
          {"textureset.ipk", &sets},
          {"property.ipk", &props}})
      if (!writer->WriteTo(gfx_.dir().file(name)) || !packs.RegisterPack(gfx_.dir().file(name).c_str(), ""))
        return gfx_.Fail("an archive did not register");

    textureSet_ = std::make_unique<CTextureSet>();
    if (!textureSet_->Load(map.TextureSetFileName().c_str(), 1.0f / 3200.0f))
      return gfx_.Fail("no texture set");
    // The terrain code keeps only this raw pointer while textureSet_ owns the set, so the set must
    // outlive every cell load.
    CTerrainImpl::SetTextureSet(textureSet_.get());
    // The checks below and the byte count read the patches' hardware vertex buffers, so the
    // software path is turned off before the first cell is loaded.
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = false;
    folder_ = map.CellFolder(0, 0);
    plain_ = std::make_unique<PlainCell>();
    // Zeroed once so that the texture pointers start as null; the first release loop would
    // otherwise call Release on garbage.
    std::memset(plain_.get(), 0, sizeof(PlainCell));

    // The cell once, to check it and to measure what it holds.
    CTerrain* cell = LoadCell();
    for (int i = 1; i <= kTextures; ++i)
      if (!cell->GetAlphaTexture(i)) return gfx_.Fail("a splat has no alpha texture");
    for (uint8_t p = 0; p < 64; ++p) {
      // Patches are numbered row by row: p = 10 is column 2, row 1.
      CTerrainPatch* patch = cell->GetTerrainPatchPtr(p % 8, p / 8);
      if (!patch->IsWaterExist() || !patch->HardwareTransformPatch_GetVertexBufferPtr()->GetD3DVertexBuffer())
        return gfx_.Fail("a patch has no vertex or water buffer");
      // A ground vertex is a position and a normal, six floats or 24 bytes; a water vertex is a
      // position and a colour, 16 bytes.
      bufferBytes_ += double(patch->HardwareTransformPatch_GetVertexBufferPtr()->GetVertexCount()) * 24 +
                      double(patch->GetWaterVertexBufferPointer()->GetVertexCount()) * 16;
    }
    // Sums every level of every splat. A 32-bit texture of 256 by 256 with five levels has 87,296
    // pixels, or 349,184 bytes; any other format is counted at two bytes a pixel.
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

  // The caller owns the returned cell and must hand it to CTerrain::Delete. Scale and water depth
  // are set before the files are read, and the patches are computed last, when all the maps are
  // in. The loads' results are not tested here; Open checks the finished cell instead.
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
    // The size must match exactly, which keeps the copy below inside the mapped data and fills the
    // target array completely.
    if (!CVornPackManager::Instance().Get(file, (folder_ + name).c_str(), &data) || file.Size() != size)
      return false;
    std::memcpy(into, static_cast<const uint8_t*>(data) + skip, size - skip);
    return true;
  }

  // Fills the arrays of plain_ from the files, derives normals, counts, masks and vertices from
  // them, and uploads the results. It returns false at the first file or device call that fails. A
  // successful run releases every texture and buffer it made, so it can be repeated.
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
      // Seven header bytes, 128 * 128 indices and two bytes for each level: a file with one level
      // has 16,393 bytes.
      if (file.Size() != 7 + 16384 + 2 * size_t(c.waterCount)) return false;
      std::memcpy(c.water, bytes + 7, sizeof c.water);
      // Levels are 16 bits, low byte first: 2250 is stored as CA 08.
      for (int i = 0; i < c.waterCount; ++i)
        c.levels[i] = bytes[7 + 16384 + 2 * i] | (bytes[7 + 16384 + 2 * i + 1] << 8);
    }
    // Only the attribute file has a header to drop, six bytes; the other three are copied whole.
    if (!ReadPlain("height.raw", sizeof c.heights, 0, c.heights) ||
        !ReadPlain("attr.atr", 6 + sizeof c.attributes, 6, c.attributes) ||
        !ReadPlain("tile.raw", sizeof c.tiles, 0, c.tiles) ||
        !ReadPlain("shadowmap.raw", sizeof c.shadow, 0, c.shadow))
      return false;

    // Normals.
    for (int i = 0; i < 129; ++i)
      for (int j = 0; j < 129; ++j) {
        // The difference spans the two neighbours of the vertex, 400 units apart, so 400 serves as
        // the z component and 160000 is its square. If the neighbours differ by 40 stored units,
        // nx is 20 and, with ny at 0, the normal is stored as (6, 0, 126).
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
    // The counts only ever grow in the loop below, so the last load's totals must be cleared
    // first.
    std::memset(c.patchTileCount, 0, sizeof c.patchTileCount);
    for (int y = 0; y < 258; ++y)
      for (int x = 0; x < 258; ++x) {
        const uint8_t t = c.tiles[y * 258 + x];
        ++c.tileCount[t];
        // The clamp gives border tiles to the nearest patch: x = 0 and x = 1 both fall in column
        // 0, and x = 257 falls in column 7.
        const int px = std::clamp((x - 1) / 32, 0, 7), py = std::clamp((y - 1) / 32, 0, 7);
        ++c.patchTileCount[py * 8 + px][t];
        // A tile next to a seam also counts for the patch across it: x = 32 belongs to column 0
        // and adds to column 1, x = 33 the other way round. At the cell's outer edges there is no
        // such patch, and the result is -1.
        const int ox =
            x >= 32 && x <= 224 && x % 32 == 0 ? px + 1 : (x >= 33 && x <= 225 && x % 32 == 1 ? px - 1 : -1);
        const int oy =
            y >= 32 && y <= 224 && y % 32 == 0 ? py + 1 : (y >= 33 && y <= 225 && y % 32 == 1 ? py - 1 : -1);
        if (ox >= 0) ++c.patchTileCount[py * 8 + ox][t];
        if (oy >= 0) ++c.patchTileCount[oy * 8 + px][t];
        // A tile at the meeting point of four patches is counted once for each of them.
        if (ox >= 0 && oy >= 0) ++c.patchTileCount[oy * 8 + ox][t];
      }

    // Alpha textures.
    for (int i = 1; i <= kTextures; ++i) {
      // A texture that no tile uses gets no mask and no device texture; its pointer stays null.
      if (!c.tileCount[i]) continue;
      for (int y = 0; y < 258; ++y)
        for (int x = 0; x < 258; ++x) {
          const uint8_t t = c.tiles[y * 258 + x];
          // A tile is covered by its own texture and by any lower-numbered texture among its eight
          // neighbours. Where 3 meets 5, the mask of 3 reaches one tile under the 5, but the mask
          // of 5 stops at its own tiles.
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
      // In the default pool a texture can be locked only if it is dynamic, and the levels below
      // are filled through LockRect.
      IDirect3DTexture9* texture = nullptr;
      if (FAILED(device->CreateTexture(256, 256, 5, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                       &texture, nullptr)))
        return false;
      c.textures[i] = texture;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          const uint8_t* m = &c.mask[(y + 1) * 258 + x + 1];
          // The offsets step by the row length of 258, border included. Half of the result is the
          // tile itself and half the mean of its eight neighbours: a covered tile with four
          // covered neighbours gives (255 + 127) >> 1 = 191.
          const int sum = m[-259] + m[-258] + m[-257] + m[-1] + m[1] + m[257] + m[258] + m[259];
          c.alpha[y * 256 + x] = uint8_t((m[0] + (sum >> 3)) >> 1);
        }
      for (int level = 0, side = 256; level < 5; ++level, side /= 2) {
        if (level > 0)
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
              // Averages two by two pixels in place. The write position is never past the first
              // pixel being read, so no source pixel is overwritten before its use.
              const uint8_t* a = &c.alpha[(2 * y) * (2 * side) + 2 * x];
              c.alpha[y * side + x] = uint8_t((a[0] + a[1] + a[2 * side] + a[2 * side + 1]) >> 2);
            }
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(UINT(level), &locked, nullptr, 0))) return false;
        for (int y = 0; y < side; ++y) {
          // The driver may pad its rows, so they are found by Pitch, in bytes, and not by the side
          // length.
          DWORD* row = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
          // Only the alpha byte carries the mask; the colour bytes are zero.
          for (int x = 0; x < side; ++x) row[x] = DWORD(c.alpha[y * side + x]) << 24;
        }
        texture->UnlockRect(UINT(level));
      }
    }

    // Patches: 289 vertices each, water where it stands above the ground.
    HardwareTransformPatch_SSourceVertex vertices[289];
    // Room for the worst case, two triangles on each of the 256 squares.
    SWaterVertex water[16 * 16 * 6];
    for (int py = 0; py < 8; ++py)
      for (int px = 0; px < 8; ++px) {
        const float minX = 3200.0f * px, minY = 3200.0f * py;
        for (int r = 0; r <= 16; ++r)
          for (int col = 0; col <= 16; ++col) {
            // Position in the whole cell, 0 to 128: column 16 of one patch is column 0 of the
            // next.
            const int u = 16 * px + col, v = 16 * py + r;
            const int8_t* n = &c.normals[(v * 129 + u) * 3];
            // World y runs against the row order, so the position's y is negated. The normal
            // therefore negates x and keeps y, because the stored values are slopes. 0.007874 is
            // about 1/127 and brings the bytes back to unit length.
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
            // Besides the value for no water, an index past the file's own levels is skipped,
            // since that entry of levels was not filled by this load.
            if (w == 255 || w >= c.waterCount) continue;
            const float level = float(c.levels[w]);
            DWORD alpha[4];
            bool any = false;
            // Corner k lies k % 2 rows down and k / 2 columns across. Depth is taken in stored
            // units, before the height scale: ground at 2050 under a level of 2250 is 200 deep and
            // gives alpha 127.
            for (int k = 0; k < 4; ++k) {
              const float depth = std::clamp(level - c.heights[(v + 1 + k % 2) * 131 + u + 1 + k / 2], 0.0f,
                                             0.8f * kWaterDepth);
              alpha[k] = DWORD(depth / kWaterDepth * 255.0f);
              any = any || alpha[k];
            }
            // A square is dropped when all four corners come out fully transparent, which includes
            // depths too small to reach alpha 1. A square with one visible corner is kept whole.
            if (!any) continue;
            // Two triangles that share the edge between corners 1 and 2.
            const int order[6] = {0, 1, 2, 2, 1, 3};
            for (int k : order)
              water[count++] = {minX + 200.0f * (col + k / 2), -(minY + 200.0f * (r + k % 2)),
                                kHeightScale * level, (alpha[k] << 24) | 0xFFFFFF};
          }
        // The release loop leaves old pointers in this array, so each load must set the entry
        // again, to null where the patch turns out dry.
        c.waterBuffers[py * 8 + px] = nullptr;
        // A dry patch makes no buffer, as there would be no bytes to ask for.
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
    // Every patch has its ground buffer by this point, since a failed creation has already
    // returned; only the water buffers need the test.
    for (int p = 0; p < 64; ++p) {
      c.vertexBuffers[p]->Release();
      if (c.waterBuffers[p]) c.waterBuffers[p]->Release();
    }
    return true;
  }

  // ---- properties ----------------------------------------------------------------------------

  void RegisterProperties() {
    // A new manager each time, so that the files are registered afresh. The count is taken before
    // it is destroyed, and the destruction is part of the timed work, as is that of the map in
    // PlainProperties.
    properties_ = std::make_unique<CPropertyManager>();
    properties_->Initialize("pack/property");
    registered_ = properties_->GetPropertyCount();
    properties_.reset();
  }

  // Reads the list, then each file named in it, and keeps the number of distinct identifiers. A
  // file that cannot be read or lacks the header is skipped and shows up only as a lower count.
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
      // Steps over the newline. For a last line without one, this lands past the end and stops the
      // loop.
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
        // A carriage return followed by a newline counts as one line end; either character alone
        // also ends a row.
        at = stop + (stop + 1 < text.size() && text[stop] == '\r' && text[stop + 1] == '\n' ? 2 : 1);
        // The first row after the header is the identifier, and later rows go into its map. The
        // pointer stays valid while other files are added, because std::map does not move its
        // elements.
        if (!keys) {
          keys = &parsed[uint32_t(std::strtoul(std::string(row).c_str(), nullptr, 10))];
          continue;
        }
        std::vector<std::string> tokens;
        for (size_t p = 0; p < row.size();) {
          while (p < row.size() && (row[p] == ' ' || row[p] == '\t')) ++p;
          if (p >= row.size()) break;
          size_t q = p;
          // A quoted value may contain spaces and loses its quotes; an empty pair gives an empty
          // value. Without a closing quote the value runs to the end of the row.
          if (row[p] == '"') {
            q = row.find('"', p + 1);
            if (q == std::string_view::npos) q = row.size();
            tokens.emplace_back(row.substr(p + 1, q - p - 1));
            p = q + 1;
            continue;
          }
          while (q < row.size() && row[q] != ' ' && row[q] != '\t') ++q;
          // Tokens are copied into strings because the row is a view into a mapped file that is
          // closed before the map is finished.
          tokens.emplace_back(row.substr(p, q - p));
          p = q;
        }
        if (tokens.empty()) continue;
        std::string key = std::move(tokens.front());
        // The cast matters for bytes above 127: std::tolower is undefined for negative values
        // other than EOF.
        for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        tokens.erase(tokens.begin());
        // When a key occurs twice, emplace keeps the first values and drops the later ones.
        keys->emplace(std::move(key), std::move(tokens));
      }
    }
    plainRegistered_ = parsed.size();
  }

  // The size of the object itself; memory it points to is not included.
  double cellBytes() const { return double(sizeof(CTerrain)); }
  double textureBytes() const { return textureBytes_; }
  double bufferBytes() const { return bufferBytes_; }
  size_t registered() const { return registered_; }
  size_t plainRegistered() const { return plainRegistered_; }

 private:
  // Declared first and so destroyed last, after the members that were set up with its device and
  // directory.
  BenchGraphics gfx_;
  std::unique_ptr<CTextureSet> textureSet_;
  std::unique_ptr<CPropertyManager> properties_;
  std::unique_ptr<PlainCell> plain_;
  // Ends with its separator, since file names are appended to it directly.
  std::string folder_;
  double textureBytes_ = 0, bufferBytes_ = 0;
  size_t registered_ = 0, plainRegistered_ = 0;
};

// The product's traces go to standard error; a benchmark run keeps its terminal for the figures.
struct QuietTraces {
  // This redirects standard error for the whole process and is not undone.
  QuietTraces() { std::freopen("/dev/null", "w", stderr); }
};

void BM_LoadCell(benchmark::State& state) {
  WorldBench* bench = WorldBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or cell");
    return;
  }
  // Built on the first pass that gets this far, after the setup, so messages from opening the
  // bench can still be seen.
  static QuietTraces quiet;
  // Untimed rounds first, so that the costs of first use stay out of the measured pairs.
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
  // Both sides must have handled every file before anything is timed; otherwise the ratio would
  // compare different amounts of work.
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

}  // namespace

namespace nerim::bench {

// Gives other benchmarks the same opened bench, with its device and registered archives. The
// directory belongs to the bench and must not be freed by the caller; the result is null when the
// bench could not open.
test::TempDir* OpenWorldScene() {
  WorldBench* bench = WorldBench::Get();
  return bench ? &bench->Dir() : nullptr;
}

}  // namespace nerim::bench
