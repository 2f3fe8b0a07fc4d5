// The input language of feature_modules_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// acce, cube_renewal, championsleague, switchbot and wiki modules.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::feature_modules {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kFeatureCalls[] = {
    "acce.Clear", "acce.SendCloseRequest", "acce.Add", "acce.Remove", "acce.GetPrice", "acce.GetAttachedItem",
    "acce.GetResultItem", "acce.SendRefineRequest",
    "cube_renewal.CountDates", "cube_renewal.GetDates", "cube_renewal.SetCubeRenewalHandler",
    "cube_renewal.CubeRenewalMakeItem", "cube_renewal.CubeRenewalClose",
    "championsleague.SearchPlayer", "championsleague.GetBattleInfo", "championsleague.GetTopClassification",
    "championsleague.LoadHistory", "championsleague.GetHistoryDetailsInfo", "championsleague.StartQueue",
    "championsleague.StopQueue", "championsleague.AcceptBattle",
    "switchbot.IsActive", "switchbot.IsFinished", "switchbot.GetAttribute", "switchbot.SetAttribute",
    "switchbot.GetAttributesForSet", "switchbot.GetAttributeMaxValue", "switchbot.ClearSlot", "switchbot.Start",
    "switchbot.Stop",
    "wiki.GetRefineItems", "wiki.IsBlackList", "wiki.GetCategorySize", "wiki.GetCategoryData", "wiki.GetBossSize",
    "wiki.GetBossData", "wiki.GetMonsterSize", "wiki.GetMonsterData", "wiki.GetCostumeSize", "wiki.GetCostumeData",
    "wiki.GetStoneSize", "wiki.GetStoneData", "wiki.GetChestSize", "wiki.GetChestData", "wiki.GetSpecialInfoSize",
    "wiki.GetSpecialInfoData", "wiki.GetMobInfoSize", "wiki.GetMobInfoData", "wiki.ReadData",
    "wiki.GetRefineMaxLevel", "wiki.GetItemDropFromChest", "wiki.GetItemDropFromMonster",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kFeatureCallCount = sizeof kFeatureCalls / sizeof kFeatureCalls[0];

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kFeatureDestroyers[] = {"acce.Clear", "acce.Remove", "switchbot.ClearSlot",
                                                     "cube_renewal.CubeRenewalClose",
                                                     "feature_fuzz.ReloadLocale"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kFeatureCalls, kFeatureDestroyers) {}
};

}  // namespace nerim::fuzz::feature_modules
