// A session of the game connection against a fake game server of our own on 127.0.0.1, with the
// real player, a real character manager and the registry of announced actors on the characters'
// test world: the server's records of the Game phase fill the player (points, items, quick slots,
// skill levels, affects, party, calendar, server-placed effects, the dungeon compass, stamina) and
// the player's requests arrive at the server byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AbstractMiniMap.h"
#include "AbstractSkill.h"
#include "EffectManager.h"
#include "FakePeer.h"
#include "InstanceBase.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetPackets.h"
#include "NetworkActorManager.h"
#include "PlayerScripts.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "characters/CharacterWorld.h"
#include "characters/SkillDoubles.h"
#include "TraceCount.h"

namespace nerim::test::player {
namespace {

using characters::CharacterWorld;
using net::Bytes;
using net::FakePeer;
using net::Writer;
using SessionCalls = std::vector<std::string>;
namespace packet = net::packet;

constexpr DWORD kSessionMainVID = 100;
constexpr DWORD kSessionMonsterVID = 200;
constexpr DWORD kSessionFriendVID = 300;

// The guild area the minimap puts at a point: the test moves it.
class SessionMiniMap : public net::RecordingMiniMap {
 public:
  int area = -1;
  DWORD GetGuildAreaID(DWORD, DWORD) override { return static_cast<DWORD>(area); }
};


net::ActorRecord SessionActor(DWORD vid, uint8_t type, uint32_t race, int32_t x, int32_t y,
                              const std::string& name) {
  net::ActorRecord actor;
  actor.vid = vid;
  actor.type = type;
  actor.race = race;
  actor.x = x;
  actor.y = y;
  actor.name = name;
  actor.movingSpeed = 100;
  actor.attackSpeed = 100;
  actor.empire = 1;
  actor.level = 10;
  return actor;
}

class PlayerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    options.playerDouble = false;
    world_ = std::make_unique<CharacterWorld>(options);
    // The compass and the ground effects of the server play the fixture's first effect.
    const std::vector<uint8_t>& effect =
        characters::GetCharacterFiles().files.at(characters::EffectFileName(0));
    world_->Write("d:/tolv work/effect/etc/compass/appear_middle.mse", effect);
    world_->Write("d:/tolv work/effect/monster2/whitedragon_ground_ice.mse", effect);
    manager_ = std::make_unique<CPythonCharacterManager>();
    actors_ = std::make_unique<CNetworkActorManager>();
    stream_ = std::make_unique<CPythonNetworkStream>();
    player_ = std::make_unique<CPythonPlayer>();
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->SetNetworkActorManager(actors_.get());

    stream_->ConnectLoginServer(FakePeer::host(), static_cast<unsigned>(server_.port()));
    ASSERT_TRUE(
        net::Pump([&] { stream_->Process(); }, [&] { return stream_->IsOnline() && server_.TryAccept(); }));
    // Loading: the main character announced; then the game.
    ASSERT_TRUE(EnterPhase(4, "Loading"));
    net::MainCharacterRecord main;
    main.vid = kSessionMainVID;
    main.name = "hero";
    main.x = 1000;
    main.y = 1000;
    ASSERT_TRUE(Deliver(packet::MainCharacter(15, main)));
    ASSERT_TRUE(EnterPhase(5, "Game"));
    ASSERT_TRUE(Deliver(packet::CharacterAdd2(
        SessionActor(kSessionMainVID, CActorInstance::TYPE_PC, 0, 1000, 1000, "hero"))));
    ASSERT_TRUE(Deliver(packet::CharacterAdd2(
        SessionActor(kSessionMonsterVID, CActorInstance::TYPE_ENEMY, 101, 1200, 1000, "monster"))));
    ASSERT_TRUE(Deliver(packet::CharacterAdd2(
        SessionActor(kSessionFriendVID, CActorInstance::TYPE_PC, 0, 1100, 1200, "friend"))));
    main_ = player_->NEW_GetMainActorPtr();
    ASSERT_NE(main_, nullptr);
    ASSERT_NE(player_->NEW_FindActorPtr(kSessionFriendVID), nullptr);
    Frames(3);
    Received();
    TakeWindowCalls();
  }
  void TearDown() override {
    stream_->SetNetworkActorManager(nullptr);
    stream_.reset();
    actors_.reset();
    player_.reset();
    manager_.reset();
    Py_XDECREF(window_);
    world_.reset();
    TakeWindowCalls();
  }

