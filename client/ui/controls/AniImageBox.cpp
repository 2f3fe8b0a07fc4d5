/*
 * Shows a list of images one at a time as a looping animation inside a window. AppendImage fills
 * the list, OnUpdate counts updates and moves the index on, and OnRender draws the image at that
 * index. Each time the index wraps, the Python handler's OnEndFrame is called.
 */
#include "AniImageBox.h"

#include <cstdlib>

#include "PythonUtils.h"
#include "ResourceManager.h"
#include "Utils.h"

namespace UI {

DWORD CAniImageBox::Type() {
  static const DWORD type = GetCRC32("CAniImageBox", 12);
  return type;
}

CAniImageBox::CAniImageBox(PyObject* handler) : CWindow(handler) {}

CAniImageBox::~CAniImageBox() {
  // The box owns the instances it took from New and gives them back here.
  for (CGraphicExpandedImageInstance* image : m_ImageVector) CGraphicExpandedImageInstance::Delete(image);
  m_ImageVector.clear();
}

void CAniImageBox::AppendImage(const char* path) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources && path && *path ? resources->GetResourcePointer(path) : nullptr;
  // A path that gives no image is passed over silently, so the box may hold fewer frames than were
  // appended.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return;
  CGraphicExpandedImageInstance* image = CGraphicExpandedImageInstance::New();
  image->SetImagePointer(static_cast<CGraphicImage*>(resource));
  if (image->IsEmpty()) {
    CGraphicExpandedImageInstance::Delete(image);
    return;
  }
  // A frame appended after the box was placed stands where the box stands.
  image->SetPosition(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top));
  m_ImageVector.push_back(image);
  // The starting frame is drawn again at each append, so boxes with the same frames need not run
  // in step. The first round can be short: starting at index 2 of 3, it ends after one advance.
  m_bycurIndex = static_cast<uint8_t>(std::rand() % static_cast<int>(m_ImageVector.size()));
}

void CAniImageBox::SetDiffuseColor(const D3DXCOLOR& color) {
  // Reaches just the frames appended so far, as do the rendering mode and rect below; a frame
  // added later does not take the setting over.
  for (CGraphicExpandedImageInstance* image : m_ImageVector) image->SetDiffuseColor(color.r, color.g, color.b, color.a);
}

void CAniImageBox::SetRenderingMode(int mode) {
  for (CGraphicExpandedImageInstance* image : m_ImageVector) image->SetRenderingMode(mode);
}

void CAniImageBox::SetRenderingRect(float left, float top, float right, float bottom) {
  for (CGraphicExpandedImageInstance* image : m_ImageVector) image->SetRenderingRect(left, top, right, bottom);
}

void CAniImageBox::OnUpdate() {
  ++m_bycurDelay;
  // A frame stays for m_byDelay updates: with 3, two calls return here and the third advances.
  // Both 0 and 1 advance at every update.
  if (m_bycurDelay < m_byDelay) return;
  m_bycurDelay = 0;
  ++m_bycurIndex;
  if (m_bycurIndex >= m_ImageVector.size()) {
    // Reset before the handler is called, so a script that acts on the end finds the box back at
    // its first frame.
    m_bycurIndex = 0;
    OnEndFrame();
  }
}

void CAniImageBox::OnRender() {
  // The check also covers a box without frames, which draws nothing.
  if (m_bycurIndex < m_ImageVector.size()) m_ImageVector[m_bycurIndex]->Render();
}

void CAniImageBox::OnChangePosition() {
  for (CGraphicExpandedImageInstance* image : m_ImageVector)
    image->SetPosition(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top));
}

void CAniImageBox::OnEndFrame() {
  PyCallClassMemberFunc(m_poHandler, "OnEndFrame");
}

}  // namespace UI
