/*
 * Turns column text into numbers: the vnum readers add up digits in 64 bits and report failure,
 * while ReadLeadingValue leaves the parsing to strtod and reports none.
 */
#include "TableText.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace table_text {

bool ReadLeadingVnum(const std::string& text, DWORD* vnum) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Tested after each digit, so value is at most 4294967295 before the next step and ten times
    // that plus nine still fits 64 bits.
    if (value > UINT32_MAX) return false;
  }
  // "-0" passes as 0, "-5" is refused.
  if (negative && value != 0) return false;
  *vnum = static_cast<DWORD>(value);
  return true;
}

bool ReadWholeVnum(const std::string& text, DWORD* vnum) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  *vnum = static_cast<DWORD>(value);
  return true;
}

double ReadLeadingValue(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace table_text
