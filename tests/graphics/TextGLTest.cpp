// Texts and text bars on the real Direct3D emulation (headless Mesa) with Debian's fonts: a line
// with a colour run and a link laid out, hovered and read back; a wrapped line; an atlas forced
// onto several pages; code-page, UTF-8 and right-to-left lines; Hangul in the Korean code page's
// face; a DIB bar and a text bar drawn over a background.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "GraphicsFixture.h"
#include "Screen.h"
#include "StateManager.h"
#include "TextBar.h"
#include "TextFixture.h"

extern unsigned g_uMaxTextureWidth;
extern unsigned g_uMaxTextureHeight;

namespace nerim::test {
namespace {

class TextGLTest : public GraphicsDeviceTest {
 protected:
  void TearDown() override {
    Game([this] {
      for (CGraphicTextInstance* text : texts_) CGraphicTextInstance::Delete(text);
      for (CGraphicText* font : fonts_) font->Release();
      data_.Close();
    });
    GraphicsDeviceTest::TearDown();
  }

  // Game thread.
  CGraphicText* Font(const std::string& name) {
    CResource* resource = data_.Get(name);
    if (!resource || !resource->IsType(CGraphicText::Type())) return nullptr;
    resource->AddReference();
    fonts_.push_back(static_cast<CGraphicText*>(resource));
    return fonts_.back();
  }
  CGraphicTextInstance* Text(CGraphicText* font, const char* value, float x, float y) {
    CGraphicTextInstance* text = CGraphicTextInstance::New();
    text->SetTextPointer(font);
    text->SetColor(0xFFFFFFFF);
    text->SetValue(value);
    text->SetPosition(x, y);
    text->Update();
    texts_.push_back(text);
    return text;
  }

  // A frame of the interface pass around draw, read back (game thread).
  std::vector<uint8_t> Frame(const std::function<void()>& draw, float grey = 0.0f) {
    EXPECT_TRUE(CScreen::Begin());
    CGraphicBase::SetOrtho2D(float(width_), float(height_), 1000.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    CStateManager& state = CStateManager::Instance();
    state.SetTransform(D3DTS_VIEW, &identity);
    CScreen::Identity();
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CScreen::SetClearColor(grey, grey, grey, 1.0f);
    CScreen::Clear();
    draw();
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  // Pixels in [x0, x1) x [y0, y1) that pass the test.
  int Count(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1,
            const std::function<bool(const Bgra&)>& test) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, int(height_)); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, int(width_)); ++x) n += test(At(pixels, x, y));
    return n;
  }
  static bool Red(const Bgra& p) { return p.r > 120 && p.g < 60 && p.b < 60; }
  static bool White(const Bgra& p) { return p.r > 120 && p.g > 120 && p.b > 120; }
  static bool Lit(const Bgra& p) { return p.r > 60 || p.g > 60 || p.b > 60; }

  // Where the pen stands after glyphs from to to, in whole pixels.
  static int Advances(const CGraphicTextInstance& text, size_t from, size_t to) {
    float sum = 0.0f;
    for (size_t i = from; i < to; ++i) sum += text.GetCharacterInfomations()[i]->advance;
    return int(std::floor(sum));
  }

  FontFiles fonts_dir_;
  ImageData data_;
  std::vector<CGraphicText*> fonts_;
  std::vector<CGraphicTextInstance*> texts_;
};

