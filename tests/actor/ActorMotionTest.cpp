// The motion queue on the body writers' race: variants drawn against the weights, the start times of
// reserved motions, what a dead or running actor refuses, the reports of a motion change, polymorphs,
// the walk's fallback, the wait re-reserved each cycle, held endings, a fainted actor's stand-up, loop
// sections with their counts and projectile targets, motions that never end, and the frame counter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "SoundEngine.h"
#include "writers/SoundWriters.h"
#include "TraceCount.h"

namespace nerim::test::actor_motion_test {

class ActorMotionTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    AddRace(kHero);
  }
  static MOTION_KEY Key(const CActorInstance& actor) { return actor.GetCurrentMotionNode().dwMotionKey; }
};

TEST_F(ActorMotionTest, VariantsFollowTheDrawsAgainstTheWeights) {
  ActorProbe* actor = NewActor(kHero, CActorInstance::TYPE_PC, false);
  // 70 and 30 percent: r below 70 plays the first wait, from 70 on the second.
  const struct {
    long draw;
    uint8_t variant;
  } kCases[] = {{0, 0}, {69, 0}, {70, 1}, {99, 1}, {169, 0}, {170, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.draw);
    g_actorVariantDraws = {c.draw};
    ASSERT_TRUE(actor->InterceptLoopMotion(MOTION_WAIT));
    EXPECT_EQ(Key(*actor), MakeMotionKey(1, MOTION_WAIT, c.variant));
    EXPECT_TRUE(g_actorVariantDraws.empty());
  }
  // A motion of one variant draws nothing.
  g_actorVariantDraws = {70};
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE));
  EXPECT_EQ(g_actorVariantDraws.size(), 1u);

  // Weights of 40 and 30 leave the draws from 70 on to the requested variant.
  CRaceData* race = actor->GetRaceDataPointer();
  ASSERT_TRUE(race->SetMotionRandomWeight(1, MOTION_WAIT, 0, 40));
  ASSERT_TRUE(race->SetMotionRandomWeight(1, MOTION_WAIT, 1, 30));
  for (const auto& [draw, variant] :
       std::vector<std::pair<long, uint8_t>>{{39, 0}, {40, 1}, {69, 1}, {70, 0}, {99, 0}}) {
    SCOPED_TRACE(draw);
    g_actorVariantDraws = {draw};
    ASSERT_TRUE(actor->InterceptLoopMotion(MOTION_WAIT));
    EXPECT_EQ(Key(*actor), MakeMotionKey(1, MOTION_WAIT, variant));
  }
}

TEST_F(ActorMotionTest, ReservedMotionsStartBeforeTheOnesAheadEndByTheirBlend) {
  ActorProbe* actor = NewActor(kHero);
  actor->__SetLocalTime(4.0f);
  // A one-shot of 1 s ending at 5.0, then two more 1 s motions with blends of 0.1.
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE_FLYING));
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fEndTime, 5.0f);
  ASSERT_TRUE(actor->PushOnceMotion(MOTION_STAND_UP, 0.1f));
  ASSERT_TRUE(actor->PushOnceMotion(MOTION_DAMAGE_FLYING, 0.1f));
  ASSERT_EQ(actor->GetReservedMotions().size(), 2u);
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[0].fStartTime, 4.9f);
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[1].fStartTime, 5.8f);
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[0].fDuration, 1.0f);

  // The first starts at its own start time, not at the frame that finds it due.
  ASSERT_TRUE(RunUntil([&] { return GetMotionIndexOfKey(Key(*actor)) == MOTION_STAND_UP; }, 100));
  EXPECT_GT(actor->GetLocalTime(), 4.9f);
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fStartTime, 4.9f);
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fEndTime, 5.9f);
  EXPECT_EQ(actor->GetCurrentMotionNode().dwFrameCount, 60u);

  // With nothing queued and a loop running, a reserved motion starts now.
  actor->SetLoopMotion(MOTION_WAIT);
  const float now = actor->GetLocalTime();
  ASSERT_TRUE(actor->PushLoopMotion(MOTION_RUN, 0.2f));
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[0].fStartTime, now);
  // A key the actor has no motion for is refused with its trace.
  EXPECT_TRUE(Contains(
      Traced([&] { actor->PushMotion(CActorInstance::MOTION_TYPE_ONCE, MakeMotionKey(1, 40), 0.1f); }),
      " Error - Not found want to using motion : 40"));
  EXPECT_EQ(actor->GetReservedMotions().size(), 1u);
}

