// The receive families of the Game phase that the record fuzz targets feed, one header list per
// target, and the input format they share with their seeds: a sequence of records, each a byte that
// picks the header from the target's list, a 16-bit length (little-endian) and that many bytes of
// body. The target frames each body as the header table says: a fixed row takes the body cut or
// padded to its size, a length-prefixed row gets its 16-bit total (a record's own fields, such as the
// switchbot's upper total bytes, stay the fuzzer's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nerim::fuzz::net_records {

inline const std::vector<uint8_t>& Family(int family) {
  static const std::vector<uint8_t> kFamilies[] = {
      {38, 39, 42, 81, 45, 46},                           // 1: shops, trade, quests
      {75},                                               // 2: guild
      {77, 78, 79, 91, 92, 74, 72, 76, 95, 119, 89},      // 3: party, messenger, skills, refine, fishing
      {93, 146},                                          // 4: item shop, calendar
      {215, 171, 173, 219, 237, 226, 99, 145, 209, 182},  // 5: feature windows
  };
  return kFamilies[family - 1];
}

// One record of the input format: the index of header in the family's list, then the body.
inline std::vector<uint8_t> Record(int family, uint8_t header, const std::vector<uint8_t>& body) {
  const std::vector<uint8_t>& list = Family(family);
  uint8_t pick = 0;
  while (pick < list.size() && list[pick] != header) ++pick;
  std::vector<uint8_t> out = {pick, static_cast<uint8_t>(body.size()),
                              static_cast<uint8_t>(body.size() >> 8)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace nerim::fuzz::net_records
