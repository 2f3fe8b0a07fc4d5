// Projectiles in a scene with fixed steps: actor doubles and a box in the culling manager's sphere
// tree, a flat terrain, and a table of flights with what each tells its event handler, the bomb
// effects it leaves and where it ends. Then homing, the aim above the target, the attachments'
// placement, and a target destroyed in flight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CullingManager.h"
#include "EffectScene.h"
#include "FlyDoubles.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "writers/FlyingScriptWriter.h"

namespace {

using namespace nerim::test;

constexpr float kPi = 3.1415927f;

float AngleDegrees(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float c = D3DXVec3Dot(&a, &b) / (D3DXVec3Length(&a) * D3DXVec3Length(&b));
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / kPi;
}

class FlyingSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    scene_.world().dir().write("fx/boom.mse", LongEffect());
    scene_.world().dir().write("fx/tail.mse", LongEffect());
    // The clock starts: from here each frame's elapsed time is its step.
    scene_.Step(1);
    CTimer::Instance().Advance();
  }
  void TearDown() override {
    flying_.Destroy();
    CFlyingInstance::DestroySystem();
    CFlyTrace::DestroySystem();
    CFlyingData::DestroySystem();
  }

  // Registers a script with the bomb effect and the changes; returns its id.
  uint32_t Script(const std::map<std::string, std::string>& changes, const std::string& groups = "") {
    std::map<std::string, std::string> keys = {{"BombEffect", "boom.mse"}};
    for (const auto& change : changes) keys[change.first] = change.second;
    const std::string path = "fx/shot" + std::to_string(scripts_++) + ".msf";
    scene_.world().dir().write(path, FlyingScript(keys, groups));
    uint32_t id = 0;
    EXPECT_TRUE(flying_.RegisterFlyingData(path.c_str(), id));
    return id;
  }
  // One frame: the clock moves on by ms, the tree is brought up to date, the projectiles step.
  void Frame(uint32_t ms = 125) {
    scene_.Step(ms);
    CTimer::Instance().Advance();
    culling_.Update();
    flying_.Update();
  }
  // The bomb effects played: effect instances at a point, not attached to a live projectile.
  size_t EffectCount() { return scene_.effects().GetInstanceCount(); }

  EffectScene scene_;
  CCullingManager culling_;
  CFlyingManager flying_;
  RecordingHandler handler_;
  int scripts_ = 0;
};

