// The input language of item_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the 44
// methods of the item module, the grpImage setters the scripts call on icon instances and the skill
// module's icon deleter. The handle tags name the icons and icon instances the input's calls answered
// before; the killers' destroyers are kItemDestroyers.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::items {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kItemCalls[] = {
    "item.SetUseSoundFileName", "item.SetDropSoundFileName", "item.SelectItem", "item.GetItemName",
    "item.GetItemDescription", "item.GetItemSummary", "item.GetIconImage", "item.GetIconImageFileName",
    "item.GetItemSize", "item.GetItemType", "item.GetItemSubType", "item.GetIBuyItemPrice",
    "item.GetISellItemPrice", "item.IsAntiFlag", "item.IsFlag", "item.IsWearableFlag", "item.Is1GoldItem",
    "item.GetLimit", "item.GetAffect", "item.GetValue", "item.GetSocket", "item.GetSocketCountByVnum",
    "item.GetIconInstance", "item.GetUseType", "item.DeleteIconInstance", "item.IsEquipmentVID",
    "item.IsRefineScroll", "item.IsDetachScroll", "item.IsKey", "item.IsRavok", "item.CanAddToQuickSlotItem",
    "item.Update", "item.Render", "item.DeleteItem", "item.Pick", "item.GetItemNameByVnum", "item.CheckAffect",
    "item.GetAffectDuration", "item.LoadItemTable", "item.GetApplyPoint", "item.GetItemsByName",
    "item.SelectItemWiki", "item.GetRefineSet", "item.GetRefinedVnum",
    // what the scripts do with an icon instance, and the other module's deleter
    "grpImage.SetPosition", "grpImage.SetDiffuseColor", "grpImage.SetScale", "skill.DeleteIconInstance",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kItemCallCount = sizeof kItemCalls / sizeof kItemCalls[0];
static_assert(kItemCallCount == 48 + 1);

// What the killers and the armed collector of item_module_fuzz destroy with: icon instances (either
// module's deleter), ground items, image instances, and the item table (emptied and read again, as
// app.LoadLocaleData does).
inline constexpr const char* kItemDestroyers[] = {"item.DeleteIconInstance", "skill.DeleteIconInstance",
                                                  "item.DeleteItem", "grpImage.Delete",
                                                  "item_fuzz.ReloadItems"};

class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kItemCalls, kItemDestroyers) {}
};

}  // namespace nerim::fuzz::items