  // One frame of the application's: the clock's step, the connection, the characters, the player.
  void Frame(uint32_t ms = 17) {
    world_->Advance(ms);
    stream_->Process();
    manager_->Update();
    manager_->Deform();
    player_->Update();
  }
  void Frames(int count, uint32_t ms = 17) {
    for (int i = 0; i < count; ++i) Frame(ms);
  }
  bool EnterPhase(uint8_t phase, const char* name) {
    return server_.Send(packet::Phase(phase)) &&
           net::Pump([&] { stream_->Process(); }, [&] { return stream_->GetPhase() == name; });
  }
  // The records and a ping behind them: frames run until the ping's answer is back, then the
  // refreshes the records raised are served.
  bool Deliver(const Bytes& records) {
    Bytes bytes = records;
    const Bytes ping = packet::Ping();
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    if (!server_.Send(bytes)) return false;
    const bool answered = net::Pump(
        [&] {
          Frame();
          server_.Poll();
        },
        [&] {
          const Bytes received = server_.received();
          return !received.empty() && received.back() == 254;
        });
    Frames(2, CPythonNetworkStream::kRefreshIntervalMs);
    return answered;
  }
  // What the server received since the last call.
  Bytes Received() {
    server_.Poll();
    Bytes out;
    server_.Take(server_.Available(), &out);
    return out;
  }
  // The requests since the last call once at least count bytes came (frames run meanwhile).
  Bytes Requests(size_t count) {
    net::Pump(
        [&] {
          Frame();
          server_.Poll();
        },
        [&] { return server_.Available() >= count; });
    return Received();
  }
  static bool Has(const SessionCalls& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  FakePeer server_;
  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
  std::unique_ptr<CNetworkActorManager> actors_;
  std::unique_ptr<CPythonNetworkStream> stream_;
  std::unique_ptr<CPythonPlayer> player_;
  PyObject* window_ = nullptr;
  CInstanceBase* main_ = nullptr;
};

TEST_F(PlayerSessionTest, GameRecordsFillThePlayer) {
  SessionMiniMap minimap;
  // Only skill 3 and its toggle flag matter: the skill affect 14 shows.
  characters::SkillRegistryDouble<> skills;
  skills.skills[3].toggle = true;
  player_->SetSkill(5, 40);
  player_->SetSkill(6, 41);
  player_->SetSkill(7, 3);
  const SItemPos weapon(INVENTORY, 229);

  net::ItemRecord sword;
  sword.cell = 229;
  sword.vnum = characters::kSword;
  net::ItemRecord counted = sword;
  counted.count = 5;
  net::ItemRecord socketed = counted;
  socketed.sockets[0] = 28030;

  Bytes levels(1 + 255 * 6, 0);
  levels[0] = 76;
  levels[1 + 40 * 6] = 2;  // grade 2, total 35: level 6 of the grade
  levels[2 + 40 * 6] = 35;
  levels[1 + 41 * 6] = 3;  // total 41: past the table's top
  levels[2 + 41 * 6] = 41;

  net::ActorRecord affected = SessionActor(kSessionMainVID, CActorInstance::TYPE_PC, 0, 1000, 1000, "hero");
  affected.affectLow = 1u << 14;
  net::ActorRecord unaffected = affected;
  unaffected.affectLow = 0;

  net::CalendarEvent hunt;
  hunt.id = 9;
  hunt.name = "Hunt";
  hunt.text = "Double drops";
  hunt.start = 900;
  hunt.end = 5000;

  struct Step {
    const char* what;
    Bytes records;
    std::function<void()> check;
    SessionCalls calls = {};  // among the game window's calls
    const char* logged = "";  // in the log lines
  };
  const Step steps[] = {
      {"level 57 reaches the main character and its tag",
       packet::PointChange(kSessionMainVID, 1, 0, 57),
       [&] {
         EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_LEVEL), 57);
         EXPECT_EQ(main_->GetLevel(), 57u);
         EXPECT_EQ(world_->tails().tags[kSessionMainVID].level, "Lv 57");
       },
       {"game.RefreshStatus()"}},
      {"a sword in the weapon cell",
       packet::ItemSet2(sword, 21),
       [&] {
         EXPECT_EQ(player_->GetItemIndex(weapon), characters::kSword);
         EXPECT_EQ(player_->GetItemIndex(SItemPos(EQUIPMENT, 229)), characters::kSword);
       },
       {"game.RefreshInventory()"}},
      {"counted",
       packet::ItemUpdate(counted),
       [&] { EXPECT_EQ(player_->GetItemCount(weapon), 5u); },
       {"game.RefreshInventory()"}},
      {"socketed",
       packet::ItemUpdate(socketed),
       [&] { EXPECT_EQ(player_->GetItemRavokSocket(weapon, 0), 28030u); },
       {"game.RefreshInventory()"}},
      {"a quick slot", packet::Fixed(28, {3, 2, 5}),
       [&] {
         DWORD type = 0, position = 0;
         player_->GetGlobalQuickSlotData(3, &type, &position);
         EXPECT_EQ(type, 2u);
         EXPECT_EQ(position, 5u);
       }},
      {"quick slots swapped", packet::Fixed(30, {3, 9}),
       [&] {
         DWORD type = 0, position = 0;
         player_->GetGlobalQuickSlotData(9, &type, &position);
         EXPECT_EQ(position, 5u);
         player_->GetGlobalQuickSlotData(3, &type, &position);
         EXPECT_EQ(type, 0u);
       }},
      {"a quick slot deleted", packet::Fixed(29, {9}),
       [&] {
         DWORD type = 1, position = 1;
         player_->GetGlobalQuickSlotData(9, &type, &position);
         EXPECT_EQ(type, 0u);
       }},
      {"skill levels with grades",
       levels,
       [&] {
         EXPECT_EQ(player_->GetSkillGrade(5), 2);
         EXPECT_EQ(player_->GetSkillLevel(5), 6);
         EXPECT_GT(player_->GetSkillCurrentEfficientPercentage(5), 0.0f);
         EXPECT_EQ(player_->GetSkillCurrentEfficientPercentage(6), 0.0f);
         EXPECT_EQ(player_->GetSkillNextEfficientPercentage(6), 0.0f);
       },
       {"game.RefreshSkill()"},
       "CPythonPlayer::SetSkillLevel(SlotIndex=6, SkillLevel=41)"},
      {"an affect that shows a toggle skill",
       packet::CharacterUpdate(affected),
       [&] { EXPECT_TRUE(player_->IsSkillActive(7)); },
       {"game.SetAffect(14)", "game.ActivateSkillSlot(7)"}},
      {"the affect gone",
       packet::CharacterUpdate(unaffected),
       [&] { EXPECT_FALSE(player_->IsSkillActive(7)); },
       {"game.ResetAffect(14)", "game.DeactivateSkillSlot(7)"}},
      {"an affect record", packet::AffectAdd(210, 0, 7, 0, 60, 0),
       [&] { EXPECT_EQ(player_->GetAffectDuration(210), 60u); }},
      {"the affect record removed", packet::AffectRemove(210, 0),
       [&] { EXPECT_TRUE(player_->GetAffects().empty()); }},
      {"a party member", Writer().U8(78).U32(77).Text("friend", 25).bytes,
       [&] { EXPECT_EQ(player_->GetPartyMemberCount(), 1u); }},
      {"linked to its character", Writer().U8(91).U32(77).U32(kSessionFriendVID).bytes,
       [&] {
         DWORD vid = 0;
         EXPECT_TRUE(player_->PartyMemberPIDToVID(77, &vid));
         EXPECT_EQ(vid, kSessionFriendVID);
         EXPECT_TRUE(player_->IsPartyMemberByVID(kSessionFriendVID));
       }},
      {"unlinked", Writer().U8(92).U32(77).U32(kSessionFriendVID).bytes,
       [&] { EXPECT_FALSE(player_->IsPartyMemberByVID(kSessionFriendVID)); }},
      {"calendar days", packet::Calendar(1000, {{3, {hunt}}, {4, {}}}),
       [&] {
         ASSERT_EQ(player_->GetCalendar().count(3), 1u);
         EXPECT_EQ(player_->GetCalendar().count(4), 0u);
         EXPECT_STREQ(player_->GetCalendar().at(3)[0].text, "Double drops");
       }},
      {"a ground effect", packet::Chat(5, 0, "ZididoroEffectAdd 1 0 2 10 20 0 0 0"),
       [&] {
         const SZididoroEffect* effect = player_->GetZididoroEffect(1);
         ASSERT_NE(effect, nullptr);
         EXPECT_FLOAT_EQ(effect->fX, 1000.0f);
         EXPECT_FLOAT_EQ(effect->fY, 2000.0f);
         EXPECT_NE(effect->dwEffectInstance, 0u);
         EXPECT_TRUE(world_->effects().SelectEffectInstance(effect->dwEffectInstance));
       }},
      {"a ground effect of kind 9 has no file", packet::Chat(5, 0, "ZididoroEffectAdd 2 0 9 10 20 0 0 0"),
       [&] { EXPECT_EQ(player_->GetZididoroEffect(2), nullptr); }},
      {"an effect on a character", packet::Chat(5, 0, "ZididoroEffectAdd 3 300 2 0 0 0 0 0"),
       [&] {
         const SZididoroEffect* effect = player_->GetZididoroEffect(3);
         ASSERT_NE(effect, nullptr);
         EXPECT_EQ(effect->dwTargetVID, kSessionFriendVID);
       }},
      {"the ground effect removed", packet::Chat(5, 0, "ZididoroEffectRemove 1"),
       [&] {
         EXPECT_EQ(player_->GetZididoroEffect(1), nullptr);
         EXPECT_NE(player_->GetZididoroEffect(3), nullptr);
       }},
  };
  for (const Step& s : steps) {
    TakeWindowCalls();
    testing::internal::CaptureStderr();
    const bool delivered = Deliver(s.records);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(delivered) << s.what;
    EXPECT_NE(log.find(s.logged), std::string::npos) << s.what;
    s.check();
    const SessionCalls calls = TakeWindowCalls();
    for (const std::string& call : s.calls) EXPECT_TRUE(Has(calls, call)) << s.what << ": " << call;
  }
}

