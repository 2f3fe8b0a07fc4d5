// The client settings: "ravok2.cfg" read and written (defaults, round trips byte for byte, every
// reading rule, blank and long lines, bad numbers, the resolution fit of the platform layer), the
// windowed size limit, the setters' rules, the per-character option files and the names that may
// name them, "interface.cfg" with and without a script handler, the display modes of an adapter,
// and the gamma applied through the recording Direct3D 9 fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonSystem.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::ScopedCwd;
using nerim::test::TempDir;
using ::testing::HasSubstr;
using SConfig = CPythonSystem::SConfig;

// What SaveConfig writes for the defaults: 31 lines and an empty one.
const char kDefaultFile[] =
    "WIDTH\t\t\t\t\t\t1024\n"
    "HEIGHT\t\t\t\t\t\t768\n"
    "BPP\t\t\t\t\t\t32\n"
    "FREQUENCY\t\t\t\t\t0\n"
    "SOFTWARE_CURSOR\t\t\t0\n"
    "OBJECT_CULLING\t\t\t\t1\n"
    "VISIBILITY\t\t\t\t\t3\n"
    "MUSIC_VOLUME\t\t\t\t1.000\n"
    "VOICE_VOLUME\t\t\t\t5\n"
    "GAMMA\t\t\t\t\t\t3\n"
    "IS_SAVE_ID\t\t\t\t\t0\n"
    "SAVE_ID\t\t\t\t\t\n"
    "DECOMPRESSED_TEXTURE\t\t0\n"
    "FOG_LEVEL\t\t\t\t0\n"
    "FOG_MODE_ON\t\t0\n"
    "EXTENDED_FOV\t\t\t\t0\n"
    "HIDE_PETS\t\t\t\t0\n"
    "HIDE_MOUNTS\t\t\t0\n"
    "HIDE_SHOPS\t\t\t\t0\n"
    "HIDE_BUFF_NPC\t\t\t0\n"
    "BUFF_EFFECT\t\t\t1\n"
    "SKILL_EFFECT\t\t\t1\n"
    "SHOW_COUNTRY_FLAG\t\t0\n"
    "SHOW_EMPIRE_FLAG\t\t1\n"
    "SHOP_RANGE_VIEW\t\t5000.000000\n"
    "USE_DEFAULT_IME\t\t0\n"
    "SOFTWARE_TILING\t\t0\n"
    "SHADOW_QUALITY_LEVEL\t\t0\n"
    "SHADOW_TARGET_LEVEL\t\t\t0\n"
    "SHADOW_TEXT\t\t\t\t1\n"
    "DAY_MODE\t\t\t\t0\n"
    "\n";

// Every setting away from its default, as SaveConfig writes it (the lines written only in one case
// included).
const char kEveryLineFile[] =
    "WIDTH\t\t\t\t\t\t1920\n"
    "HEIGHT\t\t\t\t\t\t1080\n"
    "BPP\t\t\t\t\t\t16\n"
    "FREQUENCY\t\t\t\t\t75\n"
    "SOFTWARE_CURSOR\t\t\t1\n"
    "OBJECT_CULLING\t\t\t\t0\n"
    "VISIBILITY\t\t\t\t\t-2\n"
    "MUSIC_VOLUME\t\t\t\t0.398\n"
    "VOICE_VOLUME\t\t\t\t3\n"
    "GAMMA\t\t\t\t\t\t7\n"
    "IS_SAVE_ID\t\t\t\t\t1\n"
    "SAVE_ID\t\t\t\t\tgezgin19\n"
    "DECOMPRESSED_TEXTURE\t\t1\n"
    "WINDOWED\t\t\t\t1\n"
    "NO_SOUND_CARD\t\t\t1\n"
    "VIEW_CHAT\t\t\t\t0\n"
    "ALWAYS_VIEW_NAME\t\t0\n"
    "SHOW_DAMAGE\t\t0\n"
    "SHOW_SALESTEXT\t\t0\n"
    "FOG_LEVEL\t\t\t\t2\n"
    "FOG_MODE_ON\t\t1\n"
    "EXTENDED_FOV\t\t\t\t1\n"
    "HIDE_PETS\t\t\t\t1\n"
    "HIDE_MOUNTS\t\t\t1\n"
    "HIDE_SHOPS\t\t\t\t1\n"
    "HIDE_BUFF_NPC\t\t\t1\n"
    "BUFF_EFFECT\t\t\t0\n"
    "SKILL_EFFECT\t\t\t0\n"
    "SHOW_MOBAIFLAG\t\t0\n"
    "SHOW_MOBLEVEL\t\t0\n"
    "SHOW_COUNTRY_FLAG\t\t1\n"
    "SHOW_EMPIRE_FLAG\t\t0\n"
    "SHOP_RANGE_VIEW\t\t1234.500000\n"
    "USE_DEFAULT_IME\t\t1\n"
    "SOFTWARE_TILING\t\t2\n"
    "SHADOW_QUALITY_LEVEL\t\t2\n"
    "SHADOW_TARGET_LEVEL\t\t\t3\n"
    "SHADOW_TEXT\t\t\t\t0\n"
    "DAY_MODE\t\t\t\t1\n"
    "\n";

// Each test gets its own temporary directory and works inside it. CPythonSystem opens
// "ravok2.cfg", "interface.cfg" and the option files by relative name, while the tests write and
// read them through data_, so both must mean the same place. An absolute path in either would
// break the pairing.
class PythonSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = std::make_unique<ScopedCwd>(data_.path()); }
  // Released by hand so that the working directory is given back before data_ itself is destroyed.
  void TearDown() override { cwd_.reset(); }

  // A settings object constructed over the given "ravok2.cfg" (none when null).
  std::unique_ptr<CPythonSystem> Make(const char* file) {
    // Null only skips the write. It removes nothing, so a file left by an earlier save in the same
    // test would still be read.
    if (file) data_.write("ravok2.cfg", file);
    // The constructor reads the file by itself, which is why most tests look at GetConfig without
    // calling LoadConfig.
    return std::make_unique<CPythonSystem>();
  }

  // Declared before cwd_, so it outlives it: members are destroyed in reverse order.
  TempDir data_;
  std::unique_ptr<ScopedCwd> cwd_;
};

