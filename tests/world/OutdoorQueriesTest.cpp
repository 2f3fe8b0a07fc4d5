// The ground's answers on the 4 x 4 map around cell (1, 1): terrain heights against the plane, the
// building's floor over the terrain (and not on a dungeon map), the floor of -25000, the height
// cache by 16-unit square, normals, water, shadow colours across the 3 x 3, attributes, and picking
// rays against the slope and the building.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OutdoorMap.h"
#include "Terrain.h"
#include "WorldScene.h"

namespace {

using nerim::test::outdoor::kPoolLevel;
using nerim::test::outdoor::kTowerFloor;
using nerim::test::outdoor::kTowerX;
using nerim::test::outdoor::kTowerY;
using nerim::test::outdoor::OutdoorMap;
using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor::PlaneHeight;
using nerim::test::outdoor::ShadowColour;
using nerim::test::outdoor::TestMapOutdoor;
namespace w = nerim::test::world;

// The fixture loads the "outdoor" map afresh for each test, so a test may switch the dungeon flag
// or fill the height cache without touching the next one. Queries mostly take y as positive
// (server orientation), while positions handed to Load and to rays use the negative world y.
class OutdoorQueriesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test queries a map that did
    // not load.
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.InstallOutdoorMap());
    // Load takes only a position, so the name has to be set before it.
    map_.SetName("outdoor");
    // Cells are 25600 units wide: 30000 / 25600 gives cell 1 on both axes, and the 3 x 3 around it
    // covers 0 to 76799.
    ASSERT_TRUE(map_.Load(30000, -30000, 0));
    // The sphere tree places the buildings at the frame's culling update.
    scene_.culling().Update();
  }

  // The direction is normalised first, so a distance along the ray is in world units and the end
  // point lies exactly `length` from the start.
  static CRay Ray(D3DXVECTOR3 start, D3DXVECTOR3 direction, float length) {
    D3DXVec3Normalize(&direction, &direction);
    return CRay{start, start + direction * length, direction, length};
  }

  // Declared before the map, so the scene is built first and destroyed last; the map never
  // outlives it.
  OutdoorScene scene_;
  TestMapOutdoor map_;
};

TEST_F(OutdoorQueriesTest, TerrainHeightsOfTheNineCells) {
  struct Case {
    float x, y;
    bool answered;  // by a cell of the 3 x 3
  };
  // 76799 is the last unit of the 3 x 3 and 76800 the first beyond it. The map has a fourth cell
  // there, but it is not loaded around cell (1, 1), so the height is 0.
  const Case kCases[] = {
      {100, 100, true},      {25599, 3, true},     {30000, 30000, true},        {51200, 76799, true},
      {76799, 12345, true},  {40000, 70000, true}, {76800, 30000, false},       {30000, 76800, false},
      {90000, 90000, false}, {-100, 30000, false}, {12800.5f, 45678.25f, true},
  };
  for (const Case& c : kCases) {
    // Height queries ignore the sign of y: server and world coordinates must give the same answer.
    for (float sign : {1.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << c.x << ", " << sign * c.y);
      // Heights are taken at whole units, so (12800.5, 45678.25) is expected to answer as (12800,
      // 45678).
      const float expected = c.answered ? float(PlaneHeight(std::trunc(c.x), std::trunc(c.y))) : 0.0f;
      EXPECT_NEAR(map_.GetTerrainHeight(c.x, sign * c.y), expected, 2e-3);
    }
  }
}

TEST_F(OutdoorQueriesTest, HeightsWithTheBuilding) {
  const float ground = float(PlaneHeight(kTowerX, kTowerY));
  struct Case {
    const char* name;
    float x, y;
    bool dungeon;
    float expected;
  };
  // The second case expects the same height as the first although the ground differs there: the
  // floor is level, set by the ground at the building's centre.
  const Case kCases[] = {
      {"on the floor", kTowerX, kTowerY, false, ground + kTowerFloor},
      {"off the floor's centre", kTowerX + 200, kTowerY - 100, false, ground + kTowerFloor},
      {"beside the building", kTowerX + 1000, kTowerY, false, float(PlaneHeight(kTowerX + 1000, kTowerY))},
      {"a dungeon leaves objects out", kTowerX, kTowerY, true, ground},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    map_.SetDungeon(c.dungeon);
    EXPECT_NEAR(map_.GetHeight(c.x, c.y), c.expected, 1e-2);
  }
}

