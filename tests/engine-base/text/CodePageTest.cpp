#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Util.h"

namespace {

// Read before any test runs: the state the process starts with.
const UINT kCodePageAtLoad = GetDefaultCodePage();
// No face has been chosen yet and no Korean font is listed: nothing to fall back on.
const std::string kKoreanFaceAtLoad = GetFontFaceFromCodePage(949);

const char kJapaneseFace[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kSimplifiedChineseFace[] = "\xCB\xCE\xCC\xE5";
const char kKoreanFace[] = "\xB1\xBC\xB8\xB2\xC3\xBC";
const char kTraditionalChineseFace[] = "\xB2\xD3\xA9\xFA\xC5\xE9";

// Each test starts with an empty font directory and gets the code page back as it found it. The
// enumeration always lists "Tahoma" and "Arial", plus the font files of the directory.
class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = GetDefaultCodePage();
    ZibarGdi_SetFontDirectory(nullptr);
  }
  void TearDown() override {
    ZibarGdi_SetFontDirectory(nullptr);
    SetDefaultCodePage(previous_);
  }

  // Font files only need to be listed, not opened.
  void UseFonts(const std::vector<std::string>& files) {
    for (const std::string& f : files) fonts_.write(f, "not a font");
    ZibarGdi_SetFontDirectory(fonts_.path().c_str());
  }

 private:
  UINT previous_ = 0;
  nerim::test::TempDir fonts_;
};

TEST_F(CodePageTest, StartsWithoutACodePage) {
  EXPECT_EQ(kCodePageAtLoad, 0u);
  EXPECT_EQ(kKoreanFaceAtLoad, "");
  EXPECT_EQ(GetFontFaceFromCodePage(0), "Arial");
}

TEST_F(CodePageTest, FacesOfTheCodePagesWhenTheirFontsExist) {
  UseFonts({"MS PGothic.ttf", std::string(kSimplifiedChineseFace) + ".ttf", "GULIMCHE.TTF", "mingliu.otf"});
  struct Case {
    WORD codePage;
    std::string face;
  };
  const Case kCases[] = {
      {0, "Arial"},
      {1252, "Arial"},
      {1254, "Arial"},
      {65001 & 0xFFFF, "Arial"},
      {874, "Tahoma"},
      {1256, "Tahoma"},
      {1258, "Tahoma"},
      {932, "MS PGothic"},              // second choice
      {936, kSimplifiedChineseFace},    // first choice, matched byte for byte
      {949, "GulimChe"},                // case does not matter; the choice's own spelling is returned
      {950, "MingLiU"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(GetFontFaceFromCodePage(c.codePage), c.face);
  }
}

TEST_F(CodePageTest, FirstChoiceWinsOverSecond) {
  UseFonts({std::string(kJapaneseFace) + ".ttf", "MS PGothic.ttf", std::string(kKoreanFace) + ".otf",
            std::string(kTraditionalChineseFace) + ".ttf", "simsun.ttf"});
  EXPECT_EQ(GetFontFaceFromCodePage(932), kJapaneseFace);
  EXPECT_EQ(GetFontFaceFromCodePage(949), kKoreanFace);
  EXPECT_EQ(GetFontFaceFromCodePage(950), kTraditionalChineseFace);
  EXPECT_EQ(GetFontFaceFromCodePage(936), "SimSun");
}

TEST_F(CodePageTest, MissingFacesKeepTheCurrentFace) {
  ASSERT_TRUE(SetDefaultCodePage(1256));
  EXPECT_EQ(GetDefaultCodePage(), 1256u);
  // Neither Korean face is in the (empty) font directory: the current face stays.
  EXPECT_TRUE(SetDefaultCodePage(949));
  EXPECT_EQ(GetDefaultCodePage(), 949u);
  EXPECT_EQ(GetFontFaceFromCodePage(949), "Tahoma");
  EXPECT_EQ(GetFontFaceFromCodePage(936), "Tahoma");

  UseFonts({"gulimche.ttf"});
  EXPECT_TRUE(SetDefaultCodePage(949));
  EXPECT_EQ(GetFontFaceFromCodePage(950), "GulimChe");

  ASSERT_TRUE(SetDefaultCodePage(1254));
  EXPECT_EQ(GetFontFaceFromCodePage(950), "Arial");
}

TEST_F(CodePageTest, FaceIsChosenByTheLow16Bits) {
  ASSERT_TRUE(SetDefaultCodePage(0x10000u + 1256));
  EXPECT_EQ(GetDefaultCodePage(), 0x10000u + 1256);  // stored as given
  EXPECT_TRUE(SetDefaultCodePage(0x10000u + 932));
  EXPECT_EQ(GetFontFaceFromCodePage(932), "Tahoma");
}

TEST_F(CodePageTest, EnumerationCallbackStopsOnlyOnTheWantedFace) {
  LOGFONTA font{};
  std::strcpy(font.lfFaceName, "ARIAL");
  TEXTMETRICA metrics{};
  EXPECT_EQ(EnumFontFamExProc(&font, &metrics, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>("Arial")), 0);
  EXPECT_NE(EnumFontFamExProc(&font, &metrics, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>("Tahoma")), 0);
  EXPECT_NE(EnumFontFamExProc(&font, &metrics, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>("Arial Bold")), 0);
  // Through the real enumeration: found means the enumeration returned 0.
  EXPECT_EQ(EnumFontFamiliesExA(GetDC(nullptr), &font, EnumFontFamExProc, reinterpret_cast<LPARAM>("tahoma"), 0), 0);
  EXPECT_NE(EnumFontFamiliesExA(GetDC(nullptr), &font, EnumFontFamExProc, reinterpret_cast<LPARAM>("Nope"), 0), 0);
}

}  // namespace