// ---- the settings file ------------------------------------------------------------------------------

TEST_F(PythonSystemTest, WithoutAFileTheDefaultsHoldAndSaveAsThirtyOneLines) {
  auto system = Make(nullptr);
  // False reports the missing file, but the object stays usable, with its defaults in place.
  EXPECT_FALSE(system->LoadConfig());
  const SConfig& c = system->GetConfig();
  EXPECT_EQ(c.width, 1024u);
  EXPECT_EQ(c.height, 768u);
  EXPECT_TRUE(c.bShowOtherCharAttacked);
  EXPECT_TRUE(c.bShowOtherCharShining);
  EXPECT_FALSE(c.bNoSoundCard);
  EXPECT_FALSE(data_.exists("ravok2.cfg")) << "nothing is written until a save";

  ASSERT_TRUE(system->SaveConfig());
  EXPECT_EQ(data_.read("ravok2.cfg"), kDefaultFile);
  // A save goes through this temporary name and must not leave it behind.
  // AFailedSaveKeepsTheOldFile relies on the same name.
  EXPECT_FALSE(data_.exists("ravok2.cfg.tmp"));
}

TEST_F(PythonSystemTest, WrittenFilesReadBackAndSaveByteForByte) {
  for (const char* file : {kDefaultFile, kEveryLineFile}) {
    // This compares addresses, not text. It works because the loop list holds the two arrays' own
    // pointers.
    SCOPED_TRACE(file == kDefaultFile ? "defaults" : "every line");
    auto system = Make(file);
    ASSERT_TRUE(system->SaveConfig());
    EXPECT_EQ(data_.read("ravok2.cfg"), file);
  }
  // Saving gave back the bytes, but a line could be carried through with the wrong meaning. So the
  // parsed values are checked too, on a fresh object.
  auto system = Make(kEveryLineFile);
  const SConfig& c = system->GetConfig();
  EXPECT_EQ(c.iVisibility, -2);
  EXPECT_EQ(c.gamma, 7) << "values from the file are not range-checked";
  EXPECT_STREQ(c.SaveID, "gezgin19");
  EXPECT_TRUE(c.bNoSoundCard) << "kept while set, not dropped by the next save";
  EXPECT_TRUE(c.bHideShops);
  EXPECT_FLOAT_EQ(c.fShopRangeView, 1234.5f);
  EXPECT_TRUE(system->IsWindowed()) << "an unknown screen size limits nothing";
  EXPECT_EQ(c.width, 1920u);
}

// Each case writes a whole file and reads it with a new object, so a setting the file doesn't name
// must still have its default. That is how a refused value shows: "WIDTH abc" leaves 1024.
TEST_F(PythonSystemTest, EachKeyIsReadByItsRule) {
  struct Case {
    const char* name;
    std::string file;
    std::function<bool(const SConfig&)> holds;
    // Whether reading the file put anything on stderr. Only the presence of output is compared,
    // not its wording.
    bool logged;
  };
  // Step 3 is two fifths of a decade below step 5: 10^((3 - 5) / 5) = 10^-0.4, about 0.398. That
  // is the number the every-line file holds as "0.398".
  const float kThreeFifths = std::pow(10.0f, -0.4f);
  // The 8-bit cases keep the low byte: 261 - 256 = 5 and -255 + 256 = 1. The negative width wraps
  // in 32 bits: 4294967296 - 5 = 4294967291. A point in MUSIC_VOLUME selects the plain factor
  // instead of the step, so "1.e99" is tried as a float and refused. In the last case "DAY_MODE 4"
  // and 250 spaces take 260 characters, so "WIDTH 777" lies past the 255 scanned; a width of 1024
  // shows the remainder wasn't taken for a line of its own.
  const Case kCases[] = {
      {"keys in any case", "width 800\nHeIgHt 600\n",
       [](auto& c) { return c.width == 800 && c.height == 600; }, false},
      {"music as fifths of a decade", "MUSIC_VOLUME 3\n",
       [&](auto& c) { return std::fabs(c.music_volume - kThreeFifths) < 1e-6f; }, false},
      {"music 0 is silence", "MUSIC_VOLUME 0\n", [](auto& c) { return c.music_volume == 0.0f; }, false},
      {"music with a point", "MUSIC_VOLUME 0.5\n", [](auto& c) { return c.music_volume == 0.5f; }, false},
      {"only 1 is true", "VIEW_CHAT 2\nWINDOWED 01\n", [](auto& c) { return !c.bViewChat && c.bWindowed; },
       false},
      {"any non-zero is true", "SOFTWARE_CURSOR 2\nOBJECT_CULLING 0\n",
       [](auto& c) { return c.is_software_cursor && !c.is_object_culling; }, false},
      {"cut to 8 bits", "VOICE_VOLUME 261\nSOFTWARE_TILING -255\n",
       [](auto& c) { return c.voice_volume == 5 && c.bSoftwareTiling == 1; }, false},
      {"a negative width wraps", "WIDTH -5\n", [](auto& c) { return c.width == 4294967291u; }, false},
      {"huge numbers saturate", "WIDTH 99999999999\nGAMMA -99999999999\n",
       [](auto& c) { return c.width == 4294967295u && c.gamma == INT32_MIN; }, false},
      {"digits before other characters", "GAMMA 2x\n", [](auto& c) { return c.gamma == 2; }, false},
      {"the login name is one word of 19 characters", "SAVE_ID abcdefghijklmnopqrstuvwxyz trailing\n",
       [](auto& c) { return std::string(c.SaveID) == "abcdefghijklmnopqrs"; }, false},
      {"an empty login name", "SAVE_ID someone\nSAVE_ID\t\t\t\t\t\n",
       [](auto& c) { return c.SaveID[0] == '\0'; }, false},
      {"CR LF lines, as the platform layer writes them", "WIDTH\t\t\t\t\t\t1280\r\nHEIGHT\t\t\t\t\t\t720\r\n",
       [](auto& c) { return c.width == 1280 && c.height == 720; }, false},
      {"blank lines are skipped", "\nWIDTH 800\n\n \t \r\nHEIGHT 600\n",
       [](auto& c) { return c.width == 800 && c.height == 600; }, false},
      {"unknown keys are ignored", "FOO 1\nWIDTH 800\n", [](auto& c) { return c.width == 800; }, false},
      {"not a number", "WIDTH abc\nHEIGHT 600\n", [](auto& c) { return c.width == 1024 && c.height == 600; },
       true},
      {"no value", "GAMMA\nHEIGHT 600\n", [](auto& c) { return c.gamma == 3 && c.height == 600; }, true},
      {"an endless float", "SHOP_RANGE_VIEW inf\nMUSIC_VOLUME 1.e99\n",
       [](auto& c) { return c.fShopRangeView == 5000.0f && c.music_volume == 1.0f; }, true},
      {"no float", "SHOP_RANGE_VIEW nan\nSHOP_RANGE_VIEW far\n",
       [](auto& c) { return c.fShopRangeView == 5000.0f; }, true},
      {"a line is scanned to 255 characters, the rest is not a line",
       "DAY_MODE 4" + std::string(250, ' ') + "WIDTH 777\n",
       [](auto& c) { return c.iDayMode == 4 && c.width == 1024; }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    data_.write("ravok2.cfg", c.file);
    // The capture must surround the constructor, because that is where the file is read and bad
    // values are logged.
    testing::internal::CaptureStderr();
    auto system = std::make_unique<CPythonSystem>();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.holds(system->GetConfig()));
    EXPECT_EQ(!log.empty(), c.logged) << log;
  }
}

