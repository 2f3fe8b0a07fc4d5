// Text instances against the GDI fake and the Direct3D fake: the layout of tags, code-page
// segments, secret mode, Arabic order and emoji, the queries after a layout, and what drawing asks
// of the device (batches per atlas page, outline copies, the limit width, edit-line scrolling, the
// cursor, hover, the states it restores). Every glyph is 5 x 8 on screen with an advance of 4
// unless a test says otherwise.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "TextFixture.h"

namespace nerim::test {
namespace {

// The glyph a character has in the font under a code page.
const SCharacterInfomation* Glyph(CGraphicText* font, WORD codePage, wchar_t character) {
  return font->GetFontTexturePointer()->GetCharacterInfomation(codePage, character);
}

std::vector<const SCharacterInfomation*> Glyphs(CGraphicText* font, WORD codePage, const std::wstring& text) {
  std::vector<const SCharacterInfomation*> out;
  for (wchar_t c : text) out.push_back(Glyph(font, codePage, c));
  return out;
}

std::vector<const SCharacterInfomation*> Laid(const CGraphicTextInstance& text) {
  return {text.GetCharacterInfomations().begin(), text.GetCharacterInfomations().end()};
}

int g_cursor = 0;
int Cursor() {
  return g_cursor;
}

class TextLayoutTest : public FakeTextTest {
 protected:
  void SetUp() override {
    FakeTextTest::SetUp();
    OpenData(files_);
    font_ = Font("arial:12.fnt");
    ASSERT_NE(font_, nullptr);
    font_->AddReference();
    text_ = CGraphicTextInstance::New();
    text_->SetTextPointer(font_);
    text_->SetColor(0xFFFFFFFF);
  }
  void TearDown() override {
    CGraphicTextInstance::Delete(text_);
    CGraphicTextInstance::SetInputCursorSource(nullptr);
    CGraphicTextInstance::Hyperlink_UpdateMousePos(0, 0);
    if (font_) font_->Release();
    FakeTextTest::TearDown();
  }

  void Lay(const std::string& value) {
    text_->SetValue(value.c_str());
    text_->Update();
    ASSERT_TRUE(text_->IsUpdated());
  }

  // The text on a font of 100 x 100 cells on 256 x 256 pages, four glyphs a page: the space and
  // a b c on the first, d e f g on the second. The caller releases the font.
  CGraphicText* PagedFont() {
    device_.Destroy();
    fake_.factoryCaps().MaxTextureWidth = fake_.factoryCaps().MaxTextureHeight = 256;
    EXPECT_EQ(Create(), CGraphicDevice::CREATE_OK);
    CGraphicText* big = Font("arial:50.fnt");
    if (!big) return nullptr;
    big->AddReference();
    gdi_.defaultGlyph() = {0.0f, 99.0f, 0.0f, 100, 255};
    text_->SetTextPointer(big);
    return big;
  }

  // An edit line (single line, outlined, cursor shown) 10 pixels wide that reads g_cursor.
  void EditLine(const std::string& value) {
    CGraphicTextInstance::SetInputCursorSource(Cursor);
    text_->SetOutline(true);
    text_->ShowCursor();
    text_->SetLimitWidth(10);
    Lay(value);
  }

  // A frame's draw of the text; the texts of the draw calls it made.
  std::vector<std::string> Draw(RECT* clip = nullptr) {
    CStateManager& state = CStateManager::Instance();
    EXPECT_TRUE(state.BeginScene());
    const size_t mark = fake_.Mark();
    text_->Render(clip);
    std::vector<std::string> draws = fake_.Since(mark, {"DrawPrimitiveUP", "DrawIndexedPrimitive"});
    state.EndScene();
    return draws;
  }

  // The vertices of a frame's draw of the text that makes a single glyph batch.
  std::vector<uint8_t> DrawOneBatch(RECT* clip = nullptr) {
    const size_t mark = fake_.DrawMark();
    Draw(clip);
    EXPECT_EQ(fake_.draws().size(), mark + 1);
    return fake_.draws().size() == mark + 1 ? fake_.draws()[mark].vertices : std::vector<uint8_t>{};
  }

  // The triangle count of each glyph batch.
  static std::vector<int> Batches(const std::vector<std::string>& draws) {
    std::vector<int> out;
    for (const std::string& d : draws) {
      if (d.rfind("DrawPrimitiveUP(4,", 0) != 0) continue;
      out.push_back(std::stoi(d.substr(std::string("DrawPrimitiveUP(4,").size())));
    }
    return out;
  }

