#pragma once

// A button that flips on each press: down with "DownEvent" and "OnToggleDown", up again with
// "OnMouseOverOut" and "OnToggleUp". Hovering changes the picture only while it is up.

#include "Button.h"

namespace UI {

class CToggleButton : public CButton {
 public:
  explicit CToggleButton(PyObject* handler) : CButton(handler) {}

 protected:
  void OnMouseOverIn() override { __OverInKeepingPress(); }
  void OnMouseOverOut() override { __OverOutKeepingPress(); }
  bool OnMouseLeftButtonDown() override;
  bool OnMouseLeftButtonUp() override { return true; }
};

}  // namespace UI
