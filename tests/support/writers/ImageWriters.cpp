// Image files for the tests: stb_image_write for the common formats, our own DDS writer and DXT
// block encoder.
#include "writers/ImageWriters.h"

#include <algorithm>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace nerim::test {

namespace {

// Overwrites four bytes in place, lowest byte first; the vector must already reach at + 4.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8), v[at + 2] = uint8_t(x >> 16), v[at + 3] = uint8_t(x >> 24);
}

// The callback stb_image_write hands its output to. It may be called many times for one file, so
// each piece goes behind the last; context is the output vector.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// The image reduced to `channels` bytes per pixel (1: red as grey, 2: grey and alpha).
std::vector<uint8_t> Channels(const RgbaImage& img, int channels) {
  std::vector<uint8_t> out;
  out.reserve(size_t(img.width) * size_t(img.height) * size_t(channels));
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    const uint8_t* p = &img.rgba[i];
    // Any count other than 1 to 3 copies four bytes, so callers should pass 1 to 4 for the buffer
    // to match what stb is told.
    switch (channels) {
      case 1:
        out.push_back(p[0]);
        break;
      case 2:
        out.push_back(p[0]), out.push_back(p[3]);
        break;
      case 3:
        out.insert(out.end(), p, p + 3);
        break;
      default:
        out.insert(out.end(), p, p + 4);
        break;
    }
  }
  return out;
}

// Drops the low bits without rounding, so a colour can get darker on its way through the block.
uint16_t To565(const uint8_t* c) {
  return uint16_t(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}
// Repeats the top bits in the low ones so the full range is reached: 31 becomes 255 and 0 stays 0,
// where a plain shift would stop at 248.
void From565(uint16_t v, int* c) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  c[0] = (r << 3) | (r >> 2), c[1] = (g << 2) | (g >> 4), c[2] = (b << 3) | (b >> 2);
}

// Colour part of a block: the two colours furthest apart as endpoints, each pixel the nearest
// palette entry. `dxt1`: pixels with alpha below 128 make the block three
// colours and transparent index 3; DXT3/5 colour blocks always decode as four colours.
void EncodeColor(const uint8_t* rgba16, uint8_t* out, bool dxt1) {
  bool transparent[16];
  bool anyTransparent = false;
  int first = -1, second = -1, best = -1;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = rgba16 + i * 4;
    // Only DXT1 marks transparency in the colour part; DXT3 and DXT5 store alpha separately, so
    // there no pixel is left out.
    transparent[i] = dxt1 && p[3] < 128;
    anyTransparent |= transparent[i];
  }
  for (int i = 0; i < 16; ++i) {
    if (transparent[i]) continue;
    // Starting at i pairs a pixel with itself at distance 0, which beats the initial -1, so a
    // block with a single opaque pixel still gets endpoints. With none, first and second stay -1
    // and black is used below.
    for (int j = i; j < 16; ++j) {
      if (transparent[j]) continue;
      int d = 0;
      for (int k = 0; k < 3; ++k)
        d += (rgba16[i * 4 + k] - rgba16[j * 4 + k]) * (rgba16[i * 4 + k] - rgba16[j * 4 + k]);
      if (d > best) best = d, first = i, second = j;
    }
  }
  const uint8_t black[3] = {0, 0, 0};
  const uint8_t* hi = first >= 0 ? rgba16 + first * 4 : black;
  const uint8_t* lo = second >= 0 ? rgba16 + second * 4 : black;
  uint16_t c0 = To565(hi), c1 = To565(lo);
  const bool three = anyTransparent;
  // In DXT1 the order of the endpoints selects the mode: c0 above c1 means four colours, otherwise
  // three plus transparent. The swap puts them in the order the block needs.
  if (three ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  int pal[4][3];
  From565(c0, pal[0]);
  From565(c1, pal[1]);
  // Equal endpoints can't signal four colours, so a DXT1 block of one colour falls into the
  // three-colour mode even without transparent pixels.
  const bool four = !three && c0 > c1;
  for (int k = 0; k < 3; ++k) {
    if (four || !dxt1) {
      // The two middle entries lie at thirds: endpoints 255 and 0 give 170 and 85.
      pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
      pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
    } else {
      pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
      pal[3][k] = 0;
    }
  }
  // In the three-colour mode index 3 decodes as transparent, so an opaque pixel must not pick it,
  // however close to black it is.
  const int usable = (four || !dxt1) ? 4 : 3;
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t index = 0;
    if (transparent[i]) {
      index = 3;
    } else {
      const uint8_t* p = rgba16 + i * 4;
      int best = 1 << 30;
      for (int j = 0; j < usable; ++j) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (p[k] - pal[j][k]) * (p[k] - pal[j][k]);
        // The strict comparison gives ties to the lowest index, so a block with equal endpoints
        // uses index 0 for its opaque pixels.
        if (d < best) best = d, index = uint32_t(j);
      }
    }
    // Two bits per pixel, the first pixel in the lowest bits.
    bits |= index << (2 * i);
  }
  out[0] = uint8_t(c0), out[1] = uint8_t(c0 >> 8), out[2] = uint8_t(c1), out[3] = uint8_t(c1 >> 8);
  out[4] = uint8_t(bits), out[5] = uint8_t(bits >> 8), out[6] = uint8_t(bits >> 16),
  out[7] = uint8_t(bits >> 24);
}

