// The input language of wndmgr_fuzz, shared by the target and its seed maker: a sequence of script
// calls to the wndMgr module, each one byte naming the method (an index into kWndMgrCalls, modulo
// its size), one byte with the argument count (modulo 13), then the arguments in the tagged form
// of grp_fuzz (grp_calls.h). A handle argument names a window or image an earlier call answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "grp_calls.h"

namespace nerim::fuzz::wndmgr {

using grp::ETag;

// clang-format off
inline constexpr const char* kWndMgrCalls[] = {
    "SetMouseHandler", "SetScreenSize", "GetScreenWidth", "GetScreenHeight", "GetAspect", "GetMousePosition",
    "IsDragging", "OnceIgnoreMouseLeftButtonUpEvent", "AttachIcon", "DeattachIcon", "SetAttachingFlag",
    "Unlock", "ClearWheelTopWindow", "GetHyperlink", "SetOutlineFlag", "ShowOverInWindowName", "Over",
    "Register", "RegisterSlotWindow", "RegisterGridSlotWindow", "RegisterTextLine", "RegisterMarkBox",
    "RegisterImageBox", "RegisterExpandedImageBox", "RegisterAniImageBox", "RegisterButton",
    "RegisterRadioButton", "RegisterToggleButton", "RegisterDragButton", "RegisterBox", "RegisterBar",
    "RegisterLine", "RegisterBar3D", "RegisterNumberLine", "Destroy", "AddFlag", "IsRTL", "SetName", "GetName",
    "SetTop", "Show", "Hide", "IsShow", "SetParent", "SetPickAlways", "IsFocus", "SetFocus", "KillFocus",
    "Lock", "SetWindowSize", "SetWindowPosition", "GetWindowWidth", "GetWindowHeight", "GetWindowLocalPosition",
    "GetWindowGlobalPosition", "GetWindowRect", "SetWindowHorizontalAlign", "SetWindowVerticalAlign",
    "GetChildCount", "IsPickedWindow", "IsIn", "GetMouseLocalPosition", "SetLimitBias", "UpdateRect",
    "SetClippingMaskRect", "SetClippingMaskWindow", "SetWheelTopWindow", "SetInsideRender", "SetRenderingRect",
    "GetRenderBox", "EnableScissorRect", "DisableScissorRect", "IsScissorRectEnabled", "AppendSlot",
    "ArrangeSlot", "ClearSlot", "ClearAllSlot", "HasSlot", "SetSlot", "SetSlotCount", "SetSlotCountNew",
    "SetSlotCoolTime", "ActivateSlot", "DeactivateSlot", "EnableSlot", "DisableSlot", "ShowSlotBaseImage",
    "HideSlotBaseImage", "SelectSlot", "LockSlot", "UnlockSlot", "SetCantMouseEventSlot",
    "SetCanMouseEventSlot", "SetUnusableSlotOnTopWnd", "SetUsableSlotOnTopWnd", "SetSlotType", "SetSlotStyle",
    "SetUseMode", "SetUsableItem", "SetSlotBaseImage", "SetSlotLevelImage", "RefreshSlot", "ClearSelected",
    "GetSelectedSlotCount", "GetSlotCount", "GetSelectedSlotNumber", "IsSelectedSlot", "IsActivatedSlot",
    "GetSlotCoolTime", "SetCoverButton", "EnableCoverButton", "DisableCoverButton", "ShowSlotButton",
    "ShowRequirementSign", "HideRequirementSign", "IsDisableCoverButton", "SetAlwaysRenderCoverButton",
    "AppendSlotButton", "AppendRequirementSignImage", "HideAllSlotButton", "SetToggleSlot", "SetColor",
    "SetMax", "SetHorizontalAlign", "SetVerticalAlign", "SetSecret", "SetOutline", "SetFeather", "SetMultiLine",
    "SetText", "SetFontName", "SetFontColor", "SetLimitWidth", "GetText", "GetTextSize", "ShowCursor",
    "HideCursor", "IsShowCursor", "GetCursorPosition", "SetFixedRenderPos", "GetRenderPos", "SetNumber",
    "SetNumberHorizontalAlignCenter", "SetNumberHorizontalAlignRight", "SetPath", "LoadImage", "UnloadImage",
    "SetDiffuseColor", "GetWidth", "GetHeight", "SetScale", "SetOrigin", "SetRotation", "SetRenderingMode",
    "LoadImageCaptcha", "SetDelay", "AppendImage", "ResetFrame", "MarkBox_SetImageFilename", "MarkBox_SetIndex",
    "MarkBox_SetScale", "MarkBox_SetDiffuseColor", "MarkBox_SetImage", "MarkBox_Load", "SetUpVisual",
    "SetOverVisual", "SetDownVisual", "SetDisableVisual", "GetUpVisualFileName", "GetOverVisualFileName",
    "GetDownVisualFileName", "Flash", "Enable", "Disable", "Down", "SetUp", "IsDown", "SetRestrictMovementArea",
    // The mobile additions.
    "SetTouchNative", "SetTekDokunus", "SetSlotScale", "SetSlotUnitSize", "GetSlotUnitSize",
    "SetSlotBaseImageScale", "SetSlotRoundIcons", "SetWindowScale", "NerimSlotFrameFit", "NerimSlotFrame",
    "GetUIScale", "SetFilterMode",
    // The render-target window.
    "RegisterRenderTarget", "SetRenderTarget",
    // Not the module's: the row that arms the cycle collector for the next call (grp_calls.h).
    grp::kCollectorArm,
};
// clang-format on
inline constexpr size_t kWndMgrCallCount = sizeof kWndMgrCalls / sizeof kWndMgrCalls[0];

// What the killers of wndmgr_fuzz destroy windows with.
inline constexpr const char* kWndMgrDestroyers[] = {"wndMgr.Destroy"};

// Writes inputs for the seed maker: the call bytes here, the arguments through grp's writer.
class CallWriter {
 public:
  CallWriter& Call(const char* name, uint8_t argc) {
    Flush();
    for (size_t i = 0; i < kWndMgrCallCount; ++i)
      if (std::strcmp(kWndMgrCalls[i], name) == 0) bytes_.push_back(uint8_t(i));
    bytes_.push_back(argc);
    return *this;
  }
  CallWriter& Int(int32_t value) {
    args_.Int(value);
    return *this;
  }
  CallWriter& Float(float value) {
    args_.Float(value);
    return *this;
  }
  CallWriter& Bytes(const std::string& text, ETag tag = grp::kBytes) {
    args_.Bytes(text, tag);
    return *this;
  }
  CallWriter& Handle(uint8_t index) {
    args_.Handle(index);
    return *this;
  }
  CallWriter& Tag(ETag tag) {
    args_.Tag(tag);
    return *this;
  }
  CallWriter& Killer(uint8_t destroyer = 0, uint8_t handle = 0, int8_t value = 1) {
    args_.Killer(destroyer, handle, value);
    return *this;
  }
  // The collector armed for the next call: after `after` containers it destroys the call's windows
  // (the destroyer "wndMgr.Destroy"), or empties its lists and dicts (a null destroyer).
  CallWriter& ArmCollector(const char* destroyer, int32_t after) {
    if (destroyer && std::strcmp(destroyer, kWndMgrDestroyers[0]) != 0) std::abort();
    return Call(grp::kCollectorArm, 2).Int(destroyer ? 0 : 1).Int(after);
  }
  std::vector<uint8_t> bytes() {
    Flush();
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.insert(bytes_.end(), args_.bytes().begin(), args_.bytes().end());
    args_ = grp::CallWriter();
  }

  std::vector<uint8_t> bytes_;
  grp::CallWriter args_;
};

}  // namespace nerim::fuzz::wndmgr
