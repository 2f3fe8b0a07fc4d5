// A deterministic stand-in for the GDI text calls, for tests of code that measures and rasterises
// glyphs. A binary that links it has CreateFontIndirectA, CreateDIBSection, SelectObject,
// GetTextExtentPoint32W, GetCharABCWidthsFloatW and TextOutW wrapped at link time: while a Fake
// lives they answer from its table, otherwise the emulated GDI answers. Fonts and DIB sections are
// still made by the emulation (fonts at a small size whatever was asked), so handles stay real;
// the fake remembers what each font was asked for and which DIB and font each DC has selected.
// TextOutW paints each character's advance (ceil(A + B + C), saturated to an int as the extents
// are), and a negative A before it, by its cell height with its coverage (the value in the blue,
// green and red bytes) at the pen, clipped to the DIB. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "windows.h"

namespace nerim::test::gdifake {

struct Glyph {
  float a = 0.0f;  // ABC widths
  float b = 8.0f;
  float c = 0.0f;
  int cy = 16;  // the height GetTextExtentPoint32W answers
  uint8_t coverage = 255;
};

struct TextOutCall {
  HDC dc = nullptr;
  int x = 0;
  int y = 0;
  std::wstring text;
  LOGFONTA font{};  // what the selected font was asked for (zero when none was)
};

class Fake {
 public:
  Fake();
  ~Fake();
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;

  // The answers for one character (the default for every other one).
  Glyph& glyph(wchar_t character) { return glyphs_[character]; }
  Glyph& defaultGlyph() { return default_; }
  // The character's extent or ABC query fails.
  void FailExtent(wchar_t character) { failExtent_.insert(character); }
  void FailAbc(wchar_t character) { failAbc_.insert(character); }

  // Every font asked for, in order.
  const std::vector<LOGFONTA>& fonts() const { return fonts_; }
  const std::vector<TextOutCall>& textOuts() const { return textOuts_; }
  int measureCalls() const { return measureCalls_; }

  // ---- for the wrappers
  const Glyph& Answer(wchar_t character) const;
  bool ExtentFails(wchar_t character) const { return failExtent_.count(character) != 0; }
  bool AbcFails(wchar_t character) const { return failAbc_.count(character) != 0; }
  void NoteFont(HFONT font, const LOGFONTA& asked);
  void NoteSection(HBITMAP bitmap, void* bits, const BITMAPINFO& info);
  void NoteSelect(HDC dc, HGDIOBJ object);
  void NoteMeasure() { ++measureCalls_; }
  void Paint(HDC dc, int x, int y, const wchar_t* text, int count);

 private:
  struct Section {
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    bool topDown = true;
  };

  std::map<wchar_t, Glyph> glyphs_;
  Glyph default_;
  std::set<wchar_t> failExtent_;
  std::set<wchar_t> failAbc_;
  std::vector<LOGFONTA> fonts_;
  std::vector<TextOutCall> textOuts_;
  int measureCalls_ = 0;
  std::map<HFONT, LOGFONTA> fontOf_;
  std::map<HBITMAP, Section> sections_;
  std::map<HDC, HBITMAP> bitmapOf_;
  std::map<HDC, HFONT> selectedFont_;
};

}  // namespace nerim::test::gdifake