// 16 pixels of a block, edge pixels repeated for levels smaller than 4x4.
void GatherBlock(const RgbaImage& img, int bx, int by, uint8_t* rgba16) {
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // In an image 6 pixels wide, the second block reads columns 4, 5, 5, 5.
      const int sx = std::min(bx * 4 + x, img.width - 1), sy = std::min(by * 4 + y, img.height - 1);
      std::memcpy(rgba16 + (y * 4 + x) * 4, img.at(sx, sy), 4);
    }
  }
}

}  // namespace

RgbaImage SolidImage(int w, int h, uint32_t argb) {
  return QuadrantImage(w, h, argb, argb, argb, argb);
}

RgbaImage QuadrantImage(int w, int h, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
  RgbaImage img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A side of one pixel counts as left or top; without the extra test, w / 2 would be 0 and
      // the only column would be right. An odd side gives its extra pixel to the right or bottom:
      // width 5 splits into 2 and 3.
      const bool right = x >= w / 2 && w > 1, bottom = y >= h / 2 && h > 1;
      const uint32_t c = bottom ? (right ? br : bl) : (right ? tr : tl);
      img.set(x, y, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24));
    }
  }
  return img;
}

// Averages each 2x2 group per channel, alpha like the rest. A side of 1 stays 1 and reads its only
// row or column twice; an odd side above 1 loses its last one, so width 5 becomes 2 from columns 0
// to 3.
RgbaImage HalveImage(const RgbaImage& img) {
  RgbaImage out(std::max(1, img.width / 2), std::max(1, img.height / 2));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int k = 0; k < 4; ++k) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            sum += img.at(std::min(x * 2 + dx, img.width - 1), std::min(y * 2 + dy, img.height - 1))[k];
        // Adding 2 rounds to nearest: a sum of 7 gives 2, not 1.
        out.at(x, y)[k] = uint8_t((sum + 2) / 4);
      }
    }
  }
  return out;
}

// Starts with the image itself and ends at 1x1. The sides shrink independently, so 8x2 is followed
// by 4x1, 2x1 and 1x1.
std::vector<RgbaImage> MipChain(const RgbaImage& img) {
  std::vector<RgbaImage> chain{img};
  while (chain.back().width > 1 || chain.back().height > 1) chain.push_back(HalveImage(chain.back()));
  return chain;
}

std::vector<uint8_t> WritePng(const RgbaImage& img, int channels) {
  std::vector<uint8_t> out, px = Channels(img, channels);
  // The last argument is the row stride; Channels packs rows without padding, so it is just width
  // times channels.
  stbi_write_png_to_func(Append, &out, img.width, img.height, channels, px.data(), img.width * channels);
  return out;
}

// stb run-length encodes TGA by default, so the size depends on the content and not only on the
// dimensions.
std::vector<uint8_t> WriteTga(const RgbaImage& img, int channels) {
  std::vector<uint8_t> out, px = Channels(img, channels);
  stbi_write_tga_to_func(Append, &out, img.width, img.height, channels, px.data());
  return out;
}

std::vector<uint8_t> WriteBmp(const RgbaImage& img, int channels) {
  std::vector<uint8_t> out, px = Channels(img, channels);
  stbi_write_bmp_to_func(Append, &out, img.width, img.height, channels, px.data());
  return out;
}

// Alpha is dropped and the format is lossy, so decoded pixels only come close to the source.
std::vector<uint8_t> WriteJpeg(const RgbaImage& img, int quality) {
  std::vector<uint8_t> out, px = Channels(img, 3);
  stbi_write_jpg_to_func(Append, &out, img.width, img.height, 3, px.data(), quality);
  return out;
}

// Writes 8 bytes, while the DXT3 and DXT5 encoders write 16: 8 of alpha, then the colour part.
void EncodeDxt1Block(const uint8_t* rgba16, uint8_t* out) {
  EncodeColor(rgba16, out, true);
}

