// D3DX texture loading from memory: DDS parsed here (block formats copied as they are, other
// layouts converted through BGRA), everything else decoded by stb_image. Missing mip levels are
// left to GL (the texture's autoGenMips).
#include "d3dx_texture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "zd3d_format.h"
#include "zd3d_log.h"
#include "zd3d_texture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384  // zd3d::kD3DXMaxImageSide
// No game file is PNM, PIC, PSD or HDR, so those readers stay out: less parser facing outside
// input (the PNM header reader of the stb_image we build with overflows an int on a crafted
// number).
#define STBI_NO_PNM
#define STBI_NO_PIC
#define STBI_NO_PSD
#define STBI_NO_HDR
// That stb_image also copies 0 bytes to a null buffer (a PNG whose first IDAT chunk is empty),
// which memcpy does not allow even for 0 bytes; its copies go through a null-safe one.
namespace {
void* StbCopy(void* to, const void* from, size_t bytes) {
  return bytes != 0 ? std::memcpy(to, from, bytes) : to;
}
}  // namespace
#define memcpy(to, from, bytes) StbCopy(to, from, bytes)
// Its JPEG bit reader lets the bit count go negative on corrupt data and then shifts by 32 or
// more; the result is only wrong bits of a file that fails to decode, so that one check is off
// for its functions (the sanitizer builds use it to run the fuzz target clean).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("shift"))), apply_to = function)
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
#undef memcpy
#pragma GCC diagnostic pop

