// Which font file a logical font ends up with, and the font enumeration. A font is recognised
// by what it draws: each case is compared with a reference font made from one file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GdiTestSupport.h"
#include "LogCapture.h"
#include "windows.h"

namespace {

using gdi_test::Canvas;
using gdi_test::DejaVuFont;
using gdi_test::FontDir;
using gdi_test::LiberationFont;

// The tests store these files under names that often do not match their contents, such as DejaVu
// Sans as arial.ttf. What is drawn then tells which file name won the lookup.
const std::string kSansRegular = LiberationFont("LiberationSans-Regular.ttf");
const std::string kSansBold = LiberationFont("LiberationSans-Bold.ttf");
const std::string kSansItalic = LiberationFont("LiberationSans-Italic.ttf");
const std::string kSerif = LiberationFont("LiberationSerif-Regular.ttf");
const std::string kMono = LiberationFont("LiberationMono-Regular.ttf");
const std::string kDejaVu = DejaVuFont("DejaVuSans.ttf");
const std::string kDejaVuBold = DejaVuFont("DejaVuSans-Bold.ttf");
const std::string kDejaVuMono = DejaVuFont("DejaVuSansMono.ttf");

// What a font draws and measures for a fixed text.
struct Signature {
  SIZE size{};
  std::vector<uint32_t> pixels;
  // SIZE is a plain C struct without an equality operator, so its fields are compared one by one.
  bool operator==(const Signature& other) const {
    return size.cx == other.size.cx && size.cy == other.size.cy && pixels == other.pixels;
  }
};

// Size, colours and text position are fixed, so two signatures can differ only through the font.
// White on black is set explicitly because a new DC starts with black text on white.
Signature Draw(HFONT font) {
  Canvas canvas(160, 32);
  canvas.Use(font);
  SetTextColor(canvas.dc(), RGB(255, 255, 255));
  SetBkColor(canvas.dc(), RGB(0, 0, 0));
  const wchar_t text[] = L"Hamburg Wqi/";
  Signature s;
  // The count of 12 covers the characters of the text without its terminator.
  GetTextExtentPoint32W(canvas.dc(), text, 12, &s.size);
  TextOutW(canvas.dc(), 2, 2, text, 12);
  s.pixels = canvas.Pixels();
  return s;
}

// Makes a new font on each call. The file is looked up when the font is created, so the directory
// must hold its files before this is called.
Signature Draw(const char* face, LONG weight, bool italic) {
  gdi_test::Font font(face, -18, weight, italic);
  return Draw(font);
}

// The file drawn alone: a font directory holding only it as "ref.ttf". Weight 700 then
// finds no bold file and emboldens; italic slants an upright file.
Signature Reference(const FontDir& dir, const std::string& file, bool emboldened, bool slanted) {
  // Wipes whatever the caller had stored and leaves only ref.ttf behind, so a caller has to add
  // its own files after this call, not before.
  dir.Clear();
  dir.Add(file, "ref.ttf");
  return Draw("ref", emboldened ? FW_BOLD : FW_NORMAL, slanted);
}

TEST(GdiFontLookup, CandidateNamesInOrder) {
  struct Stored {
    // The path of the real font file; the name below is what it is called inside the font
    // directory.
    std::string source;
    const char* name;
  };
  struct Case {
    const char* name;
    std::vector<Stored> files;
    const char* face;
    LONG weight;
    bool italic;
    std::string expectFile;
    // False when the lookup finds a real bold file, since that is drawn as it is. True when bold
    // was asked for and only a regular file turned up.
    bool expectEmboldened;
    bool expectSlanted = false;
  };
  // Most rows store rival files, so that only the search order decides. For bold Arial the order
  // is arialbd, arialb, arial-bold, arial bold, liberationsans-bold, then the regular names. Mixed
  // case in the stored names checks that case is ignored. In the row for "Regular" alone, the file
  // called just ".ttf" is a trap: it would win if the ending were cut and left an empty name.
  const Case kCases[] = {
      {"bold arial finds the liberation bold file and keeps it as is",
       {{kSansBold, "LiberationSans-Bold.ttf"}}, "Arial", FW_BOLD, false, kSansBold, false},
      {"regular arial finds the liberation regular file",
       {{kSansRegular, "LiberationSans-Regular.ttf"}, {kSansBold, "LiberationSans-Bold.ttf"}}, "Arial", FW_NORMAL,
       false, kSansRegular, false},
      {"the bold group comes before the regular names",
       {{kDejaVu, "arial.ttf"}, {kSansBold, "LiberationSans-Bold.ttf"}}, "Arial", FW_BOLD, false, kSansBold, false},
      {"a regular file for a bold request is emboldened", {{kDejaVu, "arial.ttf"}}, "Arial", FW_BOLD, false, kDejaVu,
       true},
      {"bd before b", {{kDejaVuBold, "ARIALBD.TTF"}, {kSansBold, "arialb.ttf"}}, "Arial", FW_BOLD, false,
       kDejaVuBold, false},
      {"b before -bold", {{kSansBold, "ArialB.ttf"}, {kDejaVuBold, "arial-bold.ttf"}}, "Arial", FW_BOLD, false,
       kSansBold, false},
      {"-bold before space bold", {{kDejaVuBold, "Arial-Bold.ttf"}, {kSansBold, "arial bold.ttf"}}, "Arial", FW_BOLD,
       false, kDejaVuBold, false},
      {"space bold before the liberation name",
       {{kDejaVuBold, "Arial Bold.ttf"}, {kSansBold, "liberationsans-bold.ttf"}}, "Arial", FW_BOLD, false,
       kDejaVuBold, false},
      {"weight 599 is not bold", {{kDejaVuBold, "tahomabd.ttf"}, {kDejaVu, "tahoma.ttf"}}, "Tahoma", 599, false,
       kDejaVu, false},
      {"weight 600 is bold", {{kDejaVuBold, "tahomabd.ttf"}, {kDejaVu, "tahoma.ttf"}}, "Tahoma", 600, false,
       kDejaVuBold, false},
      {"compact name before the liberation name",
       {{kDejaVu, "Arial.ttf"}, {kSansRegular, "liberationsans-regular.ttf"}}, "Arial", FW_NORMAL, false, kDejaVu,
       false},
      {"the liberation name before the otf name",
       {{kSansRegular, "LiberationSans-Regular.ttf"}, {kDejaVu, "arial.otf"}}, "Arial", FW_NORMAL, false,
       kSansRegular, false},
      {"noto sans: compact ttf first",
       {{kSerif, "NotoSans.ttf"}, {kMono, "noto sans.ttf"}, {kDejaVuMono, "notosans.otf"}}, "Noto Sans", FW_NORMAL,
       false, kSerif, false},
      {"noto sans: spaced ttf second", {{kMono, "Noto Sans.ttf"}, {kDejaVuMono, "NotoSans.otf"}}, "Noto Sans",
       FW_NORMAL, false, kMono, false},
      {"noto sans: otf third", {{kDejaVuMono, "notosans.otf"}}, "Noto Sans", FW_NORMAL, false, kDejaVuMono, false},
      {"a Regular ending is dropped", {{kDejaVu, "DejaVuSans.ttf"}}, "DejaVu Sans Regular", FW_NORMAL, false,
       kDejaVu, false},
      {"Regular alone is not cut to nothing", {{kSerif, ".ttf"}, {kDejaVu, "default.ttf"}}, "Regular", FW_NORMAL,
       false, kDejaVu, false},
      {"an unknown face takes default.ttf", {{kDejaVu, "Default.TTF"}, {kSerif, "times.ttf"}}, "Verdana", FW_NORMAL,
       false, kDejaVu, false},
      {"default.ttf is not a bold file", {{kDejaVu, "default.ttf"}}, "Verdana", FW_BOLD, false, kDejaVu, true},
      {"the face name is folded to lower case", {{kSansRegular, "tahoma.ttf"}}, "TAHOMA", FW_NORMAL, false,
       kSansRegular, false},
      {"italic asked of an italic file is not slanted", {{kSansItalic, "arial.ttf"}}, "Arial", FW_NORMAL, true,
       kSansItalic, false, false},
      {"italic asked of an upright file is slanted", {{kSansRegular, "arial.ttf"}}, "Arial", FW_NORMAL, true,
       kSansRegular, false, true},
  };
  FontDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Must come before the row's files are added, because Reference empties the shared directory.
    const Signature expected = Reference(dir, c.expectFile, c.expectEmboldened, c.expectSlanted);
    // Removes ref.ttf, so the reference file cannot take part in the lookup under test.
    dir.Clear();
    for (const Stored& file : c.files) dir.Add(file.source, file.name);
    const Signature actual = Draw(c.face, c.weight, c.italic);
    // Two missing fonts would both measure zero and draw alike, and so compare equal. A positive
    // width rules that out.
    EXPECT_GT(actual.size.cx, 0);
    EXPECT_TRUE(actual == expected);
  }
}