TEST_F(ActorMotionTest, DeadActorsOnlyFallAndLie) {
  ActorProbe* actor = NewActor(kHero);
  actor->Die();
  ASSERT_TRUE(actor->IsDead());
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_DEAD);
  const struct {
    UINT index;
    bool plays;
  } kCases[] = {{MOTION_DAMAGE, false},
                {MOTION_RUN, false},
                {MOTION_STAND_UP, false},
                {MOTION_DAMAGE_FLYING, true},
                {MOTION_DEAD, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(actor->InterceptOnceMotion(c.index), c.plays);
  }
  EXPECT_FALSE(actor->SetLoopMotion(MOTION_WAIT));
  // A reserved stand-up of a dead actor empties the queue and holds the last frame.
  actor->PushOnceMotion(MOTION_STAND_UP, 0.1f);
  driver_->RunFor(1.5f);
  EXPECT_TRUE(actor->GetReservedMotions().empty());
  EXPECT_EQ(actor->GetCurrentMotionNode().iMotionType, CActorInstance::MOTION_TYPE_NONE);
}

TEST_F(ActorMotionTest, OnlyTheMainActorTakesDamageWhileMoving) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetRunMode();
  actor->Move();
  std::string traced = Traced([&] { EXPECT_FALSE(actor->InterceptOnceMotion(MOTION_DAMAGE_FLYING)); });
  EXPECT_TRUE(Contains(traced, "Only MainActor can receive damage when moving"));
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_RUN);
  actor->SetMainInstance();
  EXPECT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE_FLYING));
}

TEST_F(ActorMotionTest, AMotionChangeReportsStopsAndMoves) {
  AddMotion(kHero, 1, 51, "skill", 1.0f);
  ActorProbe* actor = NewActor(kHero);
  actor->SetMainInstance();
  RecordingEventHandler handler;
  actor->SetEventHandler(&handler);
  using Names = std::vector<std::string>;
  const struct {
    const char* name;
    std::function<void()> from, to;
    Names reports;
  } kCases[] = {
      {"wait to run",
       [&] { actor->SetLoopMotion(MOTION_WAIT); },
       [&] { actor->SetLoopMotion(MOTION_RUN); },
       {"OnMove"}},
      {"wait to walk",
       [&] { actor->SetLoopMotion(MOTION_WAIT); },
       [&] { actor->SetLoopMotion(MOTION_WALK); },
       {}},
      {"run to wait",
       [&] { actor->SetLoopMotion(MOTION_RUN); },
       [&] { actor->SetLoopMotion(MOTION_WAIT); },
       {"OnStop"}},
      {"run to walk",
       [&] { actor->SetLoopMotion(MOTION_RUN); },
       [&] { actor->SetLoopMotion(MOTION_WALK); },
       {}},
      {"run to damage",
       [&] { actor->SetLoopMotion(MOTION_RUN); },
       [&] { actor->InterceptOnceMotion(MOTION_DAMAGE); },
       {"OnStop"}},
      {"stand-up to wait",
       [&] { actor->InterceptOnceMotion(MOTION_STAND_UP); },
       [&] { actor->SetLoopMotion(MOTION_WAIT); },
       {"OnStop"}},
      {"skill to damage",
       [&] { actor->InterceptOnceMotion(51); },
       [&] { actor->InterceptOnceMotion(MOTION_DAMAGE); },
       {"OnStop"}},
      {"wait to the moving skill",
       [&] { actor->SetLoopMotion(MOTION_WAIT); },
       [&] { actor->InterceptOnceMotion(51, 0.1f, kMovingSkillIndex); },
       {"OnMove"}},
      {"run to the moving skill",
       [&] { actor->SetLoopMotion(MOTION_RUN); },
       [&] { actor->InterceptOnceMotion(51, 0.1f, kMovingSkillIndex); },
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.from();
    handler.records.clear();
    c.to();
    EXPECT_EQ(handler.Names(), c.reports);
  }
}

TEST_F(ActorMotionTest, APolymorphPlaysEveryMotionInOnePointOneSecondsOverItsSpeed) {
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "attack", 2.2f);
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "attack_1", 2.2f, "", 0);
  for (const auto& [type, race] : std::vector<std::pair<UINT, DWORD>>{{CActorInstance::TYPE_POLY, kHero},
                                                                      {CActorInstance::TYPE_PC, 9}}) {
    if (race == 9) AddRace(9);
    if (race == 9) AddMotion(9, 1, MOTION_NORMAL_ATTACK, "attack", 2.2f);
    ActorProbe* actor = NewActor(race, type);
    ASSERT_TRUE(actor->IsPoly());
    for (float speed : {1.0f, 2.0f}) {
      SCOPED_TRACE(::testing::Message() << "race " << race << " speed " << speed);
      g_actorVariantDraws = {99};
      ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_NORMAL_ATTACK, 0.1f, 0, speed));
      const CActorInstance::SCurrentMotionNode& node = actor->GetCurrentMotionNode();
      EXPECT_NEAR(node.fEndTime - node.fStartTime, 1.1f / speed, 1e-5);
      EXPECT_NEAR(node.fSpeedRatio, 2.2f / 1.1f * speed, 1e-5);
      // The key is played as asked: no variant is drawn.
      EXPECT_EQ(node.dwMotionKey, MakeMotionKey(1, MOTION_NORMAL_ATTACK, 0));
      EXPECT_EQ(g_actorVariantDraws.size(), 1u);
    }
    actor->SetMotionMode(MOTION_MODE_TWOHAND_SWORD);
    EXPECT_EQ(actor->GetMotionMode(), MOTION_MODE_GENERAL);
  }
}

