// What the shop, safebox and mall records hand their models (the recording doubles): the starts
// clear and fill whole or not at all, tab names end at their field, the item and slot records
// carry their cells.
#include "NetGamePackets.h"
#include "NetRecordTable.h"

namespace nerim::test::net {
namespace {

using NetStoresTest = NetRecordTableTest;

// The calls without the items' ones, and how many of those there were.
std::pair<Strings, size_t> WithoutItems(const Strings& calls) {
  // The test is for a prefix, bracket included, so SetMallItemData calls or any name that merely
  // contains the text stay in the rest, in their order.
  Strings rest;
  size_t items = 0;
  for (const std::string& call : calls) {
    if (call.rfind("SetItemData(", 0) == 0)
      ++items;
    else
      rest.push_back(call);
  }
  return {rest, items};
}

TEST_F(NetStoresTest, ShopRecordsFillTheShop) {
  RecordingShop shop;
  // ShopStart(7) gives slot i the item i + 1, so slot 39 holds 40. The 41 calls are one Clear and
  // 40 items; a missing or doubled item breaks the count.
  Run({"a shop of 40 items", packet::ShopStart(7), true, {"game.StartShop(7)"}});
  Strings calls = shop.TakeCalls();
  ASSERT_EQ(calls.size(), 41u);
  EXPECT_EQ(calls[0], "Clear()");
  EXPECT_EQ(calls[1], "SetItemData(0, 1)");
  EXPECT_EQ(calls[40], "SetItemData(39, 40)");

  Writer tabs;
  tabs.U32(8).U8(2);
  for (int t = 0; t < 2; ++t) {
    // The letter fills all 32 bytes and leaves no NUL, so a reader that ran on would take the coin
    // type and the items into the name.
    tabs.Text(std::string(32, static_cast<char>('A' + t)), 32).U8(static_cast<uint8_t>(t));
    // The number tells both tab and slot: tab 1, slot 39 gives 1 * 100 + 39 = 139, which the check
    // for SetItemData(1, 39, 139) relies on.
    for (int i = 0; i < 40; ++i) tabs.Raw(packet::ShopItem(static_cast<uint32_t>(t * 100 + i), 5));
  }
  Run({"two tabs whose names fill their fields keep 31 characters", packet::Shop(10, tabs.bytes), true,
       {"game.StartShop(8)"}});
  calls = shop.TakeCalls();
  EXPECT_EQ(WithoutItems(calls),
            std::make_pair(Strings{"Clear()", "SetTabCount(2)", "SetTabCoinType(0, 0)",
                                   "SetTabName(0, '" + std::string(31, 'A') + "')", "SetTabCoinType(1, 1)",
                                   "SetTabName(1, '" + std::string(31, 'B') + "')"},
                           size_t{80}));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetItemData(1, 39, 139)"), calls.end());

  // The first two are accepted but tell the game nothing; the rest are refused with an error text.
  // In either case not even Clear() may reach the shop, so a bad start leaves the earlier goods in
  // place.
  const RecordCase nothingStored[] = {
      {"a start without a body", packet::Shop(0), true, {}},
      {"a tab start without a body", packet::Shop(10), true, {}},
      {"a shop of 39 items", packet::ShopStart(7, 39), false, {}, {}, "shorter than its items"},
      {"two tabs declared and one sent",
       packet::ShopStartTabs(8, 2, 1),
       false,
       {},
       {},
       "shorter than its 2 tabs"},
      {"four tabs", packet::ShopStartTabs(8, 4, 4), false, {}, {}, "4 shop tabs, at most 3"},
  };
  for (const RecordCase& c : nothingStored) {
    Run(c);
    EXPECT_EQ(shop.TakeCalls(), Strings{}) << c.name;
  }
  // Position 45 lies past the first 40 slots and is handed on as it came, not split into tab 1,
  // slot 5.
  Run({"an item changes",
       packet::Shop(2, Writer().U8(45).Raw(packet::ShopItem(19, 5)).bytes),
       true,
       {"game.RefreshShop()"}});
  EXPECT_EQ(shop.TakeCalls(), Strings{"SetItemData(45, 19)"});
}

TEST_F(NetStoresTest, SafeboxAndMallRecordsFillTheStore) {
  RecordingSafeBox safebox;
  // One item serves both stores: the header decides, 85 going to SetItemData and 128 to
  // SetMallItemData, each with cell 14.
  ItemRecord item;
  item.vnum = 101;
  item.cell = 14;
  item.window = 3;
  // The money has its top bit set: 0x80000005 must arrive as 2147483653, which a signed 32-bit
  // path would turn negative.
  const std::pair<RecordCase, Strings> cases[] = {
      {{"the safebox opens", packet::SafeboxSize(88, 3), true, {"game.OpenSafeboxWindow(3)"}},
       {"OpenSafeBox(3)"}},
      {{"an item", packet::ItemSet2(item, 85), true, {"game.RefreshSafebox()"}}, {"SetItemData(14, 101)"}},
      {{"a delete", packet::SafeboxDel(86, 14), true, {"game.RefreshSafebox()"}}, {"DelItemData(14)"}},
      {{"the money", packet::SafeboxMoney(0x80000005), true, {"game.RefreshSafeboxMoney()"}},
       {"SetMoney(2147483653)"}},
      {{"a wrong password", Bytes{87}, true, {"game.OnSafeBoxError()"}}, {}},
      {{"the mall opens", packet::SafeboxSize(122, 2), true, {"game.OpenMallWindow(2)"}}, {"OpenMall(2)"}},
      {{"a mall item", packet::ItemSet2(item, 128), true, {"game.RefreshMall()"}},
       {"SetMallItemData(14, 101)"}},
      {{"a mall delete",
        packet::SafeboxDel(129, 14),
        true,
        {"game.RefreshMall()"},
        {},
        " >> CPythonNetworkStream::RecvMallItemDelPacket"},
       {"DelMallItemData(14)"}},
  };
  // TakeCalls also empties the record, so each case sees its own calls alone.
  for (const auto& [c, stored] : cases) {
    Run(c);
    EXPECT_EQ(safebox.TakeCalls(), stored) << c.name;
  }
}

}  // namespace
}  // namespace nerim::test::net
