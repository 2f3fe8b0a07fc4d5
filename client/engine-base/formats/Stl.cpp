/*
 * Cuts a text buffer into a table of copied lines, cuts lines into tokens or fields, and holds
 * small string helpers. Bind fills the table that the other CMemoryTextFileLoader methods read;
 * SplitLine hands its line to SplitTokens. The table has no lock, so Bind must not run while
 * another thread reads the same object. The two line splitters clear their output first, whereas
 * split_string appends to it.
 */
#include "Stl.h"

#include <cstring>
#include <list>
#include <mutex>

namespace {

bool IsBreak(char c) {
  return c == '\r' || c == '\n';
}

// Strings that must outlive every window class registered with them.
std::list<std::string> s_stList;
std::mutex s_stListMutex;

}  // namespace

void CMemoryTextFileLoader::Bind(int length, const void* buffer) {
  m_lines.clear();
  m_lines.reserve(128);

  const char* text = static_cast<const char*>(buffer);
  const size_t size = (text && length > 0) ? static_cast<size_t>(length) : 0;

  size_t start = 0;
  size_t i = 0;
  while (i < size) {
    if (!IsBreak(text[i])) {
      ++i;
      continue;
    }
    m_lines.emplace_back(text + start, i - start);
    ++i;
    // CR LF is thus one break, and a CR LF CR LF b gives "a", an empty line and "b". Two bare LFs
    // are also one break and give no empty line between them.
    if (i < size && IsBreak(text[i])) ++i;
    start = i;
  }
  // Runs for an empty buffer too, so the table has at least one line after Bind.
  m_lines.emplace_back(text ? text + start : "", size - start);
}

uint32_t CMemoryTextFileLoader::GetLineCount() const {
  return static_cast<uint32_t>(m_lines.size());
}

const std::string& CMemoryTextFileLoader::GetLineString(uint32_t n) const {
  // Static, so that the returned reference stays valid for an n out of range. References to real
  // lines last until the next Bind.
  static const std::string kEmpty;
  return n < m_lines.size() ? m_lines[n] : kEmpty;
}

bool CMemoryTextFileLoader::SplitLine(uint32_t n, std::vector<std::string>* tokens,
                                      const char* delimiters) const {
  if (!tokens) return false;
  const std::string& line = GetLineString(n);
  return nerim::detail::SplitTokens(line.data(), line.size(), delimiters, tokens);
}

bool CMemoryTextFileLoader::SplitLineByTab(uint32_t n, std::vector<std::string>* fields) const {
  if (!fields) return false;
  fields->clear();
  fields->reserve(10);

  const std::string& line = GetLineString(n);
  if (line.empty()) return false;

  size_t pos = 0;
  for (;;) {
    const size_t tab = line.find('\t', pos);
    if (tab == std::string::npos) {
      fields->emplace_back(line, pos);
      return true;
    }
    fields->emplace_back(line, pos, tab - pos);
    // Stops before an empty field is added for the final tab: "a" followed by two tabs gives "a"
    // and one empty field.
    if (tab + 1 == line.size()) return true;
    pos = tab + 1;
  }
}

namespace nerim::detail {

bool SplitTokens(const char* text, size_t length, const char* delimiters, std::vector<std::string>* tokens) {
  tokens->clear();
  tokens->reserve(10);
  if (!text) return false;
  if (!delimiters) delimiters = "";

  // memchr over the delimiter set: a NUL byte in the line is never a delimiter. One delimiter (the
  // usual space) is compared directly, and a token's end found with memchr.
  const size_t delimCount = std::strlen(delimiters);
  const char single = delimiters[0];
  auto isDelimiter = [&](char c) {
    // With no delimiters memchr searches zero bytes and finds nothing, so the whole line is one
    // token unless it is quoted.
    return delimCount == 1 ? c == single : std::memchr(delimiters, c, delimCount) != nullptr;
  };
  auto skipDelimiters = [&](size_t p) {
    while (p < length && isDelimiter(text[p])) ++p;
    return p;
  };
  auto tokenEnd = [&](size_t p) {
    if (delimCount == 1) {
      const void* hit = std::memchr(text + p, single, length - p);
      return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text) : length;
    }
    while (p < length && !isDelimiter(text[p])) ++p;
    return p;
  };

  size_t pos = skipDelimiters(0);
  if (pos >= length) return false;
  for (;;) {
    size_t next;
    // A quote counts only at the start of a token; in ab"c it is an ordinary character.
    if (text[pos] == '"') {
      const void* close = std::memchr(text + pos + 1, '"', length - pos - 1);
      if (!close) return false;
      const size_t end = static_cast<size_t>(static_cast<const char*>(close) - text);
      tokens->emplace_back(text + pos + 1, end - pos - 1);
      // Text directly after the closing quote starts a new token, even without a delimiter.
      next = end + 1;
    } else {
      const size_t end = tokenEnd(pos);
      tokens->emplace_back(text + pos, end - pos);
      next = end;
    }
    pos = skipDelimiters(next);
    if (pos >= length) return true;
  }
}

}  // namespace nerim::detail

char korean_tolower(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string& stl_lowers(std::string& text) {
  for (char& c : text) c = korean_tolower(c);
  return text;
}

const char* stl_static_string(const char* text) {
  std::lock_guard<std::mutex> lock(s_stListMutex);
  // List nodes do not move, so pointers handed out earlier survive later additions. Equal texts
  // are not merged; each call keeps another copy.
  s_stList.emplace_front(text ? text : "");
  return s_stList.front().c_str();
}

int split_string(const std::string& text, const std::string& separator, std::vector<std::string>& pieces,
                 bool keepEmpty) {
  if (text.empty() || separator.empty()) return 0;

  // Collected before anything is appended, so a text without the separator leaves pieces
  // untouched.
  std::vector<size_t> hits;
  for (size_t p = text.find(separator); p != std::string::npos;
       p = text.find(separator, p + separator.size()))
    hits.push_back(p);
  if (hits.empty()) return 0;

  auto append = [&](size_t from, size_t to) {
    if (to > from || keepEmpty) pieces.emplace_back(text, from, to - from);
  };
  size_t from = 0;
  for (size_t hit : hits) {
    append(from, hit);
    from = hit + separator.size();
  }
  append(from, text.size());
  // Counts separators, not pieces: "a,,b" split at "," returns 2 and appends "a" and "b", with an
  // empty piece between them if keepEmpty is set.
  return static_cast<int>(hits.size());
}
