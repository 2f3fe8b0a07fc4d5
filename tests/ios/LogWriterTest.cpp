// The log writer: the file line format, level letters, system-log types, the dropped import
// lines, the formatting buffers and the log file's rotation. The log file is process-wide and
// opened once, so every test that writes it runs in a child.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdarg>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "NerimMainIOS.h"
#include "TempDir.h"

namespace {

using nerim::test::GameLogLine;
using nerim::test::LogCapture;
using nerim::test::ParseGameLog;
using nerim::test::RunWithGameLog;
using nerim::test::TempDir;

// The attribute makes the compiler check the arguments from the fourth on against the format in
// the third, as it does for printf. It stands on a declaration of its own because GCC does not
// take it after the declarator of a definition.
int LogPrint(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
int LogPrint(int level, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The va_list goes on as it is, so the formatting under test happens in NerimIOS_LogVPrint and
  // its result comes back unchanged.
  int r = NerimIOS_LogVPrint(level, tag, format, args);
  va_end(args);
  return r;
}

// Local time, as the log lines carry it, turned into one number that can be compared: 09:05:07
// gives 32400 + 300 + 7 = 32707. It starts again from 0 at midnight, which callers have to allow
// for.
int SecondOfDayNow() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// A fresh directory and a capture of the system log for each test. The capture sees what this
// process writes; lines written inside RunWithGameLog come from the child and are judged by the
// file's bytes instead.
class LogWriterTest : public ::testing::Test {
 protected:
  TempDir dir_;
  LogCapture capture_;
};

TEST_F(LogWriterTest, FileLineHasLocalTimeLevelTagAndText) {
  const int before = SecondOfDayNow();
  bool ok = false;
  // The two clock readings enclose the whole run of the child, so the line's time must fall
  // between them. The text holds the same colon and blank that end the tag, so it also shows that
  // the split is made at the first pair.
  std::string bytes = RunWithGameLog(
      dir_.path(), [] { NerimIOS_LogWrite(4, "NerimIOS", "ola: mundo"); }, &ok);
  const int after = SecondOfDayNow();
  ASSERT_TRUE(ok);

  ASSERT_EQ(bytes.back(), '\n');
  std::vector<GameLogLine> lines = ParseGameLog(bytes);
  ASSERT_EQ(lines.size(), 1u) << bytes;
  const GameLogLine& line = lines[0];
  ASSERT_TRUE(line.wellFormed) << line.raw;
  EXPECT_EQ(line.level, 'I');
  EXPECT_EQ(line.tag, "NerimIOS");
  EXPECT_EQ(line.text, "ola: mundo");
  const int written = line.hour * 3600 + line.minute * 60 + line.second;
  // With 86399 before and 1 after there is no range to test the line against, so the time goes
  // unchecked in that run.
  if (before <= after) {  // not across midnight
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
  }
}

TEST_F(LogWriterTest, LevelLettersAndSystemLogTypes) {
  struct Case {
    int level;
    char letter;
    bool error;
  };
  // Letter and error type are decided apart: 2 to 7 have letters and the rest get a question mark,
  // while everything from 6 up is an error, so 8 and 9 are errors without a letter.
  const Case kCases[] = {{2, 'V', false},  {3, 'D', false}, {4, 'I', false}, {5, 'W', false},
                         {6, 'E', true},   {7, 'F', true},  {0, '?', false}, {1, '?', false},
                         {-3, '?', false}, {8, '?', true},  {9, '?', true}};
  std::string bytes = RunWithGameLog(dir_.path(), [&] {
    // The level is also the text, so a lost or reordered line shows up as a wrong text at its
    // index below.
    for (const Case& c : kCases) NerimIOS_LogWrite(c.level, "T", std::to_string(c.level).c_str());
  });
  std::vector<GameLogLine> lines = ParseGameLog(bytes);
  // The loop below indexes by case, so a count that differs has to stop the test here.
  ASSERT_EQ(lines.size(), std::size(kCases)) << bytes;

  // The system-log side, observed in this process.
  for (const Case& c : kCases) NerimIOS_LogWrite(c.level, "T", std::to_string(c.level).c_str());
  std::vector<nerim::test::SystemLogLine> system = capture_.Lines();
  ASSERT_EQ(system.size(), std::size(kCases));

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE("level " + std::to_string(c.level));
    EXPECT_EQ(lines[i].level, c.letter);
    EXPECT_EQ(lines[i].text, std::to_string(c.level));
    EXPECT_EQ(system[i].error, c.error);
    EXPECT_EQ(system[i].tag, "T");
    EXPECT_EQ(system[i].text, std::to_string(c.level));
  }
}

TEST_F(LogWriterTest, NullTagAndTextCountAsEmpty) {
  std::string bytes = RunWithGameLog(dir_.path(), [] {
    NerimIOS_LogWrite(4, nullptr, "sem tag");
    NerimIOS_LogWrite(5, "Tag", nullptr);
    NerimIOS_LogWrite(6, nullptr, nullptr);
  });
  std::vector<GameLogLine> lines = ParseGameLog(bytes);
  ASSERT_EQ(lines.size(), 3u) << bytes;
  // The time, as in 09:05:07.042, takes 12 characters and the blank after it one more, so position
  // 13 is the level letter. The separators stay even when tag and text are both empty.
  EXPECT_EQ(lines[0].raw.substr(13), "I/: sem tag");
  EXPECT_EQ(lines[1].raw.substr(13), "W/Tag: ");
  EXPECT_EQ(lines[2].raw.substr(13), "E/: ");

  EXPECT_EQ(NerimIOS_LogWrite(4, nullptr, nullptr), 1);
  ASSERT_EQ(capture_.Lines().size(), 1u);
  EXPECT_EQ(capture_.Lines()[0].tag, "");
  EXPECT_EQ(capture_.Lines()[0].text, "");
}

TEST_F(LogWriterTest, ImportLinesAreDroppedOnlyWhenTheTextStartsWithThem) {
  struct Case {
    const char* text;
    bool kept;
  };
  // The match is on the exact prefix with its final blank, case included, and at the start of the
  // text: the bare prefix is dropped, while the same words further in are kept.
  const Case kCases[] = {
      {"importing from /pack/root/ui.py", false},
      {"importing from ", false},
      {"importing from", true},  // without the blank
      {"Importing from x", true},
      {" importing from x", true},
      {"ok importing from x", true},
  };
  std::string bytes = RunWithGameLog(dir_.path(), [&] {
    for (const Case& c : kCases) NerimIOS_LogWrite(4, "NerimGame", c.text);
  });
  std::vector<std::string> fileTexts;
  for (const GameLogLine& line : ParseGameLog(bytes)) fileTexts.push_back(line.text);
  // A dropped line still returns 1, so a caller cannot tell it from a written one.
  for (const Case& c : kCases) EXPECT_EQ(NerimIOS_LogWrite(4, "NerimGame", c.text), 1);
  std::vector<std::string> systemTexts;
  for (const auto& line : capture_.Lines()) systemTexts.push_back(line.text);

  std::vector<std::string> expected;
  for (const Case& c : kCases)
    if (c.kept) expected.push_back(c.text);
  EXPECT_EQ(fileTexts, expected);
  EXPECT_EQ(systemTexts, expected);
}

TEST_F(LogWriterTest, FormattedTextsAreCutAtTheirBuffer) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(LogPrint(3, "Tag", "%s|%d", longText.c_str(), 5), 1);
  EXPECT_EQ(LogPrint(3, "Tag", nullptr), 1);
  EXPECT_EQ(LogPrint(3, "Tag", "%d-%s", 42, "ok"), 1);
  EXPECT_EQ(__android_log_print_ios(4, "Outra", "%s", longText.c_str()), 1);
  EXPECT_EQ(__android_log_print_ios(6, nullptr, "code=%d", -1), 1);

