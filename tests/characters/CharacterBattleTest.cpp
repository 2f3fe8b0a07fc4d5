// Battle: the attack rules in their order, the front, fan and circle searches (across the seam
// behind), blocking while advancing (a step longer than a map cell is a jump), death, revival and
// stun, and the floating damage numbers (waiting without a camera).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "CharacterTestBase.h"
#include "EffectInstance.h"
#include "CameraManager.h"
#include "EffectManager.h"
#include "PythonSystem.h"
#include "Utils.h"

namespace nerim::test::characters {

namespace character_battle_test {

constexpr float kPi = 3.14159265f;

// The server position `distance` away from (x, y) at a bearing (degrees from +y toward +x).
D3DXVECTOR3 At(float x, float y, float distance, float bearing) {
  // The sine goes to x and the cosine to y because a bearing of 0 points along +y. A distance of
  // 1500 at 90 degrees gives (x + 1500, y), and 180 degrees gives a point behind, at y - 1500.
  return D3DXVECTOR3(x + distance * std::sin(bearing * kPi / 180.0f),
                     y + distance * std::cos(bearing * kPi / 180.0f), 0);
}

}  // namespace character_battle_test

class CharacterBattleTest : public CharacterTest {
 protected:
  // Creation data takes whole units, so the position is rounded to the nearest and not cut off.
  // 500 away at 29 degrees is (242.4, 437.3), placed at (242, 437). That moves the bearing by less
  // than a tenth of a degree, well inside the one-degree margins of the search tests.
  CInstanceBase* MonsterAt(DWORD vid, const D3DXVECTOR3& at, DWORD race = kMonsterRace) {
    return Create(CharacterWorld::Monster(vid, race, static_cast<LONG>(std::lround(at.x)),
                                          static_cast<LONG>(std::lround(at.y))));
  }
};

TEST_F(CharacterBattleTest, TheAttackRulesInTheirOrder) {
  using Data = CInstanceBase::SCreateData;
  // A row holds functions that make the creation data, not the data itself, so each pair is built
  // fresh. setUp runs once both characters exist, for rules that need their virtual IDs.
  struct Row {
    const char* name;
    std::function<Data()> attacker;
    std::function<Data()> target;
    std::function<void(CInstanceBase&, CInstanceBase&)> setUp;
    bool attacks;
  };
  auto player = [](DWORD empire = 1, BYTE pk = CInstanceBase::PK_MODE_PEACE, DWORD guild = 0,
                   int alignment = 0) {
    // The inner function is called long after the outer one has returned, so it captures the
    // parameters by value. A reference would point at arguments that are gone.
    return [=] {
      Data d = CharacterWorld::Player(0, 1000, 1000);
      d.m_dwEmpireID = empire;
      d.m_byPKMode = pk;
      d.m_dwGuildID = guild;
      d.m_sAlignment = alignment;
      return d;
    };
  };
  auto killer = [](DWORD guild) {
    return [=] {
      Data d = CharacterWorld::Player(0, 1000, 1000);
      d.m_dwGuildID = guild;
      // The killer state is a flag on the target and makes it attackable even for a peaceful
      // player, except for one in guild mode who shares its guild.
      d.m_dwStateFlags = CInstanceBase::STATE_FLAG_KILLER;
      return d;
    };
  };
  auto monster = [](DWORD race = kMonsterRace, BYTE type = CActorInstance::TYPE_ENEMY) {
    return [=] {
      // Race and type are set separately, so a row can give an ordinary monster race the type of
      // an NPC or a polymorphed player and test the rule for the type alone.
      Data d = CharacterWorld::Monster(0, race, 1000, 1000);
      d.m_bType = type;
      return d;
    };
  };
  auto none = [](CInstanceBase&, CInstanceBase&) {};
  // Many rows come in pairs that differ in one point, which shows what decides the case. Revenge
  // at alignment -10 may attack 0 but not -5, although both are higher than its own, so it takes
  // more than a higher alignment to be a target. Protect mode turns several attacks that would be
  // allowed into refusals.
  const Row kRows[] = {
      {"stone against a player", monster(kStoneRace, CActorInstance::TYPE_STONE), player(), none, true},
      {"stone against a monster", monster(kStoneRace, CActorInstance::TYPE_STONE), monster(), none, false},
      {"player against a stone", player(), monster(kStoneRace, CActorInstance::TYPE_STONE), none, true},
      {"player against a buff NPC", player(),
       [] {
         Data d = CharacterWorld::Player(0, 1000, 1000, 10);
         d.m_bType = CActorInstance::TYPE_NPC;
         return d;
       },
       none, false},
      {"guild mode against a killer of its own guild", player(1, CInstanceBase::PK_MODE_GUILD, 5), killer(5),
       none, false},
      {"guild mode against a killer of another guild", player(1, CInstanceBase::PK_MODE_GUILD, 5), killer(6),
       none, true},
      {"peace against a killer", player(), killer(0), none, true},
      {"free against peace", player(1, CInstanceBase::PK_MODE_FREE), player(), none, true},
      {"free against protect", player(1, CInstanceBase::PK_MODE_FREE),
       player(1, CInstanceBase::PK_MODE_PROTECT), none, false},
      {"guild mode against another guild", player(1, CInstanceBase::PK_MODE_GUILD, 5), player(1, 0, 6), none,
       true},
      {"guild mode against another guild in protect", player(1, CInstanceBase::PK_MODE_GUILD, 5),
       player(1, CInstanceBase::PK_MODE_PROTECT, 6), none, false},
      {"another empire", player(1), player(2), none, true},
      {"a PVP pair", player(), player(),
       [](CInstanceBase& a, CInstanceBase& b) {
         // Both players are peaceful and of one empire, so the key for the pair is what allows the
         // attack.
         CInstanceBase::InsertPVPKey(a.GetVirtualID(), b.GetVirtualID());
       },
       true},
      {"revenge -10 against 0", player(1, CInstanceBase::PK_MODE_REVENGE, 0, -10), player(1, 0, 0, 0), none,
       true},
      {"revenge -10 against -5", player(1, CInstanceBase::PK_MODE_REVENGE, 0, -10), player(1, 0, 0, -5), none,
       false},
      {"revenge -10 against 0 in protect", player(1, CInstanceBase::PK_MODE_REVENGE, 0, -10),
       player(1, CInstanceBase::PK_MODE_PROTECT, 0, 0), none, false},
      {"duel mode 1 against another empire", player(1), player(2),
       [](CInstanceBase& a, CInstanceBase&) { a.SetDuelMode(1); }, false},
      {"duel mode 2 with the pair's key", player(), player(),
       [](CInstanceBase& a, CInstanceBase& b) {
         a.SetDuelMode(2);
         // The key is entered as target then attacker, the reverse of the direction tested, so the
         // order in which the two IDs are given must not matter.
         CInstanceBase::InsertDUELKey(b.GetVirtualID(), a.GetVirtualID());
       },
       true},
      {"duel mode 2 without a key, another empire", player(1), player(2),
       [](CInstanceBase& a, CInstanceBase&) { a.SetDuelMode(2); }, false},
      {"player against a monster", player(), monster(), none, true},
      {"player against door 13000", player(), monster(kDoorRace, CActorInstance::TYPE_DOOR), none, true},
      {"player against another door", player(), monster(kPetRace, CActorInstance::TYPE_DOOR), none, false},
      {"player against an NPC", player(), monster(kMonsterRace, CActorInstance::TYPE_NPC), none, false},
      {"monster against a player", monster(), player(), none, true},
      {"monster against a building", monster(), monster(kWallRace, CActorInstance::TYPE_BUILDING), none,
       true},
      {"monster against a monster", monster(), monster(), none, false},
      {"polymorphed against a monster", monster(kMonsterRace, CActorInstance::TYPE_POLY), monster(), none,
       true},
      {"polymorphed against a stone", monster(kMonsterRace, CActorInstance::TYPE_POLY),
       monster(kStoneRace, CActorInstance::TYPE_STONE), none, false},
      {"the same party", player(1, CInstanceBase::PK_MODE_FREE), player(),
       [this](CInstanceBase& a, CInstanceBase& b) {
         // Free mode against a peaceful player is allowed in an earlier row, so sharing a party is
         // what forbids it here.
         world().player().party = {a.GetVirtualID(), b.GetVirtualID()};
       },
       false},
  };
  DWORD vid = 10;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Data a = row.attacker();
    // The makers leave the virtual ID at 0, and each character gets a fresh one here before it is
    // created.
    a.m_dwVID = vid++;
    Data b = row.target();
    b.m_dwVID = vid++;
    CInstanceBase* attacker = Create(a);
    CInstanceBase* target = Create(b);
    ASSERT_NE(attacker, nullptr);
    ASSERT_NE(target, nullptr);
    // The keys and the party list are filled with the characters' real IDs, so this step has to
    // come after both are created and before the question is asked.
    row.setUp(*attacker, *target);
    EXPECT_EQ(attacker->IsAttackableInstance(*target), row.attacks);
    // No row may let a character attack itself, whatever its mode, type or duel state.
    EXPECT_FALSE(attacker->IsAttackableInstance(*attacker));
    world().Delete(attacker);
    world().Delete(target);
    // The keys belong to the class and the party to the shared player object, not to the two
    // characters. Without clearing them, one row's permissions would carry over into the next.
    CInstanceBase::ClearPVPKeySystem();
    world().player().party.clear();
  }
}

