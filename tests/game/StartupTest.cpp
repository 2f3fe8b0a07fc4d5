// The start-up pieces on their own: the entry point's switches and the command line the scripts
// see, the application's texts, the archive registration and the script-library check over small
// data directories, and the order of the native modules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ApplicationStringTable.h"
#include "ChildProcess.h"
#include "LocaleService.h"
#include "Main.h"
#include "MainScript.h"
#include "PackInitialize.h"
#include "PyLibCheck.h"
#include "StartupSwitches.h"
#include "TempDir.h"
#include "Util.h"
#include "VornPackManager.h"
#include "fakes/UpcallFakes.h"
#include "writers/CommandLineWriter.h"
#include "writers/PlovArchiveWriter.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::ReadFile;
using nerim::test::ScopedCwd;
using nerim::test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// ---- switches and the script's command line ----------------------------------------------------

std::vector<std::string> Describe(const std::vector<SStartupSwitch>& switches) {
  // Indexed by the switch's kind, so the texts must stand in the order of the enumerators' values.
  // A new kind without a text at its place would shift the later ones or read past the end.
  static const char* const kNames[] = {"revision", "locale", "timestamp", "force", "invalid"};
  std::vector<std::string> out;
  for (const SStartupSwitch& s : switches) {
    std::string text = kNames[s.kind];
    // Only the forced locale carries values, so only its text grows: "force tr locale/tr" shows
    // both in the order they were given.
    if (s.kind == SStartupSwitch::FORCE_SET_LOCALE) text += " " + s.name + " " + s.path;
    out.push_back(text);
  }
  return out;
}