// The server-placed effects are held to their bound, found by id in arrival order: past the bound a
// new one places nothing and attaches nothing, traced once until every one is removed; a held one
// stays as it is.
TEST_F(PlayerSessionTest, ServerPlacedEffectsAreBoundedAndFoundByTheirId) {
  constexpr DWORD kMax = CPythonPlayer::kMaxZididoroEffects;
  constexpr DWORD kAbsentVID = 999;  // no character: the record is kept, nothing attached
  const auto refusals = nerim::test::TracedRefusals;
  CEffectManager& effects = world_->effects();
  CInstanceBase* other = player_->NEW_FindActorPtr(kSessionFriendVID);
  ASSERT_NE(other, nullptr);
  const size_t before = effects.GetInstanceCount();
  // An effect of kind 2 on the VID's character, or on the ground at (10, 20) for VID 0.
  const auto add = [&](DWORD id, DWORD vid) { player_->AddZididoroEffect(id, vid, 2, 10, 20, 0, 0, false); };
  const auto fill = [&] {
    for (DWORD id = 1; id < kMax; ++id) add(id, kAbsentVID);
    add(kMax, 0);  // the last on the ground
  };
  EXPECT_EQ(refusals(fill).first, 0u);
  ASSERT_EQ(player_->GetZididoroEffects().size(), kMax);
  const SZididoroEffect* ground = player_->GetZididoroEffect(kMax);
  ASSERT_NE(ground, nullptr);
  const DWORD groundInstance = ground->dwEffectInstance;
  EXPECT_TRUE(effects.SelectEffectInstance(groundInstance));
  EXPECT_EQ(effects.GetInstanceCount(), before + 1);

  // Full: neither a ground effect nor one on a character, by call or by the server's command.
  const auto [count, log] = refusals([&] {
    add(kMax + 1, 0);
    add(kMax + 2, kSessionFriendVID);
    ASSERT_TRUE(Deliver(packet::Chat(5, 0, "ZididoroEffectAdd 1027 300 2 0 0 0 0 0")));
  });
  EXPECT_EQ(count, 1u) << log;
  EXPECT_NE(log.find("AddZididoroEffect - 1024 held, new ones are refused (first: 1025)"), std::string::npos)
      << log;
  for (const DWORD id : {kMax + 1, kMax + 2, kMax + 3})
    EXPECT_EQ(player_->GetZididoroEffect(id), nullptr) << id;
  EXPECT_EQ(effects.GetInstanceCount(), before + 1);
  EXPECT_TRUE(other->GetZididoroEffects().empty());
  EXPECT_EQ(player_->GetZididoroEffects().size(), kMax);

  // A held id is left as it is, untraced.
  EXPECT_EQ(refusals([&] { add(5, kSessionFriendVID); }).first, 0u);
  EXPECT_EQ(player_->GetZididoroEffect(5)->dwTargetVID, kAbsentVID);

  // One removed makes room for one, attached to its character; the refusal after it is not traced.
  player_->RemoveZididoroEffect(7);
  add(kMax + 2, kSessionFriendVID);
  EXPECT_EQ(other->GetZididoroEffects().count(kMax + 2), 1u);
  EXPECT_EQ(refusals([&] { add(kMax + 3, 0); }).first, 0u);
  EXPECT_EQ(player_->GetZididoroEffect(kMax + 3), nullptr);
  // The records keep their order of arrival, each found by its id.
  std::vector<DWORD> order;
  for (const SZididoroEffect& record : player_->GetZididoroEffects()) {
    order.push_back(record.dwID);
    EXPECT_EQ(player_->GetZididoroEffect(record.dwID), &record) << record.dwID;
  }
  std::vector<DWORD> expected;
  for (DWORD id = 1; id <= kMax + 2; ++id)
    if (id != 7 && id != kMax + 1) expected.push_back(id);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(player_->GetZididoroEffect(7), nullptr);

  // All removed: the ground effect destroyed, the character's detached; a new fill traces again.
  player_->RemoveZididoroEffect(0);
  EXPECT_TRUE(player_->GetZididoroEffects().empty());
  EXPECT_EQ(player_->GetZididoroEffect(5), nullptr);
  EXPECT_FALSE(effects.SelectEffectInstance(groundInstance));
  EXPECT_TRUE(other->GetZididoroEffects().empty());
  fill();
  EXPECT_EQ(refusals([&] { add(kMax + 1, kAbsentVID); }).first, 1u);
  // Removed one by one to the last, the trace comes again too.
  for (DWORD id = 1; id <= kMax; ++id) player_->RemoveZididoroEffect(id);
  EXPECT_TRUE(player_->GetZididoroEffects().empty());
  fill();
  EXPECT_EQ(refusals([&] { add(kMax + 1, kAbsentVID); }).first, 1u);
  player_->RemoveZididoroEffect(0);
}

