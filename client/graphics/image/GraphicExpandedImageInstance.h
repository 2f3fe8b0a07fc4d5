#pragma once

// An image instance that can also turn about an origin, grow or crop each side of its quad and
// texture window (the rendering rectangle), be cut by its window's render box (clip insets), blend
// in one of three extra modes and be mirrored by a negative scale. Pooled like the plain instance.

#include "GraphicImageInstance.h"

class CGraphicExpandedImageInstance : public CGraphicImageInstance {
 public:
  enum ERenderingMode {
    RENDERING_MODE_NORMAL,
    RENDERING_MODE_SCREEN,
    RENDERING_MODE_COLOR_DODGE,
    RENDERING_MODE_MODULATE,
  };

  static DWORD Type();
  static void DestroySystem();
  static CGraphicExpandedImageInstance* New();
  static void Delete(CGraphicExpandedImageInstance* instance);
  static CDynamicPool<CGraphicExpandedImageInstance> ms_kPool;

  CGraphicExpandedImageInstance() = default;
  ~CGraphicExpandedImageInstance() override = default;

  // Releases the image and resets everything, the scale included.
  void Destroy();

  // In unscaled pixels from the position; follows the image's centre until set.
  void SetOrigin(float x, float y);
  void SetRotation(float degrees);
  // Fractions of the image's size, truncated to pixels; nothing while the image is empty.
  void SetRenderingRect(float left, float top, float right, float bottom);
  // Pixels; nothing while the image is empty.
  void iSetRenderingRect(int left, int top, int right, int bottom);
  void SetRenderingMode(int mode);
  // The owning window's insets.
  void SetRenderBox(const RECT& box);

  // Whether (x, y) lies on the unturned, scaled quad.
  bool IsMouseOverIn(int x, int y);
  int GetScaledWidth();
  int GetScaledHeight();

 protected:
  void OnRender(const RECT* clip) override;
  void OnSetImagePointer() override;
  bool OnIsType(DWORD type) override;

  D3DXVECTOR2 m_v2Origin{0.0f, 0.0f};
  float m_fRotation = 0.0f;
  RECT m_RenderingRect{0, 0, 0, 0};
  RECT m_renderBox{0, 0, 0, 0};
  int m_iRenderingMode = RENDERING_MODE_NORMAL;
};