TEST_F(PythonSystemTest, ABlankLineNoLongerLosesTheSettingsAfterIt) {
  std::string file = kEveryLineFile;
  // The blank line goes before FOG_LEVEL, with many changed settings after it. If reading stopped
  // there, those would save as defaults and the comparison with the full file would fail. The
  // blank line itself isn't written back.
  file.insert(file.find("FOG_LEVEL"), "\n");
  auto system = Make(file.c_str());
  ASSERT_TRUE(system->SaveConfig());
  EXPECT_EQ(data_.read("ravok2.cfg"), kEveryLineFile);
}

TEST_F(PythonSystemTest, UnknownKeysAreDroppedBySaving) {
  std::string file = kDefaultFile;
  // The unknown key comes first, so the test also shows that the lines after it are still read.
  file.insert(0, "MOUSE_SPEED\t3\n");
  auto system = Make(file.c_str());
  ASSERT_TRUE(system->SaveConfig());
  EXPECT_EQ(data_.read("ravok2.cfg"), kDefaultFile);
}

TEST_F(PythonSystemTest, TheResolutionFitOfThePlatformLayerAndTheSettingsAgree) {
  auto system = Make(kEveryLineFile);
  // Make was needed only to put the file in place. The object goes before the platform layer
  // rewrites that file, and a new one reads the result below.
  system.reset();
  // An empty sink keeps this one call's log lines out of the test output. It is taken away again
  // right after the call.
  nerim::host::SetSystemLogSink([](bool, const char*, const char*) {});
  // The width follows the screen's shape at the file's height: 1080 * 2532 / 1170 is about 2337.2,
  // and 2338 is what gets written.
  NerimIOS_FitResolution(".", 2532, 1170);  // no "nerim-ui-height": the file's height stays
  nerim::host::SetSystemLogSink(nullptr);
  const std::string fitted = data_.read("ravok2.cfg");
  // The platform layer ends its lines with CR LF while SaveConfig writes plain LF. The save
  // further down must therefore turn the file back, or the byte comparison fails.
  ASSERT_THAT(fitted, HasSubstr("WIDTH\t\t\t\t\t\t2338\r\n"));

  system = std::make_unique<CPythonSystem>();
  EXPECT_EQ(system->GetWidth(), 2338u);
  EXPECT_EQ(system->GetHeight(), 1080u);
  ASSERT_TRUE(system->SaveConfig());
  std::string expected = kEveryLineFile;
  // The first "1920" in the text is the WIDTH value, and the new number has the same length, so no
  // other byte moves.
  expected.replace(expected.find("1920"), 4, "2338");
  EXPECT_EQ(data_.read("ravok2.cfg"), expected) << "nothing else changed";
}

TEST_F(PythonSystemTest, AFailedSaveKeepsTheOldFile) {
  auto system = Make(kEveryLineFile);
  // A directory already holding the temporary name stops a file from being opened there. The old
  // settings survive only because the save doesn't touch "ravok2.cfg" before the temporary file is
  // complete.
  fs::create_directory(data_.file("ravok2.cfg.tmp"));  // the temporary file cannot be made
  EXPECT_FALSE(system->SaveConfig());
  EXPECT_EQ(data_.read("ravok2.cfg"), kEveryLineFile);
}

TEST_F(PythonSystemTest, WindowedSizesStayInsideTheScreen) {
  // Posting the window only queues its size. The pump on the next line takes it in, and without
  // that the screen size would still be unknown and limit nothing.
  NerimIOS_PostWindow(reinterpret_cast<void*>(0x1), 1920, 1050);
  ZibarPlatform_PumpEvents(0);
  struct Case {
    const char* file;
    DWORD width, height;
  };
  // On this 1920 x 1050 screen a window may be 1920 wide and 1043 high, 7 less than the screen.
  // The second case shows that a window of exactly the screen's size still loses those 7 rows, and
  // the last that the limit doesn't apply when WINDOWED is 0.
  const Case kCases[] = {
      {"WINDOWED 1\nWIDTH 4000\nHEIGHT 1080\n", 1920, 1043},
      {"WINDOWED 1\nWIDTH 1920\nHEIGHT 1050\n", 1920, 1043},
      {"WINDOWED 1\nWIDTH 800\nHEIGHT 600\n", 800, 600},
      {"WINDOWED 0\nWIDTH 4000\nHEIGHT 1080\n", 4000, 1080},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto system = Make(c.file);
    EXPECT_EQ(system->GetWidth(), c.width);
    EXPECT_EQ(system->GetHeight(), c.height);
  }
  // The screen size belongs to the process, not to the fixture. Other tests here count on it being
  // unknown, such as the one that keeps a windowed width of 1920.
  ZibarPlatform_Reset();
}

// ---- options ----------------------------------------------------------------------------------------

