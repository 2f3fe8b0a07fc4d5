// The shop add-on's server packet 139: the head, then one handler per sub-header that reads its
// records whole and hands them to the add-on's client state (or, for the entities, to the shop
// entities). Without the add-on the records are read and go nowhere.
#include <Python.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractOskeltShop.h"
#include "AbstractShopEntities.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"
#include "ScriptObjectRef.h"

namespace {

// A text field of the add-on's records: up to its first NUL or its end, whichever comes first (a
// record is a copy of the server's, and a full field is a whole text).
template <size_t N>
std::string OfflineshopText(const char (&field)[N]) {
  // The string is a copy of its own, so it stays whole when the record goes out of scope. Callers
  // that pass on its c_str() lend a pointer that lasts only until their call returns.
  return std::string(field, NetFieldLength(field, N));
}

// count records of T from the packet into *records. The count comes from the server: its records
// must fit in what is left of the packet before anything is allocated for them.
template <typename T>
bool ReadOfflineshopRecords(CNetworkPacketReader& packet, BYTE subheader, uint32_t count,
                            std::vector<T>* records) {
  // The product is taken in 64 bits because the count may be any u32. With 16-byte records, a
  // count of 268435457 needs 4294967312 bytes; in 32 bits that would wrap to 16 and pass the check
  // below.
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
  // The comparison is strict, so records that fill the rest of the packet exactly are accepted.
  if (bytes > static_cast<uint64_t>(packet.GetRemaining())) {
    TraceError("OFFLINESHOP SUBHEADER %d : %u RECORDS OF %u BYTES DO NOT FIT IN %d BYTES", subheader, count,
               static_cast<unsigned>(sizeof(T)), packet.GetRemaining());
    // The caller's vector is left untouched here, and each caller returns false in turn without
    // handing anything on.
    return false;
  }
  // The vector must have its full size before the read, which writes straight over its elements as
  // raw bytes. T therefore has to be a plain record with the layout of the wire.
  records->assign(count, T{});
  // An empty list succeeds without a read, since data() of an empty vector need not point at
  // anything. The cast to int loses nothing, as the bytes were just found to fit in the packet.
  return count == 0 || packet.Read(static_cast<int>(bytes), records->data());
}

// A u32 count, then that many records.
template <typename T>
bool ReadOfflineshopCountedRecords(CNetworkPacketReader& packet, BYTE subheader, std::vector<T>* records) {
  // The count is read first and the records follow it directly. If the count itself cannot be
  // read, the && stops before any record is tried.
  uint32_t count = 0;
  return packet.Read(&count) && ReadOfflineshopRecords(packet, subheader, count, records);
}

// The pointer is null while no add-on is set. Handlers ask for it after their reads, so the packet
// is consumed the same way with or without the add-on.
IAbstractOskeltShop* OfflineshopState() {
  return IAbstractOskeltShop::ms_singleton;
}

}  // namespace

