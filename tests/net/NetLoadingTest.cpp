// The Loading phase against fake login and game servers stepped from the test's thread: a whole
// session from the login server to the Game phase, the Loading phase's own packets and what it
// hands to the Game dispatcher, the field music names the server may send, and the machine
// identifier of the enter-game request.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "FlyTarget.h"
#include "FlyingManager.h"
#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetSession.h"
#include "PythonLoading.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

bool IsUpperHex(const std::string& text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

constexpr uint32_t kNetLoadingLoginKey = 0x5150AB;

class NetLoadingTest : public NetTest {
 protected:
  // Sends a ping; true when its answer comes back (the connection is framed and up).
  bool PingAnswered(FakePeer& server) {
    Bytes pong;
    return server.Send(packet::Ping()) && Receive(server, 1, &pong) && pong == Bytes{254};
  }

  // Connected, through HandShake and Login to Select, and then Loading.
  void ReachLoading(FakePeer& server) {
    ASSERT_TRUE(ConnectGame(server));
    ASSERT_TRUE(EnterPhase(server, 1, "HandShake"));
    ASSERT_TRUE(EnterPhase(server, 2, "Login"));
    Bytes login;
    ASSERT_TRUE(Receive(server, 49, &login));
    ASSERT_TRUE(EnterPhase(server, 3, "Select"));
    ASSERT_TRUE(EnterPhase(server, 4, "Loading"));
    TakeCalls();
  }

  static SlotRecord Slot(uint32_t id, const std::string& name) {
    SlotRecord slot;
    slot.id = id;
    slot.name = name;
    slot.level = 1;
    slot.addr = DottedAddress(127, 0, 0, 1);
    return slot;
  }

  RecordingPlayer player_;
  // The loading screen the main character packets call (its thread is never started).
  CPythonLoading loading_;
};

TEST_F(NetLoadingTest, WholeSessionFromTheLoginServerToTheGamePhase) {
  // The field music volume is the process's: no other test sends a 138.
  EXPECT_FLOAT_EQ(game_->GetFieldMusicVolume(), 0.02f);

  // An effect and a projectile alive before the Loading phase.
  CEffectManager effects;
  dir_->write("fx/glow.mse", LightGroup());
  ASSERT_TRUE(effects.RegisterEffect("fx/glow.mse"));
  effects.CreateEffect("fx/glow.mse", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  ASSERT_EQ(effects.GetInstanceCount(), 1u);
  CFlyingManager flying;
  dir_->write("fx/arrow.msf", FlyingScript());
  uint32_t arrow = 0;
  ASSERT_TRUE(flying.RegisterFlyingData("fx/arrow.msf", arrow));
  ASSERT_NE(flying.CreateFlyingInstanceFlyTarget(arrow, D3DXVECTOR3(0, 0, 0), CFlyTarget(), false), nullptr);
  ASSERT_EQ(flying.GetInstanceCount(), 1u);

  FakePeer loginServer;
  FakePeer gameServer;
  game_->SetLoginInfo("account", "secret");
  login_->SetLoginInfo("account", "secret");
  ASSERT_TRUE(ConnectLogin(loginServer, gameServer.port()));
  Login3 request;
  ASSERT_TRUE(AskLogin(loginServer, &request));
  ASSERT_TRUE(loginServer.Send(packet::AuthSuccess(kNetLoadingLoginKey, 1)));
  ASSERT_TRUE(PollUntil([&] { return gameServer.TryAccept() && game_->IsOnline(); }));
  ASSERT_TRUE(EnterPhase(gameServer, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(gameServer, 2, "Login"));
  Bytes bytes;
  ASSERT_TRUE(Receive(gameServer, 52, &bytes));
  EXPECT_EQ(ReadLogin2(bytes).loginKey, kNetLoadingLoginKey);
  Account account;
  account.slots = {Slot(1, "hero"), Slot(2, "alt"), Slot(3, "c"), Slot(4, "d")};
  ASSERT_TRUE(Deliver(gameServer, packet::LoginSuccess(account)));
  ASSERT_TRUE(Deliver(gameServer, packet::Empire(2)));
  ASSERT_TRUE(EnterPhase(gameServer, 3, "Select"));
  EXPECT_EQ(TakeCalls(), (Strings{"login.OnHandShake()", "login.OnLoginStart()", "select.Refresh()",
                                  "handler.SetSelectCharacterPhase()"}));

  // Loading: the player is cleared and the effects are gone.
  game_->__DirectEnterMode_Set(0);
  ASSERT_TRUE(EnterPhase(gameServer, 4, "Loading"));
  EXPECT_EQ(effects.GetInstanceCount(), 0u);
  EXPECT_EQ(flying.GetInstanceCount(), 0u);
  EXPECT_FALSE(game_->__DirectEnterMode_IsSet());
  EXPECT_EQ(player_.TakeCalls(), (Strings{"Clear()"}));

  // The main character: 15 leaves the empire 0; the client reports its version; the next poll
  // starts the game.
  MainCharacterRecord main;
  main.vid = 7001;
  main.race = 3;
  main.name = "hero";
  main.x = 125600;
  main.y = 98700;
  main.skillGroup = 2;
  main.empire = 3;
  ASSERT_TRUE(Deliver(gameServer, packet::MainCharacter(15, main)));
  EXPECT_EQ(game_->GetMainActorVID(), 7001u);
  EXPECT_EQ(game_->GetMainActorRace(), 3u);
  EXPECT_EQ(game_->GetMainActorEmpire(), 0u);
  EXPECT_EQ(game_->GetMainActorSkillGroup(), 2u);
  // The map entry binds the skill slots of the race, group and empire (the loading room's tables):
  // here only that it did, with the guild's passive skill in slot 200.
  Strings loadingCalls = player_.TakeCalls();
  const auto slotCalls = std::remove_if(loadingCalls.begin(), loadingCalls.end(),
                                        [](const std::string& call) { return call.rfind("SetSkill(", 0) == 0; });
  const Strings slots(slotCalls, loadingCalls.end());
  loadingCalls.erase(slotCalls, loadingCalls.end());
  EXPECT_EQ(loadingCalls, (Strings{"SetName(hero)", "SetMainCharacterIndex(7001)"}));
  EXPECT_NE(std::find(slots.begin(), slots.end(), "SetSkill(200, 151)"), slots.end());
  EXPECT_EQ(TakeCalls(), (Strings{"game.ShowMapName('', 125600, 98700)", "handler.SetGamePhase()"}));
  Bytes version;
  ASSERT_TRUE(Receive(gameServer, 67, &version));
  EXPECT_EQ(version[0], 241);

  // 113 stores the empire; 137 sets the music and keeps the volume, 138 sets both, 137 after it
  // keeps 138's volume; a volume that is no finite number keeps the one before. A name of 24
  // characters and its NUL is stored whole.
  const std::string name24 = "bgm/forest_of_the_east.m";
  ASSERT_EQ(name24.size(), 24u);
  main.music = name24;
  main.volume = 0.75f;
  struct Step {
    uint8_t header;
    std::string music;
    float sent;
    uint32_t empire;
    float volume;
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInfinity = std::numeric_limits<float>::infinity();
  const Step kSteps[] = {
      {113, "", 0.75f, 3, 0.02f},
      {137, name24, 0.75f, 3, 0.02f},
      {138, "bgm/night.mp3", 0.75f, 3, 0.75f},
      {137, "bgm/day.mp3", 0.5f, 3, 0.75f},
      {138, "bgm/rain.mp3", kNaN, 3, 0.75f},
      {138, "bgm/storm.mp3", -kInfinity, 3, 0.75f},
      {138, "bgm/calm.mp3", 0.25f, 3, 0.25f},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.music);
    main.music = s.music;
    main.volume = s.sent;
    ASSERT_TRUE(Deliver(gameServer, packet::MainCharacter(s.header, main)));
    EXPECT_EQ(game_->GetMainActorEmpire(), s.empire);
    EXPECT_EQ(game_->GetFieldMusicFileName(), s.music);
    EXPECT_FLOAT_EQ(game_->GetFieldMusicVolume(), s.volume);
    ASSERT_TRUE(Receive(gameServer, 67, &version));
  }
  TakeCalls();
  player_.TakeCalls();

  // Points: type 1 = 57 is the selected slot's level; 12 to 15 its stats (low byte).
  ASSERT_TRUE(Deliver(gameServer,
                      packet::PlayerPoints({{1, 57}, {12, 0x105}, {13, 6}, {14, 7}, {15, 8}, {254, -9}})));
  EXPECT_EQ(TakeCalls(), (Strings{"game.RefreshStatus()"}));
  EXPECT_EQ(player_.status.size(), 255u);
  EXPECT_EQ(player_.status[1], 57);
  EXPECT_EQ(player_.status[254], -9);
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_LEVEL), 57u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_STR), 5u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_HTH), 6u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_DEX), 7u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_INT), 8u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(1, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_LEVEL), 1u);

  // The enter-game request: 66 bytes and then 1, sent at once; the same identifier every time.
  ASSERT_TRUE(game_->SendEnterGame());
  EXPECT_EQ(game_->GetSendWaiting(), 0);
  ASSERT_TRUE(Receive(gameServer, 67, &bytes));
  const EnterGameRequest enter = ReadEnterGame(bytes);
  ASSERT_TRUE(enter.valid);
  ASSERT_EQ(enter.machineId.size(), 35u);
  EXPECT_EQ(enter.machineId.substr(0, 3), "PC-");
  EXPECT_TRUE(IsUpperHex(enter.machineId.substr(3))) << enter.machineId;
  EXPECT_EQ(enter.machineId, MultiFarm_GetMachineID());
  ASSERT_TRUE(game_->SendEnterGame());
  ASSERT_TRUE(Receive(gameServer, 67, &bytes));
  EXPECT_EQ(ReadEnterGame(bytes).machineId, enter.machineId);

  // Phase 5: the Game entry, then its status refresh.
  ASSERT_TRUE(EnterPhase(gameServer, 5, "Game"));
  EXPECT_EQ(TakeCalls(), (Strings{"game.BINARY_ReloadVoiceChatVolumes()"}));
  EXPECT_EQ(player_.TakeCalls(), (Strings{"SetMainCharacterIndex(7001)"}));
  Poll();
  EXPECT_EQ(TakeCalls(), (Strings{"game.RefreshStatus()"}));
  EXPECT_TRUE(PingAnswered(gameServer));
}

