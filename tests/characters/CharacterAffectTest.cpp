// Affects and effects: the flag container, invisibility with and without the staff, the warrior aura,
// the movement buffs, stone smoke, the effect container, the empire mark, emoticons, wiki and Zididoro
// effects, and the refine and shining glows.
#include <gtest/gtest.h>

#include "CharacterTestBase.h"
#include "EffectManager.h"
#include "GameSwitches.h"
#include "PythonSystem.h"

namespace nerim::test::characters {

// A bit position runs from 0 to 63. A write or a read past that is refused with a trace on stderr,
// so the test captures stderr around the calls that overrun and looks for the message as well as
// the result.
TEST(CharacterAffectFlagsTest, BitsCopiesAndPositions) {
  CAffectFlagContainer flags;
  const BYTE all = 0xFF;
  testing::internal::CaptureStderr();
  // Eight set bits starting at position 60 would fill 60 to 67. The first four land in the
  // container, and 64 to 67 are refused one by one, each leaving its own trace.
  flags.CopyData(60, 1, &all);
  const std::string traces = testing::internal::GetCapturedStderr();
  for (UINT bit = 0; bit < 64; ++bit) EXPECT_EQ(flags.IsSet(bit), bit >= 60) << bit;
  for (int refused = 64; refused < 68; ++refused)
    EXPECT_NE(traces.find("CAffectFlagContainer::Set(uPos=" + std::to_string(refused) + ">64, isSet=1"),
              std::string::npos)
        << traces;

  testing::internal::CaptureStderr();
  // Reading past the end answers false rather than failing, and the capture is started afresh
  // because the earlier one ended when its text was fetched.
  EXPECT_FALSE(flags.IsSet(64));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CAffectFlagContainer::IsSet(uPos=64>64"),
            std::string::npos);

  // Least significant bit of each byte first.
  CAffectFlagContainer copied;
  // 0x05 holds bits 0 and 2, and 0x80 in the second byte holds bit 15 of the pair, which together
  // read as 0x8005. Copied to position 3 they become bits 3, 5 and 18.
  const BYTE bytes[2] = {0x05, 0x80};
  copied.CopyData(3, 2, bytes);
  EXPECT_EQ(copied.GetBits(), (uint64_t{0x8005} << 3));
  // A count that wraps the position copies nothing.
  copied.CopyData(0xFFFFFFF8u, 1, &all);
  // 0xFFFFFFF8 plus eight bits is 2^32, which is 0 in 32 bits, so a check on the end position
  // alone would let the copy through. The bits set before must stay as they were.
  EXPECT_EQ(copied.GetBits(), (uint64_t{0x8005} << 3));

  CAffectFlagContainer wall;
  // The same 64 bits can carry two numbers instead of flags: CopyWords packs them in and
  // ConvertToPosition reads them back in the same order.
  wall.CopyWords(5000, 2000);
  unsigned x = 0, y = 0;
  wall.ConvertToPosition(&x, &y);
  EXPECT_EQ(x, 5000u);
  EXPECT_EQ(y, 2000u);
  CAffectFlagContainer same;
  same.CopyInstance(wall);
  EXPECT_TRUE(same == wall);
  // Eight bytes with an alignment of 1 let the container sit at any byte offset inside a larger
  // structure. A new member or a stricter alignment would shift whatever follows it there.
  EXPECT_EQ(sizeof(CAffectFlagContainer), 8u);
  EXPECT_EQ(alignof(CAffectFlagContainer), 1u);
}

// Tests here change flags on live characters and then compare three views of the result: the
// character's own state, its effect container and the effects really attached to its model.
class CharacterAffectTest : public CharacterTest {
 protected:
  // The switch is a global that some tests set to 1. Resetting it here, rather than at the end of
  // those tests, also covers a test that leaves early through a failed ASSERT.
  void TearDown() override {
    USE_ARMOR_SPECULAR = 0;
    CharacterTest::TearDown();
  }
  // Builds a complete set with just the listed bits. SetAffectFlagContainer takes the whole set,
  // so passing Flags({}) switches off what an earlier call switched on.
  static CAffectFlagContainer Flags(std::initializer_list<UINT> bits) {
    CAffectFlagContainer flags;
    for (UINT bit : bits) flags.Set(bit, true);
    return flags;
  }
};

TEST_F(CharacterAffectTest, InvisibilityHidesTheTagAndRingsUnlessTheMainCharacterHoldsTheStaff) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  CInstanceBase* other = Create(CharacterWorld::Player(2, 1200, 1000));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(other, nullptr);
  // Selection puts one ring in the container, so finding it empty later shows that invisibility
  // took the ring away.
  other->OnSelected();
  ASSERT_EQ(other->GetEffectContainer().size(), 1u);

