#pragma once

// One atlas of guild marks: 512 x 512 pixels (R, G, B, A, rows top to bottom) holding 1280 marks of
// 16 x 12 pixels (32 columns x 40 rows in the top 480 rows), cut into 80 blocks of 64 x 48 pixels
// (8 columns x 10 rows; the bottom 32 pixel rows belong to no block). Each block is kept
// LZO1X-compressed with the CRC32 of its raw bytes, as the mark server sends and checks them. Kept
// on disk as a 32-bit run-length TGA. Game thread only.

#include <windows.h>

#include <cstdint>

class CGuildMarkImage {
 public:
  enum {
    WIDTH = 512,
    HEIGHT = 512,
    MARK_WIDTH = 16,
    MARK_HEIGHT = 12,
    MARK_COLUMNS = WIDTH / MARK_WIDTH,            // 32
    MARK_ROWS = 40,                               // the top 480 pixel rows
    MARK_TOTAL_COUNT = MARK_COLUMNS * MARK_ROWS,  // 1280
    BLOCK_MARK_COLUMNS = 4,
    BLOCK_MARK_ROWS = 4,
    BLOCK_WIDTH = MARK_WIDTH * BLOCK_MARK_COLUMNS,    // 64
    BLOCK_HEIGHT = MARK_HEIGHT * BLOCK_MARK_ROWS,     // 48
    BLOCK_COLUMNS = WIDTH / BLOCK_WIDTH,              // 8
    BLOCK_ROWS = MARK_ROWS / BLOCK_MARK_ROWS,         // 10
    BLOCK_TOTAL_COUNT = BLOCK_COLUMNS * BLOCK_ROWS,   // 80
    BLOCK_ROW_BYTES = BLOCK_WIDTH * 4,                // 256
    BLOCK_RAW_SIZE = BLOCK_ROW_BYTES * BLOCK_HEIGHT,  // 12288
    // What LZO1X can make of a raw block at worst.
    BLOCK_COMPRESSED_MAX_SIZE = BLOCK_RAW_SIZE + BLOCK_RAW_SIZE / 16 + 64 + 3,  // 13123
  };

  // One block as it travels: its compressed bytes and their size, and the CRC32 of the raw bytes.
  struct SGuildMarkBlock {
    BYTE abCompBuf[BLOCK_COMPRESSED_MAX_SIZE];
    DWORD sizeCompBuf;
    DWORD crc;
  };

  // All pixels 0, every block's size and CRC 0.
  CGuildMarkImage();
  virtual ~CGuildMarkImage();

  CGuildMarkImage(const CGuildMarkImage&) = delete;
  CGuildMarkImage& operator=(const CGuildMarkImage&) = delete;

  // Decodes the file (4 channels); it must be 512 x 512, and its size is checked in its header before
  // anything is decoded. On success the pixels are replaced and every block is built again; on
  // failure nothing changes.
  bool Load(const char* path);
  // The pixels as a run-length TGA.
  bool Save(const char* path);
  // Compresses every block from the pixels; a block that fails keeps its last bytes and CRC.
  void BuildAllBlocks();
  // Puts one received block into the pixels; false for a block index of 80 or more, data that does
  // not decompress to exactly 12288 bytes. Its record keeps the data only when it is no longer than
  // a block can be.
  bool SaveBlockFromCompressedData(DWORD block, const BYTE* data, DWORD size);
  void GetBlockCRCList(DWORD* crcList) const;  // 80 CRCs in block order

  // The pixels, 512 x 512 x 4 bytes.
  const BYTE* GetPixels() const { return m_apxImage; }
  const SGuildMarkBlock& GetBlock(DWORD block) const { return m_aakBlock[block]; }

 private:
  // The block's raw bytes: its 48 pixel rows top to bottom.
  void CopyBlockFromImage(DWORD block, BYTE* raw) const;
  void CopyBlockToImage(DWORD block, const BYTE* raw);

  BYTE m_apxImage[WIDTH * HEIGHT * 4];
  SGuildMarkBlock m_aakBlock[BLOCK_TOTAL_COUNT];
};
