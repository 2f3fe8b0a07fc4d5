#include "Box.h"

#include "Screen.h"

namespace UI {

void CBox::OnRender() {
  CScreen::SetDiffuseColor(m_dwColor);
  CScreen::RenderBox2d(static_cast<float>(m_rect.left + m_renderBox.left),
                       static_cast<float>(m_rect.top + m_renderBox.top),
                       static_cast<float>(m_rect.right - m_renderBox.right),
                       static_cast<float>(m_rect.bottom - m_renderBox.bottom), 0.0f);
}

}  // namespace UI
