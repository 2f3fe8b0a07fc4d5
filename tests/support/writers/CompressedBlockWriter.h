// Writes compressed blocks ("QCOZ" header, LZO1X-999 data, optional XTEA layer) so that tests
// and fuzz seeds get exactly the bytes the client reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nerim::test {

// Field offsets of the 16-byte header, for tests that damage a block on purpose.
struct CompressedBlockLayout {
  static constexpr size_t kEncryptedSize = 4;
  static constexpr size_t kCompressedSize = 8;
  static constexpr size_t kRealSize = 12;
  static constexpr size_t kRegion = 16;  // repeated code, then LZO1X data
};

// LZO1X-999 compression of size bytes at data.
std::vector<uint8_t> CompressLzo1x999(const void* data, size_t size);

// LZO1X-1 compression: fast, for payloads too large for LZO1X-999 to be quick; the client reads
// both the same way.
std::vector<uint8_t> CompressLzo1x1(const void* data, size_t size);

// A whole block holding data; encrypted under key (four words) when key is not null.
std::vector<uint8_t> WriteCompressedBlock(const void* data, size_t size, const unsigned int* key = nullptr);

// A whole block around LZO1X data made already, which decompresses to realSize bytes.
std::vector<uint8_t> WrapCompressedBlock(const std::vector<uint8_t>& lzoData, uint32_t realSize,
                                         const unsigned int* key = nullptr);

inline std::vector<uint8_t> WriteCompressedBlock(const std::vector<uint8_t>& data,
                                                 const unsigned int* key = nullptr) {
  return WriteCompressedBlock(data.data(), data.size(), key);
}

// Reads or replaces one little-endian 32-bit field of a block.
uint32_t ReadBlockField(const std::vector<uint8_t>& block, size_t offset);
void WriteBlockField(std::vector<uint8_t>& block, size_t offset, uint32_t value);

}  // namespace nerim::test
