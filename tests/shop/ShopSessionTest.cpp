// The add-on's packets through the fake game server in the game phase: every server sub-header
// against the calls the scripts should get (as Python literals, types included), the counts that
// lie, and the packets the dispatcher refuses, after which the next frame goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetDoubles.h"
#include "PythonMain.h"
#include "ShopTestBase.h"

namespace nerim::test::shop {
namespace {

namespace packet = net::packet;

// The base class supplies the server, the game stream, the shop object and the boards. This class
// adds the entity recorder and the builders, which give each record values that cannot be mistaken
// for one another.
class ShopSessionTest : public ShopTest {
 protected:
  // The order matters: the base runs first, then the singleton is replaced, and only then is the
  // game phase entered, so no entity packet of the game phase can arrive while another object is
  // still in place.
  void SetUp() override {
    ShopTest::SetUp();
    // The entities' packets go to the recording double, not to the state's own entities.
    IAbstractShopEntities::ms_singleton = &entities_;
    EnterGame();
    RegisterBoards();
  }

  // The cheque repeats the id and the average is the price plus one, so a swapped field shows in
  // the literal. View(5, 100) has cheque 5 and average 101.
  static offlineshop::ShopItemView View(uint32_t id, int64_t price) {
    offlineshop::ShopItemView view;
    view.item.item = Sword(id);
    view.item.price = {price, static_cast<int32_t>(id)};
    view.priceavg = price + 1;
    return view;
  }
  // Bid(1, 700) is offer 1 by buyer 1001, "buyer1", at 1700000001. The cheque of 99 is there to be
  // left out: the scripts' dictionary has no key for it.
  static offlineshop::Bid Bid(uint32_t id, int64_t price) {
    offlineshop::Bid bid;
    bid.price = {price, 99};
    bid.offerId = id;
    bid.buyerId = 1000 + id;
    bid.buyerName = "buyer" + std::to_string(id);
    bid.datetime = 1700000000 + id;
    return bid;
  }
  // The literal is built from the same struct as the packet, so the two cannot drift apart. Price
  // and time are Python longs, the two ids plain numbers, and the comparison tells these types
  // apart.
  static std::string BidLiteral(const offlineshop::Bid& bid) {
    return "{'buyerid': " + std::to_string(bid.buyerId) + ", 'buyername': " + Str(bid.buyerName) +
           ", 'offerid': " + std::to_string(bid.offerId) + ", 'price': " + Long(bid.price.price) +
           ", 'datetime': " + Long(bid.datetime) + "}";
  }