TEST_F(PlayerSessionTest, TheCompassStaminaAndGuildAreasFollowTheFrames) {
  SessionMiniMap minimap;
  // The compass: an arrow at once toward a place 30000 away, again every 20000 ms, none on arrival.
  CEffectManager& effects = world_->effects();
  const size_t before = effects.GetInstanceCount();
  ASSERT_TRUE(Deliver(Writer().U8(110).U16(20).U8(1).U64(31000).U64(1000).bytes));
  EXPECT_EQ(effects.GetInstanceCount(), before + 1);
  Frames(10, 1000);
  EXPECT_EQ(effects.GetInstanceCount(), before + 1) << "not before 20000 ms";
  Frames(15, 1000);
  EXPECT_GE(effects.GetInstanceCount(), before + 2);
  const size_t shown = effects.GetInstanceCount();
  ASSERT_TRUE(Deliver(Writer().U8(110).U16(20).U8(1).U64(9000).U64(1000).bytes));
  Frames(25, 1000);
  EXPECT_LE(effects.GetInstanceCount(), shown + 1) << "arrived: the compass stops";

  // Stamina drains frame by frame, each frame tells the window; a stop sets the value and ends it.
  TakeWindowCalls();
  ASSERT_TRUE(Deliver(packet::Chat(5, 0, "StartStaminaConsume 10 1000")));
  EXPECT_TRUE(player_->IsConsumingStamina());
  Frames(5, 100);
  EXPECT_LT(player_->GetStatus(CPythonPlayer::POINT_STAMINA), 1000);
  EXPECT_GT(player_->GetStatus(CPythonPlayer::POINT_STAMINA), 900);
  EXPECT_TRUE(Has(TakeWindowCalls(), "game.RefreshStamina()"));
  ASSERT_TRUE(Deliver(packet::Chat(5, 0, "StopStaminaConsume 500")));
  EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_STAMINA), 500);
  TakeWindowCalls();
  Frames(3);
  EXPECT_FALSE(Has(TakeWindowCalls(), "game.RefreshStamina()"));

  // A guild area entered and left, once each.
  minimap.area = 7;
  Frames(3);
  EXPECT_EQ(TakeWindowCalls(), (SessionCalls{"game.BINARY_Guild_EnterGuildArea(7)"}));
  minimap.area = -1;
  Frames(3);
  EXPECT_EQ(TakeWindowCalls(), (SessionCalls{"game.BINARY_Guild_ExitGuildArea(-1)"}));
}

