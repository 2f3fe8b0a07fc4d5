// The Game phase's dispatcher against a game fake stepped from the test's thread, with the engine
// clock set by the test: the frame's budget, the backlog that lifts it, the packets that end a
// frame, the deferred refreshes, the records the dispatcher reads itself, and the packets of
// families not built yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetOfflineshopPackets.h"
#include "NetSession.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

class NetGamePhaseTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(EnterGame(server_));
    TakeCalls();
  }

  // Sends bytes and polls until the first frame that handled any of them (bounded).
  bool SendAndPollOnce(const Bytes& bytes, Strings* calls) {
    if (!server_.Send(bytes)) return false;
    return PollUntil([&] {
      *calls = TakeCalls();
      return !calls->empty();
    });
  }

  static Bytes Repeat(const Bytes& packet, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), packet.begin(), packet.end());
    return out;
  }

  FakePeer server_;
};

TEST_F(NetGamePhaseTest, HundredSmallPacketsTakeThreeFramesOf39_39And22) {
  Strings calls;
  ASSERT_TRUE(SendAndPollOnce(Repeat(packet::Fixed(121, {7}), 100), &calls));
  EXPECT_EQ(calls.size(), 39u);
  EXPECT_EQ(calls.front(), "game.BINARY_NEW_CurrentChannel(7)");
  Poll();
  EXPECT_EQ(TakeCalls().size(), 39u);
  Poll();
  EXPECT_EQ(TakeCalls().size(), 22u);
  Poll();
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(game_->GetRecvBufferSize(), 0);
}

TEST_F(NetGamePhaseTest, ABacklogOf8KiBDrainsUntilLessWaits) {
  // 625 "item used" records of 16 bytes: the first frame goes on past 39 while 8,192 bytes or more
  // wait, and stops as soon as fewer do (114 handled, 8,176 left).
  const Bytes used = packet::Fixed(22, Bytes(15, 0));
  ASSERT_TRUE(server_.Send(Repeat(used, 625)));
  ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() > 0 && game_->GetRecvBufferSize() < 10000; }));
  EXPECT_EQ(game_->GetRecvBufferSize(), 10000 - 114 * 16);
  // Then 39 a frame.
  Poll();
  EXPECT_EQ(game_->GetRecvBufferSize(), 10000 - (114 + 39) * 16);
}

TEST_F(NetGamePhaseTest, APhasePacketEndsTheFrame) {
  // The "combo" command's flag, which the Game phase's leave function clears, shows whether it ran:
  // an announced main character (VID 0 here, as no main character packet came) gets it back.
  RecordingPlayer player;
  player.mainVID = 42;
  ActorRecord main;
  main.vid = game_->GetMainActorVID();
  const Bytes announced = packet::CharacterAdd(main);
  ASSERT_TRUE(Deliver(server_, packet::Chat(5, 0, "combo 1")));
  TakeCalls();
  player.TakeCalls();

  const Bytes channel = packet::Fixed(121, {1});
  Bytes bytes = Repeat(channel, 5);
  const Bytes phase = packet::Phase(5);
  bytes.insert(bytes.end(), phase.begin(), phase.end());
  const Bytes after = Repeat(channel, 5);
  bytes.insert(bytes.end(), after.begin(), after.end());
  Strings calls;
  ASSERT_TRUE(SendAndPollOnce(bytes, &calls));
  // Entering the Game phase again reloads the voice volumes (and runs no leave function).
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.back(), "game.BINARY_ReloadVoiceChatVolumes()");
  EXPECT_EQ(game_->GetRecvBufferSize(), 10);
  // The phase it entered takes the rest on the next poll, and then serves its status refresh.
  Poll();
  calls = TakeCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.back(), "game.RefreshStatus()");
  ASSERT_TRUE(Deliver(server_, announced));
  EXPECT_EQ(player.TakeCalls(), (Strings{"SetMainCharacterIndex(0)", "SetTarget(0, 1, false)",
                                         "SetComboSkillFlag(1)"}));

  // Leaving the phase does run it.
  ASSERT_TRUE(EnterPhase(server_, 4, "Loading"));
  ASSERT_TRUE(EnterPhase(server_, 5, "Game"));
  player.TakeCalls();
  ASSERT_TRUE(Deliver(server_, announced));
  EXPECT_EQ(player.TakeCalls(), (Strings{"SetTarget(0, 1, false)"}));
}