// The parser and the decision to quit are checked together. A forced locale alone lets the game go
// on, while the locale file, the timestamp, the revision and an invalid switch each end it. The
// two values after the forced locale are consumed whatever they look like, so "--locale" in that
// place is a name and causes no quit.
TEST(StartupTest, SwitchesAreTakenInOrderAndTheForcedLocaleTakesTwoValues) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    std::vector<std::string> switches;
    bool quits;
  };
  const Case kCases[] = {
      {"none", {}, {}, false},
      {"unknown and empty arguments", {"--other", "", "x"}, {}, false},
      {"forced locale", {"--force-set-locale", "tr", "locale/tr"}, {"force tr locale/tr"}, false},
      {"forced, then the locale file",
       {"--force-set-locale", "de", "locale/de", "--locale"},
       {"force de locale/de", "locale"},
       true},
      {"the values are not switches",
       {"--force-set-locale", "--locale", "/timestamp"},
       {"force --locale /timestamp"},
       false},
      {"one value missing", {"--locale", "--force-set-locale", "tr"}, {"locale", "invalid"}, true},
      {"the timestamp by its prefix", {"/timestamp_any"}, {"timestamp"}, true},
      {"the revision", {"--perforce-revision"}, {"revision"}, true},
      {"case matters", {"--LOCALE", "/Timestamp"}, {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The list holds no program name and no closing null pointer: the first entry is already
    // looked at as a switch, and only the count ends the list. With no arguments data() may be
    // null.
    std::vector<char*> argv;
    // The parser takes char*, so the cast drops the const of string literals. Parsing must
    // therefore leave the texts unwritten.
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    const std::vector<SStartupSwitch> switches =
        ParseStartupSwitches(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Describe(switches), c.switches);
    EXPECT_EQ(StartupSwitchesQuit(switches), c.quits);
  }
}

using nerim::test::EncodeCommandLineToken;

// Both forms end up behind "-cs": the encoded third token is decoded, and "-ncs" marks plain text
// that is passed on with its blanks squeezed. Any line that doesn't fit comes back unchanged, for
// example "-ncs a" with too few tokens or "-cs a b" plus a token with too many.
TEST(StartupTest, TheScriptsCommandLineDecodesOnlyTheThreeTokenForm) {
  const std::string encoded = EncodeCommandLineToken("login secret");
  // The decoded text is exactly as long as the limit, which is already too long: the last case
  // expects its line back still encoded.
  const std::string tooLong = EncodeCommandLineToken(std::string(kMaxCommandLineDecoded, 'x'));
  struct Case {
    std::string line;
    std::string constant;
  };
  const Case kCases[] = {
      {"", ""},
      {"-cs a " + encoded, "-cs a login secret"},
      {"-ncs a b c", "-cs a b c"},
      {"-ncs a b", "-cs a b"},
      {"-cs " + encoded, "-cs " + encoded},
      {"-cs a b " + encoded, "-cs a b " + encoded},
      {"-ncs a", "-ncs a"},
      {"  -ncs   a  b ", "-cs a b"},
      {"-cs a " + tooLong, "-cs a " + tooLong},
  };
  for (const Case& c : kCases) {
    // The over-long line would flood a failure's output, so 40 characters have to name the case.
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(BuildCommandLineConstant(c.line.c_str()), c.constant);
  }
  // The longest text that fits its buffer still decodes (letters that scramble to no zero byte).
  std::string longest(kMaxCommandLineDecoded / 4 * 3 - 3, 'y');
  // Base64 makes four characters of three bytes, hence the length of three quarters of the limit,
  // less one group of three. The loop fills it with a to z over and over. A letter equal to the
  // low byte of its position plus the offset is the one that would scramble to zero. Moving it on
  // by one ends the match and keeps the length; a 'z' becomes '{'.
  for (size_t i = 0; i < longest.size(); ++i) {
    longest[i] = static_cast<char>('a' + i % 26);
    if (longest[i] == static_cast<char>((i + kBase64ScrambleOffset) & 0xFF)) ++longest[i];
  }
  EXPECT_EQ(BuildCommandLineConstant(("-cs a " + EncodeCommandLineToken(longest)).c_str()),
            "-cs a " + longest);
}

// Runs WinMain with the command line in a child in dir; the child notes the alerts it showed.
int RunWinMain(const TempDir& dir, const std::string& commandLine) {
  // The entry point runs in a child so that the changed directory and the state it sets up end
  // with that process. What the parent wants to know has to come back as the exit code or as files
  // in dir.
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    // An exit code of 100 tells a failed change of directory from the 0 the tests expect of
    // WinMain.
    if (chdir(dir.path().c_str()) != 0) return 100;
    // WinMain takes a writable, zero-terminated line, so the text is copied and the zero added by
    // hand.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    const int result = WinMain(nullptr, nullptr, line.data(), 1);
    // The recorded calls live in the child's memory and must be written out before it ends. The
    // relative name puts the file into dir, the current directory since the chdir. With no alert
    // the file is empty.
    std::ofstream alerts("alerts.txt");
    for (const auto& call : nerim::test::UpcallFakes::Calls("IOSBridge_ShowMessage"))
      alerts << call.args << "\n";
    return result;
  });
  // A child that did not exit normally gives -1, so a crash can't pass for the expected 0.
  return r.exited ? r.exitCode : -1;
}

TEST(StartupTest, TheEntryPointCarriesOutItsSwitchesAndQuitsWithoutTheGame) {
  TempDir dir;
  dir.write("locale.cfg", "10000 1254 tr\n");
  EXPECT_EQ(RunWinMain(dir, "--force-set-locale de locale/de --locale --perforce-revision"), 0);
  // The service name is asked for in the parent, where no switch has run. The code page is the
  // 1254 written to locale.cfg above.
  EXPECT_EQ(dir.read("locale.txt"), "service[" + std::string(LocaleService_GetName()) + "] code_page[1254]");
  EXPECT_EQ(dir.read("ravok2client.bin.version"), "r40999\n");
  EXPECT_FALSE(dir.exists("pack")) << "the game did not start";

  TempDir other;
  // Even invalid arguments end with 0; the alert is what tells them apart.
  EXPECT_EQ(RunWinMain(other, "--locale --force-set-locale de"), 0);
  EXPECT_TRUE(other.exists("locale.txt")) << "switches before the bad one are carried out";
  // The title is the bare key because this directory has no file of application texts. The fake
  // joins title and message with a bar.
  EXPECT_EQ(other.read("alerts.txt"), "APP_NAME|Invalid arguments\n");
}

