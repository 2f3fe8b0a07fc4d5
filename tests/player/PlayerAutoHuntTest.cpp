// The automatic hunt and the stone queue as a session on the characters' test world: a flat map with
// a wall of blocking cells east of the main character, the real player and character manager, the
// game connection fed from memory (its server-command path and affect records), a fixed server
// clock and a local clock for the buff items, both past 2038 and moved by hand, and a minimap double
// holding the hunt's stored range. A victim fading out loses its target ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AbstractMiniMap.h"
#include "AbstractSkill.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "Packet.h"
#include "PhysicsWorld.h"
#include "PlayerFrames.h"
#include "PlayerScripts.h"
#include "PythonCharacterManager.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "WindowManager.h"
#include "characters/CharacterWorld.h"
#include "characters/SkillDoubles.h"
#include "writers/MapBuilder.h"

namespace nerim::test::player {
namespace player_auto_hunt_test {

using characters::CharacterWorld;

constexpr DWORD kHuntMainVID = 100;
constexpr float kHuntGround = 1000.0f;
constexpr float kHomeX = 5000.0f, kHomeY = 5000.0f;
// The wall: blocking cells across the whole map between these x.
constexpr double kWallFrom = 5300.0, kWallTo = 5500.0;
// This is above 2147483647, the largest signed 32-bit value, so a deadline squeezed into 32 bits
// would wrap negative and exact checks such as kServerStart + 30 would fail.
constexpr int64_t kServerStart = 2200000000;  // past 2038

// The buff items' local clock (epoch seconds), moved by hand; past 2038 too.
int64_t g_huntLocalSeconds = 0;
// A plain function, since SetAutoHuntLocalClock is handed a bare function and it has no fixture to
// read; that is why the seconds live in a global. SetUp rewrites the global for each test, so no
// test inherits another's time.
int64_t HuntLocalClock() {
  return g_huntLocalSeconds;
}

world::MapBuilder WalledMap() {
  world::MapBuilder map("hunt_map", 1, 1);
  map.heightScale = 0.5f;
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  // The raw height is doubled because heightScale is 0.5: 2000 * 0.5 gives 1000, which is
  // kHuntGround, the z the tests use when they put a character somewhere by hand.
  map.height = [](double, double) { return 2.0 * kHuntGround; };
  // The range is half open: x = 5300 is blocked and x = 5500 is free again. Home at 5000 lies 300
  // west of the wall, and a victim at home + 700 = 5700 stands 200 beyond it. The y is ignored, so
  // there is no way round.
  map.attribute = [](double x, double) -> uint8_t { return x >= kWallFrom && x < kWallTo ? 1 : 0; };
  return map;
}

using HuntMiniMap = net::RecordingMiniMap;

// A skill cast at the victim, or a standing one cast on oneself.
struct HuntSkillData : characters::SkillDataDouble {
  // The defaults describe a strike that needs a victim. The cost of 10 SP is far below the 1000 SP
  // the skill test grants, so a skill that is not cast there was refused for another reason. The
  // cool time must not be zero, because the test recognises a cast by the slot cooling down.
  HuntSkillData() {
    needTarget = attack = true;
    needSP = 10;
    coolTime = 10;
    motionIndex = motionLoops = 1;
  }
  // Turns the constructor's strike into a skill cast on oneself, so it has to clear needTarget and
  // attack as well as set its own flags. It does not set toggle; the skill test does that
  // separately.
  void Standing() {
    standing = forMe = true;
    needTarget = attack = false;
  }
};

using HuntSkills = characters::SkillRegistryDouble<HuntSkillData>;

// The hunt's inner state in the test's sight.
class HuntPlayer : public CPythonPlayer {
 public:
  // Only the kinds are copied out, in the order the hunt stores them, so a test can compare them
  // with a plain list without caring about the timers kept beside them.
  std::vector<int> ItemKinds() const {
    std::vector<int> kinds;
    for (const SAutoHuntItemUse& use : m_vecAutoHuntItems) kinds.push_back(use.kind);
    return kinds;
  }
  // Copied through iterators into ints, so the stored slots compare directly with the numbers in
  // the command table.
  std::vector<int> SkillSlots() const {
    return {m_vecAutoHuntSkillSlots.begin(), m_vecAutoHuntSkillSlots.end()};
  }
  bool Monsters() const { return m_bAutoHuntMonsters; }
  bool Stones() const { return m_bAutoHuntStones; }
  // A server time in seconds; 0 means that no pause is running, which the blocked-step test uses
  // as its loop condition.
  int64_t PauseUntil() const { return m_lAutoHuntPauseUntil; }
  int64_t Deadline() const { return m_lAutoHuntTargetDeadline; }
  // A server time in seconds, set by the character's death and back at 0 once the restart has been
  // asked for.
  int64_t RestartTime() const { return m_lAutoHuntRestartTime; }
  DWORD ReservedVID() const { return m_kReservedAction.dwTargetVID; }
};

// Looks for the needle as one unbroken run anywhere in the sent bytes, so other packets before or
// after it do not matter. The needle must be specific enough not to turn up by chance inside
// another packet.
bool Contains(const net::Bytes& sent, const std::vector<uint8_t>& needle) {
  return std::search(sent.begin(), sent.end(), needle.begin(), needle.end()) != sent.end();
}
bool ContainsText(const net::Bytes& sent, const std::string& text) {
  return Contains(sent, std::vector<uint8_t>(text.begin(), text.end()));
}

// Builds a fresh world for each test and tears it down in a fixed order. Tests act through the
// server-command path, the player or the character manager, then call Frame to let the hunt react.
// Time stands still for the hunt unless a test moves the server clock or the local clock, so
// deadlines can be compared exactly.
class PlayerAutoHuntTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    // The tests examine the real player's behaviour, so the world must not put its own double in
    // that place; HuntPlayer is created below instead.
    options.playerDouble = false;
    options.map = WalledMap();
    options.warpX = 12800;
    options.warpY = 12800;
    world_ = std::make_unique<CharacterWorld>(options);
    manager_ = std::make_unique<CPythonCharacterManager>();
    stream_ = std::make_unique<net::FedGameStream>();
    stream_->SetGamePhase();
    windows_ = std::make_unique<UI::CWindowManager>();
    windows_->SetScreenSize(800, 600);
    chat_ = std::make_unique<net::RecordingChat>();
    minimap_ = std::make_unique<HuntMiniMap>();
    player_ = std::make_unique<HuntPlayer>();
    // The fixture keeps its own reference to the window and gives it back in TearDown, after the
    // player that uses it is gone.
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    player_->SetName("hero");
    world_->application().serverTimeStamp = kServerStart;
    // Set 1000 s ahead of the server clock, so code that read the wrong one of the two would
    // produce visibly different times.
    g_huntLocalSeconds = kServerStart + 1000;
    CPythonPlayer::SetAutoHuntLocalClock(HuntLocalClock);

