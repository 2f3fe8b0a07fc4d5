// The glyph atlas against the GDI fake: page sizes from the device's largest texture, the cell
// arithmetic of ABC widths at twice the size, the alpha curve and its 4-bit texels, rows and
// pages, one GDI font per code page, failures; and the font resource's names.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "GraphicFontTexture.h"
#include "TextFixture.h"

namespace nerim::test {
namespace {

// The page's texel at (x, y).
uint16_t FontTextureTexel(CGraphicImageTexture* page, int x, int y) {
  int pitch = 0;
  void* bits = nullptr;
  if (!page || !page->Lock(&pitch, &bits)) return 0xDEAD;
  const uint16_t texel = static_cast<const uint16_t*>(bits)[size_t(y) * size_t(pitch / 2) + size_t(x)];
  page->Unlock();
  return texel;
}

class FontTextureTest : public FakeTextTest {
 protected:
  // The device made again with that largest texture side.
  void Recreate(UINT maxTextureSide) {
    device_.Destroy();
    fake_.factoryCaps().MaxTextureWidth = fake_.factoryCaps().MaxTextureHeight = maxTextureSide;
    fake_.deviceCaps().MaxTextureWidth = fake_.deviceCaps().MaxTextureHeight = maxTextureSide;
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  }

  CGraphicFontTexture font_;
};

TEST_F(FontTextureTest, AtlasPagesFollowTheLargestTextureSide) {
  const struct {
    UINT maxSide;
    int side;
  } kCases[] = {{4096, 1024}, {1025, 1024}, {1024, 512}, {513, 512}, {512, 256}, {64, 256}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.maxSide);
    Recreate(c.maxSide);
    const size_t mark = fake_.Mark();
    ASSERT_TRUE(font_.Create("arial", 12, false));
    EXPECT_EQ(font_.GetDib().GetWidth(), c.side);
    EXPECT_EQ(font_.GetDib().GetHeight(), c.side);
    ASSERT_EQ(font_.GetPageCount(), 1u);
    EXPECT_EQ(font_.GetPage(0)->GetWidth(), unsigned(c.side));
    const std::string expected = "CreateTexture(" + std::to_string(c.side) + "," + std::to_string(c.side) +
                                 ",1," + std::to_string(D3DUSAGE_DYNAMIC) + "," +
                                 std::to_string(D3DFMT_A4R4G4B4) + "," + std::to_string(D3DPOOL_DEFAULT);
    const std::vector<std::string> calls = fake_.Since(mark, {"CreateTexture"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind(expected, 0), 0u) << calls[0];
    font_.Destroy();
  }
}

TEST_F(FontTextureTest, CellsComeFromTheAbcWidthsAtTwiceTheSize) {
  const struct {
    float a, b, c;
    int cy;
    int cx;  // the cell in the DIB
    int16_t width, height;
    float advance;
  } kCases[] = {
      {-1.0f, 9.4f, 1.2f, 27, 12, 6, 14, 5.0f},  // C rounds up into the cell, an odd height is evened
      {2.3f, 5.0f, 0.0f, 16, 10, 5, 8, 4.0f},    // A rounds up into the cell
      {0.0f, 7.0f, 0.5f, 15, 10, 5, 8, 4.0f},
      {0.0f, 8.9f, -2.0f, 10, 10, 5, 5, 3.5f},  // a negative C is left out of the cell
  };
  ASSERT_TRUE(font_.Create("arial", 12, false));
  const float side = float(font_.GetDib().GetWidth());
  int x = 0;
  wchar_t character = L'A';
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.b);
    gdi_.glyph(character) = {c.a, c.b, c.c, c.cy, 255};
    const SCharacterInfomation* info = font_.GetCharacterInfomation(1252, character++);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->index, 0);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    EXPECT_FLOAT_EQ(info->advance, c.advance);
    EXPECT_FLOAT_EQ(info->left, float(x) / side);
    EXPECT_FLOAT_EQ(info->right, float(x + c.cx) / side);
    EXPECT_FLOAT_EQ(info->top, 0.0f);
    EXPECT_FLOAT_EQ(info->bottom, float(2 * c.height) / side);
    ASSERT_FALSE(gdi_.textOuts().empty());
    EXPECT_EQ(gdi_.textOuts().back().x, x);  // drawn at the pen
    x += c.cx + 2;                           // two texels between cells
  }
}

