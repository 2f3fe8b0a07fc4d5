/*
 * Keeps a dragged button inside its area. OnChangePosition corrects m_x and m_y, rebuilds m_rect
 * from them, updates the children, moves the picture and reports "OnMove" while pressed. Later
 * steps read what earlier ones wrote, so their order matters.
 */
#include "DragButton.h"

#include <algorithm>
#include <cstdint>

#include "WindowManager.h"

namespace UI {

CDragButton::CDragButton(PyObject* handler) : CButton(handler) {
  RemoveFlag(FLAG_NOT_CAPTURE);
  // Without a manager the area stays empty, and the clamp in OnChangePosition then holds the
  // button at 0, 0.
  if (CWindowManager* manager = CWindowManager::ms_singleton) {
    m_restrictArea.right = static_cast<LONG>(manager->GetScreenWidth());
    m_restrictArea.bottom = static_cast<LONG>(manager->GetScreenHeight());
  }
}

void CDragButton::SetRestrictMovementArea(int x, int y, int width, int height) {
  // Script numbers: the far edges are held to what a rectangle can hold instead of wrapping.
  const auto edge = [](int64_t value) {
    return static_cast<LONG>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  m_restrictArea = {x, y, edge(int64_t(x) + width), edge(int64_t(y) + height)};
}

// Every move ends here (UpdateRect's last step): the position is held inside the area and the
// rectangle recomputed from it without alignment.
void CDragButton::OnChangePosition() {
  const int64_t width = m_lWidth, height = m_lHeight;
  // With an area from 0 to 100 and a width of 20, a position of 95 becomes min(95, 80) = 80. For a
  // button wider than that area the upper limit is 0, not a negative number.
  m_x = std::min<int64_t>(std::max<int64_t>(m_x, m_restrictArea.left),
                          std::max<int64_t>(m_restrictArea.right - width, 0));
  m_y = std::min<int64_t>(std::max<int64_t>(m_y, m_restrictArea.top),
                          std::max<int64_t>(m_restrictArea.bottom - height, 0));
  int64_t left = m_x, top = m_y;
  if (m_pParent) {
    left += m_pParent->GetRect().left;
    top += m_pParent->GetRect().top;
  }
  m_rect.left = static_cast<LONG>(left);
  m_rect.top = static_cast<LONG>(top);
  m_rect.right = static_cast<LONG>(left + width);
  m_rect.bottom = static_cast<LONG>(top + height);

  // A copy is walked, so a change to the list during an update cannot upset the loop; the parent
  // check skips a child that now belongs elsewhere.
  const std::vector<CWindow*> children = m_pChildList;
  for (CWindow* child : children)
    if (child->GetParent() == this) child->UpdateRect();
  // Needs the new m_rect, from which the base class places the current visual.
  CButton::OnChangePosition();
  if (m_isPressed) __CallScript("OnMove");
}

void CDragButton::OnMouseOverIn() {
  if (!m_bEnable) return;
  SetCurrentVisual(&m_overVisual);
  __CallScript("OnMouseOverIn");
  __CallScript("ShowToolTip");
  __CallScript("OnMouseOverIn");
}

void CDragButton::OnMouseOverOut() {
  if (!m_bEnable) return;
  SetCurrentVisual(&m_overVisual);
  __CallScript("OnMouseOverIn");
  __CallScript("ShowToolTip");
  __CallScript("OnMouseOverOut");
}

}  // namespace UI
