// A session through the fake game server: the actors the server announces become characters while
// they are near the player's own (or shown always, or walls), fade once they are beyond the fade
// bound, move along the server's moves, and go with the main character's announcements and the
// server's removals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CharacterSessionTestBase.h"

namespace nerim::test::characters {

namespace character_session_test {

// The view and fade bounds of the characters around the player's own.
constexpr double kViewBound = 20000.0;
constexpr double kFadeBound = 20010.0;

struct Placed {
  DWORD vid;
  int32_t x, y;
  bool anywhere;  // shown always, or a wall
};

}  // namespace character_session_test

TEST_F(CharacterSessionTest, EveryFrameTheLiveSetIsTheNearTheShownAlwaysTheWallsAndTheMainOne) {
  using character_session_test::Placed;
  CInstanceBase* main = AnnounceMain(0, 0);
  ASSERT_NE(main, nullptr);

  // Fifty actors from 5,000 to 30,000 units away all around, one shown always and one a wall; and two
  // on either side of the view bound along the player's way.
  std::vector<Placed> placed;
  net::Bytes records;
  for (int i = 0; i < 50; ++i) {
    const double distance = 5000.0 + 25000.0 * i / 49.0;
    const double angle = 2.0 * M_PI * 7.0 * i / 50.0;
    const DWORD vid = 100 + i;
    const auto x = static_cast<int32_t>(std::lround(distance * std::cos(angle)));
    const auto y = static_cast<int32_t>(std::lround(distance * std::sin(angle)));
    net::ActorRecord actor = net::ActorAt(vid, net::kActorEnemy, i == 13 ? kWallRace : kMonsterRace, x, y);
    if (i == 45) actor.affectLow = 1u << CInstanceBase::AFFECT_SHOW_ALWAYS;
    placed.push_back({vid, x, y, i == 13 || i == 45});
    records = net::packet::Joined({records, net::packet::Announce(actor)});
  }
  for (const Placed& band : {Placed{200, 19995, 0, false}, Placed{201, 20005, 0, false}}) {
    placed.push_back(band);
    records = net::packet::Joined({records, net::packet::Announce(net::ActorAt(
                                                band.vid, net::kActorEnemy, kMonsterRace, band.x, band.y))});
  }
  ASSERT_TRUE(Deliver(records));
  EXPECT_EQ(registry().GetActorCount(), 53u);

  // The player's character steps back and forth across the bounds, then walks 10,000 units along x
  // and back past its start.
  std::vector<int32_t> steps = {0, -10, -20, 0};
  for (int32_t x = 250; x <= 10000; x += 250) steps.push_back(x);
  for (int32_t x = 9000; x >= -10000; x -= 1000) steps.push_back(x);

  std::set<DWORD> expected = {kMainVID};
  int fades = 0, kept = 0;
  for (int32_t mainX : steps) {
    SCOPED_TRACE("the main character at x " + std::to_string(mainX));
    main->NEW_SetPixelPosition(D3DXVECTOR3(static_cast<float>(mainX), 0.0f, 0.0f));
    const std::set<DWORD> before = expected;
    for (const Placed& p : placed) {
      const double distance = std::hypot(static_cast<double>(p.x) - mainX, static_cast<double>(p.y));
      ASSERT_GT(std::abs(distance - character_session_test::kFadeBound), 0.5)
          << p.vid << ": too near the bound";
      if (p.anywhere || distance < character_session_test::kViewBound) expected.insert(p.vid);
      if (!p.anywhere && distance > character_session_test::kFadeBound) expected.erase(p.vid);
      if (!p.anywhere && distance >= character_session_test::kViewBound &&
          distance <= character_session_test::kFadeBound && expected.count(p.vid))
        ++kept;
    }
    SessionFrame();
    EXPECT_EQ(Live(), expected);
    for (DWORD vid : before) {
      if (expected.count(vid)) continue;
      EXPECT_TRUE(manager().IsDeadVID(vid)) << vid << " fades";
      ++fades;
    }
  }
  EXPECT_GT(fades, 20) << "the walk took many out of view";
  EXPECT_GT(kept, 0) << "one stayed between the view and the fade bounds";
  // Records are kept whatever the distance.
  EXPECT_EQ(registry().GetActorCount(), 53u);
}

TEST_F(CharacterSessionTest, MovesGoAlongTheServersRecordsAndAFarEndMakesNothingUntilThePositionComesIn) {
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  ASSERT_TRUE(Deliver(net::packet::Announce(net::ActorAt(300, net::kActorEnemy, kMonsterRace, 3000, 0))));
  ASSERT_TRUE(Deliver(net::packet::MoveTo(300, 5000, 0, world().ServerMs(), 1000)));
  SessionFrame(250);
  SessionFrame(250);
  const SNetworkActorData* record = registry().FindActorData(300);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_lCurX, 4000) << "halfway at 500 of 1000 ms";
  ASSERT_NE(manager().GetInstancePtr(300), nullptr);
  EXPECT_TRUE(manager().GetInstancePtr(300)->IsWalking()) << "the character walks the server's move";
  SessionFrame(600);
  EXPECT_EQ(record->m_lCurX, 5000);