TEST_F(CharacterBattleTest, AnObserverAttacksNobody) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  CInstanceBase* monster = Create(CharacterWorld::Monster(2, kMonsterRace, 1100, 1000));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(monster, nullptr);
  // The same pair is asked twice and the observer setting alone changes in between, so the second
  // answer cannot come from the type or the empire of either one.
  EXPECT_TRUE(main->IsAttackableInstance(*monster));
  world().player().observer = true;
  EXPECT_FALSE(main->IsAttackableInstance(*monster));
}

TEST_F(CharacterBattleTest, TheFrontSearchNarrowsWithDistance) {
  using character_battle_test::At;
  const struct {
    float distance;
    float bearing;
    // The rows bracket the allowed angle to each side of straight ahead: between 29 and 31 degrees
    // at 500 away, between 9 and 11 at 1200, and between 45 and 47 at 100. The rows at -29 and -31
    // show that the limit is the same on the left.
    bool found;
  } kCases[] = {{500, 29, true}, {500, 31, false},  {500, -29, true}, {500, -31, false},
                {1200, 9, true}, {1200, 11, false}, {100, 45, true},  {100, 47, false}};
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 10000, 10000));
  ASSERT_NE(main, nullptr);
  // A rotation of 0 faces the same way as bearing 0, so the bearings in the table are also the
  // angles off the facing direction.
  main->SetRotation(0.0f);
  DWORD vid = 100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.distance) + " at " + std::to_string(c.bearing));
    CInstanceBase* monster = MonsterAt(vid++, At(10000, 10000, c.distance, c.bearing));
    ASSERT_NE(monster, nullptr);
    CInstanceBase* front = nullptr;
    EXPECT_EQ(main->NEW_GetFrontInstance(&front, 2000.0f), c.found);
    if (c.found) {
      EXPECT_EQ(front, monster);
    }
    // A search one unit short of the monster must miss it even when the angle is right, so the
    // range is a limit of its own.
    EXPECT_FALSE(main->NEW_GetFrontInstance(&front, c.distance - 1.0f));
    // The monster is removed so that the next row has a single candidate.
    world().Delete(monster);
  }
}