TEST_F(PythonSystemTest, SettersFollowTheirRules) {
  auto system = Make(nullptr);
  CPythonSystem& s = *system;
  // The setter takes fifths and cuts toward zero: 0.5 * 5 = 2.5 gives 2, and -0.3 * 5 = -1.5 gives
  // -1, which reads back as 255 from 8 bits. A value far outside the integer range, such as 1e30,
  // ends as 0.
  s.SetSoundVolume(0.5f);
  EXPECT_EQ(s.GetSoundVolume(), 2);
  s.SetSoundVolume(-0.3f);
  EXPECT_EQ(s.GetSoundVolume(), 255) << "-1 fifth in 8 bits";
  s.SetSoundVolume(1e30f);
  EXPECT_EQ(s.GetSoundVolume(), 0);

  // Shadow quality is held to 0..2 at both ends, unlike the values read from the file, which are
  // kept as they stand.
  s.SetShadowQualityLevel(7);
  EXPECT_EQ(s.GetShadowQualityLevel(), 2);
  s.SetShadowQualityLevel(-3);
  EXPECT_EQ(s.GetShadowQualityLevel(), 0);
  s.SetShadowTargetLevel(9);
  EXPECT_EQ(s.GetShadowTargetLevel(), 3);
  // The fog level is limited only from above: 5 becomes 2, but -1 is kept.
  s.SetFogLevel(5);
  EXPECT_EQ(s.GetFogLevel(), 2);
  s.SetFogLevel(-1);
  EXPECT_EQ(s.GetFogLevel(), -1);

  s.SetSoftwareTiling(true);
  EXPECT_TRUE(s.IsSoftwareTiling());
  // Switching off stores 2, not the default 0. The byte has three states, and an explicit "off"
  // must stay distinct from the one IsAutoTiling reports.
  s.SetSoftwareTiling(false);
  EXPECT_FALSE(s.IsSoftwareTiling());
  EXPECT_FALSE(s.IsAutoTiling());
  EXPECT_EQ(s.GetConfig().bSoftwareTiling, 2);

  // The flag follows the file's rule for VIEW_CHAT: only 1 counts as true, so 2 turns the chat
  // off.
  s.SetViewChatFlag(2);
  EXPECT_FALSE(s.IsViewChat());
  s.SetHidePets(1);
  EXPECT_TRUE(s.IsHidePets());

  s.SetBLEffectOption(1, false);
  EXPECT_FALSE(s.GetBLEffectOption(1));
  EXPECT_TRUE(s.GetBLEffectOption(0));
  // There are two options, 0 and 1. Indices 2 and -1 can be passed in and read as false.
  s.SetBLEffectOption(2, false);
  EXPECT_FALSE(s.GetBLEffectOption(2));
  EXPECT_FALSE(s.GetBLEffectOption(-1));

  s.SetSaveID(0, "ignored");
  EXPECT_EQ(s.IsSaveID(), 0);
  EXPECT_STREQ(s.GetSaveID(), "");
  // 26 letters are cut to 19, the same limit as when SAVE_ID is read, so a name that was set and
  // saved comes back unchanged.
  s.SetSaveID(1, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_STREQ(s.GetSaveID(), "abcdefghijklmnopqrs");
  s.SetSaveID(0, "other");
  EXPECT_STREQ(s.GetSaveID(), "abcdefghijklmnopqrs") << "a flag other than 1 changes nothing";
  s.SetSaveID(1, "two words\nWIDTH 1");
  EXPECT_STREQ(s.GetSaveID(), "two") << "one word: nothing can add lines to the file";

  // GetConfig is copied here, so the edit has no effect until SetConfig puts the whole block back.
  // The 9 is accepted unchecked.
  SConfig block = s.GetConfig();
  block.iDayMode = 9;
  s.SetConfig(block);
  EXPECT_EQ(s.GetDayMode(), 9);
}

// ---- per-character options --------------------------------------------------------------------------

TEST_F(PythonSystemTest, CharacterOptionsRoundTripInTheirOwnFile) {
  auto system = Make(nullptr);
  // A later test finds the same directories as "UserData/config". Existing ones must be matched
  // whatever their case, or a second tree would appear beside them and the read below would find
  // no file.
  fs::create_directories(data_.file("userdata/CONFIG"));  // as another tool made them, other case
  system->SetShowOtherCharAttacked(false);
  system->SaveCharConfig("Gezgin");
  EXPECT_EQ(data_.read("userdata/CONFIG/Gezgin"),
            "SHOW_OTHER_CHAR_ATTACKED\t0\nSHOW_OTHER_CHAR_SHINING\t1\n\n");

  // Changed in memory only, so the true seen after loading can only have come from the load.
  system->SetShowOtherCharShining(false);
  system->LoadCharConfig("Gezgin");
  EXPECT_FALSE(system->IsShowOtherCharAttacked());
  EXPECT_TRUE(system->IsShowOtherCharShining()) << "the file's value";

  // Keys in the other order, one in lower case, and values that turn both options round from what
  // the last load left.
  data_.write("userdata/CONFIG/Other", "\nshow_other_char_shining 2\n\nSHOW_OTHER_CHAR_ATTACKED\t1\n");
  system->LoadCharConfig("Other");
  EXPECT_TRUE(system->IsShowOtherCharAttacked());
  EXPECT_FALSE(system->IsShowOtherCharShining()) << "only 1 is true; blank lines skipped";

  // One option is false at this point, so two true values prove that loading resets both even when
  // no file is found.
  system->LoadCharConfig("Nobody");
  EXPECT_TRUE(system->IsShowOtherCharAttacked());
  EXPECT_TRUE(system->IsShowOtherCharShining()) << "no file: both true";
}

TEST_F(PythonSystemTest, OnlyCharacterNamesNameOptionFiles) {
  struct Case {
    std::string name;
    bool valid;
  };
  // The limit is 24 bytes: 24 letters pass and 25 don't. The name is judged byte by byte, so
  // letters above 0x7F are accepted, but 0x5C is refused even as the second half of a double-byte
  // character. The first code-page name is split into two literals because the "e" after \xC7
  // would otherwise be read as one more hex digit.
  const Case kCases[] = {
      {"Gezgin", true},
      {"a1", true},
      {std::string(24, 'z'), true},
      {"\xC7"
       "elik\xFE",
       true},  // code-page letters
      {"", false},
      {std::string(25, 'z'), false},
      {"..", false},
      {"../ravok2.cfg", false},
      {"..\\..\\x", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {"a.b", false},
      {"two words", false},
      {"tab\there", false},
      {"line\n", false},
      {"\xB0\x5C", false},  // a double-byte character whose second byte is a backslash
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CPythonSystem::IsValidCharConfigName(c.name.c_str()), c.valid);
  }
  EXPECT_FALSE(CPythonSystem::IsValidCharConfigName(nullptr));

  // A refused name is neither read nor written, wherever it would point.
  auto system = Make(kDefaultFile);
  // This is where "../x" would lead from "UserData/config". Its 0 differs from the default, so
  // reading it would leave the option false and give itself away.
  data_.write("UserData/x", "SHOW_OTHER_CHAR_ATTACKED\t0\n");
  // Loading a refused name behaves like loading a missing file: both options become true. Starting
  // from false makes that visible, and the loop sets it back so each name is tested afresh.
  system->SetShowOtherCharAttacked(false);
  testing::internal::CaptureStderr();
  for (const char* name : {"../x", "..\\..\\ravok2.cfg", "../../ravok2.cfg"}) {
    system->SaveCharConfig(name);
    system->LoadCharConfig(name);
    EXPECT_TRUE(system->IsShowOtherCharAttacked()) << name;
    system->SetShowOtherCharAttacked(false);
  }
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("names no option file"));
  EXPECT_EQ(data_.read("ravok2.cfg"), kDefaultFile);
  EXPECT_EQ(data_.read("UserData/x"), "SHOW_OTHER_CHAR_ATTACKED\t0\n");
  // The one-argument is_empty throws for a path that doesn't exist, so this also expects the
  // directory to be there, with nothing in it.
  EXPECT_TRUE(fs::is_empty(data_.file("UserData/config")));
}

