// Motion events on the real effect and flying managers and the sound engine's null backend: the frame
// counter of an attack catching up a jump of its clock and of other motions stepping one frame a game
// frame; each kind's work (effects placed, placed on a bone, following a bone or the origin; the screen
// waving near the player; a 3-D voice; a live projectile with its owner, handler and skill; showing and
// hiding; the warp short of the target or only the turn when the ground is blocked; effects at the
// target, on the target actor and at the fishing float).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "BattleScene.h"
#include "EffectInstance.h"
#include "FlyingInstance.h"
#include "GameEventManager.h"
#include "GraphicBase.h"
#include "SoundEngine.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"
#include "writers/SoundWriters.h"

namespace nerim::test::actor_event_test {

constexpr const char* kHitEffect = "d:/tolv work/effect/pc/hit.mse";
constexpr const char* kTargetEffect = "d:/tolv work/effect/pc/target.mse";
constexpr const char* kArrow = "d:/tolv work/effect/pc/arrow.msf";
constexpr const char* kSwing = "sound/pc/swing.wav";

// Each shot with the driver's frame it came in.
class ShotRecorder : public IFlyEventHandler {
 public:
  struct Shot {
    int frame = 0;
    uint32_t skill = 0;
  };
  void OnSetFlyTarget() override { ++targetsAsked; }
  void OnShoot(uint32_t skill) override { shots.push_back({driver ? driver->frames() : 0, skill}); }
  const ActorFrameDriver* driver = nullptr;
  std::vector<Shot> shots;
  int targetsAsked = 0;
};

class ActorEventTest : public BattleSceneTest {
 protected:
  void SetUp() override {
    BattleSceneTest::SetUp();
    for (const char* effect : {kHitEffect, kTargetEffect}) {
      world_->Write(effect, "BoundingSphereRadius 0\n" + ParticleGroup());
      ASSERT_TRUE(world_->effects().RegisterEffect(effect));
    }
    world_->Write(kArrow, FlyingScript());
    ASSERT_TRUE(world_->flying().RegisterFlyingData(kArrow));
    shots_.driver = driver_.get();
  }

  // An actor of a race of its own whose motion of the index holds the events (and the groups before
  // them), standing at the place, turned to the rotation.
  ActorProbe* Performer(const std::vector<std::string>& events, const std::string& groups = "",
                        WORD index = MOTION_SPAWN, const D3DXVECTOR3& at = D3DXVECTOR3(0, 0, 0),
                        float rotation = 0.0f) {
    ActorProbe* actor = Attacker(AttackerRace(index, groups + MotionEventDataGroup(events)));
    actor->SetFlyEventHandler(&shots_);
    actor->SetPixelPosition(at);
    actor->SetRotation(rotation);
    driver_->Frame();
    return actor;
  }

  // Plays the motion and runs the frames up to and with the event frame's (one event frame a game frame
  // for motions that do not attack).
  void PlayThrough(ActorProbe* actor, int eventFrame, WORD index = MOTION_SPAWN, UINT skill = 0) {
    ASSERT_TRUE(actor->InterceptOnceMotion(index, 0.0f, skill, 1.0f));
    for (int i = 0; i <= eventFrame; ++i) driver_->Frame();
  }

  int NextEffectIndex() {
    const int counter = world_->effects().GetIndexCounter();
    return counter < 1 ? 1 : counter;
  }

  static float Elapsed(const CActorInstance& actor) {
    const CActorInstance::SCurrentMotionNode& node = actor.GetCurrentMotionNode();
    return (actor.GetLocalTime() - node.fStartTime) * node.fSpeedRatio;
  }

