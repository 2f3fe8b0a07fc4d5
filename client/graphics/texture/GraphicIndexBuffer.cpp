/*
 * Works out a buffer's byte size from its index count and format, then keeps size and format so
 * that the device buffer can be released and made again; its contents must then be written again
 * through a lock.
 */
#include "GraphicIndexBuffer.h"

#include <cstdint>

CGraphicIndexBuffer::~CGraphicIndexBuffer() {
  Destroy();
}

bool CGraphicIndexBuffer::Create(int indexCount, D3DFORMAT format) {
  Destroy();
  if (!ms_lpd3dDevice || indexCount < 1) return false;
  // Computed in 64 bits because the device takes a 32-bit size: 1073741824 indices of 4 bytes make
  // 4294967296, one past the limit, and are refused.
  const uint64_t bytes = uint64_t(unsigned(indexCount)) * (format == D3DFMT_INDEX32 ? 4 : 2);
  if (bytes > UINT32_MAX) return false;
  m_d3dFmt = format;
  m_iidxCount = unsigned(indexCount);
  m_dwBufferSize = DWORD(bytes);
  return CreateDeviceObjects();
}

bool CGraphicIndexBuffer::Lock(void** data) {
  if (!m_lpd3dIdxBuf) return false;
  return SUCCEEDED(m_lpd3dIdxBuf->Lock(0, 0, data, 0));
}

void CGraphicIndexBuffer::Unlock() {
  if (m_lpd3dIdxBuf) m_lpd3dIdxBuf->Unlock();
}

bool CGraphicIndexBuffer::CreateDeviceObjects() {
  if (!ms_lpd3dDevice || m_lpd3dIdxBuf || m_dwBufferSize == 0) return false;
  if (FAILED(ms_lpd3dDevice->CreateIndexBuffer(m_dwBufferSize, D3DUSAGE_WRITEONLY, m_d3dFmt, D3DPOOL_DEFAULT,
                                               &m_lpd3dIdxBuf, nullptr))) {
    m_lpd3dIdxBuf = nullptr;
    return false;
  }
  return true;
}

void CGraphicIndexBuffer::DestroyDeviceObjects() {
  if (m_lpd3dIdxBuf) m_lpd3dIdxBuf->Release();
  m_lpd3dIdxBuf = nullptr;
}

void CGraphicIndexBuffer::Destroy() {
  DestroyDeviceObjects();
}
