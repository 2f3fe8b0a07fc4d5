// The settings files' reads and writes: whole regular files up to a cap, and replacement through a
// temporary file and a rename that keeps the old file on failure and never writes through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "PythonSystem.h"
#include "SettingsFile.h"
#include "TempDir.h"

namespace nerim::test {
namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(SettingsFileTest, AReadTakesAWholeRegularFileUpToItsCap) {
  struct Case {
    const char* name;
    std::function<void()> make;  // makes "f"
    ESettingsRead result;
    std::string bytes;
  };
  const Case kCases[] = {
      {"missing", [] {}, ESettingsRead::kMissing, ""},
      {"empty", [this] { dir_.write("f", ""); }, ESettingsRead::kRead, ""},
      {"exactly the cap", [this] { dir_.write("f", std::string(16, 'a')); }, ESettingsRead::kRead,
       std::string(16, 'a')},
      {"one byte over the cap", [this] { dir_.write("f", std::string(17, 'a')); }, ESettingsRead::kTooLarge,
       ""},
      {"a directory", [this] { std::filesystem::create_directory(dir_.file("f")); }, ESettingsRead::kNotAFile,
       ""},
      // Opening a pipe for reading would wait for a writer that never comes.
      {"a pipe", [this] { ASSERT_EQ(mkfifo(dir_.file("f").c_str(), 0600), 0); }, ESettingsRead::kNotAFile,
       ""},
      {"a link to a file is followed",
       [this] {
         dir_.write("target", "abc");
         std::filesystem::create_symlink("target", dir_.file("f"));
       },
       ESettingsRead::kRead, "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.file("f"));
    c.make();
    std::string bytes = "left over";
    EXPECT_EQ(SettingsFile_Read("f", 16, &bytes), c.result);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST_F(SettingsFileTest, AReplaceWritesThroughATemporaryFileAndNeverThroughALink) {
  // A new file, then one replaced; no temporary file stays.
  ASSERT_TRUE(SettingsFile_Replace("f", "one"));
  ASSERT_TRUE(SettingsFile_Replace("f", "two"));
  EXPECT_EQ(dir_.read("f"), "two");
  EXPECT_FALSE(dir_.exists("f.tmp"));

  // A link at the file's name is replaced by the file; what it pointed at is left alone.
  dir_.write("victim", "keep");
  std::filesystem::remove(dir_.file("f"));
  std::filesystem::create_symlink("victim", dir_.file("f"));
  ASSERT_TRUE(SettingsFile_Replace("f", "three"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("f")));
  EXPECT_EQ(dir_.read("f"), "three");
  EXPECT_EQ(dir_.read("victim"), "keep");

  // A link planted at the temporary name is removed, not written through; so is a stale file.
  std::filesystem::create_symlink("victim", dir_.file("f.tmp"));
  ASSERT_TRUE(SettingsFile_Replace("f", "four"));
  EXPECT_EQ(dir_.read("victim"), "keep");
  dir_.write("f.tmp", "stale");
  ASSERT_TRUE(SettingsFile_Replace("f", "five"));
  EXPECT_EQ(dir_.read("f"), "five");
  EXPECT_FALSE(dir_.exists("f.tmp"));

  // A temporary name that cannot be taken, or a directory at the file's name: false, the old file
  // whole.
  std::filesystem::create_directory(dir_.file("f.tmp"));
  EXPECT_FALSE(SettingsFile_Replace("f", "six"));
  EXPECT_EQ(dir_.read("f"), "five");
  std::filesystem::remove(dir_.file("f.tmp"));
  std::filesystem::create_directory(dir_.file("d"));
  EXPECT_FALSE(SettingsFile_Replace("d", "seven"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("d")));
  EXPECT_FALSE(dir_.exists("d.tmp"));
}

TEST_F(SettingsFileTest, TheSettingsFilesAreReplacedNotWrittenThroughLinks) {
  dir_.write("elsewhere.cfg", "WIDTH 640\n");
  std::filesystem::create_symlink("elsewhere.cfg", dir_.file("ravok2.cfg"));
  CPythonSystem settings;
  EXPECT_EQ(settings.GetWidth(), 640u) << "read through the link";
  ASSERT_TRUE(settings.SaveConfig());
  EXPECT_EQ(dir_.read("elsewhere.cfg"), "WIDTH 640\n");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("ravok2.cfg")));
  EXPECT_EQ(dir_.read("ravok2.cfg").rfind("WIDTH\t\t\t\t\t\t640\n", 0), 0u);
}

}  // namespace
}  // namespace nerim::test
