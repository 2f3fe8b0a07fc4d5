// Escape while the game connection enters the game by itself (direct enter, the Loading phase):
// the application logs out and no window hears the key; otherwise the windows take it.
#include <gmock/gmock.h>

#include "ApplicationFixture.h"
#include "FakePeer.h"
#include "NetPackets.h"
#include "PythonNetworkStream.h"

namespace nerim::test::app {
namespace {

using nerim::test::net::Bytes;
using nerim::test::net::FakePeer;
using nerim::test::net::Pump;
using ::testing::ElementsAre;

class EscapeKeyTest : public ApplicationTest {
 protected:
  CPythonNetworkStream& Net() { return *CPythonNetworkStream::ms_singleton; }

  // The game connection online with server, in the phase the server switched it to.
  void Enter(uint8_t phase, const char* name) {
    Net().ConnectLoginServer(FakePeer::host(), static_cast<unsigned>(server_.port()));
    ASSERT_TRUE(Pump([&] { Net().Process(); }, [&] { return Net().IsOnline() && server_.TryAccept(); }));
    ASSERT_TRUE(server_.Send(nerim::test::net::packet::Phase(phase)));
    ASSERT_TRUE(Pump([&] { Net().Process(); }, [&] { return Net().GetPhase() == name; }));
  }

  FakePeer server_;
};

const Bytes kLogout = {3, 12, 0, 0, '/', 'l', 'o', 'g', 'o', 'u', 't', 0};

TEST_F(EscapeKeyTest, InDirectEnterModeEscapeLogsOutAndNoWindowHearsIt) {
  Enter(5, "Game");
  Net().__DirectEnterMode_Set(0);
  app_->OnKeyDown(1);
  EXPECT_TRUE(probe_->Take().empty());
  Bytes logout;
  ASSERT_TRUE(Pump(
      [&] {
        Net().Process();
        server_.Poll();
      },
      [&] { return server_.Available() >= kLogout.size(); }));
  ASSERT_TRUE(server_.Take(kLogout.size(), &logout));
  EXPECT_EQ(logout, kLogout);

  // Other keys still reach the windows.
  app_->OnKeyDown(30);
  EXPECT_THAT(probe_->Take(), ElementsAre("key down 30"));
}

TEST_F(EscapeKeyTest, WhileLoadingEscapeStopsThereThoughTheLogoutLineIsRefused) {
  Enter(4, "Loading");
  app_->OnKeyDown(1);
  EXPECT_TRUE(probe_->Take().empty());
  EXPECT_EQ(Net().GetSendWaiting(), 0) << "the logout line goes out in the Game phase only";
}

TEST_F(EscapeKeyTest, InTheGamePhaseEscapeGoesToTheWindowsAndSendsNothing) {
  Enter(5, "Game");
  app_->OnKeyDown(1);
  EXPECT_THAT(probe_->Take(), ElementsAre("escape", "key down 1"));
  EXPECT_EQ(Net().GetSendWaiting(), 0);
}

}  // namespace
}  // namespace nerim::test::app
