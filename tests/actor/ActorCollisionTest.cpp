// Collision on the body writers' race: moving spheres against each other (the box reject, crossing
// paths, cylinders), spheres placed by their bones, actors keeping out of each other by kind and within
// 5 units a frame, the actor test's distance, attribute and approach rules, a push swept against
// another actor, static objects, and the picking ray.
#include <gtest/gtest.h>

#include <cmath>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "GraphicBase.h"

namespace nerim::test::actor_collision_test {

CDynamicSphereInstance Sphere(D3DXVECTOR3 from, D3DXVECTOR3 to, float radius) {
  CDynamicSphereInstance sphere;
  sphere.v3LastPosition = from;
  sphere.v3Position = to;
  sphere.fRadius = radius;
  return sphere;
}

TEST(ActorSphereTest, MovingSpheresMeetAlongTheirPaths) {
  const struct {
    const char* name;
    CDynamicSphereInstance a, b;
    bool spheres, cylinders;
  } kCases[] = {
      {"apart", Sphere({0, 0, 0}, {0, 0, 0}, 1), Sphere({10, 0, 0}, {10, 0, 0}, 1), false, false},
      {"touching", Sphere({0, 0, 0}, {0, 0, 0}, 1.5f), Sphere({3, 0, 0}, {3, 0, 0}, 1.5f), true, true},
      {"crossing paths", Sphere({-10, 0, 0}, {10, 0, 0}, 1), Sphere({0, -10, 0}, {0, 10, 0}, 1), true, true},
      {"parallel paths 3 apart", Sphere({-10, 0, 0}, {10, 0, 0}, 1), Sphere({-10, 3, 0}, {10, 3, 0}, 1),
       false, false},
      {"boxes apart along the way", Sphere({0, 0, 0}, {1, 0, 0}, 0.5f), Sphere({5, 0, 0}, {6, 0, 0}, 0.5f),
       false, false},
      {"one above the other", Sphere({0, 0, 0}, {0, 0, 0}, 1), Sphere({0, 0, 50}, {0, 0, 50}, 1), false,
       true},
      {"crossing at other heights", Sphere({-10, 0, 0}, {10, 0, 0}, 1), Sphere({0, -10, 30}, {0, 10, 30}, 1),
       false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectCollisionDynamicSphereVSDynamicSphere(c.a, c.b), c.spheres);
    EXPECT_EQ(DetectCollisionDynamicSphereVSDynamicSphere(c.b, c.a), c.spheres);
    EXPECT_EQ(DetectCollisionDynamicZCylinderVSDynamicZCylinder(c.a, c.b), c.cylinders);
  }
}

class ActorCollisionTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    AddRace(kHero);
  }
  // An actor placed at a world position with its spheres where they are after a frame's transform and
  // advance, not run by the driver.
  ActorProbe* Place(const D3DXVECTOR3& at, UINT type = CActorInstance::TYPE_PC, DWORD race = kHero) {
    ActorProbe* actor = NewActor(race, type, false);
    actor->SetPixelPosition(at);
    // Twice: the defending spheres' previous centres come from the transform before.
    actor->INSTANCEBASE_Transform();
    actor->INSTANCEBASE_Transform();
    actor->UpdateAdvancingPointInstance();
    return actor;
  }
  // The actor about to move by `movement` this frame.
  static void Moving(ActorProbe* actor, const D3DXVECTOR3& movement) {
    actor->m_v3Movement = movement;
    actor->UpdateAdvancingPointInstance();
  }
  static void SetRadius(ActorProbe* actor, float radius) {
    for (auto& list : {&actor->m_BodyPointInstanceList, &actor->m_DefendingPointInstanceList})
      for (CActorInstance::SCollisionPointInstance& instance : *list)
        for (CDynamicSphereInstance& sphere : instance.SphereInstanceVector) sphere.fRadius = radius;
  }
};