void EncodeDxt3Block(const uint8_t* rgba16, uint8_t* out) {
  uint64_t bits = 0;
  // Scales alpha to 4 bits with rounding: 128 gives (1920 + 127) / 255 = 8. The first pixel lands
  // in the lowest four bits.
  for (int i = 0; i < 16; ++i) bits |= uint64_t((rgba16[i * 4 + 3] * 15 + 127) / 255) << (4 * i);
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(bits >> (8 * i));
  EncodeColor(rgba16, out + 8, false);
}

void EncodeDxt5Block(const uint8_t* rgba16, uint8_t* out) {
  uint8_t a0 = 0, a1 = 255;
  // The largest alpha goes first because a0 above a1 selects the mode with six steps between the
  // two.
  for (int i = 0; i < 16; ++i) a0 = std::max(a0, rgba16[i * 4 + 3]), a1 = std::min(a1, rgba16[i * 4 + 3]);
  int pal[8] = {a0, a1};
  // For 255 and 0 the steps run from 218 in entry 2 down to 36 in entry 7.
  for (int j = 1; j <= 6; ++j) pal[j + 1] = ((7 - j) * a0 + j * a1) / 7;
  uint64_t bits = 0;
  // With one alpha in the whole block the indexes stay 0, which reads a0 in either mode.
  if (a0 > a1) {
    for (int i = 0; i < 16; ++i) {
      const int a = rgba16[i * 4 + 3];
      int best = 1 << 30, index = 0;
      for (int j = 0; j < 8; ++j) {
        const int d = std::abs(a - pal[j]);
        if (d < best) best = d, index = j;
      }
      bits |= uint64_t(index) << (3 * i);
    }
  }
  out[0] = a0, out[1] = a1;
  // Sixteen indexes of 3 bits fill 48 bits, hence six bytes.
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
  EncodeColor(rgba16, out + 8, false);
}

