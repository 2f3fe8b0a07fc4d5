// The input of wiki_data_fuzz, shared by the target and its seed maker: six 16-bit lengths
// (little-endian) of the refine table, the chests' drop file, the monsters' drop file, the item
// table (its whole file, under the fuzz key), the item blacklist and the monster blacklist, those six
// parts in turn, then monster records of 255 bytes (a last partial one is left out). An empty part
// is an empty file, which reads as missing (a blacklist's default stays).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nerim::fuzz::wiki_data {

inline constexpr size_t kPartCount = 6;
inline constexpr size_t kHeadSize = 2 * kPartCount;
inline constexpr size_t kMonsterRecordSize = 255;

inline std::vector<uint8_t> Input(const std::string& refine, const std::string& chests,
                                  const std::string& mobs, const std::vector<uint8_t>& items,
                                  const std::string& itemBlackList, const std::string& mobBlackList,
                                  const std::vector<uint8_t>& monsters) {
  std::vector<uint8_t> input;
  for (size_t size :
       {refine.size(), chests.size(), mobs.size(), items.size(), itemBlackList.size(), mobBlackList.size()}) {
    input.push_back(static_cast<uint8_t>(size));
    input.push_back(static_cast<uint8_t>(size >> 8));
  }
  input.insert(input.end(), refine.begin(), refine.end());
  input.insert(input.end(), chests.begin(), chests.end());
  input.insert(input.end(), mobs.begin(), mobs.end());
  input.insert(input.end(), items.begin(), items.end());
  input.insert(input.end(), itemBlackList.begin(), itemBlackList.end());
  input.insert(input.end(), mobBlackList.begin(), mobBlackList.end());
  input.insert(input.end(), monsters.begin(), monsters.end());
  return input;
}

}  // namespace nerim::fuzz::wiki_data
