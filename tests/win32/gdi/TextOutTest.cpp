// Drawing text into DIB sections: placement, blending, the opaque cell, row order, the narrow
// entry, golden renders and drawing from several threads.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"
#include "windows.h"

namespace {

using gdi_test::Canvas;
using gdi_test::FontDir;
using gdi_test::Image;

const std::string kTextOutSans = gdi_test::LiberationFont("LiberationSans-Regular.ttf");
const std::string kTextOutSerif = gdi_test::LiberationFont("LiberationSerif-Regular.ttf");
const std::string kTextOutDejaVu = gdi_test::DejaVuFont("DejaVuSans.ttf");

// Computes the expected pixel channel by channel; adding 127 before the division rounds to
// nearest. Old 0x20, text 0xC8 and coverage 128 give (32 * 127 + 200 * 128 + 127) / 255 = 116.
// Coverage 0 returns the old channel and 255 the text channel exactly. The top byte of the result
// is zero.
uint32_t Blend(uint32_t old, uint32_t text, uint32_t a) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const uint32_t o = (old >> shift) & 0xFF;
    const uint32_t t = (text >> shift) & 0xFF;
    out |= ((o * (255 - a) + t * a + 127) / 255) << shift;
  }
  return out;
}

// The coverage FreeType itself renders for a text, each glyph laid at pen + left and
// baseline - top and blended over the earlier ones as white over black.
std::vector<uint8_t> FreeTypeCoverage(const std::string& file, int pixels, int width, int height, int x,
                                      int baseline, const std::wstring& text) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height, 0);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, pixels);
    int pen = x;
    for (wchar_t c : text) {
      // A character that does not load leaves the pen where it is, so it takes no room in the
      // expected picture.
      if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP) != 0) continue;
      const int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned j = 0; j < bitmap.rows; ++j) {
          for (unsigned k = 0; k < bitmap.width; ++k) {
            const int tx = pen + face->glyph->bitmap_left + static_cast<int>(k);
            // bitmap_top counts upwards from the baseline while rows count downwards, hence the
            // minus: baseline 16 and top 12 start the glyph at row 4.
            const int ty = baseline - face->glyph->bitmap_top + static_cast<int>(j);
            if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
            // Rows are pitch bytes apart, which may be more than the bitmap's width.
            const uint8_t a = bitmap.buffer[j * bitmap.pitch + k];
            uint8_t& target = out[static_cast<size_t>(ty) * width + tx];
            // Where glyphs overlap, coverage builds up as in repeated drawing: 128 over 128 gives
            // (128 * 127 + 255 * 128 + 127) / 255 = 192, not 255.
            if (a != 0) target = static_cast<uint8_t>(Blend(target, 0xFF, a) & 0xFF);
          }
        }
      }
      pen += advance;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

class GdiTextOut : public ::testing::Test {
 protected:
  // The stored names decide which face gets which outlines: Arial draws Liberation Sans, Tahoma
  // draws DejaVu Sans, and Times New Roman draws Liberation Serif. Every test gets its own
  // directory, and the fixture outlives the fonts and canvases local to the test body.
  void SetUp() override {
    fonts_.Add(kTextOutSans, "arial.ttf");
    fonts_.Add(kTextOutDejaVu, "tahoma.ttf");
    fonts_.Add(kTextOutSerif, "timesnewroman.ttf");
  }
  FontDir fonts_;
};

