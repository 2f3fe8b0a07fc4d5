// Streaming around the player on the 4 x 4 map, on the test's clocks: a walk across patches and
// cells and back with, after each step, the loaded cells, the slots, every patch proxy (in use, slot,
// patch), the waiting lists and the log; far cells deleted one per 60001 ms, terrain first;
// positions clamped to the map; a one-cell map that never queues; a cell whose area property fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OutdoorMap.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "WorldScene.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::outdoor::Coordinates;
using nerim::test::outdoor::LogCount;
using nerim::test::outdoor::OutdoorMap;
using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor::TerrainCellsInUse;
using nerim::test::outdoor::TestMapOutdoor;
namespace w = nerim::test::world;
using Cell = std::pair<int, int>;

class OutdoorStreamingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.InstallOutdoorMap());
    map_.SetName("outdoor");
  }

  // The current cell and patch, the slots, and every proxy, by a model of the view: with a view
  // radius of 128 quads, proxy (i, j) of the first 16 rows and columns stands for the patch
  // 128 quads left of and above the player's patch, plus j patches right and i down; it is in use
  // when that patch lies in a loaded cell of the 3 x 3 around the current cell.
  void ExpectView(Cell cell, std::pair<int64_t, int64_t> patch) {
    int16_t cx = -1, cy = -1;
    map_.GetCurCoordinate(&cx, &cy);
    ASSERT_EQ(Cell(cx, cy), cell);
    int64_t px = 0, py = 0;
    map_.GetCurPatch(&px, &py);
    ASSERT_EQ(std::make_pair(px, py), patch);
    map_.GetLastPatch(&px, &py);
    EXPECT_EQ(std::make_pair(px, py), patch);

    const std::vector<Cell> loaded = Coordinates(map_.GetTerrainVector());
    for (int slot = 0; slot < 9; ++slot) {
      const Cell wanted(cell.first + slot % 3 - 1, cell.second + slot / 3 - 1);
      const bool inMap = wanted.first >= 0 && wanted.first < 4 && wanted.second >= 0 && wanted.second < 4;
      CTerrain* terrain = nullptr;
      CArea* area = nullptr;
      EXPECT_EQ(map_.GetTerrainPointer(static_cast<uint8_t>(slot), &terrain), inMap) << "slot " << slot;
      EXPECT_EQ(map_.GetAreaPointer(static_cast<uint8_t>(slot), &area), inMap) << "slot " << slot;
      if (!inMap) continue;
      uint16_t x, y;
      terrain->GetCoordinate(&x, &y);
      EXPECT_EQ(Cell(x, y), wanted) << "slot " << slot;
      area->GetCoordinate(&x, &y);
      EXPECT_EQ(Cell(x, y), wanted) << "slot " << slot;
    }

    ASSERT_EQ(map_.GetPatchCount(), 18);
    for (int i = 0; i < 18; ++i) {
      for (int j = 0; j < 18; ++j) {
        SCOPED_TRACE(testing::Message() << "proxy " << i << ", " << j);
        const CTerrainPatchProxy* proxy = map_.GetTerrainPatchProxy(size_t(i) * 18 + j);
        if (i >= 16 || j >= 16) {
          EXPECT_FALSE(proxy->isUsed());
          continue;
        }
        const int64_t gx = int64_t(cell.first) * 128 + patch.first * 16 - 128 + 16 * j;
        const int64_t gy = int64_t(cell.second) * 128 + patch.second * 16 - 128 + 16 * i;
        const int64_t tx = gx >= 0 ? gx / 128 : -1, ty = gy >= 0 ? gy / 128 : -1;
        const bool inUse = tx >= 0 && tx < 4 && ty >= 0 && ty < 4 && tx >= cell.first - 1 &&
                           tx <= cell.first + 1 && ty >= cell.second - 1 && ty <= cell.second + 1;
        ASSERT_EQ(proxy->isUsed(), inUse);
        if (!inUse) continue;
        const int slot = int(tx - cell.first + 1) + 3 * int(ty - cell.second + 1);
        const int patchX = int(gx - tx * 128) / 16, patchY = int(gy - ty * 128) / 16;
        EXPECT_EQ(proxy->GetTerrainNum(), slot);
        EXPECT_EQ(proxy->GetPatchNum(), patchX + 8 * patchY);
        CTerrain* terrain = nullptr;
        ASSERT_TRUE(map_.GetTerrainPointer(static_cast<uint8_t>(slot), &terrain));
        EXPECT_EQ(proxy->GetTerrainPatch(),
                  terrain->GetTerrainPatchPtr(static_cast<uint8_t>(patchX), static_cast<uint8_t>(patchY)));
      }
    }
  }

  // One update's log; every step's log is also kept in walk_.
  std::string Step(float x, float y) {
    const std::string log = CapturedLog([&] { map_.Update(x, y, 0.0f); });
    walk_ += log;
    return log;
  }

  std::string walk_;
  OutdoorScene scene_;
  TestMapOutdoor map_;
};

