// The input language of ime_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the ime
// module's 33 methods and one more row: a typed character, its first argument's low byte as a
// character message to the text input (the window procedure's way).
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::ime {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kImeCalls[] = {
    "ime.Enable", "ime.Disable", "ime.EnableCaptureInput", "ime.DisableCaptureInput", "ime.SetMax",
    "ime.SetUserMax", "ime.SetText", "ime.GetText", "ime.GetCodePage", "ime.GetCandidateCount",
    "ime.GetCandidate", "ime.GetCandidateSelection", "ime.GetReading", "ime.GetReadingError", "ime.EnableIME",
    "ime.DisableIME", "ime.GetInputMode", "ime.SetInputMode", "ime.SetNumberMode", "ime.SetStringMode",
    "ime.AddExceptKey", "ime.ClearExceptKey", "ime.MoveLeft", "ime.MoveRight", "ime.MoveHome", "ime.MoveEnd",
    "ime.SetCursorPosition", "ime.Delete", "ime.PasteString", "ime.PasteBackspace", "ime.PasteReturn",
    "ime.PasteTextFromClipBoard", "ime.EnablePaste", kCollectorArm, "typed.Character",
};
// clang-format on
inline constexpr size_t kImeCallCount = sizeof kImeCalls / sizeof kImeCalls[0];

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kImeDestroyers[] = {"ime.Delete", "ime.SetText", "ime.ClearExceptKey"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kImeCalls, kImeDestroyers) {}
};

}  // namespace nerim::fuzz::ime
