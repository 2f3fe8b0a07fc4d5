// The records race and motion files share: attack data, a motion's hit windows, collision spheres and
// attaching data, read from the group/key format, and the two writers for tools.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "EffectData.h"
#include "RaceDataRecords.h"
#include "writers/EffectScriptWriter.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

class RaceDataRecordsTest : public ::testing::Test {
 protected:
  ActorWorld world_;
};

std::string Keys(const ScriptKeys& keys, const std::map<std::string, std::string>& changes = {}) {
  // The group's keys at the top of a file.
  std::string text = GroupText("g", keys, changes);
  return text.substr(text.find("{\n") + 2, text.rfind('}') - text.find("{\n") - 2);
}

TEST_F(RaceDataRecordsTest, AttackDataRequiresItsFourTimesAndForces) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    bool loads;
    NRaceData::SAttackData expected;  // fields a failure did not reach keep -1
  };
  const Case kCases[] = {
      {"complete", {}, true, {1, 2, 0.5f, 40.0f, 0.25f, 3}},
      {"without attack type and hit limit",
       {{"AttackType", ""}, {"HitLimitCount", ""}},
       true,
       {0, 2, 0.5f, 40.0f, 0.25f, 0}},
      {"without hitting type", {{"HittingType", ""}}, false, {1, -1, -1, -1, -1, -1}},
      {"without stiffen time", {{"StiffenTime", ""}}, false, {1, 2, -1, -1, -1, -1}},
      {"without invisible time", {{"InvisibleTime", ""}}, false, {1, 2, -1, -1, 0.25f, -1}},
      {"without external force", {{"ExternalForce", ""}}, false, {1, 2, 0.5f, -1, 0.25f, -1}},
      {"a force that is no number", {{"ExternalForce", "strong"}}, false, {1, 2, 0.5f, 0, 0.25f, -1}},
      // A number that is not finite counts as missing: a hit would hold both actors' clocks for ever.
      {"a stiffen time of nan", {{"StiffenTime", "nan"}}, false, {1, 2, -1, -1, -1, -1}},
      {"an invisible time of inf", {{"InvisibleTime", "inf"}}, false, {1, 2, -1, -1, 0.25f, -1}},
      {"a force beyond a float", {{"ExternalForce", "1e39"}}, false, {1, 2, 0.5f, -1, 0.25f, -1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loader = Parse(world_, Keys(AttackDataKeys(), c.changes));
    NRaceData::SAttackData data{-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(NRaceData::LoadAttackData(*loader, &data), c.loads);
    EXPECT_EQ(data.iAttackType, c.expected.iAttackType);
    EXPECT_EQ(data.iHittingType, c.expected.iHittingType);
    EXPECT_EQ(data.fInvisibleTime, c.expected.fInvisibleTime);
    EXPECT_EQ(data.fStiffenTime, c.expected.fStiffenTime);
    EXPECT_EQ(data.iHitLimitCount, c.expected.iHitLimitCount);
    if (c.expected.fExternalForce >= 0) {
      EXPECT_EQ(data.fExternalForce, c.expected.fExternalForce);
    }
  }
}

TEST_F(RaceDataRecordsTest, MotionAttackDataAndItsHitWindows) {
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    int motionType;
    size_t windows;
  };
  const std::string hit = GroupText("HitData00", HitDataKeys());
  const std::string second = GroupText("Second", HitDataKeys(), {{"AttackingStartTime", "0.7"}});
  const Case kCases[] = {
      {"motion type", Keys(AttackingDataKeys()) + hit, true, 4, 1},
      {"attacking type in its place",
       Keys(AttackingDataKeys(), {{"MotionType", ""}, {"AttackingType", "2"}}) + hit, true, 2, 1},
      {"neither", Keys(AttackingDataKeys(), {{"MotionType", ""}}) + hit, false, 0, 0},
      {"no attack data", Keys(AttackingDataKeys(), {{"HittingType", ""}}) + hit, false, 0, 0},
      {"no windows", Keys(AttackingDataKeys(), {{"HitDataCount", "0"}}) + hit, true, 4, 0},
      // Children by position, whatever their names.
      {"two windows", Keys(AttackingDataKeys(), {{"HitDataCount", "2"}}) + hit + second, true, 4, 2},
      {"a window short", Keys(AttackingDataKeys(), {{"HitDataCount", "2"}}) + hit, false, 4, 0},
      {"a window without its end",
       Keys(AttackingDataKeys(), {{"HitDataCount", "1"}}) +
           GroupText("HitData00", HitDataKeys(), {{"AttackingEndTime", ""}}),
       false, 4, 1},
      {"four billion windows", Keys(AttackingDataKeys(), {{"HitDataCount", "4000000000"}}) + hit, false, 4,
       0},
      // Without a count the group itself is the window.
      {"the group as its window", Keys(AttackingDataKeys(), {{"HitDataCount", ""}}) + Keys(HitDataKeys()),
       true, 4, 1},
      {"no count, no window", Keys(AttackingDataKeys(), {{"HitDataCount", ""}}), false, 4, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loader = Parse(world_, c.text);
    NRaceData::SMotionAttackData data;
    EXPECT_EQ(NRaceData::LoadMotionAttackData(*loader, &data), c.loads);
    if (c.loads) {
      EXPECT_EQ(data.iMotionType, c.motionType);
    }
    EXPECT_EQ(data.HitDataContainer.size(), c.windows);
  }

  // The second window of "two windows" is the child named "Second".
  auto loader = Parse(world_, Keys(AttackingDataKeys(), {{"HitDataCount", "2"}}) + hit + second);
  NRaceData::SMotionAttackData data;
  ASSERT_TRUE(NRaceData::LoadMotionAttackData(*loader, &data));
  EXPECT_EQ(data.HitDataContainer[1].fAttackStartTime, 0.7f);
  EXPECT_EQ(data.HitDataContainer[0].strBoneName, "equip_right");
  EXPECT_EQ(data.HitDataContainer[0].fWeaponLength, 80.0f);
}

TEST_F(RaceDataRecordsTest, HitPositionsComeInGroupsOfSeven) {
  struct Position {
    float time;
    D3DXVECTOR3 last, now;
  };
  struct Case {
    const char* name;
    std::string tokens;
    std::vector<Position> positions;
  };
  const Case kCases[] = {
      {"two groups",
       "0.3 1 2 3 4 5 6 0.4 7 8 9 10 11 12",
       {{0.3f, {1, 2, 3}, {4, 5, 6}}, {0.4f, {7, 8, 9}, {10, 11, 12}}}},
      {"ten tokens: the last three ignored", "0.3 1 2 3 4 5 6 0.4 7 8", {{0.3f, {1, 2, 3}, {4, 5, 6}}}},
      {"an equal time replaces", "0.3 1 2 3 4 5 6 0.3 7 8 9 10 11 12", {{0.3f, {7, 8, 9}, {10, 11, 12}}}},
      {"numbers read leniently", "0.5 1x a 3 4 5 6", {{0.5f, {1, 0, 3}, {4, 5, 6}}}},
      // Not finite reads as no number: a NaN key would break the map's order.
      {"nan, inf and beyond a float as 0",
       "nan 1 2 3 4 5 6 0.4 inf 8 -1e39 10 11 12",
       {{0.0f, {1, 2, 3}, {4, 5, 6}}, {0.4f, {0, 8, 0}, {10, 11, 12}}}},
      {"none", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loader = Parse(world_, Keys(HitDataKeys(), {{"HitPosition", c.tokens}}));
    NRaceData::SHitData hit;
    hit.mapHitPosition[9.0f] = {};
    ASSERT_TRUE(hit.Load(*loader));
    ASSERT_EQ(hit.mapHitPosition.size(), c.positions.size());
    for (const Position& p : c.positions) {
      ASSERT_TRUE(hit.mapHitPosition.count(p.time));
      const CDynamicSphereInstance& sphere = hit.mapHitPosition[p.time];
      EXPECT_EQ(sphere.v3LastPosition, p.last);
      EXPECT_EQ(sphere.v3Position, p.now);
      EXPECT_EQ(sphere.fRadius, 0.0f);
    }
  }
  // The two times are required; bone and length are not.
  for (const char* key : {"AttackingStartTime", "AttackingEndTime"}) {
    auto loader = Parse(world_, Keys(HitDataKeys(), {{key, ""}}));
    NRaceData::SHitData hit;
    EXPECT_FALSE(hit.Load(*loader)) << key;
  }
  auto loader = Parse(world_, Keys(HitDataKeys(), {{"AttackingBone", ""}, {"WeaponLength", ""}}));
  NRaceData::SHitData hit;
  hit.strBoneName = "old";
  hit.fWeaponLength = 9;
  ASSERT_TRUE(hit.Load(*loader));
  EXPECT_EQ(hit.strBoneName, "");
  EXPECT_EQ(hit.fWeaponLength, 0.0f);
}

TEST_F(RaceDataRecordsTest, CollisionSpheres) {
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    size_t spheres;
  };
  const Case kCases[] = {
      {"two spheres", CollisionText(2), true, 2},
      {"none", CollisionText(0), true, 0},
      {"without a type", CollisionText(1, {{"CollisionType", ""}}), false, 0},
      {"without a count", CollisionText(1, {{"SphereDataCount", ""}}), false, 0},
      {"a sphere short", CollisionText(1, {{"SphereDataCount", "2"}}), false, 0},
      {"four billion spheres", CollisionText(1, {{"SphereDataCount", "4000000000"}}), false, 0},
      {"a sphere without its radius",
       "CollisionType 2\nSphereDataCount 1\n" + GroupText("SphereData00", {{"Position", "0 0 1"}}), false, 1},
      {"a position of two numbers",
       "CollisionType 2\nSphereDataCount 1\n" +
           GroupText("SphereData00", {{"Radius", "3"}, {"Position", "0 1"}}),
       false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loader = Parse(world_, c.text);
    NRaceData::SCollisionData data;
    EXPECT_EQ(NRaceData::LoadCollisionData(*loader, &data), c.loads);
    EXPECT_EQ(data.SphereDataVector.size(), c.spheres);
  }
  auto loader = Parse(world_, CollisionText(2));
  NRaceData::SCollisionData data;
  ASSERT_TRUE(NRaceData::LoadCollisionData(*loader, &data));
  EXPECT_EQ(data.iCollisionType, 2);
  EXPECT_EQ(data.SphereDataVector[1].GetAttribute().fRadius, 30.0f);
  EXPECT_EQ(data.SphereDataVector[1].GetAttribute().v3Position, D3DXVECTOR3(0, 1, 90));
}

TEST_F(RaceDataRecordsTest, AttachingDataByType) {
  world_.Write("d:/tolv work/effect/pc/aura.mse", "BoundingSphereRadius 0\n" + ParticleGroup());
  auto loader = Parse(world_, AttachingDataGroup({1, 2, 3, 4}));
  ASSERT_TRUE(loader->SelectChildNode("attachingdata"));
  NRaceData::TAttachingDataVector attachings;
  ASSERT_TRUE(NRaceData::LoadAttachingData(*loader, &attachings));
  ASSERT_EQ(attachings.size(), 4u);

  EXPECT_EQ(attachings[0].dwType, 1u);
  EXPECT_TRUE(attachings[0].isAttaching);
  EXPECT_EQ(attachings[0].strAttachingBoneName, "Bip01 Spine");
  ASSERT_NE(attachings[0].pCollisionData, nullptr);
  EXPECT_EQ(attachings[0].pCollisionData->SphereDataVector.size(), 1u);
  EXPECT_EQ(attachings[0].pEffectData, nullptr);

  ASSERT_NE(attachings[1].pEffectData, nullptr);
  EXPECT_EQ(attachings[1].pEffectData->strFileName, "d:/tolv work/effect/pc/aura.mse");
  EXPECT_EQ(attachings[1].pEffectData->v3Rotation, D3DXVECTOR3(0, 90, 0));
  CEffectData* effect = nullptr;
  EXPECT_TRUE(
      world_.effects().GetEffectData(CEffectManager::GetEffectID("d:/tolv work/effect/pc/aura.mse"), &effect))
      << "the attached effect is registered";

  ASSERT_NE(attachings[2].pObjectData, nullptr);
  EXPECT_EQ(attachings[2].pObjectData->strFileName, "d:/tolv work/object/lamp.msm");

  // A type outside the three takes no record.
  EXPECT_EQ(attachings[3].pCollisionData, nullptr);
  EXPECT_EQ(attachings[3].pEffectData, nullptr);
  EXPECT_EQ(attachings[3].pObjectData, nullptr);

  // Reading again gives new records; the former ones stay readable for whoever kept them.
  const NRaceData::SCollisionData* kept = attachings[0].pCollisionData;
  loader->SelectRootNode();
  ASSERT_TRUE(loader->SelectChildNode("attachingdata"));
  ASSERT_TRUE(NRaceData::LoadAttachingData(*loader, &attachings));
  EXPECT_NE(attachings[0].pCollisionData, kept);
  EXPECT_EQ(kept->SphereDataVector.size(), 1u);
}

TEST_F(RaceDataRecordsTest, AttachingDataFaults) {
  struct Case {
    const char* name;
    std::string group;
  };
  const std::string child = GroupText("AttachingData00", {{"AttachingDataType", "3"},
                                                          {"isAttaching", "1"},
                                                          {"AttachingModelIndex", "0"},
                                                          {"AttachingBoneName", "b"},
                                                          {"ObjectScriptName", "o.msm"}});
  auto without = [&](const char* key) {
    return GroupText("AttachingData", {{"AttachingDataCount", "1"}}, {},
                     GroupText("AttachingData00",
                               {{"AttachingDataType", "3"},
                                {"isAttaching", "1"},
                                {"AttachingModelIndex", "0"},
                                {"AttachingBoneName", "b"},
                                {"ObjectScriptName", "o.msm"}},
                               {{key, ""}}));
  };
  const Case kCases[] = {
      {"without a count", GroupText("AttachingData", {}, {}, child)},
      {"four billion records", AttachingDataGroup({3}, "4000000000")},
      {"a record short", AttachingDataGroup({3}, "2")},
      {"without a type", without("AttachingDataType")},
      {"without the attaching flag", without("isAttaching")},
      {"without the model index", without("AttachingModelIndex")},
      {"without the bone", without("AttachingBoneName")},
      {"an object without its script", without("ObjectScriptName")},
      {"an effect without its script", GroupText("AttachingData", {{"AttachingDataCount", "1"}}, {},
                                                 GroupText("AttachingData00", {{"AttachingDataType", "2"},
                                                                               {"isAttaching", "1"},
                                                                               {"AttachingModelIndex", "0"},
                                                                               {"AttachingBoneName", "b"}}))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loader = Parse(world_, c.group);
    ASSERT_TRUE(loader->SelectChildNode("attachingdata"));
    NRaceData::TAttachingDataVector attachings;
    EXPECT_FALSE(NRaceData::LoadAttachingData(*loader, &attachings));
    EXPECT_LE(attachings.size(), 1u) << "nothing sized by a count the children cannot hold";
  }
  // An effect without its position or rotation has zero vectors.
  world_.Write("fx.mse", "BoundingSphereRadius 0\n" + ParticleGroup());
  auto loader = Parse(world_, "EffectScriptName fx.mse\n");
  NRaceData::SAttachingEffectData effect;
  effect.v3Position = effect.v3Rotation = D3DXVECTOR3(1, 2, 3);
  ASSERT_TRUE(NRaceData::LoadEffectData(*loader, &effect));
  EXPECT_EQ(effect.v3Position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(effect.v3Rotation, D3DXVECTOR3(0, 0, 0));
}

TEST_F(RaceDataRecordsTest, WritersFixTheirColumns) {
  NRaceData::SAttackData attack{1, 2, 0.5f, 40.0f, 0.25f, 3};
  EXPECT_EQ(Written([&](FILE* f) { NRaceData::SaveAttackData(f, 1, attack); }),
            "\tAttackType           1\n"
            "\tHittingType          2\n"
            "\tStiffenTime          0.250000\n"
            "\tInvisibleTime        0.500000\n"
            "\tExternalForce        40.000000\n"
            "\tHitLimitCount        3\n");

  NRaceData::SCollisionData collision;
  collision.iCollisionType = 2;
  collision.SphereDataVector.resize(1);
  collision.SphereDataVector[0].GetAttribute().fRadius = 12.5f;
  collision.SphereDataVector[0].GetAttribute().v3Position = D3DXVECTOR3(1, 2, 3);
  EXPECT_EQ(Written([&](FILE* f) { NRaceData::SaveCollisionData(f, 0, collision); }),
            "CollisionType        2\n"
            "\n"
            "SphereDataCount      1\n"
            "Group SphereData00\n"
            "{\n"
            "\tRadius           12.500000\n"
            "\tPosition         1.000000 2.000000 3.000000\n"
            "}\n");
}

TEST_F(RaceDataRecordsTest, WrittenRecordsReadBackTheSame) {
  NRaceData::SAttackData attack{7, 3, 1.25f, -20.5f, 0.75f, 9};
  NRaceData::SCollisionData collision;
  collision.iCollisionType = 1;
  collision.SphereDataVector.resize(3);
  for (int i = 0; i < 3; ++i) {
    collision.SphereDataVector[i].GetAttribute().fRadius = 10.0f + i;
    collision.SphereDataVector[i].GetAttribute().v3Position = D3DXVECTOR3(i, -i, 0.5f * i);
  }
  const std::string text = Written([&](FILE* f) {
    NRaceData::SaveAttackData(f, 2, attack);
    NRaceData::SaveCollisionData(f, 2, collision);
  });
  auto loader = Parse(world_, text);
  NRaceData::SAttackData attackRead;
  NRaceData::SCollisionData collisionRead;
  ASSERT_TRUE(NRaceData::LoadAttackData(*loader, &attackRead));
  ASSERT_TRUE(NRaceData::LoadCollisionData(*loader, &collisionRead));
  EXPECT_EQ(attackRead.iAttackType, 7);
  EXPECT_EQ(attackRead.iHittingType, 3);
  EXPECT_EQ(attackRead.fInvisibleTime, 1.25f);
  EXPECT_EQ(attackRead.fExternalForce, -20.5f);
  EXPECT_EQ(attackRead.fStiffenTime, 0.75f);
  EXPECT_EQ(attackRead.iHitLimitCount, 9);
  EXPECT_EQ(collisionRead.iCollisionType, 1);
  ASSERT_EQ(collisionRead.SphereDataVector.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(collisionRead.SphereDataVector[i].GetAttribute().fRadius, 10.0f + i);
    EXPECT_EQ(collisionRead.SphereDataVector[i].GetAttribute().v3Position, D3DXVECTOR3(i, -i, 0.5f * i));
  }
}

}  // namespace