TEST_F(OutdoorStreamingTest, AWalkAcrossPatchesAndCellsAndBack) {
  std::string log = CapturedLog([&] { ASSERT_TRUE(map_.Load(30000, -30000, 0)); });
  walk_ = log;
  size_t cellChanges = 1;

  // The first update: cell (1, 1), its neighbours loaded row by row, both kinds.
  const std::vector<Cell> firstNine = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                       {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  EXPECT_EQ(Coordinates(map_.GetTerrainVector()), firstNine);
  EXPECT_EQ(Coordinates(map_.GetAreaVector()), firstNine);
  int16_t x = -1, y = -1;
  map_.GetPrevCoordinate(&x, &y);
  EXPECT_EQ(Cell(x, y), Cell(1, 1));
  ExpectView({1, 1}, {1, 1});
  EXPECT_EQ(LogCount(log, "Update::Load spent"), 1u);
  EXPECT_EQ(LogCount(log, "CMapOutdoor::LoadTerrain "), 9u);
  const std::vector<CTerrain*> nineCells = map_.GetTerrainVector();

  // Across patch columns 4 and 5 of the same cell: proxies move, nothing loads.
  log = Step(38500, -30000);
  ExpectView({1, 1}, {4, 1});
  log += Step(41700, -30000);
  ExpectView({1, 1}, {5, 1});
  EXPECT_EQ(LogCount(log, "Update::Load spent"), 0u);
  EXPECT_EQ(map_.GetTerrainVector(), nineCells);

  // Into cell (2, 1) on its left half: column 3 joins, nothing is far enough to go.
  log = Step(64100, -30000);
  ++cellChanges;
  ExpectView({2, 1}, {4, 1});
  std::vector<Cell> twelve = firstNine;
  for (int row = 0; row < 3; ++row) twelve.emplace_back(3, row);
  EXPECT_EQ(Coordinates(map_.GetTerrainVector()), twelve);
  EXPECT_EQ(Coordinates(map_.GetAreaVector()), twelve);
  map_.GetPrevCoordinate(&x, &y);
  EXPECT_EQ(Cell(x, y), Cell(1, 1));
  EXPECT_TRUE(map_.GetTerrainDeleteVector().empty());
  EXPECT_EQ(LogCount(log, "CMapOutdoor::LoadTerrain "), 3u);

  // Back into cell (1, 1): its cells are still loaded and are not loaded again.
  log = Step(41700, -30000);
  ++cellChanges;
  ExpectView({1, 1}, {5, 1});
  EXPECT_EQ(Coordinates(map_.GetTerrainVector()), twelve);
  EXPECT_TRUE(std::equal(nineCells.begin(), nineCells.end(), map_.GetTerrainVector().begin()));
  EXPECT_EQ(TerrainCellsInUse(), 12u);
  EXPECT_EQ(LogCount(log, "CMapOutdoor::LoadTerrain "), 0u);
  map_.GetPrevCoordinate(&x, &y);
  EXPECT_EQ(Cell(x, y), Cell(2, 1));
  EXPECT_TRUE(map_.GetTerrainDeleteVector().empty())
      << "on the right half the far cells are left of column 0";

  // Into cell (2, 1) on its right half: column 0 is far on the side away from the player.
  log = Step(67300, -30000);
  ++cellChanges;
  ExpectView({2, 1}, {5, 1});
  const std::vector<Cell> columnZero = {{0, 0}, {0, 1}, {0, 2}};
  EXPECT_EQ(Coordinates(map_.GetTerrainDeleteVector()), columnZero);
  EXPECT_EQ(Coordinates(map_.GetAreaDeleteVector()), columnZero);
  const std::vector<Cell> kept = {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 0}, {3, 1}, {3, 2}};
  EXPECT_EQ(Coordinates(map_.GetTerrainVector()), kept);
  EXPECT_EQ(Coordinates(map_.GetAreaVector()), kept);
  EXPECT_EQ(TerrainCellsInUse(), 12u) << "queued cells wait";

  // Deletions: one cell per call at most, at least 60001 ms apart, the terrain cells first. The
  // clock is shared by every map of the process, so the first may come at once.
  log = Step(67300, -30000);
  if (map_.GetTerrainDeleteVector().size() == 3) {
    scene_.Step(60001);
    log += Step(67300, -30000);
  }
  ASSERT_EQ(map_.GetTerrainDeleteVector().size(), 2u);
  EXPECT_EQ(LogCount(log, "Delete Terrain"), 1u);
  const std::vector<std::pair<size_t, size_t>> waitingAfter = {{1, 3}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
  for (const auto& [terrains, areas] : waitingAfter) {
    scene_.Step(60000);
    log = Step(67300, -30000);
    EXPECT_EQ(log.find("Delete "), std::string::npos) << "60000 ms after the last";
    scene_.Step(1);
    log = Step(67300, -30000);
    EXPECT_EQ(map_.GetTerrainDeleteVector().size(), terrains);
    EXPECT_EQ(map_.GetAreaDeleteVector().size(), areas);
    EXPECT_EQ(
        LogCount(log, terrains == 1 || (terrains == 0 && areas == 3) ? "Delete Terrain" : "Delete Area"), 1u)
        << log;
  }
  EXPECT_EQ(TerrainCellsInUse(), 9u);
  EXPECT_EQ(CArea::GetAreaInUseCount(), 9u);
  ExpectView({2, 1}, {5, 1});

  // The log of the whole walk names every cell change once: the load and three crossings.
  ASSERT_EQ(cellChanges, 4u);
  EXPECT_EQ(LogCount(walk_, "Update::Load spent"), cellChanges) << walk_;
}

TEST_F(OutdoorStreamingTest, ACellLeftBehindTakesNoSlotOfTheNewThreeByThree) {
  // From cell (1, 1) down and left into (0, 2): cell (2, 1) is still loaded when the slots are filled
  // (it waits to go), two columns right of and a row above the new centre, where slot arithmetic
  // without bounds would file it as the missing cell (-1, 2) of slot 3.
  ASSERT_TRUE(map_.Load(30000, -30000, 0));
  Step(100, -60000);
  const std::vector<Cell> waiting = Coordinates(map_.GetTerrainDeleteVector());
  EXPECT_NE(std::find(waiting.begin(), waiting.end(), Cell(2, 1)), waiting.end()) << "waits to go";
  CTerrain* terrain = nullptr;
  CArea* area = nullptr;
  EXPECT_FALSE(map_.GetTerrainPointer(3, &terrain));
  EXPECT_FALSE(map_.GetAreaPointer(3, &area));
  ExpectView({0, 2}, {0, 2});
}

TEST_F(OutdoorStreamingTest, FarRowsGoByTheYSideAndTheNextQueueFlushesTheLast) {
  ASSERT_TRUE(map_.Load(67300, -30000, 0));
  map_.EnablePortal(true);
  ExpectView({2, 1}, {5, 1});

  // Down into cell (2, 2) on its lower half: row 0 is far on the side away from the player.
  std::string log = Step(67300, -67300);
  ExpectView({2, 2}, {5, 5});
  const std::vector<Cell> rowZero = {{1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(Coordinates(map_.GetTerrainDeleteVector()), rowZero);
  EXPECT_EQ(Coordinates(map_.GetAreaDeleteVector()), rowZero);
  EXPECT_EQ(map_.GetTerrainVector().size(), 9u);
  EXPECT_EQ(TerrainCellsInUse(), 12u);
  for (CArea* area : map_.GetAreaVector()) EXPECT_TRUE(area->IsPortalEnabled()) << "new areas get the flag";

  // Left into cell (1, 2): column 0 loads, more than nine are loaded again, and the cells still
  // waiting go at once, untraced (but for one the minute's deletion may take first: its clock is
  // shared by every map of the process); nothing new is far.
  log = Step(41700, -67300);
  ExpectView({1, 2}, {5, 5});
  EXPECT_TRUE(map_.GetTerrainDeleteVector().empty());
  EXPECT_TRUE(map_.GetAreaDeleteVector().empty());
  EXPECT_EQ(map_.GetTerrainVector().size(), 12u);
  EXPECT_EQ(TerrainCellsInUse(), 12u);
  EXPECT_EQ(CArea::GetAreaInUseCount(), 12u);
  EXPECT_LE(LogCount(log, "Delete "), 1u);
  for (CArea* area : map_.GetAreaVector()) EXPECT_TRUE(area->IsPortalEnabled());

  map_.EnablePortal(false);
  for (uint8_t slot = 0; slot < 9; ++slot) {
    CArea* area = nullptr;
    if (map_.GetAreaPointer(slot, &area)) {
      EXPECT_FALSE(area->IsPortalEnabled()) << "slot " << int(slot);
    }
  }
}

TEST_F(OutdoorStreamingTest, EachCellFileThatFailsIsLoggedAndTheCellStays) {
  struct Case {
    const char* file;     // removed from cell (0, 0)
    const char* message;  // "" when its failure is not checked
  };
  const Case kCases[] = {
      {"water.wtr", " CMapOutdoor::LoadTerrain(0, 0) LoadWaterMap ERROR"},
      {"height.raw", " CMapOutdoor::LoadTerrain(0, 0) LoadHeightMap ERROR"},
      {"attr.atr", " CMapOutdoor::LoadTerrain(0, 0) LoadAttrMap ERROR"},
      {"tile.raw", " CMapOutdoor::LoadTerrain(0, 0) RAW_LoadTileMap ERROR"},
      {"shadowmap.raw", " CMapOutdoor::LoadTerrain(0, 0) LoadShadowMap ERROR"},
      {"shadowmap.dds", ""},
      {"minimap.dds", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    w::MapBuilder map = OutdoorMap("damaged", 1, 1);
    map.shadowTexture = map.miniMap = true;
    map.pictures = w::MapBuilder::Pictures::kPng;
    ASSERT_TRUE(scene_.Install(map));
    std::remove(scene_.dir().file(std::string("damaged/000000/") + c.file).c_str());
    TestMapOutdoor damaged;
    damaged.SetName("damaged");
    const std::string log = CapturedLog([&] { ASSERT_TRUE(damaged.Load(100, -100, 0)); });
    ASSERT_EQ(Coordinates(damaged.GetTerrainVector()), (std::vector<Cell>{{0, 0}})) << log;
    EXPECT_TRUE(damaged.GetTerrainVector().front()->IsReady());
    if (*c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    EXPECT_EQ(LogCount(log, "LoadTerrain(0, 0)"), *c.message ? 1u : 0u) << log;
    // The files in their order: water, heights, attributes, tiles, shadow picture, shadow map,
    // minimap.
    size_t at = 0;
    for (const char* step : {"LoadWaterMapFile", "LoadRawHeightMapFile", "LoadAttrMapFile", "LoadSplatFile",
                             "CTerrain::LoadShadowTexture", "LoadShadowMap", "CMapOutdoor::LoadTerrain "}) {
      const size_t next = log.find(step, at);
      EXPECT_NE(next, std::string::npos) << step << " after " << at;
      if (next != std::string::npos) at = next;
    }
  }
}

TEST_F(OutdoorStreamingTest, TheLogNamesEachCellChangeOnce) {
  std::string log = CapturedLog([&] { ASSERT_TRUE(map_.Load(30000, -30000, 0)); });
  const float path[][2] = {{30100, -30000}, {38500, -30000}, {64100, -30000}, {64200, -30100},
                           {41700, -30000}, {41700, -60000}, {41800, -60000}, {41700, -30000}};
  for (const auto& p : path) log += Step(p[0], p[1]);
  EXPECT_EQ(LogCount(log, "Update::Load spent"), 5u) << "the load and four cell changes";
}

TEST_F(OutdoorStreamingTest, PositionsAreHeldToTheMap) {
  ASSERT_TRUE(map_.Load(30000, -30000, 0));
  struct Case {
    const char* name;
    float x, y;
    Cell cell;
    std::pair<int64_t, int64_t> patch;
  };
  const Case kCases[] = {
      {"left of the map", -5000, -30000, {0, 1}, {-1, 1}},
      {"right of the map", 200000, -30000, {3, 1}, {38, 1}},
      {"y given positive", 30000, 30000, {1, 1}, {1, 1}},
      {"below the map", 30000, -500000, {1, 3}, {1, 132}},
      {"the last unit of a cell", 25599, -25599, {0, 0}, {7, 7}},
      {"the first of the next", 25600, -25600, {1, 1}, {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Step(c.x, c.y);
    ExpectView(c.cell, c.patch);
  }
}

TEST_F(OutdoorStreamingTest, AOneCellMapNeverQueues) {
  ASSERT_TRUE(scene_.Install(OutdoorMap("single", 1, 1)));
  TestMapOutdoor single;
  single.SetName("single");
  ASSERT_TRUE(single.Load(100, -100, 0));
  const float path[][2] = {{100, -100},   {20000, -100}, {25599, -25599}, {60000, -100},
                           {-9000, 9000}, {100, -90000}, {3300, -3300},   {100, -100}};
  for (const auto& p : path) {
    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
    single.Update(p[0], p[1], 0);
    scene_.Step(70000);
    EXPECT_EQ(Coordinates(single.GetTerrainVector()), (std::vector<Cell>{{0, 0}}));
    EXPECT_EQ(Coordinates(single.GetAreaVector()), (std::vector<Cell>{{0, 0}}));
    EXPECT_TRUE(single.GetTerrainDeleteVector().empty());
    EXPECT_TRUE(single.GetAreaDeleteVector().empty());
    CTerrain* terrain = nullptr;
    EXPECT_TRUE(single.GetTerrainPointer(4, &terrain));
  }
}

TEST_F(OutdoorStreamingTest, ACellWhoseAreaPropertyFailsIsNotLoadedAndTriedAgain) {
  struct Case {
    const char* name;
    std::string file;  // "AreaProperty.txt" of cell (1, 0); empty: none
    const char* message;
  };
  const Case kCases[] = {
      {"unreadable", "", "CMapOutdoor::LoadTerrain AreaProperty Read Error"},
      {"no kind", "AreaName\tx\r\n", "CMapOutdoor::LoadTerrain AreaProperty FileFormat Error 1"},
      {"no name", "ScriptType\tAreaProperty\r\n", "CMapOutdoor::LoadTerrain AreaProperty FileFormat Error 2"},
      {"another kind", "ScriptType\tAreaData\r\nAreaName\tx\r\n",
       "CMapOutdoor::LoadTerrain AreaProperty FileFormat Error 3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(scene_.Install(OutdoorMap("row", 2, 1)));
    const std::string path = scene_.dir().file("row/001000/AreaProperty.txt");
    std::remove(path.c_str());
    if (!c.file.empty()) {
      ASSERT_TRUE(w::MapBuilder::WriteFilesToFolder(scene_.dir().path(),
                                                    {{"row/001000/AreaProperty.txt", w::ToBytes(c.file)}}));
    }

    TestMapOutdoor row;
    row.SetName("row");
    std::string log = CapturedLog([&] { ASSERT_TRUE(row.Load(100, -100, 0)); });
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(Coordinates(row.GetTerrainVector()), (std::vector<Cell>{{0, 0}}));
    EXPECT_EQ(Coordinates(row.GetAreaVector()), (std::vector<Cell>{{0, 0}, {1, 0}}))
        << "the area loads alone";
    CTerrain* terrain = nullptr;
    EXPECT_FALSE(row.GetTerrainPointer(5, &terrain));
    // The proxies over the missing cell are not in use, and its ground answers 0.
    for (int i = 0; i < 18 * 18; ++i) {
      const CTerrainPatchProxy* proxy = row.GetTerrainPatchProxy(size_t(i));
      if (proxy->isUsed()) {
        EXPECT_EQ(proxy->GetTerrainNum(), 4);
      }
    }
    EXPECT_EQ(row.GetTerrainHeight(30000, 100), 0.0f);
    EXPECT_NEAR(row.GetTerrainHeight(20000, 100), nerim::test::outdoor::PlaneHeight(20000, 100), 1e-3);

    // It is tried again at the next cell change.
    log = CapturedLog([&] { row.Update(30000, -100, 0); });
    EXPECT_NE(log.find(c.message), std::string::npos);
  }
}

}  // namespace
