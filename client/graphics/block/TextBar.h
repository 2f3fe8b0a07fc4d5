#pragma once

// An off-screen strip of text: a DIB bar with a GDI font of the default code page's face and
// character set, drawn into with a transparent background. Every TextOutA uploads the bar again.
// Game thread only.

#include "DibBar.h"

class CTextBar : public CDibBar {
 public:
  CTextBar(int fontSize, bool isBold);
  ~CTextBar() override;

  // The DC's text colour, each component taken as a byte.
  void SetTextColor(int r, int g, int b);
  void TextOutA(int x, int y, const char* text);
  void GetTextExtent(const char* text, SIZE* size);

 protected:
  void OnCreate() override;

  HFONT m_hFont = nullptr;
  HGDIOBJ m_hOldFont = nullptr;
  int m_fontSize;
  bool m_isBold;
};
