// Creation: the records of every kind of character through Create, and what each shows after it; the
// pool's reuse and teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "CharacterTestBase.h"
#include "EffectManager.h"
#include "GameSwitches.h"
#include "PythonSystem.h"

namespace nerim::test::characters {

namespace character_creation_test {

// One row of the creation table: the record to pass to Create and the state expected after it. The
// defaults describe an unmounted, unarmed monster at its model's own size that waits, can be
// culled and fades in slowly, so a row spells out just what differs from that.
struct Case {
  const char* name = "";
  CInstanceBase::SCreateData data{};
  DWORD race = 0;
  DWORD virtualNumber = 0;
  std::string shownName{};
  // Checked one by one through GetPartData; a part left out of the list is not compared at all.
  std::vector<std::pair<UINT, DWORD>> parts{};  // part -> item
  DWORD shape = 0;
  DWORD horse = 0;
  float tagHeight = 10.0f;
  WORD firstMotion = MOTION_WAIT;
  int motionMode = MOTION_MODE_GENERAL;
  bool fadesLikePlayer = false;
  // Both effect lists are partial: other attached effects do not fail a row unless noEffects names
  // them.
  std::vector<int> effects{};    // types expected among the attached ones
  std::vector<int> noEffects{};  // types that must not be attached
  float scale = 1.0f;
  bool modulate = false;
  // Compared only when modulate is set, and then only red, green and blue; alpha is ignored.
  D3DXCOLOR colour{0, 0, 0, 0};
  bool culled = true;
  // Left empty, the height check is skipped, so a row without it says nothing about where the
  // character stands.
  std::optional<float> height{};  // the z it stands at
};

// Takes the record by value and returns the changed copy, so a row can adjust a stock Player or
// Monster record inside the table's initializer.
CInstanceBase::SCreateData With(CInstanceBase::SCreateData data,
                                const std::function<void(CInstanceBase::SCreateData&)>& change) {
  change(data);
  return data;
}

}  // namespace character_creation_test

class CharacterCreationTest : public CharacterMapTest {};

TEST_F(CharacterCreationTest, EveryKindOfRecordShowsWhatItsRulesSay) {
  using character_creation_test::Case;
  using character_creation_test::With;
  HAIR_COLOR_ENABLE = 1;
  // Set before the first Create because names are read right after it: the aggressive race's row
  // expects a star after its name, the other monsters' rows expect none.
  world().system().SetShowMobAIFlagFlag(1);
  const float ground = SmallMapHeight(5000.0f);
  const Case kCases[] = {
      {.name = "a rider on horse 20030 with sash 1502",
       .data = With(CharacterWorld::Player(1, 5000, 5000),
                    [](auto& d) {
                      d.m_dwMountVnum = kHorseRace;
                      d.m_dwAcce = 1502;
                      d.m_dwWeapon = kSword;
                      d.m_dwHair = 2;
                    }),
       .race = 0,
       .virtualNumber = 0,
       .shownName = "player1",
       .parts = {{CActorInstance::PART_WEAPON, kSword},
                 {CActorInstance::PART_HAIR, 2},
                 {CActorInstance::PART_ACCE, kSash}},
       .horse = kHorseRace,
       .tagHeight = 110.0f,
       .motionMode = MOTION_MODE_HORSE_ONEHAND_SWORD,
       .fadesLikePlayer = true,
       .effects = {CInstanceBase::EFFECT_ACCE_BACK},
       .height = ground},
      {.name = "race 10 shows as a player of race 7",
       .data = With(CharacterWorld::Player(2, 5000, 5000, 10),
                    [](auto& d) {
                      // The record starts as a player's but is typed as an NPC. The row still
                      // expects the quick player fade, and the original number 10 to survive as
                      // the virtual number while the race reads 7.
                      d.m_bType = CActorInstance::TYPE_NPC;
                      d.m_dwWeapon = kSword;
                    }),
       .race = 7,
       .virtualNumber = 10,
       .shownName = "player2",
       .parts = {{CActorInstance::PART_WEAPON, kSword}},
       .motionMode = MOTION_MODE_ONEHAND_SWORD,
       .fadesLikePlayer = true},
      {.name = "race 11 shows as a player of race 3",
       .data = With(CharacterWorld::Player(3, 5000, 5000, 11),
                    [](auto& d) { d.m_bType = CActorInstance::TYPE_NPC; }),
       .race = 3,
       .virtualNumber = 11,
       .shownName = "player3",
       .fadesLikePlayer = true},
      {.name = "an aggressive monster: a star, its colour, a slow fade",
       .data = CharacterWorld::Monster(4, kAggressiveRace, 5000, 5000),
       .race = kAggressiveRace,
       .virtualNumber = kAggressiveRace,
       .shownName = "monster4*",
       .modulate = true,
       .colour = D3DXCOLOR(1.0f, 0x40 / 255.0f, 0x20 / 255.0f, 1.0f)},
      {.name = "a monster spawning with the spawn affect",
       .data = With(CharacterWorld::Monster(5, kMonsterRace, 5000, 5000),
                    [](auto& d) {
                      // The flag and the affect are set together here, which brings the spawn
                      // motion and EFFECT_SPAWN_APPEAR. The next row sets the affect alone and
                      // expects the waiting motion and the effect numbered EFFECT_AFFECT plus
                      // AFFECT_SPAWN instead.
                      d.m_dwStateFlags = CInstanceBase::STATE_FLAG_SPAWN;
                      d.m_kAffectFlags.Set(CInstanceBase::AFFECT_SPAWN, true);
                    }),
       .race = kMonsterRace,
       .virtualNumber = kMonsterRace,
       .shownName = "monster5",
       .firstMotion = MOTION_SPAWN,
       .effects = {CInstanceBase::EFFECT_SPAWN_APPEAR},
       .scale = 1.5f},
      {.name = "the spawn affect without the spawn flag",
       .data = With(CharacterWorld::Monster(6, kMonsterRace, 5000, 5000),
                    [](auto& d) { d.m_kAffectFlags.Set(CInstanceBase::AFFECT_SPAWN, true); }),
       .race = kMonsterRace,
       .virtualNumber = kMonsterRace,
       .shownName = "monster6",
       .effects = {CInstanceBase::EFFECT_AFFECT + static_cast<int>(CInstanceBase::AFFECT_SPAWN)},
       .noEffects = {CInstanceBase::EFFECT_SPAWN_APPEAR},
       .scale = 1.5f},
      {.name = "a mount race keeps its model's size",
       .data = CharacterWorld::Monster(7, kMountRace, 5000, 5000),
       .race = kMountRace,
       .virtualNumber = kMountRace,
       .shownName = "monster7"},
      {.name = "a warp named \"a b\" shows its first word",
       .data = With(CharacterWorld::Monster(8, kWarpSplitRace, 5000, 5000),
                    [](auto& d) { d.m_bType = CActorInstance::TYPE_WARP; }),
       .race = kWarpSplitRace,
       .virtualNumber = kWarpSplitRace,
       .shownName = "a"},
      {.name = "a warp named \" a b\" shows it whole",
       .data = With(CharacterWorld::Monster(9, kWarpWholeRace, 5000, 5000),
                    [](auto& d) { d.m_bType = CActorInstance::TYPE_WARP; }),
       .race = kWarpWholeRace,
       .virtualNumber = kWarpWholeRace,
       .shownName = " a b"},
      {.name = "race 6896 is never culled",
       .data = CharacterWorld::Monster(10, 6896, 5000, 5000),
       .race = 6896,
       .virtualNumber = 6896,
       .shownName = "monster10",
       .culled = false},
  };
  // Each row is created, checked and deleted before the next, since all of them stand at the same
  // point. A failed ASSERT ends the whole test, so later rows are then not tried.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Emptied so that a tag found below must come from this row's creation.
    world().tails().tags.clear();
    CInstanceBase* instance = Create(c.data);
    ASSERT_NE(instance, nullptr);
    CActorInstance& actor = instance->GetGraphicThingInstanceRef();
    EXPECT_EQ(instance->GetRace(), c.race);
    EXPECT_EQ(actor.GetRace(), c.race);
    EXPECT_EQ(instance->GetVirtualNumber(), c.virtualNumber);
    EXPECT_EQ(instance->GetNameString(), c.shownName);
    for (const auto& [part, item] : c.parts) {
      EXPECT_EQ(instance->GetPartData(part), item) << "part " << part;
    }
    EXPECT_EQ(instance->GetShape(), c.shape);
    EXPECT_EQ(instance->GetHorseVnum(), c.horse);
    // Stops here if there is no tag, because the height on the next line would have nothing to be
    // read from.
    ASSERT_TRUE(world().tails().Has(c.data.m_dwVID));
    EXPECT_FLOAT_EQ(world().tails().tags[c.data.m_dwVID].height, c.tagHeight);
    // Read before any frame runs, so this is the motion that creation itself started.
    EXPECT_EQ(MotionIndex(*instance), c.firstMotion);
    EXPECT_EQ(instance->GetMotionMode(), c.motionMode);
    const std::vector<int> effects = Effects(*instance);
    for (int type : c.effects) EXPECT_TRUE(Contains(effects, type)) << "effect " << type;
    for (int type : c.noEffects) EXPECT_FALSE(Contains(effects, type)) << "effect " << type;
    EXPECT_FLOAT_EQ(actor.GetScale().x, c.scale);
    EXPECT_EQ(actor.GetRenderMode() == CActorInstance::RENDER_MODE_MODULATE, c.modulate);
    if (c.modulate) {
      EXPECT_NEAR(actor.GetAddColor().r, c.colour.r, 1e-5);
      EXPECT_NEAR(actor.GetAddColor().g, c.colour.g, 1e-5);
      EXPECT_NEAR(actor.GetAddColor().b, c.colour.b, 1e-5);
    }
    EXPECT_EQ(actor.GetCullingNode() != nullptr, c.culled);
    if (c.height) {
      EXPECT_NEAR(instance->NEW_GetCurPixelPositionRef().z, *c.height, 1.0f);
    }
    // Players are there after 0.05 s, everyone else after 0.5 s.
    EXPECT_FLOAT_EQ(actor.GetAlphaValue(), 0.0f);
    // Four frames must add up to at least 0.05 s for a player to reach full alpha, yet stay short
    // enough that the 0.5 s fade is still below 0.3.
    world().Frames(4);
    if (c.fadesLikePlayer) {
      EXPECT_FLOAT_EQ(actor.GetAlphaValue(), 1.0f);
    } else {
      EXPECT_LT(actor.GetAlphaValue(), 0.3f);
    }
    world().Delete(instance);
  }
  // One skip of 300 per row: the ten rows must leave exactly ten entries, so a missing or a second
  // skip fails as well.
  EXPECT_EQ(world().application().skips, std::vector<DWORD>(std::size(kCases), 300));
}

