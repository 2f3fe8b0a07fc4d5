// The character manager's registry and frame: registering and creating, deletes and fades with their
// lines, the distance fade around the main character, the dead list's life, the point effects and the
// information line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CharacterManagerTestBase.h"
#include "EffectManager.h"
#include "FakeD3D9.h"

namespace nerim::test::characters {

namespace character_manager_test {

using Data = CInstanceBase::SCreateData;

// Drives the manager through its fixture: instances come in by Create, CreateMain or
// RegisterInstance, frames are run by hand, and the outcome is read from the alive, dead and
// selection queries, the traced log and the calls the player double recorded. Those calls pile up
// until TakeCalls empties them, so tests drain them just before the step they check. VID 1 is the
// main character throughout. ShownAlways changes its own copy of the creation data, which lets a
// table row wrap a Monster call in place.
Data ShownAlways(Data data) {
  data.m_kAffectFlags.Set(CInstanceBase::AFFECT_SHOW_ALWAYS, true);
  return data;
}

}  // namespace character_manager_test

TEST_F(CharacterManagerTest, RegisteringAndCreatingLeaveNoTraceWhenRefused) {
  using character_manager_test::Data;
  // A VID registered once.
  CInstanceBase* registered = manager().RegisterInstance(5);
  ASSERT_NE(registered, nullptr);
  // The second registration returns null and must not replace the first, so the lookup still gives
  // the same pointer.
  EXPECT_EQ(manager().RegisterInstance(5), nullptr);
  EXPECT_EQ(manager().GetInstancePtr(5), registered);

  // A live VID is not created again.
  Create(CharacterWorld::Monster(6, kMonsterRace, 100, 100));
  // Traced runs the call and returns what was logged meanwhile, so the refusal and its line are
  // checked together.
  std::string log = Traced([&] { EXPECT_EQ(manager().CreateInstance(CharacterWorld::Monster(6, kMonsterRace, 0, 0)), nullptr); });
  EXPECT_TRUE(Contains(log, "CPythonCharacterManager::CreateInstance: VID[6] - ALREADY EXIST")) << log;

  // A race that does not exist: the line, no entry, the instance back in the pool.
  const size_t freeBefore = CInstanceBase::GetPoolFreeCount();
  log = Traced([&] { EXPECT_EQ(manager().CreateInstance(CharacterWorld::Monster(7, 99999, 0, 0)), nullptr); });
  EXPECT_TRUE(Contains(log, "CPythonCharacterManager::CreateInstance VID[7] Race[99999]")) << log;
  EXPECT_FALSE(manager().IsRegisteredVID(7));
  EXPECT_FALSE(manager().IsDeadVID(7));
  // Creation takes an instance from the pool before the race proves missing; an unchanged free
  // count shows that it was given back.
  EXPECT_EQ(CInstanceBase::GetPoolFreeCount(), freeBefore);
  // The two are 5 and 6: an instance that was only registered counts as alive too.
  EXPECT_EQ(manager().GetAliveCount(), 2u);
  EXPECT_TRUE(manager().IsAliveVID(5));
  EXPECT_TRUE(manager().IsAliveVID(6));

  // The main character's creation makes it main and selects it.
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 0));
  EXPECT_EQ(manager().GetMainInstancePtr(), main);
  EXPECT_EQ(manager().GetSelectedInstancePtr(), main);
  // Another's creation leaves the selection.
  Create(CharacterWorld::Monster(8, kMonsterRace, 0, 0));
  EXPECT_EQ(manager().GetSelectedInstancePtr(), main);
}

TEST_F(CharacterManagerTest, AbsentVIDsAreTracedOrIgnoredAndChangeNothing) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 0));
  // Drops the calls made while creating the main character, so the empty list expected at the end
  // speaks only for the absent VIDs.
  world().player().TakeCalls();
  struct Case {
    const char* name;
    std::function<void(CPythonCharacterManager&)> call;
    const char* line;  // "" for a silent call
  };
  const Case kCases[] = {
      {"delete", [](CPythonCharacterManager& m) { m.DeleteInstance(99); }, "DeleteCharacterInstance: no vid by 99"},
      {"fade", [](CPythonCharacterManager& m) { m.DeleteInstanceByFade(99); }, ""},
      {"select", [](CPythonCharacterManager& m) { m.SelectInstance(99); }, "SelectCharacterInstance: no vid by 99"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string log = Traced([&] { c.call(manager()); });
    // A silent call is tested by the VID: no line logged during it may contain 99.
    if (*c.line)
      EXPECT_TRUE(Contains(log, c.line)) << log;
    else
      EXPECT_FALSE(Contains(log, "99")) << log;
    EXPECT_EQ(Live(), std::set<DWORD>{1});
    EXPECT_EQ(manager().GetSelectedInstancePtr(), main);
    EXPECT_EQ(manager().GetDeadCount(), 0u);
  }
  EXPECT_EQ(world().player().TakeCalls(), std::vector<std::string>{});
}

