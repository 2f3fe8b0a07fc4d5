#include "NerimTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// One write per call: standard error is unbuffered, and a line written in one piece cannot be
// split by another thread's output.
void WriteText(const char* data, size_t size) {
  std::fwrite(data, 1, size, stderr);
}

void VWrite(const char* format, va_list args, bool newline) {
  if (!format) format = "";
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) + 1 < sizeof small) {
    if (newline) small[n++] = '\n';
    WriteText(small, static_cast<size_t>(n));
    return;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.back() = '\n';
  WriteText(text.data(), newline ? text.size() : text.size() - 1);
}

void WriteLine(const char* text) {
  std::string line = text ? text : "";
  line += '\n';
  WriteText(line.data(), line.size());
}

}  // namespace

void TraceError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWrite(format, args, true);
  va_end(args);
}

void Tracenf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWrite(format, args, true);
  va_end(args);
}

void Tracef(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWrite(format, args, false);
  va_end(args);
}

void Tracen(const char* text) {
  WriteLine(text);
}

void Trace(const char* text) {
  if (text) WriteText(text, std::char_traits<char>::length(text));
}

void Lognf(unsigned int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VWrite(format, args, true);
  va_end(args);
}

void Logn(unsigned int, const char* text) {
  WriteLine(text);
}

void LogBoxf(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  buffer[0] = 0;
  if (format) std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  TraceError("%s", buffer);
}

// No dialog on this platform: the text goes to the log.
void LogBox(const char* text, const char* caption, void*) {
  if (!text) text = "";
  if (caption && *caption) {
    TraceError("%s: %s", caption, text);
  } else {
    TraceError("%s", text);
  }
}

void SetLogLevel(unsigned int) {}

// The engine's own log file does not exist here: the game log is opened when the game starts.
void OpenLogFile(bool) {}
