#pragma once

// An outlined rectangle in one colour. The outline follows the render box, so a box inside a
// clipping parent shrinks with what the parent leaves visible.

#include "Window.h"

namespace UI {

class CBox : public CWindow {
 public:
  explicit CBox(PyObject* handler) : CWindow(handler) {}

  void SetColor(DWORD color) override { m_dwColor = color; }
  DWORD GetColor() const { return m_dwColor; }

 protected:
  void OnRender() override;

  DWORD m_dwColor = 0xff000000;
};

}  // namespace UI
