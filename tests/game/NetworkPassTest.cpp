// The application's frame runs the network pass: one frame polls the game connection and then the
// login connection, against fake servers of our own on 127.0.0.1.
#include <gtest/gtest.h>

#include "AccountConnector.h"
#include "ApplicationFixture.h"
#include "FakePeer.h"
#include "NetPackets.h"
#include "PythonNetworkStream.h"

namespace nerim::test::app {
namespace {

using nerim::test::net::Bytes;
using nerim::test::net::FakePeer;
using nerim::test::net::Pump;
namespace packet = nerim::test::net::packet;

TEST_F(ApplicationTest, OneFramePollsBothConnections) {
  CPythonNetworkStream& game = CPythonNetworkStream::Instance();
  CAccountConnector& login = CAccountConnector::Instance();
  FakePeer gameServer;
  FakePeer loginServer;
  game.ConnectLoginServer(FakePeer::host(), static_cast<unsigned>(gameServer.port()));
  ASSERT_TRUE(login.Connect(FakePeer::host(), gameServer.port(), FakePeer::host(), loginServer.port()));
  ASSERT_TRUE(Pump([&] { app_->Process(); },
                   [&] {
                     return game.IsOnline() && login.IsOnline() && gameServer.TryAccept() &&
                            loginServer.TryAccept();
                   }));

  ASSERT_TRUE(gameServer.Send(packet::Phase(1)));
  ASSERT_TRUE(loginServer.Send(packet::Handshake(1, 100, 10)));
  app_->Process();
  // Both took their packet in this frame; the login connection's answer leaves with the next.
  EXPECT_EQ(game.GetPhase(), "HandShake");
  EXPECT_EQ(login.GetRecvBufferSize(), 0);
  EXPECT_EQ(login.GetSendWaiting(), 13);
  app_->Process();
  Bytes answer;
  EXPECT_TRUE(loginServer.Expect(13, &answer, 1000));
  EXPECT_EQ(nerim::test::net::ReadHandshake(answer).time, 120u);
}

}  // namespace
}  // namespace nerim::test::app
