#pragma once

// A window showing one image through a pooled image instance; the window takes the image's size
// when the image loads. The drawing is clipped by the clipping mask. It never calls its script's
// "OnUpdate" or "OnRender".

#include "GraphicImageInstance.h"
#include "Window.h"

namespace UI {

class CImageBox : public CWindow {
 public:
  explicit CImageBox(PyObject* handler);
  ~CImageBox() override;

  // False for an empty path, a path that is no image, or an empty image (the box then shows
  // nothing). On success the window takes the image's size.
  bool LoadImageA(const char* path);
  void SetDiffuseColor(float r, float g, float b, float a);
  // The image's size, 0 without one. They hide the window's own size getters, which stay
  // reachable through CWindow.
  int GetWidth() const;
  int GetHeight() const;
  CGraphicImageInstance* GetImageInstance() const { return m_pImageInstance; }

  // ---- added after the base slots
  // Drops the current instance and takes a fresh one from the pool.
  virtual void OnCreateInstance();
  // Gives the instance, if any, back to its pool.
  virtual void OnDestroyInstance();

 protected:
  void OnUpdate() override;
  void OnRender() override;
  void OnChangePosition() override;

  // Binds the instance to the image and sizes the window after it.
  bool __BindImage(CGraphicImage* image);

  CGraphicImageInstance* m_pImageInstance = nullptr;
};

}  // namespace UI