TEST_F(CharacterManagerTest, AFadingVIDIsDeadNotAliveUntilItsFadeEnds) {
  CreateMain(CharacterWorld::Player(1, 0, 0));
  CInstanceBase* monster = Create(CharacterWorld::Monster(2, kMonsterRace, 300, 0));
  // Selected before the fade starts, so the test can follow the selection through the fade and see
  // it cleared at the end.
  manager().SelectInstance(2);
  world().player().TakeCalls();
  manager().DeleteInstanceByFade(2);

  EXPECT_FALSE(manager().IsAliveVID(2));
  // The fade moves the VID from the registry to the dead list at once, so lookups by VID no longer
  // find it although the instance still exists.
  EXPECT_FALSE(manager().IsRegisteredVID(2));
  EXPECT_TRUE(manager().IsDeadVID(2));
  EXPECT_EQ(manager().GetInstancePtr(2), nullptr);
  EXPECT_EQ(manager().GetDeadCount(), 1u);
  // The selection may still point at a fading instance.
  EXPECT_EQ(manager().GetSelectedInstancePtr(), monster);
  const std::vector<std::string> calls = world().player().TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "NotifyCharacterDead(2)"), calls.end());

  // It keeps updating, skinning and drawing until the fade ends, then goes back to the pool and
  // takes the selection with it.
  const size_t freeBefore = CInstanceBase::GetPoolFreeCount();
  int frames = 0;
  // The cap of 600 frames turns a fade that never ends into a failed check instead of a hang. The
  // checks after the loop ask for more than one frame, so the instance did not simply vanish, and
  // for fewer than 600.
  while (manager().IsDeadVID(2) && frames < 600) {
    Frame(true);
    ++frames;
  }
  EXPECT_GT(frames, 1);
  EXPECT_LT(frames, 600);
  EXPECT_EQ(manager().GetDeadCount(), 0u);
  // The free count was taken after the fade had begun, so the one extra free instance is the
  // monster returned when it ended.
  EXPECT_EQ(CInstanceBase::GetPoolFreeCount(), freeBefore + 1);
  EXPECT_EQ(manager().GetSelectedInstancePtr(), nullptr);
}

TEST_F(CharacterManagerTest, CharactersBeyondTheFadeBoundFadeUnlessShownAnywhere) {
  using character_manager_test::ShownAlways;
  CreateMain(CharacterWorld::Player(1, 0, 0));
  struct Case {
    const char* name;
    CInstanceBase::SCreateData data;
    bool live;
  };
  // The bound lies between 20005 and 20011 units. On the diagonal neither axis passes 14151, yet
  // the distance is about 20011.8, so the axes must be combined and not tested one by one. The
  // registry makes characters only below 20000, which leaves a gap where an actor at the edge is
  // not made and faded by turns.
  const Case kCases[] = {
      {"20005 units away", CharacterWorld::Monster(2, kMonsterRace, 20005, 0), true},
      {"20011 units away", CharacterWorld::Monster(3, kMonsterRace, 20011, 0), false},
      {"20011 units away on the diagonal (14150, 14151)", CharacterWorld::Monster(4, kMonsterRace, 14150, 14151), false},
      {"19999 units away", CharacterWorld::Monster(5, kMonsterRace, 0, 19999), true},
      {"shown always at 30000", ShownAlways(CharacterWorld::Monster(6, kMonsterRace, 30000, 0)), true},
      {"a wall at 30000", CharacterWorld::Monster(7, kWallRace, 30000, 0), true},
  };
  for (const Case& c : kCases) Create(c.data);
  // Creation itself applies no distance rule here, so the far ones exist until the frame below;
  // its calls are dropped so that only that frame's notices are counted.
  world().player().TakeCalls();
  // A single frame is enough to start the fades and too short to finish them, so the faded VIDs
  // can still be found as dead.
  Frame();
  const std::set<DWORD> live = Live();
  const std::vector<std::string> calls = world().player().TakeCalls();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const DWORD vid = c.data.m_dwVID;
    EXPECT_EQ(live.count(vid) != 0, c.live);
    EXPECT_EQ(manager().IsDeadVID(vid), !c.live);
    const std::string told = "NotifyCharacterDead(" + std::to_string(vid) + ")";
    // Exactly one notice for each character that fades, and none for those that stay.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), told), c.live ? 0 : 1);
  }
  // The main character never fades from itself.
  EXPECT_EQ(live.count(1), 1u);
}