  std::vector<nerim::test::SystemLogLine> lines = capture_.Lines();
  ASSERT_EQ(lines.size(), 5u);
  // Of the 5002 characters asked for, 2047 remain, what a 2048-byte buffer holds beside its
  // terminator. The tail with the number is lost and the call still returns 1.
  EXPECT_EQ(lines[0].text, std::string(2047, 'x'));
  EXPECT_EQ(lines[1].text, "");
  EXPECT_EQ(lines[2].text, "42-ok");
  EXPECT_EQ(lines[3].tag, "NerimClient");  // the tag argument is ignored
  EXPECT_EQ(lines[3].text, std::string(2047, 'x'));
  EXPECT_EQ(lines[4].tag, "NerimClient");
  EXPECT_TRUE(lines[4].error);
  EXPECT_EQ(lines[4].text, "code=-1");
}

TEST_F(LogWriterTest, OpeningKeepsOnePreviousGenerationAndOnlyTheFirstOpenCounts) {
  // Opening moves run 2 to the .anterior name, over run 1, and starts an empty file for run 3.
  dir_.write("nerim-ios.log", "run 2\n");
  dir_.write("nerim-ios.log.anterior", "run 1\n");
  TempDir other;
  std::string bytes = RunWithGameLog(dir_.path(), [&] {
    NerimIOS_LogWrite(4, "T", "run 3");
    NerimIOS_OpenLogFile(other.file("nerim-ios.log").c_str());
    // Opening the same path again must do nothing either: a second rotation would push run 3 into
    // .anterior and lose run 2.
    NerimIOS_OpenLogFile(dir_.file("nerim-ios.log").c_str());
    NerimIOS_LogWrite(4, "T", "still run 3");
  });
  std::vector<GameLogLine> lines = ParseGameLog(bytes);
  ASSERT_EQ(lines.size(), 2u) << bytes;
  EXPECT_EQ(lines[0].text, "run 3");
  EXPECT_EQ(lines[1].text, "still run 3");
  EXPECT_EQ(dir_.read("nerim-ios.log.anterior"), "run 2\n");
  EXPECT_FALSE(other.exists("nerim-ios.log"));
  EXPECT_FALSE(dir_.exists("nerim-ios.log.anterior.anterior"));
}

