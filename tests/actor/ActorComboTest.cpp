// Attack inputs from their times: the normal attack's last tenth, the combo input window (a step
// reserved early and started at its next-combo time, too early, too late), the bow modes' flag that
// starts a new chain, a mounted chain that starts over at its second step, race 1's slowed swings, and
// the traces of a chain that cannot go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "BattleScene.h"

namespace nerim::test::actor_combo_test {

constexpr WORD kSteps[] = {MOTION_COMBO_ATTACK_1, MOTION_COMBO_ATTACK_2, MOTION_COMBO_ATTACK_3};
// Each step: input taken after 0.2 s, the next step at 0.4 s, no input after 0.7 s; a second long.
constexpr float kInputStart = 0.2f, kNextCombo = 0.4f, kInputEnd = 0.7f;

class ActorComboTest : public BattleSceneTest {
 protected:
  // A race whose mode has the three steps as its combo of type 0, each with the input window, and a
  // normal attack.
  DWORD ComboRace(WORD mode, DWORD race = 0) {
    if (!race) race = nextRace_++;
    AddRace(race);
    AttackPlan step;
    step.motionType = 2;
    step.windows = {};
    for (WORD index : kSteps)
      AddMotion(race, mode, index, "step_" + std::to_string(index), 1.0f,
                AttackingText(step) + ComboInputText(kInputStart, kNextCombo, kInputEnd));
    AttackPlan normal;
    normal.windows = {};
    AddMotion(race, mode, MOTION_NORMAL_ATTACK, "normal", 1.0f, AttackingText(normal));
    AddWait(race, mode);
    CRaceData* data = nullptr;
    EXPECT_TRUE(world_->races().GetRaceDataPointer(race, &data));
    data->ReserveComboAttack(mode, 0, 3);
    for (DWORD i = 0; i < 3; ++i) data->RegisterComboAttack(mode, 0, i, kSteps[i]);
    data->RegisterNormalAttack(mode, MOTION_NORMAL_ATTACK);
    return race;
  }

  // A wait of the mode's own (the modes of the horse fall back to the horse's, not the general mode's).
  void AddWait(DWORD race, WORD mode) {
    if (mode != MOTION_MODE_GENERAL) AddMotion(race, mode, MOTION_WAIT, "wait", 1.0f);
  }

  ActorProbe* Fighter(DWORD race, WORD mode, UINT type = CActorInstance::TYPE_ENEMY) {
    ActorProbe* actor = NewActor(race, type);
    actor->SetEventHandler(&handler_);
    actor->SetMotionMode(mode);
    actor->SetLoopMotion(MOTION_WAIT);
    driver_->Frame();
    return actor;
  }

  static float Elapsed(const CActorInstance& actor) {
    const CActorInstance::SCurrentMotionNode& node = actor.GetCurrentMotionNode();
    return (actor.GetLocalTime() - node.fStartTime) * node.fSpeedRatio;
  }
  static WORD Playing(const CActorInstance& actor) {
    return GetMotionIndexOfKey(actor.GetCurrentMotionNode().dwMotionKey);
  }
  // Frames until the running motion's elapsed time passes t.
  void RunPast(const CActorInstance& actor, float t) {
    ASSERT_TRUE(RunUntil([&] { return Elapsed(actor) > t; }, 200));
  }
};

TEST_F(ActorComboTest, AStepReservedInTheWindowStartsAtTheNextComboTime) {
  ActorProbe* actor = Fighter(ComboRace(MOTION_MODE_ONEHAND_SWORD), MOTION_MODE_ONEHAND_SWORD);
  ASSERT_TRUE(actor->InputComboAttackCommand(90.0f));
  EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_1);
  EXPECT_EQ(actor->GetComboIndex(), 1u);

