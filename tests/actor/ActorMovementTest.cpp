// Turning and moving: the angle functions as the game has them (their cases and a sweep), the ease-out
// and the push physics step by step, the server's pushes with their probes and knock-down, rotation
// blending on its curve, walking by root motion along the advancing rotation, and riding a horse.
#include <gtest/gtest.h>

#include <cmath>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "AngleHelpers.h"
#include "PhysicsObject.h"

namespace nerim::test::actor_movement_test {

TEST(ActorAnglesTest, TheirCasesAsTheGameHasThem) {
  const struct {
    float x, y, degrees;
  } kDirections[] = {{0, -10, 0}, {10, 0, 90}, {0, 10, 180}, {-10, 0, 270}, {10, -10, 45}, {-10, -10, 315}};
  for (const auto& d : kDirections) {
    SCOPED_TRACE(::testing::Message() << d.x << "," << d.y);
    EXPECT_NEAR(GetDegreeFromPosition2(0, 0, d.x, d.y), d.degrees, 1e-3);
  }
  // The offsets are floored: 0.5 to the right of the start counts as no offset at all.
  EXPECT_NEAR(GetDegreeFromPosition2(0.2f, 0, 0.7f, -10), 0, 1e-3);

  const struct {
    float from, to, t, result;
  } kTurns[] = {{350, 10, 0.5f, 360}, {10, 350, 0.5f, 360}, {0, 90, 0.5f, 45}, {90, 0, 0.5f, 45},
                {10, 200, 0.5f, 285}, {200, 10, 0.5f, 285}, {350, 10, 1, 370}, {10, 350, 1, 350}};
  for (const auto& c : kTurns) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " at " << c.t);
    EXPECT_NEAR(GetInterpolatedRotation(c.from, c.to, c.t), c.result, 1e-3);
  }

  const struct {
    float a, b, difference;
    int direction;
  } kPairs[] = {{10, 350, 20, DEGREE_DIRECTION_RIGHT},
                {350, 10, 20, DEGREE_DIRECTION_LEFT},
                {90, 0, 90, DEGREE_DIRECTION_RIGHT},
                {0, 90, 90, DEGREE_DIRECTION_LEFT},
                {90, 90, 0, DEGREE_DIRECTION_LEFT},
                {270, 270, 0, DEGREE_DIRECTION_RIGHT},
                {200, 100, 100, DEGREE_DIRECTION_RIGHT},
                {-30, 30, 60, DEGREE_DIRECTION_LEFT},
                // Beyond 0..360 nothing is wrapped.
                {400, 10, -30, DEGREE_DIRECTION_LEFT}};
  for (const auto& c : kPairs) {
    SCOPED_TRACE(::testing::Message() << c.a << " and " << c.b);
    EXPECT_NEAR(GetDegreeDifference(c.a, c.b), c.difference, 1e-4);
    EXPECT_EQ(GetRotatingDirection(c.a, c.b), c.direction);
  }
  EXPECT_FLOAT_EQ(CameraRotationToCharacterRotation(180), 0);
  EXPECT_FLOAT_EQ(CameraRotationToCharacterRotation(0), 180);
  EXPECT_FLOAT_EQ(CameraRotationToCharacterRotation(600), -60);
  EXPECT_FLOAT_EQ(GetLinearInterpolation(2, 6, 0.25f), 3);
}

