#include "CodePageToken.h"

#include <cstring>

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int kTokenDigits = 4;
// "@", the digits and at least one byte of text after them.
constexpr long kTokenMinSpan = 1 + kTokenDigits + 1;

}  // namespace

const char* FindToken(const char* begin, const char* end) {
  if (!begin || !end) return end;
  if (end - begin < kTokenMinSpan) return end;
  // Texts are laid out whenever they change: the "@" are found a word at a time.
  const char* last = end - kTokenMinSpan;  // the last place a token can start
  for (const char* p = begin; p <= last; ++p) {
    p = static_cast<const char*>(std::memchr(p, '@', size_t(last - p) + 1));
    if (!p) break;
    if (IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) && IsDigit(p[4])) return p;
  }
  return end;
}

int ReadToken(const char* token) {
  int value = 0;
  for (int i = 1; i <= kTokenDigits; ++i) value = value * 10 + (token[i] - '0');
  return value == 9999 ? 65001 : value;
}
