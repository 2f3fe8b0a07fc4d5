// Script call sequences for player_module_fuzz: items read and moved in both position forms, counts,
// sockets and attributes set, the item checks, the calendar and roulette, quick slots, skills and
// party rows, the dragon soul refine request with its grid (and grids changed while they are read),
// the phone's direction rows, and arguments of wrong types and counts.
// And the player's records destroyed by the cycle collector inside the answers.
#include <string>

#include "FuzzSeeds.h"
#include "player_calls.h"

NERIM_FUZZ_SEEDS(player_module_fuzz) {
  using nerim::fuzz::player::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("items", CallWriter()
                         .Call("player.GetItemIndex", 1).Int(7)
                         .Call("player.GetItemIndex", 2).Int(2).Int(248)
                         .Call("player.MoveItem", 2).Int(7).Int(8)
                         .Call("player.MoveItem", 4).Int(1).Int(8).Int(1).Int(7)
                         .Call("player.SetItemCount", 2).Int(7).Int(0)
                         .Call("player.SetItemCount", 3).Int(1).Int(7).Int(0)
                         .Call("player.SetItemRavokSocket", 3).Int(7).Int(5).Int(28030)
                         .Call("player.SetItemAttribute", 4).Int(7).Int(6).Int(9).Int(-5)
                         .Call("player.GetItemLink", 1).Int(7)
                         .Call("player.IsValuableItem", 2).Int(1).Int(9)
                         .Call("player.CanRefine", 2).Int(25040).Int(7)
                         .Call("player.CanAttachRavok", 3).Int(28030).Int(1).Int(7)
                         .Call("player.GetISellItemPrice", 1).Int(7)
                         .Call("player.SetItemCombinationWindowActivedItemSlot", 2).Int(1).Int(7)
                         .Call("player.CanAttachToCombItemSlot", 3).Int(2).Int(1).Int(7)
                         .bytes());
  seeds.Add("character", CallWriter()
                             .Call("player.GetStatus", 1).Int(17)
                             .Call("player.SetStatus", 2).Int(11).Int(-1)
                             .Call("player.GetCharacterDistance", 1).Handle(1)
                             .Call("player.SetTarget", 1).Handle(1)
                             .Call("player.ComboAttack", 0)
                             .Call("player.SetSkill", 2).Int(1).Int(3)
                             .Call("player.ClickSkillSlot", 1).Int(1)
                             .Call("player.SetQuickPage", 1).Int(-7)
                             .Call("player.RequestAddGlobalQuickSlot", 3).Int(0).Int(2).Int(255)
                             .Call("player.GetDayEvents", 1).Int(32)
                             .Call("player.GetRouletteData", 1).Int(1)
                             .Call("player.MoveToDirection", 1).Float(450.0f)
                             .Call("player.NerimAttackDirection", 1).Float(-1.0f)
                             .Call("player.SetMouseState", 2).Int(0).Int(1)
                             .Call("player.Update", 0)
                             .Call("player.Clear", 0)
                             .bytes());
  seeds.Add("bad arguments", CallWriter()
                                 .Call("player.SendDragonSoulRefine", 2).Int(4).Tag(grp::kTuple)
                                 .Call("player.SendDragonSoulRefine", 2).Int(2).Int(1)
                                 .Call("player.GetAutoPotionInfo", 1).Int(2)
                                 .Call("player.SetAutoPotionInfo", 5).Int(1).Tag(grp::kHuge).Int(1).Int(2).Int(3)
                                 .Call("player.GetItemIndex", 3).Int(1).Int(2).Int(3)
                                 .Call("player.CanDetach", 2).Tag(grp::kUnicode).Int(1)
                                 .Call("player.SetGameWindow", 1).Tag(grp::kNone)
                                 .Call("player.OpenCharacterMenu", 1).Handle(1)
                                 .Call("player.NerimAttackDirection", 1).Float(1e30f)
                                 .Call("player.RegisterEmotionIcon", 2).Int(4).Bytes("icon/action/angry.tga")
                                 .Call("player.GetEmotionIconImage", 1).Int(4)
                                 .bytes());
  // Grids whose first window number empties, refills or grows the grid while it is read.
  for (uint8_t action : {0, 1, 2}) {
    seeds.Add("meddled grid " + std::to_string(action),
              CallWriter()
                  .Call("player.SendDragonSoulRefine", 2).Int(4)
                  .Meddled({1, 1, 0, action, 6, 3, 100, 5, 3, 2, 3, 77})
                  .Call("player.MoveItem", 2).Meddled({0, 3, action, 7, 3, 8, 3, 9}).Int(8)
                  .bytes());
  }
  // clang-format on
  // The player's records destroyed by a finalizer while the answers are made.
  const auto none = [](auto&) {};
  seeds.AddEach(
      "collector clears the player",
      grp::Collected<CallWriter>(4, "player.Clear", none, [](auto& w) { w.Call("player.GetName", 0); }));
  seeds.AddEach("collector clears the player's items",
                grp::Collected<CallWriter>(4, "player.Clear", none,
                                           [](auto& w) { w.Call("player.GetItemLink", 1).Int(7); }));
  seeds.AddEach("collector removes the party member",
                grp::Collected<CallWriter>(4, "player.RemovePartyMember", none, [](auto& w) {
                  w.Call("player.GetPartyMemberAffects", 1).Int(1);
                }));
  seeds.AddEach("collector clears the skills",
                grp::Collected<CallWriter>(
                    4, "player.ClearSkillDict", [](auto& w) { w.Call("player.SetSkill", 2).Int(1).Int(3); },
                    [](auto& w) { w.Call("player.GetSkillIndex", 1).Int(1); }));
}
