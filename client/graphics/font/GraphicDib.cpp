/*
 * Pairs a memory context with a bitmap whose pixels stay addressable, so GDI text drawn through
 * the context appears in the buffer. Create must succeed before the buffer can be used, and it
 * discards any earlier canvas first.
 */
#include "GraphicDib.h"

#include <cstring>

CGraphicDib::CGraphicDib() = default;

CGraphicDib::~CGraphicDib() {
  Destroy();
}

bool CGraphicDib::Create(HDC dc, int width, int height) {
  Destroy();

  m_bmi = BITMAPINFO{};
  m_bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  m_bmi.bmiHeader.biWidth = width;
  m_bmi.bmiHeader.biHeight = -height;  // rows run top-down
  m_bmi.bmiHeader.biPlanes = 1;
  m_bmi.bmiHeader.biBitCount = 32;
  m_bmi.bmiHeader.biCompression = BI_RGB;

  m_hDC = CreateCompatibleDC(dc);
  if (!m_hDC) return false;

  void* bits = nullptr;
  m_hBmp = CreateDIBSection(m_hDC, &m_bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // On this exit the size and pixel pointer keep the zero and null that Destroy gave them, though
  // the context handle is set.
  if (!m_hBmp || !bits) return false;

  m_width = width;
  m_height = height;
  m_pvBuf = bits;
  SelectObject(m_hDC, m_hBmp);
  ::SetTextColor(m_hDC, RGB(255, 255, 255));
  return true;
}

void CGraphicDib::Destroy() {
  // The context goes first, so the section is no longer selected anywhere when it is deleted.
  if (m_hDC) DeleteDC(m_hDC);
  if (m_hBmp) DeleteObject(m_hBmp);
  // Cleared handles let Destroy run again, as the destructor does after an explicit call.
  m_hDC = nullptr;
  m_hBmp = nullptr;
  m_bmi = BITMAPINFO{};
  m_width = 0;
  m_height = 0;
  m_pvBuf = nullptr;
}

void CGraphicDib::SetBkMode(int mode) {
  if (m_hDC) ::SetBkMode(m_hDC, mode);
}

void CGraphicDib::TextOutA(int x, int y, const char* text) {
  if (!m_hDC || !text) return;
  ::SetBkColor(m_hDC, RGB(0, 0, 0));
  ::TextOutA(m_hDC, x, y, text, int(std::strlen(text)));
}
