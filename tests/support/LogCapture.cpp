/*
 * Records system-log lines in memory and reads the game's log file back as parsed lines. While a
 * LogCapture lives, the host's log sink is Record, which appends to a list shared by the whole
 * process and wakes waiting callers; one mutex guards that list. The file side is separate:
 * RunWithGameLog has a forked child write the log, WaitForFileText waits for text to appear in a
 * file, and ParseGameLog splits the bytes for checks such as IsErrorLogLine.
 */
#include "LogCapture.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "ChildProcess.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "TempDir.h"

namespace nerim::test {
namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<SystemLogLine> g_lines;

void Record(bool error, const char* tag, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Null pointers become empty strings, since std::string cannot be built from null.
  g_lines.push_back({error, tag ? tag : "", text ? text : ""});
  g_changed.notify_all();
}

}  // namespace

LogCapture::LogCapture() {
  // Cleared before the sink is installed, so lines left by an earlier capture go and none of the
  // new ones are lost.
  Clear();
  nerim::host::SetSystemLogSink(Record);
}

LogCapture::~LogCapture() {
  nerim::host::SetSystemLogSink(nullptr);
}

std::vector<SystemLogLine> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

std::vector<SystemLogLine> LogCapture::LinesWithTag(const std::string& tag) const {
  std::vector<SystemLogLine> out;
  // Lines() returns a copy, so the loop runs without holding the mutex.
  for (const SystemLogLine& line : Lines())
    if (line.tag == tag) out.push_back(line);
  return out;
}

// Lines recorded since the last Clear count too, so a line that came before the call ends the wait
// at once. match runs with g_mutex held and must not call back into the capture, which would
// deadlock.
bool LogCapture::WaitFor(const std::function<bool(const SystemLogLine&)>& match, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const SystemLogLine& line : g_lines)
      if (match(line)) return true;
    return false;
  });
}

bool LogCapture::WaitForText(const std::string& text, int timeoutMs) const {
  return WaitFor([&](const SystemLogLine& line) { return line.text == text; }, timeoutMs);
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

namespace {

// Reads "HH:MM:SS.mmm L/tag: text" by position. A backtracking matcher recursed once per
// character of the text and overflowed the stack on a long line.
std::optional<GameLogLine> ParseLine(const std::string& s) {
  constexpr size_t kTagStart = 15;  // after "HH:MM:SS.mmm L/"
  // The two extra characters are the ": " after a tag, so 17 characters is the shortest line, with
  // tag and text empty.
  if (s.size() < kTagStart + 2) return std::nullopt;
  bool digits = true;
  // A non-digit clears the shared flag and the value is then discarded. Ranges are not checked:
  // hour 99 parses.
  auto number = [&](size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
      digits = digits && s[i] >= '0' && s[i] <= '9';
      value = value * 10 + (s[i] - '0');
    }
    return value;
  };
  GameLogLine line;
  line.hour = number(0, 2);
  line.minute = number(3, 2);
  line.second = number(6, 2);
  line.millisecond = number(9, 3);
  if (!digits || s[2] != ':' || s[5] != ':' || s[8] != '.' || s[12] != ' ' || s[13] == '\r' || s[14] != '/')
    return std::nullopt;
  // The first colon ends the tag. In "01:02:03.045 I/net: up" it is at 18, giving tag "net" and
  // text from 20; "a:b: up" as tag and text is rejected because 'b' follows the colon.
  const size_t colon = s.find(':', kTagStart);
  if (colon == std::string::npos || colon + 1 >= s.size() || s[colon + 1] != ' ') return std::nullopt;
  line.wellFormed = true;
  line.level = s[13];
  line.tag = s.substr(kTagStart, colon - kTagStart);
  line.text = s.substr(colon + 2);
  return line;
}

}  // namespace

std::vector<GameLogLine> ParseGameLog(const std::string& bytes) {
  std::vector<GameLogLine> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string raw = bytes.substr(start, end - start);
    // A line that does not parse is kept with wellFormed false and its raw text, so "a\n\nb"
    // yields three entries and "a\n" one.
    GameLogLine line = ParseLine(raw).value_or(GameLogLine{});
    line.raw = std::move(raw);
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

bool IsErrorLogLine(char level, const std::string& text) {
  if (level == 'E' || level == 'F') return true;
  std::string lower = text;
  // The words below are lower case, so the text is lowered first. The unsigned char parameter
  // keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const kWords[] = {"error",     "fail",    "falh",    "cannot",    "could not",
                                       "not exist", "is null", "invalid", "traceback", "exception"};
  for (const char* word : kWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs) {
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  inotify_add_watch(fd, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  for (;;) {
    // Read after arming the watch, so a write between the two is not missed.
    if (ReadFile(path).find(text) != std::string::npos) {
      found = true;
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      // Drains the queue, or the next poll would return at once for old events. The descriptor is
      // non-blocking, so read fails when nothing is left.
      while (read(fd, events, sizeof events) > 0) {
      }
    }
  }
  close(fd);
  return found;
}

std::string RunWithGameLog(const std::string& dir, const std::function<void()>& body, bool* ok) {
  const std::string path = dir + "/nerim-ios.log";
  // The body runs in the child's copy of memory; only what it writes to files reaches the caller.
  ChildResult r = RunInChild([&] {
    NerimIOS_OpenLogFile(path.c_str());
    body();
    return 0;
  });
  if (ok) *ok = r.exited && r.exitCode == 0;
  return ReadFile(path);
}

}  // namespace nerim::test
