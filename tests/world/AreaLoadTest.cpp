// Area cells loaded from files the map builder writes: one area with every kind of object (records
// out of order, an unknown identifier, a building in a dungeon folder and one without an attribute
// file, a dungeon block, portal numbers) and what it made of each, down to the shared dummy box, the
// levels of detail and the heights; clearing it leaves nothing behind anywhere; and the records of
// both files as one table of token lists and what the reader makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AreaObjects.h"
#include "AreaScene.h"
#include "AttributeData.h"
#include "AttributeInstance.h"
#include "DungeonBlock.h"
#include "SpeedTreeWrapper.h"
#include "WorldScene.h"

namespace {

using nerim::test::AreaScene;
using nerim::test::CapturedLog;
using nerim::test::FlatAreaMap;
namespace w = nerim::test::world;
namespace area = nerim::test::area;

// Tree instances the forest's main trees hold.
size_t ForestInstances(CSpeedTreeForestDirectX& forest) {
  // GetInstances gives its number through the reference n. The sum runs over each main tree, so
  // two oaks of one species count as 2 here although the map holds a single entry for them.
  size_t count = 0;
  for (const auto& [key, main] : forest.GetMainTreeMap()) {
    unsigned n = 0;
    main->GetInstances(n);
    count += n;
  }
  return count;
}

// The culling tree's nodes in use show in its free count once its queues are processed.
int FreeCullingNodes(CCullingManager& culling) {
  // Update has to come before the read. The callers compare two of these counts, and one taken
  // with additions or removals still queued would differ for that reason alone.
  culling.Update();
  return culling.GetSpherePackFactory().GetFreeNodeCount();
}

// Googletest builds a new fixture for each test, so each one gets its own scene. A fatal failure
// in SetUp keeps the test body from running, which lets the bodies use scene_ without checking it
// again.
class AreaLoadTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  AreaScene scene_;
};

// Every kind in one area, written out of identifier order.
w::MapBuilder EveryKindMap() {
  // The order of the Place calls is part of the test. It numbers the records in the file, and the
  // unknown identifier is the fifth one placed, hence "object004" in the expected trace. The two
  // sheds go in with x 3000 before x 5000, which the check on equal identifiers relies on.
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  w::AreaObject house = area::Object(area::kHouseCrc, 1000, -1000, {5, 6});
  // The bias is added to the record's z: 1000 + 20 puts the house at 1020, and its floor of 250
  // then lies at 1270.
  house.heightBias = 20;
  map.Place(area::Object(area::kFlashCrc, 2000, -3000));
  map.Place(area::Object(area::kBlockCrc, 9000, -1000, {3}));
  map.Place(area::Object(area::kOakCrc, 1000, -5000));
  map.Place(area::Object(area::kShedCrc, 3000, -1000));
  // AddTestObjects writes no property for this identifier, so the record can be read but not
  // resolved.
  map.Place(area::Object(area::kUnknownCrc, 4000, -4000));
  map.Place(house);
  map.Place(area::Object(area::kCryptCrc, 7000, -1000));
  map.Place(area::Object(area::kSparkCrc, 1000, -3000));
  map.Place(area::Object(area::kShedCrc, 5000, -1000));
  map.Place(area::Object(area::kOakCrc, 2000, -5000));
  // The sound goes through PlaceAmbience because its record has another layout and lies in a file
  // of its own. After loading it still shares one sorted list with the objects.
  w::AreaAmbience wind;
  wind.x = 1000;
  wind.y = -7000;
  wind.z = area::kGround;
  wind.crc = area::kWindCrc;
  wind.range = 500;
  map.PlaceAmbience(wind);
  return map;
}