TEST(StartupTest, TheBannerNamesTheBuildAndTheTestServer) {
  // The expression must match the whole banner. Only the compiler's name is left open, as a run of
  // lower-case letters.
  EXPECT_THAT(StartupBanner(false),
              ::testing::MatchesRegex("RAVOK2 BINARY DISTRIBUTE VERSION Fri Dec  4 20:11:09 "
                                      "2026 \\( [a-z]+ 17 Compiled \\)"));
  // This banner says TEST in place of DISTRIBUTE and has two blanks before the parenthesis, where
  // the other has one.
  EXPECT_THAT(StartupBanner(true), HasSubstr("RAVOK2 BINARY TEST VERSION Fri Dec  4 20:11:09 2026  ( "));
}

TEST(StartupTest, ApplicationTextsComeFromTheLocaleSectionThenEnglishThenTheKey) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  LocaleService_ForceSetLocale("tr", "locale/tr");
  EXPECT_EQ(ApplicationStringTable_GetString(1, "APP_NAME"), "APP_NAME") << "no file";
  // The file appears only after the first lookup. The same id 1 then gives the new text, so the
  // earlier fallback to the key was not kept for good.
  dir.write("ravok2client.dat", "[tr]\nAPP_NAME=Nerim TR\n[en]\nAPP_NAME=Nerim\nOTHER=Other\n");
  EXPECT_EQ(ApplicationStringTable_GetString(1, "APP_NAME"), "Nerim TR");
  EXPECT_EQ(ApplicationStringTable_GetString(2, "OTHER"), "Other");
  // This must stay a reference: a copy would hold its text whatever the table did, and the last
  // check would prove nothing.
  const std::string& kept = ApplicationStringTable_GetString(3, "MISSING");
  EXPECT_EQ(kept, "MISSING");
  ApplicationStringTable_GetString(4, "APP_NAME");
  EXPECT_EQ(kept, "MISSING") << "a returned text stays while other ids are asked for";
}

// ---- archives and the script library ------------------------------------------------------------

class StartupDataTest : public ::testing::Test {
 protected:
  // Each test works on its own copy of the demo data, because the tests rename, damage and delete
  // files.
  void SetUp() override {
    fs::copy(std::string(NERIM_TEST_DEMO_DATA) + "/pack", dir_.file("pack"), fs::copy_options::recursive);
    fs::copy(std::string(NERIM_TEST_DEMO_DATA) + "/lib", dir_.file("lib"), fs::copy_options::recursive);
  }

  // PackInitialize("pack") in the directory with a pack manager of its own; the trace lines.
  bool Packs(std::string* log) {
    // The archive and library paths are relative, so the directory has to change before the calls.
    ScopedCwd cwd(dir_.path());
    CVornPackManager packs;
    ::testing::internal::CaptureStderr();
    // PackInitialize is given only the folder, so the manager above has to exist before this call.
    // It is new at each call of Packs.
    const bool ok = PackInitialize("pack");
    *log = ::testing::internal::GetCapturedStderr();
    return ok;
  }

  // True is the bad result here, the opposite of Packs: it means that the start must stop.
  bool LibraryMismatch(std::string* log) {
    ScopedCwd cwd(dir_.path());
    ::testing::internal::CaptureStderr();
    const bool mismatch = checkPyLibDir("./lib");
    *log = ::testing::internal::GetCapturedStderr();
    return mismatch;
  }

  void Damage(const std::string& name) {
    std::string bytes = dir_.read(name);
    // Flipping two bits of the middle byte changes the checksum but not the size. The file must
    // not be empty, and damaging it twice would restore it.
    bytes[bytes.size() / 2] ^= 0x21;
    dir_.write(name, bytes);
  }

  TempDir dir_;
};

