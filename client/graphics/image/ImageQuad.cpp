/*
 * Turns float geometry and colours into what Direct3D draws. ClipQuad trims a rectangle and its
 * texture window in place, and DrawRect expands corners into four vertices for DrawQuad, which
 * sets up stream, indices and textures before the draw call.
 */
#include "ImageQuad.h"

#include <climits>
#include <cmath>

#include "StateManager.h"

namespace nerim::image {

namespace {

DWORD Channel(float c) {
  if (!(c > 0.0f)) return 0;  // NaN too
  if (c >= 1.0f) return 255;
  // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  return DWORD(c * 255.0f + 0.5f);
}

}  // namespace

DWORD PackDiffuse(const D3DXCOLOR& color) {
  return Channel(color.a) << 24 | Channel(color.r) << 16 | Channel(color.g) << 8 | Channel(color.b);
}

int TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exact as a float, INT_MAX is not; casting a value this large to int would be
  // undefined.
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return int(value);
}

bool ClipQuad(const RECT& clip, float& x0, float& y0, float& x1, float& y1, float& u0, float& v0, float& u1,
              float& v1) {
  const float left = float(clip.left), top = float(clip.top), right = float(clip.right),
              bottom = float(clip.bottom);
  if (x1 < left || x0 > right || y1 < top || y0 > bottom) return false;
  const float width = x1 - x0, height = y1 - y0;
  const float du = u1 - u0, dv = v1 - v0;
  // The width cannot be zero here, since x0 < left <= x1. For x from 0 to 100, left 25 and u from
  // 0 to 1, u0 becomes 0.25.
  if (x0 < left) {
    u0 += (left - x0) / width * du;
    x0 = left;
  }
  if (x1 > right) {
    u1 -= (x1 - right) / width * du;
    x1 = right;
  }
  if (y0 < top) {
    v0 += (top - y0) / height * dv;
    y0 = top;
  }
  if (y1 > bottom) {
    v1 -= (y1 - bottom) / height * dv;
    y1 = bottom;
  }
  return true;
}

bool DrawRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, DWORD diffuse,
              IDirect3DBaseTexture9* texture) {
  SPDTVertex vertices[4] = {
      {{x0, y0, 0.0f}, diffuse, {u0, v0}},
      {{x1, y0, 0.0f}, diffuse, {u1, v0}},
      {{x0, y1, 0.0f}, diffuse, {u0, v1}},
      {{x1, y1, 0.0f}, diffuse, {u1, v1}},
  };
  return DrawQuad(vertices, texture);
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
