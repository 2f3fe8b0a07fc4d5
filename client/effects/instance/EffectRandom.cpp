#include "EffectRandom.h"

#include <cstdint>

namespace {

int32_t g_seed = 1;

}  // namespace

int NerimEffect_random() {
  // Schrage's form keeps every product inside 32 bits.
  const int32_t hi = g_seed / 127773;
  const int32_t lo = g_seed % 127773;
  int32_t s = 16807 * lo - 2836 * hi;
  if (s <= 0) s += 2147483647;
  g_seed = s;
  return s;
}

float NerimEffect_frandom(float a, float b) {
  const int s = NerimEffect_random();
  return a + static_cast<float>(s) * (1.0f / 2147483648.0f) * (b - a);
}

int NerimEffect_random_range(int a, int b) {
  const int s = NerimEffect_random();
  // In unsigned arithmetic: a full range wraps to 0 without overflow.
  const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
  if (span == 0) return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(s));
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(s) % span);
}

void NerimEffect_srandom(int seed) {
  g_seed = seed > 0 ? seed : 1;
}