  other->SetAffectFlagContainer(Flags({CInstanceBase::AFFECT_INVISIBILITY}));
  EXPECT_FALSE(world().tails().Has(2));
  EXPECT_TRUE(other->GetEffectContainer().empty());
  EXPECT_TRUE(other->IsInvisibility());
  EXPECT_FALSE(other->CanPickInstance());
  other->SetAffectFlagContainer(Flags({}));
  EXPECT_TRUE(world().tails().Has(2));
  // Coming back into view also requests a rebuild of the shining glows, which are built in a later
  // frame.
  EXPECT_TRUE(other->IsShiningRebuildRequested());
  // The alpha is compared after 70 frames, which leaves a gradual change time to reach its final
  // value.
  world().Frames(70);
  EXPECT_FLOAT_EQ(other->__GetAlphaValue(), 1.0f);

  // With the staff the main character sees it at half alpha, tag and all.
  main->SCRIPT_SetAffect(CInstanceBase::AFFECT_TOLV, true);
  other->SetAffectFlagContainer(Flags({CInstanceBase::AFFECT_INVISIBILITY}));
  EXPECT_TRUE(world().tails().Has(2));
  EXPECT_FALSE(other->IsInvisibility());
  EXPECT_TRUE(other->CanPickInstance());
  // An affect's effect type is EFFECT_AFFECT plus the affect's own number, so the invisibility
  // effect is found by adding the two.
  EXPECT_TRUE(Contains(Effects(*other),
                       CInstanceBase::EFFECT_AFFECT + static_cast<int>(CInstanceBase::AFFECT_INVISIBILITY)));
  world().Frames(70);
  EXPECT_FLOAT_EQ(other->__GetAlphaValue(), 0.5f);
}

TEST_F(CharacterAffectTest, TheWarriorAuraFollowsTheWeaponAndTheReach) {
  const struct {
    DWORD weapon;
    int aura;
  } kCases[] = {{kSword, CInstanceBase::EFFECT_WEAPON_ONEHANDED},
                {kTwoHanded, CInstanceBase::EFFECT_WEAPON_TWOHANDED}};
  // The warriors are not deleted between rows, so each needs a virtual ID of its own.
  DWORD vid = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.weapon);
    CInstanceBase::SCreateData data = CharacterWorld::Player(vid++, 1000, 1000);
    data.m_dwWeapon = c.weapon;
    CInstanceBase* warrior = Create(data);
    ASSERT_NE(warrior, nullptr);
    warrior->SCRIPT_SetAffect(CInstanceBase::AFFECT_GEOMGYEONG, true);
    // The aura's type depends on the weapon held when the affect comes on, while the reach grows
    // to 1.5 for both weapons.
    EXPECT_EQ(world().EffectTypeOf(warrior->GetWarriorAuraEffect()), c.aura);
    EXPECT_FLOAT_EQ(warrior->GetGraphicThingInstanceRef().__GetReachScale(), 1.5f);
    // The aura is kept in its own slot, so the general lookup by affect stays 0 even while the
    // aura is showing. Code that wants to know about the aura has to ask GetWarriorAuraEffect.
    EXPECT_EQ(warrior->HasAffect(CInstanceBase::AFFECT_GEOMGYEONG), 0u);
    // Switching the affect off has to undo both results: the effect leaves the model and the reach
    // returns to 1. A reach left at 1.5 would outlast the buff.
    warrior->SCRIPT_SetAffect(CInstanceBase::AFFECT_GEOMGYEONG, false);
    EXPECT_EQ(warrior->GetWarriorAuraEffect(), 0u);
    EXPECT_FLOAT_EQ(warrior->GetGraphicThingInstanceRef().__GetReachScale(), 1.0f);
    EXPECT_FALSE(Contains(Effects(*warrior), c.aura));
  }
}

