#pragma once

// A 32-bit top-down DIB section with a memory device context of its own, painted through the
// emulated GDI: the glyph canvas of the font atlas and the picture of a DIB bar. The pixels
// (blue in the lowest byte) may be read and written directly. Game thread only.

#include <windows.h>

class CGraphicDib {
 public:
  CGraphicDib();
  virtual ~CGraphicDib();

  CGraphicDib(const CGraphicDib&) = delete;
  CGraphicDib& operator=(const CGraphicDib&) = delete;

  // A memory context compatible with dc (null: the screen) holding a width x height section,
  // text colour white. False when the context or the section cannot be made; what was made
  // stays until Destroy.
  bool Create(HDC dc, int width, int height);
  void Destroy();

  HDC GetDCHandle() const { return m_hDC; }
  void* GetPointer() const { return m_pvBuf; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  void SetBkMode(int mode);
  // Background colour black, then the byte string at (x, y).
  void TextOutA(int x, int y, const char* text);

 protected:
  HDC m_hDC = nullptr;
  HBITMAP m_hBmp = nullptr;
  BITMAPINFO m_bmi{};
  int m_width = 0;
  int m_height = 0;
  void* m_pvBuf = nullptr;
};