TEST_F(FontTextureTest, AnAbsurdAdvanceIsBounded) {
  ASSERT_TRUE(font_.Create("arial", 12, false));
  // Negative bearings stay out of the cell, so the glyph is made with an advance no int holds;
  // summed over a long text it must stay finite and convertible.
  const struct {
    float a, c;
    float advance;
  } kCases[] = {{-1e30f, 0.0f, -1e6f},
                {0.0f, -1e30f, -1e6f},
                {-3e9f, 0.0f, -1e6f},
                {-2.1e6f, 0.0f, -1e6f},
                {-1.5e6f, 0.0f, -749996.5f}};  // within the bound: kept
  wchar_t character = L'A';
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + c.c);
    gdi_.glyph(character) = {c.a, 7.0f, c.c, 16, 255};
    const SCharacterInfomation* info = font_.GetCharacterInfomation(1252, character++);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->advance, c.advance);
  }
}

TEST_F(FontTextureTest, CoverageBecomesWhiteWithAFourBitAlphaThroughTheCurve) {
  EXPECT_EQ(nerimCurve[0], 0);
  EXPECT_EQ(nerimCurve[1], 12);
  EXPECT_EQ(nerimCurve[128], 175);
  EXPECT_EQ(nerimCurve[255], 255);

  const struct {
    wchar_t character;
    uint8_t coverage;
    uint16_t texel;
  } kCases[] = {{L'a', 255, 0xFFFF}, {L'b', 128, 0xAFFF}, {L'c', 1, 0x1FFF}, {L'd', 0, 0x0000}};
  ASSERT_TRUE(font_.Create("arial", 12, false));
  for (const auto& c : kCases) gdi_.glyph(c.character) = {0.0f, 8.0f, 0.0f, 16, c.coverage};
  std::vector<const SCharacterInfomation*> infos;
  for (const auto& c : kCases) infos.push_back(font_.GetCharacterInfomation(1252, c.character));
  ASSERT_TRUE(font_.UpdateTexture());
  const int side = font_.GetDib().GetWidth();
  for (size_t i = 0; i < infos.size(); ++i) {
    SCOPED_TRACE(kCases[i].coverage);
    ASSERT_NE(infos[i], nullptr);
    const int x = int(std::lround(infos[i]->left * float(side)));
    EXPECT_EQ(FontTextureTexel(font_.GetPage(0), x + 3, 5), kCases[i].texel);
    // The cell is 10 texels wide, the advance 8: the rest of the cell stays clear.
    EXPECT_EQ(FontTextureTexel(font_.GetPage(0), x + 9, 5), 0);
  }
}

TEST_F(FontTextureTest, InkOutsideACellIsClearedFromTheGapsBetweenCells) {
  // The sampler reads one texel beyond a cell's edge: what a glyph paints left of its cell must
  // not show at its neighbour's edge.
  ASSERT_TRUE(font_.Create("arial", 12, false));
  gdi_.glyph(L'a') = {0.0f, 20.0f, 0.0f, 16, 255};   // a 22-texel cell at 0
  gdi_.glyph(L'j') = {-2.0f, 10.0f, 0.0f, 16, 255};  // at 24, inked from 22
  ASSERT_NE(font_.GetCharacterInfomation(1252, L'a'), nullptr);
  ASSERT_NE(font_.GetCharacterInfomation(1252, L'j'), nullptr);
  ASSERT_EQ(gdi_.textOuts().back().x, 24);
  ASSERT_TRUE(font_.UpdateTexture());
  EXPECT_EQ(FontTextureTexel(font_.GetPage(0), 19, 5), 0xFFFF);
  EXPECT_EQ(FontTextureTexel(font_.GetPage(0), 22, 5), 0);
  EXPECT_EQ(FontTextureTexel(font_.GetPage(0), 23, 5), 0);
  EXPECT_EQ(FontTextureTexel(font_.GetPage(0), 24, 5), 0xFFFF);
}

TEST_F(FontTextureTest, FullRowsWrapAndAFullPageOpensTheNextOne) {
  Recreate(256);
  ASSERT_TRUE(font_.Create("arial", 12, false));
  gdi_.defaultGlyph() = {0.0f, 99.0f, 0.0f, 100, 255};  // 100 x 100 cells
  gdi_.glyph(L'n') = {0.0f, 50.0f, 0.0f, 100, 255};     // a narrower one, 52 wide
  const struct {
    wchar_t character;
    int16_t page;
    int x, y;
  } kCases[] = {{L'a', 0, 0, 0}, {L'b', 0, 102, 0}, {L'c', 0, 0, 103}, {L'd', 0, 102, 103}, {L'n', 1, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.character));
    const SCharacterInfomation* info = font_.GetCharacterInfomation(1252, c.character);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->index, c.page);
    EXPECT_FLOAT_EQ(info->left, float(c.x) / 256.0f);
    EXPECT_FLOAT_EQ(info->top, float(c.y) / 256.0f);
  }
  ASSERT_EQ(font_.GetPageCount(), 2u);
  // The full page was uploaded when the next one opened.
  EXPECT_EQ(FontTextureTexel(font_.GetPage(0), 110, 110), 0xFFFF);
  ASSERT_TRUE(font_.UpdateTexture());
  EXPECT_EQ(FontTextureTexel(font_.GetPage(1), 10, 10), 0xFFFF);
  // The DIB is reused: the narrow glyph's cell holds nothing of the wide glyph drawn there before.
  EXPECT_EQ(FontTextureTexel(font_.GetPage(1), 51, 10), 0);
  // Records of the first page keep their page while pages are added.
  EXPECT_EQ(font_.GetCharacterInfomation(1252, L'a')->index, 0);
}