    CInstanceBase::SCreateData data = CharacterWorld::Player(kHuntMainVID, kHomeX, kHomeY);
    data.m_isMain = true;
    main_ = manager_->CreateInstance(data);
    ASSERT_NE(main_, nullptr);
    // The player finds its character by VID, so this follows the creation of the instance with
    // that same VID.
    player_->SetMainCharacterIndex(kHuntMainVID);
    // The frames and the 5000 of advanced time let the new character settle before a test begins.
    // What was sent, written to chat or called on the window meanwhile is then thrown away, so a
    // test sees only what it caused itself.
    Frames(3);
    world_->Advance(5000);
    Frames(1);
    stream_->DropSent();
    chat_->TakeLines();
    TakeWindowCalls();
  }
  // The clock hook is removed first, then the player goes before the window, minimap, chat and
  // stream it works with. ForgetEventHandlerTimes takes the world by reference and therefore has
  // to run before world_ is reset. The last TakeWindowCalls empties the record of calls made
  // during the teardown, so they do not leak into the next test.
  void TearDown() override {
    CPythonPlayer::SetAutoHuntLocalClock(nullptr);
    player_.reset();
    Py_XDECREF(window_);
    minimap_.reset();
    chat_.reset();
    windows_.reset();
    stream_.reset();
    ForgetEventHandlerTimes(*world_);
    manager_.reset();
    world_.reset();
    TakeWindowCalls();
  }