TEST_F(TextGLTest, ColourRunLinkAndWrappedLine) {
  ASSERT_EQ(Open(200, 48), CGraphicDevice::CREATE_OK);
  std::vector<uint8_t> pixels;
  int redEnd = 0, linkStart = 0, linkEnd = 0, lineHeight = 0;
  char hovered[32] = {};
  int hoveredLength = 0;
  Game([&] {
    ScopedCodePage codePage(1252);
    data_.Open(dir_, {});
    CGraphicText* font = Font("arial:12.fnt");
    ASSERT_NE(font, nullptr);
    CGraphicTextInstance* line = Text(font, "|cFFFF0000HHHH|r |Hitem:7|h[ab]|h", 4, 4);
    ASSERT_TRUE(line->IsUpdated());
    ASSERT_EQ(line->GetCharacterInfomations().size(), 9u);
    std::vector<DWORD> colours(4, 0xFFFF0000);
    colours.resize(9, 0xFFFFFFFF);
    EXPECT_EQ(line->GetColors(), colours);
    redEnd = Advances(*line, 0, 4);
    ASSERT_EQ(line->GetHyperlinks().size(), 1u);
    linkStart = line->GetHyperlinks()[0].sx;
    linkEnd = line->GetHyperlinks()[0].ex;
    EXPECT_EQ(linkStart, Advances(*line, 0, 5));
    EXPECT_EQ(linkEnd, Advances(*line, 0, 9));
    lineHeight = line->GetLineHeight();
    EXPECT_GT(lineHeight, 8);

    // Six letters in a box 20 wide: two lines or more, none past the box.
    CGraphicTextInstance* wrapped = Text(font, "HHHHHH", 120, 4);
    wrapped->SetMultiLine(true);
    wrapped->SetLimitWidth(20);

    CGraphicTextInstance::Hyperlink_UpdateMousePos(4 + (linkStart + linkEnd) / 2, 4 + lineHeight / 2);
    pixels = Frame([&] {
      line->Render();
      wrapped->Render();
    });
    hoveredLength = CGraphicTextInstance::Hyperlink_GetText(hovered, sizeof hovered);
  });
  ASSERT_EQ(pixels.size(), size_t(200 * 48 * 4));
  EXPECT_EQ(std::string(hovered, size_t(hoveredLength)), "item:7");
  // Red only over the red run, white only after it.
  EXPECT_GT(Count(pixels, 0, 0, 4 + redEnd, 48, Red), 20);
  EXPECT_EQ(Count(pixels, 4 + redEnd + 1, 0, 120, 48, Red), 0);
  EXPECT_EQ(Count(pixels, 0, 0, 4 + redEnd, 48, White), 0);
  EXPECT_GT(Count(pixels, 4 + linkStart, 0, 4 + linkEnd + 1, 48, White), 10);
  // The wrapped text has a second line and stays inside its box.
  EXPECT_GT(Count(pixels, 120, 4 + lineHeight + 2, 141, 48, White), 10);
  EXPECT_EQ(Count(pixels, 142, 0, 200, 48, Lit), 0);
}

