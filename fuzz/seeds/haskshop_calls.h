// The input language of haskshop_module_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// 61 methods of the haskshop module, in its table's order, then one of the target's helper module
// (a valid search registered: the argument language cannot write its nested tuples) and the row that
// arms the cycle collector for the next call (ScriptCollector.h). The destroyers of its killers and
// collector reload the notifications, register a search or register a notification.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::haskshop {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kHaskshopCalls[] = {
    "haskshop.SendShopCreate", "haskshop.SendForceCloseShop", "haskshop.SendOpenShop",
    "haskshop.SendOpenShopOwner", "haskshop.SendBuyItem", "haskshop.SendAddItem", "haskshop.SendRemoveItem",
    "haskshop.SendEditItem", "haskshop.SendFilterRequest", "haskshop.SendRandomSearchFillRequest",
    "haskshop.SendOfferCreate", "haskshop.SendOfferAccept", "haskshop.SendOfferCancel",
    "haskshop.SendOfferListRequest", "haskshop.SendSafeboxOpen", "haskshop.SendSafeboxGetItem",
    "haskshop.SendSafeboxGetValutes", "haskshop.SendSafeboxClose", "haskshop.SendOffersListClose",
    "haskshop.SendCloseMyShopBoard", "haskshop.SendCloseShopGuestBoard", "haskshop.SendAuctionListRequest",
    "haskshop.SendAuctionOpenAuction", "haskshop.SendAuctionAddOffer", "haskshop.SendAuctionExitFrom",
    "haskshop.SendAuctionCreate", "haskshop.SendMyAuctionOpen", "haskshop.SendMyAuctionClose",
    "haskshop.SendMyAuctionCancel", "haskshop.GetFilterHistory", "haskshop.RegisterFilterHistory",
    "haskshop.GetItemNames", "haskshop.SetSearchShopBoard", "haskshop.GetSearchShopBoard",
    "haskshop.SetBusinessBoard", "haskshop.GetBusinessBoard", "haskshop.SetShopSkinBoard",
    "haskshop.GetShopSkinBoard", "haskshop.AddItemOnShop", "haskshop.AddItemOnAuction",
    "haskshop.HideShopNames", "haskshop.ShowShopNames", "haskshop.SendMoveShopEntity",
    "haskshop.GetFirstEmptyCell", "haskshop.CheckShopSpace", "haskshop.GetItemHash",
    "haskshop.GetItemPriceCache", "haskshop.RegisterItemPriceCache", "haskshop.LoadNotifications",
    "haskshop.SendNotificationListRequest", "haskshop.SendNotificationListClose",
    "haskshop.RegisterNotification", "haskshop.GetNotifications", "haskshop.SendPriceAverageRequest",
    "haskshop.SendShopDecorationUse", "haskshop.SendShopMoveItem", "haskshop.SendTitleChange",
    "haskshop.IsShopVisited", "haskshop.ClearVisitedShops", "haskshop.GetProjectPosition",
    "haskshop.GetMainCharacterDistance",
    "haskshop_fuzz.RegisterSearch", kCollectorArm,
};
// clang-format on
inline constexpr size_t kHaskshopCallCount = sizeof kHaskshopCalls / sizeof kHaskshopCalls[0];
static_assert(kHaskshopCallCount == 63);

inline constexpr const char* kHaskshopDestroyers[] = {"haskshop_fuzz.ReloadNotifications",
                                                      "haskshop_fuzz.RegisterSearch",
                                                      "haskshop_fuzz.RegisterNotification"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kHaskshopCalls, kHaskshopDestroyers) {}
};

}  // namespace nerim::fuzz::haskshop