  ShotRecorder shots_;
};

std::vector<std::string> FlyEvents(int from, int to) {
  std::vector<std::string> events;
  for (int frame = from; frame <= to; ++frame)
    events.push_back(EventText(static_cast<unsigned>(frame - from), 6, FrameTime(frame)));
  return events;
}

TEST_F(ActorEventTest, AnAttackFiresEveryFrameAJumpOfItsClockSkippedInOneFrame) {
  AttackPlan attack;
  attack.windows = {};
  ActorProbe* actor = Performer(FlyEvents(6, 20), AttackingText(attack), MOTION_NORMAL_ATTACK);
  actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(0, -1000, 100)));
  actor->ComboAttack(MOTION_NORMAL_ATTACK, 0.0f);
  // Until the next frame would count to frame 9 or 10: the events from there on have not fired.
  ASSERT_TRUE(RunUntil([&] { return static_cast<int>(Elapsed(*actor) * 60.0f) >= 9; }));
  const int next = static_cast<int>(Elapsed(*actor) * 60.0f);
  ASSERT_LE(shots_.shots.size(), static_cast<size_t>(next - 6));
  // A stall: the clock jumps to the middle of frame next + 4.
  const float jumpTo = (static_cast<float>(next) + 4.5f) / 60.0f;
  const int stall = static_cast<int>(std::lround((jumpTo - Elapsed(*actor)) * 1000.0f)) -
                    static_cast<int>(driver_->NextStep());
  ASSERT_GT(stall, 0);
  driver_->Frame(static_cast<uint32_t>(stall));
  ASSERT_EQ(shots_.shots.size(), static_cast<size_t>(next - 6));
  driver_->Frame();
  // Frames next to next + 3 in that one frame, and the projectiles with them.
  ASSERT_EQ(shots_.shots.size(), static_cast<size_t>(next + 4 - 6));
  for (size_t i = shots_.shots.size() - 4; i < shots_.shots.size(); ++i)
    EXPECT_EQ(shots_.shots[i].frame, driver_->frames()) << i;
  EXPECT_EQ(world_->flying().GetInstanceCount(), shots_.shots.size());
  EXPECT_EQ(actor->GetCurrentMotionNode().dwcurFrame, static_cast<DWORD>(next + 4));
}

TEST_F(ActorEventTest, AnEventTimedAnHourOnDoesNotStretchAnAttacksCatchUp) {
  // An attack of 1 s whose second event a damaged file puts at 3600 s (frame 216000). After a stall of an
  // hour the counter catches up to the motion's end only: that event never fires, and the frame does not
  // run 216,000 steps.
  AttackPlan attack;
  attack.windows = {};
  ActorProbe* actor = Performer({EventText(0, 6, FrameTime(6)), EventText(1, 6, 3600.0f)},
                                AttackingText(attack), MOTION_NORMAL_ATTACK);
  actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(0, -1000, 100)));
  actor->ComboAttack(MOTION_NORMAL_ATTACK, 0.0f);
  driver_->Frame();
  driver_->Frame(3600u * 1000u);
  driver_->Frame();
  EXPECT_EQ(shots_.shots.size(), 1u) << "the event at frame 6 only";
  EXPECT_LE(actor->GetCurrentMotionNode().dwcurFrame, 61u);
}

TEST_F(ActorEventTest, AnotherMotionStepsOneEventFrameAGameFrame) {
  ActorProbe* actor = Performer(FlyEvents(6, 20));
  actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(0, -1000, 100)));
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_SPAWN, 0.0f, 0, 1.0f));
  const int start = driver_->frames();
  for (int i = 0; i < 10; ++i) driver_->Frame();
  driver_->Frame(200);  // a stall changes nothing
  for (int i = 0; i < 10; ++i) driver_->Frame();
  // Event frame k fires in the (k + 1)th frame after the start, whatever the time.
  ASSERT_EQ(shots_.shots.size(), 15u);
  for (size_t i = 0; i < shots_.shots.size(); ++i)
    EXPECT_EQ(shots_.shots[i].frame, start + 7 + static_cast<int>(i));
}

