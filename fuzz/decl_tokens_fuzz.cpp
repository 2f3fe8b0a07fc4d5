// Declaration tokens through CreateVertexShader, GetVertexShaderDeclaration and
// DeleteVertexShader of a device that was never initialised (no GL is touched). The tokens sit in
// a buffer of exactly the input's length, padded to the 256 tokens the parser may read, so a read
// past them is caught; every accepted layout must stay inside its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zd3d_device.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4 * 300) return 0;
  // The parser reads at most 256 tokens; callers end their list, the tail here is end tokens.
  std::vector<DWORD> tokens((size + 3) / 4 + 256, 0xFFFFFFFFu);
  if (size > 0) std::memcpy(tokens.data(), data, size);

  D3DPRESENT_PARAMETERS pp{};
  zd3d::Device* device = new zd3d::Device(nullptr, nullptr, 0, &pp);
  DWORD handles[3] = {};
  for (DWORD& handle : handles) {
    const HRESULT hr = device->CreateVertexShader(tokens.data(), nullptr, &handle, 0);
    if (hr != D3D_OK) {
      Check(hr == D3DERR_INVALIDCALL);
      break;
    }
    Check((handle & 1) == 1 && handle >= 3);
    const zd3d::VShaderDecl* decl = device->decls[handle / 2];
    Check(decl != nullptr);
    Check(decl->tokens.size() >= 1 && decl->tokens.size() <= 256);
    const zd3d::VLayout& layout = decl->layout;
    Check(layout.count >= 0 && layout.count <= zd3d::kMaxVElements);
    for (int i = 0; i < layout.count; ++i) {
      const zd3d::VElement& e = layout.elements[i];
      Check(e.slot <= 11 && e.stream <= 15 && e.components >= 1 && e.components <= 4);
      Check((layout.streamMask >> e.stream) & 1u);
    }

    DWORD bytes = 0;
    Check(device->GetVertexShaderDeclaration(handle, nullptr, &bytes) == D3D_OK);
    Check(bytes == decl->tokens.size() * 4);
    std::vector<DWORD> copy(bytes / 4);
    DWORD small = bytes - 4;
    if (bytes > 4) Check(device->GetVertexShaderDeclaration(handle, copy.data(), &small) == D3DERR_MOREDATA);
    Check(device->GetVertexShaderDeclaration(handle, copy.data(), &bytes) == D3D_OK);
    Check(std::memcmp(copy.data(), tokens.data(), bytes) == 0);
  }
  if (handles[0] != 0) {
    Check(device->DeleteVertexShader(handles[0]) == D3D_OK);
    Check(device->DeleteVertexShader(handles[0]) == D3DERR_INVALIDCALL);
  }
  device->Release();
  return 0;
}
