#pragma once

// A light drawable of one image resource: a textured, coloured quad in screen pixels with its own
// position, scale and colour; many instances may share one image, which stays loaded while an
// instance holds it. Instances come from a pool (New/Delete) or live as members of other objects.
// Game thread only; the pool is not locked.

#include <cstdint>

#include "GraphicImage.h"
#include "Pool.h"

// Subtracted from every image quad's corners; 0 unless set (a scaled window clears it while it
// draws).
extern float g_fNerimHalfPixel;

// UI coordinates to screen pixels while a scaled window draws: screen = offset + scale x UI
// coordinate. 0, 0 and 1 except for the duration of a scaled window's drawing; the window base
// sets them, text instances read them to take the mouse into their own space.
extern float g_fNerimUIX;
extern float g_fNerimUIY;
extern float g_fNerimUIS;

class CGraphicImageInstance {
 public:
  static DWORD Type();

  // Instances each growth of the pool adds (64 until set).
  static void CreateSystem(uint32_t count);
  // Destroys the instances still in use and frees the pool.
  static void DestroySystem();
  static CGraphicImageInstance* New();
  static void Delete(CGraphicImageInstance* instance);
  static CDynamicPool<CGraphicImageInstance> ms_kPool;

  CGraphicImageInstance();
  virtual ~CGraphicImageInstance();

  CGraphicImageInstance(const CGraphicImageInstance&) = delete;
  CGraphicImageInstance& operator=(const CGraphicImageInstance&) = delete;

  // Releases the image; colour, position and scale back to their defaults.
  void Destroy();

  // Draws nothing while IsEmpty(); a clip rectangle cuts the quad and its texture window.
  void Render(const RECT* clip = nullptr);

  void SetDiffuseColor(float r, float g, float b, float a);
  void SetPosition(float x, float y);
  void SetScale(float x, float y);
  // The new image is referenced before the old one is released, so setting the same image again
  // keeps it loaded.
  void SetImagePointer(CGraphicImage* image);

  CGraphicImage* GetGraphicImagePointer() const { return m_roImage.GetPointer(); }
  CGraphicTexture* GetTexturePointer() const;
  const CGraphicTexture& GetTextureReference() const;
  // The image's rectangle; 0 without an image or while it is empty. Scale is not applied.
  int GetWidth() const;
  int GetHeight() const;
  bool IsEmpty() const;
  bool IsType(DWORD type) { return OnIsType(type); }

 protected:
  virtual void OnRender(const RECT* clip);
  virtual void OnSetImagePointer();
  virtual bool OnIsType(DWORD type);

  D3DXCOLOR m_DiffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
  D3DXVECTOR2 m_v2Position{0.0f, 0.0f};
  D3DXVECTOR2 m_v2Scale{1.0f, 1.0f};
  CGraphicImage::TRef m_roImage;
};