  // The singleton holds only the address of this member, so the recorder has to stay alive while
  // packets are being handled.
  net::RecordingShopEntities entities_;
};

// The texts are std::string and not char pointers because many expected lists are put together at
// run time from the literals above the table.
struct PacketCase {
  std::string name;
  Bytes packet;
  std::string calls;  // the scripts' calls, a Python list
};

TEST_F(ShopSessionTest, EveryServerSubheaderReachesItsBoard) {
  offlineshop::ShopInfo shop;
  shop.id = 77;
  shop.duration = 3600;
  shop.name = std::string(40, 'E');  // fills its field: the count behind it is no part of it
  shop.lock = 1;
  shop.decoration = 2;
  // Negative, so a time read as unsigned would arrive as a huge number instead of -100.
  shop.decorationTime = -100;
  shop.title = "Elif'in Dukkani";
  shop.titleType = 3;
  // The three prices cover a small one, one beyond 32 bits and a negative one. Three records in a
  // row also show a wrong record size, which would shift the second and third.
  const std::vector<offlineshop::ShopItemView> three = {View(1, 100), View(2, 5000000000LL), View(3, -1)};
  std::string threeLiteral;
  // The comma after the last view is harmless, since Python allows one at the end of a list.
  for (const auto& view : three) threeLiteral += ShopItemViewLiteral(view) + ", ";

  offlineshop::OfferListElement offer;
  // Above 2147483647: read as a signed 32-bit number it would come out as -294967296.
  offer.offer.id = 4000000000u;
  offer.offer.ownerId = 7;
  offer.offer.itemId = 1;
  // Differs from the item's own price of 100, so the two cannot be confused. The offer's cheque of
  // 3 has no key in the dictionary expected below.
  offer.offer.price = {250, 3};
  // Notified is set and accepted is left at zero, so the literal expects one True and one False,
  // as booleans and not as 1 and 0.
  offer.offer.notified = 1;
  offer.offer.buyerName = "Can";
  offer.offer.datetime = 1700000000;
  offer.item = View(1, 100).item;
  offer.name = "Elif";
  offer.incoming = 1;
  // The average travels beside the item but is expected inside the item's dictionary.
  offer.priceavg = 180;
  const std::string offerLiteral =
      "{'name': 'Elif', 'id': 4000000000, 'buyer_name': 'Can', 'ownerid': 7, "
      "'itemid': 1, 'price': 250L, 'notified': True, 'accepted': False, 'item': {" +
      ShopItemFields(offer.item) + ", 'priceavg': 180L}, 'incoming': True, 'datetime': 1700000000L}";

  offlineshop::SearchResult result;
  result.item = View(4, 400).item;
  result.priceavg = 410;
  // Any value other than 1 would do: the scripts must get True, not the raw 7.
  result.isAuction = 7;
  // Fills its field as the shop's name does, so the reader has to stop at the field's size without
  // a NUL to help it. All 40 letters are expected.
  result.sellerName = std::string(40, 's');
  result.duration = -5;
  const std::string resultLiteral = "{" + ShopItemFields(result.item) +
                                    ", 'priceavg': 410L, 'is_auction': True, " +
                                    "'seller_name': " + Str(std::string(40, 's')) + ", 'duration': -5}";

  offlineshop::Item safeboxItem = Sword(9);
  // Another kind of item than the sword beside it in the safebox packet, so the two records differ
  // in more than the id.
  safeboxItem.vnum = kPotionVnum;

  offlineshop::AuctionListElement listed;
  listed.auction.item = View(5, 100).item;  // the item's price: 100
  listed.auction.ownerName = "Elif";
  listed.auction.duration = 7200;
  listed.price = 250;  // the list's price
  listed.priceavg = 260;
  std::string listedItem = ShopItemFields(listed.auction.item);
  // Cuts the item's fields off where its price begins. The literal then puts back the cheque (5,
  // from View(5, 100)) and gives the list's 250 as the only price, so an item price of 100 getting
  // through would fail the row.
  listedItem = listedItem.substr(0, listedItem.find(", 'price': "));
  const std::string listedLiteral = "{" + listedItem +
                                    ", 'cheque': 5, 'priceavg': 260L, 'seller_name': 'Elif', " +
                                    "'duration': 7200, 'price': 250L, 'is_auction': True}";

  offlineshop::Auction auction;
  auction.item = View(6, 600).item;
  auction.ownerName = "Elif";
  auction.duration = 60;
  // Two bids, so that their order and the size of a bid record are checked too. The same literal
  // serves the owner's and the guest's auction.
  const std::vector<offlineshop::Bid> bids = {Bid(1, 700), Bid(2, 800)};
  const std::string bidsLiteral = "[" + BidLiteral(bids[0]) + ", " + BidLiteral(bids[1]) + "]";
  const std::string auctionItem = ShopItemFields(auction.item);

  // Id, type, what and time are all different numbers, so two fields read in the wrong order would
  // show.
  offlineshop::Notification notification;
  notification.id = 1;
  notification.type = 2;
  notification.what = 3;
  notification.who = "Can";
  notification.format = "x";
  notification.datetime = 5;
  notification.seen = 1;

  offlineshop::Entity entity;
  entity.vid = 5;
  entity.name = std::string(40, 'N');
  entity.skin = 999;
  // The coordinates differ in size and sign, so swapped axes or a lost sign show in the recorded
  // call.
  entity.x = 25600;
  entity.y = -25700;

  offlineshop::Title title;
  title.vid = 5;
  title.id = 77;
  title.title = std::string(33, 't');  // fills its field
  title.type = 1;
  const std::string titleText = Str(std::string(33, 't'));

  // Sub-headers 0 to 25, with 18 and 19 last because they call no board and are checked after the
  // loop. Most pairs differ only in the board told: the guest's side goes to 'search', the owner's
  // to 'business'. The counters change places: the packet has safebox, offers, auctions,
  // notifications (1, 2, 3, 4), while the scripts are told auctions (3) before offers (2). For a
  // title the title module is called first and the board second, and the own title adds a last
  // call without arguments.
  const PacketCase kCases[] = {
      {"0 a guest shop of three", packet::OfflineshopShopOpen(false, shop, three),
       "[('search', 'OpenShopGuest', {'id': 77, 'duration': 3600, 'name': " + Str(std::string(40, 'E')) +
           ", 'lock': 1, 'items': [" + threeLiteral + "]})]"},
      {"0 an empty shop", packet::OfflineshopShopOpen(false, shop, {}),
       "[('search', 'OpenShopGuest', {'id': 77, 'duration': 3600, 'name': " + Str(std::string(40, 'E')) +
           ", 'lock': 1, 'items': []})]"},
      {"1 the own shop", packet::OfflineshopShopOpen(true, shop, three),
       "[('business', 'OpenShopOwner', {'duration': 3600, 'lock': 1, 'items': [" + threeLiteral +
           "], 'decoration': 2, 'decoration_time': -100, 'title': \"Elif'in Dukkani\", 'title_type': 3})]"},
      {"2 no shop", packet::OfflineshopEmpty(2), "[('business', 'OpenShopOwnerEmpty')]"},
      {"3 expired", packet::OfflineshopU32(3, 4000000000u),
       "[('search', 'ShopExpiredGuesting', 4000000000)]"},
      {"4 the owner's item", packet::OfflineshopU32(4, 5), "[('business', 'ShopOwnerRemoveItem', 5)]"},
      {"5 the guest's item", packet::OfflineshopU32(5, 5), "[('search', 'ShopGuestRemoveItem', 5)]"},
      {"6 the owner's price", packet::OfflineshopEditItem(6, 5, {-100, 2}),
       "[('business', 'ShopOwnerEditItem', 5, {'price': -100L, 'cheque': 2})]"},
      {"7 the guest's price", packet::OfflineshopEditItem(7, 5, {100, -2}),
       "[('search', 'ShopGuestEditItem', 5, {'price': 100L, 'cheque': -2})]"},
      {"8 offers", packet::OfflineshopOfferList({offer}),
       "[('business', 'SetOffers', [" + offerLiteral + "])]"},
      {"8 no offers", packet::OfflineshopOfferList({}), "[('business', 'SetOffers', [])]"},
      {"9 search results", packet::OfflineshopSearchResults({result}),
       "[('search', 'SetSearchResultItems', [" + resultLiteral + "])]"},
      {"10 the safebox", packet::OfflineshopSafebox(123456789012LL, {Sword(8), safeboxItem}),
       "[('business', 'SetupSafebox', 123456789012L, [" + ItemLiteral(Sword(8)) + ", " +
           ItemLiteral(safeboxItem) + "])]"},
      {"11 out of the safebox", packet::OfflineshopU32(11, 9), "[('business', 'SafeboxRemoveItem', 9)]"},
      {"12 into the safebox", packet::OfflineshopSafeboxAddItem(Sword(8)),
       "[('business', 'SafeboxAddItem', " + ItemLiteral(Sword(8)) + ")]"},
      {"13 the auction list: the list's price", packet::OfflineshopAuctionList({listed}),
       "[('search', 'SetAuctionList', [" + listedLiteral + "])]"},
      {"14 the own auction, two bids", packet::OfflineshopAuctionOpen(true, auction, 650, bids),
       "[('business', 'SetupAcutionOwner', {" + auctionItem + ", 'duration': 60, 'offers': " + bidsLiteral +
           ", 'priceavg': 650L})]"},
      {"15 no auction", packet::OfflineshopEmpty(15), "[('business', 'OpenCreateAuctionQuestion')]"},
      {"16 a guest's auction", packet::OfflineshopAuctionOpen(false, auction, 650, bids),
       "[('search', 'OpenAuctionGuest', {" + auctionItem +
           ", 'ownername': 'Elif', 'duration': 60, 'offers': " + bidsLiteral + ", 'priceavg': 650L})]"},
      {"16 a guest's auction without bids", packet::OfflineshopAuctionOpen(false, auction, 650, {}),
       "[('search', 'OpenAuctionGuest', {" + auctionItem +
           ", 'ownername': 'Elif', 'duration': 60, 'offers': [], 'priceavg': 650L})]"},
      {"17 a pop-up of 80 letters: 79 arrive", packet::OfflineshopPopup(std::string(80, 'p')),
       "[('business', 'ServerPopupMessage', " + Str(std::string(79, 'p')) + ")]"},
      {"17 a short pop-up", packet::OfflineshopPopup("sold"), "[('business', 'ServerPopupMessage', 'sold')]"},
      {"20 counters (1, 2, 3, 4)", packet::OfflineshopCounters(1, 2, 3, 4),
       "[('business', 'SetSafeboxCounter', 1), ('business', 'SetAuctionCounter', 3), "
       "('business', 'SetOffersCounter', 2), ('business', 'SetNotificationCounter', 4)]"},
      {"21 notifications", packet::OfflineshopNotifications({notification}),
       "[('business', 'SetNotifications', [" + NotificationLiteral(notification) + "])]"},
      {"21 no notifications", packet::OfflineshopNotifications({}), "[('business', 'SetNotifications', [])]"},
      {"22 the average price", packet::OfflineshopPriceAverage(5000000000LL),
       "[('business', 'SetPriceAverage', 5000000000L)]"},
      {"23 a title", packet::OfflineshopTitle(false, title),
       "[('uihaskshop', 'CreateHaskShopTitleBoard', 5, 77, " + titleText +
           "), ('business', 'OnShopTitleUpdate', 5, 77, " + titleText + ", 1)]"},
      {"24 the own title", packet::OfflineshopTitle(true, title),
       "[('uihaskshop', 'CreateHaskShopTitleBoard', 5, 77, " + titleText +
           "), ('business', 'OnShopTitleUpdate', 5, 77, " + titleText +
           ", 1), ('business', 'OnHaskShopTitleChanged')]"},
      {"25 a search result deleted", packet::OfflineshopU32(25, 5),
       "[('search', 'DeleteSearchResultItem', 5)]"},
      {"18 an entity: to the entities", packet::OfflineshopInsertEntity(entity), "[]"},
      {"19 an entity gone: to the entities", packet::OfflineshopU32(19, 5), "[]"},
  };
  // One capture spans the whole table, because the checks behind the loop are that no row logged a
  // refusal.
  testing::internal::CaptureStderr();
  for (const PacketCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Send(c.packet));
    // Compares the whole list of calls, so an extra call fails the row as surely as a missing one.
    EXPECT_TRUE(CallsAre(c.calls));
    // An empty buffer shows that the handler took exactly the packet's length; a byte left would
    // be read as the next header.
    EXPECT_EQ(game_->GetRecvBufferSize(), 0);
  }
  // The rows for 18 and 19 expect no script call, so this is where their effect is checked: one
  // insertion and one removal, in the order sent.
  EXPECT_EQ(entities_.TakeCalls(),
            (std::vector<std::string>{"InsertEntity(5, 999, '" + std::string(40, 'N') + "', 25600, -25700)",
                                      "RemoveEntity(5)"}));
  // The table opens shop 77 as a guest, and the shop object must remember it.
  EXPECT_TRUE(shop_->IsShopVisited(77));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("OFFLINESHOP"), std::string::npos) << log;
  EXPECT_EQ(log.find("does not handle"), std::string::npos) << log;
  EXPECT_EQ(net::TakeCalls(), std::vector<std::string>{}) << "no game window call";
}