TEST_F(ActorMotionTest, WalkingFallsBackToTheTwoHandedWalk) {
  // A race without a general walk: a one-handed stance with only a wait, and a two-handed walk.
  ActorRace files = MakeActorRace("d:/tolv work/actor/knight/");
  std::erase_if(files.motions, [](const ActorMotion& m) { return m.index == MOTION_WALK; });
  ASSERT_TRUE(RegisterActorRace(*world_, world_->races(), 2, files));
  AddMotion(2, MOTION_MODE_ONEHAND_SWORD, MOTION_WAIT, "wait_sword", 1.0f, "", 0,
            "d:/tolv work/actor/knight/");
  ActorProbe* actor = NewActor(2);
  actor->SetMotionMode(MOTION_MODE_ONEHAND_SWORD);
  // Without a two-handed walk it fails.
  EXPECT_FALSE(actor->SetLoopMotion(MOTION_WALK));
  EXPECT_EQ(actor->GetMotionMode(), MOTION_MODE_ONEHAND_SWORD);

  AddMotion(2, MOTION_MODE_TWOHAND_SWORD, MOTION_WALK, "walk_sword", 1.0f, "", 0,
            "d:/tolv work/actor/knight/");
  ActorProbe* knight = NewActor(2);
  knight->SetMotionMode(MOTION_MODE_ONEHAND_SWORD);
  ASSERT_TRUE(knight->SetLoopMotion(MOTION_WALK));
  EXPECT_EQ(knight->GetMotionMode(), MOTION_MODE_TWOHAND_SWORD);
  EXPECT_EQ(Key(*knight), MakeMotionKey(MOTION_MODE_TWOHAND_SWORD, MOTION_WALK));
  // Any other missing motion is refused with its trace.
  knight->SetMotionMode(MOTION_MODE_ONEHAND_SWORD);
  EXPECT_TRUE(Contains(Traced([&] { EXPECT_FALSE(knight->SetLoopMotion(40)); }), "for race 2 ERROR"));
}

