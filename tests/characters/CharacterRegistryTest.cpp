// The registry of announced actors over a real character manager: which records become characters
// (the creation rule in its order, exact distances at any range), positions moved along the server's
// moves (truncated toward zero), the main actor announced anew (by the manager's keys), refused
// creations (tried again only when the server changes the record), updates, a target made anew while
// arrows fly at it, removals, snaps and owners.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CharacterManagerTestBase.h"
#include "NetDoubles.h"
#include "NetworkActorManager.h"
#include "TraceCount.h"

namespace nerim::test::characters {

namespace character_registry_test {

class GroundItemsDouble : public net::RecordingGroundItems {
 public:
  int deletes = 0;
  void DeleteAllItems() override { ++deletes; }
  bool GetPickedItemID(DWORD*) override { return false; }
  bool GetGroundItemPosition(DWORD, D3DXVECTOR3*) override { return false; }
  bool GetCloseItem(const D3DXVECTOR3&, DWORD*, DWORD) override { return false; }
  bool GetCloseItemVector(const std::string&, const D3DXVECTOR3&, std::vector<DWORD>*) override { return false; }
  bool GetOwnership(DWORD, const char**) override { return false; }
  DWORD GetVirtualNumberOfGroundItem(DWORD) override { return 0; }
};

SNetworkActorData Actor(DWORD vid, DWORD race, LONG x, LONG y, BYTE type = CActorInstance::TYPE_ENEMY) {
  SNetworkActorData data;
  data.m_dwVID = vid;
  data.m_dwRace = race;
  data.m_bType = type;
  data.m_dwMovSpd = 100;
  data.m_dwAtkSpd = 100;
  data.m_stName = "actor" + std::to_string(vid);
  data.SetPosition(x, y);
  return data;
}

SNetworkMoveActorData Move(DWORD vid, LONG x, LONG y, DWORD duration, DWORD time = 0) {
  SNetworkMoveActorData move;
  move.m_dwVID = vid;
  move.m_lPosX = x;
  move.m_lPosY = y;
  move.m_dwDuration = duration;
  move.m_dwTime = time;
  move.m_dwFunc = CInstanceBase::FUNC_MOVE;
  return move;
}

}  // namespace character_registry_test

class CharacterRegistryTest : public CharacterManagerTest {
 protected:
  void SetUp() override {
    CharacterManagerTest::SetUp();
    registry_ = std::make_unique<CNetworkActorManager>();
    registry_->SetMainActorVID(1);
  }
  void TearDown() override {
    registry_.reset();
    CharacterManagerTest::TearDown();
  }
  // The main character announced at (x, y), on foot or mounted.
  CInstanceBase* AnnounceMain(LONG x, LONG y, DWORD mount = 0) {
    SNetworkActorData main = character_registry_test::Actor(1, 0, x, y, CActorInstance::TYPE_PC);
    main.m_dwMountVnum = mount;
    registry_->AppendActor(main);
    return manager().GetMainInstancePtr();
  }
  void Tick(uint32_t ms) {
    world().Advance(ms);
    registry_->Update();
  }

