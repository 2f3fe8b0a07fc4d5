// The shop add-on's requests: header 84 with its 16-bit total and a sub-header, then the payload.
// A request goes out whole or not at all: a head queued without its payload would leave the
// server reading the next request as this one's payload.
#include <cstdint>
#include <cstring>

#include "NerimTrace.h"
#include "PythonNetworkStream.h"

namespace {

#pragma pack(push, 1)
// Byte packing puts price at offset 9, straight after the one-byte flag, for 17 bytes in all. With
// default alignment price would move to offset 16 and the struct would grow to 24 bytes.
struct SOfflineshopBuyItem {
  uint32_t shopID;
  uint32_t itemID;
  uint8_t flag;
  int64_t price;
};
// Position (3 bytes), price (12) and destination cell (4) add up to the 19 bytes asserted below.
struct SOfflineshopAddItem {
  SItemPos pos;
  haskshop::TPriceInfo price;
  int32_t destcell;
};
// Shared by two requests: id holds an item ID when an item is edited and an auction ID when an
// offer is added.
struct SOfflineshopIdAndPrice {
  uint32_t id;
  haskshop::TPriceInfo price;
};
struct SOfflineshopPosAndPrice {
  SItemPos pos;
  haskshop::TPriceInfo price;
};
// Two unsigned values whose meaning depends on the sub-header sent with them. Both have the same
// type, so swapping them compiles without a warning; keep the order of the caller's arguments.
struct SOfflineshopTwoU32 {
  uint32_t first;
  uint32_t second;
};
struct SOfflineshopTwoI32 {
  int32_t first;
  int32_t second;
};
// Four bytes of vid and one trailing byte, which the sender below fills with 0.
struct SOfflineshopClickEntity {
  uint32_t vid;
  uint8_t zero;
};
#pragma pack(pop)

// These structs are sent as raw memory, so their size is part of the protocol. Together the
// asserts fix TPriceInfo at 12 bytes (16 - 4) and SItemPos at 3 (15 - 12); a change to either
// stops the build instead of shifting the fields on the wire.
static_assert(sizeof(SOfflineshopBuyItem) == 17);
static_assert(sizeof(SOfflineshopAddItem) == 19);
static_assert(sizeof(SOfflineshopIdAndPrice) == 16);
static_assert(sizeof(SOfflineshopPosAndPrice) == 15);
static_assert(sizeof(SOfflineshopClickEntity) == 5);

// Width in bytes of the title on the wire: up to 32 characters plus one byte for the terminator.
constexpr size_t kOfflineshopTitleField = 33;

// The line of a payload that cannot be queued, by sub-header (texts the server's staff know).
void TraceOfflineshopPayloadFailure(BYTE subheader) {
  // This switch picks only the wording; the caller has already refused the request. A new
  // sub-header falls to the default line until it is given a case.
  switch (subheader) {
    case haskshop::SUBHEADER_CG_AUCTION_OPEN:
    case haskshop::SUBHEADER_CG_AUCTION_CREATE:
    case haskshop::SUBHEADER_CG_AUCTION_ADD_OFFER:
    case haskshop::SUBHEADER_CG_AUCTION_EXIT_FROM:
      TraceError("CANNOT SEND OFFLINESHOP PACKET : SUBHEADER %d - subpack", subheader);
      break;
    case haskshop::SUBHEADER_CG_PRICE_AVERAGE_REQUEST:
    case haskshop::SUBHEADER_CG_SHOP_DECORATION_USAGE:
    case haskshop::SUBHEADER_CG_SHOP_MOVE_ITEM:
      TraceError("CANNOT SEND OFFLINESHOP PACKET : SUBHEADER %d - pack", subheader);
      break;
    // The title line carries no sub-header number, unlike the others.
    case haskshop::SUBHEADER_CG_TITLE_CHANGE:
      TraceError("CANNOT SEND HASKSHOP TITLE DATA");
      break;
    // This text differs from the auction one only by its trailing space, so merging the two cases
    // would change the logged line.
    default:
      TraceError("CANNOT SEND OFFLINESHOP PACKET : SUBHEADER %d - subpack ", subheader);
      break;
  }
}

}  // namespace

