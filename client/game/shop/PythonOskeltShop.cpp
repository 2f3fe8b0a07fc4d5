/*
 * Turns the add-on's server packets into calls of script methods. A handler with records takes a
 * counted copy of its board, converts the records to a dict or list, and passes that to CallBoard,
 * which packs the argument tuple and makes the call. If the conversion yields nothing, the call is
 * dropped. Handlers with only numbers or text go straight to CallBoard, whose null check covers an
 * unregistered board. The setters and ReleaseBoards decide which boards the later calls reach.
 */
#include "PythonOskeltShop.h"

#include "HaskShopPython.h"
#include "NerimTrace.h"
#include "PythonUtils.h"

namespace haskshop::python {

namespace {

// A board's method with the arguments of format; an empty tuple when they cannot be built (a null
// board calls nothing).
template <typename... T>
void CallBoard(const CScriptObjectRef& board, const char* method, const char* format, T... args) {
  if (!board) return;
  // The arguments are taken by value and go on as C variable arguments, where the format letter
  // alone decides how many bytes are read. Types and letters must therefore agree: a DWORD with I,
  // an int64_t with K, a PyObject* with O.
  PyObject* tuple = ZibarPy_BuildValue(format, args...);
  if (!tuple) {
    // A failed build leaves a Python exception pending; if it stayed set, it would surface in a
    // later, unrelated Python call.
    PyErr_Clear();
    tuple = PyTuple_New(0);
  }
  PyCallClassMemberFunc(board.Get(), method, tuple);
}

// ---- the dicts of the boards' calls ----

PythonSafeDict PriceDict(const TPriceInfo& price) {
  // Both edit calls send the new price through here, so the owner's and the guest's board read the
  // same two keys.
  PythonSafeDict dict = PythonSafeDict::New();
  dict.Set("price", NewLong(price.price));
  dict.Set("cheque", NewInt(price.cheque));
  return dict;
}

PythonSafeDict GuestShopDict(const TShopInfo& shop, const std::vector<TShopItemView>& items) {
  PythonSafeDict dict = PythonSafeDict::New();
  dict.Set("id", NewInt(shop.id));
  dict.Set("duration", NewInt(shop.duration));
  dict.Set("name", NewText(shop.name));
  dict.Set("lock", NewInt(shop.lock));
  dict.Set("items", ExtractPythonShopItemViewList(items));
  return dict;
}

PythonSafeDict OwnShopDict(const TShopInfo& shop, const std::vector<TShopItemView>& items) {
  PythonSafeDict dict = PythonSafeDict::New();
  // Unlike the guest's dict, this one has no "id" and no "name"; it carries the decoration and
  // title settings instead. A script method written for one dict cannot take the other unchanged.
  dict.Set("duration", NewInt(shop.duration));
  dict.Set("lock", NewInt(shop.lock));
  dict.Set("items", ExtractPythonShopItemViewList(items));
  dict.Set("decoration", NewInt(shop.decoration));
  dict.Set("decoration_time", NewInt(shop.decoration_time));
  dict.Set("title", NewText(shop.title));
  dict.Set("title_type", NewInt(shop.title_type));
  return dict;
}

PythonSafeDict SearchResultDict(const TSearchResultInfo& result) {
  // Starts from the item's own dict and adds the search keys beside the item's, so a row is flat,
  // unlike an offer, whose item is nested.
  PythonSafeDict dict = ExtractPythonDictShopItem(result);
  dict.Set("priceavg", NewLong(result.priceavg));
  dict.Set("is_auction", NewBool(result.is_auction));
  dict.Set("seller_name", NewText(result.seller_name));
  dict.Set("duration", NewInt(result.duration));
  return dict;
}

PythonSafeDict OfferDict(const TOfferListElement& element) {
  const TOfferInfo& offer = element.offer;
  // The item stays in a dict of its own under "item", and the average price goes in there, not
  // beside the offer's price: a script reads it as offer["item"]["priceavg"].
  PythonSafeDict item = ExtractPythonDictShopItem(element.item);
  item.Set("priceavg", NewLong(element.priceavg));

  PythonSafeDict dict = PythonSafeDict::New();
  dict.Set("name", NewText(element.name));
  dict.Set("id", NewInt(offer.id));
  dict.Set("buyer_name", NewText(offer.buyer_name));
  dict.Set("ownerid", NewInt(offer.ownerid));
  dict.Set("itemid", NewInt(offer.itemid));
  // The price goes out as a single number, not as the dict that PriceDict makes.
  dict.Set("price", NewLong(offer.price.price));
  dict.Set("notified", NewBool(offer.notified));
  dict.Set("accepted", NewBool(offer.accepted));
  dict.Set("item", item);
  dict.Set("incoming", NewBool(element.incoming));
  dict.Set("datetime", NewLong(offer.datetime));
  return dict;
}

PythonSafeDict AuctionListDict(const TAuctionListElement& element) {
  // The item's dict must come first: the keys set below are meant to stand over it, "price" above
  // all.
  PythonSafeDict dict = ExtractPythonDictShopItem(element.auction);
  dict.Set("priceavg", NewLong(element.priceavg));
  dict.Set("seller_name", NewText(element.auction.ownername));
  dict.Set("duration", NewInt(element.auction.duration));
  // The list's price, not the item's.
  dict.Set("price", NewLong(element.price));
  // A search result takes this flag from its record; here each row is an auction, so it is fixed.
  dict.Set("is_auction", NewBool(1));
  return dict;
}

PythonSafeDict BidDict(const TAuctionOfferInfo& bid) {
  PythonSafeDict dict = PythonSafeDict::New();
  dict.Set("buyerid", NewInt(bid.buyerid));
  dict.Set("buyername", NewText(bid.buyername));
  dict.Set("offerid", NewInt(bid.offerid));
  dict.Set("price", NewLong(bid.price.price));
  dict.Set("datetime", NewLong(bid.datetime));
  return dict;
}

// The own auction's dict; the guest's has the owner's name before the duration.
PythonSafeDict AuctionDict(const TAuctionInfo& auction, const std::vector<TAuctionOfferInfo>& offers,
                           int64_t priceavg, bool guest) {
  PythonSafeDict dict = ExtractPythonDictShopItem(auction);
  if (guest) dict.Set("ownername", NewText(auction.ownername));
  dict.Set("duration", NewInt(auction.duration));
  // Each bid becomes a dict through BidDict, so the bids sit as a list inside the auction's dict
  // and reach the board in the same call.
  dict.Set("offers", ExtractPythonListFromContainer(offers, BidDict));
  dict.Set("priceavg", NewLong(priceavg));
  return dict;
}

}  // namespace
}  // namespace haskshop::python

