// The case-insensitive path resolver and the slash normaliser behind every emulated file call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "InTempWorkingDir.h"
#include "UiDriver.h"
#include "windows.h"

namespace {

using nerim::test::InTempWorkingDir;

TEST(NormalizeSlashes, DrivesSlashesAndRuns) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case kCases[] = {
      {"d:\\data\\a.txt", "data/a.txt"},
      {"D:/Data/A.txt", "Data/A.txt"},
      {"c:rel\\x", "rel/x"},
      {"C:", ""},
      {"c:\\", ""},
      {"c:\\\\x", "/x"},
      {"1:\\x", "1:/x"},
      {"ab:\\x", "ab:/x"},
      {"a\\\\b//c\\/d", "a/b/c/d"},
      {"\\\\server\\share", "/server/share"},
      {"/abs//dir/", "/abs/dir/"},
      {"plain", "plain"},
      {"", ""},
      {"x:y:\\z", "y:/z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zibar::NormalizeSlashes(c.in), c.out);
  }
  EXPECT_EQ(zibar::NormalizeSlashes(nullptr), "");
}

class Resolve : public InTempWorkingDir {
 protected:
  void SetUp() override {
    InTempWorkingDir::SetUp();
    MakeFile("data/item.txt");
    MakeFile("Pack/Vorn/Monster.GR2");
    MakeFile("a/c");
    MakeDir("a/b");
  }
};

TEST_F(Resolve, MatchesEachComponentIgnoringCase) {
  struct Case {
    const char* path;
    bool allowPartial;
    std::string resolved;
  };
  const Case kCases[] = {
      {"C:\\Data\\Item.TXT", false, "data/item.txt"},
      {"data/item.txt", false, "data/item.txt"},  // exact paths come back as they are
      {"d:\\PACK\\vorn\\monster.gr2", false, "Pack/Vorn/Monster.GR2"},
      {"pack//VORN\\\\MONSTER.gr2", true, "Pack/Vorn/Monster.GR2"},
      // "." is dropped, ".." is kept as it stands.
      {"A/./B/../C", false, "a/b/../c"},
      {"./DATA/./ITEM.TXT", false, "data/item.txt"},
      // A trailing '/' is dropped from a matched path, kept on an exact one.
      {"DATA\\", false, "data"},
      {"data/", false, "data/"},
      // Missing last component: normalised without partial resolution, matched directories with it.
      {"DATA\\New.TXT", false, "DATA/New.TXT"},
      {"DATA\\New.TXT", true, "data/New.TXT"},
      {"pack\\VORN\\Missing\\Deep.txt", false, "pack/VORN/Missing/Deep.txt"},
      {"pack\\VORN\\Missing\\Deep.txt", true, "Pack/Vorn/Missing/Deep.txt"},
      // A file is no directory.
      {"DATA\\ITEM.TXT\\x", false, "DATA/ITEM.TXT/x"},
      {"", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + (c.allowPartial ? " (partial)" : ""));
    EXPECT_EQ(zibar::ResolvePath(c.path, c.allowPartial), c.resolved);
  }
  EXPECT_EQ(zibar::ResolvePath(nullptr, true), "");
}

TEST_F(Resolve, AbsolutePathsAndParents) {
  const std::string root = dir_.path();
  const std::string base = std::filesystem::path(root).filename().string();
  struct Case {
    std::string path;
    std::string resolved;
  };
  const Case kCases[] = {
      {root + "/DATA/ITEM.TXT", root + "/data/item.txt"},
      {root + "\\Pack\\VORN\\monster.gr2", root + "/Pack/Vorn/Monster.GR2"},
      {"../" + base + "/Data/Item.txt", "../" + base + "/data/item.txt"},
      {"a\\b\\..\\..\\DATA\\item.TXT", "a/b/../../data/item.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(zibar::ResolvePath(c.path.c_str(), false), c.resolved);
  }
}

// The cache answers a path seen before in another case, is checked against the disk on every
// answer, and never remembers a path that did not resolve.
TEST_F(Resolve, CacheHitsAndInvalidation) {
  MakeFile("cc/item.txt");
  EXPECT_EQ(zibar::ResolvePath("C:\\CC\\Item.TXT", false), "cc/item.txt");

  // A second spelling now exists on disk; the cached answer wins because it is still there.
  MakeFile("cc/ITEM.txt");
  EXPECT_EQ(zibar::ResolvePath("c:/CC/ITEM.txt", false), "cc/item.txt");

  // The cached file vanishes: the stale entry is resolved again and replaced.
  std::filesystem::remove(dir_.file("cc/item.txt"));
  EXPECT_EQ(zibar::ResolvePath("c:/CC/ITEM.txt", false), "cc/ITEM.txt");
  MakeFile("cc/item.txt");
  EXPECT_EQ(zibar::ResolvePath("cc\\Item.Txt", false), "cc/ITEM.txt");

  // A file that appears after a failed resolution is found.
  EXPECT_EQ(zibar::ResolvePath("CC\\Later.bin", false), "CC/Later.bin");
  MakeFile("cc/later.bin");
  EXPECT_EQ(zibar::ResolvePath("CC\\Later.bin", false), "cc/later.bin");
}

// Every narrow file call goes through the resolver with its flag.
TEST_F(Resolve, FileCallsUseIt) {
  HANDLE h =
      CreateFileA("D:\\DATA\\ITEM.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));

  h = CreateFileA("D:\\PACK\\VORN\\Save.BIN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(Exists("Pack/Vorn/Save.BIN"));

  // Opening a missing file does not create it under any name.
  EXPECT_EQ(CreateFileA("PACK\\Other.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Exists("Pack/Other.bin"));

  EXPECT_TRUE(CreateDirectoryA("pack\\vorn\\Textures", nullptr));
  EXPECT_TRUE(Exists("Pack/Vorn/Textures"));
  EXPECT_EQ(GetFileAttributesA("PACK\\VORN\\TEXTURES"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(DeleteFileA("pack\\vorn\\save.bin"));
  EXPECT_FALSE(Exists("Pack/Vorn/Save.BIN"));
}

// Several threads resolving the same mis-cased paths at once, with the cache filling up under
// them, all get the stored names.
TEST_F(Resolve, ConcurrentResolution) {
  constexpr int kFiles = 40;
  std::vector<std::string> asked;
  std::vector<std::string> stored;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "Conc/Dir" + std::to_string(i % 4) + "/File" + std::to_string(i) + ".Dat";
    MakeFile(name);
    stored.push_back(name);
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    asked.push_back("d:\\" + upper);
  }
  nerim::test::Gate start;
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ASSERT_TRUE(start.Wait());
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kFiles; ++i) {
          const int k = (i + t * 7) % kFiles;
          if (zibar::ResolvePath(asked[k].c_str(), round % 2 == 0) != stored[k]) ++mismatches[t];
        }
      }
    });
  }
  start.Open();
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
