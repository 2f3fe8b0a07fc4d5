#pragma once

// A button that stays down once pressed: the press calls "DownEvent" and then "CallEvent", and
// only the scripts (SetUp, Enable) bring it up again. Hovering changes the picture only while it
// is up.

#include "Button.h"

namespace UI {

class CRadioButton : public CButton {
 public:
  explicit CRadioButton(PyObject* handler) : CButton(handler) {}

 protected:
  void OnMouseOverIn() override { __OverInKeepingPress(); }
  void OnMouseOverOut() override { __OverOutKeepingPress(); }
  bool OnMouseLeftButtonDown() override;
  bool OnMouseLeftButtonUp() override { return true; }
};

}  // namespace UI
