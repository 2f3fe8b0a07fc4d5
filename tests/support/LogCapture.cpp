#include "LogCapture.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>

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
  g_lines.push_back({error, tag ? tag : "", text ? text : ""});
  g_changed.notify_all();
}

}  // namespace

LogCapture::LogCapture() {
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
  for (const SystemLogLine& line : Lines())
    if (line.tag == tag) out.push_back(line);
  return out;
}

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

std::vector<GameLogLine> ParseGameLog(const std::string& bytes) {
  static const std::regex kLine(R"(^(\d\d):(\d\d):(\d\d)\.(\d\d\d) (.)/([^:]*): ([\s\S]*)$)");
  std::vector<GameLogLine> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    GameLogLine line;
    line.raw = bytes.substr(start, end - start);
    std::smatch m;
    if (std::regex_match(line.raw, m, kLine)) {
      line.wellFormed = true;
      line.hour = std::stoi(m[1]);
      line.minute = std::stoi(m[2]);
      line.second = std::stoi(m[3]);
      line.millisecond = std::stoi(m[4]);
      line.level = m[5].str()[0];
      line.tag = m[6];
      line.text = m[7];
    }
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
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
      while (read(fd, events, sizeof events) > 0) {
      }
    }
  }
  close(fd);
  return found;
}

std::string RunWithGameLog(const std::string& dir, const std::function<void()>& body, bool* ok) {
  const std::string path = dir + "/nerim-ios.log";
  ChildResult r = RunInChild([&] {
    NerimIOS_OpenLogFile(path.c_str());
    body();
    return 0;
  });
  if (ok) *ok = r.exited && r.exitCode == 0;
  return ReadFile(path);
}

}  // namespace nerim::test
