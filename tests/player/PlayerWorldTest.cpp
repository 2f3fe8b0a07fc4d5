// The player with real characters on the characters' test world: targeting with its locks on the
// game clock, the main character's event handler and its bow handler reading the requests the
// connection queued (header first), and the quick-slot requests with their ranges.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PlayerScripts.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "Timer.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::player {
namespace {

using characters::CharacterWorld;

constexpr DWORD kMainVID = 100;

class PlayerWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    options.playerDouble = false;
    world_ = std::make_unique<CharacterWorld>(options);
    stream_ = std::make_unique<net::FedGameStream>();
    player_ = std::make_unique<CPythonPlayer>();
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    main_ = world_->Create(CharacterWorld::Player(kMainVID, 1000, 1000));
    ASSERT_NE(main_, nullptr);
    world_->manager().mainVID = kMainVID;
    player_->SetMainCharacterIndex(kMainVID);
    for (DWORD vid : {200u, 201u, 202u}) ASSERT_NE(world_->Create(CharacterWorld::Monster(vid, 101, 1200, 1000)), nullptr);
    world_->Advance(5000);
    stream_->DropSent();
    TakeWindowCalls();
  }
  void TearDown() override {
    player_.reset();
    Py_XDECREF(window_);
    stream_.reset();
    world_.reset();
    TakeWindowCalls();
  }

  net::Bytes Sent() { return stream_->TakeSent(); }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<CPythonPlayer> player_;
  PyObject* window_ = nullptr;
  CInstanceBase* main_ = nullptr;
};

TEST_F(PlayerWorldTest, TargetChangesKeepTheirLocks) {
  struct Step {
    const char* what;
    uint32_t advance;
    DWORD vid;
    int force;
    DWORD expectedTarget;
    bool request;
  } steps[] = {
      {"a first target", 0, 200, 0, 200, true},
      {"a change within 1000 ms", 400, 201, 0, 200, false},
      {"the same target again: its lock grows, no request", 400, 200, 0, 200, false},
      {"a change 900 ms after that", 900, 201, 0, 200, false},
      {"past the lock", 200, 201, 0, 201, true},
      {"forced", 10, 202, 1, 202, true},
      {"1500 ms into the forced lock", 1500, 200, 0, 202, false},
      {"past the forced lock", 600, 200, 0, 200, true},
      {"cleared with force", 0, 0, 1, 0, true},
  };
  for (const Step& s : steps) {
    world_->Advance(s.advance);
    player_->SetTarget(s.vid, s.force, false);
    EXPECT_EQ(player_->GetTargetVID(), s.expectedTarget) << s.what;
    const net::Bytes sent = Sent();
    EXPECT_EQ(!sent.empty(), s.request) << s.what;
    if (s.request && !sent.empty()) {
      EXPECT_EQ(sent[0], HEADER_CG_TARGET) << s.what;
      ASSERT_GE(sent.size(), 5u);
      EXPECT_EQ(sent[1] | sent[2] << 8 | sent[3] << 16 | sent[4] << 24, static_cast<int>(s.expectedTarget)) << s.what;
    }
  }
  // A character that left: the target becomes none, with its request.
  world_->Advance(3000);
  player_->SetTarget(999, 0, false);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  // A target that dies is dropped.
  world_->Advance(3000);
  player_->SetTarget(200, 0, false);
  Sent();
  player_->NotifyCharacterDead(200);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
}

TEST_F(PlayerWorldTest, AnUntargetableCharacterNeedsForceAndUpdatesReachTheBoard) {
  world_->manager().instances[201]->Die();  // the dead cannot be picked, so not targeted
  player_->SetTarget(201, 1, false);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  EXPECT_EQ(Sent(), (net::Bytes{HEADER_CG_TARGET, 0, 0, 0, 0}));
  player_->SetTarget(201, 1, true);
  EXPECT_EQ(player_->GetTargetVID(), 201u);
  EXPECT_EQ(Sent(), (net::Bytes{HEADER_CG_TARGET, 201, 0, 0, 0}));
  TakeWindowCalls();
  // The target that cannot be targeted any more is dropped with its board; another VID's change
  // is not the player's business.
  player_->NotifyCharacterUpdate(200);
  player_->NotifyCharacterUpdate(201);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.CloseTargetBoard()"}));
  world_->Advance(3000);
  player_->SetTarget(200, 1, false);
  player_->NotifyCharacterUpdate(200);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.RefreshTargetBoardByVID(200)"}));
}