TEST_F(NetLoadingTest, OtherHeadersRunTheGameDispatcherWithoutItsBudget) {
  FakePeer server;
  ReachLoading(server);
  // An actor first: the Game dispatcher takes it and everything after it in the same frame, a
  // main character among them included.
  ActorRecord actor;
  actor.vid = 9;
  MainCharacterRecord main;
  main.vid = 77;
  main.name = "late";
  std::vector<Bytes> packets = {packet::CharacterAdd(actor)};
  for (int i = 0; i < 60; ++i) packets.push_back(packet::Fixed(121, {4}));
  packets.push_back(packet::MainCharacter(113, main));
  ASSERT_TRUE(server.Send(Join(packets)));
  Strings calls;
  ASSERT_TRUE(PollUntil([&] {
    calls = TakeCalls();
    return !calls.empty();
  }));
  EXPECT_EQ(calls.size(), 61u);
  EXPECT_EQ(calls.front(), "game.BINARY_NEW_CurrentChannel(4)");
  EXPECT_EQ(calls.back(), "game.ShowMapName('', 0, 0)");
  EXPECT_EQ(game_->GetRecvBufferSize(), 0);
  EXPECT_EQ(game_->GetMainActorVID(), 77u);
  EXPECT_EQ(game_->GetPhase(), "Loading");
  Bytes version;
  ASSERT_TRUE(Receive(server, 67, &version));
  EXPECT_TRUE(PingAnswered(server));
}

