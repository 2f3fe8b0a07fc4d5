// "touch.cfg": what the reading takes and where it stops, the exact bytes written, and the
// settings read once per process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "ZibarTouch_mobile.h"

namespace nerim::test::touch {
namespace {

// The text that settings at their defaults format to: switches as whole numbers, the dead zone and
// sensitivities with three decimals, sizes with one, the pitch with two. It is compared byte for
// byte, so a change of default, key order or precision has to be made here as well.
constexpr char kDefaults[] =
    "MOBILE_HUD 1\nDEAD_ZONE 0.150\nJOYSTICK_SIZE 0.0\nATTACK_SIZE 0.0\nRETURN_PITCH 14.00\nCAMERA_RETURN 0\n"
    "DRAG_SENS 1.000\nPINCH_SENS 1.000\n";

// The settings outlive a single test, so they are reset on both sides of each one. The temporary
// directory is the working directory, so the bare name "touch.cfg" resolves inside it.
class TouchConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ZibarTouch_Reset(); }
  void TearDown() override { ZibarTouch_Reset(); }
  TempDir dir_;
  // Must stay below dir_: members are built in declaration order, and this one takes its path from
  // dir_.
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(TouchConfigTest, ReadingTakesPairsUpToTheFirstThatDoesNotRead) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(SZibarTouchConfig&)> expect;  // changes from the defaults
  };
  const Case kCases[] = {
      {"every key, as written", kDefaults, [](SZibarTouchConfig&) {}},
      {"all changed, any spacing",
       " MOBILE_HUD 0 DEAD_ZONE\t0.5\r\nJOYSTICK_SIZE 120 ATTACK_SIZE 200.5\n\nRETURN_PITCH -3.25\n"
       "CAMERA_RETURN 1\nDRAG_SENS 2.5\nPINCH_SENS 0.25",
       [](SZibarTouchConfig& c) {
         c.mobileHud = 0;
         c.deadZone = 0.5f;
         c.joystickSize = 120.0f;
         c.attackSize = 200.5f;
         c.returnPitch = -3.25f;
         c.cameraReturn = 1;
         c.dragSens = 2.5f;
         c.pinchSens = 0.25f;
       }},
      {"values are not clamped; switches are truncated", "DEAD_ZONE 3\nDRAG_SENS 99\nMOBILE_HUD 0.9\nCAMERA_RETURN 7.8\n",
       [](SZibarTouchConfig& c) {
         c.deadZone = 3.0f;
         c.dragSens = 99.0f;
         // 0.9 becomes 0 and 7.8 becomes 7: the fraction is cut rather than rounded, and a switch
         // is not reduced to 0 or 1.
         c.mobileHud = 0;
         c.cameraReturn = 7;
       }},
      {"a value that is not a number ends the reading", "DRAG_SENS 2\nDEAD_ZONE fast\nPINCH_SENS 3\n",
       [](SZibarTouchConfig& c) { c.dragSens = 2.0f; }},
      {"unknown and differently cased keys are skipped", "drag_sens 2\nDRAG_SENSE 3\nVOLUME 4\nPINCH_SENS 0.5\n",
       [](SZibarTouchConfig& c) { c.pinchSens = 0.5f; }},
      {"the last of two wins", "DRAG_SENS 2\nDRAG_SENS 3\n", [](SZibarTouchConfig& c) { c.dragSens = 3.0f; }},
      {"a key without a value ends it", "PINCH_SENS 2\nDRAG_SENS", [](SZibarTouchConfig& c) { c.pinchSens = 2.0f; }},
      {"a number glued to its key does not read", "DRAG_SENS2\nPINCH_SENS 2\n", [](SZibarTouchConfig&) {}},
      {"a key of 63 characters then its value", std::string(63, 'K') + " 1\nPINCH_SENS 2\n",
       [](SZibarTouchConfig& c) { c.pinchSens = 2.0f; }},
      {"a longer key is cut at 63 and the rest is no number", std::string(64, 'K') + " 1\nPINCH_SENS 2\n",
       [](SZibarTouchConfig&) {}},
      {"values that are not finite leave their keys alone",
       "DRAG_SENS nan\nPINCH_SENS inf\nRETURN_PITCH 1e39\nMOBILE_HUD -inf\nDEAD_ZONE 0.5\n",
       [](SZibarTouchConfig& c) { c.deadZone = 0.5f; }},
      {"huge switch values saturate", "MOBILE_HUD 1e20\nCAMERA_RETURN -1e20\n",
       [](SZibarTouchConfig& c) {
         c.mobileHud = 2147483647;
         // Written as a subtraction because 2147483648 does not fit an int, so negating that
         // literal would work in a wider type.
         c.cameraReturn = -2147483647 - 1;
       }},
      {"a NUL byte ends the text", std::string("DRAG_SENS 2\0PINCH_SENS 3\n", 25),
       [](SZibarTouchConfig& c) { c.dragSens = 2.0f; }},
      {"empty", "", [](SZibarTouchConfig&) {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SZibarTouchConfig read;
    // The length goes in with the pointer, so the NUL case hands over all 25 bytes and the stop at
    // the NUL is the parser's own.
    ZibarTouch_ParseConfig(c.text.data(), c.text.size(), &read);
    SZibarTouchConfig want;
    c.expect(want);
    // One comparison of the text covers all eight values, but only to the printed decimals; the
    // table's expected values fit within them.
    EXPECT_EQ(ZibarTouch_FormatConfig(read), ZibarTouch_FormatConfig(want));
    // The switches are also compared as integers, so 7 and the saturated values are checked apart
    // from the formatting.
    EXPECT_EQ(read.mobileHud, want.mobileHud);
    EXPECT_EQ(read.cameraReturn, want.cameraReturn);
  }
}

TEST_F(TouchConfigTest, SavingWritesTheEightLinesExactly) {
  ZibarTouch_SaveConfig();
  EXPECT_EQ(ReadFile("touch.cfg"), kDefaults);

  // A reference to the live settings: the edits below are what the next save writes, with no
  // separate store step.
  SZibarTouchConfig& c = ZibarTouch_Config();
  c.mobileHud = 0;
  c.deadZone = 0.3333f;
  c.joystickSize = 123.46f;
  c.attackSize = 80.0f;
  // -7.125 is exact in binary and lies halfway between two results; the expected text has the even
  // digit, -7.12.
  c.returnPitch = -7.125f;
  c.cameraReturn = 1;
  c.dragSens = 0.1f;
  c.pinchSens = 5.0f;
  ZibarTouch_SaveConfig();
  EXPECT_EQ(ReadFile("touch.cfg"),
            "MOBILE_HUD 0\nDEAD_ZONE 0.333\nJOYSTICK_SIZE 123.5\nATTACK_SIZE 80.0\nRETURN_PITCH -7.12\n"
            "CAMERA_RETURN 1\nDRAG_SENS 0.100\nPINCH_SENS 5.000\n");
}

TEST_F(TouchConfigTest, TheFileIsReadOnceAndASaveKeepsWhatWasRead) {
  // The unknown key is skipped on reading and is gone after the save, because the file is written
  // anew from the settings.
  dir_.write("touch.cfg", "PINCH_SENS 2\nSOMETHING 1\n");
  EXPECT_FLOAT_EQ(ZibarTouch_Config().pinchSens, 2.0f);
  dir_.write("touch.cfg", "PINCH_SENS 3\n");
  EXPECT_FLOAT_EQ(ZibarTouch_Config().pinchSens, 2.0f) << "read on the first call only";
  // The save puts the 2 held in memory over the 3 now on disk.
  ZibarTouch_SaveConfig();
  EXPECT_EQ(ReadFile("touch.cfg"),
            "MOBILE_HUD 1\nDEAD_ZONE 0.150\nJOYSTICK_SIZE 0.0\nATTACK_SIZE 0.0\nRETURN_PITCH 14.00\n"
            "CAMERA_RETURN 0\nDRAG_SENS 1.000\nPINCH_SENS 2.000\n");
}

TEST_F(TouchConfigTest, AMissingFileGivesTheDefaultsAndAnUnwritableOneKeepsTheValues) {
  EXPECT_EQ(ZibarTouch_FormatConfig(ZibarTouch_Config()), kDefaults);
  // Made only after the first read has given the defaults, so the directory stands in the way of
  // the save alone: a file cannot be renamed over a directory.
  std::filesystem::create_directory(dir_.file("touch.cfg"));
  ZibarTouch_Config().dragSens = 4.0f;
  ZibarTouch_SaveConfig();
  EXPECT_TRUE(std::filesystem::is_directory(dir_.file("touch.cfg")));
  EXPECT_FLOAT_EQ(ZibarTouch_Config().dragSens, 4.0f);
}

}  // namespace
}  // namespace nerim::test::touch
