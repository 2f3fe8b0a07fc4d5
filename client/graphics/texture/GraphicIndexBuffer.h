#pragma once

// A device index buffer of 16- or 32-bit indices (write-only, default pool) that can be given up
// before a device reset and made again afterwards. Game thread only.

#include "GraphicBase.h"

class CGraphicIndexBuffer : public CGraphicBase {
 public:
  CGraphicIndexBuffer() = default;
  ~CGraphicIndexBuffer() override;

  CGraphicIndexBuffer(const CGraphicIndexBuffer&) = delete;
  CGraphicIndexBuffer& operator=(const CGraphicIndexBuffer&) = delete;

  // indexCount x 4 bytes for D3DFMT_INDEX32, x 2 for any other format; false without a device, for
  // a count below 1 or when the device refuses.
  bool Create(int indexCount, D3DFORMAT format);
  bool Lock(void** data);
  void Unlock();

  IDirect3DIndexBuffer9* GetD3DIndexBuffer() const { return m_lpd3dIdxBuf; }

  bool CreateDeviceObjects();
  void DestroyDeviceObjects();
  void Destroy();

 protected:
  IDirect3DIndexBuffer9* m_lpd3dIdxBuf = nullptr;
  DWORD m_dwBufferSize = 0;
  D3DFORMAT m_d3dFmt = D3DFMT_INDEX16;
  unsigned m_iidxCount = 0;
};
