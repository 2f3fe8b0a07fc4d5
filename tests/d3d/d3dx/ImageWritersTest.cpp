// The test writers themselves: DXT blocks from the small encoder decode (through the emulation's
// block decoder) to the colours and alpha they were made from, and stb_image_write files carry
// their size.
#include <gtest/gtest.h>

#include <cstring>

#include "writers/ImageWriters.h"
#include "zd3d_format.h"

namespace {

using nerim::test::RgbaImage;

TEST(ImageWritersTest, DxtBlocksDecodeToTheirPixels) {
  // Pure red and blue in the top half, alpha 0x70 below (transparent in DXT1).
  RgbaImage img(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) img.set(x, y, x < 2 ? 255 : 0, 0, x < 2 ? 0 : 255, y < 2 ? 255 : 0x70);
  struct Case {
    const char* name;
    D3DFORMAT format;
    void (*encode)(const uint8_t*, uint8_t*);
    uint8_t lowerAlpha;  // what the lower half decodes to
  };
  const Case kCases[] = {
      {"DXT1", D3DFMT_DXT1, nerim::test::EncodeDxt1Block, 0},
      {"DXT3", D3DFMT_DXT3, nerim::test::EncodeDxt3Block, 0x77},  // 4 bits: 7 x 17
      {"DXT5", D3DFMT_DXT5, nerim::test::EncodeDxt5Block, 0x70},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint8_t block[16] = {};
    c.encode(img.rgba.data(), block);
    uint8_t out[64];
    zd3d::DecodeDXTBlock(c.format, block, out);
    for (int i = 0; i < 16; ++i) {
      const bool upper = i < 8;
      SCOPED_TRACE(i);
      EXPECT_EQ(out[i * 4 + 3], upper ? 255 : c.lowerAlpha);
      if (upper || c.format != D3DFMT_DXT1) {
        EXPECT_EQ(out[i * 4 + 0], (i % 4) < 2 ? 255 : 0);
        EXPECT_EQ(out[i * 4 + 2], (i % 4) < 2 ? 0 : 255);
      }
    }
  }
}

TEST(ImageWritersTest, DdsFilesHoldHeaderAndLevels) {
  const std::vector<RgbaImage> chain = nerim::test::MipChain(nerim::test::SolidImage(8, 2, 0xFF112233));
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[3].width, 1);
  const std::vector<uint8_t> dds = nerim::test::WriteDds(nerim::test::DdsLayout::R8G8B8, chain);
  EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
  EXPECT_EQ(dds.size(), 128u + 8 * 2 * 3 + 4 * 1 * 3 + 2 * 3 + 3);
  EXPECT_EQ(dds[28], 4) << "mip count";
  EXPECT_EQ(dds[128], 0x33) << "blue byte first";
  const std::vector<uint8_t> png = nerim::test::WritePng(chain[0]);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(png[19], 8) << "width in the header";
  const std::vector<uint8_t> jpg = nerim::test::WriteJpeg(chain[0]);
  EXPECT_EQ(jpg[0], 0xFF);
  EXPECT_EQ(jpg[1], 0xD8);
}

}  // namespace
