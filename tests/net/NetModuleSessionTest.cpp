// A whole session driven by a script that uses only net: it registers its handler and phase
// windows, logs in through the fake login server, is handed to the fake game server, creates and
// selects a character, enters the game and sends chat, a whisper, a quest answer, a quest
// input and loot settings. The window calls it records and the bytes the servers receive are
// checked against the expected streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LocaleService.h"
#include "NetDoubles.h"
#include "NetSession.h"
#include "PythonMain.h"
#include "PythonNetworkStreamModule.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

constexpr uint32_t kLoginKey = 0x01020304;

constexpr const char* kSession = R"(
import net

class Session(object):
    def __init__(self, gamePort, loginPort):
        self.handler = Recorder('s')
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
};

TEST_F(NetModuleSessionTest, AScriptLogsInChoosesACharacterEntersAndPlays) {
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
  ASSERT_TRUE(loginServer.Send(packet::AuthSuccess(kLoginKey, 1)));
  ASSERT_TRUE(PollUntil([&] { return gameServer.TryAccept() && game_->IsOnline(); }));

  // The game server: handshake and login phases, the account, the character choice.
  ASSERT_TRUE(EnterPhase(gameServer, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(gameServer, 2, "Login"));
  Bytes bytes;
  ASSERT_TRUE(Receive(gameServer, 52, &bytes));
  const Login2 login = ReadLogin2(bytes);
  ASSERT_TRUE(login.valid);
  EXPECT_EQ(login.id, "account");
  EXPECT_EQ(login.loginKey, kLoginKey);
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

  // Into the game (the Loading phase reads no packets yet, so the server goes straight on).
  ASSERT_TRUE(EnterPhase(gameServer, 5, "Game"));
  ASSERT_TRUE(RunScript("played = session.Play()"));
  EXPECT_EQ(PyEval("played"), "True");

  Writer expected;
  // Every integer of the create request is cut to 8 bits, the race too.
  expected.U8(4).U8(1).Text("newbie", 25).U16(0x0002).U8(3).U8(4).U8(5).U8(6).U8(7);
  expected.U8(6).U8(1).U8('D').U8('E').U8(0);
  expected.U8(3).U16(4 + 9 + 1).U8(0).Text("hello all", 10);
  expected.U8(19).U16(28 + 4 + 1).Text("friend", 25).Text("psst", 5);
  expected.U8(31).U8(1).U32(77);
  expected.U8(30).Text("yes", 65);
  expected.U8(230).U8(1).U8(2).U8(0).U8(0).U8(0).U8(1).U8(0).U8(1).U8(0).U8(1).Fill(81, 0).U8(1);
  ASSERT_EQ(expected.bytes.size(), 34u + 5 + 14 + 33 + 6 + 66 + 93);
  ASSERT_TRUE(Receive(gameServer, expected.bytes.size(), &bytes));
  EXPECT_EQ(bytes, expected.bytes);

  EXPECT_EQ(TakeCalls(), (Strings{"slogin.OnHandShake()", "slogin.OnLoginStart()", "sselect.Refresh()",
                                  "s.SetSelectCharacterPhase()", "screate.OnCreateSuccess()"}));
  EXPECT_FALSE(game_->HasPassword());
  EXPECT_FALSE(login_->HasPassword());
}

}  // namespace
}  // namespace nerim::test::net