// Queues the head and then size bytes of payload, after testing the room for both together. Calls
// that pass just a sub-header take the other two arguments from defaults in the class declaration.
// True means the request was queued, not that the server accepted it.
bool CPythonNetworkStream::__SendOfflineshop(BYTE subheader, const void* payload, int size) {
  haskshop::TPacketCGOfflineshop head;
  head.header = HEADER_CG_OFFLINESHOP;
  // The total counts the head itself: a buy request writes sizeof(head) + 17. It must fit in 16
  // bits, because the cast drops anything above 65535.
  head.size = static_cast<uint16_t>(sizeof(head) + static_cast<size_t>(size));
  head.subheader = subheader;
  // The same sum as an int, used for the room test, so that test does not depend on the 16-bit
  // field.
  const int whole = static_cast<int>(sizeof(head)) + size;
  if (!__HasRoomToSend(whole)) {
    // The second test only chooses the log line: either not even the head fits, or the head fits
    // and the payload does not. A request without payload always takes the first branch, since
    // whole then equals the head size.
    if (!__HasRoomToSend(static_cast<int>(sizeof(head))))
      TraceError("CANNOT SEND OFFLINESHOP PACKET : SUBHEADER %d - pack", subheader);
    else
      TraceOfflineshopPayloadFailure(subheader);
    return false;
  }
  // Both pieces fit: the room was there for the whole request.
  Send(static_cast<int>(sizeof(head)), &head);
  // Skipped for requests that are a head alone, so payload may be null when size is 0.
  if (size > 0) Send(size, payload);
  // No SendSequence follows here, unlike the record-based requests of the messenger, party and
  // guild.
  return true;
}

bool CPythonNetworkStream::SendOskeltShopCreateShop() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_CREATE_SHOP);
}

bool CPythonNetworkStream::SendOskeltShopForceCloseShop() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_FORCE_CLOSE_SHOP);
}

// The uint32_t local fixes the payload at four bytes, whatever type the parameter has. The other
// single-ID requests do the same.
bool CPythonNetworkStream::SendOskeltShopOpenShop(DWORD shopID) {
  const uint32_t id = shopID;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_OPEN_SHOP, &id, sizeof(id));
}

bool CPythonNetworkStream::SendOskeltShopOpenShopOwner() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_OPEN_SHOP_OWNER);
}

bool CPythonNetworkStream::SendOskeltShopBuyItem(DWORD shopID, DWORD itemID, bool flag, int64_t price) {
  // The bool becomes an explicit 1 or 0 in a one-byte field, so the wire does not depend on how
  // the compiler stores a bool.
  const SOfflineshopBuyItem payload{shopID, itemID, static_cast<uint8_t>(flag ? 1 : 0), price};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_BUY_ITEM, &payload, sizeof(payload));
}

// Copies just the position, price and destination cell; anything else the caller set in item is
// not sent.
bool CPythonNetworkStream::SendOskeltShopAddItem(const haskshop::TShopItemInfo& item) {
  SOfflineshopAddItem payload;
  payload.pos = item.pos;
  payload.price = item.price;
  payload.destcell = item.destcell;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_ADD_ITEM, &payload, sizeof(payload));
}

bool CPythonNetworkStream::SendOskeltShopRemoveItem(DWORD itemID) {
  const uint32_t id = itemID;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_REMOVE_ITEM, &id, sizeof(id));
}

bool CPythonNetworkStream::SendOfflineShopEditItem(DWORD itemID, const haskshop::TPriceInfo& price) {
  const SOfflineshopIdAndPrice payload{itemID, price};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_EDIT_ITEM, &payload, sizeof(payload));
}

// The filter goes out as its memory image, and no assert here guards its size. Changing a member
// of TFilterInfo therefore changes the protocol.
bool CPythonNetworkStream::SendOskeltShopFilterRequest(const haskshop::TFilterInfo& filter) {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_FILTER_REQUEST, &filter, sizeof(filter));
}

bool CPythonNetworkStream::SendOskeltShopSearchFillRequest() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SEARCH_FILL_REQUEST);
}

// As with the filter, the caller's whole struct is the payload, so its layout must match what the
// server reads.
bool CPythonNetworkStream::SendOskeltShopOfferCreate(const haskshop::TOfferInfo& offer) {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_OFFER_CREATE, &offer, sizeof(offer));
}

bool CPythonNetworkStream::SendOskeltShopOfferAccept(DWORD offerID) {
  const uint32_t id = offerID;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_OFFER_ACCEPT, &id, sizeof(id));
}

bool CPythonNetworkStream::SendOskeltShopOfferCancel(DWORD first, DWORD second) {
  const SOfflineshopTwoU32 payload{first, second};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_OFFER_CANCEL, &payload, sizeof(payload));
}

bool CPythonNetworkStream::SendOskeltShopOfferListRequest() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_OFFER_LIST_REQUEST);
}

bool CPythonNetworkStream::SendOskeltShopSafeboxOpen() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SAFEBOX_OPEN);
}

bool CPythonNetworkStream::SendOskeltShopSafeboxGetItem(DWORD itemID) {
  const uint32_t id = itemID;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SAFEBOX_GET_ITEM, &id, sizeof(id));
}

