/*
 * Keeps one rectangular block of a larger DIB in a dynamic texture and draws it. Create makes the
 * texture and records the block but uploads no pixels; InvalidateRect copies a changed area from
 * the DIB, and Render draws the whole texture as a quad, cut to the clip rectangle if one is set.
 * The DIB is only pointed to and not released by the destructor, so it must outlive the uploads.
 */
#include "BlockTexture.h"

#include <algorithm>
#include <cstring>

#include "ImageQuad.h"
#include "NerimTrace.h"

CBlockTexture::CBlockTexture() = default;

CBlockTexture::~CBlockTexture() {
  if (m_lpd3dTexture) m_lpd3dTexture->Release();
}

bool CBlockTexture::Create(CGraphicDib* dib, const RECT& rect, DWORD textureWidth, DWORD textureHeight) {
  if (!ms_lpd3dDevice || !dib) return false;
  if (m_lpd3dTexture) m_lpd3dTexture->Release();
  // Cleared at once, so after a failed creation Render and InvalidateRect find no texture and
  // return.
  m_lpd3dTexture = nullptr;
  if (FAILED(ms_lpd3dDevice->CreateTexture(textureWidth, textureHeight, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                           D3DPOOL_DEFAULT, &m_lpd3dTexture, nullptr))) {
    m_lpd3dTexture = nullptr;
    return false;
  }
  // Texels beyond the DIB are never uploaded, yet the quad shows them: they start transparent.
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(m_lpd3dTexture->LockRect(0, &locked, nullptr, 0))) {
    // Cleared row by row because the pitch may be wider than the texels of a row.
    if (locked.pBits && locked.Pitch >= INT(textureWidth * 4))
      for (DWORD y = 0; y < textureHeight; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), 0,
                    size_t(textureWidth) * 4);
    m_lpd3dTexture->UnlockRect(0);
  }
  m_pDIB = dib;
  m_rect = rect;
  m_dwWidth = textureWidth;
  m_dwHeight = textureHeight;
  // A new block starts unclipped, so SetClipRect has to follow Create.
  m_bClipEnable = false;
  return true;
}

void CBlockTexture::SetClipRect(const RECT& rect) {
  m_clipRect = rect;
  m_bClipEnable = true;
}

void CBlockTexture::InvalidateRect(const RECT& rect) {
  const LONG L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
  if (rect.right < L || rect.left > R || rect.bottom < T || rect.top > B) {
    Tracen("InvalidateRect() - Strange rect");
    return;
  }
  if (!m_lpd3dTexture || !m_pDIB || !m_pDIB->GetPointer()) return;

  // From DIB to block coordinates: with a block from 256 to 512 across, a rect from 300 to 600
  // gives 44 to 256.
  RECT lockRect{std::max<LONG>(rect.left - L, 0), std::max<LONG>(rect.top - T, 0),
                std::min(R, rect.right) - L, std::min(B - T, rect.bottom - T)};
  // The block lies inside its DIB and its texture; nothing outside either is touched.
  lockRect.right = std::min<LONG>({lockRect.right, LONG(m_dwWidth), m_pDIB->GetWidth() - L});
  lockRect.bottom = std::min<LONG>({lockRect.bottom, LONG(m_dwHeight), m_pDIB->GetHeight() - T});
  // A rect that only touches the block's edge passes the first test and ends here.
  if (lockRect.right <= lockRect.left || lockRect.bottom <= lockRect.top) return;

  D3DLOCKED_RECT locked{};
  if (FAILED(m_lpd3dTexture->LockRect(0, &locked, &lockRect, 0)) || !locked.pBits) {
    Tracen("InvalidateRect() - Failed to LockRect");
    return;
  }
  const uint32_t* dib = static_cast<const uint32_t*>(m_pDIB->GetPointer());
  const size_t dibWidth = size_t(m_pDIB->GetWidth());
  const LONG width = lockRect.right - lockRect.left;
  for (LONG y = lockRect.top; y < lockRect.bottom; ++y) {
    // The source is addressed from the DIB's origin, but pBits already points at the locked
    // rectangle's corner, so the target row counts from lockRect.top.
    const uint32_t* from = dib + size_t(T + y) * dibWidth + size_t(L + lockRect.left);
    uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                               size_t(y - lockRect.top) * size_t(locked.Pitch));
    // A pixel of exactly 0 stays transparent and any other becomes opaque: 0x00FF0000 is stored as
    // 0xFFFF0000.
    for (LONG x = 0; x < width; ++x) to[x] = from[x] ? (from[x] | 0xFF000000u) : 0;
  }
  m_lpd3dTexture->UnlockRect(0);
}

void CBlockTexture::Render(int x, int y) {
  if (!m_lpd3dTexture) return;
  // x and y place the DIB's origin, so blocks of one DIB drawn with the same x and y line up.
  float sx = float(x + m_rect.left), sy = float(y + m_rect.top);
  float ex = sx + float(m_dwWidth), ey = sy + float(m_dwHeight);
  float su = 0.0f, sv = 0.0f, eu = 1.0f, ev = 1.0f;

  if (m_bClipEnable) {
    const float left = float(m_clipRect.left), top = float(m_clipRect.top), right = float(m_clipRect.right),
                bottom = float(m_clipRect.bottom);
    if (right < sx || ex < left || bottom < sy || ey < top) return;
    if (sx < left) {
      // Texture coordinates shrink with the quad, so the image is cut and not squeezed: 64 pixels
      // off the left of a 256-wide texture give su = 0.25.
      su = (left - sx) / float(m_dwWidth);
      sx = left;
    }
    if (ex > right) {
      eu = 1.0f - (ex - right) / float(m_dwWidth);
      ex = right;
    }
    if (sy < top) {
      sv = (top - sy) / float(m_dwHeight);
      sy = top;
    }
    if (ey > bottom) {
      ev = 1.0f - (ey - bottom) / float(m_dwHeight);
      ey = bottom;
    }
  }
  // Direct3D 9 puts pixel centres at whole coordinates; the half-pixel shift lines texels up with
  // pixels.
  nerim::image::DrawRect(sx - 0.5f, sy - 0.5f, ex - 0.5f, ey - 0.5f, su, sv, eu, ev, 0xFFFFFFFF,
                         m_lpd3dTexture);
}