TEST_F(FontTextureTest, EveryCodePageHasAFontOfItsCharacterSet) {
  ASSERT_TRUE(font_.Create("tahoma", 14, true));
  const SCharacterInfomation* western = font_.GetCharacterInfomation(1252, L'x');
  const SCharacterInfomation* cyrillic = font_.GetCharacterInfomation(1251, L'x');
  ASSERT_NE(western, nullptr);
  ASSERT_NE(cyrillic, nullptr);
  EXPECT_NE(western, cyrillic);
  // Asked again, nothing is drawn.
  const size_t drawn = gdi_.textOuts().size();
  EXPECT_EQ(font_.GetCharacterInfomation(1251, L'x'), cyrillic);
  EXPECT_EQ(gdi_.textOuts().size(), drawn);

  ASSERT_EQ(gdi_.fonts().size(), 2u);
  for (const LOGFONTA& font : gdi_.fonts()) {
    EXPECT_EQ(font.lfHeight, 28);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfQuality, ANTIALIASED_QUALITY);
    EXPECT_STREQ(font.lfFaceName, "tahoma");
  }
  EXPECT_EQ(gdi_.fonts()[0].lfCharSet, 1);  // the default code page's, made by Create
  EXPECT_EQ(gdi_.fonts()[1].lfCharSet, 204);
  ASSERT_EQ(gdi_.textOuts().size(), 2u);
  EXPECT_EQ(gdi_.textOuts()[0].font.lfCharSet, 1);
  EXPECT_EQ(gdi_.textOuts()[1].font.lfCharSet, 204);

  // The backspace character is drawn and measured as a space.
  ASSERT_NE(font_.GetCharacterInfomation(1252, wchar_t(8)), nullptr);
  EXPECT_EQ(gdi_.textOuts().back().text, L" ");
}

TEST_F(FontTextureTest, EachCodePageAndCharacterIsRenderedOnce) {
  // Characters on both sides of the common range the lookups keep apart, and the bar, under the
  // default code page (1252) and another one, before and after the font is made again.
  const wchar_t kCharacters[] = {L'a',
                                 L'|',
                                 wchar_t(0xE9),
                                 wchar_t(0x17F),
                                 wchar_t(0x180),
                                 wchar_t(0x20AC),
                                 wchar_t(0xFEFF),
                                 wchar_t(0x1F600)};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(font_.Create("arial", 12, false));
    std::vector<const SCharacterInfomation*> records;
    for (WORD codePage : {WORD(1252), WORD(1251)}) {
      for (wchar_t c : kCharacters) {
        SCOPED_TRACE(testing::Message() << codePage << " " << int(c));
        const size_t drawn = gdi_.textOuts().size();
        const SCharacterInfomation* info = font_.GetCharacterInfomation(codePage, c);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(gdi_.textOuts().size(), drawn + 1);
        EXPECT_EQ(font_.GetCharacterInfomation(codePage, c), info);
        EXPECT_EQ(gdi_.textOuts().size(), drawn + 1);
        EXPECT_EQ(std::count(records.begin(), records.end(), info), 0);
        records.push_back(info);
      }
    }
    font_.Destroy();
  }
}

TEST_F(FontTextureTest, GlyphsThatCannotBeRenderedHaveNoRecord) {
  EXPECT_EQ(font_.GetCharacterInfomation(1252, L'a'), nullptr);  // before Create: no page
  ASSERT_TRUE(font_.Create("arial", 12, false));
  const int side = font_.GetDib().GetWidth();
  gdi_.FailExtent(L'e');
  gdi_.FailAbc(L'f');
  gdi_.glyph(L'w') = {0.0f, float(side), 0.0f, 16, 255};    // wider than the DIB
  gdi_.glyph(L'h') = {0.0f, 8.0f, 0.0f, side, 255};         // as tall as the DIB
  gdi_.glyph(L'z') = {0.0f, 8.0f, 0.0f, 0, 255};            // no height
  gdi_.glyph(L'n') = {0.0f, std::nanf(""), 0.0f, 16, 255};  // not a number
  gdi_.glyph(L'm') = {0.0f, -20.0f, 0.0f, 16, 255};         // negative width
  for (wchar_t c : {L'e', L'f', L'w', L'h', L'z', L'n', L'm'}) {
    SCOPED_TRACE(int(c));
    EXPECT_EQ(font_.GetCharacterInfomation(1252, c), nullptr);
  }
  // A failure leaves the pen where it was.
  const SCharacterInfomation* info = font_.GetCharacterInfomation(1252, L'a');
  ASSERT_NE(info, nullptr);
  EXPECT_FLOAT_EQ(info->left, 0.0f);
  font_.Destroy();
  EXPECT_TRUE(font_.IsEmpty());
  EXPECT_EQ(font_.GetCharacterInfomation(1252, L'a'), nullptr);
}

