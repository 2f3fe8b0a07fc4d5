// The add-on's records at their offsets (bytes written from the layouts, read through the client's
// records), their script values (types included: ints, longs, bools, texts cut at their field) and
// the item hash against zlib's CRC-32 over the record with its place and owner zeroed.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "HaskShopPython.h"
#include "PythonMain.h"
#include "ShopFaults.h"
#include "ShopTestBase.h"

namespace nerim::test::shop {
namespace {

using namespace haskshop::python;

// A field of a packed record by value (a reference to it may be misaligned).
template <typename T>
T Copy(T value) {
  // EXPECT_EQ takes its arguments by const reference, so passing a packed field directly would
  // bind to it; the returned copy is an aligned temporary.
  return value;
}

// The bytes are copied into a real T, because a byte buffer promises no alignment for a cast
// pointer. The size is checked with EXPECT, as ASSERT returns without a value and cannot be used
// in a function that returns T. A wrong size means the layouts of builder and client differ.
template <typename T>
T RecordOf(const Bytes& bytes) {
  EXPECT_EQ(bytes.size(), sizeof(T));
  T record;
  std::memcpy(&record, bytes.data(), sizeof(T));
  return record;
}

// __main__'s name bound to the object (a reference of its own); None for null.
void Bind(const char* name, PyObject* object) {
  // The module from PyImport_AddModule is borrowed and must not be released. Setting the attribute
  // takes a reference to the new object and drops the one to the old, so binding null lets the
  // previous value go.
  PyObject_SetAttrString(PyImport_AddModule("__main__"), name, object ? object : Py_None);
}

using ShopValuesTest = ShopTest;

// Fields are given values unlike their neighbours', such as 0x01020304 and 0x05060708 for two
// adjoining ids, so that a wrong offset or a swapped pair gives a visibly wrong number. Negative
// and very large values check sign and width at the same time.
TEST_F(ShopValuesTest, TheRecordsReadEveryFieldAtItsOffset) {
  offlineshop::OfferListElement offer;
  offer.offer.id = 0x01020304;
  offer.offer.ownerId = 0x05060708;
  offer.offer.itemId = 0x090A0B0C;
  offer.offer.price = {-2, -3};
  offer.offer.notified = 1;
  offer.offer.accepted = 2;
  // The text fills its field to the last byte and leaves no terminator, so the check further down
  // builds the string with an explicit length of 25. The 40-byte name is treated the same way.
  offer.offer.buyerName = std::string(25, 'b');
  offer.offer.datetime = 0x1122334455667788;
  offer.item.item = Sword(4000000000u);
  // Too big for 32 bits, so a price read at half its width would not match.
  offer.item.price = {1234567890123, 77};
  offer.name = std::string(40, 'n');
  offer.incoming = 1;
  offer.priceavg = -9;
  const auto o = RecordOf<haskshop::TOfferListElement>(offer.Build());
  EXPECT_EQ(Copy(o.offer.id), 0x01020304u);
  EXPECT_EQ(Copy(o.offer.ownerid), 0x05060708u);
  EXPECT_EQ(Copy(o.offer.itemid), 0x090A0B0Cu);
  // No line of this test sets the field; the value comes from the builder.
  EXPECT_EQ(Copy(o.offer.reserved), 0x5A5A5A5Au) << "kept as it came";
  EXPECT_EQ(Copy(o.offer.price.price), -2);
  EXPECT_EQ(Copy(o.offer.price.cheque), -3);
  EXPECT_EQ(Copy(o.offer.notified), 1);
  EXPECT_EQ(Copy(o.offer.accepted), 2);
  EXPECT_EQ(std::string(o.offer.buyer_name, 25), std::string(25, 'b'));
  EXPECT_EQ(Copy(o.offer.datetime), 0x1122334455667788);
  EXPECT_EQ(Copy(o.item.id), 4000000000u);
  EXPECT_EQ(Copy(o.item.window), 1);
  EXPECT_EQ(Copy(o.item.cell), 45);
  EXPECT_EQ(Copy(o.item.vnum), kSwordVnum);
  EXPECT_EQ(Copy(o.item.sockets[5]), 105);
  EXPECT_EQ(Copy(o.item.attrs[6].type), 7);
  EXPECT_EQ(Copy(o.item.attrs[6].value), 70);
  EXPECT_EQ(Copy(o.item.owner), 7u);
  EXPECT_EQ(Copy(o.item.reserved), 0xA5A5A5A5u);
  EXPECT_EQ(Copy(o.item.price.price), 1234567890123);
  EXPECT_EQ(Copy(o.item.price.cheque), 77);
  EXPECT_EQ(std::string(o.name, 40), std::string(40, 'n'));
  EXPECT_EQ(Copy(o.incoming), 1);
  EXPECT_EQ(Copy(o.priceavg), -9);

  offlineshop::AuctionListElement auction;
  auction.auction.item.item = Sword(5);
  auction.auction.ownerName = "Elif";
  auction.auction.duration = 3600;
  auction.price = 250;
  auction.priceavg = 300;
  const auto a = RecordOf<haskshop::TAuctionListElement>(auction.Build());
  EXPECT_STREQ(a.auction.ownername, "Elif");
  EXPECT_EQ(Copy(a.auction.duration), 3600u);
  EXPECT_EQ(Copy(a.auction.reserved[11]), 0x3C);
  EXPECT_EQ(Copy(a.price), 250);
  EXPECT_EQ(Copy(a.reserved[0]), 0x7E);
  EXPECT_EQ(Copy(a.priceavg), 300);

  offlineshop::ShopInfo shop;
  shop.id = 9;
  shop.duration = 10;
  shop.name = std::string(40, 'S');
  shop.count = 3;
  shop.decoration = -4;
  shop.decorationTime = 5;
  shop.lock = 1;
  shop.title = "Elif";
  shop.titleType = 2;
  const auto s = RecordOf<haskshop::TShopInfo>(shop.Build());
  EXPECT_EQ(Copy(s.count), 3u);
  EXPECT_EQ(Copy(s.reserved[0]), 0xC3);
  EXPECT_EQ(Copy(s.decoration), -4);
  EXPECT_EQ(Copy(s.decoration_time), 5);
  EXPECT_EQ(Copy(s.lock), 1);
  EXPECT_STREQ(s.title, "Elif");
  EXPECT_EQ(Copy(s.title_type), 2);

  offlineshop::Notification notification;
  notification.id = 1;
  notification.type = 2;
  notification.what = 3;
  notification.who = "who";
  notification.format = "format";
  notification.datetime = 4;
  notification.seen = 5;
  const auto n = RecordOf<haskshop::TNotificationInfo>(notification.Build());
  EXPECT_EQ(Copy(n.what), 3u);
  EXPECT_STREQ(n.format, "format");
  EXPECT_EQ(Copy(n.datetime), 4);
  // The record keeps the raw byte 5. It becomes a bool only when the notification is converted to
  // a script value.
  EXPECT_EQ(Copy(n.seen), 5);

  offlineshop::Bid bid;
  bid.price = {6, 7};
  bid.offerId = 8;
  bid.buyerId = 9;
  bid.buyerName = std::string(26, 'x');
  bid.datetime = 10;
  const auto b = RecordOf<haskshop::TAuctionOfferInfo>(bid.Build());
  EXPECT_EQ(Copy(b.offerid), 8u);
  EXPECT_EQ(Copy(b.buyerid), 9u);
  EXPECT_EQ(Copy(b.datetime), 10);

  offlineshop::SearchResult result;
  result.item.item = Sword(1);
  result.priceavg = 11;
  result.isAuction = 1;
  result.sellerName = "Can";
  result.duration = -12;
  const auto r = RecordOf<haskshop::TSearchResultInfo>(result.Build());
  EXPECT_EQ(Copy(r.priceavg), 11);
  EXPECT_EQ(Copy(r.is_auction), 1);
  EXPECT_STREQ(r.seller_name, "Can");
  EXPECT_EQ(Copy(r.duration), -12);

  // Copied, a record keeps every byte, those the client never reads included.
  const Bytes bytes = offer.Build();
  // The source o came from an earlier Build() of the same offer, so the comparison also relies on
  // the builder giving the same bytes twice.
  haskshop::TOfferListElement copy = o;
  EXPECT_EQ(
      Bytes(reinterpret_cast<const uint8_t*>(&copy), reinterpret_cast<const uint8_t*>(&copy) + sizeof(copy)),
      bytes);
}

// Items and their dicts, with the hash each should have.
TEST_F(ShopValuesTest, TheItemDictAndItsHash) {
  // The hashed flag is written by hand for each case and checked against ExpectedHash, so a
  // mistake in that helper's own list of vnums would show too.
  struct Case {
    const char* name;
    offlineshop::Item item;
    bool hashed;
  };
  offlineshop::Item unknown = Sword(1), potion = Sword(2), range = Sword(3), armour = Sword(4),
                    costume = Sword(5), belt = Sword(6), negative = Sword(4000000000u);
  unknown.vnum = kUnknownVnum;
  potion.vnum = kPotionVnum;
  // 5003 has no row of its own; it is found through the row for 5000, whose range is 10.
  range.vnum = kRangeVnum + 3;
  armour.vnum = kArmourVnum;
  costume.vnum = kCostumeVnum;
  belt.vnum = kBeltVnum;
  // Signed fields go below zero and unsigned ones near their top, so a conversion with the wrong
  // signedness changes the number: a count of 0xFFFFFFFF must come out as 4294967295 and not as
  // -1.
  negative.sockets[0] = -1;
  negative.attrs[2] = {3, -5};
  negative.count = 0xFFFFFFFF;
  negative.owner = 0xFFFFFFFE;
  negative.cell = 0xFFFF;
  const Case kCases[] = {
      {"a vnum the table lacks", unknown, false},
      {"a usable item (type 3)", potion, false},
      {"a weapon found by its range", range, true},
      {"a weapon", Sword(7), true},
      {"an armour", armour, true},
      {"a costume", costume, true},
      {"a belt", belt, true},
      {"id 4,000,000,000, a socket -1, an attribute -5, all unsigned fields high", negative, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto record = RecordOf<haskshop::TShopPlayerItem>(c.item.Build());
    // The expected value is worked out from the builder's item, the tested one from the client's
    // record, so the two meet only in the result.
    const uint32_t hash = ExpectedHash(c.item);
    EXPECT_EQ(hash != 0, c.hashed);
    EXPECT_EQ(haskshop::GetItemHash(record), hash);
    const PythonSafeDict dict = ExtractPythonDictPlayerItem(record);
    ASSERT_TRUE(dict);
    // The name takes a reference of its own, so the value outlives dict, which goes at the end of
    // each round.
    Bind("value", dict.get());
    EXPECT_EQ(PyEval("same(value, " + ItemLiteral(c.item) + ")"), "True") << PyEval("value");
  }
  // Reads the dict the loop bound last, so the case with the extreme values must stay at the end
  // of kCases.
  EXPECT_EQ(PyEval("(value['id'], value['sockets'][0], value['attrs'][2], value['count'])"),
            "(4000000000, -1, (3, -5), 4294967295)");
  // Drops the last dict, which would otherwise stay alive in __main__ after the test.
  Bind("value", nullptr);
}

// One copy of the sword changes just the fields the hash leaves out, and three others change one
// counted field each: a socket from 103 to 104, an attribute value from 10 to -1, and the count
// from 1 to 2.
TEST_F(ShopValuesTest, OnlyCountVnumSocketsAndAttributesMakeTheHash) {
  const offlineshop::Item sword = Sword(1);
  offlineshop::Item elsewhere = sword, socket = sword, attribute = sword, count = sword;
  elsewhere.id = 99;
  elsewhere.window = 3;
  elsewhere.cell = 200;
  elsewhere.owner = 1234;
  elsewhere.last = 0;
  socket.sockets[3] += 1;
  attribute.attrs[0].second = -1;
  count.count = 2;
  // Goes through the built bytes, so the client's hash is taken over a record as it would arrive.
  const auto hashOf = [](const offlineshop::Item& item) {
    return haskshop::GetItemHash(RecordOf<haskshop::TShopPlayerItem>(item.Build()));
  };
  // Without this check, an item the table does not know would give 0 on both sides and the next
  // comparison would hold for nothing.
  EXPECT_NE(hashOf(sword), 0u);
  EXPECT_EQ(hashOf(elsewhere), hashOf(sword)) << "id, place and owner do not count";
  EXPECT_NE(hashOf(socket), hashOf(sword));
  EXPECT_NE(hashOf(attribute), hashOf(sword));
  EXPECT_NE(hashOf(count), hashOf(sword));
}

TEST_F(ShopValuesTest, ShopItemsAndNotifications) {
  offlineshop::ShopItemView view;
  view.item.item = Sword(1);
  // The price and the average exceed 32 bits and must arrive as longs, while the cheque is a
  // negative int.
  view.item.price = {5000000000LL, -2};
  view.priceavg = 4000000000LL;
  const auto record = RecordOf<haskshop::TShopItemView>(view.Build());
  const PythonSafeDict shopItem = ExtractPythonDictShopItem(record);
  Bind("value", shopItem.get());
  // The single-item conversion takes the whole view record yet leaves the average out; the list
  // conversion below adds it.
  EXPECT_EQ(PyEval("(value['price'], value['cheque'], 'priceavg' in value)"), "(5000000000L, -2, False)");

  const PythonSafeList list = ExtractPythonShopItemViewList({record, record});
  Bind("value", list.get());
  EXPECT_EQ(PyEval("[(d['id'], d['price'], d['priceavg']) for d in value]"),
            "[(1, 5000000000L, 4000000000L), (1, 5000000000L, 4000000000L)]");
  // No items must give an empty list. A failed conversion would be null, which Bind turns into
  // None, and the text compared would then be "None".
  const PythonSafeList empty = ExtractPythonShopItemViewList({});
  Bind("value", empty.get());
  EXPECT_EQ(PyEval("value"), "[]");

  offlineshop::Notification n;
  n.id = 3000000000u;
  n.type = 2;
  n.what = 7;
  n.who = std::string(40, 'w');  // fills its field: nothing of the next one joins it
  n.format = "Can";
  n.datetime = 1700000000;
  n.seen = 2;
  // A deque, to show that the conversion takes containers other than a vector. The second record
  // is pushed to the front, so the expected list starts with Ana: the container's order is kept,
  // not the order of insertion.
  std::deque<haskshop::TNotificationInfo> queue;
  queue.push_back(RecordOf<haskshop::TNotificationInfo>(n.Build()));
  n.seen = 0;
  n.who = "Ana";
  queue.push_front(RecordOf<haskshop::TNotificationInfo>(n.Build()));
  const PythonSafeList notifications = ExtractPythonListFromContainer(queue, ExtractPythonDictNotification);
  Bind("value", notifications.get());
  // Compared through same(), so the types count: the ids are ints, datetime is a long, and seen
  // values 0 and 2 must be the bools False and True.
  EXPECT_EQ(PyEval("same(value, [{'id': 3000000000, 'type': 2, 'who': 'Ana', 'what': 7, 'format': 'Can', "
                   "'datetime': 1700000000L, 'seen': False}, {'id': 3000000000, 'type': 2, 'who': '" +
                   std::string(40, 'w') +
                   "', 'what': 7, 'format': 'Can', 'datetime': 1700000000L, 'seen': True}])"),
            "True")
      << PyEval("value");
  Bind("value", nullptr);
}

// What the conversion made lives as long as somebody holds it, and no longer.
TEST_F(ShopValuesTest, AValueKeptByAScriptStaysWholeAndGoesWithIt) {
  const auto record = RecordOf<haskshop::TShopPlayerItem>(Sword(1).Build());
  ASSERT_TRUE(net::RunScript("before = measure()\n"));
  {
    // The inner block ends the C++ holder before the counts are taken, which leaves just the
    // references the script side has.
    const PythonSafeDict dict = ExtractPythonDictPlayerItem(record);
    Bind("kept", dict.get());
    // The lookup gives a borrowed reference and Bind adds one for the name. The attribute list is
    // then held by that name and by kept's entry, so its count is one higher than kept's: 3
    // against 2.
    Bind("attrs", PyDict_GetItemString(dict.get(), "attrs"));
  }
  // kept, attrs, and getrefcount's own argument: nothing of the conversion holds them any more.
  EXPECT_EQ(PyEval("(sys.getrefcount(kept), sys.getrefcount(attrs), kept['attrs'][6], kept['sockets'][5])"),
            "(2, 3, (7, 70), 105)");
  // Once the script lets it go, everything in it goes too.
  ASSERT_TRUE(net::RunScript("del kept\ndel attrs\nafter = measure()\n"));
  // No container gained, no small int with a changed count, and no change for True or False.
  EXPECT_EQ(PyEval("leaks(before, after)"), "(0, [], 0, 0)");
}

TEST_F(ShopValuesTest, AValueThatCannotBeMadeFailsTheWholeConversion) {
  offlineshop::ShopItemView view;
  view.item.item = Sword(1);
  const auto record = RecordOf<haskshop::TShopItemView>(view.Build());
  // Three items at two longs each make six longs in a full conversion, so the failing positions
  // run from the very first value to the very last.
  const std::vector<haskshop::TShopItemView> items(3, record);
  ASSERT_TRUE(net::RunScript("before = measure()\n"));
  // Each item makes two longs (its price and its average): the fifth is the third item's price.
  for (int failing : {1, 2, 5, 6}) {
    SCOPED_TRACE(failing);
    testing::internal::CaptureStderr();
    // Armed right before the conversion and disarmed right after it, so that the evaluations that
    // follow cannot run into the failure.
    FailLongValueAt(failing);
    const PythonSafeList list = ExtractPythonShopItemViewList(items);
    FailLongValueAt(0);
    // The result is null as a whole: items converted before the failure are not handed out as a
    // shorter list.
    EXPECT_FALSE(list);
    EXPECT_EQ(PyErr_Occurred(), nullptr) << "no error left pending";
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t line = log.find("HASKSHOP: CANNOT CONVERT");
    EXPECT_NE(line, std::string::npos) << log;
    // The second search starts one past the first hit, so it finds a repeated line and not the
    // same one again.
    EXPECT_EQ(log.find("HASKSHOP: CANNOT CONVERT", line + 1), std::string::npos) << "one line a failure\n"
                                                                                 << log;
  }
  {
    // The count checked below must cover this conversion alone, so it is started afresh here.
    FailLongValueAt(0);
    const PythonSafeList whole = ExtractPythonShopItemViewList(items);
    EXPECT_TRUE(whole);
    // Confirms the arithmetic the positions above rest on. If a conversion made another number of
    // longs, 5 and 6 would no longer fall in the third item.
    EXPECT_EQ(LongValuesMade(), 6);
  }
  ASSERT_TRUE(net::RunScript("after = measure()\n"));
  // The lists of the loop and the block are gone by now, so anything gained would be a piece of a
  // half-made conversion, or of the whole one, that was not released.
  EXPECT_EQ(PyEval("leaks(before, after)"), "(0, [], 0, 0)");
}

}  // namespace
}  // namespace nerim::test::shop
