// Texture sets: the file read into the list (entries left out, short entries, files that are no
// image), the error texture past the end, the texture-coordinate transform, and the count that must
// be a whole number from 0 to 255.
#include <gtest/gtest.h>

#include <string>

#include "GraphicImage.h"
#include "TextureSet.h"
#include "WorldScene.h"
#include "writers/ImageWriters.h"
#include "writers/WorldFileWriters.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::WorldScene;
namespace w = nerim::test::world;

// Runs texture set files through CTextureSet and checks the list, the entries and the logged
// messages that come out. A test fills a TextureSetFile, Load writes it as set.txt into the
// scene's directory and has set_ read it back, and the test then inspects set_. The same set_
// serves a whole test, so a later Load meets what the earlier one left. Because scene_ is declared
// before set_, set_ is destroyed first, while the scene's graphics device still exists.
class TextureSetTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test goes on without a device.
    ASSERT_TRUE(scene_.created());
    // PNG bytes under every name: the recording device decodes pictures through the stb path only.
    const std::vector<uint8_t> picture = nerim::test::WritePng(nerim::test::SolidImage(4, 4, 0xFF336699));
    for (const char* name : {"ground/a.dds", "ground/b.dds", "ground/c.dds", "tolv work/special/error.tga"})
      scene_.dir().write(name, std::string(picture.begin(), picture.end()));
  }
  // CapturedLog returns only the text, so the result of the load comes out through the captured
  // local. The log is swallowed even when the caller passes no string for it.
  bool Load(const w::TextureSetFile& file, std::string* log = nullptr) {
    scene_.dir().write("set.txt", w::WriteTextureSet(file));
    bool loaded = false;
    const std::string text = CapturedLog([&] { loaded = set_.Load("set.txt", kBase); });
    if (log) *log = text;
    return loaded;
  }

  static constexpr float kBase = 1.0f / 3200.0f;
  WorldScene scene_;
  CTextureSet set_;
};

TEST_F(TextureSetTest, EntriesLeftOutKeepTheirDefaultsAndThePastTheEndIsTheErrorTexture) {
  w::TextureSetFile file;
  // Three textures make a list of four, since slot 0 is the empty texture. Entry 2 is never
  // written, which leaves a gap inside the count.
  file.textureCount = "3";
  w::TextureSetEntry& a = file.entries[1] = w::TextureSetEntry("ground/a.dds");
  a.uScale = 2.0f, a.vScale = 3.0f, a.uOffset = 0.25f, a.vOffset = 0.5f, a.splat = false, a.begin = 10,
  a.end = 20;
  file.entries[3] = w::TextureSetEntry("ground/c.dds");
  std::string log;
  ASSERT_TRUE(Load(file, &log));
  ASSERT_EQ(set_.GetTextureCount(), 4u) << log;
  EXPECT_STREQ(set_.GetFileName(), "set.txt");

  EXPECT_TRUE(set_.GetTexture(0).m_strFileName.empty()) << "the empty texture";
  EXPECT_EQ(set_.GetTexture(0).m_lpTexture, nullptr);

  const STerrainTexture& first = set_.GetTexture(1);
  EXPECT_EQ(first.m_strFileName, "ground/a.dds");
  EXPECT_NE(first.m_lpTexture, nullptr);
  EXPECT_FALSE(first.m_bSplat);
  EXPECT_EQ(first.m_wBegin, 10);
  EXPECT_EQ(first.m_wEnd, 20);
  EXPECT_FLOAT_EQ(first.m_matTransform._11, 2.0f * kBase);
  // V runs the other way, so both its scale and its offset change sign: 3 becomes -3/3200. Only
  // the scales are multiplied by kBase; the offsets 0.25 and 0.5 keep their size.
  EXPECT_FLOAT_EQ(first.m_matTransform._22, -3.0f * kBase);
  EXPECT_FLOAT_EQ(first.m_matTransform._33, 0.0f);
  EXPECT_FLOAT_EQ(first.m_matTransform._41, 0.25f);
  EXPECT_FLOAT_EQ(first.m_matTransform._42, -0.5f);
  EXPECT_FLOAT_EQ(first.m_matTransform._44, 1.0f);

  const STerrainTexture& left = set_.GetTexture(2);
  EXPECT_TRUE(left.m_strFileName.empty());
  EXPECT_EQ(left.m_lpTexture, nullptr);
  EXPECT_FLOAT_EQ(left.m_fUScale, 4.0f);
  EXPECT_FLOAT_EQ(left.m_fVScale, 4.0f);
  EXPECT_TRUE(left.m_bSplat);
  // The default scales of 4 are not turned into a transform for an entry left out. Even _44 stays
  // 0, where a loaded entry has 1.
  EXPECT_FLOAT_EQ(left.m_matTransform._11, 0.0f);
  EXPECT_FLOAT_EQ(left.m_matTransform._44, 0.0f) << "all zero";

  // Index 4 equals the count, so it is the first one past the end. Comparing addresses with index
  // 1000 shows that both give the same shared object.
  STerrainTexture& past = set_.GetTexture(4);
  EXPECT_NE(&past, &set_.GetTexture(3));
  EXPECT_EQ(past.m_strFileName, CTextureSet::kErrorTextureFileName);
  EXPECT_NE(past.m_lpTexture, nullptr);
  EXPECT_EQ(&set_.GetTexture(1000), &past);
}

