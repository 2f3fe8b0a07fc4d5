// The frame drawn straight on zd3d::g_device: the direct side of d3d9_front_bench and the device
// side of d3d_draw_bench.
#include <GLES3/gl3.h>

#include "d3d8.h"
#include "d3d9_front_bench.h"
#include "zd3d_device.h"

namespace nerim::bench {
namespace {
// Null means not created: DirectOpen fills the slots and DirectClose empties them.
IDirect3DTexture8* g_textures[4] = {};
}

// Needs zd3d::g_device to exist already. A failure partway leaves the earlier textures in
// g_textures, for DirectClose to release.
bool DirectOpen() {
  zd3d::Device* d = zd3d::g_device;
  if (!d) return false;
  for (int i = 0; i < 4; ++i) {
    if (d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &g_textures[i]) != D3D_OK)
      return false;
    D3DLOCKED_RECT locked{};
    g_textures[i]->LockRect(0, &locked, nullptr, 0);
    // Rows are stepped by Pitch in bytes, since a locked row may be longer than its 8 texels.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
            Texel(i, x, y);
    g_textures[i]->UnlockRect(0);
  }
  return true;
}

void DirectFrame(const FrameData& frame, bool steady) {
  zd3d::Device* d = zd3d::g_device;
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Direct3D 8 takes the vertex format code through SetVertexShader, the counterpart of SetFVF in
  // FrontFrame.
  d->SetVertexShader(kFvf);
  if (steady) {
    d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(frame.worlds[0].data()));
    d->SetTexture(0, g_textures[0]);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }
  for (int i = 0; i < kDraws; ++i) {
    if (!steady) {
      d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(frame.worlds[i % 16].data()));
      if (i % 4 == 0) d->SetTexture(0, g_textures[(i / 4) % 4]);
      // The pattern repeats every 32 draws: blending is off at 0 and 16, ONE/ONE at 8,
      // SRCALPHA/INVSRCALPHA at 24.
      if (i % 8 == 0) {
        const bool blend = (i / 8) % 2 == 1;
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        d->SetRenderState(D3DRS_SRCBLEND, (i / 16) % 2 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, (i / 16) % 2 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
      }
    }
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, frame.quads[i % 16].data(), sizeof(Vertex));
  }
  d->SetTexture(0, nullptr);
  // Waits for the GL work, so that it counts in this frame's time.
  glFinish();
}

// Clearing each slot makes a second call harmless.
void DirectClose() {
  for (IDirect3DTexture8*& t : g_textures) {
    if (t) t->Release();
    t = nullptr;
  }
}

}  // namespace nerim::bench