TEST_F(OutdoorQueriesTest, HeightsNeverGoBelowTheFloorOfMinus25000) {
  w::MapBuilder deep = OutdoorMap("deep", 1, 1);
  w::MapSettingFile setting = deep.Setting();
  // A negative scale turns the raw heights into depths: 2000 becomes -20000, still above the
  // floor, and 3400 becomes -34000, which GetHeight must raise to -25000.
  setting.heightScale = "-10";
  deep.setting = setting;
  ASSERT_TRUE(scene_.Install(deep));
  map_.Destroy();
  TestMapOutdoor map;
  map.SetName("deep");
  ASSERT_TRUE(map.Load(100, -100, 0));
  struct Case {
    float x, y, expected;
  };
  // Raw 2000 at the corner; 3400 at (20000, 20000).
  const Case kCases[] = {{0, 0, -20000}, {20000, 20000, -25000}, {20000, -20000, -25000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_FLOAT_EQ(map.GetHeight(c.x, c.y), c.expected);
  }
  // The limit belongs to GetHeight alone; the terrain query returns the unlimited value.
  EXPECT_FLOAT_EQ(map.GetTerrainHeight(20000, 20000), -34000) << "the terrain itself is lower";
}

TEST_F(OutdoorQueriesTest, TheHeightCacheBySquare) {
  // Counts the entries of every bucket, so a test sees whether a query stored something wherever
  // its key falls.
  auto bucketSizes = [&] {
    size_t n = 0;
    for (const auto& bucket : map_.GetHeightCache().m_akVct_kItem) n += bucket.size();
    return n;
  };
  // Off after the load, on after the first update.
  EXPECT_FALSE(map_.GetHeightCache().m_isUpdated);
  // With the cache off the height is still right, but it is computed directly and nothing is
  // stored.
  EXPECT_NEAR(map_.GetCacheHeight(30016, 30016), PlaneHeight(30016, 30016), 1e-2);
  EXPECT_EQ(bucketSizes(), 0u);
  map_.Update(30000, -30000, 0);
  EXPECT_TRUE(map_.GetHeightCache().m_isUpdated);

  // Two points of one 16-unit square: the second gets the first's height.
  const float first = map_.GetCacheHeight(30016, 30016);
  EXPECT_NEAR(first, PlaneHeight(30016, 30016), 1e-2);
  // 30016 / 16 and 30031 / 16 are both 1876, so this is a hit. The comparison is exact on purpose:
  // computed afresh, the plane would be about 0.525 higher here (15 x 0.025 + 15 x 0.01).
  EXPECT_EQ(map_.GetCacheHeight(30031, 30031), first);
  // Only x moves on, to square 1877; y 30031 is still in row 1876. That makes the second stored
  // entry.
  EXPECT_NE(map_.GetCacheHeight(30032, 30031), first) << "the next square";
  EXPECT_EQ(bucketSizes(), 2u);

  // A negative y is never cached.
  EXPECT_NEAR(map_.GetCacheHeight(30000, -30000), PlaneHeight(30000, 30000), 1e-2);
  // Asked twice, so that an entry stored by the first call would show in the count below.
  EXPECT_NEAR(map_.GetCacheHeight(30000, -30000), PlaneHeight(30000, 30000), 1e-2);
  EXPECT_EQ(bucketSizes(), 2u);

  // The building counts, by the point test and by the vertical ray.
  EXPECT_NEAR(map_.GetCacheHeight(kTowerX, kTowerY), PlaneHeight(kTowerX, kTowerY) + kTowerFloor, 1e-2);
  // The switch is static and so shared by every map in the process; it must be set back before
  // anything else asks for a height.
  CMapOutdoor::MAPOUTDOOR_GET_HEIGHT_USE2D = false;
  // 32 units on is another square, so the height stored for the centre cannot answer in place of
  // the ray. The level floor gives the same expected height.
  const float byRay = map_.GetCacheHeight(kTowerX + 32, kTowerY);
  CMapOutdoor::MAPOUTDOOR_GET_HEIGHT_USE2D = true;
  EXPECT_NEAR(byRay, PlaneHeight(kTowerX, kTowerY) + kTowerFloor, 1e-2);

  // Keys 5, 105, 205, ... fall in bucket 5: the 201st empties it first.
  const auto& bucket = map_.GetHeightCache().m_akVct_kItem[5];
  // The counts below hold only if no earlier query left an entry in this bucket.
  ASSERT_TRUE(bucket.empty());
  // With y = 3 the row is 0 and the key is just the column. From k = 48 on, x is 76880 or more,
  // outside the loaded cells, yet these answers are stored too.
  for (int k = 0; k < 200; ++k) map_.GetCacheHeight(float(16 * (5 + 100 * k)), 3.0f);
  EXPECT_EQ(bucket.size(), 200u);
  map_.GetCacheHeight(float(16 * (5 + 100 * 200)), 3.0f);
  EXPECT_EQ(bucket.size(), 1u);
  // 80 / 16 is key 5, the first one stored. Had it survived the emptying, this would be a hit and
  // the size would stay 1.
  map_.GetCacheHeight(80.0f, 3.0f);
  EXPECT_EQ(bucket.size(), 2u) << "the first key is gone and stored again";

  // A load empties the cache.
  ASSERT_TRUE(map_.Load(30000, -30000, 0));
  EXPECT_EQ(bucketSizes(), 0u);
}

TEST_F(OutdoorQueriesTest, NormalsWaterShadowAndAttributes) {
  // The plane's normal as the cells store it: bytes (10, 4, 400) x 127 / |(10, 4, 400)|, x negated.
  const float k = 127.0f / std::sqrt(10.0f * 10 + 4 * 4 + 400 * 400);
  // The casts cut toward zero: k is about 0.3174, so the bytes are 3, 1 and 126, and the normal is
  // (-3, 1, 126) / 127. It is therefore not exactly of unit length.
  const D3DXVECTOR3 plane(-int(10 * k) / 127.0f, int(4 * k) / 127.0f, int(400 * k) / 127.0f);
  struct NormalCase {
    int x, y;
    bool answered;
  };
  const NormalCase kNormals[] = {{100, 100, true},    {30000, 40000, true},  {76799, 76799, true},
                                 {-500, -500, true},  {76800, 30000, false}, {102400, 102400, false},
                                 {51200, 25600, true}};
  for (const NormalCase& c : kNormals) {
    SCOPED_TRACE(testing::Message() << "normal " << c.x << ", " << c.y);
    // Start values no real normal can have, so a call that returns true without writing the result
    // fails.
    D3DXVECTOR3 normal(9, 9, 9);
    ASSERT_EQ(map_.GetNormal(c.x, c.y, &normal), c.answered);
    if (!c.answered) continue;
    EXPECT_FLOAT_EQ(normal.x, plane.x);
    EXPECT_FLOAT_EQ(normal.y, plane.y);
    EXPECT_FLOAT_EQ(normal.z, plane.z);
  }

  struct WaterCase {
    int x, y;
    bool answered;
  };
  // Unlike heights and normals, water is not answered for a negative x or y. 102400 is 4 x 25600,
  // the first unit past the map.
  const WaterCase kWater[] = {{53500, 27700, true},  {51200 + 2799, 25600 + 2799, true},
                              {53000, 30000, false}, {-1, 0, false},
                              {0, -1, false},        {102400, 100, false},
                              {90000, 90000, false}};
  for (const WaterCase& c : kWater) {
    SCOPED_TRACE(testing::Message() << "water " << c.x << ", " << c.y);
    long height = -7;
    EXPECT_EQ(map_.GetWaterHeight(c.x, c.y, &height), c.answered);
    if (c.answered) {
      EXPECT_EQ(height, kPoolLevel / 2);
    }
  }

  struct ShadowCase {
    float x, y;
    uint32_t expected;
  };
  std::vector<ShadowCase> shadows;
  for (int cy = 0; cy < 3; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      // A shadow texel spans 100 units: x 1000 into the cell is column 10, and 20000 is column
      // 200. The second entry also negates y, which must not change the row.
      shadows.push_back({cx * 25600 + 1000.0f, cy * 25600 + 7000.0f, ShadowColour(cx, cy, 10)});
      shadows.push_back({cx * 25600 + 20000.0f, -(cy * 25600 + 7000.0f), ShadowColour(cx, cy, 200)});
    }
  // Outside the loaded cells the answer is opaque white, meaning no darkening.
  shadows.push_back({76800 + 1000, 30000, 0xFFFFFFFF});
  shadows.push_back({30000, 76800 + 1000, 0xFFFFFFFF});
  shadows.push_back({-100, 30000, 0xFFFFFFFF});
  for (const ShadowCase& c : shadows) {
    SCOPED_TRACE(testing::Message() << "shadow " << c.x << ", " << c.y);
    EXPECT_EQ(map_.GetShadowMapColor(c.x, c.y), c.expected);
  }

  struct AttrCase {
    float x, y;
    bool on;
  };
  // The marked area runs from 30000 to 30299 in x and from 31000 to 31199 in y, its far edges
  // excluded. Negative coordinates are refused here, not mirrored as they are for heights.
  const AttrCase kAttributes[] = {{30000, 31000, true},  {30299, 31199, true},   {30300, 31100, false},
                                  {30100, 30999, false}, {-30100, 31100, false}, {30100, -31100, false},
                                  {102400, 100, false},  {90000, 90000, false}};
  for (const AttrCase& c : kAttributes) {
    SCOPED_TRACE(testing::Message() << "attribute " << c.x << ", " << c.y);
    EXPECT_EQ(map_.isAttrOn(c.x, c.y, 1), c.on);
    // The integer overload must agree with the float one.
    EXPECT_EQ(map_.isAttrOn(int(c.x), int(c.y), 1), c.on);
    EXPECT_FALSE(map_.isAttrOn(c.x, c.y, 2));
  }
  EXPECT_FALSE(map_.isAttrOn(-0.5f, 31100.0f, 1)) << "a negative fraction is negative";
}

TEST_F(OutdoorQueriesTest, TheNormalAtTheMapsFarEdgeIsTheLastVertexOfTheLastCell) {
  // A ridge across two cells, so that the first and the last vertex of cell 1 lean differently.
  w::MapBuilder ridge = OutdoorMap("ridge", 2, 1);
  // The raw slope is 400 / 3000 x cos(x / 3000): about -0.084 at x = 25600 and -0.028 at 51200,
  // far enough apart to survive the rounding to bytes.
  ridge.height = [](double x, double) { return 2000 + 400 * std::sin(x / 3000); };
  ASSERT_TRUE(scene_.Install(ridge));
  map_.Destroy();
  TestMapOutdoor map;
  map.SetName("ridge");
  ASSERT_TRUE(map.Load(30000, -12800, 0));
  CTerrain* last = nullptr;
  // The 3 x 3 is numbered row by row, so index 4 is its middle.
  ASSERT_TRUE(map.GetTerrainPointer(4, &last));  // the centre: cell (1, 0)
  uint16_t cx = 0, cy = 0;
  last->GetCoordinate(&cx, &cy);
  ASSERT_EQ(cx, 1);
  D3DXVECTOR3 edge, lastVertex, firstVertex;
  // 51200 / 25600 would name cell 2, which this two-cell map lacks; the answer has to come from
  // cell 1 at its local x 25600.
  ASSERT_TRUE(map.GetNormal(51200, 12800, &edge));
  ASSERT_TRUE(last->GetNormal(25600, 12800, &lastVertex));
  ASSERT_TRUE(last->GetNormal(0, 12800, &firstVertex));
  // Without this difference the comparison below would also pass for a lookup that wrapped to the
  // cell's first vertex.
  ASSERT_NE(lastVertex, firstVertex);
  EXPECT_EQ(edge, lastVertex);
  // Beyond the edge: held to it.
  ASSERT_TRUE(map.GetNormal(90000, 12800, &edge));
  EXPECT_EQ(edge, lastVertex);
}

TEST_F(OutdoorQueriesTest, PickingRays) {
  // A ray onto the slope, 45 degrees down: where it meets the plane z = A + B t.
  const D3DXVECTOR3 start(30000, -30000, PlaneHeight(30000, 30000) + 1000);
  const CRay slope = Ray(start, D3DXVECTOR3(1, -0.5f, -1.2f), 20000);
  const double a = PlaneHeight(start.x, -start.y);
  // The ground's rise per unit along the ray: raw slopes 0.05 in x and 0.02 in server y, halved by
  // the height scale. World y is the negated server y, hence the minus.
  const double b = 0.5 * (0.05 * slope.direction.x - 0.02 * slope.direction.y);
  // Solves start.z + direction.z x t = a + b x t. Here direction.z is about -0.732 and b about
  // 0.018, so the 1000 units of height are used up at t of about 1333.
  const double t = (a - start.z) / (slope.direction.z - b);
  const D3DXVECTOR3 analytic = start + slope.direction * float(t);

  D3DXVECTOR3 point(0, 0, 0);
  // The same ray through the three entry points: terrain only, terrain with objects, and the
  // shared ray in CGraphicBase.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    bool picked = false;
    if (form == 0) picked = map_.GetPickingPointWithRayOnlyTerrain(slope, &point);
    if (form == 1) picked = map_.GetPickingPointWithRay(slope, &point);
    if (form == 2) {
      // GetPickingPoint takes no ray and reads this static one, so it is put back for whoever uses
      // it next.
      const CRay saved = CGraphicBase::ms_Ray;
      CGraphicBase::ms_Ray = slope;
      picked = map_.GetPickingPoint(&point);
      CGraphicBase::ms_Ray = saved;
    }
    ASSERT_TRUE(picked);
    const D3DXVECTOR3 past = point - analytic;
    // The search advances in steps and reports a point past the crossing, so the error is
    // one-sided: up to 5 units late, never early beyond rounding.
    EXPECT_LE(D3DXVec3Length(&past), 5.0f) << "within one step";
    EXPECT_GE(D3DXVec3Dot(&past, &slope.direction), -1e-2f) << "at or after the crossing";
    EXPECT_LE(point.z, float(PlaneHeight(point.x, -point.y)) + 0.05f) << "at or under the ground";
  }

  // Straight down onto the building: its floor is nearer than the ground.
  const float ground = float(PlaneHeight(kTowerX, kTowerY));
  const CRay down = Ray(D3DXVECTOR3(kTowerX, -kTowerY, ground + 3000), D3DXVECTOR3(0, 0, -1), 10000);
  ASSERT_TRUE(map_.GetPickingPointWithRay(down, &point));
  EXPECT_NEAR(point.z, ground + kTowerFloor, 1e-2);
  EXPECT_NEAR(point.x, kTowerX, 1e-2);
  EXPECT_NEAR(point.y, -kTowerY, 1e-2);
  // The same ray without objects passes through the floor and ends on the ground.
  ASSERT_TRUE(map_.GetPickingPointWithRayOnlyTerrain(down, &point));
  EXPECT_NEAR(point.z, ground, 5.0f);
  map_.SetDungeon(true);
  ASSERT_TRUE(map_.GetPickingPointWithRay(down, &point));
  EXPECT_NEAR(point.z, ground, 5.0f) << "a dungeon leaves the building out";
  map_.SetDungeon(false);

  // From under the floor, downward: the floor's point lies behind, the ground nearer.
  const CRay under = Ray(D3DXVECTOR3(kTowerX, -kTowerY, ground + 100), D3DXVECTOR3(0, 0, -1), 10000);
  // The floor is closer to the start than to be ignored by distance alone; it must be rejected
  // because it lies against the ray's direction.
  ASSERT_TRUE(map_.GetPickingPointWithRay(under, &point));
  EXPECT_NEAR(point.z, ground, 5.0f);

  // Rays that meet nothing within 100000 units.
  struct Miss {
    const char* name;
    CRay ray;
  };
  // The ground at (30000, 30000) is at 2050, so the short ray from 9000 stops some 6850 above it.
  // The last ray still has a unit direction, but its end equals its start.
  const Miss kMisses[] = {
      {"upward", Ray(D3DXVECTOR3(30000, -30000, 5000), D3DXVECTOR3(0, 0, 1), 200000)},
      {"level, far above", Ray(D3DXVECTOR3(30000, -30000, 90000), D3DXVECTOR3(1, -1, 0), 300000)},
      {"too short", Ray(D3DXVECTOR3(30000, -30000, 9000), D3DXVECTOR3(0, 0, -1), 100)},
      {"of no length", Ray(D3DXVECTOR3(30000, -30000, 9000), D3DXVECTOR3(0, 0, -1), 0)},
  };
  for (const Miss& m : kMisses) {
    SCOPED_TRACE(m.name);
    EXPECT_FALSE(map_.GetPickingPointWithRay(m.ray, &point));
  }
}

}  // namespace
