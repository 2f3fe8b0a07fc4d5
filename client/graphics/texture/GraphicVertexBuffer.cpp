#include "GraphicVertexBuffer.h"

#include <cstdint>

CGraphicVertexBuffer::~CGraphicVertexBuffer() {
  Destroy();
}

bool CGraphicVertexBuffer::Create(int vertexCount, DWORD fvf, DWORD usage, D3DPOOL pool) {
  Destroy();
  if (!ms_lpd3dDevice || vertexCount < 1) return false;

  const uint64_t bytes = uint64_t(unsigned(vertexCount)) * Nerim9_D3DXGetFVFVertexSize(fvf);
  if (bytes == 0 || bytes > UINT32_MAX) return false;

  m_vertexCount = unsigned(vertexCount);
  m_dwBufferSize = DWORD(bytes);
  m_dwFVF = fvf;
  m_dwUsage = usage;
  m_d3dPool = pool;
  return CreateDeviceObjects();
}

// Every caller locks to fill the buffer, whatever its usage: a read-only lock would tell the device
// that nothing changed, and the new vertices would never reach the GPU.
bool CGraphicVertexBuffer::Lock(void** data) {
  if (!m_lpd3dVB) return false;
  return SUCCEEDED(m_lpd3dVB->Lock(0, 0, data, 0));
}

bool CGraphicVertexBuffer::LockRange(unsigned vertexCount, void** data) const {
  if (!m_lpd3dVB || vertexCount == 0 || m_vertexCount == 0) return false;
  const uint64_t bytes = uint64_t(vertexCount) * (m_dwBufferSize / m_vertexCount);
  // Size 0 would mean the whole buffer; a range past its end is the device's to refuse.
  if (bytes == 0 || bytes > UINT32_MAX) return false;
  return SUCCEEDED(m_lpd3dVB->Lock(0, UINT(bytes), data, 0));
}

bool CGraphicVertexBuffer::Unlock() const {
  if (!m_lpd3dVB) return false;
  return SUCCEEDED(m_lpd3dVB->Unlock());
}

bool CGraphicVertexBuffer::CreateDeviceObjects() {
  if (!ms_lpd3dDevice || m_lpd3dVB || m_dwBufferSize == 0) return false;
  if (FAILED(ms_lpd3dDevice->CreateVertexBuffer(m_dwBufferSize, m_dwUsage, m_dwFVF, m_d3dPool, &m_lpd3dVB,
                                                nullptr))) {
    m_lpd3dVB = nullptr;
    return false;
  }
  return true;
}

void CGraphicVertexBuffer::DestroyDeviceObjects() {
  if (m_lpd3dVB) m_lpd3dVB->Release();
  m_lpd3dVB = nullptr;
}

void CGraphicVertexBuffer::Destroy() {
  DestroyDeviceObjects();
}
