#pragma once

// One device texture with its size: the base of image, font and render-target textures. The
// device texture may be given up (a device loss) while the size and the empty flag stay, so the
// owner can make it again. This class releases nothing on destruction: each derived class
// releases its texture in its own destructor. Game thread only.

#include "GraphicBase.h"

class CGraphicTexture : public CGraphicBase {
 public:
  virtual bool IsEmpty() const { return m_bEmpty; }

  unsigned GetWidth() const { return m_width; }
  unsigned GetHeight() const { return m_height; }
  IDirect3DTexture9* GetD3DTexture() const { return m_lpd3dTexture; }

  // Binds the texture (or none) to a stage through the state manager.
  void SetTextureStage(int stage) const;

  void DestroyDeviceObjects();
  void Destroy();

 protected:
  CGraphicTexture() { Initialize(); }
  ~CGraphicTexture() override = default;

  CGraphicTexture(const CGraphicTexture&) = delete;
  CGraphicTexture& operator=(const CGraphicTexture&) = delete;

  void Initialize();

  bool m_bEmpty = true;
  unsigned m_width = 0;
  unsigned m_height = 0;
  IDirect3DTexture9* m_lpd3dTexture = nullptr;  // one reference owned
};
