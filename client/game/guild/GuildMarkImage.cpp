/*
 * Keeps one atlas of guild marks as raw pixels, together with a compressed copy and a CRC for its
 * blocks. Load fills the pixels from a file and then rebuilds the block records from them, while
 * SaveBlockFromCompressedData replaces a single block from received bytes. In both paths the CRC
 * is taken over the uncompressed pixels, and GetBlockCRCList hands these values out for
 * comparison.
 */
#include "GuildMarkImage.h"

#include <lzo/lzo1x.h>

#include <cstring>

#include "ImageFileWriter.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "Utils.h"
#include "d3dx_image.h"
#include "lzo.h"

namespace {

// Where a block's first pixel lies in the image's bytes.
size_t BlockOrigin(DWORD block) {
  // Blocks are numbered left to right, then top to bottom, so block BLOCK_COLUMNS is the first of
  // the second row. The final factor is the four bytes of a pixel.
  const size_t x = (block % CGuildMarkImage::BLOCK_COLUMNS) * CGuildMarkImage::BLOCK_WIDTH;
  const size_t y = (block / CGuildMarkImage::BLOCK_COLUMNS) * CGuildMarkImage::BLOCK_HEIGHT;
  return (y * CGuildMarkImage::WIDTH + x) * 4;
}

constexpr size_t kImageRowBytes = CGuildMarkImage::WIDTH * 4;

}  // namespace

CGuildMarkImage::CGuildMarkImage() {
  std::memset(m_apxImage, 0, sizeof(m_apxImage));
  for (SGuildMarkBlock& block : m_aakBlock) {
    block.sizeCompBuf = 0;
    block.crc = 0;
  }
}

CGuildMarkImage::~CGuildMarkImage() = default;

void CGuildMarkImage::CopyBlockFromImage(DWORD block, BYTE* raw) const {
  // The block number is not checked here, so callers must keep it below BLOCK_TOTAL_COUNT. Rows
  // lie kImageRowBytes apart in the image but end to end in raw.
  const BYTE* from = m_apxImage + BlockOrigin(block);
  for (int row = 0; row < BLOCK_HEIGHT; ++row)
    std::memcpy(raw + row * BLOCK_ROW_BYTES, from + row * kImageRowBytes, BLOCK_ROW_BYTES);
}

void CGuildMarkImage::CopyBlockToImage(DWORD block, const BYTE* raw) {
  BYTE* to = m_apxImage + BlockOrigin(block);
  for (int row = 0; row < BLOCK_HEIGHT; ++row)
    std::memcpy(to + row * kImageRowBytes, raw + row * BLOCK_ROW_BYTES, BLOCK_ROW_BYTES);
}

bool CGuildMarkImage::Load(const char* path) {
  CMappedFile file;
  const void* data = nullptr;
  if (!path || !file.Create(path, &data, 0, 0)) {
    TraceError("GuildMarkImage: %s cannot open file.", path ? path : "");
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The header's size first: a forged one would make the decoder allocate what it claims.
  unsigned width = 0, height = 0;
  if (!zd3d::D3DXImageSize(bytes, file.Size(), &width, &height)) {
    TraceError("GuildMarkImage: %s cannot open file.", path);
    return false;
  }
  if (width != WIDTH || height != HEIGHT) {
    TraceError("GuildMarkImage: %s wrong dimensions (%d x %d)", path, static_cast<int>(width),
               static_cast<int>(height));
    return false;
  }
  zd3d::D3DXImagePixels image;
  // The decoded size is checked again because the copy below always reads a full atlas from the
  // decoder's buffer.
  if (!zd3d::D3DXDecodeImage(bytes, file.Size(), &image) || image.width != WIDTH || image.height != HEIGHT) {
    TraceError("GuildMarkImage: %s cannot open file.", path);
    return false;
  }
  // The pixels are touched only once every check has passed, so a failed load keeps the previous
  // image and its block records.
  std::memcpy(m_apxImage, image.rgba.get(), sizeof(m_apxImage));
  BuildAllBlocks();
  return true;
}

bool CGuildMarkImage::Save(const char* path) {
  return WriteTgaImageFile(path, m_apxImage, WIDTH, HEIGHT);
}

void CGuildMarkImage::BuildAllBlocks() {
  // Without CLZO there is no work memory: each block is traced and keeps the size and CRC it had.
  void* work = CLZO::ms_singleton ? CLZO::Instance().GetWorkMemory() : nullptr;
  BYTE raw[BLOCK_RAW_SIZE];
  for (DWORD row = 0; row < BLOCK_ROWS; ++row) {
    for (DWORD column = 0; column < BLOCK_COLUMNS; ++column) {
      const DWORD index = row * BLOCK_COLUMNS + column;
      SGuildMarkBlock& block = m_aakBlock[index];
      CopyBlockFromImage(index, raw);
      lzo_uint size = 0;
      if (!work || lzo1x_999_compress(raw, BLOCK_RAW_SIZE, block.abCompBuf, &size, work) != LZO_E_OK ||
          size > BLOCK_COMPRESSED_MAX_SIZE) {
        TraceError("SGuildMarkBlock::Compress: Error! %u > %u", static_cast<unsigned>(BLOCK_RAW_SIZE),
                   static_cast<unsigned>(size));
        continue;
      }
      block.sizeCompBuf = static_cast<DWORD>(size);
      // Taken over the raw pixels, so it does not depend on how the block was compressed.
      block.crc = GetCRC32(reinterpret_cast<const char*>(raw), BLOCK_RAW_SIZE);
    }
  }
}

bool CGuildMarkImage::SaveBlockFromCompressedData(DWORD block, const BYTE* data, DWORD size) {
  if (block >= BLOCK_TOTAL_COUNT) return false;
  BYTE raw[BLOCK_RAW_SIZE];
  // Goes in as the room in raw and comes back as the number of bytes written, which must be a
  // whole block.
  lzo_uint rawSize = BLOCK_RAW_SIZE;
  // The safe decompressor stops at the output's end and at the input's; input left over fails too.
  if (!data || lzo1x_decompress_safe(data, size, raw, &rawSize, nullptr) != LZO_E_OK) {
    TraceError("CGuildMarkImage::CopyBlockFromCompressedData: cannot decompress, compressed size = %u", size);
    return false;
  }
  if (rawSize != BLOCK_RAW_SIZE) {
    TraceError("CGuildMarkImage::CopyBlockFromCompressedData: image corrupted, decompressed size = %u",
               static_cast<unsigned>(rawSize));
    return false;
  }
  // Reached only with a fully decompressed block, so bad data never changes part of the image.
  CopyBlockToImage(block, raw);
  if (size <= BLOCK_COMPRESSED_MAX_SIZE) {
    SGuildMarkBlock& record = m_aakBlock[block];
    std::memcpy(record.abCompBuf, data, size);
    record.sizeCompBuf = size;
    record.crc = GetCRC32(reinterpret_cast<const char*>(raw), BLOCK_RAW_SIZE);
  }
  return true;
}

void CGuildMarkImage::GetBlockCRCList(DWORD* crcList) const {
  // The caller's array must hold BLOCK_TOTAL_COUNT entries; a block never built or received
  // reports 0.
  for (DWORD i = 0; i < BLOCK_TOTAL_COUNT; ++i) crcList[i] = m_aakBlock[i].crc;
}
