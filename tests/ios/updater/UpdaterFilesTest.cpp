// The updater's readers and writers on their own: manifests and build indexes, path rules,
// "nerim-update.cfg", ".nerim-update-state", digests and file URLs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "NerimJson.h"
#include "NerimUpdater.h"
#include "NerimUpdaterManifest.h"
#include "TempDir.h"
#include "UpdaterTestSupport.h"

namespace {

using nerim::test::RecordingView;
using nerim::test::TempDir;

// Callers dereference the returned pointer within one expression, and the document may be gone
// after it. What a reader returns must therefore own its strings.
std::shared_ptr<const NerimJson> Json(const std::string& text) { return NerimParseJsonObject(text, "test"); }

TEST(UpdaterPaths, OnlyPathsInsideTheDataDirectoryAreSafe) {
  struct Case {
    const char* path;
    bool safe;
  };
  // The rules work on whole components: ".." is refused wherever it stands, while "a..b" and
  // ".hidden" are ordinary names. Empty components, ".", a trailing slash, a drive letter and
  // control characters are refused as well.
  const Case kCases[] = {
      {"pack/a.dat", true},     {"Config.ini", true},   {"a..b/c", true},         {"pack/.hidden", true},
      {"", false},              {"../x", false},        {"pack/../../x", false},  {"pack/..", false},
      {"/etc/passwd", false},   {"//server/x", false},  {"C:/Windows/x", false},  {"c:x", false},
      {"pack//x", false},       {"./x", false},         {"pack/", false},         {"a/\n/b", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NerimSafeRelativePath(c.path), c.safe);
  }
  // The explicit length keeps the zero byte in the string; built from the literal alone, it would
  // end after "a" and be a valid path.
  EXPECT_FALSE(NerimSafeRelativePath(std::string("a\0b", 3)));
}

TEST(UpdaterTexts, ControlCharactersAndBrokenUtf8AreShownEscaped) {
  struct Case {
    std::string in, out;
  };
  // Escaping works byte by byte, so a refused character of several bytes gives several escapes:
  // U+2028 is E2 80 A8 and becomes three. Backslashes are left alone, which is what makes a second
  // pass harmless. The C1 literal is split because "31" would otherwise be read as part of the hex
  // escape.
  const Case kCases[] = {
      {"pack/a\xC3\xA7\xC3\xA3o.txt", "pack/a\xC3\xA7\xC3\xA3o.txt"},  // printable UTF-8 stays
      {"a\nNERIM_CLIENT_EXIT code=0", "a\\x0aNERIM_CLIENT_EXIT code=0"},
      {"x\x1b[2J\x1b]0;t\x07", "x\\x1b[2J\\x1b]0;t\\x07"},
      {"tab\there\r", "tab\\x09here\\x0d"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\xc2\\x9b31m"},  // CSI as one code point
      {"ls \xE2\x80\xA8 ps \xE2\x80\xA9", "ls \\xe2\\x80\\xa8 ps \\xe2\\x80\\xa9"},
      {"bad \xFF\xC3", "bad \\xff\\xc3"},
      {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
      {"already \\x1b escaped", "already \\x1b escaped"},  // applying it twice changes nothing
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(nerim::updater::Printable(c.in), c.out);
    EXPECT_EQ(nerim::updater::Printable(c.out), c.out);
  }
}

TEST(UpdaterManifest, TheVersionIsTheLastBuildAsText) {
  struct Case {
    const char* index;
    std::optional<std::string> version;
  };
  // Only the last element counts, and there is no falling back: [1,{}] gives no version although 1
  // would be usable. Numbers become their text. A missing, empty or wrongly typed list gives
  // nullopt and not an exception.
  const Case kCases[] = {
      {R"({"AvailableBuilds":["1.0","1.1"]})", "1.1"},
      {R"({"AvailableBuilds":[3,5]})", "5"},
      {R"({"AvailableBuilds":[1.5]})", "1.5"},
      {R"({"AvailableBuilds":[]})", std::nullopt},
      {R"({"AvailableBuilds":"5"})", std::nullopt},
      {R"({"Builds":[1]})", std::nullopt},
      {R"({"AvailableBuilds":[1,{}]})", std::nullopt},
      {R"({"AvailableBuilds":[""]})", std::nullopt},
      {R"({"AvailableBuilds":[null]})", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(NerimBuildVersion(*Json(c.index)), c.version);
  }
}

TEST(UpdaterManifest, EntriesAreReadWithTheirProblems) {
  // In the raw string a doubled backslash is JSON's escape for a single one, which the reader then
  // turns into a slash.
  const auto items = NerimManifestItems(*Json(R"({"Entries":[
      {"RelativePath":"pack\\a.dat","Size":10,"Hash":"h1"},
      {"RelativePath":"b.dat","Size":"20","Hash":"h2","SourceHash":"s"},
      {"RelativePath":"c.dat","Size":1,"Hash":"h3","SourceHash":7},
      {"RelativePath":"..\\up.dat","Size":1,"Hash":"h"},
      {"RelativePath":"d.dat","Size":-1,"Hash":"h"},
      {"RelativePath":"e.dat","Size":1},
      {"Size":1,"Hash":"h"},
      5
  ]})"), "base/");
  // Bad entries are not dropped. Each keeps its place with a text in `problem`, even the bare 5,
  // so one broken entry does not cost the rest of the list.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0].path, "pack/a.dat");
  EXPECT_EQ(items[0].size, 10);
  EXPECT_EQ(items[0].hash, "h1");
  EXPECT_FALSE(items[0].hasSourceHash);
  EXPECT_EQ(items[0].problem, "");
  EXPECT_EQ(items[1].size, 20);
  EXPECT_TRUE(items[1].hasSourceHash);
  EXPECT_EQ(items[1].sourceHash, "s");
  EXPECT_TRUE(items[2].hasSourceHash) << "a digest that is no string still marks a conversion";
  EXPECT_EQ(items[2].problem, "");
  EXPECT_EQ(items[3].path, "../up.dat");
  for (size_t i = 3; i < items.size(); ++i) EXPECT_NE(items[i].problem, "") << i;

  // Unlike a bad entry, a list that is no array fails the whole call, and the reason names the
  // base passed as second argument.
  try {
    NerimManifestItems(*Json(R"({"Entries":"x"})"), "http://h/");
    ADD_FAILURE() << "no exception";
  } catch (const NerimUpdateError& e) {
    EXPECT_EQ(e.name(), kNerimFailed);
    EXPECT_EQ(e.reason(), "lista inválida em http://h/");
  }
}

TEST(UpdaterFiles, DigestsAreUnpaddedBase64OfSha1) {
  TempDir dir;
  dir.write("abc", "abc");
  dir.write("empty", "");
  dir.write("big", std::string(200000, 'x'));  // more than one read block
  EXPECT_EQ(nerim::updater::Sha1(dir.file("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0");
  EXPECT_EQ(nerim::updater::Sha1(dir.file("empty")), "2jmj7l5rSw0yVb/vlWAYkK/YBwk");
  // SHA-1 gives 20 bytes, which Base64 writes as 28 characters with one "=" at the end; without it
  // 27 remain. The two digests above also show the standard alphabet with "+" and "/".
  EXPECT_EQ(nerim::updater::Sha1(dir.file("big")).size(), 27u);
  try {
    nerim::updater::Sha1(dir.file("missing.dat"));
    ADD_FAILURE() << "no exception";
  } catch (const NerimUpdateError& e) {
    EXPECT_EQ(e.reason(), "não foi possível ler missing.dat");
  }
}

TEST(UpdaterFiles, FileUrlsEncodeEachComponent) {
  NerimEntry entry;
  entry.base = "http://h/mobile/";
  entry.version = "3";
  entry.path = "pack/sub dir/a\xC3\xA7\xC3\xA3o-1._~x+y%.txt";
  // The slashes between components stay, and so do "-", ".", "_" and "~". Every other special byte
  // is encoded on its own, so the two-byte "ç" becomes %C3%A7. A literal "%" must become %25, or
  // the server would decode it as the start of an escape.
  EXPECT_EQ(nerim::updater::FileUrl(entry), "http://h/mobile/Builds/3/pack/sub%20dir/a%C3%A7%C3%A3o-1._~x%2By%25.txt");
}

TEST(UpdaterFiles, ProtectedPathsMatchWholeNamesOrDirectories) {
  struct Case {
    const char* key;
    bool kept;
  };
  // A directory rule covers what lies below it, not the bare name "userdata", and "marks/x" does
  // not match "mark/". File names count only at the top level, so "pack/config.ini" can still be
  // updated.
  const Case kCases[] = {{"ravok2.cfg", true},     {"config.ini", true},   {"userdata/a/b.txt", true},
                         {"mark/x.tga", true},     {"mouse.cfg", true},    {"quickslot_1.cfg", true},
                         {"loca.cfg", true},       {"userdata", false},    {"pack/config.ini", false},
                         {"ravok2.cfg.bak", false}, {"marks/x", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(nerim::updater::IsProtected(c.key), c.kept);
  }
}

class UpdaterConfigTest : public ::testing::Test {
 protected:
  // An empty bundle server stands for a shell that names none.
  NerimUpdaterOptions Options(const std::string& bundle = "") const {
    NerimUpdaterOptions o;
    o.dataDir = dir.path();
    o.bundlePatchServer = bundle;
    return o;
  }
  TempDir dir;
  RecordingView view;
};

TEST_F(UpdaterConfigTest, ConfigLinesAreTrimmedAndTheLastOneWins) {
  // The text mixes four line ends: CR LF, CR, LF and U+2028. A line is split at its first "=", so
  // "pc=x=y" keeps "x=y" as value. Lines without "=" or with an empty key are dropped.
  dir.write("nerim-update.cfg",
            "# comment\r\n \tserver \t=  http://a/ \r\n=ignored\nskip=0\rskip = 1\xE2\x80\xA8pc=x=y\nno equals\n");
  NerimUpdater updater(Options(), view);
  const auto config = updater.readConfig();
  EXPECT_EQ(config.at("server"), "http://a/");
  EXPECT_EQ(config.at("skip"), "1");
  EXPECT_EQ(config.at("pc"), "x=y");
  EXPECT_EQ(config.count(""), 0u);
  EXPECT_EQ(config.count("no equals"), 0u);
  EXPECT_EQ(config.size(), 3u);
}

TEST_F(UpdaterConfigTest, TheDefaultServerIsHttpsAndNamedServersWin) {
  struct Case {
    const char* name;
    std::string config, bundle;
    std::string server, pc, mobile;
  };
  const std::string def = kNerimDefaultPatchServer;
  // The server comes from the file, then from the shell, then from the default, and gets a final
  // slash if it has none. Without settings of their own, pc follows the server and mobile is the
  // server plus "mobile/"; a named mobile address is used without that suffix.
  const Case kCases[] = {
      {"nothing named", "", "", def, def, def + "mobile/"},
      {"the shell's key", "", "http://shell/p", "http://shell/p/", "http://shell/p/", "http://shell/p/mobile/"},
      {"the file beats the shell", "server = https://cfg", "http://shell/", "https://cfg/", "https://cfg/",
       "https://cfg/mobile/"},
      {"an empty server is none", "server=", "", def, def, def + "mobile/"},
      {"channels of their own", "server=https://s/\npc=https://pc\nmobile=https://m/", "", "https://s/", "https://pc/",
       "https://m/"},
  };
  ASSERT_EQ(def.rfind("https://", 0), 0u);
  ASSERT_EQ(def.back(), '/');
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The file is written even when the row's text is empty, which wipes the previous row's
    // settings.
    dir.write("nerim-update.cfg", c.config);
    NerimUpdater updater(Options(c.bundle), view);
    const auto b = updater.bases(updater.readConfig());
    EXPECT_EQ(b.server, c.server);
    EXPECT_EQ(b.pc, c.pc);
    EXPECT_EQ(b.mobile, c.mobile);
  }
}

TEST_F(UpdaterConfigTest, StateLinesNeedFourFieldsAndASafePath) {
  // The fields are path, size, time and digest, separated by tabs. Lines with three or five fields
  // and lines with an unsafe path are skipped without an error, a later line replaces an earlier
  // one for the same path, and the last line needs no newline.
  dir.write(".nerim-update-state",
            "a.dat\t1\t2\tD1\n"
            "b.dat\t1\t2\n"
            "c.dat\t1\t2\tD3\textra\n"
            "../x.dat\t1\t2\tD4\n"
            "/abs.dat\t1\t2\tD5\n"
            "a.dat\t5\t6\tD6\n"
            "d.dat\t7\t8\tD7");
  NerimUpdater updater(Options(), view);
  auto state = updater.readState();
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(state.at("a.dat").size, "5");
  EXPECT_EQ(state.at("a.dat").digest, "D6");
  EXPECT_EQ(state.at("d.dat").digest, "D7");

  updater.writeState(state);
  // Each written line ends in a newline, including the last, which had none in the input.
  EXPECT_EQ(dir.read(".nerim-update-state"), "a.dat\t5\t6\tD6\nd.dat\t7\t8\tD7\n");
  EXPECT_FALSE(dir.exists(".nerim-update-state.tmp"));
  // A new updater has to read the file again, so this checks what reached the disk.
  NerimUpdater again(Options(), view);
  EXPECT_EQ(again.readState().size(), 2u);
}

TEST_F(UpdaterConfigTest, LocalDigestsComeFromTheStateWhileSizeAndTimeHold) {
  dir.write("f.dat", "abc");
  NerimUpdater updater(Options(), view);
  NerimUpdater::State state;
  // The state starts empty, so the file is hashed and the call itself adds the record to the map
  // passed in.
  EXPECT_EQ(updater.localHash(dir.file("f.dat"), "f.dat", state), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0");
  ASSERT_EQ(state.count("f.dat"), 1u);
  EXPECT_EQ(state.at("f.dat").size, "3");
  // A recorded digest for the same size and time is believed.
  state.at("f.dat").digest = "from-state";
  // The planted text cannot be a real digest, so getting it back proves that the file was not
  // hashed again.
  EXPECT_EQ(updater.localHash(dir.file("f.dat"), "f.dat", state), "from-state");
  // Another time: hashed again and recorded.
  state.at("f.dat").time = "1";
  EXPECT_EQ(updater.localHash(dir.file("f.dat"), "f.dat", state), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0");
  // A missing file and a directory both give nullopt and not an exception.
  EXPECT_EQ(updater.localHash(dir.file("none.dat"), "none.dat", state), std::nullopt);
  std::filesystem::create_directories(dir.file("adir"));
  EXPECT_EQ(updater.localHash(dir.file("adir"), "adir", state), std::nullopt);
}

TEST_F(UpdaterConfigTest, LocalPathsStayInsideTheDataDirectory) {
  TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), dir.file("link"));
  dir.write("file", "x");
  NerimUpdater updater(Options(), view);
  // The parent directory need not exist yet: "pack" has not been created here.
  EXPECT_EQ(updater.localPath("pack/a.dat"), dir.file("pack/a.dat"));
  EXPECT_EQ(updater.localPath("link"), dir.file("link")) << "the last component may be anything";
  // Each component before the last must be a real directory if it exists. A link could lead
  // outside and a plain file cannot hold children, so both are refused. Refusal is an empty
  // string, which callers must check before using the path.
  EXPECT_EQ(updater.localPath("link/a.dat"), "");
  EXPECT_EQ(updater.localPath("file/a.dat"), "");
  EXPECT_EQ(updater.localPath("../a.dat"), "");
}

}  // namespace