  void Frame() { RunPlayerFrame(*world_, *manager_, *player_); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  void SetServerTime(int64_t seconds) {
    world_->application().serverTimeStamp = static_cast<time_t>(seconds);
  }
  int64_t ServerTime() { return static_cast<int64_t>(world_->application().serverTimeStamp); }

  // A failure is recorded here with its VID, but the null pointer is still returned; callers that
  // go on to use the instance assert on it themselves.
  CInstanceBase* Create(const CInstanceBase::SCreateData& data) {
    CInstanceBase* instance = manager_->CreateInstance(data);
    EXPECT_NE(instance, nullptr) << "VID " << data.m_dwVID;
    return instance;
  }
  CInstanceBase* Monster(DWORD vid, float x, float y) {
    return Create(
        CharacterWorld::Monster(vid, characters::kMonsterRace, static_cast<LONG>(x), static_cast<LONG>(y)));
  }
  CInstanceBase* Stone(DWORD vid, float x, float y) {
    return Create(CharacterWorld::Stone(vid, static_cast<LONG>(x), static_cast<LONG>(y)));
  }
  // The hunt started through the connection's server-command path, monsters only.
  void StartHunt(const char* line = "auto_hunt start 1?0?1 3?4 x 1 0") {
    stream_->ServerCommand(line);
    ASSERT_TRUE(player_->IsAutoHunting());
  }
  D3DXVECTOR3 MainPosition() {
    D3DXVECTOR3 position;
    main_->NEW_GetPixelPosition(&position);
    return position;
  }
  // Measured on the ground plane only; height is left out.
  float DistanceFromHome() {
    const D3DXVECTOR3 p = MainPosition();
    return std::hypot(p.x - kHomeX, p.y - kHomeY);
  }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<UI::CWindowManager> windows_;
  std::unique_ptr<net::RecordingChat> chat_;
  std::unique_ptr<HuntMiniMap> minimap_;
  std::unique_ptr<HuntPlayer> player_;
  PyObject* window_ = nullptr;
  // Borrowed from manager_, which created it: the fixture never deletes it, and it must not be
  // used once the manager is reset.
  CInstanceBase* main_ = nullptr;
};

// ---- the command

TEST_F(PlayerAutoHuntTest, TheCommandLineSetsItemsSkillsAndVictimKinds) {
  // What one command line must leave behind. For a row with on = false the remaining fields are
  // not compared.
  struct Case {
    const char* line;
    bool on;
    std::vector<int> kinds;
    std::vector<int> slots;
    bool monsters, stones;
  };
  // Item flags count by position: 1?0?1 gives kinds 0 and 2, and a fourth flag adds nothing
  // because the kinds end at 2. Skill slots are listed by value. In the row with 300?-1?7?256?255,
  // cutting to a byte would turn 300 into 44, -1 into 255 and 256 into 0, yet only 7 and 255 may
  // remain. The last two tokens switch monsters and stones.
  const Case cases[] = {
      {"auto_hunt start 1?0?1 3?4 x 1 0", true, {0, 2}, {3, 4}, true, false},
      {"auto_hunt start empty empty x 0 1", true, {}, {}, false, true},
      // Only the first five pieces; a piece outside a byte would wrap into another slot.
      {"auto_hunt start 1?1?1?1 1?2?3?4?5?6 x 1 1", true, {0, 1, 2}, {1, 2, 3, 4, 5}, true, true},
      {"auto_hunt start 0 300?-1?7?256?255 x 1 0", true, {}, {7, 255}, true, false},
      // Read with range: 2^32 + 7 is not slot 7, nor is a number past 64 bits anything.
      {"auto_hunt start 0 4294967303?99999999999999999999?9 x 1 0", true, {}, {9}, true, false},
      // Too few tokens for a start: off.
      {"auto_hunt start 1?1?1", false, {}, {}, false, false},
      {"auto_hunt", false, {}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Ending the hunt first makes each row start from off; otherwise a row that expects off, or a
    // list that should be empty, could be judged on what the previous row left.
    stream_->ServerCommand("auto_hunt end");
    stream_->ServerCommand(c.line);
    EXPECT_EQ(player_->IsAutoHunting(), c.on);
    EXPECT_EQ(minimap_->display, c.on);
    if (!c.on) continue;
    EXPECT_EQ(player_->ItemKinds(), c.kinds);
    EXPECT_EQ(player_->SkillSlots(), c.slots);
    EXPECT_EQ(player_->Monsters(), c.monsters);
    EXPECT_EQ(player_->Stones(), c.stones);
    // The anchor is the place where the character stood at the start, and nothing has moved it
    // from home in this test.
    const D3DXVECTOR3 anchor = player_->GetAutoHuntAnchor();
    EXPECT_FLOAT_EQ(anchor.x, kHomeX);
    EXPECT_FLOAT_EQ(anchor.y, kHomeY);
  }
  stream_->ServerCommand("auto_hunt end");
  EXPECT_FALSE(player_->IsAutoHunting());
  EXPECT_FALSE(minimap_->display);
  EXPECT_TRUE(player_->ItemKinds().empty());
}

// A start with too few tokens acts as a stop even while a hunt is running: it halts the walk in
// progress and clears the skill slots set by the earlier, complete start.
TEST_F(PlayerAutoHuntTest, AStartOfThreeTokensStopsTheCharacterAndLeavesTheHuntOff) {
  StartHunt();
  // The walk goes west, away from the wall, and 2000 is too far to finish in three frames. The
  // later halt can then only come from the command.
  main_->NEW_MoveToDestPixelPositionDirection(D3DXVECTOR3(kHomeX - 2000.0f, kHomeY, 0.0f));
  Frames(3);
  ASSERT_TRUE(main_->IsWalking());
  stream_->ServerCommand("auto_hunt start 1?0?1");
  Frames(2);
  EXPECT_FALSE(main_->IsWalking());
  EXPECT_FALSE(player_->IsAutoHunting());
  EXPECT_TRUE(player_->SkillSlots().empty());
}

TEST_F(PlayerAutoHuntTest, WithoutAMinimapTheSearchCovers4000ThenWidensTo6000) {
  // The range is (stored + 100) * 40: a stored 0 gives 4000 and a stored 150 gives 10000. Without
  // a minimap it falls back to 4000, the same as a stored 0.
  EXPECT_FLOAT_EQ(player_->GetAutoHuntSearchRange(), (0.0f + 100.0f) * 40.0f);
  minimap_->storedRange = 150.0f;
  EXPECT_FLOAT_EQ(player_->GetAutoHuntSearchRange(), 250.0f * 40.0f);
  minimap_.reset();
  EXPECT_FLOAT_EQ(player_->GetAutoHuntSearchRange(), 4000.0f);

  // 5000 west of home: only the widened search finds it; 6500 is beyond both.
  ASSERT_NE(Monster(300, kHomeX - 6500.0f, kHomeY), nullptr);
  StartHunt();
  // With only the monster at 6500 present, this frame must end without a target; that shows the
  // widened search has a limit too.
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  ASSERT_NE(Monster(301, kHomeX - 5000.0f, kHomeY), nullptr);
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 301u);
}

// ---- the victim

TEST_F(PlayerAutoHuntTest, TheNearestVictimInSightIsTakenWithA30SecondDeadline) {
  // Stops here if there is no physics world, so the path checks below are not judged without one.
  ASSERT_NE(IPhysicsWorld::ms_pWorld, nullptr);
  // Behind the wall and nearest; a stone nearer still (stones are excluded); then two in the open.
  ASSERT_NE(Monster(200, kHomeX + 700.0f, kHomeY), nullptr);
  // Distances from home are 300 for this stone, 700 for 200 behind the wall, 800 for 202 and 1000
  // for 203. The first is ruled out by its kind and the second by the blocked path, which leaves
  // 202 as the nearest valid victim.
  ASSERT_NE(Stone(201, kHomeX - 300.0f, kHomeY), nullptr);
  ASSERT_NE(Monster(202, kHomeX, kHomeY - 800.0f), nullptr);
  ASSERT_NE(Monster(203, kHomeX - 1000.0f, kHomeY), nullptr);
  CInstanceBase* walled = manager_->GetInstancePtr(200);
  CInstanceBase* open = manager_->GetInstancePtr(202);
  EXPECT_TRUE(player_->IsPathBlockedToTarget(main_, walled));
  EXPECT_FALSE(player_->IsPathBlockedToTarget(main_, open));
  // A missing target counts as blocked, so a caller need not test for null before asking.
  EXPECT_TRUE(player_->IsPathBlockedToTarget(main_, nullptr));

  StartHunt();
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 202u);
  // Taking a victim does two things at once: it becomes the target, and an action against it is
  // reserved.
  EXPECT_EQ(player_->ReservedVID(), 202u);
  EXPECT_EQ(player_->Deadline(), kServerStart + 30);
}