namespace hsp = haskshop::python;

CPythonOskeltShop::CPythonOskeltShop() {
  // The add-on's files live in "shop".
  if (GetFileAttributesA("shop") != FILE_ATTRIBUTE_DIRECTORY) CreateDirectoryA("shop", nullptr);
  // The loads come after the folder check and run whatever CreateDirectoryA returned.
  // Notifications are not loaded here; LoadNotifications has to be called separately.
  LoadFilterHistory();
  LoadPriceHistory();
}

// The entities that remain go without their effect instances (the effect manager empties itself).
CPythonOskeltShop::~CPythonOskeltShop() = default;

void CPythonOskeltShop::SetBusinessBoard(PyObject* board) {
  // Py_None is a real object, not a null pointer: kept as it is, it would pass CallBoard's null
  // check and the calls would go to None. Mapped to null, it unregisters the board.
  m_businessBoard.Reset(board == Py_None ? nullptr : board);
}

void CPythonOskeltShop::SetSearchShopBoard(PyObject* board) {
  m_searchShopBoard.Reset(board == Py_None ? nullptr : board);
}

void CPythonOskeltShop::SetShopSkinBoard(PyObject* board) {
  m_shopSkinBoard.Reset(board == Py_None ? nullptr : board);
}

void CPythonOskeltShop::ReleaseBoards() {
  // Dropping a reference may free a Python object, which needs a running interpreter, hence the
  // call before the script host stops. Afterwards CallBoard returns at its null check, so a late
  // packet reaches no board.
  m_businessBoard.Reset();
  m_searchShopBoard.Reset();
  m_shopSkinBoard.Reset();
}

// Each call below takes its board as registered when the packet came (held for the call: the
// board's own script code may let it go) and converts only when there is one to take the result.

void CPythonOskeltShop::OpenShop(const haskshop::TShopInfo& shop,
                                 const std::vector<haskshop::TShopItemView>& items) {
  // Comes before the board check, so IsShopVisited answers true even when no board was there to
  // show the shop. Opening the same shop again changes nothing, as the ids form a set.
  m_visitedShops.insert(shop.id);
  const CScriptObjectRef board = m_searchShopBoard;
  if (!board) return;
  const hsp::PythonSafeDict dict = hsp::GuestShopDict(shop, items);
  // The dict object owns the reference and outlives the call; get() only lends it to the argument
  // tuple.
  if (dict) hsp::CallBoard(board, "OpenShopGuest", "(O)", dict.get());
}

