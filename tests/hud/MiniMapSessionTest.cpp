// A session of the game connection against a fake game server of our own on 127.0.0.1, with the real
// minimap, player and character manager on the minimap's world: party observers added, moved over a
// second (halfway at 500 ms) and removed; quest targets of both kinds, their updates and deletes;
// the guild land with the player entering and leaving it; the automatic hunt's circle and the range
// the player's search reads; the NPC and boss lists; warps to another map and within one, and back
// to the same map after the scripts destroyed the minimap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakePeer.h"
#include "HudScripts.h"
#include "InstanceBase.h"
#include "MiniMapWorld.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetPackets.h"
#include "NetworkActorManager.h"
#include "PythonCharacterManager.h"
#include "PythonMiniMap.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "ScriptWorld.h"
#include "Timer.h"

namespace nerim::test::hud {
namespace {

using net::Bytes;
using net::FakePeer;
namespace packet = net::packet;

// The two ids must differ: a record with the main character's id stands for the player, the other
// for a monster.
constexpr DWORD kSessionMainVID = 100;
constexpr DWORD kSessionChiefVID = 200;
constexpr uint8_t kChatCommand = 5;

// Builds the record a server would send for a character. Only what the tests vary is a parameter;
// the speeds, empire and level are fixed values.
net::ActorRecord SessionActor(DWORD vid, uint8_t type, uint32_t race, float x, float y,
                              const std::string& name) {
  net::ActorRecord actor;
  actor.vid = vid;
  actor.type = type;
  actor.race = race;
  // The server speaks in world positions, so the map's base is added to the local x and y. The
  // client takes it off again, which is why the tests can expect local numbers.
  actor.x = static_cast<int32_t>(kBaseX + x);
  actor.y = static_cast<int32_t>(kBaseY + y);
  actor.name = name;
  actor.movingSpeed = 100;
  actor.attackSpeed = 100;
  actor.empire = 1;
  actor.level = 10;
  return actor;
}

// Client and server run in one thread: the server's packets wait in the socket until a frame lets
// the stream read them. SetUp walks the connection through login, loading and game, so that each
// test starts with the main character standing on the map.
class MiniMapSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MiniMapWorld::Options options;
    // The character must come from the server's records here, not from the world's own helper.
    // MiniMapWorld::Update picks it up once the manager has it.
    options.mainCharacter = false;
    // The world comes first and goes last, since the stream and the actor manager work on its
    // characters and its player.
    world_ = std::make_unique<MiniMapWorld>(options);
    actors_ = std::make_unique<CNetworkActorManager>();
    stream_ = std::make_unique<CPythonNetworkStream>();
    window_ = NewGameWindow();
    // Player and stream share one recording window, so TakeWindowCalls returns the calls of both
    // in the order they came.
    world_->player().SetGameWindow(window_);
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->SetNetworkActorManager(actors_.get());

    stream_->ConnectLoginServer(FakePeer::host(), static_cast<unsigned>(server_.port()));
    // The accept is tried only once the client reports it is online, and the pump repeats until
    // both hold.
    ASSERT_TRUE(
        net::Pump([&] { stream_->Process(); }, [&] { return stream_->IsOnline() && server_.TryAccept(); }));
    // The main character's record belongs to the loading phase and gives the player its id. The
    // character itself is added in the game phase, and the matching id makes it the main one.
    ASSERT_TRUE(EnterPhase(4, "Loading"));
    net::MainCharacterRecord main;
    main.vid = kSessionMainVID;
    main.name = "hero";
    main.x = static_cast<int32_t>(kBaseX + kHomeX);
    main.y = static_cast<int32_t>(kBaseY + kHomeY);
    ASSERT_TRUE(Deliver(packet::MainCharacter(15, main)));
    ASSERT_TRUE(EnterPhase(5, "Game"));
    ASSERT_TRUE(Deliver(packet::CharacterAdd2(
        SessionActor(kSessionMainVID, CActorInstance::TYPE_PC, 0, kHomeX, kHomeY, "hero"))));
    // A borrowed pointer: the character manager owns the instance.
    main_ = world_->player().NEW_GetMainActorPtr();
    ASSERT_NE(main_, nullptr);
    world_->Update();
    // Entering the game may call the window too; those calls are dropped so the tests can compare
    // whole lists.
    TakeWindowCalls();
  }
  void TearDown() override {
    // The stream lets go of the actor manager before either is freed. In the same way the player
    // drops the window before its reference is given up. This also runs when an ASSERT in SetUp
    // fails, and by then every object used here exists.
    stream_->SetNetworkActorManager(nullptr);
    stream_.reset();
    actors_.reset();
    world_->player().SetGameWindow(nullptr);
    Py_XDECREF(window_);
    world_.reset();
    // The call record outlives the test, so anything noted during teardown is thrown away before
    // the next one begins.
    TakeWindowCalls();
  }

