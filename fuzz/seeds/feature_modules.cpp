// Script call sequences for feature_modules_fuzz: the accessory window's reads and requests, the
// crafting list read past its ends with a handler set, the champions league's requests with long
// names, the switchbot's reads, edits, starts and stops in and out of bounds, and the encyclopedia's
// functions with good, negative and mistyped arguments.
// And the models and the locale's tables destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "feature_calls.h"

// Builds call sequences for the target: plain ones for each module, then ones in which a finalizer
// destroys what a call is still reading. A writer puts down the call, its argument count and then
// the tagged arguments, so the number given to Call has to match the arguments chained behind it,
// or the bytes after them are read as something else. Order within a chain is order of execution:
// in the accessory seed the attached items are read before Add, and Clear comes last, so the
// request, the price and the result run on whatever Add left.
NERIM_FUZZ_SEEDS(feature_modules_fuzz) {
  using nerim::fuzz::feature_modules::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("accessory", CallWriter()
                             .Call("acce.GetAttachedItem", 1).Int(0)
                             .Call("acce.GetAttachedItem", 1).Int(2)
                             .Call("acce.Add", 3).Int(1).Int(70000).Int(1)
                             .Call("acce.SendRefineRequest", 0)
                             .Call("acce.GetPrice", 0)
                             .Call("acce.GetResultItem", 0)
                             .Call("acce.Remove", 1).Tag(grp::kNone)
                             .Call("acce.Clear", 0)
                             .bytes());
  // The three GetDates calls try the first index, one below it and a kHuge tag before the handler
  // is set. The handler is set ahead of CubeRenewalMakeItem and CubeRenewalClose, so both run with
  // it in place; moving it down would lose that. 2147483647 is the largest signed 32-bit value, so
  // adding one to it overflows.
  seeds.Add("crafting", CallWriter()
                            .Call("cube_renewal.GetDates", 1).Int(0)
                            .Call("cube_renewal.GetDates", 1).Int(-1)
                            .Call("cube_renewal.GetDates", 1).Tag(grp::kHuge)
                            .Call("cube_renewal.SetCubeRenewalHandler", 1).Tag(grp::kTuple)
                            .Call("cube_renewal.CubeRenewalMakeItem", 3).Int(1).Int(-2).Int(2147483647)
                            .Call("cube_renewal.CountDates", 0)
                            .Call("cube_renewal.CubeRenewalClose", 0)
                            .bytes());
  // GetBattleInfo comes three times, with no argument, with the number 100 and with the text
  // "100", so that a missing and a mistyped argument are tried beside a numeric one. AcceptBattle
  // gets 2.5, which has no exact integer value.
  seeds.Add("league", CallWriter()
                          .Call("championsleague.SearchPlayer", 1).Bytes(std::string(40, 'n'))
                          .Call("championsleague.LoadHistory", 1).Bytes("Elif", grp::kUnicode)
                          .Call("championsleague.GetHistoryDetailsInfo", 1).Tag(grp::kHuge)
                          .Call("championsleague.GetBattleInfo", 0)
                          .Call("championsleague.GetBattleInfo", 1).Int(100)
                          .Call("championsleague.GetBattleInfo", 1).Bytes("100")
                          .Call("championsleague.AcceptBattle", 1).Float(2.5f)
                          .bytes());
  // SetAttribute comes before Start, so Start(1) finds the edit made for 1 already attempted. The
  // value 70000 does not fit in 16 bits: cut to that width it would become 70000 - 65536 = 4464.
  // ClearSlot is given 2 and not 1, so the started number is not the one cleared.
  seeds.Add("switchbot", CallWriter()
                             .Call("switchbot.GetAttributesForSet", 2).Int(2).Int(0)
                             .Call("switchbot.GetAttributesForSet", 2).Int(0).Int(1)
                             .Call("switchbot.GetAttributeMaxValue", 3).Int(0).Int(5).Int(0)
                             .Call("switchbot.SetAttribute", 5).Int(1).Int(1).Int(6).Int(9).Int(70000)
                             .Call("switchbot.SetAttribute", 5).Int(5).Int(2).Int(7).Int(9).Int(1)
                             .Call("switchbot.GetAttribute", 3).Int(1).Int(0).Int(0)
                             .Call("switchbot.Start", 1).Int(1)
                             .Call("switchbot.Start", 1).Int(5)
                             .Call("switchbot.Stop", 1).Int(5)
                             .Call("switchbot.ClearSlot", 1).Int(2)
                             .Call("switchbot.IsFinished", 1).Int(-1)
                             .bytes());
  // ReadData stands last, so no query of this seed runs after it and the ones above see the tables
  // as they were before the call. Keep it there when adding queries.
  seeds.Add("encyclopedia", CallWriter()
                                .Call("wiki.GetRefineItems", 1).Int(1)
                                .Call("wiki.IsBlackList", 3).Int(9510).Int(0).Int(-1)
                                .Call("wiki.GetCategoryData", 3).Int(0).Int(0).Int(0)
                                .Call("wiki.GetBossData", 2).Int(3).Int(6)
                                .Call("wiki.GetCostumeData", 2).Int(260).Int(0)
                                .Call("wiki.GetChestData", 2).Int(2).Int(0)
                                .Call("wiki.GetSpecialInfoData", 2).Int(50082).Int(1)
                                .Call("wiki.GetMobInfoData", 2).Int(101).Int(-1)
                                .Call("wiki.GetRefineMaxLevel", 1).Int(19)
                                .Call("wiki.GetItemDropFromChest", 2).Int(19).Tag(grp::kBool).Tag(grp::ETag(1))
                                .Call("wiki.GetItemDropFromMonster", 2).Int(11200).Meddled({0, 2, 0, 5, 3, 1})
                                .Call("wiki.ReadData", 1).Bytes("locale/fuzz")
                                .bytes());
  // clang-format on
  // The models and the locale's tables destroyed by a finalizer while the answers are made.
  const auto none = [](auto&) {};
  // Collected takes the destroying call by name, a step that prepares state and the step whose
  // answer is disturbed, and AddEach stores the inputs it returns. The preparing step is empty
  // because these calls take plain numbers and no handle made by an earlier call. The destroyer's
  // name has to be one of kFeatureDestroyers, which the writer is built with.
  seeds.AddEach("collector clears the accessory",
                grp::Collected<CallWriter>(4, "acce.Clear", none,
                                           [](auto& w) { w.Call("acce.GetAttachedItem", 1).Int(0); }));
  seeds.AddEach("collector clears the switchbot slot",
                grp::Collected<CallWriter>(4, "switchbot.ClearSlot", none, [](auto& w) {
                  w.Call("switchbot.GetAttributesForSet", 2).Int(1).Int(0);
                }));
  seeds.AddEach("collector closes the crafting",
                grp::Collected<CallWriter>(4, "cube_renewal.CubeRenewalClose", none,
                                           [](auto& w) { w.Call("cube_renewal.GetDates", 1).Int(0); }));
  // ReloadLocale is listed among the destroyers but not in kFeatureCalls, so a plain Call chain
  // has no row for it.
  seeds.AddEach("collector reloads the locale",
                grp::Collected<CallWriter>(4, "feature_fuzz.ReloadLocale", none,
                                           [](auto& w) { w.Call("wiki.GetRefineItems", 1).Int(19); }));
  seeds.AddEach("collector reloads the locale of a chest",
                grp::Collected<CallWriter>(4, "feature_fuzz.ReloadLocale", none,
                                           [](auto& w) { w.Call("wiki.GetChestData", 1).Int(0); }));
}