// Describes the pixel format by bit masks or by a four-character code. The masks must agree with
// the bytes EncodeDdsLevel writes for the same layout.
DdsHeaderFields DdsFields(DdsLayout layout, uint32_t width, uint32_t height, uint32_t mipCount) {
  DdsHeaderFields f;
  f.width = width, f.height = height, f.mipCount = mipCount;
  // The header flag that says the mip count field is valid.
  if (mipCount > 0) f.flags |= 0x20000;
  auto rgb = [&f](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // 0x40 marks uncompressed RGB; 0x1 is added only if there is an alpha mask.
    f.pfFlags = 0x40 | (a != 0 ? 0x1 : 0);
    f.bitCount = bits, f.rMask = r, f.gMask = g, f.bMask = b, f.aMask = a;
  };
  auto fourCC = [&f](char last) {
    f.pfFlags = 0x4;
    // The code is stored with its first letter in the lowest byte, so the file reads "DXT1" in
    // order.
    f.fourCC = uint32_t('D') | (uint32_t('X') << 8) | (uint32_t('T') << 16) | (uint32_t(uint8_t(last)) << 24);
  };
  switch (layout) {
    case DdsLayout::A8R8G8B8:
      rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
      break;
    case DdsLayout::X8R8G8B8:
      rgb(32, 0xFF0000, 0xFF00, 0xFF, 0);
      break;
    case DdsLayout::R8G8B8:
      rgb(24, 0xFF0000, 0xFF00, 0xFF, 0);
      break;
    case DdsLayout::R5G6B5:
      rgb(16, 0xF800, 0x7E0, 0x1F, 0);
      break;
    case DdsLayout::A1R5G5B5:
      rgb(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
      break;
    case DdsLayout::X1R5G5B5:
      rgb(16, 0x7C00, 0x3E0, 0x1F, 0);
      break;
    case DdsLayout::A4R4G4B4:
      rgb(16, 0xF00, 0xF0, 0xF, 0xF000);
      break;
    case DdsLayout::X4R4G4B4:
      rgb(16, 0xF00, 0xF0, 0xF, 0);
      break;
    case DdsLayout::A8L8:
      // 0x20000 marks luminance, whose mask goes in the red field.
      f.pfFlags = 0x20001, f.bitCount = 16, f.rMask = 0xFF, f.aMask = 0xFF00;
      break;
    case DdsLayout::L8:
      f.pfFlags = 0x20000, f.bitCount = 8, f.rMask = 0xFF;
      break;
    case DdsLayout::A8:
      f.pfFlags = 0x1, f.bitCount = 8, f.aMask = 0xFF;
      break;
    case DdsLayout::DXT1:
      fourCC('1');
      break;
    case DdsLayout::DXT3:
      fourCC('3');
      break;
    case DdsLayout::DXT5:
      fourCC('5');
      break;
  }
  return f;
}

// Four bytes of magic and a 124-byte header; whatever isn't set below stays 0. The fields are
// written unchecked, so a caller may change any of them after DdsFields and find it in the bytes.
std::vector<uint8_t> DdsHeader(const DdsHeaderFields& f) {
  std::vector<uint8_t> h(128, 0);
  std::memcpy(h.data(), "DDS ", 4);
  Put32(h, 4, 124);
  Put32(h, 8, f.flags);
  // Height comes before width in this format.
  Put32(h, 12, f.height);
  Put32(h, 16, f.width);
  Put32(h, 20, f.pitchOrLinearSize);
  Put32(h, 28, f.mipCount);
  // The size of the pixel format structure that starts here.
  Put32(h, 76, 32);
  Put32(h, 80, f.pfFlags);
  Put32(h, 84, f.fourCC);
  Put32(h, 88, f.bitCount);
  Put32(h, 92, f.rMask);
  Put32(h, 96, f.gMask);
  Put32(h, 100, f.bMask);
  Put32(h, 104, f.aMask);
  // The texture bit is set in every case; the mipmap and complex bits need more than one level.
  Put32(h, 108, 0x1000 | (f.mipCount > 1 ? 0x400008 : 0));
  Put32(h, 112, f.caps2);
  return h;
}

std::vector<uint8_t> EncodeDdsLevel(DdsLayout layout, const RgbaImage& img) {
  std::vector<uint8_t> out;
  if (layout == DdsLayout::DXT1 || layout == DdsLayout::DXT3 || layout == DdsLayout::DXT5) {
    const size_t blockBytes = layout == DdsLayout::DXT1 ? 8 : 16;
    // Rounded up, so a level 1 pixel wide still fills a whole block and one 6 wide takes two.
    const int bw = (img.width + 3) / 4, bh = (img.height + 3) / 4;
    out.resize(size_t(bw) * size_t(bh) * blockBytes);
    uint8_t px[64];
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        GatherBlock(img, bx, by, px);
        uint8_t* dst = &out[(size_t(by) * size_t(bw) + size_t(bx)) * blockBytes];
        if (layout == DdsLayout::DXT1)
          EncodeDxt1Block(px, dst);
        else if (layout == DdsLayout::DXT3)
          EncodeDxt3Block(px, dst);
        else
          EncodeDxt5Block(px, dst);
      }
    }
    return out;
  }
  auto word = [&out](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
  // Rows follow each other without padding, so a 3-pixel row in R8G8B8 takes 9 bytes.
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    const uint32_t r = img.rgba[i], g = img.rgba[i + 1], b = img.rgba[i + 2], a = img.rgba[i + 3];
    switch (layout) {
      case DdsLayout::A8R8G8B8:
        // The layout names run from the highest byte of a little-endian word, so blue comes first
        // in the file.
        out.insert(out.end(), {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)});
        break;
      case DdsLayout::X8R8G8B8:
        // The unused bits are written as ones, here and in the other X layouts.
        out.insert(out.end(), {uint8_t(b), uint8_t(g), uint8_t(r), 0xFF});
        break;
      case DdsLayout::R8G8B8:
        out.insert(out.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
        break;
      case DdsLayout::R5G6B5:
        word(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
      case DdsLayout::A1R5G5B5:
        // One bit of alpha remains, set from 128 up.
        word(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        break;
      case DdsLayout::X1R5G5B5:
        word(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        break;
      case DdsLayout::A4R4G4B4:
        word(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
      case DdsLayout::X4R4G4B4:
        word(0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
      case DdsLayout::A8L8:
        // Luminance is the red channel alone, not a weighted grey.
        word((a << 8) | r);
        break;
      case DdsLayout::L8:
        out.push_back(uint8_t(r));
        break;
      case DdsLayout::A8:
        out.push_back(uint8_t(a));
        break;
      default:
        break;
    }
  }
  return out;
}

// Writes the levels in the order given, without checking their sizes; MipChain supplies a fitting
// list. No levels give an empty result. An 8x8 DXT1 chain holds 4 + 1 + 1 + 1 blocks, so the file
// has 128 + 56 = 184 bytes.
std::vector<uint8_t> WriteDds(DdsLayout layout, const std::vector<RgbaImage>& levels) {
  if (levels.empty()) return {};
  // A single level is stored as count 0, which also leaves the mip flag unset in DdsFields.
  const uint32_t mips = levels.size() > 1 ? uint32_t(levels.size()) : 0;
  std::vector<uint8_t> out =
      DdsHeader(DdsFields(layout, uint32_t(levels[0].width), uint32_t(levels[0].height), mips));
  for (const RgbaImage& level : levels) {
    const std::vector<uint8_t> bytes = EncodeDdsLevel(layout, level);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace nerim::test