TEST_F(GdiTextOut, GlyphsLandWhereFreeTypePutsThemAndCoverageBlends) {
  // Liberation Sans at -16: a 16-pixel em with an ascent of 14, so the baseline is y + 14.
  const std::wstring text = L"Ağaç [o] Wıj%";  // '[' has pixels of coverage 128 at this size
  gdi_test::Font font("Arial", -16);
  struct Case {
    const char* name;
    int x, y;
    bool opaque;
  };
  // The first two cases fit the 120 by 22 canvas. At (-4, -6) the first rows and columns are cut
  // off, and at (50, 12) the 17-pixel cell would end at row 29, so its lower part is cut.
  for (const Case& c : {Case{"inside, transparent", 3, 2, false}, Case{"inside, opaque", 3, 2, true},
                        Case{"clipped at the top left", -4, -6, false}, Case{"clipped at the bottom", 50, 12, true}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas(120, 22);
    canvas.Use(font);
    canvas.Fill(c.opaque ? 0x00FF00FF : 0);  // the opaque cell covers the magenta
    // White text over black turns coverage straight into the pixel value, so a channel can be
    // compared with FreeType's byte.
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    SetBkColor(canvas.dc(), RGB(0, 0, 0));
    SetBkMode(canvas.dc(), c.opaque ? OPAQUE : TRANSPARENT);
    ASSERT_TRUE(TextOutW(canvas.dc(), c.x, c.y, text.c_str(), static_cast<int>(text.size())));

    const std::vector<uint8_t> coverage =
        FreeTypeCoverage(kTextOutSans, 16, canvas.width(), canvas.height(), c.x, c.y + 14, text);
    SIZE cell{};
    GetTextExtentPoint32W(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &cell);
    int half = 0;
    int inked = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        const uint32_t a = coverage[static_cast<size_t>(y) * canvas.width() + x];
        // The cell includes its left and top edges and excludes the right and bottom ones.
        const bool inCell = x >= c.x && x < c.x + cell.cx && y >= c.y && y < c.y + cell.cy;
        // Outside the opaque cell the text blends over the magenta left there.
        uint32_t expected = a * 0x010101u;
        // Ink may reach beyond the cell, for example where a glyph overhangs its advance. There
        // the background was not painted, so the blend starts from magenta.
        if (c.opaque && !inCell) expected = a == 0 ? 0x00FF00FF : Blend(0x00FF00FF, 0x00FFFFFF, a);
        ASSERT_EQ(canvas.At(x, y), expected) << "at " << x << "," << y;
        if (a == 128) ++half;
        if (a != 0) ++inked;
      }
    }
    // Two blank pictures would agree too; this proves that text was drawn, even in the clipped
    // cases.
    EXPECT_GT(inked, 50);
    // Limited to the two unclipped cases, since clipping can cut off the pixels that have this
    // coverage.
    if (c.x == 3) {
      EXPECT_GT(half, 0);  // a pixel of coverage 128 became 0x00808080
    }
  }
}

TEST_F(GdiTextOut, BlendValuesForColouredTextOverColouredPixels) {
  gdi_test::Font font("Tahoma", -20);
  const std::wstring text = L"Sış@";
  // White text over the zero pixels of a new DIB section makes a coverage map. The canvases below
  // have the same size and draw the same text at the same position, so index i means the same spot
  // in both.
  Canvas mask(64, 28);
  mask.Use(font);
  SetTextColor(mask.dc(), RGB(255, 255, 255));
  SetBkMode(mask.dc(), TRANSPARENT);
  TextOutW(mask.dc(), 1, 1, text.c_str(), 4);
  const std::vector<uint32_t> coverage = mask.Pixels();

  struct Case {
    uint32_t old;       // 0x00RRGGBB
    COLORREF text;      // 0x00BBGGRR
    // Kept next to the COLORREF because the byte orders differ: RGB(200, 100, 50) is 0x003264C8,
    // while the pixel is 0x00C86432.
    uint32_t textPixel; // the same colour as 0x00RRGGBB
  };
  const Case kCases[] = {
      {0x00000000, RGB(255, 255, 255), 0x00FFFFFF}, {0x00FFFFFF, RGB(0, 0, 0), 0x00000000},
      {0x00204060, RGB(200, 100, 50), 0x00C86432}, {0x00FF0000, RGB(0, 0, 255), 0x000000FF},
      {0x00808080, RGB(128, 128, 128), 0x00808080},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.old);
    Canvas canvas(64, 28);
    canvas.Use(font);
    canvas.Fill(c.old);
    SetTextColor(canvas.dc(), c.text);
    SetBkMode(canvas.dc(), TRANSPARENT);
    TextOutW(canvas.dc(), 1, 1, text.c_str(), 4);
    const std::vector<uint32_t> pixels = canvas.Pixels();
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t a = coverage[i] & 0xFF;
      // The two ends are spelled out so that untouched and fully covered pixels are checked
      // without relying on Blend. In the last case text and background are equal, so every
      // coverage must leave 0x00808080.
      const uint32_t expected = a == 0 ? c.old : a == 255 ? c.textPixel : Blend(c.old, c.textPixel, a);
      ASSERT_EQ(pixels[i], expected) << "pixel " << i << " coverage " << a;
    }
  }
  // Coverage 128, white over black, written out.
  EXPECT_EQ(Blend(0, 0x00FFFFFF, 128), 0x00808080u);
}

