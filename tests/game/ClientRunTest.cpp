// The built client, headless, on data directories the build makes: the start-up script runs the
// loop for a fixed number of frames and the client saves the settings and the interface status on
// its way out; the start-up failures (a missing listed archive, a damaged library file, the update
// marker) end the run with their messages; the demo's own data shows its meadow behind its window
// (the demo's sessions with its servers are in tests/demo). Each run is one process start on a copy
// of its data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "Picture.h"
#include "PyLibFilesTable.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::ChildResult;
using nerim::test::Picture;
using nerim::test::Rgb;
using nerim::test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

struct ClientRun {
  ChildResult result;
  std::vector<std::string> log;  // the game log's texts
  std::string logText;
};

// A copy of the generated data directory, with extra files written into it before the run.
void CopyData(const std::string& source, const TempDir& data) {
  fs::copy(source, data.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

ClientRun RunClient(const TempDir& data, const std::vector<std::string>& extra = {},
                    const char* demoFrames = nullptr,
                    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  TempDir keychain;
  std::vector<std::string> args = {NERIM_TEST_CLIENT, "--headless", "--size",     "1280x720",
                                   "--data",          data.path(),  "--keychain", keychain.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  ClientRun run;
  run.result = nerim::test::RunInChild(
      [&] {
        if (demoFrames) setenv("NERIM_DEMO_FRAMES", demoFrames, 1);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        return nerim::test::ExecProgram(args);
      },
      90000);
  for (const nerim::test::GameLogLine& line : nerim::test::ParseGameLog(data.read("nerim-ios.log"))) {
    run.log.push_back(line.text);
    run.logText += line.text + "\n";
  }
  return run;
}

// The position of the first log line that holds text, or -1.
int LineOf(const ClientRun& run, const std::string& text) {
  for (size_t i = 0; i < run.log.size(); ++i)
    if (run.log[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int CountLines(const ClientRun& run, const std::string& text) {
  int count = 0;
  for (const std::string& line : run.log) count += line.find(text) != std::string::npos;
  return count;
}

int32_t Int32At(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return static_cast<int32_t>(value);
}

uint32_t BigEndianAt(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

TEST(ClientRunTest, RunsTheStartUpScriptThroughTheLoopAndSavesOnTheWayOut) {
  TempDir data;
  CopyData(NERIM_TEST_CLIENT_DATA, data);
  data.write("ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\nUNKNOWN_KEY 5\n");
  const ClientRun run = RunClient(data, {"--picture", "5", data.file("picture.png")});

  ASSERT_TRUE(run.result.exited) << "signal " << run.result.signal
                                 << (run.result.timedOut ? " (timed out)" : "") << "\n"
                                 << run.logText;
  EXPECT_EQ(run.result.exitCode, 0) << run.logText;

  // An archive the list does not name is reported once and left out; a damaged library file in a
  // subdirectory of "lib" is reported and the start goes on.
  EXPECT_EQ(CountLines(run, "Pack initialization: ignored unlisted pack"), 1) << run.logText;
  EXPECT_GE(LineOf(run, "Pack initialization: ignored unlisted pack pack/extra.ipk"), 0);
  EXPECT_EQ(CountLines(run, "Pack initialization: failed"), 0);
  EXPECT_GE(LineOf(run, "for ./lib/encodings/cp1254.pyc"), 0) << run.logText;
  EXPECT_GE(LineOf(run, "Wrong Cursor Name [99]"), 0) << "a refused cursor reaches the log";
  EXPECT_GE(LineOf(run, "Picture of frame 5 saved"), 0);

  // What the script saw. The module flips the centre's y, and the application stores it flipped.
  const std::string results = data.read("results.txt");
  for (const char* expected :
       {"frames=30\n", "drawn=yes\n", "int_constants=339\n", "constants=1 221 1 0 -1\n", "command_line=''\n",
        "debug=0\n", "interface_config=0\n", "size=640x360\n", "cursor=3\n", "camera_loaded=1\n",
        "camera_missing=0\n"})
    EXPECT_THAT(results, HasSubstr(expected));
  EXPECT_THAT(data.read("camera.txt"),
              ::testing::MatchesRegex("CenterPos 10.000000 20.000000 [-0-9.]+\n"
                                      "CameraSetting [-0-9.]+ [-0-9.]+ [-0-9.]+\n"
                                      "CmrPos 0.000000 0.000000 0.000000\n"
                                      "Line \"x;10\\|y;20\\|z;[-0-9]+\\|distance;[-0-9]+\\|pitch;[-0-9]+\\|"
                                      "rot;[-0-9]+\\|up;0\\|view;0\\|cross;0\"\n"));

  // The way out: the script returns, the interface is asked for its status while the scripts still
  // run, then the managers and resources go, then the game thread ends.
  const int loopEnded = LineOf(run, "test: loop ended after 30 frames");
  const int statusSaved = LineOf(run, "test: interface status saved");
  const int resources = LineOf(run, "CResourceManager::__DestroyDeletingResourceMap");
  const int exited = LineOf(run, "NERIM_CLIENT_EXIT code=0");
  EXPECT_GE(loopEnded, 0);
  EXPECT_GT(statusSaved, loopEnded);
  EXPECT_GT(resources, statusSaved);
  EXPECT_GT(exited, resources);

  const std::string status = data.read("interface.cfg");
  ASSERT_EQ(status.size(), 200u);
  const int32_t chat[5] = {1, -2, 300, 400, 5};
  const int32_t first[5] = {7, 8, 9, 10, 11};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Int32At(status, 9 * 20 + 4 * i), chat[i]);
    EXPECT_EQ(Int32At(status, 4 * i), first[i]);
  }

  // The settings file rewritten whole, in its own layout (the unknown key is gone).
  const std::string settings = data.read("ravok2.cfg");
  EXPECT_EQ(settings.rfind("WIDTH\t\t\t\t\t\t640\nHEIGHT\t\t\t\t\t\t360\nBPP\t\t\t\t\t\t32\n", 0), 0u)
      << settings;
  EXPECT_THAT(settings, HasSubstr("\nWINDOWED\t\t\t\t1\n"));
  EXPECT_THAT(settings, Not(HasSubstr("UNKNOWN_KEY")));
  EXPECT_EQ(settings.substr(settings.size() - 2), "\n\n");

  // The picture is the back buffer: a PNG of the settings' size.
  const std::string png = data.read("picture.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(BigEndianAt(png, 16), 640u);
  EXPECT_EQ(BigEndianAt(png, 20), 360u);
}

struct FailureCase {
  const char* name;
  const char* source;
  std::vector<std::string> expected;   // log texts that must be there
  std::vector<std::string> forbidden;  // and must not
};

TEST(ClientRunTest, StartUpFailuresEndTheRunWithTheirMessages) {
  const SPyLibFileEntry* copy = PyLibFilesTable_Find("./lib/copy.pyc");
  ASSERT_NE(copy, nullptr) << "the library table lists copy.pyc";
  const std::string grownSize = std::to_string(copy->size + 1);

  const FailureCase kCases[] = {
      {"a listed archive missing",
       NERIM_TEST_CLIENT_MISSING,
       {"Pack initialization: failed to load pack/sound.ipk",
        "Falha ao carregar os packs. Confira o syserr.txt e atualize o cliente."},
       {"Pack initialization: failed to load pack/root.ipk", "wrong size", "wrong crc32"}},
      {"a library file one byte longer",
       NERIM_TEST_CLIENT_WRONG_SIZE,
       {"Note: PackFirst mode enabled. [pack]", "wrong size " + grownSize + " for ./lib/copy.pyc"},
       {"Pack initialization", "wrong crc32"}},
      {"a library file with one byte changed",
       NERIM_TEST_CLIENT_WRONG_CRC,
       {"wrong crc32 ", "for ./lib/copy.pyc"},
       {"Pack initialization", "wrong size"}},
      {"the update marker",
       NERIM_TEST_CLIENT_UPDATE,
       {},
       {"Note: PackFirst", "Pack initialization", "wrong"}},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    CopyData(c.source, data);
    const ClientRun run = RunClient(data);
    ASSERT_TRUE(run.result.exited) << "signal " << run.result.signal << "\n" << run.logText;
    EXPECT_EQ(run.result.exitCode, 0) << "the entry point answers 0 on every path";
    EXPECT_GE(LineOf(run, "NERIM_CLIENT_EXIT code=0"), 0) << run.logText;
    for (const std::string& text : c.expected) EXPECT_GE(LineOf(run, text), 0) << text << "\n" << run.logText;
    for (const std::string& text : c.forbidden)
      EXPECT_EQ(LineOf(run, text), -1) << text << "\n" << run.logText;
    // Nothing of the game was built: no script ran, no settings were written (the start's fit of a
    // first launch writes only the screen's size).
    EXPECT_FALSE(data.exists("results.txt"));
    if (data.exists("ravok2.cfg")) {
      const std::string settings = data.read("ravok2.cfg");
      EXPECT_TRUE(std::regex_match(settings, std::regex("WIDTH\t{6}\\d+\r\nHEIGHT\t{6}\\d+\r\n")))
          << settings;
    }
  }
}

TEST(ClientRunTest, TheDemoShowsItsMeadowBehindItsWindow) {
  TempDir data;
  CopyData(NERIM_TEST_CLIENT_DEMO, data);
  data.write("ravok2.cfg", "WIDTH 640\nHEIGHT 360\nWINDOWED 1\n");
  const ClientRun run = RunClient(data, {"--picture", "3", data.file("meadow.png")}, "120");
  ASSERT_TRUE(run.result.exited) << run.logText;
  EXPECT_EQ(run.result.exitCode, 0) << run.logText;
  EXPECT_GE(LineOf(run, "Nerim demo: the world is demo_meadow"), 0) << run.logText;
  ASSERT_GE(LineOf(run, "Picture of frame 3 saved"), 0) << run.logText;

  Picture picture;
  ASSERT_TRUE(picture.Read(data.file("meadow.png")));
  ASSERT_EQ(picture.width(), 640);
  ASSERT_EQ(picture.height(), 360);
  // The board covers the middle; the meadow shows in the strips beside it, the lake on the left.
  const auto sky = [](const Rgb& c) { return c.b > 200 && c.b > c.r + 30; };
  const auto grass = [](const Rgb& c) { return c.g > c.r + 40 && c.g > c.b + 40; };
  const auto water = [](const Rgb& c) { return c.b < 190 && c.b > c.r + 50 && c.b > c.g + 20; };
  EXPECT_GT(picture.Count(0, 100, 0, 4, sky), 300) << "sky along the top";
  EXPECT_GT(picture.Count(540, 640, 0, 4, sky), 300);
  EXPECT_GT(picture.Count(0, 100, 300, 360, grass), 5000) << "grass below";
  EXPECT_GT(picture.Count(540, 640, 300, 360, grass), 5000);
  EXPECT_GT(picture.Count(0, 110, 50, 110, water), 100) << "the lake on the left";
  EXPECT_EQ(picture.Count(540, 640, 50, 110, water), 0) << "no lake on the right";
}

}  // namespace
