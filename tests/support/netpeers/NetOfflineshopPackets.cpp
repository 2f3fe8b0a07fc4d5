/*
 * Turns shop records into the bytes of packet 139, and a request's bytes back into one line of
 * text. Each record's Build appends the Build results of the records it holds, so a change in Item
 * moves everything built around it. The packet functions assemble a payload, which Offlineshop
 * wraps with header, total and sub-header. On the reading side, DescribeOfflineshopRequest finds
 * the sub-header's layout and checks the size against it before OfflineshopFields picks values at
 * fixed offsets.
 */
#include "NetOfflineshopPackets.h"

namespace nerim::test::net {

namespace offlineshop {

namespace {

// Writer takes unsigned values, so signed fields pass through here with their bits kept: -1
// becomes 0xFFFFFFFF. The argument's type picks the width, which must match the U32 or U64 around
// the call.
uint32_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}

uint64_t U(int64_t v) {
  return static_cast<uint64_t>(v);
}

}  // namespace

Bytes Price::Build() const {
  return Writer().U64(U(price)).U32(U(cheque)).bytes;
}

// No padding goes between fields, so cell starts at byte 5, right after the one-byte window. The
// sum is 15 bytes of scalars, 6 * 4 of sockets, 7 * 3 of attributes and 8 at the end: 68.
Bytes Item::Build() const {
  Writer w;
  w.U32(id).U8(window).U16(cell).U32(count).U32(vnum);
  for (int32_t socket : sockets) w.U32(U(socket));
  for (const auto& [type, value] : attrs) w.U8(type).U16(static_cast<uint16_t>(value));
  w.U32(owner).U32(last);
  return w.bytes;
}

Bytes ShopItem::Build() const {
  return Writer().Raw(item.Build()).Raw(price.Build()).bytes;
}

Bytes ShopItemView::Build() const {
  return Writer().Raw(item.Build()).U64(U(priceavg)).bytes;
}

Bytes SearchResult::Build() const {
  return Writer()
      .Raw(item.Build())
      .U64(U(priceavg))
      .U8(isAuction)
      .Text(sellerName, 40)
      .U32(U(duration))
      .bytes;
}

// The count lands at byte 48 and the patterned bytes fill 52 to 63, so decoration starts at 64.
// Without the fill every later field would shift.
Bytes ShopInfo::Build() const {
  return Writer()
      .U32(id)
      .U32(duration)
      .Text(name, 40)
      .U32(count)
      .Fill(12, 0xC3)
      .U32(U(decoration))
      .U32(U(decorationTime))
      .U32(U(lock))
      .Text(title, 33)
      .U8(titleType)
      .bytes;
}

// The order written is not the order declared: unread goes before the price, at bytes 12 to 15,
// which puts the price at 16.
Bytes Offer::Build() const {
  return Writer()
      .U32(id)
      .U32(ownerId)
      .U32(itemId)
      .U32(unread)
      .Raw(price.Build())
      .U8(notified)
      .U8(accepted)
      .Text(buyerName, 25)
      .U64(U(datetime))
      .bytes;
}

Bytes OfferListElement::Build() const {
  return Writer().Raw(offer.Build()).Raw(item.Build()).Text(name, 40).U8(incoming).U64(U(priceavg)).bytes;
}

Bytes Auction::Build() const {
  return Writer().Raw(item.Build()).Text(ownerName, 25).U32(duration).Fill(12, 0x3C).bytes;
}

Bytes AuctionListElement::Build() const {
  return Writer().Raw(auction.Build()).U64(U(price)).Fill(8, 0x7E).U64(U(priceavg)).bytes;
}

// buyerName takes 26 bytes here but 25 in Offer, so the widths are not interchangeable: 12 + 4 + 4
// + 26 + 8 = 54.
Bytes Bid::Build() const {
  return Writer().Raw(price.Build()).U32(offerId).U32(buyerId).Text(buyerName, 26).U64(U(datetime)).bytes;
}

Bytes Notification::Build() const {
  return Writer().U32(id).U8(type).U32(what).Text(who, 40).Text(format, 40).U64(U(datetime)).U8(seen).bytes;
}

Bytes Entity::Build() const {
  return Writer().U32(vid).Text(name, 40).U32(U(skin)).U32(U(x)).U32(U(y)).U32(U(unread)).bytes;
}

Bytes Title::Build() const {
  return Writer().U32(vid).U32(id).Text(title, 33).U8(type).bytes;
}

}  // namespace offlineshop

