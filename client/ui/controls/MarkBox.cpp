/*
 * Shows one mark through a pooled mark instance that the window holds. Loading replaces the
 * instance, so scale, index and colour are to be set after it; the setters do nothing while no
 * instance exists.
 */
#include "MarkBox.h"

namespace UI {

CMarkBox::CMarkBox(PyObject* handler) : CWindow(handler) {}

CMarkBox::~CMarkBox() {
  // Qualified, since a destructor reaches only this class's version anyway.
  CMarkBox::OnDestroyInstance();
}

void CMarkBox::OnCreateInstance() {
  OnDestroyInstance();
  m_pMarkInstance = CGraphicMarkInstance::New();
}

void CMarkBox::OnDestroyInstance() {
  if (!m_pMarkInstance) return;
  CGraphicMarkInstance::Delete(m_pMarkInstance);
  m_pMarkInstance = nullptr;
}

bool CMarkBox::LoadImageA(const char* path) {
  OnCreateInstance();
  m_pMarkInstance->SetImageFileName(path);
  m_pMarkInstance->Load();
  SetSize(m_pMarkInstance->GetWidth(), m_pMarkInstance->GetHeight());
  UpdateRect();
  return true;
}

void CMarkBox::SetScale(float scale) {
  if (m_pMarkInstance) m_pMarkInstance->SetScale(scale);
}

void CMarkBox::SetIndex(uint32_t index) {
  if (m_pMarkInstance) m_pMarkInstance->SetIndex(index);
}

void CMarkBox::SetDiffuseColor(float r, float g, float b, float a) {
  if (m_pMarkInstance) m_pMarkInstance->SetDiffuseColor(r, g, b, a);
}

void CMarkBox::OnRender() {
  if (m_pMarkInstance && IsShow()) m_pMarkInstance->Render();
}

// The instance keeps its own position, so a moved window must pass its new corner on.
void CMarkBox::OnChangePosition() {
  if (m_pMarkInstance)
    m_pMarkInstance->SetPosition(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top));
}

}  // namespace UI