// Giving up and choosing anew happen in separate frames: the first drops 210 and remembers its
// VID, the second searches with that VID passed over.
TEST_F(PlayerAutoHuntTest, AVictimBehindTheWallIsAbandonedAndSkippedByTheNextSearch) {
  CInstanceBase* first = Monster(210, kHomeX, kHomeY - 800.0f);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(Monster(211, kHomeX - 1200.0f, kHomeY), nullptr);
  StartHunt();
  Frame();
  ASSERT_EQ(player_->GetTargetVID(), 210u);

  // It steps behind the wall.
  first->NEW_SetPixelPosition(D3DXVECTOR3(kHomeX + 700.0f, kHomeY, kHuntGround));
  // The character was already on its way to the victim; stopping it keeps the leftover movement
  // from affecting the next frame.
  main_->NEW_Stop();
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  EXPECT_EQ(player_->GetAutoHuntAbandonedVictimVID(), 210u);
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 211u);
  EXPECT_EQ(player_->GetAutoHuntAbandonedVictimVID(), 0u) << "forgotten once another is taken";
}

TEST_F(PlayerAutoHuntTest, AVictimThatFadesOutLosesItsTargetRing) {
  CInstanceBase* victim = Monster(230, kHomeX - 600.0f, kHomeY);
  ASSERT_NE(victim, nullptr);
  StartHunt();
  Frame();
  ASSERT_EQ(player_->GetTargetVID(), 230u);
  // Asks the world anew at each call, so the same lambda gives the count before and after the
  // fade.
  auto rings = [&] {
    const std::vector<int> types = world_->AttachedEffectTypes(*victim);
    return std::count(types.begin(), types.end(), static_cast<int>(CInstanceBase::EFFECT_TARGET));
  };
  // Without this check a ring that had never been attached would pass the test as well.
  ASSERT_EQ(rings(), 1);
  // The server takes it away: it fades without its ring, and the hunt has no target.
  manager_->DeleteInstanceByFade(230);
  // The victim now counts as dead but still exists while it fades, which is why its pointer can
  // still be asked for its effects on the next line.
  ASSERT_TRUE(manager_->IsDeadVID(230));
  EXPECT_EQ(rings(), 0);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
}