TEST_F(NetLoadingTest, TheLoadingPhasesOwnPacketsEachFollowedByAPing) {
  FakePeer server;
  ReachLoading(server);
  ItemRecord item;
  item.cell = 3;
  item.vnum = 11;
  ActorRecord update;
  update.vid = 5;
  struct Row {
    const char* name;
    Bytes bytes;
    Strings calls;
    std::string trace;
  };
  const Row kRows[] = {
      {"points", packet::PlayerPoints({{1, 3}}), {"game.RefreshStatus()"}, ""},
      {"point change of another character: read, nothing to tell", packet::Fixed(17, Bytes(24, 0)), {}, ""},
      {"character update", packet::CharacterUpdate(update), {}, ""},
      {"item set", packet::ItemSet(item), {}, ""},
      {"quick slot", packet::Fixed(28, {1, 2, 3}), {}, ""},
      {"hybrid keys refused and consumed",
       packet::HybridKeys({1, 2, 3}, 1),
       {},
       "Hybrid crypt packet 152 refused"},
      {"a main character in Loading's table only",
       packet::MainCharacter(15, MainCharacterRecord{}),
       {"game.ShowMapName('', 0, 0)", "handler.SetGamePhase()"},
       ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Deliver(server, row.bytes));
    // The main character's version report comes first.
    Bytes version;
    if (row.bytes[0] == 15) {
      EXPECT_TRUE(Receive(server, 67, &version));
    }
    EXPECT_TRUE(PingAnswered(server));
    const std::string log = testing::internal::GetCapturedStderr();
    Strings calls = TakeCalls();
    if (!row.trace.empty()) {
      EXPECT_TRUE(Contains(log, row.trace)) << log;
    }
    EXPECT_EQ(calls, row.calls);
    EXPECT_EQ(game_->GetPhase(), "Loading");
  }
}

