// Hits on the fixed-step clock: an attacker at the origin facing -y plays one attack motion (hit windows
// of weapon sweeps, or a splash area) through the frame driver, which tests it against its victims each
// frame as characters do. What each victim took (hits, the push, its reaction and queued motions) is
// read from the attacker's event handler at each hit. Also the stiffening of both, the hit effect's
// place, the facing rule's two sides and the splash area's aim at a player.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ActorTestHelpers.h"
#include "BattleScene.h"
#include "EffectInstance.h"
#include "writers/EffectScriptWriter.h"

namespace nerim::test::actor_hit_test {

using A = CActorInstance;

struct HitCase {
  const char* name;
  AttackPlan attack;
  std::optional<SplashPlan> splash;
  DWORD victimRace = 101;
  UINT victimType = A::TYPE_ENEMY;
  std::vector<float> distances = {200.0f};  // one victim each, in the driver's order
  float victimRotation = 180.0f;            // facing the attacker
  bool stunned = false;
  std::optional<float> ownerAge;  // owned by the attacker, given this long ago (victim's clock)
  // Expected: hits per victim; the first victim's state at its first hit.
  std::vector<int> hits;
  bool pushed = false;
  WORD reaction = MOTION_DAMAGE;
  std::vector<WORD> queued = {MOTION_WAIT};
  bool dead = false;
  bool shaking = true;
};

std::vector<float> Row(float from, float step, int count) {
  std::vector<float> distances;
  for (int i = 0; i < count; ++i) distances.push_back(from + step * static_cast<float>(i));
  return distances;
}

// One window of eight sweeps a tenth of a second apart (0.1 to 0.8 s): a victim's time runs out between
// them.
AttackPlan Sweeping(int motionType, float invisible) {
  AttackPlan plan;
  plan.motionType = motionType;
  plan.invisible = invisible;
  plan.windows = {Thrust(0.1f, 500.0f, 8, 0.1f)};
  return plan;
}

AttackPlan OneThrust(int hittingType, float force = 0.0f) {
  AttackPlan plan;
  plan.hittingType = hittingType;
  plan.force = force;
  plan.windows = {Thrust(0.1f)};
  return plan;
}

// A skill of motion type 3 whose splash area lies far off: it counts as attacking, and its sweeps take
// the hit limit of the attack data.
AttackPlan SkillSweeps(int hitLimit) {
  AttackPlan plan;
  plan.motionType = 3;
  plan.hitLimit = hitLimit;
  return plan;
}
SplashPlan FarSplash() {
  SplashPlan plan;
  plan.radius = 10.0f;
  plan.offset = D3DXVECTOR3(5000, 0, 0);
  return plan;
}
SplashPlan Splash(int hitLimit) {
  SplashPlan plan;
  plan.hitLimit = hitLimit;
  return plan;
}

std::vector<int> Ones(int count, int rest) {
  std::vector<int> hits(static_cast<size_t>(count), 1);
  hits.resize(static_cast<size_t>(count + rest), 0);
  return hits;
}

const HitCase kHitCases[] = {
    {.name = "a victim 299 units away is tested", .attack = {}, .distances = {299}, .hits = {3}},
    {.name = "one 300 units away is not", .attack = {}, .distances = {300}, .hits = {0}},
    {.name = "a huge victim 499 units away is tested, never pushed",
     .attack = OneThrust(1, 40.0f),
     .victimRace = 2291,
     .distances = {499},
     .ownerAge = 0.0f,
     .hits = {1},
     .reaction = MOTION_WAIT,
     .queued = {}},
    {.name = "a huge victim 500 units away is not",
     .attack = {},
     .victimRace = 2291,
     .distances = {500},
     .hits = {0}},
    {.name = "a normal attack hits again once the victim's time is up, and from then on",
     .attack = Sweeping(1, 0.15f),
     .hits = {7}},
    {.name = "a combo hits a victim once per window", .attack = Sweeping(2, 0.15f), .hits = {1}},
    {.name = "the seventeenth victim of a window is refused",
     .attack = {},
     .distances = Row(100, 10, 17),
     .hits = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0}},
    {.name = "a skill's window with no hit limit counts only its first victim",
     .attack = SkillSweeps(0),
     .splash = FarSplash(),
     .distances = Row(150, 10, 3),
     .hits = {3, 0, 0}},
    {.name = "a skill's window with a hit limit of 2",
     .attack = SkillSweeps(2),
     .splash = FarSplash(),
     .distances = Row(150, 10, 3),
     .hits = {3, 3, 0}},
    {.name = "a splash area without a hit limit hits 16",
     .attack = {.windows = {}},
     .splash = Splash(0),
     .distances = Row(100, 10, 20),
     .hits = Ones(16, 4)},
    {.name = "a splash area with a hit limit of 3",
     .attack = {.windows = {}},
     .splash = Splash(3),
     .distances = Row(100, 10, 20),
     .hits = Ones(3, 17)},
    {.name = "a stone shakes",
     .attack = {},
     .victimType = A::TYPE_STONE,
     .hits = {3},
     .reaction = MOTION_WAIT,
     .queued = {}},
    {.name = "a stunned stone dies",
     .attack = {},
     .victimType = A::TYPE_STONE,
     .stunned = true,
     .hits = {1},
     .reaction = MOTION_WAIT,
     .queued = {},
     .dead = true,
     .shaking = false},
    {.name = "an owned monster is pushed by its owner 100.9 s after",
     .attack = OneThrust(1, 40.0f),
     .ownerAge = 100.9f,
     .hits = {1},
     .pushed = true,
     .reaction = MOTION_DAMAGE_FLYING,
     .queued = {MOTION_STAND_UP, MOTION_WAIT}},
    {.name = "and not 101 s after",
     .attack = OneThrust(1, 40.0f),
     .ownerAge = 101.0f,
     .hits = {1},
     .reaction = MOTION_WAIT,
     .queued = {}},
    // The owner's age in whole seconds, saturated: a clock gone back counts 0, a far one no less than
    // 2^32 - 1 (never wrapping back into the 100 s).
    {.name = "an owner given one 1.5 s ahead of the victim's clock pushes it",
     .attack = OneThrust(1, 40.0f),
     .ownerAge = -1.5f,
     .hits = {1},
     .pushed = true,
     .reaction = MOTION_DAMAGE_FLYING,
     .queued = {MOTION_STAND_UP, MOTION_WAIT}},
    {.name = "an owner given one 2^32 s ago does not: no wrap to 0",
     .attack = OneThrust(1, 40.0f),
     .ownerAge = 4294967296.0f,
     .hits = {1},
     .reaction = MOTION_WAIT,
     .queued = {}},
    {.name = "a blow from the front", .attack = OneThrust(2), .hits = {1}},
    {.name = "a blow from behind",
     .attack = OneThrust(2),
     .victimRotation = 0.0f,
     .hits = {1},
     .reaction = MOTION_DAMAGE_BACK,
     .queued = {MOTION_WAIT}},
    {.name = "knocked down from the front",
     .attack = OneThrust(1, 40.0f),
     .ownerAge = 0.0f,
     .hits = {1},
     .pushed = true,
     .reaction = MOTION_DAMAGE_FLYING,
     .queued = {MOTION_STAND_UP, MOTION_WAIT}},
    {.name = "knocked down from behind",
     .attack = OneThrust(1, 40.0f),
     .victimRotation = 0.0f,
     .ownerAge = 0.0f,
     .hits = {1},
     .pushed = true,
     .reaction = MOTION_DAMAGE_FLYING_BACK,
     .queued = {MOTION_STAND_UP_BACK, MOTION_WAIT}},
    {.name = "a stunned monster knocked down stays down",
     .attack = OneThrust(1),
     .stunned = true,
     .hits = {1},
     .reaction = MOTION_DAMAGE_FLYING,
     .queued = {},
     .dead = true},
    {.name = "a stunned monster hit dies",
     .attack = OneThrust(2),
     .stunned = true,
     .hits = {1},
     .reaction = MOTION_DEAD,
     .queued = {},
     .dead = true,
     .shaking = false},
    {.name = "a monster not its own is not knocked down",
     .attack = OneThrust(1, 40.0f),
     .hits = {1},
     .reaction = MOTION_WAIT,
     .queued = {}},
};

