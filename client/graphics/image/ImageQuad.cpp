#include "ImageQuad.h"

#include <climits>
#include <cmath>

#include "StateManager.h"

namespace nerim::image {

namespace {

DWORD Channel(float c) {
  if (!(c > 0.0f)) return 0;  // NaN too
  if (c >= 1.0f) return 255;
  return DWORD(c * 255.0f + 0.5f);
}

}  // namespace

DWORD PackDiffuse(const D3DXCOLOR& color) {
  return Channel(color.a) << 24 | Channel(color.r) << 16 | Channel(color.g) << 8 | Channel(color.b);
}

int TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return int(value);
}

bool DrawQuad(SPDTVertex (&vertices)[4], IDirect3DBaseTexture9* texture) {
  if (!CGraphicBase::SetPDTStream(vertices, 4)) return false;
  CGraphicBase::SetDefaultIndexBuffer(CGraphicBase::DEFAULT_IB_FILL_RECT);
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(0, texture);
  state.SetTexture(1, nullptr);
  state.SetFVF(CGraphicBase::PDT_FVF);
  state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
  return true;
}

}  // namespace nerim::image