// Follows one victim through the whole time limit. 220 at 600 is nearer than 221 at 900 and is
// taken first; after the pause 221 is chosen although 220 is still nearer, because 220 was
// abandoned.
TEST_F(PlayerAutoHuntTest, PastTheDeadlineTheVictimIsGivenUpTheHuntPausesAndWalksHome) {
  ASSERT_NE(Monster(220, kHomeX - 600.0f, kHomeY), nullptr);
  ASSERT_NE(Monster(221, kHomeX, kHomeY + 900.0f), nullptr);
  StartHunt();
  Frame();
  ASSERT_EQ(player_->GetTargetVID(), 220u);

  SetServerTime(kServerStart + 30);
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 220u) << "the deadline itself still holds";
  // The limit is passed only when the time is strictly greater: at +30 the victim is kept, at +31
  // it is dropped, and the pause then runs 2 s from that moment, to +33.
  SetServerTime(kServerStart + 31);
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  EXPECT_EQ(player_->GetAutoHuntAbandonedVictimVID(), 220u);
  EXPECT_EQ(player_->PauseUntil(), kServerStart + 33);

  // Paused on the server's clock, however many frames go by.
  Frames(5);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  // The end of the pause is inclusive the other way round: at exactly +33 the hunt searches again
  // and sets the pause back to 0.
  SetServerTime(kServerStart + 33);
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 221u);
  EXPECT_EQ(player_->PauseUntil(), 0);
}

TEST_F(PlayerAutoHuntTest, ABlockedStepBacksOffAndPausesTwoSeconds) {
  StartHunt();
  // Walk into the wall by hand; the character's own movement check tells the hunt.
  main_->NEW_MoveToDestPixelPositionDirection(D3DXVECTOR3(kHomeX + 1500.0f, kHomeY, 0.0f));
  // The wall begins 300 east of home and the destination lies 1200 beyond its near edge, so the
  // walk must run into it. The bound of 400 frames keeps a missing block from hanging the test;
  // the assert after the loop then reports it.
  for (int i = 0; i < 400 && player_->PauseUntil() == 0; ++i) Frame();
  ASSERT_EQ(player_->PauseUntil(), kServerStart + 2);
  const float xAtWall = MainPosition().x;
  EXPECT_LT(xAtWall, static_cast<float>(kWallFrom));
  Frames(20);
  EXPECT_LT(MainPosition().x, xAtWall - 50.0f) << "backing away west";

  // A second block within the pause changes nothing.
  player_->OnAutoHuntBlocked();
  EXPECT_EQ(player_->PauseUntil(), kServerStart + 2);
}

// The two distances bracket the leash: 450 from the anchor is tolerated, while 600 sends the
// character back.
TEST_F(PlayerAutoHuntTest, WithoutVictimsItWalksHomeOnlyBeyondTheLeash) {
  StartHunt();
  struct Case {
    float away;
    bool walksHome;
  };
  for (const Case c : {Case{450.0f, false}, Case{600.0f, true}}) {
    SCOPED_TRACE(c.away);
    // Stops any walk left from the previous row, so IsWalking afterwards reflects only what the
    // hunt decided at the new distance.
    main_->NEW_Stop();
    main_->NEW_SetPixelPosition(D3DXVECTOR3(kHomeX - c.away, kHomeY, kHuntGround));
    Frames(2);
    EXPECT_EQ(main_->IsWalking(), c.walksHome);
  }
  // Continues the walk that the 600 row began. Arriving means within 100 of home, not on the exact
  // spot.
  for (int i = 0; i < 600 && main_->IsWalking(); ++i) Frame();
  EXPECT_LT(DistanceFromHome(), 100.0f);
}