TEST_F(GdiTextOut, OpaqueCellIsClippedToTheBitmap) {
  gdi_test::Font font("Arial", -12);
  const std::wstring text = L"A long line that runs past the edge";
  struct Case {
    const char* name;
    int x, y;
    bool topDown;
  };
  // In the last case the bitmap is stored bottom-up and the 14-pixel cell starts at row 22 of 30,
  // so only rows 22 to 29 may change, and those come first in memory.
  for (const Case& c : {Case{"inside", 4, 3, true}, Case{"past the right edge", 10, 5, true},
                        Case{"above and left", -7, -3, true}, Case{"past the bottom, bottom-up", 2, 22, false}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas(40, 30, c.topDown);
    canvas.Use(font);
    // The 0xFF top byte marks untouched pixels, since drawn ones get a zero there.
    canvas.Fill(0xFFABCDEF);
    // Text in the background colour: the whole cell becomes that one colour.
    SetTextColor(canvas.dc(), RGB(1, 2, 3));
    // The background mode is left alone: a new DC is opaque, which is what paints the cell.
    SetBkColor(canvas.dc(), RGB(1, 2, 3));
    // Three characters keep the cell within the canvas for the inside case; the others draw all 35
    // so that the line runs over the right edge.
    const int count = c.x == 4 ? 3 : static_cast<int>(text.size());
    ASSERT_TRUE(TextOutW(canvas.dc(), c.x, c.y, text.c_str(), count));
    SIZE cell{};
    GetTextExtentPoint32W(canvas.dc(), text.c_str(), count, &cell);
    ASSERT_GT(cell.cx, 0);
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        const bool inCell = x >= c.x && x < c.x + cell.cx && y >= c.y && y < c.y + cell.cy;
        ASSERT_EQ(canvas.At(x, y), inCell ? 0x00010203u : 0xFFABCDEFu) << x << "," << y;
      }
    }
  }
}

TEST_F(GdiTextOut, TransparentModeKeepsTheBackground) {
  gdi_test::Font font("Arial", -14);
  Canvas canvas(80, 20);
  canvas.Use(font);
  // Green follows x and blue follows y, reaching 237 and 209 at most, so neither spills into the
  // next channel. The top byte is 0xFF, so a pixel that was written differs from its old value
  // even if its colour happens to match.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) canvas.Set(x, y, 0xFF000000u | static_cast<uint32_t>(x * 3 << 8 | y * 11));
  const std::vector<uint32_t> before = canvas.Pixels();
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetBkColor(canvas.dc(), RGB(255, 0, 0));  // must not show
  SetTextColor(canvas.dc(), RGB(255, 255, 0));
  ASSERT_TRUE(TextOutW(canvas.dc(), 2, 2, L"Kedi", 4));
  const std::vector<uint32_t> after = canvas.Pixels();
  int changed = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    ++changed;
    EXPECT_EQ(after[i] >> 24, 0u) << "written pixels carry a zero fourth byte";
  }
  EXPECT_GT(changed, 20);
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) {
      EXPECT_GE((after[i] >> 16) & 0xFF, (before[i] >> 16) & 0xFF);
    }
}

TEST_F(GdiTextOut, BottomUpRowsAreStoredLastRowFirst) {
  gdi_test::Font font("Arial", -16);
  Canvas top(70, 20, true);
  Canvas bottom(70, 20, false);
  for (Canvas* canvas : {&top, &bottom}) {
    canvas->Use(font);
    SetTextColor(canvas->dc(), RGB(10, 200, 30));
    ASSERT_TRUE(TextOutW(canvas->dc(), 1, 0, L"Tgy|", 4));
  }
  for (int r = 0; r < 20; ++r) {
    for (int x = 0; x < 70; ++x) {
      // Row r from the top lies at memory row 19 - r in the bottom-up bitmap. Raw bits are
      // compared here because At() would hide the difference in order.
      ASSERT_EQ(bottom.bits()[(19 - r) * 70 + x], top.bits()[r * 70 + x]) << x << "," << r;
    }
  }
  // And the ink is really there: the top row of the cell holds the T's bar.
  int inkedTopRows = 0;
  for (int x = 0; x < 70; ++x) inkedTopRows += top.At(x, 2) != 0x00FFFFFF;
  EXPECT_GT(inkedTopRows, 3);
}

