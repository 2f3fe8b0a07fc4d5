// The texture quality level: read from "nerim-textures.cfg" in the data directory, or worked out
// from the machine's memory (read from an injected meminfo file) and then written there.
#include <gtest/gtest.h>

#include <string>

#include "GraphicImageTexture.h"
#include "TempDir.h"

namespace nerim::test {
namespace {

class TextureQualityTest : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = std::make_unique<ScopedCwd>(dir_.path()); }
  void TearDown() override {
    cwd_.reset();
    CGraphicImageTexture::ResetTextureQuality();
  }

  // The level worked out afresh, the machine's memory read from a file holding meminfo.
  int Quality(const char* meminfo) {
    dir_.write("meminfo", meminfo);
    CGraphicImageTexture::ResetTextureQuality(dir_.file("meminfo").c_str());
    return CGraphicImageTexture::GetTextureQuality();
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(TextureQualityTest, TheOptionFileDecidesAndIsNotRewritten) {
  struct Case {
    const char* text;
    int level;
  };
  const Case kCases[] = {
      {"0\n", 0}, {"1", 1},         {"2\n", 2}, {" \n 1\n", 1}, {"+1", 1}, {"1abc", 1},
      {"7\n", 2}, {"-1\n", 2},      {"", 2},    {"abc", 2},     {"3", 2},  {"99999999999999999999", 2},
      {"-0", 0},  {"\t2 extra", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\"");
    dir_.write("nerim-textures.cfg", c.text);
    // The memory would say 0: the file wins.
    EXPECT_EQ(Quality("MemTotal:        2048000 kB\n"), c.level);
    EXPECT_EQ(dir_.read("nerim-textures.cfg"), c.text);
  }
}

TEST_F(TextureQualityTest, WithoutTheFileTheMemoryDecidesAndTheLevelIsWritten) {
  struct Case {
    const char* name;
    const char* meminfo;
    int level;
  };
  const Case kCases[] = {
      {"4 GiB exactly", "MemTotal:        4194304 kB\nMemFree:          100 kB\n", 0},
      {"one kB more", "MemTotal:        4194305 kB\n", 2},
      {"tiny", "MemTotal: 1 kB\n", 0},
      {"zero", "MemTotal: 0 kB\n", 2},
      {"not the first line", "Junk: 5 kB\nMemTotal: 1000 kB\n", 0},
      {"no such line", "MemFree: 1000 kB\n", 2},
      {"empty", "", 2},
      {"no number", "MemTotal: lots\n", 2},
      {"beyond any long", "MemTotal: 999999999999999999999999 kB\n", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(dir_.exists("nerim-textures.cfg"));
    EXPECT_EQ(Quality(c.meminfo), c.level);
    EXPECT_EQ(dir_.read("nerim-textures.cfg"), std::to_string(c.level) + "\n");
    std::remove(dir_.file("nerim-textures.cfg").c_str());
  }

  // No memory information at all: full quality, and the file says so.
  CGraphicImageTexture::ResetTextureQuality(dir_.file("no-such-meminfo").c_str());
  EXPECT_EQ(CGraphicImageTexture::GetTextureQuality(), 2);
  EXPECT_EQ(dir_.read("nerim-textures.cfg"), "2\n");
}

TEST_F(TextureQualityTest, TheLevelIsWorkedOutOnce) {
  dir_.write("nerim-textures.cfg", "1\n");
  EXPECT_EQ(Quality(""), 1);
  dir_.write("nerim-textures.cfg", "0\n");
  EXPECT_EQ(CGraphicImageTexture::GetTextureQuality(), 1);
}

}  // namespace
}  // namespace nerim::test
