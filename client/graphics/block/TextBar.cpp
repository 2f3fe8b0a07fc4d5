/*
 * Selects a font into the DIB's DC, then draws and measures text through that same DC.
 * CDibBar::Create must come first, because it makes the DC and then runs OnCreate, which sets the
 * font.
 */
#include "TextBar.h"

#include <cstring>

#include "FontCharset.h"
#include "Util.h"

CTextBar::CTextBar(int fontSize, bool isBold) : m_fontSize(fontSize), m_isBold(isBold) {}

CTextBar::~CTextBar() {
  // This runs before the base destructor destroys the DIB, so the DC can still take its old font
  // back.
  if (m_dib.GetDCHandle() && m_hOldFont) SelectObject(m_dib.GetDCHandle(), m_hOldFont);
  // The font is ours: it goes once nothing has it selected.
  if (m_hFont) DeleteObject(m_hFont);
}

void CTextBar::OnCreate() {
  m_dib.SetBkMode(TRANSPARENT);

  const WORD codePage = WORD(GetDefaultCodePage());
  LOGFONTA logFont{};
  // GDI reads a positive height as the cell height and a negative one as the character height.
  logFont.lfHeight = m_fontSize;
  logFont.lfWeight = m_isBold ? FW_BOLD : FW_NORMAL;
  logFont.lfCharSet = BYTE(GetCharsetFromCodePage(codePage));
  logFont.lfQuality = ANTIALIASED_QUALITY;
  const std::string face = GetFontFaceFromCodePage(codePage);
  // The structure starts zeroed, so a name cut at 31 bytes still ends in a null.
  std::strncpy(logFont.lfFaceName, face.c_str(), LF_FACESIZE - 1);

  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = CreateFontIndirectA(&logFont);
  m_hOldFont = SelectObject(m_dib.GetDCHandle(), m_hFont);
}

void CTextBar::SetTextColor(int r, int g, int b) {
  if (HDC dc = m_dib.GetDCHandle()) ::SetTextColor(dc, RGB(BYTE(r), BYTE(g), BYTE(b)));
}

void CTextBar::TextOutA(int x, int y, const char* text) {
  m_dib.TextOutA(x, y, text);
  Invalidate();
}

void CTextBar::GetTextExtent(const char* text, SIZE* size) {
  if (!size) return;
  const char* value = text ? text : "";
  // Null text measures as empty, and a failed measurement reports 0 x 0.
  if (!GetTextExtentPoint32A(m_dib.GetDCHandle(), value, int(std::strlen(value)), size)) *size = SIZE{0, 0};
}