TEST_F(ActorMotionTest, AWaitLoopIsFollowedAtOnceAndEachCycleByAFreshWait) {
  ActorProbe* actor = NewActor(kHero);
  driver_->Frame();  // the clock leaves 0
  g_actorVariantDraws = {10, 80, 20};
  ASSERT_TRUE(actor->SetLoopMotion(MOTION_WAIT));
  EXPECT_EQ(Key(*actor), MakeMotionKey(1, MOTION_WAIT, 0));
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fEndTime, 0.0f);
  // Its end time is 0: the next frame reserves a wait and starts it, drawing again.
  driver_->Frame();
  const CActorInstance::SCurrentMotionNode& node = actor->GetCurrentMotionNode();
  EXPECT_EQ(Key(*actor), MakeMotionKey(1, MOTION_WAIT, 1));
  EXPECT_EQ(node.iMotionType, CActorInstance::MOTION_TYPE_LOOP);
  EXPECT_NEAR(node.fEndTime - node.fStartTime, 1.0f, 1e-5);
  const float firstStart = node.fStartTime;
  ASSERT_TRUE(RunUntil([&] { return node.fStartTime != firstStart; }, 100));
  EXPECT_EQ(Key(*actor), MakeMotionKey(1, MOTION_WAIT, 0));
  // The next wait starts at the frame that finds the last one ended.
  EXPECT_GT(node.fStartTime, firstStart + 1.0f);
  EXPECT_LE(node.fStartTime, firstStart + 1.0f + 0.017f);
  EXPECT_TRUE(g_actorVariantDraws.empty());
}

TEST_F(ActorMotionTest, HeldEndingsStayThreeSecondsMoreAndOtherOnceMotionsReturnToWaiting) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetMainInstance();
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE_FLYING));
  const float end = actor->GetCurrentMotionNode().fEndTime;
  ASSERT_TRUE(RunUntil([&] { return actor->GetCurrentMotionNode().fEndTime != end; }, 100));
  EXPECT_GT(actor->GetLocalTime(), end);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_DAMAGE_FLYING);
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fEndTime, end + 3.0f);
  driver_->RunFor(2.5f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_DAMAGE_FLYING);

  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE));
  driver_->RunFor(0.6f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_WAIT);
  EXPECT_EQ(actor->GetCurrentMotionNode().iMotionType, CActorInstance::MOTION_TYPE_LOOP);
}

TEST_F(ActorMotionTest, AFaintedActorKeepsLyingWhileItsStandUpSlides) {
  ActorProbe* actor = NewActor(kHero);
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE_FLYING));
  ASSERT_TRUE(actor->PushOnceMotion(MOTION_STAND_UP, 0.1f));
  ASSERT_TRUE(actor->PushLoopMotion(MOTION_WAIT, 0.1f));
  const float standUp = actor->GetReservedMotions()[0].fStartTime;
  const float wait = actor->GetReservedMotions()[1].fStartTime;
  actor->SetFaint(true);
  int slides = 0;
  for (int frame = 0; frame < 200; ++frame) {
    const float before = actor->GetReservedMotions()[0].fStartTime;
    const bool due = actor->GetLocalTime() + 0.0175f >= before;
    driver_->Frame();
    if (actor->GetReservedMotions()[0].fStartTime != before) {
      ++slides;
      EXPECT_TRUE(due);
      EXPECT_FLOAT_EQ(actor->GetReservedMotions()[0].fStartTime, before + 1.0f);
    }
  }
  ASSERT_GE(slides, 2);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_DAMAGE_FLYING);
  // Every reserved motion slid with it.
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[0].fStartTime, standUp + slides);
  EXPECT_FLOAT_EQ(actor->GetReservedMotions()[1].fStartTime, wait + slides);
  actor->SetFaint(false);
  driver_->RunFor(1.0f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_STAND_UP);
}

TEST_F(ActorMotionTest, LoopSectionsRepeatByTheirCountAndHandOutQueuedTargets) {
  // Loop count 3 between 0.2 and 0.9 s of a 1 s motion.
  AddMotion(kHero, 1, MOTION_SPAWN, "spawn", 1.0f, GroupText("LoopData", LoopDataKeys()));
  ActorProbe* actor = NewActor(kHero);
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_SPAWN));
  const float start = actor->GetCurrentMotionNode().fStartTime;
  EXPECT_EQ(actor->GetCurrentMotionNode().iLoopCount, 3);
  for (int count : {2, 1}) {
    while (actor->GetCurrentMotionNode().iLoopCount != count) {
      ASSERT_LT(actor->GetLocalTime() - start, 0.95f);
      driver_->Frame();
    }
    // The animation went back to the loop's start (and on by the frame's step since).
    EXPECT_NEAR(actor->GetLocalTime() - start, 0.2f + driver_->LastStepSeconds(), 1e-4);
    EXPECT_EQ(actor->GetCurrentMotionNode().dwcurFrame, 12u);
  }
  // At count 1 the motion ends when its end time comes, and the actor waits.
  driver_->RunFor(1.0f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_WAIT);

  // With count 1 and targets queued, each pass of the loop takes the next target.
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_SPAWN));
  actor->SetMotionLoopCount(1);
  actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(1, 0, 0)));
  actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(2, 0, 0)));
  actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(3, 0, 0)));
  ASSERT_EQ(actor->GetFlyTargetQueueSize(), 2u);
  for (float x : {2.0f, 3.0f}) {
    CFlyTarget current = actor->GetFlyTarget();
    while (current.GetFlyTargetPosition().x != x) {
      driver_->Frame();
      current = actor->GetFlyTarget();
    }
  }
  EXPECT_EQ(actor->GetFlyTargetQueueSize(), 0u);
  driver_->RunFor(1.0f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_WAIT);
}