TEST_F(FlyingSceneTest, FlightsEndWhereTheyShould) {
  // Everything flies down -y from the origin at 4,000 units a second: 500 units a frame of 1/8 s.
  struct Case {
    const char* name;
    std::map<std::string, std::string> script;
    enum { TO_POSITION, TO_TARGET, TO_FAR_TARGET } aim;
    bool owner;     // the projectile's owner stands at the start, in its path
    float terrain;  // NAN: no terrain source
    bool box;       // a box across the path at y -1,600 .. -1,400
    std::vector<std::string> events;
    int frames;  // the frame in which the projectile ended
    int bombs;
    float endY;  // where it ended (the bombs play there)
  };
  const std::map<std::string, std::string> fast = {{"InitialVelocity", "4000"}, {"Range", "100000"}};
  auto with = [&](std::map<std::string, std::string> extra) {
    std::map<std::string, std::string> keys = fast;
    for (auto& e : extra) keys[e.first] = e.second;
    return keys;
  };
  const Case cases[] = {
      {"range 500 at speed 1000: out of range, no bomb",
       {{"InitialVelocity", "1000"}, {"Range", "500"}},
       Case::TO_FAR_TARGET,
       false,
       NAN,
       false,
       {"range"},
       5,
       0,
       -625.0f},
      {"a target passed between two frames is hit",
       fast,
       Case::TO_TARGET,
       false,
       NAN,
       false,
       {"target 7"},
       1,
       1,
       -500.0f},
      {"pierce 1: the target bombs and the next other actor ends it",
       with({{"PierceCount", "1"}, {"HitOnAnotherMonster", "1"}}),
       Case::TO_TARGET,
       false,
       NAN,
       false,
       {"target 7", "another 7 2"},
       3,
       2,
       -1500.0f},
      {"a position target ends it without telling the handler",
       fast,
       Case::TO_POSITION,
       false,
       NAN,
       false,
       {},
       1,
       1,
       -500.0f},
      {"the owner is never hit, the next actor is",
       with({{"HitOnAnotherMonster", "1"}}),
       Case::TO_FAR_TARGET,
       true,
       NAN,
       false,
       {"another 7 2"},
       4,
       1,
       -2000.0f},
      {"terrain above the path",
       with({{"HitOnBackground", "1"}}),
       Case::TO_FAR_TARGET,
       false,
       100.0f,
       false,
       {"background"},
       1,
       1,
       -500.0f},
      {"terrain below the path, a box across it",
       with({{"HitOnBackground", "1"}}),
       Case::TO_FAR_TARGET,
       false,
       -100.0f,
       true,
       {"background"},
       3,
       1,
       -1500.0f},
      {"a box is not scenery to a projectile that ignores it",
       with({{"Range", "1800"}}),
       Case::TO_FAR_TARGET,
       false,
       NAN,
       true,
       {"range"},
       4,
       0,
       -2000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t id = Script(c.script);
    // The target stands 250 down the path when it is aimed at (off the path otherwise), with a
    // collision sphere that reaches 400 around it: the actor test would find it again after it was
    // hit. Another actor stands at 1,250 (1,750 in the owner's case), the owner at the start.
    ActorDouble target(D3DXVECTOR3(c.aim == Case::TO_TARGET ? 0.0f : 5000.0f, -250.0f, 0.0f), 400.0f, 1);
    ActorDouble other(D3DXVECTOR3(0.0f, c.owner ? -1750.0f : -1250.0f, 0.0f), 20.0f, 2);
    ActorDouble owner(D3DXVECTOR3(c.owner ? 0.0f : -5000.0f, 0.0f, 0.0f), 50.0f, 3);
    std::unique_ptr<BoxDouble> box;
    if (c.box)
      box = std::make_unique<BoxDouble>(D3DXVECTOR3(-100.0f, -1600.0f, -100.0f),
                                        D3DXVECTOR3(100.0f, -1400.0f, 100.0f));
    TerrainDouble terrain(std::isnan(c.terrain) ? 0.0f : c.terrain);
    flying_.SetFlyingBackground(std::isnan(c.terrain) ? nullptr : &terrain);
    culling_.Update();

    CFlyTarget aim;
    if (c.aim == Case::TO_POSITION) aim = CFlyTarget(D3DXVECTOR3(0.0f, -250.0f, 0.0f));
    if (c.aim == Case::TO_TARGET) aim = CFlyTarget(static_cast<IFlyTargetableObject*>(&target));
    if (c.aim == Case::TO_FAR_TARGET) aim = CFlyTarget(D3DXVECTOR3(0.0f, -100000.0f, 0.0f));
    handler_.events.clear();
    const size_t effectsBefore = EffectCount();
    CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(id, D3DXVECTOR3(0, 0, 0), aim, true);
    ASSERT_NE(shot, nullptr);
    shot->SetEventHandler(&handler_);
    shot->SetSkillType(7);
    if (c.owner) shot->SetOwner(&owner);

    int frames = 0;
    while (flying_.GetInstanceCount() > 0 && frames < 50) {
      ++frames;
      Frame();
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(handler_.events, c.events);
    EXPECT_EQ(EffectCount() - effectsBefore, static_cast<size_t>(c.bombs));
    EXPECT_EQ(target.damage, c.aim == Case::TO_TARGET ? 1 : 0);
    // The last bomb plays where the projectile ended.
    if (c.bombs > 0) {
      CEffectInstance* bomb = scene_.effects().GetSelectedInstance();
      ASSERT_NE(bomb, nullptr);
      EXPECT_NEAR(bomb->GetGlobalMatrix()._42, c.endY, 0.5f);
    }
    if (!std::isnan(c.terrain)) {
      // The terrain is asked at x and the negated y of the new position.
      ASSERT_FALSE(terrain.asked.empty());
      EXPECT_NEAR(terrain.asked.front().second, 500.0f, 0.5f);
    }
    scene_.effects().DeleteAllInstances();
    flying_.SetFlyingBackground(nullptr);
  }
}

TEST_F(FlyingSceneTest, HomingTurnsAtMostTwiceItsLimitPerStep) {
  struct Case {
    const char* name;
    const char* limit;
    std::vector<float> angles;  // of the heading from +x after each step
  };
  const Case cases[] = {
      {"limit 10 turns 20 a step", "10", {20.0f, 40.0f, 60.0f, 80.0f, 90.0f}},
      {"limit 200 turns straight", "200", {90.0f, 90.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slow, so that the target's direction hardly changes as the projectile moves.
    const uint32_t id = Script({{"InitialVelocity", "8"}, {"HomingFlag", "1"}, {"HomingMaxAngle", c.limit}});
    ActorDouble target(D3DXVECTOR3(100000.0f, 0.0f, 0.0f), 20.0f, 1);
    CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(
        id, D3DXVECTOR3(0, 0, 0), CFlyTarget(static_cast<IFlyTargetableObject*>(&target)), false);
    ASSERT_NE(shot, nullptr);
    EXPECT_NEAR(AngleDegrees(shot->GetVelocity(), D3DXVECTOR3(1, 0, 0)), 0.0f, 0.05f);
    target.MoveTo(D3DXVECTOR3(0.0f, 100000.0f, 0.0f));
    for (float expected : c.angles) {
      Frame();
      EXPECT_NEAR(AngleDegrees(shot->GetVelocity(), D3DXVECTOR3(1, 0, 0)), expected, 0.05f);
      EXPECT_NEAR(D3DXVec3Length(&shot->GetVelocity()), 8.0f, 0.01f);
      // Within the limit's range the flight frame turns with the heading: its -y axis is the
      // velocity's direction. (Beyond 180 the turn is applied in the flight frame instead.)
      if (std::atof(c.limit) <= 180.0f) {
        const D3DXVECTOR3 heading = CFlyingInstance::Rotate(shot->GetRotation(), D3DXVECTOR3(0, -1, 0));
        EXPECT_NEAR(AngleDegrees(heading, shot->GetVelocity()), 0.0f, 0.05f);
      }
    }
    flying_.DeleteAllInstances();
  }
}

TEST_F(FlyingSceneTest, MaintainParallelAimsFiftyAboveTheTarget) {
  for (const char* flag : {"0", "1"}) {
    SCOPED_TRACE(flag);
    const uint32_t id = Script({{"MaintainParallelFlag", flag}});
    ActorDouble target(D3DXVECTOR3(0.0f, -1000.0f, 0.0f), 20.0f, 1);
    CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(
        id, D3DXVECTOR3(0, 0, 0), CFlyTarget(static_cast<IFlyTargetableObject*>(&target)), false);
    ASSERT_NE(shot, nullptr);
    const D3DXVECTOR3 aim(0.0f, -1000.0f, flag[0] == '1' ? 50.0f : 0.0f);
    EXPECT_NEAR(AngleDegrees(shot->GetVelocity(), aim), 0.0f, 0.01f);
    EXPECT_NEAR(D3DXVec3Length(&shot->GetVelocity()), 1000.0f, 0.1f);
    flying_.DeleteAllInstances();
  }
}

TEST_F(FlyingSceneTest, GravityAndAccelerationBendTheFlight) {
  // Acceleration is given in the flight frame: -y is forward.
  const uint32_t id = Script({{"InitialVelocity", "800"}, {"Gravity", "-400"}, {"Acceleration", "0 -800 0"}});
  CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(id, D3DXVECTOR3(0, 0, 0),
                                                                CFlyTarget(D3DXVECTOR3(1000, 0, 0)), false);
  ASSERT_NE(shot, nullptr);
  Frame(250);
  EXPECT_NEAR(shot->GetVelocity().x, 1000.0f, 0.1f);
  EXPECT_NEAR(shot->GetVelocity().z, -100.0f, 0.1f);
  EXPECT_NEAR(shot->GetPosition().x, 250.0f, 0.1f);
  EXPECT_NEAR(shot->GetPosition().z, -25.0f, 0.1f);
  EXPECT_NEAR(shot->GetRemainRange(), 500.0f - std::hypot(250.0f, 25.0f), 0.1f);
}

TEST_F(FlyingSceneTest, AttachmentsArePlacedByFlyTypeAndLeaveWithTheProjectile) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> keys;
    float offset;  // distance from the projectile, across its path
  };
  const Case cases[] = {
      {"fly type 1 at the projectile", {{"FlyType", "1"}, {"Distance", "30"}}, 0.0f},
      {"fly type 2 at a fixed distance", {{"FlyType", "2"}, {"Distance", "30"}}, 30.0f},
      // Half a quarter period in: sin(pi/2 x ...) with period 2 and age 0.5 gives sin(pi/2) = 1.
      {"fly type 3 on a sine wave", {{"FlyType", "3"}, {"Amplitude", "10"}, {"Period", "2"}}, 10.0f},
      {"fly type 3 with period 0 stays put", {{"FlyType", "3"}, {"Amplitude", "10"}, {"Period", "0"}}, 0.0f},
      // t = 0.5 / 0.5 = 1: amplitude x e^-1.
      {"fly type 4 rises and decays",
       {{"FlyType", "4"}, {"Amplitude", "10"}, {"Period", "0.5"}},
       10.0f / std::exp(1.0f)},
      {"fly type 4 with period 0 stays put", {{"FlyType", "4"}, {"Amplitude", "10"}, {"Period", "0"}}, 0.0f},
      {"another fly type is placed as type 1", {{"FlyType", "7"}, {"Distance", "30"}}, 0.0f},
      {"missing keys", {{"FlyType", ""}, {"Period", ""}, {"Roll", ""}, {"Amplitude", ""}}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> keys = c.keys;
    keys["AttachFile"] = "tail.mse";
    keys["TailLength"] = "1";
    const uint32_t id =
        Script({{"Range", "100000"}},
               AttachDataGroup(keys) + AttachDataGroup({{"Type", "2"}, {"AttachFile", "tail.mse"}}));
    const size_t effectsBefore = EffectCount();
    CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(
        id, D3DXVECTOR3(0, 0, 0), CFlyTarget(D3DXVECTOR3(0, -100000, 0)), false);
    ASSERT_NE(shot, nullptr);
    // Only the effect attachment (type 1) is made, with its trail.
    ASSERT_EQ(shot->GetAttachEffects().size(), 1u);
    EXPECT_EQ(EffectCount() - effectsBefore, 1u);
    const CFlyingInstance::TAttachEffectInstance attached = shot->GetAttachEffects().front();
    ASSERT_NE(attached.pFlyTrace, nullptr);
    Frame(500);
    CEffectInstance* effect = scene_.effects().GetInstance(attached.dwEffectInstanceIndex);
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX& m = effect->GetGlobalMatrix();
    const D3DXVECTOR3 at(m._41, m._42, m._43);
    const D3DXVECTOR3 offset = at - shot->GetPosition();
    EXPECT_NEAR(D3DXVec3Length(&offset), c.offset, 0.01f);
    EXPECT_NEAR(D3DXVec3Dot(&offset, &shot->GetVelocity()), 0.0f, 0.01f);
    // The trail records the same point, once at launch and once a step.
    ASSERT_EQ(attached.pFlyTrace->GetPositions().size(), 2u);
    const D3DXVECTOR3 recorded = attached.pFlyTrace->GetPositions().front().second;
    EXPECT_NEAR(recorded.x, at.x, 0.01f);
    EXPECT_NEAR(recorded.y, at.y, 0.01f);
    EXPECT_NEAR(recorded.z, at.z, 0.01f);
    flying_.DeleteAllInstances();
    EXPECT_EQ(EffectCount(), effectsBefore);
  }
}

TEST_F(FlyingSceneTest, ATargetDestroyedInFlightLeavesItsLastPosition) {
  const uint32_t id = Script({{"InitialVelocity", "1000"}, {"HomingFlag", "1"}, {"HomingMaxAngle", "200"}});
  auto target = std::make_unique<ActorDouble>(D3DXVECTOR3(0.0f, -300.0f, 0.0f), 20.0f, 1);
  CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(
      id, D3DXVECTOR3(0, 0, 0), CFlyTarget(static_cast<IFlyTargetableObject*>(target.get())), true);
  ASSERT_NE(shot, nullptr);
  shot->SetEventHandler(&handler_);
  Frame();
  target->MoveTo(D3DXVECTOR3(0.0f, -200.0f, 0.0f));
  target.reset();
  // The projectile now flies at a position: it is no object target any more, and it ends there,
  // without telling the handler of a target hit.
  EXPECT_TRUE(shot->GetFlyTarget().IsPosition());
  EXPECT_EQ(shot->GetFlyTarget().GetFlyTarget(), nullptr);
  const size_t effectsBefore = EffectCount();
  Frame();
  EXPECT_EQ(flying_.GetInstanceCount(), 0u);
  EXPECT_TRUE(handler_.events.empty());
  EXPECT_EQ(EffectCount() - effectsBefore, 1u);
}

}  // namespace
