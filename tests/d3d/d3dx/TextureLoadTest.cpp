// D3DX texture loading from memory, on textures made without a device: DDS block formats kept as
// they are, other layouts converted, stb_image formats, colour keys, scaling, level counts and the
// mip generation flag, and refused inputs (crafted DDS headers and image headers claiming more
// pixels than the loader takes: nothing is made or decoded from such sizes; image kinds no game
// file uses are not read at all).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "d3dx8.h"
#include "d3dx_texture.h"
#include "writers/ImageWriters.h"
#include "zd3d_format.h"
#include "zd3d_texture.h"

namespace {

using nerim::test::DdsFields;
using nerim::test::DdsHeader;
using nerim::test::DdsLayout;
using nerim::test::MipChain;
using nerim::test::QuadrantImage;
using nerim::test::RgbaImage;
using nerim::test::SolidImage;

// Makes device-less textures, counts the calls and keeps a reference to the last one, so tests
// can see a texture the loader released.
struct Maker {
  // Counts failed calls too, so 0 means the loader gave up before asking for a texture.
  int calls = 0;
  // Set to a failure code, it makes Make return that code without creating anything.
  HRESULT fail = D3D_OK;
  // An owned reference, replaced on the next successful call and released by the destructor. It
  // keeps the texture readable after the loader has dropped its own.
  zd3d::Texture* last = nullptr;
  // The level count as the loader passed it, before the texture applies it.
  UINT levelsAsked = 0;
  ~Maker() {
    if (last) last->Release();
  }
  // The callback Load hands to the loader, with the Maker as ctx. On success two references exist:
  // one goes to the loader through out, the other stays in last.
  static HRESULT Make(void* ctx, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                      IDirect3DTexture8** out) {
    auto* self = static_cast<Maker*>(ctx);
    ++self->calls;
    self->levelsAsked = levels;
    if (FAILED(self->fail)) return self->fail;
    auto* t = new zd3d::Texture(nullptr, w, h, levels, usage, format, pool);
    if (self->last) self->last->Release();
    // The texture starts with one reference, which belongs to the caller; this adds the one kept
    // here. A loader that fails afterwards and releases its own leaves a count of 1, as
    // FailuresLeaveNoTexture checks.
    t->AddRef();
    self->last = t;
    *out = t;
    return D3D_OK;
  }
};

// Holds one load's results and owns the texture, so it is filled through a pointer rather than
// copied. hr starts as a failure so that a load that did not run cannot pass for a success.
struct Loaded {
  HRESULT hr = E_FAIL;
  zd3d::Texture* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ~Loaded() {
    if (tex) tex->Release();
  }
};

// The defaults leave size, level count and format to the file. A key of 0 means no colour key.
struct Args {
  UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT, mips = D3DX_DEFAULT;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_MANAGED;
  DWORD filter = D3DX_DEFAULT;
  D3DCOLOR key = 0;
};

// Runs the loader with a Maker in place of a device; the literal 0 is the usage. The caller's
// Maker must outlive the call, and out takes over the loader's reference.
void Load(Maker& maker, const std::vector<uint8_t>& file, const Args& a, Loaded* out) {
  IDirect3DTexture8* t = nullptr;
  out->hr =
      zd3d::D3DXLoadTextureInMemory(Maker::Make, &maker, file.data(), UINT(file.size()), a.width, a.height,
                                    a.mips, 0, a.format, a.pool, a.filter, a.key, &out->info, &t);
  // The downcast holds because Maker::Make creates nothing but zd3d::Texture objects.
  out->tex = static_cast<zd3d::Texture*>(t);
}

// Level `level` of a texture as 0xAARRGGBB values, through the format decoder.
std::vector<uint32_t> LevelArgb(zd3d::Texture* t, UINT level) {
  // The level must have data. Rows are read with the level's own pitch and written without
  // padding, so texel (x, y) of the result is at y * width + x.
  const zd3d::Texture::Level& lv = t->levels[level];
  std::vector<uint8_t> bgra(size_t(lv.width) * lv.height * 4);
  zd3d::DecodeToBGRA8(t->format, lv.data, lv.pitch, lv.width, lv.height, bgra.data(), lv.width * 4);
  std::vector<uint32_t> out;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // The bytes come as blue, green, red, alpha: 00 FF 00 80 becomes 0x8000FF00.
    out.push_back(uint32_t(bgra[i]) | uint32_t(bgra[i + 1]) << 8 | uint32_t(bgra[i + 2]) << 16 |
                  uint32_t(bgra[i + 3]) << 24);
  }
  return out;
}

// A file the loader refuses as unreadable data, before any texture is made.
void ExpectUnreadable(const std::vector<uint8_t>& file) {
  Maker maker;
  Loaded r;
  Load(maker, file, Args{}, &r);
  EXPECT_EQ(r.hr, D3DXERR_INVALIDDATA);
  EXPECT_EQ(r.tex, nullptr);
  // No call to Make proves that the refusal came from reading the file, not from a texture that
  // was made and dropped.
  EXPECT_EQ(maker.calls, 0);
}

size_t FileLevelOffset(DdsLayout layout, const std::vector<RgbaImage>& chain, size_t level) {
  // Level 0 follows the 4-byte magic and the 124-byte header. The earlier levels are encoded again
  // just for their sizes: for a 256 x 128 DXT5 image level 1 starts at 128 + 64 x 32 blocks x 16
  // bytes = 32896.
  size_t offset = 128;
  for (size_t i = 0; i < level; ++i) offset += nerim::test::EncodeDdsLevel(layout, chain[i]).size();
  return offset;
}

