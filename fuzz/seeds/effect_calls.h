// The input language of effect_module_fuzz, shared by the target and its seed maker: the language
// of grp_fuzz (seeds/grp_calls.h: a call byte, an argument count byte, tagged arguments) over the
// methods of the effect module. The handle tags name the effect indices earlier calls answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grp_calls.h"

namespace nerim::fuzz::effect {

using grp::kCollectorArm;

inline constexpr const char* kEffectCalls[] = {
    "effect.RegisterEffect",         "effect.CreateEffect", "effect.DeleteEffect", "effect.SetPosition",
    "effect.RegisterIndexedFlyData", "effect.Update",       "effect.Render",       kCollectorArm,
};
inline constexpr size_t kEffectCallCount = sizeof kEffectCalls / sizeof kEffectCalls[0];

// What the killers and the armed collector of the target destroy its records with.
inline constexpr const char* kEffectDestroyers[] = {"effect.DeleteEffect"};

// Writes inputs for the seed maker.
class CallWriter : public grp::TableCallWriter {
 public:
  CallWriter() : TableCallWriter(kEffectCalls, kEffectDestroyers) {}
};

}  // namespace nerim::fuzz::effect