  // Too early: nothing reserved.
  RunPast(*actor, 0.1f);
  EXPECT_FALSE(actor->InputComboAttackCommand(90.0f));
  EXPECT_FALSE(actor->IsComboStepReserved());
  // Inside the window, before the next-combo time: reserved, not started.
  RunPast(*actor, 0.3f);
  EXPECT_FALSE(actor->InputComboAttackCommand(90.0f));
  EXPECT_TRUE(actor->IsComboStepReserved());
  EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_1);
  // ComboProcess starts it in the first frame whose elapsed time is past 0.4 s.
  std::vector<float> seen;
  ASSERT_TRUE(RunUntil([&] {
    if (Playing(*actor) != MOTION_COMBO_ATTACK_1) return true;
    seen.push_back(Elapsed(*actor));
    return false;
  }));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_GT(seen.back(), kNextCombo);
  EXPECT_LE(seen[seen.size() - 2], kNextCombo);
  EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_2);
  EXPECT_EQ(actor->GetComboIndex(), 2u);
  EXPECT_FALSE(actor->IsComboStepReserved());
  // The step turned the actor to the direction of its input.
  EXPECT_EQ(actor->GetTargetRotation(), 90.0f);
  EXPECT_EQ(actor->GetAdvancingRotation(), 90.0f);

  // Past the next-combo time an input starts the next step at once.
  RunPast(*actor, 0.5f);
  EXPECT_TRUE(actor->InputComboAttackCommand(90.0f));
  EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_3);

  // Too late: nothing.
  RunPast(*actor, 0.75f);
  EXPECT_FALSE(actor->InputComboAttackCommand(90.0f));
  EXPECT_FALSE(actor->IsComboStepReserved());
  EXPECT_FALSE(actor->IsBowComboReserved());
  EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_3);

  // Each step was reported as an attack with its index.
  std::vector<uint32_t> attacks;
  for (const auto& record : handler_.records)
    if (record.what == "OnAttack") attacks.push_back(record.value);
  EXPECT_EQ(attacks,
            (std::vector<uint32_t>{MOTION_COMBO_ATTACK_1, MOTION_COMBO_ATTACK_2, MOTION_COMBO_ATTACK_3}));

  // The chain ends with its motion: the wait has no window.
  ASSERT_TRUE(RunUntil([&] { return Playing(*actor) == MOTION_WAIT; }));
  EXPECT_EQ(actor->GetComboIndex(), 0u);
}

TEST_F(ActorComboTest, ABowShotTooLateStartsANewChainWhenTheOldOneEnds) {
  const struct {
    WORD mode;
    bool bow;
  } kCases[] = {{MOTION_MODE_BOW, true}, {MOTION_MODE_HORSE_BOW, true}, {MOTION_MODE_ONEHAND_SWORD, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    ActorProbe* actor = Fighter(ComboRace(c.mode), c.mode);
    ASSERT_TRUE(actor->InputComboAttackCommand(0.0f));
    RunPast(*actor, 0.75f);
    EXPECT_FALSE(actor->InputComboAttackCommand(0.0f));
    EXPECT_EQ(actor->IsBowComboReserved(), c.bow);
    ASSERT_TRUE(
        RunUntil([&] { return actor->GetComboIndex() != 1u || Playing(*actor) != MOTION_COMBO_ATTACK_1; }));
    if (c.bow) {
      // The step ended into the wait, and the next frame's ComboProcess shot again.
      driver_->Frame();
      EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_1);
      EXPECT_EQ(actor->GetComboIndex(), 1u);
      EXPECT_FALSE(actor->IsBowComboReserved());
    } else {
      EXPECT_EQ(Playing(*actor), MOTION_WAIT);
      EXPECT_EQ(actor->GetComboIndex(), 0u);
    }
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST_F(ActorComboTest, AMountedChainStartsOverAtItsSecondStep) {
  const DWORD race = ComboRace(MOTION_MODE_HORSE);
  ActorProbe* horse = NewActor(kMonster, CActorInstance::TYPE_HORSE, false);
  ActorProbe* rider = Fighter(race, MOTION_MODE_HORSE);
  rider->MountHorse(horse);
  std::vector<WORD> steps;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) RunPast(*rider, 0.5f);
    ASSERT_TRUE(rider->InputComboAttackCommand(0.0f)) << i;
    steps.push_back(Playing(*rider));
  }
  EXPECT_EQ(steps, (std::vector<WORD>{MOTION_COMBO_ATTACK_1, MOTION_COMBO_ATTACK_2, MOTION_COMBO_ATTACK_3,
                                      MOTION_COMBO_ATTACK_2, MOTION_COMBO_ATTACK_3}));
  rider->MountHorse(nullptr);
}

TEST_F(ActorComboTest, ChainsThatCannotGoOnAreTraced) {
  ActorProbe* actor = Fighter(ComboRace(MOTION_MODE_ONEHAND_SWORD), MOTION_MODE_ONEHAND_SWORD);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) RunPast(*actor, 0.5f);
    ASSERT_TRUE(actor->InputComboAttackCommand(0.0f));
  }
  RunPast(*actor, 0.5f);
  std::string traced = Traced([&] { EXPECT_TRUE(actor->InputComboAttackCommand(0.0f)); });
  EXPECT_TRUE(
      Contains(traced,
               "CActorInstance::__RunNextCombo(wComboType=0, wComboIndex=4) - (dwComboArrayIndex=3) >= "
               "(pComboData->ComboIndexVector.size()=3)"))
      << traced;
  EXPECT_EQ(Playing(*actor), MOTION_COMBO_ATTACK_3);

  // A mode without a combo of the actor's type.
  ActorProbe* other = Fighter(ComboRace(MOTION_MODE_ONEHAND_SWORD), MOTION_MODE_TWOHAND_SWORD);
  traced = Traced([&] { EXPECT_TRUE(other->InputComboAttackCommand(0.0f)); });
  EXPECT_TRUE(Contains(traced,
                       "CActorInstance::__RunNextCombo(wComboType=0, wComboIndex=1) - "
                       "m_pkCurRaceData->GetComboDataPointer(m_wcurMotionMode=3, &pComboData) == NULL"))
      << traced;
}

