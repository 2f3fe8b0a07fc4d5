// Life states and the gates they set, what counts as attacking, the shaking of a hit actor and a
// projectile's hit, showing a hidden actor again with the next motion, and fading.
#include <gtest/gtest.h>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "EffectManager.h"
#include "writers/EffectScriptWriter.h"

namespace nerim::test::actor_life_test {

// Puts actors of one registered race into life states, hits, effects and fades, then reads back
// their motion, gates, world matrix and render mode. Each test builds on the scene's set-up, which
// must run before the race is added. Motions a test needs are added before an actor is told to
// play them. State calls such as Die or Stun are checked at once, while shaking and fading need
// the driver to run frames first. The shake's random draws are queued in a global list, so its
// offsets can be worked out exactly.
class ActorLifeTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    AddRace(kHero);
  }
  // Reduces the key to its motion index, so a check for the wait holds whichever of its variants
  // was drawn.
  static WORD Index(const CActorInstance& actor) {
    return GetMotionIndexOfKey(actor.GetCurrentMotionNode().dwMotionKey);
  }
};

TEST_F(ActorLifeTest, DyingStopsAMovingActorFirstAndStonesDoNotFall) {
  ActorProbe* runner = NewActor(kHero);
  runner->SetRotation(120);
  // Differs from the rotation of 120 on purpose: finding 120 after the death shows that the stop
  // brought the advancing rotation back to the actor's own.
  runner->SetAdvancingRotation(30);
  runner->SetRunMode();
  runner->Move();
  RecordingEventHandler handler;
  runner->SetEventHandler(&handler);
  runner->Die();
  EXPECT_TRUE(runner->IsDead());
  EXPECT_EQ(Index(*runner), MOTION_DEAD);
  EXPECT_FLOAT_EQ(runner->GetAdvancingRotation(), 120);
  // It stopped running first: the stop was reported before the fall.
  EXPECT_EQ(handler.Names(), std::vector<std::string>{"OnStop"});
  // Dying twice changes nothing.
  runner->InterceptOnceMotion(MOTION_DAMAGE_FLYING);
  // The flying motion acts as a marker here. Had the second call started the fall again, the index
  // would be MOTION_DEAD.
  runner->Die();
  EXPECT_EQ(Index(*runner), MOTION_DAMAGE_FLYING);

  ActorProbe* stone = NewActor(kHero, CActorInstance::TYPE_STONE);
  stone->Die();
  EXPECT_TRUE(stone->IsDead());
  EXPECT_EQ(Index(*stone), MOTION_WAIT);
  // A knocked-down actor stays down.
  ActorProbe* fallen = NewActor(kHero);
  fallen->InterceptOnceMotion(MOTION_DAMAGE_FLYING);
  // Called directly, without Die before it: it must set the dead state by itself and leave the
  // current motion alone.
  fallen->DieEnd();
  EXPECT_EQ(Index(*fallen), MOTION_DAMAGE_FLYING);
  EXPECT_TRUE(fallen->IsDead());
}