TEST_F(CharacterCreationTest, AGuildWallStandsOnTheGroundItsFlagsNameAndTakesNoAffects) {
  CInstanceBase::SCreateData data = CharacterWorld::Monster(20, kWallRace, 1000, 1000);
  data.m_bType = CActorInstance::TYPE_BUILDING;
  // For this building the two words carry a position, not affects: the wall keeps x and y at 1000
  // but takes its height from the ground at 5000.
  data.m_kAffectFlags.CopyWords(5000, 2000);
  CInstanceBase* wall = Create(data);
  ASSERT_NE(wall, nullptr);
  const D3DXVECTOR3 at = wall->NEW_GetCurPixelPositionRef();
  EXPECT_FLOAT_EQ(at.x, 1000.0f);
  EXPECT_FLOAT_EQ(at.y, 1000.0f);
  EXPECT_NEAR(at.z, SmallMapHeight(5000.0f), 1.0f);
  // Guards the check above: if the ground at 1000 and at 5000 were about equally high, a wall
  // standing on its own spot would pass too.
  EXPECT_GT(std::fabs(at.z - SmallMapHeight(1000.0f)), 10.0f);
  // The words 5000 and 2000 would read as set bits if they were kept as affects, so the container
  // has to end up empty.
  EXPECT_EQ(wall->GetAffectFlagContainer().GetBits(), 0u);
  EXPECT_TRUE(Effects(*wall).empty());
}

