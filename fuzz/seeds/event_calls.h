// The input language of event_module_fuzz, shared by the target and its seed maker: the language of
// grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the event
// and quest modules. The tuple tag stands for a dialogue window: the odd ones of an input (the first,
// the third...) are new windows of a class with __slots__ (held counted) whose __del__ destroys the
// engine, the even ones a window that clears sets from its callbacks.
#pragma once

#include <cstddef>

#include "grp_calls.h"

namespace nerim::fuzz::event_module {

using grp::kCollectorArm;

// clang-format off
inline constexpr const char* kEventCalls[] = {
    "event.RegisterEventSet", "event.RegisterEventSetFromString", "event.ClearEventSet", "event.SetRestrictedCount",
    "event.GetEventSetLocalYPosition", "event.AddEventSetLocalYPosition", "event.InsertText",
    "event.InsertTextInline", "event.UpdateEventSet", "event.RenderEventSet", "event.SetEventSetWidth",
    "event.Skip", "event.IsWait", "event.EndEventProcess", "event.SelectAnswer", "event.GetLineCount",
    "event.SetVisibleStartLine", "event.GetVisibleStartLine", "event.SetEventHandler", "event.SetInterfaceWindow",
    "event.SetLeftTimeString", "event.QuestButtonClick", "event.Destroy", "event.SetVisibleLineCount",
    "event.GetLineHeight", "event.SetYPosition", "event.GetProcessedLineCount", "event.AllProcessEventSet",
    "event.GetTotalLineCount", "event.SetFontColor",
    "quest.GetQuestCount", "quest.GetQuestData", "quest.GetQuestIndex", "quest.GetQuestLastTime", "quest.Clear",
    kCollectorArm,
};
// clang-format on
inline constexpr size_t kEventCallCount = sizeof kEventCalls / sizeof kEventCalls[0];

// What the killers and the armed collector of event_module_fuzz call inside a call: a set cleared
// by the index the call gave, the whole engine, the quest list.
inline constexpr const char* kEventDestroyers[] = {"event.ClearEventSet", "event.Destroy", "quest.Clear"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kEventCalls, kEventDestroyers) {}
};

}  // namespace nerim::fuzz::event_module
