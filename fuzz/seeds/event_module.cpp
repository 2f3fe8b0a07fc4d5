// Script call sequences for event_module_fuzz: a dialogue registered, given a window, typed and
// answered; windows held counted let go by a clear, a new window and Destroy; numbers that clear the
// set or destroy the engine while they convert; cinematic paths; left-time formats with a confirm
// wait; font colours of every form; slots out of range; the quest module's positions in and out of
// the list.
// And the sets, the engine and the quest list destroyed by the cycle collector inside the answers.
#include "FuzzSeeds.h"
#include "event_calls.h"

// Each seed is a list of calls written as bytes, with the count in Call equal to the arguments
// chained after it. A dialogue is registered first, and later calls name it by its index, here
// mostly 0, so registration has to come before the window, the updates and the answers. Tuple tags
// are counted across the whole input, so adding or removing one swaps the kind of every window
// after it. The last seeds come from grp::Collected, which takes a destroyer, a preparing function
// and the call to be interrupted.
NERIM_FUZZ_SEEDS(event_module_fuzz) {
  using nerim::fuzz::event_module::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("dialogue", CallWriter()
                            .Call("event.RegisterEventSetFromString", 1)
                                .Bytes("Hi[ENTER][COLOR r;1|g;0|b;0]x[/COLOR][NEXT][WAIT][QUESTION 1;a|2;b][DONE]")
                            .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                            .Call("event.SetEventSetWidth", 2).Int(0).Int(300)
                            .Call("event.UpdateEventSet", 3).Int(0).Int(10).Int(-20)
                            .Call("event.RenderEventSet", 1).Int(0)
                            .Call("event.AllProcessEventSet", 1).Int(0)
                            .Call("event.Skip", 1).Int(0)
                            .Call("event.AllProcessEventSet", 1).Int(0)
                            .Call("event.SelectAnswer", 2).Int(0).Int(1)
                            .Call("event.GetLineCount", 1).Int(0)
                            .Call("event.ClearEventSet", 1).Int(0)
                            .bytes());
  // The tuple tags alternate: a window held counted (its __del__ destroys the engine), then the
  // clearing window. Killer destroyers: 0 clears a set, 1 destroys the engine.
  seeds.Add("kept windows", CallWriter()
                                .Call("event.RegisterEventSetFromString", 1).Bytes("a[DONE]b")
                                .Call("event.RegisterEventSetFromString", 1).Bytes("c[NEXT]")
                                .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                                .Call("event.AllProcessEventSet", 1).Int(0)
                                .Call("event.ClearEventSet", 1).Int(0)
                                .Call("event.RegisterEventSetFromString", 1).Bytes("d[DONE]")
                                .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                                .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                                .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                                .Call("event.RegisterEventSetFromString", 1).Bytes("e[CONFIRM_WAIT timeout;5]")
                                .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                                .Call("event.Destroy", 0)
                                .bytes());
  // Killer(n) picks entry n of kEventDestroyers, so reordering that list changes what this seed
  // does. Each killer stands after the index 0, so the call has already named a set when that set
  // or the engine goes away. A new dialogue is registered after every killer to give the next call
  // something to work on. The killer is the last argument in two calls and has others behind it in
  // the other two.
  seeds.Add("killers", CallWriter()
                           .Call("event.RegisterEventSetFromString", 1).Bytes("ab[ENTER]cd[WAIT]ef")
                           .Call("event.SetRestrictedCount", 2).Int(0).Killer(0)
                           .Call("event.RegisterEventSetFromString", 1).Bytes("gh[NEXT]")
                           .Call("event.UpdateEventSet", 3).Int(0).Killer(0).Int(0)
                           .Call("event.RegisterEventSetFromString", 1).Bytes("ij")
                           .Call("event.SetFontColor", 4).Int(0).Float(1.0f).Killer(1).Float(0.0f)
                           .Call("event.RegisterEventSetFromString", 1).Bytes("kl")
                           .Call("event.InsertTextInline", 3).Int(0).Bytes("x").Killer(1)
                           .bytes());
  // In printf terms the first format is an integer of width 5 and a percent sign, while %s and %n
  // both expect a pointer where the time left is a number. The timeout 2147483647 is the largest
  // signed 32-bit value, so adding to it or scaling it in that type would overflow. Of the two
  // tuple tags the first gives the event handler a window held counted, and the second gives the
  // interface the clearing window.
  seeds.Add("confirm", CallWriter()
                           .Call("event.SetLeftTimeString", 1).Bytes("%5i%%")
                           .Call("event.SetLeftTimeString", 1).Bytes("%s%n")
                           .Call("event.RegisterEventSetFromString", 1)
                               .Bytes("[CONFIRM_WAIT timeout;2147483647][END_CONFIRM_WAIT]")
                           .Call("event.SetEventHandler", 2).Int(0).Tag(grp::kTuple)
                           .Call("event.SetInterfaceWindow", 1).Tag(grp::kTuple)
                           .Call("event.AllProcessEventSet", 1).Int(0)
                           .Call("event.UpdateEventSet", 3).Int(0).Int(0).Int(0)
                           .bytes());
  // One cinematic path climbs with "..", the other is absolute. The letter after the first command
  // leaves text to process once the command is done. The last two calls go through
  // RegisterEventSet, which takes a file name, and the very last passes None in its place.
  seeds.Add("cinema", CallWriter()
                          .Call("event.RegisterEventSetFromString", 1).Bytes("[RUN_CINEMA value;../x]y")
                          .Call("event.RegisterEventSetFromString", 1).Bytes("[RUN_CINEMA value;/etc/passwd]")
                          .Call("event.RegisterEventSet", 1).Bytes("missing.txt")
                          .Call("event.RegisterEventSet", 1).Tag(grp::kNone)
                          .bytes());
  // SetFontColor comes with three, one and two values after the index, and with components far
  // outside 0 to 1. The text has a raw line feed where other seeds use [ENTER]. Position 40 lies
  // well past the three characters of the text, and the indices 2147483647 and -5 name no set. The
  // last call asks for index 0 after Destroy, when the set registered above is gone.
  seeds.Add("colours and slots", CallWriter()
                                     .Call("event.RegisterEventSetFromString", 1).Bytes("a\nb")
                                     .Call("event.SetFontColor", 4).Int(0).Float(1e30f).Float(-1.0f).Tag(grp::kHuge)
                                     .Call("event.SetFontColor", 2).Int(0).Int(-1)
                                     .Call("event.SetFontColor", 3).Int(0).Float(0.5f).Float(0.5f)
                                     .Call("event.SetVisibleStartLine", 2).Int(0).Int(-1)
                                     .Call("event.InsertTextInline", 3).Int(0).Bytes("x", grp::kUnicode).Int(40)
                                     .Call("event.GetLineHeight", 1).Int(2147483647)
                                     .Call("event.SetRestrictedCount", 2).Int(-5).Int(0)
                                     .Call("event.Destroy", 0)
                                     .Call("event.GetTotalLineCount", 1).Int(0)
                                     .bytes());
  // The call table has no call that adds a quest, so Clear stays last: placed earlier, it would
  // leave the lookups an empty list. The positions cover 0, 1, -1 and a huge number.
  seeds.Add("quests", CallWriter()
                          .Call("quest.GetQuestCount", 0)
                          .Call("quest.GetQuestData", 1).Int(0)
                          .Call("quest.GetQuestData", 1).Int(1)
                          .Call("quest.GetQuestLastTime", 1).Int(0)
                          .Call("quest.GetQuestIndex", 1).Int(-1)
                          .Call("quest.GetQuestData", 1).Tag(grp::kHuge)
                          .Call("quest.Clear", 0)
                          .bytes());
  // clang-format on
  // The sets, the engine and the quest list destroyed by a finalizer while the answers are made.
  const auto set = [](auto& w) {
    // Shared by the next two seeds, which both need a live set at index 0. The parameter is auto&
    // because grp::Collected supplies the writer.
    w.Call("event.RegisterEventSetFromString", 1).Bytes("ab[ENTER]cd[WAIT]ef");
  };
  // AddEach takes the whole group of inputs that grp::Collected makes, all under one name. The
  // destroyer is given by its method name here, not by its position as with Killer.
  seeds.AddEach("collector clears the set",
                grp::Collected<CallWriter>(4, "event.ClearEventSet", set, [](auto& w) {
                  // The set this call asks about is the one being cleared, so its position has to
                  // be read without relying on the set outliving the answer.
                  w.Call("event.GetEventSetLocalYPosition", 1).Int(0);
                }));
  // Here the whole engine goes, not just one set, so whatever GetLineCount reaches through the
  // engine goes with it.
  seeds.AddEach("collector destroys the engine",
                grp::Collected<CallWriter>(4, "event.Destroy", set,
                                           [](auto& w) { w.Call("event.GetLineCount", 1).Int(0); }));
  // The preparing function is empty because no call in the table can add a quest.
  seeds.AddEach("collector clears the quests",
                grp::Collected<CallWriter>(
                    4, "quest.Clear", [](auto&) {}, [](auto& w) { w.Call("quest.GetQuestData", 1).Int(0); }));
  // The same destroyer as above, during the other quest answer: GetQuestLastTime builds its result
  // separately from GetQuestData, so each needs its own seed.
  seeds.AddEach(
      "collector clears the quests of a clock",
      grp::Collected<CallWriter>(
          4, "quest.Clear", [](auto&) {}, [](auto& w) { w.Call("quest.GetQuestLastTime", 1).Int(0); }));
}
