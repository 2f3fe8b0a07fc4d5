// The shop through the fake game server into the real shop: a plain start of 40 items, starts of
// three and of two tabs (names that fill their 32 bytes, both coin types), an item update past the
// first tab, a start without a body, the price, error and unknown sub-headers; then the shop module
// read from Python as a table over the tabs' edges. While the shop window is open, equipment changes
// are refused with the game window's notice and send nothing; other requests go. The private shop's
// stock goes out ordered by display position, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ItemsScripts.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetSession.h"
#include "PythonExchange.h"
#include "PythonMain.h"
#include "PythonShop.h"

namespace nerim::test::items {
namespace shop_session_test {

using net::Bytes;
using net::Writer;
namespace packet = net::packet;

// A shop item whose every field comes from vnum: price vnum x 1000 + 2^32, cheque vnum + 7, count
// vnum % 200, sockets vnum x 10 + i, attributes (i + 1, -vnum - i), price type vnum % 6, price item
// vnum + 1.
Bytes Item(uint32_t vnum) {
  Writer w;
  w.U32(vnum).U64(uint64_t{vnum} * 1000 + (uint64_t{1} << 32)).U32(vnum + 7).U8(vnum % 200).U8(0xEE);
  for (uint32_t i = 0; i < 6; ++i) w.U32(vnum * 10 + i);
  for (uint32_t i = 0; i < 7; ++i)
    w.U8(static_cast<uint8_t>(i + 1)).U16(static_cast<uint16_t>(-int(vnum + i)));
  return w.U8(vnum % 6).U32(vnum + 1).bytes;
}

// 38/10 with the given tabs (name field, coin type); tab t's items are t x 100 + slot + 1.
Bytes TabStart(uint32_t owner, const std::vector<std::pair<std::string, uint8_t>>& tabs) {
  Writer w;
  w.U32(owner).U8(static_cast<uint8_t>(tabs.size()));
  for (size_t t = 0; t < tabs.size(); ++t) {
    w.Text(tabs[t].first, 32).U8(tabs[t].second);
    for (uint32_t slot = 0; slot < 40; ++slot) w.Raw(Item(static_cast<uint32_t>(t * 100 + slot + 1)));
  }
  return packet::Shop(10, w.bytes);
}

class ShopSessionTest : public net::NetTest {
 protected:
  void SetUp() override {
    InstallItemsScripts();
    NetTest::SetUp();
    player_ = std::make_unique<net::RecordingPlayer>();
    player_->hasMainActor = true;
    player_->mainVID = 100;
    characters_.notAttacking = {player_->mainVID};
    ASSERT_TRUE(EnterGame(server_));
    Calls();
  }
  void TearDown() override {
    player_.reset();
    NetTest::TearDown();
  }

  // Delivers the record; the game window's calls (deferred page refreshes left out) and the log.
  std::vector<std::string> Send(const Bytes& record, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Deliver(server_, record));
    const std::string captured = testing::internal::GetCapturedStderr();
    if (log) *log = captured;
    std::vector<std::string> calls = Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) {
                                 return c == "game.RefreshInventory()" || c == "game.RefreshStatus()";
                               }),
                calls.end());
    return calls;
  }

  struct Read {
    const char* expression;
    std::string answer;
    const char* log;  // a piece the log holds; null: no out-of-index line
  };
  void ReadAll(const std::vector<Read>& reads) {
    for (const Read& read : reads) {
      SCOPED_TRACE(read.expression);
      testing::internal::CaptureStderr();
      EXPECT_EQ(PyEval(read.expression), read.answer);
      const std::string log = testing::internal::GetCapturedStderr();
      if (read.log)
        EXPECT_NE(log.find(read.log), std::string::npos) << log;
      else
        EXPECT_EQ(log.find("Out of Index"), std::string::npos) << log;
    }
  }

  net::FakePeer server_;
  CPythonShop shop_;
  std::unique_ptr<net::RecordingPlayer> player_;
  net::RecordingCharacterManager characters_;
};