TEST_F(CharacterBattleTest, TheFrontSearchTakesTheNearestAndBeyondAThousandTiesGoByVID) {
  using character_battle_test::At;
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 10000, 10000));
  ASSERT_NE(main, nullptr);
  main->SetRotation(90.0f);
  // The farther monster has the lower virtual ID. At 1500 and 1100 away both distances are capped
  // at 1000, so the tie goes to ID 10, although ID 11 stands 400 units closer.
  CInstanceBase* far1 = MonsterAt(10, At(10000, 10000, 1500, 90));
  CInstanceBase* far2 = MonsterAt(11, At(10000, 10000, 1100, 91));
  ASSERT_NE(far1, nullptr);
  ASSERT_NE(far2, nullptr);
  CInstanceBase* front = nullptr;
  ASSERT_TRUE(main->NEW_GetFrontInstance(&front, 3000.0f));
  EXPECT_EQ(front, far1);  // both count as 1000: the manager's order
  // At 400 away the third monster is under the cap, so its real distance wins despite the highest
  // ID and a bearing 5 degrees off.
  CInstanceBase* near = MonsterAt(12, At(10000, 10000, 400, 95));
  ASSERT_NE(near, nullptr);
  ASSERT_TRUE(main->NEW_GetFrontInstance(&front, 3000.0f));
  EXPECT_EQ(front, near);
}