TEST(ActorAnglesTest, ASweepOfAnglesTurnsTheShortWay) {
  for (float a = 0; a < 360; a += 7.5f)
    for (float b = 0; b < 360; b += 7.5f) {
      SCOPED_TRACE(::testing::Message() << a << " and " << b);
      const float gap = std::fabs(a - b), circular = std::min(gap, 360 - gap);
      EXPECT_NEAR(GetDegreeDifference(a, b), circular, 1e-3);
      // From a to b, each perhaps a turn off, no more than half a turn apart.
      const float here = GetInterpolatedRotation(a, b, 0), there = GetInterpolatedRotation(a, b, 1);
      EXPECT_NEAR(std::fmod(here + 720, 360), a, 1e-3);
      EXPECT_NEAR(std::fmod(there + 720, 360), b, 1e-3);
      EXPECT_LE(std::fabs(there - here), 180.001f);
      if (circular != 0 && circular != 180) {
        // Right turns lower the angle.
        const bool lower = std::fmod(a - b + 360, 360) < 180;
        EXPECT_EQ(GetRotatingDirection(a, b), lower ? DEGREE_DIRECTION_RIGHT : DEGREE_DIRECTION_LEFT);
      }
    }
}

TEST(ActorPhysicsTest, TheEaseOutSlowsDownAndZeroesWhenTimeRunsOut) {
  CEaseOutInterpolation ease;
  EXPECT_FALSE(ease.isPlaying());
  ASSERT_TRUE(ease.Setup(0, 100, 2));
  ease.Interpolate(1);
  EXPECT_FLOAT_EQ(ease.GetChangingValue(), 50);  // speed 100, acceleration -50
  ease.Interpolate(1);
  EXPECT_FLOAT_EQ(ease.GetChangingValue(), 0);
  EXPECT_FLOAT_EQ(ease.GetValue(), 0);
  EXPECT_FALSE(ease.isPlaying());

  // In small steps the changes add up to the distance.
  ease.Setup(10, -20, 0.5f);
  float total = 0;
  while (ease.isPlaying()) {
    ease.Interpolate(0.001f);
    total += ease.GetChangingValue();
  }
  EXPECT_NEAR(total, -30, 0.1);

  // A duration of no length becomes a hundredth of a second.
  for (float duration : {0.0f, 1e-8f, -1e-8f}) {
    SCOPED_TRACE(duration);
    ease.Setup(0, 1, duration);
    ease.Interpolate(0.0099f);
    EXPECT_TRUE(ease.isPlaying());
    ease.Interpolate(0.0002f);
    EXPECT_FALSE(ease.isPlaying());
  }
}

class ActorPhysicsObjectTest : public ::testing::Test {
 protected:
  PhysicsWorldDouble world_;
  ObjectManagerDouble objects_;
  ActorProbe owner_;
};

TEST_F(ActorPhysicsObjectTest, APushIsSteppedAgainstFrictionAndEasedOutOverTwoSeconds) {
  const struct {
    float force;
    D3DXVECTOR3 direction, displacement;
  } kCases[] = {
      // 0.6 and 0.3 a step, then still.
      {0.9f, {1, 0, 0}, {0.9f, 0, 0}},
      {0.9f, {0, -1, 0}, {0, -0.9f, 0}},
      // Forty does not come to rest in a hundred steps: 40 - 0.3 k for k = 1..100.
      {40.0f, {1, 0, 0}, {2485, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.force << " along " << c.direction.x << "," << c.direction.y);
    CPhysicsObject physics;
    physics.SetActorInstance(&owner_);
    objects_.adjusted.clear();
    physics.SetDirection(c.direction);
    physics.IncreaseExternalForce(D3DXVECTOR3(0, 0, 0), c.force);
    D3DXVECTOR3 last;
    physics.GetLastPosition(&last);
    EXPECT_NEAR(last.x, c.displacement.x, 0.05);
    EXPECT_NEAR(last.y, c.displacement.y, 0.05);
    EXPECT_EQ(objects_.adjusted, std::vector<CActorInstance*>{&owner_});
    // Two seconds of frames carry it all, then it is over.
    float x = 0, y = 0;
    for (int frame = 0; frame < 125 && physics.isBlending(); ++frame) {
      physics.Update(0.016f);
      x += physics.GetXMovement();
      y += physics.GetYMovement();
    }
    EXPECT_FALSE(physics.isBlending());
    EXPECT_NEAR(x, c.displacement.x, std::fabs(c.displacement.x) * 0.02 + 0.05);
    EXPECT_NEAR(y, c.displacement.y, std::fabs(c.displacement.y) * 0.02 + 0.05);
  }
}

TEST_F(ActorPhysicsObjectTest, ABlockedPointOnTheWayCancelsThePush) {
  CPhysicsObject physics;
  physics.SetActorInstance(&owner_);
  world_.blocked = {D3DXVECTOR3(100.6f, 0, 0)};
  physics.SetDirection(D3DXVECTOR3(1, 0, 0));
  physics.IncreaseExternalForce(D3DXVECTOR3(100, 0, 0), 0.9f);
  EXPECT_FALSE(physics.isBlending());
  EXPECT_FLOAT_EQ(physics.GetMass(), 1.0f);
  EXPECT_FLOAT_EQ(physics.GetFriction(), 0.3f);
  EXPECT_EQ(physics.GetDirection(), D3DXVECTOR3(0, 0, 0));
  D3DXVECTOR3 last;
  physics.GetLastPosition(&last);
  EXPECT_EQ(last, D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(objects_.adjusted.empty());
  ASSERT_EQ(world_.asked.size(), 1u);
  EXPECT_NEAR(world_.asked[0].x, 100.6f, 1e-4);
}

class ActorMovementTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    AddRace(kHero);
  }
  static D3DXVECTOR3 Position(CActorInstance& actor) {
    D3DXVECTOR3 p;
    actor.GetPixelPosition(&p);
    return p;
  }
};

