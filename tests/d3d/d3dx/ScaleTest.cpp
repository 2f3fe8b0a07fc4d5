// ScaleBGRA8 against references computed here from the rules: row copies, point sampling,
// bilinear enlarging with edge clamping and rounding, box shrinking with uneven boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "d3dx_texture.h"

namespace {

// A source whose channels differ per pixel: b = 10x + y, g = 7y + 3, r = 255 - 9x, a = 200.
std::vector<uint8_t> Ramp(unsigned w, unsigned h, unsigned pitch) {
  // Bytes beyond the w pixels of a row keep 0xEE, so a scaler that reads padding as pixels gives
  // wrong values.
  std::vector<uint8_t> px(size_t(pitch) * h, 0xEE);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      uint8_t* p = &px[y * pitch + x * 4];
      // Different formulas per channel expose swapped channels as well as swapped axes. The widest
      // source here has 8 pixels, so b reaches 70 and r falls to 192: nothing wraps in the casts.
      p[0] = uint8_t(10 * x + y), p[1] = uint8_t(7 * y + 3), p[2] = uint8_t(255 - 9 * x), p[3] = 200;
    }
  }
  return px;
}

uint8_t At(const std::vector<uint8_t>& px, unsigned pitch, unsigned x, unsigned y, int c) {
  return px[y * pitch + x * 4 + c];
}

TEST(ScaleBGRA8Test, SameSizeCopiesRowsBetweenPitches) {
  const std::vector<uint8_t> src = Ramp(5, 3, 24);
  std::vector<uint8_t> dst(32 * 3, 0x11);
  // Five pixels are 20 bytes, leaving 4 padding bytes per source row and 12 per target row. The
  // final false asks for filtering, yet equal sizes must give an exact copy.
  ScaleBGRA8(src.data(), 5, 3, 24, dst.data(), 5, 3, 32, false);
  for (unsigned y = 0; y < 3; ++y) {
    for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(dst[y * 32 + i], src[y * 24 + i]);
    for (unsigned i = 20; i < 32; ++i) EXPECT_EQ(dst[y * 32 + i], 0x11) << "padding untouched";
  }
}

