// Seeds of the record fuzz targets (fuzz/NetRecordInput.h): packets of our builders as selector,
// length and the bytes after the header (and after the size field of a length-prefixed packet).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace nerim::fuzz {

// Each pair: the selector of the packet's header in the target's list, and whether the packet is
// length-prefixed.
inline std::vector<uint8_t> RecordSeed(
    uint8_t setup, std::initializer_list<std::pair<uint8_t, std::vector<uint8_t>>> packets,
    const std::vector<bool>& prefixed) {
  std::vector<uint8_t> out = {setup};
  size_t i = 0;
  for (const auto& [selector, packet] : packets) {
    const size_t skip = prefixed[i++] ? 3 : 1;
    const size_t length = packet.size() > skip ? packet.size() - skip : 0;
    out.push_back(selector);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    if (length) out.insert(out.end(), packet.begin() + static_cast<long>(skip), packet.end());
  }
  return out;
}

}  // namespace nerim::fuzz
