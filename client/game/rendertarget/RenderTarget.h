#pragma once

// One character preview drawn off screen: a preview character (a CInstanceBase of its own, never
// registered with the character manager), an optional background picture and the texture both are
// drawn into, with the camera's eye, target, turn and the scale that places it. Shared: the manager
// and whoever asks for it hold it. Game thread only.

#include <windows.h>

#include <memory>

#include "GraphicRenderTargetTexture.h"
#include "d3dx9.h"

class CInstanceBase;
class CGraphicImageInstance;

namespace UI {
class CWindow;
}

class CRenderTarget {
 public:
  // A target of that size; null, with an error line, when its texture cannot be made.
  static std::shared_ptr<CRenderTarget> Create(int width, int height);

  CRenderTarget(const CRenderTarget&) = delete;
  CRenderTarget& operator=(const CRenderTarget&) = delete;
  // The texture, the background and the model go, in that order.
  ~CRenderTarget();

  // Builds the preview of that race at the origin facing 0 and places the camera for it; the same
  // race again does nothing unless forced. A race without data leaves no model.
  void SelectModel(DWORD race, bool force);
  // The model's preview affects removed, then the model deleted.
  void ResetModel();
  // Divides the measured height when the camera is placed: a visible model is rebuilt with it. A
  // scale of 0 or less is refused (the previous one stays).
  void SetScale(float scale);
  // False when a background exists already or the file is no picture; the picture is stretched to
  // width x height.
  bool CreateBackground(const char* file, int width, int height);

  void SetModelV3Eye(float x, float y, float z) { m_v3Eye = D3DXVECTOR3(x, y, z); }
  void SetModelV3Target(float x, float y, float z) { m_v3Target = D3DXVECTOR3(x, y, z); }
  void RotateEyeAroundTarget(float pitch, float roll) {
    m_fPitch = pitch;
    m_fRoll = roll;
  }
  // The eye moved along its line to the target by the factor (1 changes nothing).
  void Zoom(float factor);

  void SetRenderingRect(const RECT& rect) { m_texture.SetRenderingRect(rect); }
  void SetRenderingBox(const RECT& box) { m_texture.SetRenderingBox(box); }
  void RenderTexture() const { m_texture.Render(); }
  void CreateTextures() { m_texture.CreateTextures(); }
  void ReleaseTextures() { m_texture.ReleaseTextures(); }

  // The frame's passes: turn and transform, deform, the background into the texture, the model
  // into the texture.
  void UpdateModel();
  void DeformModel();
  void RenderBackground();
  void RenderModel();

  void SetVisibility(bool visible) { m_bVisible = visible; }
  void SetAutoRotate(bool on) { m_bAutoRotate = on; }
  void SetModelRender(bool on) { m_bModelRender = on; }
  bool IsVisible() const { return m_bVisible; }
  bool IsAutoRotate() const { return m_bAutoRotate; }
  bool IsModelRender() const { return m_bModelRender; }
  // Visible and holding a model: what the dressing calls need.
  bool IsShowingModel() const { return m_bVisible && m_pModel; }

  UI::CWindow* GetOwnerWindow() const { return m_pOwnerWindow; }
  void SetOwnerWindow(UI::CWindow* window) { m_pOwnerWindow = window; }

  CInstanceBase* GetModel() const { return m_pModel; }
  bool HasBackground() const { return m_pBackground != nullptr; }
  float GetRotation() const { return m_fRotation; }
  void SetRotation(float degrees) { m_fRotation = degrees; }
  float GetScale() const { return m_fScale; }
  const D3DXVECTOR3& GetEye() const { return m_v3Eye; }
  const D3DXVECTOR3& GetTarget() const { return m_v3Target; }
  const CGraphicRenderTargetTexture& GetTexture() const { return m_texture; }

 private:
  CRenderTarget() = default;
  void __DeleteModel();

  UI::CWindow* m_pOwnerWindow = nullptr;
  CInstanceBase* m_pModel = nullptr;
  CGraphicImageInstance* m_pBackground = nullptr;
  CGraphicRenderTargetTexture m_texture;
  float m_fRotation = 0.0f;
  bool m_bAutoRotate = true;
  bool m_bVisible = true;
  bool m_bModelRender = true;
  float m_fScale = 1.0f;
  float m_fRoll = 0.0f;
  float m_fPitch = 0.0f;
  D3DXVECTOR3 m_v3Eye{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Target{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Up{0.0f, 0.0f, 1.0f};
};
