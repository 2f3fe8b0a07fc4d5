/*
 * Turns mouse events into a current picture, a pressed flag and script calls. The mouse handlers
 * share m_bEnable, m_isPressed and m_pcurVisual: a press sets the flag, a release calls
 * "CallEvent" if it is still set, and moving off the enabled button clears it. Position changes
 * reach the current visual alone, while the render box and rendering rectangle go to all four, so
 * whichever becomes current later already has them.
 */
#include "Button.h"

#include "PythonUtils.h"
#include "ResourceManager.h"

namespace UI {

CButton::CButton(PyObject* handler) : CWindow(handler) {
  AddFlag(FLAG_NOT_CAPTURE);
}

CButton::~CButton() {
  m_upVisual.Destroy();
  m_overVisual.Destroy();
  m_downVisual.Destroy();
  m_disableVisual.Destroy();
}

void CButton::__CallScript(const char* name) {
  PyCallClassMemberFunc(m_poHandler, name);
}

const char* CButton::__FileNameOf(const CGraphicExpandedImageInstance& visual) {
  CGraphicImage* image = visual.GetGraphicImagePointer();
  return image ? image->GetFileName() : "";
}

bool CButton::__SetVisual(CGraphicExpandedImageInstance* visual, const char* path) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources && path && *path ? resources->GetResourcePointer(path) : nullptr;
  // The type is checked before the cast below, which checks nothing itself. An empty image returns
  // false after it was bound, and the window keeps its old size.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return false;
  visual->SetImagePointer(static_cast<CGraphicImage*>(resource));
  if (visual->IsEmpty()) return false;
  // SetSize recomputes the render box of a window inside render.
  SetSize(visual->GetWidth(), visual->GetHeight());
  return true;
}

bool CButton::SetUpVisual(const char* path) {
  if (!__SetVisual(&m_upVisual, path)) return false;
  SetCurrentVisual(&m_upVisual);
  return true;
}

bool CButton::SetOverVisual(const char* path) {
  return __SetVisual(&m_overVisual, path);
}

bool CButton::SetDownVisual(const char* path) {
  return __SetVisual(&m_downVisual, path);
}

bool CButton::SetDisableVisual(const char* path) {
  return __SetVisual(&m_disableVisual, path);
}

// OnChangePosition moves just the current visual, so one that becomes current must be placed here
// or it would be drawn where it last was. With null, OnRender draws no image but still calls the
// script.
void CButton::SetCurrentVisual(CGraphicExpandedImageInstance* visual) {
  m_pcurVisual = visual;
  if (visual) visual->SetPosition(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top));
}

void CButton::Enable() {
  SetCurrentVisual(&m_upVisual);
  m_isPressed = FALSE;
  __CallScript("OnMouseOverOut");
  // Set last, so a script handler for "OnMouseOverOut" that asks IsEnable still gets the old
  // state.
  m_bEnable = TRUE;
}

void CButton::Disable() {
  m_bEnable = FALSE;
  if (!m_disableVisual.IsEmpty()) SetCurrentVisual(&m_disableVisual);
}

void CButton::SetUp() {
  SetCurrentVisual(&m_upVisual);
  m_isPressed = FALSE;
  __CallScript("OnMouseOverOut");
}

void CButton::Down() {
  m_isPressed = TRUE;
  SetCurrentVisual(&m_downVisual);
  __CallScript("DownEvent");
}

bool CButton::OnMouseLeftButtonDown() {
  if (!m_bEnable) return true;
  m_isPressed = TRUE;
  SetCurrentVisual(&m_downVisual);
  __CallScript("DownEvent");
  return true;
}

bool CButton::OnMouseLeftButtonDoubleClick() {
  // Counts as another press: without m_isPressed set again, the release after a double click would
  // not call "CallEvent".
  if (m_bEnable) OnMouseLeftButtonDown();
  return true;
}

bool CButton::OnMouseLeftButtonUp() {
  if (!m_bEnable || !m_isPressed) return true;
  // The flag and picture change before the script runs, so what "CallEvent" does to the button is
  // not overwritten afterwards.
  m_isPressed = FALSE;
  SetCurrentVisual(IsIn() ? &m_overVisual : &m_upVisual);
  __CallScript("CallEvent");
  return true;
}

void CButton::OnMouseOverIn() {
  if (!m_bEnable) return;
  SetCurrentVisual(&m_overVisual);
  __CallScript("OnMouseOverIn");
  __CallScript("ShowToolTip");
}

void CButton::OnMouseOverOut() {
  if (!m_bEnable) return;
  SetCurrentVisual(&m_upVisual);
  m_isPressed = FALSE;
  __CallScript("OnMouseOverOut");
  __CallScript("HideToolTip");
}

void CButton::__OverInKeepingPress() {
  if (!m_bEnable) return;
  if (!m_isPressed) SetCurrentVisual(&m_overVisual);
  __CallScript("ShowToolTip");
}

void CButton::__OverOutKeepingPress() {
  if (!m_bEnable) return;
  if (!m_isPressed) SetCurrentVisual(&m_upVisual);
  __CallScript("HideToolTip");
}

void CButton::OnUpdate() {
  // Copied again on each update, so the mask follows a clip window that moves.
  if (m_bClippingMask && m_pClipWindow) m_clippingMaskRect = m_pClipWindow->GetRect();
}

void CButton::OnRender() {
  if (!IsShow()) return;
  // The blink counts half seconds: 1200 ms / 500 is 2, even, so the image is drawn; 1700 ms gives
  // 3 and it is not. The clock is shared, so flashing buttons blink in step.
  if (m_pcurVisual) {
    // The dark half of a blink draws nothing and calls nothing.
    if (m_isFlash && !IsIn() && (timeGetTime() / 500) % 2 == 1) return;
    m_pcurVisual->Render(m_bClippingMask ? &m_clippingMaskRect : nullptr);
  }
  __CallScript("OnRender");
}

void CButton::OnChangePosition() {
  if (m_pcurVisual)
    m_pcurVisual->SetPosition(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top));
}

void CButton::OnUpdateRenderBox() {
  for (CGraphicExpandedImageInstance* visual : {&m_upVisual, &m_overVisual, &m_downVisual, &m_disableVisual})
    visual->SetRenderBox(m_renderBox);
}

void CButton::OnSetRenderingRect() {
  for (CGraphicExpandedImageInstance* visual : {&m_upVisual, &m_overVisual, &m_downVisual, &m_disableVisual})
    visual->iSetRenderingRect(m_renderingRect.left, m_renderingRect.top, m_renderingRect.right,
                              m_renderingRect.bottom);
}

void CButton::SetRenderingRect(float left, float top, float right, float bottom) {
  for (CGraphicExpandedImageInstance* visual : {&m_upVisual, &m_overVisual, &m_downVisual, &m_disableVisual})
    visual->SetRenderingRect(left, top, right, bottom);
}

}  // namespace UI
