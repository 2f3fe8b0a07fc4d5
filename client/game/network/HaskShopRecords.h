#pragma once

// The records of the offline shop and auction add-on, as the game server sends and takes them:
// packed, little-endian, copied byte for byte between the wire and memory. Texts fill fixed fields
// and end at their first NUL or at the field's end, whichever comes first (NetFieldLength). Fields
// named reserved are the server's: kept and copied, never read here.
//
// Every item record begins with a TShopPlayerItem (the derived records add their fields after it),
// so that one conversion reads the item of any of them.

#include <windows.h>

#include <cstdint>

#include "Packet.h"

namespace haskshop {

// Sub-headers of the server's packet 139.
enum ESubheaderGC : uint8_t {
  SUBHEADER_GC_SHOP_OPEN = 0,
  SUBHEADER_GC_SHOP_OPEN_OWNER = 1,
  SUBHEADER_GC_SHOP_OPEN_OWNER_NO_SHOP = 2,
  SUBHEADER_GC_SHOP_EXPIRED_GUESTING = 3,
  SUBHEADER_GC_SHOP_REMOVE_ITEM_OWNER = 4,
  SUBHEADER_GC_SHOP_REMOVE_ITEM_GUEST = 5,
  SUBHEADER_GC_SHOP_EDIT_ITEM_OWNER = 6,
  SUBHEADER_GC_SHOP_EDIT_ITEM_GUEST = 7,
  SUBHEADER_GC_OFFER_LIST = 8,
  SUBHEADER_GC_SHOP_FILTER_RESULT = 9,
  SUBHEADER_GC_SHOP_SAFEBOX_REFRESH = 10,
  SUBHEADER_GC_SHOP_SAFEBOX_REMOVE_ITEM = 11,
  SUBHEADER_GC_SHOP_SAFEBOX_ADD_ITEM = 12,
  SUBHEADER_GC_AUCTION_LIST = 13,
  SUBHEADER_GC_OPEN_MY_AUCTION = 14,
  SUBHEADER_GC_OPEN_MY_AUCTION_NO_AUCTION = 15,
  SUBHEADER_GC_OPEN_AUCTION = 16,
  SUBHEADER_GC_POPUP_MESSAGE = 17,
  SUBHEADER_GC_INSERT_SHOP_ENTITY = 18,
  SUBHEADER_GC_REMOVE_SHOP_ENTITY = 19,
  SUBHEADER_GC_BOARD_COUNTERS = 20,
  SUBHEADER_GC_NOTIFICATION_LIST = 21,
  SUBHEADER_GC_PRICE_AVERAGE_RESPONSE = 22,
  SUBHEADER_GC_SHOP_TITLE = 23,
  SUBHEADER_GC_SHOP_TITLE_CHANGE = 24,
  SUBHEADER_GC_SEARCH_RESULT_DELETE = 25,
};

// Sub-headers of the client's packet 84 (2 is the server's own: the client never sends it).
enum ESubheaderCG : uint8_t {
  SUBHEADER_CG_CREATE_SHOP = 0,
  SUBHEADER_CG_FORCE_CLOSE_SHOP = 1,
  SUBHEADER_CG_OPEN_SHOP = 3,
  SUBHEADER_CG_OPEN_SHOP_OWNER = 4,
  SUBHEADER_CG_BUY_ITEM = 5,
  SUBHEADER_CG_ADD_ITEM = 6,
  SUBHEADER_CG_REMOVE_ITEM = 7,
  SUBHEADER_CG_EDIT_ITEM = 8,
  SUBHEADER_CG_FILTER_REQUEST = 9,
  SUBHEADER_CG_SEARCH_FILL_REQUEST = 10,
  SUBHEADER_CG_OFFER_CREATE = 11,
  SUBHEADER_CG_OFFER_ACCEPT = 12,
  SUBHEADER_CG_OFFER_CANCEL = 13,
  SUBHEADER_CG_OFFER_LIST_REQUEST = 14,
  SUBHEADER_CG_SAFEBOX_OPEN = 15,
  SUBHEADER_CG_SAFEBOX_GET_ITEM = 16,
  SUBHEADER_CG_SAFEBOX_GET_VALUTES = 17,
  SUBHEADER_CG_SAFEBOX_CLOSE = 18,
  SUBHEADER_CG_AUCTION_LIST_REQUEST = 19,
  SUBHEADER_CG_AUCTION_OPEN = 20,
  SUBHEADER_CG_MY_AUCTION_OPEN = 21,
  SUBHEADER_CG_MY_AUCTION_CLOSE = 22,
  SUBHEADER_CG_MY_AUCTION_CANCEL = 23,
  SUBHEADER_CG_AUCTION_CREATE = 24,
  SUBHEADER_CG_AUCTION_ADD_OFFER = 25,
  SUBHEADER_CG_AUCTION_EXIT_FROM = 26,
  SUBHEADER_CG_CLOSE_MY_SHOP_BOARD = 27,
  SUBHEADER_CG_CLOSE_OFFERS_LIST = 28,
  SUBHEADER_CG_CLOSE_SHOP_GUEST = 29,
  SUBHEADER_CG_CLICK_ENTITY = 30,
  SUBHEADER_CG_MOVE_SHOP_ENTITY = 31,
  SUBHEADER_CG_NOTIFICATION_LIST_REQUEST = 32,
  SUBHEADER_CG_NOTIFICATION_LIST_CLOSE = 33,
  SUBHEADER_CG_PRICE_AVERAGE_REQUEST = 34,
  SUBHEADER_CG_SHOP_DECORATION_USAGE = 35,
  SUBHEADER_CG_SHOP_MOVE_ITEM = 36,
  SUBHEADER_CG_TITLE_CHANGE = 37,
};

// An auction entity's skin.
constexpr int32_t kAuctionSkin = 999;

#pragma pack(push, 1)

// The head of the server's packet: header 139, the whole packet's size, the sub-header.
struct TPacketGCOfflineshop {
  uint8_t header;
  uint32_t size;
  uint8_t subheader;
};

// The head of the client's request: header 84, the whole request's size, the sub-header.
struct TPacketCGOfflineshop {
  uint8_t header;
  uint16_t size;
  uint8_t subheader;
};

struct TPriceInfo {
  int64_t price;
  int32_t cheque;
};

struct TValutesInfo {
  int64_t yang;
};

struct TItemAttribute {
  uint8_t type;
  int16_t value;
};

constexpr int kItemSocketCount = 6;
constexpr int kItemAttributeCount = 7;

// One item as the add-on knows it.
struct TShopPlayerItem {
  uint32_t id;
  uint8_t window;
  uint16_t cell;
  uint32_t count;
  uint32_t vnum;
  int32_t sockets[kItemSocketCount];
  TItemAttribute attrs[kItemAttributeCount];
  uint32_t owner;
  uint32_t reserved;
};

// An item offered for a price.
struct TShopItem : TShopPlayerItem {
  TPriceInfo price;
};

// An item of a shop as a viewer sees it.
struct TShopItemView : TShopItem {
  int64_t priceavg;
};

// One result of a market search.
struct TSearchResultInfo : TShopItem {
  int64_t priceavg;
  uint8_t is_auction;
  char seller_name[40];
  int32_t duration;
};

// A shop's head, sent before its count items.
struct TShopInfo {
  uint32_t id;
  uint32_t duration;
  char name[40];
  uint32_t count;
  uint8_t reserved[12];
  int32_t decoration;
  int32_t decoration_time;
  int32_t lock;
  char title[33];
  uint8_t title_type;
};

// A buyer's offer for an item of a shop.
struct TOfferInfo {
  uint32_t id;
  uint32_t ownerid;
  uint32_t itemid;
  uint32_t reserved;
  TPriceInfo price;
  uint8_t notified;
  uint8_t accepted;
  char buyer_name[25];
  int64_t datetime;
};

// One entry of the offer list.
struct TOfferListElement {
  TOfferInfo offer;
  TShopItem item;
  char name[40];
  uint8_t incoming;
  int64_t priceavg;
};

// An auction: its item and price, then its owner.
struct TAuctionInfo : TShopItem {
  char ownername[25];
  uint32_t duration;
  uint8_t reserved[12];
};

// One entry of the auction list; its price replaces the item's in the list.
struct TAuctionListElement {
  TAuctionInfo auction;
  int64_t price;
  uint8_t reserved[8];
  int64_t priceavg;
};

// One bid on an auction.
struct TAuctionOfferInfo {
  TPriceInfo price;
  uint32_t offerid;
  uint32_t buyerid;
  char buyername[26];
  int64_t datetime;
};

// One notification of the add-on.
struct TNotificationInfo {
  uint32_t id;
  uint8_t type;
  uint32_t what;
  char who[40];
  char format[40];
  int64_t datetime;
  uint8_t seen;
};

// A market search request.
struct TFilterInfo {
  uint8_t type;
  uint8_t subtype;
  char name[24];  // 24 characters fill it without a NUL
  TPriceInfo price_min;
  TPriceInfo price_max;
  int32_t level_min;
  int32_t level_max;
  TItemAttribute attrs[5];
  int32_t sash;
  int32_t alchemy;
};

// An item to put into the player's shop (in memory; its wire order differs, see the sender).
struct TShopItemInfo {
  SItemPos pos;
  int32_t destcell;
  TPriceInfo price;
};

// A shop or auction standing in the world.
struct TShopEntityInfo {
  uint32_t vid;
  char name[40];
  int32_t skin;  // kAuctionSkin marks an auction
  int32_t x;
  int32_t y;
  int32_t reserved;
};

// The business board's counters, in the record's order.
struct TBoardCounters {
  int32_t safebox;
  int32_t offers;
  int32_t auction;
  int32_t notification;
};

struct TShopTitleInfo {
  uint32_t vid;
  uint32_t id;
  char title[33];
  uint8_t type;
};

// The head of an auction's packets (sub-headers 14 and 16): the auction, its bids' count and the
// average price of such an item; the bids follow.
struct TAuctionOpenHead {
  TAuctionInfo auction;
  uint32_t count;
  int64_t priceavg;
};

#pragma pack(pop)

static_assert(sizeof(TPacketGCOfflineshop) == 6);
static_assert(sizeof(TPacketCGOfflineshop) == 4);
static_assert(sizeof(TPriceInfo) == 12);
static_assert(sizeof(TValutesInfo) == 8);
static_assert(sizeof(TItemAttribute) == 3);
static_assert(sizeof(TShopPlayerItem) == 68);
static_assert(sizeof(TShopItem) == 80);
static_assert(sizeof(TShopItemView) == 88);
static_assert(sizeof(TSearchResultInfo) == 133);
static_assert(sizeof(TShopInfo) == 110);
static_assert(sizeof(TOfferInfo) == 63);
static_assert(sizeof(TOfferListElement) == 192);
static_assert(sizeof(TAuctionInfo) == 121);
static_assert(sizeof(TAuctionListElement) == 145);
static_assert(sizeof(TAuctionOfferInfo) == 54);
static_assert(sizeof(TNotificationInfo) == 98);
static_assert(sizeof(TFilterInfo) == 81);
static_assert(sizeof(TShopItemInfo) == 19);
static_assert(sizeof(TShopEntityInfo) == 60);
static_assert(sizeof(TBoardCounters) == 16);
static_assert(sizeof(TShopTitleInfo) == 42);
static_assert(sizeof(TAuctionOpenHead) == 133);

}  // namespace haskshop