constexpr const char* kLong3 =
    "Out of Index. tabIdx(3) must be less than 3. dwSlotPos(0) must be less than 40";

TEST_F(ShopSessionTest, TheShopFollowsItsRecords) {
  // Names that fill their 32-byte fields keep 31 characters.
  const std::string fullA(32, 'A'), fullB(32, 'B'), nameA(31, 'A'), nameB(31, 'B');
  std::string log;
  EXPECT_EQ(Send(packet::ShopStart(7)), std::vector<std::string>{"game.StartShop(7)"});
  ReadAll({
      {"(shop.GetTabCount(), shop.GetItemID(0), shop.GetItemID(39), shop.GetItemID(40))", "(1, 1, 40, 0)",
       nullptr},
      {"shop.GetTabName(0)", "", nullptr},
      {"shop.GetTabName(1)", "None", "Out of Index. tabIdx(1) must be less than 3."},
  });

  EXPECT_EQ(Send(TabStart(8, {{"one", 0}, {"two", 1}, {"three", 1}})),
            std::vector<std::string>{"game.StartShop(8)"});
  ReadAll({
      {"(shop.GetTabCount(), shop.GetTabName(2), shop.GetTabCoinType(2), shop.GetItemID(119))",
       "(3, 'three', 1, 240)", nullptr},
  });

  // Two tabs whose names fill their fields: the third tab, though stored, is not shown.
  EXPECT_EQ(Send(TabStart(9, {{fullA, 0}, {fullB, 1}})), std::vector<std::string>{"game.StartShop(9)"});
  EXPECT_EQ(Send(packet::Shop(2, Writer().U8(45).Raw(Item(777)).bytes)),
            std::vector<std::string>{"game.RefreshShop()"});
  EXPECT_EQ(Send(packet::Shop(3, Writer().U64(5000000000ull).bytes)),
            std::vector<std::string>{"game.SetShopSellingPrice(5000000000L)"});
  const std::pair<uint8_t, const char*> errors[] = {
      {5, "NOT_ENOUGH_MONEY"},         {6, "SOLDOUT"},
      {7, "INVENTORY_FULL"},           {8, "INVALID_POS"},
      {11, "NOT_ENOUGH_MONEY_EX"},     {12, "NOT_ENOUGH_CHEQUE"},
      {13, "NOT_ENOUGH_MONEY_CHEQUE"}, {14, "NOT_ENOUGH_ITEM"},
      {15, "NOT_ENOUGH_EXP"},
  };
  for (const auto& [sub, text] : errors)
    EXPECT_EQ(Send(packet::Shop(sub)),
              std::vector<std::string>{std::string("game.OnShopError('") + text + "')"});
  EXPECT_EQ(Send(packet::Shop(9), &log), std::vector<std::string>{});
  EXPECT_NE(log.find("CPythonNetworkStream::RecvShopPacket: Unknown subheader"), std::string::npos) << log;
  // Starts without a body change nothing and call nothing.
  EXPECT_EQ(Send(packet::Shop(0)), std::vector<std::string>{});
  EXPECT_EQ(Send(packet::Shop(10)), std::vector<std::string>{});

  ReadAll({
      {"shop.GetTabCount()", "2", nullptr},
      {"shop.GetTabName(0)", nameA, nullptr},
      {"shop.GetTabName(1)", nameB, nullptr},
      {"(shop.GetTabCoinType(0), shop.GetTabCoinType(1))", "(0, 1)", nullptr},
      {"shop.GetTabName(2)", "None", "Out of Index. tabIdx(2) must be less than 3."},
      {"shop.GetTabCoinType(2)", "255", "Out of Index. tabIdx(2) must be less than 3."},
      {"shop.GetTabName(-1)", "None", "Out of Index. tabIdx(255) must be less than 3."},
      // Position 0: every field of the record.
      {"(shop.GetItemID(0), shop.GetItemCount(0), shop.GetItemPrice(0), shop.GetItemCheque(0), "
       "shop.GetItemPriceType(0), shop.GetItemPriceVnum(0))",
       "(1, 1, 4294968296L, 8, 1, 2)", nullptr},
      {"[shop.GetItemRavokSocket(0, k) for k in (0, 5, 6, -1)]", "[10, 15, 0, 0]", nullptr},
      {"[shop.GetItemAttribute(0, k) for k in (0, 6, 7, -1)]", "[(1, -1), (7, -7), (0, 0), (0, 0)]", nullptr},
      {"(shop.GetItemID(39), shop.GetItemID(40), shop.GetItemID(45))", "(40, 101, 777)", nullptr},
      {"shop.GetItemID(119)", "0", nullptr},  // the third tab was cleared by the start
      {"(shop.GetItemID(120), shop.GetItemPriceType(120), shop.GetItemPrice(120))", "(0, 1, 0L)", kLong3},
      {"shop.GetItemAttribute(120, 0)", "(0, 0)", kLong3},
      {"shop.GetItemID(10240)", "1", nullptr},
      {"shop.GetItemID(-1)", "0",
       "Out of Index. tabIdx(102) must be less than 3. dwSlotPos(15) must be less than 40"},
      // Bad arguments answer None.
      {"(shop.GetItemID(), shop.GetItemID('x'), shop.GetTabName(), shop.GetItemAttribute(0))",
       "(None, None, None, None)", nullptr},
  });

  ReadAll({
      {"(shop.IsOpen(), shop.IsPrivateShop(), shop.IsMainPlayerPrivateShop())", "(0, 0, 0)", nullptr},
      {"(shop.Open(), shop.IsOpen(), shop.IsPrivateShop(), shop.IsMainPlayerPrivateShop())",
       "(None, 1, 0, 0)", nullptr},
      {"(shop.Open(1, 1), shop.IsPrivateShop(), shop.IsMainPlayerPrivateShop())", "(None, 1, 1)", nullptr},
      {"(shop.Close(), shop.IsOpen(), shop.IsPrivateShop(), shop.GetItemID(45), shop.GetTabName(1))",
       "(None, 0, 0, 777, '" + nameB + "')", nullptr},
      {"(shop.SHOP_SLOT_COUNT, shop.SHOP_COIN_TYPE_GOLD, shop.SHOP_COIN_TYPE_SECONDARY_COIN, "
       "shop.SHOPEX_GOLD, "
       "shop.SHOPEX_SECONDCOIN, shop.SHOPEX_ITEM, shop.SHOPEX_EXP, shop.SHOPEX_CHEQUE, shop.SHOPEX_MAX)",
       "(40, 0, 1, 1, 2, 3, 4, 5, 6)", nullptr},
  });
}

