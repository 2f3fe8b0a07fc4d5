// The automatic hunt's victim search over a real manager and a physics double: the nearest candidate
// within range in sight of the attacker, skipping the current target, the last abandoned victim, the
// dead, those another player stands near (so never a player), and monsters or stones when told; ties
// to the lower VID.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CharacterManagerTestBase.h"
#include "PhysicsWorld.h"

namespace nerim::test::characters {

namespace character_victim_test {

// A wall across the world's x at wallX (from y = -1000 to 1000), or none.
class WallWorld : public IPhysicsWorld {
 public:
  bool wall = false;
  float wallX = 0.0f;
  // Each point asked about, in call order; the line-of-sight test reads the number of points and
  // their spacing from it.
  std::vector<D3DXVECTOR3> asked;
  bool isPhysicalCollision(const D3DXVECTOR3& position) override {
    asked.push_back(position);
    // The wall is a slab 20 thick and closed at both faces, so wallX = 250 blocks x from 240 to
    // 260. It has to be thicker than the gap between two sampled points, or a line could step over
    // it.
    return wall && position.x >= wallX - 10.0f && position.x <= wallX + 10.0f && position.y > -1000.0f &&
           position.y < 1000.0f;
  }
};

// An aggregate filled by position in the case table; empire comes last and has a default, so the
// monster rows can leave it out.
struct Candidate {
  DWORD vid;
  DWORD race;
  BYTE type;
  LONG x, y;
  DWORD empire = 1;  // players only; the attacker is of empire 1
};

}  // namespace character_victim_test

// The members are public because the case lambdas reach physics_ through a CharacterVictimTest
// reference, which protected access would not allow from the test's derived class.
class CharacterVictimTest : public CharacterManagerTest {
 public:
  void SetUp() override {
    CharacterManagerTest::SetUp();
    // The world pointer is global to the process, so the previous one is kept and put back;
    // otherwise later tests would hold a pointer into this destroyed fixture.
    saved_ = IPhysicsWorld::ms_pWorld;
    IPhysicsWorld::ms_pWorld = &physics_;
  }
  void TearDown() override {
    // Put back before the base tears down, while physics_ is still alive. This also undoes a test
    // that set the pointer to null.
    IPhysicsWorld::ms_pWorld = saved_;
    CharacterManagerTest::TearDown();
  }
  character_victim_test::WallWorld physics_;
  IPhysicsWorld* saved_ = nullptr;
};

TEST_F(CharacterVictimTest, TheNearestAttackableCandidateInSightWins) {
  using character_victim_test::Candidate;
  const BYTE kEnemy = CActorInstance::TYPE_ENEMY;
  const BYTE kStone = CActorInstance::TYPE_STONE;
  const BYTE kPlayer = CActorInstance::TYPE_PC;
  struct Case {
    const char* name;
    std::vector<Candidate> candidates;
    // 0 can stand for none because the candidates' VIDs start at 2 and the attacker has 1.
    DWORD expected;  // 0: none
    float range = 3000.0f;
    bool monsters = true, stones = true;
    // Runs once the attacker and all candidates exist, right before the search, so it may look
    // instances up by VID.
    std::function<void(CharacterVictimTest&)> before = nullptr;
  };
  // Most rows pair a monster at 800 with a nearer one at 500, so a skipped rule shows as 3 where 2
  // is expected. In the tie both are 600 away and VID 5 is created first, so creation order cannot
  // give the answer 4. A player 150 from the monster claims it and one 250 away does not, which
  // brackets the limit.
  const Case kCases[] = {
      {"the nearest monster", {{2, kMonsterRace, kEnemy, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}}, 3},
      {"beyond range, none", {{2, kMonsterRace, kEnemy, 800, 0}}, 0, 700.0f},
      {"ties go to the lower VID", {{5, kMonsterRace, kEnemy, 0, 600}, {4, kMonsterRace, kEnemy, 600, 0}}, 4},
      {"the current target is skipped",
       {{2, kMonsterRace, kEnemy, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}},
       2,
       3000.0f,
       true,
       true,
       [](CharacterVictimTest& t) { t.world().player().targetVID = 3; }},
      {"the last abandoned victim is skipped",
       {{2, kMonsterRace, kEnemy, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}},
       2,
       3000.0f,
       true,
       true,
       [](CharacterVictimTest& t) { t.world().player().abandonedVictimVID = 3; }},
      {"the dead are skipped",
       {{2, kMonsterRace, kEnemy, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}},
       2,
       3000.0f,
       true,
       true,
       [](CharacterVictimTest& t) { t.manager().GetInstancePtr(3)->Die(); }},
      {"one another player stands near is left to that player",
       {{2, kMonsterRace, kEnemy, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}, {9, 0, kPlayer, 500, 150}},
       2},
      {"a player 250 away leaves it to us",
       {{2, kMonsterRace, kEnemy, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}, {9, 0, kPlayer, 500, 250}},
       3},
      // Players are never hunted, even nearer and attackable (another empire): the monster.
      {"an attackable player nearer than the monster",
       {{2, kMonsterRace, kEnemy, 800, 0}, {9, 0, kPlayer, 300, 0, 2}},
       2,
       3000.0f,
       true,
       true,
       [](CharacterVictimTest& t) {
         // Shows that the player at 300 is passed over for being a player and not for being
         // unattackable.
         ASSERT_TRUE(t.manager().GetMainInstancePtr()->IsAttackableInstance(*t.manager().GetInstancePtr(9)));
       }},
      {"a wall between hides the nearer",
       {{2, kMonsterRace, kEnemy, 0, 800}, {3, kMonsterRace, kEnemy, 500, 0}},
       2,
       3000.0f,
       true,
       true,
       [](CharacterVictimTest& t) {
         // The line to VID 3 runs along x from 0 to 500 and meets the slab around 250; the line to
         // VID 2 stays at x = 0 and passes it.
         t.physics_.wall = true;
         t.physics_.wallX = 250.0f;
       }},
      {"monsters off: the stone", {{2, kStoneRace, kStone, 800, 0}, {3, kMonsterRace, kEnemy, 500, 0}}, 2, 3000.0f,
       false, true},
      {"stones off: the monster", {{2, kStoneRace, kStone, 300, 0}, {3, kMonsterRace, kEnemy, 500, 0}}, 3, 3000.0f,
       true, false},
      {"both off: none", {{2, kStoneRace, kStone, 300, 0}, {3, kMonsterRace, kEnemy, 500, 0}}, 0, 3000.0f, false,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows reuse the same VIDs, so the last row's instances must go before new ones are
    // created.
    manager().Destroy();
    physics_.wall = false;
    physics_.asked.clear();
    // Earlier rows set these to 3; left over, they would hide VID 3 from the rows that expect it.
    world().player().targetVID = 0;
    world().player().abandonedVictimVID = 0;
    CInstanceBase* attacker = CreateMain(CharacterWorld::Player(1, 0, 0));
    ASSERT_NE(attacker, nullptr);
    for (const Candidate& candidate : c.candidates) {
      CInstanceBase::SCreateData data = candidate.type == kPlayer
                                            ? CharacterWorld::Player(candidate.vid, candidate.x, candidate.y)
                                            : CharacterWorld::Monster(candidate.vid, candidate.race, candidate.x, candidate.y);
      // The type comes from the row, since stones too are built through the Monster helper.
      data.m_bType = candidate.type;
      if (candidate.type == kPlayer) data.m_dwEmpireID = candidate.empire;
      ASSERT_NE(Create(data), nullptr);
    }
    if (c.before) c.before(*this);
    const D3DXVECTOR3& pixel = attacker->NEW_GetCurPixelPositionRef();
    // The search takes its centre with the sign of y opposite to that of the pixel position, so y
    // is negated here.
    const D3DXVECTOR3 center(pixel.x, -pixel.y, pixel.z);
    CInstanceBase* victim = manager().FindVictim(attacker, c.range, &center, c.monsters, c.stones);
    EXPECT_EQ(victim ? victim->GetVirtualID() : 0u, c.expected);
  }
}

TEST_F(CharacterVictimTest, TheLineOfSightTakesAHundredPointsFromTheAttackerAtItsHeight) {
  CInstanceBase* attacker = CreateMain(CharacterWorld::Player(1, 0, 0));
  ASSERT_NE(Create(CharacterWorld::Monster(2, kMonsterRace, 1000, 0)), nullptr);
  const D3DXVECTOR3& pixel = attacker->NEW_GetCurPixelPositionRef();
  const D3DXVECTOR3 from(pixel.x, -pixel.y, pixel.z);
  ASSERT_EQ(manager().FindVictim(attacker, 3000.0f, &from, true, true), manager().GetInstancePtr(2));
  // The points lie at i/100 of the way for i from 0 to 99: the first is the attacker's own place,
  // and the victim's is not asked about. Over 1000 units that makes steps of 10, the last point at
  // 990.
  ASSERT_EQ(physics_.asked.size(), 100u);
  EXPECT_EQ(physics_.asked.front(), from);
  EXPECT_FLOAT_EQ(physics_.asked[1].x, from.x + 10.0f);
  EXPECT_FLOAT_EQ(physics_.asked.back().x, from.x + 990.0f);
  // The line stays level at the attacker's height, whatever the victim's.
  for (const D3DXVECTOR3& point : physics_.asked) EXPECT_EQ(point.z, from.z);

  // Without a physics world there is no search.
  IPhysicsWorld::ms_pWorld = nullptr;
  EXPECT_EQ(manager().FindVictim(attacker, 3000.0f, &from, true, true), nullptr);
  EXPECT_EQ(manager().FindVictim(nullptr, 3000.0f, &from, true, true), nullptr);
}

}  // namespace nerim::test::characters