TEST_F(CharacterBattleTest, FanAndCircleSearchesOrderByDistanceAndTiesByVID) {
  using character_battle_test::At;
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 10000, 10000));
  ASSERT_NE(main, nullptr);
  // Exact distances: three of them 296 away (a 96-280-296 triangle), two inside the fan.
  const D3DXVECTOR3 origin(10000, 10000, 0);
  // The target has the lowest ID but stands 600 away, so it comes last in both results. Distance
  // decides first, and the ID only settles ties.
  CInstanceBase* target = MonsterAt(20, origin + D3DXVECTOR3(0, 600, 0));
  CInstanceBase* sideA = MonsterAt(21, origin + D3DXVECTOR3(96, 280, 0));
  CInstanceBase* sideB = MonsterAt(22, origin + D3DXVECTOR3(-96, 280, 0));
  // This one is also 296 away but at a bearing of about 71 degrees, while the two side monsters
  // lie about 19 degrees off. It is therefore missing from the fan and present in the circle.
  CInstanceBase* wide = MonsterAt(23, origin + D3DXVECTOR3(280, 96, 0));
  CInstanceBase* behind = MonsterAt(24, origin + D3DXVECTOR3(0, -200, 0));
  CInstanceBase* farAway = MonsterAt(25, origin + D3DXVECTOR3(0, 5000, 0));
  for (CInstanceBase* instance : {target, sideA, sideB, wide, behind, farAway}) ASSERT_NE(instance, nullptr);
  // The spheres the clickable distances measure to follow the bodies.
  world().Frames(2);

  std::vector<CInstanceBase*> fan;
  // The fan is centred on the direction to the given target, which is itself part of the result.
  // The monster 5000 away lies straight ahead too, but beyond the range of 1000.
  ASSERT_TRUE(main->NEW_GetInstanceVectorInFanRange(1000.0f, *target, &fan));
  EXPECT_EQ(fan, (std::vector<CInstanceBase*>{sideA, sideB, target}));

  std::vector<CInstanceBase*> circle;
  // The order is 200, then the three at 296 by ID 21, 22 and 23, then 600. The monster behind
  // comes first because a circle search ignores direction.
  ASSERT_TRUE(main->NEW_GetInstanceVectorInCircleRange(1000.0f, &circle));
  EXPECT_EQ(circle, (std::vector<CInstanceBase*>{behind, sideA, sideB, wide, target}));

  std::vector<CInstanceBase*> none;
  // The nearest monster is 200 away, so a radius of 100 finds nothing. The search then answers
  // false and leaves the vector empty.
  EXPECT_FALSE(main->NEW_GetInstanceVectorInCircleRange(100.0f, &none));
  EXPECT_TRUE(none.empty());
}

TEST_F(CharacterBattleTest, TheFrontAndFanSearchesReachAcrossTheSeamBehind) {
  using character_battle_test::At;
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 10000, 10000));
  ASSERT_NE(main, nullptr);
  // Bearings 179 and -179 lie 2 degrees apart, however their signs differ.
  CInstanceBase* target = MonsterAt(30, At(10000, 10000, 400, 179));
  // Subtracting the bearings directly gives 358 degrees, which would put this monster outside the
  // fan. The difference has to be brought back to 2 degrees first.
  CInstanceBase* across = MonsterAt(31, At(10000, 10000, 300, -179));
  // At 300 away this one is as near as the monster across the seam, but 59 degrees from the
  // target's direction, so its angle alone keeps it out.
  CInstanceBase* aside = MonsterAt(32, At(10000, 10000, 300, 120));
  for (CInstanceBase* instance : {target, across, aside}) ASSERT_NE(instance, nullptr);
  world().Frames(2);

  std::vector<CInstanceBase*> fan;
  ASSERT_TRUE(main->NEW_GetInstanceVectorInFanRange(1000.0f, *target, &fan));
  EXPECT_EQ(fan, (std::vector<CInstanceBase*>{across, target}));

  // Facing 180: the nearer one just past the seam is in front.
  main->SetRotation(180.0f);
  CInstanceBase* front = nullptr;
  // The target and the monster across the seam are each 1 degree from the facing direction, so
  // distance decides: 300 beats 400.
  ASSERT_TRUE(main->NEW_GetFrontInstance(&front, 2000.0f));
  EXPECT_EQ(front, across);
}

TEST_F(CharacterBattleTest, ClickableDistancesDependOnWhatIsClicked) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  // A point on the ground counts as reached at exactly 150 units, and one unit more is too far.
  EXPECT_TRUE(main->NEW_IsClickableDistanceDestPixelPosition(D3DXVECTOR3(1150, 1000, 0)));
  EXPECT_FALSE(main->NEW_IsClickableDistanceDestPixelPosition(D3DXVECTOR3(1151, 1000, 0)));
  // A monster's defending sphere, 35 across, hangs 100 up: 150 + 35 reach it 150 away, not 160.
  CInstanceBase* nearMonster = Create(CharacterWorld::Monster(2, kAggressiveRace, 1150, 1000));
  // The distance to a monster is measured in three dimensions. With the sphere 100 up, 150 along
  // the ground makes about 180, within the limit of 185, while 160 makes about 189 and falls
  // outside it.
  CInstanceBase* farMonster = Create(CharacterWorld::Monster(3, kAggressiveRace, 1000, 1160));
  ASSERT_NE(nearMonster, nullptr);
  ASSERT_NE(farMonster, nullptr);
  world().Frames(2);
  EXPECT_TRUE(main->NEW_IsClickableDistanceDestInstance(*nearMonster));
  EXPECT_FALSE(main->NEW_IsClickableDistanceDestInstance(*farMonster));
  // With a bow the main character reaches 2400 plus its bonus.
  world().player().status[34] = 100;
  // The bonus comes from status 34, so 2400 + 100 makes 2500. The figure can be asked for without
  // a bow in hand, but it decides what is clickable only once the bow is equipped.
  EXPECT_FLOAT_EQ(main->__GetBowRange(), 2500.0f);
  main->ChangeWeapon(kBow);
  // The same monster that was 160 away and out of reach becomes clickable, and nothing but the
  // weapon has changed.
  EXPECT_TRUE(main->NEW_IsClickableDistanceDestInstance(*farMonster));
}

