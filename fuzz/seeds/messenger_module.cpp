// Script call sequences for messenger_module_fuzz: the friend list and the guild members changed
// by the connection's rows, handlers set and dropped in turn while the members are replayed and the
// lists emptied; arguments of wrong types, counts and sizes.
// And the lists destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "messenger_calls.h"

// Builds the starting inputs for fuzzing the messenger's script calls. Each CallWriter chain is
// one input: Call names a row of kMessengerCalls and an argument count, and that many tagged
// arguments must follow before the next Call. Order matters, since later calls work on the
// friends, members and handler that earlier rows left behind. Three inputs are written out by
// hand; the last two groups come from grp::Collected, which is given a destroying call, a lambda
// that fills the lists and a lambda that asks for an answer.
NERIM_FUZZ_SEEDS(messenger_module_fuzz) {
  using nerim::fuzz::messenger::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("lists", CallWriter()
                         .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                         .Call("net.OnFriendLogin", 1).Bytes("Elif")
                         .Call("net.OnFriendLogout", 1).Bytes("Baran")
                         .Call("net.AppendGuildMember", 1).Bytes("Cem")
                         .Call("net.LoginGuildMember", 1).Bytes("Ayla")
                         .Call("messenger.RefreshGuildMember", 0)
                         .Call("messenger.IsFriendByName", 1).Bytes("Baran")
                         .Call("messenger.RemoveFriend", 1).Bytes("Nobody")
                         .Call("net.RemoveGuildMember", 1).Bytes("Cem")
                         .Call("net.RemoveAllGuildMember", 0)
                         .Call("messenger.Destroy", 0)
                         .bytes());
  // Ayla and Zeki change before a handler is set, and the second handler replaces the first with
  // no call between them. Refreshes run under the second, third and fifth handlers, while the
  // fourth and sixth each get just one login. The last call passes None in a handler's place.
  seeds.Add("handlers in turn", CallWriter()
                                    .Call("net.LoginGuildMember", 1).Bytes("Ayla")
                                    .Call("net.LogoutGuildMember", 1).Bytes("Zeki")
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                                    .Call("messenger.RefreshGuildMember", 0)
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                                    .Call("messenger.RefreshGuildMember", 0)
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                                    .Call("net.LoginGuildMember", 1).Bytes("Ayla")
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                                    .Call("net.LogoutGuildMember", 1).Bytes("Ayla")
                                    .Call("messenger.RefreshGuildMember", 0)
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kTuple)
                                    .Call("net.OnFriendLogin", 1).Bytes("Elif")
                                    .Call("messenger.SetMessengerHandler", 1).Tag(grp::kNone)
                                    .bytes());
  // The name of three NUL bytes is built with a count, because a plain literal would end at its
  // first NUL.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("messenger.RemoveFriend", 1).Bytes("u", grp::kUnicode)
                                 .Call("messenger.IsFriendByName", 0)
                                 .Call("messenger.SetMessengerHandler", 0)
                                 .Call("messenger.SetMessengerHandler", 1).Tag(grp::kHuge)
                                 .Call("net.OnFriendLogin", 1).Bytes(std::string(3, '\0'))
                                 .Call("messenger.Destroy", 2).Int(1).Int(2)
                                 .bytes());
  // clang-format on
  // The lists destroyed by a finalizer while the answers are made.
  const auto lists = [](auto& w) {
    // One friend and one guild member go in before the handler, so both lists have an entry by the
    // time the answer is asked for.
    w.Call("net.OnFriendLogin", 1)
        .Bytes("Elif")
        .Call("net.AppendGuildMember", 1)
        .Bytes("Cem")
        .Call("messenger.SetMessengerHandler", 1)
        .Tag(grp::kTuple);
  };
  // The refresh is the answer here because it replays the members, so the destroyed list is the
  // one being walked.
  seeds.AddEach("collector destroys the lists",
                grp::Collected<CallWriter>(4, "messenger.Destroy", lists,
                                           [](auto& w) { w.Call("messenger.RefreshGuildMember", 0); }));
  // The question names Elif, the friend the setup logged in, so the lookup concerns an entry that
  // was really added.
  seeds.AddEach("collector removes the friend",
                grp::Collected<CallWriter>(4, "messenger.RemoveFriend", lists, [](auto& w) {
                  w.Call("messenger.IsFriendByName", 1).Bytes("Elif");
                }));
}