void CPythonOskeltShop::OpenShopOwner(const haskshop::TShopInfo& shop,
                                      const std::vector<haskshop::TShopItemView>& items) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  const hsp::PythonSafeDict dict = hsp::OwnShopDict(shop, items);
  if (dict) hsp::CallBoard(board, "OpenShopOwner", "(O)", dict.get());
}

void CPythonOskeltShop::OpenShopOwnerNoShop() {
  // There are no records to convert here, so no check of its own is needed: CallBoard returns on a
  // null board.
  hsp::CallBoard(m_businessBoard, "OpenShopOwnerEmpty", "()");
}

void CPythonOskeltShop::ShopExpiredGuesting(DWORD id) {
  hsp::CallBoard(m_searchShopBoard, "ShopExpiredGuesting", "(I)", id);
}

void CPythonOskeltShop::ShopRemoveItem(bool owner, DWORD id) {
  // The flag picks both the board and the method name, so the two must be changed together.
  if (owner)
    hsp::CallBoard(m_businessBoard, "ShopOwnerRemoveItem", "(I)", id);
  else
    hsp::CallBoard(m_searchShopBoard, "ShopGuestRemoveItem", "(I)", id);
}

void CPythonOskeltShop::ShopOwnerEditItem(DWORD id, const haskshop::TPriceInfo& price) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  const hsp::PythonSafeDict dict = hsp::PriceDict(price);
  // The id goes beside the dict, not in it: the script method takes two arguments, the id first.
  if (dict) hsp::CallBoard(board, "ShopOwnerEditItem", "(IO)", id, dict.get());
}

void CPythonOskeltShop::ShopGuestEditItem(DWORD id, const haskshop::TPriceInfo& price) {
  const CScriptObjectRef board = m_searchShopBoard;
  if (!board) return;
  const hsp::PythonSafeDict dict = hsp::PriceDict(price);
  if (dict) hsp::CallBoard(board, "ShopGuestEditItem", "(IO)", id, dict.get());
}

void CPythonOskeltShop::OfferListReceived(const std::vector<haskshop::TOfferListElement>& offers) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  // OfferDict is applied to each element, so a key added there reaches the scripts without a
  // change here.
  const hsp::PythonSafeList list = hsp::ExtractPythonListFromContainer(offers, hsp::OfferDict);
  if (list) hsp::CallBoard(board, "SetOffers", "(O)", list.get());
}

void CPythonOskeltShop::ShopFilterResult(const std::vector<haskshop::TSearchResultInfo>& results) {
  const CScriptObjectRef board = m_searchShopBoard;
  if (!board) return;
  const hsp::PythonSafeList list = hsp::ExtractPythonListFromContainer(results, hsp::SearchResultDict);
  if (list) hsp::CallBoard(board, "SetSearchResultItems", "(O)", list.get());
}

void CPythonOskeltShop::SafeboxRefresh(const haskshop::TValutesInfo& valutes,
                                       const std::vector<haskshop::TShopPlayerItem>& items) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  const hsp::PythonSafeList list = hsp::ExtractPythonPlayerItemList(items);
  // K reads eight bytes from the variable arguments, so the sum is first put into an int64_t,
  // whatever the width of yang.
  const int64_t money = valutes.yang;
  if (list) hsp::CallBoard(board, "SetupSafebox", "(KO)", money, list.get());
}

void CPythonOskeltShop::SafeboxRemoveItem(DWORD id) {
  hsp::CallBoard(m_businessBoard, "SafeboxRemoveItem", "(I)", id);
}

void CPythonOskeltShop::SafeboxAddItem(const haskshop::TShopPlayerItem& item) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  const hsp::PythonSafeDict dict = hsp::ExtractPythonDictPlayerItem(item);
  if (dict) hsp::CallBoard(board, "SafeboxAddItem", "(O)", dict.get());
}

void CPythonOskeltShop::AuctionList(const std::vector<haskshop::TAuctionListElement>& auctions) {
  const CScriptObjectRef board = m_searchShopBoard;
  if (!board) return;
  const hsp::PythonSafeList list = hsp::ExtractPythonListFromContainer(auctions, hsp::AuctionListDict);
  if (list) hsp::CallBoard(board, "SetAuctionList", "(O)", list.get());
}