  std::unique_ptr<CNetworkActorManager> registry_;
};

TEST_F(CharacterRegistryTest, TheCreationRuleShowsTheMainOneShownAlwaysWallsAndTheNearOnes) {
  using character_registry_test::Actor;
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  auto shownAlways = [](SNetworkActorData data) {
    data.m_kAffectFlags.Set(CInstanceBase::AFFECT_SHOW_ALWAYS, true);
    return data;
  };
  struct Case {
    const char* name;
    SNetworkActorData data;
    bool created;
  };
  const Case kCases[] = {
      {"19999 units away", Actor(2, kMonsterRace, 19999, 0), true},
      {"20000 units away", Actor(3, kMonsterRace, 20000, 0), false},
      {"19999.9 units away on the diagonal (14142, 14142)", Actor(4, kMonsterRace, 14142, 14142), true},
      {"20000.6 units away on the diagonal (14143, 14142)", Actor(5, kMonsterRace, 14143, 14142), false},
      {"shown always at 50000", shownAlways(Actor(6, kMonsterRace, 50000, 0)), true},
      {"a wall at 50000", Actor(7, kWallRace, 50000, 0), true},
      // 65536 squared twice is 2^33: a 32-bit square would wrap to 0 and call it here.
      {"(65536, 65536) away", Actor(8, kMonsterRace, 65536, 65536), false},
      {"(-2000000000, 2000000000) away", Actor(9, kMonsterRace, -2000000000, 2000000000), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    registry_->AppendActor(c.data);
    EXPECT_EQ(manager().GetInstancePtr(c.data.m_dwVID) != nullptr, c.created);
    EXPECT_NE(registry_->FindActorData(c.data.m_dwVID), nullptr) << "the record stays";
  }
  // Far records are made nothing of in the frames that follow either.
  Tick(17);
  for (const Case& c : kCases)
    EXPECT_EQ(manager().GetInstancePtr(c.data.m_dwVID) != nullptr, c.created) << c.name;

  // From one end of int32 to the other the squares pass even 64 bits.
  constexpr LONG kLow = std::numeric_limits<LONG>::min(), kHigh = std::numeric_limits<LONG>::max();
  ASSERT_NE(AnnounceMain(kLow, kLow), nullptr);
  registry_->AppendActor(Actor(10, kMonsterRace, kHigh, kHigh));
  registry_->AppendActor(Actor(11, kMonsterRace, kLow + 100, kLow));
  EXPECT_EQ(manager().GetInstancePtr(10), nullptr);
  EXPECT_NE(manager().GetInstancePtr(11), nullptr);
}

TEST_F(CharacterRegistryTest, AFarActorIsMadeOnceItsDistanceComesBelowTheBound) {
  using character_registry_test::Actor;
  using character_registry_test::Move;
  CInstanceBase* main = AnnounceMain(0, 0);
  ASSERT_NE(main, nullptr);
  registry_->AppendActor(Actor(2, kMonsterRace, 25000, 0));
  EXPECT_EQ(manager().GetInstancePtr(2), nullptr);

  // The player walks toward it.
  main->NEW_SetPixelPosition(D3DXVECTOR3(4999.0f, 0.0f, 0.0f));
  Tick(17);
  EXPECT_EQ(manager().GetInstancePtr(2), nullptr);
  main->NEW_SetPixelPosition(D3DXVECTOR3(5001.0f, 0.0f, 0.0f));
  Tick(17);
  EXPECT_NE(manager().GetInstancePtr(2), nullptr);

  // A move whose end lies beyond the bound makes nothing, whatever the other rules say; the record
  // takes it, and the character comes when the moved position comes in.
  registry_->AppendActor(Actor(3, kMonsterRace, 45000, 0));
  registry_->MoveActor(Move(3, 35000, 0, 1000));
  EXPECT_EQ(manager().GetInstancePtr(3), nullptr);
  Tick(500);  // at 40000
  EXPECT_EQ(registry_->FindActorData(3)->m_lCurX, 40000);
  EXPECT_EQ(manager().GetInstancePtr(3), nullptr);
  main->NEW_SetPixelPosition(D3DXVECTOR3(15001.0f, 0.0f, 0.0f));
  Tick(17);  // at 39830
  EXPECT_EQ(manager().GetInstancePtr(3), nullptr);
  Tick(483);  // at 35000, 19999 from the player
  EXPECT_EQ(registry_->FindActorData(3)->m_lCurX, 35000);
  EXPECT_NE(manager().GetInstancePtr(3), nullptr);
}

TEST_F(CharacterRegistryTest, PositionsMoveAlongTheLastMoveTruncatedTowardZero) {
  using character_registry_test::Actor;
  using character_registry_test::Move;
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  struct Case {
    const char* name;
    LONG fromX, fromY, toX, toY;
    DWORD duration, elapsed;
    LONG x, y;
  };
  const Case kCases[] = {
      {"halfway at 500 of 1000 ms", 0, 0, 1000, 0, 1000, 500, 500, 0},
      {"at the end from 1000 ms on", 0, 0, 1000, 0, 1000, 1000, 1000, 0},
      {"and after it", 0, 0, 1000, 0, 1000, 4000, 1000, 0},
      {"-1.5 is -1", 0, 0, -3, -3, 1000, 500, -1, -1},
      {"1.5 is 1", 0, 0, 3, 3, 1000, 500, 1, 1},
      {"a third of the way", 300, 300, 600, 0, 3000, 1000, 400, 200},
      {"a move of no time is there at once", 100, 100, 700, 700, 0, 0, 700, 700},
  };
  DWORD vid = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    registry_->AppendActor(Actor(vid, kMonsterRace, c.fromX, c.fromY));
    registry_->MoveActor(Move(vid, c.toX, c.toY, c.duration));
    Tick(c.elapsed);
    const SNetworkActorData* record = registry_->FindActorData(vid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_lCurX, c.x);
    EXPECT_EQ(record->m_lCurY, c.y);
    EXPECT_EQ(record->m_lSrcX, c.fromX);
    EXPECT_EQ(record->m_lDstX, c.toX);
    ++vid;
  }
}

TEST_F(CharacterRegistryTest, TheMainActorAnnouncedAnewTakesTheWorldWithItUnlessOnlyItsMountChanged) {
  using character_registry_test::Actor;
  character_registry_test::GroundItemsDouble items;
  struct Case {
    const char* name;
    DWORD mountBefore, mountAfter;
    bool worldGoes;
  };
  const Case kCases[] = {
      {"on foot twice", 0, 0, true},
      {"mounted twice", kHorseRace, kHorseRace, true},
      {"mounting", 0, kHorseRace, false},
      {"dismounting", kHorseRace, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    manager().Destroy();
    registry_->SetMainActorVID(1);
    CInstanceBase* main = AnnounceMain(0, 0, c.mountBefore);
    ASSERT_NE(main, nullptr);
    items.deletes = 0;
    registry_->AppendActor(Actor(2, kMonsterRace, 300, 0));
    registry_->AppendActor(Actor(3, 5, 400, 0, CActorInstance::TYPE_PC));
    registry_->AppendActor(Actor(4, kMonsterRace, 500, 0, CActorInstance::TYPE_NPC));
    registry_->AppendActor(Actor(5, kStoneRace, 600, 0, CActorInstance::TYPE_STONE));
    registry_->AppendActor(Actor(6, kDoorRace, 700, 0, CActorInstance::TYPE_DOOR));
    registry_->AppendActor(Actor(7, kMonsterRace, 800, 0, CActorInstance::TYPE_BUILDING));
    registry_->AppendActor(Actor(8, kMonsterRace, 900, 0));
    manager().DeleteInstanceByFade(8);  // fading
    ASSERT_EQ(manager().GetAliveCount(), 7u);
    // The main character walked on since its announcement.
    main->NEW_SetPixelPosition(D3DXVECTOR3(250.0f, 0.0f, 0.0f));

    CInstanceBase* again = AnnounceMain(0, 0, c.mountAfter);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->IsMountingHorse(), c.mountAfter != 0);
    D3DXVECTOR3 position;
    again->NEW_GetPixelPosition(&position);
    EXPECT_EQ(position.x, c.worldGoes ? 0.0f : 250.0f) << "a change of mount keeps where it stood";
    for (DWORD vid : {2u, 3u, 4u, 5u}) {
      EXPECT_EQ(manager().GetInstancePtr(vid) == nullptr, c.worldGoes) << vid;
      EXPECT_EQ(registry_->FindActorData(vid) == nullptr, c.worldGoes) << vid;
    }
    for (DWORD vid : {6u, 7u})
      EXPECT_NE(manager().GetInstancePtr(vid), nullptr) << "doors and buildings stay";
    EXPECT_EQ(manager().IsDeadVID(8), !c.worldGoes) << "fading characters go at once";
    EXPECT_EQ(items.deletes, c.worldGoes ? 1 : 0);
  }
}

TEST_F(CharacterRegistryTest, OnlyAnAnnouncementDropsTheRecordOfARefusedCreation) {
  using character_registry_test::Actor;
  using character_registry_test::Move;
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  // In view and refused: the record goes.
  Traced([&] { registry_->AppendActor(Actor(2, 99999, 100, 0)); });
  EXPECT_EQ(registry_->FindActorData(2), nullptr);
  // Out of view: kept; moved into view, refused again, but kept for later frames.
  registry_->AppendActor(Actor(3, 99999, 30000, 0));
  ASSERT_NE(registry_->FindActorData(3), nullptr);
  Traced([&] { registry_->MoveActor(Move(3, 100, 0, 1000)); });
  EXPECT_NE(registry_->FindActorData(3), nullptr);
  Traced([&] { Tick(1000); });
  EXPECT_NE(registry_->FindActorData(3), nullptr);
  EXPECT_EQ(manager().GetInstancePtr(3), nullptr);
}

TEST_F(CharacterRegistryTest, ARefusedRecordIsTriedAgainOnlyWhenTheServerChangesIt) {
  using character_registry_test::Actor;
  using character_registry_test::Move;
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  // A race the client lacks, parked out of view, then moved in.
  registry_->AppendActor(Actor(3, 99999, 30000, 0));
  auto tries = [](const std::string& traces) {
    size_t count = 0;
    for (size_t at = traces.find("CreateInstance VID[3]"); at != std::string::npos;
         at = traces.find("CreateInstance VID[3]", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(tries(Traced([&] { registry_->MoveActor(Move(3, 100, 0, 1000)); })), 1u);
  // Neither the frames nor further moves and snaps write it again.
  EXPECT_EQ(tries(Traced([&] {
              for (int i = 0; i < 60; ++i) Tick(17);
              registry_->MoveActor(Move(3, 200, 0, 1000));
              registry_->SyncActor(3, 150, 0);
            })),
            0u);
  // An update is a changed record: tried once more; an announcement again too.
  SNetworkUpdateActorData update;
  update.m_dwVID = 3;
  EXPECT_EQ(tries(Traced([&] {
              registry_->UpdateActor(update);
              for (int i = 0; i < 10; ++i) Tick(17);
            })),
            1u);
  EXPECT_EQ(tries(Traced([&] { registry_->AppendActor(Actor(3, 99999, 30000, 0)); })), 0u) << "out of view";
  EXPECT_EQ(tries(Traced([&] { Tick(17); })), 0u);
  EXPECT_EQ(tries(Traced([&] { registry_->MoveActor(Move(3, 100, 0, 1000)); })), 1u);
  // Once the race is there, an announcement makes it.
  registry_->AppendActor(Actor(3, kMonsterRace, 100, 0));
  EXPECT_NE(manager().GetInstancePtr(3), nullptr);
}

TEST_F(CharacterRegistryTest, TheWorldGoesByTheVIDsTheManagerKeepsItsCharactersUnder) {
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  // Registered under 9 and not made yet: its own VID is still 0.
  CInstanceBase* registered = manager().RegisterInstance(9);
  ASSERT_NE(registered, nullptr);
  ASSERT_EQ(registered->GetVirtualID(), 0u);
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  EXPECT_FALSE(manager().IsRegisteredVID(9));
}

TEST_F(CharacterRegistryTest, UpdatesReachTheCharacterAndTheRecord) {
  using character_registry_test::Actor;
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  SNetworkActorData player = Actor(2, 0, 300, 0, CActorInstance::TYPE_PC);
  player.m_alBattleInfo[0] = 7;
  registry_->AppendActor(player);
  SNetworkUpdateActorData update;
  update.m_dwVID = 2;
  update.m_dwArmor = kArmorB;
  update.m_dwWeapon = kSword;
  update.m_dwGuildID = 55;
  update.m_dwMovSpd = 150;
  update.m_sAlignment = -300;
  update.m_alBattleInfo[0] = 9;
  update.m_byPKMode = CInstanceBase::PK_MODE_FREE;
  update.m_kAffectFlags.Set(CInstanceBase::AFFECT_SLOW, true);
  registry_->UpdateActor(update);

  CInstanceBase* instance = manager().GetInstancePtr(2);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetPartData(CActorInstance::PART_WEAPON), kSword);
  EXPECT_EQ(instance->GetGuildID(), 55u);
  EXPECT_EQ(instance->GetAlignment(), -300);
  EXPECT_EQ(instance->GetBattleInfo(0), 9);
  EXPECT_EQ(instance->GetPKMode(), CInstanceBase::PK_MODE_FREE);
  EXPECT_TRUE(instance->IsAffect(CInstanceBase::AFFECT_SLOW));

  const SNetworkActorData* record = registry_->FindActorData(2);
  EXPECT_EQ(record->m_dwArmor, kArmorB);
  EXPECT_EQ(record->m_dwGuildID, 55u);
  EXPECT_EQ(record->m_dwMovSpd, 150u);
  EXPECT_TRUE(record->m_kAffectFlags.IsSet(CInstanceBase::AFFECT_SLOW));
  EXPECT_EQ(record->m_alBattleInfo[0], 7) << "the battle values reach only the live character";

  // An update of a VID without record does nothing.
  update.m_dwVID = 99;
  registry_->UpdateActor(update);
  EXPECT_EQ(registry_->FindActorData(99), nullptr);
}

TEST_F(CharacterRegistryTest, ATargetMadeAnewKeepsTheArrowsFlyingAtIt) {
  using character_registry_test::Actor;
  CInstanceBase* main = AnnounceMain(0, 0);
  ASSERT_NE(main, nullptr);
  registry_->AppendActor(Actor(2, kMonsterRace, 300, 0));
  world().player().targetVID = 2;
  world().player().TakeCalls();

  registry_->AppendActor(Actor(2, kMonsterRace, 320, 0));
  CInstanceBase* target = manager().GetInstancePtr(2);
  ASSERT_NE(target, nullptr);
  const std::vector<std::string> calls = world().player().TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ReaimNormalBowAttack(1, 2)"), calls.end());
  EXPECT_TRUE(main->IsFlyTargetObject());

  // Another character made anew is no target.
  registry_->AppendActor(Actor(3, kMonsterRace, 400, 0));
  registry_->AppendActor(Actor(3, kMonsterRace, 410, 0));
  const std::vector<std::string> later = world().player().TakeCalls();
  EXPECT_EQ(std::count(later.begin(), later.end(), "ReaimNormalBowAttack(1, 3)"), 0);
}

TEST_F(CharacterRegistryTest, RemovalsSnapsOwnersAndAMoveUnderWay) {
  using character_registry_test::Actor;
  using character_registry_test::Move;
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  registry_->AppendActor(Actor(2, kMonsterRace, 300, 0));

  // A snap moves record and character; an owner is kept and given.
  registry_->SyncActor(2, 350, 40);
  const SNetworkActorData* record = registry_->FindActorData(2);
  EXPECT_EQ(record->m_lCurX, 350);
  EXPECT_EQ(record->m_lDstY, 40);
  registry_->SetActorOwner(1, 2);
  EXPECT_EQ(record->m_dwOwnerVID, 1u);
  registry_->SyncActor(99, 1, 1);
  registry_->SetActorOwner(1, 99);
  EXPECT_EQ(registry_->GetActorCount(), 2u);

  // A move under way when the character is made anew goes on.
  registry_->AppendActor(Actor(3, kMonsterRace, 19000, 0));
  registry_->MoveActor(Move(3, 200, 0, 4000, world().ServerMs()));
  ASSERT_NE(manager().GetInstancePtr(3), nullptr);
  manager().DeleteInstance(3);
  CInstanceBase* mover = nullptr;
  Tick(100);
  mover = manager().GetInstancePtr(3);
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->GetCommandQueueSize(), 1u);

  // Others fade; the main one goes at once.
  registry_->RemoveActor(2);
  EXPECT_TRUE(manager().IsDeadVID(2));
  EXPECT_EQ(registry_->FindActorData(2), nullptr);
  registry_->RemoveActor(1);
  EXPECT_FALSE(manager().IsDeadVID(1));
  EXPECT_EQ(manager().GetInstancePtr(1), nullptr);
  EXPECT_EQ(manager().GetMainInstancePtr(), nullptr);

  // A new main actor and Destroy forget every record.
  registry_->SetMainActorVID(5);
  EXPECT_EQ(registry_->GetActorCount(), 0u);
  registry_->AppendActor(Actor(4, kMonsterRace, 100, 0));
  registry_->Destroy();
  EXPECT_EQ(registry_->GetActorCount(), 0u);
  EXPECT_EQ(registry_->GetMainActorVID(), 0u);
}

TEST_F(CharacterRegistryTest, AnnouncementsAreBoundedAndTheMainActorIsNeverRefused) {
  using character_registry_test::Actor;
  constexpr size_t kMax = CNetworkActorManager::kMaxActors;
  const auto refusals = [](const std::string& log) { return nerim::test::CountOf(log, "new ones are refused"); };
  // Far records up to the bound (the main actor is one of them).
  const auto fill = [&](DWORD first) {
    for (DWORD vid = first; registry_->GetActorCount() < kMax; ++vid)
      registry_->AppendActor(Actor(vid, kMonsterRace, 30000, 0));
  };
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  EXPECT_EQ(refusals(Traced([&] { fill(2); })), 0u);
  ASSERT_EQ(registry_->GetActorCount(), kMax);

  // Full: a new VID is refused, near or far, traced once however many come; none is made.
  const std::string log = Traced([&] {
    for (DWORD vid = kMax + 1; vid <= kMax + 50; ++vid) registry_->AppendActor(Actor(vid, kMonsterRace, 100, 0));
  });
  EXPECT_EQ(refusals(log), 1u) << log;
  EXPECT_TRUE(Contains(log, "10000 actors announced, new ones are refused (first: 10001)")) << log;
  EXPECT_EQ(registry_->FindActorData(kMax + 1), nullptr);
  EXPECT_EQ(manager().GetInstancePtr(kMax + 1), nullptr);
  EXPECT_EQ(registry_->GetActorCount(), kMax);

  // A held VID announced anew is no new one: taken, and made once in view.
  EXPECT_EQ(refusals(Traced([&] { registry_->AppendActor(Actor(5, kMonsterRace, 100, 0)); })), 0u);
  EXPECT_EQ(registry_->FindActorData(5)->m_lCurX, 100);
  EXPECT_NE(manager().GetInstancePtr(5), nullptr);

  // The main actor announced while others fill the registry is taken (no live character goes with
  // the world to make room: the one near fades).
  registry_->RemoveActor(5);
  registry_->AppendActor(Actor(5, kMonsterRace, 30000, 0));
  registry_->RemoveActor(1);
  registry_->AppendActor(Actor(kMax + 100, kMonsterRace, 30000, 0));
  ASSERT_EQ(registry_->GetActorCount(), kMax);
  EXPECT_EQ(refusals(Traced([&] { ASSERT_NE(AnnounceMain(0, 0), nullptr); })), 0u);
  EXPECT_NE(registry_->FindActorData(1), nullptr);
  EXPECT_EQ(registry_->GetActorCount(), kMax + 1);

  // Two gone make room for one; the refusals after it are not traced again.
  registry_->RemoveActor(2);
  registry_->RemoveActor(3);
  registry_->AppendActor(Actor(kMax + 1, kMonsterRace, 30000, 0));
  EXPECT_NE(registry_->FindActorData(kMax + 1), nullptr);
  EXPECT_EQ(refusals(Traced([&] { registry_->AppendActor(Actor(kMax + 2, kMonsterRace, 30000, 0)); })), 0u);
  EXPECT_EQ(registry_->FindActorData(kMax + 2), nullptr);

  // Emptied (a warp, a new main actor): room for all, and the next refusal is traced again.
  registry_->SetMainActorVID(1);
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  fill(2);
  EXPECT_EQ(refusals(Traced([&] { registry_->AppendActor(Actor(kMax + 2, kMonsterRace, 30000, 0)); })), 1u);
}

}  // namespace nerim::test::characters
