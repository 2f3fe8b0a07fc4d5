// The input of terrain_cell_fuzz: one byte string split into a cell's five raw files and a texture
// set file. A header of five (file size u32, chunk length u16) pairs and the texture set's length
// (u16), all little-endian; then the five chunks and the texture set text. Each file is its chunk
// repeated up to its size (zeros when the chunk is empty), so short inputs make files of every size
// the readers check, headers included.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nerim::fuzz::terrain {

inline constexpr int kFiles = 5;  // height.raw, tile.raw, attr.atr, water.wtr, shadowmap.raw
inline constexpr const char* kFileNames[kFiles] = {"height.raw", "tile.raw", "attr.atr", "water.wtr",
                                                   "shadowmap.raw"};
inline constexpr size_t kHeaderSize = kFiles * 6 + 2;
inline constexpr uint32_t kMaxFileSize = 140000;  // above the largest file, the shadow map's 131072

struct Input {
  std::vector<uint8_t> files[kFiles];
  std::string textureSet;
};

// False when the input is shorter than its header says.
inline bool Split(const uint8_t* data, size_t size, Input* out) {
  if (size < kHeaderSize) return false;
  auto word = [data](size_t at) { return uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8); };
  size_t at = kHeaderSize;
  for (int i = 0; i < kFiles; ++i) {
    const uint32_t fileSize = word(size_t(i) * 6) | (word(size_t(i) * 6 + 2) << 16);
    const size_t chunk = word(size_t(i) * 6 + 4);
    if (fileSize > kMaxFileSize || at + chunk > size) return false;
    std::vector<uint8_t>& file = out->files[i];
    file.assign(fileSize, 0);
    // The chunk, then what is filled so far copied after itself (few copies, no loop per byte).
    if (chunk && fileSize) {
      size_t filled = std::min<size_t>(chunk, fileSize);
      std::memcpy(file.data(), data + at, filled);
      while (filled < fileSize) {
        const size_t copy = std::min(filled, fileSize - filled);
        std::memcpy(file.data() + filled, file.data(), copy);
        filled += copy;
      }
    }
    at += chunk;
  }
  const size_t text = word(kFiles * 6);
  if (at + text > size) return false;
  out->textureSet.assign(reinterpret_cast<const char*>(data) + at, text);
  return true;
}

// The input that Split turns back into these chunks, sizes and text.
inline std::vector<uint8_t> Join(const std::vector<uint8_t> chunks[kFiles], const uint32_t sizes[kFiles],
                                 const std::string& textureSet) {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
  };
  for (int i = 0; i < kFiles; ++i) {
    put(sizes[i], 4);
    put(uint32_t(chunks[i].size()), 2);
  }
  put(uint32_t(textureSet.size()), 2);
  for (int i = 0; i < kFiles; ++i) out.insert(out.end(), chunks[i].begin(), chunks[i].end());
  out.insert(out.end(), textureSet.begin(), textureSet.end());
  return out;
}

}  // namespace nerim::fuzz::terrain
