/*
 * Flips between up and down on the press itself; while disabled, a press is taken but changes
 * nothing.
 */
#include "ToggleButton.h"

namespace UI {

bool CToggleButton::OnMouseLeftButtonDown() {
  if (!m_bEnable) return true;
  if (m_isPressed) {
    SetUp();
    SetCurrentVisual(IsIn() ? &m_overVisual : &m_upVisual);
    __CallScript("OnToggleUp");
  } else {
    Down();
    __CallScript("OnToggleDown");
  }
  return true;
}

}  // namespace UI
