/*
 * Splits one DIB into a grid of textures and passes uploads, clipping and draws on to each block
 * in turn. Create makes the DIB first, then the blocks that are handed its address, and calls
 * OnCreate last, when a subclass can select GDI objects into a finished DC. Painting reaches the
 * screen only after Invalidate has copied the DIB into the textures.
 */
#include "DibBar.h"

#include <cstring>

#include "NerimTrace.h"

namespace {

// The texture side for a partial block: the smallest power of two holding it (0 and powers of two
// stay as they are).
DWORD TextureSide(DWORD remainder) {
  // Clearing the lowest set bit leaves 0 only for 0 and powers of two. A remainder of 44 goes on
  // to the loop and comes out as 64.
  if ((remainder & (remainder - 1)) == 0) return remainder;
  DWORD side = 2;
  while (side < remainder) side <<= 1;
  return side;
}

}  // namespace

CDibBar::CDibBar() = default;

CDibBar::~CDibBar() {
  // The blocks hold the address of the DIB, so they go first.
  m_blockTextureList.clear();
  m_dib.Destroy();
}

bool CDibBar::Create(HDC dc, DWORD width, DWORD height) {
  m_blockTextureList.clear();
  // The DIB takes int sizes, so anything that would turn negative in the cast is refused
  // beforehand.
  if (width > DWORD(INT32_MAX) || height > DWORD(INT32_MAX) || !m_dib.Create(dc, int(width), int(height))) {
    Tracef(" Failed to create CDibBar\n");
    return false;
  }
  m_dwWidth = width;
  m_dwHeight = height;
  __BuildTextureBlockList(width, height);
  OnCreate();
  return true;
}

void CDibBar::__AddBlock(const RECT& rect, DWORD textureWidth, DWORD textureHeight) {
  auto block = std::make_unique<CBlockTexture>();
  if (!block->Create(&m_dib, rect, textureWidth, textureHeight)) {
    // A failed block is logged and left out; the rest of the bar is still built and Create still
    // returns true.
    Tracef("Failed to create block texture %u, %u\n", unsigned(textureWidth), unsigned(textureHeight));
    return;
  }
  m_blockTextureList.push_back(std::move(block));
}

void CDibBar::__BuildTextureBlockList(DWORD width, DWORD height, DWORD blockSize) {
  // A 600 x 300 bar gives 2 columns, 1 row and a rest of 88 x 44. That makes two full blocks, one
  // 88 x 256 block in a 128 x 256 texture, two 256 x 44 blocks in 256 x 64 and a corner of 88 x 44
  // in 128 x 64.
  const DWORD columns = width / blockSize, rows = height / blockSize;
  const DWORD restWidth = width % blockSize, restHeight = height % blockSize;
  const DWORD partialWidth = TextureSide(restWidth), partialHeight = TextureSide(restHeight);
  const LONG size = LONG(blockSize);

  for (DWORD i = 0; i < rows; ++i) {
    const LONG top = LONG(i) * size;
    for (DWORD j = 0; j < columns; ++j) {
      const LONG left = LONG(j) * size;
      __AddBlock(RECT{left, top, left + size, top + size}, blockSize, blockSize);
    }
    if (partialWidth != 0) {
      const LONG left = LONG(columns) * size;
      __AddBlock(RECT{left, top, left + LONG(restWidth), top + size}, partialWidth, blockSize);
    }
  }
  if (partialHeight != 0) {
    const LONG top = LONG(rows) * size;
    for (DWORD j = 0; j < columns; ++j) {
      const LONG left = LONG(j) * size;
      __AddBlock(RECT{left, top, left + size, top + LONG(restHeight)}, blockSize, partialHeight);
    }
  }
  if (restWidth != 0 && restHeight != 0 && partialWidth != 0 && partialHeight != 0) {
    const LONG left = LONG(columns) * size, top = LONG(rows) * size;
    __AddBlock(RECT{left, top, left + LONG(restWidth), top + LONG(restHeight)}, partialWidth, partialHeight);
  }
}

void CDibBar::Invalidate() {
  const RECT whole{0, 0, LONG(m_dwWidth), LONG(m_dwHeight)};
  for (const std::unique_ptr<CBlockTexture>& block : m_blockTextureList) block->InvalidateRect(whole);
}

void CDibBar::ClearBar() {
  // Four bytes a pixel; without a DIB there is nothing to clear.
  if (void* pixels = m_dib.GetPointer()) std::memset(pixels, 0, size_t(m_dwWidth) * size_t(m_dwHeight) * 4);
  Invalidate();
}

void CDibBar::SetClipRect(const RECT& rect) {
  for (const std::unique_ptr<CBlockTexture>& block : m_blockTextureList) block->SetClipRect(rect);
}

void CDibBar::Render(int x, int y) {
  for (const std::unique_ptr<CBlockTexture>& block : m_blockTextureList) block->Render(x, y);
}
