#pragma once

// The resource behind every 2D picture: a texture and the rectangle of it that the picture is,
// in texels ({0, 0, width, height} for a plain image). The resource manager makes one per image
// path; the first reference loads it.

#include "GraphicImageTexture.h"
#include "Ref.h"
#include "Resource.h"

class CGraphicImage : public CResource {
 public:
  typedef CRef<CGraphicImage> TRef;

  static int Type();

  // filter: the D3DX image and mip filter of the decoder (the factories pass D3DX_FILTER_LINEAR).
  CGraphicImage(const char* fileName, DWORD filter = D3DX_FILTER_LINEAR);
  ~CGraphicImage() override;

  bool CreateDeviceObjects() override;
  void DestroyDeviceObjects() override;

  int GetWidth() const { return m_rect.right - m_rect.left; }
  int GetHeight() const { return m_rect.bottom - m_rect.top; }

  const CGraphicTexture& GetTextureReference() const { return m_imageTexture; }
  CGraphicTexture* GetTexturePointer() { return &m_imageTexture; }
  const RECT& GetRectReference() const { return m_rect; }

 protected:
  bool OnLoad(int size, const void* data) override;
  void OnClear() override;
  bool OnIsEmpty() const override;
  bool OnIsType(int type) override;

  CGraphicImageTexture m_imageTexture;
  RECT m_rect{0, 0, 0, 0};
  DWORD m_dwFilter;
};
