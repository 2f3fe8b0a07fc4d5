// The input of skill_files_fuzz, shared by the target and its seed maker: a flags byte (bit 0: the
// locale's code page is 1256, bit 1: the process's default code page is 1256), the lengths of the
// description file and of the skill table (two bytes each, little-endian, held to what follows), then
// the description file, the skill table and a per-skill group file, one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nerim::fuzz::skill_files {

inline constexpr size_t kHeadSize = 5;

inline std::vector<uint8_t> Input(uint8_t flags, const std::string& desc, const std::string& table,
                                  const std::string& group) {
  std::vector<uint8_t> bytes = {flags, uint8_t(desc.size()), uint8_t(desc.size() >> 8), uint8_t(table.size()),
                                uint8_t(table.size() >> 8)};
  for (const std::string* part : {&desc, &table, &group}) bytes.insert(bytes.end(), part->begin(), part->end());
  return bytes;
}

}  // namespace nerim::fuzz::skill_files