TEST_F(CharacterAffectTest, MovementBuffsShowOnlyWhileWalking) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  world().Frames(2);
  const struct {
    UINT affect;
    int effect;
  } kCases[] = {{CInstanceBase::AFFECT_GYEONGGONG, 44}, {CInstanceBase::AFFECT_KWAESOK, 51}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.affect);
    // Switching the buff on while the character stands attaches nothing. The affect is merely
    // remembered until a move begins.
    main->SCRIPT_SetAffect(c.affect, true);
    EXPECT_EQ(main->HasAffect(c.affect), 0u);
    EXPECT_FALSE(Contains(Effects(*main), c.effect));
    ASSERT_TRUE(main->NEW_MoveToDirection(90.0f));
    // The walking effect lives in the effect container under its type, 44 or 51, and not in the
    // per-affect slot that HasAffect reads.
    EXPECT_EQ(main->GetEffectContainer().count(c.effect), 1u);
    EXPECT_TRUE(Contains(Effects(*main), c.effect));
    world().Frames(5);
    // Stopping takes the effect away although the affect is still on, so the effect follows the
    // movement and not the flag alone.
    main->NEW_Stop();
    EXPECT_EQ(main->GetEffectContainer().count(c.effect), 0u);
    EXPECT_FALSE(Contains(Effects(*main), c.effect));
    // The affect is cleared and 20 frames pass before the next row, so that the second buff is
    // tested without the first.
    main->SCRIPT_SetAffect(c.affect, false);
    world().Frames(20);
  }
}

TEST_F(CharacterAffectTest, AStonesFlagsChooseItsSmoke) {
  const struct {
    std::initializer_list<UINT> bits;
    // Where flags of different levels meet, the higher level wins: flag 1 alone gives 1, flags 6
    // and 1 give 2, and flags 7, 1 and 5 give 3. No flags at all still give smoke, at level 0.
    int level;
  } kCases[] = {{{}, 0}, {{1}, 1}, {{3}, 1}, {{2, 5}, 2}, {{4}, 2}, {{6, 1}, 2}, {{7}, 3}, {{7, 1, 5}, 3}};
  // One stone goes through all the rows, so each row after the first also tests the replacement of
  // the smoke left by the row before.
  CInstanceBase* stone = Create(CharacterWorld::Stone(1, 1000, 1000));
  ASSERT_NE(stone, nullptr);
  for (const auto& c : kCases) {
    const int level = c.level;
    SCOPED_TRACE(level);
    stone->SetAffectFlagContainer(Flags(c.bits));
    ASSERT_NE(stone->GetStoneSmokeEffect(), 0u);
    EXPECT_TRUE(world().IsEffectOf(stone->GetStoneSmokeEffect(),
                                   std::string(kSmokeFilePrefix) + std::to_string(level) + ".mse"));
    // One smoke at a time.
    int smokes = 0;
    // Counts the attached effects that match any of the four smoke files. A smoke left behind by
    // the previous row would raise the sum to 2, which the check of the current smoke alone would
    // not notice.
    for (const auto& effect : stone->GetGraphicThingInstanceRef().GetAttachingEffects())
      for (int l = 0; l < 4; ++l)
        smokes += world().IsEffectOf(effect.dwEffectIndex,
                                     std::string(kSmokeFilePrefix) + std::to_string(l) + ".mse");
    EXPECT_EQ(smokes, 1);
  }
}

TEST_F(CharacterAffectTest, TheContainerKeepsOneEffectPerType) {
  CInstanceBase* monster = Create(CharacterWorld::Monster(1, kMonsterRace, 1000, 1000));
  ASSERT_NE(monster, nullptr);
  // Selecting twice must not stack a second ring, and the target ring has a type of its own, so
  // the two can show together and be removed separately.
  monster->OnSelected();
  monster->OnSelected();
  monster->OnTargeted();
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_SELECT), 1);
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_TARGET), 1);
  monster->OnUnselected();
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_SELECT), 0);
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_TARGET), 1);
  monster->SetAutoFarmAffect(true);
  monster->SetAutoFarmAffect(true);
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_BOSS), 1);
  monster->SetAutoFarmAffect(false);
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_BOSS), 0);
  // A dead character takes no ring.
  monster->OnUntargeted();
  // The target ring is taken off before the death, and the selection that follows is made on a
  // character already dead.
  monster->Die();
  monster->OnSelected();
  EXPECT_EQ(Count(Effects(*monster), CInstanceBase::EFFECT_SELECT), 0);
}