  CPythonMiniMap& minimap() { return world_->minimap(); }

  // One frame of the application's: the clock's step, the connection, the characters, the player and
  // the minimap.
  void Frame(uint32_t ms = 17) {
    world_->world().Advance(ms);
    stream_->Process();
    world_->manager().Update();
    world_->manager().Deform();
    world_->player().Update();
    world_->Update();
  }
  // Only the connection is pumped here, with no frames, so the game clock doesn't move while a
  // phase changes.
  bool EnterPhase(uint8_t phase, const char* name) {
    return server_.Send(packet::Phase(phase)) &&
           net::Pump([&] { stream_->Process(); }, [&] { return stream_->GetPhase() == name; });
  }
  // The records and a ping behind them: frames run until the ping's answer is back.
  bool Deliver(const Bytes& records) {
    // The stream handles records in order, so an answered ping means that everything before it has
    // been read. The frames also move the clock, 17 ms each, which a test that depends on time has
    // to allow for.
    return net::DeliverBeforePing(server_, records, [&] { Frame(); });
  }
  // Id and name in list order, so one comparison checks content, order and count.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& point : minimap().GetWayPoints())
      ids.push_back(std::to_string(point.id) + ":" + point.name);
    return ids;
  }

  // Made with the fixture, so its port is known by the time SetUp connects.
  FakePeer server_;
  std::unique_ptr<MiniMapWorld> world_;
  std::unique_ptr<CNetworkActorManager> actors_;
  std::unique_ptr<CPythonNetworkStream> stream_;
  PyObject* window_ = nullptr;
  CInstanceBase* main_ = nullptr;
};

TEST_F(MiniMapSessionTest, ObserversAreAddedMovedOverASecondAndRemoved) {
  // Observer positions travel in hundreds: 390 becomes 39000 on the map.
  ASSERT_TRUE(Deliver(packet::ObserverAdd(7, 390, 380)));
  ASSERT_EQ(minimap().GetObservers().count(7), 1u);
  EXPECT_EQ(minimap().GetObservers().at(7).curX, 39000.0f);
  EXPECT_EQ(minimap().GetObservers().at(7).curY, 38000.0f);
  ASSERT_EQ(minimap().GetPartyMarks().size(), 1u);

  ASSERT_TRUE(Deliver(packet::ObserverMove(7, 400, 390)));
  ASSERT_TRUE(Deliver(packet::ObserverMove(8, 1, 1)));  // never added: nothing
  // Halfway 500 ms after the move took its start.
  const DWORD start = minimap().GetObservers().at(7).startTime;
  const DWORD now = ELTimer_GetMSec();
  // The step below is unsigned: with more than 500 ms gone, start + 500 - now would wrap to a huge
  // advance.
  ASSERT_LT(now - start, 500u);
  world_->world().Advance(start + 500 - now);
  world_->Update();
  // Half of the way from 39000 to 40000, and from 38000 to 39000.
  EXPECT_FLOAT_EQ(minimap().GetObservers().at(7).curX, 39500.0f);
  EXPECT_FLOAT_EQ(minimap().GetObservers().at(7).curY, 38500.0f);
  // That makes 1100 ms in all. The position has to stop at the goal, 40000, and not run on to
  // 40100.
  world_->world().Advance(600);
  world_->Update();
  EXPECT_EQ(minimap().GetObservers().at(7).curX, 40000.0f);
  EXPECT_EQ(minimap().GetObservers().count(8), 0u);

  ASSERT_TRUE(Deliver(packet::ObserverRemove(7)));
  EXPECT_TRUE(minimap().GetObservers().empty());
  EXPECT_TRUE(minimap().GetPartyMarks().empty());
}