namespace packet {

// The total covers the 6-byte head (header, u32 total, sub-header) as well, so a payload of one
// u32 gives 10. It follows the real payload, so a record count given wrong leaves the total right.
Bytes Offlineshop(uint8_t subheader, const Bytes& payload) {
  return Writer().U8(139).U32(static_cast<uint32_t>(6 + payload.size())).U8(subheader).Raw(payload).bytes;
}

Bytes OfflineshopShopOpen(bool owner, offlineshop::ShopInfo shop,
                          const std::vector<offlineshop::ShopItemView>& items,
                          std::optional<uint32_t> count) {
  // shop is the function's own copy, so the caller's record keeps its count, and that count is not
  // what gets sent. A count given by a test changes this field only: the items are written in full
  // either way.
  shop.count = count ? *count : static_cast<uint32_t>(items.size());
  Writer w;
  w.Raw(shop.Build());
  for (const auto& item : items) w.Raw(item.Build());
  return Offlineshop(owner ? 1 : 0, w.bytes);
}

Bytes OfflineshopEmpty(uint8_t subheader) {
  return Offlineshop(subheader, {});
}

Bytes OfflineshopU32(uint8_t subheader, uint32_t value) {
  return Offlineshop(subheader, Writer().U32(value).bytes);
}

Bytes OfflineshopEditItem(uint8_t subheader, uint32_t itemId, const offlineshop::Price& price) {
  return Offlineshop(subheader, Writer().U32(itemId).Raw(price.Build()).bytes);
}

Bytes OfflineshopOfferList(const std::vector<offlineshop::OfferListElement>& offers,
                           std::optional<uint32_t> count) {
  return Offlineshop(8, OfflineshopCounted(offers, count));
}

Bytes OfflineshopSearchResults(const std::vector<offlineshop::SearchResult>& results,
                               std::optional<uint32_t> count) {
  return Offlineshop(9, OfflineshopCounted(results, count));
}

Bytes OfflineshopAuctionList(const std::vector<offlineshop::AuctionListElement>& auctions,
                             std::optional<uint32_t> count) {
  return Offlineshop(13, OfflineshopCounted(auctions, count));
}

Bytes OfflineshopNotifications(const std::vector<offlineshop::Notification>& notifications,
                               std::optional<uint32_t> count) {
  return Offlineshop(21, OfflineshopCounted(notifications, count));
}

Bytes OfflineshopSafebox(int64_t money, const std::vector<offlineshop::Item>& items,
                         std::optional<uint32_t> count) {
  return Offlineshop(10,
                     Writer().U64(static_cast<uint64_t>(money)).Raw(OfflineshopCounted(items, count)).bytes);
}

Bytes OfflineshopSafeboxAddItem(const offlineshop::Item& item) {
  return Offlineshop(12, item.Build());
}

Bytes OfflineshopAuctionOpen(bool mine, const offlineshop::Auction& auction, int64_t priceavg,
                             const std::vector<offlineshop::Bid>& bids, std::optional<uint32_t> count) {
  // The average price stands between the count and the bids, so OfflineshopCounted, which puts
  // records right after the count, does not fit. Two bids give a payload of 121 + 4 + 8 + 2 * 54 =
  // 241 bytes.
  Writer w;
  w.Raw(auction.Build())
      .U32(count ? *count : static_cast<uint32_t>(bids.size()))
      .U64(static_cast<uint64_t>(priceavg));
  for (const auto& bid : bids) w.Raw(bid.Build());
  return Offlineshop(mine ? 14 : 16, w.bytes);
}

Bytes OfflineshopPopup(const std::string& text) {
  return Offlineshop(17, Writer().Text(text, 80).bytes);
}

Bytes OfflineshopInsertEntity(const offlineshop::Entity& entity) {
  return Offlineshop(18, entity.Build());
}

Bytes OfflineshopCounters(int32_t safebox, int32_t offers, int32_t auction, int32_t notification) {
  return Offlineshop(20, Writer()
                             .U32(static_cast<uint32_t>(safebox))
                             .U32(static_cast<uint32_t>(offers))
                             .U32(static_cast<uint32_t>(auction))
                             .U32(static_cast<uint32_t>(notification))
                             .bytes);
}

Bytes OfflineshopPriceAverage(int64_t average) {
  return Offlineshop(22, Writer().U64(static_cast<uint64_t>(average)).bytes);
}

Bytes OfflineshopTitle(bool change, const offlineshop::Title& title) {
  return Offlineshop(change ? 24 : 23, title.Build());
}

}  // namespace packet

