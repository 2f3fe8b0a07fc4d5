// Software texture conversion: S3TC block decoding and conversions to and from B, G, R, A bytes,
// checked against hand-worked values and references written here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zd3d_format.h"

namespace {

// DecodeBlock and others let the decoder write its R, G, B, A bytes straight into arrays of this
// type, so it must stay exactly four bytes in this order. The defaulted comparison lets whole
// pixels and whole decoded blocks be compared in one check.
struct Texel {
  uint8_t r, g, b, a;
  bool operator==(const Texel&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Texel& p) {
  // Without the casts to int the stream would print the uint8_t channels as characters.
  return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

using Block = std::array<uint8_t, 16>;

// Colour part: two R5G6B5 endpoints and 16 two-bit indices, little-endian.
void PutColor(uint8_t* b, uint16_t c0, uint16_t c1, const int (&idx)[16]) {
  b[0] = uint8_t(c0);
  b[1] = uint8_t(c0 >> 8);
  b[2] = uint8_t(c1);
  b[3] = uint8_t(c1 >> 8);
  uint32_t bits = 0;
  // Pixel i takes bits 2i and 2i + 1, so pixel 0 sits in the lowest bits. The row 0, 1, 2, 3 packs
  // to 0 + 4 + 32 + 192 = 0xE4. Indices must stay within 0..3 or they spill into the next pixel.
  for (int i = 0; i < 16; ++i) bits |= uint32_t(idx[i]) << (2 * i);
  for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(bits >> (8 * i));
}

// A DXT1 block fills only the first 8 of the 16 bytes and the rest stay zero. Code that builds a
// DXT1 level from these blocks must therefore copy 8 bytes of each.
Block Dxt1(uint16_t c0, uint16_t c1, const int (&idx)[16]) {
  Block b{};
  PutColor(b.data(), c0, c1, idx);
  return b;
}

Block Dxt3(const int (&alpha)[16], uint16_t c0, uint16_t c1, const int (&idx)[16]) {
  Block b{};
  // Two pixels share a byte, the even one in the low nibble. The OR relies on the zeroed block and
  // on alpha values within 0..15.
  for (int i = 0; i < 16; ++i) b[i / 2] |= uint8_t(alpha[i] << ((i % 2) * 4));
  PutColor(b.data() + 8, c0, c1, idx);
  return b;
}

Block Dxt5(uint8_t a0, uint8_t a1, const int (&aidx)[16], uint16_t c0, uint16_t c1, const int (&idx)[16]) {
  Block b{};
  b[0] = a0;
  b[1] = a1;
  // Sixteen 3-bit indices take 48 bits, so they are gathered in a 64-bit value and stored low byte
  // first in bytes 2 to 7. An index may straddle two bytes. The colour part starts at byte 8.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(aidx[i]) << (3 * i);
  for (int i = 0; i < 6; ++i) b[2 + i] = uint8_t(bits >> (8 * i));
  PutColor(b.data() + 8, c0, c1, idx);
  return b;
}

std::array<Texel, 16> DecodeBlock(D3DFORMAT f, const Block& b) {
  std::array<Texel, 16> out{};
  zd3d::DecodeDXTBlock(f, b.data(), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// Gives column x the index x, so a decoded row shows the four palette entries in order and pixel i
// must equal entry i % 4.
constexpr int kRamp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
constexpr int kAllZero[16] = {};
// As numbers kRed is greater than kBlue. Passing red first therefore selects the four-colour mode
// of DXT1, and swapping the two selects the three-colour mode.
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

TEST(DxtDecode, Dxt1FourColourBlockInterpolatesThirds) {
  const auto px = DecodeBlock(D3DFMT_DXT1, Dxt1(kRed, kBlue, kRamp));
  // Entry 2 is two thirds of the first endpoint and one third of the second, which gives red 170
  // and blue 85. Entry 3 is the reverse.
  const Texel expect[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], expect[i % 4]) << "pixel " << i;
}

// When c0 is not above c1, entry 2 is the average of the endpoints and entry 3 is transparent
// black. The average is cut, not rounded: (0 + 255) / 2 gives 127. Equal endpoints belong to this
// mode too, even when both are black.
TEST(DxtDecode, Dxt1ThreeColourModeHasTransparentBlack) {
  struct Case {
    const char* name;
    uint16_t c0, c1;
    Texel color0, color2;
  };
  const Case kCases[] = {
      {"c0 below c1", kBlue, kRed, {0, 0, 255, 255}, {127, 0, 127, 255}},
      {"c0 equal to c1", 0x8410, 0x8410, {132, 130, 132, 255}, {132, 130, 132, 255}},
      {"both black", 0, 0, {0, 0, 0, 255}, {0, 0, 0, 255}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto px = DecodeBlock(D3DFMT_DXT1, Dxt1(c.c0, c.c1, kRamp));
    EXPECT_EQ(px[0], c.color0);
    EXPECT_EQ(px[2], c.color2);
    EXPECT_EQ(px[3], (Texel{0, 0, 0, 0}));
    EXPECT_EQ(px[15], (Texel{0, 0, 0, 0}));
  }
}

// A 5-bit value v becomes v << 3 | v >> 2 and a 6-bit one v << 2 | v >> 4. For 0x8410 the fields
// are 16, 32 and 16, giving 128 + 4 = 132 and 128 + 2 = 130.
TEST(DxtDecode, EndpointsExpandByBitReplication) {
  struct Case {
    uint16_t c;
    Texel expect;
  };
  const Case kCases[] = {
      {0xFFFF, {255, 255, 255, 255}}, {0x0000, {0, 0, 0, 255}},   {0x8410, {132, 130, 132, 255}},
      {0x0820, {8, 4, 0, 255}},       {0x1861, {24, 12, 8, 255}}, {0x07E0, {0, 255, 0, 255}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.c);
    // Alone in a four-colour block: c1 = 0 never ties with a non-zero c0.
    uint8_t block[8];
    // For the zero case the endpoints do tie, but index 0 selects c0 in both modes, so the
    // expected opaque black holds either way.
    PutColor(block, c.c, 0, kAllZero);
    Texel px[16];
    zd3d::DecodeColorBlock(block, reinterpret_cast<uint8_t*>(px), false);
    // Every index is 0, so any one pixel shows the expanded endpoint.
    EXPECT_EQ(px[7], c.expect);
  }
}

// Outside DXT1 the colour part always has four colours, even when c0 <= c1.
TEST(DxtDecode, ColourPartOfAlphaFormatsIgnoresEndpointOrder) {
  const int alpha[16] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  for (D3DFORMAT f : {D3DFMT_DXT2, D3DFMT_DXT3}) {
    // Blue before red would mean three colours in DXT1. Here entry 2 is still two thirds blue and
    // one third red, and entry 3 is a colour instead of transparent black.
    const auto px = DecodeBlock(f, Dxt3(alpha, kBlue, kRed, kRamp));
    EXPECT_EQ(px[2], (Texel{85, 0, 170, 255}));
    EXPECT_EQ(px[3], (Texel{170, 0, 85, 255}));
  }
}

TEST(DxtDecode, Dxt3AlphaIsExplicitNibbles) {
  int alpha[16];
  for (int i = 0; i < 16; ++i) alpha[i] = 15 - i;
  const Block b = Dxt3(alpha, kRed, kBlue, kRamp);
  EXPECT_EQ(b[0], 0xEF) << "low nibble is the first pixel";
  const auto dxt3 = DecodeBlock(D3DFMT_DXT3, b);
  for (int i = 0; i < 16; ++i) {
    // Multiplying by 17 repeats the nibble in both halves of the byte, so 15 becomes 255, 1
    // becomes 17 and 0 stays 0.
    EXPECT_EQ(dxt3[i].a, (15 - i) * 17) << "pixel " << i;
    EXPECT_EQ(dxt3[i].r, (i % 4 == 0) ? 255 : (i % 4 == 1) ? 0 : (i % 4 == 2) ? 170 : 85);
  }
  EXPECT_EQ(DecodeBlock(D3DFMT_DXT2, b), dxt3) << "premultiplied colour is left as it is";
}

// With a0 above a1 there are six steps between the ends, rounded to nearest: (6 * 200 + 100) / 7 =
// 185.7 gives 186. Otherwise there are four steps plus fixed 0 and 255: (4 * 40 + 90) / 5 = 50.
// Equal ends use the second form.
TEST(DxtDecode, Dxt5AlphaUsesEightOrSixValueMode) {
  struct Case {
    const char* name;
    uint8_t a0, a1;
    std::array<int, 8> values;
  };
  const Case kCases[] = {
      {"a0 above a1", 200, 100, {200, 100, 186, 171, 157, 143, 129, 114}},
      {"a0 below a1", 40, 90, {40, 90, 50, 60, 70, 80, 0, 255}},
      {"a0 equal to a1", 77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},
      {"extremes", 255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
  };
  int aidx[16];
  // The order is 0, 3, 6, 1, 4, 7, 2, 5 and then again, so each index occurs twice, at different
  // bit positions.
  for (int i = 0; i < 16; ++i) aidx[i] = (i * 3) % 8;  // every index, out of order
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Block b = Dxt5(c.a0, c.a1, aidx, kRed, kBlue, kRamp);
    const auto dxt5 = DecodeBlock(D3DFMT_DXT5, b);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(dxt5[i].a, c.values[aidx[i]]) << "pixel " << i;
      EXPECT_EQ(dxt5[i].b, (i % 4 == 0) ? 0 : (i % 4 == 1) ? 255 : (i % 4 == 2) ? 85 : 170);
    }
    // DXT4 must decode to the same bytes as DXT5, so its premultiplied colour is not divided by
    // alpha.
    EXPECT_EQ(DecodeBlock(D3DFMT_DXT4, b), dxt5);
  }
}

TEST(DxtDecode, NonBlockFormatGivesTransparentBlack) {
  Block b;
  b.fill(0xFF);
  const auto px = DecodeBlock(D3DFMT_A8R8G8B8, b);
  for (const Texel& p : px) EXPECT_EQ(p, (Texel{0, 0, 0, 0}));
}

TEST(DxtDecode, TransparencyNeedsThreeColourModeAndIndexThree) {
  int oneThree[16] = {};
  // Pixel 9 is column 1 of row 2, so the single transparent pixel is neither in the first row nor
  // at a corner of the block.
  oneThree[9] = 3;
  const Block opaque4 = Dxt1(kRed, kBlue, kRamp);    // index 3 but four-colour mode
  const Block tie = Dxt1(0x1234, 0x1234, oneThree);  // three-colour, one transparent pixel
  const Block tieNoThree = Dxt1(0x1234, 0x1234, kAllZero);
  const Block below = Dxt1(kBlue, kRed, kRamp);
  // Keeps the 8 bytes of each block that DXT1 uses and packs them without gaps, in the row order
  // of the level.
  auto level = [](std::initializer_list<Block> blocks) {
    std::vector<uint8_t> v;
    for (const Block& b : blocks) v.insert(v.end(), b.begin(), b.begin() + 8);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    unsigned w, h;
    bool expect;
  };
  // The scan goes by whole blocks. A 5x5 level covers (5 + 3) / 4 = 2 blocks each way, and only
  // one pixel of the last block is visible. Its transparent pixel 9 lies outside the level and
  // still makes the answer true. A level with no width or height has no blocks to look at and
  // gives false.
  const Case kCases[] = {
      {"four-colour block", level({opaque4}), 4, 4, false},
      {"tie without index 3", level({tieNoThree}), 4, 4, false},
      {"tie with index 3", level({tie}), 4, 4, true},
      {"c0 below c1", level({below}), 4, 4, true},
      {"second block of a row", level({opaque4, tie}), 8, 4, true},
      {"last block of a clipped 5x5 level", level({opaque4, opaque4, tieNoThree, tie}), 5, 5, true},
      {"clipped 5x5 all opaque", level({opaque4, opaque4, tieNoThree, opaque4}), 5, 5, false},
      {"empty level", level({tie}), 0, 0, false},
      {"zero width", level({tie}), 0, 4, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zd3d::DXT1HasTransparency(c.data.data(), c.w, c.h), c.expect);
  }
}

// A DXT1 level of 2x2 blocks: four colour blocks of distinct solid colours (index 0 everywhere) except
// block 3, a three-colour block whose first row is transparent.
std::vector<uint8_t> QuadLevel() {
  // The rows use indices 3, 2, 1 and 0. In the three-colour block from blue to red they give
  // transparent black, the average, red and blue, so each row of that block differs and a swapped
  // row shows up.
  const int topTransparent[16] = {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0};
  // A second endpoint of 0 keeps the three solid blocks in four-colour mode, since each first
  // endpoint is above it.
  const Block blocks[4] = {Dxt1(kRed, 0, kAllZero), Dxt1(0x07E0, 0, kAllZero), Dxt1(kBlue, 0, kAllZero),
                           Dxt1(kBlue, kRed, topTransparent)};
  std::vector<uint8_t> v;
  for (const Block& b : blocks) v.insert(v.end(), b.begin(), b.begin() + 8);
  return v;
}

// Expected pixel of QuadLevel at (x, y), R, G, B, A.
Texel QuadPixel(unsigned x, unsigned y) {
  // Blocks lie in row order: red and green on top, blue and the three-colour block below.
  if (y < 4) return x < 4 ? Texel{255, 0, 0, 255} : Texel{0, 255, 0, 255};
  if (x < 4) return {0, 0, 255, 255};
  switch (y - 4) {
    case 0:
      return {0, 0, 0, 0};
    case 1:
      return {127, 0, 127, 255};
    case 2:
      return {255, 0, 0, 255};
    default:
      return {0, 0, 255, 255};
  }
}

TEST(DxtLevel, DecodesClippedLevelsInEveryKindWithoutWritingPastThem) {
  const std::vector<uint8_t> data = QuadLevel();
  struct Size {
    unsigned w, h;
  };
  const Size kSizes[] = {{8, 8}, {7, 5}, {5, 8}, {1, 1}, {2, 2}, {8, 1}};
  // As the expectations below show, kind 4 writes R, G, B, A bytes, kind 5 a 5-6-5 word and kind 6
  // a 5-5-5-1 word with alpha in the lowest bit.
  for (int kind : {4, 5, 6}) {
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " " << s.w << "x" << s.h);
      const unsigned bpp = kind == 4 ? 4 : 2;
      // Blocks beyond a small level are not read: give it only the blocks it covers.
      std::vector<uint8_t> level;
      // Block counts round up, so a width of 5 needs two blocks and a width of 1 needs one. The
      // source is always two blocks wide, hence by * 2 + bx, while the copy is packed to the width
      // of the clipped level.
      for (unsigned by = 0; by < (s.h + 3) / 4; ++by)
        for (unsigned bx = 0; bx < (s.w + 3) / 4; ++bx)
          level.insert(level.end(), data.begin() + (by * 2 + bx) * 8, data.begin() + (by * 2 + bx) * 8 + 8);
      // The 32 extra bytes keep their 0xCD fill only if clipped blocks are not written out in
      // full.
      std::vector<uint8_t> out(s.w * s.h * bpp + 32, 0xCD);
      zd3d::DecodeDXTLevel(D3DFMT_DXT1, level.data(), s.w, s.h, out.data(), kind);
      for (unsigned y = 0; y < s.h; ++y) {
        for (unsigned x = 0; x < s.w; ++x) {
          const Texel p = QuadPixel(x, y);
          const uint8_t* o = out.data() + (y * s.w + x) * bpp;
          if (kind == 4) {
            ASSERT_EQ((Texel{o[0], o[1], o[2], o[3]}), p) << x << "," << y;
          } else {
            uint16_t word;
            // The byte buffer gives no alignment promise for 16-bit reads, so the word is copied
            // out. It is compared in the machine's own byte order.
            std::memcpy(&word, o, 2);
            const unsigned r5 = p.r >> 3, g = p.g, b5 = p.b >> 3;
            // Channels are cut to their top bits. The average pixel (127, 0, 127, 255) has r5 = b5
            // = 15, which gives 0x780F for kind 5 and 0x781F for kind 6.
            const uint16_t expect = kind == 5 ? uint16_t(r5 << 11 | (g >> 2) << 5 | b5)
                                              : uint16_t(r5 << 11 | (g >> 3) << 6 | b5 << 1 | (p.a >> 7));
            ASSERT_EQ(word, expect) << x << "," << y;
          }
        }
      }
      for (size_t i = s.w * s.h * bpp; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xCD) << "written past the level";
    }
  }
}

// Each call has one thing that must stop it: no height, no width, a kind below or above the known
// ones, or a format without blocks. They share one buffer, so the loop at the end covers all five.
TEST(DxtLevel, WritesNothingForEmptyLevelsOrUnknownKinds) {
  const std::vector<uint8_t> data = QuadLevel();
  std::vector<uint8_t> out(64, 0xCD);
  zd3d::DecodeDXTLevel(D3DFMT_DXT1, data.data(), 4, 0, out.data(), 4);
  zd3d::DecodeDXTLevel(D3DFMT_DXT1, data.data(), 0, 4, out.data(), 4);
  zd3d::DecodeDXTLevel(D3DFMT_DXT1, data.data(), 4, 4, out.data(), 0);
  zd3d::DecodeDXTLevel(D3DFMT_DXT1, data.data(), 4, 4, out.data(), 7);
  zd3d::DecodeDXTLevel(D3DFMT_L8, data.data(), 4, 4, out.data(), 4);
  for (uint8_t b : out) ASSERT_EQ(b, 0xCD);
}

// With a step of 8 bytes the second block would be read from the middle of the first. Block 0 has
// alpha ends 255 and 0, so index 1 gives 0 and index 7 gives 36.
TEST(DxtLevel, Dxt5LevelsStepSixteenBytesPerBlock) {
  const int alphaIdx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
  const Block b0 = Dxt5(255, 0, alphaIdx, kRed, kBlue, kAllZero);
  const Block b1 = Dxt5(0, 10, kAllZero, kBlue, kRed, kAllZero);
  std::vector<uint8_t> level(b0.begin(), b0.end());
  level.insert(level.end(), b1.begin(), b1.end());
  std::vector<Texel> out(8 * 4);
  zd3d::DecodeDXTLevel(D3DFMT_DXT5, level.data(), 8, 4, reinterpret_cast<uint8_t*>(out.data()), 4);
  EXPECT_EQ(out[1], (Texel{255, 0, 0, 0}));
  EXPECT_EQ(out[8 + 3], (Texel{255, 0, 0, 36}));  // pixel 7 of block 0
  EXPECT_EQ(out[4], (Texel{0, 0, 255, 0}));
  // The last texel of the level is the last pixel of block 1, whose alpha index 0 selects its
  // first end, 0.
  EXPECT_EQ(out[3 * 8 + 7], (Texel{0, 0, 255, 0}));
}

// Bit replication written as "the value's bits repeated down from the top".
unsigned Replicate(unsigned v, int bits) {
  unsigned out = 0;
  // For 5 bits the shifts are 3 and -2, for 6 bits 2 and -4, for 4 bits 4 and 0. The loop stops
  // once a copy would lie wholly below bit 0. The 5-bit value 16 gives 128 | 4 = 132.
  for (int shift = 8 - bits; shift > -bits; shift -= bits) out |= shift >= 0 ? v << shift : v >> -shift;
  return out & 0xFF;
}

// The fields follow the byte order of the decoder's output, so d[0] to d[3] line up with b, g, r,
// a. In the braced returns below, blue therefore comes first.
struct Bgra {
  unsigned b, g, r, a;
};

// Reference decode of one pixel of an uncompressed format, from its documented channel layout.
Bgra RefDecode(D3DFORMAT f, const uint8_t* p) {
  // The second byte is read for one-byte formats as well, so the source must reach one byte beyond
  // its last pixel. The padding of each row provides that.
  const unsigned w16 = p[0] | p[1] << 8;
  switch (f) {
    case D3DFMT_A8R8G8B8:
      return {p[0], p[1], p[2], p[3]};
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
      return {p[0], p[1], p[2], 255};
    case D3DFMT_R5G6B5:
      // Remainders and divisions are used in place of masks and shifts: % 32 keeps the low five
      // bits for blue, / 32 % 64 the middle six for green, and / 2048 the top five for red.
      return {Replicate(w16 % 32, 5), Replicate(w16 / 32 % 64, 6), Replicate(w16 / 2048, 5), 255};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return {Replicate(w16 % 32, 5), Replicate(w16 / 32 % 32, 5), Replicate(w16 / 1024 % 32, 5),
              (f == D3DFMT_X1R5G5B5 || w16 >= 0x8000) ? 255u : 0u};
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return {Replicate(w16 % 16, 4), Replicate(w16 / 16 % 16, 4), Replicate(w16 / 256 % 16, 4),
              f == D3DFMT_A4R4G4B4 ? Replicate(w16 / 4096, 4) : 255u};
    case D3DFMT_L8:
      return {p[0], p[0], p[0], 255};
    case D3DFMT_A8:
      return {0, 0, 0, p[0]};
    case D3DFMT_A8L8:
      return {p[0], p[0], p[0], p[1]};
    case D3DFMT_A4L4:
      return {Replicate(p[0] % 16, 4), Replicate(p[0] % 16, 4), Replicate(p[0] % 16, 4),
              Replicate(p[0] / 16, 4)};
    default:
      // Formats without a decoder here are expected to come out as transparent black, which is
      // what the P8, G16R16 and D24S8 cases check.
      return {0, 0, 0, 0};
  }
}

TEST(ToBgra, EveryPixelFormatMatchesTheReferenceWithPaddedPitches) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    unsigned bpp;
  };
  const Case kCases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 4},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, 4},
      {"R8G8B8", D3DFMT_R8G8B8, 3},
      {"R5G6B5", D3DFMT_R5G6B5, 2},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, 2},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, 2},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, 2},
      {"X4R4G4B4", D3DFMT_X4R4G4B4, 2},
      {"L8", D3DFMT_L8, 1},
      {"A8", D3DFMT_A8, 1},
      {"A8L8", D3DFMT_A8L8, 2},
      {"A4L4", D3DFMT_A4L4, 1},
      {"P8 has no colours", D3DFMT_P8, 1},
      {"G16R16", D3DFMT_G16R16, 4},
      {"D24S8", D3DFMT_D24S8, 4},
  };
  // 37 is not a multiple of 4, 8 or 16, so a loop that handles several pixels at a time is left
  // with a remainder in each row.
  constexpr unsigned kW = 37, kH = 5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The 3 bytes of source padding put some rows of the wider formats at odd addresses: at 2
    // bytes a pixel the pitch is 37 * 2 + 3 = 77.
    const unsigned srcPitch = kW * c.bpp + 3, dstPitch = kW * 4 + 8;
    std::vector<uint8_t> src(srcPitch * kH);
    uint32_t seed = 12345;
    // A fixed seed makes the same bytes on every run. They are taken from bit 16 upwards because
    // the low bits of such a generator repeat after a short period.
    for (uint8_t& b : src) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<uint8_t> dst(dstPitch * kH, 0xCD);
    zd3d::DecodeToBGRA8(c.format, src.data(), srcPitch, kW, kH, dst.data(), dstPitch);
    for (unsigned y = 0; y < kH; ++y) {
      for (unsigned x = 0; x < kW; ++x) {
        const Bgra e = RefDecode(c.format, src.data() + y * srcPitch + x * c.bpp);
        const uint8_t* d = dst.data() + y * dstPitch + x * 4;
        ASSERT_EQ(d[0], e.b) << x << "," << y;
        ASSERT_EQ(d[1], e.g) << x << "," << y;
        ASSERT_EQ(d[2], e.r) << x << "," << y;
        ASSERT_EQ(d[3], e.a) << x << "," << y;
      }
      for (unsigned i = kW * 4; i < dstPitch; ++i)
        ASSERT_EQ(dst[y * dstPitch + i], 0xCD) << "padding written";
    }
  }
}