TEST_F(TextureSetTest, BadEntriesAreReportedAndSkipped) {
  scene_.dir().write("fonts/x.txt", "not a picture");
  w::TextureSetFile file;
  file.textureCount = "4";
  file.entries[1] = w::TextureSetEntry("ground/a.dds");
  file.entries[2] = w::TextureSetEntry("font.fnt");  // a font resource, not an image
  file.entries[3] = w::TextureSetEntry("ground/b.dds");
  file.entries[3].valueCount = 7;
  file.entries[4] = w::TextureSetEntry("ground/unknown.xyz");  // no resource kind at all
  std::string log;
  // One bad entry does not fail the load: it still returns true with three of the four entries
  // unusable.
  ASSERT_TRUE(Load(file, &log));
  EXPECT_NE(set_.GetTexture(1).m_lpTexture, nullptr);
  EXPECT_NE(log.find("CTerrainImpl::GenerateTexture : font.fnt is NOT Image File"), std::string::npos) << log;
  EXPECT_NE(log.find("CTextureSet::Load : SetTexture failed : Filename: font.fnt"), std::string::npos);
  EXPECT_NE(log.find("texture003 needs 8 values, has 7"), std::string::npos) << log;
  EXPECT_TRUE(set_.GetTexture(3).m_strFileName.empty()) << "a short entry keeps its defaults";
  EXPECT_NE(log.find("CTextureSet::Load : SetTexture failed : Filename: ground/unknown.xyz"),
            std::string::npos);
  // A name without a resource kind fails without the image message, so only the SetTexture line
  // names it.
  EXPECT_EQ(log.find("unknown.xyz is NOT Image File"), std::string::npos);

  // Four textures plus the empty one give size 5, so index 5 is the first refused. The second call
  // repeats the first to capture its message.
  EXPECT_FALSE(set_.SetTexture(5, "ground/a.dds", 1, 1, 0, 0, true, 0, 0, kBase));
  log = CapturedLog([&] { set_.SetTexture(5, "ground/a.dds", 1, 1, 0, 0, true, 0, 0, kBase); });
  EXPECT_NE(log.find("CTextureSet::SetTexture : Index Error : Index(5) is Larger than TextureSet Size(5)"),
            std::string::npos)
      << log;
}

TEST_F(TextureSetTest, TheCountIsAWholeNumberFrom0To255) {
  struct Case {
    const char* name;
    std::optional<std::string> count;
    bool textureSetKey;
    bool loads;
    uint32_t entries;
    // Part of the expected log; null skips the check.
    const char* message;
  };
  // The rows share one set_, so their order matters: the row with -1 follows one that left 256
  // entries and still expects 0. A failed load therefore empties the list, slot 0 included.
  const Case kCases[] = {
      {"none but the empty texture", "0", true, true, 1, nullptr},
      {"the largest", "255", true, true, 256, nullptr},
      {"negative", "-1", true, false, 0, "TextureSet::Load : syntax error, TextureCount (filename: set.txt)"},
      {"too many for a cell's tables", "256", true, false, 0, "syntax error, TextureCount"},
      {"not a number", "many", true, false, 0, "syntax error, TextureCount"},
      {"trailing text", "3x", true, false, 0, "syntax error, TextureCount"},
      {"no value", "", true, false, 0, "syntax error, TextureCount"},
      {"no count", std::nullopt, true, false, 0, "syntax error, TextureCount"},
      {"no kind", "1", false, false, 0, "TextureSet::Load : syntax error, TextureSet (filename: set.txt)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    w::TextureSetFile file;
    file.textureCount = c.count;
    file.textureSetKey = c.textureSetKey;
    std::string log;
    EXPECT_EQ(Load(file, &log), c.loads);
    EXPECT_EQ(set_.GetTextureCount(), c.entries);
    if (c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
  }

  std::string log = CapturedLog([&] { EXPECT_FALSE(set_.Load("none.txt", kBase)); });
  EXPECT_NE(log.find("TextureSet::Load : cannot load none.txt"), std::string::npos);
}

TEST_F(TextureSetTest, LoadingAgainRebuildsTheList) {
  ASSERT_TRUE(
      Load(w::TextureSetOf({w::TextureSetEntry("ground/a.dds"), w::TextureSetEntry("ground/b.dds")})));
  EXPECT_EQ(set_.GetTextureCount(), 3u);
  // The second set is shorter on purpose: the count must drop from 3 to 2, which entries kept from
  // the first load would prevent.
  ASSERT_TRUE(Load(w::TextureSetOf({w::TextureSetEntry("ground/c.dds")})));
  EXPECT_EQ(set_.GetTextureCount(), 2u);
  EXPECT_EQ(set_.GetTexture(1).m_strFileName, "ground/c.dds");
}

}  // namespace
