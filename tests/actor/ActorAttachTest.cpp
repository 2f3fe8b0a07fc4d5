// Effects attached to the actor with the real effect manager: a missing effect or bone leaves nothing, a
// bone's effect follows the bone without its scale, records go when their time or their effect ends,
// the race's own effects come with the shape; and the targets of the actor's projectiles.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "EffectInstance.h"
#include "Utils.h"
#include "writers/EffectScriptWriter.h"

namespace nerim::test::actor_attach_test {

constexpr const char* kSpark = "d:/tolv work/effect/spark.mse";

class ActorAttachTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    world_->Write(kSpark, "BoundingSphereRadius 0\n" + ParticleGroup());
    ASSERT_TRUE(world_->effects().RegisterEffect(kSpark));
    sparkId_ = CEffectManager::GetEffectID(kSpark);
    // The scaled hand, held by the race's wait.
    ActorRaceOptions options;
    options.attachedEffect = kSpark;
    AddRace(kHero, options);
    AddMotion(kHero, 1, MOTION_SPAWN, "grow", 1.0f);
    const std::vector<uint8_t> grow = gr2::WriteFile(ActorAnimation("body", {"grow", 1.0f, 0.0f, 2.0f}));
    world_->Write(std::string(kFolder) + "grow.gr2", std::string(grow.begin(), grow.end()));
  }
  const D3DXMATRIX& GlobalMatrix(DWORD index) {
    return world_->effects().GetInstance(index)->GetGlobalMatrix();
  }
  unsigned sparkId_ = 0;
};

TEST_F(ActorAttachTest, AMissingEffectOrBoneLeavesNoRecord) {
  ActorProbe* actor = NewActor(kHero);
  const size_t records = actor->GetAttachingEffects().size();
  const size_t instances = world_->effects().GetInstanceCount();
  std::string traced = Traced([&] { EXPECT_EQ(actor->AttachEffectByID(0, nullptr, 0x1234), 0u); });
  EXPECT_TRUE(Contains(traced, "CActorInstance::AttachEffectByID - effect data not found (effect=4660)"));
  traced = Traced([&] { EXPECT_EQ(actor->AttachEffectByID(0, "no such bone", sparkId_), 0u); });
  EXPECT_TRUE(Contains(traced, "bone not found (race=0 part=0 bone=no such bone effect="));
  EXPECT_EQ(actor->AttachEffectByID(0, nullptr, 0), 0u);
  EXPECT_EQ(actor->GetAttachingEffects().size(), records);
  EXPECT_EQ(world_->effects().GetInstanceCount(), instances);
}

TEST_F(ActorAttachTest, TheShapeAttachesTheRacesEffectsToTheirBonesOnce) {
  // The shape attaches the race's effect and refreshing (each worn item's change) adds no second one.
  ActorProbe* actor = NewActor(kHero);
  actor->RefreshActorInstance();
  ASSERT_EQ(actor->GetAttachingEffects().size(), 1u);
  const CActorInstance::TAttachingEffect& effect = actor->GetAttachingEffects().front();
  int spine = -1;
  ASSERT_TRUE(actor->FindBoneIndex(0, "Bip01 Spine2", &spine));
  EXPECT_EQ(effect.iBoneIndex, spine);
  EXPECT_EQ(effect.iLifeType, CActorInstance::EFFECT_LIFE_WITH_MOTION);
  EXPECT_TRUE(effect.isAttaching);
  EXPECT_TRUE(world_->effects().IsAliveEffect(effect.dwEffectIndex));
  // A new race lets them go.
  const DWORD index = effect.dwEffectIndex;
  ASSERT_TRUE(actor->SetRace(kHero));
  EXPECT_TRUE(actor->GetAttachingEffects().empty());
  EXPECT_FALSE(world_->effects().IsAliveEffect(index));
}

TEST_F(ActorAttachTest, AnEffectFollowsItsBoneWithoutTheBonesScale) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetRotation(90);
  actor->SetPixelPosition(D3DXVECTOR3(100, 200, 0));
  ASSERT_TRUE(actor->InterceptLoopMotion(MOTION_SPAWN));  // the hand grows twice its size
  driver_->RunFor(0.2f);
  int hand = -1;
  ASSERT_TRUE(actor->FindBoneIndex(0, "equip_right_hand", &hand));
  D3DXMATRIX* bone = nullptr;
  ASSERT_TRUE(actor->GetBoneMatrix(0, hand, &bone));
  EXPECT_NEAR(std::sqrt(bone->_11 * bone->_11 + bone->_12 * bone->_12 + bone->_13 * bone->_13), 2, 1e-3);

  const D3DXVECTOR3 offset(0, 0, 5);
  const DWORD index = actor->AttachEffectByID(0, "equip_right_hand", sparkId_, &offset);
  ASSERT_NE(index, 0u);
  driver_->Frame();
  // The hand at (30, 0, 90) of the body, 5 above it, turned by 90 degrees and moved to (100, 200, 0).
  const D3DXMATRIX& global = GlobalMatrix(index);
  EXPECT_NEAR(global._41, 100, 1e-3);
  EXPECT_NEAR(global._42, 200 + 30, 1e-3);
  EXPECT_NEAR(global._43, 95, 1e-3);
  for (int row = 0; row < 3; ++row)
    EXPECT_NEAR(std::sqrt(global.m[row][0] * global.m[row][0] + global.m[row][1] * global.m[row][1] +
                          global.m[row][2] * global.m[row][2]),
                1, 1e-4);
  // Without a bone it follows the actor's origin.
  const DWORD origin = actor->AttachEffectByName(0, nullptr, "D:\\Tolv Work\\effect\\SPARK.mse");
  ASSERT_NE(origin, 0u);
  driver_->Frame();
  EXPECT_NEAR(GlobalMatrix(origin)._41, 100, 1e-3);
  EXPECT_NEAR(GlobalMatrix(origin)._42, 200, 1e-3);
  EXPECT_NEAR(GlobalMatrix(origin)._43, 0, 1e-3);
}

