// Textures on a real GL ES 3 context (headless): every engine format locked, filled, uploaded by
// Sync and read back through a framebuffer must equal the CPU decoder; dirty rectangles upload
// only their region; the maximum level follows the filled levels; render targets, renderbuffer
// surfaces, image surfaces and the back buffer behave as the device expects; GL names of objects
// released on another thread wait for the next Present.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "NerimHost.h"
#include "ResourceGL.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_buffer.h"
#include "zd3d_egl.h"
#include "zd3d_format.h"
#include "zd3d_texture.h"

namespace {

using nerim::test::MaxChannelDiff;
using nerim::test::ReadTextureLevel;
using nerim::test::ReferenceRGBA;
using nerim::test::ResourceGLTest;
using zd3d::Surface;
using zd3d::Texture;

// A small xorshift generator. Seeds are fixed, so a failing run can be repeated with the same
// bytes. The state must not be 0, because shifts and xors would then give 0 for good.
struct Rng {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 24); }
};

// DXT1 needs kinds of its own because the order of a block's two end colours selects its mode;
// purely random blocks would mix opaque and transparent ones by chance.
enum class Fill { kRandom, kDxt1Opaque, kDxt1Transparent };

// Block colours are stored low byte first, so they are put together byte by byte, whatever the
// byte order or alignment of the host.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Fills one level of `size` bytes. DXT1 blocks are made opaque (c0 > c1) or, for the
// transparent kind, every other block in three-colour mode with the first block's first pixel
// transparent.
void FillLevel(Fill fill, uint8_t* data, uint32_t size, Rng& rng) {
  // Random bytes go everywhere first, so the colour indices stay random and the loop below only
  // has to correct the end colours.
  for (uint32_t i = 0; i < size; ++i) data[i] = rng.Byte();
  if (fill == Fill::kRandom) return;
  for (uint32_t b = 0; b + 8 <= size; b += 8) {
    uint8_t* block = data + b;
    uint16_t c0 = Word(block), c1 = Word(block + 2);
    // Blocks 0, 2, 4 and so on use three colours and the ones between them four, so one level
    // holds both modes.
    const bool threeColour = fill == Fill::kDxt1Transparent && (b / 8) % 2 == 0;
    // Equal end colours select the three-colour mode and swapping them would not help, so they are
    // made different. 5 and 5 become 5 and 4; for 0 and 0 the first is raised instead, since 0 - 1
    // would wrap.
    if (c0 == c1) {
      if (c0 == 0)
        c0 = 1;
      else
        --c1;
    }
    // Swaps when the order is the wrong one for the wanted mode. For an opaque block 0x1234 and
    // 0x5678 change places, so that c0 > c1; a three-colour block needs the opposite.
    if ((c0 > c1) == threeColour) std::swap(c0, c1);
    PutWord(block, c0);
    PutWord(block + 2, c1);
    // The low two bits of byte 4 are the index of the block's first pixel, and index 3 is
    // transparent in three-colour mode. This puts a transparent pixel into every level, so the
    // conversion with alpha is surely the right one to expect.
    if (threeColour && b == 0) block[4] |= 3;
  }
}

// ---- every format through the upload path -----------------------------------------------------

struct FormatCase {
  const char* name;
  D3DFORMAT format;
  Fill fill;
  // Forced into g_glcaps.s3tc for the row, so the DXT formats run both through the software
  // conversion and through the compressed upload on the same GL.
  bool s3tc;
  int32_t convert;  // expected conversion kind; -1: compressed upload
  int tolerance;    // GL's own 5-bit expansion and the 16-bit DXT1 forms round differently
};

