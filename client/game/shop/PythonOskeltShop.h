#pragma once

// The shop add-on's client state: it turns every server packet of the add-on into a call of a
// method of a script board, with the packet's records converted to dicts and lists, and keeps what
// the scripts ask for later (the shops visited as a guest, the show-names flag).
//
// The scripts register three boards: the business board (the player's own shop, offers, safebox,
// own auction, counters, notifications), the search shop board (the shops and auctions of others,
// search results) and the shop skin board (only kept and handed back). Each is held counted while
// registered, so a script that lets its board go cannot leave a call into a freed object; None
// releases it. A call goes to the board registered when its packet comes; without that board, or
// without the method, nothing is called.
//
// Owned by the application object; game thread only, no locks.

#include <Python.h>

#include <cstdint>
#include <set>
#include <vector>

#include "AbstractOskeltShop.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CPythonOskeltShop : public CSingleton<CPythonOskeltShop>, public IAbstractOskeltShop {
 public:
  // Makes the folder "shop" in the working directory when it is not a directory.
  CPythonOskeltShop();
  ~CPythonOskeltShop() override;

  // ---- the boards (None or null: none) ----
  void SetBusinessBoard(PyObject* board);
  void SetSearchShopBoard(PyObject* board);
  void SetShopSkinBoard(PyObject* board);
  PyObject* GetBusinessBoard() const override { return m_businessBoard.Get(); }
  PyObject* GetSearchShopBoard() const { return m_searchShopBoard.Get(); }
  PyObject* GetShopSkinBoard() const { return m_shopSkinBoard.Get(); }
  // Lets go of every board (before the script host stops).
  void ReleaseBoards();

  // ---- what the scripts ask later ----
  bool IsShopVisited(DWORD id) const { return m_visitedShops.count(id) != 0; }
  void ClearVisitedShops() { m_visitedShops.clear(); }
  void SetShowShopNames(bool show) { m_showNames = show; }
  bool IsShowShopNames() const { return m_showNames; }

  // ---- the server's packets ----
  // The guest's view of a shop: remembered as visited first.
  void OpenShop(const haskshop::TShopInfo& shop, const std::vector<haskshop::TShopItemView>& items) override;
  void OpenShopOwner(const haskshop::TShopInfo& shop,
                     const std::vector<haskshop::TShopItemView>& items) override;
  void OpenShopOwnerNoShop() override;
  void ShopExpiredGuesting(DWORD id) override;
  // Only the business board when owner, else only the search shop board.
  void ShopRemoveItem(bool owner, DWORD id) override;
  void ShopOwnerEditItem(DWORD id, const haskshop::TPriceInfo& price) override;
  void ShopGuestEditItem(DWORD id, const haskshop::TPriceInfo& price) override;
  void OfferListReceived(const std::vector<haskshop::TOfferListElement>& offers) override;
  void ShopFilterResult(const std::vector<haskshop::TSearchResultInfo>& results) override;
  void SafeboxRefresh(const haskshop::TValutesInfo& valutes,
                      const std::vector<haskshop::TShopPlayerItem>& items) override;
  void SafeboxRemoveItem(DWORD id) override;
  void SafeboxAddItem(const haskshop::TShopPlayerItem& item) override;
  void AuctionList(const std::vector<haskshop::TAuctionListElement>& auctions) override;
  void MyAuctionOpen(const haskshop::TAuctionInfo& auction,
                     const std::vector<haskshop::TAuctionOfferInfo>& offers, int64_t priceavg) override;
  void OpenMyAuctionNoAuction() override;
  void AuctionOpen(const haskshop::TAuctionInfo& auction,
                   const std::vector<haskshop::TAuctionOfferInfo>& offers, int64_t priceavg) override;
  void PopupMessage(const char* text) override;
  // "SetSafeboxCounter", "SetAuctionCounter", "SetOffersCounter", "SetNotificationCounter", in order.
  void RefreshBoardCounters(int safebox, int auction, int offers, int notifications) override;
  void SetNotificationList(const std::vector<haskshop::TNotificationInfo>& notifications) override;
  void PriceAverageResponse(int64_t average) override;
  // uihaskshop's "CreateHaskShopTitleBoard" (vid, id, title) when the module has it, then the
  // business board's "OnShopTitleUpdate" (vid, id, title, type) in any case.
  void SetShopTitle(DWORD vid, DWORD id, const char* title, BYTE type) override;
  void DeleteSearchResult(DWORD id) override;

 private:
  CScriptObjectRef m_businessBoard;
  CScriptObjectRef m_searchShopBoard;
  CScriptObjectRef m_shopSkinBoard;
  bool m_showNames = false;
  std::set<DWORD> m_visitedShops;
};