TEST_F(TextGLTest, PagesCodePagesAndRightToLeft) {
  ASSERT_EQ(Open(360, 110), CGraphicDevice::CREATE_OK);
  std::vector<uint8_t> pixels;
  std::vector<std::pair<int, int>> secondPageSpans;  // x ranges of glyphs on later pages
  int arabicWidth = 0;
  Game([&] {
    g_uMaxTextureWidth = g_uMaxTextureHeight = 256;  // 256 x 256 pages
    ScopedCodePage western(1252);
    data_.Open(dir_, {});
    CGraphicText* big = Font("arial:48.fnt");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetFontTexturePointer()->GetDib().GetWidth(), 256);
    CGraphicTextInstance* letters = Text(big, "ABCDEFGHIJ", 2, 0);
    ASSERT_EQ(letters->GetCharacterInfomations().size(), 10u);
    EXPECT_GE(big->GetFontTexturePointer()->GetPageCount(), 2u);
    float x = 2.0f;
    for (const SCharacterInfomation* info : letters->GetCharacterInfomations()) {
      if (info->index > 0) secondPageSpans.push_back({int(x), int(x + info->advance)});
      x += info->advance;
    }

    CGraphicText* small = Font("arial:12.fnt");
    ASSERT_NE(small, nullptr);
    // Cyrillic after a code-page token, the euro sign in UTF-8, both as their own glyphs.
    CGraphicTextInstance* cyrillic = Text(small, "ab@1251\xC0\xC1", 2, 54);
    ASSERT_EQ(cyrillic->GetCharacterInfomations().size(), 4u);
    EXPECT_EQ(cyrillic->GetCharacterInfomations()[2],
              small->GetFontTexturePointer()->GetCharacterInfomation(1251, wchar_t(0x410)));
    CGraphicTextInstance* euro = Text(small, "@9999\xE2\x82\xAC!", 80, 54);
    ASSERT_EQ(euro->GetCharacterInfomations().size(), 2u);
    EXPECT_GT(euro->GetCharacterInfomations()[0]->advance, 2.0f);

    pixels = Frame([&] {
      letters->Render();
      cyrillic->Render();
      euro->Render();
    });

    // Arabic in its own code page: drawn leftwards from the anchor.
    ScopedCodePage arabic(1256);
    CGraphicText* tahoma = Font("tahoma:12.fnt");
    ASSERT_NE(tahoma, nullptr);
    CGraphicTextInstance* line = Text(tahoma, "\xC8\xCA\xC8 xy", 300, 82);
    ASSERT_EQ(line->GetCharacterInfomations().size(), 6u);
    line->GetTextSize(&arabicWidth, nullptr);
    const std::vector<uint8_t> rtl = Frame([&] { line->Render(); });
    pixels.erase(pixels.begin() + 360 * 78 * 4, pixels.end());
    pixels.insert(pixels.end(), rtl.begin() + 360 * 78 * 4, rtl.end());
  });
  ASSERT_EQ(pixels.size(), size_t(360 * 110 * 4));
  ASSERT_FALSE(secondPageSpans.empty());
  for (const auto& [x0, x1] : secondPageSpans) {
    SCOPED_TRACE(x0);
    EXPECT_GT(Count(pixels, x0, 0, x1, 52, White), 5) << "a glyph of a later page";
  }
  EXPECT_GT(Count(pixels, 2, 54, 78, 78, White), 20);
  EXPECT_GT(Count(pixels, 80, 54, 120, 78, White), 10);
  // The right-to-left line ends at its anchor.
  EXPECT_GT(arabicWidth, 20);
  EXPECT_GT(Count(pixels, 300 - arabicWidth, 78, 301, 110, White), 20);
  EXPECT_EQ(Count(pixels, 302, 78, 360, 110, Lit), 0);
  EXPECT_EQ(Count(pixels, 0, 78, 300 - arabicWidth - 2, 110, Lit), 0);
}

