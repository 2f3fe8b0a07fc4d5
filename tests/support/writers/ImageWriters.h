// Image files made by the tests themselves: PNG, TGA, BMP and JPEG through stb_image_write, and
// DDS files (uncompressed layouts and DXT1/3/5 with a small block encoder of our own), so every
// texture-loading test states exactly the bytes it loads.
//
// Pixels are handed in as R, G, B, A bytes, row by row, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nerim::test {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0) {}
  uint8_t* at(int x, int y) { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
  const uint8_t* at(int x, int y) const {
    return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
  }
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = at(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
};

// An image of one colour, and one split in four quadrants (top-left, top-right, bottom-left,
// bottom-right), each colour as 0xAARRGGBB.
RgbaImage SolidImage(int w, int h, uint32_t argb);
RgbaImage QuadrantImage(int w, int h, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br);

// Half-size box filter (odd sizes clamp), and the whole chain down to 1x1 with the image first.
RgbaImage HalveImage(const RgbaImage& img);
std::vector<RgbaImage> MipChain(const RgbaImage& img);

// stb_image_write files. `channels` 1 (grey from red), 2 (grey, alpha), 3 (RGB) or 4 (RGBA).
std::vector<uint8_t> WritePng(const RgbaImage& img, int channels = 4);
std::vector<uint8_t> WriteTga(const RgbaImage& img, int channels = 4);
std::vector<uint8_t> WriteBmp(const RgbaImage& img, int channels = 3);
std::vector<uint8_t> WriteJpeg(const RgbaImage& img, int quality = 95);

// DDS layouts the writer produces.
enum class DdsLayout {
  A8R8G8B8,
  X8R8G8B8,
  R8G8B8,
  R5G6B5,
  A1R5G5B5,
  X1R5G5B5,
  A4R4G4B4,
  X4R4G4B4,
  A8L8,
  L8,
  A8,
  DXT1,
  DXT3,
  DXT5,
};

// The fields of the 128-byte DDS prefix ("DDS " and the header) that the loader reads.
struct DdsHeaderFields {
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t mipCount = 0;
  uint32_t pfFlags = 0;
  uint32_t fourCC = 0;
  uint32_t bitCount = 0;
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  uint32_t pitchOrLinearSize = 0;
  uint32_t caps2 = 0;  // 0x200 cube map, 0x200000 volume
};
// The header fields of a layout at a size; mipCount > 0 adds the mip-map-count flag.
DdsHeaderFields DdsFields(DdsLayout layout, uint32_t width, uint32_t height, uint32_t mipCount);
std::vector<uint8_t> DdsHeader(const DdsHeaderFields& f);

// One level in a layout: pixels converted, or blocks encoded for DXT.
std::vector<uint8_t> EncodeDdsLevel(DdsLayout layout, const RgbaImage& img);
// A whole file: the header (mip count = levels.size() when above 1) and the levels in order.
std::vector<uint8_t> WriteDds(DdsLayout layout, const std::vector<RgbaImage>& levels);

// The small block encoder: 16 pixels (R, G, B, A, row by row) into 8 bytes (DXT1 colour block,
// four colours, or three and transparent when some alpha is below 128), 16 bytes (DXT3) or
// 16 bytes (DXT5).
void EncodeDxt1Block(const uint8_t* rgba16, uint8_t* out);
void EncodeDxt3Block(const uint8_t* rgba16, uint8_t* out);
void EncodeDxt5Block(const uint8_t* rgba16, uint8_t* out);

// The 0xAARRGGBB value of an R, G, B, A pixel, as a D3DFMT_A8R8G8B8 texel reads.
inline uint32_t ArgbOf(const uint8_t* rgba) {
  return (uint32_t(rgba[3]) << 24) | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
}

// A text file's bytes (a ".sub" text, a script), as an archive stores them.
inline std::vector<uint8_t> TextBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace nerim::test
