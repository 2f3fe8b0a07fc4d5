// What the D3DX image loader accepts of an image file, for other loaders that decode with the same
// stb_image: its size limits and its checks of a file before decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zd3d {

// Largest DDS or decoded image side the loader accepts: image headers are outside input, and
// their sizes decide how much is allocated.
constexpr unsigned kD3DXMaxImageSide = 16384;
// Most pixels a PNG, JPEG, TGA, BMP or GIF may declare (8192 x 8192): decoding one costs 4 bytes a
// pixel, and the texture's copy as much again. Larger claims are refused before decoding. (A DDS
// file must hold its first level, so its header cannot claim more than its bytes.)
constexpr uint64_t kD3DXMaxImagePixels = uint64_t{8192} * 8192;

// The size a non-DDS image file declares in its header, read by the loader's own readers; false
// when no reader knows the file, or when the file is one the stb_image we build with would
// mishandle (see D3DXJpegHuffmanTablesFit; PNG chunks past the end of the file).
bool D3DXImageSize(const uint8_t* data, unsigned size, unsigned* width, unsigned* height);

// The stb_image we build with writes past a JPEG Huffman table whose code counts add up to more
// than 256: false when a table it would read lists that many. Anything that is no JPEG fits.
bool D3DXJpegHuffmanTablesFit(const uint8_t* data, size_t size);

// A PNG, JPEG, TGA, BMP or GIF file decoded to 8-bit R, G, B, A pixels by the loader's decoder,
// after its checks and within kD3DXMaxImagePixels; `channels` is what the file holds (1 to 4).
struct D3DXImagePixels {
  struct Free {
    void operator()(uint8_t* pixels) const;
  };
  std::unique_ptr<uint8_t, Free> rgba;
  unsigned width = 0;
  unsigned height = 0;
  int channels = 0;
};
// False, with nothing decoded, for a file the loader refuses or cannot decode.
bool D3DXDecodeImage(const uint8_t* data, unsigned size, D3DXImagePixels* out);

}  // namespace zd3d
