// Direct3D 8 surface formats: sizes, GL upload choice and software conversions. Pure functions.
#pragma once

#include <cstdint>

#include "d3d8types.h"

namespace zd3d {

struct FormatInfo {
  uint32_t format;
  uint8_t bytesPerPixel;  // 0 for block formats
  uint8_t blockBytes;     // bytes per 4x4 block, 0 for uncompressed
  uint8_t hasAlpha;
  uint8_t isDepth;
};

extern const FormatInfo s_formats[29];

// How a texture's data reaches GL.
struct GLUploadFmt {
  uint32_t internalFormat;
  uint32_t format;
  uint32_t type;
  uint32_t swizzle[4];    // sources of red, green, blue, alpha
  int32_t convert;        // one of the Convert* kinds
  uint8_t bytesPerPixel;  // of the uploaded data; 0 for compressed uploads
  bool compressed;        // data goes to glCompressedTexSubImage2D unchanged
};

// Conversion kinds of GLUploadFmt::convert.
enum : int32_t {
  kConvertNone = 0,
  kConvertA1R5G5B5 = 1,  // word rotated left by one: RGBA5551
  kConvertX1R5G5B5 = 2,  // word shifted left by one, lowest bit set: opaque RGBA5551
  kConvertR8G8B8 = 3,    // three bytes, 255 appended
  kConvertDXTRGBA8 = 4,  // block format decoded to R, G, B, A bytes
  kConvertDXT1RGB565 = 5,
  kConvertDXT1RGBA5551 = 6,
};

// Record of a format, or null when the format is not known.
const FormatInfo* GetFormatInfo(D3DFORMAT format);
bool IsCompressed(D3DFORMAT format);

// Bytes per row (a row of 4x4 blocks for block formats) and per level. Both return 0 when the
// result does not fit 32 bits, so callers must refuse a 0 size for a non-empty surface.
uint32_t SurfacePitch(D3DFORMAT format, unsigned width);
uint32_t SurfaceSize(D3DFORMAT format, unsigned width, unsigned height);

// Upload description; false for a format that cannot be uploaded. `renderTarget`: the texture is
// filled by GL rendering. The first form asks g_glcaps whether GL takes S3TC blocks as they are.
bool GetGLUploadFmt(D3DFORMAT format, bool renderTarget, GLUploadFmt* out);
bool GetGLUploadFmt(D3DFORMAT format, bool renderTarget, GLUploadFmt* out, bool s3tc);

// Converts one row of `width` pixels for kinds 1, 2 and 3 into the upload layout; other kinds
// copy nothing and return false.
bool ConvertUploadRow(int kind, const uint8_t* src, unsigned width, uint8_t* dst);

// One 4x4 block into 16 pixels of R, G, B, A bytes, row by row. A format without blocks gives
// transparent black and reads nothing.
void DecodeDXTBlock(D3DFORMAT format, const uint8_t* block, uint8_t* out);
// The 8-byte colour part of a block into 16 R, G, B, A pixels.
void DecodeColorBlock(const uint8_t* block, uint8_t* out, bool dxt1);
// True when some block of a DXT1 level uses its transparent colour.
bool DXT1HasTransparency(const uint8_t* data, unsigned width, unsigned height);
// A whole level of SurfaceSize bytes into `out`, tightly packed: kind 4 four bytes R, G, B, A per
// pixel, kinds 5 and 6 one 16-bit word per pixel. Nothing is written for other kinds or formats.
void DecodeDXTLevel(D3DFORMAT format, const uint8_t* data, unsigned width, unsigned height, uint8_t* out,
                    int kind);

// A rectangle of any table format into B, G, R, A bytes. For block formats `srcPitch` separates
// rows of blocks. Formats without a conversion give 0, 0, 0, 0 and the source is not read.
void DecodeToBGRA8(D3DFORMAT format, const uint8_t* src, unsigned srcPitch, unsigned width, unsigned height,
                   uint8_t* dst, unsigned dstPitch);
// B, G, R, A bytes into a target format; false, with nothing written, when it cannot be produced.
bool EncodeFromBGRA8(D3DFORMAT format, const uint8_t* src, unsigned srcPitch, unsigned width, unsigned height,
                     uint8_t* dst, unsigned dstPitch);

}  // namespace zd3d