const FormatCase kFormatCases[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, Fill::kRandom, false, zd3d::kConvertNone, 0},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, Fill::kRandom, false, zd3d::kConvertX1R5G5B5, 1},
    {"A4R4G4B4", D3DFMT_A4R4G4B4, Fill::kRandom, false, zd3d::kConvertNone, 0},
    {"L8", D3DFMT_L8, Fill::kRandom, false, zd3d::kConvertNone, 0},
    {"A8L8", D3DFMT_A8L8, Fill::kRandom, false, zd3d::kConvertNone, 0},
    {"R8G8B8", D3DFMT_R8G8B8, Fill::kRandom, false, zd3d::kConvertR8G8B8, 0},
    {"A1R5G5B5", D3DFMT_A1R5G5B5, Fill::kRandom, false, zd3d::kConvertA1R5G5B5, 1},
    {"DXT1_opaque_soft", D3DFMT_DXT1, Fill::kDxt1Opaque, false, zd3d::kConvertDXT1RGB565, 8},
    {"DXT1_transparent_soft", D3DFMT_DXT1, Fill::kDxt1Transparent, false, zd3d::kConvertDXT1RGBA5551, 8},
    {"DXT3_soft", D3DFMT_DXT3, Fill::kRandom, false, zd3d::kConvertDXTRGBA8, 0},
    {"DXT5_soft", D3DFMT_DXT5, Fill::kRandom, false, zd3d::kConvertDXTRGBA8, 0},
    {"DXT1_opaque_s3tc", D3DFMT_DXT1, Fill::kDxt1Opaque, true, -1, 8},
    {"DXT1_transparent_s3tc", D3DFMT_DXT1, Fill::kDxt1Transparent, true, -1, 8},
    {"DXT3_s3tc", D3DFMT_DXT3, Fill::kRandom, true, -1, 8},
    {"DXT5_s3tc", D3DFMT_DXT5, Fill::kRandom, true, -1, 8},
};

// googletest finds this overload by argument type and prints the name; without it a failing row
// would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Takes the shared device from the fixture and the row from the parameter interface, so the rows
// run on one device, made once for the suite.
class TextureFormatGLTest : public ResourceGLTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatGLTest, LockedFilledUploadedAndReadBackEqualsTheCpuDecoder) {
  const FormatCase& c = GetParam();
  // GTEST_SKIP returns from the function it stands in, which inside the lambda would be the lambda
  // alone. The flag carries the result out, and the skip happens at the end of the test body.
  bool absent = false;
  OnGame([&] {
    if (c.s3tc && !nerim::test::GlHasS3tc()) {
      absent = true;
      return;
    }
    // A failed ASSERT leaves the lambda early; the destructor puts the detected value back on that
    // path too.
    struct Restore {
      bool detected = zd3d::g_glcaps.s3tc;
      ~Restore() { zd3d::g_glcaps.s3tc = detected; }
    } restore;
    zd3d::g_glcaps.s3tc = c.s3tc;
    // Block formats at 16x8, the others at 10x6 (odd rows, 2x1 and 1x1 levels).
    const bool blocks = zd3d::IsCompressed(c.format);
    // With level count 0 the whole chain is made: 10x6, 5x3, 2x1, 1x1, or 16x8, 8x4, 4x2, 2x1,
    // 1x1. The last levels of the block formats are smaller than a block but still store a whole
    // one.
    const UINT w = blocks ? 16 : 10, h = blocks ? 8 : 6;
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(s_device->CreateTexture(w, h, 0, 0, c.format, D3DPOOL_MANAGED, &made), D3D_OK);
    Texture* t = static_cast<Texture*>(made);
    // Mixing in the format gives each format its own bytes while keeping them the same from run to
    // run.
    Rng rng{0x9E3779B9u ^ static_cast<uint32_t>(c.format)};
    std::vector<std::vector<uint8_t>> reference, written;
    for (UINT level = 0; level < t->levelCount; ++level) {
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
      FillLevel(c.fill, static_cast<uint8_t*>(lr.pBits), t->levels[level].size, rng);
      // Kept to show later that Sync, which may convert the data for GL, did not write into the
      // CPU copy. The reference image below is decoded from the same bytes before Sync runs.
      written.emplace_back(static_cast<uint8_t*>(lr.pBits),
                           static_cast<uint8_t*>(lr.pBits) + t->levels[level].size);
      reference.push_back(ReferenceRGBA(c.format, static_cast<uint8_t*>(lr.pBits), static_cast<unsigned>(lr.Pitch),
                                        t->levels[level].width, t->levels[level].height));
      ASSERT_EQ(t->UnlockRect(level), D3D_OK);
    }
    ASSERT_TRUE(t->Sync());
    EXPECT_NE(t->glTexture, 0u);
    EXPECT_EQ(t->upload.compressed, c.convert == -1);
    if (c.convert != -1) {
      EXPECT_EQ(t->convert, c.convert);
    }
    EXPECT_EQ(t->storageLevels, static_cast<int32_t>(t->levelCount));
    // One bit per level: four levels give 0xF, five give 0x1F.
    EXPECT_EQ(t->validLevels, (1u << t->levelCount) - 1);
    EXPECT_EQ(t->maxLevel, static_cast<int32_t>(t->levelCount) - 1);
    EXPECT_FALSE(t->needsSync);
    for (UINT level = 0; level < t->levelCount; ++level) {
      EXPECT_FALSE(t->levels[level].dirty);
      ASSERT_NE(t->levels[level].data, nullptr) << "the copy a later lock hands out stays";
      EXPECT_TRUE(std::equal(written[level].begin(), written[level].end(), t->levels[level].data));
    }
    for (UINT level = 0; level < t->levelCount; ++level) {
      SCOPED_TRACE(testing::Message() << "level " << level);
      std::string error;
      const std::vector<uint8_t> got =
          ReadTextureLevel(t->glTexture, t->levels[level].width, t->levels[level].height, static_cast<int>(level),
                           &error);
      EXPECT_EQ(error, "");
      // Checked for each level, so a wrong size or offset in a small level is not hidden by a
      // correct level 0.
      EXPECT_LE(MaxChannelDiff(got, reference[level]), c.tolerance);
    }
    t->Release();
  });
  if (absent) GTEST_SKIP() << "this GL has no GL_EXT_texture_compression_s3tc: the S3TC half is skipped";
}

