// The default font and its italic form as font resources of the application's resource manager:
// the names by code page 949's default face, a new name taken at the next request, one reference
// each (the name tags keep the first as well), released at cleanup.
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFixture.h"
#include "DefaultFont.h"
#include "PythonTextTail.h"
#include "ResourceManager.h"

namespace {

using DefaultFontTest = nerim::test::app::ApplicationTest;

// The references the resource manager's own entry does not account for.
int HeldBeyondLookup(const std::string& name) {
  CResource* resource = CResourceManager::Instance().GetResourcePointer(name.c_str());
  return resource ? resource->GetReferenceCount() : -1;
}

TEST_F(DefaultFontTest, NamesFollowTheSetNameAndEachFontIsHeldOnce) {
  const std::string gulim = "\xB1\xBC\xB8\xB2\xC3\xBC";
  CResource* font = DefaultFont_GetResource();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetFileNameString(), gulim + ":12.fnt");
  EXPECT_EQ(HeldBeyondLookup(gulim + ":12i.fnt"), 1) << "the italic font is taken with it";
  EXPECT_EQ(DefaultFont_GetResource(), font) << "no reload without a new name";

  struct Case {
    const char* name;
    const char* font;
    const char* italic;
  };
  const Case kCases[] = {
      // The resource manager keeps names in small letters.
      {"DejaVu Sans:14", "dejavu sans:14.fnt", "dejavu sans:14i.fnt"},
      {"NoSize", "nosize.fnt", "nosize.fnt"},  // without ':' both names are the same
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CResource* before = DefaultFont_GetResource();
    DefaultFont_SetName(c.name);
    CResource* now = DefaultFont_GetResource();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetFileNameString(), c.font);
    EXPECT_EQ(HeldBeyondLookup(c.italic), std::string(c.font) == c.italic ? 2 : 1);
    // The name tags keep the font the application started with, once.
    const int kept = before == CPythonTextTail::GetDefaultFont() ? 1 : 0;
    EXPECT_EQ(before->GetReferenceCount(), kept) << "the font held before is released";
  }

  DefaultFont_Cleanup();
  EXPECT_EQ(HeldBeyondLookup("nosize.fnt"), 0);
  DefaultFont_SetName((gulim + ":12").c_str());
}

}  // namespace
