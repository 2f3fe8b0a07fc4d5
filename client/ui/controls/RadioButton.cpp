/*
 * Latches the button on a press: further presses are swallowed while m_isPressed stays set.
 */
#include "RadioButton.h"

namespace UI {

bool CRadioButton::OnMouseLeftButtonDown() {
  if (!m_bEnable || m_isPressed) return true;
  m_isPressed = TRUE;
  SetCurrentVisual(&m_downVisual);
  __CallScript("DownEvent");
  __CallScript("CallEvent");
  return true;
}

}  // namespace UI