TEST_F(ActorLifeTest, GatesFollowTheLifeStatesAndTheMotion) {
  // The two skills differ in their loop data: with LoopCancelEnable set, 52 leaves moving,
  // attacking and skills open where 51 closes them.
  AddMotion(kHero, 1, 51, "skill", 1.0f);
  AddMotion(kHero, 1, 52, "skill_cancel", 1.0f,
            GroupText("LoopData", {{"MotionLoopCount", "1"},
                                   {"LoopCancelEnable", "1"},
                                   {"LoopStartTime", "0.2"},
                                   {"LoopEndTime", "0.9"}}));
  // The cases below play these motions by index. An index without a motion is refused, and the
  // case would then judge a waiting actor.
  AddMotion(kHero, 1, MOTION_FISHING_WAIT, "fishing_wait", 1.0f);
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "attack", 1.0f);
  // Filled by position both in the table and from the actor, so the field order must match both.
  // All fields are bool, and a swap would still compile.
  struct Gates {
    bool act, move, attack, skill, fishing;
    bool operator==(const Gates&) const = default;
  };
  const struct {
    const char* name;
    std::function<void(ActorProbe&)> set;
    Gates gates;
  } kCases[] = {
      {"waiting", [](ActorProbe&) {}, {true, true, true, true, true}},
      {"running", [](ActorProbe& a) { a.SetLoopMotion(MOTION_RUN); }, {true, true, true, true, true}},
      {"dead", [](ActorProbe& a) { a.Die(); }, {false, false, false, false, false}},
      {"stunned", [](ActorProbe& a) { a.Stun(); }, {false, false, false, false, false}},
      {"paralysed", [](ActorProbe& a) { a.m_isParalysis = TRUE; }, {false, false, false, false, false}},
      {"fainted", [](ActorProbe& a) { a.SetFaint(true); }, {false, false, false, false, false}},
      {"asleep", [](ActorProbe& a) { a.SetSleep(true); }, {false, false, false, false, false}},
      {"attacking",
       [](ActorProbe& a) { a.InterceptOnceMotion(MOTION_NORMAL_ATTACK); },
       {true, false, true, true, false}},
      {"in a skill", [](ActorProbe& a) { a.InterceptOnceMotion(51); }, {true, false, false, false, false}},
      {"in a skill that can be cancelled",
       [](ActorProbe& a) { a.InterceptOnceMotion(52); },
       {true, true, true, true, false}},
      {"fishing",
       [](ActorProbe& a) { a.InterceptLoopMotion(MOTION_FISHING_WAIT); },
       {true, false, true, true, false}},
      {"in the fishing stance",
       [](ActorProbe& a) { a.SetMotionMode(MOTION_MODE_FISHING); },
       {true, true, false, true, true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new actor for each case keeps a death, stun or stance from leaking into the next one.
    ActorProbe* actor = NewActor(kHero, CActorInstance::TYPE_PC, false);
    actor->SetMainInstance();
    c.set(*actor);
    const Gates gates{actor->CanAct(), actor->CanMove(), actor->CanAttack(), actor->CanUseSkill(),
                      actor->CanFishing()};
    // Compared one by one so that a failure names the gate as well as the case.
    EXPECT_EQ(gates.act, c.gates.act);
    EXPECT_EQ(gates.move, c.gates.move);
    EXPECT_EQ(gates.attack, c.gates.attack);
    EXPECT_EQ(gates.skill, c.gates.skill);
    EXPECT_EQ(gates.fishing, c.gates.fishing);
  }
}

TEST_F(ActorLifeTest, AttacksCountByTheirMotionTypeOrASplash) {
  // The two flags are independent: motion type 4 is valid without counting as attacking, and a
  // splash alone counts as attacking without being valid.
  const struct {
    const char* name;
    std::string groups;
    bool attacking, valid;
  } kCases[] = {
      {"normal attack", AttackingDataGroup({{"MotionType", "1"}}), true, true},
      {"combo", AttackingDataGroup({{"MotionType", "2"}}), true, true},
      {"other attack", AttackingDataGroup({{"MotionType", "4"}}), false, true},
      {"splash only", MotionEventDataGroup({EventGroup(0, 4, "0.2")}), true, false},
      {"no attack", "", false, false},
  };
  // Cases take the indices 51 to 55 in table order. The second loop starts from 51 again and must
  // walk the same order.
  WORD index = 51;
  for (const auto& c : kCases) AddMotion(kHero, 1, index++, c.name, 1.0f, c.groups);
  ActorProbe* actor = NewActor(kHero);
  index = 51;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Stops the test on a refusal, since the checks would otherwise judge the previous case's
    // motion.
    ASSERT_TRUE(actor->InterceptOnceMotion(index++));
    EXPECT_EQ(actor->isAttacking(), c.attacking);
    EXPECT_EQ(actor->CanCheckAttacking(), c.attacking);
    EXPECT_EQ(actor->isValidAttacking(), c.valid);
  }
}

TEST_F(ActorLifeTest, AHitActorShakesForATenthOfASecondAndPlaysItsDamage) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetPixelPosition(D3DXVECTOR3(100, 200, 300));
  driver_->Frame();
  // Each axis draws its sign, then its size.
  g_actorShakeDraws = {1, 3, 0, 5, 1, 9};
  actor->OnShootDamage();
  // The shake time is an absolute end in milliseconds, not a remaining length, and it reads 0 once
  // the shake is over.
  EXPECT_EQ(actor->GetShakeTime(), ELTimer_GetMSec() + 100);
  EXPECT_EQ(Index(*actor), MOTION_DAMAGE);
  // The damage plays once, so a wait is queued behind it to bring the actor back.
  ASSERT_EQ(actor->GetReservedMotions().size(), 1u);
  EXPECT_EQ(GetMotionIndexOfKey(actor->GetReservedMotions()[0].dwMotionKey), MOTION_WAIT);
  driver_->Frame();
  // A sign draw of 1 adds and 0 subtracts: the pairs (1, 3), (0, 5) and (1, 9) turn 100, 200, 300
  // into 103, 195, 309.
  EXPECT_FLOAT_EQ(actor->m_worldMatrix._41, 103);
  EXPECT_FLOAT_EQ(actor->m_worldMatrix._42, 195);
  EXPECT_FLOAT_EQ(actor->m_worldMatrix._43, 309);
  EXPECT_TRUE(g_actorShakeDraws.empty());
  // Together with the frame already run, this passes the 100 ms, and the matrix returns to the
  // unshaken position.
  driver_->RunFor(0.1f);
  EXPECT_EQ(actor->GetShakeTime(), 0u);
  EXPECT_FLOAT_EQ(actor->m_worldMatrix._41, 100);

  // An actor that cannot be interrupted only shakes; a stunned one dies.
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "attack", 1.0f);
  ActorProbe* busy = NewActor(kHero);
  busy->InterceptOnceMotion(MOTION_NORMAL_ATTACK);
  busy->OnShootDamage();
  EXPECT_EQ(Index(*busy), MOTION_NORMAL_ATTACK);
  EXPECT_NE(busy->GetShakeTime(), 0u);
  ActorProbe* stunned = NewActor(kHero);
  stunned->Stun();
  stunned->OnShootDamage();
  EXPECT_TRUE(stunned->IsDead());
  EXPECT_EQ(Index(*stunned), MOTION_DEAD);
}

