// A whole session driven by a script that uses only net: it registers its handler and phase
// windows, logs in through the fake login server, is handed to the fake game server, creates and
// selects a character, loads (its handler answers the game phase with the enter-game request),
// enters the game and sends chat, a whisper, a quest answer, a quest input and loot settings, and
// follows a warp to a second fake game server, where it loads and enters again. The window calls
// it records and the bytes the servers receive are checked against the expected streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FileNameHelper.h"
#include "LocaleService.h"
#include "NetDoubles.h"
#include "NetLoadingPackets.h"
#include "NetSession.h"
#include "PythonLoading.h"
#include "PythonMain.h"
#include "PythonNetworkStreamModule.h"
#include "Utils.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// The player's calls without the skill slots the map entry binds (the loading room's tables).
Strings SessionCallsWithoutSkillSlots(Strings calls) {
  calls.erase(std::remove_if(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.rfind("SetSkill(", 0) == 0; }),
              calls.end());
  return calls;
}

constexpr uint32_t kNetModuleSessionLoginKey = 0x01020304;

constexpr const char* kSession = R"(
import net

class SessionHandler(Recorder):
    # Loading is done: the game is entered at once.
    def SetGamePhase(self):
        calls.append('s.SetGamePhase(%d)' % net.GetMainActorVID())
        net.SendEnterGamePacket()

class Session(object):
    def __init__(self, gamePort, loginPort):
        self.handler = SessionHandler('s')
        self.windows = [(net.PHASE_WINDOW_LOGIN, Recorder('slogin')),
                        (net.PHASE_WINDOW_SELECT, Recorder('sselect')),
                        (net.PHASE_WINDOW_CREATE, Recorder('screate')),
                        (net.PHASE_WINDOW_GAME, Recorder('sgame'))]
        net.SetHandler(self.handler)
        net.SetAccountConnectorHandler(self.handler)
        for index, window in self.windows:
            net.SetPhaseWindow(index, window)
        net.SetLoginInfo('account', 'secret')
        net.ConnectToAccountServer('127.0.0.1', gamePort, '127.0.0.1', loginPort)

    def Create(self):
        net.SendCreateCharacterPacket(1, 'newbie', 0x102, 3, 4, 5, 6, 7)

    def Select(self):
        net.SendSelectCharacterPacket(1)

    def Play(self):
        net.SendChatPacket('hello all')
        net.SendWhisperPacket('friend', 'psst')
        net.SendQuestConfirmPacket(1, 77)
        net.SendQuestInputStringPacket('yes')
        loot = dict((name, {}) for name in ('weapon', 'armor', 'head', 'common', 'costume', 'ds', 'unique',
                                             'refine', 'potion', 'fish_mining', 'mount_pet', 'skill_book',
                                             'etc'))
        loot['weapon'] = {'onoff': 1, 'refine_min': 2, 'select_data': [1, 0, 1, 0, 1]}
        loot['event'] = {'onoff': 1}
        return net.SendLootingSettings(loot)

    def Leave(self):
        for index, window in self.windows:
            net.ClearPhaseWindow(index, window)
        net.SetHandler(None)
        net.SetAccountConnectorHandler(None)
)";

class NetModuleSessionTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    static const bool kRegistered = [] {
      initnet();
      return RunScript(kSession);
    }();
    ASSERT_TRUE(kRegistered);
    player_ = std::make_unique<RecordingPlayer>();
    player_->hasMainActor = true;
    // The fixture's own handler and windows go: the script registers its own.
    game_->ReleaseScriptObjects();
    login_->SetHandler(nullptr);
  }
  void TearDown() override {
    RunScript("session.Leave()\nsession = None");
    player_.reset();
    NetTest::TearDown();
  }

  std::unique_ptr<RecordingPlayer> player_;
  // The main character the player reports may act.
  RecordingCharacterManager characters_;
  // The loading screen the main character calls (its thread is never started).
  CPythonLoading loading_;
};

