// The input language of chat_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the chat
// module's 33 methods and the wndMgr rows that make and destroy the windows a whisper's partner is
// set on. The handle tags name windows the input registered before.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::chat {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kChatCalls[] = {
    "chat.SetChatColor", "chat.Clear", "chat.Close", "chat.CreateChatSet", "chat.Update", "chat.Render",
    "chat.SetBoardState", "chat.SetPosition", "chat.SetHeight", "chat.SetStep", "chat.ToggleChatMode",
    "chat.EnableChatMode", "chat.DisableChatMode", "chat.SetEndPos", "chat.GetLineCount",
    "chat.GetVisibleLineCount", "chat.GetLineStep", "chat.AppendChat", "chat.AppendChatWithDelay",
    "chat.ArrangeShowingChat", "chat.IgnoreCharacter", "chat.IsIgnoreCharacter", "chat.CreateWhisper",
    "chat.AppendWhisper", "chat.RenderWhisper", "chat.SetWhisperBoxSize", "chat.SetWhisperPosition",
    "chat.ClearWhisper", "chat.InitWhisper", "chat.SeenWhisper", "chat.GetLinkFromHyperlink",
    "chat.GetCountry", "chat.GetEmpire", "wndMgr.Register", "wndMgr.Destroy",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kChatCallCount = sizeof kChatCalls / sizeof kChatCalls[0];

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kChatDestroyers[] = {"chat.Close", "chat.Clear", "chat.ClearWhisper",
                                                  "wndMgr.Destroy"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kChatCalls, kChatDestroyers) {}
};

}  // namespace nerim::fuzz::chat