  ImageFiles files_ = {
      {"icon/emoji/smile.png", WritePng(RgbaImage(16, 10))},
      {"icon/emoji/smile.tga", WriteTga(RgbaImage(16, 20))},
      {"bare.png", WritePng(RgbaImage(8, 8))},
      {"icon/wave.png", WritePng(RgbaImage(6, 6))},
      {"secret.png", WritePng(RgbaImage(8, 8))},
  };
  CGraphicText* font_ = nullptr;
  CGraphicTextInstance* text_ = nullptr;
};

TEST_F(TextLayoutTest, PlainTextGivesOneGlyphPerCharacter) {
  Lay("abc");
  EXPECT_EQ(Laid(*text_), Glyphs(font_, 1252, L"abc"));
  int width = 0, height = 0;
  text_->GetTextSize(&width, &height);
  EXPECT_EQ(width, 12);  // the advances, truncated
  EXPECT_EQ(height, 8);  // the space's cell
  EXPECT_EQ(text_->GetColors(), std::vector<DWORD>(3, 0xFFFFFFFF));
}

TEST_F(TextLayoutTest, TagsColourLinkAndEscape) {
  const DWORD kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;
  const struct {
    const char* text;
    std::wstring glyphs;
    std::vector<DWORD> colours;
  } kCases[] = {
      {"|cFFFF0000red|r ok", L"red ok", {kRed, kRed, kRed, kWhite, kWhite, kWhite}},
      {"a||b", L"a|b", {kWhite, kWhite, kWhite}},
      {"|cFFGG0000x", L"x", {0xFFFFFFFF}},  // not hexadecimal: opaque white
      {"|cff80a0C9x", L"x", {0xFF80A0C9}},  // either case
      // The characters next to the digit ranges are not digits.
      {"|cFF00F:00x", L"x", {kWhite}},
      {"|cFF00F@00x", L"x", {kWhite}},
      {"|cFF00F`00x", L"x", {kWhite}},
      {"|cFF00Fg00x", L"x", {kWhite}},
      {"|cFF00F/00x", L"x", {kWhite}},
      {"|cFF00F\x11"
       "00x",
       L"x",
       {kWhite}},  // a control character one case bit away from a digit
      {"|cFF00F\x01"
       "00x",
       L"x",
       {kWhite}},  // and from a letter
      {"|c\x80"
       "000FF00x",
       L"x",
       {kWhite}},  // in the first, fourth, fifth and last place
      {"|cFF0G0000x", L"x", {kWhite}},
      {"|cFF00Z000x", L"x", {kWhite}},
      {"|cFF00FF0 x", L"x", {kWhite}},
      {"|c0123456789ABCDEFx", L"89ABCDEFx", std::vector<DWORD>(9, 0x01234567)},
      {"|c12345678x|", L"x|", {0x12345678, 0x12345678}},     // a bar at the end is a bar
      {"|cFF00", L"|cFF00", std::vector<DWORD>(6, kWhite)},  // too short for a colour
      {"|Hitem:1|h[a]|h", L"[a]", {kWhite, kWhite, kWhite}},
      {"|Eunknown|ex", L"x", {kWhite}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Lay(c.text);
    EXPECT_EQ(Laid(*text_), Glyphs(font_, 1252, c.glyphs));
    EXPECT_EQ(text_->GetColors(), c.colours);
  }
}

TEST_F(TextLayoutTest, ColourTagsBetweenGlyphsInEveryCodePage) {
  // Colour tags among glyphs met before and for the first time, in the font's own code page and in
  // another, narrow and widened; each text is laid out twice, the second time from known glyphs.
  const DWORD kWhite = 0xFFFFFFFF, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
  const struct {
    const char* text;
    std::vector<DWORD> colours;
  } kCases[] = {
      {"a|cFF0000FFb|rc|cFF00FF00|r|cFF00FF00d", {kWhite, kBlue, kWhite, kGreen}},
      {"ab|r", {kWhite, kWhite}},
      {"ab|cFF00", std::vector<DWORD>(8, kWhite)},  // too short for a colour: glyphs
      {"a|cFF0000FFb|Hi|h[c]|hd|re", {kWhite, kBlue, kBlue, kBlue, kBlue, kBlue, kWhite}},
      {"@1251a|cFF0000FFb|rc|cFF00FF00", {kWhite, kBlue, kWhite}},
      {"@1251a|cFF0000FFb|Hi|h[c]|h|re||", {kWhite, kBlue, kBlue, kBlue, kBlue, kWhite, kWhite}},
      {"a|cFF0000FFb\xE9|rc", {kWhite, kBlue, kBlue, kWhite}},
      {"@1251a|cFF0000FFb\xC0|rc", {kWhite, kBlue, kBlue, kWhite}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    for (int pass = 0; pass < 2; ++pass) {
      Lay(c.text);
      EXPECT_EQ(text_->GetColors(), c.colours) << pass;
      EXPECT_EQ(text_->GetCharacterInfomations().size(), c.colours.size()) << pass;
    }
  }
}

TEST_F(TextLayoutTest, ColourDigitsAreReadAsHexadecimalWhateverTheByte) {
  // Every ASCII byte in every place of the eight digits, against the C library's reading.
  const std::string base = "89abCDef";
  for (size_t place = 0; place < base.size(); ++place) {
    for (int byte = 1; byte < 0x80; ++byte) {
      std::string digits = base;
      digits[place] = char(byte);
      const bool hex = std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(c); });
      const DWORD expected = hex ? DWORD(std::stoul(digits, nullptr, 16)) : 0xFFFFFFFF;
      Lay("|c" + digits + "x");
      ASSERT_EQ(text_->GetColors().size(), 1u) << place << " " << byte;
      EXPECT_EQ(text_->GetColors()[0], expected) << place << " " << byte;
    }
  }
}

TEST_F(TextLayoutTest, AsciiAndWidenedTextLayOutAlike) {
  // ASCII text is read from its bytes; a character above 0x7F ("\xE9", e acute in code page
  // 1252) makes the layout widen the segment first. Tags must read the same either way.
  const char* const kTexts[] = {
      "|cFFFF0000red|r ok",
      "a||b",
      "|cFFGG0000x",
      "|cff80a0C9x",
      "|c12345678x|",
      "|cFF00",
      "|c",
      "x|",
      "|r|r",
      "|Hitem:1|h[a]|h after",
      "|Eunknown|ex",
      "|Esmile|e!",
      "|cFF00FF00a|Hlink|h[b|cFF0000FFc]|hd",
  };
  const SCharacterInfomation* acute = Glyph(font_, 1252, wchar_t(0xE9));
  ASSERT_NE(acute, nullptr);
  for (const char* t : kTexts) {
    SCOPED_TRACE(t);
    Lay(t);
    std::vector<const SCharacterInfomation*> glyphs = Laid(*text_);
    std::vector<DWORD> colours = text_->GetColors();
    const std::vector<CGraphicTextInstance::SHyperlink> links = text_->GetHyperlinks();
    std::vector<int16_t> emoji;
    for (const auto& e : text_->GetEmojis()) emoji.push_back(e.x);
    int width = 0;
    text_->GetTextSize(&width, nullptr);

    Lay(std::string(t) + "\xE9");
    glyphs.push_back(acute);
    EXPECT_EQ(Laid(*text_), glyphs);
    ASSERT_EQ(text_->GetColors().size(), colours.size() + 1);
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), text_->GetColors().begin()));
    ASSERT_EQ(text_->GetHyperlinks().size(), links.size());
    for (size_t i = 0; i < links.size(); ++i) {
      EXPECT_EQ(text_->GetHyperlinks()[i].sx, links[i].sx);
      EXPECT_EQ(text_->GetHyperlinks()[i].ex, links[i].ex);
      EXPECT_EQ(text_->GetHyperlinks()[i].text, links[i].text);
    }
    ASSERT_EQ(text_->GetEmojis().size(), emoji.size());
    for (size_t i = 0; i < emoji.size(); ++i) EXPECT_EQ(text_->GetEmojis()[i].x, emoji[i]);
    int widened = 0;
    text_->GetTextSize(&widened, nullptr);
    EXPECT_EQ(widened, width + int(acute->advance));
  }
}

TEST_F(TextLayoutTest, SetColorRecoloursOnlyGlyphsOfTheTextColour) {
  Lay("|cFFFF0000red|r plain");
  text_->SetColor(0xFF00FF00);
  const std::vector<DWORD> expected = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,
                                       0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
  EXPECT_EQ(text_->GetColors(), expected);
  text_->SetColor(1.0f, 0.0f, 0.0f, 0.5f);
  EXPECT_EQ(text_->GetColor(), 0x80FF0000u);
  EXPECT_EQ(text_->GetColors()[8], 0x80FF0000u);
}

TEST_F(TextLayoutTest, HyperlinksRecordTheirVisiblePartAndHiddenText) {
  Lay("ab|Hitem:123|h[Sword]|h|Hx|h!|hc|Hdangling|h");
  EXPECT_EQ(Laid(*text_), Glyphs(font_, 1252, L"ab[Sword]!c"));
  const auto& links = text_->GetHyperlinks();
  ASSERT_EQ(links.size(), 2u);  // the last one never closes
  EXPECT_EQ(links[0].sx, 8);
  EXPECT_EQ(links[0].ex, 36);
  EXPECT_EQ(links[0].text, L"item:123");
  EXPECT_EQ(links[1].sx, 36);
  EXPECT_EQ(links[1].ex, 40);
  EXPECT_EQ(links[1].text, L"x");
}

