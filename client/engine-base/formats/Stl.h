#pragma once

// Line tables over text buffers and the small string helpers shared by the text readers.

#include <cstdint>
#include <string>
#include <vector>

// Splits a text buffer into lines and a line into tokens. The lines are copies: the bound buffer may be
// released after Bind.
class CMemoryTextFileLoader {
 public:
  CMemoryTextFileLoader() = default;
  virtual ~CMemoryTextFileLoader() = default;

  // CR or LF ends a line; one CR or LF directly after it is part of the same break. The last line is
  // always kept, even when empty. A length of 0 or less (or no buffer) gives one empty line.
  void Bind(int length, const void* buffer);

  uint32_t GetLineCount() const;
  // Line n without its line break; an empty string for n at or past the line count.
  const std::string& GetLineString(uint32_t n) const;

  // Tokens of line n separated by any byte of delimiters; a token opened by a double quote runs to the
  // next double quote, quotes removed. False for a line without tokens or with an unclosed quote (tokens
  // found before the quote stay).
  bool SplitLine(uint32_t n, std::vector<std::string>* tokens, const char* delimiters) const;
  // Tab-separated fields of line n, empty fields kept; a single trailing tab adds no field. False for an
  // empty line.
  bool SplitLineByTab(uint32_t n, std::vector<std::string>* fields) const;

 private:
  std::vector<std::string> m_lines;
};

// ASCII A-Z to a-z; every other byte (multibyte text included) unchanged.
char korean_tolower(char ch);
std::string& stl_lowers(std::string& text);

// Keeps a copy of text until process exit and returns it.
const char* stl_static_string(const char* text);

// Appends the pieces of text between non-overlapping occurrences of separator; returns the number of
// occurrences. A text without the separator (or an empty text or separator) gives no piece at all.
int split_string(const std::string& text, const std::string& separator, std::vector<std::string>& pieces,
                 bool keepEmpty);

namespace nerim::detail {
// The tokenizer shared by the line table and the free SplitLine: same quoting rules.
bool SplitTokens(const char* text, size_t length, const char* delimiters, std::vector<std::string>* tokens);
}  // namespace nerim::detail
