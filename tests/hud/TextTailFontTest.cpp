// The name tags' font: the size "nerim-names.cfg" holds (16 without the file, 12 for anything but a
// number from 12 to 20), the default font's face at that size, and the heights of the guild name and
// mark that scale with it; the default font itself at scale 1 for 12, a default font without ':' and
// one whose resized variant cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "DefaultFont.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "PythonResource.h"
#include "ResourceManager.h"
#include "TempDir.h"
#include "TextTailWorld.h"

namespace nerim::test::hud {

namespace text_tail_font_test {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(std::tolower(c)); });
  return text;
}

// A text factory that has no font of size 16.
CResource* NoSixteen(const char* path) {
  if (std::string(path).find(":16") != std::string::npos) return nullptr;
  return new CGraphicText(path);
}

}  // namespace text_tail_font_test

TEST_F(TextTailTest, TheFontsSizeComesFromTheNamesFileAndScalesTheGuildHeights) {
  using text_tail_font_test::Lower;
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file; "<dir>": a folder of that name, which cannot be read
    const char* defaultFont;
    bool noSixteen;
    const char* font;
    float scale;
  };
  // The variant that cannot be had comes first: the resources keep every font once made.
  const Case kCases[] = {
      {"no such variant", nullptr, kDefaultFontName, true, "dejavusans:12.fnt", 1.0f},
      {"no file", nullptr, kDefaultFontName, false, "dejavusans:16.fnt", 16.0f / 12.0f},
      {"12", "12", kDefaultFontName, false, "dejavusans:12.fnt", 1.0f},
      {"16", "16\n", kDefaultFontName, false, "dejavusans:16.fnt", 16.0f / 12.0f},
      {"20", "20", kDefaultFontName, false, "dejavusans:20.fnt", 20.0f / 12.0f},
      {"25", "25", kDefaultFontName, false, "dejavusans:12.fnt", 1.0f},
      {"11", "11", kDefaultFontName, false, "dejavusans:12.fnt", 1.0f},
      {"abc", "abc", kDefaultFontName, false, "dejavusans:12.fnt", 1.0f},
      {"an unreadable file", "<dir>", kDefaultFontName, false, "dejavusans:12.fnt", 1.0f},
      {"a default font without ':'", nullptr, "DejaVuSans", false, "dejavusans.fnt", 1.0f},
      {"the rest after the digits", "18", "DejaVuSans:12i", false, "dejavusans:18i.fnt", 18.0f / 12.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RemoveNamesConfig();
    if (c.file && std::string(c.file) == "<dir>")
      std::filesystem::create_directory(world().dir().file("nerim-names.cfg"));
    else if (c.file)
      WriteNamesConfig(c.file);
    if (c.noSixteen) CResourceManager::Instance().RegisterResourceNewFunctionPointer("fnt", text_tail_font_test::NoSixteen);
    DefaultFont_SetName(c.defaultFont);
    RenewTails();

    CInstanceBase* player = Player(10, 0, 0);
    ASSERT_NE(player, nullptr);
    const STextTail* tag = Tag(10);
    ASSERT_NE(tag, nullptr);
    ASSERT_NE(tag->nameText->GetTextPointer(), nullptr);
    EXPECT_EQ(Lower(tag->nameText->GetTextPointer()->GetFileNameString()), c.font);
    EXPECT_FLOAT_EQ(CPythonTextTail::GetTailScale(), c.scale);
    EXPECT_FLOAT_EQ(CPythonTextTail::GetGuildNameHeight(), 15.0f * c.scale);
    EXPECT_FLOAT_EQ(CPythonTextTail::GetMarkHeight(), c.scale == 1.0f ? 26.0f : 15.0f * c.scale + 11.0f);
    EXPECT_EQ(NerimNamesFont(), tag->nameText->GetTextPointer()) << "the shop names share the font";

    manager().DeleteInstance(10);
    if (c.noSixteen) CResourceManager::Instance().RegisterResourceNewFunctionPointer("fnt", CPythonResource::GetFactory(CPythonResource::FACTORY_TEXT));
  }
}

TEST_F(TextTailTest, TheSizeIsDecidedOnceAnApplication) {
  WriteNamesConfig("20");
  Player(10, 0, 0);
  ASSERT_NE(Tag(10), nullptr);
  EXPECT_FLOAT_EQ(CPythonTextTail::GetTailScale(), 20.0f / 12.0f);
  WriteNamesConfig("12");
  Player(11, 100, 0);
  EXPECT_FLOAT_EQ(CPythonTextTail::GetTailScale(), 20.0f / 12.0f) << "the file is read on the first call only";
  EXPECT_EQ(Tag(11)->nameText->GetTextPointer(), Tag(10)->nameText->GetTextPointer());
}

TEST_F(TextTailTest, WithoutAFontInitializeSaysSoAndKeepsWhatItHad) {
  CResource* kept = CPythonTextTail::GetDefaultFont();
  ASSERT_NE(kept, nullptr) << "the fixture's Initialize found the default font";
  DefaultFont_Cleanup();
  DefaultFont_Startup();
  DefaultFont_SetName("");  // ".fnt": a name without a face, which no factory serves
  CResourceManager::Instance().RegisterResourceNewFunctionPointer("fnt", [](const char*) -> CResource* { return nullptr; });
  const std::string log = Traced([&] { tails().Initialize(); });
  EXPECT_NE(log.find("CPythonTextTail::Initialize - CANNOT_FIND_DEFAULT_FONT"), std::string::npos) << log;
  EXPECT_EQ(CPythonTextTail::GetDefaultFont(), kept);
  EXPECT_EQ(NerimTailFont(), kept) << "without a default font the kept one serves";
  CResourceManager::Instance().RegisterResourceNewFunctionPointer("fnt", CPythonResource::GetFactory(CPythonResource::FACTORY_TEXT));
}

}  // namespace nerim::test::hud
