// The messenger through a fake game server of our own on 127.0.0.1: the messenger packets' friend
// list and changes, and the guild packets' members (joined with the real guild model) reach the
// scripts' messenger handler, whose calls and the game window's land in one log; a handler the
// script dropped still hears the next packet.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChatScripts.h"
#include "ChatWorld.h"
#include "FakePeer.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetGuildPackets.h"
#include "NetPackets.h"
#include "PythonGuild.h"
#include "PythonLocale.h"
#include "PythonMessenger.h"
#include "PythonNetworkStream.h"
#include "ScriptWorld.h"

namespace nerim::test::chat {
namespace {

using Texts = std::vector<std::string>;
using net::Bytes;
using net::Writer;
namespace packet = net::packet;

// The handler writes to window_calls, which it doesn't define itself, so the script can run only
// after the base fixture has set up the script world. Names are written with %r, hence the quotes
// in the expected calls; group 0 is the friends and group 1 the guild.
constexpr const char* kMessengerSessionScript = R"(
import gc
import messenger

class SessionMessengerHandler(object):
    def OnLogin(self, group, name):
        window_calls.append('messenger.OnLogin(%d, %r)' % (group, name))
    def OnLogout(self, group, name):
        window_calls.append('messenger.OnLogout(%d, %r)' % (group, name))
    def OnRemoveList(self, group, name):
        window_calls.append('messenger.OnRemoveList(%d, %r)' % (group, name))
    def OnRemoveAllList(self, group):
        window_calls.append('messenger.OnRemoveAllList(%d)' % group)
)";

class MessengerSessionTest : public ChatTest {
 protected:
  // A failed assertion leaves SetUp early, but gtest still calls TearDown, which must therefore
  // cope with members that were never filled.
  void SetUp() override {
    ChatTest::SetUp();
    ASSERT_TRUE(ScriptWorld::Get().Run(kMessengerSessionScript));
    locale_ = std::make_unique<CPythonLocale>();
    messenger_ = std::make_unique<CPythonMessenger>();
    stream_ = std::make_unique<CPythonNetworkStream>();
    window_ = NewGameWindow();
    ASSERT_NE(window_, nullptr);
    // The window is set before the server announces the game phase, so it is already there when
    // that phase begins.
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->ConnectLoginServer(net::FakePeer::host(), static_cast<unsigned>(server_.port()));
    // Accepting is tried only once the stream reports itself online, and Process has to keep
    // running for it to get there.
    ASSERT_TRUE(net::Pump([&] { stream_->Process(); }, [&] { return stream_->IsOnline() && server_.TryAccept(); }));
    // Phase 5 is the one the stream reports as "Game", which the next wait looks for.
    ASSERT_TRUE(server_.Send(packet::Phase(5)));
    ASSERT_TRUE(net::Pump([&] { stream_->Process(); }, [&] { return stream_->GetPhase() == "Game"; }));
    // The handler as a script sets it, without keeping a reference of its own.
    ASSERT_TRUE(ScriptWorld::Get().Run("messenger.SetMessengerHandler(SessionMessengerHandler())\ngc.collect()\n"));
    // Drops whatever was logged while connecting and entering the game, so a test's first Heard
    // returns only its own calls.
    TakeWindowCalls();
  }
  void TearDown() override {
    // The stream goes first, as it holds the window and passes packets on to the messenger; the
    // window's reference is released only afterwards.
    stream_.reset();
    messenger_.reset();
    // The X form accepts null, which window_ still is if SetUp stopped before making it.
    Py_XDECREF(window_);
    locale_.reset();
    ChatTest::TearDown();
    // Empties the log once more after the base fixture is gone, so calls made while tearing down
    // don't reach the next test.
    TakeWindowCalls();
  }