TEST_F(PythonSystemTest, WithoutAMainCharacterNothingHappens) {
  auto system = Make(nullptr);
  system->SetShowOtherCharShining(false);
  // A null name differs from a refused one: the load returns without resetting the options, so the
  // false set above must remain. The save doesn't even create the directory.
  system->LoadCharConfig(nullptr);
  system->SaveCharConfig(nullptr);
  EXPECT_FALSE(system->IsShowOtherCharShining());
  EXPECT_FALSE(data_.exists("UserData"));
}

// ---- interface status -------------------------------------------------------------------------------

std::string StatusBytes(const std::vector<int32_t>& values) {
  // Builds the form of "interface.cfg": each value as four bytes, lowest first. The cast to
  // unsigned keeps the shift well defined for negative values; -2 becomes FE FF FF FF.
  std::string bytes;
  for (int32_t v : values)
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
  return bytes;
}

TEST_F(PythonSystemTest, TheInterfaceStatusIsReadFromItsFile) {
  // Ten windows with five values each, 200 bytes in the file.
  std::vector<int32_t> values(50);
  // Alternating signs and sizes make the numbers all different, so a swapped position or a lost
  // high byte shows up: index 6 holds 6 and index 7 holds -7000.
  for (int i = 0; i < 50; ++i) values[i] = i % 2 ? -i * 1000 : i;
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool found;
    size_t valuesRead;  // the rest reads as zero
  };
  // The short file has 23 bytes: five values take 20, and the 3 left over are not a value and are
  // dropped. It still counts as found.
  const Case kCases[] = {
      {"missing", std::nullopt, false, 0},
      {"whole", StatusBytes(values), true, 50},
      {"short: five whole values", StatusBytes(values).substr(0, 23), true, 5},
      {"longer: the first 200 bytes", StatusBytes(values) + "trailing", true, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Clears what the case before wrote, so the cases don't depend on their order. The error_code
    // overload keeps a failure from throwing.
    fs::remove(data_.file("interface.cfg"), ec);
    if (c.file) data_.write("interface.cfg", *c.file);
    auto system = Make(nullptr);
    EXPECT_EQ(system->isInterfaceConfig(), c.found);
    // Value i belongs to window i / 5 at place i % 5; number 23, for example, is window 4, place
    // 3.
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(system->GetWindowStatusReference(static_cast<int>(i / 5))[i % 5],
                i < c.valuesRead ? values[i] : 0)
          << i;
  }
}

TEST_F(PythonSystemTest, SavingWithoutAHandlerLeavesTheFileAlone) {
  data_.write("interface.cfg", "old");
  auto system = Make(nullptr);
  // The values are stored in memory even without a handler; only the write to the file depends on
  // one.
  system->SaveWindowStatus(1, 1, 2, 3, 4, 5);
  system->SaveInterfaceStatus();
  EXPECT_EQ(data_.read("interface.cfg"), "old");
  // Valid windows are 0 to 9. A store to 10 or -1 is ignored, and asking for one of them gives a
  // block of zeros.
  system->SaveWindowStatus(10, 9, 9, 9, 9, 9);
  system->SaveWindowStatus(-1, 9, 9, 9, 9, 9);
  EXPECT_EQ(system->GetWindowStatusReference(10), (CPythonSystem::TWindowStatus{}));
  EXPECT_EQ(system->GetWindowStatusReference(-1), (CPythonSystem::TWindowStatus{}));
  // The two rejected stores must not have spilled into a neighbouring window.
  EXPECT_EQ(system->GetWindowStatusReference(1), (CPythonSystem::TWindowStatus{1, 2, 3, 4, 5}));
}

// Lets a script store window values as the real handler would. It goes through Instance(), so a
// CPythonSystem must exist while the script calls it, and the test must look at that same object.
PyObject* settingsprobeSaveWindowStatus(PyObject*, PyObject* args) {
  int index, a, b, c, d, e;
  // A failed parse has already set the Python exception; returning null passes it on to the
  // script.
  if (!PyArg_ParseTuple(args, "iiiiii", &index, &a, &b, &c, &d, &e)) return nullptr;
  CPythonSystem::Instance().SaveWindowStatus(index, a, b, c, d, e);
  Py_RETURN_NONE;
}

