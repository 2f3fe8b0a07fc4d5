// The shop add-on's traffic as the game server sends and reads it: every sub-header of packet 139
// with its records, built byte by byte from their layouts (not from the client's structures), with
// counts that may lie when a test asks; and the client's requests of header 84 read back into one
// line each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NetPackets.h"

namespace nerim::test::net {

namespace offlineshop {

// Texts are written into their fields as Writer::Text does: NUL-padded, cut to the field's size (a
// text as long as its field has no NUL). Fields the client does not read carry a pattern of their
// own, so a conversion that moves a byte shows.

struct Price {  // 12 bytes
  int64_t price = 0;
  int32_t cheque = 0;
  Bytes Build() const;
};

struct Item {  // 68 bytes
  uint32_t id = 0;
  uint8_t window = 0;
  uint16_t cell = 0;
  uint32_t count = 0;
  uint32_t vnum = 0;
  int32_t sockets[6] = {};
  std::pair<uint8_t, int16_t> attrs[7] = {};
  uint32_t owner = 0;
  uint32_t last = 0xA5A5A5A5;  // not read by the client
  Bytes Build() const;
};

struct ShopItem {  // 80 bytes
  Item item;
  Price price;
  Bytes Build() const;
};

struct ShopItemView {  // 88 bytes
  ShopItem item;
  int64_t priceavg = 0;
  Bytes Build() const;
};

struct SearchResult {  // 133 bytes
  ShopItem item;
  int64_t priceavg = 0;
  uint8_t isAuction = 0;
  std::string sellerName;
  int32_t duration = 0;
  Bytes Build() const;
};

struct ShopInfo {  // 110 bytes
  uint32_t id = 0;
  uint32_t duration = 0;
  std::string name;
  uint32_t count = 0;  // written as given: the builders set it from their items unless told otherwise
  int32_t decoration = 0;
  int32_t decorationTime = 0;
  int32_t lock = 0;
  std::string title;
  uint8_t titleType = 0;
  Bytes Build() const;
};

struct Offer {  // 63 bytes
  uint32_t id = 0;
  uint32_t ownerId = 0;
  uint32_t itemId = 0;
  Price price;
  uint8_t notified = 0;
  uint8_t accepted = 0;
  std::string buyerName;
  int64_t datetime = 0;
  uint32_t unread = 0x5A5A5A5A;  // bytes 12 to 15
  Bytes Build() const;
};

struct OfferListElement {  // 192 bytes
  Offer offer;
  ShopItem item;
  std::string name;
  uint8_t incoming = 0;
  int64_t priceavg = 0;
  Bytes Build() const;
};

struct Auction {  // 121 bytes
  ShopItem item;
  std::string ownerName;
  uint32_t duration = 0;
  Bytes Build() const;
};

struct AuctionListElement {  // 145 bytes
  Auction auction;
  int64_t price = 0;
  int64_t priceavg = 0;
  Bytes Build() const;
};

struct Bid {  // 54 bytes
  Price price;
  uint32_t offerId = 0;
  uint32_t buyerId = 0;
  std::string buyerName;
  int64_t datetime = 0;
  Bytes Build() const;
};

struct Notification {  // 98 bytes
  uint32_t id = 0;
  uint8_t type = 0;
  uint32_t what = 0;
  std::string who;
  std::string format;
  int64_t datetime = 0;
  uint8_t seen = 0;
  Bytes Build() const;
};

struct Entity {  // 60 bytes
  uint32_t vid = 0;
  std::string name;
  int32_t skin = 0;
  int32_t x = 0, y = 0;
  int32_t unread = 0x33333333;
  Bytes Build() const;
};

struct Title {  // 42 bytes
  uint32_t vid = 0;
  uint32_t id = 0;
  std::string title;
  uint8_t type = 0;
  Bytes Build() const;
};

}  // namespace offlineshop

namespace packet {

// 139, u32 total (head included), the sub-header, the payload.
Bytes Offlineshop(uint8_t subheader, const Bytes& payload);

// A count (u32) and the records; count: written instead of the number of records.
template <typename T>
Bytes OfflineshopCounted(const std::vector<T>& records, std::optional<uint32_t> count = std::nullopt) {
  Writer w;
  w.U32(count ? *count : static_cast<uint32_t>(records.size()));
  for (const T& record : records) w.Raw(record.Build());
  return w.bytes;
}

// Sub-headers 0 (owner false) and 1: the shop's head with its count, then the items.
Bytes OfflineshopShopOpen(bool owner, offlineshop::ShopInfo shop,
                          const std::vector<offlineshop::ShopItemView>& items,
                          std::optional<uint32_t> count = std::nullopt);
// 2, 15: no payload.
Bytes OfflineshopEmpty(uint8_t subheader);
// 3, 4, 5, 11, 19, 25: one u32.
Bytes OfflineshopU32(uint8_t subheader, uint32_t value);
// 6, 7: item id and price.
Bytes OfflineshopEditItem(uint8_t subheader, uint32_t itemId, const offlineshop::Price& price);
// 8, 9, 13, 21: counted lists.
Bytes OfflineshopOfferList(const std::vector<offlineshop::OfferListElement>& offers,
                           std::optional<uint32_t> count = std::nullopt);
Bytes OfflineshopSearchResults(const std::vector<offlineshop::SearchResult>& results,
                               std::optional<uint32_t> count = std::nullopt);
Bytes OfflineshopAuctionList(const std::vector<offlineshop::AuctionListElement>& auctions,
                             std::optional<uint32_t> count = std::nullopt);
Bytes OfflineshopNotifications(const std::vector<offlineshop::Notification>& notifications,
                               std::optional<uint32_t> count = std::nullopt);
// 10: the safebox's money, then its counted items.
Bytes OfflineshopSafebox(int64_t money, const std::vector<offlineshop::Item>& items,
                         std::optional<uint32_t> count = std::nullopt);
// 12: one item.
Bytes OfflineshopSafeboxAddItem(const offlineshop::Item& item);
// 14 (mine true) and 16: the auction, its bids' count, the average price, the bids.
Bytes OfflineshopAuctionOpen(bool mine, const offlineshop::Auction& auction, int64_t priceavg,
                             const std::vector<offlineshop::Bid>& bids,
                             std::optional<uint32_t> count = std::nullopt);
// 17: the text in 80 bytes (cut, or NUL-padded).
Bytes OfflineshopPopup(const std::string& text);
// 18.
Bytes OfflineshopInsertEntity(const offlineshop::Entity& entity);
// 20: the record's order: safebox, offers, auction, notification.
Bytes OfflineshopCounters(int32_t safebox, int32_t offers, int32_t auction, int32_t notification);
// 22.
Bytes OfflineshopPriceAverage(int64_t average);
// 23 (change false) and 24.
Bytes OfflineshopTitle(bool change, const offlineshop::Title& title);

}  // namespace packet

// One request of header 84 in one line: "sub=<n> <name> <fields>", e.g. "sub=30 click-entity vid=258
// zero=0"; a request whose total is not what its sub-header sends reads "sub=<n> <name> (size <t>)".
std::string DescribeOfflineshopRequest(const Bytes& request);

}  // namespace nerim::test::net