  // Far away, moving across the view 19,000 units aside toward an end far out of it: nothing at the
  // move, the character once the record's position is in view (|x| <= 6244).
  ASSERT_TRUE(
      Deliver(net::packet::Announce(net::ActorAt(301, net::kActorEnemy, kMonsterRace, 30000, 19000))));
  ASSERT_TRUE(Deliver(net::packet::MoveTo(301, -30000, 19000, world().ServerMs(), 6000)));
  EXPECT_EQ(manager().GetInstancePtr(301), nullptr);
  const SNetworkActorData* crossing = registry().FindActorData(301);
  ASSERT_NE(crossing, nullptr);
  int frames = 0;
  bool created = false;
  while (!created && frames++ < 100) {
    SessionFrame(100);
    created = manager().GetInstancePtr(301) != nullptr;
    EXPECT_EQ(created, crossing->m_lCurX <= 6244) << "at x " << crossing->m_lCurX;
  }
  EXPECT_TRUE(created);
}

TEST_F(CharacterSessionTest, TheMainCharacterAnnouncedAgainTakesTheWorldWithItUnlessOnlyItsMountChanged) {
  struct Case {
    const char* name;
    uint32_t mountBefore, mountAfter;
    bool worldGoes;
  };
  const Case kCases[] = {
      {"mounted twice", kHorseRace, kHorseRace, true},
      {"only the mount changed", kHorseRace, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* main = AnnounceMain(0, 0, c.mountBefore);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(Deliver(net::packet::Joined({
        net::packet::Announce(net::ActorAt(400, net::kActorEnemy, kMonsterRace, 300, 0)),
        net::packet::Announce(net::ActorAt(401, net::kActorPlayer, 5, 400, 0, "ann")),
        net::packet::Announce(net::ActorAt(402, net::kActorDoor, kDoorRace, 500, 0)),
        net::packet::Announce(net::ActorAt(403, net::kActorBuilding, kMonsterRace, 600, 0)),
    })));
    ASSERT_EQ(Live(), (std::set<DWORD>{kMainVID, 400, 401, 402, 403}));
    main->NEW_SetPixelPosition(D3DXVECTOR3(250.0f, 0.0f, 0.0f));
    SessionFrame();

    CInstanceBase* again = AnnounceMain(0, 0, c.mountAfter);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->IsMountingHorse(), c.mountAfter != 0);
    D3DXVECTOR3 position;
    again->NEW_GetPixelPosition(&position);
    EXPECT_EQ(position.x, c.worldGoes ? 0.0f : 250.0f) << "a change of mount keeps where it stood";
    for (DWORD vid : {400u, 401u}) {
      EXPECT_EQ(manager().GetInstancePtr(vid) == nullptr, c.worldGoes) << vid;
      EXPECT_EQ(registry().FindActorData(vid) == nullptr, c.worldGoes) << vid;
    }
    for (DWORD vid : {402u, 403u})
      EXPECT_NE(manager().GetInstancePtr(vid), nullptr) << "doors and buildings stay";
    SessionFrame();
    EXPECT_EQ(manager().GetMainInstancePtr(), again);
  }
}