// Source words are stored low byte first. {0x21, 0x83} is 0x8321, so alpha is 8, red 3, green 2
// and blue 1, and each times 17 gives 136, 51, 34 and 17.
TEST(ToBgra, HandWorkedPixels) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    std::vector<uint8_t> src;
    Bgra expect;
  };
  const Case kCases[] = {
      {"R5G6B5 mid grey", D3DFMT_R5G6B5, {0x10, 0x84}, {132, 130, 132, 255}},
      {"A1R5G5B5 without alpha bit", D3DFMT_A1R5G5B5, {0x00, 0x7C}, {0, 0, 255, 0}},
      {"A1R5G5B5 with alpha bit", D3DFMT_A1R5G5B5, {0x1F, 0x80}, {255, 0, 0, 255}},
      {"X1R5G5B5 ignores the top bit", D3DFMT_X1R5G5B5, {0xE0, 0x03}, {0, 255, 0, 255}},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x21, 0x83}, {17, 34, 51, 136}},
      {"R3G3B2 top red", D3DFMT_R3G3B2, {0xE0}, {0, 0, 255, 255}},
      {"R3G3B2 mixed", D3DFMT_R3G3B2, {0x6A}, {170, 72, 109, 255}},  // r=3, g=2, b=2
      {"R3G3B2 white", D3DFMT_R3G3B2, {0xFF}, {255, 255, 255, 255}},
      {"A4L4", D3DFMT_A4L4, {0x3C}, {204, 204, 204, 51}},
      {"A8L8", D3DFMT_A8L8, {0x40, 0x90}, {0x40, 0x40, 0x40, 0x90}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint8_t d[4];
    zd3d::DecodeToBGRA8(c.format, c.src.data(), 4, 1, 1, d, 4);
    EXPECT_EQ(d[0], c.expect.b);
    EXPECT_EQ(d[1], c.expect.g);
    EXPECT_EQ(d[2], c.expect.r);
    EXPECT_EQ(d[3], c.expect.a);
  }
}

