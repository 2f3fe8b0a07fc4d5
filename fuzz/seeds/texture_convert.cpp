// Conversion requests: a format pick, width, height, the two row paddings and the flags, then level
// bytes.
#include <string>

#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(texture_convert_fuzz) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 256; ++i) pixels.push_back(static_cast<uint8_t>(i * 37 + 11));
  // The pick is an index into the target's format table: a plain 32-bit format, a 16-bit one, a
  // luminance one and the DXT formats (indices 17 to 21).
  seeds.Add("32-bit", {0, 8, 8, 0, 0, 0}, pixels);
  seeds.Add("16-bit padded", {3, 7, 5, 3, 1, 1}, pixels);
  seeds.Add("luminance", {11, 9, 3, 0, 2, 0}, pixels);
  seeds.Add("dxt1", {17, 8, 8, 0, 0, 2}, pixels);
  seeds.Add("dxt5 odd size", {21, 5, 3, 1, 0, 3}, pixels);
}