TEST_F(CharacterAffectTest, TheEmpireMarkShowsOnlyForOtherEmpiresOfFightingKinds) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  struct Case {
    const char* name;
    CInstanceBase::SCreateData data;
    bool marked;
  };
  auto player = [](DWORD vid, DWORD empire) {
    CInstanceBase::SCreateData d = CharacterWorld::Player(vid, 1100, 1000);
    d.m_dwEmpireID = empire;
    return d;
  };
  // Starts from a monster of a foreign empire and changes just the type, so the type is what
  // denies it the mark.
  CInstanceBase::SCreateData npc = CharacterWorld::Monster(4, kMonsterRace, 1100, 1000);
  npc.m_bType = CActorInstance::TYPE_NPC;
  npc.m_dwEmpireID = 2;
  CInstanceBase::SCreateData stealthy = player(5, 2);
  // The flag goes into the creation data, so it is already present when Create builds the
  // character and its mark is decided.
  stealthy.m_kAffectFlags.Set(CInstanceBase::AFFECT_EUNHYEONG, true);
  CInstanceBase::SCreateData staff = player(6, 2);
  staff.m_kAffectFlags.Set(CInstanceBase::AFFECT_TOLV, true);
  CInstanceBase::SCreateData pet = CharacterWorld::Monster(7, kPetRace, 1100, 1000);
  pet.m_dwEmpireID = 2;
  const Case kCases[] = {{"another empire", player(2, 2), true},
                         {"the same empire", player(3, 1), false},
                         {"an NPC", npc, false},
                         {"a stealthy player", stealthy, false},
                         {"a player with the staff", staff, false},
                         {"a pet", pet, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* other = Create(c.data);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetEffectContainer().count(CInstanceBase::EFFECT_EMPIRE + 2), c.marked ? 1u : 0u);
    // Each character is removed before the next is made, as they stand on the same spot.
    world().Delete(other);
  }
  // The main character with the staff sees its own empire marked too.
  main->SCRIPT_SetAffect(CInstanceBase::AFFECT_TOLV, true);
  // The character is created after the main one has taken the staff, and its mark has type
  // EFFECT_EMPIRE + 1, its own empire's number.
  CInstanceBase* same = Create(player(8, 1));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->GetEffectContainer().count(CInstanceBase::EFFECT_EMPIRE + 1), 1u);
}

TEST_F(CharacterAffectTest, AnEmpireBeyondTheMarksShowsNoOtherEffect) {
  ASSERT_NE(CreateMain(CharacterWorld::Player(1, 1000, 1000)), nullptr);
  const struct {
    DWORD empire;
    bool marked;
  } kCases[] = {{4, true}, {5, false}, {0xFFFFFF30u, false}};  // 5 would be the horse dust; the last wraps to 15
  DWORD vid = 2;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.empire);
    CInstanceBase::SCreateData data = CharacterWorld::Player(vid++, 1100, 1000);
    data.m_dwEmpireID = c.empire;
    CInstanceBase* other = Create(data);
    ASSERT_NE(other, nullptr);
    // The sum is unsigned and wraps. 0xFFFFFF30 is 208 short of 2^32, so adding it takes 208 off
    // the base and lands on an unrelated type, which is why a check on the sum alone would not be
    // enough.
    const DWORD type = CInstanceBase::EFFECT_EMPIRE + c.empire;
    // Both the container and the model are checked, because a wrong type could be attached without
    // being recorded, or the reverse.
    EXPECT_EQ(other->GetEffectContainer().count(type), c.marked ? 1u : 0u);
    EXPECT_EQ(Count(Effects(*other), static_cast<int>(type)), c.marked ? 1 : 0);
    world().Delete(other);
  }
}