// The restart is a chat command sent by the hunt itself. Death at time 0 schedules it for +12; at
// +11 nothing may be sent, at +12 it goes out once, the schedule returns to 0 and a pause of 5 s
// runs to +17.
TEST_F(PlayerAutoHuntTest, DeathAsksForARestartHere12SecondsLaterThenPauses) {
  StartHunt();
  main_->Die();
  EXPECT_EQ(player_->RestartTime(), kServerStart + 12);
  // Clears what the death itself may have sent, so the search for the command covers only the
  // waiting time.
  stream_->DropSent();
  SetServerTime(kServerStart + 11);
  Frames(3);
  EXPECT_FALSE(ContainsText(stream_->TakeSent(), "/restart_here"));
  SetServerTime(kServerStart + 12);
  Frame();
  EXPECT_TRUE(ContainsText(stream_->TakeSent(), "/restart_here"));
  EXPECT_EQ(player_->RestartTime(), 0);
  EXPECT_EQ(player_->PauseUntil(), kServerStart + 17);
  Frames(3);
  EXPECT_FALSE(ContainsText(stream_->TakeSent(), "/restart_here")) << "asked once";
}

// Uses two stacks of the same item to show that the lower cell is chosen. Only the local clock is
// moved, which shows that the reuse timer does not depend on the server's.
TEST_F(PlayerAutoHuntTest, BuffItemsAreUsedOnTheirOwnTimers) {
  packet_item item{};
  item.vnum = characters::kHuntBuffItem;
  item.count = 10;
  player_->SetItemData(SItemPos(INVENTORY, 777), item);
  player_->SetItemData(SItemPos(INVENTORY, 900), item);
  StartHunt();  // kinds 0 (70038, every 5 s) and 2 (71016, not carried)
  Frame();
  const net::Bytes sent = stream_->TakeSent();
  // The cell travels as two bytes, low byte first: 777 is 3 * 256 + 9 and gives 9, 3. A cell above
  // 255 is chosen so that losing the high byte would be noticed.
  EXPECT_TRUE(Contains(sent, {HEADER_CG_ITEM_USE, INVENTORY, 777 & 0xFF, 777 >> 8})) << "the first cell";
  EXPECT_FALSE(Contains(sent, {HEADER_CG_ITEM_USE, INVENTORY, 900 & 0xFF, 900 >> 8}));
  Frames(3);
  EXPECT_FALSE(Contains(stream_->TakeSent(), {HEADER_CG_ITEM_USE, INVENTORY, 777 & 0xFF, 777 >> 8}))
      << "not again within 5 s";
  // The local clock past 2038: the next use is 5 s on, not a wrapped time already passed.
  g_huntLocalSeconds += 4;
  Frames(2);
  EXPECT_FALSE(Contains(stream_->TakeSent(), {HEADER_CG_ITEM_USE, INVENTORY, 777 & 0xFF, 777 >> 8})) << "4 s on";
  // Together with the 4 s above this makes exactly 5 s, the first moment at which the item may be
  // used again.
  g_huntLocalSeconds += 1;
  Frame();
  EXPECT_TRUE(Contains(stream_->TakeSent(), {HEADER_CG_ITEM_USE, INVENTORY, 777 & 0xFF, 777 >> 8})) << "5 s on";
  Frames(2);
  EXPECT_FALSE(Contains(stream_->TakeSent(), {HEADER_CG_ITEM_USE, INVENTORY, 777 & 0xFF, 777 >> 8}));
}

