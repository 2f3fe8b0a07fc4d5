// What the Game phase's records do to characters and to the registry of announced actors, on the
// recording doubles: each record followed by a ping that must be answered. The main character is
// VID 1; VIDs 1, 2 and 3 have characters, 2 a player of another empire.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetGameStreamTest.h"
#include "NetLoadingPackets.h"
#include "NetScripts.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// The fixture's members are public because the case lambdas take a NetCharacterJoinsTest&, while
// TEST_F runs the test body in a class derived from it; through that reference, protected members
// would be out of reach. The doubles are members of this class, so they are destroyed before the
// base's stream_.
class NetCharacterJoinsTest : public GameStreamTest<NetCharacterJoinsTest> {
 public:
  void SetUp() override {
    GameStreamTest::SetUp();
    player_.mainVID = 1;
    // The VID and the instance are set apart, so that a test can take the instance away and leave
    // the VID known.
    player_.hasMainActor = true;
    characters_.live = {1, 2, 3};
    characters_.players = {1, 2};
    // The pairs are VID and empire. VID 3 is live but not among the players, which makes it the
    // character that is neither the main one nor a player.
    characters_.empires = {{1, 1}, {2, 2}, {3, 1}};
    stream_->SetNetworkActorManager(&actors_);
    // The server announced the main character while the game loaded.
    MainCharacterRecord main;
    main.vid = 1;
    // The phase is set before the record is fed, because OnProcess hands a record to the handlers
    // of the phase that is current when it runs.
    stream_->SetLoadingPhase();
    stream_->Feed(packet::MainCharacter(15, main));
    stream_->OnProcess();
    stream_->SetGamePhase();
    // Changing phases calls into the doubles too, so their records are emptied before a test
    // starts to compare whole lists.
    actors_.TakeCalls();
    player_.TakeCalls();
    characters_.TakeCalls();
    // Entering the Game phase raises refreshes that wait for the interval. Moving the clock by one
    // interval lets this frame serve them, and what they call and send is then thrown away.
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
    TakeCalls();
    stream_->DropSent();
  }
  void TearDown() override {
    // The stream is made to forget actors_ before the base tears down: leaving the game calls
    // Destroy() on the registry, as the last test shows, and actors_ is gone before the base's
    // members are.
    stream_->SetNetworkActorManager(nullptr);
    GameStreamTest::TearDown();
  }
  // The record and a ping through one frame of the Game phase (and one more, which serves the
  // refreshes it raised): the game window's calls.
  Strings Handle(const Bytes& packet) {
    stream_->Feed(packet);
    stream_->Feed(packet::Ping());
    // The log is captured and dropped, since the cases here are judged by calls, by the buffer and
    // by the reply alone.
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 2; ++frame) {
      s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
      stream_->GamePhase();
    }
    testing::internal::GetCapturedStderr();
    // An empty buffer shows that the record was consumed to its exact size. A handler that took a
    // byte too few or too many would leave the ping's header misread.
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
    // The comparison is with the whole of what was sent, so a handler that sends something of its
    // own fails here as well.
    EXPECT_EQ(stream_->TakeSent(), (Bytes{254})) << "the ping behind the record is answered";
    return TakeCalls();
  }

  FedGameStream& Stream() { return *stream_; }

  RecordingPlayer player_;
  RecordingCharacterManager characters_;
  RecordingNetworkActorManager actors_;
};

