// The Direct3D 9 entry of the D3DX texture loader: refuses what Direct3D 8 cannot do, loads
// through the bridge on the device's Direct3D 8 device and wraps the texture for the front end.
#include <climits>
#include <cstring>

#include "Nerim9Device.h"
#include "NerimBridge.h"
#include "d3dx9.h"

static_assert(sizeof(nerim::bridge::ImageInfo) == sizeof(D3DXIMAGE_INFO));

HRESULT WINAPI Nerim9_D3DXCreateTextureFromFileInMemoryEx(
    IDirect3DDevice9* device, const void* srcData, UINT srcDataSize, UINT width, UINT height, UINT mipLevels,
    DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
    D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (srcInfo != nullptr) std::memset(srcInfo, 0, sizeof(*srcInfo));
  nerim::bridge::Context* context = device ? nerim::d3d9::DeviceContext(device) : nullptr;
  // The bridge takes a signed size: larger data cannot be an image we load.
  if (context == nullptr || srcDataSize == 0 || srcDataSize > UINT(INT32_MAX) || srcData == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  if ((usage & D3DUSAGE_AUTOGENMIPMAP) != 0 || palette != nullptr) return D3DERR_NOTAVAILABLE;
  if (width == D3DX_DEFAULT_NONPOW2) width = D3DX_DEFAULT;
  if (height == D3DX_DEFAULT_NONPOW2) height = D3DX_DEFAULT;
  if (format == D3DFMT_FROM_FILE) format = D3DFMT_UNKNOWN;
  nerim::bridge::ImageInfo info{};
  nerim::bridge::Resource* resource = nullptr;
  HRESULT hr = nerim::bridge::LoadTexture(context, srcData, int32_t(srcDataSize), width, height, mipLevels,
                                          usage, uint32_t(format), uint32_t(pool), filter, mipFilter,
                                          colorKey, &info, &resource);
  if (FAILED(hr)) return hr;
  hr = nerim::d3d9::WrapTexture(device, resource, texture);
  if (FAILED(hr)) return hr;
  if (srcInfo != nullptr) std::memcpy(srcInfo, &info, sizeof(*srcInfo));
  return D3D_OK;
}