TEST_F(ShopSessionTest, TheOwnTitleWithoutItsBoardOrItsModule) {
  offlineshop::Title title;
  title.vid = 5;
  title.id = 77;
  title.title = "Elif";
  title.type = 1;
  // No business board: the title board only.
  shop_->SetBusinessBoard(Py_None);
  ASSERT_TRUE(Send(packet::OfflineshopTitle(true, title)));
  // Both calls to the business board are gone, the update and the closing one, while the title
  // board is still made.
  EXPECT_TRUE(CallsAre("[('uihaskshop', 'CreateHaskShopTitleBoard', 5, 77, 'Elif')]"));
  // Without uihaskshop: nothing at all for 24, the board still told for 23.
  RegisterBoards();
  InstallTitleModule(false);
  ASSERT_TRUE(Send(packet::OfflineshopTitle(true, title)));
  // With the module missing, the own title stops before the business board, which is still
  // registered here. The next packet shows that the other sub-header goes on to it.
  EXPECT_TRUE(CallsAre("[]"));
  ASSERT_TRUE(Send(packet::OfflineshopTitle(false, title)));
  EXPECT_TRUE(CallsAre("[('business', 'OnShopTitleUpdate', 5, 77, 'Elif', 1)]"));
  // A Python error left set would surface later, in some call that has nothing to do with it.
  EXPECT_EQ(PyErr_Occurred(), nullptr) << "the failed import left no error";
  // A module whose title function is no function: skipped, the board still told.
  ASSERT_TRUE(net::RunScript(
      "import imp\nbroken = imp.new_module('uihaskshop')\nbroken.CreateHaskShopTitleBoard = 5\n"
      "sys.modules['uihaskshop'] = broken\n"));
  // The module is found this time, but the name in it holds the number 5, which cannot be called.
  // That must not keep the update from the board.
  ASSERT_TRUE(Send(packet::OfflineshopTitle(false, title)));
  EXPECT_TRUE(CallsAre("[('business', 'OnShopTitleUpdate', 5, 77, 'Elif', 1)]"));
}