class ActorHitTest : public BattleSceneTest {
 protected:
  void ClearActors() {
    for (auto& actor : actors_) driver_->Remove(actor.get());
    actors_.clear();
    handler_.hits.clear();
    handler_.records.clear();
  }
};

TEST_F(ActorHitTest, HitsPushesAndReactions) {
  for (const HitCase& c : kHitCases) {
    SCOPED_TRACE(c.name);
    std::string groups = c.attack.windows.empty() ? "" : AttackingText(c.attack);
    if (c.splash) groups += MotionEventDataGroup({SplashEventText(0, *c.splash)});
    ActorProbe* attacker = Attacker(AttackerRace(MOTION_NORMAL_ATTACK, groups));
    std::vector<ActorProbe*> victims;
    for (float distance : c.distances) {
      ActorProbe* victim = Victim(c.victimRace, distance, c.victimRotation, c.victimType);
      if (c.stunned) victim->Stun();
      if (c.ownerAge) {
        // Its clock held until the hit, so that its owner's age is the case's at the hit.
        // An age below 0: the owner was given at a later time of the clock, which then stands where
        // it stood.
        if (*c.ownerAge < 0.0f) victim->__SetLocalTime(victim->GetLocalTime() - *c.ownerAge);
        victim->SetOwner(kAttackerVid);
        victim->__SetLocalTime(victim->GetOwnerBaseTime() + *c.ownerAge);
        victim->InsertDelay(100.0f);
      }
      victims.push_back(victim);
    }
    driver_->Frame();  // the spheres where everyone stands
    // The attack's clock then runs 16, 17, 16 ... ms a frame, and the sweeps' times fall clear of the
    // edges of the frames' windows.
    if (driver_->NextStep() != 16) driver_->Frame();
    ASSERT_TRUE(handler_.hits.empty());

    attacker->ComboAttack(MOTION_NORMAL_ATTACK, 0.0f);
    driver_->RunFor(1.2f);

    ASSERT_EQ(victims.size(), c.hits.size());
    for (size_t i = 0; i < victims.size(); ++i)
      EXPECT_EQ(handler_.HitsOn(victims[i]), c.hits[i]) << "victim " << i;
    const HitRecord* first = nullptr;
    for (const HitRecord& hit : handler_.hits)
      if (hit.victim == victims.front()) {
        first = &hit;
        break;
      }
    if (first) {
      EXPECT_EQ(first->pushed, c.pushed);
      EXPECT_EQ(first->motion, c.reaction);
      EXPECT_EQ(first->queued, c.queued);
      EXPECT_EQ(first->dead, c.dead);
      EXPECT_EQ(first->shaking, c.shaking);
      EXPECT_EQ(first->skill, 0u);
      EXPECT_TRUE(first->sendFlag);
    }
    ClearActors();
  }
}