TEST_F(ActorMovementTest, ServerPushesProbeTheWayAndKnockDownBeyond150Units) {
  ActorProbe* actor = NewActor(kHero);
  // Without a physics world nothing happens.
  actor->TEMP_Push(151, 0);
  EXPECT_FALSE(actor->IsPushing());

  PhysicsWorldDouble world;
  const struct {
    const char* name;
    D3DXVECTOR3 from;
    int x, y;
    bool blocked, resist, pushed, knockedDown;
  } kCases[] = {
      {"blocked at 40 %", {0, 0, 0}, 100, 0, true, false, false, false},
      {"150.9 units", {0.1f, 0, 0}, 151, 0, false, false, true, false},
      {"151 units", {0, 0, 0}, 151, 0, false, false, true, true},
      {"151 units upwards on the map", {0, 0, 0}, 0, 151, false, false, true, true},
      {"resisting falls", {0, 0, 0}, 400, 0, false, true, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    actor->ResetBlendingPosition();
    actor->SetLoopMotion(MOTION_WAIT);
    actor->SetPixelPosition(c.from);
    actor->SetResistFallen(c.resist);
    world.blocked.clear();
    if (c.blocked) world.blocked.push_back(D3DXVECTOR3(40, 0, 0));
    world.asked.clear();
    actor->TEMP_Push(c.x, c.y);
    EXPECT_EQ(actor->IsPushing(), c.pushed);
    const WORD index = GetMotionIndexOfKey(actor->GetCurrentMotionNode().dwMotionKey);
    EXPECT_EQ(index, c.knockedDown ? MOTION_DAMAGE_FLYING : MOTION_WAIT);
    EXPECT_EQ(actor->GetReservedMotions().size(), c.knockedDown ? 1u : 0u);
    if (c.knockedDown)
      EXPECT_EQ(GetMotionIndexOfKey(actor->GetReservedMotions()[0].dwMotionKey), MOTION_STAND_UP);
    if (!c.pushed) {
      // The probes went as far as the blocked one: 0 to 40 % of the way.
      EXPECT_EQ(world.asked.size(), 41u);
      continue;
    }
    EXPECT_EQ(world.asked.size(), 100u);
    // The push ends at the server's point (y negated), reported in server axes.
    const D3DXVECTOR3& last = actor->NEW_GetLastPixelPositionRef();
    EXPECT_NEAR(last.x, static_cast<float>(c.x), 1e-3);
    EXPECT_NEAR(last.y, static_cast<float>(c.y), 1e-3);
  }
}

TEST_F(ActorMovementTest, ThePushSlidesTheActorThereInASecond) {
  PhysicsWorldDouble world;
  ActorProbe* actor = NewActor(kHero);
  actor->SetResistFallen(true);
  actor->TEMP_Push(120, 50);
  driver_->RunFor(1.1f);
  EXPECT_FALSE(actor->IsPushing());
  const D3DXVECTOR3 p = Position(*actor);
  // The frames' steps sum the ease-out a little short of the whole way.
  EXPECT_NEAR(p.x, 120, 3.0);
  EXPECT_NEAR(p.y, -50, 1.5);
}

TEST_F(ActorMovementTest, RotationBlendsAlongItsCurveAndSetsTheAdvancingRotation) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetRotation(350);
  driver_->Frame();
  const float start = actor->GetLocalTime();
  actor->BlendRotation(30, 0.3f);
  for (int frame = 0; frame < 25; ++frame) {
    const float now = actor->GetLocalTime();  // what this frame's rotation step reads
    driver_->Frame();
    SCOPED_TRACE(::testing::Message() << "at " << now - start);
    const float expected =
        now < start + 0.3f ? GetInterpolatedRotation(350, 30, (now - start) / 0.3f) : 30.0f;
    EXPECT_NEAR(actor->GetRotation(), expected, 1e-3);
    if (now < start + 0.3f) EXPECT_NEAR(actor->GetAdvancingRotation(), expected, 1e-3);
    // The scene object turns with it.
    EXPECT_NEAR(actor->GetRoll(), actor->GetRotation(), 1e-3);
  }
  // Tilts go to the scene object's other two angles.
  actor->SetXYRotation(5, 10);
  driver_->Frame();
  EXPECT_FLOAT_EQ(actor->GetYaw(), 5);
  EXPECT_FLOAT_EQ(actor->GetPitch(), 10);
  // Looking at a point turns towards it over 0.3 s.
  actor->SetXYRotation(0, 0);
  actor->LookAt(0, 100);
  driver_->RunFor(0.4f);
  EXPECT_NEAR(actor->GetRotation(), 180, 1e-3);
}

