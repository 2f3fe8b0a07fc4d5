/*
 * Paints the bar back to front: the fill goes first, since drawn after the edges it would cover
 * them.
 */
#include "Bar3D.h"

#include "Screen.h"
#include "Utils.h"

namespace UI {

DWORD CBar3D::Type() {
  static const DWORD type = GetCRC32("CBar3D", 6);
  return type;
}

void CBar3D::OnRender() {
  const float left = static_cast<float>(m_rect.left), top = static_cast<float>(m_rect.top);
  const float right = static_cast<float>(m_rect.right), bottom = static_cast<float>(m_rect.bottom);
  CScreen::SetDiffuseColor(m_dwBackgroundColor);
  CScreen::RenderBar2d(left, top, right, bottom, 0.0f);
  CScreen::SetDiffuseColor(m_dwLeftColor);
  CScreen::RenderLine2d(left, top, right, top, 0.0f);
  CScreen::RenderLine2d(left, top, left, bottom, 0.0f);
  // Set after the top and left pair, so a corner pixel that both pairs touch ends in this colour.
  CScreen::SetDiffuseColor(m_dwRightColor);
  CScreen::RenderLine2d(left, bottom, right, bottom, 0.0f);
  CScreen::RenderLine2d(right, top, right, bottom, 0.0f);
}

}  // namespace UI
