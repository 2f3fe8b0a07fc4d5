// A trade through the fake game server into the real trade state: every sub-header for both sides,
// a partner the character manager knows and one it does not, an item set, deleted and set again,
// gold past 31 bits, accept flags and cheques from the low bits of the argument, names of 24 bytes;
// after each record the exchange module is read from Python. While the trade runs, moving equipment
// into an equipment cell is refused with the game window's notice and sends nothing, and a move
// between inventory cells is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ItemsScripts.h"
#include "NetDoubles.h"
#include "NetGuildPackets.h"
#include "NetSession.h"
#include "PythonExchange.h"

namespace nerim::test::items {
namespace exchange_session_test {

using net::Bytes;
using net::TradeItem;
namespace packet = net::packet;

constexpr uint32_t kPartnerVID = 500, kStrangerVID = 501;
constexpr uint8_t kSelf = 1, kTarget = 0;

class ExchangeSessionTest : public net::NetTest {
 protected:
  void SetUp() override {
    InstallItemsScripts();
    NetTest::SetUp();
    player_ = std::make_unique<net::RecordingPlayer>();
    player_->hasMainActor = true;
    player_->mainVID = 100;
    player_->equipment = {{1, 10}};
    characters_.live = {kPartnerVID};
    characters_.names[kPartnerVID] = "Baran";
    characters_.levels[kPartnerVID] = 17;
    ASSERT_TRUE(EnterGame(server_));
    player_->status[1] = 42;  // the level
    WindowCalls();
  }
  void TearDown() override {
    player_.reset();
    NetTest::TearDown();
  }

  // The game window's calls since the last look, without the deferred page refreshes.
  std::vector<std::string> WindowCalls() {
    std::vector<std::string> calls = Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("game.Refresh", 0) == 0; }),
                calls.end());
    return calls;
  }

  struct Step {
    const char* name;
    Bytes packet;
    std::vector<std::string> calls;
    std::string self, target;  // TradeSide's text after the record
    bool trading;
  };

  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      ASSERT_TRUE(Deliver(server_, step.packet));
      EXPECT_EQ(WindowCalls(), step.calls);
      EXPECT_EQ(TradeSide("Self"), step.self);
      EXPECT_EQ(TradeSide("Target"), step.target);
      EXPECT_EQ(exchange_.isTrading(), step.trading);
    }
  }

  net::FakePeer server_;
  CPythonExchange exchange_;
  std::unique_ptr<net::RecordingPlayer> player_;
  net::RecordingCharacterManager characters_;
};

TradeItem Sword(uint8_t isMe) {
  TradeItem item;
  item.vnum = isMe ? 11 : 12;
  item.count = isMe ? 1 : 200;
  item.slot = 0;
  item.inventoryCell = 10;
  for (int i = 0; i < 6; ++i) item.sockets[i] = isMe ? i + 1 : -(i + 1);
  for (int i = 0; i < 7; ++i) {
    item.attributeTypes[i] = static_cast<uint8_t>(i + 1);
    item.attributeValues[i] = static_cast<int16_t>(isMe ? 100 * (i + 1) : -(i + 1));
  }
  return item;
}

// The empty side of a started trade with the name and level.
std::string Fresh(const std::string& name, int level) {
  return "('" + name + "', " + std::to_string(level) +
         ", 0L, 0, 0, [(0, 0), (0, 0), (0, 0), (0, 0), (0, 0)], [0, 0, 0], [(0, 0), (0, 0), (0, 0)])";
}

