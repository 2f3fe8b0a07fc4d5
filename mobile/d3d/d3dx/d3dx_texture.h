// The D3DX texture loader's inner pieces: the loader behind D3DXCreateTextureFromFileInMemoryEx
// with the texture maker passed in (the device's CreateTexture in the product; tests and the fuzz
// target make device-less textures), and the BGRA rescaler.
#pragma once

#include <cstdint>

#include "d3dx8.h"

// Rescales 32-bit B, G, R, A pixels: rows copied at the same size, point sampling when `point`,
// bilinear when either side grows, a box filter when both shrink.
void ScaleBGRA8(const uint8_t* src, unsigned srcWidth, unsigned srcHeight, unsigned srcPitch, uint8_t* dst,
                unsigned dstWidth, unsigned dstHeight, unsigned dstPitch, bool point);

namespace zd3d {

// Largest DDS or decoded image side the loader accepts: image headers are outside input, and
// their sizes decide how much is allocated.
constexpr unsigned kD3DXMaxImageSide = 16384;
// Most pixels a PNG, JPEG, TGA, BMP or GIF may declare (8192 x 8192): decoding one costs 4 bytes a
// pixel, and the texture's copy as much again. Larger claims are refused before decoding. (A DDS
// file must hold its first level, so its header cannot claim more than its bytes.)
constexpr uint64_t kD3DXMaxImagePixels = uint64_t{8192} * 8192;

// The size a non-DDS image file declares in its header, read by the loader's own readers; false
// when no reader knows the file.
bool D3DXImageSize(const uint8_t* data, UINT size, UINT* width, UINT* height);

// Makes the texture to fill; it must be a zd3d::Texture.
using D3DXTextureMaker = HRESULT (*)(void* context, UINT width, UINT height, UINT levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** out);

// D3DXCreateTextureFromFileInMemoryEx after its argument checks (data non-null, size above 0,
// out non-null and already null).
HRESULT D3DXLoadTextureInMemory(D3DXTextureMaker make, void* context, const uint8_t* data, UINT size,
                                UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, DWORD filter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                IDirect3DTexture8** out);

}  // namespace zd3d
