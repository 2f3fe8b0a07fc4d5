/*
 * Builds a flag picture's path from a country code, refusing codes with other characters, so a
 * code cannot add a separator or a dot to the path.
 */
#include "CountryFlag.h"

namespace {

constexpr size_t kMaxCountryCode = 8;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsCountryFlagCode(const std::string& code) {
  if (code.empty() || code.size() > kMaxCountryCode) return false;
  for (char c : code)
    if (!IsLetterOrDigit(c)) return false;
  return true;
}

std::string GetCountryFlagFileName(const std::string& code) {
  if (!IsCountryFlagCode(code)) return std::string();
  return "D:/tolv work/ui/intro/login/server_flag_" + code + ".sub";
}