namespace {

struct OfflineshopRequestLayout {
  uint8_t subheader;
  const char* name;
  size_t payload;  // bytes after the 4-byte head
};

// The offsets in OfflineshopFields rely on these sizes: buy-item's 17 is shop 4, item 4, flag 1
// and price 8. A new entry with a payload also needs a case there, or its fields are left out of
// the line. Sub-header 2 has no entry and reads as unknown.
constexpr OfflineshopRequestLayout kOfflineshopRequests[] = {
    {0, "create-shop", 0},         {1, "force-close-shop", 0},   {3, "open-shop", 4},
    {4, "open-shop-owner", 0},     {5, "buy-item", 17},          {6, "add-item", 19},
    {7, "remove-item", 4},         {8, "edit-item", 16},         {9, "filter-request", 81},
    {10, "search-fill", 0},        {11, "offer-create", 63},     {12, "offer-accept", 4},
    {13, "offer-cancel", 8},       {14, "offer-list", 0},        {15, "safebox-open", 0},
    {16, "safebox-get-item", 4},   {17, "safebox-get-money", 0}, {18, "safebox-close", 0},
    {19, "auction-list", 0},       {20, "auction-open", 4},      {21, "my-auction-open", 0},
    {22, "my-auction-close", 0},   {23, "my-auction-cancel", 0}, {24, "auction-create", 15},
    {25, "auction-add-offer", 16}, {26, "auction-exit", 4},      {27, "close-my-shop-board", 0},
    {28, "close-offers-list", 0},  {29, "close-shop-guest", 0},  {30, "click-entity", 5},
    {31, "move-shop-entity", 0},   {32, "notifications", 0},     {33, "notifications-close", 0},
    {34, "price-average", 8},      {35, "decoration", 4},        {36, "move-item", 8},
    {37, "title-change", 33},
};

// Each half is widened before the shift, since shifting a 32-bit value by 32 is undefined. The low
// half comes first, and eight 0xFF bytes give -1.
int64_t OfflineshopI64At(const Bytes& b, size_t offset) {
  return static_cast<int64_t>(static_cast<uint64_t>(ReadU32(b, offset)) |
                              (static_cast<uint64_t>(ReadU32(b, offset + 4)) << 32));
}

std::string OfflineshopPriceAt(const Bytes& b, size_t offset) {
  return "price=" + std::to_string(OfflineshopI64At(b, offset)) +
         " cheque=" + std::to_string(static_cast<int32_t>(ReadU32(b, offset + 8)));
}

// Indexes the bytes directly, so all three must exist. 02 05 01 gives window=2 cell=261 (5 + 1 *
// 256).
std::string OfflineshopPosAt(const Bytes& b, size_t offset) {
  return "window=" + std::to_string(b[offset]) +
         " cell=" + std::to_string(b[offset + 1] | (b[offset + 2] << 8));
}

// Stops at a NUL, at the field's size or at the end of the request, whichever comes first. Bytes
// outside printable ASCII become '?', which keeps line breaks out of the one-line result.
std::string OfflineshopTextAt(const Bytes& b, size_t offset, size_t size) {
  std::string text;
  for (size_t i = offset; i < offset + size && i < b.size() && b[i] != 0; ++i)
    text += (b[i] >= 0x20 && b[i] < 0x7F) ? static_cast<char>(b[i]) : '?';
  return text;
}

// Offsets count from the start of the request, so the payload begins at 4. The size must already
// match the layout: b[12] and its like are not bounds-checked, and ReadU32 would give 0 for a
// missing field.
std::string OfflineshopFields(uint8_t subheader, const Bytes& b) {
  auto u32 = [&](size_t offset) { return std::to_string(ReadU32(b, offset)); };
  auto i32 = [&](size_t offset) { return std::to_string(static_cast<int32_t>(ReadU32(b, offset))); };
  switch (subheader) {
    case 3:
      return "shop=" + u32(4);
    case 5:
      return "shop=" + u32(4) + " item=" + u32(8) + " flag=" + std::to_string(b[12]) +
             " price=" + std::to_string(OfflineshopI64At(b, 13));
    case 6:
      return OfflineshopPosAt(b, 4) + " " + OfflineshopPriceAt(b, 7) + " destcell=" + i32(19);
    case 7:
    case 16:
      return "item=" + u32(4);
    case 8:
      return "item=" + u32(4) + " " + OfflineshopPriceAt(b, 8);
    case 9:
      // Covers only the first 26 of the 81 payload bytes; a difference further on does not show in
      // the line.
      return "type=" + std::to_string(b[4]) + " subtype=" + std::to_string(b[5]) +
             " name=" + OfflineshopTextAt(b, 6, 24);
    case 11:
      return "owner=" + u32(8) + " item=" + u32(12) + " " + OfflineshopPriceAt(b, 20);
    case 12:
      return "offer=" + u32(4);
    case 13:
    case 34:
      return "first=" + u32(4) + " second=" + u32(8);
    case 20:
    case 26:
      return "auction=" + u32(4);
    case 24:
      return OfflineshopPosAt(b, 4) + " " + OfflineshopPriceAt(b, 7);
    case 25:
      return "auction=" + u32(4) + " " + OfflineshopPriceAt(b, 8);
    case 30:
      return "vid=" + u32(4) + " zero=" + std::to_string(b[8]);
    case 35:
      return "decoration=" + i32(4);
    case 36:
      return "first=" + i32(4) + " second=" + i32(8);
    case 37:
      return "title=" + OfflineshopTextAt(b, 4, 33);
    default:
      return "";
  }
}

}  // namespace

std::string DescribeOfflineshopRequest(const Bytes& request) {
  if (request.size() < 4) return "(short)";
  const uint8_t subheader = request[3];
  std::string text = "sub=" + std::to_string(subheader);
  for (const OfflineshopRequestLayout& layout : kOfflineshopRequests) {
    if (layout.subheader != subheader) continue;
    text += std::string(" ") + layout.name;
    // Guards the fixed offsets read next. An add-item request has 4 + 19 = 23 bytes; one of 22
    // ends here as "sub=6 add-item (size 22)".
    if (request.size() != 4 + layout.payload) return text + " (size " + std::to_string(request.size()) + ")";
    const std::string fields = OfflineshopFields(subheader, request);
    // A request without fields ends at its name, with no trailing space.
    return fields.empty() ? text : text + " " + fields;
  }
  return text + " unknown";
}

}  // namespace nerim::test::net