TEST_F(ExchangeSessionTest, BothSidesFollowEveryRecordOfATrade) {
  TradeItem second = Sword(kSelf);
  second.vnum = 21;
  second.sockets[0] = 9;
  second.attributeValues[0] = -1;
  TradeItem last = Sword(kTarget);
  last.slot = 23;
  last.count = 5;
  const std::string selfItem =
      "('hero', 42, 0L, 0, 0, [(0, 0), (11, 1), (0, 0), (0, 0), (11, 1)], [1, 6, 0], "
      "[(1, 100), (7, 700), (0, 0)])";
  const std::string targetItem =
      "('Baran', 17, 0L, 0, 0, [(0, 0), (12, 200), (0, 0), (0, 0), (12, 200)], [-1, -6, 0], "
      "[(1, -1), (7, -7), (0, 0)])";
  const std::string selfDeleted =
      "('hero', 42, 0L, 0, 0, [(0, 0), (0, 0), (0, 0), (0, 0), (0, 0)], [1, 6, 0], "
      "[(1, 100), (7, 700), (0, 0)])";
  const std::string selfAgain =
      "('hero', 42, 0L, 0, 0, [(0, 0), (21, 1), (0, 0), (0, 0), (21, 1)], [9, 6, 0], "
      "[(1, -1), (7, 700), (0, 0)])";
  const std::string targetLast =
      "('Baran', 17, 0L, 0, 0, [(0, 0), (12, 200), (12, 5), (0, 0), (12, 200)], "
      "[-1, -6, 0], [(1, -1), (7, -7), (0, 0)])";
  const std::string selfGold =
      "('hero', 42, 2147483653L, 0, 0, [(0, 0), (21, 1), (0, 0), (0, 0), (21, 1)], "
      "[9, 6, 0], [(1, -1), (7, 700), (0, 0)])";
  const std::string targetGold =
      "('Baran', 17, 4611686018427387904L, 0, 0, [(0, 0), (12, 200), (12, 5), (0, 0), "
      "(12, 200)], [-1, -6, 0], [(1, -1), (7, -7), (0, 0)])";
  const std::string selfAccepted =
      "('hero', 42, 2147483653L, 7, 1, [(0, 0), (21, 1), (0, 0), (0, 0), (21, 1)], "
      "[9, 6, 0], [(1, -1), (7, 700), (0, 0)])";
  const std::string targetCheque =
      "('Baran', 17, 4611686018427387904L, 4294967295, 0, [(0, 0), (12, 200), (12, 5), "
      "(0, 0), (12, 200)], [-1, -6, 0], [(1, -1), (7, -7), (0, 0)])";
  Run({
      {"the trade starts with a partner who is here",
       packet::Exchange(0, kSelf, kPartnerVID),
       {"game.StartExchange()"},
       Fresh("hero", 42),
       Fresh("Baran", 17),
       true},
      {"an item of the player's",
       packet::ExchangeItem(kSelf, Sword(kSelf)),
       {"game.AddExchangeItemSlotIndex(10)"},
       selfItem,
       Fresh("Baran", 17),
       true},
      {"an item of the partner's calls nothing",
       packet::ExchangeItem(kTarget, Sword(kTarget)),
       {},
       selfItem,
       targetItem,
       true},
      {"the player's item taken out: its sockets and attributes stay",
       packet::Exchange(2, kSelf, 0xFFFFFF00),
       {},
       selfDeleted,
       targetItem,
       true},
      {"another item in its place brings its own",
       packet::ExchangeItem(kSelf, second),
       {"game.AddExchangeItemSlotIndex(10)"},
       selfAgain,
       targetItem,
       true},
      {"the partner's last slot", packet::ExchangeItem(kTarget, last), {}, selfAgain, targetLast, true},
      {"gold of 2^31 + 5",
       packet::Exchange(3, kSelf, (uint64_t{1} << 31) + 5),
       {},
       selfGold,
       targetLast,
       true},
      {"gold of 2^62", packet::Exchange(3, kTarget, uint64_t{1} << 62), {}, selfGold, targetGold, true},
      {"already trading only traces", packet::Exchange(6, kSelf, 1), {}, selfGold, targetGold, true},
      {"too little gold only traces", packet::Exchange(7, kSelf, 1), {}, selfGold, targetGold, true},
      {"too few cheques only trace", packet::Exchange(9, kTarget, 1), {}, selfGold, targetGold, true},
      {"cheques from the low 32 bits",
       packet::Exchange(8, kSelf, 0x100000007),
       {},
       "('hero', 42, 2147483653L, 7, 0, "
       "[(0, 0), (21, 1), (0, 0), (0, 0), (21, 1)], [9, 6, 0], [(1, -1), (7, 700), (0, 0)])",
       targetGold,
       true},
      {"the player accepts (the low byte)",
       packet::Exchange(4, kSelf, 0x301),
       {},
       selfAccepted,
       targetGold,
       true},
      {"the partner's flag has a zero low byte",
       packet::Exchange(4, kTarget, 0x100),
       {},
       selfAccepted,
       targetGold,
       true},
      {"the partner's cheques",
       packet::Exchange(8, kTarget, 0xFFFFFFFF),
       {},
       selfAccepted,
       targetCheque,
       true},
      {"the end keeps both sides",
       packet::Exchange(5, kSelf, 0),
       {"game.EndExchange()"},
       selfAccepted,
       targetCheque,
       false},
      {"a new trade with a partner who is not here clears both sides",
       packet::Exchange(0, kSelf, kStrangerVID),
       {"game.StartExchange()"},
       Fresh("hero", 42),
       Fresh("", 0),
       true},
  });
}