TEST_F(NetLoadingTest, FieldMusicNamesThatCouldLeaveTheDataAreRefused) {
  FakePeer server;
  ReachLoading(server);
  struct Case {
    std::string sent;
    std::string stored;
  };
  const Case kCases[] = {
      {"bgm/a.mp3", "bgm/a.mp3"},
      {"BGM\\Winter Road.MP3", "BGM\\Winter Road.MP3"},
      {"bgm/..hidden.mp3", "bgm/..hidden.mp3"},
      {std::string(24, 'n'), std::string(24, 'n')},
      {std::string(25, 'n'), std::string(24, 'n')},  // no NUL: the field's last byte is its place
      {std::string(30, 'x'), std::string(24, 'x')},
      {"", ""},
      {"../config.cfg", ""},
      {"bgm/../../etc/passwd", ""},
      {"bgm\\..\\..\\x.mp3", ""},
      {"bgm/..", ""},
      {"/etc/passwd", ""},
      {"\\\\host\\share\\x.mp3", ""},
      {"C:/music/x.mp3", ""},
      {"d:x.mp3", ""},
  };
  MainCharacterRecord main;
  main.vid = 1;
  main.name = std::string(25, 'm');  // fills its field too: the player's name keeps 24
  player_.TakeCalls();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sent);
    main.music = "bgm/previous.mp3";
    ASSERT_TRUE(Deliver(server, packet::MainCharacter(137, main)));
    main.music = c.sent;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Deliver(server, packet::MainCharacter(137, main)));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(game_->GetFieldMusicFileName(), c.stored);
    const bool refused = c.stored.empty() && !c.sent.empty();
    EXPECT_EQ(Contains(log, "Field music name"), refused) << log;
    Bytes version;
    ASSERT_TRUE(Receive(server, 67 * 2, &version));
  }

  SCOPED_TRACE("a refused name cannot forge a log line");
  const Strings names = player_.TakeCalls();
  EXPECT_EQ(std::count(names.begin(), names.end(), "SetName(" + std::string(24, 'm') + ")"),
            static_cast<std::ptrdiff_t>(2 * std::size(kCases)));

  main.music = "../\n[forged]\x1b[2J\xff";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Deliver(server, packet::MainCharacter(137, main)));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Contains(log, "Field music name \"../\\x0a[forged]\\x1b[2J\\xff\" refused")) << log;
}

TEST(NetMachineIdTest, AStoredIdentifierIsTakenOnlyInItsExactForm) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case kCases[] = {
      {"PC-0123456789ABCDEF0123456789ABCDEF", true},   {"PC-0123456789abcdef0123456789abcdef", true},
      {"PC-0123456789ABCDEF0123456789ABCDEG", false},  {"PC-0123456789ABCDEF0123456789ABCDE", false},
      {"PC-0123456789ABCDEF0123456789ABCDEF0", false}, {"pc-0123456789ABCDEF0123456789ABCDEF", false},
      {"PC_0123456789ABCDEF0123456789ABCDEF", false},  {"PC-0123456789ABCDEF 123456789ABCDEF", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MultiFarm_IsMachineID(c.text, std::strlen(c.text)), c.valid);
  }
  // The emulation's registry keeps nothing: the identifier is made, once, in the exact form.
  const std::string first = MultiFarm_GetMachineID();
  EXPECT_TRUE(MultiFarm_IsMachineID(first.c_str(), first.size()));
  EXPECT_TRUE(IsUpperHex(first.substr(3)));
  EXPECT_EQ(MultiFarm_GetMachineID(), first);
}

TEST(NetEnterGameTest, AFullSendBufferTracesAndSendsNothing) {
  struct Case {
    int room;
    const char* trace;
    size_t queued;
  };
  // Send keeps one byte free: 66 needs 67 free, 1 needs 2.
  const Case kCases[] = {{66, "Send MachineIDPacket", 0}, {67, "Send EnterFrontGamePacket", 66}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.room);
    FedGameStream stream;
    stream.LeaveSendRoom(c.room);
    const int before = stream.GetSendWaiting();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stream.SendEnterGame());
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Contains(log, c.trace)) << log;
    EXPECT_EQ(static_cast<size_t>(stream.GetSendWaiting() - before), c.queued);
  }
}

}  // namespace
}  // namespace nerim::test::net
