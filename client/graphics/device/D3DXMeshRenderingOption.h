#pragma once

// A scope that sets the states for drawing a solid-colour mesh (the colour is the texture
// factor) and puts them back when it closes.

#include "Screen.h"

class CD3DXMeshRenderingOption : public CScreen {
 public:
  CD3DXMeshRenderingOption(D3DFILLMODE fillMode, const D3DXMATRIX& world);
  virtual ~CD3DXMeshRenderingOption();

  CD3DXMeshRenderingOption(const CD3DXMeshRenderingOption&) = delete;
  CD3DXMeshRenderingOption& operator=(const CD3DXMeshRenderingOption&) = delete;

 private:
  DWORD m_dwFVF = 0;
};
