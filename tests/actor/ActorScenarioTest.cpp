// One actor's life through the frame driver, as a character lives it: it waits (its variants from the
// draws 69 and 70), runs for three seconds by root motion, turns by 90 degrees over 0.3 s while running,
// stops, is pushed by the server across a blocked point (nothing happens), then by 150.9 units (it
// slides) and by 151 (it is knocked down, stands up and waits again), dies, refuses what the dead
// cannot do, and revives. The expectations are worked out from the rules: keys, the queue's start
// times, the position against rate x time along the advancing rotation, the rotation on its curve, and
// the handler's reports with their states.
#include <gtest/gtest.h>

#include <cmath>

#include "ActorScene.h"
#include "AngleHelpers.h"

namespace nerim::test::actor_scenario_test {

constexpr float kRun = 300.0f;  // units a second

class ActorScenarioTest : public ActorSceneTest {
 protected:
  static WORD Index(const CActorInstance& actor) {
    return GetMotionIndexOfKey(actor.GetCurrentMotionNode().dwMotionKey);
  }
  static D3DXVECTOR3 Position(CActorInstance& actor) {
    D3DXVECTOR3 p;
    actor.GetPixelPosition(&p);
    return p;
  }
};

TEST_F(ActorScenarioTest, WaitRunTurnPushesDeathAndRevival) {
  AddRace(kHero);
  PhysicsWorldDouble world;
  g_actorVariantDraws = {69, 70};
  ActorProbe* actor = NewActor(kHero);
  RecordingEventHandler handler;
  actor->SetEventHandler(&handler);

  // ---- waiting: 69 plays the first wait; the loop counts as ended at once, and 70 the second.
  EXPECT_EQ(actor->GetCurrentMotionNode().dwMotionKey, MakeMotionKey(1, MOTION_WAIT, 0));
  driver_->Frame();
  driver_->Frame();
  const CActorInstance::SCurrentMotionNode& node = actor->GetCurrentMotionNode();
  EXPECT_EQ(node.dwMotionKey, MakeMotionKey(1, MOTION_WAIT, 1));
  EXPECT_NEAR(node.fStartTime, 0.017f, 1e-5);
  EXPECT_NEAR(node.fEndTime, 1.017f, 1e-5);
  EXPECT_TRUE(actor->GetReservedMotions().empty());
  driver_->RunFor(0.5f);
  EXPECT_EQ(Position(*actor), D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(handler.records.empty());

  // ---- running for three seconds, facing 0: the server's +y.
  actor->SetRunMode();
  actor->Move();
  ASSERT_EQ(handler.Names(), std::vector<std::string>{"OnMove"});
  EXPECT_EQ(handler.records[0].state.kPPosSelf, D3DXVECTOR3(0, 0, 0));
  EXPECT_FLOAT_EQ(handler.records[0].state.fAdvRotSelf, 0);
  EXPECT_EQ(Index(*actor), MOTION_RUN);
  // A loop set this way ends at once, but a run is no wait: nothing is reserved after it.
  driver_->Frame();
  EXPECT_TRUE(actor->GetReservedMotions().empty());
  const float runStart = actor->GetLocalTime();
  driver_->RunFor(3.0f);
  const float ran = actor->GetLocalTime() - runStart;
  D3DXVECTOR3 p = Position(*actor);
  EXPECT_NEAR(p.x, 0, 1e-3);
  EXPECT_NEAR(-p.y, kRun * ran, kRun * ran * 0.01 + 6);
  EXPECT_NEAR(actor->NEW_GetCurPixelPositionRef().y, -p.y, 1e-3);  // server axes

  // ---- turning to 90 over 0.3 s while running: the rotation on its curve, each frame's step along
  // the advancing rotation it turned to, the way on an arc.
  const D3DXVECTOR3 turnFrom = Position(*actor);
  const float turnStart = actor->GetLocalTime();
  actor->BlendRotation(90, 0.3f);
  D3DXVECTOR3 before = turnFrom;
  while (actor->GetLocalTime() < turnStart + 0.3f) {
    const float now = actor->GetLocalTime();
    driver_->Frame();
    SCOPED_TRACE(::testing::Message() << "turning at " << now - turnStart);
    EXPECT_NEAR(actor->GetRotation(), GetInterpolatedRotation(0, 90, (now - turnStart) / 0.3f), 1e-3);
    EXPECT_FLOAT_EQ(actor->GetAdvancingRotation(), actor->GetRotation());
    const D3DXVECTOR3 step = Position(*actor) - before;
    before = Position(*actor);
    EXPECT_NEAR(std::atan2(step.x, -step.y) * 57.29578f, actor->GetAdvancingRotation(), 0.05);
    EXPECT_NEAR(D3DXVec3Length(&step), kRun * 0.0165f, kRun * 0.001f);
  }
  // Over the turn the way is 300 x 0.3 x 2 / pi along +x and along -y (world axes), give or take the
  // frames' steps.
  const float arc = kRun * 0.3f * 2.0f / 3.14159265f;
  p = Position(*actor);
  EXPECT_NEAR(p.x - turnFrom.x, arc, 5.0);
  EXPECT_NEAR(p.y - turnFrom.y, -arc, 5.0);
  // At the end the rotation is the target; the advancing rotation keeps the blend's last value.
  const float advancing = actor->GetAdvancingRotation();
  driver_->Frame();
  EXPECT_FLOAT_EQ(actor->GetRotation(), 90);
  EXPECT_FLOAT_EQ(actor->GetAdvancingRotation(), advancing);
  EXPECT_GT(advancing, 85.0f);
  EXPECT_LT(advancing, 90.0f);
  // Then straight on along it.
  const D3DXVECTOR3 straightFrom = Position(*actor);
  const float straightStart = actor->GetLocalTime();
  driver_->RunFor(0.5f);
  const D3DXVECTOR3 way = Position(*actor) - straightFrom;
  const float straight = actor->GetLocalTime() - straightStart;
  EXPECT_NEAR(D3DXVec3Length(&way), kRun * straight, kRun * straight * 0.02);
  EXPECT_NEAR(std::atan2(way.x, -way.y) * 57.29578f, advancing, 0.01);

  // ---- stopping
  actor->Stop();
  ASSERT_EQ(handler.Names(), (std::vector<std::string>{"OnMove", "OnStop"}));
  const D3DXVECTOR3 stopped = Position(*actor);
  EXPECT_EQ(handler.records[1].state.kPPosSelf, D3DXVECTOR3(stopped.x, -stopped.y, stopped.z));
  EXPECT_FLOAT_EQ(handler.records[1].state.fAdvRotSelf, advancing);
  driver_->RunFor(0.3f);
  EXPECT_EQ(Position(*actor), stopped);

  // ---- a push across a blocked point at 40 % of its way does nothing.
  actor->SetCurPixelPosition(D3DXVECTOR3(1000, 2000, 0));
  world.blocked = {D3DXVECTOR3(1040, -2000, 0)};
  actor->TEMP_Push(1100, 2000);
  EXPECT_FALSE(actor->IsPushing());
  world.blocked.clear();

  // ---- 150.9 units: it slides there in a second, still waiting.
  actor->SetCurPixelPosition(D3DXVECTOR3(1000.1f, 2000, 0));
  actor->TEMP_Push(1151, 2000);
  EXPECT_TRUE(actor->IsPushing());
  EXPECT_EQ(Index(*actor), MOTION_WAIT);
  driver_->RunFor(1.1f);
  EXPECT_FALSE(actor->IsPushing());
  EXPECT_NEAR(Position(*actor).x, 1151, 3.5);
  EXPECT_EQ(Index(*actor), MOTION_WAIT);

  // ---- 151 units: knocked down, the stand-up reserved 0.1 s before the fall ends, then waiting.
  actor->SetCurPixelPosition(D3DXVECTOR3(1000, 2000, 0));
  handler.records.clear();
  actor->TEMP_Push(1151, 2000);
  EXPECT_EQ(Index(*actor), MOTION_DAMAGE_FLYING);
  const float fallEnd = actor->GetCurrentMotionNode().fEndTime;
  ASSERT_EQ(actor->GetReservedMotions().size(), 1u);
  EXPECT_EQ(GetMotionIndexOfKey(actor->GetReservedMotions()[0].dwMotionKey), MOTION_STAND_UP);
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[0].fStartTime, fallEnd - 0.1f);
  EXPECT_TRUE(actor->IsAttacked());
  ASSERT_TRUE(RunUntil([&] { return Index(*actor) == MOTION_STAND_UP; }, 120));
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fStartTime, fallEnd - 0.1f);
  ASSERT_TRUE(RunUntil([&] { return Index(*actor) == MOTION_WAIT; }, 120));
  // Standing up ended with a stop, where the push had taken it.
  ASSERT_EQ(handler.Names(), std::vector<std::string>{"OnStop"});
  EXPECT_NEAR(handler.records[0].state.kPPosSelf.x, 1151, 3.5);
  EXPECT_NEAR(handler.records[0].state.kPPosSelf.y, 2000, 1e-3);

  // ---- death: the fall, then only falling and lying.
  actor->Die();
  EXPECT_TRUE(actor->IsDead());
  EXPECT_EQ(Index(*actor), MOTION_DEAD);
  EXPECT_FALSE(actor->CanAct());
  EXPECT_FALSE(actor->InterceptOnceMotion(MOTION_DAMAGE));
  EXPECT_FALSE(actor->SetLoopMotion(MOTION_RUN));
  actor->Move();
  EXPECT_EQ(Index(*actor), MOTION_DEAD);
  driver_->RunFor(2.0f);
  EXPECT_EQ(Index(*actor), MOTION_DEAD);  // held at its last frame
  const D3DXVECTOR3 grave = Position(*actor);

  // ---- revival: it acts again.
  actor->Revive();
  EXPECT_FALSE(actor->IsDead());
  ASSERT_TRUE(actor->SetLoopMotion(MOTION_WAIT));
  driver_->RunFor(0.2f);
  EXPECT_EQ(Index(*actor), MOTION_WAIT);
  EXPECT_EQ(Position(*actor), grave);
  actor->Move();
  EXPECT_EQ(Index(*actor), MOTION_RUN);
}

}  // namespace nerim::test::actor_scenario_test
