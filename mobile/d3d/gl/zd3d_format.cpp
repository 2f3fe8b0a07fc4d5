// Direct3D 8 surface formats: sizes, GL upload choice and software conversions.
#include "zd3d_format.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "zd3d_egl.h"

namespace zd3d {

namespace {

// S3TC enums; the GLES 3 header does not carry the extension.
constexpr uint32_t kGlCompressedDxt1 = 0x83F1;
constexpr uint32_t kGlCompressedDxt3 = 0x83F2;
constexpr uint32_t kGlCompressedDxt5 = 0x83F3;

// Assembled byte by byte, so the source needs no alignment and the low byte comes first on any
// host.
inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Copies the top bits into the low ones so the full range is reached: 31 becomes 255, 16 becomes
// 132 and 0 stays 0. Shifting right by 3 gives the old value back, so decoding and EncodeFromBGRA8
// round-trip.
inline uint8_t Expand5(unsigned v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
inline uint8_t Expand6(unsigned v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

inline void PutBGRA(uint8_t* d, unsigned b, unsigned g, unsigned r, unsigned a) {
  d[0] = static_cast<uint8_t>(b);
  d[1] = static_cast<uint8_t>(g);
  d[2] = static_cast<uint8_t>(r);
  d[3] = static_cast<uint8_t>(a);
}

bool IsDXT(uint32_t format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// Sixteen 4-bit alphas, low nibble first, scaled by 17 so that 15 becomes 255. A first byte of
// 0xF0 gives pixel 0 alpha 0 and pixel 1 alpha 255.
void DecodeAlphaExplicit(const uint8_t* block, uint8_t* out) {
  for (int i = 0; i < 16; ++i) {
    const unsigned nibble = (i & 1) ? (block[i / 2] >> 4) : (block[i / 2] & 0x0F);
    out[i * 4 + 3] = static_cast<uint8_t>(nibble * 17);
  }
}

// The order of the two end values picks the mode. With a0 greater, six steps lie between them: 255
// and 0 give 219 for the first step and 36 for the last. Otherwise there are four steps plus fixed
// 0 and 255: ends of 0 and 255 give 51 up to 204. The added 3 and 2 round to the nearest value.
void DecodeAlphaInterpolated(const uint8_t* block, uint8_t* out) {
  const unsigned a0 = block[0];
  const unsigned a1 = block[1];
  uint8_t values[8];
  values[0] = static_cast<uint8_t>(a0);
  values[1] = static_cast<uint8_t>(a1);
  if (a0 > a1) {
    for (unsigned k = 1; k <= 6; ++k) values[1 + k] = static_cast<uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
  } else {
    for (unsigned k = 1; k <= 4; ++k) values[1 + k] = static_cast<uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
    values[6] = 0;
    values[7] = 255;
  }
  uint64_t bits = 0;
  // Sixteen 3-bit indices fill 48 bits and cross byte borders, pixel 2 taking bits 6 to 8, so they
  // are gathered into one integer first.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i * 4 + 3] = values[(bits >> (3 * i)) & 7];
}

// 64-bit product, or 0 when it does not fit the 32-bit result.
uint32_t Fit32(uint64_t v) {
  return v > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

// GetFormatInfo picks rows by fixed index, so a row inserted or moved here must be matched there.
// Compressed formats have 0 bytes per pixel and a non-zero block size, which selects the block
// path in the size functions.
const FormatInfo s_formats[29] = {
    {D3DFMT_A8R8G8B8, 4, 0, 1, 0}, {D3DFMT_X8R8G8B8, 4, 0, 0, 0}, {D3DFMT_R8G8B8, 3, 0, 0, 0},
    {D3DFMT_R5G6B5, 2, 0, 0, 0},   {D3DFMT_X1R5G5B5, 2, 0, 0, 0}, {D3DFMT_A1R5G5B5, 2, 0, 1, 0},
    {D3DFMT_A4R4G4B4, 2, 0, 1, 0}, {D3DFMT_X4R4G4B4, 2, 0, 0, 0}, {D3DFMT_R3G3B2, 1, 0, 0, 0},
    {D3DFMT_A8R3G3B2, 2, 0, 1, 0}, {D3DFMT_A8, 1, 0, 1, 0},       {D3DFMT_L8, 1, 0, 0, 0},
    {D3DFMT_A8L8, 2, 0, 1, 0},     {D3DFMT_A4L4, 1, 0, 1, 0},     {D3DFMT_A2B10G10R10, 4, 0, 1, 0},
    {D3DFMT_G16R16, 4, 0, 0, 0},   {D3DFMT_P8, 1, 0, 0, 0},       {D3DFMT_DXT1, 0, 8, 1, 0},
    {D3DFMT_DXT2, 0, 16, 1, 0},    {D3DFMT_DXT3, 0, 16, 1, 0},    {D3DFMT_DXT4, 0, 16, 1, 0},
    {D3DFMT_DXT5, 0, 16, 1, 0},    {D3DFMT_D16, 2, 0, 0, 1},      {D3DFMT_D16_LOCKABLE, 2, 0, 0, 1},
    {D3DFMT_D15S1, 2, 0, 0, 1},    {D3DFMT_D24S8, 4, 0, 0, 1},    {D3DFMT_D24X8, 4, 0, 0, 1},
    {D3DFMT_D24X4S4, 4, 0, 0, 1},  {D3DFMT_D32, 4, 0, 0, 1},
};

const FormatInfo* GetFormatInfo(D3DFORMAT format) {
  // clang-format off
  switch (static_cast<uint32_t>(format)) {
    case D3DFMT_A8R8G8B8: return &s_formats[0];
    case D3DFMT_X8R8G8B8: return &s_formats[1];
    case D3DFMT_R8G8B8: return &s_formats[2];
    case D3DFMT_R5G6B5: return &s_formats[3];
    case D3DFMT_X1R5G5B5: return &s_formats[4];
    case D3DFMT_A1R5G5B5: return &s_formats[5];
    case D3DFMT_A4R4G4B4: return &s_formats[6];
    case D3DFMT_X4R4G4B4: return &s_formats[7];
    case D3DFMT_R3G3B2: return &s_formats[8];
    case D3DFMT_A8R3G3B2: return &s_formats[9];
    case D3DFMT_A8: return &s_formats[10];
    case D3DFMT_L8: return &s_formats[11];
    case D3DFMT_A8L8: return &s_formats[12];
    case D3DFMT_A4L4: return &s_formats[13];
    case D3DFMT_A2B10G10R10: return &s_formats[14];
    case D3DFMT_G16R16: return &s_formats[15];
    case D3DFMT_P8: return &s_formats[16];
    case D3DFMT_DXT1: return &s_formats[17];
    case D3DFMT_DXT2: return &s_formats[18];
    case D3DFMT_DXT3: return &s_formats[19];
    case D3DFMT_DXT4: return &s_formats[20];
    case D3DFMT_DXT5: return &s_formats[21];
    case D3DFMT_D16: return &s_formats[22];
    case D3DFMT_D16_LOCKABLE: return &s_formats[23];
    case D3DFMT_D15S1: return &s_formats[24];
    case D3DFMT_D24S8: return &s_formats[25];
    case D3DFMT_D24X8: return &s_formats[26];
    case D3DFMT_D24X4S4: return &s_formats[27];
    case D3DFMT_D32: return &s_formats[28];
    default: return nullptr;
  }
  // clang-format on
}

bool IsCompressed(D3DFORMAT format) {
  const FormatInfo* info = GetFormatInfo(format);
  return info != nullptr && info->blockBytes != 0;
}

// Bytes in one row without padding, or 0 when that does not fit 32 bits. For compressed formats a
// row is a row of 4x4 blocks: DXT1 at width 10 needs 3 blocks of 8 bytes, so 24. Unknown formats
// are taken as 4 bytes per pixel.
uint32_t SurfacePitch(D3DFORMAT format, unsigned width) {
  const FormatInfo* info = GetFormatInfo(format);
  if (info == nullptr) return Fit32(uint64_t{width} * 4);
  if (info->blockBytes != 0) return Fit32(uint64_t{info->blockBytes} * ((uint64_t{width} + 3) / 4));
  return Fit32(uint64_t{width} * info->bytesPerPixel);
}

// Width and height each round up to whole blocks, so a DXT5 level of 10 by 5 takes 3 by 2 blocks
// of 16 bytes, 96 in all.
uint32_t SurfaceSize(D3DFORMAT format, unsigned width, unsigned height) {
  const FormatInfo* info = GetFormatInfo(format);
  if (info == nullptr) return Fit32(uint64_t{width} * 4 * height);
  if (info->blockBytes != 0) {
    return Fit32(uint64_t{info->blockBytes} * ((uint64_t{width} + 3) / 4) * ((uint64_t{height} + 3) / 4));
  }
  return Fit32(uint64_t{width} * info->bytesPerPixel * height);
}

// Fills a local copy first, so *out keeps its contents when the result is false. The swizzle says
// which stored channel each sampled channel reads; convert names the work needed on the data
// before upload.
bool GetGLUploadFmt(D3DFORMAT format, bool renderTarget, GLUploadFmt* out, bool s3tc) {
  if (out == nullptr) return false;
  GLUploadFmt f{};
  f.swizzle[0] = GL_RED;
  f.swizzle[1] = GL_GREEN;
  f.swizzle[2] = GL_BLUE;
  f.swizzle[3] = GL_ALPHA;
  f.convert = kConvertNone;
  f.compressed = false;
  auto set = [&f](uint32_t internal, uint32_t fmt, uint32_t type, uint8_t bpp) {
    f.internalFormat = internal;
    f.format = fmt;
    f.type = type;
    f.bytesPerPixel = bpp;
  };
  auto swz = [&f](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
  };
  switch (static_cast<uint32_t>(format)) {
    case D3DFMT_A8R8G8B8:
      set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
      // Direct3D stores the bytes blue first but GL takes the first byte as red, so red and blue
      // are swapped on sampling. A render target is written by GL itself, with the channels
      // already in place.
      if (!renderTarget) swz(GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA);
      break;
    case D3DFMT_X8R8G8B8:
      set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
      if (renderTarget) {
        // The unused byte can hold anything, so alpha reads as one.
        swz(GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
      } else {
        swz(GL_BLUE, GL_GREEN, GL_RED, GL_ONE);
      }
      break;
    case D3DFMT_R8G8B8:
      set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
      swz(GL_BLUE, GL_GREEN, GL_RED, GL_ONE);
      // ConvertUploadRow widens the three bytes to four and keeps their order, so the swizzle
      // still has to swap red and blue.
      f.convert = kConvertR8G8B8;
      break;
    case D3DFMT_R5G6B5:
      set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2);
      break;
    case D3DFMT_X1R5G5B5:
      set(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2);
      // Direct3D keeps the spare or alpha bit at the top and GL at the bottom, which no swizzle
      // can mend, so ConvertUploadRow rewrites the words.
      f.convert = kConvertX1R5G5B5;
      break;
    case D3DFMT_A1R5G5B5:
      set(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2);
      f.convert = kConvertA1R5G5B5;
      break;
    case D3DFMT_A4R4G4B4:
      set(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2);
      // GL names the nibbles red, green, blue, alpha from the top, where Direct3D has alpha, red,
      // green, blue. Red is therefore read from GL's green, and alpha from GL's red.
      swz(GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED);
      break;
    case D3DFMT_X4R4G4B4:
      set(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2);
      swz(GL_GREEN, GL_BLUE, GL_ALPHA, GL_ONE);
      break;
    case D3DFMT_A8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1);
      swz(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
      break;
    case D3DFMT_L8:
      set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1);
      swz(GL_RED, GL_RED, GL_RED, GL_ONE);
      break;
    case D3DFMT_A8L8:
      set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2);
      swz(GL_RED, GL_RED, GL_RED, GL_GREEN);
      break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      // DXT2 and DXT4 share the block layout of DXT3 and DXT5 and so use their enums. Without
      // driver support the level goes through DecodeDXTLevel, whose output is already red first,
      // so the identity swizzle stays.
      if (s3tc) {
        const uint32_t f32 = static_cast<uint32_t>(format);
        const uint32_t internal = f32 == D3DFMT_DXT1                           ? kGlCompressedDxt1
                                  : (f32 == D3DFMT_DXT2 || f32 == D3DFMT_DXT3) ? kGlCompressedDxt3
                                                                               : kGlCompressedDxt5;
        set(internal, GL_RGBA, GL_UNSIGNED_BYTE, 0);
        f.compressed = true;
      } else {
        set(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4);
        f.convert = kConvertDXTRGBA8;
      }
      break;
    default:
      return false;
  }
  *out = f;
  return true;
}

// Reads the capability Egl_Init fills in; before that it is false by default and DXT formats take
// the decoding path.
bool GetGLUploadFmt(D3DFORMAT format, bool renderTarget, GLUploadFmt* out) {
  return GetGLUploadFmt(format, renderTarget, out, g_glcaps.s3tc);
}

// Handles one row of the per-pixel conversions; for any other kind, the DXT ones among them, it
// returns false and leaves dst alone. dst needs 2 bytes per pixel for the 16-bit kinds and 4 for
// R8G8B8.
bool ConvertUploadRow(int kind, const uint8_t* src, unsigned width, uint8_t* dst) {
  switch (kind) {
    case kConvertA1R5G5B5:
      for (unsigned x = 0; x < width; ++x) {
        const uint16_t w = Load16(src + x * 2);
        // Rotates left by one: pure red 0x7C00 becomes 0xF800, and the alpha bit 0x8000 becomes
        // 0x0001.
        Store16(dst + x * 2, static_cast<uint16_t>((w << 1) | (w >> 15)));
      }
      return true;
    case kConvertX1R5G5B5:
      for (unsigned x = 0; x < width; ++x) {
        const uint16_t w = Load16(src + x * 2);
        Store16(dst + x * 2, static_cast<uint16_t>((w << 1) | 1));
      }
      return true;
    case kConvertR8G8B8:
      for (unsigned x = 0; x < width; ++x) {
        // dst runs ahead of src, so the two must not overlap: the alpha of pixel 0 would land on
        // the blue of pixel 1.
        dst[x * 4 + 0] = src[x * 3 + 0];
        dst[x * 4 + 1] = src[x * 3 + 1];
        dst[x * 4 + 2] = src[x * 3 + 2];
        dst[x * 4 + 3] = 255;
      }
      return true;
    default:
      return false;
  }
}

void DecodeColorBlock(const uint8_t* block, uint8_t* out, bool dxt1) {
  const uint16_t c0 = Load16(block);
  const uint16_t c1 = Load16(block + 2);
  uint8_t colors[4][4];
  colors[0][0] = Expand5(c0 >> 11);
  colors[0][1] = Expand6((c0 >> 5) & 0x3F);
  colors[0][2] = Expand5(c0 & 0x1F);
  colors[0][3] = 255;
  colors[1][0] = Expand5(c1 >> 11);
  colors[1][1] = Expand6((c1 >> 5) & 0x3F);
  colors[1][2] = Expand5(c1 & 0x1F);
  colors[1][3] = 255;
  // Only DXT1 lets the order of the two colours choose a mode: with c0 not above c1 there is one
  // midpoint and index 3 is transparent black. The other formats carry their own alpha and use
  // four colours whatever the order.
  if (dxt1 && c0 <= c1) {
    for (int ch = 0; ch < 3; ++ch) {
      colors[2][ch] = static_cast<uint8_t>((colors[0][ch] + colors[1][ch]) >> 1);
      colors[3][ch] = 0;
    }
    colors[2][3] = 255;
    colors[3][3] = 0;
  } else {
    for (int ch = 0; ch < 3; ++ch) {
      // Thirds, rounded to nearest: between 255 and 0 the two steps are 170 and 85.
      colors[2][ch] = static_cast<uint8_t>((2 * colors[0][ch] + colors[1][ch] + 1) / 3);
      colors[3][ch] = static_cast<uint8_t>((colors[0][ch] + 2 * colors[1][ch] + 1) / 3);
    }
    colors[2][3] = 255;
    colors[3][3] = 255;
  }
  const uint32_t indices = Load32(block + 4);
  // Two bits per pixel, lowest first, row by row from the top left.
  for (int i = 0; i < 16; ++i) std::memcpy(out + i * 4, colors[(indices >> (2 * i)) & 3], 4);
}

void DecodeDXTBlock(D3DFORMAT format, const uint8_t* block, uint8_t* out) {
  const uint32_t f = static_cast<uint32_t>(format);
  if (f == D3DFMT_DXT1) {
    DecodeColorBlock(block, out, true);
  } else if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
    // Alpha takes the first eight bytes and colour the last eight. The colour call also writes
    // alpha 255, so the alpha decoder has to run second.
    DecodeColorBlock(block + 8, out, false);
    DecodeAlphaExplicit(block, out);
  } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
    DecodeColorBlock(block + 8, out, false);
    DecodeAlphaInterpolated(block, out);
  } else {
    std::memset(out, 0, 64);
  }
}

// A pixel is transparent only where the block's first colour is not above its second and the index
// is 3. Whole blocks are tested, so padding pixels past the edge count too. The blocks must lie
// back to back.
bool DXT1HasTransparency(const uint8_t* data, unsigned width, unsigned height) {
  const uint64_t blocks = ((uint64_t{width} + 3) / 4) * ((uint64_t{height} + 3) / 4);
  for (uint64_t b = 0; b < blocks; ++b) {
    const uint8_t* block = data + b * 8;
    if (Load16(block) > Load16(block + 2)) continue;
    const uint32_t indices = Load32(block + 4);
    for (int i = 0; i < 16; ++i) {
      if (((indices >> (2 * i)) & 3) == 3) return true;
    }
  }
  return false;
}

// Blocks are read and rows written back to back with no pitch, so out needs width * height * 2 or
// 4 bytes. A format or kind outside the checks leaves out untouched.
void DecodeDXTLevel(D3DFORMAT format, const uint8_t* data, unsigned width, unsigned height, uint8_t* out,
                    int kind) {
  if (!IsDXT(static_cast<uint32_t>(format))) return;
  if (kind != kConvertDXTRGBA8 && kind != kConvertDXT1RGB565 && kind != kConvertDXT1RGBA5551) return;
  if (width == 0 || height == 0) return;
  const unsigned blockBytes = GetFormatInfo(format)->blockBytes;
  const size_t outBpp = kind == kConvertDXTRGBA8 ? 4 : 2;
  const size_t outPitch = size_t{width} * outBpp;
  const unsigned blocksX = static_cast<unsigned>((uint64_t{width} + 3) / 4);
  const unsigned blocksY = static_cast<unsigned>((uint64_t{height} + 3) / 4);
  const uint8_t* block = data;
  uint8_t px[64];
  for (unsigned by = 0; by < blocksY; ++by) {
    for (unsigned bx = 0; bx < blocksX; ++bx, block += blockBytes) {
      DecodeDXTBlock(format, block, px);
      // Edge blocks are clipped: at width 10 the third block writes only its first two columns, so
      // nothing lands past the row or the last line.
      for (unsigned y = 0; y < 4 && by * 4 + y < height; ++y) {
        uint8_t* row = out + (size_t{by} * 4 + y) * outPitch + size_t{bx} * 4 * outBpp;
        for (unsigned x = 0; x < 4 && bx * 4 + x < width; ++x) {
          const uint8_t* p = px + (y * 4 + x) * 4;
          if (kind == kConvertDXTRGBA8) {
            std::memcpy(row + x * 4, p, 4);
          } else if (kind == kConvertDXT1RGB565) {
            // The 16-bit word is copied in host order, as GL reads its packed types, and memcpy
            // needs no aligned row.
            const uint16_t w = static_cast<uint16_t>(((p[0] & 0xF8) << 8) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            std::memcpy(row + x * 2, &w, 2);
          } else {
            const uint16_t w = static_cast<uint16_t>(((p[0] & 0xF8) << 8) | ((p[1] >> 3) << 6) |
                                                     ((p[2] >> 3) << 1) | (p[3] >> 7));
            std::memcpy(row + x * 2, &w, 2);
          }
        }
      }
    }
  }
}

void DecodeToBGRA8(D3DFORMAT format, const uint8_t* src, unsigned srcPitch, unsigned width, unsigned height,
                   uint8_t* dst, unsigned dstPitch) {
  const uint32_t f = static_cast<uint32_t>(format);
  if (width == 0 || height == 0) return;
  if (IsDXT(f)) {
    const unsigned blockBytes = GetFormatInfo(format)->blockBytes;
    const unsigned blocksX = static_cast<unsigned>((uint64_t{width} + 3) / 4);
    const unsigned blocksY = static_cast<unsigned>((uint64_t{height} + 3) / 4);
    uint8_t px[64];
    for (unsigned by = 0; by < blocksY; ++by) {
      // Here srcPitch is the distance between rows of blocks, not rows of pixels, so the start is
      // taken from it again for each block row.
      const uint8_t* block = src + size_t{by} * srcPitch;
      for (unsigned bx = 0; bx < blocksX; ++bx, block += blockBytes) {
        DecodeDXTBlock(format, block, px);
        for (unsigned y = 0; y < 4 && by * 4 + y < height; ++y) {
          uint8_t* row = dst + (size_t{by} * 4 + y) * dstPitch + size_t{bx} * 16;
          for (unsigned x = 0; x < 4 && bx * 4 + x < width; ++x) {
            const uint8_t* p = px + (y * 4 + x) * 4;
            PutBGRA(row + x * 4, p[2], p[1], p[0], p[3]);
          }
        }
      }
    }
    return;
  }
  for (unsigned y = 0; y < height; ++y) {
    const uint8_t* s = src + size_t{y} * srcPitch;
    uint8_t* d = dst + size_t{y} * dstPitch;
    for (unsigned x = 0; x < width; ++x, d += 4) {
      switch (f) {
        case D3DFMT_A8R8G8B8:
          std::memcpy(d, s + x * 4, 4);
          break;
        case D3DFMT_X8R8G8B8:
          PutBGRA(d, s[x * 4], s[x * 4 + 1], s[x * 4 + 2], 255);
          break;
        case D3DFMT_R8G8B8:
          PutBGRA(d, s[x * 3], s[x * 3 + 1], s[x * 3 + 2], 255);
          break;
        case D3DFMT_R5G6B5: {
          const unsigned w = Load16(s + x * 2);
          PutBGRA(d, Expand5(w & 0x1F), Expand6((w >> 5) & 0x3F), Expand5(w >> 11), 255);
          break;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
          const unsigned w = Load16(s + x * 2);
          const unsigned a = (f == D3DFMT_X1R5G5B5 || (w & 0x8000)) ? 255 : 0;
          PutBGRA(d, Expand5(w & 0x1F), Expand5((w >> 5) & 0x1F), Expand5((w >> 10) & 0x1F), a);
          break;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
          const unsigned w = Load16(s + x * 2);
          const unsigned a = f == D3DFMT_A4R4G4B4 ? (w >> 12) * 17 : 255;
          PutBGRA(d, (w & 0xF) * 17, ((w >> 4) & 0xF) * 17, ((w >> 8) & 0xF) * 17, a);
          break;
        }
        case D3DFMT_R3G3B2: {
          const unsigned v = s[x];
          // Two bits scale by 85 and three bits by 255 / 7, both reaching 255 at the top; a red of
          // 3 gives 109.
          PutBGRA(d, (v & 3) * 85, ((v >> 2) & 7) * 255 / 7, (v >> 5) * 255 / 7, 255);
          break;
        }
        case D3DFMT_A8:
          PutBGRA(d, 0, 0, 0, s[x]);
          break;
        case D3DFMT_L8:
          PutBGRA(d, s[x], s[x], s[x], 255);
          break;
        case D3DFMT_A8L8:
          PutBGRA(d, s[x * 2], s[x * 2], s[x * 2], s[x * 2 + 1]);
          break;
        case D3DFMT_A4L4: {
          const unsigned l = (s[x] & 0xF) * 17;
          PutBGRA(d, l, l, l, (s[x] >> 4) * 17);
          break;
        }
        default:
          // Formats with no case, P8 and the depth formats among them, read as transparent black.
          PutBGRA(d, 0, 0, 0, 0);
          break;
      }
    }
  }
}

bool EncodeFromBGRA8(D3DFORMAT format, const uint8_t* src, unsigned srcPitch, unsigned width, unsigned height,
                     uint8_t* dst, unsigned dstPitch) {
  const uint32_t f = static_cast<uint32_t>(format);
  // Refusing unsupported formats before the loop leaves dst untouched and lets the inner switch do
  // without a default. DXT, R3G3B2 and A4L4 can be decoded but not encoded.
  switch (f) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
      break;
    default:
      return false;
  }
  for (unsigned y = 0; y < height; ++y) {
    const uint8_t* s = src + size_t{y} * srcPitch;
    uint8_t* d = dst + size_t{y} * dstPitch;
    for (unsigned x = 0; x < width; ++x, s += 4) {
      const unsigned b = s[0], g = s[1], r = s[2], a = s[3];
      switch (f) {
        case D3DFMT_R8G8B8:
          d[x * 3] = static_cast<uint8_t>(b);
          d[x * 3 + 1] = static_cast<uint8_t>(g);
          d[x * 3 + 2] = static_cast<uint8_t>(r);
          break;
        case D3DFMT_A8R8G8B8:
          std::memcpy(d + x * 4, s, 4);
          break;
        case D3DFMT_X8R8G8B8:
          PutBGRA(d + x * 4, b, g, r, 255);
          break;
        case D3DFMT_R5G6B5:
          Store16(d + x * 2, static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
          break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
          // One alpha bit: 128 and above is opaque, and X1R5G5B5 gets the bit whatever the alpha.
          const unsigned top = (f == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000 : 0;
          Store16(d + x * 2, static_cast<uint16_t>(top | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
          break;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
          const unsigned a4 = f == D3DFMT_X4R4G4B4 ? 15 : (a >> 4);
          Store16(d + x * 2, static_cast<uint16_t>((a4 << 12) | ((r >> 4) << 8) | (g & 0xF0) | (b >> 4)));
          break;
        }
        case D3DFMT_A8:
          d[x] = static_cast<uint8_t>(a);
          break;
        case D3DFMT_L8:
          // The weights add up to 256, so white stays 255 after the shift, while pure green gives
          // 150.
          d[x] = static_cast<uint8_t>((28 * b + 151 * g + 77 * r) >> 8);
          break;
        case D3DFMT_A8L8:
          d[x * 2] = static_cast<uint8_t>((28 * b + 151 * g + 77 * r) >> 8);
          d[x * 2 + 1] = static_cast<uint8_t>(a);
          break;
      }
    }
  }
  return true;
}

}  // namespace zd3d
