// The locale service: what the two configuration files, alone and together, and a forced locale make
// of the locale's name, path and code page, and the per-locale tables that follow the name.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "LocaleService.h"
#include "TempDir.h"

namespace {

using nerim::test::ScopedCwd;
using nerim::test::TempDir;

class LocaleServiceTest : public ::testing::Test {
 protected:
  // Every test starts from the values the program starts with.
  void SetUp() override {
    // These are plain globals that last for the whole process, so without this a test would see
    // the locale the previous one set.
    std::strcpy(MULTI_LOCALE_NAME, "tolv");
    std::strcpy(MULTI_LOCALE_PATH, "locale/tolv");
    MULTI_LOCALE_CODE = 949;
    MULTI_LOCALE_REPORT_PORT = 10000;
  }
};

TEST_F(LocaleServiceTest, ConfigurationFilesSetNamePathAndCodePage) {
  // The path is "locale/" and the name: 7 + 248 = 255 characters, which with the closing zero fill
  // 256 bytes. One more character no longer fits.
  const std::string name248(248, 'n');
  const std::string name249(249, 'n');
  struct Case {
    const char* name;
    // No value means that the file does not exist, while an empty string is a file without
    // content; neither is logged as an error.
    std::optional<std::string> localeCfg;
    std::optional<std::string> locaCfg;
    std::string locale, path;
    int codePage, port;
    bool logged;
  };
  // locale.cfg holds port, code page and name, loca.cfg only code page and name, so the port
  // survives an override: "12000 1252 en" and then "1250 pl" give pl, 1250 and still 12000. A bad
  // line changes nothing at all: with the 249-character name, its valid port 1 and code page 2 are
  // dropped too. Blank lines are passed over silently.
  const Case kCases[] = {
      {"no files", std::nullopt, std::nullopt, "tolv", "locale/tolv", 949, 10000, false},
      {"locale.cfg", "10000 1252 en\n", std::nullopt, "en", "locale/en", 1252, 10000, false},
      {"loca.cfg overrides", "12000 1252 en\n", "1250 pl", "pl", "locale/pl", 1250, 12000, false},
      {"loca.cfg alone", std::nullopt, "1254 tr\r\n", "tr", "locale/tr", 1254, 10000, false},
      {"blanks and tabs", " 7\t 1256   ar  extra words\n", std::nullopt, "ar", "locale/ar", 1256, 7, false},
      {"only the first line", "1 1258 vi\n2 949 xx\n", std::nullopt, "vi", "locale/vi", 1258, 1, false},
      {"empty files", "", "", "tolv", "locale/tolv", 949, 10000, false},
      {"blank line", "\n", "  \r\n", "tolv", "locale/tolv", 949, 10000, false},
      {"name missing", "10000 1252\n", std::nullopt, "tolv", "locale/tolv", 949, 10000, true},
      {"number not parsable", "port 1252 en\n", "12x pl", "tolv", "locale/tolv", 949, 10000, true},
      {"number out of range", "10000 99999999999 en\n", std::nullopt, "tolv", "locale/tolv", 949, 10000,
       true},
      {"longest name that fits the path", "1 2 " + name248, std::nullopt, name248, "locale/" + name248, 2, 1,
       false},
      {"name too long for the path", "1 2 " + name249, std::nullopt, "tolv", "locale/tolv", 949, 10000, true},
      {"name cut by the line limit", "1 1252 " + std::string(300, 'c'), std::nullopt, "tolv", "locale/tolv",
       949, 10000, true},
      {"a bad loca.cfg keeps locale.cfg", "3 1252 en\n", "1250", "en", "locale/en", 1252, 3, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one test, so the starting values are put back before each.
    SetUp();
    TempDir data;
    if (c.localeCfg) data.write("locale.cfg", *c.localeCfg);
    if (c.locaCfg) data.write("loca.cfg", *c.locaCfg);
    // LocaleService_LoadLocaConfig takes no file name and looks in the working directory, so the
    // test moves there. Being declared after the directory, this object is destroyed before it.
    ScopedCwd cwd(data.path());
    testing::internal::CaptureStderr();
    // The order matters: loca.cfg must be read second to override what locale.cfg set.
    LocaleService_LoadConfig("locale.cfg");
    LocaleService_LoadLocaConfig();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LocaleService_GetLocaleName(), c.locale);
    EXPECT_EQ(LocaleService_GetLocalePath(), c.path);
    EXPECT_EQ(LocaleService_GetCodePage(), static_cast<unsigned int>(c.codePage));
    EXPECT_EQ(MULTI_LOCALE_REPORT_PORT, c.port);
    EXPECT_EQ(!log.empty(), c.logged) << log;
  }
}

TEST_F(LocaleServiceTest, AForcedLocaleKeepsItsPathAndTheCodePage) {
  // The path is taken as given and not built from the name, which would make it "locale/xx".
  LocaleService_ForceSetLocale("xx", "data/xx");
  EXPECT_STREQ(LocaleService_GetLocaleName(), "xx");
  EXPECT_STREQ(LocaleService_GetLocalePath(), "data/xx");
  EXPECT_EQ(LocaleService_GetCodePage(), 949u);

  // One character more than fits beside the closing zero. A call with one bad part sets neither:
  // the valid "yy" is dropped with its long path, and "data/yy" with its long name. A null name is
  // refused as well.
  const std::string tooLong(256, 'p');
  testing::internal::CaptureStderr();
  LocaleService_ForceSetLocale("yy", tooLong.c_str());
  LocaleService_ForceSetLocale(tooLong.c_str(), "data/yy");
  LocaleService_ForceSetLocale(nullptr, "data/zz");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(LocaleService_GetLocaleName(), "xx");
  EXPECT_STREQ(LocaleService_GetLocalePath(), "data/xx");
  EXPECT_NE(log.find("LocaleService_ForceSetLocale"), std::string::npos);

  const std::string longest(255, 'q');
  LocaleService_ForceSetLocale(longest.c_str(), longest.c_str());
  EXPECT_EQ(LocaleService_GetLocalePath(), longest);
}

TEST_F(LocaleServiceTest, TheLocaleNameChoosesTheGameTables) {
  struct Case {
    const char* locale;
    bool selmara;
    unsigned int guildExp1, guildExp20, skillPower2, skillPower41;
  };
  // The name is compared without regard to case but as a whole: "TOLV" gets the first set of
  // tables, "tolvx" the other.
  const Case kCases[] = {
      {"tolv", true, 15000, 42000000, 7, 150},
      {"TOLV", true, 15000, 42000000, 7, 150},
      {"en", false, 6000, 16800000, 6, 125},
      {"tolvx", false, 6000, 16800000, 6, 125},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    LocaleService_ForceSetLocale(c.locale, "locale/any");
    EXPECT_EQ(LocaleService_IsSELMARA(), c.selmara);
    EXPECT_EQ(LocaleService_GetLastExp(1), c.guildExp1);
    EXPECT_EQ(LocaleService_GetLastExp(20), c.guildExp20);
    EXPECT_EQ(LocaleService_GetSkillPower(2), c.skillPower2);
    EXPECT_EQ(LocaleService_GetSkillPower(41), c.skillPower41);
    // Outside the tables.
    EXPECT_EQ(LocaleService_GetSkillPower(49), 0u);
    EXPECT_EQ(LocaleService_GetSkillPower(50), 0u);
    // This is what -1 becomes as an unsigned number; it too must be caught by the range check.
    EXPECT_EQ(LocaleService_GetSkillPower(0xFFFFFFFFu), 0u);
    EXPECT_EQ(LocaleService_GetLastExp(21), 0u);
    // The level is signed, so it needs a check at the lower end too. Level 20 still has a value
    // and 21 is the first beyond the table.
    EXPECT_EQ(LocaleService_GetLastExp(-1), 0u);
  }
  LocaleService_SetSELMARA(true);  // does nothing: the name decides
  // The last case of the loop left the name "tolvx", for which the answer is false.
  EXPECT_FALSE(LocaleService_IsSELMARA());
  EXPECT_STREQ(LocaleService_GetName(), "EUROPE");
}

TEST_F(LocaleServiceTest, TextHelpers) {
  // Where char is signed, 0x81 arrives as a negative number, so the function must look at the
  // byte's unsigned value.
  EXPECT_TRUE(LocaleService_IsLeadByte(static_cast<char>(0x81)));
  EXPECT_FALSE(LocaleService_IsLeadByte(0x41));
  // Only the given number of characters is compared: the first three are equal apart from case,
  // and with the fourth, x before y makes the result negative.
  EXPECT_EQ(LocaleService_StringCompareCI("ABCx", "abcy", 3), 0);
  EXPECT_LT(LocaleService_StringCompareCI("ABCx", "abcy", 4), 0);
  EXPECT_GT(LocaleService_StringCompareCI("b", "A", 1), 0);
  EXPECT_FALSE(LocaleService_LoadGlobal(nullptr));
}

}  // namespace