TEST_F(ActorHitTest, AHitHoldsBothActorsForTheStiffenTime) {
  AttackPlan plan = OneThrust(2);
  plan.stiffen = 0.25f;
  ActorProbe* attacker = Attacker(AttackerRace(MOTION_NORMAL_ATTACK, AttackingText(plan)));
  ActorProbe* victim = Victim(kMonster, 200);
  driver_->Frame();
  attacker->ComboAttack(MOTION_NORMAL_ATTACK, 0.0f);
  ASSERT_TRUE(RunUntil([&] { return !handler_.hits.empty(); }, 60));
  // The hit came in this frame's update, before the clocks moved.
  const float attackerTime = attacker->GetLocalTime(), victimTime = victim->GetLocalTime();
  const uint32_t from = driver_->nowMs();
  driver_->RunFor(0.2f);
  EXPECT_EQ(attacker->GetLocalTime(), attackerTime);
  EXPECT_EQ(victim->GetLocalTime(), victimTime);
  driver_->RunFor(0.1f);
  const float passed = static_cast<float>(driver_->nowMs() - from) / 1000.0f;
  EXPECT_NEAR(attacker->GetLocalTime() - attackerTime, passed - 0.25f, 0.02f);
  EXPECT_NEAR(victim->GetLocalTime() - victimTime, passed - 0.25f, 0.02f);
}

