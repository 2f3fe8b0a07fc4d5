/*
 * Reads the game clock, falling back when no timer exists, and packs float colours into 32 bits.
 */
#include "EffectHelpers.h"

#include "Timer.h"

namespace {

uint32_t NerimEffect_PackChannel(float c) {
  if (c >= 1.0f) return 255;
  // The negated test also catches NaN, for which c > 0 is false, before it can reach the cast.
  if (!(c > 0.0f)) return 0;
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

float NerimEffect_GameSecond() {
  return CTimer::ms_singleton ? CTimer::Instance().GetCurrentSecond() : 0.0f;
}

float NerimEffect_ElapsedSecond() {
  return CTimer::ms_singleton ? CTimer::Instance().GetElapsedSecond() : 0.0f;
}

uint32_t NerimEffect_PackColor(const D3DXCOLOR& c) {
  return NerimEffect_PackChannel(c.a) << 24 | NerimEffect_PackChannel(c.r) << 16 |
         NerimEffect_PackChannel(c.g) << 8 | NerimEffect_PackChannel(c.b);
}
