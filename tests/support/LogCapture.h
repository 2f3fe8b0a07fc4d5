// Observing the game log from tests: the system-log side of the log writer (every line that
// NerimIOS_LogWrite sends there, with a wait for a line), and the parsed log file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nerim::test {

struct SystemLogLine {
  bool error = false;
  std::string tag;
  std::string text;
};

// Replaces the system log with a recorder while it lives (one at a time). A forked child
// inherits the recorder.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<SystemLogLine> Lines() const;
  std::vector<SystemLogLine> LinesWithTag(const std::string& tag) const;
  // Waits until a recorded line matches; true when one did within the time.
  bool WaitFor(const std::function<bool(const SystemLogLine&)>& match, int timeoutMs = 10000) const;
  bool WaitForText(const std::string& text, int timeoutMs = 10000) const;
  void Clear();
};

// Waits until the file at path holds text (it is written by another thread or process of the
// test); true when it did within the time. Watches the file instead of polling it.
bool WaitForFileText(const std::string& path, const std::string& text, int timeoutMs = 60000);

// One line of the game log file "HH:MM:SS.mmm L/tag: text".
struct GameLogLine {
  bool wellFormed = false;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  char level = 0;
  std::string tag;
  std::string text;
  std::string raw;
};

// Splits the file's bytes at newlines (a last piece without one is a line too).
std::vector<GameLogLine> ParseGameLog(const std::string& bytes);

// Whether a game log line says something went wrong: the error and fatal levels, and the engine's
// traces of a failure (which the log writes at the info level: a file not found, a load that
// failed, a record missing, a script's traceback).
bool IsErrorLogLine(char level, const std::string& text);

// Opens the game log at dir/"nerim-ios.log" in a forked child, runs body there and returns
// what the child left in the file. ok is false when the child did not end normally.
std::string RunWithGameLog(const std::string& dir, const std::function<void()>& body, bool* ok = nullptr);

}  // namespace nerim::test