TEST(ScaleBGRA8Test, PointSamplingTakesIntegerDividedSourcePixels) {
  struct Case {
    unsigned sw, sh, dw, dh;
  };
  // The expected source pixel is x * sw / dw, rounded down. For 3 to 7 columns, x = 6 reads 18 / 7
  // = 2; for 5 to 2 rows, y = 1 reads 5 / 2 = 2.
  const Case kCases[] = {{4, 4, 2, 2}, {3, 5, 7, 2}, {8, 1, 3, 4}, {1, 1, 5, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const std::vector<uint8_t> src = Ramp(c.sw, c.sh, c.sw * 4);
    std::vector<uint8_t> dst(size_t(c.dw) * c.dh * 4);
    ScaleBGRA8(src.data(), c.sw, c.sh, c.sw * 4, dst.data(), c.dw, c.dh, c.dw * 4, true);
    for (unsigned y = 0; y < c.dh; ++y)
      for (unsigned x = 0; x < c.dw; ++x)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(At(dst, c.dw * 4, x, y, ch), At(src, c.sw * 4, x * c.sw / c.dw, y * c.sh / c.dh, ch));
  }
}

TEST(ScaleBGRA8Test, EnlargingIsBilinearWithClampedEdges) {
  struct Case {
    unsigned sw, sh, dw, dh;
  };
  // Growing in one direction is enough for bilinear over the whole image, even where the
  // other direction shrinks.
  const Case kCases[] = {{2, 2, 4, 4}, {3, 2, 8, 5}, {4, 4, 9, 2}, {1, 3, 4, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const std::vector<uint8_t> src = Ramp(c.sw, c.sh, c.sw * 4);
    std::vector<uint8_t> dst(size_t(c.dw) * c.dh * 4);
    ScaleBGRA8(src.data(), c.sw, c.sh, c.sw * 4, dst.data(), c.dw, c.dh, c.dw * 4, false);
    for (unsigned y = 0; y < c.dh; ++y) {
      for (unsigned x = 0; x < c.dw; ++x) {
        // Pixel centres are mapped onto each other. From 2 to 4 columns, x = 0 gives -0.25 and is
        // clamped to 0, x = 1 gives 0.25, and x = 3 gives 1.25.
        const double u = std::max(0.0, (x + 0.5) * c.sw / c.dw - 0.5);
        const double v = std::max(0.0, (y + 0.5) * c.sh / c.dh - 0.5);
        const unsigned x0 = unsigned(std::floor(u)), y0 = unsigned(std::floor(v));
        // At the far edge both samples are the last pixel: x = 3 above has x0 = 1 and x1 = min(2,
        // 1) = 1, so the fraction has no effect.
        const unsigned x1 = std::min(x0 + 1, c.sw - 1), y1 = std::min(y0 + 1, c.sh - 1);
        const double fx = u - x0, fy = v - y0;
        for (int ch = 0; ch < 4; ++ch) {
          const auto s = [&](unsigned sx, unsigned sy) { return double(At(src, c.sw * 4, sx, sy, ch)); };
          const double top = s(x0, y0) + (s(x1, y0) - s(x0, y0)) * fx;
          const double bottom = s(x0, y1) + (s(x1, y1) - s(x0, y1)) * fx;
          const int want = int(top + (bottom - top) * fy + 0.5);
          // One step of difference is allowed because the reference blends in doubles, and another
          // precision can round the same blend to the neighbouring value.
          ASSERT_NEAR(At(dst, c.dw * 4, x, y, ch), want, 1) << "x " << x << " y " << y << " ch " << ch;
        }
      }
    }
  }
}

TEST(ScaleBGRA8Test, ShrinkingAveragesBoxesWithRounding) {
  struct Case {
    unsigned sw, sh, dw, dh;
  };
  const Case kCases[] = {{4, 4, 2, 2}, {5, 3, 2, 3}, {7, 7, 3, 2}, {6, 1, 4, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const std::vector<uint8_t> src = Ramp(c.sw, c.sh, c.sw * 4);
    std::vector<uint8_t> dst(size_t(c.dw) * c.dh * 4);
    ScaleBGRA8(src.data(), c.sw, c.sh, c.sw * 4, dst.data(), c.dw, c.dh, c.dw * 4, false);
    for (unsigned y = 0; y < c.dh; ++y) {
      for (unsigned x = 0; x < c.dw; ++x) {
        // Boxes share the source without gaps or overlap, so their sizes differ. Five columns to
        // two give 0 to 2 and 2 to 5, ends excluded. The max keeps a box at least one pixel wide,
        // so n cannot be 0.
        const unsigned bx0 = x * c.sw / c.dw, bx1 = std::max((x + 1) * c.sw / c.dw, bx0 + 1);
        const unsigned by0 = y * c.sh / c.dh, by1 = std::max((y + 1) * c.sh / c.dh, by0 + 1);
        for (int ch = 0; ch < 4; ++ch) {
          unsigned sum = 0, n = 0;
          for (unsigned sy = by0; sy < by1; ++sy)
            for (unsigned sx = bx0; sx < bx1; ++sx) sum += At(src, c.sw * 4, sx, sy, ch), ++n;
          // Adding n / 2 before dividing rounds to nearest, halves up: 0 and 255 give (255 + 1) /
          // 2 = 128. Integers on both sides allow an exact comparison.
          ASSERT_EQ(At(dst, c.dw * 4, x, y, ch), (sum + n / 2) / n) << "x " << x << " y " << y;
        }
      }
    }
  }
  // A hand-checked value: (0 + 255 + 255 + 255 + 2) / 4 = 191.
  const uint8_t src[16] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  uint8_t one[4] = {};
  ScaleBGRA8(src, 2, 2, 8, one, 1, 1, 4, false);
  EXPECT_EQ(one[0], 191);
}

}  // namespace
