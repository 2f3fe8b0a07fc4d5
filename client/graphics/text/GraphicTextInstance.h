#pragma once

// The drawable text of the client: UI text and edit lines, chat lines, name tags. It holds a byte
// string in the default code page, the font it is drawn with, colours, alignment and flags.
// Update lays the string out into a row of glyphs of the font's atlas with one colour each, the
// hyperlinks and the emoji images of the text; Render draws that row. Layout understands the text
// tags ("|c" colour, "|r" reset, "|H" link "|h" label "|h", "|E" emoji "|e", "||"), switches code
// page at "@NNNN" tokens ("@9999" is UTF-8), shapes and reverses Arabic text when the default code
// page is 1256, and shows stars in secret mode. It lays itself out again only after its text or
// font changed.
//
// Instances come from a pool. Game thread only: the pool, the vertex batch of Render and the
// hyperlink hover state are process-wide and unguarded.

#include <cstdint>
#include <string>
#include <vector>

#include "GraphicImageInstance.h"
#include "GraphicText.h"
#include "Pool.h"

class CGraphicTextInstance {
 public:
  enum EHorizontalAlign {
    HORIZONTAL_ALIGN_LEFT = 0x01,
    HORIZONTAL_ALIGN_CENTER = 0x02,
    HORIZONTAL_ALIGN_RIGHT = 0x03,
  };
  enum EVerticalAlign {
    VERTICAL_ALIGN_TOP = 0x10,
    VERTICAL_ALIGN_CENTER = 0x20,
    VERTICAL_ALIGN_BOTTOM = 0x30,
  };

  // The visible part of a link, in pixels from the start of the text (from its right end when
  // the default code page is 1256), and the hidden text it carries.
  struct SHyperlink {
    int16_t sx = 0;
    int16_t ex = 0;
    std::wstring text;
  };
  struct SEmoji {
    int16_t x = 0;
    CGraphicImageInstance* pInstance = nullptr;  // owned, from the image instance pool
  };

  static CGraphicTextInstance* New();
  static void Delete(CGraphicTextInstance* instance);
  static void DestroySystem();
  static CDynamicPool<CGraphicTextInstance> ms_kPool;

  // Mouse position in screen pixels; forgets the hovered link, which the next Render finds again.
  static void Hyperlink_UpdateMousePos(int x, int y);
  // The hovered link's hidden text in the default code page; bytes written, 0 when none.
  static int Hyperlink_GetText(char* buffer, int size);

  // Where edit lines read the input cursor (in visible characters). The application installs the
  // text input's; without one the cursor stands after the last glyph.
  static void SetInputCursorSource(int (*source)());

  CGraphicTextInstance();
  virtual ~CGraphicTextInstance();

  CGraphicTextInstance(const CGraphicTextInstance&) = delete;
  CGraphicTextInstance& operator=(const CGraphicTextInstance&) = delete;

  // Everything back to the defaults except the text colour; emoji images go back to their pool
  // and the font is released.
  void Destroy();

  void Update();
  void Render(const RECT* clip = nullptr);

  // The zero-terminated text (the length is not used); a different text makes the layout stale.
  void SetValue(const char* text, size_t length = size_t(-1));
  void SetValueString(const std::string& value);
  const std::string& GetValueStringReference() const { return m_stText; }

  // A different font makes the layout stale.
  void SetTextPointer(CGraphicText* text);
  CGraphicText* GetTextPointer() const { return m_roText.GetPointer(); }

  // Glyphs in the old text colour follow the new one.
  void SetColor(DWORD color);
  void SetColor(float r, float g, float b, float a = 1.0f);
  void SetOutLineColor(float r, float g, float b, float a = 1.0f);
  DWORD GetColor() const { return m_dwTextColor; }

