// A whole login with the login and game fakes running their scripts on threads of their own while
// the test's thread polls the client as the application's frame does.
#include <gtest/gtest.h>

#include "NetSession.h"

namespace nerim::test::net {
namespace {

using Step = FakePeer::Step;

// Runs one login from the first connect to character selection, with two scripted servers on their
// own threads. The login server hands out a key, the client carries it to the game server, and the
// test then compares what each server received with the client's final state.
class NetThreadedServerTest : public NetTest {};

TEST_F(NetThreadedServerTest, LoginThroughBothServers) {
  FakePeer loginServer;
  FakePeer gameServer;
  // The closing wait ends this script only once the client has dropped the login connection.
  loginServer.Start({FakePeer::AcceptStep(), FakePeer::SendStep(packet::Handshake(9, 500, 5), "handshake"),
                     FakePeer::ExpectStep(13, "handshake answer"),
                     FakePeer::SendStep(packet::Phase(10), "phase 10"), FakePeer::ExpectStep(117, "LOGIN3"),
                     FakePeer::SendStep(packet::AuthSuccess(0x5150, 1)), FakePeer::WaitClosedStep()});
  Account account;
  for (uint32_t i = 0; i < 4; ++i) {
    SlotRecord slot;
    slot.id = i + 1;
    slot.name = "char" + std::to_string(i);
    account.slots.push_back(slot);
  }
  // The ping goes last because its one-byte answer shows the client has got past the login success
  // and phase 3, which the checks below read.
  gameServer.Start({FakePeer::AcceptStep(), FakePeer::SendStep(packet::Phase(1)),
                    FakePeer::SendStep(packet::Phase(2)), FakePeer::ExpectStep(52, "login with key"),
                    FakePeer::SendStep(packet::LoginSuccess(account)), FakePeer::SendStep(packet::Phase(3)),
                    FakePeer::SendStep(packet::Ping()), FakePeer::ExpectStep(1, "pong")});
  game_->SetLoginInfo("threaded", "pw");
  login_->SetLoginInfo("threaded", "pw");
  ASSERT_TRUE(login_->Connect(FakePeer::host(), gameServer.port(), FakePeer::host(), loginServer.port()));
  // The scripts advance only while the client is polled, so both must be done before the joins.
  ASSERT_TRUE(PollUntil([&] { return loginServer.IsScriptDone() && gameServer.IsScriptDone(); }));
  ASSERT_TRUE(loginServer.Join()) << loginServer.failure();
  ASSERT_TRUE(gameServer.Join()) << gameServer.failure();

  // Received blocks are kept in script order: 0 is the 13-byte handshake answer, 1 the 117-byte
  // login.
  const Login3 request = ReadLogin3(loginServer.expected()[1]);
  EXPECT_EQ(request.id, "threaded");
  EXPECT_EQ(request.password, "pw");
  const Login2 login = ReadLogin2(gameServer.expected()[0]);
  EXPECT_EQ(login.loginKey, 0x5150u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login.clientKey[i], request.clientKey[i]);
  EXPECT_EQ(game_->GetPhase(), "Select");
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(3, 1), "char3");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"login.OnHandShake()", "login.OnLoginStart()",
                                                   "select.Refresh()", "handler.SetSelectEmpirePhase()"}));
}

}  // namespace
}  // namespace nerim::test::net
