#pragma once

// A line (or, multi-line, a block) of text drawn by one text instance that the window owns: its
// font, colour, alignment, secret and edit-cursor display, and a clip by the clipping mask. The
// window's geometry follows the text: its render box and shown test measure the laid-out text,
// not the window's own size. It never calls its script's "OnUpdate" or "OnRender".

#include <cstdint>
#include <string>

#include "GraphicTextInstance.h"
#include "Window.h"

namespace UI {

class CTextLine : public CWindow {
 public:
  explicit CTextLine(PyObject* handler);
  ~CTextLine() override;

  // ---- forwarded to the text instance. The alignments are the text's (1 left, 2 centre,
  // 3 right; 16 top, 32 centre, 48 bottom); they hide the window's own alignment setters, which
  // stay reachable through CWindow.
  void SetMax(int count) { m_TextInstance.SetMax(count); }
  void SetHorizontalAlign(int align) { m_TextInstance.SetHorizonalAlign(align); }
  void SetVerticalAlign(int align) { m_TextInstance.SetVerticalAlign(align); }
  void SetSecret(bool secret) { m_TextInstance.SetSecret(secret); }
  void SetOutline(bool outline) { m_TextInstance.SetOutline(outline); }
  void SetFeather(bool feather) { m_TextInstance.SetFeather(feather); }
  void SetMultiLine(bool multiLine) { m_TextInstance.SetMultiLine(multiLine); }
  void SetFontColor(DWORD color) { m_TextInstance.SetColor(color); }
  // Opaque; each channel times 255, truncated toward zero and or-ed in without masking, as the
  // scripts have always had it (so a channel outside 0..1 runs into its neighbours' bits). NaN and
  // products beyond int count as 0.
  void SetFontColor(float r, float g, float b) { SetFontColor(FontColorFromFloats(r, g, b)); }
  static DWORD FontColorFromFloats(float r, float g, float b);
  void SetLimitWidth(float width) { m_TextInstance.SetLimitWidth(width); }
  void ShowCursor() { m_TextInstance.ShowCursor(); }
  void HideCursor() { m_TextInstance.HideCursor(); }
  bool IsShowCursor() const { return m_TextInstance.IsShowCursor(); }
  void GetTextSize(int* width, int* height) const { m_TextInstance.GetTextSize(width, height); }

  // The font resource "<name>.fnt"; a name that gives no font leaves the font as it was.
  void SetFontName(const char* name);
  // Lays the text out at once (through OnSetText).
  void SetText(const char* text) { OnSetText(text ? text : ""); }
  const std::string& GetText() const { return m_TextInstance.GetValueStringReference(); }
  // The character under the mouse, -1 when none.
  int GetCursorPosition() const;

  // A position the scripts keep with the line; the line itself does not read it.
  void SetFixedRenderPos(uint16_t x, uint16_t y) {
    m_wFixedRenderX = x;
    m_wFixedRenderY = y;
    m_bFixedRenderPos = true;
  }
  void GetRenderPos(uint16_t* x, uint16_t* y) const {
    *x = m_wFixedRenderX;
    *y = m_wFixedRenderY;
  }
  bool HasFixedRenderPos() const { return m_bFixedRenderPos; }

  const CGraphicTextInstance& GetTextInstance() const { return m_TextInstance; }

  // ---- base operations measured on the text
  bool IsShow() override;
  int GetRenderingWidth() override;
  int GetRenderingHeight() override;

  // ---- added after the base slots
  virtual void OnSetText(const char* text);

 protected:
  void OnUpdate() override;
  void OnRender() override;
  void OnUpdateRenderBox() override;
  void OnSetRenderingRect() override;
  void OnChangePosition() override;

  CGraphicTextInstance m_TextInstance;
  uint16_t m_wFixedRenderX = 0;
  uint16_t m_wFixedRenderY = 0;
  bool m_bFixedRenderPos = false;
};

}  // namespace UI
