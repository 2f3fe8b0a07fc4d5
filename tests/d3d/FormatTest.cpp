// The format table, pitch and size rules and the GL upload choice.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "zd3d_egl.h"
#include "zd3d_format.h"

namespace {

// Checks the format lookup, the pitch and size arithmetic and the choice of GL upload layout
// against expected values written out by hand. The table-driven tests walk an array of cases, and
// SCOPED_TRACE names the current row so that a failure in the shared loop body can be tied to its
// case. The expected format rows are compared with zd3d::s_formats position by position, so both
// lists have to change together. No GL context is created; the last test sets the s3tc flag in
// zd3d::g_glcaps itself, which GetGLUploadFmt consults when no capability argument is passed.
constexpr uint32_t FourCC(const char (&s)[5]) {
  // Going through uint8_t first keeps a char with its high bit set from sign-extending over the
  // other bytes. The first character lands in the lowest byte, so "DXT1" (0x44, 0x58, 0x54, 0x31)
  // becomes 0x31545844.
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Lets the tests hand raw numbers, including ones without an enumerator such as 12345, to
// functions that take a D3DFORMAT.
D3DFORMAT F(uint32_t v) {
  return static_cast<D3DFORMAT>(v);
}

// Each row is checked from two sides: the enumerator must have the listed number, and looking that
// number up must lead to the matching row of s_formats.
TEST(FormatTable, EveryFormatHasItsPublishedValueAndSizes) {
  struct Case {
    const char* name;
    uint32_t value;
    D3DFORMAT named;
    // A row fills either bytesPerPixel or blockBytes and leaves the other 0; blockBytes is the
    // size of one 4x4 block.
    int bytesPerPixel, blockBytes, hasAlpha, isDepth;
  };
  // Rows stand in the order of s_formats because the loop compares by position, so a new format
  // goes in the same place in both lists.
  const Case kCases[] = {
      {"A8R8G8B8", 21, D3DFMT_A8R8G8B8, 4, 0, 1, 0},
      {"X8R8G8B8", 22, D3DFMT_X8R8G8B8, 4, 0, 0, 0},
      {"R8G8B8", 20, D3DFMT_R8G8B8, 3, 0, 0, 0},
      {"R5G6B5", 23, D3DFMT_R5G6B5, 2, 0, 0, 0},
      {"X1R5G5B5", 24, D3DFMT_X1R5G5B5, 2, 0, 0, 0},
      {"A1R5G5B5", 25, D3DFMT_A1R5G5B5, 2, 0, 1, 0},
      {"A4R4G4B4", 26, D3DFMT_A4R4G4B4, 2, 0, 1, 0},
      {"X4R4G4B4", 30, D3DFMT_X4R4G4B4, 2, 0, 0, 0},
      {"R3G3B2", 27, D3DFMT_R3G3B2, 1, 0, 0, 0},
      {"A8R3G3B2", 29, D3DFMT_A8R3G3B2, 2, 0, 1, 0},
      {"A8", 28, D3DFMT_A8, 1, 0, 1, 0},
      {"L8", 50, D3DFMT_L8, 1, 0, 0, 0},
      {"A8L8", 51, D3DFMT_A8L8, 2, 0, 1, 0},
      {"A4L4", 52, D3DFMT_A4L4, 1, 0, 1, 0},
      {"A2B10G10R10", 31, D3DFMT_A2B10G10R10, 4, 0, 1, 0},
      {"G16R16", 34, D3DFMT_G16R16, 4, 0, 0, 0},
      {"P8", 41, D3DFMT_P8, 1, 0, 0, 0},
      {"DXT1", FourCC("DXT1"), D3DFMT_DXT1, 0, 8, 1, 0},
      {"DXT2", FourCC("DXT2"), D3DFMT_DXT2, 0, 16, 1, 0},
      {"DXT3", FourCC("DXT3"), D3DFMT_DXT3, 0, 16, 1, 0},
      {"DXT4", FourCC("DXT4"), D3DFMT_DXT4, 0, 16, 1, 0},
      {"DXT5", FourCC("DXT5"), D3DFMT_DXT5, 0, 16, 1, 0},
      {"D16", 80, D3DFMT_D16, 2, 0, 0, 1},
      {"D16_LOCKABLE", 70, D3DFMT_D16_LOCKABLE, 2, 0, 0, 1},
      {"D15S1", 73, D3DFMT_D15S1, 2, 0, 0, 1},
      {"D24S8", 75, D3DFMT_D24S8, 4, 0, 0, 1},
      {"D24X8", 77, D3DFMT_D24X8, 4, 0, 0, 1},
      {"D24X4S4", 79, D3DFMT_D24X4S4, 4, 0, 0, 1},
      {"D32", 71, D3DFMT_D32, 4, 0, 0, 1},
  };
  // Breaks the build when a format is added to one list alone. Equal lengths also keep index
  // inside s_formats during the loop.
  static_assert(sizeof(kCases) / sizeof(kCases[0]) == sizeof(zd3d::s_formats) / sizeof(zd3d::s_formats[0]));
  int index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<uint32_t>(c.named), c.value);
    const zd3d::FormatInfo* info = zd3d::GetFormatInfo(F(c.value));
    // A failed lookup has to end the test here, because the checks below read through the pointer.
    ASSERT_NE(info, nullptr);
    // Compares addresses, so the lookup must return the table's own row and not a copy with equal
    // contents.
    EXPECT_EQ(info, &zd3d::s_formats[index]) << "table order";
    EXPECT_EQ(info->format, c.value);
    EXPECT_EQ(info->bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(info->blockBytes, c.blockBytes);
    EXPECT_EQ(info->hasAlpha, c.hasAlpha);
    EXPECT_EQ(info->isDepth, c.isDepth);
    EXPECT_EQ(zd3d::IsCompressed(F(c.value)), c.blockBytes != 0);
    ++index;
  }
}

TEST(FormatTable, FormatsOutsideTheTableAreUnknown) {
  // Several of these sit right beside listed values: 19 is just below R8G8B8 at 20, 32 and 33 fill
  // the gap between 31 and 34, and DXT6 follows DXT5. A lookup that accepted ranges instead of
  // exact values would fail here.
  for (uint32_t v : {0u, 1u, 19u, 32u, 33u, 40u, 60u, 100u, 101u, FourCC("DXT6"), FourCC("YUY2"), 0x7fffffffu,
                     0x7ffffffeu}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(zd3d::GetFormatInfo(F(v)), nullptr);
    EXPECT_FALSE(zd3d::IsCompressed(F(v)));
  }
  // Every value the lookup knows is in the table exactly once.
  std::set<uint32_t> seen;
  // The second member of the insert result is false when the value is already in the set, so a
  // repeated format number fails.
  for (const zd3d::FormatInfo& info : zd3d::s_formats) EXPECT_TRUE(seen.insert(info.format).second);
}

// Plain formats use width times bytes per pixel, with no padding between rows. Block formats round
// both dimensions up to whole 4x4 blocks, and their pitch is the size of one row of blocks, not of
// one row of pixels.
TEST(FormatSizes, PitchAndSizeFollowPixelsOrBlocks) {
  struct Case {
    const char* name;
    D3DFORMAT format;
    unsigned width, height;
    uint32_t pitch, size;
  };
  // DXT3 at 2x9 needs 1 block across and 3 down: a pitch of 16 and a size of 48. R8G8B8 at width 5
  // keeps a pitch of 15, which shows that rows are not aligned to 4 bytes. An unlisted format
  // counts as 4 bytes per pixel, so width 10 gives 40.
  const Case kCases[] = {
      {"DXT1 1x1 takes one block", D3DFMT_DXT1, 1, 1, 8, 8},
      {"DXT1 4x4", D3DFMT_DXT1, 4, 4, 8, 8},
      {"DXT1 5x3", D3DFMT_DXT1, 5, 3, 16, 16},
      {"DXT1 256x128", D3DFMT_DXT1, 256, 128, 512, 16384},
      {"DXT5 5 wide", D3DFMT_DXT5, 5, 5, 32, 64},
      {"DXT5 1x1", D3DFMT_DXT5, 1, 1, 16, 16},
      {"DXT3 2x9", D3DFMT_DXT3, 2, 9, 16, 48},
      {"DXT1 0 wide", D3DFMT_DXT1, 0, 4, 0, 0},
      {"A8R8G8B8 3x2", D3DFMT_A8R8G8B8, 3, 2, 12, 24},
      {"R8G8B8 5x3", D3DFMT_R8G8B8, 5, 3, 15, 45},
      {"R5G6B5 7x1", D3DFMT_R5G6B5, 7, 1, 14, 14},
      {"L8 odd", D3DFMT_L8, 13, 7, 13, 91},
      {"D24S8", D3DFMT_D24S8, 640, 480, 2560, 1228800},
      {"unknown format of width 10", F(12345), 10, 3, 40, 120},
      {"zero height", D3DFMT_A8R8G8B8, 8, 0, 32, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zd3d::SurfacePitch(c.format, c.width), c.pitch);
    EXPECT_EQ(zd3d::SurfaceSize(c.format, c.width, c.height), c.size);
  }
}

// A size that does not fit 32 bits must not wrap to a small number a caller would allocate.
TEST(FormatSizes, OverflowGivesZeroInsteadOfAWrappedSize) {
  EXPECT_EQ(zd3d::SurfaceSize(D3DFMT_A8R8G8B8, 65536, 65536), 0u);
  // At the fallback of 4 bytes per pixel, 0x40000000 pixels need 2^32 bytes, one more than a
  // uint32_t can hold.
  EXPECT_EQ(zd3d::SurfaceSize(F(999), 0x40000000u, 1), 0u);
  EXPECT_EQ(zd3d::SurfacePitch(D3DFMT_A8R8G8B8, 0x40000000u), 0u);
  // Rounding this width up to whole blocks already passes 32 bits before the multiplication: it
  // gives 0x40000000 blocks, which at 16 bytes each make 2^34.
  EXPECT_EQ(zd3d::SurfacePitch(D3DFMT_DXT5, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(zd3d::SurfaceSize(D3DFMT_DXT5, 0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
  // Largest sizes that fit are kept.
  EXPECT_EQ(zd3d::SurfaceSize(D3DFMT_L8, 65535, 65537), 65535u * 65537u);
  EXPECT_EQ(zd3d::SurfacePitch(D3DFMT_DXT1, 0xFFFFFFFFu), 0u);
  // The width is 0x1FFFFFFF whole blocks, and 8 bytes for each gives 0xFFFFFFF8, the last multiple
  // of 8 that fits.
  EXPECT_EQ(zd3d::SurfacePitch(D3DFMT_DXT1, 0x7FFFFFFCu), 0xFFFFFFF8u);
}

TEST(GLUpload, FormatsMapToTheirGLLayoutAndSwizzle) {
  constexpr uint32_t R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;
  struct Case {
    const char* name;
    D3DFORMAT format;
    bool renderTarget, s3tc;
    uint32_t internalFormat, glFormat, type;
    // Names the stored GL channel that each of R, G, B and A reads when sampled. A8R8G8B8 lies in
    // memory as B, G, R, A, so an RGBA byte upload puts blue in the red slot and {B, G, R, A}
    // swaps it back. A render target needs no swap because GL wrote its channels in its own order.
    uint32_t swizzle[4];
    // bytes is the pixel size after conversion, so R8G8B8 has 4 here although its source pixels
    // take 3. It is 0 for data that stays compressed.
    int convert, bytes;
    bool compressed;
  };
  // A4R4G4B4 keeps alpha in the top four bits, where GL expects red, so sampled red comes from G
  // and alpha from R. The 1555 formats cannot be fixed by a swizzle, since GL wants the single
  // alpha bit at the bottom, and so they have a conversion. With s3tc, DXT2 shares its internal
  // format with DXT3, and DXT4 with DXT5.
  const Case kCases[] = {
      {"A8R8G8B8",
       D3DFMT_A8R8G8B8,
       false,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {B, G, R, A},
       0,
       4,
       false},
      {"A8R8G8B8 target",
       D3DFMT_A8R8G8B8,
       true,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {R, G, B, A},
       0,
       4,
       false},
      {"X8R8G8B8",
       D3DFMT_X8R8G8B8,
       false,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {B, G, R, ONE},
       0,
       4,
       false},
      {"X8R8G8B8 target",
       D3DFMT_X8R8G8B8,
       true,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {R, G, B, ONE},
       0,
       4,
       false},
      {"R8G8B8",
       D3DFMT_R8G8B8,
       false,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {B, G, R, ONE},
       3,
       4,
       false},
      {"R5G6B5",
       D3DFMT_R5G6B5,
       false,
       false,
       GL_RGB565,
       GL_RGB,
       GL_UNSIGNED_SHORT_5_6_5,
       {R, G, B, A},
       0,
       2,
       false},
      {"X1R5G5B5",
       D3DFMT_X1R5G5B5,
       false,
       false,
       GL_RGB5_A1,
       GL_RGBA,
       GL_UNSIGNED_SHORT_5_5_5_1,
       {R, G, B, A},
       2,
       2,
       false},
      {"A1R5G5B5",
       D3DFMT_A1R5G5B5,
       false,
       false,
       GL_RGB5_A1,
       GL_RGBA,
       GL_UNSIGNED_SHORT_5_5_5_1,
       {R, G, B, A},
       1,
       2,
       false},
      {"A4R4G4B4",
       D3DFMT_A4R4G4B4,
       false,
       false,
       GL_RGBA4,
       GL_RGBA,
       GL_UNSIGNED_SHORT_4_4_4_4,
       {G, B, A, R},
       0,
       2,
       false},
      {"X4R4G4B4",
       D3DFMT_X4R4G4B4,
       false,
       false,
       GL_RGBA4,
       GL_RGBA,
       GL_UNSIGNED_SHORT_4_4_4_4,
       {G, B, A, ONE},
       0,
       2,
       false},
      {"A8", D3DFMT_A8, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}, 0, 1, false},
      {"L8", D3DFMT_L8, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}, 0, 1, false},
      {"A8L8", D3DFMT_A8L8, false, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, 0, 2, false},
      {"DXT1 s3tc", D3DFMT_DXT1, false, true, 0x83F1, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0, 0, true},
      {"DXT2 s3tc", D3DFMT_DXT2, false, true, 0x83F2, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0, 0, true},
      {"DXT3 s3tc", D3DFMT_DXT3, false, true, 0x83F2, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0, 0, true},
      {"DXT4 s3tc", D3DFMT_DXT4, false, true, 0x83F3, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0, 0, true},
      {"DXT5 s3tc", D3DFMT_DXT5, false, true, 0x83F3, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0, 0, true},
      {"DXT1 software",
       D3DFMT_DXT1,
       false,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {R, G, B, A},
       4,
       4,
       false},
      {"DXT3 software",
       D3DFMT_DXT3,
       false,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {R, G, B, A},
       4,
       4,
       false},
      {"DXT5 software",
       D3DFMT_DXT5,
       true,
       false,
       GL_RGBA8,
       GL_RGBA,
       GL_UNSIGNED_BYTE,
       {R, G, B, A},
       4,
       4,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zd3d::GLUploadFmt up;
    // The record is filled only on success, so a refusal must stop the test before the fields are
    // read.
    ASSERT_TRUE(zd3d::GetGLUploadFmt(c.format, c.renderTarget, &up, c.s3tc));
    EXPECT_EQ(up.internalFormat, c.internalFormat);
    EXPECT_EQ(up.format, c.glFormat);
    EXPECT_EQ(up.type, c.type);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(up.swizzle[i], c.swizzle[i]) << "channel " << i;
    EXPECT_EQ(up.convert, c.convert);
    EXPECT_EQ(up.bytesPerPixel, c.bytes);
    EXPECT_EQ(up.compressed, c.compressed);
  }
}

TEST(GLUpload, FormatsGLCannotTakeAreRefusedAndLeaveTheRecordAlone) {
  const D3DFORMAT kRefused[] = {D3DFMT_R3G3B2, D3DFMT_A8R3G3B2, D3DFMT_A4L4,  D3DFMT_A2B10G10R10,
                                D3DFMT_G16R16, D3DFMT_P8,       D3DFMT_D16,   D3DFMT_D16_LOCKABLE,
                                D3DFMT_D15S1,  D3DFMT_D24S8,    D3DFMT_D24X8, D3DFMT_D24X4S4,
                                D3DFMT_D32,    D3DFMT_UNKNOWN,  D3DFMT_YUY2,  F(0x7ffffffeu)};
  for (D3DFORMAT f : kRefused) {
    SCOPED_TRACE(static_cast<uint32_t>(f));
    // The refusal must not depend on whether the context supports compressed textures.
    for (bool s3tc : {false, true}) {
      zd3d::GLUploadFmt up;
      // A known byte pattern makes a write to the record visible: internalFormat still reads
      // 0xABABABAB if the refused call left it alone.
      std::memset(&up, 0xAB, sizeof up);
      EXPECT_FALSE(zd3d::GetGLUploadFmt(f, false, &up, s3tc));
      EXPECT_EQ(up.internalFormat, 0xABABABABu);
    }
  }
  // The format is one that is otherwise accepted, so the null record alone causes the refusal.
  EXPECT_FALSE(zd3d::GetGLUploadFmt(D3DFMT_A8R8G8B8, false, nullptr, false));
}

// Without a capability argument the choice follows what the GL context reported.
TEST(GLUpload, CompressedUploadFollowsTheContextCapability) {
  // The flag is global state that other callers consult, so its value is kept and written back
  // after the loop.
  const bool saved = zd3d::g_glcaps.s3tc;
  for (bool s3tc : {false, true}) {
    SCOPED_TRACE(s3tc);
    zd3d::g_glcaps.s3tc = s3tc;
    zd3d::GLUploadFmt up;
    // Omits the last argument, which makes the function take the capability from g_glcaps.
    ASSERT_TRUE(zd3d::GetGLUploadFmt(D3DFMT_DXT5, false, &up));
    EXPECT_EQ(up.compressed, s3tc);
    EXPECT_EQ(up.convert, s3tc ? 0 : 4);
  }
  zd3d::g_glcaps.s3tc = saved;
}

}  // namespace
