// The resolution fit: WIDTH/HEIGHT of "ravok2.cfg" follow the screen's aspect and the wished
// UI height; the file is replaced whole or not at all, and made on a first launch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "NerimMainIOS.h"
#include "TempDir.h"

namespace {

using nerim::test::LogCapture;
using nerim::test::SystemLogLine;
using nerim::test::TempDir;

// Rewritten lines put six tabs between key and value, while kSettings below uses one, so a line
// the fit has rewritten can be told from one it left alone.
const std::string kTabs = "\t\t\t\t\t\t";
const std::string kSettings = "WIDTH\t1280\r\nHEIGHT\t720\r\n";

// The two lines as the fit writes them, ending in CRLF. WIDTH comes first only because kSettings
// has it first: a rewrite keeps the order of the file, so cases with another order spell out their
// text.
std::string Fitted(int width, int height) {
  return "WIDTH" + kTabs + std::to_string(width) + "\r\nHEIGHT" + kTabs + std::to_string(height) + "\r\n";
}

// Arguments go in pairs: screen, new resolution, old resolution. An old value is 0 when the file
// has no line for it, as in the cases that expect "was 0x0" or "was 0x720".
std::string Aspect(int sw, int sh, int w, int h, int ow, int oh) {
  return "NERIM_CLIENT_ASPECT screen=" + std::to_string(sw) + "x" + std::to_string(sh) +
         " resolution=" + std::to_string(w) + "x" + std::to_string(h) + " (was " + std::to_string(ow) + "x" +
         std::to_string(oh) + ")";
}

// The prefix also matches NERIM_CLIENT_ASPECT_FALHOU, so an unexpected failure line counts here
// too. A test that finds this list empty has therefore ruled out both the success and the failure
// line.
std::vector<SystemLogLine> AspectLines(const LogCapture& capture) {
  std::vector<SystemLogLine> out;
  for (const SystemLogLine& line : capture.LinesWithTag("NerimClient"))
    if (line.text.rfind("NERIM_CLIENT_ASPECT", 0) == 0) out.push_back(line);
  return out;
}

struct Case {
  const char* name;
  int screenWidth, screenHeight;
  // A missing file and an empty one are different inputs. Without a file the old size is 1024x768;
  // with an empty file it is 0x0, and the rewritten file is still empty because there is no line
  // to replace.
  std::optional<std::string> settings;   // nullopt: no "ravok2.cfg" before the fit
  std::optional<std::string> uiHeight;   // nullopt: no "nerim-ui-height"
  std::optional<std::string> rewritten;  // nullopt: the file stays as it was (or missing)
  std::string logged;                    // the aspect line, empty when none
};

// The expected width is height * screen width / screen height, cut to a whole number and then
// raised to the next even one. For screen 2556x1179 and height 750 that is 1917000 / 1179 =
// 1625.9, cut to 1625, raised to 1626; for height 720 it is 1560.9, cut to 1560, which stays. A
// wish counts from 480 up to the screen height, both included; otherwise the height of the file is
// kept. When the result equals the old size, nothing is written or logged.
const Case kCases[] = {
    {"screen 2532x1170, no wish keeps the height", 2532, 1170, kSettings, std::nullopt, Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"wish 600", 2532, 1170, kSettings, "600", Fitted(1298, 600), Aspect(2532, 1170, 1298, 600, 1280, 720)},
    {"odd quotient rounds up", 2532, 1170, kSettings, "721", Fitted(1560, 721),
     Aspect(2532, 1170, 1560, 721, 1280, 720)},
    {"screen 2556x1179, wish 720", 2556, 1179, kSettings, "720", Fitted(1560, 720),
     Aspect(2556, 1179, 1560, 720, 1280, 720)},
    {"screen 2556x1179, wish 750", 2556, 1179, kSettings, "750\n", Fitted(1626, 750),
     Aspect(2556, 1179, 1626, 750, 1280, 720)},
    {"wish 479 is ignored", 2532, 1170, kSettings, "479", Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"wish 480 is taken", 2532, 1170, kSettings, "480", Fitted(1038, 480),
     Aspect(2532, 1170, 1038, 480, 1280, 720)},
    {"wish of the screen height is taken", 2532, 1170, kSettings, "1170", Fitted(2532, 1170),
     Aspect(2532, 1170, 2532, 1170, 1280, 720)},
    {"wish above the screen height is ignored", 2532, 1170, kSettings, "1171", Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"junk wish is ignored", 2532, 1170, kSettings, "abc", Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"negative wish is ignored", 2532, 1170, kSettings, "-800", Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"huge wish is ignored", 2532, 1170, kSettings, "99999999999999999999", Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"wish after white space, text after the digits", 2532, 1170, kSettings, " \n\t800px", Fitted(1732, 800),
     Aspect(2532, 1170, 1732, 800, 1280, 720)},
    {"already fitted: not rewritten", 2532, 1170, "WIDTH 1558\nHEIGHT\t 720\n", std::nullopt, std::nullopt,
     ""},
    {"already fitted to the wish", 2532, 1170, "HEIGHT 600\r\nWIDTH 1298\r\n", "600", std::nullopt, ""},
    // A first launch: the size the game takes without the file (1024x768) is fitted and written.
    {"no settings file, no wish", 1280, 720, std::nullopt, std::nullopt, Fitted(1366, 768),
     Aspect(1280, 720, 1366, 768, 1024, 768)},
    {"no settings file, a wish", 2532, 1170, std::nullopt, "720", Fitted(1558, 720),
     Aspect(2532, 1170, 1558, 720, 1024, 768)},
    {"no settings file, a screen of the default's aspect", 1600, 1200, std::nullopt, std::nullopt,
     std::nullopt, ""},
    {"no height anywhere", 2532, 1170, "WIDTH\t1280\r\n", std::nullopt, std::nullopt, ""},
    {"height without digits and no wish", 2532, 1170, "HEIGHT\tbig\r\nWIDTH 5\r\n", "300", std::nullopt, ""},
    {"no WIDTH/HEIGHT lines: same lines, CRLF", 2532, 1170, "FULLSCREEN\t0\nSOUND 1", "720",
     "FULLSCREEN\t0\r\nSOUND 1\r\n", Aspect(2532, 1170, 1558, 720, 0, 0)},
    {"empty settings file with a wish", 2532, 1170, "", "720", "", Aspect(2532, 1170, 1558, 720, 0, 0)},
    {"other lines kept in order, LF and a last line without newline", 2532, 1170,
     "A\t1\nWIDTH 1280\nB\nHEIGHT 720\nC", std::nullopt,
     "A\t1\r\nWIDTH" + kTabs + "1558\r\nB\r\nHEIGHT" + kTabs + "720\r\nC\r\n",
     Aspect(2532, 1170, 1558, 720, 1280, 720)},
    {"one carriage return removed per line", 2532, 1170, "X\r\r\nWIDTH 1\r\r\nHEIGHT 720\r\n", std::nullopt,
     "X\r\r\nWIDTH" + kTabs + "1558\r\nHEIGHT" + kTabs + "720\r\n", Aspect(2532, 1170, 1558, 720, 1, 720)},
    {"a later line of a kind wins and all such lines are rewritten", 2532, 1170,
     "HEIGHT 600\r\nWIDTH 1298\r\nHEIGHT 720\r\n", std::nullopt,
     "HEIGHT" + kTabs + "720\r\nWIDTH" + kTabs + "1558\r\nHEIGHT" + kTabs + "720\r\n",
     Aspect(2532, 1170, 1558, 720, 1298, 720)},
    {"keys are case-sensitive and from the first column", 2532, 1170,
     "height 600\r\n HEIGHT 600\r\nHEIGHT 720\r\nwidth 9\r\n", std::nullopt,
     "height 600\r\n HEIGHT 600\r\nHEIGHT" + kTabs + "720\r\nwidth 9\r\n",
     Aspect(2532, 1170, 1558, 720, 0, 720)},
    {"value after blanks and tabs, text after the digits ignored", 2532, 1170,
     "WIDTH \t 1558x\r\nHEIGHT 720;\r\n", std::nullopt, std::nullopt, ""},
};

class ResolutionFitTest : public ::testing::Test {
 protected:
  LogCapture capture_;
};

TEST_F(ResolutionFitTest, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // All cases share the fixture's capture, so lines of the previous case must go before the next
    // fit.
    capture_.Clear();
    if (c.settings) dir.write("ravok2.cfg", *c.settings);
    if (c.uiHeight) dir.write("nerim-ui-height", *c.uiHeight);

    NerimIOS_FitResolution(dir.path().c_str(), c.screenWidth, c.screenHeight);

    // With neither a file before nor an expected rewrite, the fit must not create one. The other
    // branch covers a rewritten file as well as one that has to stay byte for byte the same.
    if (!c.settings && !c.rewritten) {
      EXPECT_FALSE(dir.exists("ravok2.cfg"));
    } else {
      EXPECT_EQ(dir.read("ravok2.cfg"), c.rewritten ? *c.rewritten : *c.settings);
    }
    // The temporary file must be gone on both paths, after a rewrite and after a fit that had
    // nothing to do.
    EXPECT_FALSE(dir.exists("ravok2.cfg.tmp"));
    std::vector<SystemLogLine> logged = AspectLines(capture_);
    if (c.logged.empty()) {
      // gtest evaluates the streamed message only when the check fails, so logged[0] is not
      // touched while the list is empty.
      EXPECT_TRUE(logged.empty()) << logged[0].text;
    } else {
      // ASSERT, because the next lines index the list. It leaves the whole test body, so the cases
      // after a failing one do not run.
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0].text, c.logged);
      EXPECT_FALSE(logged[0].error);
    }
  }
}

