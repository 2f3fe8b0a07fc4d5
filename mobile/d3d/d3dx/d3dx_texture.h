// The D3DX texture loader's inner pieces: the loader behind D3DXCreateTextureFromFileInMemoryEx
// with the texture maker passed in (the device's CreateTexture in the product; tests and the fuzz
// target make device-less textures), and the BGRA rescaler.
#pragma once

#include <cstdint>

#include "d3dx8.h"
#include "d3dx_image.h"

// Rescales 32-bit B, G, R, A pixels: rows copied at the same size, point sampling when `point`,
// bilinear when either side grows, a box filter when both shrink.
void ScaleBGRA8(const uint8_t* src, unsigned srcWidth, unsigned srcHeight, unsigned srcPitch, uint8_t* dst,
                unsigned dstWidth, unsigned dstHeight, unsigned dstPitch, bool point);

namespace zd3d {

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
