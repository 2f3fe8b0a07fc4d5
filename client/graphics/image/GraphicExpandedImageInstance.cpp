/*
 * Draws an image as a quad that can be turned, cropped, grown, mirrored or blended specially. The
 * setters only store state; the base class's Render checks for an empty image and then calls
 * OnRender, which works out corners and texture coordinates, sets the cull and blend states,
 * draws, and puts the states back. Instances taken with New go back through Delete, which resets
 * them first.
 */
#include "GraphicExpandedImageInstance.h"

#include <cmath>

#include "ImageQuad.h"
#include "StateManager.h"
#include "Utils.h"

using nerim::image::TruncToInt;

CDynamicPool<CGraphicExpandedImageInstance> CGraphicExpandedImageInstance::ms_kPool;

DWORD CGraphicExpandedImageInstance::Type() {
  static const DWORD kType =
      GetCRC32("CGraphicExpandedImageInstance", sizeof("CGraphicExpandedImageInstance") - 1);
  return kType;
}

void CGraphicExpandedImageInstance::DestroySystem() {
  ms_kPool.Destroy();
}

CGraphicExpandedImageInstance* CGraphicExpandedImageInstance::New() {
  return ms_kPool.Alloc();
}

void CGraphicExpandedImageInstance::Delete(CGraphicExpandedImageInstance* instance) {
  if (!instance) return;
  // Drops the image reference before the instance goes back to the pool, so an idle instance does
  // not keep an image loaded.
  instance->Destroy();
  ms_kPool.Free(instance);
}

// Not virtual: a call through a base class pointer resets only the base fields and leaves origin,
// rotation, rectangles and mode as they were.
void CGraphicExpandedImageInstance::Destroy() {
  CGraphicImageInstance::Destroy();
  m_v2Origin = D3DXVECTOR2(0.0f, 0.0f);
  m_fRotation = 0.0f;
  m_RenderingRect = {0, 0, 0, 0};
  m_renderBox = {0, 0, 0, 0};
  m_iRenderingMode = RENDERING_MODE_NORMAL;
}

void CGraphicExpandedImageInstance::SetOrigin(float x, float y) {
  m_v2Origin = D3DXVECTOR2(x, y);
}

void CGraphicExpandedImageInstance::SetRotation(float degrees) {
  m_fRotation = degrees;
}

// Positive values push the left and top sides outward but so do positive right and bottom values,
// as each is a growth of its own side: -0.25 on the left of a 64-pixel image stores -16 and crops
// 16 pixels. The result is kept in pixels, so a later image of another size does not rescale it.
void CGraphicExpandedImageInstance::SetRenderingRect(float left, float top, float right, float bottom) {
  if (IsEmpty()) return;
  const float width = float(m_roImage->GetWidth()), height = float(m_roImage->GetHeight());
  m_RenderingRect = {TruncToInt(left * width), TruncToInt(top * height), TruncToInt(right * width),
                     TruncToInt(bottom * height)};
}

void CGraphicExpandedImageInstance::iSetRenderingRect(int left, int top, int right, int bottom) {
  if (IsEmpty()) return;
  m_RenderingRect = {left, top, right, bottom};
}

// A value outside the three blending modes draws like the normal mode.
void CGraphicExpandedImageInstance::SetRenderingMode(int mode) {
  m_iRenderingMode = mode;
}

void CGraphicExpandedImageInstance::SetRenderBox(const RECT& box) {
  m_renderBox = box;
}

int CGraphicExpandedImageInstance::GetScaledWidth() {
  if (IsEmpty()) return 0;
  // Adding a half before truncating rounds a positive size: 15 pixels at scale 1.5 give 22.5, then
  // 23.
  return TruncToInt(float(m_roImage->GetWidth()) * m_v2Scale.x + 0.5f);
}

int CGraphicExpandedImageInstance::GetScaledHeight() {
  if (IsEmpty()) return 0;
  return TruncToInt(float(m_roImage->GetHeight()) * m_v2Scale.y + 0.5f);
}

bool CGraphicExpandedImageInstance::IsMouseOverIn(int x, int y) {
  if (IsEmpty()) return false;
  const float fx = float(x), fy = float(y);
  // Both edges count: a width of 10 at x = 5 accepts 5 through 15. The rendering rectangle and
  // render box play no part.
  return m_v2Position.x <= fx && fx <= m_v2Position.x + float(GetScaledWidth()) && m_v2Position.y <= fy &&
         fy <= m_v2Position.y + float(GetScaledHeight());
}

// Runs on each SetImagePointer, so an origin of one's own must be set after a non-empty image, or
// it is replaced by the centre.
void CGraphicExpandedImageInstance::OnSetImagePointer() {
  if (IsEmpty()) return;
  m_v2Origin = D3DXVECTOR2(float(m_roImage->GetWidth()) * 0.5f, float(m_roImage->GetHeight()) * 0.5f);
}

bool CGraphicExpandedImageInstance::OnIsType(DWORD type) {
  return type == Type() || CGraphicImageInstance::OnIsType(type);
}