TEST_F(CharacterAffectTest, EmoticonsWaitForTheLastOneToEndAndASecondToPass) {
  CInstanceBase* player = Create(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->IsPossibleEmoticon());
  // Emoticon n has the effect type EFFECT_EMOTICON + n, and showing one closes the gate that
  // IsPossibleEmoticon reports.
  player->SetEmoticon(3);
  EXPECT_EQ(Count(Effects(*player), CInstanceBase::EFFECT_EMOTICON + 3), 1);
  EXPECT_FALSE(player->IsPossibleEmoticon());
  // 500 ms on: refused.
  const uint32_t shown = world().GameMs();
  while (world().GameMs() - shown < 500) world().Frame();
  // A refused emoticon is dropped rather than kept for later, so the test has to ask for number 4
  // again once the wait is over.
  player->SetEmoticon(4);
  EXPECT_EQ(Count(Effects(*player), CInstanceBase::EFFECT_EMOTICON + 4), 0);
  // The first one has ended; a second after it, the next plays.
  while (world().GameMs() - shown < 1000) world().Frame();
  world().Frame();
  EXPECT_TRUE(player->IsPossibleEmoticon());
  player->SetEmoticon(4);
  EXPECT_EQ(Count(Effects(*player), CInstanceBase::EFFECT_EMOTICON + 4), 1);

  // The numbers run from 0 to 127, so 128 is the first one outside. It is tried on the same player
  // and must be traced.
  const std::string traces = Traced([&] { player->SetEmoticon(128); });
  EXPECT_TRUE(
      Contains(traces, "CInstanceBase[VID:1]::SetEmoticon(eEmoticon:128<EMOTICON_NUM:128, isVisible=1)"))
      << traces;
}