namespace {

constexpr uint32_t kDdsHeaderBytes = 128;
constexpr uint32_t kDdsMipCountFlag = 0x20000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfLuminance = 0x20000;

uint32_t Rd32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool Given(UINT v) {
  return v != 0 && v != D3DX_DEFAULT;
}

UINT FullChain(UINT w, UINT h) {
  UINT n = 1;
  for (UINT m = std::max(w, h); m > 1; m >>= 1) ++n;
  return n;
}

// Pixels equal to the key (as A8R8G8B8, alpha included) become transparent black.
void ApplyColorKey(uint8_t* bgra, size_t pixels, D3DCOLOR key) {
  if (key == 0) return;
  for (size_t i = 0; i < pixels; ++i, bgra += 4) {
    if (Rd32(bgra) == key) std::memset(bgra, 0, 4);
  }
}

void Finish(zd3d::Texture* t, UINT filled, bool blocks) {
  t->autoGenMips = !blocks && filled < t->levelCount;
}

// Fills one level from BGRA pixels of size sw x sh, rescaling to the level's size when needed.
HRESULT FillLevel(zd3d::Texture* t, UINT level, const uint8_t* bgra, UINT sw, UINT sh, bool point,
                  std::vector<uint8_t>& scaled) {
  const zd3d::Texture::Level& lv = t->levels[level];
  const uint8_t* src = bgra;
  unsigned pitch = sw * 4;
  if (lv.width != sw || lv.height != sh) {
    scaled.resize(size_t(lv.width) * lv.height * 4);
    ScaleBGRA8(bgra, sw, sh, sw * 4, scaled.data(), lv.width, lv.height, lv.width * 4, point);
    src = scaled.data();
    pitch = lv.width * 4;
  }
  uint8_t* dst = t->LevelData(level, true);
  if (dst == nullptr) return E_OUTOFMEMORY;
  if (!zd3d::EncodeFromBGRA8(t->format, src, pitch, lv.width, lv.height, dst, lv.pitch))
    return D3DERR_INVALIDCALL;
  t->MarkLevelDirty(level, nullptr);
  return D3D_OK;
}

struct DdsFile {
  UINT width, height, levels;
  D3DFORMAT format;
  bool hasAlpha;
};

HRESULT ParseDds(const uint8_t* data, UINT size, DdsFile* f) {
  if (size < kDdsHeaderBytes) return D3DXERR_INVALIDDATA;
  const uint32_t flags = Rd32(data + 8);
  f->height = Rd32(data + 12);
  f->width = Rd32(data + 16);
  const uint32_t mipCount = Rd32(data + 28);
  const uint32_t pfFlags = Rd32(data + 80), fourCC = Rd32(data + 84), bits = Rd32(data + 88);
  const uint32_t rMask = Rd32(data + 92), aMask = Rd32(data + 104);
  f->hasAlpha = (pfFlags & kPfAlphaPixels) != 0 && aMask != 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (pfFlags & kPfFourCC) {
    if (fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT2 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT4 ||
        fourCC == D3DFMT_DXT5) {
      format = static_cast<D3DFORMAT>(fourCC);
    }
  } else if (bits == 32 && rMask == 0x00FF0000 && Rd32(data + 96) == 0x0000FF00 && Rd32(data + 100) == 0xFF) {
    format = f->hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  } else if (bits == 24 && rMask == 0x00FF0000) {
    format = D3DFMT_R8G8B8;
  } else if (bits == 16 && rMask == 0xF800) {
    format = D3DFMT_R5G6B5;
  } else if (bits == 16 && rMask == 0x7C00) {
    format = f->hasAlpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  } else if (bits == 16 && rMask == 0x0F00) {
    format = f->hasAlpha ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
  } else if (bits == 16 && (pfFlags & kPfLuminance)) {
    format = D3DFMT_A8L8;
  } else if (bits == 8 && (pfFlags & kPfLuminance)) {
    format = D3DFMT_L8;
  } else if (bits == 8 && (pfFlags & kPfAlphaPixels)) {
    format = D3DFMT_A8;
  }
  if (format == D3DFMT_UNKNOWN || f->width == 0 || f->height == 0) return D3DXERR_INVALIDDATA;
  // The header's sizes are checked against a sane limit and against the file before anything is
  // allocated from them: the whole first level must be there.
  if (f->width > zd3d::kD3DXMaxImageSide || f->height > zd3d::kD3DXMaxImageSide) return D3DXERR_INVALIDDATA;
  if (size - kDdsHeaderBytes < zd3d::SurfaceSize(format, f->width, f->height)) return D3DXERR_INVALIDDATA;
  f->format = format;
  f->levels = (mipCount != 0 && (flags & kDdsMipCountFlag)) ? mipCount : 1;
  f->levels = std::min(f->levels, FullChain(f->width, f->height));
  return D3D_OK;
}

HRESULT LoadDds(zd3d::D3DXTextureMaker make, void* context, const uint8_t* data, UINT size, UINT width,
                UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, IDirect3DTexture8** out) {
  DdsFile f{};
  HRESULT hr = ParseDds(data, size, &f);
  if (FAILED(hr)) return hr;
  if (srcInfo != nullptr) {
    *srcInfo = D3DXIMAGE_INFO{f.width, f.height, 1, f.levels, f.format, D3DRTYPE_TEXTURE, D3DXIFF_DDS};
  }
  IDirect3DTexture8* made = nullptr;
  size_t offset = kDdsHeaderBytes;
  if (zd3d::IsCompressed(f.format)) {
    const UINT levels = (Given(mipLevels) && mipLevels <= f.levels) ? mipLevels : f.levels;
    hr = make(context, f.width, f.height, levels, usage, f.format, pool, &made);
    if (FAILED(hr)) return hr;
    auto* t = static_cast<zd3d::Texture*>(made);
    UINT filled = 0;
    for (; filled < t->levelCount; ++filled) {
      const uint32_t bytes = t->levels[filled].size;
      if (bytes > size - offset) break;
      uint8_t* dst = t->LevelData(filled, true);
      if (dst == nullptr) {
        t->Release();
        return E_OUTOFMEMORY;
      }
      std::memcpy(dst, data + offset, bytes);
      t->MarkLevelDirty(filled, nullptr);
      offset += bytes;
    }
    Finish(t, filled, true);
    *out = t;
    return D3D_OK;
  }

  D3DFORMAT texFormat = format;
  if (texFormat == D3DFMT_UNKNOWN) {
    if (colorKey == 0)
      texFormat = f.format == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : f.format;
    else
      texFormat = f.hasAlpha ? f.format : D3DFMT_A8R8G8B8;
  }
  const UINT w = Given(width) ? width : f.width, h = Given(height) ? height : f.height;
  hr = make(context, w, h, Given(mipLevels) ? mipLevels : FullChain(w, h), usage, texFormat, pool, &made);
  if (FAILED(hr)) return hr;
  auto* t = static_cast<zd3d::Texture*>(made);
  const bool sameSize = t->width == f.width && t->height == f.height;
  const UINT wanted = std::min<UINT>(sameSize ? f.levels : 1, t->levelCount);
  UINT filled = 0;
  try {
    std::vector<uint8_t> bgra, scaled;
    for (; filled < wanted; ++filled) {
      const UINT fw = std::max(1u, f.width >> filled), fh = std::max(1u, f.height >> filled);
      const uint32_t bytes = zd3d::SurfaceSize(f.format, fw, fh);
      if (bytes > size - offset) break;
      bgra.resize(size_t(fw) * fh * 4);
      zd3d::DecodeToBGRA8(f.format, data + offset, zd3d::SurfacePitch(f.format, fw), fw, fh, bgra.data(),
                          fw * 4);
      ApplyColorKey(bgra.data(), size_t(fw) * fh, colorKey);
      hr = FillLevel(t, filled, bgra.data(), fw, fh, (filter & 0xFF) == D3DX_FILTER_POINT, scaled);
      if (FAILED(hr)) {
        t->Release();
        return hr;
      }
      offset += bytes;
    }
  } catch (const std::bad_alloc&) {
    t->Release();
    return E_OUTOFMEMORY;
  }
  Finish(t, filled, false);
  *out = t;
  return D3D_OK;
}

D3DXIMAGE_FILEFORMAT ImageKind(const uint8_t* data, UINT size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return D3DXIFF_BMP;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return D3DXIFF_JPG;
  if (size > 7 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return D3DXIFF_PNG;
  return D3DXIFF_TGA;
}

HRESULT Undecodable(const char* reason) {
  __android_log_print(5, "ZibarD3D8", "D3DX doku cozulemedi: %s", reason);
  return D3DXERR_INVALIDDATA;
}

// That stb_image also sets aside a PNG chunk's declared length before reading the chunk, so a few
// bytes could ask for gigabytes: every chunk up to the end of the image must fit in the file.
bool PngChunksFit(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return true;
  for (size_t at = 8; at + 8 <= size;) {
    const uint64_t length = (uint64_t(data[at]) << 24) | (uint64_t(data[at + 1]) << 16) |
                            (uint64_t(data[at + 2]) << 8) | data[at + 3];
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    if (length + 12 > size - at) return false;  // length, type, data and CRC
    at += size_t(length) + 12;
  }
  return true;
}

// Width, height and channels from the header, through the readers the loader decodes with.
bool ReadImageHeader(const uint8_t* data, UINT size, int* width, int* height, int* channels,
                     const char** reason) {
  if (size > UINT(INT_MAX)) {
    *reason = "too large";
    return false;
  }
  if (!zd3d::D3DXJpegHuffmanTablesFit(data, size)) {
    *reason = "bad Huffman table";
    return false;
  }
  if (!PngChunksFit(data, size)) {
    *reason = "chunk past the end";
    return false;
  }
  if (!stbi_info_from_memory(data, int(size), width, height, channels)) {
    *reason = stbi_failure_reason();
    return false;
  }
  return true;
}

HRESULT LoadStb(zd3d::D3DXTextureMaker make, void* context, const uint8_t* data, UINT size, UINT width,
                UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo, IDirect3DTexture8** out) {
  const D3DXIMAGE_FILEFORMAT kind = ImageKind(data, size);
  // The header's size decides what decoding allocates (and the texture after it): a file of a few
  // bytes may claim any size, so the claim is checked before anything is decoded.
  int iw = 0, ih = 0, channels = 0;
  const char* reason = nullptr;
  if (!ReadImageHeader(data, size, &iw, &ih, &channels, &reason)) return Undecodable(reason);
  if (uint64_t(iw) * uint64_t(ih) > zd3d::kD3DXMaxImagePixels) {
    char claimed[64];
    std::snprintf(claimed, sizeof claimed, "too large: %dx%d", iw, ih);
    return Undecodable(claimed);
  }
  stbi_uc* pixels = stbi_load_from_memory(data, int(size), &iw, &ih, &channels, 4);
  if (pixels == nullptr) return Undecodable(stbi_failure_reason());
  struct Free {
    stbi_uc* p;
    ~Free() { stbi_image_free(p); }
  } freeAtEnd{pixels};
  const UINT sw = UINT(iw), sh = UINT(ih);
  if (srcInfo != nullptr) {
    const D3DFORMAT fileFormat = channels == 4   ? D3DFMT_A8R8G8B8
                                 : channels == 3 ? D3DFMT_R8G8B8
                                 : channels == 2 ? D3DFMT_A8L8
                                                 : D3DFMT_L8;
    *srcInfo = D3DXIMAGE_INFO{sw, sh, 1, 1, fileFormat, D3DRTYPE_TEXTURE, kind};
  }
  const size_t count = size_t(sw) * sh;
  for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
  ApplyColorKey(pixels, count, colorKey);

  D3DFORMAT texFormat = format;
  if (texFormat == D3DFMT_UNKNOWN) {
    texFormat = ((colorKey >> 24) != 0 || channels == 4 || channels == 2) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  }
  const UINT w = Given(width) ? width : sw, h = Given(height) ? height : sh;
  IDirect3DTexture8* made = nullptr;
  HRESULT hr =
      make(context, w, h, Given(mipLevels) ? mipLevels : FullChain(w, h), usage, texFormat, pool, &made);
  if (FAILED(hr)) return hr;
  auto* t = static_cast<zd3d::Texture*>(made);
  try {
    std::vector<uint8_t> scaled;
    hr = FillLevel(t, 0, pixels, sw, sh, (filter & 0xFF) == D3DX_FILTER_POINT, scaled);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    t->Release();
    return hr;
  }
  Finish(t, 1, false);
  *out = t;
  return D3D_OK;
}

HRESULT MakeOnDevice(void* context, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool, IDirect3DTexture8** out) {
  return static_cast<IDirect3DDevice8*>(context)->CreateTexture(width, height, levels, usage, format, pool,
                                                                out);
}

}  // namespace

void ScaleBGRA8(const uint8_t* src, unsigned srcWidth, unsigned srcHeight, unsigned srcPitch, uint8_t* dst,
                unsigned dstWidth, unsigned dstHeight, unsigned dstPitch, bool point) {
  if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) return;
  if (srcWidth == dstWidth && srcHeight == dstHeight) {
    for (unsigned y = 0; y < dstHeight; ++y) {
      std::memcpy(dst + size_t(y) * dstPitch, src + size_t(y) * srcPitch, size_t(dstWidth) * 4);
    }
    return;
  }
  if (point) {
    for (unsigned y = 0; y < dstHeight; ++y) {
      const uint8_t* row = src + (uint64_t(y) * srcHeight / dstHeight) * srcPitch;
      uint8_t* out = dst + size_t(y) * dstPitch;
      for (unsigned x = 0; x < dstWidth; ++x) {
        std::memcpy(out + size_t(x) * 4, row + (uint64_t(x) * srcWidth / dstWidth) * 4, 4);
      }
    }
    return;
  }
  if (dstWidth > srcWidth || dstHeight > srcHeight) {
    for (unsigned y = 0; y < dstHeight; ++y) {
      const double v = std::max(0.0, (y + 0.5) * srcHeight / dstHeight - 0.5);
      const unsigned y0 = std::min(unsigned(v), srcHeight - 1), y1 = std::min(y0 + 1, srcHeight - 1);
      const double fy = v - y0;
      const uint8_t* r0 = src + size_t(y0) * srcPitch;
      const uint8_t* r1 = src + size_t(y1) * srcPitch;
      uint8_t* out = dst + size_t(y) * dstPitch;
      for (unsigned x = 0; x < dstWidth; ++x) {
        const double u = std::max(0.0, (x + 0.5) * srcWidth / dstWidth - 0.5);
        const unsigned x0 = std::min(unsigned(u), srcWidth - 1), x1 = std::min(x0 + 1, srcWidth - 1);
        const double fx = u - x0;
        for (int c = 0; c < 4; ++c) {
          const double top = r0[x0 * 4 + c] * (1 - fx) + r0[x1 * 4 + c] * fx;
          const double bottom = r1[x0 * 4 + c] * (1 - fx) + r1[x1 * 4 + c] * fx;
          out[size_t(x) * 4 + c] = uint8_t(std::min(255.0, top * (1 - fy) + bottom * fy + 0.5));
        }
      }
    }
    return;
  }
  for (unsigned y = 0; y < dstHeight; ++y) {
    const unsigned y0 = unsigned(uint64_t(y) * srcHeight / dstHeight);
    const unsigned y1 = std::max(unsigned(uint64_t(y + 1) * srcHeight / dstHeight), y0 + 1);
    uint8_t* out = dst + size_t(y) * dstPitch;
    for (unsigned x = 0; x < dstWidth; ++x) {
      const unsigned x0 = unsigned(uint64_t(x) * srcWidth / dstWidth);
      const unsigned x1 = std::max(unsigned(uint64_t(x + 1) * srcWidth / dstWidth), x0 + 1);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (unsigned sy = y0; sy < y1; ++sy) {
        const uint8_t* p = src + size_t(sy) * srcPitch + size_t(x0) * 4;
        for (unsigned sx = x0; sx < x1; ++sx, p += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      }
      const uint64_t n = uint64_t(x1 - x0) * (y1 - y0);
      for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + c] = uint8_t((sum[c] + n / 2) / n);
    }
  }
}