TEST_F(CharacterBattleTest, DeathRevivalAndStun) {
  CInstanceBase::SCreateData data = CharacterWorld::Player(1, 1000, 1000);
  data.m_dwMountVnum = kHorseRace;
  data.m_kAffectFlags.Set(CInstanceBase::AFFECT_POISON, true);
  CInstanceBase* main = CreateMain(data);
  ASSERT_NE(main, nullptr);
  main->OnSelected();
  main->OnTargeted();
  // The selection and target rings are the two entries. They are counted first so that the empty
  // container after death means something.
  EXPECT_EQ(main->GetEffectContainer().size(), 2u);
  // Auto-hunting has to be on before the death, as the call looked for below is part of what the
  // hunt is told.
  world().player().autoHunting = true;
  // Taking the calls empties the record, so what is read after the death was made by it.
  world().player().TakeCalls();
  main->Die();
  EXPECT_TRUE(main->IsDead());
  // Death clears the poison in both places, the flag and its effect. Clearing one alone would
  // leave a dead character that still looks or counts as poisoned.
  EXPECT_FALSE(main->IsAffect(CInstanceBase::AFFECT_POISON));
  EXPECT_EQ(main->HasAffect(CInstanceBase::AFFECT_POISON), 0u);
  EXPECT_TRUE(main->GetEffectContainer().empty());
  const std::vector<std::string> calls = world().player().TakeCalls();
  // The call is searched for among the recorded ones, so other calls made during the death do not
  // matter.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetAutoHuntDieCheck(12)"), calls.end());
  main->Revive();
  EXPECT_FALSE(main->IsDead());
  // A revived character stands still and does not take up an earlier movement.
  EXPECT_FALSE(main->IsGoing());

  CInstanceBase* monster = Create(CharacterWorld::Monster(2, kMonsterRace, 2000, 2000));
  ASSERT_NE(monster, nullptr);
  monster->Stun();
  EXPECT_TRUE(monster->IsStun());
  EXPECT_TRUE(Contains(Effects(*monster), CInstanceBase::EFFECT_STUN));
  // Hide and Show set the alpha at once, so both are checked without a frame in between, unlike
  // the invisibility affect.
  monster->Hide();
  EXPECT_FLOAT_EQ(monster->__GetAlphaValue(), 0.0f);
  monster->Show();
  EXPECT_FLOAT_EQ(monster->__GetAlphaValue(), 1.0f);
}

TEST_F(CharacterBattleTest, AttackStartsAreRefusedWhenTheCharacterCannotAct) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  world().Frames(2);
  EXPECT_TRUE(main->NEW_Attack(90.0f));
  EXPECT_EQ(MotionIndex(*main), 14);  // the combo's first step
  // Sixty frames let the first attack play on before the stun, so that the refusals below are not
  // owed to a swing just begun.
  world().Frames(60);
  main->Stun();
  EXPECT_FALSE(main->NEW_Attack(90.0f));
  EXPECT_FALSE(main->NEW_UseSkill(0, 1, 0, false));
}

// ---- damage numbers

