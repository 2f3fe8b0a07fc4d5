// Metrics from the requested height, text extents and ABC widths.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "windows.h"

namespace {

using gdi_test::Canvas;
using gdi_test::FontDir;

// The directory constants are constexpr, so they are ready before this string is built during
// static initialization.
const std::string kTextMetricsSans = gdi_test::LiberationFont("LiberationSans-Regular.ttf");
const std::string kTextMetricsDejaVu = gdi_test::DejaVuFont("DejaVuSans.ttf");

// FreeType's own advance of a text at a pixel size, rounded to whole pixels per glyph.
int FreeTypeAdvance(const std::string& file, int pixels, const std::wstring& text) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int total = 0;
  // A font that cannot be opened gives 0, which the callers' comparisons with a measured width
  // then report.
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, pixels);
    for (wchar_t c : text) {
      // Advances are in 1/64 pixel: 600 (9.375) gives 632 >> 6 = 9, and 608 (9.5) gives 10.
      // Rounding happens per glyph, before the sum.
      if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP) == 0) total += static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    FT_Done_Face(face);
  }
  if (library) FT_Done_FreeType(library);
  return total;
}

// Negative heights give the em, and the cell is the rounded ascent plus the rounded descent: at
// -12 Liberation has 1854 * 12 / 2048 = 10.9 and 434 * 12 / 2048 = 2.5, so 11 + 3. Positive
// heights give the cell, and the em follows: 20 * 2048 / (1854 + 434) = 17.9, so 18. The cell then
// stays as requested: 13 is expected to report 13, although its 12-pixel em has parts of 11 and 3.
TEST(GdiTextMetrics, CellHeightAndEmFromTheRequestedHeight) {
  // Liberation Sans: 2048 units per em, win ascent 1854, win descent 434.
  // DejaVu Sans: 2048 units per em, win ascent 1901, win descent 483.
  struct Case {
    const char* name;
    std::string file;
    LONG height;
    int pixels;  // the em the font is rendered at
    LONG cellHeight;
  };
  const Case kCases[] = {
      {"-12 is a 12-pixel em", kTextMetricsSans, -12, 12, 11 + 3},
      {"0 is a 12-pixel em", kTextMetricsSans, 0, 12, 11 + 3},
      {"-16", kTextMetricsSans, -16, 16, 14 + 3},
      {"20 is a cell height", kTextMetricsSans, 20, 18, 20},
      {"13 is a cell height", kTextMetricsSans, 13, 12, 13},
      {"-1", kTextMetricsSans, -1, 1, 1 + 0},
      {"1 rounds up to one pixel", kTextMetricsSans, 1, 1, 1},
      {"dejavu -12", kTextMetricsDejaVu, -12, 12, 11 + 3},
      {"dejavu -24", kTextMetricsDejaVu, -24, 24, 22 + 6},
      {"dejavu 30", kTextMetricsDejaVu, 30, 26, 30},
  };
  FontDir dir;
  // Twenty glyphs, wide and narrow, add up the small change per glyph, so an em that is one pixel
  // too large shows in the width.
  const std::wstring sample = L"MMMMMMMMMMiiiiiiiiii";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dir.Clear();
    // Both files are stored under the same name, so the face name can stay fixed while the
    // outlines change.
    dir.Add(c.file, "tahoma.ttf");
    gdi_test::Font font("Tahoma", c.height);
    // Declared after the font so that it is destroyed first and lets go of the font before
    // DeleteObject.
    Canvas canvas(4, 4);
    canvas.Use(font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), sample.c_str(), static_cast<int>(sample.size()), &size));
    EXPECT_EQ(size.cy, c.cellHeight);
    EXPECT_EQ(size.cx, FreeTypeAdvance(c.file, c.pixels, sample));
    // Shows that the sample tells neighbouring sizes apart; without it the match above could hold
    // for a wrong em.
    EXPECT_NE(size.cx, FreeTypeAdvance(c.file, c.pixels + 1, sample));
  }
}