// Race 55555 cannot be created: the result is null, and neither the manager nor the text tails may
// keep an entry for it.
TEST_F(CharacterCreationTest, AFailedRaceLeavesTheInstanceForTheCallerAndNothingRegistered) {
  EXPECT_EQ(world().Create(CharacterWorld::Monster(30, 55555, 0, 0)), nullptr);
  EXPECT_TRUE(world().manager().instances.empty());
  EXPECT_TRUE(world().tails().tags.empty());
}

TEST_F(CharacterCreationTest, TheMainCharacterBecomesTheManagersAndLoadsItsSettings) {
  CInstanceBase::SCreateData data = CharacterWorld::Player(40, 5000, 5000);
  data.m_byPKMode = CInstanceBase::PK_MODE_FREE;
  CInstanceBase* main = CreateMain(data);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(world().manager().mainVID, 40u);
  EXPECT_TRUE(main->GetGraphicThingInstanceRef().IsMainInstance());
  // Taken before the deletion below, so the list holds no calls made by it. The two searches
  // accept the calls in either order and among others.
  const std::vector<std::string> calls = world().player().TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "NotifyChangePKMode()"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "CheckZididoroEffect(40)"), calls.end());
  world().Delete(main);
  // Deleting the main character must also clear the manager's number for it, back to 0.
  EXPECT_EQ(world().manager().mainVID, 0u);
}