// All cases run on one stream and one set of doubles. A case prepares the characters, sends its
// record through Handle, and compares the window's calls and the character manager's calls in full
// and in order.
TEST_F(NetCharacterJoinsTest, RecordsReachTheCharacters) {
  // The characters list holds the calls expected on the manager, window those on the game window,
  // and before, where given, sets the state the record is to meet.
  struct Case {
    const char* name;
    Bytes packet;
    Strings characters;
    Strings window = {};
    std::function<void(NetCharacterJoinsTest&)> before = nullptr;
  };
  // Several values change on the way. A ground target at (100, 200) arrives as (100, -200), a
  // fishing direction of 18 as 90, and a dig count of 2 as two pushes of the same motion. In
  // AddDamageEffect the first flag says that the main character was hit, the second that the
  // target on the board was. A level change (point 1) also sets the level, while strength (point
  // 12) shows just its effect. A PVP record refreshes both boards even if its mode is unknown.
  const Case kCases[] = {
      {"death of another character", packet::Dead(2), {"Die(2)"}},
      {"death of the main character", packet::Dead(1), {"Die(1)"}, {"game.OnGameOver()"}},
      {"death of the main character in a duel",
       packet::Dead(1),
       {"Die(1)"},
       {},
       [](NetCharacterJoinsTest& t) { t.characters_.duelModes[1] = 2; }},
      {"death of a character not there", packet::Dead(7), {}},
      {"stun of another character", packet::Stun(2), {"Stun(2)"}},
      {"stun of the main character is its death", packet::Stun(1), {"Die(1)"}},
      {"damage taken by the main character", packet::DamageInfo(1, 4, 300),
       {"AddDamageEffect(1, 300, 4, true, false)"}},
      {"damage dealt to the target on the board",
       packet::DamageInfo(2, 0, 70),
       {"AddDamageEffect(2, 70, 0, false, true)"},
       {},
       [](NetCharacterJoinsTest& t) {
         // The HP must be visible before the target record arrives, so that the board opens on VID
         // 2.
         t.characters_.hpVisible = {2};
         // This nested Handle makes VID 2 the target the stream remembers. The damage record that
         // follows then finds its VID equal to the board's, which sets the last flag of
         // AddDamageEffect.
         t.Handle(packet::Target(2, 0, 0, 0, 50, 1, 2));
       }},
      {"damage of neither", packet::DamageInfo(3, 0, 5), {"AddDamageEffect(3, 5, 0, false, false)"}},
      {"negative damage shows nothing", packet::DamageInfo(3, 0, -5), {}},
      {"the level of another character", packet::PointChange(2, 1, 0, 57),
       {"ShowPointEffect(1, 2)", "SetLevel(2, 57)"}},
      {"the strength of another character", packet::PointChange(2, 12, 0, 9), {"ShowPointEffect(12, 2)"}},
      {"PVP begun", packet::PVP(1, 2, 2), {"InsertPVPKey(1, 2)"},
       {"game.RefreshTargetBoardByVID(1)", "game.RefreshTargetBoardByVID(2)"}},
      {"PVP ended", packet::PVP(1, 2, 0), {"RemovePVPKey(1, 2)"},
       {"game.RefreshTargetBoardByVID(1)", "game.RefreshTargetBoardByVID(2)"}},
      {"PVP of an unknown mode", packet::PVP(1, 2, 9), {},
       {"game.RefreshTargetBoardByVID(1)", "game.RefreshTargetBoardByVID(2)"}},
      {"a duel with two",
       packet::DuelStart({2, 3}),
       {"InsertDUELKey(1, 2)", "InsertDUELKey(1, 3)", "SetDuelMode(1, 2)", "RefreshAllPCTextTail()"},
       {"game.CloseTargetBoard()"}},
      {"a duel with none", packet::DuelStart({}), {"SetDuelMode(1, 1)", "RefreshAllPCTextTail()"},
       {"game.CloseTargetBoard()"}},
      {"a target whose HP shows", packet::Target(2, 0, 0, 0, 50, 10, 20), {}, {"game.SetHPTargetBoard(2, 50, 10, 20)"},
       [](NetCharacterJoinsTest& t) { t.characters_.hpVisible = {2}; }},
      {"a building target", packet::Target(3, 0, 0, 0, 50, 10, 20), {}, {"game.CloseTargetBoardIfDifferent(3)"},
       [](NetCharacterJoinsTest& t) { t.characters_.buildings = {3}; }},
      {"a dead target", packet::Target(3, 0, 0, 0, 50, 10, 20), {}, {},
       [](NetCharacterJoinsTest& t) { t.characters_.dead = {3}; }},
      {"a projectile (70)", packet::CreateFly(4, 1, 2), {"CreateIndexedFly(4, 1, 2)"}},
      {"a projectile to a character not there (70)", packet::CreateFly(4, 1, 7), {}},
      {"a projectile target (71)", packet::FlyTargeting(71, 1, 2, 0, 0), {"SetFlyTarget(1, 2)"}},
      {"a projectile target on the ground (71)", packet::FlyTargeting(71, 1, 0, 100, 200),
       {"SetFlyTarget(1, 100, -200, 60)"}},
      {"another projectile target (69)", packet::FlyTargeting(69, 1, 3, 0, 0), {"AddFlyTarget(1, 3)"}},
      {"digging", packet::DigMotion(1, 3, 2),
       {"LookAt(1, 3)", "PushOnceMotion(1, 325, 0.1, 1)", "PushOnceMotion(1, 325, 0.1, 1)"}},
      {"a fixed special effect", packet::SpecialEffect(1, 2), {"AttachSpecialEffect(2, 13)"}},
      {"a free special effect", packet::SpecialEffect(9, 2), {"CreateSpecialEffect(2, 21)"}},
      {"an effect file",
       packet::SpecificEffect(2, "d:/tolv work/effect/etc/x.mse"),
       {"RegisterEffect(278, , d:/tolv work/effect/etc/x.mse, false)", "AttachSpecialEffect(2, 278)"}},
      {"a second character's motion", packet::Motion(1, 2, 325), {"PushOnceMotion(2, 325, 0.1, 1)"}},
      {"a motion without a second character", packet::Motion(1, 0, 325), {}},
      {"walking", packet::WalkMode(2, 1), {"SetWalkMode(2)"}},
      {"running", packet::WalkMode(2, 0), {"SetRunMode(2)"}},
      {"clapping", packet::Chat(5, 0, "clap 2"), {"ActEmotion(2, 306)"}, {"game.BINARY_ServerCommand_Run('clap 2')"}},
      {"an emotion of the table", packet::Chat(5, 0, "dance3 3"), {"ActEmotion(3, 328)"}, {"game.BINARY_ServerCommand_Run('dance3 3')"}},
      {"a kiss", packet::Chat(5, 0, "kiss 1 2"), {"ActDualEmotion(1, 2, 309, 309)"}, {"game.BINARY_ServerCommand_Run('kiss 1 2')"}},
      {"a slap", packet::Chat(5, 0, "slap 1 2"), {"ActDualEmotion(1, 2, 321, 317)"}, {"game.BINARY_ServerCommand_Run('slap 1 2')"}},
      {"a kiss with a character not there", packet::Chat(5, 0, "kiss 1 7"), {}, {"game.BINARY_ServerCommand_Run('kiss 1 7')"}},
      {"fishing starts facing 90", packet::Fishing(0, 2, 18), {"StartFishing(2, 90)"}},
      {"a bite", packet::Fishing(2, 2, 0), {"ReactFishing(2)"}, {},
       [](NetCharacterJoinsTest& t) { t.characters_.fishing = {2}; }},
      {"a bite of one not fishing", packet::Fishing(2, 2, 0), {}},
      {"stopped fishing", packet::Fishing(1, 2, 0), {"StopFishing(2)"}, {},
       [](NetCharacterJoinsTest& t) { t.characters_.fishing = {2}; }},
      {"a catch", packet::Fishing(3, 2, 0), {"CatchSuccess(2)"}},
      {"the main character's miss", packet::Fishing(4, 1, 0), {"CatchFail(1)"}, {"game.OnFishingFailure()"}},
      {"an emoticon spoken", packet::Chat(0, 2, "ann : (sweat)"), {"SetEmoticon(2, 0)"}, {},
       [](NetCharacterJoinsTest& t) { t.Stream().RegisterEmoticonString("(sweat)"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The double keeps its state from case to case. Without the clearing, fishing = {2} from "a
    // bite" would still hold in "a bite of one not fishing", and ReactFishing(2) would be recorded
    // where nothing is expected.
    characters_.duelModes.clear();
    characters_.hpVisible.clear();
    characters_.buildings.clear();
    characters_.dead.clear();
    characters_.fishing.clear();
    if (c.before) c.before(*this);
    // Whatever the preparation recorded is dropped, so that the lists below hold the calls of the
    // case's own record.
    characters_.TakeCalls();
    // Handle has to run first, as it plays the frames in which the characters are called.
    EXPECT_EQ(Handle(c.packet), c.window);
    EXPECT_EQ(characters_.TakeCalls(), c.characters);
  }
}

// The cases form one sequence and depend on their order: the player announced in the second is
// held back until the third brings its information, and the later ones use VIDs 8 and 9 from
// before.
TEST_F(NetCharacterJoinsTest, ActorRecordsGoToTheRegistry) {
  ActorRecord monster;
  monster.vid = 9;
  monster.type = 0;
  monster.race = 101;
  monster.x = 300;
  monster.y = 400;
  // The copy takes over race and position, which is why the player too is appended at 300, 400.
  ActorRecord player = monster;
  player.vid = 8;
  player.type = 6;
  player.name = "ann";
  struct Case {
    const char* name;
    Bytes packet;
    Strings registry;
  };
  // A monster (type 0) needs one record, a player (type 6) two. Of the move's last two numbers it
  // is the 1000 that reaches MoveActor. A record with two positions gives two calls, in the order
  // of the packet.
  const Case kCases[] = {
      {"a monster is added at once", packet::CharacterAdd(monster), {"AppendActor(9, 0, 300, 400, '')"}},
      {"a player waits for its information", packet::CharacterAdd(player), {}},
      {"and comes with it", packet::CharacterAdditionalInfo(player), {"AppendActor(8, 6, 300, 400, 'ann')"}},
      {"an update", packet::CharacterUpdate(monster), {"UpdateActor(9, 0, 0)"}},
      {"a move", packet::CharacterMove(1, 0, 18, 9, 500, 600, 1234, 1000), {"MoveActor(9, 500, 600, 1000)"}},
      {"an owner", packet::Ownership(8, 9), {"SetActorOwner(8, 9)"}},
      {"two positions", packet::SyncPosition({{9, 10, 20}, {8, 30, 40}}),
       {"SyncActor(9, 10, 20)", "SyncActor(8, 30, 40)"}},
      {"a removal", packet::CharacterDelete(9), {"RemoveActor(9)"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The window's calls are not compared here, but the checks inside Handle still apply to each
    // record.
    Handle(c.packet);
    EXPECT_EQ(actors_.TakeCalls(), c.registry);
  }
  // Every poll moves the records on.
  const size_t updates = actors_.updates;
  // The updates are counted apart from the recorded calls, so the lists above stay free of them;
  // one poll must add exactly one.
  stream_->OnProcess();
  EXPECT_EQ(actors_.updates, updates + 1);
}

// For a player type the first record alone appends nothing, so the frame of the characters is
// expected once, after the second record has completed the announcement.
TEST_F(NetCharacterJoinsTest, TheMainCharacterAnnouncedWithItsInstanceTakesAFrameOfTheCharacters) {
  ActorRecord main;
  main.vid = 1;
  main.type = 6;
  main.name = "hero";
  // The first record is just queued here; Handle puts the second behind it, and its frames take
  // both.
  stream_->Feed(packet::CharacterAdd(main));
  Handle(packet::CharacterAdditionalInfo(main));
  EXPECT_EQ(characters_.TakeCalls(), Strings{"Update()"});
  EXPECT_EQ(actors_.TakeCalls(), Strings{"AppendActor(1, 6, 0, 0, 'hero')"});

  // Without its instance the map's name is shown instead, and no frame runs.
  player_.hasMainActor = false;
  // The same two records go in again, so the missing instance is the one thing that can change the
  // outcome.
  stream_->Feed(packet::CharacterAdd(main));
  EXPECT_EQ(Handle(packet::CharacterAdditionalInfo(main)), Strings{"game.ShowMapName('', 0, 0)"});
  EXPECT_EQ(characters_.TakeCalls(), Strings{});
}

// SendCharacterStatePacket returns true in both halves, so its result cannot tell whether a state
// went out; the bytes sent can.
TEST_F(NetCharacterJoinsTest, TheMainCharacterMayActAndAttackAsItsInstanceSays) {
  EXPECT_TRUE(stream_->SendCharacterStatePacket(D3DXVECTOR3(1.0f, 2.0f, 0.0f), 0.0f, 0, 0));
  EXPECT_FALSE(stream_->TakeSent().empty()) << "a main character that may act reports its state";
  characters_.cannotAct = {1};
  // The clock, the position and the third argument all move on, so that the silence below does not
  // hang on the second state resembling the first.
  s_engineMs += 2000;
  EXPECT_TRUE(stream_->SendCharacterStatePacket(D3DXVECTOR3(5.0f, 6.0f, 0.0f), 0.0f, 1, 0));
  EXPECT_TRUE(stream_->TakeSent().empty()) << "one that may not act reports nothing";
}

TEST_F(NetCharacterJoinsTest, LeavingTheGameClearsTheKeysTheActorsAndTheCharacters) {
  characters_.TakeCalls();
  stream_->SetSelectPhase();
  // The select phase's own registrations (the title names, once a run) aside.
  Strings calls;
  // rfind with position 0 matches at the start of the text alone, so this drops the calls that
  // begin with the name and keeps the rest in order. The comparison therefore also fixes that the
  // PVP keys are cleared before the characters are destroyed.
  for (const std::string& call : characters_.TakeCalls())
    if (call.rfind("RegisterTitleName(", 0) != 0) calls.push_back(call);
  EXPECT_EQ(calls, (Strings{"ClearPVPKeySystem()", "Destroy()"}));
  EXPECT_EQ(actors_.TakeCalls(), Strings{"Destroy()"});
}

}  // namespace
}  // namespace nerim::test::net