// Open and closed, each request: the notice without a request, or the request.
TEST_F(ShopSessionTest, AnOpenShopRefusesEquipmentChanges) {
  player_->equipment = {{1, 10}, {1, 12}, {1, 229}};  // the weapon, the armour, the armour worn
  const char* kNotice = "game.BINARY_AppendNotifyMessage('CANNOT_EQUIP_SHOP')";
  struct Case {
    const char* name;
    std::function<bool()> send;
    Bytes request;
    bool refusedWhileOpen;
  };
  const Case cases[] = {
      {"using the weapon", [&] { return game_->SendItemUsePacket(SItemPos(1, 10)); }, {11, 1, 10, 0}, true},
      {"using a potion", [&] { return game_->SendItemUsePacket(SItemPos(1, 11)); }, {11, 1, 11, 0}, false},
      {"the armour into cell 229",
       [&] { return game_->SendItemMovePacket(SItemPos(1, 12), SItemPos(1, 229), 1); },
       {13, 1, 12, 0, 1, 229, 0, 1},
       true},
      {"the armour out of cell 229",
       [&] { return game_->SendItemMovePacket(SItemPos(1, 229), SItemPos(1, 12), 1); },
       {13, 1, 229, 0, 1, 12, 0, 1},
       true},
      {"the armour between inventory cells",
       [&] { return game_->SendItemMovePacket(SItemPos(1, 12), SItemPos(1, 13), 1); },
       {13, 1, 12, 0, 1, 13, 0, 1},
       false},
  };
  // A marker request behind each case shows that nothing went before it.
  const Bytes marker = {17, 9};
  for (bool open : {false, true, false}) {
    if (open)
      shop_.Open(FALSE, FALSE);
    else
      shop_.Close();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (open ? " (open)" : " (closed)"));
      EXPECT_TRUE(c.send());
      ASSERT_TRUE(game_->SendQuickSlotDelPacket(9));
      const bool refused = open && c.refusedWhileOpen;
      const Bytes expected = refused ? marker : [&] {
        Bytes both = c.request;
        both.insert(both.end(), marker.begin(), marker.end());
        return both;
      }();
      Bytes received;
      ASSERT_TRUE(Receive(server_, expected.size(), &received));
      EXPECT_EQ(received, expected);
      EXPECT_EQ(Calls(), refused ? std::vector<std::string>{kNotice} : std::vector<std::string>{});
    }
  }
}