TEST_F(LogWriterTest, FailedOpenLeavesOnlyTheSystemLogAndALaterOpenWorks) {
  // The directory does not exist and opening does not create it, so the open fails and the child
  // starts without a log file.
  std::string bytes = RunWithGameLog(dir_.path() + "/missing", [&] {
    NerimIOS_LogWrite(4, "T", "only system log");
    // Read before the second open and written out after it: the late log is how the child hands
    // the value to this process. It must be -1, and the failed attempt must not count as the one
    // open allowed.
    const int descriptor = NerimIOS_LogFileDescriptor();
    NerimIOS_OpenLogFile(dir_.file("late.log").c_str());
    NerimIOS_LogWrite(4, "T", ("fd before=" + std::to_string(descriptor)).c_str());
  });
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(dir_.exists("missing"));
  std::vector<GameLogLine> lines = ParseGameLog(dir_.read("late.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "fd before=-1");
}

TEST_F(LogWriterTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 6;
  constexpr int kLinesPerThread = 150;
  std::string bytes = RunWithGameLog(dir_.path(), [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const std::string tag = "T" + std::to_string(t);
        for (int i = 0; i < kLinesPerThread; ++i) {
          // Odd lines go through the plain write and even ones through the formatted one, so both
          // paths compete for the file at once.
          if (i % 2) {
            NerimIOS_LogWrite(4, tag.c_str(),
                              (tag + " linha " + std::to_string(i) + std::string(200, '.')).c_str());
          } else {
            LogPrint(5, tag.c_str(), "%s linha %d%s", tag.c_str(), i, std::string(200, '.').c_str());
          }
        }
      });
    }
    // The threads must be joined before the vector goes, since destroying a joinable std::thread
    // ends the process, and all 900 lines must be written before the child finishes.
    for (std::thread& thread : threads) thread.join();
  });

  std::set<std::string> seen;
  for (const GameLogLine& line : ParseGameLog(bytes)) {
    ASSERT_TRUE(line.wellFormed) << line.raw;
    // Each text begins with its thread's tag, so a line made of one thread's tag and another's
    // text fails here.
    EXPECT_EQ(line.text.substr(0, line.tag.size()), line.tag);
    // The insert fails on a line written twice; the comparison with the expected set then finds
    // lost or altered ones.
    EXPECT_TRUE(seen.insert(line.text).second) << line.text;
  }
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLinesPerThread; ++i)
      expected.insert("T" + std::to_string(t) + " linha " + std::to_string(i) + std::string(200, '.'));
  EXPECT_EQ(seen, expected);
}

