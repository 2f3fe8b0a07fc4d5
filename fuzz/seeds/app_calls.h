// The input language of app_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the app
// module's functions that neither run the game nor read or write files, the settings' interface
// handler, and the frame's calls into the handlers (rows "event.*": a mouse move takes two numbers).
// The handler tag makes a mouse or an interface handler (ScriptHandlers.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "grp_calls.h"

namespace nerim::fuzz::app {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kAppCalls[] = {
    "app.SetMouseHandler", "app.SetFPS", "app.SetFrameSkip", "app.GetUpdateFPS", "app.GetRenderFPS",
    "app.GetRenderTime", "app.GetUpdateTime", "app.GetLoad", "app.GetInfo", "app.GetFaceCount",
    "app.GetFaceSpeed", "app.GetAvailableTextureMemory", "app.GetTime", "app.GetGlobalTime",
    "app.GetGlobalTimeStamp", "app.SetCamera", "app.GetCamera", "app.GetCameraPitch", "app.GetCameraRotation",
    "app.RotateCamera", "app.PitchCamera", "app.ZoomCamera", "app.MovieRotateCamera", "app.MoviePitchCamera",
    "app.MovieZoomCamera", "app.MovieResetCamera", "app.EnableSpecialCameraMode", "app.SetDefaultCamera",
    "app.SetCameraMaxDistance", "app.SetCameraSpeed", "app.SetCameraSetting", "app.SetSightRange",
    "app.SetGlobalCenterPosition", "app.SetCenterPosition", "app.SetMinFog", "app.SetCursor", "app.GetCursor",
    "app.ShowCursor", "app.HideCursor", "app.IsShowCursor", "app.IsLiarCursorOn", "app.SetSoftwareCursor",
    "app.SetHardwareCursor", "app.GetCursorPosition", "app.IsPressed", "app.IsCanOpenRender",
    "app.IsWebPageMode", "app.ShowWebPage", "app.MoveWebPage", "app.HideWebPage", "app.testGetAccumulationTime",
    "app.testResetAccumulationTime", "app.EnablePerformanceTime", "app.GetLocaleServiceName",
    "app.GetLocaleName", "app.GetLocalePath", "app.GetDefaultCodePage", "app.SetSELMARA", "app.IsSELMARA",
    "app.SetReloadLocale", "app.GetReloadLocale", "app.GetTextLength", "app.GetTextWidth",
    "app.SetDefaultFontName", "app.EncryptText", "app.DecryptText", "app.SetHairColorEnable",
    "app.SetArmorSpecularEnable", "app.SetWeaponSpecularEnable", "app.SetSkillEffectUpgradeEnable",
    "app.SetTwoHandedWeaponAttSpeedDecreaseValue", "app.SetRideHorseEnable", "app.SetVisibleNotice",
    "app.IsVisibleNotice", "app.EnableTestServerFlag", "app.IsEnableTestServerFlag", "app.SetSpecularSpeed",
    "app.testSetSpecularColor", "app.SetGuildSymbolPath", "app.SetGuildMarkPath", "app.SetConnectData",
    "app.GetConnectData", "app.GetRandom", "app.GetRotatingDirection", "app.GetDegreeDifference",
    "app.IsDevStage", "app.IsTestStage", "app.IsLiveStage", "app.SetTextTailLivingTime",
    "app.StartChampionLeagueQueue", "app.ResetChampionLeagueTime", "app.GetChampionLeagueQueue",
    "app.SetMultiFarmExeIcon",
    "systemSetting.SetInterfaceHandler", "systemSetting.DestroyInterfaceHandler",
    // Not the modules': the row that arms the cycle collector for the next row, and an answer of a
    // rewritten format (ScriptHandlers.h).
    kCollectorArm, "fuzzhandlers.Rewritten",
    // The frame's calls into the handlers, armed as the calls are.
    "event.MouseMove", "event.MouseUpdate", "event.MouseRender", "event.SaveInterfaceStatus",
};
// clang-format on
inline constexpr size_t kAppCallCount = sizeof kAppCalls / sizeof kAppCalls[0];
// The rows from this one on are the events.
inline constexpr size_t kFirstEvent = [] {
  size_t i = 0;
  while (i < kAppCallCount && std::string_view(kAppCalls[i]) != "event.MouseMove") ++i;
  return i;
}();

// The app module's functions left out, each for a reason: they run the game's loop or a frame of
// it, end or pause the process, make the window again, read or write files (other targets read the
// camera, locale and locale-address files), set the processor's floating-point control, play the
// logo's video or open the audio devices of voice chat.
inline constexpr const char* kAppLeftOut[] = {
    "Create", "Loop", "Process", "UpdateGame", "RenderGame", "Exit", "Abort", "Sleep", "SavePicture",
    "SaveCameraSetting", "LoadCameraSetting", "ForceSetLocale", "LoadLocaleAddr", "LoadLocaleData",
    "ReloadLocaConfig", "IsExistFile", "IsFileExist", "GetFileList", "GetImageInfo", "RunPythonFile",
    "OpenTextFile", "CloseTextFile", "GetTextFileLineCount", "GetTextFileLine", "AtomicWriteFile",
    "SetControlFP", "OnLogoOpen", "OnLogoUpdate", "OnLogoRender", "OnLogoClose", "VoiceChatSetDisabled",
    "VoiceChatStartTalking", "VoiceChatStopTalking", "VoiceChatSetChatType", "VoiceChatSetVolumeForSpeaker",
    "VoiceChatSetRecorderState", "VoiceChatSetVolume",
};

// What the killers and the armed collector destroy with: the handlers the script keeps, the mouse
// and interface handlers, and an answer of a rewritten format made meanwhile (ScriptHandlers.h).
inline constexpr const char* kAppDestroyers[] = {"fuzzhandlers.DropKept", "fuzzhandlers.DropHandler",
                                                 "fuzzhandlers.Rewritten"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kAppCalls, kAppDestroyers) {}
};

}  // namespace nerim::fuzz::app