// The setters refuse what the shop does not show, with the log's line, and store nothing.
TEST_F(ShopSessionTest, SettersRefuseTabsAndSlotsOutsideTheShop) {
  packet_shop_item item = {};
  item.vnum = 9;
  struct Case {
    const char* name;
    std::function<void()> set;
    const char* log;
  };
  shop_.SetTabCount(2);
  const Case cases[] = {
      {"a name at the tab count", [&] { shop_.SetTabName(2, "x"); },
       "Out of Index. tabIdx(2) must be less than 3."},
      {"a coin type past the tabs", [&] { shop_.SetTabCoinType(200, 1); },
       "Out of Index. tabIdx(200) must be less than 3."},
      {"an item of a fourth tab", [&] { shop_.SetItemData(BYTE{3}, 0, item); },
       "Out of Index. tabIdx(3) must be less than 3. dwSlotPos(0) must be less than 40"},
      {"an item past a tab's 40", [&] { shop_.SetItemData(BYTE{0}, 40, item); },
       "Out of Index. tabIdx(0) must be less than 3. dwSlotPos(40) must be less than 40"},
      {"a position past the tabs", [&] { shop_.SetItemData(DWORD{120}, item); },
       "Out of Index. tabIdx(3) must be less than 3. dwSlotPos(0) must be less than 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    c.set();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
  shop_.SetTabCount(7);
  EXPECT_EQ(shop_.GetTabCount(), 3) << "never more tabs than the shop holds";
  EXPECT_EQ(*shop_.GetTabName(2), "");
  EXPECT_EQ(shop_.GetTabCoinType(2), 0);
  for (DWORD position = 0; position < 120; ++position) {
    const DWORD vnum = shop_.GetItemData(position)->vnum;
    EXPECT_EQ(vnum, 0u) << position;
  }
}

// A running trade refuses first: its notice, not the shop's.
TEST_F(ShopSessionTest, TheTradesRefusalComesFirst) {
  player_->equipment = {{1, 10}};
  CPythonExchange exchange;
  exchange.Start();
  shop_.Open(FALSE, FALSE);
  EXPECT_TRUE(game_->SendItemUsePacket(SItemPos(1, 10)));
  EXPECT_EQ(Calls(), std::vector<std::string>{"game.BINARY_AppendNotifyMessage('CANNOT_EQUIP_EXCHANGE')"});
  exchange.End();
  EXPECT_TRUE(game_->SendItemUsePacket(SItemPos(1, 10)));
  EXPECT_EQ(Calls(), std::vector<std::string>{"game.BINARY_AppendNotifyMessage('CANNOT_EQUIP_SHOP')"});
}

Bytes StockEntry(uint16_t cell, int64_t price, uint32_t cheque, uint8_t display) {
  Writer w;
  w.U32(0).U8(0).U8(1).U16(cell).U64(static_cast<uint64_t>(price)).U32(cheque).U8(display);
  return w.Fill(24 + 21, 0).U8(1).U32(0).bytes;
}

TEST_F(ShopSessionTest, ThePrivateShopGoesOutByDisplayPosition) {
  ASSERT_EQ(PyEval("shop.AddPrivateShopItemStock(1, 30, 5, 500, 50)"), "None");
  ASSERT_EQ(PyEval("shop.AddPrivateShopItemStock(1, 10, 3, 9999, 1)"), "None");
  ASSERT_EQ(PyEval("shop.AddPrivateShopItemStock(1, 20, 1, 200, 20)"), "None");
  ASSERT_EQ(PyEval("shop.AddPrivateShopItemStock(1, 10, 3, 300, 30)"), "None") << "the same cell again";
  ASSERT_EQ(PyEval("shop.AddPrivateShopItemStock(2, 7, 9, 70, 7)"), "None");
  ASSERT_EQ(PyEval("shop.DelPrivateShopItemStock(2, 7)"), "None");
  EXPECT_EQ(PyEval("[(shop.GetPrivateShopItemPrice(1, c), shop.GetPrivateShopItemCheque(1, c)) for c in "
                   "(10, 20, 30, 40)]"),
            "[(300L, 30), (200L, 20), (500L, 50), (0L, 0)]");
  EXPECT_EQ(PyEval("(shop.GetPrivateShopItemPrice(2, 7), shop.GetPrivateShopItemPrice())"), "(0L, None)");

  ASSERT_EQ(PyEval("shop.BuildPrivateShop('Bargains')"), "None");
  Bytes expected = Writer().U8(55).Text("Bargains", 33).U8(3).bytes;
  ASSERT_EQ(expected.size(), 35u);
  for (const Bytes& entry :
       {StockEntry(20, 200, 20, 1), StockEntry(10, 300, 30, 3), StockEntry(30, 500, 50, 5)})
    expected.insert(expected.end(), entry.begin(), entry.end());
  Bytes received;
  ASSERT_TRUE(Receive(server_, expected.size(), &received));
  EXPECT_EQ(received, expected);
  EXPECT_EQ(shop_.GetPrivateShopItemStockCount(), 3u) << "building keeps the stock";

  // Equal display positions keep their stock order (window, then cell).
  shop_.ClearPrivateShopStock();
  shop_.AddPrivateShopItemStock(SItemPos(1, 40), 2, 4, 0);
  shop_.AddPrivateShopItemStock(SItemPos(1, 5), 2, 5, 0);
  shop_.BuildPrivateShop("x");
  expected = Writer().U8(55).Text("x", 33).U8(2).bytes;
  for (const Bytes& entry : {StockEntry(5, 5, 0, 2), StockEntry(40, 4, 0, 2)})
    expected.insert(expected.end(), entry.begin(), entry.end());
  ASSERT_TRUE(Receive(server_, expected.size(), &received));
  EXPECT_EQ(received, expected);
}

// The count goes out as one byte: 256 entries are refused whole, and the stock stays.
TEST_F(ShopSessionTest, TooLargeAStockSendsNothing) {
  for (uint16_t cell = 0; cell < 256; ++cell) shop_.AddPrivateShopItemStock(SItemPos(1, cell), 0, cell, 0);
  testing::internal::CaptureStderr();
  shop_.BuildPrivateShop("Everything");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SendBuildPrivateShopPacket: 256 items do not fit the request"), std::string::npos)
      << log;
  EXPECT_EQ(shop_.GetPrivateShopItemStockCount(), 256u);
  ASSERT_TRUE(game_->SendQuickSlotDelPacket(9));
  Bytes received;
  ASSERT_TRUE(Receive(server_, 2, &received));
  EXPECT_EQ(received, (Bytes{17, 9})) << "nothing went before it";

  shop_.DelPrivateShopItemStock(SItemPos(1, 255));
  shop_.BuildPrivateShop("Everything");
  ASSERT_TRUE(Receive(server_, 35 + 255 * 71, &received));
  EXPECT_EQ(received[34], 255);
}

}  // namespace shop_session_test
}  // namespace nerim::test::items