TEST_F(ResolutionFitTest, RewriteKeepsTheFilesPermissions) {
  TempDir dir;
  dir.write("ravok2.cfg", kSettings);
  // chmod sets the bits exactly, whereas a mode given at creation would be cut by the umask. 0640
  // differs from the 0644 a new file commonly gets, so a replacement that forgot to copy the mode
  // would show.
  ASSERT_EQ(chmod(dir.file("ravok2.cfg").c_str(), 0640), 0);
  NerimIOS_FitResolution(dir.path().c_str(), 2532, 1170);
  EXPECT_EQ(dir.read("ravok2.cfg"), Fitted(1558, 720));
  struct stat info {};
  ASSERT_EQ(stat(dir.file("ravok2.cfg").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ResolutionFitTest, NoScreenSizeChangesNothing) {
  TempDir dir;
  dir.write("ravok2.cfg", kSettings);
  // One dimension that is not positive is enough to stop the fit: first the width, then the
  // height, then both.
  NerimIOS_FitResolution(dir.path().c_str(), 0, 1170);
  NerimIOS_FitResolution(dir.path().c_str(), 2532, 0);
  NerimIOS_FitResolution(dir.path().c_str(), -1, -1);
  EXPECT_EQ(dir.read("ravok2.cfg"), kSettings);
  // Lines of every tag are checked, so a missing screen size is not reported as a failure either.
  EXPECT_TRUE(capture_.Lines().empty());
}

// The failure line: level 6 with the errno, and no aspect line.
void ExpectFailureLogged(const LogCapture& capture, int err) {
  std::vector<SystemLogLine> lines = capture.LinesWithTag("NerimClient");
  // Exactly one line also means no aspect line beside the failure. In this helper ASSERT returns
  // only to the calling test, which then goes on.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].error);
  EXPECT_EQ(lines[0].text.rfind("NERIM_CLIENT_ASPECT_FALHOU ", 0), 0u) << lines[0].text;
  EXPECT_NE(lines[0].text.find("ravok2.cfg"), std::string::npos) << lines[0].text;
  // The space after the number keeps errno=2 from matching errno=21.
  EXPECT_NE(lines[0].text.find("errno=" + std::to_string(err) + " "), std::string::npos) << lines[0].text;
}

TEST_F(ResolutionFitTest, UnwritableTemporaryFileLeavesTheSettingsAndIsLogged) {
  TempDir dir;
  dir.write("ravok2.cfg", kSettings);
  // Root may write anywhere, but no one can open a directory for writing.
  ASSERT_EQ(mkdir(dir.file("ravok2.cfg.tmp").c_str(), 0755), 0);

  NerimIOS_FitResolution(dir.path().c_str(), 2532, 1170);

  EXPECT_EQ(dir.read("ravok2.cfg"), kSettings);
  ExpectFailureLogged(capture_, EISDIR);
}

TEST_F(ResolutionFitTest, WriteThatFailsHalfwayLeavesTheSettingsWhole) {
  TempDir dir;
  std::string settings = kSettings;
  // Padding that takes the file to 534 bytes, well over the 100-byte limit set below, so the
  // rewritten text cannot fit under the limit.
  for (int i = 0; i < 40; ++i) settings += "OPTION_" + std::to_string(i) + "\t1\r\n";
  dir.write("ravok2.cfg", settings);

  // A file-size limit makes the write fail after its first bytes (as a full disk would).
  nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets write
    // fail with EFBIG, which is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered; the hard one keeps the value getrlimit returned. Limit and
    // signal setting stay in the child and do not reach the other tests.
    limit.rlim_cur = 100;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    NerimIOS_FitResolution(dir.path().c_str(), 2532, 1170);
    std::vector<SystemLogLine> lines = capture_.LinesWithTag("NerimClient");
    // The child judges its own log lines and hands the verdict back as its exit code; each code is
    // explained in the message of the parent's check.
    if (lines.size() != 1 || !lines[0].error) return 11;
    if (lines[0].text.find("NERIM_CLIENT_ASPECT_FALHOU ") != 0) return 12;
    if (lines[0].text.find("errno=" + std::to_string(EFBIG) + " ") == std::string::npos) return 13;
    return 0;
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0) << "10: no limit, 11: not one error line, 12: not the failure line, 13: not EFBIG";
  EXPECT_EQ(dir.read("ravok2.cfg"), settings);
  EXPECT_FALSE(dir.exists("ravok2.cfg.tmp"));
}

TEST_F(ResolutionFitTest, ADanglingLinkIsNotAMissingFile) {
  TempDir dir;
  // Opening a link to nothing fails with ENOENT, just as for a missing file, but the name is
  // taken. Treating it as a first launch would replace the link or create its target.
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("ravok2.cfg").c_str()), 0);
  NerimIOS_FitResolution(dir.path().c_str(), 1280, 720);
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and fail because the target does not
  // exist.
  ASSERT_EQ(lstat(dir.file("ravok2.cfg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
  EXPECT_FALSE(dir.exists("nowhere"));
  EXPECT_FALSE(dir.exists("ravok2.cfg.tmp"));
  EXPECT_TRUE(AspectLines(capture_).empty());
}

TEST_F(ResolutionFitTest, SettingsThatAreADirectoryStayUntouched) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("ravok2.cfg").c_str(), 0755), 0);
  dir.write("ravok2.cfg/keep", "x");
  // The wish supplies a height although no HEIGHT line can be read, so the fit does not stop early
  // for want of one.
  dir.write("nerim-ui-height", "720");

  NerimIOS_FitResolution(dir.path().c_str(), 2532, 1170);

  // The file inside shows that the directory was neither removed nor replaced.
  EXPECT_EQ(dir.read("ravok2.cfg/keep"), "x");
  EXPECT_FALSE(dir.exists("ravok2.cfg.tmp"));
  ExpectFailureLogged(capture_, EISDIR);
}

}  // namespace
