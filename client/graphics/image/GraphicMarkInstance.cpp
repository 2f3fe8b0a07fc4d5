/*
 * Draws one fixed-size cell out of a sheet image. The file name is set first, then Load fetches
 * the sheet from the resource manager and keeps a reference to it. Index, scale, position and
 * colour can be set in any order before Render, because OnRender works out the cell and the quad
 * anew on each draw.
 */
#include "GraphicMarkInstance.h"

#include "ImageQuad.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Utils.h"

CDynamicPool<CGraphicMarkInstance> CGraphicMarkInstance::ms_kPool;

DWORD CGraphicMarkInstance::Type() {
  static const DWORD kType = GetCRC32("CGraphicMarkInstance", sizeof("CGraphicMarkInstance") - 1);
  return kType;
}

void CGraphicMarkInstance::DestroySystem() {
  ms_kPool.Destroy();
}

CGraphicMarkInstance* CGraphicMarkInstance::New() {
  return ms_kPool.Alloc();
}

void CGraphicMarkInstance::Delete(CGraphicMarkInstance* instance) {
  if (!instance) return;
  // Releases the sheet here, so an idle pooled instance does not keep it loaded.
  instance->m_roImage.Clear();
  instance->m_DiffuseColor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
  instance->m_v2Position = D3DXVECTOR2(0.0f, 0.0f);
  instance->m_uIndex = 0;
  instance->m_fScale = 1.0f;
  ms_kPool.Free(instance);
}

CGraphicMarkInstance::~CGraphicMarkInstance() {
  m_roImage.Clear();
}

void CGraphicMarkInstance::Load() {
  if (m_stImageFileName.empty()) return;
  CResourceManager* manager = CResourceManager::ms_singleton;
  CResource* resource = manager ? manager->GetResourcePointer(m_stImageFileName.c_str()) : nullptr;
  // On failure the sheet held so far stays in place.
  if (!resource) {
    TraceError("CGraphicMarkinstance::Load - [%s] NOT EXIST", m_stImageFileName.c_str());
    return;
  }
  // The name may lead to a resource of another kind; this test is what makes the static_cast below
  // valid.
  if (!resource->IsType(CGraphicImage::Type())) return;
  SetImagePointer(static_cast<CGraphicImage*>(resource));
}

void CGraphicMarkInstance::SetImagePointer(CGraphicImage* image) {
  m_roImage.SetPointer(image);
  OnSetImagePointer();
}

void CGraphicMarkInstance::SetPosition(float x, float y) {
  m_v2Position = D3DXVECTOR2(x, y);
}

void CGraphicMarkInstance::SetDiffuseColor(float r, float g, float b, float a) {
  m_DiffuseColor = D3DXCOLOR(r, g, b, a);
}

bool CGraphicMarkInstance::IsEmpty() const {
  CGraphicImage* image = m_roImage.GetPointer();
  return !image || image->IsEmpty();
}

int CGraphicMarkInstance::GetWidth() const {
  // The size of one cell, not of the sheet, and without the scale.
  return IsEmpty() ? 0 : MARK_WIDTH;
}

int CGraphicMarkInstance::GetHeight() const {
  return IsEmpty() ? 0 : MARK_HEIGHT;
}

void CGraphicMarkInstance::Render() {
  // OnRender dereferences the image unchecked and relies on this test.
  if (IsEmpty()) return;
  OnRender();
}

void CGraphicMarkInstance::OnRender() {
  CGraphicImage* image = m_roImage.GetPointer();
  const CGraphicTexture& texture = image->GetTextureReference();
  IDirect3DTexture9* d3dTexture = texture.GetD3DTexture();
  const float W = float(texture.GetWidth()), H = float(texture.GetHeight());
  if (!d3dTexture || W <= 0.0f || H <= 0.0f) return;

  // A sheet narrower than one cell (or with a reversed rectangle) holds no mark.
  const int perRow = image->GetWidth() / MARK_WIDTH;
  // Also keeps the modulo and division below from dividing by zero.
  if (perRow < 1) return;
  // A 512-pixel-wide sheet has 32 cells per row, so index 35 is column 3, row 1, and its cell
  // starts at pixel (48, 12).
  const uint32_t column = m_uIndex % uint32_t(perRow);
  const uint32_t row = m_uIndex / uint32_t(perRow);

  const float cellW = float(MARK_WIDTH), cellH = float(MARK_HEIGHT);
  const float u0 = float(column) * cellW / W, u1 = (float(column) * cellW + cellW) / W;
  const float v0 = float(row) * cellH / H, v1 = (float(row) * cellH + cellH) / H;

  // A fixed half pixel, whatever the global offset says.
  const float x0 = m_v2Position.x - 0.5f, y0 = m_v2Position.y - 0.5f;
  // At scale 1 a mark at x = 100 spans 99.5 to 115.5. Direct3D 9 puts pixel centres at whole
  // coordinates, so the half-pixel shift lines texels up with pixels.
  const float x1 = m_v2Position.x + m_fScale * cellW - 0.5f;
  const float y1 = m_v2Position.y + m_fScale * cellH - 0.5f;

  nerim::image::DrawRect(x0, y0, x1, y1, u0, v0, u1, v1, nerim::image::PackDiffuse(m_DiffuseColor),
                         d3dTexture);
}

void CGraphicMarkInstance::OnSetImagePointer() {}

bool CGraphicMarkInstance::OnIsType(DWORD type) {
  return type == Type();
}
