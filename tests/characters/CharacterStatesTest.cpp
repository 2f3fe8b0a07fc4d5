// The server's states on fixed clocks: the lag estimate and its bounds, the queue's bound, each
// function near and far, the overshoot, dead characters, a two-character emotion and each way it lets
// go of its pair unplayed, skills, directions, and the fishing spot (none past int32).
#include <gtest/gtest.h>

#include <cmath>

#include "CharacterTestBase.h"

namespace nerim::test::characters {

// Feeds server states to live characters and checks what they do as the world advances frame by
// frame. A state goes in through PushTCPState with a server time, waits in the character's command
// queue until that time plus the estimated lag, and is then acted on in a world frame, so queue
// size, motion, position and rotation mean something only after world().Frame(). The emotion tests
// start from ActDualEmotion instead, which queues a state on the main character and locks both
// partners against server states until it plays or is given up. The world's clock is shared by the
// characters in a test, so the order of pushes and frames matters.
class CharacterStatesTest : public CharacterTest {
 protected:
  // The base SetUp makes the world that world() dereferences, so it has to run before the offset
  // is set.
  void SetUp() override {
    CharacterTest::SetUp();
    world().SetServerOffset(50000);
  }
  CInstanceBase* NewMonster(DWORD vid, float x = 1000, float y = 1000) {
    return Create(CharacterWorld::Monster(vid, kMonsterRace, static_cast<LONG>(x), static_cast<LONG>(y)));
  }
  // A state whose time has come.
  void PushDue(CInstanceBase* instance, float x, float y, float rotation, UINT func, UINT arg = 0) {
    // On a fresh character the lag becomes 100 * 3 / 10 = 30 ms, so the state is due at now - 100
    // + 30, which is 70 ms ago. The next frame can therefore take it without waiting.
    instance->PushTCPState(world().ServerMs() - 100, D3DXVECTOR3(x, y, 0.0f), rotation, func, arg);
  }
  // Frames until the condition holds, at most `limit`.
  bool RunUntil(const std::function<bool()>& done, int limit = 600) {
    // The condition is tested before each frame, so one that already holds costs no frame. It is
    // asked again at the end, so it must have no side effects.
    for (int i = 0; i < limit && !done(); ++i) world().Frame();
    return done();
  }
};

TEST_F(CharacterStatesTest, TheLagIsSmoothedAndDelaysTheState) {
  CInstanceBase* monster = NewMonster(1);
  ASSERT_NE(monster, nullptr);
  const DWORD now = world().ServerMs();
  // The lag keeps seven tenths of its old value and takes three tenths of the new delay. From 0, a
  // delay of 334 gives 334 * 3 / 10 = 100 in whole numbers; the delay of 200 that follows gives
  // (100 * 7 + 200 * 3) / 10 = 130.
  monster->PushTCPState(now - 334, D3DXVECTOR3(1000, 1000, 0), 0, CInstanceBase::FUNC_WAIT, 0);
  EXPECT_EQ(monster->GetNetworkLag(), 100);
  monster->PushTCPState(now - 200, D3DXVECTOR3(1000, 1000, 0), 0, CInstanceBase::FUNC_WAIT, 0);
  EXPECT_EQ(monster->GetNetworkLag(), 130);
  // The due time uses the lag already updated by this very state, 130 and not the earlier 100, so
  // it lies 70 ms before now.
  EXPECT_EQ(monster->GetCommandQueue().back().m_dwChkTime, now - 200 + 130);
}

TEST_F(CharacterStatesTest, FarTimesHoldTheLagWithinTenSecondsAndDelayNothingLonger) {
  CInstanceBase* monster = NewMonster(1);
  ASSERT_NE(monster, nullptr);
  const DWORD now = world().ServerMs();
  // Far in the past: the 32-bit product would overflow.
  monster->PushTCPState(now - 2000000000u, D3DXVECTOR3(1000, 1000, 0), 0, CInstanceBase::FUNC_WAIT, 0);
  // Three tenths of 2,000,000,000 would be 600,000,000 ms; the bound brings it to 10,000.
  // Multiplying by 3 first gives 6,000,000,000, which is more than 32 bits hold.
  EXPECT_EQ(monster->GetNetworkLag(), 10000);
  // Far ahead: played at most ten seconds after this frame, not held for days.
  monster->PushTCPState(now + 100000000u, D3DXVECTOR3(1200, 1000, 0), 0, CInstanceBase::FUNC_WAIT, 0);
  EXPECT_EQ(monster->GetNetworkLag(), -10000);
  EXPECT_EQ(monster->GetCommandQueue().back().m_dwChkTime, now + 10000);
  monster->PushTCPState(now, D3DXVECTOR3(1000, 1000, 0), 0, CInstanceBase::FUNC_WAIT, 0);
  // The frame takes the first state, long overdue, and stops at the second, which is due at now +
  // 10000. The third waits behind it although its own time has passed, because states leave in the
  // order they came; hence two remain.
  world().Frame();
  EXPECT_EQ(monster->GetCommandQueueSize(), 2u);
  const DWORD start = world().ServerMs();
  // The limit is raised to 1000 frames because the default 600 would run out at about ten seconds,
  // just where the second state comes due.
  EXPECT_TRUE(RunUntil([&] { return monster->GetCommandQueueSize() == 0; }, 1000));
  EXPECT_LE(world().ServerMs() - start, 10000u);
}

TEST_F(CharacterStatesTest, AtMost256StatesWaitAndEachDropIsTraced) {
  CInstanceBase* monster = NewMonster(1);
  ASSERT_NE(monster, nullptr);
  const DWORD now = world().ServerMs();
  const std::string traces = Traced([&] {
    // No frame runs in this loop and the states lie five seconds ahead, so only the bound can
    // remove them. Of 300 pushes, 300 - 256 = 44 are dropped from the front: arguments 0 to 43,
    // which leaves 44 as the oldest.
    for (UINT i = 0; i < 300; ++i)
      monster->PushTCPState(now + 5000, D3DXVECTOR3(1000.0f + static_cast<float>(i), 1000, 0), 0,
                            CInstanceBase::FUNC_MOVE, i);
  });
  EXPECT_EQ(monster->GetCommandQueueSize(), 256u);
  EXPECT_EQ(monster->GetCommandQueue().front().m_uArg, 44u);
  size_t lines = 0;
  for (size_t at = traces.find("the oldest is dropped"); at != std::string::npos;
       at = traces.find("the oldest is dropped", at + 1))
    ++lines;
  EXPECT_EQ(lines, 44u);
}

TEST_F(CharacterStatesTest, NearStatesActAtOnceAndFarOnesWalkThereFirst) {
  // The rows sit on both sides of each limit. An attack acts on the spot below 50 units and walks
  // from exactly 50 on; a wait is placed directly at 0.5 but walks at 2; a move has no near case.
  // For rows that walk, motionNow is not read.
  const struct {
    const char* name;
    UINT func;
    float distance;
    bool walks;
    WORD motionNow;  // when it acts at once
  } kCases[] = {
      {"wait 0.5 away: placed", CInstanceBase::FUNC_WAIT, 0.5f, false, MOTION_WAIT},
      {"wait 2 away: walks", CInstanceBase::FUNC_WAIT, 2.0f, true, 0},
      {"attack 49 away: on the spot", CInstanceBase::FUNC_ATTACK, 49.0f, false, 13},
      {"attack 50 away: walks first", CInstanceBase::FUNC_ATTACK, 50.0f, true, 0},
      {"monster skill 49 away", CInstanceBase::FUNC_MOB_SKILL, 49.0f, false, 34},
      {"move, however near", CInstanceBase::FUNC_MOVE, 0.5f, true, 0},
  };
  DWORD vid = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* monster = NewMonster(vid++);
    ASSERT_NE(monster, nullptr);
    world().Frames(2);
    PushDue(monster, 1000.0f + c.distance, 1000.0f, 90.0f, c.func, 1);
    world().Frame();
    EXPECT_EQ(monster->GetCommandQueueSize(), 0u);
    EXPECT_EQ(monster->IsGoing(), c.walks);
    if (!c.walks) {
      // Acting at once still puts the character on the state's position, so an attack 49 away ends
      // at 1049 and not at 1000.
      EXPECT_FLOAT_EQ(monster->NEW_GetCurPixelPositionRef().x, 1000.0f + c.distance);
      EXPECT_EQ(MotionIndex(*monster), c.motionNow);
    }
    world().Delete(monster);
  }
}