// Python keeps pointers into this table instead of copying it, so it must live as long as the
// interpreter. The null entry marks its end.
PyMethodDef kPythonSystemProbeMethods[] = {
    {"SaveWindowStatus", settingsprobeSaveWindowStatus, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The handler stores its windows' values while it is asked, and the file holds them afterwards; a
// handler without the method, or one that raises, still gets the block written.
TEST_F(PythonSystemTest, TheHandlerStoresTheStatusBeforeTheFileIsWritten) {
  // The interpreter lives in a child: it is never finalised, which leak checks would report.
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    // Both flags take effect only if set before the interpreter starts. They leave out the site
    // module and the PYTHON* environment variables, so the machine's own Python setup can't change
    // the outcome.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    // Each step that can fail returns its own number, 10 to 15. The parent compares the exit code
    // with 0, so the number it prints names the step.
    if (!host.Create("settings-test")) return 10;
    // The module needs a running interpreter and must exist before the script below imports it.
    Py_InitModule("settingsprobe", kPythonSystemProbeMethods);
    const char* code =
        "import settingsprobe\n"
        "class Game:\n"
        "    def OnSaveInterfaceStatus(self):\n"
        "        settingsprobe.SaveWindowStatus(0, 1, -2, 3, 4, 5)\n"
        "        settingsprobe.SaveWindowStatus(9, 10, 20, 30, 40, -50)\n"
        "class Silent:\n"
        "    pass\n"
        "class Broken:\n"
        "    def OnSaveInterfaceStatus(self):\n"
        "        settingsprobe.SaveWindowStatus(2, 7, 7, 7, 7, 7)\n"
        "        raise ValueError('broken')\n"
        "game, silent, broken = Game(), Silent(), Broken()\n";
    if (!host.RunMemoryTextFile("handlers", std::strlen(code), code)) return 11;
    // These calls return borrowed references. The handlers stay alive because the dictionary of
    // __main__ still holds them under their names.
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));

    // There is no "interface.cfg" yet, so all fifty values start at zero.
    auto system = std::make_unique<CPythonSystem>();
    system->SetInterfaceHandler(PyDict_GetItemString(main, "game"));
    system->SaveInterfaceStatus();
    // The handler fills windows 0 and 9. The resize to 45 supplies zeros for windows 1 to 8, and
    // window 9 takes places 45 to 49.
    std::vector<int32_t> expected = {1, -2, 3, 4, 5};
    expected.resize(45, 0);
    for (int v : {10, 20, 30, 40, -50}) expected.push_back(v);
    if (nerim::test::ReadFile("interface.cfg") != StatusBytes(expected)) return 12;

    system->SetInterfaceHandler(PyDict_GetItemString(main, "silent"));
    // This handler has no method to call, so the block is written as it stands: the values of the
    // first save plus window 1, which is places 5 to 9.
    system->SaveWindowStatus(1, 8, 8, 8, 8, 8);
    system->SaveInterfaceStatus();
    for (int k = 0; k < 5; ++k) expected[5 + k] = 8;
    if (nerim::test::ReadFile("interface.cfg") != StatusBytes(expected)) return 13;

    system->SetInterfaceHandler(PyDict_GetItemString(main, "broken"));
    system->SaveInterfaceStatus();
    // Window 2 is places 10 to 14. It was stored before the exception was raised, and the
    // exception must not stop the write.
    for (int k = 0; k < 5; ++k) expected[10 + k] = 7;
    if (nerim::test::ReadFile("interface.cfg") != StatusBytes(expected)) return 14;

    // Clear drops the handler. Window 3 is then changed in memory, so a write that still happened
    // would differ from the expected bytes.
    system->Clear();
    system->SaveWindowStatus(3, 1, 1, 1, 1, 1);
    system->SaveInterfaceStatus();  // no handler any more: nothing written
    if (nerim::test::ReadFile("interface.cfg") != StatusBytes(expected)) return 15;
    return 0;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(PythonSystemTest, AnInterfaceFileThatCannotBeWrittenIsLogged) {
  // Blocks the temporary file as in the settings test, here for "interface.cfg".
  fs::create_directory(data_.file("interface.cfg.tmp"));
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    Py_NoSiteFlag = 1;
    CPythonLauncher host;
    if (!host.Create("settings-test")) return 10;
    // The handler needs no method. It only has to be set, because without one the save ends before
    // it tries to open a file.
    const char* code = "class Game:\n    pass\ngame = Game()\n";
    if (!host.RunMemoryTextFile("handlers", std::strlen(code), code)) return 11;
    CPythonSystem system;
    system.SetInterfaceHandler(
        PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "game"));
    // Captured only around the save, so messages from starting the interpreter can't satisfy the
    // search.
    testing::internal::CaptureStderr();
    system.SaveInterfaceStatus();
    const std::string log = testing::internal::GetCapturedStderr();
    // Both must hold: the failure is logged, and no partial "interface.cfg" has appeared.
    return log.find("Cannot open interface.cfg") != std::string::npos && !fs::exists("interface.cfg") ? 0
                                                                                                      : 12;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

// ---- display modes ----------------------------------------------------------------------------------

// A Direct3D 9 factory that offers a given list of modes (whatever format is asked for) and
// refuses everything else.
class ModeListD3D : public IDirect3D9Ex {
 public:
  // Tests replace this list between calls of GetDisplaySettings, so one factory serves all cases.
  std::vector<D3DDISPLAYMODE> modes;
  // Its format decides which format reports any modes at all.
  D3DDISPLAYMODE current{1024, 768, 60, D3DFMT_X8R8G8B8};

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The object lives on the test's stack, so the reference count is constant and Release doesn't
  // delete anything.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_NOTAVAILABLE; }
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
    *identifier = {};
    return D3D_OK;
  }
  // Only the current display format has a count; any other gets 0 and so offers nothing to
  // enumerate.
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    return adapter == 0 && format == current.Format ? static_cast<UINT>(modes.size()) : 0;
  }
  // The format argument is ignored, so entries of other formats are handed out as well. Leaving
  // those out is then up to the code under test.
  HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT index, D3DDISPLAYMODE* mode) override {
    if (index >= modes.size()) return D3DERR_INVALIDCALL;
    *mode = modes[index];
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = current;
    return D3D_OK;
  }
  // This and the other device queries fail on purpose. The mode list must come out right without
  // their help.
  HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE,
                                     DWORD*) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return D3DERR_NOTAVAILABLE; }
  HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
    return D3DERR_NOTAVAILABLE;
  }
  UINT GetAdapterModeCountEx(UINT, const D3DDISPLAYMODEFILTER*) override { return 0; }
  HRESULT EnumAdapterModesEx(UINT, const D3DDISPLAYMODEFILTER*, UINT, D3DDISPLAYMODEEX*) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT GetAdapterDisplayModeEx(UINT, D3DDISPLAYMODEEX*, D3DDISPLAYROTATION*) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CreateDeviceEx(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*,
                         IDirect3DDevice9Ex**) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT GetAdapterLUID(UINT, LUID*) override { return D3DERR_NOTAVAILABLE; }
};

