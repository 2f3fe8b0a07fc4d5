// The level-0 reduction of DDS files, byte for byte: which files lose their top mip level (by
// path, size, flags and layout), the header of the reduced copy, and the mip-level count the
// decoder is handed at each quality level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "GraphicImageTexture.h"
#include "ImageFixture.h"

namespace nerim::test {
namespace {

// Builds DDS files in memory, passes them to CGraphicImageTexture::DropTopMipLevel or
// DecoderMipLevels, and compares the result with sizes worked out by hand. File writes a header
// and its levels, which a case may then distort through the adjust callback, Patched or a
// shortened copy. Field reads a header value at a byte offset counted from the start of the file:
// 8 flags, 12 height, 16 width, 20 pitch or linear size, 28 mip count. Texels start at 128, so
// comparisons of level data begin there.
uint32_t Field(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// A file of the layout at a size: the header fields the writer gives, then adjusted, and as many
// levels as the count says (all when 0), level i filled with the byte i + 1. The reduction never
// looks at texels, so none are encoded.
std::vector<uint8_t> File(DdsLayout layout, uint32_t w, uint32_t h, uint32_t mips,
                          const std::function<void(DdsHeaderFields&)>& adjust = nullptr, size_t levels = 0) {
  DdsHeaderFields f = DdsFields(layout, w, h, mips);
  if (adjust) adjust(f);
  std::vector<uint8_t> out = DdsHeader(f);
  const bool blocks = layout == DdsLayout::DXT1 || layout == DdsLayout::DXT3 || layout == DdsLayout::DXT5;
  const size_t blockBytes = layout == DdsLayout::DXT1 ? 8 : 16;
  // The bit count comes from an unadjusted header, so a case that falsifies bitCount changes what
  // the header claims but not the bytes written.
  const size_t pixelBytes = DdsFields(layout, 1, 1, 0).bitCount / 8;
  for (size_t i = 0; i < (levels ? levels : mips); ++i) {
    const size_t lw = std::max<size_t>(1, w >> i), lh = std::max<size_t>(1, h >> i);
    // Block formats store whole 4x4 blocks, so sizes round up: a width of 257 takes 65 blocks, and
    // a 1x1 level still takes one.
    const size_t bytes = blocks ? ((lw + 3) / 4) * ((lh + 3) / 4) * blockBytes : lw * lh * pixelBytes;
    out.insert(out.end(), bytes, uint8_t(i + 1));
  }
  return out;
}

// The bytes with one 32-bit header field replaced.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
  // The vector was passed by value, so the caller's file stays intact and can be patched afresh
  // for the next case.
  std::memcpy(bytes.data() + offset, &value, 4);
  return bytes;
}

TEST(DdsTopMipTest, WhichFilesLoseTheirTopLevel) {
  const std::vector<uint8_t> dxt5 = File(DdsLayout::DXT5, 512, 512, 10);
  const uint32_t flags = Field(dxt5, 8);
  const char* kTree = "d:\\ymir work\\tree\\bark.dds";
  struct Case {
    const char* name;
    const char* path;
    std::vector<uint8_t> bytes;
    bool reduced;
  };
  // Both sides must be at least 256, and the mip count needs its header flag and a value above 1.
  // Folder rules compare whole path parts at certain places: locale counts only at the start. For
  // the 512x512 DXT5 file the first two levels take 262144 and 65536 bytes, so with the header
  // 327808 bytes are enough and one fewer is not, whatever the count promises. With both sides at
  // 0xFFFFFFF0 the byte size exceeds 64 bits, so a wrapped product must not pass as fitting.
  const Case kCases[] = {
      {"large mip-mapped DXT5", kTree, dxt5, true},
      {"slashes and capitals fold", "D:/Ymir Work/Tree/Bark.DDS", dxt5, true},
      {"interface folder", "d:\\tolv work\\ui\\game\\bark.dds", dxt5, false},
      {"interface folder, other separators", "D:/Tolv Work/UI/bark.dds", dxt5, false},
      {"starts with ui", "ui\\bark.dds", dxt5, false},
      {"starts with locale", "locale\\tr\\bark.dds", dxt5, false},
      {"locale further in", "d:\\locale\\bark.dds", dxt5, true},
      {"icon", "d:\\item\\ICON_sword.dds", dxt5, false},
      {"atlas", "map\\a1\\atlas.dds", dxt5, false},
      {"DXT1", kTree, File(DdsLayout::DXT1, 256, 256, 9), true},
      {"DXT3", kTree, File(DdsLayout::DXT3, 256, 512, 10), true},
      {"255 high", kTree, File(DdsLayout::DXT5, 256, 255, 9), false},
      {"255 wide", kTree, File(DdsLayout::DXT5, 255, 256, 9), false},
      {"one level", kTree, Patched(dxt5, 28, 1), false},
      {"count without its flag", kTree, Patched(dxt5, 8, flags & ~0x20000u), false},
      {"cube map", kTree, Patched(dxt5, 112, 0xFE00), false},
      {"volume", kTree, Patched(dxt5, 112, 0x200000), false},
      {"other FourCC", kTree, Patched(dxt5, 84, 0x32495441), false},
      {"second level cut short", kTree,
       std::vector<uint8_t>(dxt5.begin(), dxt5.begin() + 128 + 128 * 128 * 16 + 64 * 64 * 16 - 1), false},
      {"exactly the top two levels", kTree,
       std::vector<uint8_t>(dxt5.begin(), dxt5.begin() + 128 + 128 * 128 * 16 + 64 * 64 * 16), true},
      {"32-bit", kTree, File(DdsLayout::A8R8G8B8, 256, 256, 3), true},
      {"24-bit", kTree, File(DdsLayout::R8G8B8, 256, 256, 2), true},
      {"16-bit", kTree, File(DdsLayout::R5G6B5, 256, 256, 2), true},
      {"bit count not of whole bytes", kTree,
       File(DdsLayout::R5G6B5, 256, 256, 2, [](DdsHeaderFields& f) { f.bitCount = 12; }), false},
      {"bit count 0", kTree, File(DdsLayout::R5G6B5, 256, 256, 2, [](DdsHeaderFields& f) { f.bitCount = 0; }),
       false},
      {"sizes beyond the file", kTree,
       File(DdsLayout::A8R8G8B8, 256, 256, 2, [](DdsHeaderFields& f) { f.width = f.height = 0xFFFFFFF0u; }),
       false},
      {"not a DDS", kTree, TextBytes(std::string(200, 'x')), false},
      {"header only", kTree, DdsHeader(DdsFields(DdsLayout::DXT5, 512, 512, 10)), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The filler shows two things: a refusal leaves the output untouched, and a reduction replaces
    // the content instead of appending, or the header offsets read below would be wrong.
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_EQ(CGraphicImageTexture::DropTopMipLevel(c.path, c.bytes.data(), c.bytes.size(), &out), c.reduced);
    if (!c.reduced) {
      EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3}));
      continue;
    }
    const uint32_t w = Field(c.bytes, 16), h = Field(c.bytes, 12);
    EXPECT_EQ(Field(out, 16), w / 2);
    EXPECT_EQ(Field(out, 12), h / 2);
    EXPECT_EQ(Field(out, 28), Field(c.bytes, 28) - 1);
    // The copy is the header and every level after the first.
    ASSERT_LT(out.size(), c.bytes.size());
    // The size difference is the length of the dropped level. Since each level is filled with its
    // own byte value, copying from the wrong place shows up as a mismatch.
    const size_t top = c.bytes.size() - out.size();
    EXPECT_TRUE(std::equal(out.begin() + 128, out.end(), c.bytes.begin() + 128 + std::ptrdiff_t(top)));
    EXPECT_EQ(0, std::memcmp(out.data() + 32, c.bytes.data() + 32, 96));  // the rest of the header
  }
}