TEST_F(CharacterStatesTest, AnAttackFromFiftyAwayWalksAndAttacksOnArrival) {
  CInstanceBase* monster = NewMonster(1);
  ASSERT_NE(monster, nullptr);
  // The target is 80 away, past the 50 limit, so the attack has to be remembered during the walk.
  // The state leaves the queue when the walk begins, and motion 13 shows up only on arrival.
  PushDue(monster, 1080, 1000, 90.0f, CInstanceBase::FUNC_ATTACK);
  world().Frame();
  EXPECT_TRUE(monster->IsWalking());
  ASSERT_TRUE(RunUntil([&] { return MotionIndex(*monster) == 13; }));
  EXPECT_FALSE(monster->IsGoing());
  EXPECT_FLOAT_EQ(monster->NEW_GetCurPixelPositionRef().x, 1080.0f);
  EXPECT_NEAR(monster->GetAdvancingRotation(), 90.0f, 0.01f);
}

TEST_F(CharacterStatesTest, OvershootingByMoreThan100StartsAgainAndTurnsAMoveIntoAWait) {
  const struct {
    float past;
    bool restarts;
  } kCases[] = {{101.0f, true}, {99.0f, false}};
  DWORD vid = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.past);
    CInstanceBase* monster = NewMonster(vid++);
    ASSERT_NE(monster, nullptr);
    PushDue(monster, 2000, 1000, 90.0f, CInstanceBase::FUNC_MOVE);
    world().Frames(3);
    ASSERT_TRUE(monster->IsGoing());
    // Puts the walker beyond its destination by hand, as no ordinary frame would carry it that far
    // past.
    monster->NEW_SetPixelPosition(D3DXVECTOR3(2000.0f + c.past, 1000, 0));
    world().Frame();
    const D3DXVECTOR3 source = monster->NEW_GetSrcPixelPositionRef();
    // A restarted walk takes the present place as its source, 2101 in the first case. Without a
    // restart the source stays where the walk began, at 1000, so comparing with 2000 tells the two
    // apart.
    EXPECT_EQ(source.x > 2000.0f, c.restarts) << source.x;
    if (c.restarts) {
      // Back to the destination, where the move, now a wait, stops it.
      ASSERT_TRUE(RunUntil([&] { return !monster->IsGoing(); }));
      EXPECT_FLOAT_EQ(monster->NEW_GetCurPixelPositionRef().x, 2000.0f);
      // Further frames show that the stop lasts: a move still treated as a move could go on
      // walking after reaching the destination.
      world().Frames(20);
      EXPECT_FALSE(monster->IsWalking());
    }
    world().Delete(monster);
  }
}

