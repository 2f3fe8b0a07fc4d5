// The input language of minimap_module_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// 29 methods of the miniMap module, in its table's order.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::minimap {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kMiniMapCalls[] = {
    "miniMap.SetScale", "miniMap.ScaleUp", "miniMap.ScaleDown", "miniMap.SetMiniMapSize",
    "miniMap.SetCenterPosition", "miniMap.Destroy", "miniMap.Create", "miniMap.Update", "miniMap.Render",
    "miniMap.Show", "miniMap.Hide", "miniMap.isShow", "miniMap.GetInfo", "miniMap.LoadAtlas",
    "miniMap.UpdateAtlas", "miniMap.RenderAtlas", "miniMap.ShowAtlas", "miniMap.HideAtlas",
    "miniMap.isShowAtlas", "miniMap.IsAtlas", "miniMap.GetAtlasInfo", "miniMap.GetAtlasSize",
    "miniMap.AddWayPoint", "miniMap.RemoveWayPoint", "miniMap.RegisterAtlasWindow",
    "miniMap.UnregisterAtlasWindow", "miniMap.GetGuildAreaID", "miniMap.SetAutoHuntRangeStatus",
    "miniMap.SetAutoHuntRange",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kMiniMapCallCount = sizeof kMiniMapCalls / sizeof kMiniMapCalls[0];
static_assert(kMiniMapCallCount == 29 + 1);

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kMiniMapDestroyers[] = {"miniMap.RemoveWayPoint", "miniMap.Destroy",
                                                     "miniMap.UnregisterAtlasWindow"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kMiniMapCalls, kMiniMapDestroyers) {}
};

}  // namespace nerim::fuzz::minimap
