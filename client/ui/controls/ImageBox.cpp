/*
 * Shows one image through a single pooled image instance that the window holds. Loading swaps in a
 * fresh instance, binds the resource to it and sizes the window after it; drawing, colour and
 * position are then forwarded to that instance. The forwarding methods do nothing while there is
 * no instance.
 */
#include "ImageBox.h"

#include "ResourceManager.h"

namespace UI {

CImageBox::CImageBox(PyObject* handler) : CWindow(handler) {}

CImageBox::~CImageBox() {
  // Qualified, since a destructor reaches only this class's version anyway.
  CImageBox::OnDestroyInstance();
}

void CImageBox::OnCreateInstance() {
  OnDestroyInstance();
  m_pImageInstance = CGraphicImageInstance::New();
}

void CImageBox::OnDestroyInstance() {
  if (!m_pImageInstance) return;
  CGraphicImageInstance::Delete(m_pImageInstance);
  m_pImageInstance = nullptr;
}

bool CImageBox::LoadImageA(const char* path) {
  if (!path || !*path) return false;
  // The old image goes before the new one is looked up, so a failed load leaves an empty instance
  // and not the previous picture.
  OnCreateInstance();
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources ? resources->GetResourcePointer(path) : nullptr;
  if (!resource || !resource->IsType(CGraphicImage::Type())) return false;
  return __BindImage(static_cast<CGraphicImage*>(resource));
}

bool CImageBox::__BindImage(CGraphicImage* image) {
  m_pImageInstance->SetImagePointer(image);
  if (m_pImageInstance->IsEmpty()) return false;
  // SetSize recomputes the render box of a window inside render.
  SetSize(m_pImageInstance->GetWidth(), m_pImageInstance->GetHeight());
  UpdateRect();
  return true;
}

void CImageBox::SetDiffuseColor(float r, float g, float b, float a) {
  if (m_pImageInstance) m_pImageInstance->SetDiffuseColor(r, g, b, a);
}

int CImageBox::GetWidth() const {
  return m_pImageInstance ? m_pImageInstance->GetWidth() : 0;
}

int CImageBox::GetHeight() const {
  return m_pImageInstance ? m_pImageInstance->GetHeight() : 0;
}

// Keeps the mask that OnRender clips with in step with the clip window.
void CImageBox::OnUpdate() {
  if (m_pImageInstance && IsShow() && m_bClippingMask && m_pClipWindow)
    m_clippingMaskRect = m_pClipWindow->GetRect();
}

void CImageBox::OnRender() {
  if (!m_pImageInstance || !IsShow()) return;
  m_pImageInstance->Render(m_bClippingMask ? &m_clippingMaskRect : nullptr);
}

void CImageBox::OnChangePosition() {
  if (m_pImageInstance)
    m_pImageInstance->SetPosition(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top));
}

}  // namespace UI