TEST_F(ActorHitTest, AHugeStiffenTimeHoldsTheClocksTenSecondsAtMost) {
  // A file's stiffen time of 10^30 s would hold both actors for ever; a negative one would run their clocks
  // ahead of the game's.
  const struct {
    const char* name;
    float stiffen;
    float held;  // seconds
  } kCases[] = {{"huge", 1e30f, 10.0f}, {"negative", -5.0f, 0.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AttackPlan plan = OneThrust(2);
    plan.stiffen = c.stiffen;
    ActorProbe* attacker = Attacker(AttackerRace(MOTION_NORMAL_ATTACK, AttackingText(plan)));
    ActorProbe* victim = Victim(kMonster, 200);
    driver_->Frame();
    attacker->ComboAttack(MOTION_NORMAL_ATTACK, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return !handler_.hits.empty(); }, 60));
    const float attackerTime = attacker->GetLocalTime(), victimTime = victim->GetLocalTime();
    const uint32_t from = driver_->nowMs();
    driver_->RunFor(c.held + 0.5f);
    const float passed = static_cast<float>(driver_->nowMs() - from) / 1000.0f;
    EXPECT_NEAR(attacker->GetLocalTime() - attackerTime, passed - c.held, 0.05f);
    EXPECT_NEAR(victim->GetLocalTime() - victimTime, passed - c.held, 0.05f);
    ClearActors();
    handler_.hits.clear();
  }
}

TEST_F(ActorHitTest, TheHitEffectStandsShortOfABuildingAndFacesTheAttackerElsewhere) {
  const char* kHit = "d:/tolv work/effect/hit.mse";
  world_->Write(kHit, "BoundingSphereRadius 0\n" + ParticleGroup());
  ASSERT_TRUE(world_->effects().RegisterEffect(kHit));
  const struct {
    const char* name;
    UINT type;
    D3DXVECTOR3 at;
    D3DXVECTOR3 effect;
    float yaw;  // degrees
  } kCases[] = {
      {"a building", A::TYPE_BUILDING, D3DXVECTOR3(0, -200, 0), D3DXVECTOR3(0, -30, 0), 0.0f},
      {"a door", A::TYPE_DOOR, D3DXVECTOR3(0, -200, 0), D3DXVECTOR3(0, -30, 0), 0.0f},
      // atan2(0 - 100, -100 - 0): the blow comes from the victim's upper left.
      {"a monster", A::TYPE_ENEMY, D3DXVECTOR3(100, -100, 0), D3DXVECTOR3(100, -100, 0), -135.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The attacker turned to the victim so that its thrust meets it.
    ActorProbe* attacker = Attacker(AttackerRace(MOTION_NORMAL_ATTACK, AttackingText(OneThrust(2))));
    attacker->SetBattleHitEffect(CEffectManager::GetEffectID(kHit));
    ActorProbe* victim = Victim(kMonster, 0, 0, c.type);
    victim->SetPixelPosition(c.at);
    driver_->Frame();
    const int counter = world_->effects().GetIndexCounter();
    const unsigned index = counter < 1 ? 1u : static_cast<unsigned>(counter);
    const float rotation = std::atan2(c.at.x, -c.at.y) * 57.29578f;
    attacker->ComboAttack(MOTION_NORMAL_ATTACK, rotation, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return !handler_.hits.empty(); }, 60));
    CEffectInstance* effect = world_->effects().GetInstance(index);
    ASSERT_NE(effect, nullptr);
    const D3DXMATRIX& m = effect->GetGlobalMatrix();
    EXPECT_NEAR(m._41, c.effect.x, 0.01f);
    EXPECT_NEAR(m._42, c.effect.y, 0.01f);
    EXPECT_NEAR(m._43, c.effect.z, 0.01f);
    D3DXMATRIX expected;
    D3DXMatrixRotationZ(&expected, D3DXToRadian(c.yaw));
    EXPECT_NEAR(m._11, expected._11, 1e-4f);
    EXPECT_NEAR(m._12, expected._12, 1e-4f);
    for (auto& actor : actors_) driver_->Remove(actor.get());
    actors_.clear();
    handler_.hits.clear();
  }
}

