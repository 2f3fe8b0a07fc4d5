// The game connection's small services: the exit, logout and emoticon chat lines byte for byte as
// the game fake receives them, the betting guild war values, the insult filter's switch and the
// mark server's address.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "NetSession.h"

namespace nerim::test::net {
namespace {

// Every request is followed by this one, so that a request that queued nothing, or too much, shows.
const Bytes kNetServicesMarker = {89, 0xCD, 0xAB, 0, 0};

// A chat record of type 0 as the server reads it: header 3, total, type, the text and its NUL.
Bytes ChatLine(const std::string& text) {
  const size_t total = 4 + text.size() + 1;
  Bytes bytes = {3, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8), 0};
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

class NetServicesTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    player_ = std::make_unique<RecordingPlayer>();
    player_->hasMainActor = true;
    ASSERT_TRUE(EnterGame(server_));
    TakeCalls();
  }
  void TearDown() override {
    player_.reset();
    NetTest::TearDown();
  }

  // What the server receives for one request, up to the marker that follows it.
  Bytes SentBy(const std::function<void()>& request, size_t expectedSize) {
    request();
    EXPECT_TRUE(game_->SendTargetInfoLoadPacket(0xABCD));
    Bytes received;
    EXPECT_TRUE(Receive(server_, expectedSize + kNetServicesMarker.size(), &received));
    return received;
  }

  FakePeer server_;
  std::unique_ptr<RecordingPlayer> player_;
  // The main character the player reports may act.
  RecordingCharacterManager characters_;
};

Bytes WithMarker(Bytes bytes) {
  bytes.insert(bytes.end(), kNetServicesMarker.begin(), kNetServicesMarker.end());
  return bytes;
}

TEST_F(NetServicesTest, TheExitAndLogoutRequestsAreChatCommandsByteForByte) {
  struct Case {
    const char* name;
    bool (CPythonNetworkStream::*request)();
    Bytes expected;
  };
  const Case kCases[] = {
      {"exit the application",
       &CPythonNetworkStream::ExitApplication,
       {3, 10, 0, 0, '/', 'q', 'u', 'i', 't', 0}},
      {"back to the character choice",
       &CPythonNetworkStream::ExitGame,
       {3, 18, 0, 0, '/', 'p', 'h', 'a', 's', 'e', '_', 's', 'e', 'l', 'e', 'c', 't', 0}},
      {"log out", &CPythonNetworkStream::LogOutGame, {3, 12, 0, 0, '/', 'l', 'o', 'g', 'o', 'u', 't', 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool result = false;
    EXPECT_EQ(SentBy([&] { result = (game_.get()->*c.request)(); }, c.expected.size()),
              WithMarker(c.expected));
    EXPECT_TRUE(result);
  }
  EXPECT_EQ(game_->GetLastSlashCommand(), "/logout");
}

TEST_F(NetServicesTest, TheLogoutLineIsRefusedOutsideTheGamePhase) {
  ASSERT_TRUE(EnterPhase(server_, 4, "Loading"));
  EXPECT_FALSE(game_->LogOutGame());
  EXPECT_EQ(game_->GetSendWaiting(), 0);
}

TEST_F(NetServicesTest, AnEmoticonIsItsRegisteredTextAndAnIndexPastTheListSendsNothing) {
  game_->RegisterEmoticonString("(smile)");
  game_->RegisterEmoticonString("(wave)");
  struct Case {
    const char* name;
    unsigned index;
    Bytes expected;
  };
  const Case kCases[] = {
      {"the first", 0, ChatLine("(smile)")},
      {"the last", 1, ChatLine("(wave)")},
      {"an index equal to the count", 2, {}},
      {"far past the list", 0xFFFFFFFFu, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SentBy([&] { EXPECT_TRUE(game_->SendEmoticon(c.index)); }, c.expected.size()),
              WithMarker(c.expected));
  }
}

TEST(NetBettingTest, ValuesAreAskedByNameInAnyCaseAndClearedOffline) {
  FedGameStream stream;
  stream.SetBettingGuildWarValues(7, 5000);
  struct Case {
    const char* name;
    DWORD expected;
  };
  const Case kCases[] = {
      {"OBSERVER_COUNT", 7},   {"observer_count", 7}, {"BETTING_MONEY", 5000}, {"betting_money", 5000},
      {"Betting_Money", 5000}, {"BETTING_MONEY ", 0}, {"BETTING", 0},          {"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stream.EXPORT_GetBettingGuildWarValue(c.name), c.expected);
  }
  EXPECT_EQ(stream.EXPORT_GetBettingGuildWarValue(nullptr), 0u);
  stream.SetOffLinePhase();
  EXPECT_EQ(stream.EXPORT_GetBettingGuildWarValue("betting_money"), 0u);
  EXPECT_EQ(stream.EXPORT_GetBettingGuildWarValue("observer_count"), 0u);
}

// What the switch changes (incoming chat masked instead of refused) needs listed words, which come
// with the insult checker: until then no text holds one, with the switch on or off.
TEST_F(NetServicesTest, TheInsultFilterSwitchIsOffUntilTurnedOnAndTurnsOffAgain) {
  EXPECT_FALSE(game_->IsChatInsultFilterEnabled());
  game_->EnableChatInsultFilter(true);
  EXPECT_TRUE(game_->IsChatInsultFilterEnabled());
  game_->EnableChatInsultFilter(false);
  EXPECT_FALSE(game_->IsChatInsultFilterEnabled());
}

TEST_F(NetServicesTest, TheMarkServerAddressAndAnUploadWithoutAGuild) {
  EXPECT_TRUE(game_->SetMarkServer("127.0.0.1", 13100));
  EXPECT_EQ(game_->GetMarkServerAddress().GetPort(), 13100);
  EXPECT_EQ(game_->GetGuildID(), 0u);
  EXPECT_EQ(game_->UploadMark("mark/10_0.tga"), 6);
  EXPECT_FALSE(game_->LoadInsultList("no-such-list.txt"));
}

}  // namespace
}  // namespace nerim::test::net