TEST_F(PlayerSessionTest, TheTargetsUpdatesReachItsBoard) {
  player_->SetTarget(kSessionFriendVID, 1, false);
  ASSERT_EQ(player_->GetTargetVID(), kSessionFriendVID);
  TakeWindowCalls();
  ASSERT_TRUE(Deliver(packet::CharacterUpdate(
      SessionActor(kSessionFriendVID, CActorInstance::TYPE_PC, 0, 1100, 1200, "friend"))));
  ASSERT_TRUE(Deliver(packet::CharacterUpdate(
      SessionActor(kSessionMonsterVID, CActorInstance::TYPE_ENEMY, 101, 1200, 1000, "monster"))));
  const SessionCalls calls = TakeWindowCalls();
  EXPECT_TRUE(Has(calls, "game.RefreshTargetBoardByVID(300)"));
  EXPECT_FALSE(Has(calls, "game.RefreshTargetBoardByVID(200)")) << "another character's update";
}

TEST_F(PlayerSessionTest, ThePlayersRequestsReachTheServer) {
  auto le32 = [](DWORD value) {
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // A target, then a quick slot.
  player_->SetTarget(kSessionMonsterVID, 1, false);
  player_->RequestAddGlobalQuickSlot(4, 2, 7);
  EXPECT_EQ(Requests(9), join({{61}, le32(kSessionMonsterVID), {16, 4, 2, 7}}));

  // The main character's state report and three pushed victims synced in one request.
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  CActorInstance::IEventHandler::SState state;
  state.kPPosSelf = D3DXVECTOR3(1000.0f, 1000.0f, 0.0f);
  handler.OnStop(state);
  const Bytes stop = Requests(1);
  ASSERT_FALSE(stop.empty());
  EXPECT_EQ(stop[0], 7);
  EXPECT_EQ(stop[1], 0) << "a wait";

  world_->Advance(3000);
  for (DWORD vid : {kSessionMonsterVID, kSessionFriendVID, kSessionMonsterVID}) {
    CActorInstance& victim = player_->NEW_FindActorPtr(vid)->GetGraphicThingInstanceRef();
    victim.SetBlendingPosition(D3DXVECTOR3(30.0f, 0.0f, 0.0f), 1.0f);
    handler.OnHit(0, victim, FALSE);
  }
  const Bytes sync = Requests(39);
  ASSERT_GE(sync.size(), 39u);
  const Bytes head(sync.end() - 39, sync.end() - 36);
  EXPECT_EQ(head, (Bytes{8, 39, 0})) << "the frame's one sync request ends what was sent";
  const Bytes first(sync.end() - 36, sync.end() - 32);
  EXPECT_EQ(first, le32(kSessionMonsterVID));
}

}  // namespace
}  // namespace nerim::test::player
