#pragma once

// A filled rectangle with a bevel: light top and left edges, dark bottom and right edges. It takes
// its three colours together; the one-colour setter of other windows does nothing here.

#include "Window.h"

namespace UI {

class CBar3D : public CWindow {
 public:
  // The CRC-32 of "CBar3D": the script module checks it to hand over three colours.
  static DWORD Type();

  explicit CBar3D(PyObject* handler) : CWindow(handler) {}

  using CWindow::SetColor;
  void SetColor(DWORD light, DWORD dark, DWORD fill) {
    m_dwLeftColor = light;
    m_dwRightColor = dark;
    m_dwBackgroundColor = fill;
  }
  DWORD GetLightColor() const { return m_dwLeftColor; }
  DWORD GetDarkColor() const { return m_dwRightColor; }
  DWORD GetFillColor() const { return m_dwBackgroundColor; }

 protected:
  void OnRender() override;
  // Only its own kind: a 3D bar does not answer to the plain window's id.
  bool OnIsType(DWORD type) override { return type == Type(); }

  DWORD m_dwLeftColor = 0xff333333;
  DWORD m_dwRightColor = 0xffb3b3b3;
  DWORD m_dwBackgroundColor = 0xff000000;
};

}  // namespace UI
