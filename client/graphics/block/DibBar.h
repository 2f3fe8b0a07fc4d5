#pragma once

// A picture painted with the emulated GDI into a DIB and shown through block textures of at most
// 256 x 256 pixels each, uploaded only when the bar is invalidated. Subclasses put their GDI
// objects on the DIB in OnCreate. Game thread only.

#include <memory>
#include <vector>

#include "BlockTexture.h"
#include "GraphicDib.h"

class CDibBar {
 public:
  CDibBar();
  virtual ~CDibBar();

  CDibBar(const CDibBar&) = delete;
  CDibBar& operator=(const CDibBar&) = delete;

  // The DIB (compatible with dc; null: the screen) and its blocks, then OnCreate.
  bool Create(HDC dc, DWORD width, DWORD height);
  // Uploads every block again.
  void Invalidate();
  // Makes the whole DIB transparent black and uploads it.
  void ClearBar();
  void SetClipRect(const RECT& rect);
  void Render(int x, int y);

  DWORD GetWidth() const { return m_dwWidth; }
  DWORD GetHeight() const { return m_dwHeight; }
  CGraphicDib& GetDib() { return m_dib; }
  const std::vector<std::unique_ptr<CBlockTexture>>& GetBlocks() const { return m_blockTextureList; }

 protected:
  virtual void OnCreate() {}

  CGraphicDib m_dib;
  std::vector<std::unique_ptr<CBlockTexture>> m_blockTextureList;
  DWORD m_dwWidth = 0;
  DWORD m_dwHeight = 0;

 private:
  void __BuildTextureBlockList(DWORD width, DWORD height, DWORD blockSize = 256);
  void __AddBlock(const RECT& rect, DWORD textureWidth, DWORD textureHeight);
};