TEST_F(ActorAttachTest, RecordsGoWhenTheirTimeOrTheirEffectEnds) {
  ActorProbe* actor = NewActor(kHero);
  actor->m_AttachingEffectList.clear();
  const DWORD timed = actor->AttachEffectByID(0, nullptr, sparkId_);
  const DWORD dying = actor->AttachEffectByID(0, nullptr, sparkId_);
  const DWORD lasting = actor->AttachEffectByID(0, nullptr, sparkId_);
  auto record = [&](DWORD index) -> CActorInstance::TAttachingEffect& {
    for (CActorInstance::TAttachingEffect& r : actor->m_AttachingEffectList)
      if (r.dwEffectIndex == index) return r;
    throw std::runtime_error("no record");
  };
  const DWORD now = CTimer::Instance().GetCurrentMillisecond();
  record(timed).iLifeType = CActorInstance::EFFECT_LIFE_WITH_TIME;
  record(timed).dwEndTime = now + 50;
  record(lasting).iLifeType = CActorInstance::EFFECT_LIFE_INFINITE;
  world_->effects().DestroyEffectInstance(dying);
  world_->effects().DestroyEffectInstance(lasting);
  driver_->Frame();
  // The dead effect's record went; the one left alone stays whatever its effect does.
  EXPECT_EQ(actor->GetAttachingEffects().size(), 2u);
  while (CTimer::Instance().GetCurrentMillisecond() <= now + 50) {
    EXPECT_EQ(actor->GetAttachingEffects().size(), 2u);
    driver_->Frame();
  }
  // Past its end time the timed record goes while its effect still plays, and takes the effect along.
  ASSERT_EQ(actor->GetAttachingEffects().size(), 1u);
  EXPECT_EQ(actor->GetAttachingEffects().front().dwEffectIndex, lasting);
  EXPECT_FALSE(world_->effects().IsAliveEffect(timed));

  const DWORD twice = actor->AttachEffectByID(0, nullptr, sparkId_);
  actor->m_AttachingEffectList.push_back(actor->m_AttachingEffectList.back());
  actor->DettachEffect(twice);
  EXPECT_EQ(actor->GetAttachingEffects().size(), 1u);
  EXPECT_FALSE(world_->effects().IsAliveEffect(twice));
}

TEST_F(ActorAttachTest, ProjectileTargetsAreKeptAndHandedOut) {
  ActorProbe* actor = NewActor(kHero);
  ActorProbe* target = NewActor(kHero);
  target->SetPixelPosition(D3DXVECTOR3(300, 0, 0));
  driver_->Frame();
  RecordingFlyHandler handler;
  actor->SetFlyEventHandler(&handler);
  actor->AddFlyTarget(CFlyTarget(static_cast<IFlyTargetableObject*>(target)));
  actor->AddFlyTarget(CFlyTarget(D3DXVECTOR3(5, 5, 5)));
  EXPECT_TRUE(actor->IsFlyTargetObject());
  EXPECT_EQ(actor->GetFlyTargetQueueSize(), 1u);
  // A target flies to the centre of the body's bounds, where the target stands.
  CFlyTarget current = actor->GetFlyTarget();
  const D3DXVECTOR3 point = current.GetFlyTargetPosition();
  EXPECT_NEAR(point.x, 300, 1e-3);
  EXPECT_NEAR(point.z, kActorBodyHeight / 2, 1e-3);
  // A motion without projectile events does not need a target; the handler hears nothing.
  EXPECT_TRUE(actor->CanChangeTarget());
  ASSERT_TRUE(actor->InterceptOnceMotion(MOTION_DAMAGE));
  EXPECT_TRUE(handler.events.empty());
  actor->ClearFlyTarget();
  EXPECT_FALSE(actor->GetFlyTarget().IsValidTarget());
  EXPECT_EQ(actor->GetFlyTargetQueueSize(), 0u);
  // A motion that shoots asks the handler for a target when it starts.
  AddMotion(kHero, 1, MOTION_INTRO_WAIT, "shoot", 1.0f,
            MotionEventDataGroup(
                {EventGroup(0, 6, "0.5", {{"FlyFileName", "\"d:/tolv work/effect/arrow.msf\""}})}));
  ActorProbe* archer = NewActor(kHero);
  archer->SetFlyEventHandler(&handler);
  ASSERT_TRUE(archer->InterceptOnceMotion(MOTION_INTRO_WAIT));
  EXPECT_EQ(handler.events, std::vector<std::string>{"OnSetFlyTarget"});
  EXPECT_FALSE(archer->CanChangeTarget());
}

}  // namespace nerim::test::actor_attach_test
