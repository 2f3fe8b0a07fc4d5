// An area's lists and passes on the recording Direct3D 9 fake: portal filtering as a table, the
// effects (a dead one leaves the map at the next pass and its object's destruction later ignores it;
// instances of one effect are drawn together), the two lists of buildings (every shown one opaque,
// those with blend parts blended as well), and the per-frame update of the buildings: the animated
// ones' clocks, and the level of detail a frame takes up placed where the building stands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "AreaObjects.h"
#include "AreaScene.h"
#include "CameraManager.h"
#include "FakeD3D9.h"
#include "GrannyLODController.h"
#include "SpeedTreeWrapper.h"
#include "WorldScene.h"

namespace {

using nerim::test::AreaScene;
using nerim::test::CapturedLog;
using nerim::test::FlatAreaMap;
namespace w = nerim::test::world;
namespace area = nerim::test::area;

class AreaPassesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  AreaScene scene_;
};

std::vector<float> TreeXs(const CArea& area) {
  std::vector<float> xs;
  for (const auto& tree : area.GetTreeInstanceVector()) xs.push_back(tree->GetPosition()[0]);
  return xs;
}

TEST_F(AreaPassesTest, PortalsFilterTheTreeBuildingAndBlockListsOnly) {
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  map.Place(area::Object(area::kOakCrc, 100, -100, {1, 2}));  // A
  map.Place(area::Object(area::kOakCrc, 200, -100, {0, 3}));  // B: its first number ends the scan
  map.Place(area::Object(area::kOakCrc, 300, -100, {3}));     // C
  map.Place(area::Object(area::kHouseCrc, 2000, -2000, {9}));
  map.Place(area::Object(area::kBlockCrc, 5000, -5000, {2}));
  w::AreaAmbience wind;
  wind.crc = area::kWindCrc;
  wind.range = 100;
  map.PlaceAmbience(wind);
  ASSERT_TRUE(scene_.Install(map));

  struct Case {
    const char* name;
    bool enable;
    std::vector<int> ids;
    bool refresh;
    std::vector<float> trees;
    size_t things, blocks;
  };
  const Case kCases[] = {
      {"on with an empty set", true, {}, true, {}, 0, 0},
      {"off", false, {}, true, {100, 200, 300}, 1, 1},
      {"off whatever the set", false, {7}, true, {100, 200, 300}, 1, 1},
      {"on: a number after a 0 never counts", true, {3}, true, {300}, 0, 0},
      {"on: any number of the object", true, {2}, true, {100}, 0, 1},
      {"on: several numbers", true, {1, 9}, true, {100}, 1, 0},
      {"EnablePortal(true) alone changes nothing", true, {}, false, {100, 200, 300}, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CArea* area = scene_.Load(map);
    EXPECT_FALSE(area->IsPortalEnabled()) << "off after loading";
    area->EnablePortal(c.enable);
    area->ClearPortal();
    for (int id : c.ids) area->AddShowingPortalID(id);
    if (c.refresh) area->RefreshPortal();
    EXPECT_EQ(TreeXs(*area), c.trees);
    EXPECT_EQ(area->GetThingInstanceVector().size(), c.things);
    EXPECT_EQ(area->GetDungeonBlockVector().size(), c.blocks);
    EXPECT_EQ(area->GetAnimatedThingVector().size(), 1u) << "left as it was";
    EXPECT_EQ(area->GetShadowThingVector().size(), 1u) << "left as it was";
    EXPECT_EQ(area->GetAmbienceInstanceVector().size(), 1u) << "left as it was";
    area->Clear();
    EXPECT_FALSE(area->IsPortalEnabled());
    EXPECT_TRUE(area->GetShowingPortalIDSet().empty());
    CArea::Delete(area);
  }
}

TEST_F(AreaPassesTest, ADeadEffectLeavesTheMapAtTheNextPassAndItsObjectIgnoresItLater) {
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  map.Place(area::Object(area::kSparkCrc, 100, -100));
  map.Place(area::Object(area::kFlashCrc, 200, -100));
  ASSERT_TRUE(scene_.Install(map));
  CArea* area = scene_.Load(map);
  ASSERT_EQ(area->GetEffectInstanceMap().size(), 2u);

  area->RenderEffect();
  EXPECT_EQ(area->GetEffectInstanceMap().size(), 2u) << "both alive at first";
  int frames = 0;
  while (area->GetEffectInstanceMap().size() == 2 && frames < 20) {
    scene_.Step(200);
    area->RenderEffect();
    ++frames;
  }
  ASSERT_EQ(area->GetEffectInstanceMap().size(), 1u) << "the flash of half a second died";
  EXPECT_EQ(area->GetEffectInstanceMap().count(0), 1u) << "the endless one stays under its index";
  EXPECT_GT(frames, 2) << "not before its cycle ended";
  EXPECT_TRUE(scene_.effects().RegisterEffect(area::kFlashFile.c_str(), true))
      << "the dead instance went back to the manager";
  EXPECT_FALSE(scene_.effects().RegisterEffect(area::kSparkFile.c_str(), true));

  // Its object still names index 1: destroying it passes over the missing entry.
  EXPECT_EQ(area->GetObjectInstanceVector()[1]->dwEffectInstanceIndex, 1u);
  area->Clear();
  EXPECT_TRUE(scene_.effects().RegisterEffect(area::kSparkFile.c_str(), true));
  CArea::Delete(area);
}

TEST_F(AreaPassesTest, InstancesOfOneEffectAreDrawnTogether) {
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  // Indices 0, 1, 2 by identifier: spark, flash, spark again.
  map.Place(area::Object(area::kSparkTwinCrc, 300, -100));
  map.Place(area::Object(area::kFlashCrc, 200, -100));
  map.Place(area::Object(area::kSparkCrc, 100, -100));
  ASSERT_TRUE(scene_.Install(map));
  CArea* area = scene_.Load(map);
  ASSERT_EQ(area->GetEffectInstanceMap().size(), 3u);
  area->RenderEffect();  // starts the elements
  scene_.Step(100);

  const size_t mark = scene_.fake().DrawMark();
  area->RenderEffect();
  std::vector<std::string> textures;
  for (size_t i = mark; i < scene_.fake().draws().size(); ++i)
    textures.push_back(scene_.fake().draws()[i].texture);
  ASSERT_EQ(textures.size(), 3u) << "one batch of particles each";
  EXPECT_EQ(std::set<std::string>(textures.begin(), textures.end()).size(), 2u) << "two effects' textures";
  EXPECT_NE(textures.front(), textures.back()) << "the two sparks are drawn next to each other";

  const size_t again = scene_.fake().DrawMark();
  area->RenderEffect();
  EXPECT_EQ(scene_.fake().DrawMark() - again, 3u) << "the reused list draws the same";
  CArea::Delete(area);
}

// A building with a blended part (the house's window) has opaque walls, roof and flag all the same:
// it is in the opaque list too, whose pass draws its opaque meshes, and the blend list's pass adds the
// blended ones.
TEST_F(AreaPassesTest, EveryShownBuildingIsOpaqueThoseWithBlendPartsBlendedTooAndHiddenOnesNeither) {
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  map.Place(area::Object(area::kHouseCrc, 1000, -1000));
  map.Place(area::Object(area::kShedCrc, 3000, -1000));
  map.Place(area::Object(area::kShedCrc, 5000, -1000));
  ASSERT_TRUE(scene_.Install(map));
  CArea* area = scene_.Load(map);
  const CArea::TThingInstanceVector& things = area->GetThingInstanceVector();
  ASSERT_EQ(things.size(), 3u);
  things[2]->Hide();

  std::vector<CGraphicThingInstance*> opaque, blend;
  area->CollectRenderingObject(opaque);
  area->CollectBlendRenderingObject(blend);
  EXPECT_EQ(opaque, (std::vector<CGraphicThingInstance*>{things[0], things[1]}));
  EXPECT_EQ(blend, std::vector<CGraphicThingInstance*>{things[0]});
  area->CollectRenderingObject(opaque);
  EXPECT_EQ(opaque.size(), 4u) << "appended to the caller's list";

  // Each frame the animated house runs its clock; the sheds stand still.
  const float houseTime = things[0]->GetLocalTime();
  const float shedTime = things[1]->GetLocalTime();
  scene_.Step(250);
  area->Update();
  EXPECT_NEAR(things[0]->GetLocalTime() - houseTime, 0.25f, 1e-4);
  EXPECT_EQ(things[1]->GetLocalTime(), shedTime);
  CArea::Delete(area);
}

// The translation of mesh `mesh` of the current level of part `part`.
D3DXVECTOR3 MeshPlace(const CGraphicThingInstance& thing, int part, int mesh) {
  const D3DXMATRIX* matrix =
      thing.GetLODControllerPointer(part)->GetModelInstance()->GetMeshMatrixPointer(mesh);
  return matrix ? D3DXVECTOR3(matrix->_41, matrix->_42, matrix->_43) : D3DXVECTOR3(-1, -1, -1);
}

// Loading places the level the camera chose then; a level the frame's update takes up later (the
// camera come near, or gone far) is placed too, not left where it was made, at the world's origin.
TEST_F(AreaPassesTest, ALevelOfDetailTakenUpLaterIsPlacedWhereTheBuildingStands) {
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  map.Place(area::Object(area::kHouseCrc, 1000, -1000));
  ASSERT_TRUE(scene_.Install(map));

  const D3DXVECTOR3 kNear(1000, 500, 600), kFar(1000, 60000, 600), kAt(1000, 1000, 0);
  struct Case {
    const char* name;
    D3DXVECTOR3 loadEye, frameEye;
  };
  const Case kCases[] = {{"loaded far, seen near", kFar, kNear}, {"loaded near, seen far", kNear, kFar}};
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    camera->SetViewParams(c.loadEye, kAt, D3DXVECTOR3(0, 0, 1));
    CArea* area = scene_.Load(map);
    CGraphicThingInstance* house = area->GetThingInstanceVector()[0];
    ASSERT_EQ(house->GetModelInstanceCount(), 2);
    const CGrannyModelInstance* loaded = house->GetLODControllerPointer(0)->GetModelInstance();
    camera->SetViewParams(c.frameEye, kAt, D3DXVECTOR3(0, 0, 1));
    area->Update();
    ASSERT_NE(house->GetLODControllerPointer(0)->GetModelInstance(), loaded) << "the level changed";
    const D3DXVECTOR3 place = house->GetPosition();
    for (int part = 0; part < 2; ++part) {
      const D3DXVECTOR3 walls = MeshPlace(*house, part, 0);
      EXPECT_NEAR(walls.x, place.x, 1e-3) << "part " << part;
      EXPECT_NEAR(walls.y, place.y, 1e-3) << "part " << part;
      EXPECT_NEAR(walls.z, place.z, 1e-3) << "part " << part;
    }
    CArea::Delete(area);
  }
}

}  // namespace