TEST(ToBgra, R3G3B2CoversItsDocumentedLevels) {
  // These are v * 255 / 7 cut to whole numbers, not repeated bits: level 2 is 72, where repeating
  // the bits would give 73. The two blue bits scale by 85, so 3 reaches 255.
  const unsigned kLevels[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (unsigned v = 0; v < 256; ++v) {
    const uint8_t s = uint8_t(v);
    uint8_t d[4];
    zd3d::DecodeToBGRA8(D3DFMT_R3G3B2, &s, 1, 1, 1, d, 4);
    ASSERT_EQ(d[2], kLevels[v >> 5]) << v;
    ASSERT_EQ(d[1], kLevels[(v >> 2) & 7]) << v;
    ASSERT_EQ(d[0], (v & 3) * 85) << v;
    ASSERT_EQ(d[3], 255) << v;
  }
}

TEST(ToBgra, BlockFormatsDecodeRowsOfBlocksAtTheSourcePitch) {
  const int alpha[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Block blocks[2] = {Dxt3(alpha, kRed, kBlue, kRamp), Dxt3(alpha, 0x07E0, kRed, kRamp)};
  // One block per row of blocks (width 3), padded to a pitch of 24 bytes.
  constexpr unsigned kPitch = 24, kW = 3, kH = 6;
  // For block formats the pitch is the distance between rows of blocks, not rows of pixels. Only
  // 16 of each 24 bytes are a block, and the 0xEE filler would show up as wrong pixels if the
  // pitch were ignored.
  std::vector<uint8_t> src(kPitch * 2, 0xEE);
  std::memcpy(src.data(), blocks[0].data(), 16);
  std::memcpy(src.data() + kPitch, blocks[1].data(), 16);
  std::vector<uint8_t> dst(kW * 4 * kH + 16, 0xCD);
  zd3d::DecodeToBGRA8(D3DFMT_DXT3, src.data(), kPitch, kW, kH, dst.data(), kW * 4);
  for (unsigned y = 0; y < kH; ++y) {
    // Row y comes from block y / 4, so rows 4 and 5 are the first two rows of the second block,
    // and column 3 of each block is clipped away.
    const auto px = DecodeBlock(D3DFMT_DXT3, blocks[y / 4]);
    for (unsigned x = 0; x < kW; ++x) {
      const Texel& p = px[(y % 4) * 4 + x];
      const uint8_t* d = dst.data() + (y * kW + x) * 4;
      // The output is B, G, R, A while Texel is R, G, B, A, so bytes 0 and 2 change places.
      ASSERT_EQ((Texel{d[2], d[1], d[0], d[3]}), p) << x << "," << y;
    }
  }
  for (size_t i = kW * 4 * kH; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xCD);
}

TEST(FromBgra, HandWorkedTargets) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    std::array<uint8_t, 4> bgra;
    std::vector<uint8_t> expect;
  };
  // Channels lose their low bits: blue 0xFF, green 0x84 and red 0x10 become 31, 33 and 2, which
  // pack to 0x143F. One-bit alpha is set from 128 upwards. The unused bits of the X formats are
  // written as ones. Luminance weighs blue 28, green 151 and red 77; they add up to 256, so white
  // stays 255.
  const Case kCases[] = {
      {"R8G8B8", D3DFMT_R8G8B8, {1, 2, 3, 4}, {1, 2, 3}},
      {"A8R8G8B8", D3DFMT_A8R8G8B8, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, {1, 2, 3, 4}, {1, 2, 3, 255}},
      {"R5G6B5", D3DFMT_R5G6B5, {0xFF, 0x84, 0x10}, {0x3F, 0x14}},
      {"A1R5G5B5 opaque", D3DFMT_A1R5G5B5, {0, 0, 0xFF, 128}, {0x00, 0xFC}},
      {"A1R5G5B5 translucent", D3DFMT_A1R5G5B5, {0, 0, 0xFF, 127}, {0x00, 0x7C}},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x08, 0xFF, 0, 0}, {0xE1, 0x83}},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x1F, 0x2F, 0x3F, 0x8F}, {0x21, 0x83}},
      {"X4R4G4B4", D3DFMT_X4R4G4B4, {0x1F, 0x2F, 0x3F, 0x00}, {0x21, 0xF3}},
      {"A8", D3DFMT_A8, {1, 2, 3, 99}, {99}},
      {"L8 of white", D3DFMT_L8, {255, 255, 255, 0}, {255}},
      {"L8 weights", D3DFMT_L8, {100, 0, 0, 0}, {10}},    // 2800 >> 8
      {"L8 of green", D3DFMT_L8, {0, 200, 0, 0}, {117}},  // 30200 >> 8
      {"A8L8", D3DFMT_A8L8, {0, 0, 200, 7}, {60, 7}},     // 15400 >> 8
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> dst(c.expect.size() + 4, 0xCD);
    ASSERT_TRUE(zd3d::EncodeFromBGRA8(c.format, c.bgra.data(), 4, 1, 1, dst.data(), 8));
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + c.expect.size()), c.expect);
    // The byte right after the pixel must keep its fill, which catches a format written with too
    // large a pixel size.
    EXPECT_EQ(dst[c.expect.size()], 0xCD);
  }
}

