#pragma once

// The one graphics object that the interface scripts and the application loop drive: the switch
// between the 2D interface state and the 3D game state, a stack of view and projection matrices,
// a saved viewport, a fixed two-light set-up, the gamma ramp, screenshots, the cool-down shade
// over slots and the bevelled button frames. Everything else it draws it inherits from the screen.
// Game thread only.

#include <cstdint>
#include <deque>

#include "Screen.h"
#include "Singleton.h"

class CPythonGraphic : public CScreen, public CSingleton<CPythonGraphic> {
 public:
  struct SState {
    D3DXMATRIX matView;
    D3DXMATRIX matProj;
  };

  CPythonGraphic();
  virtual ~CPythonGraphic();

  // Teardown is the destructor's.
  void Destroy() {}

  void SetInterfaceRenderState();
  void SetGameRenderState();

  void PushState();
  // Nothing on an empty stack.
  void PopState();

  // Saves the current viewport (one, not a stack) and sets the new one in pixels.
  void SetViewport(float x, float y, float width, float height);
  void RestoreViewport();

  using CScreen::SetCursorPosition;
  // The pick ray for a pixel of the back buffer.
  void SetCursorPosition(int x, int y);

  void SetOmniLight();
  void SetGamma(float gamma);

  // A PNG of the current render target at path, which must lie inside the data directory:
  // relative, or absolute under it, and without "..". True only when the file was written.
  bool SaveScreenShot(const char* path);
  // The same at any path: for a path the user named (the client's command line), never a script's.
  // Where the device cannot copy the render target, the target itself is read back.
  bool SaveRenderTargetPicture(const char* path);

  // The shade over a square slot of half size r centred on (cx, cy); elapsed is the cool-down's
  // elapsed fraction, the clear part growing clockwise from twelve o'clock.
  void RenderCoolTimeBox(float cx, float cy, float r, float elapsed);
  void RenderUpButton(float left, float top, float right, float bottom);
  void RenderDownButton(float left, float top, float right, float bottom);

  DWORD GenerateColor(float r, float g, float b, float a) { return GetColor(r, g, b, a); }
  int GetAvailableMemory();
  IDirect3D9Ex* GetD3D() { return ms_lpd3d; }
  float GetOrthoDepth() const { return m_fOrthoDepth; }

 private:
  bool WriteRenderTarget(const char* path, bool lockWithoutCopy);
  // A box outline, then top and left edges in one colour, bottom and right in the other.
  void RenderBevel(float left, float top, float right, float bottom, DWORD topLeft, DWORD bottomRight);

  DWORD m_lightColor;
  DWORD m_darkColor;
  std::deque<SState> m_stateStack;
  D3DVIEWPORT9 m_backupViewport;
  float m_fOrthoDepth;
};
