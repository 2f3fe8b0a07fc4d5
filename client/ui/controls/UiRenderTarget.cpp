/*
 * Ties a window to an off-screen target held by the manager, knowing it only by index. Until
 * SetRenderTarget succeeds, drawing, box updates and destruction leave the manager alone;
 * afterwards they still look up the manager and the target each time, since either may be gone.
 */
#include "UiRenderTarget.h"

#include "AbstractRenderTargetManager.h"
#include "NerimTrace.h"

namespace UI {

CUiRenderTarget::CUiRenderTarget(PyObject* handler) : CWindow(handler) {}

CUiRenderTarget::~CUiRenderTarget() {
  IAbstractRenderTargetManager* manager = IAbstractRenderTargetManager::ms_singleton;
  if (m_iRenderTargetIndex < 0 || !manager || !manager->HasRenderTarget(m_iRenderTargetIndex)) return;
  // Another window may have taken the index since: its preview is not this window's to reset.
  if (manager->GetRenderTargetOwner(m_iRenderTargetIndex) != this) return;
  manager->ResetRenderTargetModel(m_iRenderTargetIndex);
  manager->SetRenderTargetOwner(m_iRenderTargetIndex, nullptr);
}

bool CUiRenderTarget::SetRenderTarget(int index) {
  IAbstractRenderTargetManager* manager = IAbstractRenderTargetManager::ms_singleton;
  const int width = static_cast<int>(GetWidth());
  const int height = static_cast<int>(GetHeight());
  // On failure nothing is stored, so a window that was bound before keeps its earlier index.
  if (!manager || !manager->GetOrCreateRenderTarget(index, width, height)) {
    TraceError("CRenderTargetManager could not create the texture. w %d h %d", width, height);
    return false;
  }
  // Set before UpdateRect, because OnUpdateRenderBox skips the manager while the index is
  // negative.
  m_iRenderTargetIndex = index;
  manager->SetRenderTargetOwner(index, this);
  UpdateRect();
  return true;
}

void CUiRenderTarget::OnUpdateRenderBox() {
  IAbstractRenderTargetManager* manager = IAbstractRenderTargetManager::ms_singleton;
  if (m_iRenderTargetIndex < 0 || !manager || !manager->HasRenderTarget(m_iRenderTargetIndex)) return;
  RECT box;
  GetRenderBox(&box);
  manager->SetRenderTargetBox(m_iRenderTargetIndex, box);
}

void CUiRenderTarget::OnRender() {
  IAbstractRenderTargetManager* manager = IAbstractRenderTargetManager::ms_singleton;
  if (m_iRenderTargetIndex < 0 || !manager || !manager->HasRenderTarget(m_iRenderTargetIndex)) return;
  // The rectangle is handed over in each pass before the texture is drawn, so the picture follows
  // a window that has moved.
  manager->SetRenderTargetRect(m_iRenderTargetIndex, GetRect());
  manager->RenderRenderTargetTexture(m_iRenderTargetIndex);
}

}  // namespace UI
