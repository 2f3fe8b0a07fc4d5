// The input language of haskshop_module_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// 61 methods of the haskshop module, in its table's order, then two of the target's helper module:
// a valid search registered (the argument language cannot write its nested tuples) and the cycle
// collector armed for the next call (action, count; haskshop_module_fuzz.cpp). Its killers'
// destroyers: 0 reloads the notifications, 1 registers a search, 2 registers a notification.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::haskshop {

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
    "haskshop_fuzz.RegisterSearch", "haskshop_fuzz.ArmCollector",
};
// clang-format on
inline constexpr size_t kHaskshopCallCount = sizeof kHaskshopCalls / sizeof kHaskshopCalls[0];
static_assert(kHaskshopCallCount == 63);

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kHaskshopCalls) {}
};

}  // namespace nerim::fuzz::haskshop