// A target is either a fixed place or tied to a character's id, and the two kinds treat a position
// update differently.
TEST_F(MiniMapSessionTest, TargetsOfBothKindsTheirUpdatesAndDeletes) {
  ASSERT_TRUE(Deliver(packet::CharacterAdd2(SessionActor(
      kSessionChiefVID, CActorInstance::TYPE_ENEMY, characters::kBossRace, kHomeX + 900, kHomeY, "Chief"))));
  ASSERT_TRUE(Deliver(packet::TargetCreate(1, "Gate", 0, 1)));
  // Creating the place target alone makes the game window open the atlas.
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.BINARY_OpenAtlasWindow()"}));
  ASSERT_TRUE(Deliver(packet::TargetCreate(2, "Chief", kSessionChiefVID, 0)));
  ASSERT_TRUE(Deliver(packet::TargetCreate(3, std::string(40, 'n'), 0, 1)));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1:Gate", "2:Chief", "3:" + std::string(32, 'n')}))
      << "a name that fills its field is cut at 32 bytes";

  // The update carries a world position, and the way point keeps it with the map's base taken off.
  ASSERT_TRUE(Deliver(packet::TargetUpdate(1, kBaseX + 1000, kBaseY + 2000)));
  EXPECT_EQ(minimap().GetWayPoints()[0].x, 1000.0f);
  EXPECT_EQ(minimap().GetWayPoints()[0].y, 2000.0f);
  ASSERT_TRUE(Deliver(packet::TargetUpdate(1, kBaseX + 80000, kBaseY + 2000)));
  EXPECT_EQ(minimap().GetWayPoints()[0].x, 1000.0f) << "outside the map: ignored";
  // The position sent would put the point at (5, 5), but the character's own position wins.
  ASSERT_TRUE(Deliver(packet::TargetUpdate(2, kBaseX + 5, kBaseY + 5)));
  // The second follows its character, which lives.
  EXPECT_EQ(minimap().GetWayPoints()[1].x, kHomeX + 900);
  EXPECT_EQ(minimap().GetWayPoints()[1].y, kHomeY);

  ASSERT_TRUE(Deliver(packet::TargetDelete(1)));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"2:Chief", "3:" + std::string(32, 'n')}));
  // Id 9 was never created, so deleting it must leave the other two alone.
  ASSERT_TRUE(Deliver(packet::TargetDelete(9)));
  EXPECT_EQ(minimap().GetWayPoints().size(), 2u);
}

TEST_F(MiniMapSessionTest, GuildLandIsEveryGuildsAndThePlayerEntersAndLeavesIt) {
  std::vector<net::LandArea> areas(2);
  // Id, x, y, width, height and guild. The first area runs to 1000 + 500 = 1500 across and 2000 +
  // 300 = 2300 down, so 1501 is already outside.
  areas[0] = {1, 1000, 2000, 500, 300, 41};
  areas[1] = {2, 40000, 40000, 1000, 1000, 42};
  ASSERT_TRUE(Deliver(packet::Land(areas)));
  ASSERT_EQ(minimap().GetGuildAreas().size(), 2u);
  // The right and bottom edges hold.
  EXPECT_EQ(minimap().GetGuildAreaID(1500, 2300), 41u);
  // No guild is the highest unsigned value, the same answer a script sees as -1.
  EXPECT_EQ(minimap().GetGuildAreaID(1501, 2300), 0xFFFFFFFFu);
  EXPECT_EQ(minimap().GetGuildAreaID(41000, 41000), 42u);

  // The next list must hold only what the move onto the land causes.
  TakeWindowCalls();
  MiniMapWorld::Place(main_, 40500, 40500);
  // Moving the character alone reports nothing; the window hears of it when a frame updates the
  // player.
  Frame();
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.BINARY_Guild_EnterGuildArea(42)"}));
  // One unit past the second area's right edge at 40000 + 1000. Leaving reports -1 rather than the
  // guild that was left.
  MiniMapWorld::Place(main_, 41001, 40500);
  Frame();
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.BINARY_Guild_ExitGuildArea(-1)"}));
  // A new list replaces the land.
  ASSERT_TRUE(Deliver(packet::Land({})));
  EXPECT_TRUE(minimap().GetGuildAreas().empty());
}

TEST_F(MiniMapSessionTest, TheAutomaticHuntShowsItsCircleAndReadsTheRange) {
  minimap().ChangeAutoHuntRange(250);
  // 100 is added when the range is stored, and the search below adds another 100.
  EXPECT_EQ(minimap().GetAutoHuntRange(), 350.0f);
  // The hunt starts as a chat line of the command type, so the whole way from the connection to
  // the minimap's circle is covered.
  ASSERT_TRUE(Deliver(packet::Chat(kChatCommand, 0, "auto_hunt start 1?0?1 3?4 x 1 0")));
  ASSERT_TRUE(world_->player().IsAutoHunting());
  EXPECT_TRUE(minimap().IsAutoHuntRangeVisible());
  // The player's search: the stored range plus 100, forty times.
  EXPECT_EQ(world_->player().GetAutoHuntSearchRange(), (350.0f + 100.0f) * 40.0f);
  ASSERT_TRUE(Deliver(packet::Chat(kChatCommand, 0, "auto_hunt end")));
  EXPECT_FALSE(minimap().IsAutoHuntRangeVisible());
}

