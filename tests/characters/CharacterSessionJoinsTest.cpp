// The Game phase's records about characters, through the fake game server to real characters, each
// followed by a ping that must be answered: deaths and stuns, damage numbers, PVP and duel keys with
// the name tags refreshed, projectiles, emotions, fishing, walking and running; and leaving the game,
// with a character preview shown too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CharacterSessionTestBase.h"
#include "EffectManager.h"
#include "FlyingManager.h"
#include "MotionKey.h"
#include "PythonGraphic.h"
#include "PythonSystem.h"
#include "RenderTargetManager.h"
#include "writers/FlyingScriptWriter.h"

namespace nerim::test::characters {

namespace character_session_joins_test {

// SetUp registers the arrow under this index and the CreateFly rows send it, so both sides must
// use the same value.
constexpr DWORD kArrowIndex = 4;
constexpr const char* kArrowFile = "d:/tolv work/effect/session_arrow.msf";

}  // namespace character_session_joins_test

// SetUp gives every test the same six characters, and the tests name them by VID: 1 is the main
// character, 2 and 3 are players, 4 to 6 are monsters. A test delivers a record, runs a frame
// where the effect needs one, and then looks at the character, the effects or the recorded calls.
class CharacterSessionJoinsTest : public CharacterSessionTest {
 protected:
  void SetUp() override {
    CharacterSessionTest::SetUp();
    // The damage rows count the number effects that are started, so the display of damage is
    // switched on first.
    world().system().SetShowDamageFlag(1);
    world().Write(character_session_joins_test::kArrowFile, ToBytesOf(FlyingScript()));
    ASSERT_TRUE(CFlyingManager::Instance().RegisterIndexedFlyData(character_session_joins_test::kArrowIndex,
                                                                  CFlyingManager::INDEX_FLY_TYPE_NORMAL,
                                                                  character_session_joins_test::kArrowFile));
    // The main character (VID 1), two players (2 holds a fishing rod), three monsters.
    ASSERT_NE(AnnounceMain(0, 0), nullptr);
    net::ActorRecord fisher = net::ActorAt(2, net::kActorPlayer, 1, 300, 0, "ann");
    // The rod has to be in the record before it is packed into the announcement; the fishing rows
    // send VID 2 through start, bite, catch and stop.
    fisher.parts[1] = kRod;
    ASSERT_TRUE(Deliver(net::packet::Joined({
        net::packet::Announce(fisher),
        net::packet::Announce(net::ActorAt(3, net::kActorPlayer, 2, -150, 0, "bob")),
        net::packet::Announce(net::ActorAt(4, net::kActorEnemy, kMonsterRace, 0, 300)),
        net::packet::Announce(net::ActorAt(5, net::kActorEnemy, kMonsterRace, 0, -300)),
        net::packet::Announce(net::ActorAt(6, net::kActorEnemy, kMonsterRace, 300, 300)),
    })));
    // The whole set is compared, so a character too many fails here just as a missing one does,
    // before any row relies on the VIDs.
    ASSERT_EQ(Live(), (std::set<DWORD>{1, 2, 3, 4, 5, 6}));
    SessionFrame();
  }
  void TearDown() override {
    // A test may end with a projectile still in flight, so the projectiles go before the base
    // class's own teardown.
    CFlyingManager::Instance().DeleteAllInstances();
    CharacterSessionTest::TearDown();
  }
  static std::vector<uint8_t> ToBytesOf(const std::string& text) { return {text.begin(), text.end()}; }