TEST_F(ActorCollisionTest, SpheresArePlacedByTheirBonesAndAdvanceByTheMovement) {
  ActorProbe* actor = Place(D3DXVECTOR3(100, -200, 10));
  // The defending sphere hangs from the spine (90 up) 10 units above it.
  const CDynamicSphereInstance& defending =
      actor->GetDefendingPointInstances().front().SphereInstanceVector[0];
  EXPECT_NEAR(defending.v3Position.x, 100, 1e-3);
  EXPECT_NEAR(defending.v3Position.y, -200, 1e-3);
  EXPECT_NEAR(defending.v3Position.z, 10 + 100, 1e-3);
  // The body sphere stands on the actor's origin, and ahead of it by the frame's movement.
  Moving(actor, D3DXVECTOR3(3, 4, 0));
  const CDynamicSphereInstance& body = actor->GetBodyPointInstances().front().SphereInstanceVector[0];
  EXPECT_EQ(body.v3LastPosition, D3DXVECTOR3(100, -200, 60));
  EXPECT_EQ(body.v3Position, D3DXVECTOR3(103, -196, 60));
  // A shape of a part the actor does not have is left out, with its trace.
  actor->m_BodyPointInstanceList.front().dwModelIndex = 9;
  EXPECT_TRUE(
      Contains(Traced([&] { actor->UpdateAdvancingPointInstance(); }), "rInstance.dwModelIndex=9 >="));
}

TEST_F(ActorCollisionTest, ObstaclesBlockOrDeflectByKindNeverMoreThanFiveUnitsAFrame) {
  AddRace(20497);
  const struct {
    UINT type;
    DWORD race;
    bool blocks;
  } kCases[] = {
      {CActorInstance::TYPE_ENEMY, kHero, false}, {CActorInstance::TYPE_NPC, kHero, false},
      {CActorInstance::TYPE_STONE, kHero, true},  {CActorInstance::TYPE_WARP, kHero, false},
      {CActorInstance::TYPE_DOOR, kHero, true},   {CActorInstance::TYPE_BUILDING, kHero, true},
      {CActorInstance::TYPE_PC, kHero, false},    {CActorInstance::TYPE_POLY, kHero, false},
      {CActorInstance::TYPE_HORSE, kHero, false}, {CActorInstance::TYPE_GOTO, kHero, false},
      {CActorInstance::TYPE_OBJECT, kHero, true}, {CActorInstance::TYPE_STONE, 20497, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " race " << c.race);
    ActorProbe* mover = Place(D3DXVECTOR3(0, 0, 0));
    ActorProbe* other = Place(D3DXVECTOR3(30, -20, 0), c.type, c.race);
    // Eight units along -y, into the other's sphere on its right.
    Moving(mover, D3DXVECTOR3(0, -8, 0));
    mover->AdjustDynamicCollisionMovement(other);
    const D3DXVECTOR3& movement = mover->GetMovementVectorRef();
    if (c.blocks) {
      EXPECT_EQ(movement, D3DXVECTOR3(0, 0, 0));
      continue;
    }
    // Deflected to the free side, away from the other, and cut to 5.
    EXPECT_NEAR(D3DXVec3Length(&movement), 5.0f, 1e-4);
    EXPECT_LT(movement.x, -1.0f);
    EXPECT_LT(movement.y, -1.0f);
  }
  // An attacking mover is left alone.
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "attack", 1.0f, AttackingDataGroup({{"MotionType", "1"}}));
  ActorProbe* attacker = Place(D3DXVECTOR3(0, 0, 0));
  ASSERT_TRUE(attacker->InterceptOnceMotion(MOTION_NORMAL_ATTACK));
  ActorProbe* wall = Place(D3DXVECTOR3(5, -35, 0), CActorInstance::TYPE_BUILDING);
  Moving(attacker, D3DXVECTOR3(0, -8, 0));
  attacker->AdjustDynamicCollisionMovement(wall);
  EXPECT_EQ(attacker->GetMovementVectorRef(), D3DXVECTOR3(0, -8, 0));
}

