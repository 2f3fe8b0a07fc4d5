#pragma once

// A window showing the picture of an off-screen preview: it binds a render target by index (made
// at the window's own size when there is none), tells it where the window sits and draws its
// texture each render pass. Closing the window resets the preview's model, but only while the
// window still owns the target. The targets are reached through IAbstractRenderTargetManager.

#include "Window.h"

namespace UI {

class CUiRenderTarget : public CWindow {
 public:
  explicit CUiRenderTarget(PyObject* handler);
  ~CUiRenderTarget() override;

  // False, with an error line, when the index has no target and none could be made at the
  // window's size; the index stays unset then.
  bool SetRenderTarget(int index);
  int GetRenderTargetIndex() const { return m_iRenderTargetIndex; }

 protected:
  void OnUpdateRenderBox() override;
  void OnRender() override;

 private:
  int m_iRenderTargetIndex = -1;
};

}  // namespace UI
