// D3DX texture loading for Direct3D 9 devices of the emulation: image files in memory (DDS, PNG,
// JPEG, TGA, BMP) become IDirect3DTexture9 objects, loaded by the Direct3D 8 loader through the
// bridge.
#pragma once

#include "d3d9.h"
#include "d3dxcommon.h"

#ifndef D3DFMT_FROM_FILE
#define D3DFMT_FROM_FILE (static_cast<D3DFORMAT>(0xFFFFFFFDu))
#endif

HRESULT WINAPI Nerim9_D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* srcData,
                                                          UINT srcDataSize, UINT width, UINT height,
                                                          UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                          D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                          D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                                          PALETTEENTRY* palette, IDirect3DTexture9** texture);

// The published name, for code written against D3DX 9.
inline HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(
    IDirect3DDevice9* device, const void* srcData, UINT srcDataSize, UINT width, UINT height, UINT mipLevels,
    DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
    D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  return Nerim9_D3DXCreateTextureFromFileInMemoryEx(device, srcData, srcDataSize, width, height, mipLevels,
                                                    usage, format, pool, filter, mipFilter, colorKey, srcInfo,
                                                    palette, texture);
}