// The row name becomes part of the test name, where googletest takes only letters, digits and
// underscores; new rows in the table have to keep to that.
INSTANTIATE_TEST_SUITE_P(Formats, TextureFormatGLTest, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// ---- dirty rectangles, NO_DIRTY_UPDATE and the maximum level ------------------------------------

using TextureGLTest = ResourceGLTest;

TEST_F(TextureGLTest, ADirtyRectangleUploadsOnlyItsRegion) {
  struct Case {
    D3DFORMAT format;
    int tolerance;
  };
  // Straight, repacked (5551) and expanded (three bytes to four) uploads.
  const Case kCases[] = {{D3DFMT_A8R8G8B8, 0}, {D3DFMT_X1R5G5B5, 1}, {D3DFMT_R8G8B8, 0}, {D3DFMT_L8, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    OnGame([&] {
      IDirect3DTexture8* made = nullptr;
      ASSERT_EQ(s_device->CreateTexture(16, 12, 1, 0, c.format, D3DPOOL_MANAGED, &made), D3D_OK);
      Texture* t = static_cast<Texture*>(made);
      const uint32_t size = t->levels[0].size, pitch = t->levels[0].pitch;
      Rng rng{1234};
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
      FillLevel(Fill::kRandom, t->levels[0].data, size, rng);
      // This is what GL holds after the first Sync, and so what must still be seen outside the
      // rectangle at the end.
      const std::vector<uint8_t> first(t->levels[0].data, t->levels[0].data + size);
      t->UnlockRect(0);
      ASSERT_TRUE(t->Sync());

      // New bytes everywhere in the copy, but only a rectangle is locked (marked).
      FillLevel(Fill::kRandom, t->levels[0].data, size, rng);
      const std::vector<uint8_t> second(t->levels[0].data, t->levels[0].data + size);
      // Right and bottom are exclusive: columns 3 to 8 and rows 5 to 10, a block of 6x6 texels
      // that touches no edge of the 16x12 level. A mistake in either offset therefore shows.
      const RECT r{3, 5, 9, 11};
      ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
      t->UnlockRect(0);
      EXPECT_TRUE(t->levels[0].dirty);
      ASSERT_TRUE(t->Sync());
      // A narrow upload has to tell GL the full row length of the copy. Left set, it would skew
      // the next upload that relies on tightly packed rows.
      GLint rowLength = -1;
      glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
      EXPECT_EQ(rowLength, 0) << "the row length is put back after a narrow upload";

      // Builds the picture GL should hold, new bytes inside the rectangle and old ones outside. An
      // upload that is too large fails as surely as one that is too small.
      std::vector<uint8_t> expected(size);
      const size_t bpp = zd3d::GetFormatInfo(c.format)->bytesPerPixel;
      for (uint32_t y = 0; y < 12; ++y) {
        const bool rowIn = y >= 5 && y < 11;
        for (uint32_t x = 0; x < 16; ++x) {
          const std::vector<uint8_t>& src = rowIn && x >= 3 && x < 9 ? second : first;
          std::memcpy(&expected[y * pitch + x * bpp], &src[y * pitch + x * bpp], bpp);
        }
      }
      std::string error;
      const std::vector<uint8_t> got = ReadTextureLevel(t->glTexture, 16, 12, 0, &error);
      EXPECT_EQ(error, "");
      EXPECT_LE(MaxChannelDiff(got, ReferenceRGBA(c.format, expected.data(), pitch, 16, 12)), c.tolerance);

      // NO_DIRTY_UPDATE on an uploaded level: the change stays on the CPU side.
      ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
      std::memset(lr.pBits, 0x5A, size);
      t->UnlockRect(0);
      EXPECT_FALSE(t->levels[0].dirty);
      EXPECT_FALSE(t->needsSync);
      ASSERT_TRUE(t->Sync());
      // Compared with the earlier picture exactly, without a tolerance, because nothing may have
      // been uploaded in between.
      EXPECT_EQ(ReadTextureLevel(t->glTexture, 16, 12, 0, &error), got);
      t->Release();
    });
  }
}

TEST_F(TextureGLTest, TheMaximumLevelStopsAtTheFirstLevelNeverFilled) {
  struct Case {
    const char* name;
    std::vector<UINT> filled;
    int32_t maxLevel;
  };
  // The maximum is the end of the unbroken run that starts at level 0. With 0 and 2 filled the run
  // ends at 0, since level 1 is missing; with only level 1 filled there is no run and the value
  // stays at 0.
  const Case kCases[] = {
      {"level 0", {0}, 0}, {"levels 0 and 1", {0, 1}, 1}, {"all three", {0, 1, 2}, 2},
      {"level 1 alone", {1}, 0}, {"levels 0 and 2", {0, 2}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OnGame([&] {
      IDirect3DTexture8* made = nullptr;
      ASSERT_EQ(s_device->CreateTexture(16, 16, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
      Texture* t = static_cast<Texture*>(made);
      for (UINT level : c.filled) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
        std::memset(lr.pBits, 0x40 + static_cast<int>(level), t->levels[level].size);
        t->UnlockRect(level);
      }
      ASSERT_TRUE(t->Sync());
      EXPECT_EQ(t->maxLevel, c.maxLevel);
      // glGetTexParameteriv asks the texture bound to the active unit. Binding goes through the
      // device, so its mirror keeps matching GL.
      s_device->BindTextureUnit(0, t->glTexture);
      GLint glMax = -1;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &glMax);
      EXPECT_EQ(glMax, c.maxLevel);
      for (UINT level : c.filled) EXPECT_NE(t->levels[level].data, nullptr) << level;

      // Filling the rest later raises the maximum to the whole chain.
      for (UINT level = 0; level < 3; ++level) {
        // Fills only the gaps: after levels 0 and 2 the mask is 101 in binary and just level 1 is
        // locked. A lock alone makes a level count as filled, even if nothing is written to it.
        if ((t->validLevels & (1u << level)) != 0) continue;
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
        t->UnlockRect(level);
      }
      ASSERT_TRUE(t->Sync());
      EXPECT_EQ(t->maxLevel, 2);
      s_device->BindTextureUnit(0, t->glTexture);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &glMax);
      EXPECT_EQ(glMax, 2);
      t->Release();
    });
  }
}

TEST_F(TextureGLTest, GeneratedMipmapsFillTheWholeChain) {
  OnGame([&] {
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(s_device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
    Texture* t = static_cast<Texture*>(made);
    // Set before Sync, which is where the smaller levels are made. Only level 0 is locked in this
    // test.
    t->autoGenMips = true;
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // One colour for all 64 texels, so averaging gives the same colour whatever filter GL uses and
    // the smallest level can be compared exactly. The bytes are B, G, R, A, hence the swapped
    // order in the expected value.
    for (uint32_t i = 0; i < 64; ++i) std::memcpy(static_cast<uint8_t*>(lr.pBits) + i * 4, "\x30\x60\x90\xC0", 4);
    t->UnlockRect(0);
    ASSERT_TRUE(t->Sync());
    // 8x8, 4x4, 2x2 and 1x1 are four levels, so four bits are set although only one level was
    // locked.
    EXPECT_EQ(t->validLevels, 0xFu);
    EXPECT_EQ(t->maxLevel, 3);
    std::string error;
    const std::vector<uint8_t> smallest = ReadTextureLevel(t->glTexture, 1, 1, 3, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(smallest, (std::vector<uint8_t>{0x90, 0x60, 0x30, 0xC0})) << "level 3 made from level 0";
    t->Release();
  });
}

TEST_F(TextureGLTest, AnUnsupportedFormatIsLoggedAndNeverGetsStorage) {
  // Has to exist before the two Syncs, whose messages it collects.
  nerim::test::LogCapture log;
  OnGame([&] {
    // The device refuses such formats; a texture made directly shows the upload path's guard.
    Texture* t = new Texture(s_device, 4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED);
    EXPECT_FALSE(t->Sync());
    EXPECT_FALSE(t->Sync());
    EXPECT_EQ(t->glTexture, 0u);
    t->Release();
  });
  // The 41 searched for is the numeric value of D3DFMT_P8. Two attempts must give two lines, so a
  // message that is logged once and then held back would fail here.
  int lines = 0;
  for (const auto& line : log.LinesWithTag("ZibarD3D8"))
    if (line.text.find("desteklenmeyen doku formati 41") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 2) << "logged at every attempt";
}

// The test body runs on the test's own thread, so calls outside OnGame are the off-thread case.
TEST_F(TextureGLTest, SyncNeedsTheRenderThread) {
  IDirect3DTexture8* made = nullptr;
  OnGame([&] { ASSERT_EQ(s_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK); });
  Texture* t = static_cast<Texture*>(made);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);  // locking is game-thread work without GL
  t->UnlockRect(0);
  EXPECT_FALSE(t->Sync()) << "not on the render thread";
  EXPECT_EQ(t->glTexture, 0u);
  // A refused Sync must leave the request standing, or the Sync on the render thread below would
  // find nothing to do and the content would be lost.
  EXPECT_TRUE(t->needsSync);
  OnGame([&] {
    EXPECT_TRUE(t->Sync());
    t->Release();
  });
}

// ---- render targets and surfaces ---------------------------------------------------------------

TEST_F(TextureGLTest, ARenderTargetTextureGetsOneLevelAndTakesRenderedPixels) {
  OnGame([&] {
    IDirect3DTexture8* made = nullptr;
    // Level count 0 asks for the whole chain, but a render target gets a single level, as the
    // checks below expect.
    ASSERT_EQ(s_device->CreateTexture(32, 16, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &made),
              D3D_OK);
    Texture* t = static_cast<Texture*>(made);
    // Nothing was locked before this Sync. For a render target it still makes the storage, and
    // level 0 counts as valid without CPU content.
    ASSERT_TRUE(t->Sync());
    EXPECT_EQ(t->storageLevels, 1);
    EXPECT_EQ(t->validLevels, 1u);
    EXPECT_EQ(t->maxLevel, 0);
    EXPECT_EQ(t->upload.swizzle[0], static_cast<uint32_t>(GL_RED)) << "rendered into: no red/blue swap";

    // Rendered into through a framebuffer, read back both ways.
    GLint oldFbo = 0;
    // The device mirrors the framebuffer binding and these are raw GL calls, so the old binding
    // must be back before the device draws again.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFbo);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->glTexture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Red is full and blue is zero, so a swap of the two cannot go unnoticed. 0.5 x 255 = 127.5
    // may round either way, which is why green and alpha are compared with a margin of 1.
    glClearColor(1.0f, 0.5f, 0.0f, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    // The last texel of the 32x16 level, which shows that the storage has its full size.
    glReadPixels(31, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFbo));
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_NEAR(pixel[3], 64, 1);
    std::string error;
    const std::vector<uint8_t> sampled = ReadTextureLevel(t->glTexture, 32, 16, 0, &error);
    EXPECT_EQ(error, "");
    // The framebuffer read and the sampled read must agree. A red and blue swizzle like that of
    // uploaded textures would alter only the sampled one.
    EXPECT_EQ(std::vector<uint8_t>(sampled.begin(), sampled.begin() + 4), std::vector<uint8_t>(pixel, pixel + 4));

    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_TRUE(static_cast<Surface*>(level)->ColorHasAlpha());
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    level->Release();
    EXPECT_EQ(t->Release(), 0u);
  });
}

TEST_F(TextureGLTest, RenderbufferSurfacesGetStorageOfTheirFormat) {
  struct Case {
    const char* name;
    bool depth;
    D3DFORMAT format;
    GLenum storage;
  };
  // Formats with unused X bits share the storage of their relatives: X8R8G8B8 gets GL_RGBA8 like
  // A8R8G8B8, and D24X8 gets a stencil part like D24S8.
  const Case kCases[] = {
      {"render target R5G6B5", false, D3DFMT_R5G6B5, GL_RGB565},
      {"render target A8R8G8B8", false, D3DFMT_A8R8G8B8, GL_RGBA8},
      {"render target X8R8G8B8", false, D3DFMT_X8R8G8B8, GL_RGBA8},
      {"depth D16", true, D3DFMT_D16, GL_DEPTH_COMPONENT16},
      {"depth D16_LOCKABLE", true, D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16},
      {"depth D24S8", true, D3DFMT_D24S8, GL_DEPTH24_STENCIL8},
      {"depth D24X8", true, D3DFMT_D24X8, GL_DEPTH24_STENCIL8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IDirect3DSurface8* made = nullptr;
    OnGame([&] {
      const HRESULT hr = c.depth ? s_device->CreateDepthStencilSurface(24, 20, c.format, D3DMULTISAMPLE_NONE, &made)
                                 : s_device->CreateRenderTarget(24, 20, c.format, D3DMULTISAMPLE_NONE, FALSE, &made);
      ASSERT_EQ(hr, D3D_OK);
    });
    ASSERT_NE(made, nullptr);
    Surface* s = static_cast<Surface*>(made);
    EXPECT_EQ(s->kind, c.depth ? zd3d::kSurfDepthStencil : zd3d::kSurfRenderTarget);
    // Creating the surface makes no GL object. The renderbuffer is made by the first call on the
    // render thread, and a call from elsewhere returns 0 without spoiling that later one.
    EXPECT_EQ(s->Renderbuffer(), 0u) << "none is made off the render thread";
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(made->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    OnGame([&] {
      const uint32_t name = s->Renderbuffer();
      ASSERT_NE(name, 0u);
      EXPECT_EQ(s->Renderbuffer(), name) << "made once";
      glBindRenderbuffer(GL_RENDERBUFFER, name);
      // Width and height differ, 24 and 20, so exchanged arguments would be seen.
      GLint format = 0, w = 0, h = 0;
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
      EXPECT_EQ(static_cast<GLenum>(format), c.storage);
      EXPECT_EQ(w, 24);
      EXPECT_EQ(h, 20);
      IDirect3DDevice8* owner = nullptr;
      void* container = nullptr;
      EXPECT_EQ(made->GetContainer(IID_IDirect3DDevice8, &container), D3D_OK);
      EXPECT_EQ(container, static_cast<IDirect3DDevice8*>(s_device));
      // GetContainer, like GetDevice below, hands out a reference of its own. It is given back
      // here, or the shared device would outlive the suite's teardown.
      static_cast<IDirect3DDevice8*>(container)->Release();
      ASSERT_EQ(made->GetDevice(&owner), D3D_OK);
      EXPECT_EQ(owner, static_cast<IDirect3DDevice8*>(s_device));
      owner->Release();
      EXPECT_EQ(made->Release(), 0u);
      // The name is a copy taken earlier, since the surface itself no longer exists after the
      // Release above.
      EXPECT_EQ(glIsRenderbuffer(name), GL_FALSE) << "deleted at once on the render thread";
    });
  }
}

TEST_F(TextureGLTest, ImageSurfacesFromTheDevice) {
  IDirect3DSurface8* made = nullptr;
  OnGame([&] { ASSERT_EQ(s_device->CreateImageSurface(6, 5, D3DFMT_A8R8G8B8, &made), D3D_OK); });
  ASSERT_NE(made, nullptr);
  Surface* s = static_cast<Surface*>(made);
  EXPECT_EQ(s->kind, zd3d::kSurfImage);
  EXPECT_EQ(s->pool, D3DPOOL_SYSTEMMEM);
  EXPECT_TRUE(s->ColorHasAlpha());
  D3DLOCKED_RECT lr{};
  const RECT r{1, 2, 6, 5};
  ASSERT_EQ(made->LockRect(&lr, &r, 0), D3D_OK);
  // A row is 6 x 4 = 24 bytes, so the rectangle's corner at column 1 of row 2 lies at 2 x 24 + 4 =
  // 52. The lock is taken off the render thread, because an image surface is plain memory.
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), s->data + 2 * 24 + 4);
  made->UnlockRect();
  void* container = nullptr;
  ASSERT_EQ(made->GetContainer(IID_IUnknown, &container), D3D_OK);
  // The values are compared as void pointers, which are not adjusted between base classes. The
  // casts therefore take the same route to IUnknown, by way of IDirect3DDevice8.
  EXPECT_EQ(container, static_cast<IUnknown*>(static_cast<IDirect3DDevice8*>(s_device)));
  static_cast<IUnknown*>(container)->Release();
  EXPECT_EQ(made->Release(), 0u);
}

// The refusals are checked first, while no window is there. The order matters, because the second
// refusal can no longer be seen once a window has been posted.
TEST_F(TextureGLTest, TheBackBufferLocksOnlyOnTheRenderThreadWithAWindow) {
  IDirect3DSurface8* back = nullptr;
  OnGame([&] { ASSERT_EQ(s_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK); });
  ASSERT_NE(back, nullptr);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL) << "off the render thread";
  OnGame([&] { EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL) << "no window surface yet"; });

  nerim::host::NativeWindow* window = nerim::host::NativeWindow_CreateHeadless(64, 64);
  NerimIOS_PostWindow(window, 64, 64);
  // Posting only hands the window over. The game thread takes it up while pumping events, so this
  // must run before Egl_HasWindow is checked.
  OnGame([] { ZibarPlatform_PumpEvents(5000); });
  OnGame([&] {
    ASSERT_EQ(zd3d::Egl_HasWindow(), 1);
    // The clear colour has alpha 0 on purpose: the lock must still report 0xFF, so alpha is not
    // simply passed through from the value given to Clear.
    ASSERT_EQ(s_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00204080u, 1.0f, 0), D3D_OK);
    const RECT r{10, 20, 30, 40};
    ASSERT_EQ(back->LockRect(&lr, &r, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 64 * 4);
    const uint8_t* p = static_cast<const uint8_t*>(lr.pBits);
    // The pitch is 64 x 4 = 256 bytes, so column 10 of row 20 starts at 20 x 256 + 10 x 4 = 5160.
    EXPECT_EQ(p, static_cast<Surface*>(back)->data + 20 * 256 + 40);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x80, 0x40, 0x20, 0xFF}))
        << "B, G, R and an opaque alpha";
    EXPECT_EQ(back->UnlockRect(), D3D_OK);
    EXPECT_EQ(static_cast<Surface*>(back)->data, nullptr) << "the read-back copy lives only while locked";
  });
  // Post returns at once and leaves the game thread pumping while this thread reports the loss.
  // With OnGame the pump would have to finish before the loss was even posted.
  auto pumped = nerim::test::D3dGameThread::Get().Post([] { ZibarPlatform_PumpEvents(5000); });
  NerimIOS_PostWindowLost(5000);
  // Waits until the pump has returned, so the window below is not destroyed while the game thread
  // is still handling events for it.
  pumped.get();
  nerim::host::NativeWindow_Destroy(window);
  back->Release();
}