TEST_F(FontTextureTest, UploadsOnlyWhatChangedAndBindsTheSelectedPage) {
  Recreate(256);
  ASSERT_TRUE(font_.Create("arial", 12, false));
  gdi_.defaultGlyph() = {0.0f, 99.0f, 0.0f, 100, 255};
  for (wchar_t c : {L'a', L'b', L'c', L'd', L'e'}) ASSERT_NE(font_.GetCharacterInfomation(1252, c), nullptr);
  ASSERT_TRUE(font_.UpdateTexture());
  size_t mark = fake_.Mark();
  EXPECT_TRUE(font_.UpdateTexture());  // nothing new
  EXPECT_EQ(LocksSince(mark), 0u) << "no upload without new glyphs";

  const std::string page0 = d3d9fake::Fake::Label(font_.GetPage(0)->GetD3DTexture());
  const std::string page1 = d3d9fake::Fake::Label(font_.GetPage(1)->GetD3DTexture());
  ASSERT_TRUE(CStateManager::Instance().BeginScene());
  font_.SelectTexture(1);
  font_.SetTextureStage(0);
  EXPECT_EQ(DeviceState().textures[0], font_.GetPage(1)->GetD3DTexture());
  font_.SelectTexture(0);
  font_.SetTextureStage(0);
  EXPECT_EQ(DeviceState().textures[0], font_.GetPage(0)->GetD3DTexture());
  font_.SelectTexture(7);  // no such page: the choice stays
  EXPECT_EQ(font_.GetD3DTexture(), font_.GetPage(0)->GetD3DTexture());
  CStateManager::Instance().EndScene();
  EXPECT_NE(page0, page1);

  // A page that cannot be locked keeps its content and the DIB is clean afterwards.
  ASSERT_NE(font_.GetCharacterInfomation(1252, L'f'), nullptr);
  fake_.Fail("LockRect", D3DERR_INVALIDCALL);
  EXPECT_FALSE(font_.UpdateTexture());
  mark = fake_.Mark();
  EXPECT_TRUE(font_.UpdateTexture());
  EXPECT_EQ(LocksSince(mark), 0u);
}

TEST(FontNameTest, NamesGiveFaceSizeAndItalic) {
  const struct {
    const char* name;
    const char* face;
    int size;
    bool italic;
  } kCases[] = {
      {"tahoma:14.fnt", "tahoma", 14, false},
      {"tahoma:14i.fnt", "tahoma", 14, true},
      {"arial.fnt", "arial", 12, false},
      {"tahoma:.fnt", "tahoma", 0, false},
      {"tahoma:123456789.fnt", "tahoma", 1234567, false},
      {"a:b:16.fnt", "a:b", 16, false},
      {"abcdefghijklmnopqrstuvwxyz0123456789:9.fnt", "abcdefghijklmnopqrstuvwxyz01234", 9, false},
      {"noextension", "", 12, false},
      {":7i", "", 7, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    char face[32];
    int size = -1;
    bool italic = !c.italic;
    CGraphicText::ParseName(c.name, face, &size, &italic);
    EXPECT_STREQ(face, c.face);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(italic, c.italic);
  }
}

TEST_F(FontTextureTest, FontResourcesAreMadeFromTheirNames) {
  OpenData();
  CGraphicText* font = Font("Arial:12i.fnt");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsEmpty());  // loads on its first reference
  font->AddReference();
  EXPECT_FALSE(font->IsEmpty());
  ASSERT_EQ(gdi_.fonts().size(), 1u);
  EXPECT_STREQ(gdi_.fonts()[0].lfFaceName, "arial");  // the resource manager lower-cases names
  EXPECT_EQ(gdi_.fonts()[0].lfHeight, 24);
  EXPECT_EQ(gdi_.fonts()[0].lfItalic, 1);
  EXPECT_EQ(font->GetFontTexturePointer()->GetFontSize(), 12);
  EXPECT_EQ(Font("arial:12i.fnt"), font);  // one resource per name
  font->Release();
}

}  // namespace
}  // namespace nerim::test
