/*
 * Keeps a colour texture, its surface and a depth surface, and swaps them in for the device's own
 * targets. Create checks the size and builds all three; after a device loss CreateTextures builds
 * them again from the stored values. Drawing into the texture goes between SetRenderTarget and
 * ResetRenderTarget, which belong in pairs, since the first holds references to the device's
 * targets until the second gives them back. Render then draws the result as a quad on whatever
 * target is bound.
 */
#include "GraphicRenderTargetTexture.h"

#include "NerimTrace.h"
#include "StateManager.h"

namespace graphic_render_target_texture {

// Without caps from a device, the size every device of ours draws into.
constexpr unsigned kFallbackMaxSize = 4096;

// A size the device can make: a window's size comes from the scripts, and a texture the device
// cannot hold must be refused here rather than asked of it.
bool FitsDevice(unsigned width, unsigned height, const D3DCAPS9& caps) {
  const unsigned maxWidth = caps.MaxTextureWidth ? caps.MaxTextureWidth : kFallbackMaxSize;
  const unsigned maxHeight = caps.MaxTextureHeight ? caps.MaxTextureHeight : kFallbackMaxSize;
  return width > 0 && height > 0 && width <= maxWidth && height <= maxHeight;
}

template <typename T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  // Nulling the pointer makes a repeated release harmless and lets the null tests elsewhere tell
  // what is held.
  object = nullptr;
}

}  // namespace graphic_render_target_texture

CGraphicRenderTargetTexture::~CGraphicRenderTargetTexture() {
  ReleaseTextures();
}

bool CGraphicRenderTargetTexture::Create(int width, int height, D3DFORMAT colourFormat,
                                         D3DFORMAT depthFormat) {
  ReleaseTextures();
  CGraphicTexture::Destroy();
  // Negative sizes become 0 here, as a plain cast would turn -1 into 4294967295; FitsDevice then
  // refuses the 0.
  m_width = width > 0 ? unsigned(width) : 0;
  m_height = height > 0 ? unsigned(height) : 0;
  m_colourFormat = colourFormat;
  m_depthFormat = depthFormat;
  if (!ms_lpd3dDevice || !graphic_render_target_texture::FitsDevice(m_width, m_height, ms_d3dCaps)) {
    TraceError("RenderTarget texture failed");
    return false;
  }
  if (FAILED(ms_lpd3dDevice->CreateTexture(m_width, m_height, 1, D3DUSAGE_RENDERTARGET, m_colourFormat,
                                           D3DPOOL_DEFAULT, &m_lpd3dRenderTexture, nullptr))) {
    TraceError("RenderTarget texture failed");
    return false;
  }
  if (FAILED(m_lpd3dRenderTexture->GetSurfaceLevel(0, &m_lpd3dRenderSurface))) return false;
  if (FAILED(ms_lpd3dDevice->CreateDepthStencilSurface(m_width, m_height, m_depthFormat, D3DMULTISAMPLE_NONE,
                                                       0, FALSE, &m_lpd3dDepthSurface, nullptr)))
    return false;
  m_bEmpty = false;
  return true;
}

void CGraphicRenderTargetTexture::CreateTextures() {
  // Checked before anything is released, so a call without a device or a usable size changes
  // nothing.
  if (!ms_lpd3dDevice || !graphic_render_target_texture::FitsDevice(m_width, m_height, ms_d3dCaps)) return;
  ReleaseTextures();
  if (FAILED(ms_lpd3dDevice->CreateTexture(m_width, m_height, 1, D3DUSAGE_RENDERTARGET, m_colourFormat,
                                           D3DPOOL_DEFAULT, &m_lpd3dRenderTexture, nullptr))) {
    TraceError("RenderTarget texture failed");
    return;
  }
  if (FAILED(m_lpd3dRenderTexture->GetSurfaceLevel(0, &m_lpd3dRenderSurface))) return;
  ms_lpd3dDevice->CreateDepthStencilSurface(m_width, m_height, m_depthFormat, D3DMULTISAMPLE_NONE, 0, FALSE,
                                            &m_lpd3dDepthSurface, nullptr);
}

void CGraphicRenderTargetTexture::ReleaseTextures() {
  using graphic_render_target_texture::ReleaseObject;
  // The saved targets go as well: Direct3D 9 refuses to reset a device while default-pool surfaces
  // are still referenced.
  ReleaseObject(m_lpd3dSavedColour);
  ReleaseObject(m_lpd3dSavedDepth);
  ReleaseObject(m_lpd3dDepthSurface);
  ReleaseObject(m_lpd3dRenderSurface);
  ReleaseObject(m_lpd3dRenderTexture);
}