TEST_F(CharacterStatesTest, ADeadMonsterFollowsMovesWhileADeadPlayersStateIsDroppedWithItsLine) {
  CInstanceBase* monster = NewMonster(1);
  CInstanceBase* player = Create(CharacterWorld::Player(2, 1000, 1500));
  ASSERT_NE(monster, nullptr);
  ASSERT_NE(player, nullptr);
  monster->Die();
  player->Die();
  PushDue(monster, 1300, 1000, 0.0f, CInstanceBase::FUNC_MOVE);
  // The target is 300 units away, far enough that a living player would walk there even for a
  // wait. Standing still therefore shows that the state was dropped and not merely carried out in
  // place.
  PushDue(player, 1300, 1500, 0.0f, CInstanceBase::FUNC_WAIT);
  const std::string traces = Traced([&] { world().Frame(); });
  EXPECT_TRUE(monster->IsGoing());
  EXPECT_FALSE(player->IsGoing());
  EXPECT_EQ(player->GetCommandQueueSize(), 0u);
  EXPECT_TRUE(Contains(traces, "vid=2 Skip State as unable to process IsDead=1, IsKnockDown=0")) << traces;
  EXPECT_FALSE(Contains(traces, "vid=1 Skip State"));
  // The main character never takes states.
  CInstanceBase* main = CreateMain(CharacterWorld::Player(3, 0, 0));
  ASSERT_NE(main, nullptr);
  // The refusal comes at the push itself, before queueing, so no frame is needed to see it.
  const std::string refused = Traced([&] { PushDue(main, 10, 10, 0.0f, CInstanceBase::FUNC_MOVE); });
  EXPECT_TRUE(Contains(refused, "CInstanceBase::PushTCPState You can't send move packets to yourself!"));
  EXPECT_EQ(main->GetCommandQueueSize(), 0u);
}