  void SetSecret(bool secret) { m_isSecret = secret; }
  void SetOutline(bool outline) { m_isOutline = outline; }
  void SetMultiLine(bool multiLine) { m_isMultiLine = multiLine; }
  void SetFeather(bool feather) { m_fFontFeather = feather ? 0.5f : 0.0f; }
  void SetMax(int max) { m_iMax = WORD(max); }
  bool IsSecret() const { return m_isSecret; }
  bool IsOutline() const { return m_isOutline; }
  bool IsMultiLine() const { return m_isMultiLine; }
  float GetFeather() const { return m_fFontFeather; }
  int GetMax() const { return m_iMax; }

  void SetHorizonalAlign(int align) { m_hAlign = BYTE(align); }
  void SetVerticalAlign(int align) { m_vAlign = BYTE(align); }
  int GetHorizontalAlign() const { return m_hAlign; }
  int GetVerticalAlign() const { return m_vAlign; }

  void SetLimitWidth(float width) { m_fLimitWidth = width; }
  float GetLimitWidth() const { return m_fLimitWidth; }
  void SetPosition(float x, float y, float z = 0.0f);
  const D3DXVECTOR3& GetPosition() const { return m_v3Position; }

  // Margins that hide glyphs of single-line text.
  void SetRenderBox(const RECT& box) { m_renderBox = box; }
  // Enabled only once a layout produced glyphs (text width and line height not 0).
  void iSetRenderingRect(int left, int top, int right, int bottom);

  void ShowCursor() { m_isCursor = true; }
  void HideCursor() { m_isCursor = false; }
  bool IsShowCursor() const { return m_isCursor; }

  // ---- after Update
  bool IsUpdated() const { return m_isUpdate; }
  void GetTextSize(int* width, int* height) const;
  int GetLineHeight() const { return m_textHeight; }
  int GetTextLineCount() const;
  // The first glyph whose cell, added to the cells before it, reaches beyond x; -1 when none.
  int PixelPositionToCharacterPosition(int x) const;
  const std::vector<SCharacterInfomation*>& GetCharacterInfomations() const { return m_pCharInfoVector; }
  const std::vector<DWORD>& GetColors() const { return m_dwColorInfoVector; }
  const std::vector<SHyperlink>& GetHyperlinks() const { return m_hyperlinkVector; }
  const std::vector<SEmoji>& GetEmojis() const { return m_emojiVector; }
  // The glyphs Render drew last: the first and one past the last (edit lines scroll).
  int GetVisibleStart() const { return m_startPos; }
  int GetVisibleEnd() const { return m_endPos; }

 protected:
  friend struct STextLayout;
  friend struct STextRender;

  void ClearLayout();

  DWORD m_dwTextColor = 0xFFFFFFFF;
  DWORD m_dwOutLineColor = 0xFF000000;
  WORD m_textWidth = 0;
  WORD m_textHeight = 0;
  BYTE m_hAlign = HORIZONTAL_ALIGN_LEFT;
  BYTE m_vAlign = VERTICAL_ALIGN_TOP;
  WORD m_startPos = 0;
  WORD m_endPos = 0;
  RECT m_renderBox{0, 0, 0, 0};
  WORD m_iMax = 0;
  float m_fLimitWidth = 1600.0f;
  bool m_isCursor = false;
  bool m_isSecret = false;
  bool m_isMultiLine = false;
  bool m_isOutline = false;
  float m_fFontFeather = 0.5f;
  std::string m_stText;
  D3DXVECTOR3 m_v3Position{0.0f, 0.0f, 0.0f};
  bool m_isUpdate = false;
  CGraphicText::TRef m_roText;
  std::vector<SCharacterInfomation*> m_pCharInfoVector;
  std::vector<DWORD> m_dwColorInfoVector;
  std::vector<SHyperlink> m_hyperlinkVector;
  std::vector<SEmoji> m_emojiVector;
  bool m_isUseRenderingRect = false;
  RECT m_RenderingRect{0, 0, 0, 0};
};

// The text's rows of at most width pixels in font (the first row of at most firstWidth), broken at
// blanks; a word wider than a row stays whole on a row of its own.
std::vector<std::string> WrapAtWords(CGraphicText* font, const std::string& text, int firstWidth, int width);
