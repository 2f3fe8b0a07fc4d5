#pragma once

// One block of a DIB bar: a square-ish piece (at most 256 x 256) of a GDI-painted DIB held in a
// texture of power-of-two size, uploaded on demand and drawn as one quad. Painted pixels are
// opaque, untouched black ones transparent. The texture lives in the default pool and is not made
// again after a device reset. Game thread only.

#include "GraphicBase.h"
#include "GraphicDib.h"

class CBlockTexture : public CGraphicBase {
 public:
  CBlockTexture();
  ~CBlockTexture() override;

  CBlockTexture(const CBlockTexture&) = delete;
  CBlockTexture& operator=(const CBlockTexture&) = delete;

  // The texture (cleared, so parts beyond the DIB stay transparent); clipping off.
  bool Create(CGraphicDib* dib, const RECT& rect, DWORD textureWidth, DWORD textureHeight);
  void SetClipRect(const RECT& rect);
  // Uploads the part of the block that the DIB rectangle covers.
  void InvalidateRect(const RECT& rect);
  // The bar's top-left corner at (x, y).
  void Render(int x, int y);

  const RECT& GetRect() const { return m_rect; }
  DWORD GetTextureWidth() const { return m_dwWidth; }
  DWORD GetTextureHeight() const { return m_dwHeight; }
  IDirect3DTexture9* GetD3DTexture() const { return m_lpd3dTexture; }

 protected:
  CGraphicDib* m_pDIB = nullptr;
  RECT m_rect{0, 0, 0, 0};
  RECT m_clipRect{0, 0, 0, 0};
  bool m_bClipEnable = false;
  DWORD m_dwWidth = 0;
  DWORD m_dwHeight = 0;
  IDirect3DTexture9* m_lpd3dTexture = nullptr;
};