TEST_F(NetGamePhaseTest, RefreshesAreServedAtMostEvery300ms) {
  const Bytes used = packet::Fixed(22, Bytes(15, 0));
  Strings calls;
  // The first frame serves at once, and the next batch waits 300 ms.
  ASSERT_TRUE(SendAndPollOnce(used, &calls));
  EXPECT_EQ(calls, (Strings{"game.RefreshInventory()"}));
  g_engineMs += 100;
  ASSERT_TRUE(Deliver(server_, used));
  g_engineMs += 100;
  ASSERT_TRUE(Deliver(server_, Repeat(used, 2)));
  EXPECT_TRUE(TakeCalls().empty());
  g_engineMs += 99;
  Poll();
  EXPECT_TRUE(TakeCalls().empty());
  g_engineMs += 1;
  Poll();
  EXPECT_EQ(TakeCalls(), (Strings{"game.RefreshInventory()"}));
  g_engineMs += 1000;
  Poll();
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(NetGamePhaseTest, RefreshesAreServedInTheirOrder) {
  RecordingPlayer player;
  player.mainVID = 42;
  ActorRecord actor;
  actor.vid = 42;
  g_engineMs += 1000;
  Bytes bytes = packet::Fixed(122, {2});  // mall open
  for (const Bytes& p : {packet::Fixed(128, Bytes(62, 0)), packet::Fixed(86, {1}), packet::Fixed(112, {2}),
                         packet::CharacterUpdate(actor)}) {
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  Strings calls;
  ASSERT_TRUE(SendAndPollOnce(bytes, &calls));
  EXPECT_EQ(calls, (Strings{"game.OpenMallWindow(2)", "game.RefreshAlignment()", "game.RefreshCharacter()",
                            "game.RefreshEquipment()", "game.RefreshInventory()", "game.RefreshSafebox()",
                            "game.RefreshMall()", "game.RefreshStatus()"}));
  EXPECT_EQ(game_->GetMainActorSkillGroup(), 2u);
}

TEST_F(NetGamePhaseTest, RecordsTheDispatcherReadsItself) {
  struct Case {
    const char* name;
    Bytes packet;
    Strings calls;
  };
  const Case kCases[] = {
      {"party member removed", packet::Fixed(80, {0x10, 0x27, 0, 0}), {"game.RemovePartyMember(10000)"}},
      {"guild name asked", packet::Fixed(82, {}), {"game.AskGuildName()"}},
      {"party parameter", packet::Fixed(83, {3}), {"game.ChangePartyParameter(3)"}},
      {"channel", packet::Fixed(121, {4}), {"game.BINARY_NEW_CurrentChannel(4)"}},
      {"lover, a name of 25 without its NUL keeps 24",
       Writer().U8(131).Text(std::string(30, 'l'), 25).U8(90).bytes,
       {"game.BINARY_LoverInfo('" + std::string(24, 'l') + "', 90)"}},
      {"love point", packet::Fixed(132, {55}), {"game.BINARY_UpdateLovePoint(55)"}},
      {"queue time", Writer().U8(155).U32(321).bytes, {"game.ChampionsLeagueQueueTime(321)"}},
      {"buff window 0", packet::Fixed(164, Bytes(17, 0)), {"game.BINARY_OpenCreateBuffWindow()"}},
      {"buff window 1", Writer().U8(164).U8(1).Fill(16, 9).bytes, {"game.BINARY_OpenChangeNameWindow()"}},
      {"buff window 2 does nothing", Writer().U8(164).U8(2).Fill(16, 9).bytes, {}},
      {"event score", Writer().U8(216).U8(1).U32(2).U32(3).U32(4).U32(5).U32(6).bytes,
       {"game.UpdateEventScore(1, 2, 3, 4, 5, 6)"}},
      {"kill information", Writer().U8(218).U8(1).U8(2).U8(3).Text("killer", 25).Text("victim", 25).bytes,
       {"game.AddKillInfo('killer', 'victim', 1, 3, 2)"}},
      {"looting type 1", Writer().U8(240).U8(1).U32(5).bytes, {"game.LootingSystemProcess()"}},
      {"looting type 0", Writer().U8(240).U8(0).U32(5).bytes, {}},
      {"speed, mount, position, stun, walk mode, targets: read", Writer()
                                                                     .U8(18).Fill(6, 1)
                                                                     .U8(61).Fill(17, 1)
                                                                     .U8(43).Fill(5, 1)
                                                                     .U8(13).U32(5)
                                                                     .U8(111).U32(5).U8(1)
                                                                     .U8(123).Fill(12, 3)
                                                                     .U8(124).U32(3)
                                                                     .bytes,
       {}},
      {"dungeon destination", Writer().U8(110).U16(20).U8(1).Fill(16, 4).bytes, {}},
      {"dungeon, another sub-header", Writer().U8(110).U16(4).U8(2).bytes, {}},
      {"a character's motion, the first one unknown", Writer().U8(36).U32(77).U32(78).U16(9).bytes, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Deliver(server_, c.packet));
    EXPECT_EQ(TakeCalls(), c.calls);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Contains(log, "does not handle")) << log;
    Bytes pong;
    ASSERT_TRUE(server_.Send(packet::Ping()));
    ASSERT_TRUE(Receive(server_, 1, &pong));
  }
}

// The application as far as the server time goes.
class ClockApplication : public IAbstractApplication {
 public:
  std::vector<time_t> serverTimes;
  void SetServerTime(time_t serverTime) override { serverTimes.push_back(serverTime); }
  void GetMousePosition(POINT*) override {}
  float GetGlobalTime() override { return 0; }
  float GetGlobalElapsedTime() override { return 0; }
  void SkipRenderBuffering(DWORD) override {}
  void SetCenterPosition(float, float, float) override {}
  void GetCenterPosition(D3DXVECTOR3* position) const override { *position = D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
  time_t GetServerTimeStamp() override { return 0; }
  void SetEventCamera(const SCameraSetting&) override {}
  void BlendEventCamera(const SCameraSetting&, float) override {}
  void SetDefaultCamera() override {}
  void RunIMEUpdate() override {}
  void RunIMETabEvent() override {}
  void RunIMEReturnEvent() override {}
  void RunIMEChangeCodePage() override {}
  void RunIMEOpenCandidateListEvent() override {}
  void RunIMECloseCandidateListEvent() override {}
  void RunIMEOpenReadingWndEvent() override {}
  void RunIMECloseReadingWndEvent() override {}
};

TEST_F(NetGamePhaseTest, TheServerTimeGoesToTheApplication) {
  ClockApplication application;
  ASSERT_TRUE(Deliver(server_, Writer().U8(106).U32(0xF0000000u).bytes));
  EXPECT_EQ(application.serverTimes, (std::vector<time_t>{0xF0000000}));
}

TEST_F(NetGamePhaseTest, ABatchGoesOnPastPacketsThatAreNotActedOn) {
  // A motion of a character that has left, a chat line of a type above 11, the shop add-on's board
  // counters (no board registered), a buff window of type 2 and a default header are each consumed;
  // the channel after them is handled.
  Bytes bytes;
  for (const Bytes& p : {Writer().U8(36).U32(1).U32(0).U16(3).bytes, packet::Dynamic16(4, Bytes(20, 'c')),
                         packet::OfflineshopCounters(1, 2, 3, 4), Writer().U8(164).U8(2).Fill(16, 0).bytes,
                         packet::Fixed(150, Bytes(5, 0)), packet::Fixed(121, {6})}) {
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  testing::internal::CaptureStderr();
  Strings calls;
  ASSERT_TRUE(SendAndPollOnce(bytes, &calls));
  EXPECT_EQ(calls, (Strings{"game.BINARY_NEW_CurrentChannel(6)"}));
  EXPECT_EQ(game_->GetRecvBufferSize(), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Contains(log, "OFFLINESHOP")) << log;
  EXPECT_FALSE(Contains(log, "does not handle")) << log;
  EXPECT_TRUE(Contains(log, "Unprocessed packet header 150, state Game")) << log;
}

TEST_F(NetGamePhaseTest, AFailedHandlerEndsTheFrameAndKeepsWhatFollows) {
  // A dungeon record whose sub-header 1 needs 16 bytes more than it has: the error path, the
  // packet consumed, the frame over; the next frame handles what followed.
  Bytes bytes = Writer().U8(110).U16(4).U8(1).bytes;
  const Bytes channel = packet::Fixed(121, {2});
  bytes.insert(bytes.end(), channel.begin(), channel.end());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(server_.Send(bytes));
  ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() == 2; }));
  EXPECT_TRUE(TakeCalls().empty());
  Poll();
  EXPECT_EQ(TakeCalls(), (Strings{"game.BINARY_NEW_CurrentChannel(2)"}));
  EXPECT_TRUE(Contains(testing::internal::GetCapturedStderr(),
                       "Phase Game does not handle this header (header: 110(0x6E))"));
}

}  // namespace
}  // namespace nerim::test::net