class CharacterDamageTest : public CharacterTest {
 protected:
  // The base class builds the world, so it goes first. The damage setting must be on before any
  // number is added, since numbers are not queued without it. A failed ASSERT here keeps the test
  // body from running with a null victim.
  void SetUp() override {
    CharacterTest::SetUp();
    world().system().SetShowDamageFlag(1);
    victim_ = Create(CharacterWorld::Monster(5, kMonsterRace, 1000, 1000));
    ASSERT_NE(victim_, nullptr);
    world().Frames(2);
  }
  // The effects started during a call, by their indices.
  std::vector<DWORD> Started(const std::function<void()>& call) {
    // New effects take their indices from a rising counter, so those started during the call lie
    // between its value before and after.
    const int first = world().effects().GetIndexCounter();
    call();
    std::vector<DWORD> indices;
    // An index whose effect has already ended is skipped, and so are types below 256, which keeps
    // other effects started in the same frame out of the count.
    for (int index = first; index < world().effects().GetIndexCounter(); ++index)
      if (world().effects().GetInstance(static_cast<unsigned>(index)) &&
          world().EffectTypeOf(static_cast<DWORD>(index)) >= 256)
        indices.push_back(static_cast<DWORD>(index));
    return indices;
  }
  // The digits of one type share one effect definition, and each digit puts its own texture there.
  // What can be read afterwards is the last digit drawn, which is the leading one. For 1024 the
  // order is 4, 2, 0, 1, so the name ends in 1.
  std::string LastDigitTexture(UINT type) {
    CEffectData* data = nullptr;
    if (!world().effects().GetEffectData(CInstanceBase::GetRegisteredEffectID(type), &data)) return "";
    const auto& textures = data->GetParticlePointer(0)->GetParticlePropertyPointer()->GetTextureVector();
    // An empty name contains none of the texture names the tests look for, so a missing texture
    // fails the check instead of crashing it.
    if (textures.empty() || !textures[0]) return "";
    std::string name = textures[0]->GetFileName();
    // Separators are unified so that the comparison holds whichever kind the stored path uses.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }
  CInstanceBase* victim_ = nullptr;
};

TEST_F(CharacterDamageTest, DamageToTheTargetShowsItsDigitsThirtyApart) {
  // The last two arguments say whether the number is for the player itself and whether it is for
  // the player's target. This one is for the target.
  victim_->AddDamageEffect(1024, 0, FALSE, TRUE);
  const std::vector<DWORD> digits = Started([&] { world().Frame(); });
  ASSERT_EQ(digits.size(), 4u);
  for (DWORD index : digits) EXPECT_EQ(world().EffectTypeOf(index), CInstanceBase::EFFECT_DAMAGE_TARGET);
  // Least significant first, each 30 units left of the one before.
  for (size_t i = 1; i < digits.size(); ++i) {
    // _41 to _43 hold an effect's position in the world, so the length of the difference is the
    // spacing whichever way the camera faces.
    const D3DXMATRIX& a = world().effects().GetInstance(digits[i - 1])->GetGlobalMatrix();
    const D3DXMATRIX& b = world().effects().GetInstance(digits[i])->GetGlobalMatrix();
    const D3DXVECTOR3 gap(b._41 - a._41, b._42 - a._42, b._43 - a._43);
    EXPECT_NEAR(D3DXVec3Length(&gap), 30.0f, 0.01f);
  }
  EXPECT_TRUE(Contains(LastDigitTexture(CInstanceBase::EFFECT_DAMAGE_TARGET), "damagevalue/target_1.dds"))
      << LastDigitTexture(CInstanceBase::EFFECT_DAMAGE_TARGET);
  // The queue is empty as soon as the number is drawn, while its four digits are counted as timed
  // effects until they run out.
  EXPECT_EQ(victim_->GetTimedEffectCount(), 4u);
  EXPECT_EQ(victim_->GetDamageQueueSize(), 0u);

  // Gone 5000 ms later by the steady clock, not before.
  CharacterWorld::SetSteadyMs(CharacterWorld::SteadyMs() + 4999);
  world().Frame();
  EXPECT_EQ(victim_->GetTimedEffectCount(), 4u);
  CharacterWorld::SetSteadyMs(CharacterWorld::SteadyMs() + 1);
  world().Frame();
  EXPECT_EQ(victim_->GetTimedEffectCount(), 0u);
  for (DWORD index : digits) EXPECT_FALSE(world().IsEffectAlive(index));
}

TEST_F(CharacterDamageTest, SelfDamageAlternatesItsTwoTypesAndOthersShowNothing) {
  victim_->AddDamageEffect(258, 0, TRUE, FALSE);
  // Bit 5 selects the texture with "crit" in its name, while the effect type still follows from
  // the alternation. The digits of 259 are drawn as 9, 5, 2, so the last texture ends in 2.
  victim_->AddDamageEffect(259, 1u << 5, TRUE, FALSE);
  victim_->AddDamageEffect(77, 0, FALSE, FALSE);
  const std::vector<DWORD> started = Started([&] { world().Frame(); });
  // Three digits each for 258 and 259 make six effects, and 77 adds none.
  ASSERT_EQ(started.size(), 6u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(world().EffectTypeOf(started[i]), CInstanceBase::EFFECT_DAMAGE_SELFDAMAGE);
  for (size_t i = 3; i < 6; ++i)
    EXPECT_EQ(world().EffectTypeOf(started[i]), CInstanceBase::EFFECT_DAMAGE_SELFDAMAGE2);
  EXPECT_TRUE(Contains(LastDigitTexture(CInstanceBase::EFFECT_DAMAGE_SELFDAMAGE2), "damage_crit_2.dds"));
  // The number for neither the player nor its target stops the frame's numbers and shows nothing.
  EXPECT_EQ(victim_->GetDamageQueueSize(), 0u);
}

TEST_F(CharacterDamageTest, AMissShowsNowAndTheNextNumberAFrameLater) {
  // Bit 2 marks a miss, which is one effect of its own rather than digits, so the amount of 0 does
  // not suppress it.
  victim_->AddDamageEffect(0, 1u << 2, FALSE, TRUE);
  victim_->AddDamageEffect(7, 0, FALSE, TRUE);
  const std::vector<DWORD> first = Started([&] { world().Frame(); });
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(world().EffectTypeOf(first[0]), CInstanceBase::EFFECT_DAMAGE_TARGETMISS);
  // The miss ends the work for this frame, so the 7 is still queued and appears in the next one.
  EXPECT_EQ(victim_->GetDamageQueueSize(), 1u);
  const std::vector<DWORD> second = Started([&] { world().Frame(); });
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(world().EffectTypeOf(second[0]), CInstanceBase::EFFECT_DAMAGE_TARGET);
  // A self miss has its own type; a zero amount shows nothing.
  victim_->AddDamageEffect(0, 1u << 3, TRUE, FALSE);
  // A plain zero is queued like any other number but draws nothing when its turn comes. One more
  // frame is needed to empty the queue, since the miss before it took the first.
  victim_->AddDamageEffect(0, 0, TRUE, FALSE);
  const std::vector<DWORD> third = Started([&] { world().Frame(); });
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(world().EffectTypeOf(third[0]), CInstanceBase::EFFECT_DAMAGE_MISS);
  world().Frame();
  EXPECT_EQ(victim_->GetDamageQueueSize(), 0u);
}

TEST_F(CharacterDamageTest, WithoutACameraTheNumbersWaitForAFrameThatHasOne) {
  victim_->AddDamageEffect(42, 0, FALSE, TRUE);
  // The number's own step without the camera manager (the rest of the frame needs it).
  CCameraManager* cameras = CCameraManager::ms_singleton;
  // The pointer is taken away for the single call and put back directly after it, before any check
  // or frame runs.
  CCameraManager::ms_singleton = nullptr;
  bool shown = true;
  const std::vector<DWORD> without = Started([&] { shown = victim_->ProcessDamage(); });
  CCameraManager::ms_singleton = cameras;
  // A false answer means nothing was drawn, and the entry stays in the queue. Removing it before
  // looking for the camera would lose the number.
  EXPECT_FALSE(shown);
  EXPECT_TRUE(without.empty());
  EXPECT_EQ(victim_->GetDamageQueueSize(), 1u);
  const std::vector<DWORD> with = Started([&] { world().Frame(); });
  // The waiting 42 appears as its two digits once a camera is there.
  EXPECT_EQ(with.size(), 2u);
  EXPECT_EQ(victim_->GetDamageQueueSize(), 0u);
}

TEST_F(CharacterDamageTest, TheQueueKeepsTenAndNothingWithoutTheSetting) {
  // Eleven numbers are added to a queue that holds ten, so the oldest gives way to the newest. The
  // ten that remain are all drawn in a single frame.
  for (int i = 0; i < 11; ++i) victim_->AddDamageEffect(static_cast<DWORD>(i + 1), 0, FALSE, TRUE);
  EXPECT_EQ(victim_->GetDamageQueueSize(), 10u);
  const std::vector<DWORD> started = Started([&] { world().Frame(); });
  // The first entry (1) went; the last ten are 2 to 11: 8 one-digit numbers and two of two digits.
  EXPECT_EQ(started.size(), 12u);
  world().system().SetShowDamageFlag(0);
  // With the setting off the number is turned away when it is added, so it cannot appear later if
  // the setting comes back on.
  victim_->AddDamageEffect(5, 0, FALSE, TRUE);
  EXPECT_EQ(victim_->GetDamageQueueSize(), 0u);
}

// ---- blocking while advancing

class CharacterAdvancingTest : public CharacterMapTest {
 protected:
  // The map has one blocked square, 100 units on a side, from 3000 to 3100 in x and 5000 to 5100
  // in y. The tests walk or push the character toward it along y = 5050, through its middle.
  world::MapBuilder Map() override {
    return SmallCharacterMap(
        {}, [](double x, double y) { return x >= 3000 && x < 3100 && y >= 5000 && y < 5100; });
  }
};

TEST_F(CharacterAdvancingTest, AStepIntoABlockedCellIsStoppedAndTheHuntIsTold) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 2985, 5050));
  ASSERT_NE(main, nullptr);
  world().player().autoHunting = true;
  // Where the step ends: well before the blocked cell, or just inside it.
  const struct {
    float end;
    bool blocked;
  } kCases[] = {{2000.0f, false}, {3002.0f, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.end);
    // The run starts 500 units before the chosen end, at 1500 or 2502, which is clear ground in
    // both rows, with the height taken from the map at that spot.
    main->NEW_SetPixelPosition(D3DXVECTOR3(c.end - 500.0f, 5050, SmallMapHeight(c.end - 500.0f)));
    main->SetRotation(90.0f);
    ASSERT_TRUE(main->NEW_MoveToDirection(90.0f));
    world().Frames(10);
    // Calls made during the run-up are thrown away, so the count below covers the step under test.
    world().player().TakeCalls();
    // Update works out the step without the check or the move, which the test then makes itself
    // through CheckAdvancing and Transform.
    main->Update();
    const D3DXVECTOR3 step = main->GetGraphicThingInstanceRef().GetMovementVectorRef();
    // The bounds keep the blocked row meaningful. A step of more than 2 that ends at 3002 starts
    // outside the square, below 3000, and one under 30 is a normal walking step.
    ASSERT_GT(step.x, 2.0f);
    ASSERT_LT(step.x, 30.0f);
    // The step now starts where it ends at c.end (the server's y, 5050, is the map's -y in world axes).
    const float start = c.end - step.x;
    main->NEW_SetPixelPosition(D3DXVECTOR3(start, 5050, SmallMapHeight(start)));
    // A blocked step is cancelled by setting the movement to zero, and the hunt is told once. A
    // free step keeps its movement and tells the hunt nothing.
    EXPECT_EQ(main->CheckAdvancing(), c.blocked);
    const D3DXVECTOR3 after = main->GetGraphicThingInstanceRef().GetMovementVectorRef();
    EXPECT_EQ(after.x == 0.0f, c.blocked);
    const std::vector<std::string> calls = world().player().TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnAutoHuntBlocked()"), c.blocked ? 1 : 0);
    // The step is carried out and the walk ended, so the next row starts from rest.
    main->Transform();
    main->NEW_Stop();
  }
}

