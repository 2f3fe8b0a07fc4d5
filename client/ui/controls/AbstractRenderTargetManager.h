#pragma once

// What a render-target window asks of the render targets, which live in the game floor above the
// interface (each holds a character): the target of an index, made at the window's size when there
// is none, who shows it, where its picture goes on screen, the picture drawn, the preview reset.
// The manager implements it and registers itself by being constructed; without one a render-target
// window draws nothing.

#include <windows.h>

#include "Singleton.h"

namespace UI {
class CWindow;
}

class IAbstractRenderTargetManager : public TAbstractSingleton<IAbstractRenderTargetManager> {
 public:
  IAbstractRenderTargetManager() = default;
  ~IAbstractRenderTargetManager() override = default;

  // Whether a target of that index exists.
  virtual bool HasRenderTarget(int index) = 0;
  // The target of that index, made width x height when there is none; false when it neither
  // exists nor could be made.
  virtual bool GetOrCreateRenderTarget(int index, int width, int height) = 0;
  // The window recorded as showing the index's target (null for none or no target).
  virtual UI::CWindow* GetRenderTargetOwner(int index) = 0;
  virtual void SetRenderTargetOwner(int index, UI::CWindow* window) = 0;
  virtual void SetRenderTargetRect(int index, const RECT& rect) = 0;
  virtual void SetRenderTargetBox(int index, const RECT& box) = 0;
  virtual void RenderRenderTargetTexture(int index) = 0;
  virtual void ResetRenderTargetModel(int index) = 0;
};