TEST_F(CharacterCreationTest, ThePoolReusesItsObjectsAndFreesThemAtTheEnd) {
  CInstanceBase* first = Create(CharacterWorld::Monster(50, kMonsterRace, 100, 100));
  ASSERT_NE(first, nullptr);
  // One live character already accounts for 64 slots, so the pool grows by a block and not by
  // single objects.
  const size_t slots = CInstanceBase::GetPoolSlotCount();
  EXPECT_EQ(slots, 64u);
  world().Delete(first);
  // The freed object is the next one given out, clean.
  CInstanceBase* second = Create(CharacterWorld::Player(51, 100, 100));
  // The same address proves the reuse; the checks after it need that, as they look for traces of
  // the monster in the player's record.
  ASSERT_EQ(second, first);
  EXPECT_EQ(second->GetRace(), 0u);
  EXPECT_EQ(second->GetVirtualID(), 51u);
  EXPECT_EQ(CInstanceBase::GetPoolSlotCount(), slots);
  std::string info;
  CInstanceBase::GetInfo(&info);
  // 64 slots less the one in use gives 63. The space after the number keeps a longer one, such as
  // 630, from matching.
  EXPECT_TRUE(Contains(info, "Pool - 63 ")) << info;
}

TEST_F(CharacterCreationTest, AHorseIsFreedWithItsRiderAndWhenTheRiderDismounts) {
  CInstanceBase::SCreateData data = CharacterWorld::Player(60, 5000, 5000);
  data.m_dwMountVnum = kHorseRace;
  CInstanceBase* rider = Create(data);
  ASSERT_NE(rider, nullptr);
  ASSERT_NE(rider->GetHorseActorPtr(), nullptr);
  // The rider and its actor each hold a pointer to the same horse, so dismounting has to clear
  // both.
  EXPECT_EQ(rider->GetGraphicThingInstanceRef().GetHorseActorPointer(), rider->GetHorseActorPtr());
  rider->DismountHorse();
  EXPECT_EQ(rider->GetHorseActorPtr(), nullptr);
  EXPECT_EQ(rider->GetGraphicThingInstanceRef().GetHorseActorPointer(), nullptr);
  EXPECT_FLOAT_EQ(rider->GetBaseHeight(), 0.0f);
  // Mounted again so that the deletion below happens with a horse present; after the dismount
  // alone there would be none left to free.
  rider->MountHorse(kHorseRace);
  world().Frames(2);
  // Deleting the rider deletes the horse (the sanitizer sees a leak otherwise).
  world().Delete(rider);
}

}  // namespace nerim::test::characters