// Reached through the Game phase's table. The handlers go on reading m_kPacket where the head
// ended, and their answer becomes the packet's: false makes GamePhase call RecvErrorPacket and
// stop its loop.
bool CPythonNetworkStream::RecvOfflineshopPacket() {
  haskshop::TPacketGCOfflineshop head;
  if (!m_kPacket.Read(&head)) return false;
  using namespace haskshop;
  switch (head.subheader) {
    case SUBHEADER_GC_SHOP_OPEN:
      return RecvOfflineshopShopOpen();
    case SUBHEADER_GC_SHOP_OPEN_OWNER:
      return RecvOfflineshopShopOpenOwner();
    case SUBHEADER_GC_SHOP_OPEN_OWNER_NO_SHOP:
      // This message has no body: the head alone is the whole of it, so there is nothing to read
      // and it cannot fail.
      if (IAbstractOskeltShop* shop = OfflineshopState()) shop->OpenShopOwnerNoShop();
      return true;
    case SUBHEADER_GC_SHOP_EXPIRED_GUESTING:
      return RecvOfflineshopShopExpiredGuesting();
    case SUBHEADER_GC_SHOP_REMOVE_ITEM_OWNER:
      // Both removal messages carry the same body, so one handler serves them and the flag keeps
      // the owner's view apart from the guest's.
      return RecvOfflineshopShopRemoveItem(true);
    case SUBHEADER_GC_SHOP_REMOVE_ITEM_GUEST:
      return RecvOfflineshopShopRemoveItem(false);
    case SUBHEADER_GC_SHOP_EDIT_ITEM_OWNER:
      return RecvOfflineshopShopOwnerEditItem();
    case SUBHEADER_GC_SHOP_EDIT_ITEM_GUEST:
      return RecvOfflineshopShopGuestEditItem();
    case SUBHEADER_GC_OFFER_LIST:
      return RecvOfflineshopOfferList();
    case SUBHEADER_GC_SHOP_FILTER_RESULT:
      return RecvOfflineshopShopFilterResult();
    case SUBHEADER_GC_SHOP_SAFEBOX_REFRESH:
      return RecvOfflineshopShopSafeboxRefresh();
    case SUBHEADER_GC_SHOP_SAFEBOX_REMOVE_ITEM:
      return RecvOfflineshopShopSafeboxRemoveItem();
    case SUBHEADER_GC_SHOP_SAFEBOX_ADD_ITEM:
      return RecvOfflineshopShopSafeboxAddItem();
    case SUBHEADER_GC_AUCTION_LIST:
      return RecvOfflineshopAuctionList();
    case SUBHEADER_GC_OPEN_MY_AUCTION:
      return RecvOfflineshopOpenMyAuction();
    case SUBHEADER_GC_OPEN_MY_AUCTION_NO_AUCTION:
      // Another message without a body, answered on the spot.
      if (IAbstractOskeltShop* shop = OfflineshopState()) shop->OpenMyAuctionNoAuction();
      return true;
    case SUBHEADER_GC_OPEN_AUCTION:
      return RecvOfflineshopOpenAuction();
    case SUBHEADER_GC_POPUP_MESSAGE:
      return RecvOfflineshopPopupMessage();
    case SUBHEADER_GC_INSERT_SHOP_ENTITY:
      return RecvOfflineshopInsertEntity();
    case SUBHEADER_GC_REMOVE_SHOP_ENTITY:
      return RecvOfflineshopRemoveEntity();
    case SUBHEADER_GC_BOARD_COUNTERS:
      return RecvOfflineshopBoardCounters();
    case SUBHEADER_GC_NOTIFICATION_LIST:
      return RecvOfflineshopNotificationList();
    case SUBHEADER_GC_PRICE_AVERAGE_RESPONSE:
      return RecvOfflineshopPriceAverageResponse();
    case SUBHEADER_GC_SHOP_TITLE:
      return RecvOfflineshopTitle();
    case SUBHEADER_GC_SHOP_TITLE_CHANGE:
      return RecvOfflineshopTitleChange();
    case SUBHEADER_GC_SEARCH_RESULT_DELETE:
      return RecvOfflineshopSearchResultDelete();
    default:
      // Unlike an unknown header, which goes to RecvDefaultPacket, an unknown sub-header is
      // refused, since the length of its body cannot be known here.
      TraceError("UNKNOWN OFFLINESHOP SUBHEADER : %d ", head.subheader);
      return false;
  }
}

// The number of items is a field of the shop record rather than a count of its own in front of
// them, hence ReadOfflineshopRecords with shop.count.
bool CPythonNetworkStream::RecvOfflineshopShopOpen() {
  haskshop::TShopInfo shop;
  std::vector<haskshop::TShopItemView> items;
  // The order of the two reads matters: shop.count means something only once the shop record has
  // been read, and || skips the items when that fails.
  if (!m_kPacket.Read(&shop) ||
      !ReadOfflineshopRecords(m_kPacket, haskshop::SUBHEADER_GC_SHOP_OPEN, shop.count, &items))
    return false;
  // The shop is opened only after every item has been read, so a short packet never opens a
  // half-filled one.
  if (IAbstractOskeltShop* state = OfflineshopState()) state->OpenShop(shop, items);
  return true;
}

