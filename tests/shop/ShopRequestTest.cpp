// The shop add-on's requests of header 84: every sender's bytes against the layout written by hand,
// the game-phase-only requests outside the game, and the room rule: a request goes out whole or
// not at all, with the head's line when not even the head fits and the sub-header's line when the
// payload does not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetDemoPackets.h"
#include "NetDoubles.h"
#include "NetOfflineshopPackets.h"
#include "Timer.h"

namespace nerim::test::shop {
namespace {

using net::Bytes;
using net::FedGameStream;
using net::Writer;
using RequestCall = std::function<bool(FedGameStream&)>;

// Head (84, total, sub-header), then the payload.
Bytes Request(uint8_t subheader, const Bytes& payload = {}) {
  // The total counts the head itself: one byte of header, two of total and one of sub-header make
  // the 4, so a request with a U32 payload says 8. The click case in the sender table has the same
  // head spelt out as raw bytes (54 09 00 1E, a total of 9 for five payload bytes), which checks
  // this layout without the helper.
  return Writer().U8(84).U16(static_cast<uint16_t>(4 + payload.size())).U8(subheader).Raw(payload).bytes;
}

// A price takes 12 bytes: 64 bits of amount, then 32 bits of cheque. The casts keep the bit
// pattern of negative values, so -5 becomes 0xFFFFFFFFFFFFFFFB, and a sender that narrows or
// clamps the amount does not match.
Bytes PriceBytes(int64_t price, int32_t cheque) {
  return Writer().U64(static_cast<uint64_t>(price)).U32(static_cast<uint32_t>(cheque)).bytes;
}

// The braces zero the struct before the two fields are set, so a field not named here would be
// zero and not garbage.
haskshop::TPriceInfo Price(int64_t price, int32_t cheque) {
  haskshop::TPriceInfo info{};
  info.price = price;
  info.cheque = cheque;
  return info;
}

// One row of the sender table. The expected bytes have to be built apart from the stream, by
// Request or as a literal, or the comparison would prove nothing.
struct SenderCase {
  const char* name;
  RequestCall send;
  Bytes expected;
};

// One stream in the game phase serves every row, because some of the senders write nothing outside
// it. Each request is checked twice: byte for byte, and by the fake server's reader.
TEST(ShopRequestTest, EverySenderWritesItsLayout) {
  CTimer timer;
  FedGameStream stream;
  stream.SetGamePhase();

  haskshop::TShopItemInfo addItem{};
  // The two bytes of the cell differ, so a swapped order or a cell cut to one byte would show. The
  // 1 goes out as a single byte in front of it.
  addItem.pos = SItemPos(1, 0x0203);
  // Goes out as the four bytes of 0xFFFFFFFE, behind the price and not next to the position.
  addItem.destcell = -2;
  addItem.price = Price(-5, 7);

  haskshop::TFilterInfo filter{};
  filter.type = 1;
  filter.subtype = 2;
  // The letters a to x fill all 24 bytes. The sender has to copy the field by its size; treating
  // it as a string would read past the end or lose the x to a terminator.
  for (size_t i = 0; i < sizeof(filter.name); ++i) filter.name[i] = static_cast<char>('a' + i);  // no NUL
  filter.price_min = Price(10, 0);
  filter.price_max = Price(1000, 0);
  filter.level_min = 5;
  filter.level_max = 75;
  // The pairs are (1, 0), (2, -1) and so on to (5, -4). No two slots are alike, so a skipped or
  // repeated slot changes the bytes.
  for (int i = 0; i < 5; ++i) filter.attrs[i] = {static_cast<uint8_t>(i + 1), static_cast<int16_t>(-i)};
  filter.sash = 3;
  filter.alchemy = 4;
  Writer filterBytes;
  // The layout is packed: 2 bytes of types, 24 of name, two prices of 12, two levels of 4, five
  // attributes of 3 and two last fields of 4 make 81, so the request's total is 85. Padding
  // anywhere in between would break the match.
  filterBytes.U8(1)
      .U8(2)
      .Raw(Bytes(filter.name, filter.name + 24))
      .Raw(PriceBytes(10, 0))
      .Raw(PriceBytes(1000, 0));
  filterBytes.U32(5).U32(75);
  // Three bytes for each attribute, the value as 16 bits: -1 becomes 0xFFFF.
  for (int i = 0; i < 5; ++i) filterBytes.U8(static_cast<uint8_t>(i + 1)).U16(static_cast<uint16_t>(-i));
  filterBytes.U32(3).U32(4);

  // The offer as the module fills it: owner, item and price, every other field zero.
  haskshop::TOfferInfo offer{};
  // The three fields set here land at payload offsets 4 (owner), 8 (item) and 16 (price). The
  // zeros around them in the expected bytes hold the places of the fields left alone, 63 payload
  // bytes in all.
  offer.ownerid = 0x11223344;
  offer.itemid = 9;
  // Needs more than 32 bits, so an amount cut on the way would come out as another number.
  offer.price = Price(123456789012LL, 3);

  // The number in front of each name is the sub-header; the table has 0, 1 and 3 to 37. Rows that
  // use addItem, filter or offer capture them by reference, so these must not change before the
  // loop has run. A title is a fixed field of 33 bytes: "Elif" is filled up with zeros, and 40
  // letters are cut to 32 so that the NUL still fits.
  const SenderCase kCases[] = {
      {"0 create", [](auto& s) { return s.SendOskeltShopCreateShop(); }, Request(0)},
      {"1 force close", [](auto& s) { return s.SendOskeltShopForceCloseShop(); }, Request(1)},
      {"3 open", [](auto& s) { return s.SendOskeltShopOpenShop(0xA1B2C3D4); },
       Request(3, Writer().U32(0xA1B2C3D4).bytes)},
      {"4 open owner", [](auto& s) { return s.SendOskeltShopOpenShopOwner(); }, Request(4)},
      {"5 buy", [](auto& s) { return s.SendOskeltShopBuyItem(7, 8, false, -1); },
       Request(5, Writer().U32(7).U32(8).U8(0).U64(~0ull).bytes)},
      {"5 buy flagged", [](auto& s) { return s.SendOskeltShopBuyItem(7, 8, true, 1000); },
       Request(5, Writer().U32(7).U32(8).U8(1).U64(1000).bytes)},
      {"6 add item: the cell behind the price", [&](auto& s) { return s.SendOskeltShopAddItem(addItem); },
       Request(6, Writer().U8(1).U16(0x0203).Raw(PriceBytes(-5, 7)).U32(static_cast<uint32_t>(-2)).bytes)},
      {"7 remove", [](auto& s) { return s.SendOskeltShopRemoveItem(77); },
       Request(7, Writer().U32(77).bytes)},
      {"8 edit", [](auto& s) { return s.SendOfflineShopEditItem(77, Price(500, 1)); },
       Request(8, Writer().U32(77).Raw(PriceBytes(500, 1)).bytes)},
      {"9 filter", [&](auto& s) { return s.SendOskeltShopFilterRequest(filter); },
       Request(9, filterBytes.bytes)},
      {"10 search fill", [](auto& s) { return s.SendOskeltShopSearchFillRequest(); }, Request(10)},
      {"11 offer", [&](auto& s) { return s.SendOskeltShopOfferCreate(offer); },
       Request(11, Writer()
                       .U32(0)
                       .U32(0x11223344)
                       .U32(9)
                       .U32(0)
                       .Raw(PriceBytes(123456789012LL, 3))
                       .Fill(35, 0)
                       .bytes)},
      {"12 accept", [](auto& s) { return s.SendOskeltShopOfferAccept(12); },
       Request(12, Writer().U32(12).bytes)},
      {"13 cancel", [](auto& s) { return s.SendOskeltShopOfferCancel(1, 2); },
       Request(13, Writer().U32(1).U32(2).bytes)},
      {"14 offer list", [](auto& s) { return s.SendOskeltShopOfferListRequest(); }, Request(14)},
      {"15 safebox open", [](auto& s) { return s.SendOskeltShopSafeboxOpen(); }, Request(15)},
      {"16 safebox item", [](auto& s) { return s.SendOskeltShopSafeboxGetItem(16); },
       Request(16, Writer().U32(16).bytes)},
      {"17 safebox money", [](auto& s) { return s.SendOskeltShopSafeboxGetValutes(); }, Request(17)},
      {"18 safebox close", [](auto& s) { return s.SendOskeltShopSafeboxClose(); }, Request(18)},
      {"19 auction list", [](auto& s) { return s.SendOskeltShopAuctionListRequest(); }, Request(19)},
      {"20 auction open", [](auto& s) { return s.SendOskeltShopAuctionOpen(20); },
       Request(20, Writer().U32(20).bytes)},
      {"21 my auction", [](auto& s) { return s.SendOskeltShopMyAuctionOpen(); }, Request(21)},
      {"22 my auction close", [](auto& s) { return s.SendOskeltShopMyAuctionClose(); }, Request(22)},
      {"23 my auction cancel", [](auto& s) { return s.SendOskeltShopMyAuctionCancel(); }, Request(23)},
      {"24 auction create",
       [](auto& s) { return s.SendOskeltShopAuctionCreate(SItemPos(2, 300), Price(99, 0)); },
       Request(24, Writer().U8(2).U16(300).Raw(PriceBytes(99, 0)).bytes)},
      {"25 bid", [](auto& s) { return s.SendOskeltShopAuctionAddOffer(25, Price(1, 2)); },
       Request(25, Writer().U32(25).Raw(PriceBytes(1, 2)).bytes)},
      {"26 auction exit", [](auto& s) { return s.SendOskeltShopAuctionExitFrom(26); },
       Request(26, Writer().U32(26).bytes)},
      {"27 close my shop board", [](auto& s) { return s.SendOskeltMyShopCloseBoard(); }, Request(27)},
      {"28 close offers", [](auto& s) { return s.SendOskeltOffersListClose(); }, Request(28)},
      {"29 close guest board", [](auto& s) { return s.SendOskeltCloseShopGuestBoard(); }, Request(29)},
      {"30 click VID 258", [](auto& s) { return s.SendOskeltShopOnClickShopEntity(258); },
       Bytes{0x54, 0x09, 0x00, 0x1E, 0x02, 0x01, 0x00, 0x00, 0x00}},
      {"31 move entity", [](auto& s) { return s.SendOskeltShopMoveShopEntity(); }, Request(31)},
      {"32 notifications", [](auto& s) { return s.SendOskeltNotificationListRequest(); }, Request(32)},
      {"33 notifications close", [](auto& s) { return s.SendOskeltNotificationListClose(); }, Request(33)},
      {"34 price average", [](auto& s) { return s.SendPriceAverageRequest(0xFFFFFFFF, 3); },
       Request(34, Writer().U32(0xFFFFFFFF).U32(3).bytes)},
      {"35 decoration", [](auto& s) { return s.SendShopDecorationUsage(-1); },
       Request(35, Writer().U32(~0u).bytes)},
      {"36 move item", [](auto& s) { return s.SendShopMoveItem(-3, 4); },
       Request(36, Writer().U32(static_cast<uint32_t>(-3)).U32(4).bytes)},
      {"37 title", [](auto& s) { return s.SendOskeltShopTitleChange("Elif"); },
       Request(37, Writer().Text("Elif", 33).bytes)},
      {"37 a title of 40 characters: 32 and a NUL",
       [](auto& s) { return s.SendOskeltShopTitleChange(std::string(40, 'T').c_str()); },
       Request(37, Writer().Raw(Bytes(32, 'T')).U8(0).bytes)},
  };
  for (const SenderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.send(stream));
    // Taken out for each row, so that the comparison sees this request alone.
    const Bytes sent = stream.TakeSent();
    EXPECT_EQ(sent, c.expected);
    // The fake server's reader cuts it whole and names it.
    Bytes stream2 = sent;
    net::ClientRequest request;
    // The reader cuts by the total in the head. If it fails, the request holds nothing worth
    // checking, so the test stops here.
    ASSERT_TRUE(net::TakeClientRequest(&stream2, &request));
    EXPECT_TRUE(request.known);
    // Bytes left over would mean a total smaller than what was sent, and a server would take them
    // for the start of the next request.
    EXPECT_TRUE(stream2.empty());
    EXPECT_EQ(request.text.find("unknown"), std::string::npos) << request.text;
    EXPECT_EQ(request.text.find("(size"), std::string::npos) << request.text;
  }
}

TEST(ShopRequestTest, TheReaderDescribesTheRequests) {
  CTimer timer;
  FedGameStream stream;
  stream.SetGamePhase();
  ASSERT_TRUE(stream.SendOskeltShopOnClickShopEntity(258));
  ASSERT_TRUE(stream.SendOskeltShopBuyItem(7, 8, false, 1500));
  ASSERT_TRUE(stream.SendOskeltShopTitleChange("Elif'in Dukkani"));
  // Three requests in one run of 9 + 21 + 37 = 67 bytes. The reader has to find the borders by the
  // totals, taking one request off the front per call until it returns false.
  Bytes sent = stream.TakeSent();
  std::vector<std::string> texts;
  net::ClientRequest request;
  while (net::TakeClientRequest(&sent, &request)) texts.push_back(request.text);
  // The zero is the byte behind the VID. The title's text ends at its NUL, without the rest of the
  // 33-byte field.
  EXPECT_EQ(texts, (std::vector<std::string>{"84 offlineshop sub=30 click-entity vid=258 zero=0",
                                             "84 offlineshop sub=5 buy-item shop=7 item=8 flag=0 price=1500",
                                             "84 offlineshop sub=37 title-change title=Elif'in Dukkani"}));
}

// These four return true in each phase tried here, sent or not, so a caller cannot tell from the
// result whether anything went out. Only the queued bytes show it.
TEST(ShopRequestTest, TheBoardClosingsAndTheTitleGoOutInTheGameOnly) {
  CTimer timer;
  FedGameStream stream;
  const RequestCall kGameOnly[] = {
      [](auto& s) { return s.SendOskeltMyShopCloseBoard(); },
      [](auto& s) { return s.SendOskeltOffersListClose(); },
      [](auto& s) { return s.SendOskeltCloseShopGuestBoard(); },
      [](auto& s) { return s.SendOskeltShopTitleChange("title"); },
  };
  for (const char* phase : {"Select", "Loading", "Game"}) {
    SCOPED_TRACE(phase);
    if (std::string(phase) == "Select") stream.SetSelectPhase();
    if (std::string(phase) == "Loading") stream.SetLoadingPhase();
    if (std::string(phase) == "Game") stream.SetGamePhase();
    // Without this check a stream stuck in the wrong phase could pass the first two rounds, where
    // nothing is expected.
    ASSERT_EQ(stream.GetPhase(), phase);
    // Drops whatever is still queued, so the sizes below count the four requests only.
    stream.DropSent();
    testing::internal::CaptureStderr();
    for (const RequestCall& send : kGameOnly) EXPECT_TRUE(send(stream));
    const std::string log = testing::internal::GetCapturedStderr();
    const Bytes sent = stream.TakeSent();
    if (std::string(phase) == "Game") {
      // Three closings of 4 bytes each and one title of 4 + 33 make 49.
      EXPECT_EQ(sent.size(), 4u * 3 + 37);
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(log, "") << "nothing sent, nothing logged";
    }
  }
  // The other requests go out in any phase.
  stream.SetSelectPhase();
  stream.DropSent();
  // Sent from the Select phase, where the four requests above wrote nothing.
  EXPECT_TRUE(stream.SendOskeltShopSafeboxOpen());
  EXPECT_EQ(stream.TakeSent(), Request(15));
}

// A request that does not fit goes nowhere: nothing of it is queued (a head alone would make the
// server read the next request as its payload), and the line says which piece did not fit.
TEST(ShopRequestTest, ARequestGoesOutWholeOrNotAtAll) {
  CTimer timer;
  FedGameStream stream;
  stream.SetGamePhase();
  struct Case {
    const char* name;
    // Free bytes in the send buffer before the call. A piece fits only when it is strictly smaller
    // than the free space, so a 4-byte head needs 5 and an 8-byte request needs 9.
    int room;
    RequestCall send;
    const char* line;  // null: queued
  };
  // Opening a shop is 4 + 4 bytes: with 4 free the head is refused, with 8 the head fits but the
  // payload finds only 4 bytes for its 4, with 9 both fit. The price average (4 + 8) fails at 12
  // and the title (4 + 33) at 37 in the same way. The log lines differ between senders, down to a
  // space before the newline, and are searched as they stand, so a changed text breaks its row.
  const Case kCases[] = {
      {"a head-only request, 3 free", 3, [](auto& s) { return s.SendOskeltShopCreateShop(); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 0 - pack\n"},
      {"a head-only request, 4 free: strictly smaller", 4,
       [](auto& s) { return s.SendOskeltShopSafeboxOpen(); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 15 - pack\n"},
      {"a head-only request, 5 free", 5, [](auto& s) { return s.SendOskeltShopSafeboxOpen(); }, nullptr},
      {"the head of a request with a payload, 4 free", 4, [](auto& s) { return s.SendOskeltShopOpenShop(1); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 3 - pack\n"},
      {"room for the head only", 8, [](auto& s) { return s.SendOskeltShopOpenShop(1); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 3 - subpack \n"},
      {"room for the whole", 9, [](auto& s) { return s.SendOskeltShopOpenShop(1); }, nullptr},
      {"an auction's payload", 6, [](auto& s) { return s.SendOskeltShopAuctionOpen(1); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 20 - subpack\n"},
      {"a click's payload", 6, [](auto& s) { return s.SendOskeltShopOnClickShopEntity(1); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 30 - subpack \n"},
      {"a price average's payload", 12, [](auto& s) { return s.SendPriceAverageRequest(1, 2); },
       "CANNOT SEND OFFLINESHOP PACKET : SUBHEADER 34 - pack\n"},
      {"a title's payload", 37, [](auto& s) { return s.SendOskeltShopTitleChange("t"); },
       "CANNOT SEND HASKSHOP TITLE DATA\n"},
      {"a title with room", 38, [](auto& s) { return s.SendOskeltShopTitleChange("t"); }, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    stream.LeaveSendRoom(c.room);
    // Read after the room has been set, so that whatever fills the buffer is not counted as part
    // of the request.
    const int before = stream.GetSendWaiting();
    testing::internal::CaptureStderr();
    const bool queued = c.send(stream);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.line) {
      EXPECT_FALSE(queued);
      // This proves the rule where the head fits and the payload does not: a head left behind
      // would raise the count by 4.
      EXPECT_EQ(stream.GetSendWaiting(), before) << "nothing queued";
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      // One line, and the head's line only when the head did not fit.
      EXPECT_EQ(log.find("CANNOT", log.find("CANNOT") + 1), std::string::npos) << log;
    } else {
      EXPECT_TRUE(queued);
      // Growth is enough here, since the exact bytes are compared in the sender table's test.
      EXPECT_GT(stream.GetSendWaiting(), before);
      EXPECT_EQ(log.find("CANNOT"), std::string::npos) << log;
    }
    // Empties the buffer after either outcome, so that no row depends on the one before it.
    stream.DropSent();
  }
}

}  // namespace
}  // namespace nerim::test::shop