TEST_F(PlayerWorldTest, TargetingInstallsTheBowHandler) {
  player_->SetTarget(201, 1, false);
  Sent();
  CPythonPlayerEventHandler::CNormalBowAttack_FlyEventHandler_AutoClear& bow =
      CPythonPlayerEventHandler::GetSingleton().GetNormalBowAttackFlyEventHandler(main_, world_->manager().instances[201]);
  EXPECT_EQ(bow.GetShooterVID(), kMainVID);
  EXPECT_EQ(bow.GetTargetVID(), 201u);
  bow.OnSetFlyTarget();
  bow.OnShoot(0);
  const net::Bytes sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], HEADER_CG_FLY_TARGETING);
  EXPECT_EQ(sent[1] | sent[2] << 8, 201);
  // The shoot request follows the fly-targeting one.
  bool shoot = false;
  for (size_t i = 1; i < sent.size(); ++i) shoot = shoot || (sent[i] == HEADER_CG_SHOOT && i + 2 == sent.size());
  EXPECT_TRUE(shoot);
}

TEST_F(PlayerWorldTest, TheEventHandlerThrottlesStateReports) {
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  CActorInstance::IEventHandler::SState state;
  state.kPPosSelf = D3DXVECTOR3(1000.0f, 1000.0f, 0.0f);
  // Away from whatever an earlier test left (every test's clock starts anew, the handler is one
  // for the run): a move sets both windows, which end 200 ms later.
  handler.OnMove(state);
  world_->Advance(1000);
  handler.OnSyncing(state);
  struct Step {
    const char* what;
    uint32_t advance;
    char event;  // W wait, M moving, V move, S stop, A attack, K skill
    float x;
    int expectedFunc;  // -1: nothing sent
  } steps[] = {
      {"a wait 5 units away", 0, 'W', 1005.0f, 0},
      {"a wait 50 ms later", 50, 'W', 1010.0f, -1},
      {"a wait past the window, under a unit away", 60, 'W', 1005.5f, -1},
      {"a wait 100 ms on, moved", 100, 'W', 1020.0f, 0},
      {"moving", 0, 'M', 1020.0f, 1},
      {"moving 100 ms later", 100, 'M', 1020.0f, -1},
      {"a move: always sent", 0, 'V', 1030.0f, 1},
      {"a wait 90 ms after the move", 90, 'W', 1050.0f, -1},
      {"moving 190 ms after the move", 100, 'M', 1050.0f, -1},
      {"moving 210 ms after the move", 20, 'M', 1050.0f, 1},
      {"a stop", 0, 'S', 1050.0f, 0},
      {"an attack with motion 4", 0, 'A', 1050.0f, 3},
      {"a skill with motion 5", 0, 'K', 1050.0f, 0x85},
  };
  for (const Step& s : steps) {
    // The connection's own filter takes 8 state requests in 500 ms of the system clock: a fresh
    // connection for every step keeps it out of the way.
    stream_.reset();
    stream_ = std::make_unique<net::FedGameStream>();
    world_->Advance(s.advance);
    state.kPPosSelf.x = s.x;
    switch (s.event) {
      case 'W':
        handler.OnWaiting(state);
        break;
      case 'M':
        handler.OnMoving(state);
        break;
      case 'V':
        handler.OnMove(state);
        break;
      case 'S':
        handler.OnStop(state);
        break;
      case 'A':
        handler.OnAttack(state, 4);
        break;
      default:
        handler.OnUseSkill(state, 5, 2);
        break;
    }
    const net::Bytes sent = Sent();
    if (s.expectedFunc < 0) {
      EXPECT_TRUE(sent.empty()) << s.what;
      continue;
    }
    ASSERT_GE(sent.size(), 3u) << s.what;
    EXPECT_EQ(sent[0], HEADER_CG_CHARACTER_MOVE) << s.what;
    EXPECT_EQ(sent[1], s.expectedFunc) << s.what;
  }
}

TEST_F(PlayerWorldTest, ThrottlesHoldAcrossTheClockWrapping) {
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  CActorInstance::IEventHandler::SState state;
  state.kPPosSelf = D3DXVECTOR3(1000.0f, 1000.0f, 0.0f);
  // 50 ms before the engine clock wraps: the move's windows end past the wrap.
  world_->Advance(0xFFFFFFFFu - 49u - ELTimer_GetMSec());
  ASSERT_EQ(ELTimer_GetMSec(), 0xFFFFFFFFu - 49u);
  handler.OnMove(state);
  handler.OnSyncing(state);  // the last reported place, whatever an earlier test left
  Sent();
  struct Step {
    uint32_t advance;
    bool sent;
  } steps[] = {{10, false}, {80, false}, {20, true}};  // 10, 90 and 110 ms after the move
  for (const Step& s : steps) {
    world_->Advance(s.advance);
    state.kPPosSelf.x += 10.0f;
    handler.OnWaiting(state);
    EXPECT_EQ(!Sent().empty(), s.sent) << ELTimer_GetMSec();
  }
}

