/*
 * Paints guild marks into an atlas, each cell in a colour derived from its number, then cuts the
 * atlas into blocks and pairs each block's compressed bytes with a checksum. A cell number becomes
 * a pixel position first and that position gives the block, so painting and block lookup share one
 * layout. The damaged variants cut a real block short or build a stream from scratch.
 */
#include "writers/GuildMarkWriters.h"

#include <zlib.h>

#include <cstring>

#include "writers/CompressedBlockWriter.h"

namespace nerim::test::marks {

// Red and green together carry the cell number, so cells 0 to 1279 all differ: cell 1279 gives red
// 0xFF and green 0x84.
Rgba MarkColour(int cell) {
  return Rgba{static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(0x80 | (cell >> 8)),
              static_cast<uint8_t>(0x20 + cell % 7 * 30), 0xFF};
}

int CellX(int cell) {
  return (cell % kMarksPerRow) * kMarkWidth;
}

// The remainder by kMarksPerImage wraps cells of later images, so cell 1280 is back at y 0.
int CellY(int cell) {
  return (cell % kMarksPerImage / kMarksPerRow) * kMarkHeight;
}

// Cell 133 lies at x 80, y 48, hence in block 1 * 8 + 1 = 9.
int BlockOfCell(int cell) {
  return CellY(cell) / kBlockHeight * kBlocksPerRow + CellX(cell) / kBlockWidth;
}

RgbaImage MarkAtlas(const std::vector<int>& cells, int width, int height) {
  RgbaImage atlas(width, height);
  for (int cell : cells) {
    const Rgba c = MarkColour(cell);
    // Clipping lets a small atlas take cells that lie partly or wholly outside it.
    for (int y = CellY(cell); y < CellY(cell) + kMarkHeight && y < height; ++y)
      for (int x = CellX(cell); x < CellX(cell) + kMarkWidth && x < width; ++x)
        atlas.set(x, y, c.r, c.g, c.b, c.a);
  }
  return atlas;
}

std::vector<uint8_t> BlockRaw(const RgbaImage& atlas, int block) {
  std::vector<uint8_t> raw;
  raw.reserve(kBlockRawSize);
  // Nothing is clipped here, so the atlas must cover the whole block.
  const int x0 = block % kBlocksPerRow * kBlockWidth, y0 = block / kBlocksPerRow * kBlockHeight;
  for (int y = y0; y < y0 + kBlockHeight; ++y) {
    const uint8_t* row = atlas.at(x0, y);
    raw.insert(raw.end(), row, row + kBlockWidth * 4);
  }
  return raw;
}

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

MarkBlock AtlasBlock(const RgbaImage& atlas, int block) {
  const std::vector<uint8_t> raw = BlockRaw(atlas, block);
  return MarkBlock{CompressLzo1x999(raw.data(), raw.size()), Crc32(raw)};
}

std::vector<MarkBlock> AtlasBlocks(const RgbaImage& atlas) {
  std::vector<MarkBlock> blocks;
  for (int b = 0; b < kBlockCount; ++b) blocks.push_back(AtlasBlock(atlas, b));
  return blocks;
}

std::vector<uint8_t> TruncatedBlock(const RgbaImage& atlas, int block) {
  std::vector<uint8_t> bytes = AtlasBlock(atlas, block).compressed;
  bytes.resize(bytes.size() / 2);
  return bytes;
}

std::vector<uint8_t> ShortBlock() {
  std::vector<uint8_t> raw(kBlockRawSize - 1);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 13);
  return CompressLzo1x999(raw.data(), raw.size());
}

// LZO1X instructions: a first literal run (17 + n, n literals), a literal run of four in the stream
// (1, four literals), a copy of three bytes from one back (0x21, 0, 0; no literals after it), the end
// (0x11, 0, 0). Four literals and a copy make 7 bytes out of 8.
std::vector<uint8_t> OversizedBlock(std::vector<uint8_t>* raw) {
  std::vector<uint8_t> stream;
  raw->clear();
  // Feeds stream and raw together, so raw stays the exact output to expect.
  auto literals = [&](uint8_t seed) {
    for (int i = 0; i < 4; ++i) {
      const uint8_t value = static_cast<uint8_t>(seed * 4 + i + 1);
      stream.push_back(value);
      raw->push_back(value);
    }
  };
  auto copy = [&] {
    stream.insert(stream.end(), {0x21, 0x00, 0x00});
    for (int i = 0; i < 3; ++i) raw->push_back(raw->back());
  };
  stream.push_back(17 + 4);
  literals(0);
  copy();
  // Each round adds 7 raw bytes for 8 in the stream and the rounds stop at 12285; the finished
  // stream is 14046 bytes long.
  for (uint8_t n = 1; raw->size() + 7 <= kBlockRawSize; ++n) {
    stream.push_back(0x01);
    literals(n);
    copy();
  }
  while (raw->size() < kBlockRawSize) copy();  // 12285 + 3
  stream.insert(stream.end(), {0x11, 0x00, 0x00});
  return stream;
}

}  // namespace nerim::test::marks
