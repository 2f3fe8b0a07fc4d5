/*
 * Wraps strtod and the text reader's float getters so that a number that is not finite is answered
 * with false and the caller's variable keeps its old value.
 */
#include "FiniteNumber.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace finite_number {

bool ReadFloat(const std::string& token, float* out) {
  // In double first: a value beyond a float has no float to convert to.
  const double value = std::strtod(token.c_str(), nullptr);
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return false;
  *out = static_cast<float>(value);
  return true;
}

bool GetTokenFloat(const CTextFileLoader& loader, std::string_view key, float* out) {
  // Seeded from the caller's value, so a key the reader does not find writes that same value back
  // and still answers false.
  float value = *out;
  const bool ok = loader.GetTokenFloat(key, &value);
  if (!std::isfinite(value)) return false;
  *out = value;
  return ok;
}

bool GetTokenFloats(const CTextFileLoader& loader, std::string_view key, float* out, size_t count) {
  if (count > 4) return false;
  float values[4] = {};
  std::copy(out, out + count, values);
  const bool ok = loader.GetTokenFloats(key, values, count);
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  std::copy(values, values + count, out);
  return ok;
}

}  // namespace finite_number