// The test loads the map once and goes from the sorted records to the instances made from them,
// then to the lists that point at those instances, and last to the pools. The later parts index
// into the sorted order, so a new object in EveryKindMap shifts the indexes used below.
TEST_F(AreaLoadTest, OneAreaOfEveryKindMakesEachObjectAndItsLists) {
  const w::MapBuilder map = EveryKindMap();
  ASSERT_TRUE(scene_.Install(map));
  // Taken before the load, as the mark that the count after Clear must return to exactly.
  const int freeNodesBefore = FreeCullingNodes(scene_.culling());

  CArea* area = nullptr;
  // The lambda sets area by reference while CapturedLog collects what is traced during the call,
  // so one load yields both the area and its log.
  const std::string log = CapturedLog([&] { area = scene_.Load(map); });
  EXPECT_NE(
      log.find(
          " CArea::LoadObject Property([CRC] 999, [DIR] areamap\\000000\\AreaData.txt, [OBJ NAME]object004) "
          "Load ERROR"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("GRANNY DEFORM DYNAMIC BUFFER LOCK ERROR"), std::string::npos) << log;

  // Sorted by identifier, equal ones in file order; the unknown one dropped.
  std::vector<uint32_t> crcs;
  for (const CArea::SObjectData& data : area->GetObjectDataVector()) crcs.push_back(data.dwCRC);
  // Eleven records were placed and ten remain without 999. The ambience, 600, sits between the
  // trees and the dungeon block although it came from the other file.
  EXPECT_EQ(crcs, (std::vector<uint32_t>{300, 310, 310, 320, 400, 410, 500, 500, 600, 700}));
  // Both sheds have identifier 310, so only their positions can tell them apart. A sort that did
  // not keep equal records in file order could swap 3000 and 5000.
  EXPECT_EQ(area->GetObjectDataVector()[1].Position.x, 3000.0f);
  EXPECT_EQ(area->GetObjectDataVector()[2].Position.x, 5000.0f);

  const CArea::TObjectInstanceVector& objects = area->GetObjectInstanceVector();
  // Fatal on purpose: the fixed indexes below, up to 9, need all ten entries.
  ASSERT_EQ(objects.size(), 10u);
  std::vector<uint32_t> types;
  for (const CArea::SObjectInstance* object : objects) types.push_back(object->dwType);
  // The types follow the identifiers: 2 for the four buildings, 3 for the two effects, 1 for the
  // trees, 4 for the ambience and 5 for the dungeon block.
  EXPECT_EQ(types, (std::vector<uint32_t>{2, 2, 2, 2, 3, 3, 1, 1, 4, 5}));

  // An instance has the same index as its record, so the sorted identifiers say which is which: 0
  // is the house (300), 1 and 2 the sheds (310), 3 the crypt (320) and 9 the block (700).
  const CArea::SObjectInstance* house = objects[0];
  const CArea::SObjectInstance* shedA = objects[1];
  const CArea::SObjectInstance* shedB = objects[2];
  const CArea::SObjectInstance* crypt = objects[3];
  const CArea::SObjectInstance* block = objects[9];

  // The lists.
  EXPECT_EQ(area->GetTreeInstanceVector().size(), 2u);
  // The lists hold the same pointers as the object instances, in the same order. The dungeon block
  // is not among the things; it has a list of its own.
  EXPECT_EQ(area->GetThingInstanceVector(),
            (CArea::TThingInstanceVector{house->pThingInstance, shedA->pThingInstance, shedB->pThingInstance,
                                         crypt->pThingInstance}));
  EXPECT_EQ(area->GetDungeonBlockVector(), CArea::TDungeonBlockVector{block->pDungeonBlock});
  // The shed and the crypt are built from one model with motion switched off, which leaves the
  // house as the only animated thing.
  EXPECT_EQ(area->GetAnimatedThingVector(), CArea::TThingInstanceVector{house->pThingInstance});
  // The house's property is the only one of the buildings written with the extra argument 1, and
  // the same flag shows up as isShadowFlag further down.
  EXPECT_EQ(area->GetShadowThingVector(), CArea::TThingInstanceVector{house->pThingInstance});
  ASSERT_EQ(area->GetAmbienceInstanceVector().size(), 1u);
  EXPECT_EQ(area->GetAmbienceInstanceVector()[0], objects[8]->pAmbienceInstance);
  EXPECT_EQ(area->GetAmbienceInstanceVector()[0]->dwRange, 500u);
  ASSERT_EQ(area->GetEffectInstanceMap().size(), 2u);
  // An object does not point at its effect but keeps the key into the area's effect map. Keys
  // count up in sorted order, so the spark (400) has 0 and the flash (410) has 1, although the
  // flash was placed first.
  EXPECT_EQ(objects[4]->dwEffectInstanceIndex, 0u);
  EXPECT_EQ(objects[5]->dwEffectInstanceIndex, 1u);
  EXPECT_EQ(objects[4]->dwEffectID, CEffectManager::GetEffectID(area::kSparkFile.c_str()));
  // The last row of the matrix holds the translation. It equals the record's x, y and z as they
  // stand, with y still negative.
  const D3DXMATRIX& sparkMatrix = area->GetEffectInstanceMap().at(0)->GetGlobalMatrix();
  EXPECT_FLOAT_EQ(sparkMatrix._41, 1000.0f);
  EXPECT_FLOAT_EQ(sparkMatrix._42, -3000.0f);
  EXPECT_FLOAT_EQ(sparkMatrix._43, area::kGround);

  // The house: its place (with the height bias), portals, levels of detail and attribute data.
  CGraphicThingInstance* houseThing = house->pThingInstance;
  EXPECT_FLOAT_EQ(houseThing->GetPosition().z, area::kGround + 20.0f);
  EXPECT_EQ(houseThing->GetPortal(0), 5);
  EXPECT_EQ(houseThing->GetPortal(1), 6);
  // The record names two portals; a slot it does not fill reads as 0.
  EXPECT_EQ(houseThing->GetPortal(2), 0);
  EXPECT_EQ(houseThing->GetModelInstanceCount(), 2);
  for (int part = 0; part < 2; ++part)
    EXPECT_EQ(houseThing->GetLODControllerPointer(part)->GetModelInstances().size(), 2u)
        << "the model and \"_lod_01.gr2\"; \"_lod_02.gr2\" is not there";
  EXPECT_TRUE(houseThing->IsMotionThing());
  EXPECT_TRUE(houseThing->HaveBlendThing());
  EXPECT_EQ(house->isShadowFlag, 1);
  ASSERT_NE(house->pAttributeInstance, nullptr);
  EXPECT_EQ(houseThing->GetCollisionInstanceCount(), 1u) << "the box of its attribute file";
  // Height is set back to the ground before each query, so a floor found by one call cannot carry
  // over into the next.
  float height = area::kGround;
  // The record's y is -1000 but the query passes a positive 1050: heights are asked for with the
  // sign of y turned round. The point is thus 100 along x and 50 along y from the house's origin.
  EXPECT_TRUE(houseThing->GetObjectHeight(1100.0f, 1050.0f, &height));
  // Ground 1000, bias 20 and floor 250 make 1270. Leaving the bias out of the attribute data's
  // placement would give 1250.
  EXPECT_FLOAT_EQ(height, area::kGround + 20.0f + area::kHouseFloor);
  height = area::kGround;
  EXPECT_FALSE(houseThing->GetObjectHeight(1400.0f, 1050.0f, &height)) << "beside the house";

  // The sheds share one attribute resource, which got one box made from the shed's own box.
  ASSERT_NE(shedA->pAttributeInstance, nullptr);
  ASSERT_NE(shedB->pAttributeInstance, nullptr);
  CAttributeData* shedData = shedA->pAttributeInstance->GetObjectPointer();
  EXPECT_EQ(shedB->pAttributeInstance->GetObjectPointer(), shedData);
  // One box and not two, although two sheds use this data: loading the second shed must not add
  // another to the shared resource.
  ASSERT_EQ(shedData->GetCollisionDataVector().size(), 1u);
  const CStaticCollisionData& box = shedData->GetCollisionDataVector()[0];
  EXPECT_STREQ(box.szName, "DummyCollisionOBB");
  EXPECT_EQ(box.dwType, CStaticCollisionData::COLLISION_TYPE_OBB);
  D3DXVECTOR3 low, high;
  // The expected centre comes from the thing's own bounds instead of a fixed number, so the check
  // ties the box to the model it was made from.
  shedA->pThingInstance->GetBoundingAABB(low, high);
  EXPECT_NEAR(box.v3Position.z, (low.z + high.z) / 2, 1e-3);
  // The box stores half extents. The shed measures 200 by 100 by 150, which gives 100, 50 and 75.
  EXPECT_NEAR(box.fDimensions[0], 100.0f, 1e-3) << "half the shed's width";
  EXPECT_NEAR(box.fDimensions[1], 50.0f, 1e-3);
  EXPECT_NEAR(box.fDimensions[2], 75.0f, 1e-3);
  EXPECT_EQ(shedA->pThingInstance->GetCollisionInstanceCount(), 1u);
  EXPECT_FALSE(shedA->pThingInstance->HaveBlendThing());
  EXPECT_FALSE(shedA->pThingInstance->IsMotionThing());

  // Under a dungeon folder: no box, no attribute instance.
  EXPECT_EQ(crypt->pAttributeInstance, nullptr);
  // The crypt has the same model as the sheds and no attribute file either, so the folder is the
  // only reason for the different result. Its property spells the path with backslashes and a
  // capital D, and the rule has to hold for that spelling too.
  EXPECT_EQ(crypt->pThingInstance->GetCollisionInstanceCount(), 0u);

  // The dungeon block: three models, its portal, its floor.
  CDungeonBlock* dungeon = block->pDungeonBlock;
  EXPECT_EQ(dungeon->GetModelInstances().size(), 3u);
  EXPECT_EQ(dungeon->GetPortal(0), 3);
  ASSERT_NE(block->pAttributeInstance, nullptr);
  height = area::kGround;
  // The block stands at (9000, -1000), so this point is 50 and 20 away from its origin, well
  // within the footprint of 200 by 200. The sign of y is turned round here as it is for the house.
  EXPECT_TRUE(dungeon->GetObjectHeight(9050.0f, 1020.0f, &height));
  EXPECT_FLOAT_EQ(height, area::kGround + area::kBlockFloor);

  // Trees: the record's identifier keys the forest; each tree is placed without rotation.
  EXPECT_EQ(scene_.forest().GetMainTreeMap().count(area::kOakCrc), 1u);
  // Two placed oaks give one main tree with two instances, since both records carry the same
  // identifier.
  EXPECT_EQ(ForestInstances(scene_.forest()), 2u);
  // Index 6 is the first of the two oaks; equal identifiers kept file order, so it is the one at x
  // 1000.
  EXPECT_FLOAT_EQ(objects[6]->pTree->GetPosition()[0], 1000.0f);
  EXPECT_GT(objects[6]->pTree->GetCollisionInstanceCount(), 0u) << "from the tree's own shapes";

  // Everything in use, then nothing once cleared.
  EXPECT_EQ(CArea::GetObjectInstanceInUseCount(), 10u);
  // Four: the house, the two sheds and the dungeon block. The crypt has none, and trees, effects
  // and sounds do not count here.
  EXPECT_EQ(CArea::GetAttributeInstanceInUseCount(), 4u);
  EXPECT_EQ(CArea::GetAmbienceInstanceInUseCount(), 1u);
  EXPECT_EQ(CArea::GetDungeonBlockInUseCount(), 1u);
  // Only a drop is asked for, not a number, so the test does not depend on how many nodes each
  // kind of object takes.
  EXPECT_LT(FreeCullingNodes(scene_.culling()), freeNodesBefore);
  EXPECT_FALSE(scene_.effects().RegisterEffect(area::kSparkFile.c_str(), true))
      << "a reload is refused while the area holds an instance of the effect";

  uint16_t x = 0, y = 0;
  // Clear empties the area but does not give the area itself back. That is left to Delete at the
  // end, after which the count of areas must be 0.
  area->Clear();
  area->GetCoordinate(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_TRUE(area->GetObjectDataVector().empty());
  EXPECT_TRUE(area->GetObjectInstanceVector().empty());
  EXPECT_TRUE(area->GetTreeInstanceVector().empty());
  EXPECT_TRUE(area->GetThingInstanceVector().empty());
  EXPECT_TRUE(area->GetEffectInstanceMap().empty());
  EXPECT_TRUE(area->GetAmbienceInstanceVector().empty());
  EXPECT_EQ(CArea::GetObjectInstanceInUseCount(), 0u);
  EXPECT_EQ(CArea::GetAttributeInstanceInUseCount(), 0u);
  EXPECT_EQ(CArea::GetAmbienceInstanceInUseCount(), 0u);
  EXPECT_EQ(CArea::GetDungeonBlockInUseCount(), 0u);
  EXPECT_EQ(ForestInstances(scene_.forest()), 0u);
  // Equality with the count from before the load shows that each node went back. FreeCullingNodes
  // runs Update first, so removals still waiting in a queue are settled by then.
  EXPECT_EQ(FreeCullingNodes(scene_.culling()), freeNodesBefore);
  // The same call was refused before Clear. Accepted now, it shows that the area's instance was
  // what stood in the way.
  EXPECT_TRUE(scene_.effects().RegisterEffect(area::kSparkFile.c_str(), true))
      << "every effect instance went back to the manager";
  CArea::Delete(area);
  EXPECT_EQ(CArea::GetAreaInUseCount(), 0u);
}

// Each of the three properties is found by its identifier and fails later, while the object is
// being made. That differs from an unknown identifier, whose record is dropped altogether.
TEST_F(AreaLoadTest, ObjectsWhosePropertyCannotBeUsedHoldNothing) {
  // An ambience whose play interval is no number, a tree without its file key and one whose file is
  // missing: each object is kept with type 0, and neither an ambience instance nor a tree is left
  // behind for nothing to use.
  constexpr uint32_t kBrokenWindCrc = 610, kBareTreeCrc = 510, kLostTreeCrc = 520;
  w::MapBuilder map = FlatAreaMap();
  area::AddTestObjects(map);
  // Apart from the NaN in the place of the interval, this is a usable loop with an existing sound
  // file, so the interval alone must cause the refusal.
  map.properties["property/test/brokenwind.prb"] = w::AmbienceProperty(
      kBrokenWindCrc, "broken", "LOOP", std::nanf(""), 0, std::nullopt, {area::kWindFile});
  w::PropertyFile bare = w::TreeProperty(kBareTreeCrc, area::kOakFile);
  // This relies on TreeProperty writing the file key last. If another line were added after it
  // there, this would take away the wrong one.
  bare.lines.pop_back();  // the "TreeFile" line
  map.properties["property/test/bare.prb"] = bare;
  // The path is well formed, but no file is put on the map for it, so this tree fails at loading
  // and not at reading its property.
  map.properties["property/test/lost.prb"] = w::TreeProperty(kLostTreeCrc, "d:/tolv work/tree/lost.spt");
  map.Place(area::Object(kBareTreeCrc, 1000, -5000));
  map.Place(area::Object(kLostTreeCrc, 2000, -5000));
  w::AreaAmbience wind;
  wind.x = 1000;
  wind.y = -7000;
  wind.z = area::kGround;
  wind.crc = kBrokenWindCrc;
  wind.range = 500;
  map.PlaceAmbience(wind);
  ASSERT_TRUE(scene_.Install(map));

  CArea* area = scene_.Load(map);
  ASSERT_NE(area, nullptr);
  const CArea::TObjectInstanceVector& objects = area->GetObjectInstanceVector();
  // All three objects stay in the list, so records and instances still match index by index.
  ASSERT_EQ(objects.size(), 3u);
  for (const CArea::SObjectInstance* object : objects) {
    EXPECT_EQ(object->dwType, 0u);
    EXPECT_EQ(object->pAmbienceInstance, nullptr);
    EXPECT_EQ(object->pTree, nullptr);
  }
  EXPECT_TRUE(area->GetAmbienceInstanceVector().empty());
  EXPECT_TRUE(area->GetTreeInstanceVector().empty());
  // An empty list alone would not show this: an instance taken from the pool and then forgotten
  // would be missing from the list yet still counted here.
  EXPECT_EQ(CArea::GetAmbienceInstanceInUseCount(), 0u) << "the instance went back to its pool";
  EXPECT_EQ(ForestInstances(scene_.forest()), 0u);
  CArea::Delete(area);
}

TEST_F(AreaLoadTest, TheResourceOwnersShutdownTakesTheAreasDownWithEverythingTheyHold) {
  const w::MapBuilder map = EveryKindMap();
  ASSERT_TRUE(scene_.Install(map));
  // The returned areas are deliberately not kept or deleted. Two are loaded so that the shutdown
  // has to go through more than one, both holding objects of the same shared resources.
  scene_.Load(map);
  scene_.Load(map);
  EXPECT_EQ(CArea::GetAreaInUseCount(), 2u);
  // Under ASan this also shows that nothing of an area outlives the pools it came from.
  scene_.ShutDown();
  EXPECT_EQ(CArea::GetAreaInUseCount(), 0u);
  EXPECT_EQ(CArea::GetObjectInstanceInUseCount(), 0u);
  EXPECT_EQ(CArea::GetAttributeInstanceInUseCount(), 0u);
  EXPECT_EQ(CArea::GetDungeonBlockInUseCount(), 0u);
}

// ---- the records ----------------------------------------------------------------------------------

TEST_F(AreaLoadTest, RecordsAreReadAsTheFormatAllowsAndMalformedOnesAreTracedAndSkipped) {
  // One row is one record with the values expected from it. For a record that is refused, only
  // read and trace matter; the numbers are not looked at.
  struct Case {
    const char* name;
    // Tokens of an object are x, y, z, identifier, rotation, height bias and then up to eight
    // portals. An ambience record shares the first four and goes on with the range and the volume
    // fraction.
    std::vector<std::string> tokens;
    bool ambience;
    bool read;
    float yaw, pitch, roll, bias;
    std::vector<int> portals;
    float fraction;
    std::string trace;  // a line the log must hold ("" for none)
  };
  using V = std::vector<std::string>;
  // A rotation has one part or three: "90" is roll 90 and "-30#5#-270" is yaw -30, pitch 5, roll
  // -270, while "10#20" is refused. The rows also sit on both sides of each limit: identifier
  // 4294967295 is read and 4294967296 is not, portal 255 is read and 256 is not. One bad token
  // drops the whole record.
  const Case kCases[] = {
      {"0#0#90", V{"1", "2", "3", "7", "0#0#90"}, false, true, 0, 0, 90, 0, {}, 0, ""},
      {"one number is the roll", V{"1", "2", "3", "7", "90"}, false, true, 0, 0, 90, 0, {}, 0, ""},
      {"45#0#0", V{"1", "2", "3", "7", "45#0#0"}, false, true, 45, 0, 0, 0, {}, 0, ""},
      {"negative angles", V{"1", "2", "3", "7", "-30#5#-270"}, false, true, -30, 5, -270, 0, {}, 0, ""},
      {"no rotation", V{"1", "2", "3", "7"}, false, true, 0, 0, 0, 0, {}, 0, ""},
      {"six tokens: a bias, no portals",
       V{"1", "2", "3", "7", "0", "12.5"},
       false,
       true,
       0,
       0,
       0,
       12.5f,
       {},
       0,
       ""},
      {"fourteen tokens: eight portals",
       V{"1", "2", "3", "7", "0", "-4", "1", "2", "3", "4", "5", "6", "7", "255"},
       false,
       true,
       0,
       0,
       0,
       -4,
       {1, 2, 3, 4, 5, 6, 7, 255},
       0,
       ""},
      {"the largest identifier", V{"1", "2", "3", "4294967295"}, false, true, 0, 0, 0, 0, {}, 0, ""},
      {"three tokens",
       V{"1", "2", "3"},
       false,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       " CArea::__LoadObject File Format areamap\\000000\\AreaData.txt ERROR: object000 has 3 tokens, 4 "
       "needed"},
      {"a position that is no number",
       V{"1", "x2", "3", "7"},
       false,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       " CArea::__LoadObject File Format areamap\\000000\\AreaData.txt ERROR: object000 token 1 (x2) is not "
       "a number"},
      {"an identifier past 32 bits",
       V{"1", "2", "3", "4294967296"},
       false,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       "object000 token 3 (4294967296) is not a number"},
      {"a rotation of two parts",
       V{"1", "2", "3", "7", "10#20"},
       false,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       "object000 token 4 (10#20) is not a number"},
      {"a portal number past a byte",
       V{"1", "2", "3", "7", "0", "0", "256"},
       false,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       "object000 token 6 (256) is not a number"},
      {"a position that is not finite",
       V{"inf", "2", "3", "7"},
       false,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       "object000 token 0 (inf) is not a number"},
      {"an ambience record of five tokens", V{"1", "2", "3", "7", "100"}, true, true, 0, 0, 0, 0, {}, 0, ""},
      {"an ambience record of six",
       V{"1", "2", "3", "7", "100", "0.75"},
       true,
       true,
       0,
       0,
       0,
       0,
       {},
       0.75f,
       ""},
      {"an ambience record of four",
       V{"1", "2", "3", "7"},
       true,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       " CArea::__LoadAmbience File Format areamap\\000000\\AreaAmbienceData.txt ERROR: object000 has 4 "
       "tokens, 5 "
       "needed"},
      {"a range that is no number",
       V{"1", "2", "3", "7", "-100"},
       true,
       false,
       0,
       0,
       0,
       0,
       {},
       0,
       "object000 token 4 (-100) is not a number"},
  };
  w::MapBuilder map = FlatAreaMap();
  // Known identifiers whose property makes nothing (no model file): the records stay, nothing is made.
  map.properties["property/a.prb"] = w::BuildingProperty(7, "nothing", "d:/none.gr2");
  // The largest identifier needs a property too. Without one its record would be dropped as
  // unknown, and the row could not tell that from a number read wrongly.
  map.properties["property/b.prb"] = w::BuildingProperty(4294967295u, "nothing either", "d:/none.gr2");
  ASSERT_TRUE(scene_.Install(map));

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both files are written for each row, the one not under test without records. Nothing from
    // the row before can then be read again.
    w::AreaFile objects, sounds;
    sounds.ambience = true;
    (c.ambience ? sounds : objects).records.push_back(c.tokens);
    scene_.dir().write("areamap/000000/AreaData.txt", w::WriteAreaFile(objects));
    scene_.dir().write("areamap/000000/AreaAmbienceData.txt", w::WriteAreaFile(sounds));
    CArea* area = nullptr;
    const std::string log = CapturedLog([&] { area = scene_.Load(map); });
    // Fatal because the checks below take element 0. The log goes into the message, since it names
    // the token that was refused.
    ASSERT_EQ(area->GetObjectDataVector().size(), c.read ? 1u : 0u) << log;
    if (!c.trace.empty()) {
      EXPECT_NE(log.find(c.trace), std::string::npos) << log;
    }
    if (c.read) {
      const CArea::SObjectData& data = area->GetObjectDataVector()[0];
      EXPECT_EQ(data.Position, D3DXVECTOR3(1, 2, 3));
      // The rows that are read use just two identifiers, so comparing the token with "7" is enough
      // to pick the expected number.
      EXPECT_EQ(data.dwCRC, c.tokens[3] == "7" ? 7u : 4294967295u);
      // Exact comparison is fine here and below: the angles are whole numbers, and 12.5, -4 and
      // 0.75 have exact float forms.
      EXPECT_EQ(data.fYaw, c.yaw);
      EXPECT_EQ(data.fPitch, c.pitch);
      EXPECT_EQ(data.fRoll, c.roll);
      EXPECT_EQ(data.fHeightBias, c.bias);
      std::vector<int> portals(std::begin(data.abyPortalID), std::end(data.abyPortalID));
      std::vector<int> expected = c.portals;
      // The row lists only the portals it writes. Padding to eight also checks that the slots
      // without a token are 0.
      expected.resize(8, 0);
      EXPECT_EQ(portals, expected);
      // Each ambience row that is read has range 100, and an object record has no range, so it
      // stays 0.
      EXPECT_EQ(data.dwRange, c.ambience ? 100u : 0u);
      EXPECT_EQ(data.fMaxVolumeAreaPercentage, c.fraction);
      EXPECT_EQ(area->GetObjectInstanceVector()[0]->dwType, 0u) << "the property makes nothing";
    }
    CArea::Delete(area);
  }
}

// The file's frame: its key, the count and the record keys.
TEST_F(AreaLoadTest, TheFileKeysAndTheCountDecideWhichRecordsAreRead) {
  struct Case {
    const char* name;
    w::AreaFile file;
    // The comparison covers the whole list, so a record too many fails as well as one too few.
    std::vector<float> xs;  // the records read, by their x
    std::string trace;
  };
  // The x of a record serves as its mark. All of them carry identifier 7, and equal identifiers
  // keep file order, so the marks come back in the order in which the records were read.
  auto records = [](std::vector<int> xs) {
    w::AreaFile file;
    for (int x : xs) file.records.push_back({std::to_string(x), "0", "0", "7"});
    return file;
  };
  w::AreaFile noKey = records({1});
  noKey.fileKey = false;
  w::AreaFile noCount = records({1});
  noCount.countKey = false;
  w::AreaFile emptyCount = records({1});
  emptyCount.objectCount = "";
  w::AreaFile textCount = records({1});
  textCount.objectCount = "many";
  // Three records under a count of 2: the count is the limit, and the third is left unread.
  w::AreaFile fewer = records({1, 2, 3});
  fewer.objectCount = "2";
  w::AreaFile zero = records({1});
  zero.objectCount = "0";
  w::AreaFile negative = records({1});
  negative.objectCount = "-3";
  w::AreaFile gap = records({1, 2, 3});
  gap.records[1] = {};  // written, but as "Object001" with no tokens
  w::AreaFile lines = records({1, 2});
  lines.blocks = false;
  w::AreaFile huge = records({1, 2});
  // This is the largest signed 32-bit value. Only two records exist, so the load must not reserve
  // memory or trace errors in proportion to the count.
  huge.objectCount = "2147483647";
  w::AreaFile missing = records({1});
  // The file has Object000 and Object002 but no Object001. The expected marks 1 and 5 show that
  // reading goes on past a gap instead of stopping there.
  missing.objectCount = "3";
  missing.extraLines = {"Object002\t5\t0\t0\t7"};
  // The frame errors have their own endings, "ERROR 1" for the file's key and "ERROR 2" for the
  // count, so a row cannot pass on the other's trace. An empty trace means that the log is not
  // looked at.
  const Case kCases[] = {
      {"records as blocks", records({1, 2}), {1, 2}, ""},
      {"records as lines", lines, {1, 2}, ""},
      {"without the file's key",
       noKey,
       {},
       " CArea::__LoadObject File Format areamap\\000000\\AreaData.txt ERROR 1"},
      {"without the count",
       noCount,
       {},
       " CArea::__LoadObject File Format areamap\\000000\\AreaData.txt ERROR 2"},
      {"a count without a value", emptyCount, {}, "ERROR: objectcount has no value"},
      {"a count that is no number", textCount, {}, "ERROR: objectcount many is not a number"},
      {"a count below the records", fewer, {1, 2}, ""},
      {"a count of zero", zero, {}, ""},
      {"a negative count", negative, {}, ""},
      {"a record without tokens", gap, {1, 3}, "object001 has 0 tokens"},
      {"a huge count reads what is there", huge, {1, 2}, ""},
      {"a missing record key is skipped", missing, {1, 5}, ""},
  };
  w::MapBuilder map = FlatAreaMap();
  map.properties["property/a.prb"] = w::BuildingProperty(7, "nothing", "d:/none.gr2");
  ASSERT_TRUE(scene_.Install(map));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the object file is replaced; the ambience file stays as Install wrote it.
    scene_.dir().write("areamap/000000/AreaData.txt", w::WriteAreaFile(c.file));
    CArea* area = nullptr;
    const std::string log = CapturedLog([&] { area = scene_.Load(map); });
    std::vector<float> xs;
    for (const CArea::SObjectData& data : area->GetObjectDataVector()) xs.push_back(data.Position.x);
    EXPECT_EQ(xs, c.xs) << log;
    if (!c.trace.empty()) {
      EXPECT_NE(log.find(c.trace), std::string::npos) << log;
    }
    CArea::Delete(area);
  }

  // A cell folder without area files: both traced, an empty area.
  CArea* area = nullptr;
  const std::string log = CapturedLog([&] {
    area = CArea::New();
    // Load returns true even with neither file there, so a caller cannot tell an empty cell from
    // an absent one by the result. Only the log shows it.
    EXPECT_TRUE(area->Load("nowhere\\000000\\"));
  });
  EXPECT_NE(log.find(" CArea::Load File Load nowhere\\000000\\AreaData.txt ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find(" CArea::Load File Load nowhere\\000000\\AreaAmbienceData.txt ERROR"), std::string::npos)
      << log;
  EXPECT_TRUE(area->GetObjectDataVector().empty());
  CArea::Delete(area);
}

}  // namespace