// The graphics object's Direct3D object for one scope.
class ScopedD3D {
 public:
  // The old pointer is saved before the body overwrites it. No reference is taken, so the given
  // object must outlive the scope.
  explicit ScopedD3D(IDirect3D9Ex* d3d) : previous_(CGraphicBase::ms_lpd3d) { CGraphicBase::ms_lpd3d = d3d; }
  ~ScopedD3D() { CGraphicBase::ms_lpd3d = previous_; }

 private:
  IDirect3D9Ex* previous_;
};

// Comparison is member by member and includes the order of the rates, so the tests pin the order
// as well as the content.
struct Record {
  DWORD width, height, bpp;
  std::vector<DWORD> rates;
  bool operator==(const Record&) const = default;
};

std::vector<Record> Records(const CPythonSystem& s) {
  std::vector<Record> records;
  // Reads the list through the public getters alone. Every index below the reported count must
  // succeed, so a count that is too high fails here too.
  for (int i = 0; i < s.GetResolutionCount(); ++i) {
    Record r{};
    EXPECT_TRUE(s.GetResolution(i, &r.width, &r.height, &r.bpp));
    for (int f = 0; f < s.GetFrequencyCount(i); ++f) {
      DWORD rate = 0;
      EXPECT_TRUE(s.GetFrequency(i, f, &rate));
      r.rates.push_back(rate);
    }
    records.push_back(r);
  }
  return records;
}

// Googletest finds this by argument lookup, so it must stay in the namespace of Record. Without it
// a failed comparison would show raw bytes.
void PrintTo(const Record& r, std::ostream* out) {
  *out << r.width << "x" << r.height << "x" << r.bpp << " (" << r.rates.size() << " rates)";
}

TEST_F(PythonSystemTest, DisplayModesGroupRatesByResolution) {
  const D3DFORMAT k32 = D3DFMT_X8R8G8B8;
  const D3DFORMAT k16 = D3DFMT_R5G6B5;
  std::vector<D3DDISPLAYMODE> manyRates;
  std::vector<DWORD> twenty;
  // 25 rates, 30 to 54, for one size. Only the first 20 are kept, so the expected list stops at
  // 49.
  for (DWORD rate = 30; rate < 55; ++rate) manyRates.push_back({1024, 768, rate, k32});
  for (DWORD rate = 30; rate < 50; ++rate) twenty.push_back(rate);
  std::vector<D3DDISPLAYMODE> manySizes;
  // 120 sizes, widths 800 to 919, to go past the limit of 100.
  for (DWORD w = 800; w < 920; ++w) manySizes.push_back({w, 600, 60, k32});

  struct Case {
    const char* name;
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<Record> records;
  };
  // Colour depth is part of a size, so 16 and 32 bits make two entries. The smallest size is 800 x
  // 600: 800 x 599 and 799 x 600 each miss by one pixel. A rate joins the entry its size already
  // has, even with another size between them, and a second 60 is dropped. Entries keep the order
  // in which they were first seen.
  const Case kCases[] = {
      {"two formats of one size",
       {{1024, 768, 60, k16}, {1024, 768, 60, k32}},
       {{1024, 768, 16, {60}}, {1024, 768, 32, {60}}}},
      {"too small or another format",
       {{640, 480, 60, k32}, {800, 599, 60, k32}, {799, 600, 60, k32}, {1024, 768, 60, D3DFMT_A8R8G8B8}},
       {}},
      {"rates join their size, once each",
       {{800, 600, 60, k32}, {1280, 720, 60, k32}, {800, 600, 75, k32}, {800, 600, 60, k32}},
       {{800, 600, 32, {60, 75}}, {1280, 720, 32, {60}}}},
      {"at most 20 rates", manyRates, {{1024, 768, 32, twenty}}},
  };
  ModeListD3D d3d;
  // Declared after d3d, so the shared pointer is put back before the factory is destroyed.
  ScopedD3D scoped(&d3d);
  auto system = Make(nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    d3d.modes = c.modes;
    // The same object is used for all cases, so each call must replace the former list. Adding to
    // it would carry entries into the next case.
    system->GetDisplaySettings();
    EXPECT_EQ(Records(*system), c.records);
  }

  d3d.modes = manySizes;
  system->GetDisplaySettings();
  ASSERT_EQ(system->GetResolutionCount(), 100);
  // The last one kept: 899 - 800 = 99. A size that isn't found gives 0, which is also the index of
  // the first entry, so the result alone doesn't tell the two apart.
  EXPECT_EQ(system->GetResolutionIndex(899, 600, 32), 99);
  EXPECT_EQ(system->GetResolutionIndex(900, 600, 32), 0) << "the 101st size is not kept";
  // 801 x 600 is in the list at index 1, but with 32 bits. The depth has to match too.
  EXPECT_EQ(system->GetResolutionIndex(801, 600, 16), 0);

  // Gives two entries: 800 x 600 with rates 60 and 75, then 1024 x 768 with 60 alone. The index
  // checks below rest on this.
  d3d.modes = {{800, 600, 60, k32}, {800, 600, 75, k32}, {1024, 768, 60, k32}};
  system->GetDisplaySettings();
  DWORD w = 0, h = 0, b = 0, rate = 0;
  EXPECT_EQ(system->GetResolutionIndex(1024, 768, 32), 1);
  EXPECT_EQ(system->GetFrequencyIndex(0, 75), 1);
  EXPECT_EQ(system->GetFrequencyIndex(0, 85), 0);
  EXPECT_EQ(system->GetFrequencyIndex(7, 60), 0);
  EXPECT_EQ(system->GetFrequencyIndex(-1, 60), 0);
  EXPECT_FALSE(system->GetResolution(2, &w, &h, &b));
  EXPECT_FALSE(system->GetResolution(-1, &w, &h, &b));
  EXPECT_EQ(system->GetFrequencyCount(2), 0);
  EXPECT_EQ(system->GetFrequencyCount(-1), 0);
  // The second size has a single rate, so index 1 is already past its end.
  EXPECT_FALSE(system->GetFrequency(1, 1, &rate));
  EXPECT_FALSE(system->GetFrequency(0, -1, &rate));
}