// A cast is recognised by its slot cooling down after a single Frame. Slot 3 holds the toggle and
// slot 4 the strike, in the order the command lists them.
TEST_F(PlayerAutoHuntTest, SkillsGoInOrderWithin250Or2500AndAToggleThatIsOnIsLeftAlone) {
  constexpr DWORD kToggleSlot = 3, kStrikeSlot = 4;
  HuntSkills registry;
  registry.skills[40].Standing();
  registry.skills[40].toggle = true;
  // Health, spell points, casting speed and the arrows are supplied in plenty, so that whether a
  // skill is cast depends only on the toggle's state, the distance, the bow flag and the range.
  player_->SetStatus(CPythonPlayer::POINT_HP, 1000);
  player_->SetStatus(CPythonPlayer::POINT_SP, 1000);
  player_->SetStatus(CPythonPlayer::POINT_CASTING_SPEED, 100);
  packet_item arrows{};
  arrows.vnum = characters::kArrow;
  arrows.count = 50;
  player_->SetItemData(SItemPos(INVENTORY, CPythonPlayer::ARROW_SLOT), arrows);

  struct Case {
    const char* what;
    bool toggleOn;
    float victimAway;
    bool bow;
    DWORD range;
    bool toggleCast, strikeCast;
  };
  // In the first row the strike is also within reach at 200, yet only the toggle is cast: one
  // frame starts one skill. Without a range of its own, a skill reaches 250, or 2500 with a bow,
  // so 400 is too far in the third row and near enough in the fourth. A range of its own, 300 in
  // the last row, replaces the default.
  const Case cases[] = {
      {"the toggle first", false, 200.0f, false, 0, true, false},
      {"a toggle that is on is passed over", true, 200.0f, false, 0, false, true},
      {"beyond 250 without a range", true, 400.0f, false, 0, false, false},
      {"a bow skill reaches 2500 without a range", true, 400.0f, true, 0, false, true},
      {"beyond its own range", true, 400.0f, false, 300, false, false},
  };
  DWORD vid = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registry.skills[41].needBow = c.bow;
    registry.skills[41].targetRange = c.range;
    // Skills are cleared and learned again for each row, so that neither a cool time nor an active
    // toggle carries over from the row before.
    player_->NEW_ClearSkillData(true);
    player_->SetSkill(kToggleSlot, 40);
    player_->SetSkillLevel(kToggleSlot, 1);
    player_->SetSkill(kStrikeSlot, 41);
    player_->SetSkillLevel(kStrikeSlot, 1);
    if (c.toggleOn) player_->__ActivateSkillSlot(kToggleSlot);
    // Each row gets a victim with a new VID, so nothing remembered about the last one can apply to
    // it.
    CInstanceBase* victim = Monster(++vid, kHomeX - c.victimAway, kHomeY);
    ASSERT_NE(victim, nullptr);
    Frames(2);
    StartHunt("auto_hunt start empty 3?4 x 1 0");
    // The skills come before the search: the victim is set by hand.
    player_->SetTarget(vid, 1, true);
    ASSERT_EQ(player_->GetTargetVID(), vid);
    Frame();
    EXPECT_EQ(player_->IsSkillCoolTime(kToggleSlot), c.toggleCast);
    EXPECT_EQ(player_->IsSkillCoolTime(kStrikeSlot), c.strikeCast);

    stream_->ServerCommand("auto_hunt end");
    // A cast or attack may still be playing; it has to finish before the victim is deleted and the
    // character is put back home. The 400 frames only bound the wait.
    for (int i = 0; i < 400 && (main_->IsUsingSkill() || main_->IsAttacking()); ++i) Frame();
    manager_->DeleteInstance(vid);
    main_->NEW_Stop();
    main_->NEW_SetPixelPosition(D3DXVECTOR3(kHomeX, kHomeY, kHuntGround));
    world_->Advance(3000);  // past the target lock
    Frames(2);
  }
}

// ---- the stone queue

TEST_F(PlayerAutoHuntTest, TheStoneQueueHoldsThreeOrSixWithTheFarmAffect) {
  for (DWORD vid = 400; vid < 407; ++vid)
    ASSERT_NE(Stone(vid, kHomeX - 400.0f * static_cast<float>(vid - 399), kHomeY + 600.0f), nullptr);
  const std::string added = "1|[Fila de Ravoks] Alvo adicionado na fila.|0|0|";
  const std::string full = "1|[Fila de Ravoks] Limite de Alvos atingido.|0|0|";
  const std::string removed = "1|[Fila de Ravoks] Alvo removido da fila.|0|0|";

  // Adding reports success by its return value and by a chat line. The fourth stone meets the
  // normal limit of 3: it returns false, writes the limit message and leaves the queue as it was.
  for (DWORD vid = 400; vid < 403; ++vid) EXPECT_TRUE(player_->AutoFarmQuqueSet(true, vid));
  EXPECT_FALSE(player_->AutoFarmQuqueSet(true, 403));
  EXPECT_EQ(chat_->TakeLines(), (std::vector<std::string>{added, added, added, full}));
  EXPECT_EQ(player_->GetAutoFarmQueue(), (std::vector<DWORD>{400, 401, 402}));

  // A queued stone added again leaves the queue.
  EXPECT_FALSE(player_->AutoFarmQuqueSet(true, 401));
  EXPECT_EQ(chat_->TakeLines(), (std::vector<std::string>{removed}));
  EXPECT_EQ(player_->GetAutoFarmQueue(), (std::vector<DWORD>{400, 402}));

  // The farm's affect through the connection raises the limit to 6, its removal lowers it again.
  stream_->Feed(net::packet::AffectAdd(CPythonPlayer::AFFECT_AUTO_RAVOK_FARM, 0, 1, 0, 600, 0));
  stream_->OnProcess();
  EXPECT_EQ(player_->GetAutoFarmLimit(), 6);
  // The queue holds 400 and 402, so four more fill it to 6 and stone 406 is refused.
  for (DWORD vid : {401u, 403u, 404u, 405u}) EXPECT_TRUE(player_->AutoFarmQuqueSet(true, vid)) << vid;
  EXPECT_FALSE(player_->AutoFarmQuqueSet(true, 406));
  EXPECT_EQ(player_->GetAutoFarmQueue().size(), 6u);
  stream_->Feed(net::packet::AffectRemove(CPythonPlayer::AFFECT_AUTO_RAVOK_FARM, 0));
  stream_->OnProcess();
  EXPECT_EQ(player_->GetAutoFarmLimit(), 3);
  chat_->TakeLines();

  player_->NerimAutoFarmClear();
  EXPECT_TRUE(player_->GetAutoFarmQueue().empty());
  EXPECT_EQ(player_->GetAutoFarmTarget(), 0u);
}