// The further targets a server can queue are bounded: past the bound a target is refused, traced once
// until the queue has emptied; a shot taking one makes room for one.
TEST_F(ActorMotionTest, QueuedTargetsAreBoundedAndTheShotsMakeRoom) {
  constexpr size_t kMax = CActorInstance::kMaxQueuedFlyTargets;
  AddMotion(kHero, 1, MOTION_SPAWN, "spawn", 1.0f, GroupText("LoopData", LoopDataKeys()));
  ActorProbe* actor = NewActor(kHero);
  ActorProbe* aimed = NewActor(kHero);
  const auto refused = [&](const std::function<void()>& call) {
    return nerim::test::CountOf(Traced(call), "new ones are refused");
  };
  const auto fill = [&] {
    actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(0, 0, 0)));  // the current one
    for (size_t i = 1; i <= kMax; ++i)
      actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(static_cast<float>(i), 0, 0)));
  };
  EXPECT_EQ(refused(fill), 0u);
  ASSERT_EQ(actor->GetFlyTargetQueueSize(), kMax);

  std::string traced = Traced([&] {
    for (int i = 0; i < 20; ++i) actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(-1, 0, 0)));
    actor->AddFlyTarget(CFlyTarget(static_cast<IFlyTargetableObject*>(aimed)));
  });
  EXPECT_TRUE(Contains(traced, "AddFlyTarget - 1024 queued, new ones are refused until the shots take them"))
      << traced;
  EXPECT_EQ(traced.find("new ones are refused", traced.find("new ones are refused") + 1), std::string::npos);
  EXPECT_EQ(actor->GetFlyTargetQueueSize(), kMax);

  // A pass of the shooting loop takes the first queued target: room for one, untraced.
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_SPAWN));
  actor->SetMotionLoopCount(1);
  for (int frame = 0; actor->GetFlyTargetQueueSize() == kMax; ++frame) {
    ASSERT_LT(frame, 600);
    driver_->Frame();
  }
  CFlyTarget current = actor->GetFlyTarget();
  EXPECT_EQ(current.GetFlyTargetPosition().x, 1.0f);
  EXPECT_EQ(refused([&] {
              actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(2000, 0, 0)));
              actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(2001, 0, 0)));
            }),
            0u);
  EXPECT_EQ(actor->GetFlyTargetQueueSize(), kMax);

  // Emptied: room for all, the first refusal past them traced again.
  actor->ClearFlyTarget();
  fill();
  EXPECT_EQ(refused([&] { actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(-1, 0, 0))); }), 1u);
  actor->ClearFlyTarget();
}

TEST_F(ActorMotionTest, AMotionAtSpeedZeroNeverEnds) {
  ActorProbe* actor = NewActor(kHero);
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE, 0.1f, 0, 0.0f));
  const CActorInstance::SCurrentMotionNode& node = actor->GetCurrentMotionNode();
  EXPECT_EQ(node.fEndTime, std::numeric_limits<float>::infinity());
  EXPECT_EQ(node.dwFrameCount, 0xFFFFFFFFu);
  driver_->RunFor(5.0f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_DAMAGE);
  // Reserved after it, a motion waits for ever too.
  ASSERT_TRUE(actor->PushOnceMotion(MOTION_DAMAGE_FLYING, 0.1f, 0.0f));
  driver_->RunFor(1.0f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_DAMAGE);
}