TEST_F(ActorEventTest, EffectEventsArePlacedOrFollow) {
  const std::string bone = "\"equip_right_hand\"";
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    bool placed;               // a free effect at `at`
    D3DXVECTOR3 at;            // world
    bool attached;             // an attached record
    const char* attachedBone;  // null: the origin
  } kCases[] = {
      {"independent: left where it started",
       {{"IndependentFlag", "1"}},
       true,
       D3DXVECTOR3(100, -200, 10),
       false,
       nullptr},
      {"on a bone without following: placed there once",
       {{"IndependentFlag", "0"},
        {"AttachingEnable", "1"},
        {"FollowingEnable", "0"},
        {"AttachingBoneName", bone}},
       true,
       D3DXVECTOR3(100, -170, 100),
       false,
       nullptr},
      {"following a bone",
       {{"IndependentFlag", "0"},
        {"AttachingEnable", "1"},
        {"FollowingEnable", "1"},
        {"AttachingBoneName", bone}},
       false,
       D3DXVECTOR3(),
       true,
       "equip_right_hand"},
      {"without attaching: on the origin",
       {{"IndependentFlag", "0"}, {"AttachingEnable", "0"}},
       false,
       D3DXVECTOR3(),
       true,
       nullptr},
      {"on a missing bone: nothing",
       {{"IndependentFlag", "0"},
        {"AttachingEnable", "1"},
        {"FollowingEnable", "0"},
        {"AttachingBoneName", "\"none\""}},
       false,
       D3DXVECTOR3(),
       false,
       nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> keys = c.keys;
    keys["EffectPosition"] = "0 0 10";
    ActorProbe* actor =
        Performer({EventText(0, 1, FrameTime(3), keys)}, "", MOTION_SPAWN, D3DXVECTOR3(100, -200, 0), 90.0f);
    const size_t instances = world_->effects().GetInstanceCount();
    const size_t records = actor->GetAttachingEffects().size();
    const unsigned index = static_cast<unsigned>(NextEffectIndex());
    PlayThrough(actor, 3);

    EXPECT_EQ(world_->effects().GetInstanceCount(), instances + (c.placed || c.attached ? 1 : 0));
    ASSERT_EQ(actor->GetAttachingEffects().size(), records + (c.attached ? 1 : 0));
    if (c.placed) {
      CEffectInstance* effect = world_->effects().GetInstance(index);
      ASSERT_NE(effect, nullptr);
      const D3DXMATRIX placed = effect->GetGlobalMatrix();
      EXPECT_NEAR(placed._41, c.at.x, 0.01f);
      EXPECT_NEAR(placed._42, c.at.y, 0.01f);
      EXPECT_NEAR(placed._43, c.at.z, 0.01f);
      // It stays when the actor goes.
      actor->SetPixelPosition(D3DXVECTOR3(500, 500, 0));
      driver_->Frame();
      EXPECT_EQ(effect->GetGlobalMatrix()._41, placed._41);
    }
    if (c.attached) {
      const CActorInstance::TAttachingEffect& record = actor->GetAttachingEffects().back();
      int expected = -1;
      if (c.attachedBone) ASSERT_TRUE(actor->FindBoneIndex(0, c.attachedBone, &expected));
      EXPECT_EQ(record.iBoneIndex, expected);
      EXPECT_EQ(record.dwModelIndex, 0u);
      EXPECT_EQ(record.matTranslation._43, 10.0f);
      EXPECT_EQ(world_->effects().GetInstance(record.dwEffectIndex)->GetEffectDataPointer() != nullptr, true);
      // It goes with the actor.
      actor->SetPixelPosition(D3DXVECTOR3(500, 500, 0));
      driver_->Frame();
      EXPECT_GT(world_->effects().GetInstance(record.dwEffectIndex)->GetGlobalMatrix()._41, 400.0f);
    }
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST_F(ActorEventTest, AScreenWavingEventShakesTheScreenNearThePlayer) {
  CGameEventManager events;
  ActorProbe* actor = Performer(
      {EventText(0, 2, FrameTime(2), {{"DuringTime", "0.5"}, {"Power", "3"}, {"AffectingRange", "600"}})}, "",
      MOTION_SPAWN, D3DXVECTOR3(100, -200, 0));
  // The player 650 units away: nothing.
  CGraphicBase::InitScreenEffect();
  events.SetCenterPosition(100, 850, 0);
  PlayThrough(actor, 2);
  EXPECT_EQ(CGraphicBase::ms_iWavingPower, 0);
  // 500 units away: half a second of power 3.
  events.SetCenterPosition(100, 700, 0);
  PlayThrough(actor, 2);
  // It came in the last frame: half a second from then on the game clock.
  EXPECT_EQ(CGraphicBase::ms_iWavingPower, 3);
  EXPECT_EQ(CGraphicBase::ms_dwWavingEndTime, CTimer::Instance().GetCurrentMillisecond() + 500);
  CGraphicBase::InitScreenEffect();
}

TEST_F(ActorEventTest, ASoundEventPlaysA3DVoiceWhereTheActorStands) {
  const std::vector<uint8_t> tone = WriteWavTone(WavTone{2.0, 440.0, 8000, 0.5});
  world_->Write(kSwing, std::string(tone.begin(), tone.end()));
  SoundEngine sound;
  ASSERT_TRUE(sound.Initialize());
  ActorProbe* actor = Performer({EventText(0, 5, FrameTime(2))}, "", MOTION_SPAWN, D3DXVECTOR3(40, 30, 0));
  PlayThrough(actor, 2);
  MaSoundInstance* voice = nullptr;
  for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) {
    MaSoundInstance& candidate = sound.GetInstance3D(i);
    if (candidate.IsInitialized() && candidate.GetFileName() == kSwing && candidate.IsPlaying())
      voice = &candidate;
  }
  ASSERT_NE(voice, nullptr);
  const ma_vec3f at = ma_sound_get_position(voice->GetSound());
  EXPECT_FLOAT_EQ(at.x, 40.0f);
  EXPECT_FLOAT_EQ(at.y, 30.0f);
}

TEST_F(ActorEventTest, AFlyEventShootsAtTheTarget) {
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    bool target;
    bool projectile;
    D3DXVECTOR3 start;
  } kCases[] = {
      {"from the actor", {}, true, true, D3DXVECTOR3(100, -200, 120)},
      // The bone's translation in the body's own axes is added, not turned with the actor.
      {"from its left hand", {{"AttachingEnable", "1"}}, true, true, D3DXVECTOR3(70, -200, 210)},
      {"without a target: nothing", {}, false, false, D3DXVECTOR3()},
      {"of a projectile never registered: the shot is still reported",
       {{"FlyFileName", "\"d:/tolv work/effect/pc/none.msf\""}},
       true,
       false,
       D3DXVECTOR3()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    shots_.shots.clear();
    world_->flying().DeleteAllInstances();
    ActorProbe* actor = Performer({EventText(0, 6, FrameTime(2), c.keys)}, "", MOTION_SPAWN,
                                  D3DXVECTOR3(100, -200, 0), 90.0f);
    ActorProbe* target = Victim(kMonster, 300);
    if (c.target) actor->SetFlyTarget(CFlyTarget(target));
    const std::string traced = Traced([&] { PlayThrough(actor, 2, MOTION_SPAWN, 5); });
    ASSERT_EQ(world_->flying().GetInstanceCount(), c.projectile ? 1u : 0u);
    ASSERT_EQ(shots_.shots.size(), c.target ? 1u : 0u);
    if (c.target) EXPECT_EQ(shots_.shots.front().skill, 5u);
    if (c.projectile) {
      const CFlyingInstance* projectile = world_->flying().GetInstanceList().front();
      EXPECT_EQ(projectile->GetOwner(), static_cast<IActorInstance*>(actor));
      EXPECT_EQ(projectile->GetEventHandler(), &shots_);
      EXPECT_EQ(projectile->GetSkillType(), 5u);
      EXPECT_TRUE(projectile->GetFlyTarget().IsObject());
      EXPECT_NEAR(projectile->GetPosition().x, c.start.x, 0.01f);
      EXPECT_NEAR(projectile->GetPosition().y, c.start.y, 0.01f);
      EXPECT_NEAR(projectile->GetPosition().z, c.start.z, 0.01f);
    } else if (c.target) {
      EXPECT_TRUE(Contains(traced, "CActorInstance::ProcessMotionEventFly - no projectile of fly data"))
          << traced;
    }
    world_->flying().DeleteAllInstances();
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST_F(ActorEventTest, AWarpLandsShortOfTheTargetUnlessTheGroundIsBlocked) {
  BackgroundDouble background;
  RecordingEventHandler events;
  const struct {
    const char* name;
    bool blocked;
    D3DXVECTOR3 at;  // world
  } kCases[] = {
      {"open ground", false, D3DXVECTOR3(730, 0, 0)},
      {"blocked ground: only the turn", true, D3DXVECTOR3(0, 0, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    background.blockedCells.clear();
    background.blockAsked.clear();
    if (c.blocked) background.blockedCells.insert({7, 0});
    events.records.clear();
    ActorProbe* actor = Performer({EventText(0, 9, FrameTime(2))});
    actor->SetEventHandler(&events);
    actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(1000, 0, 0)));
    PlayThrough(actor, 2);
    ASSERT_FALSE(background.blockAsked.empty());
    EXPECT_EQ(background.blockAsked.front(), std::make_pair(730, 0));
    D3DXVECTOR3 position;
    actor->GetPixelPosition(&position);
    EXPECT_NEAR(position.x, c.at.x, 0.5f);
    EXPECT_NEAR(position.y, c.at.y, 0.5f);
    // Turned to the target, along +x.
    const float facing = D3DXToRadian(actor->GetTargetRotation());
    EXPECT_NEAR(std::sin(facing), 1.0f, 1e-4f);
    EXPECT_NEAR(-std::cos(facing), 0.0f, 1e-4f);
    std::vector<RecordingEventHandler::Record> warps;
    for (const auto& record : events.records)
      if (record.what == "OnWarp") warps.push_back(record);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_NEAR(warps.front().state.kPPosSelf.x, c.at.x, 0.5f);
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST_F(ActorEventTest, AWarpPastTheInt32EdgeAsksTheGroundAtTheEdge) {
  BackgroundDouble background;
  // Targets whose landing cell lies past int32 either way: the ground is asked at the saturated edge.
  const struct {
    float x, y;  // world
    std::pair<int, int> asked;
  } kCases[] = {{4.0e9f, 0.0f, {INT_MAX, 0}}, {-4.0e9f, 0.0f, {INT_MIN, 0}}, {0.0f, 4.0e9f, {0, INT_MIN}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    background.blockAsked.clear();
    ActorProbe* actor = Performer({EventText(0, 9, FrameTime(2))});
    actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(c.x, c.y, 0)));
    PlayThrough(actor, 2);
    ASSERT_FALSE(background.blockAsked.empty());
    EXPECT_EQ(background.blockAsked.front(), c.asked);
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST_F(ActorEventTest, EffectsToTheTarget) {
  const std::string target = "\"d:/tolv work/effect/pc/target.mse\"";
  // At the fishing float, its index kept until the next motion.
  {
    ActorProbe* actor =
        Performer({EventText(0, 10, FrameTime(2), {{"FishingEffectFlag", "1"}, {"FollowingEnable", "0"}})});
    actor->SetFishingPosition(D3DXVECTOR3(300, -400, 20));
    const unsigned index = static_cast<unsigned>(NextEffectIndex());
    PlayThrough(actor, 2);
    ASSERT_EQ(actor->GetEffectToTargetIndex(), static_cast<int>(index));
    const D3DXMATRIX& at = world_->effects().GetInstance(index)->GetGlobalMatrix();
    EXPECT_EQ(D3DXVECTOR3(at._41, at._42, at._43), D3DXVECTOR3(300, -400, 20));
    actor->InterceptOnceMotion(MOTION_WAIT);
    EXPECT_EQ(actor->GetEffectToTargetIndex(), -1);
  }
  // Following a target actor: attached to it.
  {
    ActorProbe* actor =
        Performer({EventText(0, 10, FrameTime(2), {{"FishingEffectFlag", "0"}, {"FollowingEnable", "1"}})});
    ActorProbe* victim = Victim(kMonster, 300);
    const size_t records = victim->GetAttachingEffects().size();
    actor->SetFlyTarget(CFlyTarget(victim));
    PlayThrough(actor, 2);
    ASSERT_EQ(victim->GetAttachingEffects().size(), records + 1);
    EXPECT_EQ(victim->GetAttachingEffects().back().iBoneIndex, -1);
    EXPECT_EQ(victim->GetAttachingEffects().back().matTranslation._43, 50.0f);
    EXPECT_EQ(actor->GetEffectToTargetIndex(), -1);
  }
  // A position: placed once above it; without a target nothing.
  for (bool aimed : {true, false}) {
    SCOPED_TRACE(aimed);
    ActorProbe* actor =
        Performer({EventText(0, 10, FrameTime(2), {{"FishingEffectFlag", "0"}, {"FollowingEnable", "1"}})});
    if (aimed) actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(-100, 200, 0)));
    const size_t instances = world_->effects().GetInstanceCount();
    const unsigned index = static_cast<unsigned>(NextEffectIndex());
    PlayThrough(actor, 2);
    ASSERT_EQ(world_->effects().GetInstanceCount(), instances + (aimed ? 1 : 0));
    if (aimed) {
      const D3DXMATRIX& at = world_->effects().GetInstance(index)->GetGlobalMatrix();
      EXPECT_EQ(D3DXVECTOR3(at._41, at._42, at._43), D3DXVECTOR3(-100, 200, 50));
    }
  }
}

TEST_F(ActorEventTest, HiddenByAnEventShownByTheNextMotionOrAShowEvent) {
  ActorProbe* actor = Performer({EventText(0, 8, FrameTime(1)), EventText(1, 7, FrameTime(4))});
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_SPAWN, 0.0f, 0, 1.0f));
  driver_->Frame();
  driver_->Frame();
  EXPECT_TRUE(actor->IsHiding());
  EXPECT_EQ(actor->GetRenderMode(), CActorInstance::RENDER_MODE_BLEND);
  EXPECT_EQ(actor->GetAlphaValue(), 0.0f);
  for (int i = 0; i < 3; ++i) driver_->Frame();
  EXPECT_FALSE(actor->IsHiding());
  EXPECT_EQ(actor->GetRenderMode(), CActorInstance::RENDER_MODE_DIFFUSE);
  EXPECT_EQ(actor->GetAlphaValue(), 1.0f);

  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_SPAWN, 0.0f, 0, 1.0f));
  driver_->Frame();
  driver_->Frame();
  ASSERT_TRUE(actor->IsHiding());
  actor->InterceptOnceMotion(MOTION_WAIT);
  EXPECT_FALSE(actor->IsHiding());
  EXPECT_EQ(actor->GetRenderMode(), CActorInstance::RENDER_MODE_DIFFUSE);
  EXPECT_EQ(actor->GetAlphaValue(), 1.0f);
}

