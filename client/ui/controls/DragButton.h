#pragma once

// A button the window manager moves with the mouse (it is captured on a press, unlike the other
// buttons; the scripts make it "movable"), kept inside a movement area: a scroll bar's thumb. Each
// move while it is pressed calls "OnMove"; leaving it does not cancel the press.

#include "Button.h"

namespace UI {

class CDragButton : public CButton {
 public:
  // The area starts as the window manager's screen.
  explicit CDragButton(PyObject* handler);

  void SetRestrictMovementArea(int x, int y, int width, int height);
  const RECT& GetRestrictMovementArea() const { return m_restrictArea; }

 protected:
  void OnChangePosition() override;
  void OnMouseOverIn() override;
  void OnMouseOverOut() override;

  RECT m_restrictArea{0, 0, 0, 0};
};

}  // namespace UI
