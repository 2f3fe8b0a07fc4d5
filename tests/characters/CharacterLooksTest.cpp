// Looks: the shapes that refuse parts, hair, armour changes of the same and of a new shape, sashes,
// arrows, and the motion mode every row of the table chooses on foot and on horseback.
#include <gtest/gtest.h>

#include "CharacterTestBase.h"
#include "GameSwitches.h"

namespace nerim::test::characters {

// Dresses characters and reads back what they really wear. A test creates a character, calls a Set
// or Change method for a part, then compares the return value with the part data, effects, scale
// or motion mode, since an accepted call does not always mean a worn item. Armour glows and hair
// also depend on two global switches, USE_ARMOR_SPECULAR and HAIR_COLOR_ENABLE; a test that needs
// them sets them before dressing anyone, and the fixture clears them afterwards.
class CharacterLooksTest : public CharacterTest {
 protected:
  // The switches are globals and outlive the fixture, so a test that turned them on would
  // otherwise change what characters wear in the tests run after it.
  void TearDown() override {
    USE_ARMOR_SPECULAR = 0;
    HAIR_COLOR_ENABLE = 0;
    CharacterTest::TearDown();
  }
  // The position is fixed because no test here depends on it. The race matters only for the
  // sashes, where 0 and 1 give the male and the female scale.
  CInstanceBase* NewPlayer(DWORD vid, DWORD race = 0) {
    return Create(CharacterWorld::Player(vid, 1000, 1000, race));
  }
};

TEST_F(CharacterLooksTest, TheWeddingDressAndTheCostumesRefuseWhatTheyCannotWear) {
  CInstanceBase* bride = NewPlayer(1);
  ASSERT_NE(bride, nullptr);
  bride->SetArmor(201);
  EXPECT_TRUE(bride->IsWearingDress());
  // The dress answers true to a sword and still leaves the weapon part at 0, so the return value
  // alone does not tell whether the weapon is worn. The costumes below answer false instead.
  EXPECT_TRUE(bride->SetWeapon(kSword));
  EXPECT_EQ(bride->GetPartData(CActorInstance::PART_WEAPON), 0u);
  EXPECT_TRUE(bride->SetWeapon(kDressWeapon));
  EXPECT_EQ(bride->GetPartData(CActorInstance::PART_WEAPON), kDressWeapon);
  EXPECT_FALSE(bride->SetAcce(kSash));
  // The mode is read after an explicit refresh, as the parts were put on with the Set methods;
  // ChangeWeapon, tested last, needs no such call.
  bride->RefreshState(MOTION_WAIT, true);
  EXPECT_EQ(bride->GetMotionMode(), MOTION_MODE_WEDDING_DRESS);

  // The costume number is also the shape expected, and 10 + costume gives VIDs 110 to 113, clear
  // of the bride's 1.
  for (DWORD costume : {100u, 101u, 102u, 103u}) {
    SCOPED_TRACE(costume);
    CInstanceBase* wearer = NewPlayer(10 + costume);
    ASSERT_NE(wearer, nullptr);
    wearer->SetArmor(costume);
    EXPECT_EQ(wearer->GetShape(), costume);
    EXPECT_FALSE(wearer->SetWeapon(kSword));
    EXPECT_FALSE(wearer->SetAcce(kSash));
    EXPECT_FALSE(wearer->SetArrow(kArrow));
    EXPECT_EQ(wearer->GetPartData(CActorInstance::PART_WEAPON), 0u);
  }
}

TEST_F(CharacterLooksTest, HairIsWornOnlyWithTheHairSwitch) {
  CInstanceBase* player = NewPlayer(1);
  ASSERT_NE(player, nullptr);
  // Set here although the fixture clears it, so that the two halves differ in nothing but the
  // switch: the same SetHair(2) gives part 0, then part 2.
  HAIR_COLOR_ENABLE = 0;
  player->SetHair(2);
  EXPECT_EQ(player->GetPartData(CActorInstance::PART_HAIR), 0u);
  HAIR_COLOR_ENABLE = 1;
  player->SetHair(2);
  EXPECT_EQ(player->GetPartData(CActorInstance::PART_HAIR), 2u);
  // The part record and the drawn model keep the hair separately, so both are checked.
  EXPECT_EQ(player->GetGraphicThingInstanceRef().GetHair(), 2u);
  // A monster above race 7 wears none.
  CInstanceBase* monster = Create(CharacterWorld::Monster(2, kMonsterRace, 0, 0));
  ASSERT_NE(monster, nullptr);
  // The switch is still on from above, so the part staying 0 comes from the race and not from the
  // switch.
  monster->SetHair(2);
  EXPECT_EQ(monster->GetPartData(CActorInstance::PART_HAIR), 0u);
}

TEST_F(CharacterLooksTest, AnArmourOfTheSameShapeSwapsGlowsWhileANewShapeRebuildsTheActor) {
  USE_ARMOR_SPECULAR = 1;
  HAIR_COLOR_ENABLE = 1;
  CInstanceBase::SCreateData data = CharacterWorld::Player(1, 1000, 1000);
  data.m_dwArmor = kArmorA;
  data.m_dwWeapon = kSword;
  data.m_dwHair = 2;
  // 1502 is worn as the part kSash with a glow on the back; kSash itself gives the same part
  // without the glow.
  data.m_dwAcce = 1502;
  data.m_dwMountVnum = kHorseRace;
  data.m_fRot = 30.0f;
  data.m_kAffectFlags.Set(CInstanceBase::AFFECT_POISON, true);
  CInstanceBase* player = Create(data);
  ASSERT_NE(player, nullptr);
  EventHandlerDouble handler;
  // Attached after creation, so the count of OnChangeShape covers only the armour changes below.
  player->SetEventHandler(&handler);
  EXPECT_EQ(player->GetShape(), 1u);

  struct Step {
    const char* name;
    DWORD armor;
    bool changes;
    // A running total, since the handler's count is not reset between steps: it stays 0 through
    // the four steps of shape 1 and becomes 1 at the new shape.
    int rebuilds;
    DWORD shape;
    bool armorRefine;
    size_t extras;
  };
  // The order matters, as each step starts from the armour the one before it left on. The first
  // returns false only because the character was created in kArmorA, and the refined armour comes
  // twice to show that its glows return after being removed.
  const Step kSteps[] = {
      {"the same armour again: nothing", kArmorA, false, 0, 1, false, 0},
      {"same shape, refined +9 with a socket and extra glows", kArmorA2, true, 0, 1, true, 2},
      {"back to the plain armour of the shape: no glow left", kArmorA, true, 0, 1, false, 0},
      {"the refined one again", kArmorA2, true, 0, 1, true, 2},
      {"a new shape", kArmorB, true, 1, 2, false, 0},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(player->ChangeArmor(step.armor), step.changes);
    EXPECT_EQ(handler.Count("OnChangeShape"), step.rebuilds);
    EXPECT_EQ(player->GetShape(), step.shape);
    EXPECT_EQ(player->GetRefineEffect(2) != 0, step.armorRefine);
    EXPECT_EQ(player->GetArmorExtraEffects().size(), step.extras);
    if (step.armorRefine) {
      // The refine effect is a handle to a running effect, so its type has to be looked up in the
      // world. It is nonzero only while the refined armour is on.
      EXPECT_EQ(world().EffectTypeOf(player->GetRefineEffect(2)), 245);
      const std::vector<int> effects = Effects(*player);
      // Exactly one of each: a glow left over from the earlier refined step would make this 2 on
      // the second visit.
      EXPECT_EQ(Count(effects, 248), 1);
      EXPECT_EQ(Count(effects, 249), 1);
    } else {
      const std::vector<int> effects = Effects(*player);
      EXPECT_EQ(Count(effects, 248), 0);
      EXPECT_EQ(Count(effects, 249), 0);
    }
  }
  // The rebuilt character keeps its parts, rotation, saddle, sash glow and affects.
  EXPECT_EQ(player->GetPartData(CActorInstance::PART_WEAPON), kSword);
  EXPECT_EQ(player->GetPartData(CActorInstance::PART_HAIR), 2u);
  EXPECT_EQ(player->GetPartData(CActorInstance::PART_ACCE), kSash);
  EXPECT_EQ(player->GetAcceEffectType(), static_cast<DWORD>(CInstanceBase::EFFECT_ACCE_BACK));
  EXPECT_FLOAT_EQ(player->GetRotation(), 30.0f);
  EXPECT_EQ(player->GetHorseVnum(), kHorseRace);
  EXPECT_TRUE(player->IsAffect(CInstanceBase::AFFECT_POISON));
  // The effect number of an affect is the base EFFECT_AFFECT plus the affect's own number.
  EXPECT_TRUE(Contains(Effects(*player),
                       CInstanceBase::EFFECT_AFFECT + static_cast<int>(CInstanceBase::AFFECT_POISON)));
  // Needs both the saddle and the sword to have survived: losing the first would give a mode on
  // foot, losing the second plain MOTION_MODE_HORSE.
  EXPECT_EQ(player->GetMotionMode(), MOTION_MODE_HORSE_ONEHAND_SWORD);
  // The handler is a local of this test while the character lives until the fixture is torn down,
  // so it must be detached before it goes out of scope.
  player->SetEventHandler(nullptr);
}

TEST_F(CharacterLooksTest, AMonsterKeepsItsBodyWhenTheArmourWouldChangeItsShape) {
  CInstanceBase* monster = Create(CharacterWorld::Monster(1, kMonsterRace, 0, 0));
  ASSERT_NE(monster, nullptr);
  // The refusal shows in the return value as well as in the shape, which still reads 0.
  EXPECT_FALSE(monster->ChangeArmor(2));
  EXPECT_EQ(monster->GetShape(), 0u);
}

TEST_F(CharacterLooksTest, SashesGlowScaleByJobAndSexAndAPlainValueDropsTheGlow) {
  CInstanceBase* male = NewPlayer(1, 0);
  CInstanceBase* female = NewPlayer(2, 1);
  ASSERT_NE(male, nullptr);
  ASSERT_NE(female, nullptr);
  EXPECT_TRUE(male->SetAcce(1502));
  EXPECT_EQ(male->GetPartData(CActorInstance::PART_ACCE), kSash);
  EXPECT_EQ(male->GetAcceEffectType(), static_cast<DWORD>(CInstanceBase::EFFECT_ACCE_BACK));
  EXPECT_EQ(male->GetEffectContainer().count(CInstanceBase::EFFECT_ACCE_BACK), 1u);
  EXPECT_FLOAT_EQ(male->GetAcceScale().x, kSashScaleMale);
  EXPECT_TRUE(female->SetAcce(kSash));
  EXPECT_FLOAT_EQ(female->GetAcceScale().x, kSashScaleFemale);
  EXPECT_EQ(female->GetAcceEffectType(), 0u);

  // The glowing sash followed by the plain one: as a character created with the plain one.
  male->ChangeAcce(kSash);
  EXPECT_EQ(male->GetPartData(CActorInstance::PART_ACCE), kSash);
  // The part is kSash before and after the change, so comparing parts alone would see nothing to
  // do and leave the old glow running. The type, the effect container and the attached effects
  // must all lose it.
  EXPECT_EQ(male->GetAcceEffectType(), 0u);
  EXPECT_EQ(male->GetEffectContainer().count(CInstanceBase::EFFECT_ACCE_BACK), 0u);
  EXPECT_FALSE(Contains(Effects(*male), CInstanceBase::EFFECT_ACCE_BACK));

  male->SetAcce(0);
  EXPECT_EQ(male->GetPartData(CActorInstance::PART_ACCE), 0u);
  // Taking the sash off also resets the scale to 1, so the male factor does not linger.
  EXPECT_FLOAT_EQ(male->GetAcceScale().x, 1.0f);
  EXPECT_FLOAT_EQ(male->GetAcceScale().z, 1.0f);
}

TEST_F(CharacterLooksTest, ArrowsAreArrowAndQuiverWeaponsOnly) {
  CInstanceBase* archer = NewPlayer(1);
  ASSERT_NE(archer, nullptr);
  // One archer goes through all the rows, so the sword is refused right after two accepted items:
  // the answer depends on the item asked for, not on what was set before. 0 and 99999 stand for no
  // item and an unknown one.
  const struct {
    DWORD item;
    bool arrow;
  } kCases[] = {{kArrow, true},   {kQuiver, true}, {kSword, false},
                {kPotion, false}, {0, false},      {99999, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(archer->SetArrow(c.item), c.arrow);
  }
}

TEST_F(CharacterLooksTest, TheMotionModeFollowsTheWeaponOnFootAndOnHorseback) {
  const struct {
    const char* name;
    DWORD weapon;
    int onFoot;
    int mounted;
  } kRows[] = {
      {"no weapon", 0, MOTION_MODE_GENERAL, MOTION_MODE_HORSE},
      {"sword", kSword, MOTION_MODE_ONEHAND_SWORD, MOTION_MODE_HORSE_ONEHAND_SWORD},
      {"dagger", kDagger10, MOTION_MODE_DUALHAND_SWORD, MOTION_MODE_HORSE_DUALHAND_SWORD},
      {"bow", kBow, MOTION_MODE_BOW, MOTION_MODE_HORSE_BOW},
      {"two-handed", kTwoHanded, MOTION_MODE_TWOHAND_SWORD, MOTION_MODE_HORSE_TWOHAND_SWORD},
      {"bell", kBell, MOTION_MODE_BELL, MOTION_MODE_HORSE_BELL},
      {"fan", kFan, MOTION_MODE_FAN, MOTION_MODE_HORSE_FAN},
      // A pickaxe is a sword by its sub type, and a rod by its type: both come before the weapon types.
      {"pickaxe", kPickaxe, MOTION_MODE_GENERAL, MOTION_MODE_HORSE},
      {"rod", kRod, MOTION_MODE_FISHING, MOTION_MODE_HORSE},
      {"an unknown item", 99999, MOTION_MODE_GENERAL, MOTION_MODE_HORSE},
  };
  // Each row uses two VIDs, one on foot and one mounted, so the ten rows take 1 to 20 and stay
  // below the 100 used afterwards.
  DWORD vid = 1;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    CInstanceBase::SCreateData data = CharacterWorld::Player(vid++, 1000, 1000);
    data.m_dwWeapon = row.weapon;
    CInstanceBase* walker = Create(data);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->GetMotionMode(), row.onFoot);
    // The rider reuses the walker's data with only a new VID and a mount, so any difference in
    // mode comes from the horse. The weapon is part of the creation data, and the mode is right
    // without a refresh.
    data.m_dwVID = vid++;
    data.m_dwMountVnum = kHorseRace;
    CInstanceBase* rider = Create(data);
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->GetMotionMode(), row.mounted);
    world().Delete(walker);
    world().Delete(rider);
  }
  // A polymorphed character fights bare-handed whatever it holds; the dress has a mode of its own.
  CInstanceBase::SCreateData poly = CharacterWorld::Monster(100, kMonsterRace, 0, 0);
  // Overrides the type that the monster data came with; the type, not the race, is what makes this
  // character polymorphed.
  poly.m_bType = CActorInstance::TYPE_POLY;
  CInstanceBase* polymorphed = Create(poly);
  ASSERT_NE(polymorphed, nullptr);
  EXPECT_FALSE(polymorphed->SetWeapon(kSword));
  polymorphed->RefreshState(MOTION_WAIT, true);
  EXPECT_EQ(polymorphed->GetMotionMode(), MOTION_MODE_GENERAL);
}

TEST_F(CharacterLooksTest, ChangingTheWeaponRefreshesTheModeAndPlaysTheWait) {
  CInstanceBase* player = NewPlayer(1);
  ASSERT_NE(player, nullptr);
  // Lets the character live a few frames first, so the bow is taken up by one already running and
  // not during its creation.
  world().Frames(3);
  player->ChangeWeapon(kBow);
  EXPECT_EQ(player->GetMotionMode(), MOTION_MODE_BOW);
  EXPECT_EQ(MotionIndex(*player), MOTION_WAIT);
  EXPECT_TRUE(player->IsBowMode());
}

}  // namespace nerim::test::characters
