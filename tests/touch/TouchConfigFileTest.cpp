// "touch.cfg" on disk: the read capped and limited to a regular file, the save through a temporary
// file and a rename, so that neither a link at the file's name nor one at the temporary name is
// written through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "TempDir.h"
#include "ZibarTouch_mobile.h"

namespace nerim::test::touch {
namespace {

constexpr size_t kCap = 64 * 1024;

class TouchConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ZibarTouch_Reset(); }
  void TearDown() override { ZibarTouch_Reset(); }
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

// "PINCH_SENS 2" padded with blanks to the size.
std::string PaddedFile(size_t size) {
  std::string text = "PINCH_SENS 2";
  text.resize(size, ' ');
  return text;
}

TEST_F(TouchConfigFileTest, OnlyARegularFileOfAtMost64KiBIsRead) {
  struct Case {
    const char* name;
    std::function<void(TempDir&)> make;
    float pinch;  // what the settings hold after the first read
    const char* logged;
  };
  const Case kCases[] = {
      {"exactly 64 KiB", [](TempDir& d) { d.write("touch.cfg", PaddedFile(kCap)); }, 2.0f, ""},
      {"one byte more", [](TempDir& d) { d.write("touch.cfg", PaddedFile(kCap + 1)); }, 1.0f,
       "touch.cfg is larger than 65536 bytes"},
      {"a pipe, which would never give an end",
       [](TempDir& d) { ASSERT_EQ(mkfifo(d.file("touch.cfg").c_str(), 0600), 0); }, 1.0f,
       "touch.cfg is not a file"},
      {"a directory", [](TempDir& d) { std::filesystem::create_directory(d.file("touch.cfg")); }, 1.0f,
       "touch.cfg is not a file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZibarTouch_Reset();
    std::filesystem::remove_all(dir_.file("touch.cfg"));
    c.make(dir_);
    ::testing::internal::CaptureStderr();
    const float pinch = ZibarTouch_Config().pinchSens;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(pinch, c.pinch);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST_F(TouchConfigFileTest, SavingReplacesTheFileAndWritesThroughNoLink) {
  const std::string saved = ZibarTouch_FormatConfig(SZibarTouchConfig{});

  // A link at the file's name is read through, then replaced by the file itself.
  dir_.write("victim", "DRAG_SENS 3\n");
  std::filesystem::create_symlink("victim", dir_.file("touch.cfg"));
  EXPECT_FLOAT_EQ(ZibarTouch_Config().dragSens, 3.0f);
  ZibarTouch_Config().dragSens = 1.0f;
  ZibarTouch_SaveConfig();
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("touch.cfg")));
  EXPECT_EQ(dir_.read("touch.cfg"), saved);
  EXPECT_EQ(dir_.read("victim"), "DRAG_SENS 3\n");

  // A link at the temporary name is not written through either.
  std::filesystem::create_symlink("victim", dir_.file("touch.cfg.tmp"));
  ZibarTouch_Config().pinchSens = 2.0f;
  ZibarTouch_SaveConfig();
  EXPECT_EQ(dir_.read("victim"), "DRAG_SENS 3\n");
  EXPECT_FLOAT_EQ(ZibarTouch_Config().pinchSens, 2.0f);
  EXPECT_NE(dir_.read("touch.cfg").find("PINCH_SENS 2.000\n"), std::string::npos);
  EXPECT_FALSE(dir_.exists("touch.cfg.tmp"));

  // When the temporary file cannot be made, the old file stays whole.
  std::filesystem::create_directory(dir_.file("touch.cfg.tmp"));
  const std::string before = dir_.read("touch.cfg");
  ZibarTouch_Config().pinchSens = 4.0f;
  ZibarTouch_SaveConfig();
  EXPECT_EQ(dir_.read("touch.cfg"), before);
  EXPECT_FLOAT_EQ(ZibarTouch_Config().pinchSens, 4.0f) << "the value stays in memory";
}

}  // namespace
}  // namespace nerim::test::touch
