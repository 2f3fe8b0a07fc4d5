// The input language of messenger_module_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// messenger module's 5 methods and the eight changes the game connection makes (rows "net.*": their
// first argument's bytes, if a byte string, are the name). The tuple tag stands for a handler, of
// the kinds the target cycles through.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::messenger {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kMessengerCalls[] = {
    "messenger.RemoveFriend", "messenger.IsFriendByName", "messenger.Destroy", "messenger.RefreshGuildMember",
    "messenger.SetMessengerHandler", kCollectorArm,
    "net.OnFriendLogin", "net.OnFriendLogout", "net.RemoveFriend", "net.AppendGuildMember",
    "net.LoginGuildMember", "net.LogoutGuildMember", "net.RemoveGuildMember", "net.RemoveAllGuildMember",
};
// clang-format on
inline constexpr size_t kMessengerCallCount = sizeof kMessengerCalls / sizeof kMessengerCalls[0];
// The rows before this one are the module's.
inline constexpr size_t kFirstChange = 6;

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kMessengerDestroyers[] = {"messenger.RemoveFriend", "messenger.Destroy"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kMessengerCalls, kMessengerDestroyers) {}
};

}  // namespace nerim::fuzz::messenger