TEST_F(ActorEventTest, AnActorTurnsToAnActorItAimsAtNotToAPlace) {
  ActorProbe* actor = Performer({});
  ActorProbe* target = Victim(kMonster, 0);
  target->SetPixelPosition(D3DXVECTOR3(500, 0, 0));
  driver_->Frame();
  actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(-500, 0, 0)));
  actor->LookAtFlyTarget();
  EXPECT_EQ(actor->GetTargetRotation(), 0.0f);
  actor->SetFlyTarget(CFlyTarget(target));
  actor->LookAtFlyTarget();
  // Along +x: (sin r, -cos r) = (1, 0).
  EXPECT_NEAR(std::sin(D3DXToRadian(actor->GetTargetRotation())), 1.0f, 1e-4f);
  EXPECT_NEAR(std::cos(D3DXToRadian(actor->GetTargetRotation())), 0.0f, 1e-4f);
}

TEST_F(ActorEventTest, EveryEventOfAMotionFiresHoweverManyItHas) {
  // 300 shots at frame 2: more than an 8-bit index counts.
  std::vector<std::string> events;
  for (unsigned i = 0; i < 300; ++i) events.push_back(EventText(i, 6, FrameTime(2)));
  ActorProbe* actor = Performer(events);
  actor->SetFlyTarget(CFlyTarget(D3DXVECTOR3(0, -1000, 100)));
  PlayThrough(actor, 2);
  EXPECT_EQ(shots_.shots.size(), 300u);
  world_->flying().DeleteAllInstances();
}

}  // namespace nerim::test::actor_event_test