TEST_F(ActorMovementTest, RootMotionCarriesTheActorAlongItsAdvancingRotation) {
  const struct {
    float rotation;
    bool walk;
    float speed, dx, dy;
  } kCases[] = {{90, false, 300, 1, 0}, {0, true, 150, 0, -1}, {225, false, 300, -0.70710678f, 0.70710678f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.rotation << (c.walk ? " walking" : " running"));
    ActorProbe* actor = NewActor(kHero);
    actor->SetRotation(c.rotation);
    actor->SetAdvancingRotation(c.rotation);
    if (c.walk) actor->SetWalkMode();
    actor->Move();
    const float start = actor->GetLocalTime();
    driver_->RunFor(1.0f);
    const float seconds = actor->GetLocalTime() - start;
    const D3DXVECTOR3 p = Position(*actor);
    // rate x time along the direction; the first frame blends in and the frame average lags a little.
    EXPECT_NEAR(p.x, c.speed * seconds * c.dx, c.speed * 0.04);
    EXPECT_NEAR(p.y, c.speed * seconds * c.dy, c.speed * 0.04);
    EXPECT_NEAR(p.x * c.dy - p.y * c.dx, 0, 0.01);  // exactly on the line
    driver_->Remove(actor);
  }
  // Waiting does not move.
  ActorProbe* still = NewActor(kHero);
  driver_->RunFor(0.5f);
  EXPECT_EQ(Position(*still), D3DXVECTOR3(0, 0, 0));
}

