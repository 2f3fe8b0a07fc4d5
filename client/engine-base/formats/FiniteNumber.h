#pragma once

// Numbers of the game's data files (race, motion and effect scripts, property files, environment sets).
// strtof takes "nan" and "inf" and overflows to infinity; a value that is not finite never runs out as a
// time, breaks the order of a keyed map and has no integer to become, so such a token counts as missing
// and the reader's own rule for a missing value applies.

#include <string>
#include <string_view>

#include "TextFileLoader.h"

namespace finite_number {

// The number at the start of a token as atof reads it (0 when it holds none); false, and out left as it
// was, when that number is not finite or lies beyond a float.
bool ReadFloat(const std::string& token, float* out);

// The reader's GetTokenFloat and GetTokenFloats (which write what they parsed, also when they answer
// false), except that a value that is not finite answers false and writes nothing. At most four values.
bool GetTokenFloat(const CTextFileLoader& loader, std::string_view key, float* out);
bool GetTokenFloats(const CTextFileLoader& loader, std::string_view key, float* out, size_t count);

template <typename V>
bool GetTokenVector2(const CTextFileLoader& loader, std::string_view key, V* out) {
  float v[2] = {out->x, out->y};
  const bool ok = GetTokenFloats(loader, key, v, 2);
  out->x = v[0];
  out->y = v[1];
  return ok;
}

template <typename V>
bool GetTokenVector3(const CTextFileLoader& loader, std::string_view key, V* out) {
  float v[3] = {out->x, out->y, out->z};
  const bool ok = GetTokenFloats(loader, key, v, 3);
  out->x = v[0];
  out->y = v[1];
  out->z = v[2];
  return ok;
}

template <typename C>
bool GetTokenColor(const CTextFileLoader& loader, std::string_view key, C* out) {
  float v[4] = {out->r, out->g, out->b, out->a};
  const bool ok = GetTokenFloats(loader, key, v, 4);
  out->r = v[0];
  out->g = v[1];
  out->b = v[2];
  out->a = v[3];
  return ok;
}

}  // namespace finite_number