TEST_F(CharacterAffectTest, OutOfRangeAffectsAreTracedAndIgnored) {
  CInstanceBase* player = Create(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(player, nullptr);
  // There are 64 affects, so 64 is the first index out of range. A lookup answers 0, the same
  // value as for an affect with no effect, and the trace tells the two apart.
  std::string traces = Traced([&] { EXPECT_EQ(player->HasAffect(64), 0u); });
  EXPECT_TRUE(Contains(traces, "CInstanceBase[VID:1]::HasAffect(index = 64)")) << traces;
  traces = Traced([&] { player->__SetAffect(70, true); });
  EXPECT_TRUE(Contains(traces, "CInstanceBase[VID:1]::SetAffect(eAffect:70<AFFECT_NUM:64, isVisible=1)"))
      << traces;
}

TEST_F(CharacterAffectTest, WikiAndZididoroEffects) {
  CInstanceBase* player = Create(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(player, nullptr);
  // Unlike the effect container, the wiki list allows repeats and keeps the order of attachment:
  // 11, 12, 11. Removing 11 takes the first of them and leaves 12, 11.
  player->AttachWikiAffect(11);
  player->AttachWikiAffect(12);
  player->AttachWikiAffect(11);
  ASSERT_EQ(player->GetWikiAffects().size(), 3u);
  player->RemoveWikiAffect(11);
  ASSERT_EQ(player->GetWikiAffects().size(), 2u);
  EXPECT_EQ(player->GetWikiAffects()[0].first, 12u);
  EXPECT_EQ(player->GetWikiAffects()[1].first, 11u);
  player->ClearWikiAffect();
  EXPECT_TRUE(player->GetWikiAffects().empty());
  EXPECT_EQ(Count(Effects(*player), 11), 0);

  // The last number of an entry picks the file and the first is the key it is kept under. Entry 5
  // asks for file 1, which exists here, while entry 6 asks for file 9, which does not.
  world().player().zididoroFiles[1] = kZididoroFile;
  world().player().zididoro[5] = SZididoroEffect{5, 1, 1};
  world().player().zididoro[6] = SZididoroEffect{6, 1, 9};
  player->AddZididoroEffect(world().player().zididoro[5]);
  // Adding the same entry twice keeps one effect under key 5.
  player->AddZididoroEffect(world().player().zididoro[5]);
  ASSERT_EQ(player->GetZididoroEffects().size(), 1u);
  EXPECT_TRUE(world().IsEffectOf(player->GetZididoroEffects().at(5), kZididoroFile));
  // A kind without a file shows nothing.
  player->AddZididoroEffect(world().player().zididoro[6]);
  EXPECT_EQ(player->GetZididoroEffects().size(), 1u);
  // The index is read before the removal because the map entry goes with it. It then shows that
  // the effect itself has ended and was not merely forgotten.
  const DWORD index = player->GetZididoroEffects().at(5);
  player->RemoveZididoroEffect(world().player().zididoro[5]);
  EXPECT_TRUE(player->GetZididoroEffects().empty());
  EXPECT_FALSE(world().IsEffectAlive(index));
}

TEST_F(CharacterAffectTest, DaggerRefineGlowsFromTenAndArmourExtraGlowsGoWithTheArmour) {
  const struct {
    DWORD weapon;
    int right;
    // A value of -1 stands for no glow. A dagger refined to 10 glows in both hands, with a
    // separate type for each, and one refined to 9 does not glow.
    int left;
  } kCases[] = {{kDagger10, 239, 242}, {kDagger9, -1, -1}, {kSword, -1, -1}};
  DWORD vid = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.weapon);
    CInstanceBase::SCreateData data = CharacterWorld::Player(vid++, 1000, 1000);
    data.m_dwWeapon = c.weapon;
    CInstanceBase* player = Create(data);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(c.right < 0 ? 0u : 1u, player->GetRefineEffect(0) != 0 ? 1u : 0u);
    if (c.right >= 0) {
      // Slot 0 holds the right-hand glow, slot 1 the left-hand one, and slot 2, used further down,
      // the armour's.
      EXPECT_EQ(world().EffectTypeOf(player->GetRefineEffect(0)), c.right);
      EXPECT_EQ(world().EffectTypeOf(player->GetRefineEffect(1)), c.left);
    }
    // Another weapon takes the glows away.
    player->ChangeWeapon(kBow);
    EXPECT_EQ(player->GetRefineEffect(0), 0u);
    EXPECT_EQ(player->GetRefineEffect(1), 0u);
    EXPECT_FALSE(Contains(Effects(*player), 239));
  }

  // Armour: a body refined to 10 glows 245 with its listed extras; another armour takes all of them.
  USE_ARMOR_SPECULAR = 1;
  const struct {
    DWORD armor;
    int glow;
    size_t extras;
  } kArmours[] = {{kArmorA2, 245, 2}, {kArmorA, -1, 0}};
  for (const auto& c : kArmours) {
    SCOPED_TRACE(c.armor);
    CInstanceBase::SCreateData data = CharacterWorld::Player(vid++, 1000, 1000);
    data.m_dwArmor = c.armor;
    CInstanceBase* player = Create(data);
    ASSERT_NE(player, nullptr);
    if (c.glow < 0)
      EXPECT_EQ(player->GetRefineEffect(2), 0u);
    else
      EXPECT_EQ(world().EffectTypeOf(player->GetRefineEffect(2)), c.glow);
    EXPECT_EQ(player->GetArmorExtraEffects().size(), c.extras);
    // The two extras are types 248 and 249, and each must be attached once, so the count of the
    // list is backed by what the model carries.
    EXPECT_EQ(Count(Effects(*player), 248), c.extras ? 1 : 0);
    EXPECT_EQ(Count(Effects(*player), 249), c.extras ? 1 : 0);
    // Changing armour has to clear the main glow and the list of extras together. An extra left on
    // the model would go on glowing over the new armour.
    player->SetArmor(kArmorB);
    EXPECT_EQ(player->GetRefineEffect(2), 0u);
    EXPECT_TRUE(player->GetArmorExtraEffects().empty());
    for (int type : {245, 248, 249}) EXPECT_EQ(Count(Effects(*player), type), 0) << type;
  }
}