// The call returns how many stones it added. By distance they are 413 at 300, 411 at 500, 412 at
// 700 and 410 at 900; the limit of 3 leaves out 410 although it is in range. The head of the queue
// becomes the farm's target.
TEST_F(PlayerAutoHuntTest, NearbyStonesJoinNearestFirstWhileThereIsRoom) {
  ASSERT_NE(Stone(410, kHomeX - 900.0f, kHomeY), nullptr);
  ASSERT_NE(Stone(411, kHomeX - 500.0f, kHomeY), nullptr);
  ASSERT_NE(Stone(412, kHomeX, kHomeY + 700.0f), nullptr);
  ASSERT_NE(Stone(413, kHomeX, kHomeY + 300.0f), nullptr);
  ASSERT_NE(Stone(414, kHomeX - 3000.0f, kHomeY), nullptr);   // out of range
  ASSERT_NE(Monster(415, kHomeX - 100.0f, kHomeY), nullptr);  // no stone
  Frames(2);
  EXPECT_EQ(player_->NerimAutoFarmAddNearby(2000.0f), 3);
  EXPECT_EQ(player_->GetAutoFarmQueue(), (std::vector<DWORD>{413, 411, 412}));
  EXPECT_EQ(player_->GetAutoFarmTarget(), 413u);
  EXPECT_EQ(player_->NerimAutoFarmAddNearby(2000.0f), 0) << "the queue is full";
}

// No hunt is started here: the stone queue drives the targeting in Frame by itself.
TEST_F(PlayerAutoHuntTest, TheQueueTakesItsHeadAndDropsAStoneThatIsGone) {
  CInstanceBase* stone = Stone(420, kHomeX - 400.0f, kHomeY);
  ASSERT_NE(stone, nullptr);
  ASSERT_NE(Stone(421, kHomeX - 800.0f, kHomeY), nullptr);
  Frames(2);
  ASSERT_TRUE(player_->AutoFarmQuqueSet(true, 420));
  ASSERT_TRUE(player_->AutoFarmQuqueSet(true, 421));
  Frame();
  EXPECT_EQ(player_->GetTargetVID(), 420u);

  main_->NEW_Stop();
  // The target is released before the stone is deleted, so the queue has to notice for itself that
  // 420 no longer exists.
  player_->SetTarget(0, 1, false);
  manager_->DeleteInstance(420);
  Frames(2);
  EXPECT_EQ(player_->GetAutoFarmQueue(), (std::vector<DWORD>{421}));
}

TEST_F(PlayerAutoHuntTest, NearbyEnemiesArePlayersThenMonstersNearestFirstAtMostEight) {
  // Five players of another empire, ten monsters, all in range; one far player.
  for (DWORD i = 0; i < 5; ++i) {
    // Player 500 stands farthest east at +500 and 504 nearest at +100, all 900 to the side, so
    // nearest first reverses the order of creation. Players 500 to 502 stand in the wall or at its
    // far edge and are listed all the same: the list does not ask for a free path.
    CInstanceBase::SCreateData data = CharacterWorld::Player(
        500 + i, static_cast<LONG>(kHomeX + 100.0f * (5 - i)), static_cast<LONG>(kHomeY + 900.0f));
    // A different empire makes these players enemies of the main character.
    data.m_dwEmpireID = main_->GetEmpireID() + 1;
    ASSERT_NE(Create(data), nullptr);
  }
  for (DWORD i = 0; i < 10; ++i) ASSERT_NE(Monster(600 + i, kHomeX - 200.0f - 50.0f * i, kHomeY), nullptr);
  Frames(2);

  // The monsters stand 200 to 650 away and are all nearer than the players, who are more than 900
  // away, yet the players come first. Five players leave three of the eight places, which go to
  // 600, 601 and 602.
  const std::vector<DWORD> enemies = player_->NerimNearbyEnemies(3000.0f);
  ASSERT_EQ(enemies.size(), 8u);
  EXPECT_EQ(enemies, (std::vector<DWORD>{504, 503, 502, 501, 500, 600, 601, 602}));
  // The nearest candidate is a monster 200 away, so a range of 100 gives an empty list.
  EXPECT_EQ(player_->NerimNearbyEnemies(100.0f), std::vector<DWORD>{});
}

}  // namespace player_auto_hunt_test
}  // namespace nerim::test::player