// The packets the dispatcher cannot read whole: nothing reaches a board, the game phase's error
// path ends the frame, and the next frame goes on. Counts are checked against the packet before
// anything is allocated (0xFFFFFFFF records would be hundreds of gigabytes).
TEST_F(ShopSessionTest, CountsThatLieAndPacketsThatCannotBeRead) {
  offlineshop::ShopInfo shop;
  shop.id = 3;
  const std::vector<offlineshop::ShopItemView> two = {View(1, 1), View(2, 2)};
  offlineshop::Notification notification;
  notification.who = "Can";
  offlineshop::AuctionListElement listed;
  listed.auction.item = View(1, 1).item;
  offlineshop::Auction auction;
  auction.item = View(1, 1).item;
  // A row has either the expected calls or a log line. A null in calls picks the checks for a
  // refusal, and line is read only then.
  struct Case {
    const char* name;
    Bytes packet;
    const char* calls;  // null: refused
    const char* line;   // what the log says of a refusal
  };
  // Two whole notifications with 30 bytes behind them that belong to no record. The count is true,
  // so the packet is accepted and the surplus has to be skipped along with it.
  Bytes trailing = packet::OfflineshopNotifications({notification, notification});
  trailing.insert(trailing.end(), 30, 0xEE);
  // The total is a 32-bit number right behind the header byte, lowest byte first. Changing that
  // one byte is enough only while the new size stays below 256, so the other three remain zero.
  trailing[1] = static_cast<uint8_t>(trailing.size());  // the total, below 256
  // A count of 3 asks for 3 * 88 = 264 bytes where two records leave 176. The packet's head is 6
  // bytes (header, 32-bit total, sub-header), so a total of 5 ends before the sub-header, and a
  // total of 8 leaves 2 bytes for the counters' record. Sub-header 26 is the first one past those
  // in use. Every refused row leaves the phase's line as well; the two short packets are looked up
  // by that line alone.
  const Case kCases[] = {
      {"a shop of two with a count of 3", packet::OfflineshopShopOpen(false, shop, two, 3), nullptr,
       "OFFLINESHOP SUBHEADER 0 : 3 RECORDS OF 88 BYTES DO NOT FIT IN 176 BYTES"},
      {"a shop of a count of 0xFFFFFFFF", packet::OfflineshopShopOpen(false, shop, two, 0xFFFFFFFF), nullptr,
       "DO NOT FIT"},
      {"offers counted 0xFFFFFFFF", packet::OfflineshopOfferList({}, 0xFFFFFFFF), nullptr, "DO NOT FIT"},
      {"search results one short", packet::OfflineshopSearchResults({}, 1), nullptr, "DO NOT FIT"},
      {"safebox items one short", packet::OfflineshopSafebox(1, {Sword(1)}, 2), nullptr, "DO NOT FIT"},
      {"auctions counted 0xFFFFFFFF", packet::OfflineshopAuctionList({listed}, 0xFFFFFFFF), nullptr,
       "DO NOT FIT"},
      {"bids one short", packet::OfflineshopAuctionOpen(true, auction, 1, {Bid(1, 1)}, 2), nullptr,
       "DO NOT FIT"},
      {"notifications one short", packet::OfflineshopNotifications({notification}, 2), nullptr, "DO NOT FIT"},
      {"a total of 5: no sub-header", Writer().U8(139).U32(5).bytes, nullptr, "header: 139(0x8B)"},
      {"a head without its record", Writer().U8(139).U32(8).U8(20).U16(1).bytes, nullptr,
       "header: 139(0x8B)"},
      {"sub-header 26", packet::Offlineshop(26, Bytes(10, 1)), nullptr,
       "UNKNOWN OFFLINESHOP SUBHEADER : 26 \n"},
      {"sub-header 255", packet::Offlineshop(255, {}), nullptr, "UNKNOWN OFFLINESHOP SUBHEADER : 255 \n"},
      {"notifications with 30 bytes behind them", trailing,
       "[('business', 'SetNotifications', [{'id': 0, 'type': 0, 'who': 'Can', 'what': 0, 'format': '', "
       "'datetime': 0L, 'seen': False}, {'id': 0, 'type': 0, 'who': 'Can', 'what': 0, 'format': '', "
       "'datetime': 0L, 'seen': False}])]",
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The packet, then a ping in the same send: whatever became of the packet, the stream is in step
    // and the ping is answered (after a refusal, by the next frame).
    Bytes bytes = c.packet;
    const Bytes ping = net::packet::Ping();
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    testing::internal::CaptureStderr();
    // Packet and ping go out together, so a handler that takes a byte too many or too few would
    // spoil the ping.
    ASSERT_TRUE(Send(bytes));
    const std::string log = testing::internal::GetCapturedStderr();
    Bytes pong;
    EXPECT_TRUE(Receive(*server_, 1, &pong) && pong == Bytes{254}) << "the ping behind it answered";
    if (c.calls) {
      EXPECT_TRUE(CallsAre(c.calls));
    } else {
      // A refusal must not be half done: no board hears of the records that could still have been
      // read.
      EXPECT_TRUE(CallsAre("[]"));
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      // The second line of a refusal, logged by the phase and not by the dispatcher; 139 is 0x8B.
      EXPECT_NE(log.find("Phase Game does not handle this header (header: 139(0x8B))"), std::string::npos)
          << log;
    }
    EXPECT_EQ(game_->GetRecvBufferSize(), 0);
    // A refused packet must not throw the player out of the game phase.
    EXPECT_EQ(game_->GetPhase(), "Game");
    // The next frame goes on.
    ASSERT_TRUE(Send(packet::OfflineshopU32(25, 1)));
    // A plain packet after each row shows that a refusal leaves nothing behind that blocks the
    // boards.
    EXPECT_TRUE(CallsAre("[('search', 'DeleteSearchResultItem', 1)]"));
  }
}

TEST_F(ShopSessionTest, TheLoginPhaseReadsThePacketsToo) {
  // Back to the login phase: the packets still reach the boards, and a refused one is only traced.
  ASSERT_TRUE(EnterPhase(*server_, 2, "Login"));
  // The boards registered in SetUp are still in place after the change of phase. The second and
  // third numbers change places here as well: 6 goes to the offers, 7 to the auctions.
  ASSERT_TRUE(Send(packet::OfflineshopCounters(5, 6, 7, 8)));
  EXPECT_TRUE(
      CallsAre("[('business', 'SetSafeboxCounter', 5), ('business', 'SetAuctionCounter', 7), "
               "('business', 'SetOffersCounter', 6), ('business', 'SetNotificationCounter', 8)]"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Send(packet::Offlineshop(26, {})));
  // Only the dispatcher's line is looked for, not the phase's line that the game phase adds to a
  // refusal.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("UNKNOWN OFFLINESHOP SUBHEADER : 26 "),
            std::string::npos);
  ASSERT_TRUE(Send(packet::OfflineshopU32(3, 1)));
  // The packet behind the refused one still arrives, so the login phase also stays in step with
  // the stream.
  EXPECT_TRUE(CallsAre("[('search', 'ShopExpiredGuesting', 1)]"));
}

}  // namespace
}  // namespace nerim::test::shop
