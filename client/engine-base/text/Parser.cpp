/*
 * Splits a dialogue script into a queue of commands that the reader takes from the front.
 * Group::Create walks the source by characters of the default code page, queues a LETTER for each
 * one outside brackets and hands the arguments of a bracketed command to GetArg. The code page has
 * to be set before, since '[' and ']' can also be the second byte of a double-byte character.
 */
#include "Parser.h"

#include <cctype>

#include "NerimTrace.h"
#include "Util.h"

namespace {

constexpr size_t kMaxInner = 1023;     // bytes between the brackets
constexpr size_t kMaxArgName = 32;     // bytes
constexpr size_t kMaxArgValue = 128;   // bytes
constexpr int kMaxSkipSteps = 9216;

// Returns p itself at a zero byte, so loops that may meet one stop when the pointer no longer
// moves.
const char* Next(const char* p) { return CharNextExA(static_cast<WORD>(GetDefaultCodePage()), p, 0); }

bool IsTrailingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

void CutTrailingBlanks(std::string& text) {
  size_t n = text.size();
  while (n > 0 && IsTrailingBlank(text[n - 1])) --n;
  text.resize(n);
}

script::SCmd Letter(const char* begin, const char* end) {
  script::SCmd cmd;
  cmd.name = "LETTER";
  cmd.argList.emplace_back("value", std::string(begin, end));
  return cmd;
}

}  // namespace

const char* LocaleString_Skip(const char* text) {
  if (!text) return text;
  const char* p = text;
  for (int step = 0; step < kMaxSkipSteps; ++step) {
    if (*p == '\0') return p;
    const char* next = Next(p);
    if (next - p > 1) {
      p = next;
      continue;
    }
    // isspace is undefined for negative values, which a plain char above 0x7F can give.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isspace(c) && c != '\r' && c != '\n') return p;
    p = next;
  }
  TraceError("Infinite loop in LocaleString_Skip [%s]", p);
  return p;
}

namespace script {

Group::Group() = default;
Group::~Group() = default;

DWORD Group::Create(const std::string& source) {
  constexpr DWORD kError = 0xFFFFFFFFu;
  m_cmdList.clear();
  if (source.empty()) return kError;
  if (source[0] == '\0') {
    TraceError("Source file has no content");
    return kError;
  }

  const char* p = source.c_str();
  const char* const end = p + source.size();
  DWORD lines = 0;
  // True while the current line has no character yet: "a\nb" counts one feed plus the open line,
  // 2, while "a\n" gives 1.
  bool lineStart = true;
  while (p < end) {
    const char* next = Next(p);
    if (next == p) break;  // a zero byte inside the source ends it
    if (next - p > 1) {
      m_cmdList.push_back(Letter(p, next));
      lineStart = false;
    } else if (*p == '\n') {
      ++lines;
      lineStart = true;
    } else if (*p == '\r') {
      // Only resets the line state, so "\r\n" counts once.
      lineStart = true;
    } else if (*p != '[') {
      m_cmdList.push_back(Letter(p, next));
      lineStart = false;
    } else {
      const char* close = next;
      while (close < end && *close != ']') {
        const char* after = Next(close);
        if (after == close) break;
        close = after;
      }
      if (close >= end || *close != ']') {
        TraceError(" !! PARSING ERROR - Syntax Error : %s\n", next);
        return kError;
      }
      const char* inner = LocaleString_Skip(next);
      if (inner > close) inner = close;
      const size_t innerLength = static_cast<size_t>(close - inner);
      if (innerLength > kMaxInner) {
        TraceError(" !! PARSING ERROR - Buffer Overflow : %d, %s\n", static_cast<int>(innerLength), source.c_str());
        return kError;
      }
      std::string text(inner, innerLength);
      CutTrailingBlanks(text);

      SCmd cmd;
      const char* const textEnd = text.c_str() + text.size();
      const char* space = text.c_str();
      while (space < textEnd && *space != ' ') {
        const char* after = Next(space);
        if (after == space) break;
        space = after;
      }
      if (space < textEnd && *space == ' ') {
        // For "[DELAY value;500]" the name is DELAY and args holds the 9 bytes of "value;500".
        // Only a space ends the name, not a tab.
        cmd.name.assign(text.c_str(), space);
        const char* args = LocaleString_Skip(space + 1);
        const int argLength = static_cast<int>(textEnd - args);
        if (!GetArg(args, argLength, cmd.argList)) {
          TraceError(" !! PARSING ERROR - Unknown Arguments : %d, %s\n", argLength, args);
          return kError;
        }
      } else {
        // Brackets without arguments; empty ones queue a command with an empty name.
        cmd.name = text;
      }
      m_cmdList.push_back(std::move(cmd));
      lineStart = false;
      next = close + 1;
    }
    p = next;
  }
  return lines + (lineStart ? 0 : 1);
}

bool Group::GetCmd(SCmd& cmd) {
  if (m_cmdList.empty()) return false;
  cmd = std::move(m_cmdList.front());
  m_cmdList.pop_front();
  return true;
}

bool Group::ReadCmd(SCmd& cmd) {
  if (m_cmdList.empty()) return false;
  cmd = m_cmdList.front();
  return true;
}

// Appends to arguments without clearing them. In "a;1|b;2" the '|' stores (a, 1) and the end of
// the text stores (b, 2).
bool Group::GetArg(const char* text, int length, TArgList& arguments) {
  if (!text || length <= 0) return true;
  std::string name;
  std::string value;
  bool valueMode = false;
  const char* p = text;
  const char* const end = text + length;
  while (p < end) {
    const char* next = Next(p);
    if (next == p) break;
    // A character cut by length is taken only up to the end.
    if (next > end) next = end;
    const size_t size = static_cast<size_t>(next - p);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (size == 1 && c == ';') {
      // Later semicolons land here too and are dropped: "a;b;c" gives the value "bc".
      valueMode = true;
    } else if (size == 1 && c == '|') {
      if (name.empty()) {
        TraceError("no argument name");
        return false;
      }
      CutTrailingBlanks(name);
      CutTrailingBlanks(value);
      arguments.emplace_back(std::move(name), std::move(value));
      // A moved-from string has no defined content, so both are cleared before reuse.
      name.clear();
      value.clear();
      valueMode = false;
    } else if (size == 1 && std::isspace(c) && name.empty() && !valueMode) {
      // blanks before a name
    } else if (size == 1 && (c == '\n' || c == '\r')) {
      // line breaks are dropped everywhere
    } else if (valueMode) {
      // Both tests keep the value within 128 bytes: with 127 stored, one byte still fits and two
      // do not.
      if (size == 1 ? value.size() > kMaxArgValue - 1 : value.size() + size > kMaxArgValue) {
        TraceError("argument value overflow: must be shorter than 64 letters");
        return false;
      }
      value.append(p, size);
    } else {
      if (name.size() > kMaxArgName - 1) {
        TraceError("argument name overflow: must be shorter than 32 letters");
        return false;
      }
      name.append(p, size);
    }
    p = next;
  }
  // Unlike an argument closed by '|', which may have an empty value, the last one is stored only
  // with both parts.
  if (!name.empty() && !value.empty()) {
    CutTrailingBlanks(name);
    CutTrailingBlanks(value);
    arguments.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

}  // namespace script
