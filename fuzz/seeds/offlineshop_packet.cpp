// Seeds of offlineshop_packet_fuzz: every server sub-header of the shop add-on as our builders write
// it (lists of one and of none, the auction's bids, a full-length pop-up, the entity's packets), the
// counts of the tests that lie (one short, 0xFFFFFFFF) and bytes behind a list, as records of
// {sub-header, u16 body length, body}.
#include "FuzzSeeds.h"
#include "NetOfflineshopPackets.h"

namespace {

using nerim::test::net::Bytes;
namespace offlineshop = nerim::test::net::offlineshop;
namespace packet = nerim::test::net::packet;

// A packet of 139 as one record: its sub-header, then its body after the 6-byte head.
Bytes Record(const Bytes& p) {
  // The caller must pass at least the 6 head bytes, because the subtraction is unsigned and would
  // wrap on a shorter packet. The length counts the body alone, without the sub-header or the
  // record's own three bytes.
  const size_t length = p.size() - 6;
  // The length goes low byte first and keeps only its low 16 bits, so a body has to stay below
  // 65536 bytes for the record to be true. A body of 300 bytes (0x012C) is written as 0x2C, 0x01.
  Bytes out = {p[5], static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  out.insert(out.end(), p.begin() + 6, p.end());
  return out;
}

// Gives each socket and attribute slot its own value, so that slots read in the wrong order would
// differ: sockets run 0, -1 to -5 and attributes (0, 0), (1, -1) to (6, -6). The negative values
// also exercise the sign of both fields. Only the id changes between callers.
offlineshop::Item Sword(uint32_t id) {
  offlineshop::Item item;
  item.id = id;
  item.count = 1;
  item.vnum = 11;
  for (int i = 0; i < 6; ++i) item.sockets[i] = -i;
  for (int i = 0; i < 7; ++i) item.attrs[i] = {static_cast<uint8_t>(i), static_cast<int16_t>(-i)};
  return item;
}

}  // namespace

NERIM_FUZZ_SEEDS(offlineshop_packet_fuzz) {
  offlineshop::ShopInfo shop;
  shop.id = 7;
  shop.name = std::string(40, 'n');
  offlineshop::ShopItemView view;
  view.item.item = Sword(1);
  view.item.price = {100, 1};
  offlineshop::OfferListElement offer;
  offer.item = view.item;
  offer.offer.buyerName = std::string(25, 'b');
  offlineshop::SearchResult result;
  result.item = view.item;
  result.sellerName = std::string(40, 's');
  offlineshop::AuctionListElement listed;
  listed.auction.item = view.item;
  offlineshop::Auction auction;
  auction.item = view.item;
  offlineshop::Bid bid;
  bid.buyerName = std::string(26, 'x');
  offlineshop::Notification notification;
  notification.who = std::string(40, 'w');
  offlineshop::Entity entity;
  entity.vid = 5;
  entity.skin = 999;
  offlineshop::Title title;
  title.title = std::string(33, 't');

  const Bytes packets[] = {
      packet::OfflineshopShopOpen(false, shop, {view, view}),
      packet::OfflineshopShopOpen(true, shop, {}),
      packet::OfflineshopEmpty(2),
      packet::OfflineshopU32(3, 7),
      packet::OfflineshopU32(4, 1),
      packet::OfflineshopU32(5, 1),
      packet::OfflineshopEditItem(6, 1, {5, 6}),
      packet::OfflineshopEditItem(7, 1, {5, 6}),
      packet::OfflineshopOfferList({offer}),
      packet::OfflineshopSearchResults({result, result}),
      packet::OfflineshopSafebox(9, {Sword(2)}),
      packet::OfflineshopU32(11, 2),
      packet::OfflineshopSafeboxAddItem(Sword(3)),
      packet::OfflineshopAuctionList({listed}),
      packet::OfflineshopAuctionOpen(true, auction, 1, {bid, bid}),
      packet::OfflineshopEmpty(15),
      packet::OfflineshopAuctionOpen(false, auction, 1, {}),
      packet::OfflineshopPopup(std::string(80, 'p')),
      packet::OfflineshopInsertEntity(entity),
      packet::OfflineshopU32(19, 5),
      packet::OfflineshopCounters(1, 2, 3, 4),
      packet::OfflineshopNotifications({notification}),
      packet::OfflineshopPriceAverage(-1),
      packet::OfflineshopTitle(false, title),
      packet::OfflineshopTitle(true, title),
      packet::OfflineshopU32(25, 1),
      packet::Offlineshop(26, {}),
  };
  // Gathers the same records that are added one by one below. Each record carries its own length,
  // so they can be laid end to end without a separator, and one input then takes the target
  // through the whole list in the order of the array.
  Bytes all;
  for (const Bytes& p : packets) {
    const Bytes record = Record(p);
    seeds.Add("sub-header " + std::to_string(p[5]), record);
    all.insert(all.end(), record.begin(), record.end());
  }
  seeds.Add("all of them", all);
  // The trailing 2 is the count the packet claims while a single item follows. Record still
  // measures the real body, so the lie sits inside the body and the record's own length stays
  // true.
  seeds.Add("a shop one short", Record(packet::OfflineshopShopOpen(false, shop, {view}, 2)));
  seeds.Add("offers counted 0xFFFFFFFF", Record(packet::OfflineshopOfferList({offer}, 0xFFFFFFFF)));
  seeds.Add("bids one short", Record(packet::OfflineshopAuctionOpen(false, auction, 1, {bid}, 2)));
  Bytes behind = Record(packet::OfflineshopNotifications({notification}));
  behind.insert(behind.end(), 20, 0xEE);
  // The 20 added bytes must count as part of this body, so the length is written again from the
  // new size less the three record bytes: a body of n bytes now claims n + 20. With the old length
  // they would fall outside the record and be taken for the start of another one.
  behind[1] = static_cast<uint8_t>(behind.size() - 3);
  behind[2] = static_cast<uint8_t>((behind.size() - 3) >> 8);
  seeds.Add("bytes behind a list", behind);
}
