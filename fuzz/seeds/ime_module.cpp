// Script call sequences for ime_module_fuzz: typing, pasting and editing with the cursor moved over
// colour tags; limits, modes and refused keys; Return and Tab typed and pasted; the answers of a
// device without an input method; arguments of wrong types, counts and sizes.
// And the text changed by the cycle collector inside the answers.
#include <string>

#include "FuzzSeeds.h"
#include "ime_calls.h"

// Builds five groups of inputs for the text field: three hand-written chains and two sets made by
// grp::Collected. In a chain, Call names a row of kImeCalls and an argument count, the Int, Bytes
// or Tag after it supplies the arguments, and bytes() closes the sequence. The calls of a chain
// act on the text, cursor and limits left by the calls before them, so their order is part of the
// seed. The collected sets pass two steps instead, one that fills the text and one that asks for
// it.
NERIM_FUZZ_SEEDS(ime_module_fuzz) {
  using nerim::fuzz::ime::CallWriter;
  namespace grp = nerim::fuzz::grp;

  // clang-format off
  seeds.Add("typing", CallWriter()
                          .Call("ime.SetMax", 1).Int(64)
                          .Call("typed.Character", 1).Int('a')
                          .Call("typed.Character", 1).Int('|')
                          .Call("typed.Character", 1).Int(8)
                          .Call("ime.PasteString", 1).Bytes("|cFFFF0000red|r")
                          .Call("ime.MoveLeft", 0)
                          .Call("ime.MoveLeft", 0)
                          .Call("ime.Delete", 0)
                          .Call("ime.MoveHome", 0)
                          .Call("ime.MoveRight", 0)
                          .Call("ime.SetCursorPosition", 1).Int(99)
                          .Call("ime.PasteBackspace", 0)
                          .Call("typed.Character", 1).Int(9)
                          .Call("ime.PasteReturn", 0)
                          .Call("typed.Character", 1).Int(27)
                          .Call("ime.GetText", 1).Int(1)
                          .bytes());
  // The limits come first so that everything after them meets them. The text set later is 16 bytes
  // long but only "abcd" without its tags, so it exceeds both 5 and 3 in bytes, and 3 even without
  // the tags. Cursor position 2 falls between "b" and the opening colour tag, which puts the
  // Delete beside a tag. The key 'x' is typed once in number mode and once in string mode after
  // being refused.
  seeds.Add("limits and modes", CallWriter()
                                    .Call("ime.SetMax", 1).Int(5)
                                    .Call("ime.SetUserMax", 1).Int(3)
                                    .Call("ime.EnablePaste", 1).Int(1)
                                    .Call("ime.PasteTextFromClipBoard", 0)
                                    .Call("ime.SetNumberMode", 0)
                                    .Call("typed.Character", 1).Int('7')
                                    .Call("typed.Character", 1).Int('x')
                                    .Call("ime.SetStringMode", 0)
                                    .Call("ime.AddExceptKey", 1).Int('x')
                                    .Call("typed.Character", 1).Int('x')
                                    .Call("ime.ClearExceptKey", 0)
                                    .Call("ime.SetText", 1).Bytes("ab|cFFFFFFFFc|rd")
                                    .Call("ime.SetCursorPosition", 1).Int(2)
                                    .Call("ime.Delete", 0)
                                    .Call("ime.GetCandidate", 1).Int(0)
                                    .Call("ime.GetCandidate", 1).Int(10)
                                    .Call("ime.GetReading", 0)
                                    .Call("ime.DisableCaptureInput", 0)
                                    .Call("typed.Character", 1).Int(13)
                                    .bytes());
  // The position -2147483647 is one above the lowest 32-bit integer. PasteString gets two
  // arguments and EnablePaste none, where the seeds above give each of them one.
  seeds.Add("bad arguments", CallWriter()
                                 .Call("ime.SetMax", 1).Tag(grp::kHuge)
                                 .Call("ime.SetText", 1).Bytes("wide", grp::kUnicode)
                                 .Call("ime.GetText", 1).Tag(grp::kNone)
                                 .Call("ime.SetCursorPosition", 1).Int(-2147483647)
                                 .Call("ime.AddExceptKey", 1).Tag(grp::kFloat).Tag(grp::ETag(0xFF))
                                 .Call("ime.PasteString", 2).Bytes("").Tag(grp::kTuple)
                                 .Call("ime.EnablePaste", 0)
                                 .bytes());
  // clang-format on
  // The text changed by a finalizer while the answers are made.
  const auto text = [](auto& w) { w.Call("ime.SetText", 1).Bytes(std::string(100, 't')); };
  // The lambdas take auto& because grp::Collected runs them on a writer of its template type. The
  // setup stores 100 characters, so there is text to delete when GetText is asked. The destroyer's
  // name is one of kImeDestroyers.
  seeds.AddEach(
      "collector deletes in the text",
      grp::Collected<CallWriter>(4, "ime.Delete", text, [](auto& w) { w.Call("ime.GetText", 1).Int(1); }));
  // Here the setup and the destroyer are the same method, and GetText gets a string where the set
  // above passes an integer.
  seeds.AddEach("collector replaces the text",
                grp::Collected<CallWriter>(4, "ime.SetText", text,
                                           [](auto& w) { w.Call("ime.GetText", 1).Bytes("x"); }));
}
