#pragma once

// A colour texture the device can draw into, with a depth surface of the same size: the picture of
// one off-screen preview. It binds itself in place of the device's targets and back, and draws
// itself as a screen quad where its owner says (the rendering rectangle, less the rendering box's
// insets on each side). The device objects go on a device loss and come back from the stored
// sizes and formats. Game thread only.

#include "GraphicTexture.h"

class CGraphicRenderTargetTexture : public CGraphicTexture {
 public:
  CGraphicRenderTargetTexture() = default;
  ~CGraphicRenderTargetTexture() override;

  // Releases everything held, then makes a width x height colour target (one level) and its
  // depth surface; true only when the depth surface was made.
  bool Create(int width, int height, D3DFORMAT colourFormat, D3DFORMAT depthFormat);
  // The device objects again from the stored sizes and formats (after a device reset); stops at
  // the first failure.
  void CreateTextures();
  void ReleaseTextures();

  // Draws into this texture from now on: the device's colour and depth targets are kept.
  void SetRenderTarget();
  // The kept targets bound again; the device's viewport then covers the whole restored target.
  void ResetRenderTarget();
  // Clears whatever targets are bound now: transparent black, depth 1, stencil 0.
  static void Clear();
  // Clears this texture alone, whatever is bound: the bound targets and the viewport are as they
  // were afterwards. A texture made in the middle of a frame leaves the frame's picture alone.
  void ClearOwn();

  // The texture as a quad over the rendering rectangle, the box's insets cut from quad and texture
  // alike; nothing for an empty rectangle.
  void Render() const;

  void SetRenderingRect(const RECT& rect) { m_renderingRect = rect; }
  void SetRenderingBox(const RECT& box) { m_renderingBox = box; }
  const RECT& GetRenderingRect() const { return m_renderingRect; }
  const RECT& GetRenderingBox() const { return m_renderingBox; }

  // Both surfaces are there to draw into: a re-create that failed after a device reset leaves
  // none, or the colour one alone, and binding then would leave the device's own targets bound.
  bool HasTargets() const { return m_lpd3dRenderSurface && m_lpd3dDepthSurface; }
  IDirect3DTexture9* GetRenderTexture() const { return m_lpd3dRenderTexture; }
  D3DFORMAT GetColourFormat() const { return m_colourFormat; }
  D3DFORMAT GetDepthFormat() const { return m_depthFormat; }

 private:
  IDirect3DTexture9* m_lpd3dRenderTexture = nullptr;
  IDirect3DSurface9* m_lpd3dRenderSurface = nullptr;
  IDirect3DSurface9* m_lpd3dDepthSurface = nullptr;
  IDirect3DSurface9* m_lpd3dSavedColour = nullptr;
  IDirect3DSurface9* m_lpd3dSavedDepth = nullptr;
  D3DFORMAT m_colourFormat = D3DFMT_A8R8G8B8;
  D3DFORMAT m_depthFormat = D3DFORMAT(0);
  RECT m_renderingRect{0, 0, 0, 0};
  RECT m_renderingBox{0, 0, 0, 0};
};