TEST_F(NetModuleSessionTest, AScriptLogsInChoosesACharacterLoadsPlaysAndFollowsAWarp) {
  FakePeer loginServer;
  FakePeer gameServer;
  LocaleService_ForceSetLocale("de", "de");
  ASSERT_TRUE(RunScript("session = Session(" + std::to_string(gameServer.port()) + ", " +
                        std::to_string(loginServer.port()) + ")"));
  ASSERT_TRUE(PollUntil([&] { return loginServer.TryAccept(); }));

  // The login server: handshake, the login request, success with the key.
  Login3 request;
  ASSERT_TRUE(AskLogin(loginServer, &request));
  EXPECT_EQ(request.id, "account");
  EXPECT_EQ(request.password, "secret");
  ASSERT_TRUE(loginServer.Send(packet::AuthSuccess(kNetModuleSessionLoginKey, 1)));
  ASSERT_TRUE(PollUntil([&] { return gameServer.TryAccept() && game_->IsOnline(); }));

  // The game server: handshake and login phases, the account, the character choice.
  ASSERT_TRUE(EnterPhase(gameServer, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(gameServer, 2, "Login"));
  Bytes firstLogin;
  ASSERT_TRUE(Receive(gameServer, 52, &firstLogin));
  const Login2 login = ReadLogin2(firstLogin);
  ASSERT_TRUE(login.valid);
  EXPECT_EQ(login.id, "account");
  EXPECT_EQ(login.loginKey, kNetModuleSessionLoginKey);
  Account account;
  for (uint32_t i = 0; i < 4; ++i) {
    SlotRecord slot;
    slot.id = 10 + i;
    slot.name = "hero" + std::to_string(i);
    slot.level = 20;
    account.slots.push_back(slot);
  }
  account.guildIds = {0, 0, 0, 0};
  account.guildNames = {"", "", "", ""};
  ASSERT_TRUE(Deliver(gameServer, packet::LoginSuccess(account)));
  ASSERT_TRUE(Deliver(gameServer, packet::Empire(2)));
  ASSERT_TRUE(EnterPhase(gameServer, 3, "Select"));
  EXPECT_EQ(PyEval("net.GetAccountCharacterSlotDataString(1, net.ACCOUNT_CHARACTER_SLOT_NAME)"), "hero1");

  ASSERT_TRUE(RunScript("session.Create()"));
  SlotRecord created;
  created.id = 99;
  created.name = "newbie";
  created.level = 1;
  ASSERT_TRUE(Deliver(gameServer, packet::CreateSuccess(1, created)));
  EXPECT_EQ(PyEval("net.GetAccountCharacterSlotDataString(1, net.ACCOUNT_CHARACTER_SLOT_NAME)"), "newbie");
  ASSERT_TRUE(RunScript("session.Select()"));
  EXPECT_EQ(TakeCalls(), (Strings{"slogin.OnHandShake()", "slogin.OnLoginStart()", "sselect.Refresh()",
                                  "s.SetSelectCharacterPhase()", "screate.OnCreateSuccess()"}));

  // Loading: the main character and its points; the handler's game phase sends the enter request.
  ASSERT_TRUE(EnterPhase(gameServer, 4, "Loading"));
  MainCharacterRecord main;
  main.vid = 9001;
  main.race = 1;
  main.name = "newbie";
  main.x = 125600;
  main.y = 98700;
  main.empire = 2;
  ASSERT_TRUE(Deliver(gameServer, packet::MainCharacter(113, main)));
  ASSERT_TRUE(Deliver(gameServer, packet::PlayerPoints({{1, 3}})));
  EXPECT_EQ(TakeCalls(), (Strings{"sgame.ShowMapName('', 125600, 98700)", "s.SetGamePhase(9001)",
                                  "sgame.RefreshStatus()"}));
  // The points land in the chosen character's slot, not in the first one.
  EXPECT_EQ(PyEval("net.GetAccountCharacterSlotDataInteger(1, net.ACCOUNT_CHARACTER_SLOT_LEVEL)"), "3");
  EXPECT_EQ(PyEval("net.GetAccountCharacterSlotDataInteger(0, net.ACCOUNT_CHARACTER_SLOT_LEVEL)"), "20");
  EXPECT_EQ(PyEval("net.GetMainActorEmpire()"), "2");
  EXPECT_EQ(SessionCallsWithoutSkillSlots(player_->TakeCalls()),
            (Strings{"Clear()", "SetName(newbie)", "SetMainCharacterIndex(9001)"}));

  Bytes bytes;
  std::string path;
  GetExcutedFileName(path);
  const Bytes version =
      Writer().U8(241).Text(CFileNameHelper::NoPath(path), 33).Text(NERIM_CLIENT_VERSION_CODE, 33).bytes;
  const Bytes enter = Writer().U8(158).Text(MultiFarm_GetMachineID(), 65).U8(10).bytes;
  Writer expected;
  // Every integer of the create request is cut to 8 bits, the race too.
  expected.U8(4).U8(1).Text("newbie", 25).U16(0x0002).U8(3).U8(4).U8(5).U8(6).U8(7);
  expected.U8(6).U8(1).U8('D').U8('E').U8(0);
  expected.Raw(version).Raw(enter);
  ASSERT_EQ(expected.bytes.size(), 34u + 5 + 67 + 67);
  ASSERT_TRUE(Receive(gameServer, expected.bytes.size(), &bytes));
  EXPECT_EQ(bytes, expected.bytes);

  // The game, and the requests of the script.
  ASSERT_TRUE(EnterPhase(gameServer, 5, "Game"));
  ASSERT_TRUE(RunScript("played = session.Play()"));
  EXPECT_EQ(PyEval("played"), "True");
  expected = Writer();
  expected.U8(3).U16(4 + 9 + 1).U8(0).Text("hello all", 10);
  expected.U8(19).U16(28 + 4 + 1).Text("friend", 25).Text("psst", 5);
  expected.U8(31).U8(1).U32(77);
  expected.U8(30).Text("yes", 65);
  expected.U8(230).U8(1).U8(2).U8(0).U8(0).U8(0).U8(1).U8(0).U8(1).U8(0).U8(1).Fill(81, 0).U8(1);
  ASSERT_EQ(expected.bytes.size(), 14u + 33 + 6 + 66 + 93);
  ASSERT_TRUE(Receive(gameServer, expected.bytes.size(), &bytes));
  EXPECT_EQ(bytes, expected.bytes);
  EXPECT_EQ(TakeCalls(), (Strings{"sgame.BINARY_ReloadVoiceChatVolumes()", "sgame.RefreshStatus()"}));
  EXPECT_EQ(player_->TakeCalls(), (Strings{"SetMainCharacterIndex(9001)"}));

  // The warp: the connection follows it to the next server with the same character.
  FakePeer nextServer;
  ASSERT_TRUE(gameServer.Send(
      packet::Warp(300, 400, DottedAddress(127, 0, 0, 1), static_cast<uint16_t>(nextServer.port()))));
  ASSERT_TRUE(PollUntil([&] { return game_->IsOnline() && nextServer.TryAccept(); }));
  EXPECT_TRUE(gameServer.WaitClosed());
  EXPECT_EQ(TakeCalls(), (Strings{"sgame.OpenWarpShowerWindow()"}));

  // HandShake, Login and Select without a window; the same login request (account, key and client
  // key); then loading again.
  ASSERT_TRUE(EnterPhase(nextServer, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(nextServer, 2, "Login"));
  Bytes again;
  ASSERT_TRUE(Receive(nextServer, 52, &again));
  EXPECT_EQ(again, firstLogin);
  ASSERT_TRUE(Deliver(nextServer, packet::LoginSuccess(account)));
  ASSERT_TRUE(EnterPhase(nextServer, 3, "Select"));
  EXPECT_EQ(TakeCalls(), (Strings{"s.SetLoadingPhase()"}));
  ASSERT_TRUE(EnterPhase(nextServer, 4, "Loading"));
  main.x = 300;
  main.y = 400;
  ASSERT_TRUE(Deliver(nextServer, packet::MainCharacter(113, main)));
  ASSERT_TRUE(Receive(nextServer, version.size() + enter.size(), &bytes));
  EXPECT_EQ(bytes, Writer().Raw(version).Raw(enter).bytes);
  EXPECT_EQ(game_->GetSelectedSlot(), 1u);
  ASSERT_TRUE(EnterPhase(nextServer, 5, "Game"));
  // The entry's status refresh waits for the refresh interval.
  g_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
  Bytes pong;
  ASSERT_TRUE(nextServer.Send(packet::Ping()));
  ASSERT_TRUE(Receive(nextServer, 1, &pong));
  EXPECT_EQ(pong, Bytes{254});
  EXPECT_EQ(TakeCalls(), (Strings{"sgame.ShowMapName('', 300, 400)", "s.SetGamePhase(9001)",
                                  "sgame.BINARY_ReloadVoiceChatVolumes()", "sgame.RefreshStatus()"}));
  EXPECT_EQ(SessionCallsWithoutSkillSlots(player_->TakeCalls()),
            (Strings{"Clear()", "SetName(newbie)", "SetMainCharacterIndex(9001)", "SetMainCharacterIndex(9001)"}));
  EXPECT_FALSE(game_->HasPassword());
  EXPECT_FALSE(login_->HasPassword());
}

TEST(NetSelectCharacterTest, TheChosenSlotIsTheSelectedOneAndASlotOutsideTheAccountKeepsIt) {
  struct Step {
    BYTE slot;
    DWORD selected;
  };
  // The request goes out either way; only a slot of the account is remembered.
  const Step kSteps[] = {{2, 2}, {3, 3}, {4, 3}, {255, 3}, {0, 0}};
  FedGameStream stream;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(static_cast<int>(step.slot));
    ASSERT_TRUE(stream.SendSelectCharacterPacket(step.slot));
    const Bytes sent = stream.TakeSent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[1], step.slot);
    EXPECT_EQ(stream.GetSelectedSlot(), step.selected);
  }
}

}  // namespace
}  // namespace nerim::test::net