// The tests' reader of the log file: fields by position, a malformed line kept raw, and a line of
// any length (a recursive matcher overflowed the stack on long ones).
TEST(GameLogReaderTest, ReadsFieldsAndKeepsMalformedLinesRaw) {
  // Each malformed case breaks one rule of the layout, such as a missing blank, a one-digit hour
  // or a comma before the milliseconds. The reader must then leave level and tag empty and keep
  // the line in raw. In a good line one blank is the separator, and a second belongs to the text.
  const struct {
    const char* raw;
    bool wellFormed;
    char level;
    const char* tag;
    const char* text;
  } kCases[] = {
      {"09:05:07.042 I/NerimIOS: ola: mundo", true, 'I', "NerimIOS", "ola: mundo"},
      {"23:59:59.999 E/: ", true, 'E', "", ""},
      {"00:00:00.000 ?/T:  two blanks", true, '?', "T", " two blanks"},
      {"00:00:00.000 I/T:no blank", false, 0, "", ""},
      {"00:00:00.000 I/T", false, 0, "", ""},
      {"0:00:00.000 I/T: x", false, 0, "", ""},
      {"00:00:00,000 I/T: x", false, 0, "", ""},
      {"00:0a:00.000 I/T: x", false, 0, "", ""},
      {"00:00:00.000 I-T: x", false, 0, "", ""},
      {"00:00:00.000 \r/T: x", false, 0, "", ""},
      {"", false, 0, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.raw);
    std::vector<GameLogLine> lines = ParseGameLog(c.raw);
    // Empty input gives no line at all, not one empty line.
    if (*c.raw == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].raw, c.raw);
    EXPECT_EQ(lines[0].wellFormed, c.wellFormed);
    EXPECT_EQ(lines[0].level, c.level);
    EXPECT_EQ(lines[0].tag, c.tag);
    EXPECT_EQ(lines[0].text, c.text);
  }
  std::vector<GameLogLine> first = ParseGameLog("09:05:07.042 I/T: x\n");
  // The final newline ends the line and does not start an empty second one.
  ASSERT_EQ(first.size(), 1u);
  // All four time fields in one sum: 32400000 + 300000 + 7000 + 42.
  EXPECT_EQ(first[0].hour * 3600000 + first[0].minute * 60000 + first[0].second * 1000 + first[0].millisecond,
            32707042);
}

TEST(GameLogReaderTest, ReadsAVeryLongLine) {
  // 8 MiB of text in one line, enough to overflow a typical stack if the reader recursed per
  // character.
  const std::string text(8 << 20, 'x');
  std::vector<GameLogLine> lines = ParseGameLog("12:00:00.000 W/Tag: " + text + "\nfim");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].wellFormed);
  EXPECT_EQ(lines[0].text.size(), text.size());
  // The last piece has no newline and no layout, and must still come back as a line of its own.
  EXPECT_EQ(lines[1].raw, "fim");
  EXPECT_FALSE(lines[1].wellFormed);
}

}  // namespace
