#pragma once

// A line in one colour from the window's top-left corner to its bottom-right corner (a window of
// height 0 is a horizontal line).

#include "Window.h"

namespace UI {

class CLine : public CWindow {
 public:
  explicit CLine(PyObject* handler) : CWindow(handler) {}

  void SetColor(DWORD color) override { m_dwColor = color; }
  DWORD GetColor() const { return m_dwColor; }

 protected:
  void OnRender() override;

  DWORD m_dwColor = 0xff000000;
};

}  // namespace UI
