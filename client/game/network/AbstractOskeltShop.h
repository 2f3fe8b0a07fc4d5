#pragma once

// What the game connection hands to the shop add-on's client state (the shop layer implements it
// and registers itself by being constructed): one operation per server sub-header of packet 139,
// each with the records as read, and the title calls of sub-headers 23 and 24. Without the add-on
// the packets are read and consumed and go nowhere.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "HaskShopRecords.h"
#include "Singleton.h"

struct _object;
typedef struct _object PyObject;

class IAbstractOskeltShop : public TAbstractSingleton<IAbstractOskeltShop> {
 public:
  IAbstractOskeltShop() = default;
  ~IAbstractOskeltShop() override = default;

  virtual void OpenShop(const haskshop::TShopInfo& shop,
                        const std::vector<haskshop::TShopItemView>& items) = 0;
  virtual void OpenShopOwner(const haskshop::TShopInfo& shop,
                             const std::vector<haskshop::TShopItemView>& items) = 0;
  virtual void OpenShopOwnerNoShop() = 0;
  virtual void ShopExpiredGuesting(DWORD id) = 0;
  // owner: sub-header 4 (the player's own shop), else 5 (a shop the player visits).
  virtual void ShopRemoveItem(bool owner, DWORD id) = 0;
  virtual void ShopOwnerEditItem(DWORD id, const haskshop::TPriceInfo& price) = 0;
  virtual void ShopGuestEditItem(DWORD id, const haskshop::TPriceInfo& price) = 0;
  virtual void OfferListReceived(const std::vector<haskshop::TOfferListElement>& offers) = 0;
  virtual void ShopFilterResult(const std::vector<haskshop::TSearchResultInfo>& results) = 0;
  virtual void SafeboxRefresh(const haskshop::TValutesInfo& valutes,
                              const std::vector<haskshop::TShopPlayerItem>& items) = 0;
  virtual void SafeboxRemoveItem(DWORD id) = 0;
  virtual void SafeboxAddItem(const haskshop::TShopPlayerItem& item) = 0;
  virtual void AuctionList(const std::vector<haskshop::TAuctionListElement>& auctions) = 0;
  virtual void MyAuctionOpen(const haskshop::TAuctionInfo& auction,
                             const std::vector<haskshop::TAuctionOfferInfo>& offers, int64_t priceavg) = 0;
  virtual void OpenMyAuctionNoAuction() = 0;
  virtual void AuctionOpen(const haskshop::TAuctionInfo& auction,
                           const std::vector<haskshop::TAuctionOfferInfo>& offers, int64_t priceavg) = 0;
  virtual void PopupMessage(const char* text) = 0;
  virtual void RefreshBoardCounters(int safebox, int auction, int offers, int notifications) = 0;
  virtual void SetNotificationList(const std::vector<haskshop::TNotificationInfo>& notifications) = 0;
  virtual void PriceAverageResponse(int64_t average) = 0;
  virtual void SetShopTitle(DWORD vid, DWORD id, const char* title, BYTE type) = 0;
  virtual void DeleteSearchResult(DWORD id) = 0;

  // The business board (borrowed), or null when the scripts registered none.
  virtual PyObject* GetBusinessBoard() const = 0;
};