TEST_F(ActorCollisionTest, ActorsAreTestedWithin800UnitsOutsideAttributeFourWhenTheyApproach) {
  ActorProbe* mover = Place(D3DXVECTOR3(0, 0, 0));
  mover->SetLoopMotion(MOTION_RUN);  // a moving actor tests its body spheres
  const struct {
    const char* name;
    float distance;
    float movement;  // along +x, towards the other
    bool expected;
  } kCases[] = {{"799 units, approaching", 799, 3, true},
                {"800 units, approaching", 800, 3, true},
                {"801 units", 801, 3, false},
                {"799 units, leaving", 799, -3, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ActorProbe* other = Place(D3DXVECTOR3(c.distance, 0, 0), CActorInstance::TYPE_ENEMY);
    // Spheres as large as the gap, so that only the rules decide.
    SetRadius(mover, 410);
    SetRadius(other, 410);
    Moving(mover, D3DXVECTOR3(c.movement, 0, 0));
    EXPECT_EQ(mover->TestActorCollision(*other), c.expected);
  }

  ActorProbe* other = Place(D3DXVECTOR3(30, 0, 0), CActorInstance::TYPE_ENEMY);
  Moving(mover, D3DXVECTOR3(3, 0, 0));
  SetRadius(mover, 20);
  ASSERT_TRUE(mover->TestActorCollision(*other));
  // Not with the dead, nor with NPCs, nor where the ground has attribute 4 under the other.
  other->Die();
  EXPECT_FALSE(mover->TestActorCollision(*other));
  other->Revive();
  other->SetActorType(CActorInstance::TYPE_NPC);
  EXPECT_FALSE(mover->TestActorCollision(*other));
  other->SetActorType(CActorInstance::TYPE_ENEMY);
  BackgroundDouble background;
  background.attributeCells.push_back({BackgroundDouble::Cell(30, 0), 4});
  EXPECT_FALSE(mover->TestActorCollision(*other));
  ASSERT_EQ(background.attributeAsked.size(), 1u);
  EXPECT_EQ(background.attributeAsked[0], std::make_pair(30.0f, 0.0f));  // server axes
  background.attributeCells.front().second = 2;
  EXPECT_TRUE(mover->TestActorCollision(*other));

  // A waiting actor tests its defending spheres: the body spheres would touch, those do not.
  mover->SetLoopMotion(MOTION_WAIT);
  ASSERT_TRUE(mover->IsWaiting());
  for (auto* actor : {mover, other})
    for (CActorInstance::SCollisionPointInstance& instance : actor->m_DefendingPointInstanceList)
      instance.SphereInstanceVector[0].fRadius = 1;
  EXPECT_FALSE(mover->TestActorCollision(*other));
}

TEST_F(ActorCollisionTest, APushIsSweptAgainstAnotherActorAndTheSpheresComeBack) {
  ActorProbe* pushed = Place(D3DXVECTOR3(0, 0, 0));
  pushed->SetLoopMotion(MOTION_RUN);
  ActorProbe* other = Place(D3DXVECTOR3(200, 0, 0), CActorInstance::TYPE_ENEMY);
  Moving(pushed, D3DXVECTOR3(0, 0, 0));
  const CDynamicSphereInstance before = pushed->GetBodyPointInstances().front().SphereInstanceVector[0];
  auto expectRestored = [&] {
    const CDynamicSphereInstance& now = pushed->GetBodyPointInstances().front().SphereInstanceVector[0];
    EXPECT_EQ(now.v3Position, before.v3Position);
    EXPECT_EQ(now.v3LastPosition, before.v3LastPosition);
  };
  // Towards the other, through it: caught on the way.
  pushed->SetBlendingPosition(D3DXVECTOR3(300, 0, 0), 1.0f);
  EXPECT_TRUE(pushed->TestPhysicsBlendingCollision(*other));
  expectRestored();
  // Away from it: nothing on the way.
  pushed->SetBlendingPosition(D3DXVECTOR3(-300, 0, 0), 1.0f);
  EXPECT_FALSE(pushed->TestPhysicsBlendingCollision(*other));
  expectRestored();
  // Short of it.
  pushed->SetBlendingPosition(D3DXVECTOR3(100, 0, 0), 1.0f);
  EXPECT_FALSE(pushed->TestPhysicsBlendingCollision(*other));
  // More than 800 units from where the push ends.
  pushed->SetBlendingPosition(D3DXVECTOR3(-700, 0, 0), 1.0f);
  EXPECT_FALSE(pushed->TestPhysicsBlendingCollision(*other));
  pushed->SetBlendingPosition(D3DXVECTOR3(300, 0, 0), 1.0f);
  other->Die();
  EXPECT_FALSE(pushed->TestPhysicsBlendingCollision(*other));
}

TEST_F(ActorCollisionTest, StaticObjectsBlockAndSlideTheBodySpheres) {
  ActorProbe* actor = Place(D3DXVECTOR3(0, 0, 0));
  // A wall of a box from x = 22 to 60 across the way.
  CGraphicThingInstance wall;
  CStaticCollisionData box;
  box.dwType = CStaticCollisionData::COLLISION_TYPE_AABB;
  box.v3Position = D3DXVECTOR3(41, 0, 50);
  box.fDimensions[0] = 19;
  box.fDimensions[1] = 100;
  box.fDimensions[2] = 100;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  wall.AddCollision(&box, &identity);

  Moving(actor, D3DXVECTOR3(8, 0, 0));
  EXPECT_TRUE(actor->IsBlockObject(wall));
  EXPECT_FALSE(actor->IsBlockObject(*actor));
  EXPECT_FALSE(actor->AvoidObject(*actor));
  ASSERT_TRUE(actor->AvoidObject(wall));
  EXPECT_LE(D3DXVec3Length(&actor->GetMovementVectorRef()), 5.0001f);
  EXPECT_LT(actor->GetMovementVectorRef().x, 8.0f);
  // Away from the wall, or skipping collisions, or still: no block.
  Moving(actor, D3DXVECTOR3(-8, 0, 0));
  EXPECT_FALSE(actor->IsBlockObject(wall));
  Moving(actor, D3DXVECTOR3(8, 0, 0));
  actor->EnableSkipCollision();
  EXPECT_FALSE(actor->IsBlockObject(wall));
  actor->DisableSkipCollision();
  Moving(actor, D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(actor->IsBlockObject(wall));
}

TEST_F(ActorCollisionTest, TheBodyMeetsProjectilesAndTheRayFindsDefendingSpheresBehindItsStart) {
  ActorProbe* actor = Place(D3DXVECTOR3(0, 0, 0));
  Moving(actor, D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(actor->TestCollisionWithDynamicSphere(Sphere({-100, 0, 50}, {100, 0, 50}, 2)));
  EXPECT_FALSE(actor->TestCollisionWithDynamicSphere(Sphere({-100, 0, 150}, {100, 0, 150}, 2)));

  // The defending sphere: radius 25 at (0, 0, 100).
  CRay& ray = CGraphicBase::ms_Ray;
  const CRay saved = ray;
  const struct {
    const char* name;
    D3DXVECTOR3 start, direction;
    bool hit;
  } kRays[] = {{"through it", {-500, 0, 100}, {1, 0, 0}, true},
               {"it lies behind the start", {500, 0, 100}, {1, 0, 0}, true},
               {"passing 24 from its centre", {-500, 24, 100}, {1, 0, 0}, true},
               {"passing 26 from its centre", {-500, 26, 100}, {1, 0, 0}, false}};
  for (const auto& c : kRays) {
    SCOPED_TRACE(c.name);
    ray.start = c.start;
    ray.direction = c.direction;
    EXPECT_EQ(actor->IntersectDefendingSphere(), c.hit);
  }
  ray = saved;
}

}  // namespace nerim::test::actor_collision_test