void CGraphicExpandedImageInstance::OnRender(const RECT* clip) {
  CGraphicImage* image = m_roImage.GetPointer();
  if (!image) return;
  const CGraphicTexture& texture = image->GetTextureReference();
  IDirect3DTexture9* d3dTexture = texture.GetD3DTexture();
  const float W = float(texture.GetWidth()), H = float(texture.GetHeight());
  // The sizes are divisors below, so a texture without extent ends the draw here.
  if (!d3dTexture || W <= 0.0f || H <= 0.0f) return;

  const float px = m_v2Position.x, py = m_v2Position.y;
  const float sx = m_v2Scale.x, sy = m_v2Scale.y;
  const float w = float(image->GetWidth()), h = float(image->GetHeight());
  const RECT& q = image->GetRectReference();
  const float hp = g_fNerimHalfPixel;
  const LONG L = m_RenderingRect.left, T = m_RenderingRect.top;
  const LONG R = m_RenderingRect.right, B = m_RenderingRect.bottom;
  const LONG bl = m_renderBox.left, bt = m_renderBox.top, br = m_renderBox.right, bb = m_renderBox.bottom;

  // Positions of the corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  D3DXVECTOR2 corner[4];
  float u0, u1, v0, v1;

  // The clip rectangle applies only to an unturned quad, and this branch leaves out the rendering
  // rectangle and render box. The other branch uses those two and ignores the clip.
  if (clip && m_fRotation == 0.0f) {
    float left = px - hp, top = py - hp;
    float right = left + sx * w, bottom = top + sy * h;
    u0 = float(q.left) / W, u1 = float(q.right) / W;
    v0 = float(q.top) / H, v1 = float(q.bottom) / H;
    // Leaving here is harmless to the device state, as no render state has been changed yet.
    if (!nerim::image::ClipQuad(*clip, left, top, right, bottom, u0, v0, u1, v1)) return;
    corner[0] = {left, top};
    corner[1] = {right, top};
    corner[2] = {left, bottom};
    corner[3] = {right, bottom};
  } else {
    // Sums in integers (as wide as needed), then divided as floats.
    u0 = float(int64_t(q.left) + bl - L) / W;
    // Corners and texture window move together: with q.left 0, L = -16, bl = 0 and W = 64, u0
    // becomes 0.25 and the unturned left edge moves 16 pixels right. These pixels are not
    // multiplied by the scale.
    u1 = float(int64_t(q.right) + R - br) / W;
    v0 = float(int64_t(q.top) + bt - T) / H;
    v1 = float(int64_t(q.bottom) + B - bb) / H;
    if (m_fRotation == 0.0f) {
      const float left = px - hp - float(L) + float(bl);
      const float right = px - hp + sx * w + float(R) - float(br);
      const float top = py - hp - float(T) + float(bt);
      const float bottom = py - hp + sy * h + float(B) - float(bb);
      corner[0] = {left, top};
      corner[1] = {right, top};
      corner[2] = {left, bottom};
      corner[3] = {right, bottom};
    } else {
      // The quad is built around position plus origin, and the origin is unscaled. A 40-pixel-wide
      // image at x = 100 with scale 2 and the default origin has its centre at 120 and spans 80 to
      // 160 before turning, where the unturned branch spans 100 to 180.
      const D3DXVECTOR2 centre(px - hp + m_v2Origin.x, py - hp + m_v2Origin.y);
      const float hw = sx * w * 0.5f, hh = sy * h * 0.5f;
      // Degrees to radians. With y pointing down, a positive angle turns clockwise: at 90 degrees
      // the offset (10, 0) becomes (0, 10).
      const float angle = m_fRotation * 0.017453292f;
      const float c = std::cos(angle), s = std::sin(angle);
      const D3DXVECTOR2 offsets[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
      for (int i = 0; i < 4; ++i) {
        const float dx = offsets[i].x, dy = offsets[i].y;
        corner[i] = {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
      }
    }
  }

  const DWORD diffuse = nerim::image::PackDiffuse(m_DiffuseColor);
  SPDTVertex vertices[4] = {
      {{corner[0].x, corner[0].y, 0.0f}, diffuse, {u0, v0}},
      {{corner[1].x, corner[1].y, 0.0f}, diffuse, {u1, v0}},
      {{corner[2].x, corner[2].y, 0.0f}, diffuse, {u0, v1}},
      {{corner[3].x, corner[3].y, 0.0f}, diffuse, {u1, v1}},
  };

  // Only one negative scale reverses the winding; two cancel out, so (-1, -1) keeps the usual
  // culling.
  CStateManager& state = CStateManager::Instance();
  // A mirrored quad turns its back to the camera: cull the other side for this draw.
  if ((sx > 0.0f && sy < 0.0f) || (sx < 0.0f && sy > 0.0f)) state.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);

  const bool blend = m_iRenderingMode == RENDERING_MODE_SCREEN ||
                     m_iRenderingMode == RENDERING_MODE_COLOR_DODGE ||
                     m_iRenderingMode == RENDERING_MODE_MODULATE;
  // The result is destination times source: white leaves the screen unchanged and black turns it
  // black.
  if (m_iRenderingMode == RENDERING_MODE_MODULATE) {
    state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  } else if (blend) {
    // The result is source x (1 - destination) + destination, so 0.5 over 0.5 gives 0.75. Screen
    // and colour dodge share these factors.
    state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTCOLOR);
    state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  }

  nerim::image::DrawQuad(vertices, d3dTexture);

  // Matches the saves above, which happen only for the three blending modes.
  if (blend) {
    state.RestoreRenderState(D3DRS_SRCBLEND);
    state.RestoreRenderState(D3DRS_DESTBLEND);
  }
  // Set outright rather than restored, so clockwise culling is in force after each completed draw,
  // whatever the caller had.
  state.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