TEST(FromBgra, TargetsItCannotProduceAreRefusedUntouched) {
  const D3DFORMAT kRefused[] = {D3DFMT_R3G3B2, D3DFMT_A4L4, D3DFMT_A8R3G3B2, D3DFMT_P8,     D3DFMT_DXT1,
                                D3DFMT_DXT5,   D3DFMT_D16,  D3DFMT_G16R16,   D3DFMT_UNKNOWN};
  const uint8_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (D3DFORMAT f : kRefused) {
    SCOPED_TRACE(static_cast<uint32_t>(f));
    std::vector<uint8_t> dst(64, 0xCD);
    // A refusal must come before anything is written, so that the caller still has its old target
    // contents.
    EXPECT_FALSE(zd3d::EncodeFromBGRA8(f, src, 8, 2, 2, dst.data(), 16));
    for (uint8_t b : dst) ASSERT_EQ(b, 0xCD);
  }
}

// Every 16-bit word (and every 8-bit value) survives decoding to B, G, R, A and encoding back.
TEST(RoundTrip, LosslessFormatsComeBackBitForBit) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    unsigned bpp;
    uint16_t forcedBits;  // bits the format stores as fixed
  };
  const Case kCases[] = {
      {"R5G6B5", D3DFMT_R5G6B5, 2, 0},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, 2, 0},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, 2, 0x8000},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, 2, 0},
      {"X4R4G4B4", D3DFMT_X4R4G4B4, 2, 0xF000},
      {"A8L8", D3DFMT_A8L8, 2, 0},
      {"L8", D3DFMT_L8, 1, 0},
      {"A8", D3DFMT_A8, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const unsigned count = c.bpp == 2 ? 65536 : 256;
    std::vector<uint8_t> src(count * c.bpp);
    for (unsigned v = 0; v < count; ++v) {
      // The encoder fills the unused bits of the X formats with ones, so the source carries them
      // too, or the comparison would fail on bits that hold no colour. Words that differ only
      // there become duplicates.
      const unsigned word = v | c.forcedBits;
      src[v * c.bpp] = uint8_t(word);
      if (c.bpp == 2) src[v * 2 + 1] = uint8_t(word >> 8);
    }
    // Laid out as 256-wide rows to exercise the pitches too.
    const unsigned w = 256, h = count / 256;
    std::vector<uint8_t> bgra(w * 4 * h);
    std::vector<uint8_t> back(src.size(), 0xCD);
    zd3d::DecodeToBGRA8(c.format, src.data(), w * c.bpp, w, h, bgra.data(), w * 4);
    // A8L8 returns exactly because decoding makes all three channels equal and the luminance
    // weights add up to 256: 256 * L >> 8 is L again.
    ASSERT_TRUE(zd3d::EncodeFromBGRA8(c.format, bgra.data(), w * 4, w, h, back.data(), w * c.bpp));
    for (unsigned v = 0; v < count; ++v) {
      if (c.format == D3DFMT_A8L8) {
        // Luminance comes back only for grey; A8L8 is grey by construction.
        ASSERT_EQ(back[v * 2], src[v * 2]) << v;
        ASSERT_EQ(back[v * 2 + 1], src[v * 2 + 1]) << v;
      } else {
        ASSERT_EQ(std::memcmp(&back[v * c.bpp], &src[v * c.bpp], c.bpp), 0) << v;
      }
    }
  }
}

