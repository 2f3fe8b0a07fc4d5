// The input of outdoor_map_fuzz: a map's three text files in one byte string, "MapProperty.txt",
// "Setting.txt" and the cell's "AreaProperty.txt" in that order, each ended by a zero byte (the last
// runs to the end). A missing part is an empty file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nerim::fuzz::outdoor {

inline constexpr int kFiles = 3;
inline constexpr const char* kFileNames[kFiles] = {"MapProperty.txt", "Setting.txt",
                                                   "000000/AreaProperty.txt"};

inline void Split(const uint8_t* data, size_t size, std::string* files) {
  int part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part + 1 < kFiles) {
      ++part;
      continue;
    }
    files[part].push_back(static_cast<char>(data[i]));
  }
}

inline std::vector<uint8_t> Join(const std::string* files) {
  std::vector<uint8_t> out;
  for (int i = 0; i < kFiles; ++i) {
    out.insert(out.end(), files[i].begin(), files[i].end());
    if (i + 1 < kFiles) out.push_back(0);
  }
  return out;
}

}  // namespace nerim::fuzz::outdoor
