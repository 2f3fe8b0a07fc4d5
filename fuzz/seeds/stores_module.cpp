// Script call sequences for stores_module_fuzz: the shop's positions at and past the tabs' edges,
// negative and huge tabs, sockets and attributes; a private shop's stock built, replaced, deleted
// and sent; the safebox's and the mall's slots in and out of range, missing arguments.
// And the shop closed or its stock emptied by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "stores_calls.h"

NERIM_FUZZ_SEEDS(stores_module_fuzz) {
  using nerim::fuzz::stores_module::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("shop", CallWriter()
                        .Call("shop.Open", 0)
                        .Call("shop.GetItemID", 1).Int(119)
                        .Call("shop.GetItemPrice", 1).Int(120)
                        .Call("shop.GetItemID", 1).Int(10240)
                        .Call("shop.GetItemRavokSocket", 2).Int(-1).Int(6)
                        .Call("shop.GetItemAttribute", 2).Int(45).Int(-1)
                        .Call("shop.GetItemAttribute", 2).Int(45).Int(6)
                        .Call("shop.GetTabName", 1).Int(2)
                        .Call("shop.GetTabName", 1).Int(-1)
                        .Call("shop.GetTabCoinType", 1).Tag(grp::kHuge)
                        .Call("shop.GetItemPriceType", 1).Bytes("7")
                        .Call("shop.Close", 0)
                        .bytes());
  seeds.Add("private shop", CallWriter()
                                .Call("shop.AddPrivateShopItemStock", 5).Int(1).Int(30).Int(5).Int(500).Int(50)
                                .Call("shop.AddPrivateShopItemStock", 5).Int(1).Int(10).Int(1).Int(100).Int(-1)
                                .Call("shop.AddPrivateShopItemStock", 5).Int(1).Int(10).Int(300).Int(-9).Int(0)
                                .Call("shop.AddPrivateShopItemStock", 3).Int(2).Int(70000).Int(1)
                                .Call("shop.GetPrivateShopItemPrice", 2).Int(1).Int(10)
                                .Call("shop.GetPrivateShopItemCheque", 2).Int(1).Int(65546)
                                .Call("shop.DelPrivateShopItemStock", 2).Int(1).Int(30)
                                .Call("shop.BuildPrivateShop", 1).Bytes(std::string(60, 's'))
                                .Call("shop.BuildPrivateShop", 1).Bytes("x", grp::kUnicode)
                                .Call("shop.ClearPrivateShopStock", 0)
                                .bytes());
  seeds.Add("safebox", CallWriter()
                           .Call("safebox.GetCurrentSafeboxSize", 0)
                           .Call("safebox.GetItemID", 1).Int(0)
                           .Call("safebox.GetItemID", 1).Int(15)
                           .Call("safebox.GetItemCount", 1).Int(-1)
                           .Call("safebox.GetItemFlags", 0)
                           .Call("safebox.GetItemRavokSocket", 2).Int(0).Int(6)
                           .Call("safebox.GetItemAttribute", 2).Int(0).Int(7)
                           .Call("safebox.GetItemAttribute", 1).Int(0)
                           .Call("safebox.GetMoney", 0)
                           .Call("safebox.GetMallItemID", 1).Int(9)
                           .Call("safebox.GetMallItemRavokSocket", 2).Tag(grp::kHuge).Int(0)
                           .Call("safebox.GetMallItemAttribute", 2).Int(10).Int(-1)
                           .Call("safebox.GetMallSize", 0)
                           .bytes());
  // clang-format on
  // The shop closed or its stock emptied by a finalizer while the answers are made.
  const auto open = [](auto& w) {
    w.Call("shop.Open", 0).Call("shop.AddPrivateShopItemStock", 5).Int(1).Int(30).Int(5).Int(500).Int(50);
  };
  seeds.AddEach("collector closes the shop", grp::Collected<CallWriter>(4, "shop.Close", open, [](auto& w) {
                  w.Call("shop.GetTabName", 1).Int(0);
                }));
  seeds.AddEach("collector empties the stock",
                grp::Collected<CallWriter>(4, "shop.ClearPrivateShopStock", open, [](auto& w) {
                  w.Call("shop.GetPrivateShopItemPrice", 2).Int(1).Int(30);
                }));
}