TEST_F(ActorComboTest, TheComboTypeInUse) {
  const struct {
    WORD mode;
    bool mounted;
    WORD type;
  } kCases[] = {
      {MOTION_MODE_ONEHAND_SWORD, false, 2}, {MOTION_MODE_TWOHAND_SWORD, false, 2},
      {MOTION_MODE_GENERAL, false, 0},       {MOTION_MODE_HORSE, false, 0},
      {MOTION_MODE_BOW, false, 0},           {MOTION_MODE_HORSE_BOW, false, 0},
      {MOTION_MODE_ONEHAND_SWORD, true, 0},
  };
  // Type 2's combo is the three steps; a type-0 combo none: whichever is in use shows in the step started.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const DWORD race = nextRace_++;
    AddRace(race);
    AttackPlan step;
    step.motionType = 2;
    step.windows = {};
    AddMotion(race, c.mode, MOTION_COMBO_ATTACK_1, "typed_" + std::to_string(race), 1.0f,
              AttackingText(step));
    AddWait(race, c.mode);
    CRaceData* data = nullptr;
    ASSERT_TRUE(world_->races().GetRaceDataPointer(race, &data));
    data->ReserveComboAttack(c.mode, 2, 1);
    data->RegisterComboAttack(c.mode, 2, 0, MOTION_COMBO_ATTACK_1);
    ActorProbe* actor = Fighter(race, c.mode);
    ActorProbe* horse = c.mounted ? NewActor(kMonster, CActorInstance::TYPE_HORSE, false) : nullptr;
    actor->MountHorse(horse);
    actor->SetComboType(2);
    Traced([&] { actor->InputComboAttackCommand(0.0f); });
    EXPECT_EQ(Playing(*actor) == MOTION_COMBO_ATTACK_1, c.type == 2);
    actor->MountHorse(nullptr);
  }
}

TEST_F(ActorComboTest, NormalAttacksTakeInputWhileWaitingAndInTheirLastTenth) {
  ActorProbe* actor = Fighter(ComboRace(MOTION_MODE_ONEHAND_SWORD), MOTION_MODE_ONEHAND_SWORD);
  ASSERT_TRUE(actor->InputNormalAttackCommand(45.0f));
  EXPECT_EQ(Playing(*actor), MOTION_NORMAL_ATTACK);
  EXPECT_EQ(actor->GetTargetRotation(), 45.0f);
  RunPast(*actor, 0.85f);
  EXPECT_FALSE(actor->InputNormalAttackCommand(45.0f));
  RunPast(*actor, 0.9f);
  const float started = actor->GetCurrentMotionNode().fStartTime;
  EXPECT_TRUE(actor->InputNormalAttackCommand(45.0f));
  EXPECT_GT(actor->GetCurrentMotionNode().fStartTime, started);
  // A combo step is no normal attack: its last tenth takes no normal input.
  ASSERT_TRUE(RunUntil([&] { return Playing(*actor) == MOTION_WAIT; }));
  ASSERT_TRUE(actor->InputComboAttackCommand(0.0f));
  RunPast(*actor, 0.95f);
  EXPECT_FALSE(actor->InputNormalAttackCommand(0.0f));
}

TEST_F(ActorComboTest, Race1SwingsFastAttacksMoreSlowlyInACombo) {
  const struct {
    DWORD race;
    float speed;
    std::vector<float> after;  // the attack speed after each of three steps
  } kCases[] = {
      {1, 2.0f, {1.8f, 1.6f, 1.6f}},     {1, 1.75f, {1.55f, 1.55f, 1.55f}}, {1, 1.7f, {1.5f, 1.5f, 1.5f}},
      {1, 1.69f, {1.69f, 1.69f, 1.69f}}, {2, 2.0f, {2.0f, 2.0f, 2.0f}},
  };
  ComboRace(MOTION_MODE_ONEHAND_SWORD, 1);
  ComboRace(MOTION_MODE_ONEHAND_SWORD, 2);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.race);
    SCOPED_TRACE(c.speed);
    ActorProbe* actor = Fighter(c.race, MOTION_MODE_ONEHAND_SWORD, CActorInstance::TYPE_PC);
    actor->SetAttackSpeed(c.speed);
    for (size_t i = 0; i < c.after.size(); ++i) {
      if (i > 0) RunPast(*actor, 0.5f);
      ASSERT_TRUE(actor->InputComboAttackCommand(0.0f));
      EXPECT_NEAR(actor->__GetAttackSpeed(), c.after[i], 1e-5f) << i;
      EXPECT_NEAR(actor->GetCurrentMotionNode().fSpeedRatio, c.after[i], 1e-5f) << i;
    }
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

}  // namespace nerim::test::actor_combo_test