// Kind 1 moves the colour bits up by one and the alpha bit from the top to the bottom. Kind 2 does
// the same move but sets the alpha bit whatever the top bit was: 0x7C00 becomes 0xF801 and 0x801F
// becomes 0x003F. Kind 3 keeps the byte order and adds an alpha of 255.
TEST(UploadRows, SixteenAndTwentyFourBitRowsBecomeGLLayouts) {
  struct Case {
    const char* name;
    int kind;
    std::vector<uint8_t> src;
    std::vector<uint8_t> expect;
  };
  const Case kCases[] = {
      // A1R5G5B5 0x8000 (alpha only) -> RGBA5551 0x0001; 0x7C00 (red) -> 0xF800.
      {"A1R5G5B5", 1, {0x00, 0x80, 0x00, 0x7C}, {0x01, 0x00, 0x00, 0xF8}},
      // X1R5G5B5 red without the top bit is opaque; the top bit is dropped.
      {"X1R5G5B5", 2, {0x00, 0x7C, 0x1F, 0x80}, {0x01, 0xF8, 0x3F, 0x00}},
      {"R8G8B8", 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> dst(c.expect.size() + 2, 0xCD);
    // The third argument counts pixels, not bytes: 2 pixels are 4 source bytes for kinds 1 and 2
    // and 6 for kind 3.
    ASSERT_TRUE(zd3d::ConvertUploadRow(c.kind, c.src.data(), 2, dst.data()));
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.end() - 2), c.expect);
    EXPECT_EQ(dst[c.expect.size()], 0xCD);
  }
  uint8_t d[4] = {0xCD, 0xCD, 0xCD, 0xCD};
  const uint8_t s[4] = {};
  // Kinds 4 to 6 are accepted by DecodeDXTLevel but refused here, as are 0 and negative values.
  // The target byte checked below must keep its fill.
  for (int kind : {0, 4, 5, 6, -1}) EXPECT_FALSE(zd3d::ConvertUploadRow(kind, s, 1, d));
  EXPECT_EQ(d[0], 0xCD);
}

}  // namespace