TEST_F(StartupDataTest, ArchivesOfTheListInOtherLetterCaseAreNoUnlistedArchives) {
  // This needs a file system that tells letter case apart; elsewhere the copy would meet its own
  // source and throw.
  fs::copy_file(dir_.file("pack/root.ipk"), dir_.file("pack/ROOT.IPK"));
  fs::copy_file(dir_.file("pack/icon.ipk"), dir_.file("pack/Icon.IPK"));
  std::string log;
  EXPECT_TRUE(Packs(&log)) << log;
  EXPECT_THAT(log, HasSubstr("Note: PackFirst mode enabled. [pack]\n"));
  EXPECT_THAT(log, Not(HasSubstr("unlisted")));
}

TEST_F(StartupDataTest, MissingModelsAndAMissingFolderAreReported) {
  // The replacement is a readable archive with one unrelated entry, so what fails is the search
  // for the models and not the opening of the archive.
  nerim::test::PlovArchiveWriter empty;
  empty.Add("demo/nothing.txt", {'x'});
  ASSERT_TRUE(empty.WriteTo(dir_.file("pack/tw_monster.ipk")));
  std::string log;
  EXPECT_FALSE(Packs(&log));
  // All three models must be named in one run: the check goes on after the first missing one.
  for (const char* model : {"wolf/wolf.msm", "stray_dog/stray_dog.msm", "ravokstone/ravokstone_01.msm"})
    EXPECT_THAT(log,
                HasSubstr("Pack initialization: required monster resource missing: d:/tolv work/monster/" +
                          std::string(model) + " (check tw_monster.ipk)"));

  fs::remove_all(dir_.file("pack"));
  EXPECT_FALSE(Packs(&log));
  EXPECT_THAT(log, HasSubstr("Pack initialization: folder is not accessible: pack"));
}

// The damage adds up: each step keeps the files spoilt before it, so a false result also shows
// that the earlier ones still don't count.
TEST_F(StartupDataTest, OnlyListedLibraryFilesDirectlyInLibStopTheStart) {
  std::string log;
  EXPECT_FALSE(LibraryMismatch(&log)) << log;
  EXPECT_EQ(log, "");

  // Inside a subdirectory: reported, not fatal.
  Damage("lib/encodings/cp1254.pyc");
  EXPECT_FALSE(LibraryMismatch(&log));
  EXPECT_THAT(log, HasSubstr("wrong crc32 "));
  EXPECT_THAT(log, HasSubstr(" for ./lib/encodings/cp1254.pyc"));

  // Stored under another letter case: not the listed file, not compared.
  fs::rename(dir_.file("lib/copy.pyc"), dir_.file("lib/Copy.pyc"));
  Damage("lib/Copy.pyc");
  EXPECT_FALSE(LibraryMismatch(&log));

  Damage("lib/re.pyc");
  EXPECT_TRUE(LibraryMismatch(&log));
  EXPECT_THAT(log, HasSubstr(" for ./lib/re.pyc"));
}

TEST(StartupTest, TheModulesThatExistAreRegisteredInTheFixedOrder) {
  std::vector<std::string> names;
  // The table has no count. An entry with a null init ends it.
  for (const SScriptModule* m = RunMainScript_Modules(); m->init; ++m) names.push_back(m->name);
  // The whole list is compared, so a module that is added, dropped or moved fails here until this
  // list follows.
  EXPECT_EQ(names, (std::vector<std::string>{"pack",
                                             "dbg",
                                             "ime",
                                             "grp",
                                             "grpImage",
                                             "grpText",
                                             "wndMgr",
                                             "app",
                                             "systemSetting",
                                             "mobile",
                                             "chr",
                                             "chrmgr",
                                             "player",
                                             "item",
                                             "nonplayer",
                                             "exchange",
                                             "haskshop",
                                             "chat",
                                             "textTail",
                                             "net",
                                             "miniMap",
                                             "profiler",
                                             "event",
                                             "effect",
                                             "fly",
                                             "snd",
                                             "eventMgr",
                                             "shop",
                                             "skill",
                                             "quest",
                                             "background",
                                             "wiki",
                                             "messenger",
                                             "acce",
                                             "cube_renewal",
                                             "safebox",
                                             "guild",
                                             "ServerStateChecker",
                                             "championsleague",
                                             "renderTarget",
                                             "loading",
                                             "switchbot"}));
}

}  // namespace