TEST_F(ActorHitTest, ASplashAimedAtAPlayerHitsOnlyThatPlayer) {
  SplashPlan plan;
  plan.attackType = 1;
  ActorProbe* attacker =
      Attacker(AttackerRace(MOTION_NORMAL_ATTACK, MotionEventDataGroup({SplashEventText(0, plan)})));
  ActorProbe* monster = Victim(kMonster, 150);
  ActorProbe* bystander = Victim(kHero, 100, 180, A::TYPE_PC);
  ActorProbe* target = Victim(kHero, 200, 180, A::TYPE_PC);
  attacker->SetFlyTarget(CFlyTarget(target));
  driver_->Frame();
  attacker->ComboAttack(MOTION_NORMAL_ATTACK, 0.0f);
  driver_->RunFor(1.0f);
  EXPECT_EQ(handler_.HitsOn(target), 1);
  EXPECT_EQ(handler_.HitsOn(bystander), 0);
  EXPECT_EQ(handler_.HitsOn(monster), 0);
}

TEST_F(ActorHitTest, ASplashAreaLiesAroundTheActorAsItIsTurned) {
  // Sphere offsets (px, py): the actor's rotation a turns them through 630 - a degrees.
  const struct {
    float rotation;
    D3DXVECTOR3 offset;
    D3DXVECTOR3 centre;
  } kCases[] = {
      {0.0f, D3DXVECTOR3(0, 100, 30), D3DXVECTOR3(1000, -1900, 30)},
      {0.0f, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(900, -2000, 0)},
      {90.0f, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(1000, -2100, 0)},
      {90.0f, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(900, -2000, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rotation);
    SplashPlan plan;
    plan.offset = c.offset;
    plan.radius = 40.0f;
    ActorProbe* actor =
        Attacker(AttackerRace(MOTION_NORMAL_ATTACK, MotionEventDataGroup({SplashEventText(0, plan)})));
    actor->SetPixelPosition(D3DXVECTOR3(1000, -2000, 0));
    actor->SetRotation(c.rotation);
    driver_->Frame();
    actor->InterceptOnceMotion(MOTION_NORMAL_ATTACK, 0.0f, 7, 1.0f);
    ASSERT_TRUE(RunUntil([&] { return !actor->GetSplashArea().SphereInstanceVector.empty(); }, 30));
    const CActorInstance::SSplashArea& area = actor->GetSplashArea();
    ASSERT_EQ(area.SphereInstanceVector.size(), 1u);
    const CDynamicSphereInstance& sphere = area.SphereInstanceVector.front();
    EXPECT_NEAR(sphere.v3Position.x, c.centre.x, 0.01f);
    EXPECT_NEAR(sphere.v3Position.y, c.centre.y, 0.01f);
    EXPECT_NEAR(sphere.v3Position.z, c.centre.z, 0.01f);
    EXPECT_EQ(sphere.v3LastPosition, sphere.v3Position);
    EXPECT_EQ(sphere.fRadius, 40.0f);
    EXPECT_EQ(area.uSkill, 7u);
    EXPECT_EQ(area.MotionKey, actor->GetCurrentMotionNode().dwMotionKey);
    // Set when the event's frame came: within a frame after its starting time.
    const float placed = area.fDisappearingTime - actor->GetCurrentMotionNode().fStartTime - plan.lasting;
    EXPECT_GE(placed, plan.at);
    EXPECT_LT(placed, plan.at + 0.04f);
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST(ActorHugeRaceTest, TheSeventeenHugeRaces) {
  const DWORD kHuge[] = {2291,  2493,  3091,  3391,  3591,  3791,  3792,  3891, 56216,
                         56224, 56225, 56228, 56408, 56438, 56500, 56501, 56503};
  for (DWORD race : kHuge) EXPECT_TRUE(IS_HUGE_RACE(race)) << race;
  for (DWORD race : {0u, 101u, 2290u, 2292u, 56502u, 56504u, 20497u})
    EXPECT_FALSE(IS_HUGE_RACE(race)) << race;
}

}  // namespace nerim::test::actor_hit_test
