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

inline constexpr const char* kEffectCalls[] = {
    "effect.RegisterEffect",         "effect.CreateEffect", "effect.DeleteEffect", "effect.SetPosition",
    "effect.RegisterIndexedFlyData", "effect.Update",       "effect.Render",
};
inline constexpr size_t kEffectCallCount = sizeof kEffectCalls / sizeof kEffectCalls[0];

// Writes inputs for the seed maker.
class CallWriter {
 public:
  CallWriter& Call(const char* name, uint8_t argc) {
    for (size_t i = 0; i < kEffectCallCount; ++i)
      if (std::strcmp(kEffectCalls[i], name) == 0) bytes_.push_back(uint8_t(i));
    bytes_.push_back(argc);
    return *this;
  }
  CallWriter& Int(int32_t value) {
    bytes_.push_back(grp::kInt32);
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
  }
  CallWriter& Float(float value) {
    bytes_.push_back(grp::kFloat);
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes_.insert(bytes_.end(), raw, raw + 4);
    return *this;
  }
  CallWriter& Bytes(const std::string& text) {
    bytes_.push_back(grp::kBytes);
    bytes_.push_back(uint8_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  CallWriter& Tag(grp::ETag tag) {
    bytes_.push_back(tag);
    return *this;
  }
  CallWriter& Handle(uint8_t index) {
    bytes_.push_back(grp::kHandle);
    bytes_.push_back(index);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace nerim::fuzz::effect
