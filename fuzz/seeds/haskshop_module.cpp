// Script call sequences for haskshop_module_fuzz: requests of every shape, a search registered and
// read, prices remembered and recalled, notifications, the grid with lists, and the entity questions;
// the histories changed by the collector in the middle of their conversion, and by numbers read.
#include "FuzzSeeds.h"
#include "haskshop_calls.h"

// Builds byte inputs for the haskshop calls by chaining them on a CallWriter, one input to a
// chain. The first seeds are plain sequences of requests, histories and boards. The later ones
// first register records, then arm the collector, then make the call that reads them; the arm
// covers only the next call, so nothing may come between the two. The last seed changes the
// histories through killer arguments instead.
NERIM_FUZZ_SEEDS(haskshop_module_fuzz) {
  using nerim::fuzz::haskshop::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("requests", CallWriter()
                            .Call("haskshop.SendShopCreate", 0)
                            .Call("haskshop.SendOpenShop", 1).Int(7)
                            .Call("haskshop.SendBuyItem", 3).Int(7).Int(8).Tag(grp::kHuge)
                            .Call("haskshop.SendAddItem", 5).Int(1).Int(515).Int(-2).Int(-5).Int(7)
                            .Call("haskshop.SendEditItem", 3).Int(77).Int(500).Int(1)
                            .Call("haskshop.SendOfferCreate", 4).Int(1).Int(2).Int(3).Int(4)
                            .Call("haskshop.SendAuctionCreate", 3).Int(2).Int(300).Int(99)
                            .Call("haskshop.SendTitleChange", 1).Bytes("Elif")
                            .Call("haskshop.SendFilterRequest", 7).Bytes("sword").Int(1).Int(2).Tag(grp::kTuple)
                                .Tag(grp::kTuple).Tag(grp::kTuple).Tag(grp::kTuple)
                            .bytes());
  // The price is registered before it is asked for, and both calls begin with 19 and 0. Int always
  // writes four little-endian bytes, so 60000000 becomes 00 87 93 03.
  seeds.Add("histories", CallWriter()
                             .Call("haskshop.RegisterItemPriceCache", 5).Int(19).Int(0).Int(1).Int(60000000).Int(0)
                             .Call("haskshop.GetItemPriceCache", 3).Int(19).Int(0).Int(2)
                             .Call("haskshop.RegisterNotification", 6).Int(3).Bytes("Bob").Int(7).Bytes("fmt")
                                 .Int(100).Tag(grp::kBool)
                             .Call("haskshop.GetNotifications", 0)
                             .Call("haskshop.LoadNotifications", 0)
                             .Call("haskshop.GetFilterHistory", 0)
                             .Call("haskshop.GetItemNames", 0)
                             .bytes());
  // AddItemOnShop comes while the last board set is the plain tuple (1, 2); the board is set to
  // None only after it has been read back.
  seeds.Add("grid and boards", CallWriter()
                                   .Call("haskshop.GetFirstEmptyCell", 2).Int(2).Meddled({0, 1, 0, 0, 7})
                                   .Call("haskshop.CheckShopSpace", 4).Meddled({1, 2, 3}).Int(1).Int(0).Int(150)
                                   .Call("haskshop.SetBusinessBoard", 1).Tag(grp::kTuple)
                                   .Call("haskshop.AddItemOnShop", 2).Int(1).Int(2)
                                   .Call("haskshop.GetBusinessBoard", 0)
                                   .Call("haskshop.SetBusinessBoard", 1).Tag(grp::kNone)
                                   .Call("haskshop.GetProjectPosition", 2).Int(5).Int(20)
                                   .Call("haskshop.GetMainCharacterDistance", 1).Float(5)
                                   .Call("haskshop.IsShopVisited", 1).Tag(grp::kHuge)
                                   .bytes());

  // Enough notifications for several blocks of the queue, and searches that fill the history's
  // storage: the finalizer then reloads, adds or registers while the list is being made.
  const auto notifications = [](CallWriter writer, int count) {
    // The index goes into three of the arguments, so no two records are alike. Each call takes 35
    // bytes, so a count of 12 writes 420.
    for (int i = 0; i < count; ++i)
      writer.Call("haskshop.RegisterNotification", 6).Int(i).Bytes("who").Int(i).Bytes("format")
          .Int(1699999000 + i).Int(0);
    // Returned by value, so the caller can go on chaining on the temporary. The chained calls
    // answer references to it, so bytes() has to be used within the same statement.
    return writer;
  };
  // A named writer, because the loop needs one. ArmCollector below appends to this same object, so
  // using it again after that seed would carry the arm and the read along.
  CallWriter searches;
  for (int i = 0; i < 4; ++i) searches.Call("haskshop_fuzz.RegisterSearch", 0);
  // Writes the arm as destroyer 0 with count 4, after twelve registrations.
  seeds.Add("collector reloads the notifications", notifications(CallWriter(), 12)
                                                       .ArmCollector("haskshop_fuzz.ReloadNotifications", 4)
                                                       .Call("haskshop.GetNotifications", 0)
                                                       .bytes());
  // Here the destroyer is index 2, which adds a record during the read where the seed before
  // reloads them.
  seeds.Add("collector adds a notification", notifications(CallWriter(), 10)
                                                 .ArmCollector("haskshop_fuzz.RegisterNotification", 3)
                                                 .Call("haskshop.GetNotifications", 0)
                                                 .bytes());
  // With four searches already written, the destroyer's registration comes on top of them while
  // GetFilterHistory is answering.
  seeds.Add("collector registers a search", searches
                                                .ArmCollector("haskshop_fuzz.RegisterSearch", 3)
                                                .Call("haskshop.GetFilterHistory", 0)
                                                .bytes());
  // A null destroyer is encoded as 3, one past the last of the three destroyers, which selects
  // emptying. That action works on the call's own lists and dicts, hence the container argument;
  // count 0 asks for it before the call has made any container.
  seeds.Add("collector empties the list", CallWriter()
                                              .ArmCollector(nullptr, 0)
                                              .Call("haskshop.GetFirstEmptyCell", 2).Int(1)
                                                  .Meddled({0, 4, 3, 1, 3, 2, 3, 3, 3, 4, 3, 5})
                                              .bytes());
  // The three killers use destroyers 0, 1 and 2 in turn, so a reload, a new search and a new
  // notification each happen while an argument is converted, and each conversion then answers 1.
  // The second and third follow an integer argument (19 and 5), so their handle index is not used.
  // Both histories are read last, after these changes.
  seeds.Add("numbers change the histories", notifications(CallWriter(), 6)
                                                .Call("haskshop.GetItemPriceCache", 3).Killer(0).Int(0).Int(1)
                                                .Call("haskshop.RegisterItemPriceCache", 5).Int(19).Killer(1).Int(1)
                                                    .Int(60000000).Int(0)
                                                .Call("haskshop.GetProjectPosition", 2).Int(5).Killer(2)
                                                .Call("haskshop.GetNotifications", 0)
                                                .Call("haskshop.GetFilterHistory", 0)
                                                .bytes());
  // clang-format on
}