bool CPythonNetworkStream::SendOskeltShopSafeboxGetValutes() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SAFEBOX_GET_VALUTES);
}

bool CPythonNetworkStream::SendOskeltShopSafeboxClose() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SAFEBOX_CLOSE);
}

bool CPythonNetworkStream::SendOskeltShopAuctionListRequest() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_AUCTION_LIST_REQUEST);
}

bool CPythonNetworkStream::SendOskeltShopAuctionOpen(DWORD auctionID) {
  const uint32_t id = auctionID;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_AUCTION_OPEN, &id, sizeof(id));
}

bool CPythonNetworkStream::SendOskeltShopMyAuctionOpen() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_MY_AUCTION_OPEN);
}

bool CPythonNetworkStream::SendOskeltShopMyAuctionClose() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_MY_AUCTION_CLOSE);
}

bool CPythonNetworkStream::SendOskeltShopMyAuctionCancel() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_MY_AUCTION_CANCEL);
}

// The position comes before the price in this layout; the add-offer request below starts with an
// ID instead.
bool CPythonNetworkStream::SendOskeltShopAuctionCreate(SItemPos pos, const haskshop::TPriceInfo& price) {
  const SOfflineshopPosAndPrice payload{pos, price};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_AUCTION_CREATE, &payload, sizeof(payload));
}

// Reuses the item-edit layout with the auction ID in the id field; the sub-header tells the two
// apart.
bool CPythonNetworkStream::SendOskeltShopAuctionAddOffer(DWORD auctionID, const haskshop::TPriceInfo& price) {
  const SOfflineshopIdAndPrice payload{auctionID, price};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_AUCTION_ADD_OFFER, &payload, sizeof(payload));
}

bool CPythonNetworkStream::SendOskeltShopAuctionExitFrom(DWORD auctionID) {
  const uint32_t id = auctionID;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_AUCTION_EXIT_FROM, &id, sizeof(id));
}

bool CPythonNetworkStream::SendOskeltMyShopCloseBoard() {
  // Outside the "Game" phase nothing is queued, yet the result is true, so the caller sees no
  // failure. True here does not prove that a request went out.
  if (m_strPhase != "Game") return true;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_CLOSE_MY_SHOP_BOARD);
}

bool CPythonNetworkStream::SendOskeltOffersListClose() {
  if (m_strPhase != "Game") return true;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_CLOSE_OFFERS_LIST);
}

bool CPythonNetworkStream::SendOskeltCloseShopGuestBoard() {
  if (m_strPhase != "Game") return true;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_CLOSE_SHOP_GUEST);
}

bool CPythonNetworkStream::SendOskeltShopOnClickShopEntity(DWORD vid) {
  // The zero is part of the five-byte payload; leaving it out would shorten the request.
  const SOfflineshopClickEntity payload{vid, 0};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_CLICK_ENTITY, &payload, sizeof(payload));
}

bool CPythonNetworkStream::SendOskeltShopMoveShopEntity() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_MOVE_SHOP_ENTITY);
}

bool CPythonNetworkStream::SendOskeltNotificationListRequest() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_NOTIFICATION_LIST_REQUEST);
}

bool CPythonNetworkStream::SendOskeltNotificationListClose() {
  return __SendOfflineshop(haskshop::SUBHEADER_CG_NOTIFICATION_LIST_CLOSE);
}

bool CPythonNetworkStream::SendPriceAverageRequest(DWORD first, DWORD second) {
  const SOfflineshopTwoU32 payload{first, second};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_PRICE_AVERAGE_REQUEST, &payload, sizeof(payload));
}

bool CPythonNetworkStream::SendShopDecorationUsage(int decoration) {
  // Signed on purpose of the payload type: a negative int arrives as the same 32-bit pattern.
  const int32_t value = decoration;
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SHOP_DECORATION_USAGE, &value, sizeof(value));
}

bool CPythonNetworkStream::SendShopMoveItem(int first, int second) {
  const SOfflineshopTwoI32 payload{first, second};
  return __SendOfflineshop(haskshop::SUBHEADER_CG_SHOP_MOVE_ITEM, &payload, sizeof(payload));
}

// A null title is sent as an empty one. The payload is the whole 33-byte field however short the
// text is, so this request has a constant size.
bool CPythonNetworkStream::SendOskeltShopTitleChange(const char* title) {
  if (m_strPhase != "Game") return true;
  char field[kOfflineshopTitleField];
  NetCopyText(field, sizeof(field), title ? title : "", sizeof(field) - 1);
  return __SendOfflineshop(haskshop::SUBHEADER_CG_TITLE_CHANGE, field, sizeof(field));
}