TEST_F(CharacterAffectTest, ShiningGlowsAreBuiltAtTheNextVisibleDeform) {
  USE_ARMOR_SPECULAR = 1;
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  CInstanceBase::SCreateData data = CharacterWorld::Player(2, 1100, 1000);
  // The second character starts out invisible, so its glow has to wait while the main character's
  // is built.
  data.m_kAffectFlags.Set(CInstanceBase::AFFECT_INVISIBILITY, true);
  CInstanceBase* other = Create(data);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(other, nullptr);
  world().system().SetShowOtherCharShining(true);

  // Changing armour just raises a request. The glow in slot 6 is still 0 until a frame has
  // deformed the visible character, which builds it and clears the request.
  main->SetArmor(kShiningArmor);
  EXPECT_TRUE(main->IsShiningRebuildRequested());
  EXPECT_EQ(main->GetShiningEffect(6), 0u);
  world().Frame();
  EXPECT_FALSE(main->IsShiningRebuildRequested());
  ASSERT_NE(main->GetShiningEffect(6), 0u);
  EXPECT_TRUE(world().IsEffectOf(main->GetShiningEffect(6), kShiningFile));

  // An invisible character waits until it is seen.
  other->SetArmor(kShiningArmor);
  world().Frame();
  EXPECT_TRUE(other->IsShiningRebuildRequested());
  EXPECT_EQ(other->GetShiningEffect(6), 0u);
  // Clearing the flags makes the character visible, and the request still pending from the armour
  // change is served in the next frame.
  other->SetAffectFlagContainer(Flags({}));
  world().Frame();
  EXPECT_FALSE(other->IsShiningRebuildRequested());
  EXPECT_NE(other->GetShiningEffect(6), 0u);

  // Without the setting other characters lose their shine; the main one keeps it.
  world().system().SetShowOtherCharShining(false);
  other->SetArmor(kShiningArmor);
  // Both characters take the armour again after the setting has changed, so the frame that follows
  // decides both glows under the new setting.
  main->SetArmor(kShiningArmor);
  world().Frame();
  EXPECT_EQ(other->GetShiningEffect(6), 0u);
  EXPECT_NE(main->GetShiningEffect(6), 0u);
}

TEST_F(CharacterAffectTest, TheGhostRidersLightHangsOverTheHead) {
  USE_ARMOR_SPECULAR = 1;
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  main->SetArmor(kGhostArmor);
  world().Frame();
  const DWORD light = main->GetShiningEffect(6);
  ASSERT_NE(light, 0u);
  EXPECT_TRUE(world().IsEffectOf(light, kGhostLightFile));
  int head = -1;
  ASSERT_TRUE(main->GetGraphicThingInstanceRef().FindBoneIndex(0, "Bip01 Head", &head));
  // Without this flag the loop would pass unnoticed if the light were not attached to the model at
  // all.
  bool found = false;
  for (const auto& effect : main->GetGraphicThingInstanceRef().GetAttachingEffects()) {
    if (effect.dwEffectIndex != light) continue;
    found = true;
    EXPECT_EQ(effect.iBoneIndex, head);
    // _43 is the z part of the translation in a Direct3D matrix, so the light sits 12 units along
    // z from the head bone.
    EXPECT_FLOAT_EQ(effect.matTranslation._43, 12.0f);
  }
  EXPECT_TRUE(found);
  // Other armours shine on "Bip01".
  main->SetArmor(kShiningArmor);
  world().Frame();
  int root = -1;
  ASSERT_TRUE(main->GetGraphicThingInstanceRef().FindBoneIndex(0, "Bip01", &root));
  for (const auto& effect : main->GetGraphicThingInstanceRef().GetAttachingEffects())
    if (effect.dwEffectIndex == main->GetShiningEffect(6)) {
      EXPECT_EQ(effect.iBoneIndex, root);
    }
}

TEST_F(CharacterAffectTest, EffectTypesAboveTheTableAttachNothing) {
  CInstanceBase* player = Create(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(player, nullptr);
  // 292 lies past the last type. Attaching it returns 0, the value that stands for no effect, and
  // registering it is refused as well.
  EXPECT_EQ(player->AttachSpecialEffect(292), 0u);
  EXPECT_FALSE(CInstanceBase::RegisterEffect(292, "", EffectFileName(1).c_str(), false));
  const std::string traces =
      Traced([&] { EXPECT_FALSE(CInstanceBase::RegisterEffect(3, "", "d:/tolv work/missing.mse", false)); });
  EXPECT_TRUE(Contains(traces,
                       "CInstanceBase::RegisterEffect(eEftType=3, c_szEftAttachBone=, "
                       "c_szEftName=d:/tolv work/missing.mse, isCache=0) - Error"))
      << traces;
  // A file that cannot be loaded leaves the type with an effect ID of 0, so a later attempt to
  // attach it returns 0 too.
  EXPECT_EQ(CInstanceBase::GetRegisteredEffectID(3), 0u);
  EXPECT_EQ(player->AttachSpecialEffect(3), 0u);
}

}  // namespace nerim::test::characters