TEST_F(PlayerWorldTest, AHitWithoutSendFlagTargetsButSendsNoAttack) {
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  handler.OnHit(0, world_->manager().instances[202]->GetGraphicThingInstanceRef(), FALSE);
  EXPECT_EQ(player_->GetTargetVID(), 202u);
  net::Bytes sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], HEADER_CG_TARGET);
  EXPECT_EQ(sent.size(), 5u) << "the target request only";
  world_->Advance(3000);
  handler.OnHit(7, world_->manager().instances[201]->GetGraphicThingInstanceRef(), TRUE);
  sent = Sent();
  ASSERT_GT(sent.size(), 5u);
  EXPECT_EQ(sent[5], HEADER_CG_ATTACK) << "the attack request follows the target request";
  EXPECT_EQ(handler.GetVictimCount(), 0u) << "a victim standing still is not pushed";
}

TEST_F(PlayerWorldTest, PushedVictimsAreSyncedOnceAFrameInBoundedRequests) {
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  handler.FlushVictimList();
  auto hit = [&](DWORD vid) {
    CActorInstance& victim = world_->manager().instances[vid]->GetGraphicThingInstanceRef();
    victim.SetBlendingPosition(D3DXVECTOR3(30.0f, 0.0f, 0.0f), 1.0f);
    ASSERT_TRUE(victim.IsPushing());
    handler.OnHit(0, victim, FALSE);
  };
  auto vidAt = [](const net::Bytes& bytes, size_t offset) {
    return static_cast<DWORD>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | bytes[offset + 3] << 24);
  };
  for (DWORD vid : {200u, 201u, 202u}) hit(vid);
  EXPECT_EQ(handler.GetVictimCount(), 3u);
  Sent();
  player_->Update();
  net::Bytes sent = Sent();
  ASSERT_EQ(sent.size(), 39u) << "one request: the head and three elements";
  EXPECT_EQ(sent[0], 8);
  EXPECT_EQ(sent[1] | sent[2] << 8, 39);
  EXPECT_EQ(vidAt(sent, 3), 200u);
  EXPECT_EQ(vidAt(sent, 15), 201u);
  EXPECT_EQ(vidAt(sent, 27), 202u);
  EXPECT_EQ(handler.GetVictimCount(), 0u);
  player_->Update();
  EXPECT_TRUE(Sent().empty()) << "nothing left for the next frame";

  // More victims than one 16-bit length counts: two requests, the second when the buffer has room.
  for (int i = 0; i < 5462; ++i) hit(202);
  Sent();
  player_->Update();
  sent = Sent();
  ASSERT_EQ(sent.size(), 65535u);
  EXPECT_EQ(sent[1] | sent[2] << 8, 65535);
  EXPECT_EQ(handler.GetVictimCount(), 1u);
  player_->Update();
  sent = Sent();
  ASSERT_EQ(sent.size(), 15u);
  EXPECT_EQ(sent[1] | sent[2] << 8, 15);
  EXPECT_EQ(vidAt(sent, 3), 202u);
}

TEST_F(PlayerWorldTest, QuickSlotRequestsKeepTheirRanges) {
  struct Case {
    const char* what;
    DWORD index, type, position;
    bool sent;
  } cases[] = {
      {"an item in cell 255", 0, 1, 255, false},
      {"a skill in slot 255", 0, 2, 255, true},
      {"an emotion in slot 31", 31, 3, 0, true},
      {"index 32", 32, 2, 1, false},
      {"type 0", 0, 0, 1, false},
      {"type 4", 0, 4, 1, false},
      {"position 256", 0, 2, 256, false},
  };
  for (const Case& c : cases) {
    player_->RequestAddGlobalQuickSlot(c.index, c.type, c.position);
    const net::Bytes sent = Sent();
    if (!c.sent) {
      EXPECT_TRUE(sent.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(sent, (net::Bytes{HEADER_CG_QUICKSLOT_ADD, static_cast<uint8_t>(c.index), static_cast<uint8_t>(c.type),
                                static_cast<uint8_t>(c.position)}))
        << c.what;
  }
  // The first empty slot of the page; a full page sends nothing.
  player_->SetQuickPage(1);
  player_->AddQuickSlot(8, 1, 4);
  player_->RequestAddToEmptyLocalQuickSlot(1, 9);
  EXPECT_EQ(Sent(), (net::Bytes{HEADER_CG_QUICKSLOT_ADD, 9, 1, 9}));
  for (int i = 8; i < 16; ++i) player_->AddQuickSlot(i, 1, 4);
  player_->RequestAddToEmptyLocalQuickSlot(1, 9);
  EXPECT_TRUE(Sent().empty());
  // Deleting by value: one request for every slot that holds the pair.
  player_->RemoveQuickSlotByValue(1, 4);
  const net::Bytes deletes = Sent();
  ASSERT_EQ(deletes.size(), 16u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(deletes[2 * i], HEADER_CG_QUICKSLOT_DEL);
    EXPECT_EQ(deletes[2 * i + 1], 8 + i);
  }
}

}  // namespace
}  // namespace nerim::test::player