namespace zd3d {

// Every table segment stb_image could reach is walked as it walks the markers: segments by their
// lengths, entropy-coded data up to the next marker; bytes past the end read as 0, as they do for
// stb_image.
bool D3DXJpegHuffmanTablesFit(const uint8_t* data, size_t size) {
  // Start of image, after as many fill bytes as stb_image skips.
  size_t i = 0;
  while (i < size && data[i] == 0xFF) ++i;
  if (i == 0 || i >= size || data[i] != 0xD8) return true;
  ++i;
  const auto at = [data, size](size_t k) -> uint32_t { return k < size ? data[k] : 0; };
  while (i + 1 < size) {
    if (data[i] != 0xFF) {  // entropy-coded data
      ++i;
      continue;
    }
    const uint32_t marker = data[i + 1];
    if (marker == 0xFF) {  // fill
      ++i;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;  // stuffed byte, TEM, SOI, restarts: no length
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    const int64_t length = int64_t(at(i + 2) << 8 | at(i + 3)) - 2;
    size_t next = i + 4;
    if (marker == 0xC4) {
      // Tables one after another while the length lasts, each a class byte, sixteen counts and
      // that many values, whether or not they stay inside the segment.
      int64_t left = length;
      while (left > 0 && next < size) {
        uint32_t codes = 0;
        for (size_t k = 1; k <= 16; ++k) codes += at(next + k);
        if (codes > 256) return false;
        next += 17 + codes;
        left -= 17 + int64_t(codes);
      }
      if (left != 0) return true;  // a length the tables do not fill exactly stops the decoder
    } else {
      if (length < 0) return true;
      next += size_t(length);
    }
    i = next;
  }
  return true;
}

bool D3DXImageSize(const uint8_t* data, unsigned size, unsigned* width, unsigned* height) {
  int w = 0, h = 0, channels = 0;
  const char* reason = nullptr;
  if (data == nullptr || !ReadImageHeader(data, size, &w, &h, &channels, &reason)) return false;
  *width = UINT(w);
  *height = UINT(h);
  return true;
}

void D3DXImagePixels::Free::operator()(uint8_t* pixels) const {
  stbi_image_free(pixels);
}

bool D3DXDecodeImage(const uint8_t* data, unsigned size, D3DXImagePixels* out) {
  unsigned width = 0, height = 0;
  if (!out || !D3DXImageSize(data, size, &width, &height) || uint64_t(width) * height > kD3DXMaxImagePixels)
    return false;
  int w = 0, h = 0, channels = 0;
  uint8_t* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
  if (!pixels) return false;
  out->rgba.reset(pixels);
  out->width = unsigned(w);
  out->height = unsigned(h);
  out->channels = channels;
  return true;
}

HRESULT D3DXLoadTextureInMemory(D3DXTextureMaker make, void* context, const uint8_t* data, UINT size,
                                UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                IDirect3DTexture8** out) {
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) {
    return LoadDds(make, context, data, size, width, height, mipLevels, usage, format, pool, filter, colorKey,
                   srcInfo, out);
  }
  return LoadStb(make, context, data, size, width, height, mipLevels, usage, format, pool, filter, colorKey,
                 srcInfo, out);
}

}  // namespace zd3d

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* srcData,
                                                   UINT srcDataSize, UINT width, UINT height, UINT mipLevels,
                                                   DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                   DWORD mipFilter, D3DCOLOR colorKey,
                                                   D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                                   IDirect3DTexture8** texture) {
  (void)mipFilter;
  (void)palette;
  if (texture != nullptr) *texture = nullptr;
  if (device == nullptr || srcData == nullptr || texture == nullptr || srcDataSize == 0)
    return D3DERR_INVALIDCALL;
  return zd3d::D3DXLoadTextureInMemory(MakeOnDevice, device, static_cast<const uint8_t*>(srcData),
                                       srcDataSize, width, height, mipLevels, usage, format, pool, filter,
                                       colorKey, srcInfo, texture);
}