void CGraphicRenderTargetTexture::SetRenderTarget() {
  using graphic_render_target_texture::ReleaseObject;
  if (!ms_lpd3dDevice) return;
  // A second bind without a reset keeps the first saved targets, not this texture's own.
  if (!m_lpd3dSavedColour) ms_lpd3dDevice->GetRenderTarget(0, &m_lpd3dSavedColour);
  // The getter adds a reference, held until ResetRenderTarget releases it; the pointer stays null
  // when the device has no depth surface.
  if (!m_lpd3dSavedDepth) ms_lpd3dDevice->GetDepthStencilSurface(&m_lpd3dSavedDepth);
  if (m_lpd3dRenderSurface) ms_lpd3dDevice->SetRenderTarget(0, m_lpd3dRenderSurface);
  ms_lpd3dDevice->SetDepthStencilSurface(m_lpd3dDepthSurface);
}

void CGraphicRenderTargetTexture::ResetRenderTarget() {
  using graphic_render_target_texture::ReleaseObject;
  if (!ms_lpd3dDevice) return;
  if (m_lpd3dSavedColour) ms_lpd3dDevice->SetRenderTarget(0, m_lpd3dSavedColour);
  // Done even for a null pointer: that unbinds this texture's depth surface when the device had
  // none before.
  ms_lpd3dDevice->SetDepthStencilSurface(m_lpd3dSavedDepth);
  ReleaseObject(m_lpd3dSavedColour);
  ReleaseObject(m_lpd3dSavedDepth);
}

void CGraphicRenderTargetTexture::Clear() {
  if (!ms_lpd3dDevice) return;
  ms_lpd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
}

void CGraphicRenderTargetTexture::ClearOwn() {
  if (!ms_lpd3dDevice || !m_lpd3dRenderSurface) return;
  // Binding a colour target sets the viewport to the whole target, which happens on the way in and
  // on the way out, so the caller's viewport is put back last.
  D3DVIEWPORT9 viewport{};
  const bool keptViewport = SUCCEEDED(ms_lpd3dDevice->GetViewport(&viewport));
  SetRenderTarget();
  Clear();
  ResetRenderTarget();
  if (keptViewport) ms_lpd3dDevice->SetViewport(&viewport);
}

void CGraphicRenderTargetTexture::Render() const {
  const RECT& r = m_renderingRect;
  const RECT& box = m_renderingBox;
  const float width = float(r.right - r.left);
  const float height = float(r.bottom - r.top);
  // An empty or turned-over rectangle has no texture coordinates to give.
  if (!(width > 0.0f) || !(height > 0.0f) || !m_lpd3dRenderTexture) return;

  CStateManager& state = CStateManager::Instance();
  // Source factor one and destination factor zero make the picture replace what is underneath, its
  // alpha playing no part in the blend.
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);

  // Half a pixel is taken off because Direct3D 9 puts pixel centres on whole coordinates. With a
  // rectangle from 100 to 300 and box insets of 20 left and 10 right, the quad runs from 119.5 to
  // 289.5 and u from 20 / 200 = 0.1 to 190 / 200 = 0.95, so the picture is cropped, not squeezed.
  const float left = float(r.left) - 0.5f + float(box.left);
  const float right = float(r.right) - 0.5f - float(box.right);
  const float top = float(r.top) - 0.5f + float(box.top);
  const float bottom = float(r.bottom) - 0.5f - float(box.bottom);
  const float u0 = float(box.left) / width;
  const float u1 = (width - float(box.right)) / width;
  const float v0 = float(box.top) / height;
  const float v1 = (height - float(box.bottom)) / height;
  const DWORD white = 0xFFFFFFFF;
  SPDTVertex vertices[4] = {
      {D3DXVECTOR3(left, top, 0.0f), white, D3DXVECTOR2(u0, v0)},
      {D3DXVECTOR3(right, top, 0.0f), white, D3DXVECTOR2(u1, v0)},
      {D3DXVECTOR3(left, bottom, 0.0f), white, D3DXVECTOR2(u0, v1)},
      {D3DXVECTOR3(right, bottom, 0.0f), white, D3DXVECTOR2(u1, v1)},
  };
  if (SetPDTStream(vertices, 4)) {
    SetDefaultIndexBuffer(DEFAULT_IB_FILL_RECT);
    state.SetTexture(0, m_lpd3dRenderTexture);
    state.SetTexture(1, nullptr);
    state.SetFVF(PDT_FVF);
    state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
  }

  // Outside the test above, so the three saved states are restored even when the vertices could
  // not be set.
  state.RestoreRenderState(D3DRS_SRCBLEND);
  state.RestoreRenderState(D3DRS_DESTBLEND);
  state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
}
