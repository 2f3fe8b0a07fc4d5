#pragma once

// A device vertex buffer that remembers how it was made, so that its owner can give it up before
// a device reset and make it again afterwards (with undefined contents, which the owner refills).
// Game thread only.

#include "GraphicBase.h"

class CGraphicVertexBuffer : public CGraphicBase {
 public:
  CGraphicVertexBuffer() = default;
  ~CGraphicVertexBuffer() override;

  CGraphicVertexBuffer(const CGraphicVertexBuffer&) = delete;
  CGraphicVertexBuffer& operator=(const CGraphicVertexBuffer&) = delete;

  // vertexCount x the FVF's vertex size bytes; false without a device, for a count below 1 or when
  // the device refuses. Any old buffer is released first.
  virtual bool Create(int vertexCount, DWORD fvf, DWORD usage, D3DPOOL pool);
  // The whole buffer, locked for writing (whatever the usage: callers lock to fill it).
  virtual bool Lock(void** data);
  // The first vertexCount vertices (at least one), locked for writing.
  bool LockRange(unsigned vertexCount, void** data) const;
  bool Unlock() const;

  unsigned GetVertexCount() const { return m_vertexCount; }
  IDirect3DVertexBuffer9* GetD3DVertexBuffer() const { return m_lpd3dVB; }

  // Makes the buffer again from the stored size, usage, FVF and pool; false when one exists.
  bool CreateDeviceObjects();
  void DestroyDeviceObjects();
  void Destroy();

 protected:
  IDirect3DVertexBuffer9* m_lpd3dVB = nullptr;
  DWORD m_dwBufferSize = 0;
  DWORD m_dwFVF = 0;
  DWORD m_dwUsage = 0;
  D3DPOOL m_d3dPool = D3DPOOL_DEFAULT;
  unsigned m_vertexCount = 0;
};