// Same body as the guest's opening; only the sub-header named in the trace and the method called
// differ.
bool CPythonNetworkStream::RecvOfflineshopShopOpenOwner() {
  haskshop::TShopInfo shop;
  std::vector<haskshop::TShopItemView> items;
  if (!m_kPacket.Read(&shop) ||
      !ReadOfflineshopRecords(m_kPacket, haskshop::SUBHEADER_GC_SHOP_OPEN_OWNER, shop.count, &items))
    return false;
  if (IAbstractOskeltShop* state = OfflineshopState()) state->OpenShopOwner(shop, items);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopShopExpiredGuesting() {
  uint32_t id = 0;
  if (!m_kPacket.Read(&id)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->ShopExpiredGuesting(id);
  return true;
}

// The owner flag comes from the sub-header, not from the packet, whose body is just the u32 id.
bool CPythonNetworkStream::RecvOfflineshopShopRemoveItem(bool owner) {
  uint32_t id = 0;
  if (!m_kPacket.Read(&id)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->ShopRemoveItem(owner, id);
  return true;
}

// The id comes before the price on the wire. Both must be read before the edit is passed on, so an
// id never arrives with an unread price.
bool CPythonNetworkStream::RecvOfflineshopShopOwnerEditItem() {
  uint32_t id = 0;
  haskshop::TPriceInfo price;
  if (!m_kPacket.Read(&id) || !m_kPacket.Read(&price)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->ShopOwnerEditItem(id, price);
  return true;
}

// Reads the same id and price as the owner's edit, but calls the guest's method.
bool CPythonNetworkStream::RecvOfflineshopShopGuestEditItem() {
  uint32_t id = 0;
  haskshop::TPriceInfo price;
  if (!m_kPacket.Read(&id) || !m_kPacket.Read(&price)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->ShopGuestEditItem(id, price);
  return true;
}

// A count of 0 still calls OfferListReceived, with an empty list.
bool CPythonNetworkStream::RecvOfflineshopOfferList() {
  std::vector<haskshop::TOfferListElement> offers;
  if (!ReadOfflineshopCountedRecords(m_kPacket, haskshop::SUBHEADER_GC_OFFER_LIST, &offers)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->OfferListReceived(offers);
  return true;
}

// As with the offers, an empty result is handed on too, so a search that found nothing is still
// answered.
bool CPythonNetworkStream::RecvOfflineshopShopFilterResult() {
  std::vector<haskshop::TSearchResultInfo> results;
  if (!ReadOfflineshopCountedRecords(m_kPacket, haskshop::SUBHEADER_GC_SHOP_FILTER_RESULT, &results))
    return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->ShopFilterResult(results);
  return true;
}

// The valutes come first, then a count of its own, then the items. The valutes record holds no
// count, which is why the counted reader is used here.
bool CPythonNetworkStream::RecvOfflineshopShopSafeboxRefresh() {
  haskshop::TValutesInfo valutes;
  std::vector<haskshop::TShopPlayerItem> items;
  if (!m_kPacket.Read(&valutes) ||
      !ReadOfflineshopCountedRecords(m_kPacket, haskshop::SUBHEADER_GC_SHOP_SAFEBOX_REFRESH, &items))
    return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->SafeboxRefresh(valutes, items);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopShopSafeboxRemoveItem() {
  uint32_t id = 0;
  if (!m_kPacket.Read(&id)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->SafeboxRemoveItem(id);
  return true;
}

// A single item without a count, in the same record type as the refresh's list.
bool CPythonNetworkStream::RecvOfflineshopShopSafeboxAddItem() {
  haskshop::TShopPlayerItem item;
  if (!m_kPacket.Read(&item)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->SafeboxAddItem(item);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopAuctionList() {
  std::vector<haskshop::TAuctionListElement> auctions;
  if (!ReadOfflineshopCountedRecords(m_kPacket, haskshop::SUBHEADER_GC_AUCTION_LIST, &auctions)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->AuctionList(auctions);
  return true;
}

// The head holds the auction, its average price and the number of offers that follow, so it has to
// be read before them.
bool CPythonNetworkStream::RecvOfflineshopOpenMyAuction() {
  haskshop::TAuctionOpenHead head;
  std::vector<haskshop::TAuctionOfferInfo> offers;
  if (!m_kPacket.Read(&head) ||
      !ReadOfflineshopRecords(m_kPacket, haskshop::SUBHEADER_GC_OPEN_MY_AUCTION, head.count, &offers))
    return false;
  if (IAbstractOskeltShop* shop = OfflineshopState())
    shop->MyAuctionOpen(head.auction, offers, head.priceavg);
  return true;
}

// Same body as the player's own auction, handed to AuctionOpen instead.
bool CPythonNetworkStream::RecvOfflineshopOpenAuction() {
  haskshop::TAuctionOpenHead head;
  std::vector<haskshop::TAuctionOfferInfo> offers;
  if (!m_kPacket.Read(&head) ||
      !ReadOfflineshopRecords(m_kPacket, haskshop::SUBHEADER_GC_OPEN_AUCTION, head.count, &offers))
    return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->AuctionOpen(head.auction, offers, head.priceavg);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopPopupMessage() {
  char text[80];
  // The text is a fixed field of 80 bytes and is read whole, however short the message is.
  // NetFieldText then makes a string of it, which lives until PopupMessage returns.
  if (!m_kPacket.Read(static_cast<int>(sizeof(text)), text)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->PopupMessage(NetFieldText(text).c_str());
  return true;
}

// Entities go to IAbstractShopEntities, a singleton apart from the shop state, so either may be
// there without the other.
bool CPythonNetworkStream::RecvOfflineshopInsertEntity() {
  haskshop::TShopEntityInfo entity;
  if (!m_kPacket.Read(&entity)) return false;
  if (IAbstractShopEntities* entities = IAbstractShopEntities::ms_singleton)
    entities->InsertEntity(entity.vid, entity.skin, OfflineshopText(entity.name).c_str(), entity.x, entity.y);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopRemoveEntity() {
  uint32_t vid = 0;
  if (!m_kPacket.Read(&vid)) return false;
  if (IAbstractShopEntities* entities = IAbstractShopEntities::ms_singleton) entities->RemoveEntity(vid);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopBoardCounters() {
  haskshop::TBoardCounters counters;
  if (!m_kPacket.Read(&counters)) return false;
  // The record holds offers before auction; the board takes them the other way round.
  if (IAbstractOskeltShop* shop = OfflineshopState())
    shop->RefreshBoardCounters(counters.safebox, counters.auction, counters.offers, counters.notification);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopNotificationList() {
  std::vector<haskshop::TNotificationInfo> notifications;
  if (!ReadOfflineshopCountedRecords(m_kPacket, haskshop::SUBHEADER_GC_NOTIFICATION_LIST, &notifications))
    return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->SetNotificationList(notifications);
  return true;
}

// The average is a signed 64-bit value and is the whole body.
bool CPythonNetworkStream::RecvOfflineshopPriceAverageResponse() {
  int64_t average = 0;
  if (!m_kPacket.Read(&average)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->PriceAverageResponse(average);
  return true;
}

// The title's string is a temporary that ends with the statement, so SetShopTitle must not keep
// the pointer.
bool CPythonNetworkStream::RecvOfflineshopTitle() {
  haskshop::TShopTitleInfo info;
  if (!m_kPacket.Read(&info)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState())
    shop->SetShopTitle(info.vid, info.id, OfflineshopText(info.title).c_str(), info.type);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopTitleChange() {
  haskshop::TShopTitleInfo info;
  // The record is read before the interpreter and the module are looked at, so the packet is
  // consumed even where the change is not applied.
  if (!m_kPacket.Read(&info)) return false;
  // The player's own shop: its title changes only where the scripts have their title module.
  if (!Py_IsInitialized()) return true;
  // The module serves only as a test that the scripts have it; nothing is looked up in it. The
  // import returns a new reference, which is released at the end.
  PyObject* module = PyImport_ImportModule("uihaskshop");
  if (!module) {
    // A failed import leaves a Python exception pending, which would surface in some later,
    // unrelated call. The packet itself was read, so the answer is still true.
    PyErr_Clear();
    return true;
  }
  if (IAbstractOskeltShop* shop = OfflineshopState()) {
    // The board set now is told, even should the title's scripts let it go meanwhile.
    const CScriptObjectRef board(shop->GetBusinessBoard());
    // The title is set before the board is told, so the board's method runs with the change
    // already made.
    shop->SetShopTitle(info.vid, info.id, OfflineshopText(info.title).c_str(), info.type);
    if (board) PyCallClassMemberFunc(board.Get(), "OnHaskShopTitleChanged", nullptr);
  }
  // Every path that got the module comes through here, with or without the add-on, so the import's
  // reference is given back once.
  Py_DECREF(module);
  return true;
}

bool CPythonNetworkStream::RecvOfflineshopSearchResultDelete() {
  uint32_t id = 0;
  if (!m_kPacket.Read(&id)) return false;
  if (IAbstractOskeltShop* shop = OfflineshopState()) shop->DeleteSearchResult(id);
  return true;
}