TEST_F(MiniMapSessionTest, TheNpcAndBossListsBecomeAtlasMarks) {
  // The first number picks the list: 1 becomes an NPC mark and 3 a warp mark, while 2 lands in
  // neither. A warp's name is cut at its first space, so "Gate of the East" becomes "Gate".
  ASSERT_TRUE(Deliver(packet::NpcMarks({{1, "Smith", 30000, 40000},
                                        {3, "Gate of the East", 60000, 8000},
                                        {2, "Ignored", 1, 1},
                                        {1, std::string(25, 'K'), 100, 200}})));
  std::vector<std::string> names;
  for (const auto& mark : minimap().GetAtlasNPCMarks()) names.push_back(mark.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Smith", std::string(24, 'K')}))
      << "a name that fills its 25 bytes loses the last, the terminator's place";
  ASSERT_EQ(minimap().GetAtlasWarpMarks().size(), 1u);
  EXPECT_EQ(minimap().GetAtlasWarpMarks()[0].name, "Gate");
  EXPECT_TRUE(minimap().GetAtlasDungeonMarks().empty()) << "the list replaces the map file's marks";

  // Only the first of the three records makes a mark; kRankThreeRace and the race 424242 are
  // passed over. The records carry no name, so "Chief" comes from the race.
  ASSERT_TRUE(Deliver(packet::BossMarks(
      {{0, characters::kBossRace, 7500, 8000, 77}, {0, kRankThreeRace, 1, 1, 5}, {0, 424242, 1, 1, 6}})));
  ASSERT_EQ(minimap().GetAtlasBossMarks().size(), 1u);
  EXPECT_EQ(minimap().GetAtlasBossMarks()[0].name, "Chief");
  EXPECT_EQ(minimap().GetAtlasBossMarks()[0].bossValue, 77u);
  EXPECT_EQ(minimap().GetAtlasNPCMarks().size(), 2u) << "the boss list keeps the NPC marks";
}

TEST_F(MiniMapSessionTest, AWarpToAnotherMapLoadsItsAtlasAndOneWithinTheMapDoesNot) {
  PyObject* atlas = NewAtlasWindow();
  // The minimap holds the window weakly, so the test keeps its own reference until the window is
  // unregistered.
  minimap().RegisterAtlasWindow(atlas);
  minimap().ShowAtlas();
  TakeWindowCalls();
  stream_->Warp(static_cast<LONG>(kBaseX + 2000), static_cast<LONG>(kBaseY + 2000));
  std::vector<std::string> calls = TakeWindowCalls();
  // Counted rather than compared as a whole list, because a warp may lead to other window calls as
  // well.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "atlas.Show()"), 0) << "within the map";
  // This position lies on the far map, as the size of the atlas picture shows afterwards.
  stream_->Warp(12800, 12800);
  calls = TakeWindowCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "atlas.Show()"), 1);
  EXPECT_EQ(minimap().GetAtlasImageWidth(), kFarAtlasSize);
  minimap().UnregisterAtlasWindow();
  Py_DECREF(atlas);
}

TEST_F(MiniMapSessionTest, TheAtlasComesBackAfterDestroyOnAReturnToTheSameMap) {
  ScriptWorld& scripts = ScriptWorld::Get();
  ASSERT_TRUE(scripts.Run("import miniMap"));
  // The server's NPC list: Destroy keeps it, and the picture's return must too.
  ASSERT_TRUE(Deliver(packet::NpcMarks({{1, "Smith", 30000, 40000}})));
  struct Order {
    const char* name;
    bool mapGoneFirst;  // the game window is made again while no map is loaded
  };
  // In the first order the map stays loaded and the warp remains within it, so no map change
  // reloads the picture and Create has to bring it back. In the second, Create finds no map, and
  // the warp that loads it must supply the picture.
  const Order kOrders[] = {{"the window made again after the warp", false},
                           {"the window made again before the map is", true}};
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    ASSERT_TRUE(scripts.Run("miniMap.Destroy()"));
    EXPECT_EQ(scripts.Eval("miniMap.IsAtlas()"), "0");
    if (order.mapGoneFirst) {
      world_->world().background().Destroy();
      ASSERT_TRUE(scripts.Run("miniMap.Create()"));
    }
    stream_->Warp(static_cast<LONG>(kBaseX + 2000), static_cast<LONG>(kBaseY + 2000));
    if (!order.mapGoneFirst) {
      ASSERT_TRUE(scripts.Run("miniMap.Create()"));
      EXPECT_EQ(scripts.Eval("miniMap.IsAtlas()"), "1") << "at once, for the window's first questions";
    }
    Frame();
    // Asked again after a frame, so that the picture is shown to stay and not just to be there at
    // the first question.
    EXPECT_EQ(scripts.Eval("(miniMap.IsAtlas(), miniMap.GetAtlasSize())"),
              "(1, (1, " + std::to_string(kAtlasWidth) + ", " + std::to_string(kAtlasHeight) + "))");
    // The NPC at (30000, 40000) is at atlas pixel (100, 100).
    EXPECT_EQ(scripts.Eval("miniMap.GetAtlasInfo(100.0, 100.0)[:4]"), "(1, 'Smith', 300, 400)");
  }
}

}  // namespace
}  // namespace nerim::test::hud