void CPythonOskeltShop::MyAuctionOpen(const haskshop::TAuctionInfo& auction,
                                      const std::vector<haskshop::TAuctionOfferInfo>& offers,
                                      int64_t priceavg) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  // The false leaves "ownername" out of the dict; AuctionOpen passes true and gets it.
  const hsp::PythonSafeDict dict = hsp::AuctionDict(auction, offers, priceavg, false);
  // The method's name as the scripts spell it.
  if (dict) hsp::CallBoard(board, "SetupAcutionOwner", "(O)", dict.get());
}

void CPythonOskeltShop::OpenMyAuctionNoAuction() {
  hsp::CallBoard(m_businessBoard, "OpenCreateAuctionQuestion", "()");
}

void CPythonOskeltShop::AuctionOpen(const haskshop::TAuctionInfo& auction,
                                    const std::vector<haskshop::TAuctionOfferInfo>& offers,
                                    int64_t priceavg) {
  const CScriptObjectRef board = m_searchShopBoard;
  if (!board) return;
  const hsp::PythonSafeDict dict = hsp::AuctionDict(auction, offers, priceavg, true);
  if (dict) hsp::CallBoard(board, "OpenAuctionGuest", "(O)", dict.get());
}

void CPythonOskeltShop::PopupMessage(const char* text) {
  // The format s turns a null pointer into None; the empty string keeps the argument a string for
  // the script.
  hsp::CallBoard(m_businessBoard, "ServerPopupMessage", "(s)", text ? text : "");
}

void CPythonOskeltShop::RefreshBoardCounters(int safebox, int auction, int offers, int notifications) {
  // One copy serves all four calls: script code run by the first may register another board or
  // release this one, and the remaining counters still go to the same object. Without a board each
  // call returns at once.
  const CScriptObjectRef board = m_businessBoard;
  hsp::CallBoard(board, "SetSafeboxCounter", "(i)", safebox);
  hsp::CallBoard(board, "SetAuctionCounter", "(i)", auction);
  hsp::CallBoard(board, "SetOffersCounter", "(i)", offers);
  hsp::CallBoard(board, "SetNotificationCounter", "(i)", notifications);
}

void CPythonOskeltShop::SetNotificationList(const std::vector<haskshop::TNotificationInfo>& notifications) {
  const CScriptObjectRef board = m_businessBoard;
  if (!board) return;
  // The list only passes through to the board; m_notifications, the history that
  // RegisterNotification fills, is not touched.
  const hsp::PythonSafeList list =
      hsp::ExtractPythonListFromContainer(notifications, hsp::ExtractPythonDictNotification);
  if (list) hsp::CallBoard(board, "SetNotifications", "(O)", list.get());
}

void CPythonOskeltShop::PriceAverageResponse(int64_t average) {
  hsp::CallBoard(m_businessBoard, "SetPriceAverage", "(K)", average);
}

void CPythonOskeltShop::SetShopTitle(DWORD vid, DWORD id, const char* title, BYTE type) {
  // The other handlers reach Python only through a registered board, but this one imports a module
  // even without a board, and that needs a running interpreter.
  if (!Py_IsInitialized()) return;
  // Taken before the module's script code runs, since that code may change the registered board.
  const CScriptObjectRef board = m_businessBoard;
  const char* text = title ? title : "";
  // The scripts' title board over the shop, where they have one.
  if (PyObject* module = PyImport_ImportModule("uihaskshop")) {
    PyCallClassMemberFunc(module, "CreateHaskShopTitleBoard", ZibarPy_BuildValue("(IIs)", vid, id, text));
    // The import returned a new reference, which has to be given back; the module itself stays
    // loaded.
    Py_DECREF(module);
  } else {
    // The module is optional: its import error is dropped so that the board's call below starts
    // with no exception pending.
    PyErr_Clear();
  }
  // The BYTE is promoted to int on its way through the variable arguments, which is what the last
  // i reads.
  hsp::CallBoard(board, "OnShopTitleUpdate", "(IIsi)", vid, id, text, type);
}

void CPythonOskeltShop::DeleteSearchResult(DWORD id) {
  hsp::CallBoard(m_searchShopBoard, "DeleteSearchResultItem", "(I)", id);
}

void CPythonOskeltShop::ShopBuilding_AddItem(int a, int b) {
  // Both numbers go on unchanged and in this order, as signed ints, so a negative one arrives
  // negative.
  hsp::CallBoard(m_businessBoard, "InsertItemInSlot", "(ii)", a, b);
}

void CPythonOskeltShop::AuctionBuilding_AddItem(int a, int b) {
  // Goes to the same board as ShopBuilding_AddItem with the same arguments; only the method name
  // tells the auction's slots from the shop's.
  hsp::CallBoard(m_businessBoard, "AuctionInsertItemInSlot", "(ii)", a, b);
}
