/*
 * Turns a picture file's bytes into a texture and keeps the rectangle covering its full size;
 * loading, clearing, device rebuilds and the emptiness test all pass through that one texture.
 */
#include "GraphicImage.h"

#include "NerimTrace.h"

int CGraphicImage::Type() {
  static const int kType = CResource::StringToType("CGraphicImage");
  return kType;
}

CGraphicImage::CGraphicImage(const char* fileName, DWORD filter) : CResource(fileName), m_dwFilter(filter) {}

CGraphicImage::~CGraphicImage() = default;

bool CGraphicImage::CreateDeviceObjects() {
  return m_imageTexture.CreateDeviceObjects();
}

void CGraphicImage::DestroyDeviceObjects() {
  m_imageTexture.DestroyDeviceObjects();
}

bool CGraphicImage::OnLoad(int size, const void* data) {
  if (!data || size < 0) return false;

  // Named before decoding: the decoder consults the name when it decides whether to drop a mip
  // level, and a later rebuild reads the file by it.
  m_imageTexture.SetFileName(GetFileName());
  if (!m_imageTexture.CreateFromMemoryFile(unsigned(size), data, D3DFMT_UNKNOWN, m_dwFilter)) {
    TraceError("CGraphicImage::OnLoad: CreateFromMemoryFile: texture not found(%s)", GetFileName());
    return false;
  }
  m_rect = {0, 0, LONG(m_imageTexture.GetWidth()), LONG(m_imageTexture.GetHeight())};
  return true;
}

void CGraphicImage::OnClear() {
  m_imageTexture.Destroy();
  m_rect = {0, 0, 0, 0};
}

bool CGraphicImage::OnIsEmpty() const {
  return m_imageTexture.IsEmpty();
}

bool CGraphicImage::OnIsType(int type) {
  return type == Type() || CResource::OnIsType(type);
}