TEST_F(ActorLifeTest, TheNextMotionShowsAHiddenActorAndEndsItsEffectAtTheTarget) {
  constexpr const char* kRipple = "d:/tolv work/effect/ripple.mse";
  // The script must exist before it is registered, and it must be registered before an instance
  // can be created from its ID.
  world_->Write(kRipple, "BoundingSphereRadius 0\n" + ParticleGroup());
  ASSERT_TRUE(world_->effects().RegisterEffect(kRipple));
  ActorProbe* actor = NewActor(kHero);
  actor->m_isHiding = TRUE;
  // Blend mode and zero alpha go with the hiding. Clearing the flag alone would leave the actor
  // invisible, so the motion has to reset all three.
  actor->SetBlendRenderMode();
  actor->SetAlphaValue(0.0f);
  const unsigned ripple = world_->effects().CreateEffect(CEffectManager::GetEffectID(kRipple),
                                                         D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  // The actor keeps only the instance's index, and -1 stands for no effect.
  actor->m_iFishingEffectID = static_cast<int>(ripple);
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE));
  EXPECT_FALSE(actor->IsHiding());
  EXPECT_EQ(actor->GetRenderMode(), CActorInstance::RENDER_MODE_DIFFUSE);
  EXPECT_FLOAT_EQ(actor->GetAlphaValue(), 1.0f);
  EXPECT_EQ(actor->m_iFishingEffectID, -1);
  // Deactivated, it plays out rather than vanishing at once.
  EXPECT_NE(world_->effects().GetInstance(ripple), nullptr);
}

TEST_F(ActorLifeTest, FadingBlendsTheAlphaAndEndsInTheRightMode) {
  ActorProbe* actor = NewActor(kHero);
  const struct {
    const char* name;
    float from, to;
    int mode, endMode;
  } kCases[] = {
      {"out", 1.0f, 0.0f, CActorInstance::RENDER_MODE_DIFFUSE, CActorInstance::RENDER_MODE_BLEND},
      {"in", 0.0f, 1.0f, CActorInstance::RENDER_MODE_DIFFUSE, CActorInstance::RENDER_MODE_DIFFUSE},
      {"half way", 1.0f, 0.5f, CActorInstance::RENDER_MODE_DIFFUSE, CActorInstance::RENDER_MODE_BLEND}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one actor, and the fade out leaves it in blend mode, so the mode is reset
    // first.
    actor->RestoreRenderMode();
    actor->SetAlphaValue(c.from);
    actor->BlendAlphaValue(c.to, 1.0f);
    const float start = actor->GetLocalTime();
    driver_->RunFor(0.5f);
    EXPECT_EQ(actor->GetRenderMode(), CActorInstance::RENDER_MODE_BLEND);
    const float t = actor->GetLocalTime() - start;
    // The blend is linear in local time: half a second into the fade from 1 to 0.5 the alpha is
    // about 0.75. The tolerance leaves room for about one frame's step.
    EXPECT_NEAR(actor->GetAlphaValue(), c.from + t * (c.to - c.from), 0.02);
    // Brings the total to 1.1 s, past the fade's one second.
    driver_->RunFor(0.6f);
    EXPECT_FLOAT_EQ(actor->GetAlphaValue(), c.to);
    // The final alpha decides the mode: 1 ends in diffuse, while 0 and 0.5 stay in blend.
    EXPECT_EQ(actor->GetRenderMode(), c.endMode);
  }
  // A motion that shows the actor while it fades keeps the fade's end in the normal mode.
  actor->SetAlphaValue(0.0f);
  actor->BlendAlphaValue(1.0f, 1.0f);
  actor->SetBlendRenderMode();
  // Restores the mode while the fade is still running, before any frame has advanced it.
  actor->RestoreRenderMode();
  driver_->RunFor(1.1f);
  EXPECT_EQ(actor->GetRenderMode(), CActorInstance::RENDER_MODE_DIFFUSE);
}

}  // namespace nerim::test::actor_life_test