TEST_F(CharacterManagerTest, DeadListAndDestroyEndEveryInstance) {
  CreateMain(CharacterWorld::Player(1, 0, 0));
  for (DWORD vid = 2; vid <= 4; ++vid) Create(CharacterWorld::Monster(vid, kMonsterRace, 100 * vid, 0));
  manager().DeleteInstanceByFade(3);
  manager().DeleteInstanceByFade(4);
  ASSERT_EQ(manager().GetDeadCount(), 2u);

  // Ends the fades at once without waiting for frames, and must leave the living 1 and 2 alone.
  manager().DestroyDeadInstanceList();
  EXPECT_EQ(manager().GetDeadCount(), 0u);
  EXPECT_FALSE(manager().IsDeadVID(3));
  EXPECT_EQ(Live(), (std::set<DWORD>{1, 2}));

  // Puts one character back in the dead list, so that Destroy has both a living and a fading one
  // to end.
  manager().DeleteInstanceByFade(2);
  manager().Destroy();
  EXPECT_EQ(manager().GetAliveCount(), 0u);
  EXPECT_EQ(manager().GetDeadCount(), 0u);
  EXPECT_EQ(manager().GetMainInstancePtr(), nullptr);
  EXPECT_EQ(manager().GetSelectedInstancePtr(), nullptr);
  EXPECT_EQ(manager().OLD_GetPickedInstancePtr(), nullptr);
  // A frame after it finds nothing to do.
  Frame(true);
}

TEST_F(CharacterManagerTest, TheInformationLineCountsLiveAndDead) {
  CreateMain(CharacterWorld::Player(1, 0, 0));
  Create(CharacterWorld::Monster(2, kMonsterRace, 100, 0));
  Create(CharacterWorld::Monster(3, kMonsterRace, 200, 0));
  manager().DeleteInstanceByFade(3);
  // VID 3 is still fading after this one frame, which is why the line reads one dead; the main
  // character is among the two living.
  Frame(true);
  std::string line;
  manager().GetInfo(&line);
  std::string instances;
  // Asked for with no frame in between, so the pool figures match those already built into the
  // manager's line.
  CInstanceBase::GetInfo(&instances);
  EXPECT_EQ(line, "Actor: " + instances + "Container - Live 2, Dead 1");
  EXPECT_TRUE(Contains(line, "Inst - UC ")) << line;
}

TEST_F(CharacterManagerTest, PointEffectsPlayOnTheCharacterTheirTypeNames) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 0));
  CInstanceBase* other = Create(CharacterWorld::Monster(2, kMonsterRace, 100, 0));
  // Counts the effects of one type now attached to an instance, so a doubled effect shows as 2.
  auto count = [&](CInstanceBase* instance, int type) {
    const std::vector<int> types = world().AttachedEffectTypes(*instance);
    return std::count(types.begin(), types.end(), type);
  };
  struct Case {
    const char* name;
    DWORD type, vid;
    // The character expected to carry the effect; not read in the rows whose effect is -1.
    CInstanceBase* on;
    int effect;  // the effect type it shows; -1 none
  };
  const Case kCases[] = {
      {"level 1 on the player's own (0xFFFFFFFF)", 1, 0xFFFFFFFF, main, CInstanceBase::EFFECT_LEVELUP},
      {"skill 25 on another", 25, 2, other, CInstanceBase::EFFECT_SKILLUP},
      {"type 2 shows nothing", 2, 2, other, -1},
      {"a VID not there", 1, 77, other, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Effects of earlier rows may still be attached, so a row that shows nothing is compared with
    // the lists taken just before the call, not with empty ones.
    const std::vector<int> mainBefore = world().AttachedEffectTypes(*main);
    const std::vector<int> otherBefore = world().AttachedEffectTypes(*other);
    manager().ShowPointEffect(c.type, c.vid);
    if (c.effect < 0) {
      EXPECT_EQ(world().AttachedEffectTypes(*main), mainBefore);
      EXPECT_EQ(world().AttachedEffectTypes(*other), otherBefore);
    } else {
      EXPECT_EQ(count(c.on, c.effect), 1);
    }
  }

  // Slots 0 to 254.
  EXPECT_FALSE(manager().RegisterPointEffect(255, EffectFileName(11).c_str()));
  // A refused slot reads as effect id 0, while the last valid one, 254, gets a nonzero id.
  EXPECT_EQ(manager().GetPointEffectID(255), 0u);
  EXPECT_TRUE(manager().RegisterPointEffect(254, EffectFileName(11).c_str()));
  EXPECT_NE(manager().GetPointEffectID(254), 0u);
}

TEST_F(CharacterManagerTest, AnInstanceOnlyRegisteredHasNoFrame) {
  CreateMain(CharacterWorld::Player(1, 0, 0));
  // Registering gives the VID an entry but no race, body or position data, and the frames below
  // must cope with such an instance.
  CInstanceBase* bare = manager().RegisterInstance(5);
  ASSERT_NE(bare, nullptr);
  const size_t draws = world().fake()->DrawMark();
  Frames(3, true);
  // Only the main character drew; the bare instance stays where it was made, unfaded.
  EXPECT_GT(world().fake()->DrawMark(), draws);
  // Still alive after three frames: the distance fade has not taken the instance although it was
  // never placed.
  EXPECT_TRUE(manager().IsAliveVID(5));
  EXPECT_FALSE(manager().IsDeadVID(5));
}

}  // namespace nerim::test::characters
