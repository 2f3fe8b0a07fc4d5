// The outdoor map of the map tests: 4 x 4 cells of a tilted plane (raw height 2000 + 0.05 x + 0.02 y,
// whole numbers on every vertex, so the triangles give the plane exactly), two ground textures, a
// water pool, blocked squares, a shadow map whose colour names its cell, and a building whose height
// floor stands 300 units over the ground. Its files are made once per test process and written into
// each test's data directory; maps of other sizes and settings come from the same builder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AreaObjects.h"
#include "AreaScene.h"
#include "MapOutdoor.h"
#include "Terrain.h"
#include "writers/MapBuilder.h"

namespace nerim::test::outdoor {

namespace w = nerim::test::world;

constexpr double kRawBase = 2000, kRawPerX = 0.05, kRawPerY = 0.02;
constexpr float kHeightScale = 0.5f;

// World height of the plane at a map position (server orientation).
inline double PlaneHeight(double x, double y) {
  return kHeightScale * (kRawBase + kRawPerX * x + kRawPerY * y);
}

// The building: a house whose floor is 300 units over the ground at its origin.
constexpr uint32_t kTowerCrc = 800;
constexpr float kTowerX = 40000, kTowerY = 38000;  // server orientation, in cell (1, 1)
constexpr float kTowerFloor = 300;

// The pool: water squares 10..13 of cell (2, 1), at raw level 9000 (over the plane there).
constexpr int kPoolCellX = 2, kPoolCellY = 1;
constexpr int32_t kPoolLevel = 9000;
inline bool InPool(double x, double y) {
  const int u = static_cast<int>(x) / 200, v = static_cast<int>(y) / 200;
  return u >= kPoolCellX * 128 + 10 && u <= kPoolCellX * 128 + 13 && v >= kPoolCellY * 128 + 10 &&
         v <= kPoolCellY * 128 + 13;
}

// Blocked squares (attribute bit 1): x 30000..30299, y 31000..31199.
inline bool Blocked(double x, double y) {
  return x >= 30000 && x < 30300 && y >= 31000 && y < 31200;
}

// The baked shadow colour: green and red name the cell (x + 4 y + 1), blue the square's column / 32.
inline uint16_t ShadowOf(double x, double y) {
  const int cx = static_cast<int>(x) / 25600, cy = static_cast<int>(y) / 25600;
  const int column = (static_cast<int>(x) % 25600) / 100;
  return static_cast<uint16_t>(((cx + 4 * cy + 1) << 5) | ((column / 32) << 10));
}
// What GetShadowMapColor gives for that colour.
inline uint32_t ShadowColour(int cellX, int cellY, int column) {
  const uint32_t rg = uint32_t(cellX + 4 * cellY + 1) * 8, b = uint32_t(column / 32) * 8;
  return 0xFF000000u | (rg << 16) | (rg << 8) | b;
}

inline w::MapBuilder OutdoorMap(const std::string& name = "outdoor", int cellsX = 4, int cellsY = 4) {
  w::MapBuilder map(name, cellsX, cellsY);
  map.heightScale = kHeightScale;
  map.viewRadius = 128;
  map.pictures = w::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  for (int i = 1; i <= 2; ++i) {
    w::GroundTexture texture;
    texture.name = "ground" + std::to_string(i);
    texture.image = SolidImage(4, 4, 0xFF000000u | uint32_t(i * 0x303030));
    map.textures.push_back(texture);
  }
  map.height = [](double x, double y) { return kRawBase + kRawPerX * x + kRawPerY * y; };
  map.tile = [](double x, double) -> uint8_t { return x >= 20000 && x < 21000 ? 2 : 1; };
  map.attribute = [](double x, double y) -> uint8_t { return Blocked(x, y) ? 1 : 0; };
  map.water = [](double x, double y) -> std::optional<int32_t> {
    if (InPool(x, y)) return kPoolLevel;
    return std::nullopt;
  };
  map.shadow = ShadowOf;
  return map;
}

// The 4 x 4 map with its building.
inline w::MapBuilder OutdoorMapWithTower() {
  w::MapBuilder map = OutdoorMap();
  for (auto& [path, bytes] : w::HouseTextures(area::TestHouse())) map.zoneFiles[path] = bytes;
  map.properties["property/test/tower.prb"] =
      w::BuildingProperty(kTowerCrc, "tower", "d:/tolv work/zone/test/tower.gr2");
  map.zoneFiles["d:/tolv work/zone/test/tower.gr2"] = gr2::WriteFile(w::HouseFile(area::TestHouse()));
  map.zoneFiles["d:/tolv work/zone/test/tower.mdatr"] =
      attr::WriteFile(w::HouseAttributeFile(area::TestHouse(), kTowerFloor));
  w::AreaObject tower;
  tower.x = kTowerX;
  tower.y = -kTowerY;
  tower.z = map.GroundHeight(kTowerX, kTowerY);
  tower.crc = kTowerCrc;
  map.Place(tower);
  return map;
}

// A map's files, made once per process by name.
struct MapFiles {
  std::map<std::string, w::Bytes> files;
};
inline const MapFiles& CachedMapFiles(const std::string& key, const std::function<w::MapBuilder()>& make) {
  static std::map<std::string, std::unique_ptr<MapFiles>> s_cache;
  std::unique_ptr<MapFiles>& entry = s_cache[key];
  if (!entry) {
    const w::MapBuilder map = make();
    entry = std::make_unique<MapFiles>();
    entry->files = map.MapFiles();
    for (auto& [path, bytes] : map.TextureSetFiles()) entry->files[path] = bytes;
    for (auto& [path, bytes] : map.ObjectFiles()) entry->files[path] = bytes;
  }
  return *entry;
}

// The area scene with a map written into its data directory and its properties registered.
class OutdoorScene : public AreaScene {
 public:
  bool Install(const MapFiles& files) {
    if (!w::MapBuilder::WriteFilesToFolder(dir().path(), files.files)) return false;
    properties().Clear();
    return properties().Initialize("pack");
  }
  bool Install(const w::MapBuilder& map) {
    MapFiles files;
    files.files = map.MapFiles();
    for (auto& [path, bytes] : map.TextureSetFiles()) files.files[path] = bytes;
    for (auto& [path, bytes] : map.ObjectFiles()) files.files[path] = bytes;
    return Install(files);
  }
  bool InstallOutdoorMap() { return Install(CachedMapFiles("outdoor", OutdoorMapWithTower)); }
};

// Terrain cells handed out by the pool and not given back.
inline size_t TerrainCellsInUse() {
  return CTerrain::ms_kPool.GetSlotCount() - CTerrain::ms_kPool.GetFreeCount();
}

// Lines of a log that hold a text.
inline size_t LogCount(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The coordinates of cells (terrain or area), in order.
template <typename TCell>
std::vector<std::pair<int, int>> Coordinates(const std::vector<TCell*>& cells) {
  std::vector<std::pair<int, int>> out;
  for (const TCell* cell : cells) {
    uint16_t x, y;
    cell->GetCoordinate(&x, &y);
    out.emplace_back(x, y);
  }
  return out;
}

// The map object of the tests: CMapOutdoor with its protected state reachable.
class TestMapOutdoor : public CMapOutdoor {
 public:
  using CMapOutdoor::m_pTerrainPatchProxyList;
  using CMapOutdoor::m_wPatchCount;
  void SetParentMapName(const std::string& name) { m_strParentMapName = name; }
};

}  // namespace nerim::test::outdoor