  // The records and a ping behind them, handled.
  bool Deliver(const std::vector<Bytes>& records) {
    // The records are joined into one run of bytes, so several packets can arrive together and the
    // stream has to split them itself.
    Bytes bytes;
    for (const Bytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
    return net::DeliverBeforePing(server_, bytes, [&] { stream_->Process(); });
  }

  // The messenger's calls and the target board's refreshes, in order.
  static Texts Heard() {
    Texts out;
    // Reading the log empties it, so each call returns what came since the last one. rfind with
    // position 0 is a starts-with test, and the second prefix also matches
    // RefreshTargetBoardByName; other window calls are dropped.
    for (const std::string& call : TakeWindowCalls())
      if (call.rfind("messenger.", 0) == 0 || call.rfind("game.RefreshTargetBoard", 0) == 0) out.push_back(call);
    return out;
  }

  net::FakePeer server_;
  std::unique_ptr<CPythonLocale> locale_;
  std::unique_ptr<CPythonMessenger> messenger_;
  std::unique_ptr<CPythonNetworkStream> stream_;
  // An owned reference, given back in TearDown.
  PyObject* window_ = nullptr;
};

TEST_F(MessengerSessionTest, TheFriendListAndItsChanges) {
  // A state byte stands before each name: 1 and 3 are heard as a login, 2 as a logout.
  const Bytes list = Writer()
                         .U8(1)
                         .Raw(packet::FriendName("Elif"))
                         .U8(2)
                         .Raw(packet::FriendName("Baran"))
                         .U8(3)
                         .Raw(packet::FriendName("Cem"))
                         .bytes;
  ASSERT_TRUE(Deliver({packet::Messenger(0, list)}));
  EXPECT_EQ(Heard(), (Texts{"messenger.OnLogin(0, 'Elif')", "messenger.OnLogout(0, 'Baran')",
                            "messenger.OnLogin(0, 'Cem')"}));

  // The first number picks the change: 1 is a login, 2 a logout and 4 a removal, while 3 is heard
  // as nothing. Only the login refreshes the target board, and the removal is passed on even for a
  // name that isn't on the list.
  ASSERT_TRUE(Deliver({packet::Messenger(1, packet::FriendName("Baran")),
                       packet::Messenger(2, packet::FriendName("Elif")),
                       packet::Messenger(4, packet::FriendName("Nobody")),
                       packet::Messenger(3, packet::FriendName("Cem"))}));
  EXPECT_EQ(Heard(), (Texts{"messenger.OnLogin(0, 'Baran')", "game.RefreshTargetBoardByName('Baran')",
                            "messenger.OnLogout(0, 'Elif')", "messenger.OnRemoveList(0, 'Nobody')"}));
  // Logging out doesn't end a friendship, so Elif stays in the set; Nobody was never added.
  EXPECT_EQ(messenger_->GetFriends(), (std::set<std::string>{"Baran", "Cem", "Elif"}));
  EXPECT_EQ(ScriptWorld::Get().Eval("messenger.IsFriendByName('Elif')"), "1") << "a friend who logged out";

  ASSERT_TRUE(Deliver({packet::Messenger(4, packet::FriendName("Cem"))}));
  EXPECT_EQ(Heard(), (Texts{"messenger.OnRemoveList(0, 'Cem')"}));
  EXPECT_EQ(ScriptWorld::Get().Eval("messenger.IsFriendByName('Cem')"), "0");
}

// The guild's other members: the player ("hero") is never listed nor heard of, nor is a PID the guild
// model does not know or a nameless member; the player's leaving empties the list.
TEST_F(MessengerSessionTest, TheGuildsOtherMembersJoinWithTheGuildModel) {
  // Its name is what makes PID 12, "hero", the player's own entry in the steps below.
  net::RecordingPlayer player;  // named "hero"
  CPythonGuild guild;
  using net::GuildMemberRecord;
  // Each step builds on the members left by the one before. The number given to Guild picks the
  // change: 2 is the member list, 0 a login, 1 a logout and 5 a leaving. In the second step PID 13
  // comes without a name, and "Cem" is taken from the guild model. In the third, seven packets
  // give three calls, because PID 99 is unknown, 12 is the player and 14 has no name.
  const struct {
    const char* what;
    std::vector<Bytes> records;
    Texts heard;
    // 1 for a member who is logged in, 0 for one who isn't.
    std::map<std::string, BYTE> members;
  } kSteps[] = {
      {"the member list: the player and a nameless unknown PID are not listed",
       {packet::Guild(2, packet::GuildMembers({{11, 1, 0, 0, 30, 0, "Ayla"},
                                               {12, 2, 0, 1, 20, 0, "hero"},
                                               {13, 3, 0, 2, 10, 0, "Cem"},
                                               {14, 3, 0, 2, 10, 0, ""}}))},
       {"messenger.OnLogout(1, 'Ayla')", "game.RefreshTargetBoardByName('Ayla')",
        "game.RefreshTargetBoardByName('hero')", "messenger.OnLogout(1, 'Cem')",
        "game.RefreshTargetBoardByName('Cem')", "game.RefreshTargetBoardByName('')"},
       {{"Ayla", 0}, {"Cem", 0}}},
      {"listed again: nothing changes",
       {packet::Guild(2, packet::GuildMembers({{13, 3, 0, 2, 11, 0, ""}}))},
       {"game.RefreshTargetBoardByName('Cem')"},
       {{"Ayla", 0}, {"Cem", 0}}},
      {"logins and logouts of known members, an unknown PID and the player",
       {packet::Guild(0, packet::GuildPid(11)), packet::Guild(0, packet::GuildPid(13)),
        packet::Guild(0, packet::GuildPid(99)), packet::Guild(0, packet::GuildPid(12)),
        packet::Guild(1, packet::GuildPid(13)), packet::Guild(1, packet::GuildPid(12)),
        packet::Guild(1, packet::GuildPid(14))},
       {"messenger.OnLogin(1, 'Ayla')", "messenger.OnLogin(1, 'Cem')", "messenger.OnLogout(1, 'Cem')"},
       {{"Ayla", 1}, {"Cem", 0}}},
      {"another member leaves",
       {packet::Guild(5, packet::GuildPid(13))},
       {"messenger.OnRemoveList(1, 'Cem')", "game.RefreshTargetBoardByName('Cem')"},
       {{"Ayla", 1}}},
      {"the player leaves",
       {packet::Guild(5, packet::GuildPid(12))},
       {"messenger.OnRemoveAllList(1)", "game.RefreshTargetBoard()"},
       {}},
  };
  for (const auto& step : kSteps) {
    // A failed delivery ends the test, since the later steps would start from the wrong members.
    ASSERT_TRUE(Deliver(step.records)) << step.what;
    EXPECT_EQ(Heard(), step.heard) << step.what;
    EXPECT_EQ(messenger_->GetGuildMembers(), step.members) << step.what;
  }
  // Guild members are kept apart from friends: nothing in the steps added any.
  EXPECT_EQ(messenger_->GetFriends(), std::set<std::string>{});
}

}  // namespace
}  // namespace nerim::test::chat