TEST(DdsTopMipTest, LevelSizesAndThePitchField) {
  struct Case {
    const char* name;
    DdsLayout layout;
    uint32_t w, h;
    uint32_t flags;  // added to the header's
    size_t top;
    uint32_t pitch;  // of the reduced header
  };
  // Halving rounds down: 257x300 becomes 128x150, which is 32 x 38 blocks of 8 bytes. The field at
  // offset 20 follows the flags: 0x80000 asks for the size of the whole new top level, 0x8 for the
  // bytes of one row (150 x 4 = 600), and with both set the whole size is written. With neither it
  // stays 0.
  const Case kCases[] = {
      {"DXT1 odd sizes, linear size", DdsLayout::DXT1, 257, 300, 0x80000, 65 * 75 * 8, 32 * 38 * 8},
      {"DXT5, linear size", DdsLayout::DXT5, 512, 256, 0x80000, 128 * 64 * 16, 64 * 32 * 16},
      {"DXT5 without a size flag", DdsLayout::DXT5, 512, 256, 0, 128 * 64 * 16, 0},
      {"32-bit, pitch", DdsLayout::X8R8G8B8, 300, 258, 0x8, 300 * 258 * 4, 150 * 4},
      {"24-bit, linear size wins", DdsLayout::R8G8B8, 256, 256, 0x80008, 256 * 256 * 3, 128 * 128 * 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes =
        File(c.layout, c.w, c.h, 3, [&](DdsHeaderFields& f) { f.flags |= c.flags; });
    std::vector<uint8_t> out;
    ASSERT_TRUE(CGraphicImageTexture::DropTopMipLevel("terrain\\a.dds", bytes.data(), bytes.size(), &out));
    EXPECT_EQ(bytes.size() - out.size(), c.top);
    EXPECT_EQ(Field(out, 20), c.pitch);
    EXPECT_EQ(Field(out, 16), c.w / 2);
    EXPECT_EQ(Field(out, 12), c.h / 2);
  }
}

TEST(DdsTopMipTest, MipLevelsForTheDecoder) {
  const std::vector<uint8_t> rgb5 = File(DdsLayout::R8G8B8, 16, 16, 5);
  // The count of 5 stays in the header and only its flag is cleared, so the expected result of 1
  // shows that the flag decides.
  const std::vector<uint8_t> rgbNoFlag =
      File(DdsLayout::R8G8B8, 16, 16, 5, [](DdsHeaderFields& f) { f.flags &= ~0x20000u; });
  const std::vector<uint8_t> rgbOne = File(DdsLayout::R8G8B8, 16, 16, 1);
  const std::vector<uint8_t> dxt = File(DdsLayout::DXT5, 16, 16, 5);
  const std::vector<uint8_t> png = WritePng(SolidImage(2, 2, 0xFFFFFFFFu));
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    int quality;
    UINT levels;
  };
  // Quality 1 overrides the file and gives one level. At 0 and 2 an uncompressed DDS gets the
  // count from its header, while compressed and non-DDS files get D3DX_DEFAULT, which asks D3DX
  // for a full chain.
  const Case kCases[] = {
      {"uncompressed with its count", &rgb5, 2, 5},
      {"uncompressed with its count, level 0", &rgb5, 0, 5},
      {"uncompressed without the flag", &rgbNoFlag, 2, 1},
      {"uncompressed, one level", &rgbOne, 2, 1},
      {"compressed: the decoder's chain", &dxt, 2, D3DX_DEFAULT},
      {"compressed at level 0", &dxt, 0, D3DX_DEFAULT},
      {"other files", &png, 2, D3DX_DEFAULT},
      {"level 1: one level for all", &dxt, 1, 1},
      {"level 1, uncompressed", &rgb5, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CGraphicImageTexture::DecoderMipLevels(c.quality, c.bytes->data(), c.bytes->size()), c.levels);
  }
}

}  // namespace
}  // namespace nerim::test
