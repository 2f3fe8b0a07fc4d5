/*
 * Compresses data with LZO1X and wraps it in a block of a 16-byte header and a region, the region
 * optionally encrypted. Both compressors share one helper that differs only in the function and
 * its work memory. WriteCompressedBlock compresses and hands over to WrapCompressedBlock, which
 * can also be called with data compressed beforehand.
 */
#include "writers/CompressedBlockWriter.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <stdexcept>

#include "lzo.h"

namespace nerim::test {

namespace {

typedef int (*TCompress)(const unsigned char*, lzo_uint, unsigned char*, lzo_uint*, void*);

std::vector<uint8_t> CompressLzo1x(TCompress compress, size_t workSize, const void* data, size_t size) {
  // The static makes lzo_init run once, before the first compression; its result is kept, so a
  // failure throws on every call.
  static const bool initialised = lzo_init() == LZO_E_OK;
  if (!initialised) throw std::runtime_error("lzo_init failed");
  std::vector<uint8_t> work(workSize);
  // Worst case growth of LZO1X on incompressible input.
  std::vector<uint8_t> out(size + size / 16 + 64 + 3);
  lzo_uint outLen = out.size();
  const int ret = compress(static_cast<const unsigned char*>(data), size, out.data(), &outLen, work.data());
  if (ret != LZO_E_OK) throw std::runtime_error("LZO1X compression failed");
  out.resize(outLen);
  return out;
}

}  // namespace

std::vector<uint8_t> CompressLzo1x999(const void* data, size_t size) {
  return CompressLzo1x(lzo1x_999_compress, LZO1X_999_MEM_COMPRESS, data, size);
}

std::vector<uint8_t> CompressLzo1x1(const void* data, size_t size) {
  return CompressLzo1x(lzo1x_1_compress, LZO1X_1_MEM_COMPRESS, data, size);
}

std::vector<uint8_t> WriteCompressedBlock(const void* data, size_t size, const unsigned int* key) {
  return WrapCompressedBlock(CompressLzo1x999(data, size), static_cast<uint32_t>(size), key);
}

// realSize is recorded as given, without a check against the data.
std::vector<uint8_t> WrapCompressedBlock(const std::vector<uint8_t>& lzoData, uint32_t realSize,
                                         const unsigned int* key) {
  // The region after the header: the code again, then the LZO1X data (plus room for padding).
  std::vector<uint8_t> region(4 + lzoData.size() + 8);
  // The code is part of the region, so it is encrypted together with the data.
  WriteBlockField(region, 0, CLZO::kFourCC);
  std::memcpy(region.data() + 4, lzoData.data(), lzoData.size());
  size_t regionSize = 4 + lzoData.size();
  uint32_t encryptedSize = 0;
  if (key) {
    // Encrypts in place, and the returned size replaces the region's, since padding can lengthen
    // it; the eight spare bytes hold that padding.
    encryptedSize =
        static_cast<uint32_t>(tea_encrypt(region.data(), region.data(), key, static_cast<int>(regionSize)));
    regionSize = encryptedSize;
  }
  region.resize(regionSize);

  std::vector<uint8_t> block(CompressedBlockLayout::kRegion);
  WriteBlockField(block, 0, CLZO::kFourCC);
  WriteBlockField(block, CompressedBlockLayout::kEncryptedSize, encryptedSize);
  // Counts the LZO1X bytes alone, without the repeated code: 100 bytes of data make a plain region
  // of 104 and a block of 120.
  WriteBlockField(block, CompressedBlockLayout::kCompressedSize, static_cast<uint32_t>(lzoData.size()));
  WriteBlockField(block, CompressedBlockLayout::kRealSize, realSize);
  block.insert(block.end(), region.begin(), region.end());
  return block;
}

uint32_t ReadBlockField(const std::vector<uint8_t>& block, size_t offset) {
  return static_cast<uint32_t>(block.at(offset)) | static_cast<uint32_t>(block.at(offset + 1)) << 8 |
         static_cast<uint32_t>(block.at(offset + 2)) << 16 |
         static_cast<uint32_t>(block.at(offset + 3)) << 24;
}

// Uses at(), so an offset whose four bytes run past the block throws std::out_of_range.
void WriteBlockField(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) block.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace nerim::test
