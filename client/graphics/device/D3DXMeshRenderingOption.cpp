/*
 * Sets the drawing states in the constructor and undoes them in the destructor, so the object must
 * stay alive around the draw calls. Each Save call is paired with a Restore.
 */
#include "D3DXMeshRenderingOption.h"

#include "StateManager.h"

CD3DXMeshRenderingOption::CD3DXMeshRenderingOption(D3DFILLMODE fillMode, const D3DXMATRIX& world) {
  ms_lpd3dDevice->GetFVF(&m_dwFVF);
  CStateManager& state = CStateManager::Instance();
  state.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  state.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetRenderState(D3DRS_FILLMODE, fillMode);
  state.SaveTransform(D3DTS_WORLD, &world);
  state.SetTexture(0, nullptr);
  // The destructor does not bind textures again, and it sets the fill mode to solid whatever it
  // was before.
  state.SetTexture(1, nullptr);
}

CD3DXMeshRenderingOption::~CD3DXMeshRenderingOption() {
  CStateManager& state = CStateManager::Instance();
  state.SetFVF(m_dwFVF);
  state.RestoreTransform(D3DTS_WORLD);
  state.RestoreTextureStageState(0, D3DTSS_COLORARG1);
  state.RestoreTextureStageState(0, D3DTSS_COLOROP);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAOP);
  state.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}
