// Guild mark atlases as the client keeps and the mark server sends them, made without the client's
// code: 512 x 512 images (any size for the wrong ones) with marks of 16 x 12 pixels painted per cell
// in known colours (32 cells a row), written as TGA or PNG; their 80 blocks of 64 x 48 pixels (8 a
// row, the bottom 32 pixel rows in none) compressed with LZO1X-999 with zlib's CRC32 of the raw
// bytes; and damaged blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "writers/ImageWriters.h"

namespace nerim::test::marks {

constexpr int kImageSide = 512;
constexpr int kMarkWidth = 16, kMarkHeight = 12, kMarksPerRow = 32, kMarksPerImage = 1280;
constexpr int kBlockWidth = 64, kBlockHeight = 48, kBlocksPerRow = 8, kBlockCount = 80;
constexpr size_t kBlockRawSize = kBlockWidth * kBlockHeight * 4;  // 12288
constexpr size_t kBlockCompressedMax = 13123;

// The colour of a cell's mark: R, G, B, A, never all zero, different for every cell of an image.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
Rgba MarkColour(int cell);

// An atlas of width x height with the given cells painted in their colours, the rest zero.
RgbaImage MarkAtlas(const std::vector<int>& cells, int width = kImageSide, int height = kImageSide);
// The top-left pixel of a cell, and the block a cell lies in.
int CellX(int cell);
int CellY(int cell);
int BlockOfCell(int cell);

// A block's raw bytes: its 48 pixel rows top to bottom, 256 bytes each.
std::vector<uint8_t> BlockRaw(const RgbaImage& atlas, int block);
uint32_t Crc32(const std::vector<uint8_t>& bytes);

struct MarkBlock {
  std::vector<uint8_t> compressed;  // LZO1X-999
  uint32_t crc = 0;                 // of the raw bytes
};
// The 80 blocks of a 512 x 512 atlas in block order.
std::vector<MarkBlock> AtlasBlocks(const RgbaImage& atlas);
MarkBlock AtlasBlock(const RgbaImage& atlas, int block);

// ---- damaged blocks
// A block's compressed bytes without their last ones.
std::vector<uint8_t> TruncatedBlock(const RgbaImage& atlas, int block);
// LZO1X data of 12287 bytes (one short of a block).
std::vector<uint8_t> ShortBlock();
// LZO1X data longer than any block can be (more than 13123 bytes) that still makes exactly 12288
// bytes, which are returned in raw: short literal runs between three-byte copies.
std::vector<uint8_t> OversizedBlock(std::vector<uint8_t>* raw);

}  // namespace nerim::test::marks