TEST_F(CharacterStatesTest, ATwoCharacterEmotionMeetsAHundredFromThePartnerAndPlaysBoth) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  CInstanceBase* partner = Create(CharacterWorld::Player(2, 1150, 1000, 1));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(partner, nullptr);
  // Empties the recorded calls so that the ones read at the end belong to the emotion alone.
  world().player().TakeCalls();
  main->ActDualEmotion(*partner, MOTION_KISS_WITH_WARRIOR, MOTION_KISS_WITH_WARRIOR);
  EXPECT_FALSE(main->IsChangingTCPStateEnabled());
  EXPECT_FALSE(partner->IsChangingTCPStateEnabled());
  ASSERT_EQ(main->GetCommandQueueSize(), 1u);
  EXPECT_EQ(main->GetCommandQueue().front().m_uTargetVID, 2u);
  ASSERT_TRUE(RunUntil([&] { return main->GetCommandQueueSize() == 0; }, 100));
  // The meeting point, 100 from the partner; each plays its motion for the other's job.
  EXPECT_NEAR(main->NEW_GetCurPixelPositionRef().x, 1050.0f, 0.01f);
  // The motion is the base plus the partner's job: the partner was created with 1, so the main
  // character plays base + 1, while the partner plays the base itself.
  EXPECT_EQ(MotionIndex(*main), MOTION_KISS_WITH_WARRIOR + 1);
  EXPECT_EQ(MotionIndex(*partner), MOTION_KISS_WITH_WARRIOR);
  EXPECT_TRUE(main->IsChangingTCPStateEnabled());
  EXPECT_TRUE(partner->IsChangingTCPStateEnabled());
  EXPECT_FALSE(main->IsWaitingForDualEmotion());
  EXPECT_FALSE(partner->IsWaitingForDualEmotion());
  const std::vector<std::string> calls = world().player().TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "StartEmotionProcess()"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "EndEmotionProcess()"), calls.end());
}

