// The DDS and image loading path of D3DXCreateTextureFromFileInMemoryEx: parsing, conversion,
// colour keys and scaling into textures made without a device (no GL is involved until a
// texture is drawn). The first input byte picks the request, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "d3dx_texture.h"
#include "zd3d_texture.h"

namespace {

const D3DFORMAT kFormats[] = {D3DFMT_UNKNOWN,  D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                              D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_DXT5};

HRESULT Make(void*, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
             IDirect3DTexture8** out) {
  *out = new zd3d::Texture(nullptr, w, h, levels, usage, format, pool);
  return D3D_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t pick = data[0];
  const uint8_t* file = data + 1;
  const UINT fileSize = UINT(size - 1);
  // Compressed images may claim sizes far beyond their bytes, up to the loader's pixel bound; keep
  // each run small. The size comes from the loader's own header readers, so the readers it leaves
  // out are left out here too.
  if (fileSize < 4 || std::memcmp(file, "DDS ", 4) != 0) {
    UINT w = 0, h = 0;
    if (zd3d::D3DXImageSize(file, fileSize, &w, &h) && uint64_t(w) * h > (1u << 20)) return 0;
  }
  const D3DFORMAT format = kFormats[pick & 7];
  const D3DCOLOR key = (pick & 8) ? 0xFF000000u | (uint32_t(file[0]) << 8) : 0;
  const DWORD filter = (pick & 16) ? D3DX_FILTER_POINT : D3DX_FILTER_LINEAR;
  const UINT mips = (pick & 32) ? 1 : D3DX_DEFAULT;
  const UINT width = (pick & 64) ? 7 : D3DX_DEFAULT, height = (pick & 128) ? 5 : D3DX_DEFAULT;
  D3DXIMAGE_INFO info;
  IDirect3DTexture8* texture = nullptr;
  const HRESULT hr = zd3d::D3DXLoadTextureInMemory(Make, nullptr, file, fileSize, width, height, mips, 0,
                                                   format, D3DPOOL_MANAGED, filter, key, &info, &texture);
  if (SUCCEEDED(hr)) {
    auto* t = static_cast<zd3d::Texture*>(texture);
    if (t->levels[0].data == nullptr && info.ImageFileFormat != D3DXIFF_DDS) __builtin_trap();
    texture->Release();
  } else if (texture != nullptr) {
    __builtin_trap();
  }
  return 0;
}
