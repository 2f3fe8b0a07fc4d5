#include "Box.h"

#include "Screen.h"

namespace UI {

void CBox::OnRender() {
  // In 64 bits: a rectangle edge and a cut are each any 32-bit number.
  const auto edge = [](int64_t side, int64_t cut) { return static_cast<float>(side + cut); };
  CScreen::SetDiffuseColor(m_dwColor);
  CScreen::RenderBox2d(edge(m_rect.left, m_renderBox.left), edge(m_rect.top, m_renderBox.top),
                       edge(m_rect.right, -int64_t{m_renderBox.right}),
                       edge(m_rect.bottom, -int64_t{m_renderBox.bottom}), 0.0f);
}

}  // namespace UI