TEST(D3DXTextureDds, Dxt5FullChainIsCopiedAsItIs) {
  const std::vector<RgbaImage> chain =
      MipChain(QuadrantImage(256, 128, 0xFFFF0000, 0x8000FF00, 0x400000FF, 0x00FFFFFF));
  ASSERT_EQ(chain.size(), 9u);
  std::vector<uint8_t> file = nerim::test::WriteDds(DdsLayout::DXT5, chain);
  // The header claims 10 levels: the chain of 256x128 has 9.
  file[28] = 10;
  Maker maker;
  Loaded r;
  Load(maker, file, Args{}, &r);
  ASSERT_EQ(r.hr, D3D_OK);
  EXPECT_EQ(r.tex->format, D3DFMT_DXT5);
  EXPECT_EQ(r.tex->levelCount, 9u);
  for (UINT i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(r.tex->levels[i].data, nullptr);
    EXPECT_TRUE(r.tex->levels[i].dirty);
    // Comparing the stored bytes with the file shows that the blocks were copied, where decoding
    // and encoding again could have changed them.
    EXPECT_EQ(std::memcmp(r.tex->levels[i].data, file.data() + FileLevelOffset(DdsLayout::DXT5, chain, i),
                          r.tex->levels[i].size),
              0);
  }
  EXPECT_FALSE(r.tex->autoGenMips);
  EXPECT_EQ(r.info.Width, 256u);
  EXPECT_EQ(r.info.Height, 128u);
  EXPECT_EQ(r.info.Depth, 1u);
  EXPECT_EQ(r.info.MipLevels, 9u);
  EXPECT_EQ(r.info.Format, D3DFMT_DXT5);
  EXPECT_EQ(r.info.ResourceType, D3DRTYPE_TEXTURE);
  EXPECT_EQ(r.info.ImageFileFormat, D3DXIFF_DDS);
  // The decoded first level shows the quadrants (DXT5 keeps these colours exactly).
  const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
  // Texel 255 ends the first row, in the top right quadrant; 127 * 256 begins the last row, in the
  // bottom left one.
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[255], 0x8000FF00u);
  EXPECT_EQ(px[127 * 256], 0x400000FFu);
}

