// The input language of wndmgr_fuzz, shared by the target and its seed maker: a sequence of script
// calls to the wndMgr module and of the window manager's events, each one byte naming the method
// (an index into kWndMgrCalls, modulo its size), one byte with the argument count (modulo 13), then
// the arguments in the tagged form of grp_fuzz (grp_calls.h). A handle argument names a window or
// image an earlier call answered; the handler tag makes a window's object or a mouse handler
// (ScriptHandlers.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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
    // Not the module's: the row that arms the cycle collector for the next call (grp_calls.h), and
    // an answer of a rewritten format (ScriptHandlers.h).
    grp::kCollectorArm, "fuzzhandlers.Rewritten",
    // Nor these: the window manager's events, as the application hands them on (the arguments are
    // read as numbers where the event takes them, 0 when missing; a handle names the window to
    // focus). The collector is armed for them as for a call.
    "event.Update", "event.Render", "event.KeyDown", "event.KeyUp", "event.MouseMove",
    "event.MouseLeftButtonDown", "event.MouseLeftButtonUp", "event.MouseLeftButtonDoubleClick",
    "event.MouseRightButtonDown", "event.MouseRightButtonUp", "event.MouseMiddleButtonDown",
    "event.MouseWheel", "event.PressEscapeKey", "event.IMEKeyDown", "event.Focus", "event.DeattachIcon",
};
// clang-format on
inline constexpr size_t kWndMgrCallCount = sizeof kWndMgrCalls / sizeof kWndMgrCalls[0];
// The rows from this one on are the events.
inline constexpr size_t kFirstEvent = [] {
  size_t i = 0;
  while (i < kWndMgrCallCount && std::string_view(kWndMgrCalls[i]) != "event.Update") ++i;
  return i;
}();

// What the killers and the armed collector of wndmgr_fuzz destroy with: windows, the handlers the
// script keeps, the mouse handler (ScriptHandlers.h), and an answer of a rewritten format made
// meanwhile.
inline constexpr const char* kWndMgrDestroyers[] = {"wndMgr.Destroy", "fuzzhandlers.DropKept",
                                                    "fuzzhandlers.DropHandler", "fuzzhandlers.Rewritten"};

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
  CallWriter& Handler(uint8_t kind) {
    args_.Handler(kind);
    return *this;
  }
  // The collector armed for the next call or event: after `after` containers it runs the destroyer
  // named (one of kWndMgrDestroyers), or empties the call's lists and dicts (a null destroyer).
  CallWriter& ArmCollector(const char* destroyer, int32_t after) {
    const size_t count = sizeof kWndMgrDestroyers / sizeof kWndMgrDestroyers[0];
    size_t action = count;
    for (size_t i = 0; destroyer && i < count; ++i)
      if (std::strcmp(destroyer, kWndMgrDestroyers[i]) == 0) action = i;
    if (destroyer && action == count) std::abort();
    return Call(grp::kCollectorArm, 2).Int(int32_t(action)).Int(after);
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
