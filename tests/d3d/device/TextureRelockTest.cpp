// Textures locked again after they were drawn: the lock hands out the level's texels (not an
// empty copy), a read-only lock uploads nothing, and a write to one rectangle leaves the texels
// around it as they were on screen. Static chains, converted and block formats, on a real draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "zd3d_format.h"

namespace {

using nerim::test::Bgra;
using nerim::test::DeviceFixture;

constexpr UINT kSide = 16;

// The rectangle's bytes within a level: rows (of blocks for block formats) and their length.
struct RectBytes {
  size_t offset, rows, rowBytes;
};
RectBytes BytesOf(D3DFORMAT format, uint32_t pitch, const RECT& r) {
  const zd3d::FormatInfo* info = zd3d::GetFormatInfo(format);
  if (info->blockBytes != 0) {
    return {size_t(r.top / 4) * pitch + size_t(r.left / 4) * info->blockBytes, size_t(r.bottom - r.top) / 4,
            size_t(r.right - r.left) / 4 * info->blockBytes};
  }
  return {size_t(r.top) * pitch + size_t(r.left) * info->bytesPerPixel, size_t(r.bottom - r.top),
          size_t(r.right - r.left) * info->bytesPerPixel};
}

// What the screen should show for a level's bytes (the CPU decoder; alpha is not on screen).
std::vector<Bgra> Expected(D3DFORMAT format, const std::vector<uint8_t>& level, uint32_t pitch) {
  std::vector<Bgra> pixels(kSide * kSide);
  zd3d::DecodeToBGRA8(format, level.data(), pitch, kSide, kSide, reinterpret_cast<uint8_t*>(pixels.data()),
                      kSide * 4);
  return pixels;
}

int MaxDiff(const Bgra& a, const Bgra& b) {
  return std::max({std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r)});
}

bool Inside(const RECT& r, UINT x, UINT y) {
  return LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom;
}

// Pixels of `where` (x, y) that differ between two screens by more than the tolerance, with the
// first of them described.
template <class Where>
int Mismatches(const std::vector<Bgra>& got, const std::vector<Bgra>& want, int tolerance, Where where,
               std::string* first) {
  int count = 0;
  for (UINT y = 0; y < kSide; ++y) {
    for (UINT x = 0; x < kSide; ++x) {
      const size_t i = y * kSide + x;
      if (!where(x, y) || MaxDiff(got[i], want[i]) <= tolerance) continue;
      if (count++ == 0) {
        std::ostringstream os;
        os << "(" << x << ", " << y << ") is " << got[i] << ", wanted " << want[i];
        *first = os.str();
      }
    }
  }
  return count;
}

class TextureRelockTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    PostWindow(kSide, kSide);
    ASSERT_EQ(Create(kSide, kSide), D3D_OK);
  }

  std::vector<Bgra> Draw(IDirect3DTexture8* texture) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawTextureFullScreen(texture);
    return ReadBack();
  }
};

TEST_F(TextureRelockTest, ALevelLockedAfterItsUploadHoldsItsTexels) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    UINT levels;
    int tolerance;  // GL's own expansion of 5-bit and block colours
  };
  const Case kCases[] = {
      {"A8R8G8B8 chain", D3DFMT_A8R8G8B8, 0, 0},
      {"X1R5G5B5 chain, converted on upload", D3DFMT_X1R5G5B5, 0, 1},
      {"DXT1 single level, uploaded whole", D3DFMT_DXT1, 1, 8},
      {"DXT5 chain", D3DFMT_DXT5, 0, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Game([&] {
      IDirect3DTexture8* texture = nullptr;
      ASSERT_EQ(dev_->CreateTexture(kSide, kSide, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
      auto* t = static_cast<zd3d::Texture*>(texture);
      const uint32_t size = t->levels[0].size, pitch = t->levels[0].pitch;
      uint32_t seed = 0x2545F491u ^ static_cast<uint32_t>(c.format);
      const auto fill = [&seed](uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
          p[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      };

      D3DLOCKED_RECT lr{};
      ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
      fill(static_cast<uint8_t*>(lr.pBits), size);
      std::vector<uint8_t> bytes(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + size);
      texture->UnlockRect(0);
      const auto everywhere = [](UINT, UINT) { return true; };
      std::string where;
      const std::vector<Bgra> first = Draw(texture);
      ASSERT_EQ(Mismatches(first, Expected(c.format, bytes, pitch), c.tolerance, everywhere, &where), 0)
          << where;

      // Read back: the bytes that were uploaded, and nothing to upload again.
      ASSERT_EQ(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      EXPECT_EQ(lr.Pitch, static_cast<INT>(pitch));
      EXPECT_EQ(std::memcmp(lr.pBits, bytes.data(), size), 0) << "the lock hands out the level's texels";
      texture->UnlockRect(0);
      EXPECT_FALSE(t->levels[0].dirty);
      EXPECT_FALSE(t->needsSync);
      EXPECT_EQ(Mismatches(Draw(texture), first, 0, everywhere, &where), 0) << "drawn again: " << where;

      // One rectangle written: the texels around it stay on screen.
      const RECT r{4, 4, 12, 12};
      ASSERT_EQ(texture->LockRect(0, &lr, &r, 0), D3D_OK);
      const RectBytes rb = BytesOf(c.format, pitch, r);
      for (size_t row = 0; row < rb.rows; ++row) {
        uint8_t* dst = static_cast<uint8_t*>(lr.pBits) + row * pitch;
        fill(dst, rb.rowBytes);
        std::memcpy(&bytes[rb.offset + row * pitch], dst, rb.rowBytes);
      }
      texture->UnlockRect(0);
      const std::vector<Bgra> third = Draw(texture);
      const auto inside = [&r](UINT x, UINT y) { return Inside(r, x, y); };
      const auto outside = [&r](UINT x, UINT y) { return !Inside(r, x, y); };
      EXPECT_EQ(Mismatches(third, first, 0, outside, &where), 0) << "around the rectangle: " << where;
      EXPECT_EQ(Mismatches(third, Expected(c.format, bytes, pitch), c.tolerance, inside, &where), 0)
          << "in the rectangle: " << where;
      EXPECT_GT(Mismatches(third, first, 0, inside, &where), 0) << "the written rectangle reached the screen";
      EXPECT_EQ(texture->Release(), 0u);
    });
  }
}

}  // namespace
