// Software texture conversion over arbitrary format, size and bytes: every buffer is allocated to
// exactly the size the format rules give, so a read or write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zd3d_format.h"

namespace {

// Table formats, a few outside it, and raw values taken from the input.
const uint32_t kFormats[] = {
    21, 22, 20, 23, 24, 25, 26,          30,          27,          29,          28,
    50, 51, 52, 31, 34, 41, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5,
    80, 70, 73, 75, 77, 79, 71,          0,           1,           0x7fffffff};

// Input bytes first, the rest stays zero.
void Fill(std::vector<uint8_t>& v, const uint8_t* data, size_t size) {
  if (!v.empty() && size > 0) std::memcpy(v.data(), data, v.size() < size ? v.size() : size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > (1u << 16)) return 0;
  const uint8_t pick = data[0];
  const unsigned width = data[1] % 70;
  const unsigned height = data[2] % 70;
  const unsigned srcPad = data[3] % 8;
  const unsigned dstPad = data[4] % 8;
  const bool renderTarget = data[5] & 1;
  const bool s3tc = data[5] & 2;
  data += 6;
  size -= 6;
  uint32_t value = kFormats[pick % (sizeof(kFormats) / sizeof(kFormats[0]))];
  if (pick >= 224 && size >= 4) {
    std::memcpy(&value, data, 4);
    value &= 0x7fffffff;  // the range of D3DFORMAT
    data += 4;
    size -= 4;
  }
  const D3DFORMAT format = static_cast<D3DFORMAT>(value);
  const zd3d::FormatInfo* info = zd3d::GetFormatInfo(format);

  zd3d::GLUploadFmt up;
  const bool uploadable = zd3d::GetGLUploadFmt(format, renderTarget, &up, s3tc);
  if (uploadable && !up.compressed && up.bytesPerPixel == 0) __builtin_trap();

  const uint32_t pitch = zd3d::SurfacePitch(format, width);
  const uint32_t levelSize = zd3d::SurfaceSize(format, width, height);
  const unsigned rows = info != nullptr && info->blockBytes != 0 ? (height + 3) / 4 : height;
  if (levelSize != uint64_t{pitch} * rows) __builtin_trap();

  // The level, padded rows: input bytes, then zeros.
  const uint32_t srcPitch = pitch + srcPad;
  std::vector<uint8_t> src(size_t{srcPitch} * rows);
  Fill(src, data, size);

  const uint32_t dstPitch = width * 4 + dstPad;
  std::vector<uint8_t> bgra(size_t{dstPitch} * height);
  zd3d::DecodeToBGRA8(format, src.data(), srcPitch, width, height, bgra.data(), dstPitch);

  // Back into the format, at its own pitch.
  std::vector<uint8_t> encoded(levelSize);
  const bool encodable =
      zd3d::EncodeFromBGRA8(format, bgra.data(), dstPitch, width, height, encoded.data(), pitch);
  if (encodable && (info == nullptr || info->blockBytes != 0)) __builtin_trap();

  if (info != nullptr && info->blockBytes != 0) {
    // Whole levels, tightly packed, from a level of exactly SurfaceSize bytes.
    std::vector<uint8_t> level(levelSize);
    Fill(level, data, size);
    for (int kind : {4, 5, 6}) {
      std::vector<uint8_t> out(size_t{width} * height * (kind == 4 ? 4 : 2));
      zd3d::DecodeDXTLevel(format, level.data(), width, height, out.data(), kind);
    }
    if (value == D3DFMT_DXT1) (void)zd3d::DXT1HasTransparency(level.data(), width, height);
    std::vector<uint8_t> block(info->blockBytes);
    Fill(block, data, size);
    uint8_t pixels[64];
    zd3d::DecodeDXTBlock(format, block.data(), pixels);
    zd3d::DecodeColorBlock(block.data() + info->blockBytes - 8, pixels, value == D3DFMT_DXT1);
  }

  // Upload rows for the conversions GL needs.
  if (uploadable && up.convert >= 1 && up.convert <= 3 && height > 0) {
    std::vector<uint8_t> row(size_t{width} * up.bytesPerPixel);
    for (unsigned y = 0; y < height; ++y) {
      if (!zd3d::ConvertUploadRow(up.convert, src.data() + size_t{y} * srcPitch, width, row.data())) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
