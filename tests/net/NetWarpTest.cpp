// The Game phase's entry and the warp against fake game servers stepped from the test's thread:
// a warp to a second server that runs HandShake, Login and Select without any window and loads
// again, warps whose reconnect is refused or never completes, and the map's records, each followed
// by a ping that must be answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetLoadingPackets.h"
#include "NetSession.h"
#include "PythonLoading.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

constexpr uint32_t kNetWarpLoginKey = 0xBEE5;

class NetWarpTest : public NetTest {
 protected:
  // Sends a ping; true when its answer comes back (the connection is framed and up).
  bool PingAnswered(FakePeer& server) {
    Bytes pong;
    return server.Send(packet::Ping()) && Receive(server, 1, &pong) && pong == Bytes{254};
  }

  // The account's second slot lives on second: the first server's login success, then the
  // connect to it for that slot (direct enter), through Loading with a main character into Game.
  void PlayOnSecondSlot(FakePeer& first, FakePeer& second) {
    ASSERT_TRUE(ConnectGame(first));
    ASSERT_TRUE(EnterPhase(first, 1, "HandShake"));
    ASSERT_TRUE(EnterPhase(first, 2, "Login"));
    Bytes bytes;
    ASSERT_TRUE(Receive(first, 49, &bytes));
    for (uint32_t i = 0; i < 4; ++i) {
      SlotRecord slot;
      slot.id = i + 1;
      slot.name = "slot" + std::to_string(i);
      slot.addr = DottedAddress(127, 0, 0, 1);
      slot.port = static_cast<uint16_t>(second.port());
      account_.slots.push_back(slot);
    }
    ASSERT_TRUE(Deliver(first, packet::LoginSuccess(account_)));
    game_->SetLoginKey(kNetWarpLoginKey);
    game_->ConnectGameServer(1);
    ASSERT_TRUE(PollUntil([&] { return game_->IsOnline() && second.TryAccept(); }));
    ASSERT_TRUE(EnterPhase(second, 1, "HandShake"));
    ASSERT_TRUE(EnterPhase(second, 2, "Login"));
    ASSERT_TRUE(Receive(second, 52, &bytes));
    ASSERT_TRUE(Deliver(second, packet::LoginSuccess(account_)));
    ASSERT_TRUE(EnterPhase(second, 3, "Select"));
    ASSERT_TRUE(EnterPhase(second, 4, "Loading"));
    MainCharacterRecord main;
    main.vid = 4242;
    main.name = "slot1";
    ASSERT_TRUE(Deliver(second, packet::MainCharacter(113, main)));
    ASSERT_TRUE(Receive(second, 67, &bytes));
    ASSERT_TRUE(EnterPhase(second, 5, "Game"));
    Poll();
    TakeCalls();
    player_.TakeCalls();
  }

  RecordingPlayer player_;
  // The loading screen the main character packets call (its thread is never started).
  CPythonLoading loading_;
  Account account_;
};

