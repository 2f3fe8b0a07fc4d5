#pragma once

// A rectangle filled with one colour over the whole window.

#include "Window.h"

namespace UI {

class CBar : public CWindow {
 public:
  explicit CBar(PyObject* handler) : CWindow(handler) {}

  void SetColor(DWORD color) override { m_dwColor = color; }
  DWORD GetColor() const { return m_dwColor; }

 protected:
  void OnRender() override;

  DWORD m_dwColor = 0xff000000;
};

}  // namespace UI