TEST_F(PythonSystemTest, DisplayModesOfTheDirect3DEmulation) {
  auto system = Make(nullptr);
  system->GetDisplaySettings();
  EXPECT_EQ(system->GetResolutionCount(), 0) << "no Direct3D object yet";

  IDirect3D9Ex* d3d = nullptr;
  ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
  {
    // The inner block ends before Release, so the graphics object's pointer doesn't outlast the
    // Direct3D object.
    ScopedD3D scoped(d3d);
    system->GetDisplaySettings();
  }
  d3d->Release();
  // Read after the Direct3D object is released: the list is the settings object's own copy.
  const std::vector<Record> records = Records(*system);
  ASSERT_FALSE(records.empty());
  for (const Record& r : records) {
    SCOPED_TRACE(testing::PrintToString(r));
    EXPECT_GE(r.width, 800u);
    EXPECT_GE(r.height, 600u);
    EXPECT_EQ(r.bpp, 32u) << "the modes of the current display format";
    EXPECT_EQ(r.rates, std::vector<DWORD>{60});
  }
}

TEST_F(PythonSystemTest, DisplayModesOfTheRecordingFake) {
  // The fake must exist before Direct3DCreate9Ex is called, so that the call returns an object
  // reporting these values.
  nerim::test::d3d9fake::Fake fake;
  fake.displayMode().Width = 1600;
  fake.displayMode().Height = 900;
  fake.displayMode().RefreshRate = 144;
  IDirect3D9Ex* d3d = nullptr;
  ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
  auto system = Make(nullptr);
  {
    ScopedD3D scoped(d3d);
    system->GetDisplaySettings();
    EXPECT_EQ(Records(*system), (std::vector<Record>{{1600, 900, 32, {144}}}));
    // One count query is enough, because only the current format is asked about.
    EXPECT_EQ(fake.Count("GetAdapterModeCount"), 1u);

    // The list from the call above is still held here. The failure must empty it, not leave the
    // old modes in place.
    fake.Fail("GetAdapterDisplayMode", D3DERR_NOTAVAILABLE);
    system->GetDisplaySettings();
    EXPECT_EQ(system->GetResolutionCount(), 0) << "no current mode: no list";
  }
  d3d->Release();
}

// ---- applying ---------------------------------------------------------------------------------------

TEST_F(PythonSystemTest, ApplyingSetsTheGammaOnlyWhenItChanged) {
  auto system = Make("GAMMA 3\n");
  system->ApplyConfig();  // no device yet: nothing to set, nothing lost

  nerim::test::d3d9fake::Fake fake;
  // Announces support for a gamma ramp. It is set before the device is created, so it is in place
  // by the time anything reads the capabilities.
  fake.deviceCaps().Caps2 = D3DCAPS2_FULLSCREENGAMMA;
  CGraphicDevice device;
  ASSERT_EQ(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60), CGraphicDevice::CREATE_OK);
  {
    // The inner block destroys the graphics object before device.Destroy is called.
    CPythonGraphic graphic;
    system->ApplyConfig();
    EXPECT_EQ(fake.Count("SetGammaRamp"), 0u) << "the step the file gave counts as applied";

    struct Case {
      int step;
      WORD entry;  // ramp entry 1: the factor times 255
    };
    // Steps 0, 1, 2, 3 and 4 stand for the factors 0.4, 0.7, 1.0, 1.2 and 1.4: 255 * 0.7 = 178.5
    // is cut to 178, and 255 * 1.4 = 357. Step 9 is outside the table and gets factor 1. The order
    // matters: each step differs from the one before, starting from the file's 3, so each must
    // cause exactly one call.
    for (const Case& c :
         {Case{0, 102}, Case{1, 178}, Case{2, 255}, Case{4, 357}, Case{9, 255}, Case{3, 306}}) {
      SCOPED_TRACE(c.step);
      SConfig block = system->GetConfig();
      block.gamma = c.step;
      system->SetConfig(block);
      // Marked after SetConfig, so only calls made while applying are counted.
      const size_t mark = fake.Mark();
      system->ApplyConfig();
      EXPECT_EQ(fake.Since(mark, {"SetGammaRamp"}).size(), 1u);
      // Asserted, because the next line reads through the optional.
      ASSERT_TRUE(fake.device()->state().gammaRamp.has_value());
      EXPECT_EQ(fake.device()->state().gammaRamp->red[1], c.entry);
      // Counted from the same mark, so one call in total means this second apply made none.
      system->ApplyConfig();
      EXPECT_EQ(fake.Since(mark, {"SetGammaRamp"}).size(), 1u) << "unchanged: not set again";
    }
  }
  device.Destroy();

  // A change made while there is no device waits for one.
  SConfig block = system->GetConfig();
  block.gamma = 0;
  system->SetConfig(block);
  // Without a device this must not record step 0 as applied. If it did, the apply after the new
  // device would see no change and set nothing.
  system->ApplyConfig();
  // A second fake, set up before the device is created again, so that its count covers the new
  // device alone.
  nerim::test::d3d9fake::Fake again;
  again.deviceCaps().Caps2 = D3DCAPS2_FULLSCREENGAMMA;
  ASSERT_EQ(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60), CGraphicDevice::CREATE_OK);
  {
    CPythonGraphic graphic;
    system->ApplyConfig();
    EXPECT_EQ(again.Count("SetGammaRamp"), 1u);
  }
  device.Destroy();
}

}  // namespace