TEST_F(NetWarpTest, AWarpReconnectsToTheNextServerWithTheSameCharacter) {
  FakePeer first;
  FakePeer second;
  FakePeer third;
  PlayOnSecondSlot(first, second);
  ASSERT_EQ(game_->GetSelectedSlot(), 1u);

  ASSERT_TRUE(
      second.Send(packet::Warp(300, 400, DottedAddress(127, 0, 0, 1), static_cast<uint16_t>(third.port()))));
  ASSERT_TRUE(PollUntil([&] { return game_->IsOnline() && third.TryAccept(); }));
  EXPECT_TRUE(second.WaitClosed());
  EXPECT_EQ(TakeCalls(), (Strings{"game.OpenWarpShowerWindow()"}));
  EXPECT_TRUE(game_->__DirectEnterMode_IsSet());

  // HandShake, Login and Select without the login and select windows; then loading again.
  ASSERT_TRUE(EnterPhase(third, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(third, 2, "Login"));
  Bytes bytes;
  ASSERT_TRUE(Receive(third, 52, &bytes));
  EXPECT_EQ(ReadLogin2(bytes).loginKey, kNetWarpLoginKey);
  ASSERT_TRUE(Deliver(third, packet::LoginSuccess(account_)));
  ASSERT_TRUE(EnterPhase(third, 3, "Select"));
  EXPECT_EQ(TakeCalls(), (Strings{"handler.SetLoadingPhase()"}));
  ASSERT_TRUE(EnterPhase(third, 4, "Loading"));
  EXPECT_FALSE(game_->__DirectEnterMode_IsSet());
  EXPECT_EQ(game_->GetSelectedSlot(), 1u);
  EXPECT_EQ(player_.TakeCalls(), (Strings{"Clear()"}));
  EXPECT_TRUE(PingAnswered(third));
}

TEST_F(NetWarpTest, AWarpWhoseReconnectFailsEndsInTheLoginPhase) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case kCases[] = {{"refused", true}, {"never completing", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakePeer first;
    FakePeer second;
    account_.slots.clear();
    PlayOnSecondSlot(first, second);
    const RefusingPort refusing;
    const UnansweredPort unanswered;
    const int port = c.refused ? refusing.port() : unanswered.port();
    ASSERT_TRUE(second.Send(packet::Warp(1, 2, DottedAddress(127, 0, 0, 1), static_cast<uint16_t>(port))));
    Strings calls;
    const auto loginPhaseAsked = [&] {
      for (const std::string& call : TakeCalls()) calls.push_back(call);
      return !calls.empty() && calls.back() == "handler.SetLoginPhase()";
    };
    if (c.refused) {
      ASSERT_TRUE(PollUntil(loginPhaseAsked));
    } else {
      ASSERT_TRUE(PollUntil([&] { return game_->IsConnecting(); }));
      EXPECT_FALSE(loginPhaseAsked());
      g_wallSeconds += 4;
      Poll();
      EXPECT_TRUE(loginPhaseAsked());
    }
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_FALSE(game_->IsOnline());
    EXPECT_EQ(calls, (Strings{"game.OpenWarpShowerWindow()", "handler.SetLoginPhase()"}));
    game_->SetOffLinePhase();
  }
}

TEST_F(NetWarpTest, MapRecordsEachFollowedByAPing) {
  FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  TakeCalls();
  LandArea area;
  area.id = 1;
  area.guildId = 12;
  area.width = 100;
  area.height = 50;
  struct Row {
    const char* name;
    Bytes bytes;
    Strings calls;
    std::string trace;  // must appear; empty: no error is traced
  };
  const Row kRows[] = {
      {"land of size 3", packet::Land({}), {}, ""},
      {"land of size 27", packet::Land({area}), {}, ""},
      {"land of size 28: the remainder is skipped", packet::Land({area}, 1), {}, ""},
      {"two areas of one guild", packet::Land({area, area}), {}, ""},
      {"NPC marks: two", packet::NpcMarks(2, 2), {}, ""},
      {"NPC marks: none", packet::NpcMarks(0, 0), {}, ""},
      {"NPC marks: three counted, two sent", packet::NpcMarks(3, 2), {}, "NPC mark list refused: 3 marks"},
      {"NPC marks: a count far beyond the packet", packet::NpcMarks(65535, 1), {}, "NPC mark list refused"},
      {"NPC marks below their head", packet::Dynamic16WithTotal(115, 4, {1}), {}, "header: 115(0x73)"},
      {"boss marks: two", packet::BossMarks(2, 2), {}, ""},
      {"boss marks: three counted, two sent", packet::BossMarks(3, 2), {}, "Boss mark list refused: 3 marks"},
      {"boss marks below their head", packet::Dynamic16WithTotal(116, 3, {}), {}, "header: 116(0x74)"},
      {"target mark of kind 0",
       packet::TargetCreate(5, "Merchant", 99, 0),
       {"game.BINARY_OpenAtlasWindow()"},
       ""},
      {"target mark of kind 1",
       packet::TargetCreate(6, std::string(40, 'n'), 0, 1),
       {"game.BINARY_OpenAtlasWindow()"},
       ""},
      {"points in the game", packet::PlayerPoints({{1, 2}}), {"game.RefreshStatus()"}, ""},
      {"a main character is no packet of the game",
       packet::MainCharacter(15, MainCharacterRecord{}),
       {},
       "Unprocessed packet header 15"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Deliver(server, row.bytes));
    EXPECT_TRUE(PingAnswered(server));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeCalls(), row.calls);
    if (row.trace.empty()) {
      EXPECT_FALSE(Contains(log, "refused")) << log;
    } else {
      EXPECT_TRUE(Contains(log, row.trace)) << log;
    }
    EXPECT_EQ(game_->GetRecvBufferSize(), 0);
    EXPECT_EQ(game_->GetPhase(), "Game");
    // The deferred refreshes of one row are served before the next.
    g_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    Poll();
    TakeCalls();
  }
}

TEST_F(NetWarpTest, EnteringTheGameAgainReloadsTheVoiceVolumesAndTheMainIndex) {
  RecordingVoiceChat voice;
  FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  EXPECT_EQ(voice.TakeCalls(), (Strings{"Initialize()"})) << "voice chat opens before the volumes reload";
  TakeCalls();
  player_.TakeCalls();
  // Entering again: the voice volumes, the main character index and the status again.
  ASSERT_TRUE(Deliver(server, packet::Phase(5)));
  EXPECT_EQ(TakeCalls(), (Strings{"game.BINARY_ReloadVoiceChatVolumes()", "game.RefreshStatus()"}));
  EXPECT_EQ(player_.TakeCalls(), (Strings{"SetMainCharacterIndex(0)"}));
  EXPECT_EQ(voice.TakeCalls(), (Strings{"Initialize()"})) << "voice chat opens once (its own rule)";
  // Leaving for Select and coming back through Loading.
  ASSERT_TRUE(EnterPhase(server, 3, "Select"));
  EXPECT_EQ(voice.TakeCalls(), (Strings{"Destroy()"}));
  ASSERT_TRUE(EnterPhase(server, 4, "Loading"));
  EXPECT_EQ(player_.TakeCalls(), (Strings{"Clear()"}));
  EXPECT_TRUE(PingAnswered(server));
}

}  // namespace
}  // namespace nerim::test::net
