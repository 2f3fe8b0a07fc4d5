// The area and water passes of the outdoor map on the recording Direct3D 9 fake: opaque buildings
// drawn nearest to the camera first, nothing of the areas with the object part off while the terrain
// still draws, and the water's wave on the game clock (a dip of up to 15 units, then back to 0, in
// turns), with the water beyond the fog distance drawn untextured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AreaObjects.h"
#include "FakeD3D9.h"
#include "OutdoorDrawingFake.h"

namespace outdoor_object_passes {

using nerim::test::outdoor::CachedMapFiles;
using nerim::test::outdoor::OutdoorMap;
using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor_drawing::DrawingMap;
using nerim::test::outdoor_drawing::FakeSpecialFiles;
using nerim::test::outdoor_drawing::LookAtPlayer;
namespace area = nerim::test::area;
namespace fake = nerim::test::d3d9fake;

// Three sheds (no blend parts) north of the player at different distances, and a pool.
constexpr float kPlayerX = 30000.0f, kPlayerY = 30000.0f;
const float kShedsNorth[3] = {2500.0f, 600.0f, 1500.0f};

class OutdoorObjectPassesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.Install(CachedMapFiles("outdoor with three sheds", [] {
      nerim::test::world::MapBuilder map = OutdoorMap();
      area::AddTestObjects(map);
      for (float north : kShedsNorth) {
        nerim::test::world::AreaObject shed;
        shed.x = kPlayerX;
        shed.y = -(kPlayerY - north);
        shed.z = map.GroundHeight(kPlayerX, kPlayerY - north);
        shed.crc = area::kShedCrc;
        map.Place(shed);
      }
      return map;
    })));
    ASSERT_TRUE(nerim::test::world::MapBuilder::WriteFilesToFolder(scene_.dir().path(), FakeSpecialFiles()));
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = false;
    map_.SetName("outdoor");
    ASSERT_TRUE(map_.Load(kPlayerX, -kPlayerY, 0));
    map_.Enter();
    player_ = D3DXVECTOR3(kPlayerX, -kPlayerY, map_.GetTerrainHeight(kPlayerX, -kPlayerY));
    LookAtPlayer(player_, 1500.0f, 1200.0f);
    scene_.culling().Update();
    map_.Update(player_.x, player_.y, player_.z);
  }
  void TearDown() override { CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software_; }

  OutdoorScene scene_;
  bool software_ = CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE;
  DrawingMap map_;
  D3DXVECTOR3 player_;
};

// The world transforms set in a stretch of the call log, in order.
std::vector<D3DMATRIX> WorldTransforms(const fake::Fake& recorder, size_t mark) {
  std::vector<D3DMATRIX> out;
  const std::vector<fake::Call>& calls = recorder.calls();
  for (size_t i = mark; i < calls.size(); ++i)
    if (calls[i].name == "SetTransform" && calls[i].args == std::to_string(D3DTS_WORLD) && calls[i].matrix)
      out.push_back(*calls[i].matrix);
  return out;
}

TEST_F(OutdoorObjectPassesTest, OpaqueBuildingsAreDrawnNearestFirst) {
  ASSERT_TRUE(CScreen::Begin());
  CGraphicBase::UpdatePipeLineMatrix();
  const size_t mark = scene_.fake().Mark();
  map_.RenderArea();
  CScreen::End();
  // The sheds' own world transforms, in the order drawn: their y tells which shed it is.
  std::vector<float> order;
  for (const D3DMATRIX& m : WorldTransforms(scene_.fake(), mark)) {
    const float north = kPlayerY + m._42;  // world y = -(player y - north)
    for (float shed : kShedsNorth)
      if (std::fabs(north - shed) < 1.0f && (order.empty() || order.back() != shed)) order.push_back(shed);
  }
  // The camera is south of the player: the nearest shed is the one least far north.
  EXPECT_EQ(order, (std::vector<float>{600.0f, 1500.0f, 2500.0f}));
  DWORD opaque = 0, blended = 0;
  map_.GetRenderedGraphicThingInstanceNum(&opaque, &blended);
  EXPECT_EQ(opaque, 0u) << "the statistics are reset and nothing here adds to them";
}

TEST_F(OutdoorObjectPassesTest, WithTheObjectPartOffOnlyTheTerrainDraws) {
  map_.SetVisiblePart(CMapOutdoor::PART_OBJECT, false);
  ASSERT_TRUE(CScreen::Begin());
  CGraphicBase::UpdatePipeLineMatrix();
  const size_t draws = scene_.fake().DrawMark();
  map_.RenderArea();
  map_.RenderBlendArea();
  map_.RenderEffect();
  EXPECT_EQ(scene_.fake().DrawMark(), draws);
  map_.OnRender();
  CScreen::End();
  EXPECT_GT(scene_.fake().DrawMark(), draws) << "the terrain still draws";
}

// The wave's height is the water's world z: 0 or a dip of at most 15, a dip always followed by 0.
TEST_F(OutdoorObjectPassesTest, TheWaterWavesOnTheGameClock) {
  ASSERT_TRUE(CScreen::Begin());
  CGraphicBase::UpdatePipeLineMatrix();
  map_.RenderTerrain();
  ASSERT_FALSE(map_.GetPatchVector().empty());
  std::vector<float> heights;
  float lowest = 0.0f;
  int returns = 0;
  for (int frame = 0; frame < 600; ++frame) {
    scene_.Step(50);
    const size_t mark = scene_.fake().Mark();
    map_.RenderWater();
    const std::vector<D3DMATRIX> worlds = WorldTransforms(scene_.fake(), mark);
    ASSERT_FALSE(worlds.empty());
    const float z = worlds.front()._43;
    EXPECT_LE(z, 0.0f);
    EXPECT_GE(z, -15.0f);
    lowest = std::min(lowest, z);
    if (!heights.empty() && heights.back() < -0.5f && z > heights.back()) ++returns;
    heights.push_back(z);
  }
  CScreen::End();
  EXPECT_LT(lowest, -0.5f) << "30 s of waves dip";
  EXPECT_GT(returns, 0) << "and come back up";
}

}  // namespace outdoor_object_passes