// ---- GL names of objects released on another thread --------------------------------------------

TEST_F(TextureGLTest, NamesReleasedOnAnotherThreadWaitForTheNextPresent) {
  Texture* t = nullptr;
  IDirect3DSurface8* rt = nullptr;
  IDirect3DVertexBuffer8* vb = nullptr;
  uint32_t texName = 0, rbName = 0, bufName = 0;
  OnGame([&] {
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(s_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
    t = static_cast<Texture*>(made);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    t->UnlockRect(0);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);  // level surfaces die with the texture
    level->Release();
    ASSERT_TRUE(t->Sync());
    // The names are copied out because the objects are gone by the time GL is asked about them.
    texName = t->glTexture;
    ASSERT_EQ(s_device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &rt), D3D_OK);
    rbName = static_cast<Surface*>(rt)->Renderbuffer();
    ASSERT_EQ(s_device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    bufName = static_cast<zd3d::VertexBuffer*>(vb)->core.Sync(GL_ARRAY_BUFFER);
  });
  ASSERT_NE(texName, 0u);
  ASSERT_NE(rbName, 0u);
  ASSERT_NE(bufName, 0u);
  // Earlier work may have left names in the queue, so the check below counts the increase and not
  // the total.
  const size_t before = s_device->PendingDeletes();
  // Each Release returns 0, so the objects really die on this thread, where no GL call is
  // possible. The join makes sure that their names are queued before the count is read.
  std::thread([&] {
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(rt->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
  }).join();
  // One texture, one renderbuffer and one buffer; the level surface taken above adds no name of
  // its own.
  EXPECT_EQ(s_device->PendingDeletes(), before + 3);
  OnGame([&] {
    // The glIs calls need the current context, hence the game thread. They run before Present,
    // because afterwards a name deleted too early could not be told from one deleted on time.
    EXPECT_EQ(glIsTexture(texName), GL_TRUE) << "queued, not deleted, off the render thread";
    EXPECT_EQ(glIsRenderbuffer(rbName), GL_TRUE);
    EXPECT_EQ(glIsBuffer(bufName), GL_TRUE);
    s_device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(glIsTexture(texName), GL_FALSE);
    EXPECT_EQ(glIsRenderbuffer(rbName), GL_FALSE);
    EXPECT_EQ(glIsBuffer(bufName), GL_FALSE);
  });
  // Present empties the queue completely, including names that were already waiting when the test
  // began.
  EXPECT_EQ(s_device->PendingDeletes(), 0u);
}

}  // namespace
