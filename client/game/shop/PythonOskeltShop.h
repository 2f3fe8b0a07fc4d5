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
// It also keeps the shops and auctions standing in the world (their entities, drawn each frame, with
// their names in the name tags' pass) and the add-on's files in "shop": the recent searches, the
// prices remembered by vnum and by item hash, and the character's notifications.
//
// Owned by the application object; game thread only, no locks.

#include <Python.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractOskeltShop.h"
#include "AbstractShopEntities.h"
#include "ScriptObjectRef.h"
#include "ShopInstance.h"
#include "Singleton.h"

// The displayed name of an entity: localeInfo's "HASKSHOP_AUCTION_GUEST_NAME_FORMAT" (auction) or
// "HASKSHOP_SHOP_NAME_FORMAT" with the name for its "{}"; the name itself when there is no such
// text, it is not a format, or it is longer than 256 bytes, holds a number above 256 in a field, or
// makes a name longer than 256 bytes.
std::string GetEntityNameFormat(const char* name, bool auction);
// The entities' names, when the add-on's state exists (the name tags' pass calls it first).
void NerimRenderShopNames();

class CPythonOskeltShop : public CSingleton<CPythonOskeltShop>,
                          public IAbstractOskeltShop,
                          public IAbstractShopEntities {
 public:
  static constexpr size_t kFilterHistoryMax = 25;
  static constexpr int64_t kPriceLifetime = 604800;         // seven days
  static constexpr int64_t kNotificationLifetime = 864000;  // ten days
  static constexpr int64_t kYangPerCheque = 100000000;
  // The shops held in the world at once: a market packed a stall every 280 units across the farthest
  // shop range (5,000 units, about 1,000 stalls) fits; past it a server's new entities are refused,
  // each a model, a name and effects.
  static constexpr size_t kMaxEntities = 1024;

  struct TFilterHistoryElement {
    haskshop::TFilterInfo filter;
    int64_t datetime;
    uint32_t count;
  };

  struct PriceHistoryElement {
    int64_t expiration = 0;
    int64_t price = 0;
    uint32_t count = 1;
    int32_t cheque = 0;
  };
  using PriceHistoryMap = std::map<uint32_t, PriceHistoryElement>;

  // The histories' clock: seconds since 1970 (tests set their own; null: the system's).
  using Clock = int64_t (*)();
  static void SetClock(Clock clock) { ms_clock = clock; }
  static int64_t Now();

  // Makes the folder "shop" in the working directory when it is not a directory, then loads the
  // search and price histories.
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

  // ---- the entities in the world ----
  bool CheckPickedShopEntity(DWORD* vid) override;
  void SendOnClickShopEntity(DWORD vid) override;
  // The name formatted first; an existing VID changes nothing. A new VID while kMaxEntities stand is
  // refused before anything is made, traced once until one goes. No exception leaves it: an entity
  // that cannot be made (out of memory) is traced and not placed.
  void InsertEntity(DWORD vid, int skin, const char* name, int x, int y) override;
  // uihaskshop's "DeleteHaskShopTitleBoard" (vid) first, whether or not the VID stands here.
  void RemoveEntity(DWORD vid) override;
  // Every entity, and the visited shops; no script call.
  void DeleteEntities() override;
  void RenderShopNames() override { NerimRenderNames(); }
  // Only those within the shop range of the main character (the only ones drawn): the others keep
  // their pose and effects, hidden, until they come back into range.
  void UpdateEntities();
  // Those within the shop range of the main character; effects hidden and shown again once per
  // crossing. One that came into range since the update is updated first.
  void RenderEntities();
  // Only with the sales texts on.
  void NerimRenderNames();
  const std::vector<std::unique_ptr<haskshop::ShopInstance>>& GetEntities() const { return m_entities; }
  haskshop::ShopInstance* FindEntity(DWORD vid) const;

  // ---- the histories ----
  void LoadFilterHistory();
  void SaveFilterHistory() const;
  // Appended; the oldest go while more than 25 remain; saved.
  void AddNewFilterToHistory(const TFilterHistoryElement& element);
  const std::vector<TFilterHistoryElement>& GetFilterHistoryElements() const { return m_filterHistory; }
  // A new list, made from a copy (making it may run script code); null with MemoryError when it
  // cannot be made.
  PyObject* GetFilterHistory() const;

  void LoadPriceHistory();
  void SavePriceHistory() const;
  void RegisterPriceHistory(uint32_t vnum, uint32_t count, uint32_t hash, const haskshop::TPriceInfo& price);
  std::optional<haskshop::TPriceInfo> GetPriceHistory(uint32_t vnum, uint32_t hash, uint32_t count) const;
  const PriceHistoryMap& GetPriceHistoryByVnum() const { return m_priceByVnum; }
  const PriceHistoryMap& GetPriceHistoryByHash() const { return m_priceByHash; }

  std::vector<std::string> GetItemNames() const;

  // Newest first; equal times in arrival order. Not saved here.
  void RegisterNotification(const haskshop::TNotificationInfo& info);
  void LoadNotifications();
  void SaveNotifications() const;
  const std::deque<haskshop::TNotificationInfo>& GetNotifications() const { return m_notifications; }

  // The business board's "InsertItemInSlot" and "AuctionInsertItemInSlot".
  void ShopBuilding_AddItem(int a, int b);
  void AuctionBuilding_AddItem(int a, int b);

 private:
  void PlaceEntity(DWORD vid, int skin, const char* name, int x, int y);
  void DestroyEntity(haskshop::ShopInstance& entity);
  // Brings the shown flag to whether the entity is in range, its effects hidden or shown again on a
  // change; true when it has just come into range.
  static bool CrossRange(haskshop::ShopInstance& entity, bool inRange);
  // "shop/notifications_{name}.json", or nothing for a name that would leave the folder.
  static std::optional<std::string> NotificationFileName();

  static Clock ms_clock;

  std::vector<std::unique_ptr<haskshop::ShopInstance>> m_entities;
  // The same entities by VID.
  std::unordered_map<DWORD, haskshop::ShopInstance*> m_entityIndex;
  bool m_entityRefusalTraced = false;
  std::vector<TFilterHistoryElement> m_filterHistory;
  PriceHistoryMap m_priceByVnum;
  PriceHistoryMap m_priceByHash;
  std::deque<haskshop::TNotificationInfo> m_notifications;

  CScriptObjectRef m_businessBoard;
  CScriptObjectRef m_searchShopBoard;
  CScriptObjectRef m_shopSkinBoard;
  bool m_showNames = false;
  std::set<DWORD> m_visitedShops;
};