TEST(GdiFontLookup, SyntheticStylesChangeWhatIsDrawn) {
  // Guards the test above: the references it compares with must tell the styles apart.
  FontDir dir;
  const Signature plain = Reference(dir, kSansRegular, false, false);
  EXPECT_FALSE(plain == Reference(dir, kSansRegular, true, false));
  EXPECT_FALSE(plain == Reference(dir, kSansRegular, false, true));
  EXPECT_FALSE(plain == Reference(dir, kDejaVu, false, false));
  // The same file drawn twice must match. Without that, the differences above could come from the
  // drawing and not from the style.
  EXPECT_TRUE(plain == Reference(dir, kSansRegular, false, false));
}

TEST(GdiFontLookup, DirectoryGivenWithTrailingSeparators) {
  FontDir dir;
  dir.Add(kSansRegular, "arial.ttf");
  const Signature expected = Draw("Arial", FW_NORMAL, false);
  // Appends a slash, a backslash and two more slashes, so a run of mixed separators has to be
  // accepted and not just a single one.
  ZibarGdi_SetFontDirectory((dir.path() + "/\\//").c_str());
  EXPECT_TRUE(Draw("Arial", FW_NORMAL, false) == expected);
}

// Where this directory exists, the lookup has further fonts to fall back on, so a face cannot be
// relied on to be missing. Tests that need a missing font skip themselves there.
bool SystemFontsPresent() {
  struct stat info;
  return stat("/system/fonts", &info) == 0;
}