TEST_F(GdiTextOut, NarrowTextDrawsAsItsWideForm) {
  gdi_test::Font font("Arial", -16);
  Canvas narrow(90, 20);
  Canvas wide(90, 20);
  narrow.Use(font);
  // Both canvases select the same font and keep the default colours, so the pictures can differ
  // only through the text conversion.
  wide.Use(font);
  ASSERT_TRUE(TextOutA(narrow.dc(), 2, 1, "\xDD\xE7\xF0 \xDE\xFD", 6));  // İçğ Şı in code page 1254
  ASSERT_TRUE(TextOutW(wide.dc(), 2, 1, L"\u0130\u00E7\u011F \u015E\u0131", 6));
  EXPECT_EQ(narrow.Pixels(), wide.Pixels());

  const std::vector<uint32_t> before = narrow.Pixels();
  EXPECT_FALSE(TextOutA(narrow.dc(), 0, 0, nullptr, 3));
  // The narrow entry fails on a count of zero or less, whereas TextOutW succeeds with such counts
  // in the next test. Measuring narrow text of length zero also succeeds.
  EXPECT_FALSE(TextOutA(narrow.dc(), 0, 0, "abc", 0));
  EXPECT_FALSE(TextOutA(narrow.dc(), 0, 0, "abc", -1));
  EXPECT_EQ(narrow.Pixels(), before);
}

TEST_F(GdiTextOut, NothingToDrawStillSucceeds) {
  gdi_test::Font font("Arial", -16);
  Canvas canvas(30, 20);
  // Every call in this test shares this canvas, so the single check of all pixels at the end
  // covers them together.
  canvas.Fill(0x00445566);
  // No font yet.
  EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, L"abc", 3));
  canvas.Use(font);
  EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, L"abc", 0));
  EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, L"abc", -2));
  EXPECT_TRUE(TextOutW(canvas.dc(), 500, 500, L"abc", 3));
  EXPECT_TRUE(TextOutW(canvas.dc(), -500, -500, L"abc", 3));
  // Null text with a positive count is the one call here that must fail.
  EXPECT_FALSE(TextOutW(canvas.dc(), 0, 0, nullptr, 3));
  for (uint32_t pixel : canvas.Pixels()) ASSERT_EQ(pixel, 0x00445566u);

  // A DC with only the stock bitmap has no pixels to draw into.
  HDC bare = CreateCompatibleDC(nullptr);
  SelectObject(bare, font);
  EXPECT_TRUE(TextOutW(bare, 0, 0, L"abc", 3));
  // The DC goes before the font does, so the font is no longer in use when its object deletes it.
  DeleteDC(bare);
}

// ---- Golden renders (regenerate with NERIM_REGEN_GOLDEN=1, see golden/README.md) ----

TEST_F(GdiTextOut, GoldenSansBlackOnWhite) {
  gdi_test::Font font("Arial", -16);
  Canvas canvas(240, 22);
  canvas.Fill(0x00FFFFFF);
  canvas.Use(font);
  const std::wstring text = L"Nerim: ağaç ışık ÇĞİÖŞÜ 0123";
  // No colours are set, so this relies on the defaults of a new DC: black text on an opaque white
  // background.
  ASSERT_TRUE(TextOutW(canvas.dc(), 3, 2, text.c_str(), static_cast<int>(text.size())));
  EXPECT_TRUE(gdi_test::MatchesGolden("sans16_black_on_white", {240, 22, canvas.Pixels()}));
}

TEST_F(GdiTextOut, GoldenSyntheticBoldItalicOverGradient) {
  // The positive 22 is a cell height, not an em.
  gdi_test::Font font("Tahoma", 22, FW_BOLD, true);  // an upright regular file: emboldened and slanted
  Canvas canvas(200, 28);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 200; ++x) canvas.Set(x, y, static_cast<uint32_t>((y * 9) << 16 | x << 8 | 0x40));
  canvas.Use(font);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB(200, 40, 30));
  const std::wstring text = L"Gölge Ejderi 42";
  ASSERT_TRUE(TextOutW(canvas.dc(), 4, 3, text.c_str(), static_cast<int>(text.size())));
  EXPECT_TRUE(gdi_test::MatchesGolden("dejavu_bold_italic_gradient", {200, 28, canvas.Pixels()}));
}