TEST_F(CharacterStatesTest, ATwoCharacterEmotionLetsGoOfBothWhenItCannotPlay) {
  struct Case {
    const char* name;
    float partnerX;  // the partner stands here, the main character at 1000
    // The pointers come by reference so that a case can replace a character it made anew or set a
    // deleted one to null; the checks after the call skip null. An ASSERT that fails inside leaves
    // only this function, not the whole test.
    std::function<void(CharacterWorld&, CInstanceBase*& main, CInstanceBase*& partner)> then;
  };
  const Case kCases[] = {
      {"the main character is dead when the state comes due", 1150.0f,
       [](CharacterWorld& w, CInstanceBase*& main, CInstanceBase*&) {
         main->Die();
         w.Frames(60);
       }},
      {"the main character is knocked down when the state comes due", 1150.0f,
       [this](CharacterWorld&, CInstanceBase*& main, CInstanceBase*&) {
         // A server push of more than 150 units throws it to the ground.
         main->NEW_SyncPixelPosition(1000, 1200);
         // The push from y 1000 to y 1200 covers 200 units, above the 150 that knock a character
         // down.
         ASSERT_TRUE(main->IsKnockDown());
         const std::string traces =
             Traced([&] { ASSERT_TRUE(RunUntil([&] { return main->GetCommandQueueSize() == 0; }, 100)); });
         EXPECT_TRUE(Contains(traces, "vid=1 Skip State as unable to process IsDead=0, IsKnockDown=1"))
             << traces;
         EXPECT_NE(MotionIndex(*main), MOTION_KISS_WITH_WARRIOR + 1);
       }},
      {"the main character is announced again under its VID", 1150.0f,
       [this](CharacterWorld& w, CInstanceBase*& main, CInstanceBase*&) {
         // Made anew under the same VID: the emotion's state went with the old queue.
         w.Delete(main);
         main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
         ASSERT_NE(main, nullptr);
         EXPECT_EQ(main->GetCommandQueueSize(), 0u);
       }},
      {"the main character goes", 1150.0f,
       [](CharacterWorld& w, CInstanceBase*& main, CInstanceBase*&) {
         w.Delete(main);
         main = nullptr;
       }},
      {"the partner goes", 1150.0f,
       [](CharacterWorld& w, CInstanceBase*&, CInstanceBase*& partner) {
         w.Delete(partner);
         partner = nullptr;
       }},
      {"the partner starts fading", 1150.0f,
       [](CharacterWorld&, CInstanceBase*&, CInstanceBase*& partner) { partner->DeleteBlendOut(); }},
      {"the state falls out of a full queue", 1150.0f,
       [](CharacterWorld& w, CInstanceBase*& main, CInstanceBase*&) {
         // The emotion's state is already queued, so the 256th push makes 257 and drops it as the
         // oldest. The expanded push is used because PushTCPState refuses the main character.
         for (int i = 0; i < 256; ++i)
           main->PushTCPStateExpanded(w.ServerMs() + 5000, D3DXVECTOR3(1000, 1000, 0), 0.0f,
                                      CInstanceBase::FUNC_WAIT, 0, 0);
       }},
      {"the walk to the partner never ends: 10 s at most", 5000.0f,
       [this](CharacterWorld& w, CInstanceBase*& main, CInstanceBase*&) {
         w.Frames(60);
         ASSERT_TRUE(main->IsGoing());
         // About 9 s after the emotion began, then past 10 s.
         w.Advance(8000);
         w.Frame();
         ASSERT_TRUE(main->IsWaitingForDualEmotion()) << "not yet";
         const std::string traces = Traced([&] {
           // About 9 s have gone by, and 1100 ms more makes about 10.1 s. Advancing only moves the
           // clock; the frame after it is what notices the limit.
           w.Advance(1100);
           w.Frame();
         });
         EXPECT_TRUE(Contains(traces, "vid=1 gives up its two-character emotion with vid=2")) << traces;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
    CInstanceBase* partner = Create(CharacterWorld::Player(2, static_cast<LONG>(c.partnerX), 1000, 1));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(partner, nullptr);
    // A still walker: the far partner is never reached.
    main->SetMoveSpeed(0);
    world().Frames(2);
    world().player().TakeCalls();
    main->ActDualEmotion(*partner, MOTION_KISS_WITH_WARRIOR, MOTION_KISS_WITH_WARRIOR);
    ASSERT_TRUE(main->IsWaitingForDualEmotion());
    ASSERT_TRUE(partner->IsWaitingForDualEmotion());
    ASSERT_FALSE(main->IsChangingTCPStateEnabled());

    c.then(world(), main, partner);
    for (CInstanceBase* left : {main, partner}) {
      if (!left) continue;
      EXPECT_TRUE(left->IsChangingTCPStateEnabled()) << left->GetVirtualID();
      EXPECT_FALSE(left->IsWaitingForDualEmotion()) << left->GetVirtualID();
    }
    const std::vector<std::string> calls = world().player().TakeCalls();
    // Exactly one call: none would leave the player stuck in the emotion, and two would mean both
    // characters' endings reported it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EndEmotionProcess()"), 1) << "the player lets go too";
    // Both follow the server again.
    if (partner) {
      // Only the partner is tried with a pushed state, since the main character refuses them
      // however the emotion ended.
      PushDue(partner, 1300, 1000, 0.0f, CInstanceBase::FUNC_MOVE);
      world().Frame();
      EXPECT_TRUE(partner->IsGoing());
    }
    // The next case uses VIDs 1 and 2 again, so whatever is left has to go first.
    if (main) world().Delete(main);
    if (partner) world().Delete(partner);
  }
}

TEST_F(CharacterStatesTest, ASkillStateCarriesItsLoopCountAndMovingFlag) {
  CInstanceBase* player = Create(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(player, nullptr);
  EventHandlerDouble handler;
  player->SetEventHandler(&handler);
  // The argument packs two values: 0x13 is loop count 3 in the low four bits plus the moving flag
  // 0x10, together 19 in decimal. The state's place is where the player already stands, so IsGoing
  // comes from the flag and not from a distance to cover.
  PushDue(player, 1000, 1000, 45.0f, CInstanceBase::FUNC_SKILL + 2, 0x13);
  world().Frame();
  EXPECT_EQ(MotionIndex(*player), MOTION_SKILL + 2);
  EXPECT_EQ(player->GetGraphicThingInstanceRef().GetCurrentMotionNode().iLoopCount, 3);
  EXPECT_TRUE(player->IsGoing());
  // The actor reports the moving flag with the loop count (0x10).
  EXPECT_EQ(handler.Count("OnUseSkill(2, 19)"), 1);
  EXPECT_FLOAT_EQ(player->GetRotation(), 45.0f);
  // The handler is a local while the player lives until TearDown, so it is detached before it goes
  // out of scope.
  player->SetEventHandler(nullptr);
}

TEST_F(CharacterStatesTest, DirectionsFaceTheirAnglesAndAnyOtherFacesZero) {
  CInstanceBase* player = Create(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(player, nullptr);
  const struct {
    // Directions 0 to 7 face 180 - 45 * direction, wrapped into 0 to 360: direction 5 gives -45,
    // that is 315. Values outside that range give 0 instead of wrapping, as 9 and -1 show.
    int direction;
    float rotation;
  } kCases[] = {{0, 180}, {1, 135}, {2, 90}, {3, 45}, {4, 0}, {5, 315}, {6, 270}, {7, 225}, {9, 0}, {-1, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.direction);
    // Starting from 77, which no row expects, keeps a direction that changes nothing from passing
    // on the rotation left by the row before.
    player->SetRotation(77.0f);
    player->SetDirection(c.direction);
    EXPECT_FLOAT_EQ(player->GetRotation(), c.rotation);
    EXPECT_FLOAT_EQ(player->GetAdvancingRotation(), c.rotation);
  }
}

TEST_F(CharacterStatesTest, GotoTurnsTowardTheDestinationAndDirectionsStepThreeHundred) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  world().Frames(2);
  const struct {
    float x, y;
    float angle;
  } kCases[] = {
      {1000, 1500, 0.0f}, {1500, 1000, 90.0f}, {1000, 500, 180.0f}, {500, 1000, 270.0f}, {1500, 1500, 45.0f}};
  // Angle 0 points along +y and 90 along +x. No frame runs between rows, so the character stays at
  // (1000, 1000) and each angle is measured from there.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.angle);
    EXPECT_TRUE(main->NEW_Goto(D3DXVECTOR3(c.x, c.y, 0), 0.0f));
    EXPECT_NEAR(main->GetAdvancingRotation(), c.angle, 0.01f);
    EXPECT_TRUE(main->IsGoing());
  }
  EXPECT_TRUE(main->NEW_MoveToDirection(90.0f));
  const D3DXVECTOR3 from = main->NEW_GetSrcPixelPositionRef();
  const D3DXVECTOR3 to = main->NEW_GetDstPixelPositionRef();
  EXPECT_NEAR(to.x - from.x, 300.0f, 0.01f);
  EXPECT_NEAR(to.y - from.y, 0.0f, 0.01f);
  EXPECT_TRUE(main->NEW_MoveToDirection(0.0f));
  EXPECT_NEAR(main->NEW_GetDstPixelPositionRef().y - main->NEW_GetSrcPixelPositionRef().y, 300.0f, 0.01f);
}

// ---- fishing, over water

class CharacterFishingTest : public CharacterMapTest {
 protected:
  // At 180.5 degrees the spot 600 ahead of (5000, 5000) is about (4994.8, 4400.02), just inside
  // the patch. The half degree matters, since at exactly 180 the spot would fall on x 5000, which
  // the patch leaves out.
  world::MapBuilder Map() override {
    // Water in one patch of squares straight behind a character at (5000, 5000) facing 0.5 degrees.
    return SmallCharacterMap(
        [](double x, double y) { return x >= 4900 && x < 5000 && y >= 4400 && y < 4500; });
  }
};

TEST_F(CharacterFishingTest, TheFirstTurnThatFacesWaterIsFoundAndTruncated) {
  CInstanceBase* fisher = Create(CharacterWorld::Player(1, 5000, 5000));
  ASSERT_NE(fisher, nullptr);
  fisher->SetRotation(0.5f);
  int rotation = 0;
  ASSERT_TRUE(fisher->GetFishingRot(&rotation));
  // The turn found is 180.5 degrees, and the whole-number result drops the fraction.
  EXPECT_EQ(rotation, 180);
  // Nowhere near water.
  fisher->NEW_SetPixelPosition(D3DXVECTOR3(15000, 15000, 0));
  // A value the search would not give shows that a failed search leaves the caller's variable
  // untouched.
  rotation = -1;
  EXPECT_FALSE(fisher->GetFishingRot(&rotation));
  EXPECT_EQ(rotation, -1);
}

TEST_F(CharacterFishingTest, AFishingSpotPastTheInt32EdgeIsNoWater) {
  // The spot 600 ahead lies past int32 (or is no number at all): the map is not asked (UBSan).
  CInstanceBase* fisher = Create(CharacterWorld::Player(1, 5000, 5000));
  ASSERT_NE(fisher, nullptr);
  // Near this size a float steps by 128: 2147483000 is held as 2147483008, and adding 600 in
  // floats rounds to 2147483648, one more than int32 can hold.
  for (const float x : {2147483000.0f, -2147483000.0f, std::nanf("")}) {
    SCOPED_TRACE(x);
    fisher->NEW_SetPixelPosition(D3DXVECTOR3(x, 5000, 0));
    // Each fisher faces outward, 270 toward -x for the negative edge and 90 toward +x otherwise.
    // NaN compares false and so also gets 90.
    fisher->StartFishing(x < 0.0f ? 270.0f : 90.0f);
    int rotation = -1;
    EXPECT_FALSE(fisher->GetFishingRot(&rotation));
  }
}

}  // namespace nerim::test::characters
