/*
 * Paints the whole window rectangle; the colour is set first because RenderBar2d takes none
 * itself.
 */
#include "Bar.h"

#include "Screen.h"

namespace UI {

void CBar::OnRender() {
  CScreen::SetDiffuseColor(m_dwColor);
  CScreen::RenderBar2d(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top),
                       static_cast<float>(m_rect.right), static_cast<float>(m_rect.bottom), 0.0f);
}

}  // namespace UI