  // An unknown VID is recorded as a failure and the main character stands in for it, so a row can
  // finish without a null reference. This needs a main character, so it is not for use after the
  // game has been left.
  CInstanceBase& At(DWORD vid) {
    CInstanceBase* instance = manager().GetInstancePtr(vid);
    if (!instance) ADD_FAILURE() << "no character " << vid;
    return instance ? *instance : *manager().GetMainInstancePtr();
  }
  // Only the index is taken out of the motion key, so the rows can compare plain numbers such as
  // 26 or 326.
  static WORD Motion(CInstanceBase& instance) {
    return GetMotionIndexOfKey(instance.GetGraphicThingInstanceRef().GetCurrentMotionNode().dwMotionKey);
  }
  // The types of the effects started since the effect index first.
  std::vector<int> EffectsSince(int first) {
    std::vector<int> types;
    // The counter is the next index to be given out, so the range excludes it: with first 10 and a
    // counter of 13, indices 10, 11 and 12 are looked at. An effect that is already gone has no
    // instance and is not counted.
    for (int index = first; index < world().effects().GetIndexCounter(); ++index)
      if (world().effects().GetInstance(static_cast<unsigned>(index)))
        types.push_back(world().EffectTypeOf(static_cast<DWORD>(index)));
    return types;
  }
  // The effects the row's delivery and frame started.
  std::vector<int> started_;
  static int Count(const std::vector<int>& types, int type) {
    return static_cast<int>(std::count(types.begin(), types.end(), type));
  }
  // Whether the name tag calls refreshed the colour of vid's tag.
  static bool Refreshed(const std::vector<std::string>& calls, DWORD vid) {
    // The comma closes the number, so that looking for VID 1 does not also match a call for VID
    // 12.
    const std::string prefix = "Color(" + std::to_string(vid) + ",";
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
};

// All rows run on one set of characters and in table order, and several build on the one before:
// running undoes walking, the bite and the catch need the fishing started above them, and the
// second projectile target joins the first.
TEST_F(CharacterSessionJoinsTest, RecordsReachTheCharacters) {
  struct Case {
    const char* name;
    // Runs before the effects are marked, so what it starts is not counted for the row; null when
    // the row needs no preparation.
    std::function<void()> before;
    net::Bytes packet;
    // Runs after the record and one frame, when started_ already holds this row's effects.
    std::function<void()> check;
  };
  const Case kCases[] = {
      {"walking", nullptr, net::packet::WalkMode(2, 1),
       [&] { EXPECT_TRUE(At(2).GetGraphicThingInstanceRef().IsWalkMode()); }},
      {"running", nullptr, net::packet::WalkMode(2, 0),
       [&] { EXPECT_FALSE(At(2).GetGraphicThingInstanceRef().IsWalkMode()); }},
      {"an emotion of the table", nullptr, net::packet::Chat(5, 0, "dance1 3"),
       [&] { EXPECT_EQ(Motion(At(3)), 326); }},
      {"a kiss, both playing it", nullptr, net::packet::Chat(5, 0, "kiss 1 3"),
       [&] {
         // They meet half a second on by the server's clock, each playing a kiss of the four (309-312).
         auto kissing = [&](DWORD vid) {
           // The motion number alone is not enough: the character must also be acting an emotion.
           return At(vid).GetGraphicThingInstanceRef().IsActEmotion() && Motion(At(vid)) >= 309 &&
                  Motion(At(vid)) <= 312;
         };
         // The counter ends one above the number of frames run here: if both kiss after 30 frames
         // it is 31. If they never do, the loop stops after 60 frames with the counter at 61, and
         // the two checks on the kiss fail rather than the one on the time.
         int frame = 0;
         while (frame++ < 60 && !(kissing(1) && kissing(3))) SessionFrame();
         EXPECT_TRUE(kissing(1));
         EXPECT_TRUE(kissing(3));
         EXPECT_GE(frame, 25) << "not before they meet";
       }},
      {"a kiss with a character not there", nullptr, net::packet::Chat(5, 0, "kiss 2 77"),
       [&] { EXPECT_NE(Motion(At(2)), 309); }},
      {"fishing starts facing 90", nullptr, net::packet::Fishing(0, 2, 18),
       [&] {
         // The bite and catch rows below count on this state. VID 3 never gets it, so the same
         // bite record must not give it motion 29.
         EXPECT_TRUE(At(2).IsFishingMode());
         EXPECT_EQ(Motion(At(2)), 26);
         // The record carries 18 and the check expects 90, which fits five degrees a unit. The
         // target rotation is read because the turn itself may still be under way.
         EXPECT_FLOAT_EQ(At(2).GetGraphicThingInstanceRef().GetTargetRotation(), 90.0f);
       }},
      {"a bite", nullptr, net::packet::Fishing(2, 2, 0), [&] { EXPECT_EQ(Motion(At(2)), 29); }},
      {"a catch", nullptr, net::packet::Fishing(3, 2, 0), [&] { EXPECT_EQ(Motion(At(2)), 30); }},
      {"fishing again, then stopped", [&] { ASSERT_TRUE(Deliver(net::packet::Fishing(0, 2, 18))); },
       net::packet::Fishing(1, 2, 0), [&] { EXPECT_EQ(Motion(At(2)), 28); }},
      {"a bite of one not fishing", nullptr, net::packet::Fishing(2, 3, 0),
       [&] { EXPECT_NE(Motion(At(3)), 29); }},
      {"damage taken by the main character", nullptr, net::packet::DamageInfo(1, 0, 300),
       [&] { EXPECT_EQ(Count(started_, CInstanceBase::EFFECT_DAMAGE_SELFDAMAGE), 3); }},
      {"damage dealt to the target on the board",
       [&] { ASSERT_TRUE(Deliver(net::packet::Target(4, 0, 0, 0, 50, 10, 20))); },
       net::packet::DamageInfo(4, 0, 70),
       [&] {
         const std::vector<int>& types = started_;
         // One effect is started for each digit: 70 gives two here, as 300 gave three on the main
         // character.
         EXPECT_EQ(Count(types, CInstanceBase::EFFECT_DAMAGE_TARGET), 2);
         EXPECT_EQ(Count(types, CInstanceBase::EFFECT_DAMAGE_SELFDAMAGE), 0);
       }},
      {"damage of neither", nullptr, net::packet::DamageInfo(5, 0, 55),
       [&] {
         const std::vector<int>& types = started_;
         EXPECT_EQ(Count(types, CInstanceBase::EFFECT_DAMAGE_TARGET), 0);
         EXPECT_EQ(Count(types, CInstanceBase::EFFECT_DAMAGE_SELFDAMAGE), 0);
         // The target on the board is still VID 4, so damage to VID 5 is not shown. The empty
         // queue proves that the number was not merely waiting for a later frame.
         EXPECT_EQ(At(5).GetDamageQueueSize(), 0u);
       }},
      {"a projectile (70)", nullptr, net::packet::CreateFly(character_session_joins_test::kArrowIndex, 1, 4),
       [&] { EXPECT_EQ(CFlyingManager::Instance().GetInstanceCount(), 1u); }},
      {"a projectile at a character not there (70)", [&] { CFlyingManager::Instance().DeleteAllInstances(); },
       net::packet::CreateFly(character_session_joins_test::kArrowIndex, 1, 77),
       [&] { EXPECT_EQ(CFlyingManager::Instance().GetInstanceCount(), 0u); }},
      {"a projectile target (71)", nullptr, net::packet::FlyTargeting(71, 1, 4, 0, 0),
       [&] { EXPECT_TRUE(At(1).IsFlyTargetObject()); }},
      {"another projectile target (69)", nullptr, net::packet::FlyTargeting(69, 1, 5, 0, 0),
       [&] {
         EXPECT_TRUE(At(1).IsFlyTargetObject());
         // Record 69 adds to what is there: VID 4 from the row before stays the target and VID 5
         // waits behind it, hence a queue of one.
         EXPECT_EQ(At(1).GetGraphicThingInstanceRef().GetFlyTargetQueueSize(), 1u);
       }},
      {"a projectile target on the ground (71)", nullptr, net::packet::FlyTargeting(71, 1, 0, 100, 200),
       [&] {
         // A target VID of 0 means the point sent with it. It replaces the character aimed at and
         // also drops the one still queued.
         EXPECT_FALSE(At(1).IsFlyTargetObject());
         EXPECT_EQ(At(1).GetGraphicThingInstanceRef().GetFlyTargetQueueSize(), 0u);
       }},
      {"a stun of another character", nullptr, net::packet::Stun(5),
       [&] {
         // For other characters a stun is not a death, unlike for the main character, whose stun
         // has a test of its own.
         EXPECT_TRUE(At(5).IsStun());
         EXPECT_FALSE(At(5).IsDead());
       }},
      {"the death of another character", nullptr, net::packet::Dead(6),
       [&] {
         EXPECT_TRUE(At(6).IsDead());
         EXPECT_FALSE(At(1).IsDead());
       }},
      {"the death of a character not there", nullptr, net::packet::Dead(77),
       [&] { EXPECT_EQ(manager().GetInstancePtr(77), nullptr); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An ASSERT inside this function leaves only the function, so the row would still go on to
    // deliver its record.
    if (c.before) c.before();
    // Taken after the preparation and before the delivery, so that only effects of the record and
    // its frame fall into the range.
    const int first = world().effects().GetIndexCounter();
    ASSERT_TRUE(Deliver(c.packet)) << "the ping behind the record is answered";
    // The effects are collected after a frame, since damage may be queued by the record and shown
    // by the characters' update.
    SessionFrame();
    started_ = EffectsSince(first);
    c.check();
  }
}

TEST_F(CharacterSessionJoinsTest, PvpAndDuelKeysRefreshTheNameTags) {
  // Throws away the calls recorded while the characters were being made, so that the tags seen
  // next come from the PVP record alone.
  world().tails().TakeCalls();
  ASSERT_TRUE(Deliver(net::packet::PVP(1, 2, 2)));
  std::vector<std::string> tags = world().tails().TakeCalls();
  EXPECT_TRUE(At(1).IsPVPInstance(At(2)));
  EXPECT_FALSE(At(1).IsPVPInstance(At(3)));
  EXPECT_TRUE(Refreshed(tags, 1));
  EXPECT_TRUE(Refreshed(tags, 2));
  EXPECT_FALSE(Refreshed(tags, 3));

  // The same pair with mode 0 takes the key away again, and both tags have to be refreshed for
  // that too.
  ASSERT_TRUE(Deliver(net::packet::PVP(1, 2, 0)));
  tags = world().tails().TakeCalls();
  EXPECT_FALSE(At(1).IsPVPInstance(At(2)));
  EXPECT_TRUE(Refreshed(tags, 1));
  EXPECT_TRUE(Refreshed(tags, 2));

  // A duel: the main character's mode, and every player's tag refreshed.
  ASSERT_TRUE(Deliver(net::packet::DuelStart({3})));
  tags = world().tails().TakeCalls();
  // Only VID 3 is named in the record, yet VID 2's tag is refreshed as well, because a duel
  // changes how every player is shown.
  EXPECT_EQ(At(1).GetDuelMode(), 2u);
  for (DWORD vid : {1u, 2u, 3u}) EXPECT_TRUE(Refreshed(tags, vid)) << vid;
  EXPECT_FALSE(Refreshed(tags, 4)) << "monsters have no player's tag";
}

TEST_F(CharacterSessionJoinsTest, TheMainCharactersDeathAndStunAreItsDeath) {
  struct Case {
    const char* name;
    net::Bytes packet;
    // Whether the player module is told of the death; both records leave the character dead, but
    // only the death record notifies.
    bool notified;
  };
  const Case kCases[] = {{"dead", net::packet::Dead(1), true}, {"stunned", net::packet::Stun(1), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row needs a living main character, and the row before has left it dead, so it is
    // announced afresh.
    ASSERT_NE(AnnounceMain(0, 0), nullptr);
    ASSERT_FALSE(manager().GetMainInstancePtr()->IsDead());
    // Empties the call list, so that the count below covers this record only.
    player().TakeCalls();
    ASSERT_TRUE(Deliver(c.packet));
    EXPECT_TRUE(manager().GetMainInstancePtr()->IsDead());
    // The stun is turned into a death outright, so no stunned state is left beside it.
    EXPECT_FALSE(manager().GetMainInstancePtr()->IsStun());
    const std::vector<std::string> calls = player().TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NotifyDeadMainCharacter()"), c.notified ? 1 : 0);
    SessionFrame();
  }
}

TEST_F(CharacterSessionJoinsTest, LeavingTheGameClearsTheKeysTheRecordsAndTheCharacters) {
  // Sets a key between VIDs 1 and 2 so that leaving the game has something to clear.
  ASSERT_TRUE(Deliver(net::packet::PVP(1, 2, 2)));
  ASSERT_TRUE(At(1).IsPVPInstance(At(2)));
  ASSERT_TRUE(server().Send(net::packet::Phase(3)));
  ASSERT_TRUE(PollUntil([&] { return stream().GetPhase() == "Select"; }));
  // An empty delivery is just the ping, which shows that the connection still answers in the
  // Select phase.
  ASSERT_TRUE(Deliver({}));
  EXPECT_EQ(manager().GetAliveCount(), 0u);
  EXPECT_EQ(manager().GetMainInstancePtr(), nullptr);
  // The registry keeps its own records of the announced actors, so it is checked apart from the
  // manager's characters.
  EXPECT_EQ(registry().GetActorCount(), 0u);
  EXPECT_EQ(registry().GetMainActorVID(), 0u);
  // Made again, the two are no longer at war.
  CInstanceBase* one = Create(CharacterWorld::Player(1, 0, 0));
  // The same VIDs are used on purpose: a key left over for the pair 1 and 2 would put the new
  // characters at war at once.
  CInstanceBase* two = Create(CharacterWorld::Player(2, 300, 0, 1));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_FALSE(one->IsPVPInstance(*two));
}

TEST_F(CharacterSessionJoinsTest, LeavingTheGameWithAPreviewShownKeepsThePreview) {
  // Declared before the previews, so it is destroyed after them.
  CPythonGraphic graphic;
  auto previews = std::make_unique<CRenderTargetManager>();
  ASSERT_TRUE(previews->CreateRenderTarget(1, 64, 64));
  const std::shared_ptr<CRenderTarget> target = previews->GetRenderTarget(1);
  target->SetRenderingRect(RECT{0, 0, 64, 64});
  target->SelectModel(kMonsterRace, false);
  ASSERT_NE(target->GetModel(), nullptr);
  // The models are updated, then deformed, then drawn, the order in which each step uses the
  // result of the last.
  const auto previewFrame = [&] {
    previews->UpdateModels();
    previews->DeformModels();
    previews->RenderModels();
  };
  previewFrame();

  ASSERT_TRUE(server().Send(net::packet::Phase(3)));
  ASSERT_TRUE(PollUntil([&] { return stream().GetPhase() == "Select"; }));
  EXPECT_EQ(manager().GetAliveCount(), 0u);
  // Clearing the characters must not take the preview's model along, although it is a character
  // instance too.
  ASSERT_NE(target->GetModel(), nullptr);
  EXPECT_EQ(target->GetModel()->GetRace(), kMonsterRace);
  SessionFrame();
  previewFrame();
  // Race 0 is a real race and gives a model; only ResetModel empties the target.
  target->SelectModel(0, false);
  ASSERT_NE(target->GetModel(), nullptr);
  previewFrame();
  target->ResetModel();
  EXPECT_EQ(target->GetModel(), nullptr);
  // The previews go before the fixture's teardown. The local target still shares the render target
  // until the test ends, but ResetModel has already taken its model away.
  previews.reset();
}

}  // namespace nerim::test::characters