// The Korean code page's face, GulimChe, as the demo's data directory keeps it: Nanum's fixed-width
// Hangul face (fonts-nanum) under that name. Each syllable is drawn as its own glyph, not as the one
// box a face without Hangul draws for every character alike (the same two syllables in Tahoma's face
// show what that looks like here).
TEST_F(TextGLTest, HangulInTheKoreanCodePagesFace) {
  const std::string nanum = "/usr/share/fonts/truetype/nanum/NanumGothicCoding.ttf";
  if (access(nanum.c_str(), R_OK) != 0)
    GTEST_SKIP() << nanum << " is missing (scripts/setup.sh installs fonts-nanum)";
  std::error_code error;
  std::filesystem::copy_file(nanum, fonts_dir_.path() + "/gulimche.ttf", error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_EQ(Open(160, 80), CGraphicDevice::CREATE_OK);
  std::string face;
  std::vector<uint8_t> pixels;
  Game([&] {
    ScopedCodePage korean(949);
    face = GetFontFaceFromCodePage(949);
    data_.Open(dir_, {});
    CGraphicText* hangul = Font(face + ":16.fnt");
    CGraphicText* latin = Font("tahoma:16.fnt");
    ASSERT_NE(hangul, nullptr);
    ASSERT_NE(latin, nullptr);
    // Han and geul, in UTF-8 after its code-page token: each in a 40 x 40 cell of its own.
    const char* kHan = "@9999\xED\x95\x9C";
    const char* kGeul = "@9999\xEA\xB8\x80";
    CGraphicTextInstance* texts[] = {Text(hangul, kHan, 4, 0), Text(hangul, kGeul, 44, 0),
                                     Text(latin, kHan, 4, 40), Text(latin, kGeul, 44, 40)};
    pixels = Frame([&] {
      for (CGraphicTextInstance* text : texts) text->Render();
    });
  });
  EXPECT_EQ(face, "GulimChe");
  ASSERT_EQ(pixels.size(), size_t(160 * 80 * 4));
  // The inked pixels of the two cells of a row, and where the cells differ.
  const auto compare = [&](int top, int* first, int* second, int* differing) {
    *first = Count(pixels, 0, top, 40, top + 40, Lit);
    *second = Count(pixels, 40, top, 80, top + 40, Lit);
    *differing = 0;
    for (int y = top; y < top + 40; ++y)
      for (int x = 0; x < 40; ++x) *differing += Lit(At(pixels, x, y)) != Lit(At(pixels, x + 40, y));
  };
  int han = 0, geul = 0, differing = 0;
  compare(0, &han, &geul, &differing);
  EXPECT_GT(han, 30);
  EXPECT_GT(geul, 30);
  EXPECT_GT(differing, 30) << "two syllables, two glyphs";
  int boxHan = 0, boxGeul = 0, boxDiffering = 0;
  compare(40, &boxHan, &boxGeul, &boxDiffering);
  EXPECT_EQ(boxHan, boxGeul);
  EXPECT_EQ(boxDiffering, 0) << "one box for both";
  // Nothing beyond the cells.
  EXPECT_EQ(Count(pixels, 80, 0, 160, 80, Lit), 0);
}

TEST_F(TextGLTest, DibBarsAndTextBarsShowWhatWasPainted) {
  ASSERT_EQ(Open(160, 48), CGraphicDevice::CREATE_OK);
  std::vector<uint8_t> pixels;
  SIZE extent{};
  SIZE gdiExtent{};
  Game([&] {
    ScopedCodePage codePage(1252);
    CTextBar text(14, false);
    ASSERT_TRUE(text.Create(nullptr, 128, 24));
    text.SetTextColor(255, 0, 0);
    text.TextOutA(2, 2, "Hello");
    text.GetTextExtent("Hello", &extent);
    GetTextExtentPoint32A(text.GetDib().GetDCHandle(), "Hello", 5, &gdiExtent);

    CDibBar bar;
    ASSERT_TRUE(bar.Create(nullptr, 8, 8));
    uint32_t* square = static_cast<uint32_t*>(bar.GetDib().GetPointer());
    for (int i = 0; i < 16; ++i) square[(i / 4 + 2) * 8 + i % 4 + 2] = 0x000000FF;  // blue 4 x 4 at (2, 2)
    bar.Invalidate();

    pixels = Frame(
        [&] {
          text.Render(10, 10);
          bar.Render(140, 10);
        },
        0.5f);
  });
  EXPECT_GT(extent.cx, 20);
  EXPECT_GT(extent.cy, 8);
  EXPECT_EQ(extent.cx, gdiExtent.cx);
  EXPECT_EQ(extent.cy, gdiExtent.cy);
  ASSERT_EQ(pixels.size(), size_t(160 * 48 * 4));
  // The text in red where it was drawn; the bar's untouched pixels let the grey through.
  EXPECT_GT(Count(pixels, 12, 12, 12 + extent.cx, 12 + extent.cy, Red), 15);
  EXPECT_EQ(Count(pixels, 12 + extent.cx + 2, 10, 138, 34,
                  [](const Bgra& p) { return std::abs(int(p.r) - 128) > 6 || std::abs(int(p.g) - 128) > 6; }),
            0);
  const Bgra blue = At(pixels, 143, 13);
  EXPECT_LT(blue.r, 20);
  EXPECT_GT(blue.b, 230);
  const Bgra around = At(pixels, 141, 11);
  EXPECT_NEAR(around.r, 128, 6);
}

}  // namespace
}  // namespace nerim::test
