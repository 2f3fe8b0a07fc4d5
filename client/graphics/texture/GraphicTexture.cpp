/*
 * Binds a texture through the state manager and releases it; Destroy releases first and resets
 * afterwards, because Initialize only nulls the pointer and would otherwise lose the owned
 * reference.
 */
#include "GraphicTexture.h"

#include <cassert>

#include "StateManager.h"

void CGraphicTexture::Initialize() {
  m_lpd3dTexture = nullptr;
  m_width = 0;
  m_height = 0;
  m_bEmpty = true;
}

void CGraphicTexture::SetTextureStage(int stage) const {
  assert(ms_lpd3dDevice);
  if (!ms_lpd3dDevice || stage < 0) return;
  CStateManager::Instance().SetTexture(DWORD(stage), m_lpd3dTexture);
}

void CGraphicTexture::DestroyDeviceObjects() {
  if (m_lpd3dTexture) m_lpd3dTexture->Release();
  m_lpd3dTexture = nullptr;
}

void CGraphicTexture::Destroy() {
  DestroyDeviceObjects();
  Initialize();
}
