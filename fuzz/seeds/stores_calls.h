// The input language of stores_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the shop
// and safebox modules.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::stores_module {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kStoresCalls[] = {
    "shop.Open", "shop.Close", "shop.IsOpen", "shop.IsPrivateShop", "shop.IsMainPlayerPrivateShop",
    "shop.GetItemID", "shop.GetItemCount", "shop.GetItemPrice", "shop.GetItemRavokSocket",
    "shop.GetItemAttribute", "shop.GetTabCount", "shop.GetTabName", "shop.GetTabCoinType",
    "shop.ClearPrivateShopStock", "shop.AddPrivateShopItemStock", "shop.DelPrivateShopItemStock",
    "shop.GetPrivateShopItemPrice", "shop.BuildPrivateShop", "shop.GetItemCheque", "shop.GetPrivateShopItemCheque",
    "shop.GetItemPriceType", "shop.GetItemPriceVnum",
    "safebox.GetCurrentSafeboxSize", "safebox.GetItemID", "safebox.GetItemCount", "safebox.GetItemFlags",
    "safebox.GetItemRavokSocket", "safebox.GetItemAttribute", "safebox.GetMoney", "safebox.GetMallItemID",
    "safebox.GetMallItemCount", "safebox.GetMallItemRavokSocket", "safebox.GetMallItemAttribute",
    "safebox.GetMallSize",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kStoresCallCount = sizeof kStoresCalls / sizeof kStoresCalls[0];

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kStoresDestroyers[] = {"shop.Close", "shop.ClearPrivateShopStock",
                                                    "shop.DelPrivateShopItemStock"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kStoresCalls, kStoresDestroyers) {}
};

}  // namespace nerim::fuzz::stores_module