TEST_F(ExchangeSessionTest, NamesOf24BytesAreReadWhole) {
  const std::string name(24, 'p');
  player_->name = std::string(24, 'h');
  characters_.names[kPartnerVID] = std::string(30, 'p');
  ASSERT_TRUE(Deliver(server_, packet::Exchange(0, kSelf, kPartnerVID)));
  EXPECT_EQ(exchange_.GetNameFromSelf(), std::string(24, 'h'));
  EXPECT_EQ(exchange_.GetNameFromTarget(), name);
  EXPECT_EQ(TradeSide("Target"), Fresh(name, 17));
}

TEST_F(ExchangeSessionTest, ARunningTradeRefusesEquipmentChanges) {
  characters_.notAttacking = {player_->mainVID};
  const Bytes intoWeapon = {13, 1, 10, 0, 1, 229, 0, 1};
  const Bytes between = {13, 1, 10, 0, 1, 11, 0, 1};
  const Bytes use = {11, 1, 10, 0};
  // No trade: every request goes.
  ASSERT_TRUE(game_->SendItemMovePacket(SItemPos(1, 10), SItemPos(1, 229), 1));
  Bytes received;
  ASSERT_TRUE(Receive(server_, intoWeapon.size(), &received));
  EXPECT_EQ(received, intoWeapon);

  ASSERT_TRUE(Deliver(server_, packet::Exchange(0, kSelf, kPartnerVID)));
  WindowCalls();
  EXPECT_TRUE(game_->SendItemMovePacket(SItemPos(1, 10), SItemPos(1, 229), 1));
  EXPECT_TRUE(game_->SendItemUsePacket(SItemPos(1, 10)));
  EXPECT_EQ(WindowCalls(),
            (std::vector<std::string>{"game.BINARY_AppendNotifyMessage('CANNOT_EQUIP_EXCHANGE')",
                                      "game.BINARY_AppendNotifyMessage('CANNOT_EQUIP_EXCHANGE')"}));
  ASSERT_TRUE(game_->SendItemMovePacket(SItemPos(1, 10), SItemPos(1, 11), 1));
  ASSERT_TRUE(Receive(server_, between.size(), &received));
  EXPECT_EQ(received, between) << "the refused requests sent nothing before it";
  EXPECT_EQ(WindowCalls(), std::vector<std::string>{});

  // The script closes the trade: equipment may be used again.
  ASSERT_TRUE(Deliver(server_, packet::Exchange(5, kSelf, 0)));
  ASSERT_TRUE(game_->SendItemUsePacket(SItemPos(1, 10)));
  ASSERT_TRUE(Receive(server_, use.size(), &received));
  EXPECT_EQ(received, use);
}

}  // namespace exchange_session_test
}  // namespace nerim::test::items