TEST(D3DXTextureDds, BlockFilesIgnoreRequestedSizeAndFormatAndKeepTheirLevels) {
  struct Case {
    const char* name;
    DdsLayout layout;
    D3DFORMAT format;
    UINT mipsAsked;
    UINT fileLevels;
    UINT levels;
    UINT filled;
  };
  // The texture gets the smaller of the levels asked for and those in the file: 3 of 7, 4 when 9
  // are asked. D3DX_DEFAULT and 0 set no limit, but they don't extend the chain beyond the file
  // either, so the last row stays at one level.
  const Case kCases[] = {
      {"DXT1 all", DdsLayout::DXT1, D3DFMT_DXT1, D3DX_DEFAULT, 7, 7, 7},
      {"DXT3 three asked", DdsLayout::DXT3, D3DFMT_DXT3, 3, 7, 3, 3},
      {"DXT5 more asked than the file has", DdsLayout::DXT5, D3DFMT_DXT5, 9, 4, 4, 4},
      {"DXT1 one level in the file", DdsLayout::DXT1, D3DFMT_DXT1, 0, 1, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<RgbaImage> chain = MipChain(SolidImage(64, 64, 0xFF336699));
    chain.resize(c.fileLevels);
    Maker maker;
    Loaded r;
    Args a;
    // Neither the size nor the format asked for may take effect: the checks below expect 64 wide
    // and the file's own block format.
    a.width = 32, a.height = 16, a.format = D3DFMT_A8R8G8B8, a.mips = c.mipsAsked;
    Load(maker, nerim::test::WriteDds(c.layout, chain), a, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.tex->format, c.format);
    EXPECT_EQ(r.tex->width, 64u);
    EXPECT_EQ(r.tex->levelCount, c.levels);
    // Counts the filled levels from 0 up to the first gap.
    UINT filled = 0;
    while (filled < r.tex->levelCount && r.tex->levels[filled].data) ++filled;
    EXPECT_EQ(filled, c.filled);
    EXPECT_FALSE(r.tex->autoGenMips) << "never for block-compressed files";
  }
}

TEST(D3DXTextureDds, TruncatedBlockChainStopsFillingWithoutMipGeneration) {
  std::vector<uint8_t> file =
      nerim::test::WriteDds(DdsLayout::DXT1, MipChain(SolidImage(16, 16, 0xFF00FF00)));
  // 16 x 16 in DXT1 is 16 blocks of 8 bytes, 128 in all; 8 x 8 takes 32. Level 2 is one block of 8
  // bytes, of which 4 remain.
  file.resize(128 + 128 + 32 + 4);  // levels 0 and 1 whole, level 2 cut
  Maker maker;
  Loaded r;
  Load(maker, file, Args{}, &r);
  ASSERT_EQ(r.hr, D3D_OK);
  // The level count still follows the header. The cut level stays empty instead of taking the 4
  // bytes present, and mip generation stays off, so the gap remains visible in the texture.
  EXPECT_EQ(r.tex->levelCount, 5u);
  EXPECT_NE(r.tex->levels[1].data, nullptr);
  EXPECT_EQ(r.tex->levels[2].data, nullptr);
  EXPECT_FALSE(r.tex->autoGenMips);
}

// Pure colours survive every layout, so each converted texel can be checked exactly.
TEST(D3DXTextureDds, UncompressedLayoutsConvertToTheirFormat) {
  struct Case {
    const char* name;
    DdsLayout layout;
    D3DFORMAT texFormat;  // chosen for D3DFMT_UNKNOWN without a key
    uint32_t tl, tr;      // expected texels for red-opaque and green-transparent
  };
  // Formats without alpha decode as opaque, so transparent green comes back as 0xFF00FF00 there.
  // With luminance taken from red, red turns white and green black; A8 keeps the alpha and decodes
  // its colour as black.
  const Case kCases[] = {
      {"A8R8G8B8", DdsLayout::A8R8G8B8, D3DFMT_A8R8G8B8, 0xFFFF0000, 0x0000FF00},
      {"X8R8G8B8", DdsLayout::X8R8G8B8, D3DFMT_X8R8G8B8, 0xFFFF0000, 0xFF00FF00},
      {"R8G8B8 becomes X8R8G8B8", DdsLayout::R8G8B8, D3DFMT_X8R8G8B8, 0xFFFF0000, 0xFF00FF00},
      {"R5G6B5", DdsLayout::R5G6B5, D3DFMT_R5G6B5, 0xFFFF0000, 0xFF00FF00},
      {"A1R5G5B5", DdsLayout::A1R5G5B5, D3DFMT_A1R5G5B5, 0xFFFF0000, 0x0000FF00},
      {"X1R5G5B5", DdsLayout::X1R5G5B5, D3DFMT_X1R5G5B5, 0xFFFF0000, 0xFF00FF00},
      {"A4R4G4B4", DdsLayout::A4R4G4B4, D3DFMT_A4R4G4B4, 0xFFFF0000, 0x0000FF00},
      {"X4R4G4B4", DdsLayout::X4R4G4B4, D3DFMT_X4R4G4B4, 0xFFFF0000, 0xFF00FF00},
      {"A8L8 (luminance from red)", DdsLayout::A8L8, D3DFMT_A8L8, 0xFFFFFFFF, 0x00000000},
      {"L8", DdsLayout::L8, D3DFMT_L8, 0xFFFFFFFF, 0xFF000000},
      {"A8", DdsLayout::A8, D3DFMT_A8, 0xFF000000, 0x00000000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<RgbaImage> chain =
        MipChain(QuadrantImage(8, 8, 0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0xFFFFFFFF));
    Maker maker;
    Loaded r;
    Load(maker, nerim::test::WriteDds(c.layout, chain), Args{}, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.tex->format, c.texFormat);
    EXPECT_EQ(r.tex->levelCount, 4u);
    EXPECT_FALSE(r.tex->autoGenMips) << "every level came from the file";
    const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
    EXPECT_EQ(px[0], c.tl);
    // Texel 7 is the last of the first row, in the top right quadrant.
    EXPECT_EQ(px[7], c.tr);
    // Level 3 is the 1 x 1 end of the 8 x 8 chain, so data here shows the copy went down to the
    // last level.
    ASSERT_NE(r.tex->levels[3].data, nullptr);
  }
}

TEST(D3DXTextureDds, SmallerRequestFillsLevelZeroByBoxFilterAndLeavesTheRestToGL) {
  // 128x128 with 2x2 pixel checks of red and blue: every 2x2 box averages to purple.
  RgbaImage img(128, 128);
  // Neighbouring pixels alternate between red and blue, so a 2 x 2 box holds two of each: (255 +
  // 255 + 0 + 0 + 2) / 4 = 128, which is 0x80. Picking one pixel instead of averaging would give
  // pure red or blue.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      (((x / 1) + (y / 1)) % 2) ? img.set(x, y, 255, 0, 0) : img.set(x, y, 0, 0, 255);
  std::vector<RgbaImage> chain = MipChain(img);
  chain.resize(8);
  Maker maker;
  Loaded r;
  Args a;
  a.width = 64, a.height = 64;
  Load(maker, nerim::test::WriteDds(DdsLayout::A8R8G8B8, chain), a, &r);
  ASSERT_EQ(r.hr, D3D_OK);
  EXPECT_EQ(r.tex->levelCount, 7u) << "the full chain of 64x64";
  EXPECT_NE(r.tex->levels[0].data, nullptr);
  EXPECT_EQ(r.tex->levels[1].data, nullptr);
  // The file brings 8 levels, but after scaling only level 0 is filled from it. The six empty ones
  // are why the flag is on.
  EXPECT_TRUE(r.tex->autoGenMips);
  const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
  EXPECT_EQ(px[0], 0xFF800080u);  // (255 + 0 + 1) / 2 per channel
  EXPECT_EQ(px[64 * 64 - 1], 0xFF800080u);
  EXPECT_EQ(r.info.Width, 128u) << "the image information describes the file";
  EXPECT_EQ(r.info.MipLevels, 8u);
}

TEST(D3DXTextureDds, ColourKeyChoosesAlphaFormatAndClearsMatchingTexels) {
  const RgbaImage img = QuadrantImage(4, 4, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF);
  Maker maker;
  Loaded r;
  Args a;
  // Full green survives the trip through 5-6-5 bits unchanged, so the texels still equal the key
  // after decoding. Matching texels become 0, colour as well as alpha.
  a.key = 0xFF00FF00;
  Load(maker, nerim::test::WriteDds(DdsLayout::R5G6B5, {img}), a, &r);
  ASSERT_EQ(r.hr, D3D_OK);
  EXPECT_EQ(r.tex->format, D3DFMT_A8R8G8B8) << "a key needs alpha the file format lacks";
  const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[3], 0xFFFF0000u);
  EXPECT_EQ(px[15], 0xFF0000FFu);

  // A file with alpha keeps its format under a key.
  Maker maker2;
  Loaded r2;
  Load(maker2, nerim::test::WriteDds(DdsLayout::A4R4G4B4, {img}), a, &r2);
  ASSERT_EQ(r2.hr, D3D_OK);
  EXPECT_EQ(r2.tex->format, D3DFMT_A4R4G4B4);
  // Four bits per channel also give full green back exactly, so the key matches here too.
  EXPECT_EQ(LevelArgb(r2.tex, 0)[0], 0u);
}

// Crafted headers: sizes the file cannot back, or beyond any texture, are refused before
// anything is made.
TEST(D3DXTextureDds, CraftedHeadersAreRefusedBeforeAnyAllocation) {
  struct Case {
    const char* name;
    DdsLayout layout;
    uint32_t width, height, mips;
    size_t dataBytes;
  };
  // The sizes are picked to break careless arithmetic. 65536 x 65536 is 0 in 32 bits, and
  // 0xFFFFFFFF + 3, as in rounding up to blocks, wraps to 2. The 16385 x 1 row carries all its
  // data, so the side length alone refuses it. 5 x 3 in R8G8B8 needs 45 bytes and gets 44; 8 x 8
  // in DXT3 needs 4 blocks of 16 bytes, 64, and gets 63.
  const Case kCases[] = {
      {"DXT1 65536x65536", DdsLayout::DXT1, 65536, 65536, 0, 64},
      {"DXT5 4294967295 wide", DdsLayout::DXT5, 0xFFFFFFFF, 4, 0, 64},
      {"A8R8G8B8 16384x16384 with 1 KB", DdsLayout::A8R8G8B8, 16384, 16384, 15, 1024},
      {"A8R8G8B8 16385x1", DdsLayout::A8R8G8B8, 16385, 1, 0, 16385 * 4},
      {"R8G8B8 level 0 one byte short", DdsLayout::R8G8B8, 5, 3, 0, 5 * 3 * 3 - 1},
      {"DXT3 level 0 one byte short", DdsLayout::DXT3, 8, 8, 4, 63},
      {"zero width", DdsLayout::A8R8G8B8, 0, 4, 0, 64},
      {"zero height", DdsLayout::DXT1, 4, 0, 0, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = DdsHeader(DdsFields(c.layout, c.width, c.height, c.mips));
    file.resize(file.size() + c.dataBytes, 0x5A);
    ExpectUnreadable(file);
  }
}

TEST(D3DXTextureDds, HugeMipCountIsLimitedToTheChain) {
  std::vector<uint8_t> file =
      nerim::test::WriteDds(DdsLayout::A8R8G8B8, MipChain(SolidImage(4, 4, 0xFF102030)));
  // Bytes 28 to 31 hold the header's mip count, low byte first, so the file now claims 0xFFFFFFFF
  // levels. A 4 x 4 image has three: 4, 2 and 1.
  file[28] = file[29] = file[30] = file[31] = 0xFF;
  Maker maker;
  Loaded r;
  Load(maker, file, Args{}, &r);
  ASSERT_EQ(r.hr, D3D_OK);
  EXPECT_EQ(r.info.MipLevels, 3u);
  // The count is already limited when the texture is asked for, not corrected afterwards.
  EXPECT_EQ(maker.levelsAsked, 3u);
}

TEST(D3DXTextureDds, UnreadableHeadersGiveInvalidData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> dxt6 = DdsHeader(DdsFields(DdsLayout::DXT5, 4, 4, 0));
  // Byte 87 is the last character of the FourCC.
  dxt6[87] = '6';
  // One full 16-byte block follows the header, so missing data cannot be the reason for the
  // refusal. The two files below get 64 bytes for the same purpose.
  dxt6.resize(128 + 16);
  std::vector<uint8_t> masks = DdsHeader(DdsFields(DdsLayout::A8R8G8B8, 4, 4, 0));
  masks[92] = 0x12;  // red mask no table entry has
  masks.resize(128 + 64);
  std::vector<uint8_t> bits = DdsHeader(DdsFields(DdsLayout::R5G6B5, 4, 4, 0));
  // Byte 88 begins the bit count per pixel; the masks stay those of R5G6B5.
  bits[88] = 12;
  bits.resize(128 + 64);
  // Starts with the right magic but ends before the 128 bytes of magic and header are complete.
  std::vector<uint8_t> short100(100, 0);
  std::memcpy(short100.data(), "DDS ", 4);
  const Case kCases[] = {
      {"FourCC DXT6", dxt6},
      {"unknown masks", masks},
      {"12-bit pixels", bits},
      {"100 bytes starting with DDS", short100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectUnreadable(c.file);
  }
}

TEST(D3DXTextureImage, FileKindsChannelsAndChosenFormats) {
  const RgbaImage img = QuadrantImage(8, 6, 0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00FFFFFF);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    D3DXIMAGE_FILEFORMAT kind;
    D3DFORMAT fileFormat;
    D3DFORMAT texFormat;
    uint32_t tl, tr;  // expected texels (exact formats only; 0 skips)
  };
  // The image information names the file's own layout, while the texture gets a 32-bit format:
  // with alpha where the file has alpha, without it otherwise. Grey files thus become X8R8G8B8,
  // whereas an L8 DDS keeps its format. The grey writers take the value from red, so red reads as
  // white and green as black.
  const Case kCases[] = {
      {"PNG RGBA", nerim::test::WritePng(img, 4), D3DXIFF_PNG, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0xFFFF0000,
       0x8000FF00},
      {"PNG RGB", nerim::test::WritePng(img, 3), D3DXIFF_PNG, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 0xFFFF0000,
       0xFF00FF00},
      {"PNG grey and alpha", nerim::test::WritePng(img, 2), D3DXIFF_PNG, D3DFMT_A8L8, D3DFMT_A8R8G8B8,
       0xFFFFFFFF, 0x80000000},
      {"PNG grey", nerim::test::WritePng(img, 1), D3DXIFF_PNG, D3DFMT_L8, D3DFMT_X8R8G8B8, 0xFFFFFFFF,
       0xFF000000},
      {"TGA RGBA", nerim::test::WriteTga(img, 4), D3DXIFF_TGA, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 0xFFFF0000,
       0x8000FF00},
      {"BMP RGB", nerim::test::WriteBmp(img, 3), D3DXIFF_BMP, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 0xFFFF0000,
       0xFF00FF00},
      {"JPEG", nerim::test::WriteJpeg(img, 100), D3DXIFF_JPG, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Maker maker;
    Loaded r;
    Load(maker, c.file, Args{}, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.info.Width, 8u);
    EXPECT_EQ(r.info.Height, 6u);
    EXPECT_EQ(r.info.Depth, 1u);
    // These file kinds hold a single image; the texture still gets the full chain of its longer
    // side: 8, 4, 2, 1.
    EXPECT_EQ(r.info.MipLevels, 1u);
    EXPECT_EQ(r.info.Format, c.fileFormat);
    EXPECT_EQ(r.info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(r.info.ImageFileFormat, c.kind);
    EXPECT_EQ(r.tex->format, c.texFormat);
    EXPECT_EQ(r.tex->levelCount, 4u);
    EXPECT_NE(r.tex->levels[0].data, nullptr);
    EXPECT_EQ(r.tex->levels[1].data, nullptr) << "only level 0 comes from the file";
    EXPECT_TRUE(r.tex->autoGenMips);
    const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
    if (c.tl != 0) {
      EXPECT_EQ(px[0], c.tl);
      EXPECT_EQ(px[7], c.tr);
    } else {
      // JPEG is lossy: red stays red-ish.
      EXPECT_GT((px[0] >> 16) & 0xFF, 200u);
      EXPECT_LT((px[0] >> 8) & 0xFF, 60u);
    }
  }
}

TEST(D3DXTextureImage, PngColourKeyMakesAlphaAndTransparentBlack) {
  const RgbaImage img = QuadrantImage(4, 4, 0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFF00FF00);
  // Written without alpha, so the alpha format expected in the first block can only come from the
  // key.
  const std::vector<uint8_t> png = nerim::test::WritePng(img, 3);
  {
    Maker maker;
    Loaded r;
    Args a;
    a.key = 0xFF00FF00;
    Load(maker, png, a, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.tex->format, D3DFMT_A8R8G8B8);
    const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
    EXPECT_EQ(px[0], 0u);
    // Green fills the top left and the bottom right quadrant, and both must be cleared.
    EXPECT_EQ(px[15], 0u);
    EXPECT_EQ(px[3], 0xFFFF0000u);
    EXPECT_EQ(px[12], 0xFF0000FFu);
  }
  {
    Maker maker;
    Loaded r;
    Load(maker, png, Args{}, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    // The same file without a key is the control: green stays and no alpha is added.
    EXPECT_EQ(r.tex->format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(LevelArgb(r.tex, 0)[0], 0xFF00FF00u);
  }
  {
    // A key whose alpha is 0 matches nothing opaque and asks for no alpha.
    Maker maker;
    Loaded r;
    Args a;
    a.key = 0x0000FF00;
    Load(maker, png, a, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.tex->format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(LevelArgb(r.tex, 0)[0], 0xFF00FF00u);
  }
}

TEST(D3DXTextureImage, ScalingPointAndBilinearLevelCountsAndPools) {
  const std::vector<uint8_t> png =
      nerim::test::WritePng(QuadrantImage(2, 2, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000), 4);
  {
    Maker maker;
    Loaded r;
    Args a;
    a.width = 4, a.height = 4, a.mips = 1, a.filter = D3DX_FILTER_POINT, a.pool = D3DPOOL_SYSTEMMEM;
    Load(maker, png, a, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.tex->levelCount, 1u);
    EXPECT_FALSE(r.tex->autoGenMips) << "the one level was filled";
    EXPECT_EQ(r.tex->pool, D3DPOOL_SYSTEMMEM);
    // From 2 to 4 columns, x = 0 and 1 read source column 0 and x = 2 reads column 1. Texel 5 is
    // (1, 1), which reads source pixel (0, 0), black.
    const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
    EXPECT_EQ(px[0], 0xFF000000u);
    EXPECT_EQ(px[1], 0xFF000000u);
    EXPECT_EQ(px[2], 0xFFFFFFFFu);
    EXPECT_EQ(px[5], 0xFF000000u);
  }
  {
    Maker maker;
    Loaded r;
    Args a;
    a.width = 4, a.height = 4, a.filter = D3DX_FILTER_LINEAR, a.pool = D3DPOOL_DEFAULT;
    Load(maker, png, a, &r);
    ASSERT_EQ(r.hr, D3D_OK);
    EXPECT_EQ(r.tex->levelCount, 3u);
    EXPECT_TRUE(r.tex->autoGenMips);
    const std::vector<uint32_t> px = LevelArgb(r.tex, 0);
    EXPECT_EQ(px[0], 0xFF000000u) << "the corner stays on its source pixel";
    // u = 1.5 * 2 / 4 - 0.5 = 0.25, and 255 x 0.25 = 63.75 rounds to 64. The first row clamps v to
    // 0, so nothing from the second row mixes in.
    EXPECT_EQ(px[1] & 0xFF, 64u) << "u = 0.25 between black and white";
  }
}

TEST(D3DXTextureImage, FailuresLeaveNoTexture) {
  const std::vector<uint8_t> png = nerim::test::WritePng(SolidImage(4, 4, 0xFF123456), 4);
  {
    // A format the encoder cannot produce: the made texture is released.
    Maker maker;
    Loaded r;
    Args a;
    a.format = D3DFMT_DXT1;
    Load(maker, png, a, &r);
    EXPECT_EQ(r.hr, D3DERR_INVALIDCALL);
    EXPECT_EQ(r.tex, nullptr);
    // Fatal because the next line reads through the pointer. It also shows that this failure comes
    // after the texture was made, unlike the unreadable files.
    ASSERT_NE(maker.last, nullptr);
    EXPECT_EQ(maker.last->refCount.load(), 1u) << "only the test's own reference is left";
  }
  {
    Maker maker;
    maker.fail = D3DERR_OUTOFVIDEOMEMORY;
    Loaded r;
    Load(maker, png, Args{}, &r);
    EXPECT_EQ(r.hr, D3DERR_OUTOFVIDEOMEMORY) << "the device's failure is passed on";
    EXPECT_EQ(r.tex, nullptr);
  }
  {
    // Made before the load so that the message falls within its lifetime.
    nerim::test::LogCapture log;
    Maker maker;
    Loaded r;
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    Load(maker, junk, Args{}, &r);
    EXPECT_EQ(r.hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(maker.calls, 0);
    bool logged = false;
    for (const auto& line : log.LinesWithTag("ZibarD3D8"))
      logged |= line.text.find("D3DX doku cozulemedi: ") != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

// Small files whose headers claim a huge image: the claim is checked before decoding (at most
// kD3DXMaxImagePixels, 8192 x 8192), so nothing is decoded or made.
TEST(D3DXTextureImage, HeadersClaimingTooManyPixelsAreRefusedBeforeDecoding) {
  const RgbaImage img = SolidImage(8, 8, 0xFF336699);
  // Low byte first, the order TGA uses: 16384 is written as 00 40.
  const auto put16le = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
    f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8);
  };
  // PNG stores its sizes with the high byte first, BMP with the low byte first: 16384 is 00 00 40
  // 00 in one and 00 40 00 00 in the other.
  const auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i));
  };
  const auto png = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = nerim::test::WritePng(img, 4);
    // The 8-byte signature, the chunk length and the chunk type put the width at 16 and the height
    // at 20. The chunk's checksum is left as written, so it no longer matches the changed data.
    put32(f, 16, w, true);  // IHDR
    put32(f, 20, h, true);
    return f;
  };
  const auto jpeg = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = nerim::test::WriteJpeg(img);
    // Starts behind the two bytes that open the file. The loop bound keeps i + 8, the last byte
    // written, inside the file. Behind the marker come two length bytes and one for the precision,
    // which puts the height at i + 5.
    for (size_t i = 2; i + 9 < f.size(); ++i) {
      if (f[i] == 0xFF && f[i + 1] == 0xC0) {  // start of frame: height, then width, big-endian
        f[i + 5] = uint8_t(h >> 8), f[i + 6] = uint8_t(h), f[i + 7] = uint8_t(w >> 8), f[i + 8] = uint8_t(w);
        break;
      }
    }
    return f;
  };
  const auto tga = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = nerim::test::WriteTga(img, 4);
    // A TGA header keeps its width in bytes 12 and 13 and its height in 14 and 15.
    put16le(f, 12, w);
    put16le(f, 14, h);
    return f;
  };
  const auto bmp = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = nerim::test::WriteBmp(img, 3);
    // A BMP file header takes 14 bytes and the size field of the next header 4, so the width is at
    // 18 and the height at 22.
    put32(f, 18, w, false);
    put32(f, 22, h, false);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    UINT width, height;
  };
  // The bound is 8192 x 8192 = 67108864 pixels. 8192 x 8193 exceeds it by one row of 8192, and
  // 16384 x 4097 by one of 16384. 12000 x 6000 = 72000000 is over it with both sides below 16384,
  // so a limit on the sides alone would not catch it.
  const Case kCases[] = {
      {"PNG 16384 x 16384", png(16384, 16384), 16384, 16384},
      {"PNG one row past the bound", png(8192, 8193), 8192, 8193},
      {"JPEG 16384 x 16384", jpeg(16384, 16384), 16384, 16384},
      {"JPEG 16384 x 4097", jpeg(16384, 4097), 16384, 4097},
      {"TGA 16384 x 16384", tga(16384, 16384), 16384, 16384},
      {"BMP 12000 x 6000", bmp(12000, 6000), 12000, 6000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UINT w = 0, h = 0;
    // The size must be readable, or the refusal below could come from a damaged header instead of
    // the pixel count.
    ASSERT_TRUE(zd3d::D3DXImageSize(c.file.data(), UINT(c.file.size()), &w, &h)) << "the header is readable";
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    nerim::test::LogCapture log;
    ExpectUnreadable(c.file);
    bool logged = false;
    for (const auto& line : log.LinesWithTag("ZibarD3D8"))
      logged |= line.text.find("D3DX doku cozulemedi: too large: ") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  EXPECT_EQ(zd3d::kD3DXMaxImagePixels, uint64_t{8192} * 8192);
}

// Offset of the first chunk of a type in a PNG file (chunks: length, type, data, CRC), or 0.
size_t PngChunk(const std::vector<uint8_t>& png, const char* type) {
  // Starts behind the 8-byte signature, which is also why 0 can mean not found. The condition
  // keeps the length and type of a chunk inside the file before they are read.
  for (size_t at = 8; at + 8 <= png.size();) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    // 12 bytes of length, type and CRC plus the data length, stored high byte first. The 13-byte
    // IHDR at 8 puts the next chunk at 8 + 25 = 33.
    at += 12 + (size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3]);
  }
  return 0;
}

// Two fields the stb_image we build with trusts before it reads what they describe: the code
// counts of a JPEG Huffman table (more than 256 make it write past the table), also when the
// start of the image hides behind fill bytes, and the length of a PNG chunk (set aside before the
// chunk is read, so a few bytes could ask for gigabytes). Such files are refused before
// stb_image reads them.
TEST(D3DXTextureImage, FieldsTheDecoderWouldTrustAreCheckedFirst) {
  const std::vector<uint8_t> jpeg = nerim::test::WriteJpeg(SolidImage(8, 8, 0xFF336699));
  std::vector<uint8_t> codes = jpeg;
  size_t dht = 0;
  // Looks for the first FF C4 marker, which opens a Huffman table segment; 0 stands for not found,
  // as the search begins at 2.
  for (size_t i = 2; i + 1 < codes.size() && dht == 0; ++i)
    if (codes[i] == 0xFF && codes[i + 1] == 0xC4) dht = i;
  ASSERT_NE(dht, 0u) << "the writer's file has a Huffman table";
  // The counts start behind the marker, two length bytes and the class byte, hence + 5. 16 x 17 =
  // 272.
  for (size_t k = 0; k < 16; ++k) codes[dht + 5 + k] = 17;  // 272 codes in the first table
  std::vector<uint8_t> filled = {0xFF, 0xFF, 0xFF};
  // Copies from the second byte on, so the last of the three 0xFF bytes serves as the start
  // marker's own first byte and the other two are fill.
  filled.insert(filled.end(), codes.begin() + 1, codes.end());

  const std::vector<uint8_t> png = nerim::test::WritePng(SolidImage(4, 4, 0xFF336699), 4);
  std::vector<uint8_t> chunk = png;
  const size_t idat = PngChunk(chunk, "IDAT");
  ASSERT_NE(idat, 0u);
  chunk[idat] = 0x60;  // 1.6 GB of image data, in a file of a few bytes

  struct Case {
    const char* name;
    // A reference, so the vectors above must outlive the table.
    const std::vector<uint8_t>& file;
    HRESULT hr;
  };
  // The two files as written are controls: they show that the changed bytes cause the refusals,
  // not the writers' output.
  const Case kCases[] = {
      {"JPEG as written", jpeg, D3D_OK},
      {"272 codes in a Huffman table", codes, D3DXERR_INVALIDDATA},
      {"the same after fill bytes", filled, D3DXERR_INVALIDDATA},
      {"PNG as written", png, D3D_OK},
      {"a PNG chunk longer than the file", chunk, D3DXERR_INVALIDDATA},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Maker maker;
    Loaded r;
    Load(maker, c.file, Args{}, &r);
    EXPECT_EQ(r.hr, c.hr);
    EXPECT_EQ(r.tex != nullptr, c.hr == D3D_OK);
    UINT w = 0, h = 0;
    // Reading just the size applies the same checks and agrees with the loader on each file.
    EXPECT_EQ(zd3d::D3DXImageSize(c.file.data(), UINT(c.file.size()), &w, &h), c.hr == D3D_OK);
  }
}

// An empty IDAT chunk before the image data is allowed; the stb_image we build with copies its 0
// bytes into a buffer it has not made yet, which the loader must keep from reaching memcpy.
TEST(D3DXTextureImage, PngWithAnEmptyFirstDataChunkLoads) {
  std::vector<uint8_t> png = nerim::test::WritePng(SolidImage(4, 4, 0xFF336699), 4);
  const size_t idat = PngChunk(png, "IDAT");
  ASSERT_NE(idat, 0u);
  // A whole chunk: length 0, the type, and the CRC of the type alone, since there is no data to
  // include.
  const uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  png.insert(png.begin() + std::ptrdiff_t(idat), std::begin(empty), std::end(empty));
  Maker maker;
  Loaded r;
  Load(maker, png, Args{}, &r);
  ASSERT_EQ(r.hr, D3D_OK);
  // Comparing all 16 texels shows that the image data behind the empty chunk was decoded in full.
  EXPECT_EQ(LevelArgb(r.tex, 0), std::vector<uint32_t>(16, 0xFF336699u));
}

// PNM, PIC, PSD and HDR files are no game data: their readers are not built in, so such files are
// unreadable data, crafted headers included (a PNM size too large for an int).
TEST(D3DXTextureImage, ImageKindsNoGameFileUsesAreNotRead) {
  const auto bytes = [](const std::string& text, std::vector<uint8_t> tail) {
    std::vector<uint8_t> f(text.begin(), text.end());
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  // The rest of a PSD header: version 1, six reserved bytes, 3 channels, height 1, width 1, 8 bits
  // per channel, colour mode 3 (RGB).
  std::vector<uint8_t> psd =
      bytes("8BPS", {0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3});
  psd.insert(psd.end(), 14, 0);  // no colour data, resources or layers; raw data
  psd.insert(psd.end(), {200, 100, 50});
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  // The 2 x 2 PPM has all its 12 bytes, and the HDR and PSD files are complete too, so they are
  // refused for their kind and not for damage. The other two carry numbers beyond 32 bits in their
  // headers.
  const Case kCases[] = {
      {"PPM 2 x 2", bytes("P6\n2 2\n255\n", std::vector<uint8_t>(12, 0x80))},
      {"PGM with a huge width", bytes("P5\n99999999999 1\n255\n", {0})},
      {"PPM with a huge depth", bytes("P6\n1 1\n4294967296\n", {0, 0, 0})},
      {"Radiance HDR 1 x 1", bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", {128, 64, 32, 129})},
      {"PSD 1 x 1", psd},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UINT w = 0, h = 0;
    EXPECT_FALSE(zd3d::D3DXImageSize(c.file.data(), UINT(c.file.size()), &w, &h));
    ExpectUnreadable(c.file);
  }
}

TEST(D3DXTextureEntry, ArgumentChecksClearTheOutPointer) {
  const std::vector<uint8_t> png = nerim::test::WritePng(SolidImage(2, 2, 0xFFFFFFFF), 4);
  // Starts non-null so that the check shows the failing call cleared it. The last call passes no
  // out pointer at all, which has to end in the same error.
  IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(0x1);
  EXPECT_EQ(
      D3DXCreateTextureFromFileInMemoryEx(nullptr, png.data(), UINT(png.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                          D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &t),
      D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(
      D3DXCreateTextureFromFileInMemoryEx(nullptr, png.data(), UINT(png.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                          D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, nullptr),
      D3DERR_INVALIDCALL);
}

}  // namespace

TEST(JpegHuffmanTablesTest, TablesListingMoreThan256CodesAreRefused) {
  using Bytes = std::vector<uint8_t>;
  // A table segment: length, class byte, sixteen counts (each given), no values.
  const auto table = [](uint8_t length, uint8_t count) {
    // length is what the segment claims about itself and need not match the bytes that follow. 19
    // is the true size here: two length bytes, the class byte and sixteen counts.
    Bytes b{0xFF, 0xC4, 0x00, length, 0x00};
    b.insert(b.end(), 16, count);
    return b;
  };
  const auto jpeg = [](std::initializer_list<Bytes> parts) {
    // Start marker first, then the parts as given; no end marker is added.
    Bytes b{0xFF, 0xD8};
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool fits;
  };
  // 16 x 16 = 256 codes just fit. In the third row the length of 24 leaves 5 bytes after the first
  // table, enough for another to begin, and its counts add up to 16 x 32 = 512. FF 00 in coded
  // data is a stuffed byte and no marker, so the search must go on past it. The application
  // segment's length of 23 covers itself and the 21 table bytes exactly. The last two rows hold no
  // complete table in a JPEG, and true only means that none with too many codes was found.
  const Case cases[] = {
      {"16 x 16 codes", jpeg({table(2 + 17 + 0, 16)}), true},
      {"16 x 17 codes", jpeg({table(2 + 17 + 0, 17)}), false},
      // The decoder goes on reading tables while the segment's length lasts, past its bytes.
      {"a second table after a short one", jpeg({table(2 + 17 + 5, 0), {0x00}, Bytes(16, 0x20)}), false},
      {"after fill bytes and a restart marker", jpeg({{0xFF, 0xFF, 0xD0}, table(19, 0x20)}), false},
      {"after entropy-coded bytes", jpeg({{0x12, 0xFF, 0x00, 0x34}, table(19, 0x20)}), false},
      // Inside another segment's bytes it is no table.
      {"inside an application segment", jpeg({{0xFF, 0xE1, 0x00, 2 + 21}, table(19, 0x20)}), true},
      {"after the end of the image", jpeg({{0xFF, 0xD9}, table(19, 0x20)}), true},
      {"after fill bytes before the start",
       [&] {
         Bytes b = jpeg({table(19, 0x20)});
         // Three fill bytes ahead of the start marker must not hide the table from the check.
         b.insert(b.begin(), 3, 0xFF);
         return b;
       }(),
       false},
      {"no JPEG", Bytes{0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0x00, 19, 0x00, 0x20, 0x20}, true},
      {"cut inside the counts", jpeg({{0xFF, 0xC4, 0x00, 19, 0x00, 0xFF}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zd3d::D3DXJpegHuffmanTablesFit(c.bytes.data(), c.bytes.size()), c.fits);
  }
}
