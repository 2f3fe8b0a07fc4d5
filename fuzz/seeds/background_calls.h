// The input language of background_module_fuzz, shared by the target and its seed maker: the
// language of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments)
// over the 50 methods of the background module, in its table's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grp_calls.h"

namespace nerim::fuzz::background {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kBackgroundCalls[] = {
    "background.IsSoftwareTiling", "background.EnableSoftwareTiling", "background.EnableSnow",
    "background.GlobalPositionToLocalPosition", "background.GlobalPositionToMapInfo",
    "background.GetRenderShadowTime", "background.LoadMap", "background.Destroy",
    "background.RegisterEnvironmentData", "background.SetEnvironmentData", "background.GetCurrentMapName",
    "background.GetPickingPoint", "background.BeginEnvironment", "background.EndEnvironment",
    "background.SetCharacterDirLight", "background.SetBackgroundDirLight", "background.Initialize",
    "background.Update", "background.Render", "background.RenderPCBlocker", "background.RenderCollision",
    "background.RenderSky", "background.RenderCloud", "background.RenderWater", "background.RenderEffect",
    "background.RenderBeforeLensFlare", "background.RenderAfterLensFlare",
    "background.RenderCharacterShadowToTexture", "background.RenderDungeon", "background.GetHeight",
    "background.SetShadowTargetLevel", "background.SetShadowQualityLevel", "background.SetVisiblePart",
    "background.GetShadowMapColor", "background.SetSplatLimit", "background.GetRenderedSplatNum",
    "background.GetRenderedGraphicThingInstanceNum", "background.SelectViewDistanceNum",
    "background.SetViewDistanceSet", "background.GetFarClip", "background.GetDistanceSetInfo",
    "background.SetBGLoading", "background.SetRenderSort", "background.SetTransparentTree",
    "background.SetXMasTree", "background.RegisterDungeonMapName", "background.VisibleGuildArea",
    "background.DisableGuildArea", "background.SetEnvironmentFog", "background.WarpTest",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kBackgroundCallCount = sizeof kBackgroundCalls / sizeof kBackgroundCalls[0];
static_assert(kBackgroundCallCount == 50 + 1);

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kBackgroundDestroyers[] = {"background.Destroy"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kBackgroundCalls, kBackgroundDestroyers) {}
};

}  // namespace nerim::fuzz::background