TEST_F(GdiTextOut, GoldenSerifBottomUpClipped) {
  gdi_test::Font font("Times New Roman", -18);
  Canvas canvas(120, 20, false);
  canvas.Use(font);
  SetBkColor(canvas.dc(), RGB(20, 30, 90));
  SetTextColor(canvas.dc(), RGB(250, 250, 200));
  const std::wstring text = L"Şehir Kapısı";
  // The negative position cuts the first columns and the top rows of the text. Pixels() returns
  // rows from the top, so the golden picture is upright although the bitmap is stored bottom-up.
  ASSERT_TRUE(TextOutW(canvas.dc(), -5, -4, text.c_str(), static_cast<int>(text.size())));
  EXPECT_TRUE(gdi_test::MatchesGolden("serif_bottom_up_clipped", {120, 20, canvas.Pixels()}));
}

TEST(GdiGoldenFiles, PpmRoundTrip) {
  nerim::test::TempDir dir;
  // Unequal sides reveal swapped dimensions, and pixels with one channel set reveal swapped
  // channels. The 0x80 and 0xFF samples check that bytes above 127 survive the trip through char.
  // The top bytes are zero because the format does not store them.
  Image image{3, 2, {0x00010203, 0x00FFFFFF, 0, 0x00800000, 0x00008000, 0x00000080}};
  ASSERT_TRUE(gdi_test::WritePpm(dir.file("a.ppm"), image));
  Image back;
  ASSERT_TRUE(gdi_test::ReadPpm(dir.file("a.ppm"), &back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);
  // A 3 by 2 picture needs 18 sample bytes and this one has 2, so the byte count check refuses it.
  dir.write("short.ppm", "P6\n3 2\n255\n\x01\x02");
  EXPECT_FALSE(gdi_test::ReadPpm(dir.file("short.ppm"), &back));
  // Complete in itself, but its magic is P5, so it is refused before the samples are read.
  dir.write("pgm.ppm", "P5\n1 1\n255\n\x01");
  EXPECT_FALSE(gdi_test::ReadPpm(dir.file("pgm.ppm"), &back));
}

// ---- Several threads ----

TEST_F(GdiTextOut, ThreadsShareOneFontAndItsGlyphCache) {
  gdi_test::Font font("Arial", -15);
  const std::wstring texts[] = {L"birinci satır 1234", L"İKİNCİ SATIR ÇĞÖ", L"üçüncü: [{}] @#$%", L"dördüncü ~^_|"};
  constexpr int kThreads = 4;

  // What each text looks like drawn alone, after the cache is warm.
  auto render = [&](const std::wstring& text) {
    Canvas canvas(180, 20);
    canvas.Fill(0x00FFFFFF);
    canvas.Use(font);
    TextOutW(canvas.dc(), 0, 0, text.c_str(), static_cast<int>(text.size()));
    return canvas.Pixels();
  };

  // Sized in advance: each thread assigns only its own element and the vector never grows
  // meanwhile, so no lock is needed.
  std::vector<std::vector<uint32_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference, which holds because the threads are joined before those locals go away.
    threads.emplace_back([&, t] {
      // Each thread has its own DC and bitmap; the font is the GDI object they share.
      Canvas canvas(180, 20);
      canvas.Use(font);
      SIZE size{};
      for (int round = 0; round < 20; ++round) {
        // Wiped every round so that ink outside the opaque cell is not blended over itself and the
        // last round equals a single drawing.
        canvas.Fill(0x00FFFFFF);
        GetTextExtentPoint32W(canvas.dc(), texts[t].c_str(), static_cast<int>(texts[t].size()), &size);
        TextOutW(canvas.dc(), 0, 0, texts[t].c_str(), static_cast<int>(texts[t].size()));
      }
      // Threads only store their pixels; the comparison is made on the main thread after the join.
      results[t] = canvas.Pixels();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], render(texts[t])) << t;
}

}  // namespace