TEST_F(TextLayoutTest, CodePageTokensSwitchTheConversion) {
  using TGlyphs = std::vector<std::pair<WORD, wchar_t>>;
  auto run = [](WORD codePage, const std::wstring& characters) {
    TGlyphs glyphs;
    for (wchar_t c : characters) glyphs.push_back({codePage, c});
    return glyphs;
  };
  auto join = [](std::initializer_list<TGlyphs> parts) {
    TGlyphs all;
    for (const TGlyphs& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const struct {
    std::string text;
    TGlyphs glyphs;
  } kCases[] = {
      {"abc@1252",
       {{1252, 'a'},
        {1252, 'b'},
        {1252, 'c'},
        {1252, '@'},
        {1252, '1'},
        {1252, '2'},
        {1252, '5'},
        {1252, '2'}}},
      {"ab@1251xy\xC0", {{1252, 'a'}, {1252, 'b'}, {1251, 'x'}, {1251, 'y'}, {1251, 0x410}}},
      {"a@9999\xC3\xA9z", {{1252, 'a'}, {65001, 0xE9}, {65001, 'z'}}},
      {"@9999\xE2\x82\xAC@1252\x80", {{65001, 0x20AC}, {1252, 0x20AC}}},
      {"@125x", {{1252, '@'}, {1252, '1'}, {1252, '2'}, {1252, '5'}, {1252, 'x'}}},
      // An "@" without four digits is text; the search goes on to the token after it.
      {"a@12b@1251x\xC0",
       {{1252, 'a'}, {1252, '@'}, {1252, '1'}, {1252, '2'}, {1252, 'b'}, {1251, 'x'}, {1251, 0x410}}},
      {"ab@1251x", {{1252, 'a'}, {1252, 'b'}, {1251, 'x'}}},  // the last place a token fits
      // Bytes above 0x7F are looked for eight at a time: a token or a high byte may stand
      // anywhere in a word or after the last whole one, in short texts and longer ones.
      {"abcdefghij@1251x\xC0", join({run(1252, L"abcdefghij"), run(1251, L"x\x410")})},
      {"abcdefghijklmnopq@1251x", join({run(1252, L"abcdefghijklmnopq"), run(1251, L"x")})},
      {"abcdefgh@1251xyz", join({run(1252, L"abcdefgh"), run(1251, L"xyz")})},
      {"abcdefghi@1251x", join({run(1252, L"abcdefghi"), run(1251, L"x")})},
      {"abcdefghij\xC0", run(1252, L"abcdefghij\xC0")},
      {"abcdefghijklmnopq@12", run(1252, L"abcdefghijklmnopq@12")},
      {"abcdefghijklmnop\xC0", run(1252, L"abcdefghijklmnop\xC0")},
      {"abcdefg\xC0ijklmnop", run(1252, L"abcdefg\xC0ijklmnop")},
      {"abcdefghijk\xC0@1251mn\xC0", join({run(1252, L"abcdefghijk\xC0"), run(1251, L"mn\x410")})},
      {"\xC0xyzghij@1251klmnop", join({run(1252, L"\xC0xyzghij"), run(1251, L"klmnop")})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Lay(c.text);
    std::vector<const SCharacterInfomation*> expected;
    for (const auto& [codePage, character] : c.glyphs) expected.push_back(Glyph(font_, codePage, character));
    EXPECT_EQ(Laid(*text_), expected);
  }
}

TEST_F(TextLayoutTest, SegmentsWidenAsTheirCodePageConverts) {
  // ASCII text is widened without the conversion; one byte above 0x7F anywhere sends its whole
  // segment through the conversion.
  const std::string ascii = "The quick brown fox jumps over the lazy dog, 0123456789";  // 55 bytes
  const struct {
    const char* token;
    WORD codePage;
    char high;
  } kPages[] = {
      {"", 1252, '\xE9'},       {"@1251", 1251, '\xC0'},
      {"@9999", 65001, '\xC3'}, {"@1258", 1258, '\xEC'},  // a tone mark that joins the letter before it
      {"@0437", 437, '\x82'},                             // a code page without the shortcut
  };
  for (const auto& page : kPages) {
    for (size_t at :
         {std::string::npos, size_t(0), size_t(15), size_t(16), size_t(31), size_t(48), size_t(54)}) {
      std::string bytes = ascii;
      if (at != std::string::npos) bytes[at] = page.high;
      SCOPED_TRACE(std::string(page.token) + " " + bytes);
      std::wstring wide(bytes.size() * 2, L'\0');
      wide.resize(size_t(Tolv_MultiByteToWideChar(page.codePage, 0, bytes.data(), int(bytes.size()),
                                                  wide.data(), int(wide.size()))));
      Lay(page.token + bytes);
      EXPECT_EQ(Laid(*text_), Glyphs(font_, page.codePage, wide));
    }
  }
}
TEST_F(TextLayoutTest, LayoutIsRedoneWhenTheTextOrFontChanges) {
  CGraphicText* other = Font("arial:14.fnt");
  ASSERT_NE(other, nullptr);
  other->AddReference();
  const struct {
    const char* change;
    void (*apply)(CGraphicTextInstance&, CGraphicText* other);
    bool stale;
    bool otherFont;
    std::wstring glyphs;
    DWORD colour;
  } kCases[] = {
      {"the same text", [](CGraphicTextInstance& t, CGraphicText*) { t.SetValue("abc"); }, false, false,
       L"abc", 0xFFFFFFFF},
      {"a text of the same length", [](CGraphicTextInstance& t, CGraphicText*) { t.SetValue("abd"); }, true,
       false, L"abd", 0xFFFFFFFF},
      {"a shorter text", [](CGraphicTextInstance& t, CGraphicText*) { t.SetValue("ab"); }, true, false, L"ab",
       0xFFFFFFFF},
      {"a longer text", [](CGraphicTextInstance& t, CGraphicText*) { t.SetValueString("abcd"); }, true, false,
       L"abcd", 0xFFFFFFFF},
      {"no text", [](CGraphicTextInstance& t, CGraphicText*) { t.SetValue(nullptr); }, true, false, L"",
       0xFFFFFFFF},
      {"its own text",
       [](CGraphicTextInstance& t, CGraphicText*) { t.SetValue(t.GetValueStringReference().c_str()); }, false,
       false, L"abc", 0xFFFFFFFF},
      {"the end of its own text",
       [](CGraphicTextInstance& t, CGraphicText*) { t.SetValue(t.GetValueStringReference().c_str() + 1); },
       true, false, L"bc", 0xFFFFFFFF},
      {"the same font", [](CGraphicTextInstance& t, CGraphicText*) { t.SetTextPointer(t.GetTextPointer()); },
       false, false, L"abc", 0xFFFFFFFF},
      {"another font", [](CGraphicTextInstance& t, CGraphicText* font) { t.SetTextPointer(font); }, true,
       true, L"abc", 0xFFFFFFFF},
      // A colour recolours the laid-out glyphs without a layout.
      {"the colour", [](CGraphicTextInstance& t, CGraphicText*) { t.SetColor(0xFF00FF00); }, false, false,
       L"abc", 0xFF00FF00},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.change);
    text_->SetTextPointer(font_);
    text_->SetColor(0xFFFFFFFF);
    Lay("abc");
    c.apply(*text_, other);
    EXPECT_EQ(text_->IsUpdated(), !c.stale);
    text_->Update();
    ASSERT_TRUE(text_->IsUpdated());
    EXPECT_EQ(Laid(*text_), Glyphs(c.otherFont ? other : font_, 1252, c.glyphs));
    EXPECT_EQ(text_->GetColors(), std::vector<DWORD>(c.glyphs.size(), c.colour));
  }
  text_->SetTextPointer(font_);
  other->Release();
}

TEST_F(TextLayoutTest, ATextOfTheSameLengthIsStaleWhereverItDiffers) {
  // A text of the same length is copied over the old one in place: a difference in any place of
  // any length must be seen, and none made up.
  for (size_t length = 1; length <= 40; ++length) {
    const std::string base(length, 'a');
    for (size_t place = 0; place < length; ++place) {
      Lay(base);
      std::string changed = base;
      changed[place] = 'b';
      text_->SetValue(changed.c_str());
      ASSERT_FALSE(text_->IsUpdated()) << length << " " << place;
      ASSERT_EQ(text_->GetValueStringReference(), changed) << length << " " << place;
      text_->Update();
      text_->SetValue(changed.c_str());
      ASSERT_TRUE(text_->IsUpdated()) << length << " " << place;
    }
  }
}

TEST_F(TextLayoutTest, WidthSaturatesGlyphByGlyphAndGlyphlessCharactersAreDropped) {
  gdi_.FailAbc(L'q');                               // no glyph
  gdi_.glyph(L'n') = {0.0f, 1.0f, -5.0f, 16, 255};  // advance ceil(-4) / 2 = -2
  gdi_.glyph(L'm') = {0.0f, 0.5f, -1.5f, 16, 255};  // advance -0.5: 0 for the pen
  const struct {
    const char* text;
    std::wstring glyphs;
    int width;
  } kCases[] = {
      {"aqb", L"ab", 8},
      {"qqq", L"", 0},
      {"na", L"na", 4},  // 0 - 2 stops at 0 before the 4 is added
      {"an", L"an", 2},
      {"am", L"am", 3},         // trunc(4 - 0.5)
      {"amama", L"amama", 11},  // 4 - 0.5 + 4 - 0.5 + 4
      {"|cFF0000FFn|ra", L"na", 4},
      // A missing glyph or a backward advance first, second or last of a pair of characters.
      {"abaq", L"aba", 12},
      {"abq", L"ab", 8},
      {"aan", L"aan", 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Lay(c.text);
    EXPECT_EQ(Laid(*text_), Glyphs(font_, 1252, c.glyphs));
    EXPECT_EQ(text_->GetColors().size(), c.glyphs.size());
    int width = -1;
    text_->GetTextSize(&width, nullptr);
    EXPECT_EQ(width, c.width);
  }
  // A glyphless character and a backward advance in every place of runs of known glyphs, which
  // are read four at a time and then one by one.
  for (size_t length = 1; length <= 9; ++length) {
    for (size_t place = 0; place < length; ++place) {
      for (const char odd : {'q', 'n'}) {
        std::string value(length, 'a');
        value[place] = odd;
        SCOPED_TRACE(value);
        Lay(value);
        std::wstring glyphs(value.begin(), value.end());
        if (odd == 'q') glyphs.erase(place, 1);
        EXPECT_EQ(Laid(*text_), Glyphs(font_, 1252, glyphs));
        const int after = 4 * int(length - 1 - place);
        const int width = odd == 'q' ? 4 * int(length - 1) : std::max(4 * int(place) - 2, 0) + after;
        int laidWidth = -1;
        text_->GetTextSize(&laidWidth, nullptr);
        EXPECT_EQ(laidWidth, width);
      }
    }
  }
  // The pen is not held at 0: a link after a backward glyph starts left of the text.
  Lay("n|Hk|h[q]|ha");
  ASSERT_EQ(text_->GetHyperlinks().size(), 1u);
  EXPECT_EQ(text_->GetHyperlinks()[0].sx, -2);
  EXPECT_EQ(text_->GetHyperlinks()[0].ex, 6);
}

TEST_F(TextLayoutTest, LinksCountFromTheStartOfTheWholeText) {
  Lay("ab@1251|Hx|h[c]|h");
  ASSERT_EQ(text_->GetHyperlinks().size(), 1u);
  EXPECT_EQ(text_->GetHyperlinks()[0].sx, 8);
  EXPECT_EQ(text_->GetHyperlinks()[0].ex, 20);
}

TEST_F(TextLayoutTest, SecretModeShowsAStarForEveryCharacter) {
  text_->SetSecret(true);
  Lay("|cFFFF0000ab");
  EXPECT_EQ(Laid(*text_), Glyphs(font_, 1252, std::wstring(12, L'*')));
  EXPECT_EQ(text_->GetColors(), std::vector<DWORD>(12, 0xFFFFFFFF));
}

TEST_F(TextLayoutTest, ArabicIsShapedAndDrawnFromItsLastCharacter) {
  ScopedCodePage arabic(1256);
  text_->SetValue("");
  // beh, teh, a blank and a Latin word: the Latin run keeps its order at the left.
  Lay("\xC8\xCA xy");
  const wchar_t source[] = {0x0628, 0x062A};
  wchar_t shaped[2];
  ASSERT_EQ(Arabic_MakeShape(source, 2, shaped, 2), 2u);
  const std::vector<const SCharacterInfomation*> expected = {
      Glyph(font_, 1256, L'x'), Glyph(font_, 1256, L'y'), Glyph(font_, 1256, L' '),
      Glyph(font_, 1256, shaped[1]), Glyph(font_, 1256, shaped[0])};
  EXPECT_EQ(Laid(*text_), expected);

  // Brackets around Arabic are mirrored; a link is measured from the line's right end.
  Lay("|Hk|h[\xC8]|h\xCA");
  ASSERT_EQ(text_->GetHyperlinks().size(), 1u);
  const auto& link = text_->GetHyperlinks()[0];
  EXPECT_EQ(link.text, L"k");
  EXPECT_EQ(link.ex - link.sx, 12);  // three glyphs of 4
  int width = 0;
  text_->GetTextSize(&width, nullptr);
  EXPECT_LE(link.ex, width);
}

TEST_F(TextLayoutTest, EmojiFindTheirImageAndMakeRoomWithSpaces) {
  gdi_.glyph(L' ') = {0.0f, 7.0f, 0.0f, 16, 0};  // a space cell of 4 (advance 3)
  const struct {
    const char* text;
    const char* image;  // empty: no emoji
    int spaces;
  } kCases[] = {
      {"ab|Esmile|e", "icon\\emoji\\smile.tga", 5},  // .tga wins over .png; 16 / 3 = 5, remainder 1
      {"|Esmile.png|e", "icon\\emoji\\smile.png", 5},
      {"|Ewave|e", "icon\\wave.png", 2},  // the first folder: 6 / 3 = 2
      {"|Ebare|e", "bare.png", 3},        // no folder: 8 / 3 = 2, remainder 2 adds one
      {"|Emissing|e", "", 0},
      // Names that would leave the icon folders or name a drive are refused.
      {"|E../secret|e", "", 0},
      {"|E../../secret.png|e", "", 0},
      {"|Eicon/emoji/smile|e", "", 0},
      {"|Eicon\\wave|e", "", 0},
      {"|Ec:secret|e", "", 0},
      {"|Esmile..png|e", "", 0},
      {"|E.png|e", "", 0},
      {"|E|e", "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Lay(c.text);
    const auto& emojis = text_->GetEmojis();
    const std::string prefix = std::string(c.text).rfind("ab", 0) == 0 ? "ab" : "";
    if (!*c.image) {
      EXPECT_TRUE(emojis.empty());
      EXPECT_EQ(text_->GetCharacterInfomations().size(), prefix.size());
      continue;
    }
    ASSERT_EQ(emojis.size(), 1u);
    ASSERT_NE(emojis[0].pInstance, nullptr);
    EXPECT_STREQ(emojis[0].pInstance->GetGraphicImagePointer()->GetFileName(), c.image);
    EXPECT_EQ(emojis[0].x, int(prefix.size()) * 4);
    EXPECT_EQ(Laid(*text_),
              Glyphs(font_, 1252,
                     std::wstring(prefix.begin(), prefix.end()) + std::wstring(size_t(c.spaces), L' ')));
  }
}

TEST_F(TextLayoutTest, EmojiImagesGoBackToTheirPool) {
  // Counted from the first layout on: how many instances the pool held before depends on what
  // ran earlier and on how it grows.
  auto& pool = CGraphicImageInstance::ms_kPool;
  Lay("|Esmile|e|Ebare|e");
  ASSERT_EQ(text_->GetEmojis().size(), 2u);
  const size_t freeWithTwo = pool.GetFreeCount();
  Lay("none");
  EXPECT_TRUE(text_->GetEmojis().empty());
  EXPECT_EQ(pool.GetFreeCount(), freeWithTwo + 2);
  Lay("|Esmile|e");
  EXPECT_EQ(pool.GetFreeCount(), freeWithTwo + 1);
  text_->Destroy();
  EXPECT_TRUE(text_->GetEmojis().empty());
  EXPECT_EQ(pool.GetFreeCount(), freeWithTwo + 2);
}

TEST_F(TextLayoutTest, ShutdownWithTextsStillHoldingEmoji) {
  // The shutdown reaches the image instance pool before the text instance pool: the texts must
  // have given their emoji back by then (the sanitizer build checks the memory).
  Lay("|Esmile|e");
  CGraphicTextInstance* other = CGraphicTextInstance::New();
  other->SetTextPointer(font_);
  other->SetValue("|Ebare|e");
  other->Update();
  ASSERT_EQ(other->GetEmojis().size(), 1u);
  font_->Release();
  font_ = nullptr;
  text_ = nullptr;  // destroyed with its pool
  data_.Close();
}

TEST_F(TextLayoutTest, LongTextIsLaidOutWithoutTheStack) {
  // Over a megabyte in one segment: its wide characters would not fit a thread's stack.
  const std::string value(1300000, 'a');
  Lay(value);
  EXPECT_EQ(text_->GetCharacterInfomations().size(), value.size());
  int width = 0;
  text_->GetTextSize(&width, nullptr);
  EXPECT_EQ(width, 65535);  // saturated, not wrapped round
}

TEST_F(TextLayoutTest, QueriesAfterALayout) {
  Lay("abcd");
  text_->SetLimitWidth(0);
  EXPECT_EQ(text_->GetTextLineCount(), 5);  // one line per glyph, plus one
  text_->SetLimitWidth(10);
  EXPECT_EQ(text_->GetTextLineCount(), 2);
  text_->SetLimitWidth(1600);
  EXPECT_EQ(text_->GetTextLineCount(), 1);
  const struct { int x, index; } kPositions[] = {{-1, 0}, {4, 0}, {5, 1}, {19, 3}, {20, -1}};
  for (const auto& p : kPositions) EXPECT_EQ(text_->PixelPositionToCharacterPosition(p.x), p.index) << p.x;
  Lay("");
  EXPECT_EQ(text_->GetTextLineCount(), 1);
  EXPECT_EQ(text_->PixelPositionToCharacterPosition(0), -1);
}

TEST_F(TextLayoutTest, LayoutWaitsForAUsableFont) {
  CGraphicTextInstance* bare = CGraphicTextInstance::New();
  bare->SetValue("abc");
  {
    graphics::StderrCapture trace;
    bare->Update();
    EXPECT_NE(trace.Text().find("CGraphicTextInstance::Update - Font has not been set"), std::string::npos);
  }
  EXPECT_FALSE(bare->IsUpdated());

  // A font whose atlas could not be made lays nothing out.
  fake_.Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  CGraphicText* broken = Font("arial:13.fnt");
  ASSERT_NE(broken, nullptr);
  bare->SetTextPointer(broken);
  bare->Update();
  EXPECT_FALSE(bare->IsUpdated());
  bare->SetTextPointer(font_);
  bare->Update();
  EXPECT_TRUE(bare->IsUpdated());
  EXPECT_EQ(bare->GetCharacterInfomations().size(), 3u);
  CGraphicTextInstance::Delete(bare);
}

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(TextLayoutTest, GlyphsAreBatchedByAtlasPage) {
  CGraphicText* big = PagedFont();
  ASSERT_NE(big, nullptr);
  Lay("abcdefg");  // the space, then a b c on the first page, d e f g on the second
  EXPECT_EQ(big->GetFontTexturePointer()->GetPageCount(), 2u);
  EXPECT_EQ(Batches(Draw()), (std::vector<int>{6, 8}));
  Lay("adbecf");  // pages alternate
  EXPECT_EQ(Batches(Draw()), (std::vector<int>{2, 2, 2, 2, 2, 2}));
  text_->SetTextPointer(font_);
  big->Release();
}

TEST_F(TextLayoutTest, GlyphQuadsAreTwoTrianglesOfTheirCell) {
  text_->SetPosition(10.5f, 20.0f);  // pen origin (10, 21)
  Lay("a|cFF112233b");
  const SCharacterInfomation* b = Glyph(font_, 1252, L'b');
  ASSERT_NE(b, nullptr);
  // b starts one advance of 4 after a; without a clip its cell is 5 x 8, with one it loses its
  // right 1.5 pixels and as much of its texture.
  const float x0 = 13.5f, y0 = 20.5f, y1 = 28.5f;
  const float clippedU1 = b->right - 1.5f / 5.0f * (b->right - b->left);
  const struct {
    const char* name;
    bool clip;
    float x1, u1;
  } kCases[] = {{"whole", false, 18.5f, b->right}, {"clipped", true, 17.0f, clippedU1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RECT clip{0, 0, 17, 100};
    const size_t mark = fake_.DrawMark();
    Draw(c.clip ? &clip : nullptr);
    ASSERT_EQ(fake_.draws().size(), mark + 1);
    const auto& draw = fake_.draws()[mark];
    ASSERT_EQ(draw.stride, sizeof(SPDTVertexRaw));
    ASSERT_EQ(draw.vertices.size(), 12 * sizeof(SPDTVertexRaw));
    SPDTVertexRaw v[12];
    std::memcpy(v, draw.vertices.data(), sizeof v);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);  // a
    // top-left, bottom-left, top-right, top-right, bottom-left, bottom-right
    const struct {
      float x, y, u, v;
    } kCorners[] = {{x0, y0, b->left, b->top}, {x0, y1, b->left, b->bottom}, {c.x1, y0, c.u1, b->top},
                    {c.x1, y0, c.u1, b->top},  {x0, y1, b->left, b->bottom}, {c.x1, y1, c.u1, b->bottom}};
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const SPDTVertexRaw& got = v[6 + i];
      EXPECT_FLOAT_EQ(got.px, kCorners[i].x);
      EXPECT_FLOAT_EQ(got.py, kCorners[i].y);
      EXPECT_EQ(got.pz, 0.0f);
      EXPECT_EQ(got.diffuse, 0xFF112233u);
      EXPECT_FLOAT_EQ(got.u, kCorners[i].u);
      EXPECT_FLOAT_EQ(got.v, kCorners[i].v);
    }
  }
}

TEST_F(TextLayoutTest, OutlineSingleLineLimitAndWrapping) {
  Lay("abcdef");
  EXPECT_EQ(Batches(Draw()), std::vector<int>{12});
  text_->SetOutline(true);
  EXPECT_EQ(Batches(Draw()), std::vector<int>{60});  // four outline copies under each glyph
  text_->SetOutline(false);
  text_->SetLimitWidth(10);
  EXPECT_EQ(Batches(Draw()), std::vector<int>{4});  // a single line stops at its limit
  text_->SetMultiLine(true);
  EXPECT_EQ(Batches(Draw()), std::vector<int>{12});  // more lines instead
  text_->SetMultiLine(false);
  text_->SetLimitWidth(1600);

  RECT far{100, 100, 200, 200};
  EXPECT_TRUE(Batches(Draw(&far)).empty());
  RECT left{0, 0, 6, 100};  // a, and b partly
  text_->SetPosition(0.5f, 0.0f);
  EXPECT_EQ(Batches(Draw(&left)), std::vector<int>{4});
}

TEST_F(TextLayoutTest, GlyphsWrapToThePenOriginOneCellLower) {
  // Cells of 5 x 8 and advances of 4 from the pen origin (10, 21): with a limit of 10, a glyph at
  // a local x of 8 would reach 13 and starts the next line instead; a single line stops there.
  text_->SetPosition(10.0f, 20.0f);
  const struct {
    bool multiLine;
    std::vector<std::pair<float, float>> corners;  // the top-left of each quad
  } kCases[] = {
      {true, {{9.5f, 20.5f}, {13.5f, 20.5f}, {9.5f, 28.5f}, {13.5f, 28.5f}, {9.5f, 36.5f}, {13.5f, 36.5f}}},
      {false, {{9.5f, 20.5f}, {13.5f, 20.5f}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.multiLine);
    text_->SetMultiLine(c.multiLine);
    text_->SetLimitWidth(10);
    Lay("ab|cFF00FF00cd|ref");
    // Drawn without a clip rectangle and with one that cuts nothing: the same quads.
    RECT everything{-1000, -1000, 1000, 1000};
    const std::vector<std::vector<uint8_t>> batches = {DrawOneBatch(), DrawOneBatch(&everything)};
    EXPECT_EQ(batches[0], batches[1]);
    ASSERT_EQ(batches[0].size(), c.corners.size() * 6 * sizeof(SPDTVertexRaw));
    for (size_t g = 0; g < c.corners.size(); ++g) {
      SCOPED_TRACE(g);
      SPDTVertexRaw v;
      std::memcpy(&v, batches[0].data() + g * 6 * sizeof v, sizeof v);
      EXPECT_FLOAT_EQ(v.px, c.corners[g].first);
      EXPECT_FLOAT_EQ(v.py, c.corners[g].second);
      EXPECT_EQ(v.diffuse, g == 2 || g == 3 ? 0xFF00FF00u : 0xFFFFFFFFu);
    }
  }
}

TEST_F(TextLayoutTest, ThePenOriginIsTheAnchorRoundedDown) {
  // The first glyph's top-left corner stands half a pixel up and left of the origin, which is the
  // position rounded down, one pixel lower.
  Lay("a");
  const struct {
    float x, y, originX, originY;
  } kCases[] = {
      {10.5f, 20.0f, 10.0f, 21.0f},       {-30.25f, -7.75f, -31.0f, -7.0f},
      {-0.5f, -1.5f, -1.0f, -1.0f},       {-3.0f, 2.999f, -3.0f, 3.0f},
      {0.999f, -1.0f, 0.0f, 0.0f},        {1.0e6f + 0.5f, -2.0e-7f, 1.0e6f, 0.0f},
      {-2.5e7f, 3.0e7f, -2.5e7f, 3.0e7f}, {-8388607.5f, 8388606.5f, -8388608.0f, 8388607.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
    text_->SetPosition(c.x, c.y);
    const std::vector<uint8_t> quad = DrawOneBatch();
    ASSERT_EQ(quad.size(), 6 * sizeof(SPDTVertexRaw));
    SPDTVertexRaw first;
    std::memcpy(&first, quad.data(), sizeof first);
    EXPECT_EQ(first.px, c.originX - 0.5f);
    EXPECT_EQ(first.py, c.originY - 0.5f);
  }
}

TEST_F(TextLayoutTest, UnclippedQuadsMatchTheClippedWayWhereverTheTextStands) {
  // A clip rectangle that cuts nothing must give the bytes of no clip at all: for pens left of and
  // above the origin, fractional and far off, for limits on both sides of where a line ends, and
  // with glyphs that step back.
  gdi_.glyph(L'n') = {0.0f, 1.0f, -5.0f, 16, 255};  // 1 wide, advance -2
  const struct {
    float x, y;
  } kPositions[] = {
      {10.5f, 20.0f}, {-30.25f, -7.75f}, {-0.0f, -0.0f}, {1.0e6f + 0.5f, 3.0f}, {-3.0e6f, 5.0f}};
  // "abcdef": cells 5 wide at 0, 4, ..., 20; the last ends at 25, the sums bound the line at 29.
  // "anbncn": cells end at 5, 5, 7, 7, 9, 9.
  const struct {
    const char* text;
    float limit;
    bool multiLine;
    size_t quads;
  } kLines[] = {
      {"ab|cFF00FF00cd|ref", 1600.0f, false, 6},
      {"abcdef", 29.0f, false, 6},
      {"abcdef", 25.0f, false, 6},
      {"abcdef", 24.5f, false, 5},
      {"abcdef", 10.0f, true, 6},
      {"anbncn", 8.0f, false, 4},
      {"anbncn", 8.0f, true, 6},
  };
  RECT everything{-1000000000, -1000000000, 1000000000, 1000000000};
  for (const auto& line : kLines) {
    text_->SetLimitWidth(line.limit);
    text_->SetMultiLine(line.multiLine);
    Lay(line.text);
    for (const auto& at : kPositions) {
      SCOPED_TRACE(testing::Message()
                   << line.text << " " << line.limit << " " << line.multiLine << " " << at.x << " " << at.y);
      text_->SetPosition(at.x, at.y);
      const std::vector<uint8_t> unclipped = DrawOneBatch();
      EXPECT_EQ(unclipped.size(), line.quads * 6 * sizeof(SPDTVertexRaw));
      EXPECT_EQ(unclipped, DrawOneBatch(&everything));
    }
  }
}

TEST_F(TextLayoutTest, GlyphQuadsOnSeveralPagesMatchTheClippedWay) {
  // Runs of one page end wherever the page or the line changes, and the outline leaves the batch
  // on its last glyph's page, which the glyphs may share or not. Every batch, its vertices and
  // its order must be what the clipped way gives.
  CGraphicText* big = PagedFont();
  ASSERT_NE(big, nullptr);
  const struct {
    const char* text;
    bool outline;
    bool multiLine;
    size_t batches;
  } kCases[] = {
      {"abc|cFF00FF00defg", false, false, 2},
      {"ad|cFF00FF00be|rcf", false, false, 6},
      {"ad|cFF00FF00be|rcf", true, false, 12},
      {"abcdea", true, false, 5},  // the glyphs' first batch goes on from the outline's last
      {"abcdeg", true, true, 4},   // a limit that holds one cell: a line a glyph
      {"gfedcba", true, true, 4},
      // Lines whose glyphs are all on one page, the second, in one run or in runs a link splits,
      // and a line whose runs are each on one page but not the same one.
      {"defg", false, false, 1},
      {"defg", true, false, 1},
      {"d|Hx|hef|hg", false, false, 1},
      {"ab|Hx|hde|h", false, false, 2},
      {"d|Hx|hab|hg", true, false, 5},
  };
  RECT everything{-1000000, -1000000, 1000000, 1000000};
  auto drawn = [&](RECT* clip) {
    const size_t mark = fake_.DrawMark();
    Draw(clip);
    std::vector<std::vector<uint8_t>> batches;
    for (size_t i = mark; i < fake_.draws().size(); ++i) batches.push_back(fake_.draws()[i].vertices);
    return batches;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.outline << " " << c.multiLine);
    text_->SetOutline(c.outline);
    text_->SetMultiLine(c.multiLine);
    text_->SetLimitWidth(c.multiLine ? 60.0f : 1600.0f);
    text_->SetPosition(-7.25f, 3.5f);
    Lay(c.text);
    const std::vector<std::vector<uint8_t>> unclipped = drawn(nullptr);
    EXPECT_EQ(unclipped.size(), c.batches);
    EXPECT_EQ(unclipped, drawn(&everything));
  }
  text_->SetOutline(false);
  text_->SetMultiLine(false);
  text_->SetTextPointer(font_);
  big->Release();
}

TEST_F(TextLayoutTest, RenderingRectangleAndRenderBoxHideGlyphs) {
  text_->iSetRenderingRect(100, 100, 100, 100);  // ignored before a layout with glyphs
  Lay("abcdef");
  EXPECT_EQ(Batches(Draw()), std::vector<int>{12});
  text_->iSetRenderingRect(5, 0, 100, 8);  // a lies wholly left of it
  EXPECT_EQ(Batches(Draw()), std::vector<int>{10});
  text_->iSetRenderingRect(0, 8, 100, 8);  // cut to nothing from the top
  EXPECT_TRUE(Batches(Draw()).empty());
  text_->Destroy();
  text_->SetTextPointer(font_);
  Lay("abcdef");
  text_->SetRenderBox(RECT{9, 0, 8, 0});  // hides a (4 + 5 < 9) and f (20 > 24 - 8)
  EXPECT_EQ(Batches(Draw()), std::vector<int>{8});
  text_->SetRenderBox(RECT{0, 0, 0, 9});  // deeper than the line: nothing
  EXPECT_TRUE(Batches(Draw()).empty());
}

TEST_F(TextLayoutTest, EditLinesScrollWithTheInputCursor) {
  EditLine("abcdefgh");
  g_cursor = 8;
  Draw();  // the first frame shows what fits from the start
  EXPECT_EQ(text_->GetVisibleStart(), 0);
  EXPECT_EQ(text_->GetVisibleEnd(), 2);
  Draw();  // then follows the cursor at the end
  EXPECT_EQ(text_->GetVisibleStart(), 6);
  EXPECT_EQ(text_->GetVisibleEnd(), 8);
  g_cursor = 2;  // back before the first visible glyph
  Draw();
  EXPECT_EQ(text_->GetVisibleStart(), 2);
  EXPECT_EQ(text_->GetVisibleEnd(), 4);
  g_cursor = 100;  // beyond the text: its end
  Draw();
  EXPECT_EQ(text_->GetVisibleStart(), 6);
  EXPECT_EQ(text_->GetVisibleEnd(), 8);
}

TEST_F(TextLayoutTest, AnEditLineNarrowerThanItsGlyphsDrawsNoGlyph) {
  EditLine("abcdefgh");
  g_cursor = 0;
  Draw();  // a and b fit
  ASSERT_EQ(text_->GetVisibleEnd(), 2);
  // The cursor moves on while the limit shrinks below a glyph's width: the visible range starts
  // after its end, and only the cursor is drawn.
  text_->SetLimitWidth(4);
  g_cursor = 5;
  EXPECT_EQ(Draw(), std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,4,0,2)"});
  EXPECT_EQ(text_->GetVisibleStart(), 6);
  EXPECT_EQ(text_->GetVisibleEnd(), 5);
}

TEST_F(TextLayoutTest, CursorIsAWhiteBarOneLineHigh) {
  CGraphicTextInstance::SetInputCursorSource(Cursor);
  text_->ShowCursor();
  text_->SetPosition(10.0f, 20.0f);
  Lay("abc");
  g_cursor = 2;
  const std::vector<std::string> draws = Draw();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1], "DrawIndexedPrimitive(4,0,0,4,0,2)");
  EXPECT_EQ(DeviceState().textures[0], nullptr);  // untextured
  const std::vector<uint8_t> bytes = d3d9fake::BufferBytes(DeviceState().streams[0]);
  ASSERT_GE(bytes.size(), 4 * sizeof(SPDTVertex));
  SPDTVertex v[4];
  std::memcpy(v, bytes.data(), sizeof v);
  EXPECT_FLOAT_EQ(v[0].position.x, 18.0f);  // after two advances of 4
  EXPECT_FLOAT_EQ(v[3].position.x, 20.0f);
  EXPECT_FLOAT_EQ(v[0].position.y, 20.0f);
  EXPECT_FLOAT_EQ(v[3].position.y, 28.0f);
  EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);

  // Right-to-left lines end at their position: the cursor counts from the text's left end.
  ScopedCodePage arabic(1256);
  Draw();
  std::memcpy(v, d3d9fake::BufferBytes(DeviceState().streams[0]).data(), sizeof v);
  EXPECT_FLOAT_EQ(v[0].position.x, 6.0f);  // 10 + 8 - 12
}

TEST_F(TextLayoutTest, RenderRestoresTheStatesItBorrows) {
  Lay("ab");
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  state.SetRenderState(D3DRS_FOGENABLE, TRUE);
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
  state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  state.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  ASSERT_FALSE(Draw().empty());
  EXPECT_EQ(state.GetRenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
  EXPECT_EQ(state.GetRenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ZERO));
  EXPECT_EQ(state.GetRenderState(D3DRS_FOGENABLE), DWORD(TRUE));
  EXPECT_EQ(state.GetRenderState(D3DRS_LIGHTING), DWORD(TRUE));
  EXPECT_EQ(state.GetSamplerState(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
  EXPECT_EQ(state.GetSamplerState(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
  EXPECT_EQ(state.GetFVF(), CGraphicBase::PDT_FVF);
  EXPECT_EQ(state.GetTextureStageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
  // A text without layout draws nothing, and still gives the filters back.
  text_->SetValue("changed");
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(state.GetSamplerState(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
}

TEST_F(TextLayoutTest, TheLinkUnderTheMouseIsFoundWhileDrawing) {
  text_->SetPosition(10.0f, 20.0f);
  Lay("ab|Hitem:7|h[cd]|h");
  char buffer[32] = {};
  const struct {
    int x, y;
    const char* hovered;
  } kCases[] = {{20, 22, "item:7"}, {33, 27, "item:7"}, {17, 22, ""},
                {36, 22, ""},       {20, 28, ""},       {20, 19, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    CGraphicTextInstance::Hyperlink_UpdateMousePos(c.x, c.y);
    Draw();
    const int n = CGraphicTextInstance::Hyperlink_GetText(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, size_t(n)), c.hovered);
  }
  // In a scaled window the mouse is taken into interface space.
  g_fNerimUIX = 100.0f;
  g_fNerimUIS = 2.0f;
  CGraphicTextInstance::Hyperlink_UpdateMousePos(100 + 2 * 20, 2 * 22);
  Draw();
  g_fNerimUIX = 0.0f;
  g_fNerimUIS = 1.0f;
  EXPECT_EQ(CGraphicTextInstance::Hyperlink_GetText(buffer, sizeof buffer), 6);
}

// ---- fractional advances, emoji, anchors --------------------------------------------------

// The top-left corners of the glyph quads of a draw that makes one batch.
std::vector<std::pair<float, float>> Corners(const std::vector<uint8_t>& batch) {
  std::vector<std::pair<float, float>> corners;
  for (size_t at = 0; at + 6 * sizeof(SPDTVertexRaw) <= batch.size(); at += 6 * sizeof(SPDTVertexRaw)) {
    SPDTVertexRaw v;
    std::memcpy(&v, batch.data() + at, sizeof v);
    corners.push_back({v.px, v.py});
  }
  return corners;
}

TEST_F(TextLayoutTest, HalfPixelAdvancesWrapCountAndDrawAlike) {
  // x: a cell of 5 x 8 and an advance of 4.5. The pen moves by the whole 4.5, so "xxx" in a
  // limit of 13 wraps before its third glyph (9 + 5 > 13): truncated steps would place it at 8
  // and keep it on the first line while the line count said two.
  gdi_.glyph(L'x') = {0.0f, 9.0f, 0.0f, 16, 255};
  ASSERT_EQ(Glyph(font_, 1252, L'x')->advance, 4.5f);
  text_->SetPosition(10.0f, 20.0f);  // pen origin (10, 21): corners at (9.5 + pen, 20.5 + line)
  const struct {
    const char* text;
    float limit;
    int lines;
    std::vector<std::pair<float, float>> corners;  // of the multi-line drawing
  } kCases[] = {
      {"xxx", 13.0f, 2, {{9.5f, 20.5f}, {14.0f, 20.5f}, {9.5f, 28.5f}}},
      {"xxx", 14.0f, 1, {{9.5f, 20.5f}, {14.0f, 20.5f}, {18.5f, 20.5f}}},  // 9 + 5 = 14 fits
      {"xxx", 9.5f, 2, {{9.5f, 20.5f}, {14.0f, 20.5f}, {9.5f, 28.5f}}},
      {"xxxxxx",
       13.0f,
       3,
       {{9.5f, 20.5f}, {14.0f, 20.5f}, {9.5f, 28.5f}, {14.0f, 28.5f}, {9.5f, 36.5f}, {14.0f, 36.5f}}},
      {"xaxa", 13.0f, 2, {{9.5f, 20.5f}, {14.0f, 20.5f}, {9.5f, 28.5f}, {14.0f, 28.5f}}},  // 4.5 + 4 + 5 > 13
      {"axax", 17.5f, 1, {{9.5f, 20.5f}, {13.5f, 20.5f}, {18.0f, 20.5f}, {22.0f, 20.5f}}},  // 12.5 + 5 fits
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.limit);
    text_->SetLimitWidth(c.limit);
    text_->SetMultiLine(true);
    Lay(c.text);
    EXPECT_EQ(text_->GetTextLineCount(), c.lines);
    const std::vector<std::pair<float, float>> corners = Corners(DrawOneBatch());
    EXPECT_EQ(corners, c.corners);
    std::vector<float> rows;
    for (const auto& corner : corners)
      if (std::find(rows.begin(), rows.end(), corner.second) == rows.end()) rows.push_back(corner.second);
    EXPECT_EQ(int(rows.size()), c.lines);
    // A single line shows what the first line holds.
    text_->SetMultiLine(false);
    const std::vector<std::pair<float, float>> single = Corners(DrawOneBatch());
    EXPECT_EQ(single.size(), size_t(std::count_if(corners.begin(), corners.end(), [](const auto& corner) {
                return corner.second == 20.5f;
              })));
  }
  // The text width is where the pen ends, rounded down; links and emoji count on the same pen.
  Lay("xxx|Hk|h[x]|h");
  int width = 0;
  text_->GetTextSize(&width, nullptr);
  EXPECT_EQ(width, 26);  // 13.5 + 4 + 4.5 + 4
  ASSERT_EQ(text_->GetHyperlinks().size(), 1u);
  EXPECT_EQ(text_->GetHyperlinks()[0].sx, 13);  // 13.5 rounded down
  EXPECT_EQ(text_->GetHyperlinks()[0].ex, 26);
}

TEST_F(TextLayoutTest, EmojiStandWhereTheirRoomIsDrawn) {
  // smile.tga is 16 x 20; the space cell of 5 makes room of 16 / 4 = 4 spaces. After three glyphs
  // of 4.5 the emoji stands at 13 (13.5 rounded down), one pixel left of the pen, and is drawn at
  // the pen origin plus that, 7 lower than the origin less half its height.
  gdi_.glyph(L'x') = {0.0f, 9.0f, 0.0f, 16, 255};
  const struct {
    const char* text;
    float x, y;       // position
    int16_t at;       // the emoji's x
    float left, top;  // where its image is drawn
  } kCases[] = {
      {"|Esmile|e", 100.0f, 100.0f, 0, 100.0f, 98.0f},  // 101 + 7 - 10
      {"xxx|Esmile|e", 10.0f, 20.0f, 13, 23.0f, 18.0f},
      {"ab|Esmile|e", 10.5f, 20.0f, 8, 18.0f, 18.0f},  // the origin is the position rounded down
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    text_->SetPosition(c.x, c.y);
    Lay(c.text);
    ASSERT_EQ(text_->GetEmojis().size(), 1u);
    EXPECT_EQ(text_->GetEmojis()[0].x, c.at);
    Draw();
    // The emoji is drawn last, through the stream the image instances use.
    const std::vector<uint8_t> bytes = d3d9fake::BufferBytes(DeviceState().streams[0]);
    ASSERT_GE(bytes.size(), 4 * sizeof(SPDTVertex));
    SPDTVertex v[4];
    std::memcpy(v, bytes.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[0].position.x, c.left);
    EXPECT_FLOAT_EQ(v[0].position.y, c.top);
    EXPECT_FLOAT_EQ(v[3].position.x, c.left + 16.0f);
    EXPECT_FLOAT_EQ(v[3].position.y, c.top + 20.0f);
  }
}

TEST_F(TextLayoutTest, AlignmentMovesTheAnchor) {
  // "abcd" is 16 wide and 8 high; "xxx" (advances of 4.5) 13 wide, whose half is 6 in whole
  // pixels. Positioned at (100, 50), the pen origin is (100, 51) less the alignment's offsets;
  // under code page 1256 the horizontal sides swap, so left-aligned lines end at the position.
  gdi_.glyph(L'x') = {0.0f, 9.0f, 0.0f, 16, 255};
  using Align = CGraphicTextInstance;
  const struct {
    UINT codePage;
    const char* text;
    int h, v;
    float originX, originY;
  } kCases[] = {
      {1252, "abcd", Align::HORIZONTAL_ALIGN_LEFT, Align::VERTICAL_ALIGN_TOP, 100.0f, 51.0f},
      {1252, "abcd", Align::HORIZONTAL_ALIGN_CENTER, Align::VERTICAL_ALIGN_TOP, 92.0f, 51.0f},
      {1252, "abcd", Align::HORIZONTAL_ALIGN_RIGHT, Align::VERTICAL_ALIGN_TOP, 84.0f, 51.0f},
      {1252, "abcd", Align::HORIZONTAL_ALIGN_LEFT, Align::VERTICAL_ALIGN_CENTER, 100.0f, 47.0f},
      {1252, "abcd", Align::HORIZONTAL_ALIGN_RIGHT, Align::VERTICAL_ALIGN_BOTTOM, 84.0f, 43.0f},
      {1252, "xxx", Align::HORIZONTAL_ALIGN_CENTER, Align::VERTICAL_ALIGN_CENTER, 94.0f, 47.0f},
      {1252, "xxx", Align::HORIZONTAL_ALIGN_RIGHT, Align::VERTICAL_ALIGN_TOP, 87.0f, 51.0f},
      {1256, "abcd", Align::HORIZONTAL_ALIGN_LEFT, Align::VERTICAL_ALIGN_TOP, 84.0f, 51.0f},
      {1256, "abcd", Align::HORIZONTAL_ALIGN_CENTER, Align::VERTICAL_ALIGN_BOTTOM, 92.0f, 43.0f},
      {1256, "abcd", Align::HORIZONTAL_ALIGN_RIGHT, Align::VERTICAL_ALIGN_TOP, 100.0f, 51.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " " << c.text << " " << c.h << " " << c.v);
    ScopedCodePage codePage(c.codePage);
    text_->SetHorizonalAlign(c.h);
    text_->SetVerticalAlign(c.v);
    text_->SetPosition(100.0f, 50.0f);
    text_->SetValue("");
    Lay(c.text);
    const std::vector<std::pair<float, float>> corners = Corners(DrawOneBatch());
    ASSERT_FALSE(corners.empty());
    EXPECT_EQ(corners.front(), std::make_pair(c.originX - 0.5f, c.originY - 0.5f));
    // The pen after the last glyph is where the text ends: at the position for right-aligned
    // lines (left-aligned ones under 1256), within the pixel that the width rounds off.
    const float end =
        corners.back().first + 0.5f + Glyph(font_, WORD(c.codePage), wchar_t(c.text[0]))->advance;
    const bool endsAtPosition =
        c.h == (c.codePage == 1256 ? Align::HORIZONTAL_ALIGN_LEFT : Align::HORIZONTAL_ALIGN_RIGHT);
    if (endsAtPosition) {
      EXPECT_GE(end, 100.0f);
      EXPECT_LT(end, 101.0f);
    }
  }
}

TEST_F(TextLayoutTest, TheCursorStandsAfterTheLastGlyphWithoutACursorSource) {
  // No cursor source is installed: the bar stands where the pen ends, fractions included.
  gdi_.glyph(L'x') = {0.0f, 9.0f, 0.0f, 16, 255};
  CGraphicTextInstance::SetInputCursorSource(nullptr);
  text_->ShowCursor();
  text_->SetPosition(10.0f, 20.0f);
  Lay("xxx");
  const std::vector<std::string> draws = Draw();
  ASSERT_EQ(draws.size(), 2u);
  SPDTVertex v[4];
  std::memcpy(v, d3d9fake::BufferBytes(DeviceState().streams[0]).data(), sizeof v);
  EXPECT_FLOAT_EQ(v[0].position.x, 23.5f);  // 10 + 3 x 4.5
  EXPECT_FLOAT_EQ(v[3].position.x, 25.5f);
}

TEST_F(TextLayoutTest, OutlineCopiesAreClippedAfterTheyMove) {
  // Each outline copy is moved and then clipped, so none reaches past the clip rectangle. Moving
  // the clipped glyph instead would put the right copy one pixel past the right edge and the
  // upper one a pixel above the top.
  text_->SetOutline(true);
  text_->SetPosition(10.0f, 20.0f);  // the cell spans 9.5..14.5 by 20.5..28.5
  Lay("a");
  RECT clip{0, 22, 12, 100};
  const std::vector<uint8_t> batch = DrawOneBatch(&clip);
  ASSERT_EQ(batch.size(), 5 * 6 * sizeof(SPDTVertexRaw));  // four copies and the glyph
  float right = -1e9f, top = 1e9f;
  for (size_t at = 0; at < batch.size(); at += sizeof(SPDTVertexRaw)) {
    SPDTVertexRaw v;
    std::memcpy(&v, batch.data() + at, sizeof v);
    right = std::max(right, v.px);
    top = std::min(top, v.py);
  }
  EXPECT_EQ(right, 12.0f);
  EXPECT_EQ(top, 22.0f);
  // The right copy still starts a pixel right of the glyph.
  SPDTVertexRaw copy;
  std::memcpy(&copy, batch.data() + 6 * sizeof copy, sizeof copy);
  EXPECT_EQ(copy.px, 10.5f);
  EXPECT_EQ(copy.diffuse, 0xFF000000u);
}

TEST_F(TextLayoutTest, RightToLeftLinksKeepTheHiddenTextThatFollowsTheirLabel) {
  // Right-to-left lines are read from their end, so a link's label comes before its hidden text
  // and its closing "|h" first. That lone "|h" opens the label, and the link is recorded with the
  // hidden text after it; taken as a closing tag it would record an empty link and leave the real
  // one open, and hovering the label would give nothing.
  ScopedCodePage arabic(1256);
  const struct {
    const char* text;
    const wchar_t* hidden;
    int labelWidth;
  } kCases[] = {
      {"|Hk|h[\xC8]|h\xCA", L"k", 12},
      {"\xCA|cFFFF0000|Hitem:1|h[\xC8]|h|r", L"item:1", 12},  // coloured links are rearranged first
  };
  text_->SetPosition(100.0f, 20.0f);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    text_->SetValue("");
    Lay(c.text);
    ASSERT_EQ(text_->GetHyperlinks().size(), 1u);
    const auto& link = text_->GetHyperlinks()[0];
    EXPECT_EQ(link.text, c.hidden);
    EXPECT_EQ(link.ex - link.sx, c.labelWidth);
    // Measured leftwards from the anchor: the mouse over the label's middle finds it.
    CGraphicTextInstance::Hyperlink_UpdateMousePos(100 - (link.sx + link.ex) / 2, 21);
    Draw();
    char buffer[32] = {};
    const int n = CGraphicTextInstance::Hyperlink_GetText(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, size_t(std::max(n, 0))),
              std::string(c.hidden, c.hidden + std::wcslen(c.hidden)));
  }
}

}  // namespace
}  // namespace nerim::test