TEST_F(ActorMotionTest, TheFrameCounterStepsOnceAFrameAndAnAttackCatchesUpWithinItsLength) {
  // An attack of 1 s with an event at 0.5 s (frame 30).
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "attack", 1.0f,
            AttackingDataGroup({{"MotionType", "1"}}) + MotionEventDataGroup({EventGroup(0, 5, "0.5")}));
  ActorProbe* actor = NewActor(kHero);
  // A wait steps one frame a game frame, however long the frame.
  ASSERT_TRUE(actor->InterceptLoopMotion(MOTION_WAIT));
  driver_->Frame(200);
  driver_->Frame();
  EXPECT_EQ(actor->GetCurrentMotionNode().dwcurFrame, 2u);

  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_NORMAL_ATTACK));
  ASSERT_TRUE(actor->isAttacking());
  // The counter reaches the frame of the time the motion process saw, before the frame's transform.
  for (int i = 0; i < 5; ++i) driver_->Frame();
  const float elapsed = actor->GetLocalTime() - actor->GetCurrentMotionNode().fStartTime;
  driver_->Frame();
  EXPECT_EQ(actor->GetCurrentMotionNode().dwcurFrame, GameTimeToFrame(elapsed));
  // At twice the speed it has 30 frames and ends after 0.5 s; its attack time runs twice as fast. After
  // a stall of 0.45 s that time is past frame 54, but the count goes no further than the motion's
  // frames and its last event.
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_NORMAL_ATTACK, 0.1f, 0, 2.0f));
  ASSERT_EQ(actor->GetCurrentMotionNode().dwFrameCount, 30u);
  driver_->Frame(450);
  driver_->Frame();
  ASSERT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_NORMAL_ATTACK);
  EXPECT_EQ(actor->GetCurrentMotionNode().dwcurFrame, 31u);
}

TEST_F(ActorMotionTest, AMotionsSoundsPlayAtTheirFramesWhereTheActorStands) {
  // The motion's sound script lies under "sound/" by the motion file's name: a clap at 0.1 s (frame 6).
  const std::vector<uint8_t> tone = WriteWavTone(WavTone{2.0, 440.0, 8000, 0.5});
  world_->Write("sound/clap.wav", std::string(tone.begin(), tone.end()));
  world_->Write("sound/actor/hero/clap.mss", "SoundDataCount 1\nSoundData00 0.1 sound/clap.wav\n");
  AddMotion(kHero, 1, MOTION_CLAP, "clap", 1.0f);
  SoundEngine sound;
  ASSERT_TRUE(sound.Initialize());
  auto playing = [&]() -> MaSoundInstance* {
    for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) {
      MaSoundInstance& voice = sound.GetInstance3D(i);
      if (voice.IsInitialized() && voice.GetFileName() == "sound/clap.wav" && voice.IsPlaying())
        return &voice;
    }
    return nullptr;
  };
  ActorProbe* actor = NewActor(kHero);
  actor->SetPixelPosition(D3DXVECTOR3(40, 30, 0));
  driver_->Frame();
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_CLAP));
  // One event frame a game frame: frames 0 to 5 are silent, frame 6 plays.
  for (int frame = 0; frame < 6; ++frame) {
    driver_->Frame();
    ASSERT_EQ(playing(), nullptr) << frame;
  }
  driver_->Frame();
  MaSoundInstance* clap = playing();
  ASSERT_NE(clap, nullptr);
  const ma_vec3f at = ma_sound_get_position(clap->GetSound());
  EXPECT_FLOAT_EQ(at.x, 40.0f);
  EXPECT_FLOAT_EQ(at.y, 30.0f);
}

TEST_F(ActorMotionTest, StopSleepAndTheMoveSpeed) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetRunMode();
  actor->Move();
  actor->SetMoveSpeed(1.5f);
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_RUN);
  EXPECT_FLOAT_EQ(actor->GetCurrentMotionNode().fSpeedRatio, 1.5f);
  actor->SetWalkMode();
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_WALK);
  actor->Stop();
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_WAIT);
  actor->SetSleep(true);
  EXPECT_TRUE(actor->IsSleep());
  EXPECT_FALSE(actor->CanAct());
  EXPECT_EQ(GetMotionIndexOfKey(Key(*actor)), MOTION_WAIT);
}

}  // namespace nerim::test::actor_motion_test
