/*
 * Draws one image resource as a scaled, coloured quad. Setters store position, scale, colour and a
 * counted image reference; Render skips empty images and hands over to the virtual OnRender, which
 * derived classes replace. Instances from New share one static pool and return to it through
 * Delete. The globals defined here are shared drawing state, of which only the half-pixel offset
 * is read in this code.
 */
#include "GraphicImageInstance.h"

#include <cassert>

#include "ImageQuad.h"
#include "Utils.h"

float g_fNerimHalfPixel = 0.0f;
float g_fNerimUIX = 0.0f;
float g_fNerimUIY = 0.0f;
float g_fNerimUIS = 1.0f;

CDynamicPool<CGraphicImageInstance> CGraphicImageInstance::ms_kPool;

DWORD CGraphicImageInstance::Type() {
  static const DWORD kType = GetCRC32("CGraphicImageInstance", sizeof("CGraphicImageInstance") - 1);
  return kType;
}

void CGraphicImageInstance::CreateSystem(uint32_t count) {
  ms_kPool.Create(count);
}

void CGraphicImageInstance::DestroySystem() {
  ms_kPool.Destroy();
}

CGraphicImageInstance* CGraphicImageInstance::New() {
  return ms_kPool.Alloc();
}

void CGraphicImageInstance::Delete(CGraphicImageInstance* instance) {
  if (!instance) return;
  // The reset releases the image and restores the defaults before the pool takes the instance
  // back.
  instance->Destroy();
  ms_kPool.Free(instance);
}

CGraphicImageInstance::CGraphicImageInstance() = default;

CGraphicImageInstance::~CGraphicImageInstance() {
  m_roImage.Clear();
}

void CGraphicImageInstance::Destroy() {
  m_roImage.Clear();
  m_DiffuseColor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
  m_v2Position = D3DXVECTOR2(0.0f, 0.0f);
  m_v2Scale = D3DXVECTOR2(1.0f, 1.0f);
}

void CGraphicImageInstance::SetDiffuseColor(float r, float g, float b, float a) {
  m_DiffuseColor = D3DXCOLOR(r, g, b, a);
}

void CGraphicImageInstance::SetPosition(float x, float y) {
  m_v2Position = D3DXVECTOR2(x, y);
}

void CGraphicImageInstance::SetScale(float x, float y) {
  m_v2Scale = D3DXVECTOR2(x, y);
}

void CGraphicImageInstance::SetImagePointer(CGraphicImage* image) {
  m_roImage.SetPointer(image);
  // The hook runs after the new image is in place, so an override can read its size. It also runs
  // when the image is null.
  OnSetImagePointer();
}

CGraphicTexture* CGraphicImageInstance::GetTexturePointer() const {
  CGraphicImage* image = m_roImage.GetPointer();
  return image ? image->GetTexturePointer() : nullptr;
}

const CGraphicTexture& CGraphicImageInstance::GetTextureReference() const {
  // A reference cannot stand for "no image", so the caller must have set one; GetTexturePointer
  // returns null instead.
  assert(m_roImage.GetPointer());
  return m_roImage->GetTextureReference();
}

int CGraphicImageInstance::GetWidth() const {
  return IsEmpty() ? 0 : m_roImage->GetWidth();
}

int CGraphicImageInstance::GetHeight() const {
  return IsEmpty() ? 0 : m_roImage->GetHeight();
}

bool CGraphicImageInstance::IsEmpty() const {
  CGraphicImage* image = m_roImage.GetPointer();
  return !image || image->IsEmpty();
}

// OnRender uses the image pointer without a check of its own and relies on this test.
void CGraphicImageInstance::Render(const RECT* clip) {
  if (IsEmpty()) return;
  OnRender(clip);
}

void CGraphicImageInstance::OnRender(const RECT* clip) {
  CGraphicImage* image = m_roImage.GetPointer();
  const CGraphicTexture& texture = image->GetTextureReference();
  IDirect3DTexture9* d3dTexture = texture.GetD3DTexture();
  const float textureWidth = float(texture.GetWidth()), textureHeight = float(texture.GetHeight());
  // The texture sizes are divisors below.
  if (!d3dTexture || textureWidth <= 0.0f || textureHeight <= 0.0f) return;

  const float h = g_fNerimHalfPixel;
  float x0 = m_v2Position.x - h;
  float y0 = m_v2Position.y - h;
  // Scale stretches from the top-left corner: a 32-pixel-wide image at x = 10 with scale 2 ends at
  // 74, less the offset.
  float x1 = m_v2Scale.x * float(image->GetWidth()) + m_v2Position.x - h;
  float y1 = m_v2Scale.y * float(image->GetHeight()) + m_v2Position.y - h;

  const RECT& rect = image->GetRectReference();
  // The image may be a part of a larger texture: a rectangle from 64 to 96 on a 256-pixel-wide
  // texture gives u from 0.25 to 0.375.
  float u0 = float(rect.left) / textureWidth;
  float v0 = float(rect.top) / textureHeight;
  float u1 = float(rect.right) / textureWidth;
  float v1 = float(rect.bottom) / textureHeight;

  // Clipping works on screen corners, so it must follow scaling; a false result means nothing is
  // drawn.
  if (clip && !nerim::image::ClipQuad(*clip, x0, y0, x1, y1, u0, v0, u1, v1)) return;
  nerim::image::DrawRect(x0, y0, x1, y1, u0, v0, u1, v1, nerim::image::PackDiffuse(m_DiffuseColor),
                         d3dTexture);
}

void CGraphicImageInstance::OnSetImagePointer() {}

bool CGraphicImageInstance::OnIsType(DWORD type) {
  return type == Type();
}
