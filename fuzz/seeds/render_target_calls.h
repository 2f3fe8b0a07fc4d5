// The input language of render_target_module_fuzz, shared by the target and its seed maker: the
// language of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments)
// over the renderTarget module and the wndMgr rows that make and bind render-target windows. The
// handle tags name windows the input registered before.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::render_targets {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kRenderTargetCalls[] = {
    "renderTarget.SelectModel", "renderTarget.SetVisibility", "renderTarget.SetBackground",
    "renderTarget.SetArmor", "renderTarget.SetWeapon", "renderTarget.SetHair", "renderTarget.SetRotation",
    "renderTarget.SetAcce", "renderTarget.SetMount", "renderTarget.ResetModel", "renderTarget.Destroy",
    "renderTarget.Remove", "renderTarget.SetModelV3Eye", "renderTarget.SetModelV3Target",
    "renderTarget.GetFreeIndex", "renderTarget.SetModelRender", "renderTarget.AddAffect",
    "renderTarget.RemoveAffect", "renderTarget.ClearAffect", "renderTarget.IsShow", "renderTarget.Zoom",
    "renderTarget.SetScale", "renderTarget.RotateEyeAroundTarget", "renderTarget.SetMotionIndex",
    "wndMgr.RegisterRenderTarget", "wndMgr.SetRenderTarget", "wndMgr.SetWindowSize",
    "wndMgr.SetWindowPosition", "wndMgr.Show", "wndMgr.Destroy",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kRenderTargetCallCount = sizeof kRenderTargetCalls / sizeof kRenderTargetCalls[0];

// What the killers and the armed collector of render_target_module_fuzz destroy previews with: the
// one of an index, or all.
inline constexpr const char* kRenderTargetDestroyers[] = {"renderTarget.Remove", "renderTarget.Destroy"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kRenderTargetCalls, kRenderTargetDestroyers) {}
};

}  // namespace nerim::fuzz::render_targets