TEST(GdiTextMetrics, ExtentIsTheSumOfAdvances) {
  FontDir dir;
  dir.Add(kTextMetricsSans, "arial.ttf");
  gdi_test::Font font("Arial", -16);
  Canvas canvas(4, 4);
  canvas.Use(font);
  HDC dc = canvas.dc();
  SIZE whole{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"Tavuk ğ", 7, &whole));
  int sum = 0;
  for (wchar_t c : std::wstring(L"Tavuk ğ")) {
    SIZE one{};
    // One character at a time there is no neighbour to kern with, so an equal sum means the whole
    // text was measured without kerning.
    ASSERT_TRUE(GetTextExtentPoint32W(dc, &c, 1, &one));
    sum += one.cx;
  }
  EXPECT_EQ(whole.cx, sum);  // no kerning ("Ta" and "Av" would kern)
  EXPECT_EQ(whole.cx, FreeTypeAdvance(kTextMetricsSans, 16, L"Tavuk ğ"));

  // Starts at 9 so that the zero must have been written by the call. Null text succeeds despite
  // its count of 5, with no width but the full cell height.
  SIZE empty{9, 9};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, nullptr, 5, &empty));
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, whole.cy);
  EXPECT_TRUE(GetTextExtentPoint32W(dc, L"abc", 0, &empty));
  EXPECT_EQ(empty.cx, 0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc, L"abc", 3, nullptr));
}

TEST(GdiTextMetrics, NarrowTextIsReadInTheTurkishCodePage) {
  FontDir dir;
  dir.Add(kTextMetricsSans, "arial.ttf");
  gdi_test::Font font("Arial", -16);
  Canvas canvas(4, 4);
  canvas.Use(font);
  // 0xF0 0xFD 0xFE are ğ ı ş in code page 1254.
  const char narrow[] = "a\xF0\xFD\xFE";
  SIZE a{};
  SIZE w{};
  ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc(), narrow, 4, &a));
  ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), L"a\u011F\u0131\u015F", 4, &w));
  EXPECT_EQ(a.cx, w.cx);
  EXPECT_EQ(a.cy, w.cy);
  SIZE none{5, 5};
  EXPECT_TRUE(GetTextExtentPoint32A(canvas.dc(), narrow, 0, &none));
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, w.cy);
}

TEST(GdiTextMetrics, NoFontSelectedMeasuresZero) {
  Canvas canvas(4, 4);
  // The call fails, yet it must still overwrite the 3s with zeros.
  SIZE size{3, 3};
  EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc(), L"a", 1, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
  ABCFLOAT abc{};
  EXPECT_FALSE(GetCharABCWidthsFloatW(canvas.dc(), 'a', 'a', &abc));
}

TEST(GdiAbcWidths, PartsAddUpToTheAdvance) {
  FontDir dir;
  dir.Add(kTextMetricsSans, "arial.ttf");
  gdi_test::Font font("Arial", -20);
  Canvas canvas(4, 4);
  canvas.Use(font);
  HDC dc = canvas.dc();

  const UINT first = ' ';
  const UINT last = '~';
  // One entry per character from 32 to 126, both ends included, which makes 95; entry 0 is the
  // space.
  std::vector<ABCFLOAT> abc(last - first + 1);
  ASSERT_TRUE(GetCharABCWidthsFloatW(dc, first, last, abc.data()));
  for (UINT c = first; c <= last; ++c) {
    SCOPED_TRACE(static_cast<char>(c));
    const ABCFLOAT& w = abc[c - first];
    const wchar_t text = static_cast<wchar_t>(c);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, &text, 1, &size));
    // Compared without a tolerance: the three parts must give exactly the whole-pixel advance that
    // the extent reports.
    EXPECT_EQ(w.abcfA + w.abcfB + w.abcfC, static_cast<float>(size.cx));
    if (c != ' ') {
      EXPECT_GT(w.abcfB, 0);
    }
  }
  // A space has no bitmap: all of it is B.
  const ABCFLOAT& space = abc[0];
  SIZE spaceSize{};
  GetTextExtentPoint32W(dc, L" ", 1, &spaceSize);
  EXPECT_EQ(space.abcfA, 0);
  EXPECT_EQ(space.abcfB, static_cast<float>(spaceSize.cx));
  EXPECT_EQ(space.abcfC, 0);
  EXPECT_GT(space.abcfB, 0);

  ABCFLOAT one{};
  EXPECT_TRUE(GetCharABCWidthsFloatW(dc, 'W', 'W', &one));
  // A range that runs backwards is refused, while the single-character range above is valid.
  EXPECT_FALSE(GetCharABCWidthsFloatW(dc, 'b', 'a', &one));
  EXPECT_FALSE(GetCharABCWidthsFloatW(dc, 'a', 'b', nullptr));
}

}  // namespace