TEST(GdiFontLookup, MissingFontMeasuresNothingDrawsNothingAndLogsOnce) {
  if (SystemFontsPresent()) GTEST_SKIP() << "this machine has the system font fallbacks";
  FontDir dir;
  // The directory is not empty, but it has neither a file for the requested face nor a default.ttf
  // to fall back on.
  dir.Add(kSansRegular, "tahoma.ttf");
  // Capturing has to start before the font is made, since the failed lookup is logged during
  // creation.
  nerim::test::LogCapture log;
  HFONT font = gdi_test::MakeFont("Nope Sans", -16);
  // A font without a file is still a valid handle; the failure shows only in the log and in empty
  // results.
  ASSERT_NE(font, nullptr);
  const auto lines = log.LinesWithTag("ZibarMobil");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].error);
  EXPECT_EQ(lines[0].text, "yazi tipi bulunamadi: Nope Sans");

  Canvas canvas(64, 32);
  // A nonzero fill makes both glyphs and an opaque background visible if anything is drawn.
  canvas.Fill(0x00123456);
  canvas.Use(font);
  SIZE size{5, 5};
  // Measuring succeeds with a zero size here. That differs from a DC with no font selected, where
  // the same call returns FALSE.
  EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc(), L"abc", 3, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
  EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, L"abc", 3));
  for (uint32_t pixel : canvas.Pixels()) ASSERT_EQ(pixel, 0x00123456u);
  // Starts at ones, so the zeros below must have been written by the call.
  ABCFLOAT abc{1, 1, 1};
  EXPECT_TRUE(GetCharABCWidthsFloatW(canvas.dc(), 'a', 'a', &abc));
  EXPECT_EQ(abc.abcfA, 0);
  EXPECT_EQ(abc.abcfB, 0);
  EXPECT_EQ(abc.abcfC, 0);
  EXPECT_TRUE(DeleteObject(font));
}

TEST(GdiFontLookup, NoFontDirectoryFindsNothing) {
  if (SystemFontsPresent()) GTEST_SKIP() << "this machine has the system font fallbacks";
  // A null directory is accepted and leaves nowhere to search, so even Arial fails, with one log
  // line.
  ZibarGdi_SetFontDirectory(nullptr);
  nerim::test::LogCapture log;
  gdi_test::Font font("Arial", -12);
  ASSERT_NE(font.get(), nullptr);
  EXPECT_EQ(log.LinesWithTag("ZibarMobil").size(), 1u);
}

TEST(GdiFontLookup, UnterminatedFaceNameIsReadWithinItsField) {
  FontDir dir;
  // LF_FACESIZE letters fill the whole field and leave no room for a terminator.
  const std::string face(LF_FACESIZE, 'q');
  // The file name holds exactly as many letters as the field. Reading past the field or dropping
  // its last character would give a name that is not in this directory.
  dir.Add(kSansRegular, face + ".ttf");
  LOGFONTA logFont{};
  logFont.lfHeight = -12;
  logFont.lfWeight = FW_NORMAL;
  std::memcpy(logFont.lfFaceName, face.data(), LF_FACESIZE);  // no terminator
  HFONT font = CreateFontIndirectA(&logFont);
  ASSERT_NE(font, nullptr);
  Canvas canvas(8, 8);
  canvas.Use(font);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32W(canvas.dc(), L"a", 1, &size));
  // A missing font also returns TRUE from the call above, so only a positive width proves that the
  // file was found.
  EXPECT_GT(size.cx, 0);
  DeleteObject(font);
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