TEST_F(CharacterAdvancingTest, AStepLongerThanAMapCellIsAJumpCheckedWhereItLands) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 2950, 5050));
  ASSERT_NE(main, nullptr);
  world().Frames(2);
  // A server sync pushes the character east over the blocked cell; where each step lands is clear.
  const struct {
    const char* name;
    LONG push;
    bool blocked;
  } kCases[] = {
      {"a push whose steps cross the cell", 20000, true},
      {"a push across the map: one step is longer than a cell", 2000000, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row starts 50 units short of the square, whose far edge is 150 units away.
    main->NEW_SetPixelPosition(D3DXVECTOR3(2950, 5050, SmallMapHeight(2950)));
    main->NEW_SyncPixelPosition(2950 + c.push, 5050);
    ASSERT_TRUE(main->IsPushing());
    // The clock moves by 17 ms, about one frame, so the step is one frame's share of the push and
    // not the whole of it.
    world().Advance(17);
    main->Update();
    const D3DXVECTOR3 step = main->GetGraphicThingInstanceRef().GetMovementVectorRef();
    // From 2950 a step of more than 200 ends past 3150, beyond the square's far edge at 3100. A
    // check of the landing point alone would find nothing in the way, so the blocked row passes
    // only if the path between is examined too.
    ASSERT_GT(step.x, 200.0f);
    // A step above 25600, the side of a map cell, counts as a jump, and just its landing point is
    // checked. This line confirms that each push really produces the kind of step its row
    // describes.
    ASSERT_EQ(step.x > 25600.0f, !c.blocked);
    // The character is put back so that the step is judged from 2950, the point the distances
    // above are measured from.
    main->NEW_SetPixelPosition(D3DXVECTOR3(2950, 5050, SmallMapHeight(2950)));
    EXPECT_EQ(main->CheckAdvancing(), c.blocked);
    main->Transform();
    // The rest of the push is dropped. Otherwise it would still be moving the character when the
    // next row starts.
    main->GetGraphicThingInstanceRef().ResetBlendingPosition();
  }
}

}  // namespace nerim::test::characters
