/*
 * Wraps six GDI calls so that a live Fake can measure and paint text from its glyph table. The
 * linker's --wrap option sends callers to the __wrap_ functions and lets those reach the emulation
 * as __real_; with g_armed null they pass straight through. Creating a font or DIB notes its
 * handle, SelectObject ties noted handles to a DC, and TextOutW looks both up to log the font and
 * paint into the bits. Objects made before the Fake are therefore unknown to it.
 */
#include "FakeGdi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nerim::test::gdifake {

namespace {

// Set by the constructor and cleared by the destructor whatever it held before, so only one Fake
// may live at a time.
std::atomic<Fake*> g_armed{nullptr};

// The emulation makes the real font at this height: the fake answers every measure itself.
constexpr LONG kRealFontHeight = 16;

// GDI answers in whole pixels that an int holds: a table's absurd widths saturate there rather
// than overflow the conversion.
int ToPixels(double value) {
  // NaN would pass through std::clamp unchanged, and converting it to int is undefined.
  if (std::isnan(value)) return 0;
  return int(
      std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

}  // namespace

Fake::Fake() {
  g_armed.store(this);
}

Fake::~Fake() {
  g_armed.store(nullptr);
}

const Glyph& Fake::Answer(wchar_t character) const {
  auto found = glyphs_.find(character);
  return found != glyphs_.end() ? found->second : default_;
}

void Fake::NoteFont(HFONT font, const LOGFONTA& asked) {
  fonts_.push_back(asked);
  if (font) fontOf_[font] = asked;
}

void Fake::NoteSection(HBITMAP bitmap, void* bits, const BITMAPINFO& info) {
  if (!bitmap || !bits) return;
  Section section;
  // The bits still belong to the bitmap and are painted as 32-bit pixels without row padding, so
  // the DIB must have that format and outlive the painting.
  section.bits = static_cast<uint32_t*>(bits);
  section.width = int(info.bmiHeader.biWidth);
  section.height = int(std::abs(info.bmiHeader.biHeight));
  section.topDown = info.bmiHeader.biHeight < 0;
  sections_[bitmap] = section;
}

void Fake::NoteSelect(HDC dc, HGDIOBJ object) {
  // The handle's kind is not known here, so it is looked up in both maps; one found in neither
  // leaves the DC's noted selection as it was.
  if (sections_.count(static_cast<HBITMAP>(object))) bitmapOf_[dc] = static_cast<HBITMAP>(object);
  if (fontOf_.count(static_cast<HFONT>(object))) selectedFont_[dc] = static_cast<HFONT>(object);
}

void Fake::Paint(HDC dc, int x, int y, const wchar_t* text, int count) {
  TextOutCall call;
  call.dc = dc;
  call.x = x;
  call.y = y;
  if (text && count > 0) call.text.assign(text, size_t(count));
  auto font = selectedFont_.find(dc);
  if (font != selectedFont_.end()) call.font = fontOf_[font->second];
  // Logged before the bitmap lookup, so a DC without a noted DIB still records the call though
  // nothing is painted.
  textOuts_.push_back(call);

  auto bitmap = bitmapOf_.find(dc);
  if (bitmap == bitmapOf_.end()) return;
  const Section& section = sections_[bitmap->second];
  // 64 bits wide, because advances that each saturate at 2147483647 would overflow an int when
  // added.
  int64_t pen = x;
  for (wchar_t character : call.text) {
    const Glyph& glyph = Answer(character);
    // With A = -1.5, B = 8 and C = 0.25 the advance is ceil(6.75) = 7 and the overhang floor(-1.5)
    // = -2, so a pen at 10 fills columns 8 to 16 and moves on to 17.
    const int64_t advance = ToPixels(std::ceil(glyph.a + glyph.b + glyph.c));
    const int64_t overhang = glyph.a < 0 ? ToPixels(std::floor(glyph.a)) : 0;
    const uint32_t pixel = uint32_t(glyph.coverage) * 0x010101u;
    for (int row = std::max(y, 0); row < std::min(y + glyph.cy, section.height); ++row) {
      const int line = section.topDown ? row : section.height - 1 - row;
      for (int64_t col = std::max<int64_t>(pen + overhang, 0);
           col < std::min<int64_t>(pen + advance, section.width); ++col)
        section.bits[size_t(line) * size_t(section.width) + size_t(col)] = pixel;
    }
    pen += advance;
  }
}

}  // namespace nerim::test::gdifake

using nerim::test::gdifake::g_armed;
using nerim::test::gdifake::kRealFontHeight;
using nerim::test::gdifake::ToPixels;

extern "C" {

HFONT __real_CreateFontIndirectA(const LOGFONTA* logFont);
HBITMAP __real_CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
HGDIOBJ __real_SelectObject(HDC dc, HGDIOBJ object);
BOOL __real_GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL __real_GetCharABCWidthsFloatW(HDC dc, UINT first, UINT last, LPABCFLOAT abc);
BOOL __real_TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);

HFONT __wrap_CreateFontIndirectA(const LOGFONTA* logFont) {
  auto* fake = g_armed.load();
  if (!fake || !logFont) return __real_CreateFontIndirectA(logFont);
  LOGFONTA small = *logFont;
  small.lfHeight = kRealFontHeight;
  HFONT font = __real_CreateFontIndirectA(&small);
  // Notes the caller's own request, not the resized copy, so a font asked for at height -24 is
  // remembered as -24.
  fake->NoteFont(font, *logFont);
  return font;
}

HBITMAP __wrap_CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset) {
  HBITMAP bitmap = __real_CreateDIBSection(dc, info, usage, bits, section, offset);
  if (auto* fake = g_armed.load(); fake && info && bits) fake->NoteSection(bitmap, *bits, *info);
  return bitmap;
}

HGDIOBJ __wrap_SelectObject(HDC dc, HGDIOBJ object) {
  if (auto* fake = g_armed.load()) fake->NoteSelect(dc, object);
  return __real_SelectObject(dc, object);
}

BOOL __wrap_GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  auto* fake = g_armed.load();
  if (!fake) return __real_GetTextExtentPoint32W(dc, text, count, size);
  fake->NoteMeasure();
  if (!size) return FALSE;
  *size = SIZE{0, 0};
  double width = 0.0;
  for (int i = 0; text && i < count; ++i) {
    if (fake->ExtentFails(text[i])) return FALSE;
    const auto& glyph = fake->Answer(text[i]);
    // Rounded up per character as Paint does, so the extent matches the painted advances: two
    // characters 7.25 wide measure 16, not 15.
    width += std::ceil(glyph.a + glyph.b + glyph.c);
    size->cy = std::max<LONG>(size->cy, glyph.cy);
  }
  size->cx = ToPixels(width);
  return TRUE;
}

BOOL __wrap_GetCharABCWidthsFloatW(HDC dc, UINT first, UINT last, LPABCFLOAT abc) {
  auto* fake = g_armed.load();
  if (!fake) return __real_GetCharABCWidthsFloatW(dc, first, last, abc);
  if (!abc || last < first) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    if (fake->AbcFails(wchar_t(c))) return FALSE;
    const auto& glyph = fake->Answer(wchar_t(c));
    abc[c - first] = ABCFLOAT{glyph.a, glyph.b, glyph.c};
  }
  return TRUE;
}

BOOL __wrap_TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  auto* fake = g_armed.load();
  if (!fake) return __real_TextOutW(dc, x, y, text, count);
  fake->Paint(dc, x, y, text, count);
  // The result depends on the text pointer alone; a call that painted nothing still succeeds.
  return text ? TRUE : FALSE;
}

}  // extern "C"