// ---- Enumeration ----

struct Enumerated {
  std::vector<std::string> faces;
  std::vector<LOGFONTA> fonts;
  // Counted from 0, so 1 stops at the second font. The default of -1 matches no call.
  int stopAt = -1;  // the call that answers 0
};

// The enumeration callback. lParam carries the address of the caller's Enumerated, which must
// outlive the enumeration. It answers 7 to go on, an unusual value that the tests can recognise
// when the enumeration returns it, and 0 to stop.
int CALLBACK Collect(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM lParam) {
  auto* seen = reinterpret_cast<Enumerated*>(lParam);
  const TEXTMETRICA zero{};
  // The metrics are passed as a valid pointer to an all-zero struct, so a callback may read them
  // but learns nothing from them.
  EXPECT_EQ(std::memcmp(metrics, &zero, sizeof(zero)), 0);
  EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  seen->faces.emplace_back(font->lfFaceName);
  seen->fonts.push_back(*font);
  // The font has already been added, so size minus 1 is the index of this call. With stopAt 1, the
  // second call sees 2 - 1 == 1 and returns 0.
  return static_cast<int>(seen->faces.size()) - 1 == seen->stopAt ? 0 : 7;
}

TEST(GdiEnumFonts, EmptyDirectoryGivesTahomaAndArial) {
  FontDir dir;
  Enumerated seen;
  LOGFONTA request{};
  // The requested charset is expected back in each font reported.
  request.lfCharSet = TURKISH_CHARSET;
  EXPECT_EQ(EnumFontFamiliesExA(GetDC(nullptr), &request, Collect, reinterpret_cast<LPARAM>(&seen), 0), 7);
  EXPECT_EQ(seen.faces, (std::vector<std::string>{"Tahoma", "Arial"}));
  for (const LOGFONTA& font : seen.fonts) {
    LOGFONTA expected{};
    expected.lfWeight = FW_NORMAL;
    expected.lfCharSet = TURKISH_CHARSET;
    std::strcpy(expected.lfFaceName, font.lfFaceName);
    // Compares whole structs, so the unset fields and the bytes after the name's terminator must
    // be zero too.
    EXPECT_EQ(std::memcmp(&font, &expected, sizeof(expected)), 0);
  }
}

TEST(GdiEnumFonts, FontFilesOfTheDirectoryFollow) {
  FontDir dir;
  // At 40 letters the name is too long for the face field: 31 are kept and the last place goes to
  // the terminator.
  const std::string longName(40, 'L');
  // Only .ttf and .otf files with a name before the ending are listed, in upper or lower case. The
  // bare ".ttf", the text file and the .ttc file must not appear.
  for (const char* name : {"Foo.TTF", "bar.otf", "x.ttf", ".ttf", "readme.txt", "tahoma.ttf", "font.ttc"})
    dir.Add(kSansRegular, name);
  dir.Add(kSansRegular, longName + ".ttf");
  Enumerated seen;
  EXPECT_EQ(EnumFontFamiliesExA(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen), 0), 7);
  // Stops the test here if there are fewer than two faces, because the iterator arithmetic below
  // would run past the end.
  ASSERT_GE(seen.faces.size(), 2u);
  EXPECT_EQ(seen.faces[0], "Tahoma");
  EXPECT_EQ(seen.faces[1], "Arial");
  std::vector<std::string> rest(seen.faces.begin() + 2, seen.faces.end());
  std::sort(rest.begin(), rest.end());
  // Directory order is the file system's; duplicates of the built-in names stay.
  std::vector<std::string> expected = {longName.substr(0, 31), "Foo", "bar", "tahoma", "x"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rest, expected);
  // Without a request there is no charset to copy, so each font reports DEFAULT_CHARSET.
  for (const LOGFONTA& font : seen.fonts) EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
}

TEST(GdiEnumFonts, ZeroStopsAndIsReturned) {
  FontDir dir;
  dir.Add(kSansRegular, "arial.ttf");
  Enumerated seen;
  // Stops at Arial, the second built-in name, so the arial.ttf in the directory is never reported.
  seen.stopAt = 1;
  EXPECT_EQ(EnumFontFamiliesExA(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen), 0), 0);
  EXPECT_EQ(seen.faces, (std::vector<std::string>{"Tahoma", "Arial"}));
  // With no callback there is nothing to call, and the result is 1 instead of a callback's answer.
  EXPECT_EQ(EnumFontFamiliesExA(nullptr, nullptr, nullptr, 0, 0), 1);
}

}  // namespace