TEST_F(CharacterSessionTest, ATargetAnnouncedAgainKeepsTheArrowsFlyingAtIt) {
  CInstanceBase* main = AnnounceMain(0, 0);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Deliver(net::packet::Announce(net::ActorAt(500, net::kActorEnemy, kMonsterRace, 300, 0))));
  ASSERT_TRUE(Deliver(net::packet::Announce(net::ActorAt(501, net::kActorEnemy, kMonsterRace, 500, 0))));
  player().targetVID = 500;
  player().TakeCalls();

  ASSERT_TRUE(Deliver(net::packet::Joined({
      net::packet::Announce(net::ActorAt(500, net::kActorEnemy, kMonsterRace, 320, 0)),
      net::packet::Announce(net::ActorAt(501, net::kActorEnemy, kMonsterRace, 520, 0)),
  })));
  ASSERT_NE(manager().GetInstancePtr(500), nullptr);
  const std::vector<std::string> calls = player().TakeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReaimNormalBowAttack(1, 500)"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReaimNormalBowAttack(1, 501)"), 0) << "not the target";
  EXPECT_TRUE(main->IsFlyTargetObject());
  SessionFrame();
}

TEST_F(CharacterSessionTest, SnapsOwnersAndRemovalsTheMainOneAtOnceTheOthersFading) {
  ASSERT_NE(AnnounceMain(0, 0), nullptr);
  ASSERT_TRUE(Deliver(net::packet::Joined({
      net::packet::Announce(net::ActorAt(600, net::kActorEnemy, kMonsterRace, 300, 0)),
      net::packet::Announce(net::ActorAt(601, net::kActorEnemy, kMonsterRace, 500, 0)),
      // Out of view: a record only.
      net::packet::Announce(net::ActorAt(602, net::kActorEnemy, kMonsterRace, 25000, 0)),
  })));

  // A snap moves the record (the character is pushed there by the physics world, none here); a snap
  // of a far record into view makes its character.
  ASSERT_TRUE(Deliver(net::packet::SyncPosition({{600, 350, 40}, {602, 700, 0}, {999, 1, 1}})));
  const SNetworkActorData* record = registry().FindActorData(600);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_lCurX, 350);
  EXPECT_EQ(record->m_lCurY, 40);
  EXPECT_NE(manager().GetInstancePtr(602), nullptr);
  EXPECT_EQ(registry().FindActorData(999), nullptr) << "a snap of no record makes none";

  // An owner is kept with the record.
  ASSERT_TRUE(
      Deliver(net::packet::Joined({net::packet::Ownership(kMainVID, 600), net::packet::Ownership(1, 999)})));
  EXPECT_EQ(record->m_dwOwnerVID, kMainVID);
  EXPECT_EQ(registry().GetActorCount(), 4u);

  // Others fade, and are gone when the fade ends; the main one goes at once.
  ASSERT_TRUE(Deliver(net::packet::CharacterDelete(600)));
  EXPECT_TRUE(manager().IsDeadVID(600));
  EXPECT_EQ(manager().GetInstancePtr(600), nullptr);
  EXPECT_EQ(registry().FindActorData(600), nullptr);
  int frames = 0;
  while (manager().IsDeadVID(600) && frames++ < 600) SessionFrame();
  EXPECT_FALSE(manager().IsDeadVID(600)) << "the fade ended";

  ASSERT_TRUE(Deliver(net::packet::CharacterDelete(kMainVID)));
  EXPECT_EQ(manager().GetMainInstancePtr(), nullptr);
  EXPECT_EQ(manager().GetInstancePtr(kMainVID), nullptr);
  EXPECT_FALSE(manager().IsDeadVID(kMainVID));
  EXPECT_EQ(Live(), (std::set<DWORD>{601, 602}));
  SessionFrame();
}

}  // namespace nerim::test::characters