TEST_F(ActorMovementTest, AHorseMirrorsItsRidersMotionsTurnsAndPlace) {
  // A horse race whose motions are of the horse mode.
  ActorRace files = MakeActorRace("d:/tolv work/actor/horse/");
  for (ActorMotion& motion : files.motions) motion.mode = MOTION_MODE_HORSE;
  ASSERT_TRUE(RegisterActorRace(*world_, world_->races(), 20101, files));
  ActorProbe* horse = NewActor(20101, CActorInstance::TYPE_HORSE, false);
  horse->SetMotionMode(MOTION_MODE_HORSE);
  ActorProbe* rider = NewActor(kHero);
  rider->SetMainInstance();
  rider->SetCurPixelPosition(D3DXVECTOR3(500, 700, 0));
  rider->SetRotation(90);
  rider->SetAdvancingRotation(90);
  rider->MountHorse(horse);
  ASSERT_EQ(rider->GetHorseActorPointer(), horse);
  EXPECT_EQ(Position(*horse), D3DXVECTOR3(500, -700, 0));
  EXPECT_FLOAT_EQ(horse->GetRotation(), 90);
  EXPECT_FLOAT_EQ(horse->GetAdvancingRotation(), 90);

  rider->SetRunMode();
  rider->Move();
  const CActorInstance::SCurrentMotionNode& node = horse->GetCurrentMotionNode();
  EXPECT_EQ(node.dwMotionKey, MakeMotionKey(MOTION_MODE_HORSE, MOTION_RUN));
  EXPECT_EQ(node.iMotionType, CActorInstance::MOTION_TYPE_LOOP);
  EXPECT_EQ(node.dwFrameCount, 60u);
  ASSERT_NE(horse->GetCurrentMotionData(), nullptr);
  EXPECT_EQ(horse->GetCurrentMotionData()->GetMotionIndex(), static_cast<DWORD>(MOTION_RUN));
  ASSERT_TRUE(rider->InterceptOnceMotion(MOTION_DAMAGE));
  EXPECT_EQ(node.iMotionType, CActorInstance::MOTION_TYPE_ONCE);
  rider->Move();

  // The horse runs by its own animation; the rider sits where it goes.
  driver_->RunFor(0.5f);
  EXPECT_GT(Position(*horse).x, 500 + 100);
  EXPECT_EQ(Position(*rider), Position(*horse));
  rider->BlendRotation(180, 0.1f);
  driver_->RunFor(0.2f);
  EXPECT_FLOAT_EQ(horse->GetRotation(), 180);
  // Material colour reaches the horse, its alpha stays.
  rider->SetMaterialColor(0x00102030);
  EXPECT_EQ(horse->GetMaterialColor(), 0xFF102030u);
  rider->MountHorse(nullptr);
  EXPECT_EQ(rider->GetHorseActorPointer(), nullptr);
}

TEST_F(ActorMovementTest, NoActorRidesItselfOrAHorseThatLeadsBackToIt) {
  ActorProbe* a = NewActor(kHero, CActorInstance::TYPE_PC, false);
  ActorProbe* b = NewActor(kHero, CActorInstance::TYPE_HORSE, false);
  ActorProbe* c = NewActor(kHero, CActorInstance::TYPE_HORSE, false);
  EXPECT_TRUE(Contains(Traced([&] { a->MountHorse(a); }), "leads back to its rider"));
  EXPECT_EQ(a->GetHorseActorPointer(), nullptr);
  a->MountHorse(b);
  b->MountHorse(c);
  EXPECT_TRUE(Contains(Traced([&] { c->MountHorse(a); }), "leads back to its rider"));
  EXPECT_EQ(c->GetHorseActorPointer(), nullptr);
  EXPECT_TRUE(Contains(Traced([&] { b->MountHorse(a); }), "leads back to its rider"));
  EXPECT_EQ(b->GetHorseActorPointer(), c);
  // Walks along the chain end.
  a->BlockMovement();
  EXPECT_EQ(&a->GetMovementVectorRef(), &c->GetMovementVectorRef());
  a->SetRotation(10);
  EXPECT_FLOAT_EQ(c->GetRotation(), 10);
}

}  // namespace nerim::test::actor_movement_test
