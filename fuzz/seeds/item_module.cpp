// Script call sequences for item_module_fuzz: the selection and its fallback, every getter before and
// after it, indexes out of range, icons made into instances and deleted twice, forged handles, icon
// instances deleted by an argument's conversion while a call holds them, the name search, the ground
// items' calls and arguments of wrong types.
// And the icons, ground items and item table destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "item_calls.h"

// Builds chains of item calls that lean on two kinds of state: the item chosen by SelectItem,
// which the getters without a vnum read, and the icons answered earlier in the same input, which
// Handle names. A chain that needs an icon therefore selects an item and asks for the icon before
// it uses a handle. The last sets come from grp::Collected, which takes a destroyer's name, a
// setup step and the call whose answer is to be disturbed; the setup is empty where that call
// needs no selection.
NERIM_FUZZ_SEEDS(item_module_fuzz) {
  using nerim::fuzz::items::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("before a selection", CallWriter()
                                      .Call("item.GetItemName", 0)
                                      .Call("item.GetLimit", 1).Int(0)
                                      .Call("item.GetUseType", 1).Int(4242)
                                      .Call("item.IsRavok", 1).Int(4242)
                                      .Call("item.GetRefinedVnum", 0)
                                      .bytes());
  // Two selections follow each other, so the getters run after 4242 has been replaced by 11. The
  // indexes lie at or beyond the edges: -1 is below every slot, and 259 is 256 + 3, so an index
  // cut to one byte before its range check would pass as 3. SelectItemWiki then makes a selection
  // by another call, while the last two calls carry their own numbers.
  seeds.Add("the selection", CallWriter()
                                 .Call("item.SelectItem", 1).Int(4242)
                                 .Call("item.SelectItem", 1).Int(11)
                                 .Call("item.GetAffect", 1).Int(2)
                                 .Call("item.GetAffect", 1).Int(259)
                                 .Call("item.GetValue", 1).Int(6)
                                 .Call("item.GetSocket", 1).Int(-1)
                                 .Call("item.GetItemSize", 0)
                                 .Call("item.SelectItemWiki", 1).Int(27001)
                                 .Call("item.IsEquipmentVID", 1).Int(2000)
                                 .Call("item.GetItemNameByVnum", 1).Int(11201)
                                 .bytes());
  // Handles count the answered icons from 0: the image of GetIconImage is 0 and the instance of
  // GetIconInstance is 1. Handle 1 is deleted twice, so the second delete gets an instance that is
  // already gone. 123456 is a number no call answered, and handle 0 offers an image to the deleter
  // of instances. Moving or adding a call that answers an icon shifts these numbers.
  seeds.Add("icons", CallWriter()
                         .Call("item.SelectItem", 1).Int(11)
                         .Call("item.GetIconImage", 0)
                         .Call("item.GetIconInstance", 0)
                         .Call("item.DeleteIconInstance", 1).Handle(1)
                         .Call("item.DeleteIconInstance", 1).Handle(1)
                         .Call("item.DeleteIconInstance", 1).Int(123456)
                         .Call("item.DeleteIconInstance", 1).Handle(0)
                         .bytes());
  // Nothing is selected here, since the search and the ground calls do not take their item from
  // SelectItem. DeleteItem stands between Pick and Render, so the drawing comes after the deletion
  // while the update and the pick come before it.
  seeds.Add("search and ground", CallWriter()
                                     .Call("item.GetItemsByName", 1).Bytes("it")
                                     .Call("item.GetItemsByName", 1).Bytes("")
                                     .Call("item.GetApplyPoint", 1).Int(120)
                                     .Call("item.Update", 0)
                                     .Call("item.Pick", 0)
                                     .Call("item.DeleteItem", 1).Int(1)
                                     .Call("item.Render", 0)
                                     .Call("item.SetDropSoundFileName", 2).Int(5).Bytes("x.wav")
                                     .Call("item.CheckAffect", 3).Int(1).Int(2).Int(3)
                                     .bytes());
  // The killers' destroyers: 0 item.DeleteIconInstance, 1 skill.DeleteIconInstance, 2 item.DeleteItem,
  // 3 grpImage.Delete.
  seeds.Add("deleted while held", CallWriter()
                                      .Call("item.SelectItem", 1).Int(11)
                                      .Call("item.GetIconInstance", 0)
                                      .KillerCall("grpImage.SetPosition", 0, 1, 3, 0)
                                      .Call("item.GetIconInstance", 0)
                                      .KillerCall("grpImage.SetDiffuseColor", 1, 2, 5, 1)
                                      .Call("item.GetIconInstance", 0)
                                      .KillerCall("grpImage.SetScale", 2, 1, 3, 3)
                                      .KillerCall("item.GetLimit", -1, 0, 1, 2)
                                      .KillerCall("item.DeleteIconInstance", -1, 0, 1, 1)
                                      .bytes());
  // No valid selection comes before these calls, as the only SelectItem gets the huge value. In
  // the last call the meddled value stands in the place of the integer that SetDropSoundFileName
  // gets above, ahead of the file name.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("item.SelectItem", 1).Tag(grp::kHuge)
                                 .Call("item.GetItemsByName", 1).Bytes("x", grp::kUnicode)
                                 .Call("item.LoadItemTable", 1).Tag(grp::kNone)
                                 .Call("item.SetUseSoundFileName", 2).Meddled({0, 1, 0, 5}).Bytes("x")
                                 .bytes());
  // clang-format on
  // The icons, ground items and the item table destroyed by a finalizer while the answers are made.
  const auto selected = [](auto& w) { w.Call("item.SelectItem", 1).Int(11); };
  // GetItemName takes no argument, so its answer depends wholly on the selection that the setup
  // made. Reloading the table at that moment tests whether the selected item is still used after
  // its table was emptied.
  seeds.AddEach("collector reloads the items of the selection",
                grp::Collected<CallWriter>(4, "item_fuzz.ReloadItems", selected,
                                           [](auto& w) { w.Call("item.GetItemName", 0); }));
  // The search goes over the table itself, so the setup is empty and the reload can fall while the
  // list of results is being made.
  seeds.AddEach("collector reloads the items of a search",
                grp::Collected<CallWriter>(
                    4, "item_fuzz.ReloadItems", [](auto&) {},
                    [](auto& w) { w.Call("item.GetItemsByName", 1).Bytes(""); }));
  // The vnum is passed directly, so this reaches item 11 without the selection used in the first
  // reload set.
  seeds.AddEach("collector reloads the items of a name",
                grp::Collected<CallWriter>(
                    4, "item_fuzz.ReloadItems", [](auto&) {},
                    [](auto& w) { w.Call("item.GetItemNameByVnum", 1).Int(11); }));
  seeds.AddEach("collector deletes the ground item",
                grp::Collected<CallWriter>(
                    4, "item.DeleteItem", [](auto&) {},
                    [](auto& w) { w.Call("item.GetCloseItem", 3).Int(1).Int(100).Int(100); }));
}
